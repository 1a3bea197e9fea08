/*
 * Tests the Stampa print object along each of its output routes: a recording registry,
 * separated-text and workbook files, fixed-width files, a CUPS queue reached through a test-made
 * `lp` script, PDF files and page images. The fixture installs a fresh context before each test
 * and clears the recording registry and context after it. It also holds the options that every
 * print shares, and `nuova()` builds a Stampa wired to those options, to the Proprietario owner
 * and to two named font slots. Each test drives the call order AvviaDocumento, drawing calls,
 * NuovaPagina, FineStampa. It then checks the output, the dialogs shown, the owner's recorded
 * writes and `ctx().giStaAtt`.
 */
#include "components/stampa/Stampa.h"
#include "support/LettoreXlsx.h"

#include "components/core/ErroreRun.h"
#include "components/core/ErroreSpiegato.h"
#include "components/platform/DialoghiScriptati.h"
#include "components/stampa/FormStampaInCorso.h"
#include "components/stampa/RetroPittore.h"
#include "components/stampanti/StampantiFinte.h"
#include "contesto/Contesto.h"
#include "support/AltroUtente.h"
#include "support/AppTest.h"
#include "support/VariabileAmbiente.h"

#include <QRegularExpression>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrinterInfo>
#include <QPageSize>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns an empty array when the file cannot be opened, so a missing output file never equals any
// expected non-empty bytes.
QByteArray leggi(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Owner that records every value written through the `oiStaAtt` setter before passing it on, so
// tests can check the print told its owner, for example `{0}` when it ended.
class Proprietario : public ChiamanteStampa {
public:
    QList<int> scritti;
    void oiStaAtt(int v) override {
        scritti << v;
        ChiamanteStampa::oiStaAtt(v);
    }
    // Reading goes straight to the base class; only writes are recorded.
    int oiStaAtt() const override { return ChiamanteStampa::oiStaAtt(); }
};

// Progress box that counts how often it is closed and collects each page number it is given, so
// tests can check it goes exactly once and shows 1, 2, 3.
class BoxFinto : public FormStampaInCorso {
public:
    int chiusure = 0;
    QList<int> pagine;
    void MostraInCorso() override {}
    void ScaricaInCorso() override { ++chiusure; }
    void ImpPaginaInCorso(int pagina) override { pagine << pagina; }
    // Always declines the e-mail log password prompt.
    bool ChiediEmailLogPwd() override { return false; }
};

class StampaTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Fresh context per test; SetUp hands it the scripted dialogs, so every message a print shows
    // lands in `dialoghi->mostrati`.
    std::shared_ptr<Contesto> c = std::make_shared<Contesto>();
    std::shared_ptr<DialoghiScriptati> dialoghi = std::make_shared<DialoghiScriptati>();
    // Shared with every Stampa that `nuova()` makes, so option fields set before or even after
    // creation are the ones the print reads.
    std::shared_ptr<OpzSta> opz = std::make_shared<OpzSta>();
    Proprietario proprietario;

    // AppTest runs before the context is installed, and the context gets the scripted dialogs
    // before ImpostaContesto makes it current.
    void SetUp() override {
        AppTest();
        c->ggDialoghi = dialoghi;
        ImpostaContesto(c);
    }
    // Uninstalls any recording registry and the context, so no later test sees this test's
    // recording or context state.
    void TearDown() override {
        RegistroStampa::Installa(nullptr);
        ImpostaContesto(nullptr);
    }
    // A print object with the slots the reports use.
    std::unique_ptr<Stampa> nuova() {
        // Fonts are read by slot name, so both slots the tests use are filled here: CorpoCampo as
        // 8 pt arial and TestaTitolo as 12 pt bold arial.
        auto st = std::make_unique<Stampa>();
        st->ogOpzSta = opz;
        st->ImpChiamante(&proprietario);
        FontSta fs;
        fs.FontCorrente() = FontStd{QStringLiteral("arial"), 8, false};
        // ImpFont keeps a copy, as the next test shows, so reusing `fs` for the second slot leaves
        // this one unchanged.
        st->ImpFont(fs, QStringLiteral("CorpoCampo"));
        fs.FontCorrente() = FontStd{QStringLiteral("arial"), 12, true};
        st->ImpFont(fs, QStringLiteral("TestaTitolo"));
        return st;
    }
};

// Slot names are looked up ignoring case: a slot stored as "Uno" is read back as "uno".
TEST_F(StampaTest, FontSlotsKeepACopyAndHandBackTheStoredFont) {
    Stampa st;
    FontSta fs;
    fs.FontCorrente().Name = QStringLiteral("arial");
    fs.FontCorrente().Size = 9;
    st.ImpFont(fs, QStringLiteral("Uno"));
    fs.FontCorrente().Size = 12;  // the holder changes, the slot does not
    EXPECT_EQ(st.LeggiFont(QStringLiteral("uno")).FontCorrente().Size, 9);

    FontSta slot = st.LeggiFont(QStringLiteral("Uno"));
    ASSERT_TRUE(slot.FontDefinito());
    slot.FontCorrente().Bold = true;  // a change through the handed-back holder changes the slot
    EXPECT_TRUE(st.LeggiFont(QStringLiteral("Uno")).FontCorrente().Bold);
    // A slot never set hands back a holder with no font defined rather than failing.
    EXPECT_FALSE(st.LeggiFont(QStringLiteral("Nessuno")).FontDefinito());

    // Common Windows families map to installed Liberation families; a family not in the list comes
    // back unchanged.
    EXPECT_EQ(FamigliaInstallata("Arial"), "Liberation Sans");
    EXPECT_EQ(FamigliaInstallata("times new roman"), "Liberation Serif");
    EXPECT_EQ(FamigliaInstallata("Courier New"), "Liberation Mono");
    EXPECT_EQ(FamigliaInstallata("DejaVu Sans"), "DejaVu Sans");
}

