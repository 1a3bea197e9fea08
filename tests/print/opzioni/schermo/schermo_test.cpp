// The print options dialog on a real desktop (1024 x 768, 1366 x 768 and 1920 x 1080,
// title bars drawn by a window manager, a panel at the top): it opens over
// the form that asks for it, comes back where it was when its panels close,
// stays inside the work area whenever it grows (a route's page, a panel)
// while a move of the user's stays where the user put it, and shows the
// printer grids and the save panel's values whole.
#include "components/stampa/OpzSta.h"
#include "print/opzioni/Ambiente.h"
#include "print/opzioni/FrmSceltaStam.h"
#include "components/platform/Schermo.h"
#include "print/anteprima/frmVStaPar.h"
#include "print/opzioni/PannelloPdfEmail.h"
#include "support/SchermoVirtuale.h"

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMoveEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <functional>

namespace {

QSize& Dimensioni() {
    static QSize d(1366, 768);
    return d;
}

QString Testo(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Notes when an object receives the event the test waits for.
class Evento : public QObject {
public:
    Evento(QObject& oggetto, std::function<bool(QEvent*)> quale) : quale_(std::move(quale)) {
        oggetto.installEventFilter(this);
    }
    bool visto = false;
    bool eventFilter(QObject*, QEvent* e) override {
        if (quale_(e)) visto = true;
        return false;
    }

private:
    std::function<bool(QEvent*)> quale_;
};

class SchermoSceltaStam : public AmbienteStampa {
public:
    static void SetUpTestSuite() { SchermoVirtuale::Avvia(Dimensioni() = QSize(1366, 768)); }

protected:
    std::shared_ptr<OpzSta> opz = std::make_shared<OpzSta>();

    void SetUp() override {
        if (!SchermoVirtuale::Avvia(Dimensioni()))
            GTEST_SKIP() << "Nessuno schermo X virtuale: " << SchermoVirtuale::Motivo().toStdString();
        AmbienteStampa::SetUp();
        opz->Sezione = QStringLiteral("COMIVA01");
        opz->PathDefault = QStringLiteral("/home/studio/stampe/comunicazioni/liquidazioni-periodiche-iva/2018");
        stampanti->stampanti = {{QStringLiteral("Amministrazione_piano_terra_laser_a_colori"),
                                 QStringLiteral("ipp://stampe.studio.local/printers/amministrazione")},
                                {QStringLiteral("Laser"), QStringLiteral("ipp://srv/laser")}};
        menu->ImpostaValore(QStringLiteral("UsaPdfCreator"), Valore(QStringLiteral("S")));
    }
    void TearDown() override {
        if (FrmSceltaStam::Caricata()) delete &FrmSceltaStam::Istanza();
        AmbienteStampa::TearDown();
    }

    // The form that asks: where the user put it, active.
    static void Chiamante(QDialog& form, QPoint angolo) {
        form.setWindowTitle(QStringLiteral("Elaborazione file"));
        form.resize(480, 320);
        form.show();
        ASSERT_TRUE(SchermoVirtuale::AttendiCornice(form));
        ASSERT_TRUE(FineGuardia(form));
        SchermoVirtuale::SpostaComeUtente(form, angolo);
        const QPoint dentro =
            angolo + (form.geometry().topLeft() - SchermoVirtuale::FinestraConCornice(form).topLeft());
        ASSERT_TRUE(SchermoVirtuale::Attendi([&] { return form.geometry().topLeft() == dentro; },
                                             SchermoVirtuale::kAttesaMassima))
            << "the form is at " << Testo(form.geometry()).toStdString();
        form.activateWindow();
        ASSERT_TRUE(SchermoVirtuale::Attendi([&] { return QApplication::activeWindow() == &form; },
                                             SchermoVirtuale::kAttesaMassima));
        SchermoVirtuale::Sincronizza();
    }

    // Until the screen guard's watch of the window is over: a move seen
    // after it is the user's.
    static bool FineGuardia(QWidget& w) {
        return SchermoVirtuale::Attendi([&] { return !GuardiaInAttesa(w); }, SchermoVirtuale::kAttesaMassima);
    }

    // The dialog as the user finds it open, once the window manager has framed it.
    static FrmSceltaStam* Aperta() {
        const auto aperta = [] { return FrmSceltaStam::Caricata() && FrmSceltaStam::Istanza().isVisible(); };
        if (!SchermoVirtuale::Attendi(aperta, SchermoVirtuale::kAttesaMassima)) return nullptr;
        FrmSceltaStam& f = FrmSceltaStam::Istanza();
        if (!SchermoVirtuale::AttendiCornice(f) || !FineGuardia(f)) return nullptr;
        return &f;
    }

    // Runs the scenario once the dialog is open; whatever it ends in, the
    // dialog is closed after it, so that the opening returns.
    void Apri(const std::function<void()>& scenario) {
        QTimer::singleShot(0, [&] {
            scenario();
            if (FrmSceltaStam::Caricata() && FrmSceltaStam::Istanza().isVisible())
                FrmSceltaStam::Istanza().ComChiudi->click();
        });
        EXPECT_TRUE(FrmSceltaStam::Apri(opz));
    }

    // The user's move of the dialog's frame to the corner given, once there.
    static void SpostaComeUtente(FrmSceltaStam& f, QPoint angolo) {
        const QPoint dentro = angolo + (f.geometry().topLeft() - SchermoVirtuale::FinestraConCornice(f).topLeft());
        SchermoVirtuale::SpostaComeUtente(f, angolo);
        ASSERT_TRUE(SchermoVirtuale::Attendi([&] { return f.geometry().topLeft() == dentro; },
                                             SchermoVirtuale::kAttesaMassima))
            << "moved to " << Testo(f.geometry()).toStdString() << ", not where the user put it";
    }

    // Where a window of `dimensione` centred on `centro` lands once kept
    // inside the work area.
    static QRect CentrataDentro(QSize dimensione, QPoint centro, const QRect& area) {
        QRect r(QPoint(), dimensione);
        r.moveCenter(centro);
        return Dentro(r, area);
    }
    // Where a window at `r` lands once kept inside the work area.
    static QRect Dentro(QRect r, const QRect& area) {
        if (r.right() > area.right()) r.moveRight(area.right());
        if (r.bottom() > area.bottom()) r.moveBottom(area.bottom());
        if (r.left() < area.left()) r.moveLeft(area.left());
        if (r.top() < area.top()) r.moveTop(area.top());
        return r;
    }

    // The dialog's frame once the window manager has carried out its last change.
    static QRect Cornice(FrmSceltaStam& f) {
        QApplication::sendPostedEvents();
        SchermoVirtuale::Sincronizza();
        EXPECT_TRUE(SchermoVirtuale::Attendi(
            [&] { return f.geometry().size() == f.sizeHint() || f.minimumSize() == f.size(); }, 3000))
            << "size " << Testo(f.geometry()).toStdString();
        EXPECT_TRUE(SchermoVirtuale::AttendiGestore(f, SchermoVirtuale::kAttesaMassima))
            << "Qt " << Testo(f.geometry()).toStdString() << ", X server "
            << Testo(SchermoVirtuale::GeometriaNelServer(f)).toStdString();
        return SchermoVirtuale::FinestraConCornice(f);
    }
    // The same once the frame, settled, is as expected: the window manager
    // may pass the window through places of its own on its way (a grown
    // window put higher, a shrunk one a pixel aside), and a frame that held
    // for a moment on the way is not where the window ends.
    static QRect Cornice(FrmSceltaStam& f, const std::function<bool(const QRect&)>& attesa) {
        QRect r;
        EXPECT_TRUE(SchermoVirtuale::Attendi(
            [&] {
                SchermoVirtuale::Sincronizza();
                if (!attesa(SchermoVirtuale::FinestraConCornice(f))) return false;
                return Assestata(f, r) && attesa(r);
            },
            SchermoVirtuale::kAttesaMassima))
            << "the frame stays at " << Testo(SchermoVirtuale::FinestraConCornice(f)).toStdString();
        return r.isNull() ? Cornice(f) : r;
    }
    // The frame once the window manager has carried out the program's last
    // change, in `r`; false while it has not within a short wait.
    static bool Assestata(FrmSceltaStam& f, QRect& r) {
        QApplication::sendPostedEvents();
        SchermoVirtuale::Sincronizza();
        if (!SchermoVirtuale::Attendi(
                [&] { return f.geometry().size() == f.sizeHint() || f.minimumSize() == f.size(); }, 3000))
            return false;
        if (!SchermoVirtuale::AttendiGestore(f, 3000)) return false;
        r = SchermoVirtuale::FinestraConCornice(f);
        return true;
    }

    // Widgets of a panel whose text is cut or that lie outside what the
    // panel's scroll area shows.
    static QStringList Tagliati(const QList<QLabel*>& etichette, const QScrollArea& area, const QWidget& finestra) {
        QStringList tagliati;
        for (const QLabel* l : etichette) {
            if (l->text().isEmpty()) continue;
            const int serve = l->fontMetrics().horizontalAdvance(l->text());
            const QRect dove(l->mapTo(area.viewport(), QPoint()), l->size());
            const QRect inFinestra(l->mapTo(&finestra, QPoint()), l->size());
            if (l->contentsRect().width() < serve || dove.right() > area.viewport()->rect().right() ||
                inFinestra.right() > finestra.rect().right())
                tagliati << l->text();
        }
        return tagliati;
    }

    void PosizioneEPannelli();
    void PannelliDopoLoSpostamento();
    void GestoreInRitardo();
    void PaginaCresciuta();
    void SpostataConPannello();
    void PercorsiDopoLoSpostamento();
    void ZoomSulDialogo();
    void Griglie();
};

void SchermoSceltaStam::PosizioneEPannelli() {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QDialog form;
    // Left of the middle, so that over the form is not the middle of the screen.
    ASSERT_NO_FATAL_FAILURE(Chiamante(form, {area.left() + area.width() / 10, area.top() + area.height() / 3}));
    const QPoint centroForm = SchermoVirtuale::FinestraConCornice(form).center();

    QRect aperta, conSalvataggio, dopoSalvataggio, conPdfEmail, dopoPdfEmail;
    QStringList tagliati;
    bool visto = false;
    Apri([&] {
        FrmSceltaStam* pf = Aperta();
        ASSERT_TRUE(pf) << "the dialog is not on screen";
        FrmSceltaStam& f = *pf;
        aperta = Cornice(f);
        const auto dentro = [&](const QRect& r) { return area.contains(r); };
        const auto comeAperta = [&](const QRect& r) { return r == aperta; };
        f.ComSalOpz->click();
        conSalvataggio = Cornice(f, dentro);
        QList<QLabel*> valori(std::begin(f.LabValParam), std::end(f.LabValParam));
        const auto* scorre = f.PicSalPar->findChild<QScrollArea*>();
        if (scorre) tagliati = Tagliati(valori, *scorre, f);
        f.ComAnnulla->click();
        dopoSalvataggio = Cornice(f, comeAperta);
        f.ComParIniPE->click();
        conPdfEmail = Cornice(f, dentro);
        dialoghi->risposte << 1;  // "Confermi uscita senza salvataggio"
        f.PicPdfEmail->ComPEAnnulla->click();
        dopoPdfEmail = Cornice(f, comeAperta);
        visto = true;
    });
    ASSERT_TRUE(visto);

    const QRect attesa = CentrataDentro(aperta.size(), centroForm, area);
    // Centred on the form, frames included, as it shows: within the few
    // pixels a size given after the showing moves it.
    EXPECT_LE((aperta.topLeft() - attesa.topLeft()).manhattanLength(), 10)
        << "opened at " << Testo(aperta).toStdString() << ", over the form " << Testo(attesa).toStdString();
    EXPECT_TRUE(area.contains(aperta)) << "opened at " << Testo(aperta).toStdString();
    EXPECT_TRUE(area.contains(conSalvataggio)) << Testo(conSalvataggio).toStdString();
    EXPECT_TRUE(area.contains(conPdfEmail)) << Testo(conPdfEmail).toStdString();
    EXPECT_EQ(dopoSalvataggio, aperta) << "after the save panel " << Testo(dopoSalvataggio).toStdString();
    EXPECT_EQ(dopoPdfEmail, aperta) << "after the e-mail panel " << Testo(dopoPdfEmail).toStdString();
    EXPECT_TRUE(tagliati.isEmpty()) << "save panel cuts: " << tagliati.join(QStringLiteral(" | ")).toStdString();
}

// The user put the dialog against the right edge of the work area: each
// panel, wider than the page, keeps the whole frame inside while it is open,
// and the dialog goes back where the user put it when the panel closes.
void SchermoSceltaStam::PannelliDopoLoSpostamento() {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QDialog form;
    ASSERT_NO_FATAL_FAILURE(Chiamante(form, {area.left() + area.width() / 10, area.top() + area.height() / 10}));
    struct Caso {
        const char* nome;
        QRect spostata, aperto, chiuso;
    } casi[] = {{"save panel"}, {"e-mail panel"}};
    bool visto = false;
    Apri([&] {
        FrmSceltaStam* pf = Aperta();
        ASSERT_TRUE(pf) << "the dialog is not on screen";
        FrmSceltaStam& f = *pf;
        for (Caso& k : casi) {
            // The user's move, once the guard no longer takes one for the manager's.
            ASSERT_TRUE(FineGuardia(f));
            const QRect prima = Cornice(f);
            ASSERT_NO_FATAL_FAILURE(SpostaComeUtente(f, {area.right() + 1 - prima.width(), area.top()}));
            k.spostata = Cornice(f);
            // The panel, wider than the page, has grown the dialog.
            const auto cresciutaNellArea = [&](const QRect& r) {
                return r.size() != k.spostata.size() && area.contains(r);
            };
            if (&k == &casi[0]) {
                f.ComSalOpz->click();
                k.aperto = Cornice(f, cresciutaNellArea);
                f.ComAnnulla->click();
            } else {
                f.ComParIniPE->click();
                k.aperto = Cornice(f, cresciutaNellArea);
                dialoghi->risposte << 1;  // "Confermi uscita senza salvataggio"
                f.PicPdfEmail->ComPEAnnulla->click();
            }
            k.chiuso = Cornice(f, [&](const QRect& r) { return r == k.spostata; });
        }
        visto = true;
    });
    ASSERT_TRUE(visto);
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        EXPECT_EQ(k.spostata.right(), area.right()) << "moved to " << Testo(k.spostata).toStdString();
        EXPECT_TRUE(area.contains(k.aperto)) << Testo(k.aperto).toStdString();
        EXPECT_EQ(k.chiuso, k.spostata) << "after the panel " << Testo(k.chiuso).toStdString();
    }
}

// The window manager, loaded, answers the growth only after the screen
// guard has looked at the grown dialog, and passes it through a place of its
// own on the way (the frame's corner where the user had put it): that place
// is the manager's, not a move of the user's, so the dialog stays inside
// while the panel is open and goes back where the user put it when the panel
// closes.
void SchermoSceltaStam::GestoreInRitardo() {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QDialog form;
    ASSERT_NO_FATAL_FAILURE(Chiamante(form, {area.left() + area.width() / 10, area.top() + area.height() / 10}));
    QRect spostata, aperto, chiuso;
    bool visto = false;
    Apri([&] {
        FrmSceltaStam* pf = Aperta();
        ASSERT_TRUE(pf) << "the dialog is not on screen";
        FrmSceltaStam& f = *pf;
        const QRect prima = Cornice(f);
        ASSERT_NO_FATAL_FAILURE(SpostaComeUtente(f, {area.right() + 1 - prima.width(), area.top()}));
        spostata = Cornice(f);
        ASSERT_TRUE(FineGuardia(f));
        auto* sguardo = f.findChild<QTimer*>(QStringLiteral("sguardoSchermo"));
        ASSERT_TRUE(sguardo) << "the dialog has no screen guard";
        {
            SchermoVirtuale::GestoreTrattenuto trattenuto;
            f.ComParIniPE->click();
            // The guard's look at the grown dialog, the manager's answer still to come.
            Evento guardato(*sguardo, [](QEvent* e) { return e->type() == QEvent::Timer; });
            ASSERT_TRUE(SchermoVirtuale::Attendi([&] { return guardato.visto; }, SchermoVirtuale::kAttesaMassima));
            const QPoint passaggio = spostata.topLeft();
            Evento passato(f, [&](QEvent* e) {
                return e->type() == QEvent::Move && e->spontaneous() &&
                       static_cast<QMoveEvent*>(e)->pos() == passaggio;
            });
            SchermoVirtuale::AnnunciaComeGestore(f, passaggio);
            ASSERT_TRUE(SchermoVirtuale::Attendi([&] { return passato.visto; }, SchermoVirtuale::kAttesaMassima));
        }
        aperto = Cornice(f, [&](const QRect& r) { return r.size() != spostata.size() && area.contains(r); });
        dialoghi->risposte << 1;  // "Confermi uscita senza salvataggio"
        f.PicPdfEmail->ComPEAnnulla->click();
        chiuso = Cornice(f, [&](const QRect& r) { return r == spostata; });
        visto = true;
    });
    ASSERT_TRUE(visto);
    EXPECT_TRUE(area.contains(aperto)) << Testo(aperto).toStdString();
    EXPECT_EQ(chiuso, spostata) << "after the panel " << Testo(chiuso).toStdString() << ", moved to "
                                << Testo(spostata).toStdString();
}

// The user put the dialog, opened on the preview's small page, in the lower
// right corner of the work area; a route whose page is larger makes it grow
// there, and it stays whole on screen: its title bar and "&Chiudi" in sight,
// the way out where Escape does nothing.
void SchermoSceltaStam::PaginaCresciuta() {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QDialog form;
    ASSERT_NO_FATAL_FAILURE(Chiamante(form, {area.left() + area.width() / 10, area.top() + area.height() / 10}));
    struct Caso {
        int percorso;
        QRect spostata, cresciuta, chiudi;
        bool apertaDopoEsc = false, chiusa = false;
    } casi[] = {{OpzSta::Stampante}, {OpzSta::LarghezzaFissa}};
    opz->FisFileName = QStringLiteral("/home/studio/stampe/fissa.txt");
    for (Caso& k : casi) {
        SCOPED_TRACE(k.percorso);
        opz->oiStaVid = OpzSta::Video;
        bool visto = false;
        Apri([&] {
            FrmSceltaStam* pf = Aperta();
            ASSERT_TRUE(pf) << "the dialog is not on screen";
            FrmSceltaStam& f = *pf;
            const QRect prima = Cornice(f);
            ASSERT_NO_FATAL_FAILURE(SpostaComeUtente(f, area.bottomRight() - QPoint(prima.width(), prima.height())));
            k.spostata = Cornice(f);
            QTest::mouseClick(f.OptStampaSu[k.percorso], Qt::LeftButton);
            k.cresciuta = Cornice(f, [&](const QRect& r) { return r.size() != k.spostata.size() && area.contains(r); });
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &f, Qt::Key_Escape);
            SchermoVirtuale::Sincronizza();
            k.apertaDopoEsc = f.isVisible();
            k.chiudi = QRect(f.ComChiudi->mapToGlobal(QPoint()), f.ComChiudi->size());
            QTest::mouseClick(f.ComChiudi, Qt::LeftButton);
            k.chiusa = !FrmSceltaStam::Caricata();
            visto = true;
        });
        ASSERT_TRUE(visto);
        // Grown where it stood, it would have left the work area.
        EXPECT_FALSE(area.contains(QRect(k.spostata.topLeft(), k.cresciuta.size())))
            << "moved to " << Testo(k.spostata).toStdString() << ", grown to " << Testo(k.cresciuta).toStdString();
        EXPECT_TRUE(area.contains(k.cresciuta)) << "grown at " << Testo(k.cresciuta).toStdString();
        EXPECT_TRUE(k.apertaDopoEsc) << "Escape closed the dialog";
        EXPECT_TRUE(area.contains(k.chiudi)) << "\"&Chiudi\" at " << Testo(k.chiudi).toStdString();
        EXPECT_TRUE(k.chiusa) << "\"&Chiudi\" did not close the dialog";
    }
}

