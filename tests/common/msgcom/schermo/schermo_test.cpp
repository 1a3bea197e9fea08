// The boxes on a real desktop (1366 x 768, 1920 x 1080 and 1024 x 768, title bars drawn
// by a window manager): a box whose title is longer than its text is wide
// enough for the manager to draw the whole title beside the frame's buttons,
// whichever box it is: the message form, the standard box, the input box,
// the preview's refusal to close during a print, and Qt's own question inside
// the file dialog. The title is read as the manager drew it, against the
// same title drawn on a wide window. A box stands centred on the window that
// asks, or on the screen when none of the program's is shown. A box with a
// long text holds it whole, and takes its size back when the manager gives
// it a smaller one. A window's frame is the manager's while Qt believes
// another size than the server holds.
#include "common/DialoghiQt.h"
#include "components/platform/Schermo.h"
#include "contesto/Contesto.h"
#include "contesto/ServizioOspite.h"
#include "print/anteprima/FrmVStampa.h"
#include "support/SchermoVirtuale.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <optional>
#include <vector>
#include <gtest/gtest.h>

namespace {

QSize& Dimensioni() {
    static QSize d(1366, 768);
    return d;
}

const QString TitoloApp = QStringLiteral("Comunicazioni IVA - Liquidazioni periodiche");

class SchermoMsgCom : public ::testing::Test {
public:
    static void SetUpTestSuite() { SchermoVirtuale::Avvia(Dimensioni() = QSize(1366, 768)); }

protected:
    void SetUp() override {
        if (!SchermoVirtuale::Avvia(Dimensioni()))
            GTEST_SKIP() << "Nessuno schermo X virtuale: " << SchermoVirtuale::Motivo().toStdString();
        auto c = std::make_shared<Contesto>();
        c->gsTitoloApp = TitoloApp;
        c->ggDialoghi = std::make_shared<DialoghiQt>();
        ImpostaContesto(c);
    }
    void TearDown() override { ImpostaContesto(nullptr); }

    void TitoloIntero();
    void Centratura();
    void TestoIntero();
};

// Waits until the manager holds no window of the program but those shown:
// it tells two windows of one title apart by adding " - [2]" to the later's,
// and a title so lengthened could pass for whole when cut. False when the
// manager never let the hidden ones go.
bool AttendiSoloLeVisibili() {
    return SchermoVirtuale::Attendi(
        [] {
            SchermoVirtuale::Sincronizza();
            qsizetype visibili = 0;
            for (const QWidget* w : QApplication::topLevelWidgets()) visibili += w->isVisible() ? 1 : 0;
            return SchermoVirtuale::Pila().size() == visibili;
        },
        SchermoVirtuale::kAttesaMassima);
}

// The title as the manager draws it whole: on a window far wider than any
// title, shown and active as the box will be.
int TitoloSuFinestraLarga(const QString& titolo) {
    if (!AttendiSoloLeVisibili()) return 0;
    QWidget largo;
    largo.setWindowTitle(titolo);
    largo.resize(1000, 100);
    largo.show();
    largo.activateWindow();
    int disegnato = 0;
    if (SchermoVirtuale::AttendiCornice(largo))
        SchermoVirtuale::Attendi(
            [&] {
                SchermoVirtuale::Sincronizza();
                disegnato = SchermoVirtuale::TitoloDisegnato(largo).value_or(0);
                return disegnato > 0 && QApplication::activeWindow() == &largo;
            },
            SchermoVirtuale::kAttesaMassima);
    // Read again once active: the manager draws an active title with its shadow.
    SchermoVirtuale::Sincronizza();
    disegnato = SchermoVirtuale::TitoloDisegnato(largo).value_or(disegnato);
    largo.hide();
    return AttendiSoloLeVisibili() ? disegnato : 0;
}

// The modal box on screen that is not a file dialog: the one a case looks at.
QWidget* BoxAperto() {
    QWidget* m = QApplication::activeModalWidget();
    return m && !qobject_cast<QFileDialog*>(m) ? m : nullptr;
}

// Opens the file dialog and, once it is on screen, accepts the name it
// holds: a file that exists, so that the dialog asks whether to replace it.
// `guarda` runs on that question; the dialog is then cancelled.
void DomandaDelDialogoFile(DialoghiQt& reali, const std::function<void()>& guarda, const QString& file) {
    QTimer::singleShot(0, [&] {
        QFileDialog* d = nullptr;
        if (!SchermoVirtuale::Attendi([&] { return (d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())); },
                                      SchermoVirtuale::kAttesaMassima))
            return;
        QTimer::singleShot(0, guarda);
        static_cast<QDialog*>(d)->accept();  // as its "Salva" does
        if (d->isVisible()) d->reject();
    });
    reali.sceltaFile(RichiestaFile{.titolo = QStringLiteral("Nome del file di stampa"),
                                   .cartella = QFileInfo(file).absolutePath(),
                                   .nomeFile = QFileInfo(file).fileName(),
                                   .filtri = {QStringLiteral("Testo (*.txt)")}});
}

