#include "components/menu/MenuClientFinto.h"
#include "common/DialoghiQt.h"
#include "components/core/ErroreRun.h"
#include "components/platform/DialoghiScriptati.h"
#include "components/platform/Schermo.h"
#include "contesto/Contesto.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <thread>

#include "support/AppTest.h"

namespace {

// What a standard box showed.
struct Visto {
    QString testo, titolo;
    QStringList bottoni;
    QString predefinito;
    QMessageBox::Icon icona = QMessageBox::NoIcon;
    Qt::CursorShape puntatore = Qt::BlankCursor;
};

// Once the box is up, note what it shows, then press the key (or the
// button with that caption).
void rispondiAlBox(Visto& v, int tasto, const QString& bottone = {}) {
    QTimer::singleShot(0, [&v, tasto, bottone] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        v.testo = box->text();
        v.titolo = box->windowTitle();
        for (QAbstractButton* b : box->buttons()) v.bottoni << b->text();
        v.bottoni.sort();
        v.predefinito = box->defaultButton() ? box->defaultButton()->text() : QString();
        v.icona = box->icon();
        if (QApplication::overrideCursor()) v.puntatore = QApplication::overrideCursor()->shape();
        if (!bottone.isEmpty()) {
            for (QAbstractButton* b : box->buttons())
                if (b->text() == bottone) b->click();
            return;
        }
        QTest::keyClick(box, static_cast<Qt::Key>(tasto));
    });
}

class DialoghiQtTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppTest();
        auto c = std::make_shared<Contesto>();
        c->gsTitoloApp = QStringLiteral("Titolo App");
        ImpostaContesto(c);
    }
    void TearDown() override { ImpostaContesto(nullptr); }
    DialoghiQt dialoghi{std::make_shared<SchermoFinto>()};
};
}  // namespace

TEST_F(DialoghiQtTest, StandardBoxMapsStylesAndAnswers) {
    using namespace StileMsg;
    struct Caso {
        int stile; int tasto; QString bottone;
        QStringList bottoni; QString predefinito; QMessageBox::Icon icona; int risposta;
    };
    const Caso casi[] = {
        {SoloOk | Esclamativo, Qt::Key_Escape, {}, {"Ok"}, "Ok", QMessageBox::Warning, RispostaMsg::Ok},
        {OkAnnulla, Qt::Key_Escape, {}, {"Annulla", "Ok"}, "Ok", QMessageBox::NoIcon, RispostaMsg::Annulla},
        {OkAnnulla | Domanda, Qt::Key_Return, {}, {"Annulla", "Ok"}, "Ok", QMessageBox::Question, RispostaMsg::Ok},
        {SiNo | SecondoPredefinito, Qt::Key_Return, {}, {"No", "Sì"}, "No", QMessageBox::NoIcon, RispostaMsg::No},
        {SiNoAnnulla | Critico, 0, "Sì", {"Annulla", "No", "Sì"}, "Sì", QMessageBox::Critical, RispostaMsg::Si},
        {RiprovaAnnulla | Informazione, 0, "Riprova", {"Annulla", "Riprova"}, "Riprova", QMessageBox::Information,
         RispostaMsg::Riprova},
        {AnnullaRiprovaIgnora, 0, "Ignora", {"Ignora", "Interrompi", "Riprova"}, "Interrompi", QMessageBox::NoIcon,
         RispostaMsg::Ignora},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.stile);
        Visto v;
        rispondiAlBox(v, c.tasto, c.bottone);
        EXPECT_EQ(dialoghi.msgBox("Testo <b>non</b> html", c.stile, QString()), c.risposta);
        EXPECT_EQ(v.testo, "Testo <b>non</b> html");
        EXPECT_EQ(v.titolo, "Titolo App");
        EXPECT_EQ(v.bottoni, c.bottoni);
        EXPECT_EQ(v.predefinito, c.predefinito);
        EXPECT_EQ(v.icona, c.icona);
    }
}

TEST_F(DialoghiQtTest, MenuBoxGoesToTheMenuOrElseToTheStandardBox) {
    auto menu = std::make_shared<MenuClientFinto>();
    ctx().ggMenuClient = menu;
    dialoghi.msgMenu("Errore(91): modStampa");
    EXPECT_EQ(menu->chiamate, QStringList{"ComandoMenu|MsgBox|Tutti|Errore(91): modStampa"});
    EXPECT_EQ(menu->messaggiMenu, QStringList{"Errore(91): modStampa"});

    // No menu to show it: the text is not lost.
    ctx().ggMenuClient.reset();
    Visto v;
    rispondiAlBox(v, Qt::Key_Return);
    dialoghi.msgMenu("Errore(91): modStampa");
    EXPECT_EQ(v.testo, "Errore(91): modStampa");
    EXPECT_EQ(v.icona, QMessageBox::Warning);
}

// A box raised during a run waits for the user: no busy pointer over it,
// and the busy pointer back once it is answered.
TEST_F(DialoghiQtTest, BusyPointerGivesWayWhileTheStandardBoxWaits) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Visto v;
    rispondiAlBox(v, Qt::Key_Return);
    EXPECT_EQ(dialoghi.msgBox("Proseguire?", StileMsg::SiNo, QString()), RispostaMsg::Si);
    EXPECT_EQ(v.puntatore, Qt::ArrowCursor);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QApplication::restoreOverrideCursor();
}

