// The invoice-data report on the recording back end: heading, columns,
// document and VAT lines, counterparty subtotals with their notes, "Totale";
// and the same report rendered to PDF.
#include "../file/supporto_datifat.h"

#include "components/stampa/OpzSta.h"
#include "components/stampa/Stampa.h"
#include "print/lavoro/LavoroStampa.h"
#include "components/stampa/RetroPittore.h"
#include "components/stampa/RetroStampa.h"
#include "components/core/ErroreRun.h"
#include "support/AppTest.h"

using namespace datifat;

namespace {

// A device whose end fails, as a printer gone or a full disk under a PDF.
class RetroCheFallisce : public RetroGrafico {
public:
    // Every drawing call is swallowed, so the report runs through all its pages unhindered and the
    // failure can only come from Fine.
    void Avvia(const QSizeF&) override {}
    void IniziaPagina(int) override {}
    void Testo(const QRectF&, const QString&, const FontStd&, const QString&) override {}
    void Immagine(const QImage&, const QRectF&) override {}
    // Counts each closed page, so Pagine reports how many pages the report produced before Fine
    // throws.
    void FinePagina(int) override { ++pagine_; }
    // Throws only once every page is done, so the failure falls after the file is written and its
    // marks committed; the test then expects code 3026 at the start of the only message.
    void Fine() override { throw ErroreRun(3026, QStringLiteral("Spazio su disco esaurito"), QStringLiteral("Stampa")); }
    int Pagine() const override { return pagine_; }

private:
    int pagine_ = 0;
};

// Each test starts from a fresh AmbienteDatiFat that prints through the printer route without
// extracting the file; tests that need the file switch obEstrFile on themselves.
class StampaDatiFatTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppTest();
        a = std::make_unique<AmbienteDatiFat>();
        // Keeps the ini file inside the test database's folder.
        a->contesto->gsFileIni = a->db.Cartella() + QStringLiteral("/qorwin.ini");
        a->st.ogOpzSta = std::make_shared<OpzSta>();
        a->st.ogOpzSta->oiStaVid = OpzSta::Stampante;
        // Printing on, file extraction off: the default run only produces the report, which is why
        // the first test finds no file in the folder.
        a->st.obStampa = true;
        a->st.obEstrFile = false;
    }
    void TearDown() override {
        // The environment is released before the global context is cleared, the reverse of the
        // order SetUp builds them in.
        a.reset();
        ImpostaContesto(nullptr);
    }
    // Two clients: the first with a credit note and a split-payment invoice
    // of three lines, the second with a deferred line.
    void DueClienti(const QString& tipo = QStringLiteral("E")) {
        a->Conto(conto(QStringLiteral("000001"), QStringLiteral("ALFA SRL")));
        // BETA is a person (StatoGiurid F) with no VAT number, so the report names it "Rossi **
        // Mario" and shows the tax code in its place.
        a->Conto(unisci(conto(QStringLiteral("000002"), QStringLiteral("BETA")),
                        {{"StatoGiurid", "F"}, {"PartIva", ""}, {"CodFisc", "RSSMRA80A01H501U"}, {"Cognome", "Rossi"},
                         {"Nome", "Mario"}}));
        // A TD04 credit note: the report prints its amounts negated, -100,00, -82,00 and -18,00.
        a->Registrazione(testata(tipo, 1, QStringLiteral("000001"),
                                 {{"TipoDocumento", "TD04"}, {"ImportoTotale", 100.0}, {"DataDoc", QDate(2017, 3, 1)}}),
                         {riga(tipo, 1, 1, {{"ImponibileImporto", 82.0}, {"Imposta", 18.0}})});
        // Two split-payment lines (S) and one immediate (I): the split note sums 110 + 66 =
        // 176,00.
        a->Registrazione(testata(tipo, 2, QStringLiteral("000001"), {{"ImportoTotale", 1220.0}, {"DataDoc", QDate(2017, 3, 2)}}),
                         {riga(tipo, 2, 1, {{"ImponibileImporto", 500.0}, {"Imposta", 110.0}, {"EsigibilitaIva", "S"}}),
                          riga(tipo, 2, 2, {{"ImponibileImporto", 300.0}, {"Imposta", 66.0}, {"EsigibilitaIva", "S"}}),
                          riga(tipo, 2, 3, {{"ImponibileImporto", 200.0}, {"Imposta", 44.0}, {"EsigibilitaIva", "I"}})});
        // A deferred line (D) at rate 10, giving the note "diff.: 10,00".
        a->Registrazione(testata(tipo, 3, QStringLiteral("000002"), {{"ImportoTotale", 110.0}, {"DataDoc", QDate(2017, 3, 3)}}),
                         {riga(tipo, 3, 1, {{"ImponibileImporto", 100.0}, {"Imposta", 10.0}, {"Aliquota", 10.0},
                                            {"EsigibilitaIva", "D"}})});
    }
    // The texts printed between two of them (inclusive), in order.
    QStringList Testi(const RegistroInstallato& r) { return r.registro->Testi(); }

    std::unique_ptr<AmbienteDatiFat> a;
};

