/*
 * Tests the list of invoice-data headers opened from the header form: its filters, columns and
 * source fields, its row order on both database engines, its column widths on lists of tens of
 * thousands of rows, and what selecting, resetting and reopening do to the header and to the
 * list's own fields. Each test seeds DatiFatTest through the fixture, opens the list with Apri,
 * issues commands by name or through the toolbar, and reads the grid model back. Tests built on
 * SuMotori run once per engine from ValoriMotori. Dialog answers are scripted in advance through
 * dialoghi->risposte.
 */
#include "AmbienteDatiFat.h"

#include "support/Clic.h"
#include "support/RiapriLista.h"
#include "support/Motori.h"

#include "invoicedata/gestione/FrmDatiFatTestLis.h"

#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QStyleOptionViewItem>
#include <QTableView>

namespace {

// The list opened from the header's "Lista".
class frmDatiFatTestLisTest : public AmbienteDatiFat {
public:
    using AmbienteDatiFat::AmbienteDatiFat;
    // Loads the header form, issues its "Lista" command and takes the list form it opened. The
    // failure message carries every dialog text shown so far, so a refusal by the form explains
    // itself.
    frmDatiFatTestLis& Apri() {
        frmDatiFatGest& t = Carica();
        t.ButtonComando("Lista");
        auto* l = qobject_cast<frmDatiFatTestLis*>(t.ListaForm());
        EXPECT_TRUE(l && l->Caricata()) << dialoghi->testi().join(" | ").toStdString();
        return *l;
    }
    // Gives the NumReg column of every model row in display order, joined by single spaces. An
    // empty list gives "", as the "document type" case expects.
    QString Registrazioni(frmDatiFatTestLis& l) {
        QStringList t;
        const ModelloGriglia& m = l.Lista().Modello();
        for (int r = 0; r < m.rowCount(); ++r) t << m.TestoCella(r, m.IndiceColonna("NumReg"));
        return t.join(' ');
    }
};

TEST_F(frmDatiFatTestLisTest, SelezioniEColonne) {
    Testata({.numReg = 10, .righe = 0});
    Riga({.numReg = 10}, 1, "N4");
    Riga({.numReg = 10}, 2, "N4");
    Testata({.numReg = 11, .tipo = "R"});
    Testata({.numReg = 12, .numCanc = 1, .stato = "E", .numInv = 1, .progr = 3, .nomeFile = "DF001"});
    Testata({.annoCom = 2017, .numReg = 13});
    // Gives registration 11 its own account, so that the two account cases below separate it from
    // 10 and 12.
    fx.Esegui(fx.idAzienda, "UPDATE DatiFatTest SET ContoPartita = '000099' WHERE NumReg = 11");
    frmDatiFatTestLis& l = Apri();
    // The year field opens on 2018, so registration 13 of 2017 is left out unless the year is
    // cleared.
    EXPECT_EQ(l.txt[10]->text(), "2018");

    // Each case maps field indexes to typed texts and gives the registrations expected, in the
    // order Registrazioni reads them.
    const struct Caso {
        const char* nome;
        QMap<int, QString> campi;
        const char* attese;
    } casi[] = {
        {.nome = "default year", .campi = {}, .attese = "10 11 12"},
        {.nome = "no selection at all", .campi = {{10, ""}}, .attese = "13 10 11 12"},
        {.nome = "received", .campi = {{30, "R"}}, .attese = "11"},
        {.nome = "cancelled singly", .campi = {{40, "E"}}, .attese = "12"},
        {.nome = "account without separators", .campi = {{50, "0401000099"}}, .attese = "11"},
        {.nome = "account with separators", .campi = {{50, "04-01-000012"}}, .attese = "10 12"},
        {.nome = "nature: a header once for two lines", .campi = {{70, "N4"}}, .attese = "10"},
        {.nome = "document type", .campi = {{60, "TD04"}}, .attese = ""},
    };
    // Every case starts from the same fields: the filters are emptied and the year is set back to
    // 2018 before the case's own texts go in. The "no selection at all" case then overrides the
    // year with "".
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        for (int i : {20, 30, 40, 50, 60, 70}) l.txt[i]->clear();
        l.txt[10]->setText("2018");
        for (auto it = c.campi.begin(); it != c.campi.end(); ++it) l.txt[it.key()]->setText(it.value());
        l.ButtonComando("Ricerca");
        EXPECT_EQ(Registrazioni(l), c.attese);
    }

