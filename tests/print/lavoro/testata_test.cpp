/*
 * Checks the page header that StampaTestataPag writes and the centred lines that StampaTestoRighe
 * writes, on each output. The outputs are the drawing calls kept by an installed
 * RegistroInstallato, an xlsx file, a fixed-width text file and, through pdftotext, a real PDF.
 * TestataTest puts the version, studio and company in the menu that the header reads. conFont
 * gives each test a prepared print object with the head and body fonts set and the progress form
 * attached. Each test starts the document with AvviaDocumento before it prints and ends it with
 * FineStampa before it reads the file.
 */
#include "FixtureLavoro.h"

#include "components/stampa/OpzSta.h"
#include "components/stampa/UscitaRighe.h"
#include "print/lavoro/FrmStampaInCorso.h"
#include "print/lavoro/ServiziLavoroStampa.h"
#include "support/LettoreXlsx.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

class TestataTest : public LavoroTest {
protected:
    // These menu values feed the header. "Dal Menu srl" is the company used when the caller passes
    // an empty one, as in the case hidden by the caller.
    void SetUp() override {
        LavoroTest::SetUp();
        menu->ImpostaValore("versione", QStringLiteral("5.1.0"));
        menu->ImpostaValore("studio", QStringLiteral("Bianchi"));
        menu->ImpostaValore("ditta.ragsoc", QStringLiteral("Dal Menu srl"));
    }
    // The fonts are set before any header prints, and attaching the progress form lets tests read
    // the page number from LblPag.
    std::unique_ptr<Stampa> conFont() {
        auto st = preparata();
        FontSta fs;
        ImpFontTesta(*st, fs);
        ImpFontCorpo(*st, fs);
        st->ofrmStampaInCorso = frmStampaInCorso::Istanza();
        return st;
    }
};

TEST_F(TestataTest, GraphicHeaderPlacesEachTextWithItsSlotAndAlignment) {
    RegistroInstallato reg;
    auto st = conFont();
    st->AvviaDocumento();
    // After the start, 11 more pages make this page 12. The header, given page 0, shows "Pag. 12"
    // and puts "012" in LblPag.
    for (int i = 1; i < 12; ++i) st->NuovaPagina();
    // Clearing the record drops the page calls, so only the header's own calls are compared.
    reg->Svuota();
    st->ImpVert(st->LeggiMrAlt());
    StampaTestataPag(*st, "Liquidazione Iva Periodica ", 0, Valore(), false, "", "", "Rossi spa", true, 0);
    QStringList righe;
    for (const auto& v : reg->voci)
        righe << (v.operazione == "StampaTesto" ? v.slot + " " + v.allineamento + " " + v.testo : v.operazione);
    EXPECT_EQ(righe, (QStringList{"TestaAzienda S Qorvane 5.1.0", "TestaAzienda D Studio: Bianchi Ditta: Rossi spa",
                                  "NuovaRiga", "NuovaRiga", "TestaData S 10/12/2026",
                                  "TestaTitolo C Liquidazione Iva Periodica ", "TestaData D Pag. 12", "NuovaRiga"}));
    // Every header text prints with left and right indents of 0.
    for (const auto& v : reg->DiTipo("StampaTesto")) {
        EXPECT_EQ(v.sinistra, 0);
        EXPECT_EQ(v.destra, 0);
    }
    EXPECT_EQ(frmStampaInCorso::Istanza()->LblPag->text(), "012");
    st->FineStampa();
}

TEST_F(TestataTest, HeaderTextsFollowSettingsAndArguments) {
    struct Caso {
        const char* nome;
        QString versionePers, studio, ragSoc, agg;
        int pagina;
        bool nascondi;
        QStringList attesi;
    } casi[] = {
        {"blank version keeps its width", "n", "Bianchi", "Rossi", "", 3, false,
         {"             ", "Studio: Bianchi Ditta: Rossi", "10/12/2026", "T", "Pag. 003"}},
        {"hidden by the caller", "S", "", "", "(2)", 3, true,
         {"             ", "Ditta: Dal Menu srl (2)", "10/12/2026", "T", "Pag. 003"}},
        {"no studio", "S", "", "Rossi", "", 1, false,
         {"Qorvane 5.1.0", "Ditta: Rossi", "10/12/2026", "T", "Pag. 001"}},
    };
    for (const auto& caso : casi) {
        RegistroInstallato reg;
        // "n" leaves a blank 13-character version field, and so does "S" when the caller hides it;
        // only the third case shows the version. The text in agg follows the company after a
        // blank, and an explicit page 3 prints as "Pag. 003".
        menu->ImpostaParPers("Stampe", "StampaVersione", caso.versionePers);
        menu->ImpostaValore("studio", caso.studio);
        auto st = conFont();
        st->AvviaDocumento();
        StampaTestataPag(*st, "T", caso.pagina, Valore(), caso.nascondi, caso.agg, "", caso.ragSoc, false, 0);
        EXPECT_EQ(reg->Testi(), caso.attesi) << caso.nome;
        st->FineStampa();
    }
}