TEST_F(StampaDatiFatTest, ByCounterpartyWithSubtotalsNotesSignsAndTotal) {
    // Installed before the run, so it records every text printed while it lives.
    RegistroInstallato registro;
    DueClienti();
    a->st.AvviaStampa();
    EXPECT_EQ(0, a->st.oiErrore);
    // The first subtotal is -100 + 1220 = 1.120,00, taxable -82 + 500 + 300 + 200 = 918,00, tax
    // -18 + 110 + 66 + 44 = 202,00; adding the second client's 110, 100 and 10 gives the grand
    // total 1.230,00, 1.018,00, 212,00.
    const QStringList t = registro->Testi();
    const QStringList attesi = {
        // heading
        "CLIENTI - Anno: 2017 Num.Com.: 2", "Progr.", "TD", "Data Doc.", "Num. Doc.", "Tot. da pagare", "Imponibile",
        "Imposta", "Aliq.", "Natura", "Esigib.",
        // first counterparty
        "04-10-000001", "0001 ALFA SRL", "01234567897",
        "1", "TD04", "01/03/2017", "1/A", "-100,00", "-82,00", "-18,00", "22", "", "I",
        "2", "TD01", "02/03/2017", "2/A", "1.220,00", "500,00", "110,00", "22", "", "S",
        "300,00", "66,00", "22", "", "S",
        "200,00", "44,00", "22", "", "I",
        "(di cui split: 176,00)", "Tot. 04-10-000001", "1.120,00", "918,00", "202,00",
        // second counterparty: a person with a tax code
        "04-10-000002", "0002 Rossi ** Mario", "RSSMRA80A01H501U",
        "3", "TD01", "03/03/2017", "3/A", "110,00", "100,00", "10,00", "10", "", "D",
        "(di cui diff.: 10,00)", "Tot. 04-10-000002", "110,00", "100,00", "10,00",
        "(di cui split: 176,00, diff.: 10,00)", "Totale", "1.230,00", "1.018,00", "212,00"};
    // Texts before the heading are not compared; the expected list runs from the heading to the
    // end.
    const qsizetype inizio = t.indexOf(QStringLiteral("CLIENTI - Anno: 2017 Num.Com.: 2"));
    ASSERT_GE(inizio, 0) << t.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(attesi, t.mid(inizio)) << t.mid(inizio).join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(1, registro->DiTipo(QStringLiteral("FineStampa")).size());
    // No file, since this run extracts none.
    EXPECT_TRUE(a->FileInCartella().isEmpty());
    EXPECT_EQ(0, a->contesto->giStaAtt);
}

// The page header names the company printed: a person by surname and first
// name, never the menu's current company, which in a range is another client.
TEST_F(StampaDatiFatTest, TheHeaderNamesTheCompanyPrinted) {
    // The menu's company name is the fallback the third case expects when the printed company has
    // neither a business name nor a surname and first name.
    a->menu->ImpostaValore(QStringLiteral("ditta.ragsoc"), QStringLiteral("Rossi Forniture S.r.l."));
    const struct {
        const char* nome;
        const char* statoGiurid;
        QString ragSoc, cognome, nomeDitta, ditta;
    } casi[] = {
        {"a company", "G", "Ditta di prova srl", "", "", "Ditta: Ditta di prova srl"},
        {"a person", "F", "", "Verdi", "Anna", "Ditta: Verdi Anna"},
        {"nothing of its own: the menu's", "F", "", "", "", "Ditta: Rossi Forniture S.r.l."},
    };
    DueClienti();
    for (const auto& k : casi) {
        SCOPED_TRACE(k.nome);
        RegistroInstallato registro;
        a->st.osStatoGiurid = QString::fromLatin1(k.statoGiurid);
        a->st.osDittaRagSoc = k.ragSoc;
        a->st.osCognome = k.cognome;
        a->st.osNome = k.nomeDitta;
        a->st.AvviaStampa();
        EXPECT_EQ(0, a->st.oiErrore);
        // Only the first "Ditta: " text is checked, the header of the first page.
        const QStringList ditta = registro->Testi().filter(QStringLiteral("Ditta: "));
        ASSERT_FALSE(ditta.isEmpty()) << registro->Testi().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(ditta.first(), k.ditta);
    }
}