// With a panel open the user drags the dialog half out of the work area: it
// stays where the user put it, also when the panel closes.
void SchermoSceltaStam::SpostataConPannello() {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QDialog form;
    ASSERT_NO_FATAL_FAILURE(Chiamante(form, {area.left() + area.width() / 10, area.top() + area.height() / 10}));
    struct Caso {
        const char* nome;
        QPoint angolo;
        QRect spostata, chiuso;
        QSize pagina;
    } casi[] = {{"save panel", {0, area.height() / 10}}, {"e-mail panel", {0, area.height() / 5}}};
    bool visto = false;
    Apri([&] {
        FrmSceltaStam* pf = Aperta();
        ASSERT_TRUE(pf) << "the dialog is not on screen";
        FrmSceltaStam& f = *pf;
        const QRect pagina = Cornice(f);
        for (Caso& k : casi) {
            const bool salvataggio = &k == &casi[0];
            QTest::mouseClick(salvataggio ? f.ComSalOpz : f.ComParIniPE, Qt::LeftButton);
            const QRect aperto = Cornice(f, [&](const QRect& r) { return r.size() != pagina.size(); });
            ASSERT_TRUE(FineGuardia(f));
            k.angolo = QPoint(area.right() - aperto.width() / 2, area.top() + k.angolo.y());
            ASSERT_NO_FATAL_FAILURE(SpostaComeUtente(f, k.angolo));
            k.spostata = Cornice(f);
            if (salvataggio) {
                QTest::mouseClick(f.ComAnnulla, Qt::LeftButton);
            } else {
                dialoghi->risposte << 1;  // "Confermi uscita senza salvataggio"
                QTest::mouseClick(f.PicPdfEmail->ComPEAnnulla, Qt::LeftButton);
            }
            // Where the user put it, the page inside the work area.
            k.chiuso = Cornice(f, [&](const QRect& r) { return r == Dentro(QRect(k.angolo, pagina.size()), area); });
            k.pagina = pagina.size();
            // Back inside for the next case, as the user would.
            ASSERT_TRUE(FineGuardia(f));
            ASSERT_NO_FATAL_FAILURE(SpostaComeUtente(f, pagina.topLeft()));
        }
        visto = true;
    });
    ASSERT_TRUE(visto);
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        EXPECT_EQ(k.spostata.topLeft(), k.angolo) << "the user's move undone: " << Testo(k.spostata).toStdString();
        // The page's size where the user put it, kept inside the work area
        // where the page is taller than the panel.
        EXPECT_EQ(k.chiuso, Dentro(QRect(k.angolo, k.pagina), area)) << "after the panel " << Testo(k.chiuso).toStdString();
    }
}

