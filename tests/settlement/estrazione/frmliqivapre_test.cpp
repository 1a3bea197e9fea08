/*
 * Exercises FrmLiqIvaPre against a fixture database: the period it proposes from a working date,
 * what loading puts in its boxes from the company, declaration and studio rows and the menu
 * client, the checks each box makes when it is left, and what "&Ok" and "&Annulla" then do. The
 * form's dialogs go to a scripted DialoghiScriptati, which answers from risposte and records each
 * box in mostrati. Tests therefore set the answers before the call that asks, and clear mostrati
 * before the call they judge. Rows and menu values must be in place before Carica, which builds
 * and loads a new form on each call.
 */
#include "settlement/estrazione/FrmLiqIvaPre.h"

#include "common/form/FormComune.h"
#include "components/db/GestoreDb.h"
#include "components/menu/MenuClientFinto.h"
#include "components/platform/DialoghiScriptati.h"
#include "contesto/Contesto.h"
#include "support/AppTest.h"
#include "support/Clic.h"
#include "support/ClicSottoUnBox.h"
#include "support/Fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Each test starts from a fresh FixtureDb with one company row and one general declaration row,
// and a Contesto whose dialogs and menu client are the fixture's fakes, so everything the form
// reads or shows is in the test's hands.
class FrmLiqIvaPreTest : public ::testing::Test {
protected:
    // The fakes are wired into the context before any form exists, because loading reads the menu
    // client and can already show dialogs.
    void SetUp() override {
        AppTest();
        contesto = fx.InstallaContesto();
        contesto->ggDialoghi = dialoghi;
        contesto->ggMenuClient = menu;
        // The form proposes its period from this date: 15/05/2018 lies in the second quarter, so
        // loading proposes year 2018, number 1, as ProposteAlCaricamento expects.
        contesto->gtDataLavoro = QDate(2018, 5, 15);
        fx.Inserisci(fx.idAzienda, "Ditta",
                     {{"CodFisc", "01234567897"}, {"PartIva", "01234567897"}, {"RagSoc", "Rossi Forniture S.r.l."},
                      {"StatoGiurid", "G"}});
        // Source of the signer's proposals: on loading its code fills txt[80], Carica "1" is shown
        // as "01" in txt[90], and FirmaDich "S" ticks Check[110].
        fx.Inserisci(fx.idAzienda, "IvaDichPeriodGen",
                     {{"DichGruppo", "N"}, {"CodFiscFirmaDich", "RSSGPP65B12F205H"}, {"Carica", "1"},
                      {"FirmaDich", "S"}});
    }
    // form is a QPointer that turns null once the form is gone, so a form a test already deleted
    // is not deleted a second time.
    void TearDown() override {
        if (form) delete form.data();
    }
    // Puts the studio row in the shared database, not the company one, and must come before
    // Carica, which reads it. An empty code leaves the combo without a choice, and the commitment
    // date and Check[150] empty; QDate(100, 1, 1) is read as no date.
    void Studio(const QString& cf, const Valore& data) {
        fx.Inserisci(fx.idCondiviso, "TabStudio",
                     {{"CodFiscIntermediario", cf}, {"TabStuCampo3", "2"}, {"TabStuData1", data}, {"FirmaInRicPres", "S"}});
    }
    // Each call makes and loads a new form and points form at it, so tests that load more than
    // once delete the previous form first. A failed load still returns the form, and the dialog
    // texts joined by " | " are printed to show why it failed.
    FrmLiqIvaPre& Carica() {
        form = new FrmLiqIvaPre;
        form->Carica();
        EXPECT_EQ(form->oiLoadOk, 1) << dialoghi->testi().join(" | ").toStdString();
        return *form;
    }
    // Error marking is judged by background colour alone: a box is in error when its colour equals
    // the context's glColErrore.
    bool Rosso(QWidget* w) const { return BackColor(w) == contesto->glColErrore; }
    // The first column of the first row of a query on the company database, as text.
    QString PrimoValore(const char* sql) {
        QString r;
        sqlite3_stmt* st = nullptr;
        // The raw SQLite handle of the company database is used, so what is read is what the form
        // wrote there. A query that fails to prepare or yields no row leaves r empty, and a NULL
        // first column also reads as empty.
        sqlite3_prepare_v2(fx.gestDb->DatabaseDaId(fx.idAzienda)->Handle(), sql, -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW) r = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return r;
    }