// The recording keeps every call with page, slot, box, alignment and text.
TEST_F(StampaTest, RecordingKeepsTheLayoutExactly) {
    // Installs a recording for this scope; `reg->` then reads the calls the print made.
    RegistroInstallato reg;
    auto st = nuova();
    // Margins in mm: 5 left, 7 right, 12 top; the first text line is expected at the top margin,
    // 12.00.
    st->ImpMrSin(5);
    st->ImpMrDes(7);
    st->ImpMrAlt(12);
    st->AvviaDocumento();
    st->UsaFont(QStringLiteral("TestaTitolo"));
    st->ImpSinistra(0);
    st->ImpDestra(0);
    // Lowercase "c" is recorded as "C", so alignment codes are stored upper-case.
    st->ImpAllineamento(QStringLiteral("c"));
    st->StampaTesto(0, QStringLiteral("Titolo"));
    st->NuovaRiga();
    st->UsaFont(QStringLiteral("CorpoCampo"));
    st->ImpSinistra(30);
    st->ImpDestra(80);
    st->ImpAllineamento(QStringLiteral("D"));
    st->StampaTesto(0, QStringLiteral("1.234,56"));
    QImage img(10, 5, QImage::Format_RGB32);
    st->StampaImmagine(img, 0, 0, 202.18, 286);
    st->NuovaPagina();
    st->ImpVert(40);
    st->ImpAllineamento(QStringLiteral("S"));
    st->StampaTesto(0, QStringLiteral("Seconda"));
    st->FineStampa();

    // Height of a 12 pt line in mm with 15% leading: 12 × 25.4 / 72 = 4.233, × 1.15 = 4.868; after
    // NuovaRiga the next text sits at 12 + 4.868 = 16.87.
    const double riga12 = 12 * 25.4 / 72 * 1.15;
    // Font, left/right edges and alignment carry over NuovaPagina, so the second page still shows
    // CorpoCampo [30.00,80.00]; each line starts with its page number.
    const QStringList attese = {
        "1 AvviaDocumento",
        "1 StampaTesto TestaTitolo C [0.00,0.00]@12.00 \"Titolo\"",
        "1 NuovaRiga",
        QStringLiteral("1 StampaTesto CorpoCampo D [30.00,80.00]@%1 \"1.234,56\"").arg(12 + riga12, 0, 'f', 2),
        "1 StampaImmagine 0.00,0.00 202.18x286.00",
        "2 NuovaPagina",
        "2 StampaTesto CorpoCampo S [30.00,80.00]@40.00 \"Seconda\"",
        "2 FineStampa",
    };
    EXPECT_EQ(reg->Righe(), attese);
    // The box the text was laid in: margins stand for edges 0.
    const auto testi = reg->DiTipo("StampaTesto");
    // Left edge 0 is the 5 mm left margin; right edge 0 is the page width less the right margin,
    // 210 − 7 = 203.
    EXPECT_DOUBLE_EQ(testi[0].scatola.left(), 5);
    EXPECT_DOUBLE_EQ(testi[0].scatola.right(), 210 - 7);
    EXPECT_EQ(reg->DiTipo("StampaImmagine")[0].dimImmagine, QSize(10, 5));
    // The owner was written to once, with 0, when the print ended.
    EXPECT_EQ(proprietario.scritti, QList<int>{0});
}

// DefColonna numbers columns from 1 in the order they are defined.
TEST_F(StampaTest, ColumnsLieOneAfterTheOtherAndASetRestartsAtTheMargin) {
    RegistroInstallato reg;
    auto st = nuova();
    st->ImpMrSin(10);
    st->UsaFont(QStringLiteral("CorpoCampo"));
    // "P" starts a set at the left margin; an empty third argument places the column after the
    // previous one.
    const int a = st->DefColonna(QStringLiteral("999.999"), 7, QStringLiteral("P"));
    const int b = st->DefColonna(QStringLiteral("MMMMMMMMMM"), 10, QString());
    const int g = st->DefColonna(QStringLiteral("MMM"), 3, QStringLiteral("P"));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(g, 3);
    EXPECT_DOUBLE_EQ(st->LeggiSinColonna(a), 10);
    // A column is as wide as its sample text in the current font.
    EXPECT_NEAR(st->LeggiDesColonna(a) - st->LeggiSinColonna(a), st->LarghezzaTesto("999.999"), 1e-9);
    EXPECT_GT(st->LeggiSinColonna(b), st->LeggiDesColonna(a));
    // The third column has "P" again, so it restarts at the 10 mm margin instead of following b.
    EXPECT_DOUBLE_EQ(st->LeggiSinColonna(g), 10);
    EXPECT_GT(st->LarghezzaTesto("MMMMMMMMMM"), st->LarghezzaTesto("iiiiiiiiii"));

    st->AvviaDocumento();
    st->ImpAllineamento(QStringLiteral("D"));
    st->StampaColonna(b, Valore(QStringLiteral("Rossi")), true, 0, "", "");
    const auto v = reg->DiTipo("StampaColonna");
    ASSERT_EQ(v.size(), 1);
    EXPECT_EQ(v[0].colonna, b);
    EXPECT_EQ(v[0].allineamento, "D");
    EXPECT_DOUBLE_EQ(v[0].sinistra, st->LeggiSinColonna(b));
    // A column number never defined is a run error, not a silent skip.
    EXPECT_THROW(st->StampaColonna(9, Valore(1), true, 0, "", ""), ErroreRun);
    st->FineStampa();
}