// The user put the dialog, opened on the preview's small page, where a
// route's larger page has no room (the lower right corner of the work area)
// or has it (near the upper left corner): the larger page moves it only as
// far as it needs to stay inside, and the preview's page brings it back
// where the user put it.
void SchermoSceltaStam::PercorsiDopoLoSpostamento() {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QDialog form;
    ASSERT_NO_FATAL_FAILURE(Chiamante(form, {area.left() + area.width() / 10, area.top() + area.height() / 10}));
    struct Caso {
        const char* nome;
        int percorso;
        bool inBasso;
        QRect spostata, cresciuta, tornata;
    } casi[] = {{"printer page, lower right", OpzSta::Stampante, true},
                {"fixed-width page, lower right", OpzSta::LarghezzaFissa, true},
                {"printer page, upper left", OpzSta::Stampante, false}};
    opz->FisFileName = QStringLiteral("/home/studio/stampe/fissa.txt");
    opz->oiStaVid = OpzSta::Video;
    bool visto = false;
    Apri([&] {
        FrmSceltaStam* pf = Aperta();
        ASSERT_TRUE(pf) << "the dialog is not on screen";
        FrmSceltaStam& f = *pf;
        for (Caso& k : casi) {
            // The user's move, once the guard no longer takes one for the manager's.
            ASSERT_TRUE(FineGuardia(f));
            const QRect prima = Cornice(f);
            const QPoint angolo = k.inBasso ? area.bottomRight() - QPoint(prima.width(), prima.height())
                                            : area.topLeft() + QPoint(8, 8);
            ASSERT_NO_FATAL_FAILURE(SpostaComeUtente(f, angolo));
            k.spostata = Cornice(f);
            const auto dovuta = [&](const QRect& r) {
                return r.size() != k.spostata.size() && r == Dentro(QRect(k.spostata.topLeft(), r.size()), area);
            };
            // On its circle: a radio button takes a click on its circle and caption only.
            const auto sulCerchio = [](QWidget* b) { return QPoint(6, b->height() / 2); };
            QTest::mouseClick(f.OptStampaSu[k.percorso], Qt::LeftButton, {}, sulCerchio(f.OptStampaSu[k.percorso]));
            k.cresciuta = Cornice(f, dovuta);
            QTest::mouseClick(f.OptStampaSu[OpzSta::Video], Qt::LeftButton, {}, sulCerchio(f.OptStampaSu[OpzSta::Video]));
            k.tornata = Cornice(f, [&](const QRect& r) { return r == k.spostata; });
        }
        visto = true;
    });
    ASSERT_TRUE(visto);
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        EXPECT_EQ(k.cresciuta, Dentro(QRect(k.spostata.topLeft(), k.cresciuta.size()), area))
            << "moved to " << Testo(k.spostata).toStdString() << ", grown to " << Testo(k.cresciuta).toStdString();
        EXPECT_EQ(k.tornata, k.spostata) << "back on the preview's page at " << Testo(k.tornata).toStdString();
    }
}