    // With the year and every filter empty, the query must carry no condition at all.
    l.txt[10]->clear();
    for (int i : {30, 40, 50, 60, 70}) l.txt[i]->clear();
    l.ButtonComando("Ricerca");
    EXPECT_FALSE(l.osSql().contains(" where ")) << "no selection, no condition";
    const ModelloGriglia& m = l.Lista().Modello();
    EXPECT_EQ(m.Colonne().mid(0, 16),
              (QStringList{"AnnoCom", "NumCom", "Tipo", "Invio", "Progr", "AnnoReg", "NumReg", "Clie_Forn", "TipoDocumento",
                           "DataReg", "DataDoc", "NumDoc", "Stato", "Canc", "ImportoTotale", "NomeFile"}));
    // The unfiltered order is "13 10 11 12", so index 3 is registration 12.
    const int riga = 3;  // 2018, registration 12
    EXPECT_EQ(m.TestoCella(riga, m.IndiceColonna("Clie_Forn")), "04-01-000012");
    EXPECT_EQ(m.TestoCella(riga, m.IndiceColonna("ImportoTotale")), "1.220,00");
    EXPECT_EQ(m.Titolo(15), "BaseNome");
    // VerificaColonne requires at least this width divided by 15, that is 1100 / 15 = 73 pixels.
    EXPECT_EQ(m.Larghezza(m.IndiceColonna("Clie_Forn")), 1100);
    // Column 16 follows the 16 columns checked above and is not shown.
    EXPECT_TRUE(l.dbgRiga->isColumnHidden(16));
    // The shown account column maps back to the concatenation of its three parts, so searching on
    // it works on the whole account; a plain column maps to its own field.
    EXPECT_EQ(l.ColToSourceField(7), "DatiFatTest.GruppoPartita || '-' || DatiFatTest.MastroPartita || '-' || DatiFatTest.ContoPartita");
    EXPECT_EQ(l.ColToSourceField(2), "DatiFatTest.Tipo");
}

using frmDatiFatTestLisMotori = SuMotori<frmDatiFatTestLisTest>;

// Within a communication the rows follow the whole key, on a file as on the
// server, whatever order they were written in.
TEST_P(frmDatiFatTestLisMotori, OrdineDellaChiaveIntera) {
    // The headers are written out of key order and include a received and a cancelled one sharing
    // registration 2.
    Testata({.numReg = 3, .tipo = "R"});
    Testata({.numReg = 2, .tipo = "R"});
    Testata({.numReg = 2, .numCanc = 1, .stato = "E"});
    Testata({.numReg = 2});
    Testata({.numReg = 1});
    Testata({.annoReg = 2017, .numReg = 9});
    frmDatiFatTestLis& l = Apri();
    l.txt[10]->clear();  // every year: no condition for the engine to walk the key by
    CliccaComando(l.tolComlin_, "Ricerca");
    const ModelloGriglia& m = l.Lista().Modello();
    QStringList righe;
    for (int r = 0; r < m.rowCount(); ++r)
        righe << m.TestoCella(r, m.IndiceColonna("AnnoReg")) + "/" + m.TestoCella(r, m.IndiceColonna("NumReg")) +
                     m.TestoCella(r, m.IndiceColonna("Tipo")) + m.TestoCella(r, m.IndiceColonna("Canc"));
    // The rows go by year, then registration, then cancellation number, then kind: 2E0 and 2R0
    // come before 2E1 even though 2E1 was written first.
    EXPECT_EQ(righe.join(' ').toStdString(), "2017/9E0 2018/1E0 2018/2E0 2018/2R0 2018/2E1 2018/3R0");
}