// VerificaSpazio returns true when the asked lines do not fit above the bottom margin.
TEST_F(StampaTest, RoomOnThePageFollowsTheBottomMargin) {
    RegistroInstallato reg;
    auto st = nuova();
    st->UsaFont(QStringLiteral("CorpoCampo"));
    st->ImpMrBas(10);
    st->AvviaDocumento();
    const double h = st->AltezzaRiga();
    // Leaves just under two lines of room: with 8 pt lines, h = 8 × 25.4 / 72 × 1.15 ≈ 3.246 mm,
    // so the room is 2h − 0.01 ≈ 6.48 mm; one line fits and two do not.
    st->ImpVert(297 - 10 - 2 * h + 0.01);
    EXPECT_FALSE(st->VerificaSpazio(1, "", 0));
    EXPECT_TRUE(st->VerificaSpazio(2, "", 0));
    st->FineStampa();
}

// Route 2: fields of a line joined by the separator, qualified as the format asks.
TEST_F(StampaTest, TextFileRouteWritesSeparatedQualifiedFields) {
    // Excel-compatible format with a `"` qualifier quotes only fields holding the separator or a
    // quote, and doubles inner quotes. Plain text never qualifies, and an empty qualifier turns
    // quoting off.
    struct Caso {
        int formato;
        QString qualifica;
        QByteArray atteso;
    } casi[] = {
        {OpzSta::CompatibileExcel, "\"", "Ditta: Rossi;\"a;b\";\"dice \"\"ciao\"\"\"\r\nPag. 1\r\n"},
        {OpzSta::Testo, "\"", "Ditta: Rossi;a;b;dice \"ciao\"\r\nPag. 1\r\n"},
        {OpzSta::CompatibileExcel, "", "Ditta: Rossi;a;b;dice \"ciao\"\r\nPag. 1\r\n"},
    };
    for (const auto& caso : casi) {
        opz->oiStaVid = OpzSta::File;
        opz->FileForm = caso.formato;
        opz->DelimStr = caso.qualifica;
        opz->SepCampi = ";";
        opz->FileName = dir.filePath("uscita.txt");
        auto st = nuova();
        st->AvviaDocumento();
        // No case here uses FormatoExcel, so `left(12)` always keeps just "Ditta: Rossi", dropping
        // the column marker and what follows.
        st->StampaTesto(0, QStringLiteral("Ditta: Rossi§ç^&£seconda").left(caso.formato == OpzSta::FormatoExcel ? 99 : 12));
        st->StampaTesto(0, QStringLiteral("a;b"));
        st->StampaTesto(0, QStringLiteral("dice \"ciao\""));
        // Each StampaTesto on one line becomes a field joined by ";"; NuovaRiga and FineStampa
        // each end the line with CRLF.
        st->NuovaRiga();
        st->StampaTesto(0, QStringLiteral("Pag. 1"));
        st->FineStampa();
        EXPECT_EQ(leggi(opz->FileName), caso.atteso) << caso.formato;
        // The print reports the file it actually wrote.
        EXPECT_EQ(st->LeggiAccessoFile(), opz->FileName);
    }
}

// The spreadsheet format is a real workbook: one row per line, a field split
// at the column marker, numbers the Italian way as number cells with the
// report's format, or plain when the options ask for it; codes stay text.
TEST_F(StampaTest, SpreadsheetFormatWritesAWorkbookWithNumberCells) {
    // One expected cell: its reference, its text, whether it is a number cell and its number
    // format.
    struct Atteso {
        const char* cella;
        const char* testo;
        bool numero;
        const char* formato;
    };
    struct Caso {
        const char* nome;
        bool senzaFormato;
        QList<Atteso> celle;
    } casi[] = {
        {.nome = "formatted",
         .senzaFormato = false,
         .celle = {{"A1", "Ditta: Rossi", false, ""},
                   {"B1", "seconda", false, ""},
                   {"C1", "a;b", false, ""},
                   {"D1", "dice \"ciao\"", false, ""},
                   {"A2", "1234.56", true, "#,##0.00"},
                   {"B2", "-2", true, "0"},
                   {"C2", "0.5", true, "0.0"},
                   {"D2", "00123", false, ""},
                   {"E2", "12/03/2018", false, ""}}},
        {.nome = "plain numbers",
         .senzaFormato = true,
         .celle = {{"A2", "1234.56", true, ""}, {"B2", "-2", true, ""}, {"D2", "00123", false, ""}}},
    };
    // The same content is written twice: once with number formats, once with NumNoForm set.
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        opz->oiStaVid = OpzSta::File;
        opz->FileForm = OpzSta::FormatoExcel;
        opz->NumNoForm = caso.senzaFormato;
        opz->FileName = dir.filePath("uscita.xlsx");
        auto st = nuova();
        st->AvviaDocumento();
        // The column marker splits this field into A1 "Ditta: Rossi" and B1 "seconda"; the two
        // following fields go to C1 and D1 unquoted.
        st->StampaTesto(0, QStringLiteral("Ditta: Rossi§ç^&£seconda"));
        st->StampaTesto(0, QStringLiteral("a;b"));
        st->StampaTesto(0, QStringLiteral("dice \"ciao\""));
        st->NuovaRiga();
        // Italian numbers become number cells, and the format follows the decimals written:
        // "1.234,56" gives 1234.56 with "#,##0.00", "0,5" gives 0.5 with "0.0". "00123" has a
        // leading zero and stays text, and so does the date.
        for (const char* t : {"1.234,56", "-2", "0,5", "00123", "12/03/2018"}) st->StampaTesto(0, QString::fromLatin1(t));
        st->FineStampa();
        EXPECT_EQ(st->LeggiAccessoFile(), opz->FileName);
        const LettoreXlsx x(opz->FileName);
        ASSERT_TRUE(x.valido);
        for (const auto& a : caso.celle) {
            SCOPED_TRACE(a.cella);
            const CellaXlsx c = x.celle.value(QString::fromLatin1(a.cella));
            EXPECT_EQ(c.testo, QString::fromUtf8(a.testo));
            EXPECT_EQ(c.numero, a.numero);
            EXPECT_EQ(c.formato, QString::fromLatin1(a.formato));
        }
    }
}