void SchermoMsgCom::TitoloIntero() {
    DialoghiQt reali;
    QTemporaryDir cartella;
    const QString esistente = cartella.filePath(QStringLiteral("stampa.txt"));
    {
        QFile f(esistente);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct Caso {
        const char* nome;
        QString titolo;  // the title the box must show whole
        // Opens the box, with `guarda` to run once it may be on screen, and
        // returns once it is closed.
        std::function<void(const std::function<void()>& guarda)> apri;
    } casi[] = {
        {"message form, own title", QStringLiteral("Anno non valido"),
         [&](const std::function<void()>& g) {
             QTimer::singleShot(0, g);
             reali.msgCom(RichiestaMsgCom{.messaggio = QStringLiteral("?"), .titolo = QStringLiteral("Anno non valido")});
         }},
        {"message form, application's title", TitoloApp,
         [&](const std::function<void()>& g) {
             QTimer::singleShot(0, g);
             reali.msgCom(RichiestaMsgCom{.messaggio = QStringLiteral("Anno non valido")});
         }},
        {"standard box", TitoloApp,
         [&](const std::function<void()>& g) {
             QTimer::singleShot(0, g);
             reali.msgBox(QStringLiteral("Fatto"), StileMsg::SoloOk, QString());
         }},
        {"standard box with a question", TitoloApp,
         [&](const std::function<void()>& g) {
             QTimer::singleShot(0, g);
             reali.msgBox(QStringLiteral("Uscire?"), StileMsg::SiNo | StileMsg::Domanda, QString());
         }},
        {"input box", TitoloApp,
         [&](const std::function<void()>& g) {
             QTimer::singleShot(0, g);
             reali.inputBox(QStringLiteral("Anno:"), QString(), QString());
         }},
        {"preview's refusal to close during a print", QStringLiteral("Visualizzazione Stampe"),
         [&](const std::function<void()>& g) {
             QTimer::singleShot(0, g);
             FrmVStampa* anteprima = FrmVStampa::Istanza();
             anteprima->show();
             ctx().giStaAtt = 1;
             anteprima->close();
             ctx().giStaAtt = 0;
             anteprima->Scarica();
         }},
        {"the file dialog's question before replacing a file", QStringLiteral("Nome del file di stampa"),
         [&](const std::function<void()>& g) { DomandaDelDialogoFile(reali, g, esistente); }},
    };
    for (const auto& k : casi) {
        SCOPED_TRACE(k.nome);
        const int intero = TitoloSuFinestraLarga(k.titolo);
        ASSERT_GT(intero, 0) << "the manager drew no title, or kept a hidden window";
        QString titolo;
        int disegnato = 0;
        bool aperta = false, incorniciata = false, tuttoDisegnato = false;
        const std::function<void()> guarda = [&] {
            QWidget* box = nullptr;
            aperta = SchermoVirtuale::Attendi([&] { return (box = BoxAperto()) != nullptr; },
                                              SchermoVirtuale::kAttesaMassima);
            if (!aperta) return;
            incorniciata = SchermoVirtuale::AttendiCornice(*box);
            titolo = box->windowTitle();
            // The widening reaches the manager after the framing: the title
            // is judged once drawn whole, or when the wait runs out.
            tuttoDisegnato = SchermoVirtuale::Attendi(
                [&] {
                    SchermoVirtuale::Sincronizza();
                    disegnato = SchermoVirtuale::TitoloDisegnato(*box).value_or(0);
                    return disegnato >= intero;
                },
                SchermoVirtuale::kAttesaMassima);
            box->close();
        };
        k.apri(guarda);
        ASSERT_TRUE(aperta);
        EXPECT_TRUE(incorniciata);
        EXPECT_EQ(titolo, k.titolo);
        EXPECT_TRUE(tuttoDisegnato) << titolo.toStdString() << ": drawn " << disegnato << " pixels wide, whole "
                                    << intero;
    }
}

// The host's forms loaded, none of them on screen: the hidden main form.
class OspiteNascosto : public ServizioOspite {
public:
    QWidget principale;
    QList<QWidget*> FormsCaricate() const override { return {const_cast<QWidget*>(&principale)}; }
    void RegistraCaricata(FormBase*) override {}
    void RimuoviCaricata(FormBase*) override {}
    void FormScaricata(FormBase*, bool) override {}
    void RitornaMenu() override {}
    void ChiudiRichiesto(int) override {}
};

// A box stands centred on the window that asks, moved by the user where Qt
// would not put it, with a title that widens it after Qt has placed it; with
// no window of the program on screen it stands at the centre of the work
// area. The e-mail's outcome boxes are opened with the manager held back, so
// that their frame comes late, after the program has placed them. Judged on
// where the X server holds each box, with the frame the manager states, once
// the manager has framed it and carried out the program's last move.
void SchermoMsgCom::Centratura() {
    DialoghiQt reali;
    const QString lungo = QStringLiteral("Comunicazione Dati Fatture - Rossi Forniture S.r.l. - Elaborazione definitiva");
    const QString pdf = QStringLiteral("/home/studio/stampe/Liquidazione_IVA_periodica_marzo_2018.pdf");
    struct Caso {
        const char* nome;
        std::function<void()> apri;
        bool trattenuto;  // the manager held back until the box is open
    } const casi[] = {
        {"standard box", [&] { reali.msgBox(QStringLiteral("Fatto"), StileMsg::SoloOk, lungo); }, false},
        {"message form", [&] { reali.msgCom(RichiestaMsgCom{.messaggio = QStringLiteral("Fatto"), .titolo = lungo}); },
         false},
        {"input box", [&] { reali.inputBox(QStringLiteral("Anno:"), lungo, QString()); }, false},
        {"e-mail interrupted, framed late",
         [&] {
             reali.msgBox(QStringLiteral("Invio dell'email interrotto.\r\nIl file PDF \"%1\" è stato creato ma non "
                                         "inviato.")
                              .arg(pdf),
                          StileMsg::SoloOk | StileMsg::Critico, QStringLiteral("Stampa"));
         },
         true},
        {"e-mail failed, framed late",
         [&] {
             reali.msgBox(QStringLiteral("Invio dell'email non riuscito.\r\nIl file PDF \"%1\" è stato creato ma non "
                                         "inviato.\r\nIl server di posta non risponde")
                              .arg(pdf),
                          StileMsg::SoloOk | StileMsg::Critico, QStringLiteral("Stampa"));
         },
         true},
        {"message form, framed late",
         [&] { reali.msgCom(RichiestaMsgCom{.messaggio = QStringLiteral("Fatto"), .titolo = lungo}); }, true},
    };
    // Where each box's frame stood once centred and settled, or last, against where it should.
    auto centrato = [&](const Caso& k, const std::function<QPoint()>& atteso) {
        std::string dove = "no box";
        std::optional<SchermoVirtuale::GestoreTrattenuto> trattenuto;
        if (k.trattenuto) trattenuto.emplace();
        QTimer::singleShot(0, [&] {
            QWidget* box = nullptr;
            const bool aperto = SchermoVirtuale::Attendi([&] { return (box = BoxAperto()) != nullptr; },
                                                         SchermoVirtuale::kAttesaMassima);
            trattenuto.reset();
            if (!aperto) return;
            if (!SchermoVirtuale::AttendiCornice(*box)) {
                dove = "never framed";
            } else {
                QPoint centro;
                const bool ok = SchermoVirtuale::Attendi(
                    [&] {
                        SchermoVirtuale::Sincronizza();
                        const std::optional<QMargins> cornice = SchermoVirtuale::CorniceDichiarata(*box);
                        const QRect server = SchermoVirtuale::GeometriaNelServer(*box);
                        if (!cornice || server != box->geometry()) return false;
                        centro = server.marginsAdded(*cornice).center();
                        return (centro - atteso()).manhattanLength() <= 2;
                    },
                    SchermoVirtuale::kAttesaMassima);
                dove = ok ? std::string() : "box at " + std::to_string(centro.x()) + "," + std::to_string(centro.y()) +
                                                ", expected at " + std::to_string(atteso().x()) + "," +
                                                std::to_string(atteso().y());
            }
            box->close();
        });
        k.apri();
        return dove;
    };

    {
        SCOPED_TRACE("no window of the program on screen");
        auto ospite = std::make_shared<OspiteNascosto>();
        ospite->principale.setGeometry(0, 0, 200, 100);
        ctx().ggOspite = ospite;
        const QPoint centro = QGuiApplication::primaryScreen()->availableGeometry().center();
        for (const Caso& k : casi) EXPECT_EQ(centrato(k, [&] { return centro; }), "") << k.nome;
        ctx().ggOspite = nullptr;
    }
    {
        SCOPED_TRACE("on the window that asks");
        QWidget form;
        form.setWindowTitle(QStringLiteral("Liquidazioni"));
        form.resize(500, 300);
        form.show();
        ASSERT_TRUE(SchermoVirtuale::AttendiCornice(form));
        // Room around it for the widest box, which would otherwise be kept inside the screen.
        const QRect area = form.screen()->availableGeometry();
        const QPoint angolo(area.left() + 300, area.top() + 150);
        SchermoVirtuale::SpostaComeUtente(form, angolo);
        ASSERT_TRUE(SchermoVirtuale::Attendi(
            [&] {
                SchermoVirtuale::Sincronizza();
                return SchermoVirtuale::FinestraConCornice(form).topLeft() == angolo;
            },
            SchermoVirtuale::kAttesaMassima));
        form.activateWindow();
        ASSERT_TRUE(SchermoVirtuale::Attendi([&] { return QApplication::activeWindow() == &form; },
                                             SchermoVirtuale::kAttesaMassima));
        for (const Caso& k : casi)
            EXPECT_EQ(centrato(k, [&] { return SchermoVirtuale::FinestraConCornice(form).center(); }), "") << k.nome;
    }
}

// Notes that the window has received, from the window system, the size given.
// The places the program asks for a window (its own moves).
class PostiChiesti : public QObject {
public:
    QList<QPoint> posti;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Move && !e->spontaneous()) posti << static_cast<QWidget*>(o)->pos();
        return false;
    }
};