// "Grandezza visualizzazione stampe", opened from the preview's page, stands
// centred on the options dialog, frames included, where the user put it.
void SchermoSceltaStam::ZoomSulDialogo() {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QDialog form;
    ASSERT_NO_FATAL_FAILURE(Chiamante(form, {area.left() + area.width() / 10, area.top() + area.height() / 10}));
    opz->oiStaVid = OpzSta::Video;
    QRect dialogo, zoom;
    bool centrato = false, visto = false;
    const auto mostraPrima = FrmSceltaStam::MostraZoom();
    // The box as the program shows it; read once the manager has framed it
    // and carried out the program's last move, and closed whatever was found.
    FrmSceltaStam::MostraZoom() = [&](frmVStaPar& z) {
        QTimer::singleShot(0, &z, [&] {
            const auto alCentro = [&] {
                const QPointF scarto = QRectF(SchermoVirtuale::FinestraConCornice(z)).center() - QRectF(dialogo).center();
                return std::abs(scarto.x()) <= 1 && std::abs(scarto.y()) <= 1;
            };
            centrato = SchermoVirtuale::AttendiCornice(z) &&
                       SchermoVirtuale::Attendi(
                           [&] {
                               SchermoVirtuale::Sincronizza();
                               return alCentro() && SchermoVirtuale::AttendiGestore(z, 500) && alCentro();
                           },
                           SchermoVirtuale::kAttesaMassima);
            zoom = SchermoVirtuale::FinestraConCornice(z);
            z.reject();
        });
        z.exec();
    };
    Apri([&] {
        FrmSceltaStam* pf = Aperta();
        ASSERT_TRUE(pf) << "the dialog is not on screen";
        FrmSceltaStam& f = *pf;
        // Away from the middle of the screen, where Qt puts a box of no parent.
        ASSERT_TRUE(FineGuardia(f));
        ASSERT_NO_FATAL_FAILURE(SpostaComeUtente(f, area.topLeft() + QPoint(8, 8)));
        dialogo = Cornice(f);
        QTest::mouseClick(f.ComOpz[1], Qt::LeftButton);
        visto = true;
    });
    FrmSceltaStam::MostraZoom() = mostraPrima;
    ASSERT_TRUE(visto);
    EXPECT_TRUE(centrato) << "the box at " << Testo(zoom).toStdString() << ", the options dialog at "
                          << Testo(dialogo).toStdString();
    EXPECT_TRUE(area.contains(zoom)) << Testo(zoom).toStdString();
}

