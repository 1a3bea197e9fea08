/*
 * Tests the header screen of a communication, keyed by year and number, and the way it opens its
 * modules. The fixture data hold 2018/1 with two modules and 2018/2 with one module. Tests call
 * handlers or use real keys and toolbar clicks. They check box texts, tick states and mirrors, red
 * boxes and messages, the dialogs answered through dialoghi, the detail grid and the LiqIvaTest
 * and LiqIvaDett rows. The frmLiqIvaTestBarra group works only through the toolbar and typed keys,
 * once per engine value.
 */
#include "AmbienteGestione.h"

#include "common/schermi/CasellaSpunta.h"
#include "common/schermi/SchermoLinee.h"
#include "support/Clic.h"
#include "support/Motori.h"
#include "support/PannelliOraData.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QTableView>
#include <QToolBar>

namespace {

using frmLiqIvaTestTest = AmbienteGestione;

// Showing 2018/1 sets each tick from its mirror. A stored "s" ticks box 70. "S" in box 160 is
// outside the flag's values, so that tick turns grey and the mirror keeps "S". Only showing the
// row leaves the page out of change (InVariazione false). The grid keeps its titles and a 1800
// width for the VP2 column.
TEST_F(frmLiqIvaTestTest, RicercaMostraLaTestataLeSpunteEIModuli) {
    frmLiqIvaTest& f = Carica();
    Cerca("2018", "1");
    EXPECT_EQ(f.Pagina().LeggiStato(), ComPag::Mostrata);
    EXPECT_EQ(f.txt[30]->text(), "01234567897");
    EXPECT_EQ(f.Check[70]->checkState(), Qt::Checked) << "a stored \"s\" ticks the group box";
    EXPECT_EQ(f.Check[110]->checkState(), Qt::Unchecked);
    EXPECT_EQ(f.Check[150]->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(f.Check[160]->checkState(), Qt::PartiallyChecked) << "\"S\" is no value of the anomalies flag";
    EXPECT_EQ(f.txt[160]->text(), "S") << "showing a row does not rewrite its mirrors";
    EXPECT_EQ(f.cob[130]->currentIndex(), 2);
    QString testo;
    EXPECT_FALSE(f.Pagina().InVariazione(testo));

    const ModelloGriglia& g = f.ModelloDett();
    ASSERT_EQ(g.rowCount(), 2);
    EXPECT_EQ(g.Titolo(0), "Mod");
    EXPECT_EQ(g.Titolo(2), "Trim");
    EXPECT_EQ(g.Titolo(g.IndiceColonna("VP14/1-ImpDaVers")), "Impo.Vers");
    EXPECT_EQ(g.TestoCella(0, g.IndiceColonna("VP14/1-ImpDaVers")), "1.234,56");
    EXPECT_EQ(g.Larghezza(g.IndiceColonna("VP2-TotOpAtt")), 1800);
}

// On an empty page the key boxes' description says on a second line how to
// insert: the description line holds both lines whole at its font.
TEST_F(frmLiqIvaTestTest, LaDescrizioneDelCampoMostraTutteLeRighe) {
    // Entering the number box on an empty page shows a two-line description. The label must be at
    // least two line spacings tall and its size-hint width wide, margins excluded. It must lie
    // inside the form and clear of PicDett and the message label.
    frmLiqIvaTest& f = Carica();
    ASSERT_EQ(f.Pagina().LeggiStato(), ComPag::Vuota);
    f.txt_GotFocus(10);
    const QLabel* descr = f.labDescrCampo;
    const int righe = descr->text().count(QLatin1Char('\n')) + 1;
    ASSERT_EQ(righe, 2) << descr->text().toStdString();
    EXPECT_GE(descr->contentsRect().height(), righe * descr->fontMetrics().lineSpacing())
        << descr->text().toStdString();
    EXPECT_GE(descr->contentsRect().width(), descr->sizeHint().width() - 2 * descr->margin());
    const QRect dove = descr->geometry();
    EXPECT_TRUE(f.rect().contains(dove));
    EXPECT_FALSE(dove.intersects(f.PicDett->geometry()));
    EXPECT_FALSE(dove.intersects(f.labMessaggio->geometry()));
}

TEST_F(frmLiqIvaTestTest, OraEDataInFondoAllaBarraDiStato) {
    const QDateTime prima = QDateTime::currentDateTime();
    frmLiqIvaTest& f = Carica();
    VerificaOraData(f, f.labMessaggio, prima);
}

// Number 0 with no year proposes a new header: year 2017, number 1, and the declarant's codes. The
// flag mirror 160 starts at "0", unticked; a click makes it "1". Combo index 2 mirrors "2". Saving
// stores the header and opens its modules at once. oiInDett is 1 while they are open and -1 after
// they close.
TEST_F(frmLiqIvaTestTest, NumeroZeroProponeIlDichiaranteESalvandoApreIModuli) {
    frmLiqIvaTest& f = Carica();
    f.txt[20]->clear();
    f.txt[10]->setText("0");
    f.ButtonComando("Ricerca");
    EXPECT_EQ(f.Pagina().LeggiStato(), ComPag::Nuova);
    EXPECT_EQ(f.txt[20]->text(), "2017") << "working date in March: the year before";
    EXPECT_EQ(f.txt[10]->text(), "1");
    EXPECT_EQ(f.txt[30]->text(), "01234567897");
    EXPECT_EQ(f.txt[80]->text(), "RSSGPP65B12F205H");
    EXPECT_EQ(f.txt[160]->text(), "0");
    EXPECT_EQ(f.Check[160]->checkState(), Qt::Unchecked);
    EXPECT_EQ(f.ModelloDett().rowCount(), 0);

    QApplication::processEvents();  // the command's deferred focus step
    f.Check[160]->click();
    EXPECT_EQ(f.txt[160]->text(), "1");
    f.cob[130]->setCurrentIndex(2);
    f.Cob_Click(130);
    EXPECT_EQ(f.txt[130]->text(), "2");
    f.ButtonComando("Salva");
    EXPECT_EQ(Valori("SELECT Anno, NumCom, FlagConferma, ImpegnoPresentazione, CFDichiarante FROM LiqIvaTest WHERE Anno = 2017"),
              "2017 1 1 2 RSSGPP65B12F205H");
    ASSERT_NE(f.LineeAperte(), nullptr) << "storing a new header opens its modules at once";
    EXPECT_FALSE(f.isEnabled());
    EXPECT_EQ(f.oiInDett, 1);
    f.LineeAperte()->ChiudiFrm();
    EXPECT_TRUE(f.isEnabled());
    EXPECT_EQ(f.oiInDett, -1);
}

// "Cancella" asks first. Answer 2 keeps the two modules. Answer 1 deletes them with their header.
// 2018/2 keeps its header and its module.
TEST_F(frmLiqIvaTestTest, CancellaChiedePrimaDiToccareIModuli) {
    frmLiqIvaTest& f = Carica();
    Cerca("2018", "1");
    dialoghi->risposte = {2};
    f.ButtonComando("Cancella");
    EXPECT_EQ(Valori("SELECT COUNT(*) FROM LiqIvaDett WHERE NumCom = 1"), "2");
    dialoghi->risposte = {1};
    f.ButtonComando("Cancella");
    EXPECT_EQ(Valori("SELECT COUNT(*) FROM LiqIvaDett WHERE NumCom = 1"), "0");
    EXPECT_EQ(Valori("SELECT COUNT(*) FROM LiqIvaTest"), "1");
    EXPECT_EQ(Valori("SELECT COUNT(*) FROM LiqIvaDett"), "1") << "the other communication keeps its module";
    EXPECT_EQ(f.ModelloDett().rowCount(), 0);
}

// Each case answers 2 in case a question comes, as it does for the VAT number. "Salva" puts the
// focus back on the red box. The stored row still shows an empty last month and the old VAT
// number. Clearing or restoring the box takes the red away.
TEST_F(frmLiqIvaTestTest, SalvaRifiutatoFinchéUnCampoÈRosso) {
    frmLiqIvaTest& f = Carica();
    Cerca("2018", "1");
    const struct Caso {
        const char* nome;
        int box;
        const char* testo;
        QString messaggio;
    } casi[] = {
        {.nome = "last month 13", .box = 60, .testo = "13", .messaggio = "Campo ultimo mese: inserire valore tra 1 e 12"},
        {.nome = "last month -1", .box = 60, .testo = "-1", .messaggio = "Campo ultimo mese: inserire valore tra 1 e 12"},
        {.nome = "VAT number refused with No", .box = 40, .testo = "12345678901", .messaggio = "Partita Iva Errata. La vuoi confermare?"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        dialoghi->risposte = {2};
        f.txt[c.box]->setFocus();
        f.txt[c.box]->setText(c.testo);
        f.txt_LostFocus(c.box);
        EXPECT_TRUE(Rosso(f.txt[c.box]));
        EXPECT_EQ(f.labMessaggio->text(), c.messaggio);
        f.txt[20]->setFocus();
        f.ButtonComando("Salva");
        EXPECT_EQ(f.focusWidget(), f.txt[c.box]);
        EXPECT_EQ(Valori("SELECT UltimoMese, PartitaIva FROM LiqIvaTest WHERE Anno = 2018 AND NumCom = 1"), " 01234567897");
        f.txt[c.box]->setText(c.box == 60 ? "" : "01234567897");
        f.txt_LostFocus(c.box);
        EXPECT_FALSE(Rosso(f.txt[c.box]));
    }
    // A last month of 0 passes the check and is stored as 0.
    f.txt[60]->setText("0");
    f.txt_LostFocus(60);
    EXPECT_FALSE(Rosso(f.txt[60])) << "0 passes the last month";
    f.ButtonComando("Salva");
    EXPECT_EQ(Valori("SELECT UltimoMese FROM LiqIvaTest WHERE Anno = 2018 AND NumCom = 1"), "0");
}

// Leaving a code box turns its text to upper case. A code that fails the check asks a question.
// "Sì" (1) keeps it without red; "No" (2) leaves the box red. A valid code asks nothing, and an
// empty box is not checked.
TEST_F(frmLiqIvaTestTest, CodiciFiscaliMaiuscoliEDomandaSeErrati) {
    frmLiqIvaTest& f = Carica();
    Cerca("2018", "1");
    const struct Caso {
        const char* nome;
        int box;
        const char* testo;
        int risposta;
        QString atteso;
        QString domanda;
        bool rosso;
    } casi[] = {
        {.nome = "11 digits refused, Sì", .box = 30, .testo = "12345678901", .risposta = 1, .atteso = "12345678901",
         .domanda = "Codice fiscale (Partita Iva) Errato. Lo vuoi confermare?", .rosso = false},
        {.nome = "16 characters refused, No", .box = 80, .testo = "rssgpp65b12f205x", .risposta = 2,
         .atteso = "RSSGPP65B12F205X", .domanda = "Codice Fiscale Errato.  Lo vuoi confermare?", .rosso = true},
        {.nome = "good code in lower case", .box = 120, .testo = "rssgpp65b12f205h", .risposta = 0,
         .atteso = "RSSGPP65B12F205H", .domanda = "", .rosso = false},
        {.nome = "empty", .box = 30, .testo = "", .risposta = 0, .atteso = "", .domanda = "", .rosso = false},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        dialoghi->mostrati.clear();
        dialoghi->risposte = {c.risposta};
        f.txt[c.box]->setText(c.testo);
        f.txt_LostFocus(c.box);
        EXPECT_EQ(f.txt[c.box]->text(), c.atteso);
        EXPECT_EQ(dialoghi->testi().join(""), c.domanda);
        EXPECT_EQ(Rosso(f.txt[c.box]), c.rosso);
    }
}

// The communication number accepts 4 and 0 and refuses 5. Each value starts from the normal
// colour, so 4 after 5 must also clear the message.
TEST_F(frmLiqIvaTestTest, NumeroComunicazioneFuoriIntervallo) {
    frmLiqIvaTest& f = Carica();
    for (const char* n : {"5", "4", "0"}) {
        SCOPED_TRACE(n);
        f.txt[10]->setText(n);
        ImpostaBackColor(f.txt[10], contesto->glColNormale);
        f.txt_LostFocus(10);
        EXPECT_EQ(Rosso(f.txt[10]), QString(n) == "5");
        EXPECT_EQ(f.labMessaggio->text(), QString(n) == "5" ? "Valore non valido per numero comunicato" : "")
            << "a corrected value takes its message away";
    }
}

// ComAnno_Click(1) with no year only moves the focus to the year box, and the page stays empty.
// With year 2018 it puts 2 in the number box.
TEST_F(frmLiqIvaTestTest, InizioFineAnnoConAnnoVuotoSpostaSoloIlFuoco) {
    frmLiqIvaTest& f = Carica();
    f.txt[20]->clear();
    f.txt[30]->setFocus();
    f.ComAnno_Click(1);
    EXPECT_EQ(f.focusWidget(), f.txt[20]);
    EXPECT_EQ(f.Pagina().LeggiStato(), ComPag::Vuota);
    f.txt[20]->setText("2018");
    f.ComAnno_Click(1);
    EXPECT_EQ(f.txt[10]->text(), "2");
    EXPECT_EQ(f.Pagina().Campo("Anno")->oiKeyFisso, 0);
}

// A double click opens the modules on the row clicked. Row 1 gives olPosDett 1, and the modules
// screen shows module 2 once its timer step runs.
TEST_F(frmLiqIvaTestTest, DoppioClicSullaRigaApreIModuliSuQuellaRiga) {
    frmLiqIvaTest& f = Carica();
    Cerca("2018", "1");
    f.dbgDett->setCurrentIndex(f.ModelloDett().index(1, 0));
    f.dbgDett_DblClick();
    ASSERT_NE(f.LineeAperte(), nullptr);
    EXPECT_EQ(f.olPosDett, 1) << "the row clicked, not the count of rows";
    f.LineeAperte()->timLinPag_Timer();
    EXPECT_EQ(f.LineeAperte()->txt[10]->text(), "2");
}

// Unloading with a changed box asks with "&Sì", "&No" and "&Annulla". Answer 3 keeps the form
// loaded. Answer 1 saves the change, then unloads.
TEST_F(frmLiqIvaTestTest, ChiusuraConModificheChiede) {
    frmLiqIvaTest& f = Carica();
    Cerca("2018", "1");
    f.txt[90]->setText("2");
    dialoghi->risposte = {3};
    EXPECT_FALSE(f.Scarica());
    EXPECT_TRUE(f.Caricata());
    EXPECT_EQ(dialoghi->mostrati.last().bottoni, (QStringList{"&Sì", "&No", "&Annulla"}));
    dialoghi->risposte = {1};
    EXPECT_TRUE(f.Scarica());
    EXPECT_EQ(Valori("SELECT CodiceCaricaDichiarante FROM LiqIvaTest WHERE Anno = 2018 AND NumCom = 1"), "2");
}

// Loaded with "/RO", the boxes are read-only and the tick and combo boxes disabled. "Salva" only
// shows the read-only message.
TEST_F(frmLiqIvaTestTest, SolaLetturaNonSalva) {
    frmLiqIvaTest& f = Carica("/RO");
    Cerca("2018", "1");
    EXPECT_TRUE(f.txt[90]->isReadOnly());
    EXPECT_FALSE(f.Check[70]->isEnabled());
    EXPECT_FALSE(f.cob[130]->isEnabled());
    f.ButtonComando("Salva");
    EXPECT_EQ(dialoghi->mostrati.last().testo, "Gestione in sola lettura: modifica non consentita");
}

// A red last month makes the header unsaveable. "Dettaglio" therefore opens nothing, shows the
// message and keeps the typed 13.
TEST_F(frmLiqIvaTestTest, DettaglioConModificheNonSalvabiliNonApre) {
    frmLiqIvaTest& f = Carica();
    Cerca("2018", "1");
    f.txt[60]->setText("13");
    f.txt_LostFocus(60);
    f.txt[20]->setFocus();
    dialoghi->mostrati.clear();
    f.ButtonComando("Dettaglio");
    EXPECT_EQ(f.LineeAperte(), nullptr);
    EXPECT_EQ(dialoghi->testi().last(), "Dati in variazione\nImpossibile entrare nella gestione dettagli");
    EXPECT_EQ(f.txt[60]->text(), "13") << "the header keeps the changes";
}

// On an empty page, key 46 released on a tick greys it and empties its mirror. With a row shown,
// mouse button 2 on tick 70 leaves it ticked.
TEST_F(frmLiqIvaTestTest, CancEDestroIngrigisconoSoloAPaginaVuota) {
    frmLiqIvaTest& f = Carica();
    f.Check[110]->setCheckState(Qt::Checked);
    f.Check_KeyUp(110, 46);
    EXPECT_EQ(f.Check[110]->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(f.txt[110]->text(), "");
    Cerca("2018", "1");
    f.Check_MouseDown(70, 2);
    EXPECT_EQ(f.Check[70]->checkState(), Qt::Checked) << "a row on the page keeps its flags";
}



// The header driven through its toolbar and its boxes, as the user does.
class frmLiqIvaTestBarra : public AmbienteGestione {
public:
    using AmbienteGestione::AmbienteGestione;
    // Selecting all first makes the typed text replace what the box held.
    void Digita(QLineEdit* box, const QString& testo) {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, testo);
    }
    void Clicca(const QString& chiave) { CliccaComando(form->tolComPag_, chiave); }
};

using frmLiqIvaTestBarraMotori = SuMotori<frmLiqIvaTestBarra>;

// Headers 3 and 4 are added, so 2018 uses numbers 1 to 4. Number 0 asks for a new number, and for
// 2018 it is refused because a number cannot exceed 4. The page stays empty, "Dettaglio" stays off
// and the table keeps four 2018 headers. For 2019 the new header gets number 1, and "Dettaglio"
// turns on.
TEST_P(frmLiqIvaTestBarraMotori, DettaglioSoloConUnaTestataEQuintaComunicazioneRifiutata) {
    Testata(2018, 3, "N", "0");
    Testata(2018, 4, "N", "0");
    frmLiqIvaTest& f = Carica();
    EXPECT_FALSE(AzioneBarra(f.tolComPag_, "Dettaglio")->isEnabled()) << "nothing shown after loading";
    Digita(f.txt[20], "2018");
    Digita(f.txt[10], "0");
    Clicca("Ricerca");
    EXPECT_EQ(dialoghi->testi().value(0), "Impossibile inserire un nuovo record: il campo Numero Riferimento non può superare 4");
    EXPECT_EQ(f.Pagina().LeggiStato(), ComPag::Vuota);
    EXPECT_FALSE(AzioneBarra(f.tolComPag_, "Dettaglio")->isEnabled());
    EXPECT_EQ(Valori("SELECT COUNT(*) FROM LiqIvaTest WHERE Anno = 2018"), "4");

    Digita(f.txt[20], "2019");
    Digita(f.txt[10], "0");
    Clicca("Ricerca");
    EXPECT_EQ(f.Pagina().LeggiStato(), ComPag::Nuova);
    EXPECT_EQ(f.txt[10]->text(), "1");
    EXPECT_TRUE(AzioneBarra(f.tolComPag_, "Dettaglio")->isEnabled());
}

// 2017/3 is added, so it is the first row of the table. A search with the year only still shows
// 2018/1. The second "Ricerca" starts a new search, and year 2020 finds nothing.
TEST_P(frmLiqIvaTestBarraMotori, RicercaConLaChiaveInParteUsaLaParteDigitata) {
    Testata(2017, 3, "N", "0");
    frmLiqIvaTest& f = Carica();
    Digita(f.txt[20], "2018");
    f.txt[10]->clear();
    Clicca("Ricerca");
    EXPECT_EQ(f.Pagina().LeggiStato(), ComPag::Mostrata);
    EXPECT_EQ(f.txt[20]->text() + "/" + f.txt[10]->text(), "2018/1") << "not the first row of the table (2017/3)";

    Clicca("Ricerca");  // a new search
    Digita(f.txt[20], "2020");
    f.txt[10]->clear();
    Clicca("Ricerca");
    EXPECT_EQ(f.Pagina().LeggiStato(), ComPag::Vuota);
    EXPECT_EQ(dialoghi->testi().value(0), "Nessun dato trovato per la chiave indicata");
}

// 2018/2 is re-keyed from the toolbar. Number 1 already exists, so the save moves neither header
// nor module. Number 3 moves the header and its module without a dialog. The page then shows the
// row again with the number box read-only.
TEST_P(frmLiqIvaTestBarraMotori, VariaCampiChiavePortaConSeIModuli) {
    frmLiqIvaTest& f = Carica();
    ASSERT_TRUE(AzioneBarra(f.tolComPag_, "VarKey")->isVisible());
    EXPECT_FALSE(AzioneBarra(f.tolComPag_, "VarKey")->isEnabled()) << "no row to re-key";
    Cerca("2018", "2");
    EXPECT_TRUE(f.txt[10]->isReadOnly());
    Clicca("VarKey");
    EXPECT_EQ(f.Pagina().LeggiStato(), ComPag::VariaChiave);
    EXPECT_FALSE(f.txt[10]->isReadOnly());
    EXPECT_EQ(f.focusWidget(), f.txt[20]);
    EXPECT_TRUE(AzioneBarra(f.tolComPag_, "Dettaglio")->isEnabled());

    // Onto a key that exists: refused, nothing moves.
    Digita(f.txt[10], "1");
    Clicca("Salva");
    EXPECT_EQ(Valori("SELECT NumCom FROM LiqIvaTest ORDER BY NumCom"), "1 2");
    EXPECT_EQ(Valori("SELECT NumCom, Modulo FROM LiqIvaDett ORDER BY NumCom, Modulo"), "1 1 1 2 2 1");

    dialoghi->mostrati.clear();
    Digita(f.txt[10], "3");
    Clicca("Salva");
    EXPECT_TRUE(dialoghi->testi().isEmpty()) << dialoghi->testi().join(" | ").toStdString();
    EXPECT_EQ(Valori("SELECT NumCom FROM LiqIvaTest ORDER BY NumCom"), "1 3");
    EXPECT_EQ(Valori("SELECT NumCom, Modulo FROM LiqIvaDett ORDER BY NumCom, Modulo"), "1 1 1 2 3 1");
    EXPECT_EQ(f.Pagina().LeggiStato(), ComPag::Mostrata);
    EXPECT_TRUE(f.txt[10]->isReadOnly());
    EXPECT_EQ(f.ModelloDett().rowCount(), 1);
}

// The toolbar tests run once for each value ValoriMotori() yields.
INSTANTIATE_TEST_SUITE_P(Motori, frmLiqIvaTestBarraMotori, ValoriMotori(), NomeMotore);

}  // namespace
