/*
 * Tests for the list form opened from the header form's "Lista" button. They cover loading, year
 * and number ranges, choosing a row back into the header, reopening with defaults, printing,
 * sorting, search focus colours and the row following the pointer. The fixture installs its own
 * print dialog through SchermoLista for each test and clears that factory in TearDown. Apri goes
 * through the header form, and Apri2018 narrows both year boxes to 2018 and searches. Riga joins a
 * row's cells with '|' so that whole rows compare as one string.
 */
#include "AmbienteGestione.h"

#include "settlement/gestione/FrmLiqIvaTestLis.h"
#include "support/Clic.h"
#include "support/RiapriLista.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QLabel>
#include <QToolBar>

namespace {

// Counts ApriStampaLista calls and opens nothing, so a test can tell whether "Stampa" got as far
// as the dialog.
class DialogoContato : public DialogoStampaLista {
public:
    int aperture = 0;
    void ApriStampaLista(Comlin&) override { ++aperture; }
};

// The list opened from the header's "Lista".
class frmLiqIvaTestLisTest : public AmbienteGestione {
public:
    void SetUp() override {
        AmbienteGestione::SetUp();
        // The factory returns the fixture's own dialogo, so every print request in the test lands
        // in its counter; TearDown clears the factory so no later test reaches this fixture's
        // member.
        SchermoLista::ImpDialogoStampa([this]() -> DialogoStampaLista* { return &dialogo; });
    }
    void TearDown() override {
        SchermoLista::ImpDialogoStampa({});
        AmbienteGestione::TearDown();
    }
    // The failure message carries every dialog text shown so far, which explains why the header
    // refused to open its list.
    frmLiqIvaTestLis& Apri() {
        frmLiqIvaTest& t = Carica();
        t.ButtonComando("Lista");
        auto* l = qobject_cast<frmLiqIvaTestLis*>(t.ListaForm());
        EXPECT_TRUE(l && l->Caricata()) << dialoghi->testi().join(" | ").toStdString();
        return *l;
    }
    // txt[10] and txt[20] are the year-from and year-to boxes, so this leaves the two 2018
    // communications listed.
    frmLiqIvaTestLis& Apri2018() {
        frmLiqIvaTestLis& l = Apri();
        l.txt[10]->setText("2018");
        l.txt[20]->setText("2018");
        l.ButtonComando("Ricerca");
        return l;
    }
    // Empty cells stay as empty fields: row 0 of the first test reads "2017|4|M-12/T-4|0,00||||",
    // with four trailing empties for the unused CalcIva columns.
    QString Riga(frmLiqIvaTestLis& l, int r) {
        QStringList t;
        const ModelloGriglia& m = l.Lista().Modello();
        for (int c = 0; c < m.columnCount(); ++c) t << m.TestoCella(r, c);
        return t.join('|');
    }
    DialogoContato dialogo;
};

// Only the 2017 row is added here; the two 2018 rows come from the fixture's data. Clearing both
// years lifts the default filter, so all three show.
TEST_F(frmLiqIvaTestLisTest, PeriodoDelPrimoModuloEIvaNettaDeiModuli) {
    Testata(2017, 4, "N", "0");
    Modulo(2017, 4, 1, Valore(12), Valore(4), 0, 0);
    frmLiqIvaTestLis& l = Apri();
    // The year box is checked before it is cleared, to see the default proposed at opening.
    EXPECT_EQ(l.txt[10]->text(), "2017") << "working date in March: the year before";
    l.txt[10]->setText("");
    l.txt[20]->setText("");
    l.ButtonComando("Ricerca");
    const ModelloGriglia& m = l.Lista().Modello();
    ASSERT_EQ(m.rowCount(), 3);
    QStringList titoli;
    for (int c = 0; c < m.columnCount(); ++c) titoli << m.Titolo(c);
    EXPECT_EQ(titoli, (QStringList{"Anno", "NumCom", "PrimoPer", "CalcIva_1", "CalcIva_2", "CalcIva_3", "CalcIva_4", "CalcIva_5"}));
    const struct Caso {
        int riga;
        QString atteso;
    } casi[] = {
        {.riga = 0, .atteso = "2017|4|M-12/T-4|0,00||||"},
        {.riga = 1, .atteso = "2018|1|M-3|-1.234,56|80,00|||"},
        {.riga = 2, .atteso = "2018|2|M-4|-150,00||||"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.riga);
        EXPECT_EQ(Riga(l, c.riga), c.atteso);
    }
    EXPECT_EQ(m.Larghezza(2), 1000);
    EXPECT_EQ(l.txtRiga_->text(), "1 / 3");
    // With every box empty the query must carry no filter at all.
    EXPECT_FALSE(l.osSql().contains(" where ")) << "no filter, no where";
}

// The cases run in order on one list, so a refused case keeps the count the previous case left.
// For example, "years upside down" still shows 1, the count from "number 2 to 4".
TEST_F(frmLiqIvaTestLisTest, IntervalliDiAnnoENumero) {
    frmLiqIvaTestLis& l = Apri();
    const struct Caso {
        const char* nome;
        const char* annoDa;
        const char* annoA;
        const char* numDa;
        const char* numA;
        int righe;
    } casi[] = {
        {.nome = "year 2018", .annoDa = "2018", .annoA = "2018", .numDa = "", .numA = "", .righe = 2},
        {.nome = "number 2 to 4", .annoDa = "2018", .annoA = "2018", .numDa = "2", .numA = "4", .righe = 1},
        {.nome = "years upside down", .annoDa = "2019", .annoA = "2018", .numDa = "", .numA = "", .righe = 1},
        {.nome = "numbers upside down", .annoDa = "", .annoA = "", .numDa = "3", .numA = "1", .righe = 1},
        {.nome = "not a number", .annoDa = "20l8", .annoA = "", .numDa = "", .numA = "", .righe = 1},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        l.txt[10]->setText(c.annoDa);
        l.txt[20]->setText(c.annoA);
        l.txt[30]->setText(c.numDa);
        l.txt[40]->setText(c.numA);
        l.ButtonComando("Ricerca");
        EXPECT_EQ(l.Lista().Modello().rowCount(), c.righe) << "a refused selection leaves the list as it was";
    }
    EXPECT_TRUE(dialoghi->testi().contains("Valore iniziale maggiore del valore finale"));
}

// "Successiva" moves to row 1 (2018/2), and "Seleziona" copies it into the header and hides the
// list. After "Chiudi", "ListaAvanti" on the header no longer moves and reports that no list is
// open.
TEST_F(frmLiqIvaTestLisTest, SelezionaRiportaLaComunicazioneAllaTestata) {
    frmLiqIvaTestLis& l = Apri2018();
    l.ButtonComando("Successiva");
    l.ButtonComando("Seleziona");
    EXPECT_EQ(form->txt[20]->text() + "/" + form->txt[10]->text(), "2018/2");
    EXPECT_FALSE(l.isVisible());
    EXPECT_EQ(form->ModelloDett().rowCount(), 1);
    form->ButtonComando("ListaInd");
    EXPECT_EQ(form->txt[10]->text(), "1") << "the header moves along the list";
    l.ButtonComando("Chiudi");
    EXPECT_FALSE(l.Caricata());
    form->ButtonComando("ListaAvanti");
    EXPECT_EQ(form->txt[10]->text(), "1");
    EXPECT_EQ(form->labMessaggio->text(), "Nessuna lista aperta");
}

// A list closed and opened again from its header starts as first loaded:
// its caption names the company once (the print's heading and the e-mail
// title are the caption), the search box is empty and searches from the
// first row, the selection boxes hold their defaults again.
TEST_F(frmLiqIvaTestLisTest, RiapertaRipartedaiValoriIniziali) {
    frmLiqIvaTestLis& l = Apri();
    const QString titolo = "Lista Testate Liquidazione Periodica Iva - " + contesto->gsDescDitta;
    // A second pass shows that reopening resets again and not only the first time.
    for (int volta = 1; volta <= 2; ++volta) {
        SCOPED_TRACE(volta);
        DigitaSopra(l.txt[10], "2016");
        DigitaSopra(l.txt[30], "x");
        DigitaSopra(l.txtCerca, "M-4");
        // Clicked at x=6, on the radio's circle, so the click really checks it.
        QTest::mouseClick(l.optDirez[3], Qt::LeftButton, {}, QPoint(6, l.optDirez[3]->height() / 2));
        RiapriLista(l, form->tolComPag_, titolo);
        // RiapriLista asserts internally; going on after its fatal failure would test a list that
        // never reopened.
        if (HasFatalFailure()) return;
        EXPECT_EQ(l.txtCerca->text(), "");
        EXPECT_TRUE(l.optDirez[0]->isChecked());
        EXPECT_EQ(l.txt[10]->text() + "|" + l.txt[20]->text() + "|" + l.txt[30]->text() + "|" + l.txt[40]->text(),
                  "2017|2017||");
        EXPECT_EQ(l.Lista().Modello().rowCount(), 0) << "the default year's rows";
    }
}

// Printing the 2030 selection, which has no rows, must not reach the dialog, so the count stays at
// 1.
TEST_F(frmLiqIvaTestLisTest, StampaSoloConRighe) {
    frmLiqIvaTestLis& l = Apri2018();
    bool visibile = false;
    for (QAction* a : l.tolComlin_->actions())
        if (a->objectName() == "Stampa") visibile = a->isVisible();
    EXPECT_TRUE(visibile);
    l.ButtonComando("Stampa");
    EXPECT_EQ(dialogo.aperture, 1);
    l.txt[10]->setText("2030");
    l.txt[20]->setText("2030");
    l.ButtonComando("Ricerca");
    l.ButtonComando("Stampa");
    EXPECT_EQ(dialogo.aperture, 1) << "an empty list is never printed";
}

// Column 2 exists among the eight, so sorting on it is silent; 42 is beyond them and is refused
// with a message.
TEST_F(frmLiqIvaTestLisTest, OrdinaRifiutatoSuUnaColonnaInesistente) {
    frmLiqIvaTestLis& l = Apri();
    l.dbgRiga_HeadClick(2);
    EXPECT_TRUE(dialoghi->testi().isEmpty());
    l.dbgRiga_HeadClick(42);
    EXPECT_EQ(dialoghi->testi().last(), "Impossibile ordinare su questo campo");
}

// The search text is entered as a selection field is: its text selected and
// the focus colour, given back when the focus goes on to the directions.
TEST_F(frmLiqIvaTestLisTest, CercaSelezionaIlTestoEPrendeIlColoreDelFuoco) {
    frmLiqIvaTestLis& l = Apri();
    // Without an active window the Tab key clicks would not move the focus.
    QApplication::setActiveWindow(&l);
    ASSERT_NE(l.fraCercaOpt, nullptr);
    EXPECT_EQ(l.fraCercaOpt->title(), "Direzione Ricerca");
    for (QRadioButton* o : l.optDirez) EXPECT_EQ(o->parentWidget(), l.fraCercaOpt);
    l.txtCerca->setText("rossi");
    l.CobCerca->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(l.CobCerca, Qt::Key_Tab);
    ASSERT_EQ(l.focusWidget(), l.txtCerca);
    EXPECT_EQ(l.txtCerca->selectedText(), "rossi");
    EXPECT_EQ(BackColor(l.txtCerca), contesto->glColGotFocus);
    QTest::keyClick(l.txtCerca, Qt::Key_Tab);
    ASSERT_NE(l.focusWidget(), l.txtCerca);
    EXPECT_EQ(BackColor(l.txtCerca), contesto->glColLostFocus);
}

TEST_F(frmLiqIvaTestLisTest, LaRigaSegueIlPuntatoreSoloSeRichiesto) {
    frmLiqIvaTestLis& l = Apri2018();
    // Two pixels inside row 1; the current row follows only once gbLisSpostaCurs is set, and then
    // the counter reads "2 / 2".
    const int y = l.dbgRiga->rowViewportPosition(1) + 2;
    l.dbgRiga_MouseMove(y);
    EXPECT_EQ(l.Lista().RigaCorrente(), 0) << "LisSpostaCurs not set";
    contesto->gbLisSpostaCurs = true;
    l.dbgRiga_MouseMove(y);
    EXPECT_EQ(l.Lista().RigaCorrente(), 1);
    EXPECT_EQ(l.txtRiga_->text(), "2 / 2");
}

}  // namespace