    FixtureDb fx;
    std::shared_ptr<Contesto> contesto;
    // Shared with the context, so the test scripts its answers in risposte and reads the boxes
    // shown in mostrati.
    std::shared_ptr<DialoghiScriptati> dialoghi = std::make_shared<DialoghiScriptati>();
    // Values set with ImpostaValore before Carica are what the form reads from the menu client.
    std::shared_ptr<MenuClientFinto> menu = std::make_shared<MenuClientFinto>();
    // Being a QPointer, it turns null when the form is destroyed, so the checks made on it never
    // touch a deleted object.
    QPointer<FrmLiqIvaPre> form;
};

// The proposal is the quarter before the one holding the working date. 15/03/2021 is in the first
// quarter, so the proposal goes back to 2020, number 4; 01/04/2021, the first day of the second
// quarter, proposes 2021, number 1. PropostaPeriodo is static and returns both results through its
// reference arguments.
TEST(FrmLiqIvaPreProposta, TrimestrePrecedenteLaDataDiLavoro) {
    const struct {
        QDate data;
        const char* anno;
        const char* numero;
    } casi[] = {{QDate(2021, 3, 15), "2020", "4"}, {QDate(2021, 4, 1), "2021", "1"},
                {QDate(2021, 9, 30), "2021", "2"}, {QDate(2021, 12, 31), "2021", "3"}};
    for (const auto& c : casi) {
        QString anno, numero;
        FrmLiqIvaPre::PropostaPeriodo(c.data, anno, numero);
        EXPECT_EQ(anno, c.anno) << c.data.toString().toStdString();
        EXPECT_EQ(numero, c.numero) << c.data.toString().toStdString();
    }
}

// This test gives the lower-case menu value "s" and a studio code, while the next one gives "N"
// and no code; Check[30] is ticked only here.
TEST_F(FrmLiqIvaPreTest, ProposteAlCaricamento) {
    menu->ImpostaValore("CoGe.MultiAttivita", "s");
    Studio("09876543217", QDate(100, 1, 1));  // the empty date
    FrmLiqIvaPre& f = Carica();
    EXPECT_EQ(f.txt[10]->text(), "2018");
    EXPECT_EQ(f.txt[20]->text(), "1");
    EXPECT_TRUE(f.Check[30]->isChecked());
    EXPECT_FALSE(f.Check[33]->isChecked());
    EXPECT_EQ(f.txt[80]->text(), "RSSGPP65B12F205H");
    EXPECT_EQ(f.txt[90]->text(), "01");
    EXPECT_TRUE(f.Check[110]->isChecked());
    EXPECT_EQ(f.txt[120]->text(), "09876543217");
    EXPECT_EQ(f.cob[130]->currentText(), "2 - Comunicazione predisposta da chi effettua l'invio");
    // The year-100 date of the studio row leaves the commitment date box empty, even though an
    // intermediary code is present.
    EXPECT_EQ(f.txt[140]->text(), "");
    EXPECT_TRUE(f.Check[150]->isChecked());
    EXPECT_FALSE(f.Check[160]->isChecked());
}

// Without an intermediary code, the studio's real date 20/04/2018 is not proposed, the combo has
// no choice (index -1) and Check[150] stays unticked. With a code, the same date reaches txt[140],
// as CancSulComboTogliLaScelta shows.
TEST_F(FrmLiqIvaPreTest, SenzaIncaricatoNessunImpegno) {
    menu->ImpostaValore("CoGe.MultiAttivita", "N");
    Studio("", QDate(2018, 4, 20));
    FrmLiqIvaPre& f = Carica();
    EXPECT_FALSE(f.Check[30]->isChecked());
    EXPECT_EQ(f.cob[130]->currentIndex(), -1);
    EXPECT_EQ(f.txt[140]->text(), "");
    EXPECT_FALSE(f.Check[150]->isChecked());
}

