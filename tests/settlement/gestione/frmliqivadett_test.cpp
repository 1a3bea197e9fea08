/*
 * Tests the modules screen that the header screen opens for a communication. Most tests use the
 * fixture helper Apri. It loads the header, shows 2018/1 and presses "Dettaglio", so the screen
 * starts on module 1 of the two stored modules. Each test drives boxes, tick boxes, combo boxes,
 * keys or toolbar commands. It then checks the box texts, the red colour, the status message, the
 * grid and the LiqIvaDett rows read back through Valori. The header form stays disabled while the
 * modules are open, and some checks rely on this. The last group runs once per value given by
 * ValoriMotori().
 */
#include "AmbienteGestione.h"

#include "common/schermi/CasellaSpunta.h"
#include "settlement/gestione/FrmLiqIvaDett.h"

#include "support/AnnullaRiga.h"
#include "support/Clic.h"
#include "support/Motori.h"
#include "support/MosseRiga.h"
#include "support/OspiteChiusure.h"
#include "support/PannelliOraData.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>

namespace {

// The modules screen opened from the header on communication 2018/1.
class frmLiqIvaDettTest : public AmbienteGestione {
public:
    using AmbienteGestione::AmbienteGestione;
    // Opens the modules of 2018/1 from a freshly loaded header. The screen is the one LineeAperte
    // returns, and the expectation message joins the dialog texts shown on the way.
    // timLinPag_Timer is called directly; after it the tests find module 1 in the boxes.
    frmLiqIvaDett& Apri() {
        frmLiqIvaTest& t = Carica();
        Cerca("2018", "1");
        t.ButtonComando("Dettaglio");
        auto* d = qobject_cast<frmLiqIvaDett*>(t.LineeAperte());
        EXPECT_NE(d, nullptr) << dialoghi->testi().join(" | ").toStdString();
        d->timLinPag_Timer();
        return *d;
    }
    // Types a text in a box and leaves it, as the user does.
    void Digita(frmLiqIvaDett& d, int box, const QString& testo) {
        // Calls the enter and leave handlers around setText, so the leave-box checks run as they
        // do after real typing: the range, the red colour, the message and the VP14 computation.
        d.txt_GotFocus(box);
        d.txt[box]->setText(testo);
        d.txt_LostFocus(box);
    }
};

// Module 1 of 2018/1 as the fixture stores it. The counter "1 / 2" reads as the first of two
// modules. Box 190 shows the stored amount formatted as "1.234,56".
TEST_F(frmLiqIvaDettTest, ChiaveDellaTestataEPrimoModulo) {
    frmLiqIvaDett& d = Apri();
    EXPECT_EQ(d.txt[500]->text(), "2018");
    EXPECT_EQ(d.txt[510]->text(), "1");
    EXPECT_EQ(d.txt[10]->text(), "1");
    EXPECT_EQ(d.txt[20]->text(), "3");
    EXPECT_EQ(d.txt[190]->text(), "1.234,56");
    EXPECT_EQ(d.Che[40]->checkState(), Qt::Unchecked);
    EXPECT_EQ(d.Che[210]->checkState(), Qt::Checked);
    EXPECT_EQ(d.Cob[175]->currentIndex(), 1);
    EXPECT_EQ(d.txtRiga_->text(), "1 / 2");
    EXPECT_FALSE(form->isEnabled()) << "the header waits while its modules are open";
}

// VerificaOraData compares the time and date label of the status bar with the moment taken before
// opening.
TEST_F(frmLiqIvaDettTest, OraEDataInFondoAllaBarraDiStato) {
    const QDateTime prima = QDateTime::currentDateTime();
    frmLiqIvaDett& d = Apri();
    VerificaOraData(d, d.labMessaggio, prima);
}

// Module must be 1 to 5, month 1 to 12 and quarter 1 to 5. An empty module passes with no message.
// A non-number such as "x" gets the numeric message, not the range message.
TEST_F(frmLiqIvaDettTest, IntervalliDiModuloMeseETrimestre) {
    frmLiqIvaDett& d = Apri();
    const struct Caso {
        int box;
        const char* testo;
        bool rosso;
        QString messaggio;
    } casi[] = {
        {.box = 10, .testo = "6", .rosso = true, .messaggio = "Campo Modulo: inserire valore tra 1 e 5"},
        {.box = 10, .testo = "0", .rosso = true, .messaggio = "Campo Modulo: inserire valore tra 1 e 5"},
        {.box = 10, .testo = "", .rosso = false, .messaggio = ""},
        {.box = 10, .testo = "5", .rosso = false, .messaggio = ""},
        {.box = 20, .testo = "13", .rosso = true, .messaggio = "Campo mese: inserire valore tra 1 e 12"},
        {.box = 20, .testo = "0", .rosso = true, .messaggio = "Campo mese: inserire valore tra 1 e 12"},
        {.box = 20, .testo = "12", .rosso = false, .messaggio = ""},
        {.box = 30, .testo = "6", .rosso = true, .messaggio = "Campo trimestre: inserire valore tra 1 e 5"},
        {.box = 30, .testo = "5", .rosso = false, .messaggio = ""},
        {.box = 30, .testo = "x", .rosso = true, .messaggio = "Campo numerico: valore non valido"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(std::to_string(c.box) + " " + c.testo);
        // Each case first paints the box in the normal colour, so a red left by the previous case
        // cannot pass for this case's result.
        ImpostaBackColor(d.txt[c.box], contesto->glColNormale);
        Digita(d, c.box, c.testo);
        EXPECT_EQ(Rosso(d.txt[c.box]), c.rosso);
        EXPECT_EQ(d.labMessaggio->text(), c.messaggio);
    }
}

// The message of a box left red stays in sight while the user is in the next box.
TEST_F(frmLiqIvaDettTest, UnNumeroNonValidoLasciaIlMessaggio) {
    // Real key presses rather than handler calls. "1x" is typed and Tab moves the focus on, yet
    // the red box's message must stay on the status line.
    frmLiqIvaDett& d = Apri();
    QApplication::setActiveWindow(&d);
    d.txt[100]->setFocus();
    QTest::keyClicks(d.txt[100], "1x");
    QTest::keyClick(d.txt[100], Qt::Key_Tab);
    EXPECT_NE(d.focusWidget(), d.txt[100]);
    EXPECT_TRUE(Rosso(d.txt[100]));
    EXPECT_EQ(d.labMessaggio->text(), "Campo numerico: valore non valido");
}

// Month 13 turns box 20 red. Moving into box 90 and saving stores nothing: the stored month stays
// 3 and the focus goes back to the red box. After the month is corrected to 11, the same save
// writes 11.
TEST_F(frmLiqIvaDettTest, UnModuloInRossoNonSiSalva) {
    frmLiqIvaDett& d = Apri();
    Digita(d, 20, "13");
    d.txt_GotFocus(90);
    d.ButtonComando("Salva");
    EXPECT_EQ(Valori("SELECT Mese FROM LiqIvaDett WHERE Anno = 2018 AND NumCom = 1 AND Modulo = 1"), "3");
    EXPECT_EQ(d.focusWidget(), d.txt[20]);
    Digita(d, 20, "11");
    EXPECT_FALSE(Rosso(d.txt[20]));
    d.ButtonComando("Salva");
    EXPECT_EQ(Valori("SELECT Mese FROM LiqIvaDett WHERE Anno = 2018 AND NumCom = 1 AND Modulo = 1"), "11");
}

// VP14 comes from VP6 minus VP8. Example: 1.000,50 − 200 = 800,50 to pay. Example: 100 − 250,25
// leaves 150,25 as credit. Equal amounts give "0" in both boxes. A fifth quarter with no month
// gives "0" and "0" even though 500 exceeds 1.
TEST_F(frmLiqIvaDettTest, Vp14DaDebitiECrediti) {
    frmLiqIvaDett& d = Apri();
    const struct Caso {
        const char* nome;
        const char* trimestre;
        const char* mese;
        const char* dovuta;    // VP6 due, box 100
        const char* credito;   // VP8, box 130
        const char* esigibile; // VP4, box 80: never counts
        QString versare;
        QString aCredito;
    } casi[] = {
        {.nome = "debit larger", .trimestre = "", .mese = "3", .dovuta = "1.000,50", .credito = "200", .esigibile = "9",
         .versare = "800,50", .aCredito = ""},
        {.nome = "credit larger", .trimestre = "", .mese = "3", .dovuta = "100", .credito = "250,25", .esigibile = "",
         .versare = "", .aCredito = "150,25"},
        {.nome = "equal", .trimestre = "", .mese = "3", .dovuta = "100", .credito = "100", .esigibile = "",
         .versare = "0", .aCredito = "0"},
        {.nome = "fifth quarter without month", .trimestre = "5", .mese = "", .dovuta = "500", .credito = "1", .esigibile = "",
         .versare = "0", .aCredito = "0"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        // The other boxes are filled with setText, so their leave checks do not run. Box 100 gets
        // "x" first, so each typed VP6 differs from what the box held.
        d.txt[30]->setText(c.trimestre);
        d.txt[20]->setText(c.mese);
        d.txt[80]->setText(c.esigibile);
        d.txt[130]->setText(c.credito);
        d.txt[100]->setText("x");
        Digita(d, 100, c.dovuta);
        EXPECT_EQ(d.txt[190]->text(), c.versare);
        EXPECT_EQ(d.txt[200]->text(), c.aCredito);
    }
    // This runs after the fifth-quarter case, so the result stays "0" even when VP4 changes.
    Digita(d, 80, "77");
    EXPECT_EQ(d.txt[190]->text(), "0") << "VP4 does not enter the computation";
}

// Both VP14 amounts are filled. Answer 2 ("&Annulla") stores nothing, shows the message and puts
// the focus on box 190. Answer 1 ("&Ok") saves both amounts, 10 and 20.
TEST_F(frmLiqIvaDettTest, DueImportiVp14ChiedonoPrimaDiSalvare) {
    frmLiqIvaDett& d = Apri();
    d.txt[190]->setText("10");
    d.txt[200]->setText("20");
    dialoghi->risposte = {2};
    d.ButtonComando("Salva");
    EXPECT_EQ(dialoghi->mostrati.last().testo,
              "Impossibile compilare sia l'Iva da versare che quella a credito\nSalvare ugualmente");
    EXPECT_EQ(dialoghi->mostrati.last().bottoni, (QStringList{"&Ok", "&Annulla"}));
    EXPECT_EQ(d.labMessaggio->text(), "Impossibile compilare sia l'Iva da versare che quella a credito");
    EXPECT_EQ(d.focusWidget(), d.txt[190]);
    EXPECT_EQ(Valori("SELECT ImportoACredito FROM LiqIvaDett WHERE Anno = 2018 AND NumCom = 1 AND Modulo = 1"), "0");
    dialoghi->risposte = {1};
    d.ButtonComando("Salva");
    EXPECT_EQ(Valori("SELECT ImportoDaVersare, ImportoACredito FROM LiqIvaDett WHERE Anno = 2018 AND NumCom = 1 AND Modulo = 1"),
              "10 20");
}

// A new module starts with the module box empty and the mirror of tick 40 at "N"; a click turns it
// to "S". Combo index 3 mirrors as "4", one more than the index. Modules 1 and 2 exist, so the
// save stores module 3. Closing re-enables the header, and its grid then counts 3 rows.
TEST_F(frmLiqIvaDettTest, NuovoModuloSalvatoEChiusuraRileggeLaGriglia) {
    frmLiqIvaDett& d = Apri();
    d.ButtonComando("Nuovo");
    EXPECT_EQ(d.txt[10]->text(), "");
    EXPECT_EQ(d.txt[40]->text(), "N");
    d.Che[40]->click();
    EXPECT_EQ(d.txt[40]->text(), "S");
    d.Cob[175]->setCurrentIndex(3);
    EXPECT_EQ(d.txt[175]->text(), "4");
    Digita(d, 30, "2");
    d.ButtonComando("Salva");
    EXPECT_EQ(Valori("SELECT Trimestre, Subfornitura, MetodoAcconto FROM LiqIvaDett WHERE Anno = 2018 AND NumCom = 1 AND Modulo = 3"),
              "2 S 4");
    EXPECT_EQ(d.Linee().LeggiStato(), LinPag::Nuova) << "saving a new module starts the next one";
    EXPECT_EQ(d.txt[10]->text(), "");
    int tasto = 27;
    // 27 is the Esc key code, passed as the key handler receives it.
    d.Form_KeyDown(tasto, 0);
    EXPECT_EQ(d.Linee().LeggiStato(), LinPag::Scorrimento) << "Esc drops the untouched new module without asking";
    d.ButtonComando("Chiudi");
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(form->ModelloDett().rowCount(), 3);
}

// Key code 46 (Del) on the combo clears its selection and its mirror. A grey tick leaves its
// mirror empty, so both columns are saved as NULL. Moving to the next module and back shows the
// tick grey again.
TEST_F(frmLiqIvaDettTest, CancMetodoESpuntaGrigia) {
    frmLiqIvaDett& d = Apri();
    d.Cob[175]->setFocus();
    d.cob_KeyDown(175, 46, 0);
    EXPECT_EQ(d.Cob[175]->currentIndex(), -1);
    EXPECT_EQ(d.txt[175]->text(), "");
    d.Che[210]->setCheckState(Qt::PartiallyChecked);
    EXPECT_EQ(d.txt[210]->text(), "");
    d.ButtonComando("Salva");
    EXPECT_EQ(Valori("SELECT COALESCE(MetodoAcconto, 'null'), COALESCE(OpStraordinarie, 'null') FROM LiqIvaDett"
                     " WHERE Anno = 2018 AND NumCom = 1 AND Modulo = 1"),
              "null null");
    d.ButtonComando("Successiva");
    d.ButtonComando("Precedente");
    EXPECT_EQ(d.Che[210]->checkState(), Qt::PartiallyChecked);
}

// However the modules screen closes, it asks the host to end the program
// if no form is left, once; a close the user refuses asks nothing.
TEST_F(frmLiqIvaDettTest, ChiudendosiChiedeIlControlloDiChiusura) {
    // The host records every close request. A closing case expects exactly one entry, 0; a refused
    // close expects none. The header is loaded once and each case opens its own modules screen.
    auto ospite = std::make_shared<OspiteChiusure>();
    contesto->ggOspite = ospite;
    frmLiqIvaTest& t = Carica();
    Cerca("2018", "1");
    const struct Caso {
        const char* nome;
        std::function<void(frmLiqIvaDett&)> chiudi;
        QList<int> risposte;
        bool chiusa;
    } casi[] = {
        {"Chiudi", [](frmLiqIvaDett& d) { CliccaComando(d.tolLinPag_, "Chiudi"); }, {}, true},
        {"the window's frame", [](frmLiqIvaDett& d) { d.close(); }, {}, true},
        {"F10 on an empty new module",
         [](frmLiqIvaDett& d) {
             CliccaComando(d.tolLinPag_, "Nuovo");
             // F10 goes to the focused widget, or to the screen itself when nothing holds the
             // focus.
             QTest::keyClick(d.focusWidget() ? d.focusWidget() : &d, Qt::Key_F10);
         },
         {}, true},
        {"EsciNoSalva over a typed month, refused",
         [](frmLiqIvaDett& d) {
             DigitaSopra(d.txt[20], "7");
             CliccaComando(d.tolLinPag_, "EsciNoSalva");
         },
         {RispostaMsg::Annulla}, false},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        t.ButtonComando("Dettaglio");
        // The QPointer turns null if the screen is deleted on closing, so the check below reads a
        // live object only.
        QPointer<frmLiqIvaDett> d = qobject_cast<frmLiqIvaDett*>(t.LineeAperte());
        ASSERT_TRUE(d);
        d->timLinPag_Timer();
        QApplication::setActiveWindow(d);
        ospite->chiusure.clear();
        dialoghi->risposte = k.risposte;
        k.chiudi(*d);
        EXPECT_EQ(ospite->chiusure, k.chiusa ? QList<int>{0} : QList<int>{});
        EXPECT_EQ(t.isEnabled(), k.chiusa);
        // A screen still loaded after its case is unloaded with "Ok", so the next "Dettaglio"
        // opens a fresh one.
        if (d && d->Caricata()) {
            dialoghi->risposte = {RispostaMsg::Ok};
            d->Scarica();
        }
    }
    // The host is cleared so later tests do not report to it.
    contesto->ggOspite = nullptr;
}

// A month and VP2 typed in a module are never dropped without the question.
TEST_F(frmLiqIvaDettTest, UnModuloDigitatoNonSiPerdeSenzaDomanda) {
    // VerificaMosseRiga types month 7 in box 20 and 100 in VP2 (box 60), then tries the row moves.
    // The stored modules must stay as they were: two rows, months summing to 3, and no VP2 total.
    frmLiqIvaDett& d = Apri();
    VerificaMosseRiga(d, *dialoghi, {{20, "7"}, {60, "100"}});
    EXPECT_EQ(Valori("SELECT COUNT(*), SUM(Mese), COALESCE(SUM(TotaleOperazioniAttive), 0) FROM LiqIvaDett"
                     " WHERE Anno = 2018 AND NumCom = 1"),
              "2 3 0");
}

// "Sì" to the question after a click saves the line and goes to the row
// clicked, found by its key among the rows read again (the saved one among them).
TEST_F(frmLiqIvaDettTest, SiSalvaEVaAlModuloCliccato) {
    // Module 4 is added, so the grid holds modules 1, 2 and 4. The new module is keyed 3 with
    // month 7. "Sì" is given while row index 2, module 4, is clicked. After the rows are read
    // again they are 1, 2, 3 and 4. The screen must land on module 4 at "4 / 4", not on index 2,
    // which is now module 3.
    Modulo(2018, 1, 4, Valore(9), Valore::null(), 0, 0);
    frmLiqIvaDett& d = Apri();
    QApplication::setActiveWindow(&d);
    CliccaComando(d.tolLinPag_, "Nuovo");
    DigitaSopra(d.txt[10], "3");
    DigitaSopra(d.txt[20], "7");
    dialoghi->risposte = {1};  // "&Sì"
    CliccaRigaGriglia(d.dbgRiga, 2);
    EXPECT_EQ(Valori("SELECT Mese FROM LiqIvaDett WHERE Anno = 2018 AND NumCom = 1 AND Modulo = 3"), "7");
    EXPECT_EQ(d.txt[10]->text().toStdString(), "4");
    EXPECT_EQ(d.txtRiga_->text().toStdString(), "4 / 4");
}

// Esc drops an untouched new module: the screen is browsing again, and its
// label, counter and toolbar say so.
TEST_F(frmLiqIvaDettTest, EscSuUnModuloNuovoTornaAllaVariazione) {
    // Esc on an untouched new module must bring back the counter "1 / 2", an enabled "Cancella"
    // and the "Variazione" label.
    frmLiqIvaDett& d = Apri();
    QApplication::setActiveWindow(&d);
    CliccaComando(d.tolLinPag_, "Nuovo");
    ASSERT_EQ(d.labTipOpe->text(), "Inserimento");
    QTest::keyClick(d.focusWidget() ? d.focusWidget() : &d, Qt::Key_Escape);
    EXPECT_EQ(d.Linee().LeggiStato(), LinPag::Scorrimento);
    EXPECT_EQ(d.txtRiga_->text(), "1 / 2");
    EXPECT_TRUE(AzioneBarra(d.tolLinPag_, "Cancella")->isEnabled());
    EXPECT_EQ(d.labTipOpe->text(), "Variazione");
}

using frmLiqIvaDettMotori = SuMotori<frmLiqIvaDettTest>;

// A communication of two thousand modules: saving one reads no cell text of
// the grid to measure it again, and the columns keep the widths the opening
// gave them although the rows are read anew.
TEST_P(frmLiqIvaDettMotori, SalvareUnModuloNonMisuraDiNuovoLaGriglia) {
    // The recursive query inserts modules 3 to 2002, each with month 5 and amounts of 10,5 times
    // the module number. With modules 1 and 2 the grid holds 2002 rows.
    fx.Esegui(fx.idAzienda,
              "WITH RECURSIVE n(i) AS (SELECT 3 UNION ALL SELECT i + 1 FROM n WHERE i < 2002) "
              "INSERT INTO LiqIvaDett (Anno, NumCom, Modulo, Mese, IvaDovuta, ImportoDaVersare, ImportoACredito,"
              " Subfornitura, OpStraordinarie, MetodoAcconto) SELECT 2018, 1, i, 5, 10.5 * i, 10.5 * i, 0, 'N', 'S', '2' FROM n");
    frmLiqIvaDett& d = Apri();
    const ModelloGriglia& m = d.Linee().Modello();
    ASSERT_EQ(m.rowCount(), 2002);
    QList<int> larghezze;
    for (int c = 0; c < m.columnCount(); ++c) larghezze << d.dbgRiga->columnWidth(c);
    // TestiLetti counts the cell texts the grid model has read. The save must leave the count
    // unchanged and every column width as it was after opening.
    const qint64 prima = m.TestiLetti();
    QApplication::setActiveWindow(&d);
    DigitaSopra(d.txt[20], "4");
    QTest::keyClick(d.txt[20], Qt::Key_Tab);
    CliccaComando(d.tolLinPag_, "Salva");
    EXPECT_EQ(Valori("SELECT Mese FROM LiqIvaDett WHERE Anno = 2018 AND NumCom = 1 AND Modulo = 1"), "4")
        << dialoghi->testi().join(" | ").toStdString();
    EXPECT_EQ(m.TestiLetti(), prima);
    QList<int> dopo;
    for (int c = 0; c < m.columnCount(); ++c) dopo << d.dbgRiga->columnWidth(c);
    EXPECT_EQ(dopo, larghezze);
}

// "Punta" keeps the current row and enables "VaiA". "Fine" moves to module 2 and "VaiA" returns to
// module 1. "Trova" with "80" lands on module 2. "zzz" stays put and shows a message.
TEST_P(frmLiqIvaDettMotori, PuntaVaiATrovaEVariaChiaveDallaBarra) {
    frmLiqIvaDett& d = Apri();
    auto clicca = [&](const char* chiave) { CliccaComando(d.tolLinPag_, chiave); };
    QAction* vaiA = AzioneBarra(d.tolLinPag_, "VaiA");
    EXPECT_FALSE(vaiA->isEnabled()) << "no row kept yet";
    clicca("Punta");
    EXPECT_TRUE(vaiA->isEnabled());
    clicca("Fine");
    EXPECT_EQ(d.txt[10]->text(), "2");
    clicca("VaiA");
    EXPECT_EQ(d.txt[10]->text(), "1") << "back to the row kept";

    dialoghi->risposteTesto = {QStringLiteral("80")};
    clicca("Trova");
    EXPECT_EQ(d.txt[10]->text(), "2") << "the module whose credit is 80";
    dialoghi->risposteTesto = {QStringLiteral("zzz")};
    clicca("Trova");
    EXPECT_EQ(d.txt[10]->text(), "2");
    EXPECT_EQ(dialoghi->testi().last(), "Nessuna riga contiene il testo cercato");

    // "VarKey" puts the focus on the module box. Typing 4 and saving re-keys module 2 as 4,
    // leaving modules 1 and 4. Module 4 is then kept and re-keyed to 3, so "VaiA" finds no row.
    clicca("VarKey");
    EXPECT_EQ(d.focusWidget(), d.txt[10]);
    QTest::keyClicks(d.txt[10], "4");
    clicca("Salva");
    EXPECT_EQ(Valori("SELECT Modulo FROM LiqIvaDett WHERE Anno = 2018 AND NumCom = 1 ORDER BY Modulo"), "1 4");
    // The row kept was module 1, still there; a row kept and then re-keyed is lost.
    clicca("Punta");
    clicca("VarKey");
    d.txt[10]->selectAll();
    QTest::keyClicks(d.txt[10], "3");
    clicca("Salva");
    clicca("VaiA");
    EXPECT_EQ(dialoghi->testi().last(), "La riga memorizzata non esiste più");
}

TEST_P(frmLiqIvaDettMotori, SestoModuloRifiutatoSenzaPerdereLaRiga) {
    // Modules 3, 4 and 5 are added, so 1 to 5 all exist. Saving a sixth is refused with the
    // message, and the table still holds five rows with 5 the highest. The screen stays on the new
    // module with its typed month.
    for (int m : {3, 4, 5}) Modulo(2018, 1, m, Valore(m), Valore::null(), 0, 0);
    frmLiqIvaDett& d = Apri();
    CliccaComando(d.tolLinPag_, "Nuovo");
    ASSERT_EQ(d.Linee().LeggiStato(), LinPag::Nuova);
    d.txt[20]->setFocus();
    QTest::keyClicks(d.txt[20], "7");
    CliccaComando(d.tolLinPag_, "Salva");
    EXPECT_EQ(dialoghi->testi().value(0), "Impossibile numerare la nuova riga: il campo Modulo non può superare 5");
    EXPECT_EQ(Valori("SELECT COUNT(*), MAX(Modulo) FROM LiqIvaDett WHERE Anno = 2018 AND NumCom = 1"), "5 5");
    EXPECT_EQ(d.Linee().LeggiStato(), LinPag::Nuova);
    EXPECT_EQ(d.txt[20]->text(), "7") << "what was typed stays";
}

// VP7 typed in module 1 and cancelled: the module reads as stored and counts
// as unchanged, so VP14 is not computed again from the restored figures (its
// credit box stays "0,00"), nothing is asked, and saving writes it as it was.
TEST_P(frmLiqIvaDettMotori, ModuloAnnullatoRestaComeSalvato) {
    // Each case of kCasiAnnulla opens the modules fresh and records the box texts. AnnullaESegui
    // types 7 in VP7 (box 120), cancels it and goes on as the case says. The boxes must match the
    // record, and the table must match what it held before the loop. The header is deleted after
    // each case.
    const QString sql = QStringLiteral("SELECT * FROM LiqIvaDett ORDER BY Anno, NumCom, Modulo");
    const QString salvati = Valori(sql);
    for (const CasoAnnulla& c : kCasiAnnulla) {
        SCOPED_TRACE(c.nome);
        QPointer<frmLiqIvaDett> d = &Apri();
        const QMap<int, QString> comeSalvato = TestiBox(*d);
        ASSERT_EQ(comeSalvato.value(200), "0,00");
        AnnullaESegui(*d, *dialoghi, c, 120, QStringLiteral("7"));
        ASSERT_TRUE(d);
        EXPECT_EQ(d->txt[200]->text(), "0,00");
        EXPECT_EQ(QStringList(TestiBox(*d).values()).join(" | ").toStdString(),
                  QStringList(comeSalvato.values()).join(" | ").toStdString());
        EXPECT_EQ(form->isEnabled(), c.dopo == DopoAnnulla::Chiudi) << "closed only by \"Chiudi\"";
        EXPECT_EQ(Valori(sql).toStdString(), salvati.toStdString());
        delete form.data();
    }
}

// The engine tests run once for each value ValoriMotori() yields, named by NomeMotore.
INSTANTIATE_TEST_SUITE_P(Motori, frmLiqIvaDettMotori, ValoriMotori(), NomeMotore);

}  // namespace