TEST_F(TestataTest, HeaderModeOnePrintsNothingButShowsThePage) {
    RegistroInstallato reg;
    auto st = conFont();
    st->AvviaDocumento();
    reg->Svuota();
    frmStampaInCorso::Istanza()->LblPag->setText("000");
    // Mode 1 records no call, yet LblPag still moves from "000" to "004".
    StampaTestataPag(*st, "T", 4, Valore(), false, "", "", "", false, 1);
    EXPECT_TRUE(reg->voci.isEmpty());
    EXPECT_EQ(frmStampaInCorso::Istanza()->LblPag->text(), "004");
    // Mode 2 prints nothing only when the output is a file.
    StampaTestataPag(*st, "T", 4, Valore(), false, "", "", "", false, 2);
    EXPECT_FALSE(reg->voci.isEmpty());
    st->FineStampa();
}

TEST_F(TestataTest, ExcelFormatFileCarriesTheSecondColumn) {
    opz->oiStaVid = OpzSta::File;
    opz->FileForm = OpzSta::FormatoExcel;
    opz->FileName = dir.filePath("x.xlsx");
    auto st = conFont();
    st->AvviaDocumento();
    // The date given in the Valore replaces today's. "Colonna 2" goes to C1 of the first row, and
    // the date, title and page fill A2 to C2.
    StampaTestataPag(*st, "T", 1, Valore(QStringLiteral("01/01/2027")), false, "", "Colonna 2", "Rossi", false, 0);
    st->FineStampa();
    const LettoreXlsx x(opz->FileName);
    ASSERT_TRUE(x.valido);
    QStringList righe;
    for (const char* r : {"A1", "B1", "C1", "A2", "B2", "C2"}) righe << x.celle.value(QString::fromLatin1(r)).testo;
    EXPECT_EQ(righe, QStringList({"Qorvane 5.1.0", "Studio: Bianchi Ditta: Rossi", "Colonna 2", "01/01/2027", "T", "Pag. 001"}));
}

// With 80 columns: 13 characters of version leave 66 for the company; a date
// of 10 and a page text of 8 leave 58 for the title.
TEST_F(TestataTest, FixedWidthHeaderFillsTheColumns) {
    opz->oiStaVid = OpzSta::LarghezzaFissa;
    opz->FisColonne = 80;
    opz->FisFileName = dir.filePath("fisso.txt");
    auto st = conFont();
    st->AvviaDocumento();
    StampaTestataPag(*st, "TITOLO", 3, Valore(), false, "", "", "Rossi", false, 0);
    st->FineStampa();
    const QList<QByteArray> righe = leggi(opz->FisFileName).split('\n');
    ASSERT_GE(righe.size(), 3);
    // The file is split on '\n', so chopped(1) removes the '\r' of each CRLF line end.
    const QByteArray r1 = righe[0].chopped(1), r2 = righe[1].chopped(1);
    // The version takes 13 characters and a blank, leaving 66 for the right-aligned company text
    // of 28: 66 - 28 = 38 blanks, for 13 + 1 + 66 = 80.
    EXPECT_EQ(r1, "Qorvane 5.1.0 " + QByteArray(66 - 28, ' ') + "Studio: Bianchi Ditta: Rossi");
    EXPECT_EQ(r1.size(), 80);
    EXPECT_EQ(r2.left(11), "10/12/2026 ");
    // The title's room starts after the 10-character date and its blank, at offset 11, and spans
    // 58 columns. Centring "TITOLO" puts it (58 - 6) / 2 = 26 columns in.
    EXPECT_EQ(r2.mid(11, 58).trimmed(), "TITOLO");
    EXPECT_EQ(r2.mid(11 + 26, 6), "TITOLO");  // centred in its 58 columns
    EXPECT_TRUE(r2.endsWith("Pag. 003"));
    EXPECT_EQ(r2.size(), 80);
    EXPECT_EQ(righe[2], "\r");  // the header ends with an empty line
}