class DimensioneRicevuta : public QObject {
public:
    explicit DimensioneRicevuta(QSize data) : data_(data) {}
    bool ricevuta = false;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Resize && e->spontaneous() && static_cast<QResizeEvent*>(e)->size() == data_)
            ricevuta = true;
        return false;
    }

private:
    QSize data_;
};

// Tells the box, as its manager does, that it has the size given, until the
// box has seen that size; whether it did. Qt reads a size the window system
// tells it as the window's size when it handles the report: a report of the
// manager's own coming just after this one (an answer to an earlier request
// of the program's) is read in its place, and the box never sees the size.
// Told again once the server has handled the last telling and the box did
// not see it.
bool DatoDalGestore(QWidget& box, QSize misura) {
    DimensioneRicevuta ricevuta(misura);
    box.installEventFilter(&ricevuta);
    SchermoVirtuale::Attendi(
        [&] {
            if (ricevuta.ricevuta) return true;
            SchermoVirtuale::DimensionaComeGestore(box, misura);
            SchermoVirtuale::Sincronizza();
            return ricevuta.ricevuta;
        },
        SchermoVirtuale::kAttesaMassima);
    box.removeEventFilter(&ricevuta);
    return ricevuta.ricevuta;
}

// The e-mail's outcome boxes, whose long PDF path does not wrap: once the
// window manager has carried out the box's size, the text laid out whole
// lies inside the box as the X server holds it, and so do the box's buttons,
// on the work area; Qt holds the box where the server does. Judged on the
// server's geometry, not on Qt's own. A file name with no place to wrap, as
// wide as the work area less a margin, is wider than Qt sizes its box on a
// screen wider than 1024. Again once the desktop's theme has changed, in
// which Qt lays its box out anew at a width of its own (narrower than such a
// file name on a wide screen): the box keeps its width through that event.
// Through the theme's change the box asks for no other place on the way:
// each is one more answer a loaded manager may give late, over the last.
// And again once the manager has given the box a smaller size than it asked
// for (220 x 100, as one did to a user), or answered late with a narrower
// and taller one (as the size the window was made with, 640 x 480).
void SchermoMsgCom::TestoIntero() {
    DialoghiQt reali;
    const QString cartella = QStringLiteral(
        "/home/studio/stampe/comunicazioni/liquidazioni-periodiche-iva/2018/Rossi_Forniture_S.r.l._01234567897/");
    const QString pdf = cartella + QStringLiteral("Liquidazione_IVA_periodica_marzo_2018_Rossi_Forniture_S.r.l..pdf");
    QString nomeLungo = QStringLiteral("Liquidazione_IVA_periodica_marzo_2018");
    const int largo = QGuiApplication::primaryScreen()->availableGeometry().width() - 200;
    while (QFontMetrics(QApplication::font()).horizontalAdvance(nomeLungo + QStringLiteral(".pdf\"")) < largo)
        nomeLungo += QStringLiteral("_Rossi_Forniture_S.r.l.");
    const QString testi[] = {
        QStringLiteral("Invio dell'email interrotto.\r\nIl file PDF \"%1\" è stato creato ma non inviato.").arg(pdf),
        QStringLiteral("Invio dell'email non riuscito.\r\nIl file PDF \"%1\" è stato creato ma non inviato.\r\n"
                       "Il server di posta non risponde (smtp.esempio.it:587)\r\nTimeout was reached")
            .arg(pdf),
        QStringLiteral("Invio dell'email interrotto.\r\nIl file PDF \"%1%2.pdf\" è stato creato ma non inviato.")
            .arg(cartella, nomeLungo),
    };
    for (const QString& testo : testi) {
        SCOPED_TRACE(testo.left(30).toStdString());
        QString fuori = "no box", nuovoTema = "no box";
        QStringList dopo;
        // The manager is held back until the box is open: the program places
        // the box once more when the manager has framed it, and the size the
        // manager gives comes after that last placing.
        std::optional<SchermoVirtuale::GestoreTrattenuto> trattenuto;
        trattenuto.emplace();
        QTimer::singleShot(0, [&] {
            QWidget* box = nullptr;
            const bool aperto = SchermoVirtuale::Attendi([&] { return (box = BoxAperto()) != nullptr; },
                                                         SchermoVirtuale::kAttesaMassima);
            // Placed from now on: the program's move once the box is framed.
            if (aperto) box->setAttribute(Qt::WA_Moved, false);
            trattenuto.reset();
            if (!aperto) return;
            const auto* etichetta = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            const auto scritto = [](const QRect& r) {
                return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
            };
            // What lies outside the box, or is laid out cut; empty once all is whole.
            const auto guarda = [&] {
                QStringList t;
                const QRect server = SchermoVirtuale::GeometriaNelServer(*box);
                if (!etichetta) return QStringLiteral("no text label");
                if (box->geometry() != server)
                    t << QStringLiteral("Qt holds the box at %1, the server at %2")
                             .arg(scritto(box->geometry()), scritto(server));
                const QRect testo(etichetta->mapToGlobal(QPoint()), etichetta->size());
                if (!server.contains(testo))
                    t << QStringLiteral("text at %1 outside the box at %2").arg(scritto(testo), scritto(server));
                // A wrapped text is cut below its label, or on the right of a
                // label narrower than its longest word.
                if (etichetta->wordWrap() ? etichetta->heightForWidth(etichetta->width()) > etichetta->height() ||
                                                etichetta->minimumSizeHint().width() > etichetta->width()
                                          : etichetta->sizeHint().width() > etichetta->width())
                    t << QStringLiteral("text cut in its label of %1").arg(scritto(etichetta->geometry()));
                for (const QPushButton* b : box->findChildren<QPushButton*>())
                    if (b->isVisible() && !server.contains(QRect(b->mapToGlobal(QPoint()), b->size())))
                        t << QStringLiteral("button outside the box");
                if (!box->screen()->availableGeometry().contains(server)) t << QStringLiteral("box off the work area");
                return t.join(QStringLiteral("; "));
            };
            const auto intero = [&](QString& esito) {
                SchermoVirtuale::Attendi(
                    [&] {
                        SchermoVirtuale::Sincronizza();
                        esito = guarda();
                        return esito.isEmpty();
                    },
                    SchermoVirtuale::kAttesaMassima);
            };
            if (!SchermoVirtuale::AttendiCornice(*box))
                fuori = "never framed";
            else if (!SchermoVirtuale::Attendi([&] { return box->testAttribute(Qt::WA_Moved); },
                                               SchermoVirtuale::kAttesaMassima))
                fuori = "never placed once framed";
            else
                intero(fuori);
            if (fuori.isEmpty()) {
                // The desktop's theme changes while the box is open: Qt lays
                // the box out anew from its style, at a width of its own, and
                // withdraws the layout request that would follow. The box
                // keeps its width as the change is handled (its text and
                // title need no less), and holds its text.
                const QSize prima = box->size();
                const QPoint posto = box->pos();
                PostiChiesti chiesti;
                box->installEventFilter(&chiesti);
                QEvent tema(QEvent::ThemeChange);
                QApplication::sendEvent(box, &tema);
                box->removeEventFilter(&chiesti);
                chiesti.posti.removeAll(posto);
                if (!chiesti.posti.isEmpty())
                    nuovoTema = QStringLiteral("the box asked for %1 other places, the first at %2,%3")
                                    .arg(chiesti.posti.size())
                                    .arg(chiesti.posti.first().x())
                                    .arg(chiesti.posti.first().y());
                else if (box->width() < prima.width())
                    nuovoTema = QStringLiteral("narrowed from %1x%2 to %3x%4 by the change")
                                    .arg(prima.width())
                                    .arg(prima.height())
                                    .arg(box->width())
                                    .arg(box->height());
                else
                    intero(nuovoTema);
            }
            // Cut by the manager; the least width the box allows (its
            // title's), taller, as a late answer to an earlier request.
            for (const QSize data : {QSize(220, 100), QSize(box->minimumWidth(), 480)}) {
                if (!fuori.isEmpty()) break;
                QString esito = QStringLiteral("never given that size");
                if (DatoDalGestore(*box, data)) intero(esito);
                if (!esito.isEmpty())
                    dopo << QStringLiteral("once the manager gave the box %1x%2: %3")
                                .arg(data.width())
                                .arg(data.height())
                                .arg(esito);
            }
            box->close();
        });
        reali.msgBox(testo, StileMsg::SoloOk | StileMsg::Critico, QStringLiteral("Stampa"));
        EXPECT_EQ(fuori.toStdString(), "");
        if (fuori.isEmpty()) EXPECT_EQ(nuovoTema.toStdString(), "") << "once the desktop's theme changed";
        EXPECT_EQ(dopo.join(QStringLiteral("; ")).toStdString(), "");
    }
}