// Codes are checked on leaving the field; "No" keeps the error colour and the
// extraction refuses to start until the field is put right.
TEST_F(FrmLiqIvaPreTest, ControlliInUscitaERifiuto) {
    // Every row answers "Sì" to whatever is asked, so no box ends red: the table checks how each
    // value is rewritten (trimmed, upper-cased) and which question, if any, it raises. In field
    // 120 an all-digit value gets the partita IVA wording and one with a letter gets the tax-code
    // wording; an empty field 100 asks nothing.
    FrmLiqIvaPre& f = Carica();
    const struct {
        int campo;
        const char* scritto;
        const char* atteso;
        const char* domanda;  // "" when the value passes
    } casi[] = {
        {80, "  rssgpp65b12f205h ", "RSSGPP65B12F205H", ""},
        {80, "rssgpp65b12f205x", "RSSGPP65B12F205X", "Codice Fiscale Errato.  Lo vuoi confermare?"},
        {120, "01234567890", "01234567890", "Codice fiscale (Partita Iva) Errato. Lo vuoi confermare?"},
        {120, "0123456789A", "0123456789A", "Codice Fiscale Errato.  Lo vuoi confermare?"},
        {100, " 12345 ", "12345", "Partita Iva Errata. La vuoi confermare?"},
        {100, "", "", ""},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.scritto);
        // Cleared for each case, so the comparison sees only this case's boxes. One answer is
        // scripted because at most one question is expected.
        dialoghi->mostrati.clear();
        dialoghi->risposte = {1};  // "Sì"
        f.txt[c.campo]->setText(c.scritto);
        f.txt_LostFocus(c.campo);
        EXPECT_EQ(f.txt[c.campo]->text(), c.atteso);
        EXPECT_EQ(dialoghi->testi(), QString(c.domanda).isEmpty() ? QStringList{} : QStringList{c.domanda});
        // Buttons are checked only when a question was shown: "Sì" then "No", which is why answer
        // 1 means "Sì" and answer 2 means "No".
        if (!dialoghi->mostrati.isEmpty()) EXPECT_EQ(dialoghi->mostrati[0].bottoni, (QStringList{"Sì", "No"}));
        EXPECT_FALSE(Rosso(f.txt[c.campo]));
    }

    dialoghi->mostrati.clear();
    // Answering "No" keeps the value as typed and marks the box red.
    dialoghi->risposte = {2};  // "No"
    f.txt[100]->setText("12345");
    f.txt_LostFocus(100);
    EXPECT_TRUE(Rosso(f.txt[100]));

    dialoghi->mostrati.clear();
    // A red box stops "&Ok" before any extraction: only the general refusal is shown, and the form
    // stays loaded.
    f.ComOk_Click();
    EXPECT_EQ(dialoghi->testi(), QStringList{"Data Errata o Campo Errato"});
    EXPECT_TRUE(f.Caricata());

    // Confirmed on a second pass, the field is accepted.
    dialoghi->risposte = {1};
    // The text is still "12345", so leaving the box asks again, and "Sì" now clears the colour.
    f.txt_LostFocus(100);
    EXPECT_FALSE(Rosso(f.txt[100]));

    // A commitment date that is no date is marked by the common date check.
    f.txt[140]->setText("31/02/2018");
    f.txt_LostFocus(140);
    EXPECT_TRUE(Rosso(f.txt[140]));
    dialoghi->mostrati.clear();
    f.ComOk_Click();
    EXPECT_EQ(dialoghi->testi(), QStringList{"Data Errata o Campo Errato"});
    // A valid date typed with dashes and no leading zero, 20-4-2018, is accepted and rewritten as
    // 20/04/2018.
    f.txt[140]->setText("20-4-2018");
    f.txt_LostFocus(140);
    EXPECT_FALSE(Rosso(f.txt[140]));
    EXPECT_EQ(f.txt[140]->text(), "20/04/2018");
}