// The window of a wait for another terminal: it says what is awaited,
// takes the program's input (modal) with an arrow over the busy pointer,
// holds the program's timers back while it is looked at (none starts work on
// a database whose statement waits), changes its text when the holder
// changes, and its button gives the wait up. Off the screen's thread there
// is none: the wait ends as without a user.
TEST_F(DialoghiQtTest, TheWaitWindowNamesTheHolderHoldsTimersBackAndItsButtonEndsTheWait) {
    const auto finestra = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("FinestraAttesa") && w->isVisible()) return w;
        return static_cast<QWidget*>(nullptr);
    };
    int scatti = 0;
    QTimer altrui;
    QObject::connect(&altrui, &QTimer::timeout, [&scatti] { ++scatti; });
    altrui.start(0);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto attesa = dialoghi.attesa({.testo = QStringLiteral("Il database \"ditta\" è in uso dal terminale ufficio-2")});
    ASSERT_NE(attesa, nullptr);
    QWidget* w = finestra();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isModal());
    EXPECT_EQ(w->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(w->windowTitle(), "Titolo App");
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    auto* testo = w->findChild<QLabel*>();
    ASSERT_NE(testo, nullptr);
    EXPECT_EQ(testo->text(), "Il database \"ditta\" è in uso dal terminale ufficio-2");
    scatti = 0;
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(attesa->Interrotta());
    EXPECT_EQ(scatti, 0);
    attesa->Aggiorna(QStringLiteral("Il database \"ditta\" è in uso dal terminale ufficio-3"));
    EXPECT_EQ(testo->text(), "Il database \"ditta\" è in uso dal terminale ufficio-3");
    auto* bottone = w->findChild<QPushButton*>(QStringLiteral("Interrompi"));
    ASSERT_NE(bottone, nullptr);
    EXPECT_EQ(bottone->text(), "&Interrompi");
    bottone->click();
    EXPECT_TRUE(attesa->Interrotta());
    attesa.reset();
    EXPECT_EQ(finestra(), nullptr);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QApplication::restoreOverrideCursor();
    EXPECT_TRUE(QTest::qWaitFor([&scatti] { return scatti > 0; }, 5000));

    bool nessuna = false;
    std::thread([&] { nessuna = dialoghi.attesa({.testo = QStringLiteral("x")}) == nullptr; }).join();
    EXPECT_TRUE(nessuna);
}

TEST_F(DialoghiQtTest, ServiceIsTheContextsOrTheRealOne) {
    EXPECT_NE(dynamic_cast<DialoghiQt*>(&Dialoghi()), nullptr);
    auto proprio = std::make_shared<DialoghiQt>();
    ctx().ggDialoghi = proprio;
    EXPECT_EQ(&Dialoghi(), proprio.get());
}

// A name the request refuses is refused as it is picked, before Qt asks
// whether to replace the file: the refusal's text is shown, the dialog stays
// open, and the next name is the one taken. The refused file keeps its bytes.
TEST_F(DialoghiQtTest, TheFileDialogRefusesANameAtThePickAndStaysOpen) {
    auto mostrati = std::make_shared<DialoghiScriptati>();
    ctx().ggDialoghi = mostrati;
    QTemporaryDir dir;
    const QString rifiutato = dir.filePath("ditta02.db"), buono = dir.filePath("lista.txt");
    {
        QFile f(rifiutato);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("SQLite format 3");
    }
    RichiestaFile r{.titolo = QStringLiteral("Nome del file di stampa"), .cartella = dir.path(),
                    .filtri = {QStringLiteral("Tutti i file (*)")}};
    r.verifica = [&](const QString& nome) {
        if (nome == rifiutato) throw ErroreRun(75, QStringLiteral("Il file \"%1\" è un database").arg(nome));
    };
    bool apertoDopoIlRifiuto = false, domandaDiQt = false;
    QTimer::singleShot(0, [&] {
        QFileDialog* d = nullptr;
        if (!QTest::qWaitFor([&] { return (d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())); }, 10000))
            return;
        d->selectFile(rifiutato);
        // Qt's question before replacing the file, should it come, is answered "no".
        QTimer::singleShot(0, [&] {
            if (auto* domanda = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                domandaDiQt = true;
                domanda->reject();
            }
        });
        QMetaObject::invokeMethod(d, "accept");
        apertoDopoIlRifiuto = d->isVisible() && QApplication::activeModalWidget() == d;
        d->selectFile(buono);
        QMetaObject::invokeMethod(d, "accept");
        if (d->isVisible()) d->reject();
    });
    const auto scelto = dialoghi.sceltaFile(r);
    EXPECT_TRUE(apertoDopoIlRifiuto);
    EXPECT_FALSE(domandaDiQt) << "Qt asked whether to replace the refused file";
    EXPECT_EQ(mostrati->testi(), QStringList{QStringLiteral("Il file \"%1\" è un database").arg(rifiutato)});
    EXPECT_EQ(scelto.value_or(QString()), buono);
    QFile f(rifiutato);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "SQLite format 3");
}
