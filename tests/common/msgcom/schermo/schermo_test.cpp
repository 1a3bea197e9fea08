// The boxes on a real desktop (1366 x 768 and 1920 x 1080, title bars drawn
// by a window manager): a box whose title is longer than its text is wide
// enough for the whole title beside the frame's buttons, whichever box it is:
// the message form, the standard box, the input box, and the preview's
// refusal to close during a print.
#include "common/DialoghiQt.h"
#include "contesto/Contesto.h"
#include "print/anteprima/FrmVStampa.h"
#include "support/SchermoVirtuale.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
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

// The width a frame needs to show the whole title: the manager's title font
// is bold; the title bar carries the icon and three buttons, each about as
// wide as the bar is high.
int Serve(const QString& titolo, int barra) {
    QFont grassetto = QApplication::font();
    grassetto.setBold(true);
    return QFontMetrics(grassetto).horizontalAdvance(titolo) + 4 * barra;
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
        QRect cornice, dentro;
        QString titolo;
        bool aperta = false, incorniciata = false, intero = false;
        QTimer::singleShot(0, [&] {
            QWidget* box = nullptr;
            aperta = SchermoVirtuale::Attendi([&] { return (box = QApplication::activeModalWidget()) != nullptr; },
                                              SchermoVirtuale::kAttesaMassima);
            if (!aperta) return;
            incorniciata = SchermoVirtuale::AttendiCornice(*box);
            titolo = box->windowTitle();
            // The widening reaches the manager after the framing: the box is
            // judged once it is as wide as it needs, or when the wait runs out.
            intero = SchermoVirtuale::Attendi(
                [&] {
                    SchermoVirtuale::Sincronizza();
                    cornice = SchermoVirtuale::FinestraConCornice(*box);
                    dentro = box->geometry();
                    return cornice.width() >= Serve(titolo, dentro.top() - cornice.top());
                },
                SchermoVirtuale::kAttesaMassima);
            box->close();
        });
        k.apri();
        ASSERT_TRUE(aperta);
        EXPECT_TRUE(incorniciata);
        EXPECT_EQ(titolo, k.titolo);
        const int barra = dentro.top() - cornice.top();
        const int serve = Serve(titolo, barra);
        EXPECT_TRUE(intero) << titolo.toStdString() << ": box " << cornice.width() << " wide, title bar " << barra
                            << " high, " << serve << " needed";
    }
}

TEST_F(SchermoMsgCom, ABoxIsAsWideAsItsTitle) { TitoloIntero(); }

class SchermoMsgComGrande : public SchermoMsgCom {
public:
    static void SetUpTestSuite() { SchermoVirtuale::Avvia(Dimensioni() = QSize(1920, 1080)); }
};
TEST_F(SchermoMsgComGrande, ABoxIsAsWideAsItsTitle) { TitoloIntero(); }

}  // namespace