INSTANTIATE_TEST_SUITE_P(Motori, frmDatiFatTestLisMotori, ValoriMotori(), NomeMotore);

// A list of tens of thousands of rows: 20 000 headers of 2018 and 2 000 of
// 2017, alike but for two of 2018 far from both ends, whose document number
// and (negative) amount are the widest texts of their columns.
class ListaGrande : public frmDatiFatTestLisTest {
public:
    using frmDatiFatTestLisTest::frmDatiFatTestLisTest;
    // Thirty 'W's, wider than any other document number in the seeded rows.
    static inline const QString kNumDocLargo = QString(30, QLatin1Char('W'));
    void SetUp() override {
        // The base SetUp runs first, because the inserts below need the fixture's company
        // database.
        frmDatiFatTestLisTest::SetUp();
        Righe(2018, 20000);
        Righe(2017, 2000);
        // Registration 10000 of 2018 lies far from both ends of the 20 000 rows.
        fx.Esegui(fx.idAzienda, "UPDATE DatiFatTest SET NumDoc = '" + kNumDocLargo + "' WHERE AnnoCom = 2018 AND NumReg = 10000");
        fx.Esegui(fx.idAzienda, "UPDATE DatiFatTest SET ImportoTotale = -987654321.5 WHERE AnnoCom = 2018 AND NumReg = 10001");
    }
    // The recursive query numbers 1..quante and inserts one header per number. Registration i has
    // amount 1220.5 * i, so in 2018 the amounts run from 1220.5 to 24 410 000, all narrower than
    // the negative amount set in SetUp.
    void Righe(int anno, int quante) {
        fx.Esegui(fx.idAzienda,
                  QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
                                 "INSERT INTO DatiFatTest (AnnoCom, NumCom, AnnoReg, NumReg, NumCanc, Tipo, Stato, NumInv, Progr,"
                                 " GruppoPartita, MastroPartita, ContoPartita, TipoDocumento, NumDoc, ImportoTotale, BollaDoganale) "
                                 "SELECT %1, 1, %1, i, 0, 'E', 'N', 0, 0, '04', '01', '000012', 'TD01', '12/A', 1220.5 * i, 'N' FROM n")
                      .arg(anno)
                      .arg(quante));
    }
    // Each shown column holds its heading whole, is never narrower than the
    // screen's own width for it, and shows the first rows' cells whole.
    static void VerificaColonne(const QTableView& g, const ModelloGriglia& m) {
        // The style option is built from the grid's font and widget, so the delegate's size hint
        // measures the text as the grid draws it.
        QStyleOptionViewItem opzione;
        opzione.initFrom(&g);
        opzione.font = g.font();
        opzione.fontMetrics = g.fontMetrics();
        opzione.widget = &g;
        for (int c = 0; c < m.columnCount(); ++c) {
            if (g.isColumnHidden(c)) continue;
            SCOPED_TRACE(m.Titolo(c).toStdString());
            EXPECT_GE(g.columnWidth(c), g.horizontalHeader()->sectionSizeHint(c));
            // Larghezza's value divided by 15 is the least width allowed for the column.
            EXPECT_GE(g.columnWidth(c), m.Larghezza(c) / 15);
            // Only the first 50 rows are checked cell by cell; the far rows are checked by the
            // test itself.
            for (int r = 0; r < 50; ++r) {
                const QModelIndex cella = m.index(r, c);
                // The cell's hint plus one pixel must fit. ASSERT ends this call at the first cell
                // that does not, instead of reporting every remaining row.
                ASSERT_LE(g.itemDelegateForIndex(cella)->sizeHint(opzione, cella).width() + 1, g.columnWidth(c)) << "row " << r;
            }
        }
    }
};