TEST_F(StampaDatiFatTest, SuppliersByDateHaveTheCounterpartyColumnAndOnlyTheTotal) {
    RegistroInstallato registro;
    DueClienti(QStringLiteral("R"));
    // Suppliers, ordered by date, print type 2, identifier 0: the heading carries "Identificativo:
    // 0" and a counterparty column appears.
    a->st.osCosaEstr = QStringLiteral("R");
    a->st.oiOrdin = 1;
    a->st.oiTipoSta = 2;
    a->st.oiIdentif = 0;
    a->st.AvviaStampa();
    const QStringList t = registro->Testi();
    EXPECT_TRUE(t.contains(QStringLiteral("FORNITORI - Anno: 2017 Num.Com.: 2 Identificativo: 0")));
    const qsizetype h = t.indexOf(QStringLiteral("Progr."));
    ASSERT_GE(h, 0);
    EXPECT_EQ((QStringList{"Progr.", "Fornitore", "TD", "Data Doc.", "Num. Doc.", "Data Reg.", "Tot. da pagare"}),
              t.mid(h, 7));
    EXPECT_TRUE(t.contains(QStringLiteral("04-10-000002 BETA")));
    // A registration date, distinct from the document dates 1 to 3 March set in DueClienti.
    EXPECT_TRUE(t.contains(QStringLiteral("06/03/2017")));
    // Ordered by date there are no per-counterparty subtotals, only the grand total.
    EXPECT_FALSE(t.join(QLatin1Char('|')).contains(QStringLiteral("Tot. 04")));
    // "Totale" is followed by its three amounts and preceded by the notes for the whole run.
    EXPECT_EQ(QStringLiteral("Totale"), t.at(t.size() - 4));
    EXPECT_EQ(QStringLiteral("(di cui split: 176,00, diff.: 10,00)"), t.at(t.size() - 5));
}

// On the page each heading fits its column, in the headings' font, and two
// neighbours stand at least two blanks apart, so that none reads as one with
// the next ("Num. Doc." and "Tot. da pagare", "Aliq." and "Natura"); the
// columns stay on the sheet.
TEST_F(StampaDatiFatTest, HeadingsFitTheirColumnsAndStandApart) {
    Stampa misura;
    FontSta fs;
    // The measuring print gets the report's own fonts, so widths are taken as the page sets them.
    ImpFontTesta(misura, fs);
    ImpFontCorpo(misura, fs);
    misura.UsaFont(QStringLiteral("CorpoLab"));
    // Width of one blank in the headings' font; two of them are the least gap allowed between
    // neighbours.
    const double spazio = misura.LarghezzaTesto(QStringLiteral(" "));
    const struct {
        const char* nome;
        const char* tipo;
        int ordin;
    } casi[] = {{"clients by counterparty", "E", 0}, {"suppliers by counterparty", "R", 0},
                {"clients by date", "E", 1}, {"suppliers by date", "R", 1}};
    for (const auto& k : casi) {
        SCOPED_TRACE(k.nome);
        // DueClienti adds rows to the database, so each case rebuilds the whole environment first.
        a.reset();
        SetUp();
        DueClienti(QString::fromLatin1(k.tipo));
        a->st.osCosaEstr = QString::fromLatin1(k.tipo);
        a->st.oiOrdin = k.ordin;
        RegistroInstallato registro;
        a->st.AvviaStampa();
        ASSERT_EQ(0, a->st.oiErrore);
        QList<VoceStampa> intestazioni;
        // Gathers the heading row from "Progr." to "Esigib."; clearing at each "Progr." keeps only
        // the row that precedes the first "Esigib.".
        for (const VoceStampa& v : registro->DiTipo(QStringLiteral("StampaColonna"))) {
            if (v.testo == QLatin1String("Progr.")) intestazioni.clear();
            intestazioni << v;
            if (v.testo == QLatin1String("Esigib.")) break;
        }
        ASSERT_GE(intestazioni.size(), 10);
        ASSERT_EQ(intestazioni.first().testo, QStringLiteral("Progr."));
        double fineInchiostro = -1;
        for (const VoceStampa& v : intestazioni) {
            SCOPED_TRACE(v.testo.toStdString());
            const double larghezza = misura.LarghezzaTesto(v.testo);
            EXPECT_LE(larghezza, v.destra - v.sinistra + 1e-6);
            // Right-aligned text ends at the right edge: with right 100 and width 12 the ink
            // starts at 88; other text starts at the left edge.
            const double inizio = v.allineamento == QLatin1String("D") ? v.destra - larghezza : v.sinistra;
            if (fineInchiostro >= 0) EXPECT_GE(inizio - fineInchiostro, 2 * spazio - 1e-6);
            fineInchiostro = inizio + larghezza;
        }
        // 210 less 1 and 1 leaves 208 as the farthest right edge any heading may reach.
        EXPECT_LE(intestazioni.last().destra, 210 - 1 - 1);  // the sheet less the offset and the right margin
    }
}