// Fixed width to a printer: the lines reach its CUPS queue whole and raw, and
// a queue that refuses them is an error of the print, never a silent loss.
TEST_F(StampaTest, FixedWidthToAPrinterGoesToItsQueue) {
    auto stampanti = std::make_shared<StampantiFinte>();
    stampanti->stampanti = {{"Aghi", "usb://epson/lq"}};
    ImpostaServizioStampanti(stampanti);
    // A stand-in for lp that keeps its arguments and the text it was given.
    const QString bin = dir.filePath("bin");
    QDir().mkpath(bin);
    const QString ricevuto = dir.filePath("ricevuto");
    {
        QFile lp(bin + "/lp");
        ASSERT_TRUE(lp.open(QIODevice::WriteOnly));
        // The script fails with a message on stderr when its second argument (the queue after
        // `-d`) is "Rotta". Otherwise it saves its arguments and copies the fifth argument, the
        // file handed to the queue.
        lp.write(("#!/bin/sh\n[ \"$2\" = Rotta ] && { echo 'coda inesistente' >&2; exit 1; }\n"
                  "echo \"$@\" > '" + ricevuto + ".arg'\ncat \"$5\" > '" + ricevuto + "'\n").toUtf8());
        lp.setPermissions(lp.permissions() | QFileDevice::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    // The script's folder goes first on PATH, so the print runs it instead of any real `lp`.
    qputenv("PATH", bin.toUtf8() + ":" + path);
    struct Caso {
        const char* nome;
        const char* destinazione;
        const char* coda;  // empty: refused
    } casi[] = {
        {.nome = "by port", .destinazione = "usb://epson/lq", .coda = "Aghi"},
        {.nome = "by name", .destinazione = "aghi", .coda = "Aghi"},
        {.nome = "queue that refuses", .destinazione = "Rotta", .coda = ""},
    };
    for (const auto& k : casi) {
        SCOPED_TRACE(k.nome);
        QFile::remove(ricevuto);
        opz->oiStaVid = OpzSta::LarghezzaFissa;
        opz->FisStampante = true;
        opz->FisFileName = QString::fromLatin1(k.destinazione);
        // FisRighe 0 keeps paging out of the bytes checked.
        opz->FisRighe = 0;
        auto st = nuova();
        st->AvviaDocumento();
        st->StampaTesto(0, QStringLiteral("Liquidazione"));
        // An empty queue name marks the case whose queue refuses the job.
        if (*k.coda) {
            st->FineStampa();
            EXPECT_EQ(leggi(ricevuto), "Liquidazione\r\n");
            // The file goes as `-d <queue> -o raw <absolute path>`: the port and the lowercase
            // name both resolve to the queue "Aghi".
            EXPECT_TRUE(leggi(ricevuto + ".arg").startsWith("-d " + QByteArray(k.coda) + " -o raw /"));
        } else {
            try {
                st->FineStampa();
                ADD_FAILURE() << "refused queue reported as done";
            } catch (const ErroreRun& e) {
                // The queue's stderr text reaches the error description, so the user sees why the
                // print failed.
                EXPECT_TRUE(e.descrizione().contains("coda inesistente")) << e.descrizione().toStdString();
            }
        }
    }
    // PATH and the printer service are put back so later tests reach neither the script nor the
    // fake printers.
    qputenv("PATH", path);
    ImpostaServizioStampanti(nullptr);
}

// The file `lp` reads by name is made in the user's private folder, on a
// path no other user can rename: a temporary folder another member owns
// stops the print with a message and nothing reaches the queue; in a shared
// sticky temporary folder it goes to the user's own folder there.
TEST_F(StampaTest, TheQueuesFileIsMadeWhereNoOtherUserCanSwapIt) {
    // Giving a folder to another user needs chown, which only root may do.
    if (!AltroUtente::Root()) GTEST_SKIP() << "another user's folder needs root";
    auto stampanti = std::make_shared<StampantiFinte>();
    stampanti->stampanti = {{"Aghi", "usb://epson/lq"}};
    ImpostaServizioStampanti(stampanti);
    const QString bin = dir.filePath("bin"), ricevuto = dir.filePath("ricevuto");
    QDir().mkpath(bin);
    {
        QFile lp(bin + "/lp");
        ASSERT_TRUE(lp.open(QIODevice::WriteOnly));
        // This script also saves the name of the file it was given, so the test can check where
        // the file was made.
        lp.write(("#!/bin/sh\necho \"$5\" > '" + ricevuto + ".nome'\ncat \"$5\" > '" + ricevuto + "'\n").toUtf8());
        lp.setPermissions(lp.permissions() | QFileDevice::ExeOwner);
    }
    VariabileAmbiente path("PATH", bin.toUtf8() + ":" + qgetenv("PATH"));
    // With XDG_RUNTIME_DIR empty, the file's folder must come from TMPDIR, which each case sets
    // below.
    VariabileAmbiente senzaSessione("XDG_RUNTIME_DIR", QByteArray());
    // The test folder is writable only by its owner, so only the two folders made below differ
    // between the cases.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString delMembro = dir.filePath("membro"), condivisa = dir.filePath("tmp");
    QDir().mkpath(delMembro);
    QDir().mkpath(condivisa);
    // One temporary folder belongs to another user, and the print must refuse it.
    ASSERT_EQ(::chown(QFile::encodeName(delMembro).constData(), AltroUtente::kA, AltroUtente::kA), 0);
    // The other is world-writable with the sticky bit, like a shared /tmp, and the print must make
    // its own folder inside it.
    ASSERT_EQ(::chmod(QFile::encodeName(condivisa).constData(), 01777), 0);
    for (const bool sicura : {false, true}) {
        SCOPED_TRACE(sicura);
        QFile::remove(ricevuto);
        // `false` points TMPDIR at the other user's folder, `true` at the shared sticky one.
        VariabileAmbiente tmp("TMPDIR", QFile::encodeName(sicura ? condivisa : delMembro));
        opz->oiStaVid = OpzSta::LarghezzaFissa;
        opz->FisStampante = true;
        opz->FisFileName = QStringLiteral("Aghi");
        opz->FisRighe = 0;
        QString errore;
        try {
            auto st = nuova();
            st->AvviaDocumento();
            st->StampaTesto(0, QStringLiteral("Liquidazione"));
            st->FineStampa();
        } catch (const ErroreRun& e) {
            errore = e.descrizione();
        }
        if (sicura) {
            EXPECT_EQ(errore, QString());
            EXPECT_EQ(leggi(ricevuto), "Liquidazione\r\n");
            // In the shared folder the file lies in a per-user subfolder with a 32-hex-digit name.
            EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(condivisa) + "/comiva-0-[0-9a-f]{32}/comiva_fissa_")
                            .match(QString::fromUtf8(leggi(ricevuto + ".nome")))
                            .hasMatch())
                << leggi(ricevuto + ".nome").toStdString();
        } else {
            // In the other user's folder the error names the printer and that folder, and the
            // queue is never called.
            EXPECT_TRUE(errore.startsWith(QStringLiteral("Impossibile preparare la stampa per la stampante \"Aghi\": La "
                                                         "cartella temporanea \"%1\" non è sicura")
                                              .arg(delMembro)))
                << errore.toStdString();
            EXPECT_FALSE(QFile::exists(ricevuto));
        }
    }
    ImpostaServizioStampanti(nullptr);
}