// The exceptional-events code is judged as it is typed, with the codes the
// file accepts: anything else is marked and "&Ok" refuses it.
TEST_F(FrmLiqIvaPreTest, EventiEccezionaliControllatiInUscita) {
    // No answer is scripted, because a refused code shows an information box, not a question. Text
    // is trimmed before it is judged, so " 1 " is kept as "1"; "19" fails even though it starts
    // with an accepted digit.
    FrmLiqIvaPre& f = Carica();
    const struct {
        const char* scritto;
        const char* atteso;
        bool rosso;
    } casi[] = {
        {"", "", false}, {" 1 ", "1", false}, {"9", "9", false},
        {"2", "2", true}, {"19", "19", true}, {"A", "A", true},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.scritto);
        dialoghi->mostrati.clear();
        f.txt[36]->setText(c.scritto);
        f.txt_LostFocus(36);
        EXPECT_EQ(f.txt[36]->text(), c.atteso);
        EXPECT_EQ(Rosso(f.txt[36]), c.rosso);
        EXPECT_EQ(dialoghi->testi(), c.rosso ? QStringList{"Eventi eccezionali: indicare 1 oppure 9, o lasciare vuoto."}
                                             : QStringList{});
        // Only the marked cases go on to "&Ok", which must refuse with the general message and
        // keep the form loaded.
        if (!c.rosso) continue;
        dialoghi->mostrati.clear();
        f.ComOk_Click();
        EXPECT_EQ(dialoghi->testi(), QStringList{"Data Errata o Campo Errato"});
        EXPECT_TRUE(f.Caricata());
    }
}

// Year and number: digits are rewritten as the number; anything else stays
// as typed, marked, and "&Ok" refuses it; with no year nothing is touched.
TEST_F(FrmLiqIvaPreTest, AnnoENumeroInUscita) {
    // Field 10 is the year and field 20 the number. "0219" is rewritten as 219 and "0" as empty,
    // so a zero number counts as none; "20I8", with a letter I, stays as typed and red. In the
    // last row the year is empty and "x" stays as typed, yet it is not red.
    FrmLiqIvaPre& f = Carica();
    const struct {
        const char* anno;
        int campo;
        const char* scritto;
        const char* atteso;
        bool rosso;
    } casi[] = {
        {"2018", 20, "2", "2", false},      {"2018", 20, "0", "", false},      {"2018", 20, " ", "", false},
        {"2018", 20, "a", "a", true},       {"2018", 10, "20I8", "20I8", true}, {"2018", 10, "0219", "219", false},
        {"", 20, "x", "x", false},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(std::string(c.anno) + " / " + c.scritto);
        f.txt[10]->setText(c.anno);
        // Each box is painted red before its case, so a case expecting no red shows that leaving
        // the box clears an earlier mark. This holds even in the last row, where the text itself
        // is left alone.
        ImpostaBackColor(f.txt[c.campo], contesto->glColErrore);
        f.txt[c.campo]->setText(c.scritto);
        f.txt_LostFocus(c.campo);
        EXPECT_EQ(f.txt[c.campo]->text(), c.atteso);
        EXPECT_EQ(Rosso(f.txt[c.campo]), c.rosso);
        if (!c.rosso) continue;
        dialoghi->mostrati.clear();
        f.ComOk_Click();
        EXPECT_EQ(dialoghi->testi(), QStringList{"Data Errata o Campo Errato"});
        EXPECT_TRUE(f.Caricata());
        // A valid value is put back and the mark is checked gone, so no box carries its error into
        // the next case.
        f.txt[c.campo]->setText(c.campo == 10 ? "2018" : "1");
        f.txt_LostFocus(c.campo);
        EXPECT_FALSE(Rosso(f.txt[c.campo]));
    }
}