using ListaGrandeMotori = SuMotori<ListaGrande>;

TEST_P(ListaGrandeMotori, IntestazioniIntereELarghezzeDelloSchermo) {
    frmDatiFatTestLis& l = Apri();
    const ModelloGriglia& m = l.Lista().Modello();
    // The default year 2018 selects exactly the 20 000 headers of that year.
    ASSERT_EQ(m.rowCount(), 20000);
    // The widths are checked as the list opens and again after "Aggiorna", so measuring again on
    // reload is covered as well.
    for (const char* comando : {"opening", "Aggiorna"}) {
        SCOPED_TRACE(comando);
        if (QLatin1String(comando) != QLatin1String("opening")) CliccaComando(l.tolComlin_, QString::fromLatin1(comando));
        VerificaColonne(*l.dbgRiga, m);
        // A row far from both ends and from the screen, outside the sample,
        // holding a column's widest text decides that column all the same.
        EXPECT_GE(l.dbgRiga->columnWidth(m.IndiceColonna("NumDoc")), l.dbgRiga->fontMetrics().horizontalAdvance(kNumDocLargo));
        const int importo = m.IndiceColonna("ImportoTotale");
        // Rows follow the registration from 1, so row 10000 is registration 10001, the one whose
        // amount SetUp made negative.
        EXPECT_EQ(m.TestoCella(10000, importo), "-987.654.321,50");
        EXPECT_GE(l.dbgRiga->columnWidth(importo), l.dbgRiga->fontMetrics().horizontalAdvance(m.TestoCella(10000, importo)));
    }
}

// Opening and "Aggiorna" read as many cell texts on 20 000 rows as on 2 000:
// fewer than one a row.
TEST_P(ListaGrandeMotori, LaMisuraLeggeUnNumeroFissoDiCelle) {
    frmDatiFatTestLis& l = Apri();
    const ModelloGriglia& m = l.Lista().Modello();
    // Types the year, runs the command and returns how many cell texts the model read while it
    // ran, after checking the row count.
    auto letture = [&](const char* anno, const char* comando, int righe) {
        DigitaSopra(l.txt[10], QString::fromLatin1(anno));
        const qint64 prima = m.TestiLetti();
        CliccaComando(l.tolComlin_, QString::fromLatin1(comando));
        EXPECT_EQ(m.rowCount(), righe) << anno << " " << comando;
        return m.TestiLetti() - prima;
    };
    const qint64 venti = letture("2018", "Ricerca", 20000);
    const qint64 aggiorna = letture("2018", "Aggiorna", 20000);
    const qint64 due = letture("2017", "Ricerca", 2000);
    EXPECT_GT(venti, 0) << "the widths are measured at every load";
    // Fewer reads than rows means the widths come from a sample, not from every row.
    EXPECT_LT(venti, 20000);
    EXPECT_EQ(aggiorna, venti);
    // 2 000 rows cost as many reads as 20 000 rows, so the cost of measuring does not grow with
    // the list.
    EXPECT_EQ(due, venti);
}

INSTANTIATE_TEST_SUITE_P(Motori, ListaGrandeMotori, ValoriMotori(), NomeMotore);

TEST_F(frmDatiFatTestLisTest, LaRigaSceltaTornaAllaTestata) {
    Testata({.numReg = 12, .numCanc = 1, .stato = "E", .numInv = 1, .progr = 3, .nomeFile = "DF001"});
    frmDatiFatTestLis& l = Apri();
    l.ButtonComando("Ricerca");
    ASSERT_EQ(l.Lista().Modello().rowCount(), 1);
    // "Seleziona" returns the chosen row to the header form, which must then show it.
    l.ButtonComando("Seleziona");
    EXPECT_EQ(form->Pagina().LeggiStato(), ComPag::Mostrata) << dialoghi->testi().join(" | ").toStdString();
    // The header shows registration 12, cancellation 1 and state E, hence "121E".
    EXPECT_EQ(form->txt[40]->text() + form->txt[50]->text() + form->txt[70]->text(), "121E");
}