// The paper size of the options sets the page of the printer and the PDF.
TEST_F(StampaTest, PaperSizeOfTheOptionsSetsThePage) {
    RegistroInstallato reg;
    opz->oiStaVid = OpzSta::Stampante;
    // The paper size is given by its Windows paper id; A5 must come out as a 148 × 210 mm page.
    opz->ImpOpzione("NumTipoCarta", 12, QPageSize(QPageSize::A5).windowsId());
    auto st = nuova();
    st->AvviaDocumento();
    EXPECT_NEAR(st->LeggiLargPag(), 148, 0.5);
    EXPECT_NEAR(st->LeggiAltPag(), 210, 0.5);
    st->FineStampa();
}

TEST_F(StampaTest, FileRoutesWriteWindows1252AndReportAFileThatCannotBeWritten) {
    opz->oiStaVid = OpzSta::File;
    opz->FileName = dir.filePath("euro.txt");
    auto st = nuova();
    st->AvviaDocumento();
    st->StampaTesto(0, QStringLiteral("€ àè"));
    st->FineStampa();
    // Text files are Windows-1252: € becomes 0x80, à 0xE0, è 0xE8, and the line ends in CRLF.
    EXPECT_EQ(leggi(opz->FileName), QByteArray("\x80 \xE0\xE8\r\n"));

    // A file in a folder that does not exist must make AvviaDocumento throw.
    opz->FileName = dir.filePath("manca/cartella/x.txt");
    auto st2 = nuova();
    // The busy flag is set by hand so the test can see FineStampa clear it even after a failed
    // start.
    ctx().giStaAtt = 1;
    EXPECT_THROW(st2->AvviaDocumento(), ErroreRun);
    st2->FineStampa();
    EXPECT_EQ(ctx().giStaAtt, 0);
}

// Route 3: fields in columns of characters, RigaFis, pages of FisRighe lines.
TEST_F(StampaTest, FixedWidthRouteWritesColumnsAndPages) {
    // 30 character columns, pages of 4 lines, one blank line at the top of each page and none at
    // the bottom.
    opz->oiStaVid = OpzSta::LarghezzaFissa;
    opz->FisFileName = dir.filePath("fisso.txt");
    opz->FisColonne = 30;
    opz->FisRighe = 4;
    opz->FisMrAlt = 1;
    opz->FisMrBas = 0;
    auto st = nuova();
    // Column a takes characters 0–4 and b starts at 6, one blank after a; so the row reads "   12
    // Rossi", 12 right-aligned in five.
    const int a = st->DefColonna(QStringLiteral("9999"), 5, QStringLiteral("P"));
    const int b = st->DefColonna(QStringLiteral("XXXXXXXX"), 8, QString());
    st->AvviaDocumento();
    st->ImpAllineamento(QStringLiteral("S"));
    st->StampaTesto(0, QStringLiteral("Titolo"));
    EXPECT_EQ(st->LeggiColonnaFis(), 7);  // the text and one blank
    // After "Titolo " (column 7) this fills 3 characters with "."; the right-aligned "ab" in a
    // width of 6 then fills columns 10–15.
    st->RigaFis(3, QStringLiteral("."), QStringLiteral(";"), true);
    st->ImpAllineamento(QStringLiteral("D"));
    st->StampaTesto(6, QStringLiteral("ab"));
    // A width of 0 ends the line, so the columns that follow start a new line.
    st->RigaFis(0, "", "", true);
    st->ImpAllineamento(QStringLiteral("S"));
    st->StampaColonna(b, Valore(QStringLiteral("Rossi")), true, 0, "", "");
    st->ImpAllineamento(QStringLiteral("D"));
    st->StampaColonna(a, Valore(QStringLiteral("12")), true, 0, "", "");
    st->NuovaRiga();
    // The top blank, the title row and the column row use 3 of 4 lines, so one more fits and two
    // do not.
    EXPECT_FALSE(st->VerificaSpazio(1, "", 0));
    EXPECT_TRUE(st->VerificaSpazio(2, "", 0));
    // A new page is a form feed followed by the page's top blank line.
    st->NuovaPagina();
    st->StampaTesto(0, QStringLiteral("Pagina due"));
    st->FineStampa();
    EXPECT_EQ(leggi(opz->FisFileName), QByteArray("\r\nTitolo ...    ab\r\n   12 Rossi\r\n\f\r\nPagina due\r\n"));
}