// "&Ok" runs the extraction with the fields and closes the form when it is done.
TEST_F(FrmLiqIvaPreTest, OkEstraeEChiude) {
    // One activity, the 2018 summary row for it, and a first period owing 150: the detail row
    // written must show quarter 1 with 150.0 to pay.
    fx.Inserisci(fx.idAzienda, "DitAttivita", {{"DitAttivita", "01"}});
    fx.Inserisci(fx.idAzienda, "IvaRiep", {{"Anno", 2018}, {"DitAttivita", "01"}, {"TipoLiq", "T"}});
    fx.Inserisci(fx.idAzienda, "IvaDichPeriod",
                 {{"Anno", 2018}, {"DitAttivita", "01"}, {"Periodo", 1}, {"IvaDovutaPer", 150.0}});
    FrmLiqIvaPre& f = Carica();
    // The two boxes left unticked by loading are ticked before "&Ok"; the rows written then carry
    // FlagConferma 1 and Subfornitura "S".
    f.Check[33]->setChecked(true);
    f.Check[160]->setChecked(true);
    f.ComOk_Click();
    EXPECT_EQ(dialoghi->testi(), QStringList{"Elaborazione terminata"});
    // After a successful run the form is no longer loaded.
    EXPECT_FALSE(f.Caricata());

    // The columns are joined with || so that a single query checks three values at once.
    EXPECT_EQ(PrimoValore("SELECT CFDichiarante || '|' || FlagConferma || '|' || FirmaDichiarazione FROM LiqIvaTest "
                     "WHERE Anno = 2018 AND NumCom = 1"),
              "RSSGPP65B12F205H|1|S");
    // SQLite turns a REAL into text with its decimal, so 150 reads as "150.0".
    EXPECT_EQ(PrimoValore("SELECT Subfornitura || '|' || Trimestre || '|' || ImportoDaVersare FROM LiqIvaDett"), "S|1|150.0");
}

// Every number the extraction reads passes the one number check, the sums
// over earlier periods too: text that is no number stops the extraction,
// rolled back, naming the row and the column; a number written the Italian
// way reads as a number even where the database would sum it as 1.
TEST_F(FrmLiqIvaPreTest, OgniNumeroLettoPassaDalControllo) {
    // The opening credit is 500, and quarter 1, forced to a credit, used 100 of it through
    // CredF24; quarter 2 owes 880.
    fx.Inserisci(fx.idAzienda, "DitAttivita", {{"DitAttivita", "01"}});
    fx.Inserisci(fx.idAzienda, "IvaRiep",
                 {{"Anno", 2018}, {"DitAttivita", "01"}, {"TipoLiq", "T"}, {"CreditoInizioAnno", 500.0}});
    // Quarter 1 forced its credit, so quarter 2 takes what is left of the opening one.
    fx.Inserisci(fx.idAzienda, "IvaDichPeriod",
                 {{"Anno", 2018}, {"DitAttivita", "01"}, {"Periodo", 1}, {"IvaDichPerCamp3", "S"},
                  {"CreditIvaComp", 0.0}, {"CredF24", 100.0}, {"IvaDichPerImp14", 0.0}});
    fx.Inserisci(fx.idAzienda, "IvaDichPeriod",
                 {{"Anno", 2018}, {"DitAttivita", "01"}, {"Periodo", 2}, {"IvaDovutaPer", 880.0}, {"Interessi", 0.0}});
    // Each row turns one column into text that is no number. The message must name the period (or
    // the year and activity, for IvaRiep), the table, the column and the value.
    const struct {
        const char* nome;
        const char* aggiorna;
        const char* nota;
    } rifiutati[] = {
        {"amount to pay", "UPDATE IvaDichPeriod SET IvaDovutaPer = 'mille' WHERE Periodo = 2",
         "Il periodo 2 ha nella colonna IvaDichPeriod.IvaDovutaPer il valore \"mille\", che non è un numero"},
        {"interest", "UPDATE IvaDichPeriod SET Interessi = '4,50 euro' WHERE Periodo = 2",
         "Il periodo 2 ha nella colonna IvaDichPeriod.Interessi il valore \"4,50 euro\", che non è un numero"},
        {"credit used in an earlier period", "UPDATE IvaDichPeriod SET CredF24 = '100 euro' WHERE Periodo = 1",
         "Il periodo 1 ha nella colonna IvaDichPeriod.CredF24 il valore \"100 euro\", che non è un numero"},
        {"opening credit of the year", "UPDATE IvaRiep SET CreditoInizioAnno = 'cinquecento'",
         "Il riepilogo iva dell'anno 2018, attività 01 ha nella colonna IvaRiep.CreditoInizioAnno il valore "
         "\"cinquecento\", che non è un numero"},
    };
    FrmLiqIvaPre& f = Carica();
    // Shown so that comOk can take the real mouse clicks below, instead of a direct ComOk_Click
    // call.
    f.show();
    // Number 2 selects quarter 2: the period whose amount and interest are altered, and whose
    // computation also reads quarter 1 and the opening credit.
    f.txt[20]->setText("2");
    f.Check[33]->setChecked(true);
    f.Check[160]->setChecked(true);
    for (const auto& c : rifiutati) {
        SCOPED_TRACE(c.nome);
        // Esegui runs the update on the company database before the click, so the extraction reads
        // the altered value.
        fx.Esegui(fx.idAzienda, c.aggiorna);
        dialoghi->mostrati.clear();
        QTest::mouseClick(f.comOk, Qt::LeftButton);
        const QString testi = dialoghi->testi().join(" | ");
        EXPECT_TRUE(testi.contains(c.nota) && testi.contains("Estrazione non riuscita: nessun dato è stato modificato."))
            << testi.toStdString();
        // No detail row is left after a refusal: the whole run is undone, not just stopped.
        EXPECT_EQ(PrimoValore("SELECT COUNT(*) FROM LiqIvaDett"), "0");
        EXPECT_TRUE(f.Caricata());
        // All altered columns are put back together, whichever one this case changed, so the next
        // case fails only on its own column.
        fx.Esegui(fx.idAzienda, "UPDATE IvaDichPeriod SET IvaDovutaPer = 880.0, Interessi = 0.0 WHERE Periodo = 2;"
                                "UPDATE IvaDichPeriod SET CredF24 = 100.0 WHERE Periodo = 1;"
                                "UPDATE IvaRiep SET CreditoInizioAnno = 500.0");
    }

    // Both columns now hold "1.000,00". Read as 1000, quarter 1 used 1000 of the 500 opening
    // credit, leaving 500 − 1000 = −500 for quarter 2, and quarter 2 pays 1000. Summed by SQLite,
    // the text would count as 1 and give 499 instead.
    fx.Esegui(fx.idAzienda, "UPDATE IvaDichPeriod SET IvaDovutaPer = '1.000,00' WHERE Periodo = 2;"
                            "UPDATE IvaDichPeriod SET CredF24 = '1.000,00' WHERE Periodo = 1");
    dialoghi->mostrati.clear();
    QTest::mouseClick(f.comOk, Qt::LeftButton);
    EXPECT_EQ(dialoghi->testi(), QStringList{"Elaborazione terminata"});
    EXPECT_EQ(PrimoValore("SELECT ImportoDaVersare || '|' || CreditoAnnoPrecedente FROM LiqIvaDett"), "1000.0|-500.0");
}