TEST_F(SchermoMsgCom, ABoxIsAsWideAsItsTitle) { TitoloIntero(); }
TEST_F(SchermoMsgCom, AnEmailOutcomeBoxHoldsItsWholeText) { TestoIntero(); }
TEST_F(SchermoMsgCom, ABoxStandsOnTheWindowThatAsksElseAtTheScreensCentre) { Centratura(); }

class SchermoMsgComGrande : public SchermoMsgCom {
public:
    static void SetUpTestSuite() { SchermoVirtuale::Avvia(Dimensioni() = QSize(1920, 1080)); }
};
TEST_F(SchermoMsgComGrande, ABoxIsAsWideAsItsTitle) { TitoloIntero(); }
TEST_F(SchermoMsgComGrande, AnEmailOutcomeBoxHoldsItsWholeText) { TestoIntero(); }
TEST_F(SchermoMsgComGrande, ABoxStandsOnTheWindowThatAsksElseAtTheScreensCentre) { Centratura(); }

class SchermoMsgComPiccolo : public SchermoMsgCom {
public:
    static void SetUpTestSuite() { SchermoVirtuale::Avvia(Dimensioni() = QSize(1024, 768)); }
};
TEST_F(SchermoMsgComPiccolo, ABoxIsAsWideAsItsTitle) { TitoloIntero(); }
TEST_F(SchermoMsgComPiccolo, AnEmailOutcomeBoxHoldsItsWholeText) { TestoIntero(); }
TEST_F(SchermoMsgComPiccolo, ABoxStandsOnTheWindowThatAsksElseAtTheScreensCentre) { Centratura(); }

}  // namespace

