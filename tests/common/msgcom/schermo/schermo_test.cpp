// The boxes on a real desktop (1366 x 768, 1920 x 1080 and 1024 x 768, title bars drawn
// by a window manager): a box whose title is longer than its text is wide
// enough for the manager to draw the whole title beside the frame's buttons,
// whichever box it is: the message form, the standard box, the input box,
// and the preview's refusal to close during a print. The title is read as
// the manager drew it, against the same title drawn on a wide window.
#include "common/DialoghiQt.h"
#include "contesto/Contesto.h"
#include "print/anteprima/FrmVStampa.h"
#include "support/SchermoVirtuale.h"

#include <QApplication>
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
};

// Waits until the manager holds no window of the program but those shown:
// it tells two windows of one title apart by adding " - [2]" to the later's.
void AttendiSoloLeVisibili() {
    SchermoVirtuale::Attendi(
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
    AttendiSoloLeVisibili();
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
    AttendiSoloLeVisibili();
    return disegnato;
}

void SchermoMsgCom::TitoloIntero() {
    DialoghiQt reali;
    struct Caso {
        const char* nome;
        QString titolo;               // the title the box must show whole
        std::function<void()> apri;   // opens the box and returns once it is closed
    } casi[] = {
        {"message form, own title", QStringLiteral("Anno non valido"),
         [&] { reali.msgCom(RichiestaMsgCom{.messaggio = QStringLiteral("?"), .titolo = QStringLiteral("Anno non valido")}); }},
        {"message form, application's title", TitoloApp,
         [&] { reali.msgCom(RichiestaMsgCom{.messaggio = QStringLiteral("Anno non valido")}); }},
        {"standard box", TitoloApp,
         [&] { reali.msgBox(QStringLiteral("Fatto"), StileMsg::SoloOk, QString()); }},
        {"standard box with a question", TitoloApp,
         [&] { reali.msgBox(QStringLiteral("Uscire?"), StileMsg::SiNo | StileMsg::Domanda, QString()); }},
        {"input box", TitoloApp, [&] { reali.inputBox(QStringLiteral("Anno:"), QString(), QString()); }},
        {"preview's refusal to close during a print", QStringLiteral("Visualizzazione Stampe"), [&] {
             FrmVStampa* anteprima = FrmVStampa::Istanza();
             anteprima->show();
             ctx().giStaAtt = 1;
             anteprima->close();
             ctx().giStaAtt = 0;
             anteprima->Scarica();
         }},
    };
    for (const auto& k : casi) {
        SCOPED_TRACE(k.nome);
        const int intero = TitoloSuFinestraLarga(k.titolo);
        ASSERT_GT(intero, 0) << "the manager drew no title";
        QString titolo;
        int disegnato = 0;
        bool aperta = false, incorniciata = false, tuttoDisegnato = false;
        QTimer::singleShot(0, [&] {
            QWidget* box = nullptr;
            aperta = SchermoVirtuale::Attendi([&] { return (box = QApplication::activeModalWidget()) != nullptr; },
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
        });
        k.apri();
        ASSERT_TRUE(aperta);
        EXPECT_TRUE(incorniciata);
        EXPECT_EQ(titolo, k.titolo);
        EXPECT_TRUE(tuttoDisegnato) << titolo.toStdString() << ": drawn " << disegnato << " pixels wide, whole "
                                    << intero;
    }
}

TEST_F(SchermoMsgCom, ABoxIsAsWideAsItsTitle) { TitoloIntero(); }

class SchermoMsgComGrande : public SchermoMsgCom {
public:
    static void SetUpTestSuite() { SchermoVirtuale::Avvia(Dimensioni() = QSize(1920, 1080)); }
};
TEST_F(SchermoMsgComGrande, ABoxIsAsWideAsItsTitle) { TitoloIntero(); }

class SchermoMsgComPiccolo : public SchermoMsgCom {
public:
    static void SetUpTestSuite() { SchermoVirtuale::Avvia(Dimensioni() = QSize(1024, 768)); }
};
TEST_F(SchermoMsgComPiccolo, ABoxIsAsWideAsItsTitle) { TitoloIntero(); }

}  // namespace