// A wrong tax code typed and the form given up: one click on "&Annulla"
// closes it, whether the code is still being typed or "&Ok" has put the
// focus back in its box; asking about the code there would be no use, and
// its box would take the click.
TEST_F(FrmLiqIvaPreTest, UnClicSuAnnullaChiudeAncheConUnCodiceErrato) {
    // The test runs twice, each time with a fresh form: once with the wrong code only typed, and
    // once after "No" refused it and "&Ok" sent the focus back. Either way the single click must
    // show nothing, unload the form and write no LiqIvaTest row.
    const QString domanda = "Codice Fiscale Errato.  Lo vuoi confermare?";
    for (const bool rifiutato : {false, true}) {
        SCOPED_TRACE(rifiutato ? "refused by Ok" : "still being typed");
        FrmLiqIvaPre& f = Carica();
        DigitaNellaForm(f, f.txt[80], "rssgpp65b12f205x");
        dialoghi->mostrati.clear();
        if (rifiutato) {
            dialoghi->risposte = {2};  // "No"
            QTest::keyClick(f.txt[80], Qt::Key_Tab);
            // ASSERT ends the pass if the refused state was not reached, so the "&Annulla" checks
            // judge only that state.
            ASSERT_EQ(dialoghi->testi(), QStringList{domanda});
            ASSERT_TRUE(Rosso(f.txt[80]));
            ClicSottoUnBox(f.comOk, *dialoghi);
            ASSERT_EQ(dialoghi->testi().last(), "Data Errata o Campo Errato");
            ASSERT_EQ(f.focusWidget(), f.txt[80]);
            dialoghi->mostrati.clear();
        }
        ClicSottoUnBox(f.ComAnnulla, *dialoghi);
        EXPECT_TRUE(dialoghi->testi().isEmpty()) << dialoghi->testi().join(" | ").toStdString();
        // Unloaded is not destroyed: the form still exists after "&Annulla", and it is deleted by
        // hand so that the next pass's Carica starts clean.
        ASSERT_TRUE(form);
        EXPECT_FALSE(f.Caricata());
        EXPECT_EQ(PrimoValore("SELECT COUNT(*) FROM LiqIvaTest"), "0");
        delete form.data();
    }
}