namespace {

// The frame a window is reckoned with, while Qt believes another size than
// the server holds (the manager's late answer to an earlier request), is the
// manager's: not one wider on the right by the difference, which narrowed a
// box by hundreds of pixels and put it off centre.
TEST_F(SchermoMsgCom, TheFrameStaysTheManagersWhileQtBelievesAnotherSize) {
    QWidget finestra;
    finestra.setWindowTitle(QStringLiteral("Cornice"));
    finestra.resize(600, 300);
    finestra.show();
    ASSERT_TRUE(SchermoVirtuale::AttendiCornice(finestra));
    const std::optional<QMargins> vera = SchermoVirtuale::CorniceDichiarata(finestra);
    ASSERT_TRUE(vera);
    SchermoVirtuale::TogliCorniceDichiarata(finestra);
    SchermoVirtuale::Sincronizza();
    const auto scritta = [](const QMargins& m) {
        return QStringLiteral("%1,%2,%3,%4").arg(m.left()).arg(m.top()).arg(m.right()).arg(m.bottom()).toStdString();
    };
    for (const QSize data : {QSize(200, 100), QSize(900, 500)}) {
        ASSERT_TRUE(DatoDalGestore(finestra, data));
        EXPECT_EQ(scritta(CorniceFinestra(finestra)), scritta(*vera)) << "Qt believing " << data.width() << "x"
                                                                      << data.height();
    }
}

// A report of the manager's that Qt keeps, of a place the box is not at
// (a later report, the last, lost among several come together): Qt comes to
// hold where the box stands, and the box is not moved there.
TEST_F(SchermoMsgCom, QtComesToHoldWhereTheServerHoldsTheBox) {
    QDialog box;
    box.setWindowTitle(QStringLiteral("Posto"));
    box.resize(400, 150);
    CentraSu(box, nullptr);
    box.show();
    ASSERT_TRUE(SchermoVirtuale::AttendiCornice(box));
    // Once centred on the work area by the program, and carried out.
    const QPoint centro = QGuiApplication::primaryScreen()->availableGeometry().center();
    ASSERT_TRUE(SchermoVirtuale::Attendi(
        [&] {
            SchermoVirtuale::Sincronizza();
            const std::optional<QMargins> cornice = SchermoVirtuale::CorniceDichiarata(box);
            const QRect server = SchermoVirtuale::GeometriaNelServer(box);
            return cornice && server == box.geometry() &&
                   (server.marginsAdded(*cornice).center() - centro).manhattanLength() <= 2;
        },
        SchermoVirtuale::kAttesaMassima));
    const QRect dove = SchermoVirtuale::GeometriaNelServer(box);
    const QPoint altrove = dove.topLeft() + QPoint(37, 23);
    ASSERT_TRUE(SchermoVirtuale::Attendi(
        [&] {
            if (box.pos() != altrove && box.geometry().topLeft() != altrove)
                SchermoVirtuale::AnnunciaComeGestore(box, altrove);
            SchermoVirtuale::Sincronizza();
            return box.geometry().topLeft() == altrove;
        },
        SchermoVirtuale::kAttesaMassima))
        << "Qt never took the report";
    EXPECT_TRUE(SchermoVirtuale::Attendi(
        [&] {
            SchermoVirtuale::Sincronizza();
            return box.geometry() == SchermoVirtuale::GeometriaNelServer(box);
        },
        SchermoVirtuale::kAttesaMassima));
    const auto scritto = [](const QRect& r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    };
    EXPECT_EQ(scritto(SchermoVirtuale::GeometriaNelServer(box)), scritto(dove)) << "the box was moved";
}

}  // namespace