TEST_F(frmDatiFatTestLisTest, OpzioniEConto) {
    frmDatiFatTestLis& l = Apri();
    // The second kind option writes "R" into the kind field.
    l.OptTipoFat[1]->click();
    EXPECT_EQ(l.txt[30]->text(), "R");
    // With the kind at "R", key 113 on the account field opens the help list once, on the
    // suppliers.
    int tasto = 113;
    l.txt_KeyUp(50, tasto, 0);
    ASSERT_EQ(aiuti->chiamateLista.size(), 1);
    EXPECT_EQ(aiuti->chiamateLista.last().tipo->testo(), "2") << "received: the suppliers";
    // Key 46 on the kind options clears both the field and the ticked option.
    l.Opt_KeyDown(l.OptTipoFat, 30, 46);
    EXPECT_EQ(l.txt[30]->text(), "");
    EXPECT_FALSE(l.OptTipoFat[1]->isChecked());
    // Key 115 opens no new help list: the last call is still the one made with key 113 and kind
    // "2".
    tasto = 115;
    l.txt_KeyUp(50, tasto, 0);
    EXPECT_EQ(aiuti->chiamateLista.last().tipo->testo(), "2");
    EXPECT_EQ(aiuti->chiamateLista.last().keyCode, 113);
    // With no kind chosen, key 113 lists accounts of kind "3".
    tasto = 113;
    l.txt_KeyUp(50, tasto, 0);
    EXPECT_EQ(aiuti->chiamateLista.last().tipo->testo(), "3");

    l.txt[50]->setText("0401000012");
    // Leaving the field puts the separators into the account and shows its name; entering it again
    // strips them, for editing.
    l.txt_LostFocus(50);
    EXPECT_EQ(l.txt[50]->text(), "04-01-000012");
    EXPECT_EQ(l.Lab[50]->text(), "Bianchi S.p.A.");
    l.txt_GotFocus(50);
    EXPECT_EQ(l.txt[50]->text(), "0401000012");
    l.txt[50]->setText("04-01");
    // An incomplete account is marked red instead of being formatted.
    l.txt_LostFocus(50);
    EXPECT_TRUE(Rosso(l.txt[50]));
    l.txt[70]->setText("N4");
    l.txt_LostFocus(70);
    EXPECT_EQ(l.Lab[70]->text(), "Esenti");
}


TEST_F(frmDatiFatTestLisTest, SelezionaChiedePrimaDiSostituireLeModificheDellaTestata) {
    Testata({.numReg = 10});
    Testata({.numReg = 12});
    frmDatiFatTestLis& l = Apri();
    CliccaComando(l.tolComlin_, "Ricerca");
    ASSERT_EQ(l.Lista().Modello().rowCount(), 2);
    CliccaComando(l.tolComlin_, "Seleziona");
    ASSERT_EQ(form->txt[40]->text(), "10");

    // The header stays usable while the list is open: a change typed there.
    form->txt[120]->setFocus();
    form->txt[120]->selectAll();
    // Replaces the document number in the header without saving it, while the list stays open.
    QTest::keyClicks(form->txt[120], "99/B");
    l.dbgRiga->setFocus();
    // Moves the list onto registration 12, so that "Seleziona" would replace the header being
    // edited.
    QTest::keyClick(l.dbgRiga, Qt::Key_Down);
    // Answer 3 cancels, so the header keeps both its registration and the unsaved change.
    dialoghi->risposte = {3};  // "&Annulla"
    CliccaComando(l.tolComlin_, "Seleziona");
    EXPECT_EQ(dialoghi->testi().value(0), "Dati in variazione. Salvare le modifiche?");
    EXPECT_EQ(form->txt[40]->text(), "10");
    EXPECT_EQ(form->txt[120]->text(), "99/B") << "the change is kept";

    // Answer 1 saves registration 10 first, then loads 12; the database proves the save.
    dialoghi->risposte = {1};  // "&Sì": saved, then the row chosen is shown
    CliccaComando(l.tolComlin_, "Seleziona");
    EXPECT_EQ(form->txt[40]->text(), "12");
    EXPECT_EQ(Valori("SELECT NumDoc FROM DatiFatTest WHERE NumReg = 10"), "99/B");
}