TEST_F(StampaTest, StartCheckRefusesAJobWithoutPrinterOrTarget) {
    // The no-printer check at the end runs only on machines with no printer installed.
    const bool stampanti = !QPrinterInfo::availablePrinterNames().isEmpty();
    struct Caso {
        int percorso;
        QString stampante;
        bool rifiuta;
        const char* testo;
    } casi[] = {
        {OpzSta::Stampante, "NessunaStampanteConQuestoNome", true, "La stampante \"NessunaStampanteConQuestoNome\" non è disponibile"},
        {OpzSta::File, "", true, "Manca il nome del file di stampa"},
        {OpzSta::LarghezzaFissa, "", true, "Manca il file della stampa a larghezza fissa"},
        {OpzSta::Video, "", false, ""},
        {7, "", true, "Modalità di stampa 7 non prevista"},
    };
    // A route the print has excluded is refused even when saved options name it.
    {
        dialoghi->mostrati.clear();
        opz->oiStaVid = OpzSta::LarghezzaFissa;
        opz->FisFileName = dir.filePath("stampa.prn");
        opz->ModoEscluso(OpzSta::LarghezzaFissa, true);
        bool no = false;
        EXPECT_TRUE(nuova()->VerificaAvvio(1, no));
        EXPECT_EQ(dialoghi->testi(), QStringList{"Questa stampa non può essere inviata alla destinazione scelta.\r\n"
                                                 "Scegliere un'altra destinazione nelle opzioni di stampa."});
        // The exclusion is lifted so the cases below see the route as allowed again.
        opz->ModoEscluso(OpzSta::LarghezzaFissa, false);
    }
    for (const auto& caso : casi) {
        dialoghi->mostrati.clear();
        // Both file names are cleared each time, so the file routes fail for their missing target.
        opz->oiStaVid = caso.percorso;
        opz->osNomeStampante = caso.stampante;
        opz->FileName.clear();
        opz->FisFileName.clear();
        auto st = nuova();
        bool no = false;
        // VerificaAvvio also sets its out flag to the refusal; ControllaAvvio must give the same
        // answer.
        EXPECT_EQ(st->VerificaAvvio(1, no), caso.rifiuta) << caso.percorso;
        EXPECT_EQ(no, caso.rifiuta);
        bool altro = false;
        EXPECT_EQ(st->ControllaAvvio(1, altro), caso.rifiuta);
        if (caso.rifiuta) {
            ASSERT_FALSE(dialoghi->mostrati.isEmpty());
            EXPECT_TRUE(dialoghi->mostrati[0].testo.startsWith(QString::fromUtf8(caso.testo))) << dialoghi->mostrati[0].testo.toStdString();
        }
    }
    // A writer that does not ask gets an error, not a print that did nothing.
    opz->oiStaVid = 7;
    // Route 7 is not known, so starting it must throw even without the start check.
    EXPECT_THROW(nuova()->AvviaDocumento(), ErroreRun);
    if (!stampanti) {
        // No printer on this machine: printing to the default printer is refused, not crashed.
        opz->oiStaVid = OpzSta::Stampante;
        opz->osNomeStampante.clear();
        auto st = nuova();
        bool no = false;
        // With no printer at all, the default printer counts as unavailable and the start check
        // says so.
        EXPECT_TRUE(st->VerificaAvvio(1, no));
        EXPECT_EQ(dialoghi->mostrati.last().testo, TestoStampanteNonDisponibile(QString()));
        ctx().giStaAtt = 1;
        // A failure, told in the same words as the start check's, with no number.
        try {
            st->AvviaDocumento();
            ADD_FAILURE() << "a print to no printer started";
        } catch (const ErroreRun& e) {
            EXPECT_EQ(e.descrizione(), TestoStampanteNonDisponibile(QString()));
            // The error must be an ErroreSpiegato, so it shows the same words as the start check
            // with no number.
            EXPECT_TRUE(dynamic_cast<const ErroreSpiegato*>(&e)) << "shown as an error number";
        }
        st->FineStampa();
        // FineStampa after the failed start clears the busy flag.
        EXPECT_EQ(ctx().giStaAtt, 0);
    }
}

TEST_F(StampaTest, AStopEndsTheDrawingAndTheOwnerIsToldOnEveryEnd) {
    RegistroInstallato reg;
    {
        auto st = nuova();
        st->AvviaDocumento();
        st->StampaTesto(0, QStringLiteral("prima"));
        // After a stop, drawing and NuovaPagina are ignored: the page stays 1 and only "prima" was
        // recorded.
        st->ImpInterruzione(1);
        EXPECT_TRUE(st->LeggiAnnullata());
        st->StampaTesto(0, QStringLiteral("dopo"));
        st->NuovaPagina();
        EXPECT_EQ(st->LeggiNumPag(), 1);
        st->FineStampa();
        EXPECT_EQ(reg->Testi(), QStringList{"prima"});
        // Passing 0 clears the stop on the same object.
        st->ImpInterruzione(0);
        EXPECT_FALSE(st->LeggiAnnullata());
    }
    // A document nobody ended: releasing the object frees the flag.
    proprietario.scritti.clear();
    ctx().giStaAtt = 1;
    {
        auto st = nuova();
        // The Stampa is destroyed here without FineStampa; the destructor must tell the owner 0
        // and clear the busy flag.
        st->AvviaDocumento();
    }
    EXPECT_EQ(proprietario.scritti, QList<int>{0});
    EXPECT_EQ(ctx().giStaAtt, 0);
    // FineStampa of a job that never started a document still ends the print.
    ctx().giStaAtt = 1;
    // A print that never started a document still clears the flag when ended.
    nuova()->FineStampa();
    EXPECT_EQ(ctx().giStaAtt, 0);
}