// The header of a report whose lines run wider than the configured columns
// spans those lines; a company or a title longer than its room is never
// cut: its line grows instead.
TEST_F(TestataTest, FixedWidthHeaderSpansTheReportAndCutsNoText) {
    // This text is 64 characters long, more than the 58 a title gets in 80 columns, so the second
    // line grows to 11 + 64 + 1 + 8 = 84.
    const QString lungo = QStringLiteral("Estrazione Dati: Comunicazione Fatture  - Rossi Forniture S.r.l.");
    const struct {
        const char* nome;
        int colonne;  // characters the report's columns take (0: none defined)
        QString titolo, ragSoc;
        int larghezza1, larghezza2;  // of the two header lines
    } casi[] = {
        {.nome = "report wider than the columns", .colonne = 126, .titolo = lungo, .ragSoc = "Rossi",
         .larghezza1 = 126, .larghezza2 = 126},
        // 11 for the date, 64 and a blank for the title, 8 for the page
        {.nome = "title longer than its room", .colonne = 0, .titolo = lungo, .ragSoc = "Rossi",
         .larghezza1 = 80, .larghezza2 = 84},
        {.nome = "company longer than its room", .colonne = 0, .titolo = "T",
         .ragSoc = "Rossi Forniture Ingrosso e Dettaglio di Materiali per l'Edilizia S.r.l.",
         .larghezza1 = 108, .larghezza2 = 80},
    };
    for (const auto& k : casi) {
        SCOPED_TRACE(k.nome);
        opz->oiStaVid = OpzSta::LarghezzaFissa;
        opz->FisColonne = 80;
        opz->FisFileName = dir.filePath("fisso.txt");
        auto st = conFont();
        st->AvviaDocumento();
        if (k.colonne > 0) {
            st->DefColonna(QStringLiteral("x"), 60, QStringLiteral("P"));
            st->DefColonna(QStringLiteral("y"), k.colonne - 61);
        }
        StampaTestataPag(*st, k.titolo, 3, Valore(), false, "", "", k.ragSoc, false, 0);
        StampaTestoRighe(*st, QStringLiteral("CLIENTI"));
        st->FineStampa();
        const QList<QByteArray> righe = leggi(opz->FisFileName).split('\n');
        ASSERT_GE(righe.size(), 4);
        // A wrapped text is centred over the same width.
        const int larghezza = std::max(80, k.colonne);
        // The wrapped text is centred over the widest width: (80 - 7) / 2 = 36 blanks, or (126 -
        // 7) / 2 = 59 when the report's columns take 126.
        EXPECT_EQ(righe[3].chopped(1), QByteArray((larghezza - 7) / 2, ' ') + "CLIENTI");
        const QByteArray r1 = righe[0].chopped(1), r2 = righe[1].chopped(1);
        EXPECT_TRUE(r1.startsWith("Qorvane 5.1.0 ")) << r1.constData();
        // The expected text goes through In1252 so that it is compared as the same bytes the file
        // holds.
        EXPECT_TRUE(r1.endsWith(UscitaRighe::In1252("Studio: Bianchi Ditta: " + k.ragSoc))) << r1.constData();
        EXPECT_EQ(r1.size(), k.larghezza1) << r1.constData();
        EXPECT_TRUE(r2.startsWith("10/12/2026 ")) << r2.constData();
        EXPECT_TRUE(r2.contains(UscitaRighe::In1252(k.titolo))) << r2.constData();
        EXPECT_TRUE(r2.endsWith("Pag. 003")) << r2.constData();
        EXPECT_EQ(r2.size(), k.larghezza2) << r2.constData();
    }
}