// A list closed and opened again from its header starts as first loaded:
// the company once in its caption (the print's heading and the e-mail
// title are the caption), no kind or state ticked over a list that no
// longer filters them, no description, an empty search box.
TEST_F(frmDatiFatTestLisTest, RiapertaRipartedaiValoriIniziali) {
    Testata({.numReg = 10});
    Testata({.numReg = 11, .tipo = "R"});
    frmDatiFatTestLis& l = Apri();
    // The expected caption holds the company's description once.
    const QString titolo = "Lista Testate Comunicazione Dati Fatture - " + contesto->gsDescDitta;
    // The second pass reopens a list that was already reopened once, so the reset must hold every
    // time.
    for (int volta = 1; volta <= 2; ++volta) {
        SCOPED_TRACE(volta);
        // The click lands 6 pixels in, on the button's indicator, half way down.
        QTest::mouseClick(l.OptTipoFat[1], Qt::LeftButton, {}, QPoint(6, l.OptTipoFat[1]->height() / 2));
        QTest::mouseClick(l.OptStato[0], Qt::LeftButton, {}, QPoint(6, l.OptStato[0]->height() / 2));
        DigitaSopra(l.txt[70], "N4");
        l.txt_LostFocus(70);
        ASSERT_EQ(l.Lab[70]->text(), "Esenti");
        DigitaSopra(l.txtCerca, "11");
        CliccaComando(l.tolComlin_, "Ricerca");
        RiapriLista(l, form->tolComPag_, titolo);
        // A fatal failure inside RiapriLista ends the test here instead of going on with a list in
        // an unknown state.
        if (HasFatalFailure()) return;
        for (QRadioButton* o : {l.OptTipoFat[0], l.OptTipoFat[1], l.OptStato[0], l.OptStato[1], l.OptStato[2]})
            EXPECT_FALSE(o->isChecked()) << o->text().toStdString();
        EXPECT_EQ(l.txt[30]->text() + l.txt[40]->text() + l.txt[70]->text(), "");
        EXPECT_EQ(l.Lab[70]->text(), "");
        EXPECT_EQ(l.txtCerca->text(), "");
        EXPECT_EQ(Registrazioni(l), "10 11") << "both kinds, as the options show";
    }
}

TEST_F(frmDatiFatTestLisTest, AzzeraSelezioniSvuotaOpzioniEDescrizioni) {
    frmDatiFatTestLis& l = Apri();
    QTest::mouseClick(l.OptTipoFat[1], Qt::LeftButton);
    QTest::mouseClick(l.OptStato[2], Qt::LeftButton);
    l.txt[70]->setText("N4");
    l.txt_LostFocus(70);
    ASSERT_EQ(l.Lab[70]->text(), "Esenti");
    // "AzzSel" empties the kind, state and nature fields, their options and the nature's
    // description.
    CliccaComando(l.tolComlin_, "AzzSel");
    EXPECT_EQ(l.txt[30]->text() + l.txt[40]->text() + l.txt[70]->text(), "");
    for (QRadioButton* o : {l.OptTipoFat[0], l.OptTipoFat[1], l.OptStato[0], l.OptStato[1], l.OptStato[2]}) EXPECT_FALSE(o->isChecked());
    EXPECT_EQ(l.Lab[70]->text(), "");
    EXPECT_EQ(l.txt[10]->text(), "2018") << "the default year comes back";
}

}  // namespace