namespace {

std::string Scritto(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// Once the manager has carried out the program's last move and resize.
bool Fermo(QWidget& w) {
    return SchermoVirtuale::Attendi(
        [&] {
            SchermoVirtuale::Sincronizza();
            return SchermoVirtuale::CorniceDichiarata(w) && SchermoVirtuale::GeometriaNelServer(w) == w.geometry();
        },
        SchermoVirtuale::kAttesaMassima);
}

// Each box tells the manager the places the program asks for it as its
// inside's (static gravity), from before it is shown: a box whose first
// place was asked before its window existed told them as its frame's, and a
// place asked again of the manager, or the one the manager mapped it at,
// put it one title bar low.
TEST_F(SchermoMsgCom, EveryPlaceABoxAsksIsItsInsides) {
    DialoghiQt reali;
    const QString lungo = QStringLiteral("Comunicazione Dati Fatture - Elaborazione definitiva");
    struct Caso {
        const char* nome;
        std::function<void()> apri;
    } const casi[] = {
        {"message form", [&] { reali.msgCom(RichiestaMsgCom{.messaggio = QStringLiteral("Fatto"), .titolo = lungo}); }},
        {"standard box", [&] { reali.msgBox(QStringLiteral("Fatto"), StileMsg::SoloOk, lungo); }},
        {"input box", [&] { reali.inputBox(QStringLiteral("Anno:"), lungo, QString()); }},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        std::optional<int> allaMappa, incorniciato;
        QTimer::singleShot(0, [&] {
            QWidget* box = nullptr;
            if (!SchermoVirtuale::Attendi([&] { return (box = BoxAperto()) != nullptr; }, SchermoVirtuale::kAttesaMassima))
                return;
            allaMappa = SchermoVirtuale::GravitaDichiarata(*box);
            if (SchermoVirtuale::AttendiCornice(*box)) incorniciato = SchermoVirtuale::GravitaDichiarata(*box);
            box->close();
        });
        k.apri();
        constexpr int kStatica = 10;
        EXPECT_EQ(allaMappa.value_or(-1), kStatica) << "as the box is shown";
        EXPECT_EQ(incorniciato.value_or(-1), kStatica) << "once framed";
    }
}

// A box Qt lays out anew once the manager has framed it (a late layout
// request, a theme's change) keeps the width it opened with: its title's
// room is reckoned with the same frame before the framing and after.
TEST_F(SchermoMsgCom, OneBoxForOneTextHasOneWidth) {
    DialoghiQt reali;
    const QString pdf = QStringLiteral("/home/studio/comiva/pdf/Liquidazione_IVA_periodica_marzo_2018_Rossi.pdf");
    struct Caso {
        const char* nome;
        std::function<void()> apri;
    } const casi[] = {
        {"standard box, title wider than its text",
         [&] { reali.msgBox(QStringLiteral("Fatto"), StileMsg::SoloOk, QStringLiteral("Elaborazione definitiva")); }},
        {"input box", [&] { reali.inputBox(QStringLiteral("Anno:"), QStringLiteral("Elaborazione definitiva"), QString()); }},
        {"e-mail outcome",
         [&] {
             reali.msgBox(QStringLiteral("Invio dell'email interrotto.\r\nIl file PDF \"%1\" è stato creato ma non "
                                         "inviato.")
                              .arg(pdf),
                          StileMsg::SoloOk | StileMsg::Critico, QStringLiteral("Stampa"));
         }},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        // As opened, once settled, then once settled after each new layout;
        // -1 where it never settled.
        std::vector<int> larghezze;
        QTimer::singleShot(0, [&] {
            QWidget* box = nullptr;
            if (!SchermoVirtuale::Attendi([&] { return (box = BoxAperto()) != nullptr; }, SchermoVirtuale::kAttesaMassima))
                return;
            larghezze.push_back(box->width());
            // Settled at the width it opened with, else the last width the
            // server held settled: on its way back the box passes through
            // Qt's own width, which the program then gives back.
            const auto nelServer = [&] {
                int ultima = -1;
                SchermoVirtuale::Attendi(
                    [&] {
                        if (!Fermo(*box)) return false;
                        ultima = SchermoVirtuale::GeometriaNelServer(*box).width();
                        return ultima == larghezze.front();
                    },
                    SchermoVirtuale::kAttesaMassima);
                return ultima;
            };
            larghezze.push_back(nelServer());
            for (const QEvent::Type tipo : {QEvent::LayoutRequest, QEvent::ThemeChange}) {
                QEvent e(tipo);
                QApplication::sendEvent(box, &e);
                larghezze.push_back(nelServer());
            }
            box->close();
        });
        k.apri();
        ASSERT_EQ(larghezze.size(), 4u) << "no box";
        EXPECT_EQ(larghezze, std::vector<int>(4, larghezze.front()));
    }
}

// A box the program gives another size once it stands centred is centred
// again at its new size, larger or smaller; one the user has moved stays
// where the user put it.
TEST_F(SchermoMsgCom, ABoxTheProgramResizesIsCentredAgainUnlessTheUserMovedIt) {
    const QPoint centro = QGuiApplication::primaryScreen()->availableGeometry().center();
    const auto centrata = [&](QWidget& box) {
        return SchermoVirtuale::Attendi(
            [&] {
                if (!Fermo(box)) return false;
                const std::optional<QMargins> cornice = SchermoVirtuale::CorniceDichiarata(box);
                return cornice &&
                       (SchermoVirtuale::GeometriaNelServer(box).marginsAdded(*cornice).center() - centro).manhattanLength() <= 2;
            },
            SchermoVirtuale::kAttesaMassima);
    };
    struct Caso {
        const char* nome;
        QSize dopo;
        bool mossoDallUtente;
    } const casi[] = {
        {"larger", QSize(640, 330), false},
        {"smaller", QSize(260, 110), false},
        {"larger, moved by the user", QSize(640, 330), true},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        QDialog box;
        box.setWindowTitle(QStringLiteral("Misura"));
        box.resize(400, 150);
        CentraSu(box, nullptr);
        box.show();
        ASSERT_TRUE(SchermoVirtuale::AttendiCornice(box));
        ASSERT_TRUE(centrata(box)) << Scritto(SchermoVirtuale::GeometriaNelServer(box));
        QPoint angoloUtente;
        if (k.mossoDallUtente) {
            const QRect area = box.screen()->availableGeometry();
            angoloUtente = area.topLeft() + QPoint(30, 40);
            const QPoint dentro = angoloUtente + (box.geometry().topLeft() - SchermoVirtuale::FinestraConCornice(box).topLeft());
            SchermoVirtuale::SpostaComeUtente(box, angoloUtente);
            ASSERT_TRUE(SchermoVirtuale::Attendi([&] { return Fermo(box) && box.geometry().topLeft() == dentro; },
                                                 SchermoVirtuale::kAttesaMassima));
        }
        box.resize(k.dopo);
        ASSERT_TRUE(SchermoVirtuale::Attendi([&] { return Fermo(box) && box.size() == k.dopo; },
                                             SchermoVirtuale::kAttesaMassima));
        if (k.mossoDallUtente) {
            // Every request handled, and the box where the user left it.
            EXPECT_EQ(SchermoVirtuale::FinestraConCornice(box).topLeft(), angoloUtente);
        } else {
            EXPECT_TRUE(centrata(box)) << "the box stands at " << Scritto(SchermoVirtuale::GeometriaNelServer(box));
        }
        box.hide();
    }
}

// Holds the window manager back once the box is on screen (its window's
// first exposure), before the centring once framed asks for the box's
// place, and notes that place: the manager answers it late.
class TrattieniAllaCentratura : public QObject {
public:
    explicit TrattieniAllaCentratura(QWidget& box) : box_(box) {
        box.windowHandle()->installEventFilter(this);
        box.installEventFilter(this);
    }
    std::optional<SchermoVirtuale::GestoreTrattenuto> trattenuto;
    std::optional<QRect> chiesto;  // the inside the held request asks for
    bool eventFilter(QObject* o, QEvent* e) override {
        if (!tenuto_ && o == box_.windowHandle() && e->type() == QEvent::Expose && box_.windowHandle()->isExposed()) {
            trattenuto.emplace();
            tenuto_ = true;
        }
        else if (trattenuto && !chiesto && o == &box_ && e->type() == QEvent::Move && !e->spontaneous())
            chiesto = box_.geometry();
        return false;
    }

private:
    QWidget& box_;
    bool tenuto_ = false;
};

// Notes that the window has been told, by the window system, the place given.
class PostoRicevuto : public QObject {
public:
    explicit PostoRicevuto(QPoint dato) : dato_(dato) {}
    bool ricevuto = false;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Move && e->spontaneous() && static_cast<QWidget*>(o)->geometry().topLeft() == dato_)
            ricevuto = true;
        return false;
    }

private:
    QPoint dato_;
};