void SchermoSceltaStam::Griglie() {
    FrmSceltaStam& f = FrmSceltaStam::Istanza();
    f.ogOpzSta = opz;
    ASSERT_TRUE(f.VisDecodOk());
    struct Caso {
        QTableWidget* griglia;
        int pagina;
        int nome, porta;  // letters "M"
    } casi[] = {{f.GriPri, 0, 45, 15}, {f.GriPorte, 3, 40, 10}};
    f.show();
    ASSERT_TRUE(SchermoVirtuale::AttendiCornice(f));
    for (const auto& k : casi) {
        SCOPED_TRACE(k.griglia->objectName().toStdString());
        f.OptStampaSu[k.pagina]->click();
        QApplication::sendPostedEvents();
        const QFontMetrics m(k.griglia->font());
        EXPECT_GE(k.griglia->columnWidth(1), m.horizontalAdvance(QString(k.nome, QLatin1Char('M'))));
        EXPECT_GE(k.griglia->columnWidth(2), m.horizontalAdvance(QString(k.porta, QLatin1Char('M'))));
        // Every column whole in sight; where the screen has no room for a
        // long name or port, the rest is reached by scrolling sideways.
        const int colonne = k.griglia->columnWidth(0) + k.griglia->columnWidth(1) + k.griglia->columnWidth(2);
        const int oltre = colonne - k.griglia->viewport()->width();
        if (Dimensioni().width() > 1024) EXPECT_LE(oltre, 0);
        if (oltre > 0) EXPECT_GE(k.griglia->horizontalScrollBar()->maximum(), oltre);
    }
    const QRect area = f.screen()->availableGeometry();
    EXPECT_TRUE(area.contains(SchermoVirtuale::FinestraConCornice(f)))
        << Testo(SchermoVirtuale::FinestraConCornice(f)).toStdString();
}