// The print-in-progress box goes once however the print ends.
TEST_F(StampaTest, TheProgressBoxGoesOnEveryEnd) {
    RegistroInstallato reg;
    // Every way a print can end, each of which must close the progress box exactly once.
    const QList<QPair<const char*, std::function<void(Stampa&)>>> casi = {
        {"ended", [](Stampa& st) { st.AvviaDocumento(); st.FineStampa(); }},
        {"stopped", [](Stampa& st) { st.AvviaDocumento(); st.ImpInterruzione(1); st.NuovaPagina(); st.FineStampa(); }},
        {"never started", [](Stampa& st) { st.FineStampa(); }},
        {"failed at the start", [&](Stampa& st) {
             // This case switches the shared options to a file in a missing folder, so the start
             // throws.
             opz->oiStaVid = OpzSta::File;
             opz->FileName = dir.filePath("manca/x.csv");
             EXPECT_THROW(st.AvviaDocumento(), ErroreRun);
             st.FineStampa();
         }},
        {"released unended", [](Stampa& st) { st.AvviaDocumento(); }},
    };
    for (const auto& [nome, lavoro] : casi) {
        // Each case resets the route to Video, since the failing case leaves the shared options on
        // File.
        opz->oiStaVid = OpzSta::Video;
        BoxFinto box;
        {
            auto st = nuova();
            st->ofrmStampaInCorso = &box;
            // The Stampa goes out of scope before the count is read, so closing in the destructor
            // counts too.
            lavoro(*st);
        }
        EXPECT_EQ(box.chiusure, 1) << nome;
    }

    // Each page started shows its number on the box, whoever writes the pages.
    BoxFinto box;
    opz->oiStaVid = OpzSta::Stampante;
    auto st = nuova();
    st->ofrmStampaInCorso = &box;
    st->AvviaDocumento();
    st->NuovaPagina();
    st->NuovaPagina();
    st->FineStampa();
    // AvviaDocumento shows page 1 and each NuovaPagina shows the next: 1, 2, 3.
    EXPECT_EQ(box.pagine, (QList<int>{1, 2, 3}));
}

TEST_F(StampaTest, NamedParametersOptionsAndPdfCommand) {
    Stampa st;
    // Parameter names are stored ignoring case.
    st.ImpParametro("AttendiPdfNoStampa", 12, Valore(-1));
    EXPECT_EQ(st.LeggiParametro("attendipdfnostampa").intero(), -1);
    st.ogOpzSta = opz;
    Valore r;
    // Before the option enables the automatic PDF, the command returns false and sets the result
    // to false.
    EXPECT_FALSE(st.LanciaComandoSta("AttivaPdfAutom", 12, r));
    EXPECT_FALSE(r.booleano());
    opz->ImpOpzione("PdfAutomAbil", 12, Valore(true));
    opz->osNomeStampante = "PDFCreator";
    opz->ImpOpzione("PdfNomeFile", 12, Valore(QStringLiteral("Report_1")));
    opz->PathDefault = dir.path();
    EXPECT_TRUE(st.LanciaComandoSta("AttivaPdfAutom", 12, r));
    EXPECT_TRUE(r.booleano());
    // Once the command is accepted, the print's route becomes the PDF route.
    EXPECT_EQ(st.PercorsoEffettivo(), Stampa::PercorsoPdf);
    // The same object in a later job whose options no longer ask for the PDF prints.
    opz->ImpOpzione("PdfAutomAbil", 12, Valore(false));
    // The route is worked out from the current options on each call, so turning the option off on
    // the same object goes back to the printer.
    EXPECT_EQ(st.PercorsoEffettivo(), OpzSta::Stampante);
    opz->ImpOpzione("PdfAutomAbil", 12, Valore(true));
    opz->oiStaVid = OpzSta::Video;  // the preview never goes to the PDF
    EXPECT_FALSE(st.LanciaComandoSta("AttivaPdfAutom", 12, r));

    // An option never set reads as empty.
    EXPECT_TRUE(opz->LeggiOpzione("MaiImpostata").eVuoto());
    opz->ModoEscluso(3, true);
    EXPECT_TRUE(opz->ModoEscluso(3));
    EXPECT_FALSE(opz->ModoEscluso(2));
    opz->oiStaVid = OpzSta::File;
    opz->FileName = "x.csv";
    opz->FileForm = 1;
    // The file a text print writes: the name with the format's extension.
    EXPECT_EQ(opz->DescrStampante("HP"), "File: x.txt (Testo)");
    opz->oiStaVid = OpzSta::Stampante;
    opz->osNomeStampante.clear();
    QString d;
    // The overload with an out parameter writes the description for a printer route: "Stampante:
    // HP".
    opz->DescrStampante("HP", d);
    EXPECT_EQ(d, "Stampante: HP");
}

// Counts page objects in raw PDF bytes. A match followed by "s" at offset 11, the length of "/Type
// /Page", is the page tree "/Type /Pages" and is skipped.
int contaPaginePdf(const QByteArray& pdf) {
    int n = 0;
    for (qsizetype i = pdf.indexOf("/Type /Page"); i >= 0; i = pdf.indexOf("/Type /Page", i + 1))
        if (pdf.mid(i + 11, 1) != "s") ++n;
    return n;
}