TEST_F(StampaDatiFatTest, FileAndReportShareThePositionsAndTheSplitLetter) {
    RegistroInstallato registro;
    DueClienti();
    a->st.obEstrFile = true;
    // Many registry entries with at most one client per file: the two clients go to two files, so
    // their positions carry the letters A and B.
    a->st.obMolteAnag = true;
    a->st.oiMaxClie = 1;
    a->st.oiTipoSta = 1;
    a->st.AvviaStampa();
    EXPECT_EQ(0, a->st.oiErrore);
    const QStringList t = registro->Testi();
    EXPECT_TRUE(t.contains(QStringLiteral("A001 ALFA SRL")));
    EXPECT_TRUE(t.contains(QStringLiteral("B001 Rossi ** Mario")));
    EXPECT_TRUE(t.contains(QStringLiteral("CLIENTI - Anno: 2017 Num.Com.: 2 Identificativo: 1")));
    // Registration 3, BETA's, is first in the second file, hence Progr 1 and a file name ending in
    // B.
    EXPECT_EQ(QStringLiteral("1"), a->Colonna(3, QStringLiteral("Progr")).testo());
    EXPECT_EQ(QStringLiteral("72E1B"), a->Colonna(3, QStringLiteral("NomeFile")).testo());
    EXPECT_EQ(2, a->FileInCartella().size());
}

// A stop of the print while the file is written: the run is interrupted, the
// file is not completed and the definitive marks are rolled back.
TEST_F(StampaDatiFatTest, AStopDuringFileAndReportInterruptsTheRun) {
    RegistroInstallato registro;
    DueClienti();
    a->st.obEstrFile = true;
    a->st.oiTipoSta = 1;
    // Interrupts after the first printed line, while the file is still being written.
    a->st.DopoRiga = [](Stampa& st) { st.ImpInterruzione(1); };
    a->st.AvviaStampa();
    EXPECT_EQ(-1, a->st.oiErrore);
    // The file keeps its unfinished suffix, and every registration's NumInv stays 0.
    EXPECT_EQ(QStringList{QStringLiteral("IT01234567897_DF_172E1.xml.incompleto")}, a->FileInCartella());
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(QStringLiteral("0"), a->Colonna(n, QStringLiteral("NumInv")).testo());
    EXPECT_TRUE(a->Messaggi().join(QLatin1Char('|')).contains(QStringLiteral("Nessuna registrazione è stata marcata")));
    EXPECT_FALSE(registro->Testi().contains(QStringLiteral("Totale")));
}

TEST_F(StampaDatiFatTest, AJobThePrintComponentRefusesStopsTheRun) {
    DueClienti();
    a->st.obEstrFile = true;
    // With an unknown route the run stops before writing any file, leaving exactly one message.
    a->st.ogOpzSta->oiStaVid = 9;  // a route the print component does not know
    a->st.AvviaStampa();
    EXPECT_EQ(-1, a->st.oiErrore);
    EXPECT_TRUE(a->FileInCartella().isEmpty());
    EXPECT_EQ(1, a->Messaggi().size());
}

TEST_F(StampaDatiFatTest, TheReportRendersToPdf) {
    DueClienti();
    const QString pdf = a->db.Cartella() + QStringLiteral("/datifat.pdf");
    // Swaps the back end before the run starts, so the whole report goes to the PDF file.
    a->st.PreparaStampa = [pdf](Stampa& st) { st.ImpRetro(RetroPittore::PerPdf(pdf)); };
    a->st.AvviaStampa();
    EXPECT_EQ(0, a->st.oiErrore);
    const QByteArray b = leggi(pdf);
    EXPECT_TRUE(b.startsWith("%PDF")) << b.left(20).toStdString();
    // More than a bare header: the pages were actually drawn.
    EXPECT_GT(b.size(), 1000);
}