TEST_F(SchermoSceltaStam, OpensOverItsFormAndStaysWhenItsPanelsClose) { PosizioneEPannelli(); }
TEST_F(SchermoSceltaStam, PrinterGridsShowTheirColumnsWhole) { Griglie(); }
TEST_F(SchermoSceltaStam, APanelKeepsTheMovedDialogInside) { PannelliDopoLoSpostamento(); }
TEST_F(SchermoSceltaStam, AManagersLateAnswerIsNotTheUsersMove) { GestoreInRitardo(); }
TEST_F(SchermoSceltaStam, AGrownPageKeepsTheMovedDialogInside) { PaginaCresciuta(); }
TEST_F(SchermoSceltaStam, AUsersMoveStaysWhileAPanelIsOpen) { SpostataConPannello(); }
TEST_F(SchermoSceltaStam, ARouteChangeKeepsTheUsersPlace) { PercorsiDopoLoSpostamento(); }
TEST_F(SchermoSceltaStam, ThePreviewSizeBoxOpensOverTheDialog) { ZoomSulDialogo(); }

class SchermoSceltaStamGrande : public SchermoSceltaStam {
public:
    static void SetUpTestSuite() { SchermoVirtuale::Avvia(Dimensioni() = QSize(1920, 1080)); }
};
TEST_F(SchermoSceltaStamGrande, OpensOverItsFormAndStaysWhenItsPanelsClose) { PosizioneEPannelli(); }
TEST_F(SchermoSceltaStamGrande, PrinterGridsShowTheirColumnsWhole) { Griglie(); }
TEST_F(SchermoSceltaStamGrande, APanelKeepsTheMovedDialogInside) { PannelliDopoLoSpostamento(); }
TEST_F(SchermoSceltaStamGrande, AGrownPageKeepsTheMovedDialogInside) { PaginaCresciuta(); }
TEST_F(SchermoSceltaStamGrande, AUsersMoveStaysWhileAPanelIsOpen) { SpostataConPannello(); }
TEST_F(SchermoSceltaStamGrande, ARouteChangeKeepsTheUsersPlace) { PercorsiDopoLoSpostamento(); }

