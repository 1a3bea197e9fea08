// The boxes on a real desktop (1366 x 768, 1920 x 1080 and 1024 x 768, title bars drawn
// by a window manager): a box whose title is longer than its text is wide
// enough for the manager to draw the whole title beside the frame's buttons,
// whichever box it is: the message form, the standard box, the input box,
// the preview's refusal to close during a print, and Qt's own question inside
// the file dialog. The title is read as the manager drew it, against the
// same title drawn on a wide window. A box stands centred on the window that
// asks, or on the screen when none of the program's is shown. A box with a
// long text holds it whole.
#include "common/DialoghiQt.h"
#include "contesto/Contesto.h"
#include "contesto/ServizioOspite.h"
#include "print/anteprima/FrmVStampa.h"
#include "support/SchermoVirtuale.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <functional>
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
// area. Judged on the frames the manager states, once it has framed the box.
void SchermoMsgCom::Centratura() {
    DialoghiQt reali;
    const QString lungo = QStringLiteral("Comunicazione Dati Fatture - Rossi Forniture S.r.l. - Elaborazione definitiva");
    const std::pair<const char*, std::function<void()>> boxes[] = {
        {"standard box", [&] { reali.msgBox(QStringLiteral("Fatto"), StileMsg::SoloOk, lungo); }},
        {"message form", [&] { reali.msgCom(RichiestaMsgCom{.messaggio = QStringLiteral("Fatto"), .titolo = lungo}); }},
        {"input box", [&] { reali.inputBox(QStringLiteral("Anno:"), lungo, QString()); }},
    };
    // Where each box's frame stood once centred, or last, against where it should.
    auto centrato = [&](const std::function<void()>& apri, const std::function<QPoint()>& atteso) {
        std::string dove = "no box";
        QTimer::singleShot(0, [&] {
            QWidget* box = nullptr;
            if (!SchermoVirtuale::Attendi([&] { return (box = BoxAperto()) != nullptr; }, SchermoVirtuale::kAttesaMassima))
                return;
            if (!SchermoVirtuale::AttendiCornice(*box)) {
                dove = "never framed";
            } else {
                QPoint centro;
                const bool ok = SchermoVirtuale::Attendi(
                    [&] {
                        SchermoVirtuale::Sincronizza();
                        centro = SchermoVirtuale::FinestraConCornice(*box).center();
                        return (centro - atteso()).manhattanLength() <= 30;
                    },
                    SchermoVirtuale::kAttesaMassima);
                dove = ok ? std::string() : "box at " + std::to_string(centro.x()) + "," + std::to_string(centro.y()) +
                                                ", expected at " + std::to_string(atteso().x()) + "," +
                                                std::to_string(atteso().y());
            }
            box->close();
        });
        apri();
        return dove;
    };

    {
        SCOPED_TRACE("no window of the program on screen");
        auto ospite = std::make_shared<OspiteNascosto>();
        ospite->principale.setGeometry(0, 0, 200, 100);
        ctx().ggOspite = ospite;
        const QPoint centro = QGuiApplication::primaryScreen()->availableGeometry().center();
        for (const auto& [nome, apri] : boxes) EXPECT_EQ(centrato(apri, [&] { return centro; }), "") << nome;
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
        for (const auto& [nome, apri] : boxes)
            EXPECT_EQ(centrato(apri, [&] { return SchermoVirtuale::FinestraConCornice(form).center(); }), "") << nome;
    }
}

// The e-mail's outcome boxes, whose long PDF path does not wrap: once the
// window manager has carried out the box's size, the text laid out whole
// lies inside the box as the X server holds it, and so do the box's buttons,
// on the work area. Judged on the server's geometry, not on Qt's own.
void SchermoMsgCom::TestoIntero() {
    DialoghiQt reali;
    const QString pdf = QStringLiteral(
        "/home/studio/stampe/comunicazioni/liquidazioni-periodiche-iva/2018/Rossi_Forniture_S.r.l._01234567897/"
        "Liquidazione_IVA_periodica_marzo_2018_Rossi_Forniture_S.r.l..pdf");
    const QString testi[] = {
        QStringLiteral("Invio dell'email interrotto.\r\nIl file PDF \"%1\" è stato creato ma non inviato.").arg(pdf),
        QStringLiteral("Invio dell'email non riuscito.\r\nIl file PDF \"%1\" è stato creato ma non inviato.\r\n"
                       "Il server di posta non risponde (smtp.esempio.it:587)\r\nTimeout was reached")
            .arg(pdf),
    };
    for (const QString& testo : testi) {
        SCOPED_TRACE(testo.left(30).toStdString());
        QString fuori = "no box";
        QTimer::singleShot(0, [&] {
            QWidget* box = nullptr;
            if (!SchermoVirtuale::Attendi([&] { return (box = BoxAperto()) != nullptr; }, SchermoVirtuale::kAttesaMassima))
                return;
            if (!SchermoVirtuale::AttendiCornice(*box)) {
                fuori = "never framed";
            } else {
                const auto* etichetta = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
                // What lies outside the box, or is laid out cut; empty once all is whole.
                const auto guarda = [&] {
                    QStringList t;
                    const QRect server = SchermoVirtuale::GeometriaNelServer(*box);
                    if (!etichetta) return QStringLiteral("no text label");
                    const QRect testo(etichetta->mapToGlobal(QPoint()), etichetta->size());
                    if (!server.contains(testo)) t << QStringLiteral("text at %1,%2 %3x%4 outside the box at %5,%6 %7x%8")
                                                          .arg(testo.x()).arg(testo.y()).arg(testo.width()).arg(testo.height())
                                                          .arg(server.x()).arg(server.y()).arg(server.width()).arg(server.height());
                    if (etichetta->wordWrap() ? etichetta->heightForWidth(etichetta->width()) > etichetta->height()
                                              : etichetta->sizeHint().width() > etichetta->width())
                        t << QStringLiteral("text cut in its label");
                    for (const QPushButton* b : box->findChildren<QPushButton*>())
                        if (b->isVisible() && !server.contains(QRect(b->mapToGlobal(QPoint()), b->size())))
                            t << QStringLiteral("button outside the box");
                    if (!box->screen()->availableGeometry().contains(server)) t << QStringLiteral("box off the work area");
                    return t.join(QStringLiteral("; "));
                };
                SchermoVirtuale::Attendi(
                    [&] {
                        SchermoVirtuale::Sincronizza();
                        fuori = guarda();
                        return fuori.isEmpty();
                    },
                    SchermoVirtuale::kAttesaMassima);
            }
            box->close();
        });
        reali.msgBox(testo, StileMsg::SoloOk | StileMsg::Critico, QStringLiteral("Stampa"));
        EXPECT_EQ(fuori, "");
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
