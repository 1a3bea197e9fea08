// The print options dialog on a real desktop (1024 x 768, 1366 x 768 and 1920 x 1080,
// title bars drawn by a window manager, a panel at the top): it opens over
// the form that asks for it, comes back where it was when its panels close,
// and shows the printer grids and the save panel's values whole.
#include "components/stampa/OpzSta.h"
#include "print/opzioni/Ambiente.h"
#include "print/opzioni/FrmSceltaStam.h"
#include "print/opzioni/PannelloPdfEmail.h"
#include "support/SchermoVirtuale.h"

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <functional>

namespace {

QSize& Dimensioni() {
    static QSize d(1366, 768);
    return d;
}

QString Testo(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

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
        SchermoVirtuale::AttendiCornice(form);
        SchermoVirtuale::SpostaComeUtente(form, angolo);
        const QPoint dentro =
            angolo + (form.geometry().topLeft() - SchermoVirtuale::FinestraConCornice(form).topLeft());
        SchermoVirtuale::Attendi([&] { return form.geometry().topLeft() == dentro; },
                                 SchermoVirtuale::kAttesaMassima);
        form.activateWindow();
        SchermoVirtuale::Attendi([&] { return QApplication::activeWindow() == &form; },
                                 SchermoVirtuale::kAttesaMassima);
        SchermoVirtuale::Sincronizza();
    }

    // Where a window of `dimensione` centred on `centro` lands once kept
    // inside the work area.
    static QRect CentrataDentro(QSize dimensione, QPoint centro, const QRect& area) {
        QRect r(QPoint(), dimensione);
        r.moveCenter(centro);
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
        SchermoVirtuale::Attendi(
            [&] { return f.geometry().size() == f.sizeHint() || f.minimumSize() == f.size(); }, 3000);
        EXPECT_TRUE(SchermoVirtuale::AttendiGestore(f, SchermoVirtuale::kAttesaMassima))
            << "Qt " << Testo(f.geometry()).toStdString() << ", X server "
            << Testo(SchermoVirtuale::GeometriaNelServer(f)).toStdString();
        return SchermoVirtuale::FinestraConCornice(f);
    }
    // The same once the frame is as expected: the window manager may pass
    // the window through places of its own on its way (a grown window put
    // higher, a shrunk one a pixel aside) before it ends where it goes.
    static QRect Cornice(FrmSceltaStam& f, const std::function<bool(const QRect&)>& attesa) {
        SchermoVirtuale::Attendi(
            [&] {
                SchermoVirtuale::Sincronizza();
                return attesa(SchermoVirtuale::FinestraConCornice(f));
            },
            SchermoVirtuale::kAttesaMassima);
        return Cornice(f);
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
    void Griglie();
};

void SchermoSceltaStam::PosizioneEPannelli() {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QDialog form;
    // Left of the middle, so that over the form is not the middle of the screen.
    Chiamante(form, {area.left() + area.width() / 10, area.top() + area.height() / 3});
    const QPoint centroForm = SchermoVirtuale::FinestraConCornice(form).center();

    QRect aperta, conSalvataggio, dopoSalvataggio, conPdfEmail, dopoPdfEmail;
    QStringList tagliati;
    bool visto = false;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(SchermoVirtuale::Attendi(
            [] { return FrmSceltaStam::Caricata() && FrmSceltaStam::Istanza().isVisible(); },
            SchermoVirtuale::kAttesaMassima));
        FrmSceltaStam& f = FrmSceltaStam::Istanza();
        SchermoVirtuale::AttendiCornice(f);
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
        f.ComChiudi->click();
    });
    EXPECT_TRUE(FrmSceltaStam::Apri(opz));
    ASSERT_TRUE(visto);

    const QRect attesa = CentrataDentro(aperta.size(), centroForm, area);
    EXPECT_LE((aperta.topLeft() - attesa.topLeft()).manhattanLength(), 30)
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
    Chiamante(form, {area.left() + area.width() / 10, area.top() + area.height() / 10});
    struct Caso {
        const char* nome;
        QRect spostata, aperto, chiuso;
    } casi[] = {{"save panel"}, {"e-mail panel"}};
    bool visto = false;
    QTimer::singleShot(0, [&] {
        const auto aperta = [] { return FrmSceltaStam::Caricata() && FrmSceltaStam::Istanza().isVisible(); };
        ASSERT_TRUE(SchermoVirtuale::Attendi(aperta, SchermoVirtuale::kAttesaMassima));
        FrmSceltaStam& f = FrmSceltaStam::Istanza();
        SchermoVirtuale::AttendiCornice(f);
        for (Caso& k : casi) {
            const QRect prima = Cornice(f);
            const QPoint angolo(area.right() + 1 - prima.width(), area.top());
            const QPoint dentro = angolo + (f.geometry().topLeft() - prima.topLeft());
            SchermoVirtuale::SpostaComeUtente(f, angolo);
            SchermoVirtuale::Attendi([&] { return f.geometry().topLeft() == dentro; },
                                     SchermoVirtuale::kAttesaMassima);
            k.spostata = Cornice(f);
            const auto nellArea = [&](const QRect& r) { return area.contains(r); };
            if (&k == &casi[0]) {
                f.ComSalOpz->click();
                k.aperto = Cornice(f, nellArea);
                f.ComAnnulla->click();
            } else {
                f.ComParIniPE->click();
                k.aperto = Cornice(f, nellArea);
                dialoghi->risposte << 1;  // "Confermi uscita senza salvataggio"
                f.PicPdfEmail->ComPEAnnulla->click();
            }
            k.chiuso = Cornice(f, [&](const QRect& r) { return r == k.spostata; });
        }
        visto = true;
        f.ComChiudi->click();
    });
    EXPECT_TRUE(FrmSceltaStam::Apri(opz));
    ASSERT_TRUE(visto);
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        EXPECT_EQ(k.spostata.right(), area.right()) << "moved to " << Testo(k.spostata).toStdString();
        EXPECT_TRUE(area.contains(k.aperto)) << Testo(k.aperto).toStdString();
        EXPECT_EQ(k.chiuso, k.spostata) << "after the panel " << Testo(k.chiuso).toStdString();
    }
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
    SchermoVirtuale::AttendiCornice(f);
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

class SchermoSceltaStamGrande : public SchermoSceltaStam {
public:
    static void SetUpTestSuite() { SchermoVirtuale::Avvia(Dimensioni() = QSize(1920, 1080)); }
};
TEST_F(SchermoSceltaStamGrande, OpensOverItsFormAndStaysWhenItsPanelsClose) { PosizioneEPannelli(); }
TEST_F(SchermoSceltaStamGrande, PrinterGridsShowTheirColumnsWhole) { Griglie(); }
TEST_F(SchermoSceltaStamGrande, APanelKeepsTheMovedDialogInside) { PannelliDopoLoSpostamento(); }

// A small screen: the e-mail panel is wider than the room beside the form.
class SchermoSceltaStamPiccolo : public SchermoSceltaStam {
public:
    static void SetUpTestSuite() { SchermoVirtuale::Avvia(Dimensioni() = QSize(1024, 768)); }
};
TEST_F(SchermoSceltaStamPiccolo, OpensOverItsFormAndStaysWhenItsPanelsClose) { PosizioneEPannelli(); }
TEST_F(SchermoSceltaStamPiccolo, PrinterGridsShowTheirColumnsWhole) { Griglie(); }
TEST_F(SchermoSceltaStamPiccolo, APanelKeepsTheMovedDialogInside) { PannelliDopoLoSpostamento(); }

}  // namespace