// A small screen: the e-mail panel is wider than the room beside the form.
class SchermoSceltaStamPiccolo : public SchermoSceltaStam {
public:
    static void SetUpTestSuite() { SchermoVirtuale::Avvia(Dimensioni() = QSize(1024, 768)); }
};
TEST_F(SchermoSceltaStamPiccolo, OpensOverItsFormAndStaysWhenItsPanelsClose) { PosizioneEPannelli(); }
TEST_F(SchermoSceltaStamPiccolo, PrinterGridsShowTheirColumnsWhole) { Griglie(); }
TEST_F(SchermoSceltaStamPiccolo, APanelKeepsTheMovedDialogInside) { PannelliDopoLoSpostamento(); }
TEST_F(SchermoSceltaStamPiccolo, AManagersLateAnswerIsNotTheUsersMove) { GestoreInRitardo(); }
TEST_F(SchermoSceltaStamPiccolo, AGrownPageKeepsTheMovedDialogInside) { PaginaCresciuta(); }
TEST_F(SchermoSceltaStamPiccolo, AUsersMoveStaysWhileAPanelIsOpen) { SpostataConPannello(); }
TEST_F(SchermoSceltaStamPiccolo, ARouteChangeKeepsTheUsersPlace) { PercorsiDopoLoSpostamento(); }
TEST_F(SchermoSceltaStamPiccolo, ThePreviewSizeBoxOpensOverTheDialog) { ZoomSulDialogo(); }

}  // namespace