TEST_F(TestataTest, WrappedTextLinesBreakOnlyAfterASemicolon) {
    RegistroInstallato reg;
    auto st = conFont();
    st->ImpMrSin(10);
    st->ImpMrDes(10);
    st->AvviaDocumento();
    auto testi = [&] {
        QStringList r;
        for (const auto& v : reg->voci) r << (v.operazione == "StampaTesto" ? v.slot + " " + v.allineamento + " " + v.testo : v.operazione);
        return r;
    };
    reg->Svuota();
    StampaTestoRighe(*st, "; CLIENTI - Anno: 2026; Num.Com.: 1");
    // A text that fits prints as one centred line, semicolons inside it included, without the
    // leading "; ", followed by two new lines.
    EXPECT_EQ(testi(), (QStringList{"CorpoCampo C CLIENTI - Anno: 2026; Num.Com.: 1", "NuovaRiga", "NuovaRiga"}));

    reg->Svuota();
    const QString largo = QString(200, QLatin1Char('M')) + ";";
    StampaTestoRighe(*st, largo + " fine");
    // A 200-character piece does not fit between the 10 mm margins. It gets a line of its own
    // after an empty one and is never cut, and the text after its semicolon goes on the next line.
    EXPECT_EQ(testi(), (QStringList{"CorpoCampo C ", "NuovaRiga", "CorpoCampo C " + largo, "NuovaRiga",
                                    "CorpoCampo C fine", "NuovaRiga", "NuovaRiga"}));

    reg->Svuota();
    StampaTestoRighe(*st, "ab");
    EXPECT_TRUE(reg->voci.isEmpty());
    st->FineStampa();
}

}  // namespace

namespace {

// Left and right edges of every word of a PDF's first page, in millimetres,
// as pdftotext measures them.
struct Parola {
    QString testo;
    double xMin, xMax;
};
// It runs pdftotext with -bbox on the first page only, writing to standard output, and reads each
// word element's text and horizontal edges. If the process does not finish within 60 seconds it
// returns an empty list, which the caller's ASSERT_GE then reports.
QList<Parola> paroleDelPdf(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                          QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000)) return {};
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression parola(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]*)</word>"));
    QList<Parola> r;
    // PDF coordinates are in points of 1/72 inch, so each point is 25.4 / 72 ≈ 0.353 mm.
    const double mm = 25.4 / 72.0;
    for (auto it = parola.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        r.append({m.captured(3), m.captured(1).toDouble() * mm, m.captured(2).toDouble() * mm});
    }
    return r;
}

// The page header on an A4 PDF with the default page parameters (margins and
// offsets of 1 mm): every text lies between the two margins, measured from
// the page origin, never pushed past them by the offset.
TEST_F(TestataTest, OnThePdfTheHeaderStaysWithinItsMargins) {
    // This local dir hides the fixture's. The PdfNomeFile returned by LeggiParEmail points the
    // automatic PDF into it.
    QTemporaryDir dir;
    opz->oiStaVid = OpzSta::Stampante;
    opz->osNomeStampante = QStringLiteral("PDF995");
    opz->ImpOpzione("PdfAutomAbil", 12, Valore(true));
    serviziLavoroStampa().LeggiParEmail = [&](const QString& nome) {
        return nome == QLatin1String("PdfNomeFile") ? Valore(dir.filePath("testata")) : Valore();
    };
    auto st = conFont();
    // The bounds below rest on these defaults of 1 mm for the offset and the right margin.
    ASSERT_DOUBLE_EQ(st->LeggiDx(), 1);
    ASSERT_DOUBLE_EQ(st->LeggiMrDes(), 1);
    st->AvviaDocumento();
    st->ImpVert(st->LeggiMrAlt());
    StampaTestataPag(*st, "Liquidazione Iva Periodica", 0, Valore(), false, "", "", "Rossi spa", true, 0);
    st->FineStampa();
    const QString pdf = st->LeggiAccessoFile();
    ASSERT_TRUE(pdf.endsWith(".pdf")) << pdf.toStdString();

    const QList<Parola> parole = paroleDelPdf(pdf);
    ASSERT_GE(parole.size(), 6) << "pdftotext found no text in " << pdf.toStdString();
    double destra = 0;
    for (const Parola& p : parole) {
        SCOPED_TRACE(p.testo.toStdString());
        EXPECT_GE(p.xMin, 1.9);   // origin 1 mm + left margin 1 mm
        EXPECT_LE(p.xMax, 209.1);  // sheet 210 mm less the right margin
        destra = qMax(destra, p.xMax);
    }
    // The right-aligned texts end at the right margin.
    EXPECT_GT(destra, 207.5);
}

}  // namespace