// Real rendering, offscreen: the same pages to a PDF file and to images.
TEST_F(StampaTest, RendersPagesToPdfAndToImages) {
    // Two pages of text, drawn the same way to the PDF and to the images.
    auto disegna = [&](Stampa& st) {
        st.AvviaDocumento();
        st.UsaFont(QStringLiteral("TestaTitolo"));
        st.ImpAllineamento(QStringLiteral("C"));
        st.StampaTesto(0, QStringLiteral("COMUNICAZIONE LIQUIDAZIONE IVA"));
        st.NuovaPagina();
        st.UsaFont(QStringLiteral("CorpoCampo"));
        st.StampaTesto(0, QStringLiteral("Seconda pagina"));
        st.FineStampa();
    };
    // PDF through the automatic PDF route.
    opz->oiStaVid = OpzSta::Stampante;
    opz->osNomeStampante = "PDF995";
    opz->ImpOpzione("PdfAutomAbil", 12, Valore(true));
    // The name has no extension; the test expects the print to write "prova.pdf".
    opz->ImpOpzione("PdfNomeFile", 12, Valore(dir.filePath("prova")));
    auto pdf = nuova();
    Valore r;
    ASSERT_TRUE(pdf->LanciaComandoSta("AttivaPdfAutom", 12, r));
    disegna(*pdf);
    const QByteArray dati = leggi(dir.filePath("prova.pdf"));
    ASSERT_TRUE(dati.startsWith("%PDF"));
    EXPECT_EQ(contaPaginePdf(dati), 2);
    // The count of pages produced matches the count found in the PDF.
    EXPECT_EQ(pdf->PagineProdotte(), 2);
    EXPECT_EQ(pdf->LeggiAccessoFile(), dir.filePath("prova.pdf"));

    // Images through a back end of the test's choice.
    auto img = nuova();
    // Back end that draws each page to an image at 100 dots per inch.
    auto retro = RetroPittore::PerImmagini(100);
    RetroPittore* pittore = retro.get();
    img->ImpRetro(std::move(retro));
    disegna(*img);
    ASSERT_EQ(pittore->Immagini().size(), 2);
    const QImage pagina = pittore->Immagini()[0];
    // A4 width in pixels: 210 × 100 / 25.4 = 826.8, rounded to 827.
    EXPECT_EQ(pagina.width(), qRound(210 * 100 / 25.4));
    // Text was drawn: dark pixels near the top margin, none at the bottom.
    auto scuri = [&](int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < pagina.width(); ++x)
                if (qGray(pagina.pixel(x, y)) < 128) ++n;
        return n;
    };
    // 10 mm from the top is 39 pixels at 100 dpi; the title must leave over 50 dark pixels in the
    // 60 rows below.
    const int cima = qRound(10 * 100 / 25.4);
    EXPECT_GT(scuri(cima, cima + 60), 50);
    // The last 100 rows of the page hold no text.
    EXPECT_EQ(scuri(pagina.height() - 100, pagina.height()), 0);
}

TEST_F(StampaTest, APictureShrunkOntoAPageImageKeepsItsThinLines) {
    // A form picture of 1-pixel lines, one every 7 pixels, drawn 7 times
    // smaller: each line of the page image covers one line of the picture.
    QImage modulo(700, 700, QImage::Format_RGB32);
    modulo.fill(Qt::white);
    for (int y = 0; y < 700; y += 7)
        for (int x = 0; x < 700; ++x) modulo.setPixel(x, y, qRgb(0, 0, 0));
    opz->oiStaVid = OpzSta::Video;
    auto st = nuova();
    auto retro = RetroPittore::PerImmagini(25.4);  // one pixel a millimetre
    RetroPittore* pittore = retro.get();
    st->ImpRetro(std::move(retro));
    st->AvviaDocumento();
    st->StampaImmagine(modulo, 10, 10, 100, 100);
    st->FineStampa();
    ASSERT_EQ(pittore->Immagini().size(), 1);
    const QImage pagina = pittore->Immagini()[0];
    int righeVisibili = 0;
    // Rows 12–107 and columns 20–99 stay inside the picture, drawn at 10–110 mm, away from its
    // edges.
    for (int y = 12; y < 108; ++y) {
        int somma = 0;
        for (int x = 20; x < 100; ++x) somma += qGray(pagina.pixel(x, y));
        // A row counts as visible when its average grey is below 240.
        if (somma / 80 < 240) ++righeVisibili;
    }
    // Sampling one row in seven would miss nearly every line.
    EXPECT_EQ(righeVisibili, 96);
}

TEST_F(StampaTest, ThePageRangeLimitsThePdf) {
    opz->oiStaVid = OpzSta::Stampante;
    opz->osNomeStampante = "PDFCreator";
    opz->ImpOpzione("PdfAutomAbil", 12, Valore(true));
    // The name already ends in .pdf and the PDF is read back from that same name.
    opz->ImpOpzione("PdfNomeFile", 12, Valore(dir.filePath("intervallo.pdf")));
    // Pages 2 to 3 of the four drawn below are asked for.
    opz->ImpOpzione("PaginaDa", 2, Valore(2));
    opz->ImpOpzione("PaginaA", 2, Valore(3));
    auto st = nuova();
    Valore r;
    ASSERT_TRUE(st->LanciaComandoSta("AttivaPdfAutom", 12, r));
    st->AvviaDocumento();
    for (int p = 1; p <= 4; ++p) {
        if (p > 1) st->NuovaPagina();
        st->StampaTesto(0, QStringLiteral("Pagina %1").arg(p));
    }
    st->FineStampa();
    // Only the two pages in the range reach the PDF, and only they count as produced.
    EXPECT_EQ(contaPaginePdf(leggi(dir.filePath("intervallo.pdf"))), 2);
    EXPECT_EQ(st->PagineProdotte(), 2);
}

}  // namespace