// A tax code still being typed when "&Ok" is clicked: the code's question
// comes first, and "Sì" to it lets that one click run the extraction; "No"
// keeps the form open on the code.
TEST_F(FrmLiqIvaPreTest, UnClicSuOkDopoLaDomandaSulCodice) {
    // Same rows as OkEstraeEChiude, so that a run that goes ahead has one quarter to extract.
    fx.Inserisci(fx.idAzienda, "DitAttivita", {{"DitAttivita", "01"}});
    fx.Inserisci(fx.idAzienda, "IvaRiep", {{"Anno", 2018}, {"DitAttivita", "01"}, {"TipoLiq", "T"}});
    fx.Inserisci(fx.idAzienda, "IvaDichPeriod",
                 {{"Anno", 2018}, {"DitAttivita", "01"}, {"Periodo", 1}, {"IvaDovutaPer", 150.0}});
    const QString domanda = "Codice Fiscale Errato.  Lo vuoi confermare?";
    const struct {
        const char* nome;
        int risposta;
        QStringList testi;
        bool chiusa;
        const char* cfDichiarante;
    } casi[] = {
        {"Sì", 1, {domanda, "Elaborazione terminata"}, true, "RSSGPP65B12F205X"},
        {"No", 2, {domanda, "Data Errata o Campo Errato"}, false, ""},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.nome);
        // Rows of the earlier pass are removed, so an empty CFDichiarante after "No" means that no
        // row was written.
        fx.Esegui(fx.idAzienda, "DELETE FROM LiqIvaDett; DELETE FROM LiqIvaTest");
        FrmLiqIvaPre& f = Carica();
        DigitaNellaForm(f, f.txt[80], "rssgpp65b12f205x");
        dialoghi->mostrati.clear();
        dialoghi->risposte = {c.risposta};
        // The code's question is raised within this one click. With "Sì" the extraction runs and
        // the code is written upper-cased; with "No" the general refusal follows and nothing is
        // written.
        ClicSottoUnBox(f.comOk, *dialoghi);
        EXPECT_EQ(dialoghi->testi(), c.testi);
        EXPECT_EQ(f.Caricata(), !c.chiusa);
        EXPECT_EQ(PrimoValore("SELECT CFDichiarante FROM LiqIvaTest WHERE Anno = 2018 AND NumCom = 1"), c.cfDichiarante);
        if (!c.chiusa) {
            EXPECT_EQ(f.focusWidget(), f.txt[80]);
            EXPECT_TRUE(Rosso(f.txt[80]));
        }
        // Each pass makes its own form, so the form is deleted here if it still exists; after "Sì"
        // it is unloaded but not yet destroyed.
        if (form) delete form.data();
    }
}

TEST_F(FrmLiqIvaPreTest, CancSulComboTogliLaScelta) {
    // With a studio code and a date, the combo loads at index 2 and the date as 20/04/2018.
    Studio("09876543217", QDate(2018, 4, 20));
    FrmLiqIvaPre& f = Carica();
    f.show();
    // The form is shown and made active, and events are processed, so the combo truly holds focus
    // when the key arrives; the assertion makes sure of it before any key is sent.
    QApplication::setActiveWindow(&f);
    f.cob[130]->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(f.focusWidget(), f.cob[130]);
    // 46 is the key the test calls Canc; the second argument is the shift state, 1 meaning Shift.
    int tasto = 46;
    f.Form_KeyDown(tasto, 1);  // Shift+Canc: nothing
    EXPECT_EQ(f.cob[130]->currentIndex(), 2);
    // Set again so that the second call receives 46, whatever the first call left in the variable.
    tasto = 46;
    f.Form_KeyDown(tasto, 0);
    EXPECT_EQ(f.cob[130]->currentIndex(), -1);
    // Clearing the combo's choice leaves the commitment date as it was.
    EXPECT_EQ(f.txt[140]->text(), "20/04/2018");
}

}  // namespace