// Once the marks are committed the send stands: a print that fails after
// it is told as such, and the file keeps its final name and its marks.
TEST_F(StampaDatiFatTest, APrintThatFailsAfterTheCommitNeverUndoesTheSend) {
    DueClienti();
    a->st.obEstrFile = true;
    a->st.oiTipoSta = 1;
    a->st.PreparaStampa = [](Stampa& st) { st.ImpRetro(std::make_unique<RetroCheFallisce>()); };
    a->st.AvviaStampa();
    // The send is confirmed even though printing failed: oiErrore 1, the file under its final
    // name, and NumInv 1 on all three lines.
    EXPECT_TRUE(a->st.InvioConfermato());
    EXPECT_EQ(1, a->st.oiErrore);
    EXPECT_EQ(QStringList{QStringLiteral("IT01234567897_DF_172E1.xml")}, a->FileInCartella());
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(QStringLiteral("1"), a->Colonna(n, QStringLiteral("NumInv")).testo());
    ASSERT_EQ(1, a->Messaggi().size()) << a->Messaggi().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(a->Messaggi().first().startsWith(
        QStringLiteral("File completi e marcati; stampa non riuscita.\r\nErrore(3026): ")))
        << a->Messaggi().first().toStdString();
}

// The report shows what the file holds: a document refused for its type is
// neither printed nor counted, and a document whose first line was left out
// shows its own position in the file.
TEST_F(StampaDatiFatTest, OnlyDocumentsInTheFileAreReportedWithTheirOwnPosition) {
    RegistroInstallato registro;
    // EstraiZero set to N leaves zero-amount lines out of the file.
    a->menu->ImpostaParPers(QStringLiteral("DatiFat"), QStringLiteral("EstraiZero"), QStringLiteral("N"));
    a->Conto(conto(QStringLiteral("000001"), QStringLiteral("ALFA SRL")));
    a->Registrazione(testata(QStringLiteral("E"), 1, QStringLiteral("000001"), {{"DataDoc", QDate(2017, 3, 1)}}),
                     {riga(QStringLiteral("E"), 1, 1)});
    // A TD99 document the run refuses; its NumDoc and 7.000,00 must appear nowhere in the report.
    a->Registrazione(testata(QStringLiteral("E"), 2, QStringLiteral("000001"),
                             {{"TipoDocumento", "TD99"}, {"NumDoc", "RIFIUTATO"}, {"DataDoc", QDate(2017, 3, 2)}}),
                     {riga(QStringLiteral("E"), 2, 1, {{"ImponibileImporto", 7000.0}})});
    // The first line is all zeros and so left out; the document is still placed in the file by its
    // second line.
    a->Registrazione(testata(QStringLiteral("E"), 3, QStringLiteral("000001"), {{"DataDoc", QDate(2017, 3, 3)}}),
                     {riga(QStringLiteral("E"), 3, 1, {{"ImponibileImporto", 0.0}, {"Imposta", 0.0}}),
                      riga(QStringLiteral("E"), 3, 2, {{"ImponibileImporto", 50.0}, {"Imposta", 11.0}})});
    a->st.obEstrFile = true;
    a->st.oiTipoSta = 1;
    a->st.AvviaStampa();
    EXPECT_EQ(0, a->st.oiErrore) << a->Messaggi().join(QLatin1Char('|')).toStdString();
    // Registration 3 is second in the file because registration 2 was refused, so the report shows
    // 2, not 3.
    EXPECT_EQ(QStringLiteral("2"), a->Colonna(3, QStringLiteral("Progr")).testo());
    QStringList progr;
    for (const VoceStampa& v : registro->DiTipo(QStringLiteral("StampaColonna")))
        if (v.testo == QLatin1String("1") || v.testo == QLatin1String("2") || v.testo == QLatin1String("3")) progr << v.testo;
    // Only positions 1 and 2 are printed: the refused document takes none.
    EXPECT_EQ((QStringList{QStringLiteral("1"), QStringLiteral("2")}), progr);
    const QString t = registro->Testi().join(QLatin1Char('|'));
    EXPECT_FALSE(t.contains(QStringLiteral("RIFIUTATO"))) << t.toStdString();
    EXPECT_FALSE(t.contains(QStringLiteral("7.000,00"))) << t.toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("150,00"))) << t.toStdString();
}

}  // namespace