// The manager's answer to the centring once framed comes after the program
// has given the box another size and centred it at that size: the old place
// with the old size. The box is centred again at the program's size, not
// at the size of that late answer (Qt asks the manager for a place together
// with the size its window last heard of).
TEST_F(SchermoMsgCom, ALateAnswerOfTheManagersGivesTheBoxNoOlderSize) {
    const QPoint centro = QGuiApplication::primaryScreen()->availableGeometry().center();
    const QSize dopo(640, 330);
    QDialog box;
    box.setWindowTitle(QStringLiteral("Misura"));
    box.resize(400, 150);
    CentraSu(box, nullptr);
    TrattieniAllaCentratura trattieni(box);
    box.show();
    ASSERT_TRUE(SchermoVirtuale::Attendi([&] { return trattieni.chiesto.has_value(); }, SchermoVirtuale::kAttesaMassima))
        << "the box was never centred once on screen";
    const QRect vecchio = *trattieni.chiesto;
    box.resize(dopo);
    ASSERT_TRUE(SchermoVirtuale::Attendi([&] { return box.size() == dopo && box.pos() != vecchio.topLeft(); },
                                         SchermoVirtuale::kAttesaMassima))
        << "never centred again at its new size";
    PostoRicevuto ricevuto(vecchio.topLeft());
    box.installEventFilter(&ricevuto);
    SchermoVirtuale::AnnunciaComeGestore(box, vecchio);
    ASSERT_TRUE(SchermoVirtuale::Attendi(
        [&] {
            SchermoVirtuale::Sincronizza();
            return ricevuto.ricevuto;
        },
        SchermoVirtuale::kAttesaMassima));
    box.removeEventFilter(&ricevuto);
    trattieni.trattenuto.reset();
    // The manager handles the requests in their order: once it has framed a
    // window shown after them, it has carried out every one.
    QWidget sonda;
    sonda.setWindowTitle(QStringLiteral("Sonda"));
    sonda.resize(100, 50);
    sonda.show();
    ASSERT_TRUE(SchermoVirtuale::AttendiCornice(sonda));
    EXPECT_TRUE(SchermoVirtuale::Attendi(
        [&] {
            if (!Fermo(box)) return false;
            const std::optional<QMargins> cornice = SchermoVirtuale::CorniceDichiarata(box);
            const QRect server = SchermoVirtuale::GeometriaNelServer(box);
            return cornice && server.size() == dopo && (server.marginsAdded(*cornice).center() - centro).manhattanLength() <= 2;
        },
        SchermoVirtuale::kAttesaMassima))
        << "the box stands at " << Scritto(SchermoVirtuale::GeometriaNelServer(box));
}

}  // namespace

namespace {

// The inside each box has as Qt maps its window: the place and size it tells
// its manager. Noted as Qt shows the native window, after the box's own show
// handling and before the map request.
class PostoAllaMappa : public QObject {
public:
    PostoAllaMappa() { qApp->installEventFilter(this); }
    ~PostoAllaMappa() override { qApp->removeEventFilter(this); }
    std::optional<QRect> mappata;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Show || !o->isWindowType()) return false;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowHandle() == o && qobject_cast<QDialog*>(w)) mappata = static_cast<QWindow*>(o)->geometry();
        return false;
    }
};

// Each box is mapped centred across the work area at the size it shows with,
// and inside it: Qt sizes a box in its own show handling (the standard box
// and the input box to their text, then the program to their title), after
// the program centred it at the size it had before. Mapped where that
// smaller size was centred, a widened box crossed the screen's edge, the
// manager put it back inside at a place of its own, and under load the box
// stayed there. The manager is held back meanwhile, so that the box is
// framed late, as under load; only across, since the frame is not known yet.
TEST_F(SchermoMsgCom, EveryBoxIsMappedCentredAtItsOwnSize) {
    DialoghiQt reali;
    const QString lungo = QStringLiteral("Comunicazione Dati Fatture - Rossi Forniture S.r.l. - Elaborazione definitiva");
    const QString pdf = QStringLiteral("/home/studio/stampe/Liquidazione_IVA_periodica_marzo_2018.pdf");
    struct Caso {
        const char* nome;
        std::function<void()> apri;
    } const casi[] = {
        {"standard box, title wider than its text", [&] { reali.msgBox(QStringLiteral("Fatto"), StileMsg::SoloOk, lungo); }},
        {"input box", [&] { reali.inputBox(QStringLiteral("Anno:"), lungo, QString()); }},
        {"message form", [&] { reali.msgCom(RichiestaMsgCom{.messaggio = QStringLiteral("Fatto"), .titolo = lungo}); }},
        {"e-mail outcome",
         [&] {
             reali.msgBox(QStringLiteral("Invio dell'email interrotto.\r\nIl file PDF \"%1\" è stato creato ma non "
                                         "inviato.")
                              .arg(pdf),
                          StileMsg::SoloOk | StileMsg::Critico, QStringLiteral("Stampa"));
         }},
    };
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        PostoAllaMappa posto;
        QSize misura;
        bool trattenuto = false;
        std::optional<SchermoVirtuale::GestoreTrattenuto> gestore;
        gestore.emplace();
        trattenuto = gestore->Trattiene();
        QTimer::singleShot(0, [&] {
            QWidget* box = nullptr;
            if (SchermoVirtuale::Attendi([&] { return (box = BoxAperto()) != nullptr; }, SchermoVirtuale::kAttesaMassima))
                misura = box->size();
            gestore.reset();
            if (box) box->close();
        });
        k.apri();
        EXPECT_TRUE(trattenuto) << "the manager was never held back";
        ASSERT_TRUE(posto.mappata) << "no box mapped";
        const QRect& m = *posto.mappata;
        const std::string dove = Scritto(m);
        EXPECT_EQ(m.size(), misura) << "mapped at another size than it shows with: " << dove;
        EXPECT_LE(std::abs(m.center().x() - area.center().x()), 1) << "mapped at " << dove;
        EXPECT_TRUE(area.contains(m)) << "mapped at " << dove;
    }
}

}  // namespace

namespace {

// The same e-mail outcome box, its text a path that wraps only after a "/",
// shown again and again on a busy machine (busy loops beside the test),
// every other time with the manager held back until it is open, so that its
// frame comes late: it has one width every time, once the manager has
// carried out its size, and its label is at least as wide as the widest
// stretch of the path between two "/", which is then never broken inside.
TEST_F(SchermoMsgCom, TheSameBoxHasOneWidthEveryTime) {
    DialoghiQt reali;
    const QString pdf = QStringLiteral("/home/studio/comiva/pdf/Liquidazione_IVA_periodica_marzo_2018_Rossi.pdf");
    const QString testo =
        QStringLiteral("Invio dell'email interrotto.\r\nIl file PDF \"%1\" è stato creato ma non inviato.").arg(pdf);
    SchermoVirtuale::CaricoOccupato carico(4);
    constexpr int kVolte = 12;
    std::vector<int> larghezze;
    QStringList spezzati;
    int trattenute = 0;
    for (int volta = 0; volta < kVolte; ++volta) {
        std::optional<SchermoVirtuale::GestoreTrattenuto> gestore;
        if (volta % 2) {
            gestore.emplace();
            trattenute += gestore->Trattiene() ? 1 : 0;
        }
        int larghezza = -1;
        QTimer::singleShot(0, [&] {
            QWidget* box = nullptr;
            const bool aperto =
                SchermoVirtuale::Attendi([&] { return (box = BoxAperto()) != nullptr; }, SchermoVirtuale::kAttesaMassima);
            gestore.reset();
            if (!aperto) return;
            if (Fermo(*box)) larghezza = SchermoVirtuale::GeometriaNelServer(*box).width();
            if (const auto* e = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
                const int parola =
                    QFontMetrics(e->font()).boundingRect(QRect(0, 0, 1, QWIDGETSIZE_MAX), Qt::TextWordWrap, e->text()).width();
                if (e->contentsRect().width() < parola)
                    spezzati << QStringLiteral("time %1: label %2 wide, widest stretch %3")
                                    .arg(volta)
                                    .arg(e->contentsRect().width())
                                    .arg(parola);
            }
            box->close();
        });
        reali.msgBox(testo, StileMsg::SoloOk | StileMsg::Critico, QStringLiteral("Stampa"));
        larghezze.push_back(larghezza);
    }
    EXPECT_EQ(trattenute, kVolte / 2) << "the manager was not held back every other time";
    EXPECT_EQ(larghezze, std::vector<int>(kVolte, larghezze.front()));
    EXPECT_GT(larghezze.front(), 0) << "never settled";
    EXPECT_EQ(spezzati.join(QStringLiteral("; ")).toStdString(), "");
}

}  // namespace

namespace {

// A size the manager reports late (the window's first size, a hundred pixels
// by thirty, reported once Qt had sized the box) is not the box's own: the
// box keeps the width Qt gave its text. The next layout pass found the box
// narrower than its title and fixed it at the title's width, then at its
// longest word's: the e-mail box came narrower, its path broken elsewhere.
TEST_F(SchermoMsgCom, ASizeTheManagerReportsLateNeverNarrowsTheBox) {
    DialoghiQt reali;
    const QString testo = QStringLiteral(
        "Invio dell'email riuscito.\r\nIl file PDF \"/home/studio/comiva/pdf/"
        "Liquidazione_IVA_periodica_marzo_2018_Rossi.pdf\" è stato inviato a cliente@esempio.it.");
    int prima = 0, dopo = 0;
    QTimer::singleShot(0, [&] {
        QWidget* box = nullptr;
        if (!SchermoVirtuale::Attendi([&] { return (box = BoxAperto()) != nullptr; }, SchermoVirtuale::kAttesaMassima))
            return;
        if (Fermo(*box)) prima = box->width();
        if (DatoDalGestore(*box, QSize(100, 30))) {
            QEvent passo(QEvent::LayoutRequest);
            QApplication::sendEvent(box, &passo);
            if (Fermo(*box)) dopo = SchermoVirtuale::GeometriaNelServer(*box).width();
        }
        box->close();
    });
    reali.msgBox(testo, StileMsg::SoloOk | StileMsg::Informazione, QStringLiteral("Stampa"));
    ASSERT_GT(prima, 0) << "the box never settled";
    EXPECT_EQ(dopo, prima);
}

}  // namespace
