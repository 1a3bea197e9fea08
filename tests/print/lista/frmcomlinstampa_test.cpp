/*
 * Tests the list print dialog FrmComlinStampa end to end with Google Test. A fixture fills a test
 * table, binds a Comlin list to a grid, a database and a host form, and swaps in fake printers and
 * scripted message dialogs. Tests then press the dialog's buttons and check the print register,
 * the files written, the messages shown and the shared print counter. A second fixture replaces
 * the dialog's modal show with a plain show, so tests can drive it while it stays open. Tests that
 * open FrmSceltaStam replace its modal hook with a script, then restore it and delete its
 * instance.
 */
#include "print/lista/FrmComlinStampa.h"

#include "components/db/GestoreDb.h"
#include "components/menu/MenuClientFinto.h"
#include "components/platform/DialoghiScriptati.h"
#include "components/stampa/OpzSta.h"
#include "components/stampa/RetroStampa.h"
#include "components/stampanti/StampantiFinte.h"
#include "print/anteprima/FrmVStampa.h"
#include "print/lavoro/LavoroStampa.h"
#include "print/opzioni/FrmSceltaStam.h"
#include "print/opzioni/OpzioniIni.h"
#include "print/opzioni/PostaStampa.h"
#include "common/form/Aiuto.h"
#include "contesto/ServizioOspite.h"
#include "contesto/Contesto.h"
#include "support/AnteprimaScriptata.h"
#include "support/AppTest.h"
#include "support/OspiteChiusure.h"
#include "support/AltroUtente.h"
#include "support/Fixture.h"
#include "support/ListaMinima.h"
#include "support/LettoreXlsx.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <algorithm>
#include <pwd.h>
#include <unistd.h>

namespace {


// Members are built in declaration order, so the application exists before the fixture database,
// the context and the widgets are created.
class FrmComlinStampaTest : public ::testing::Test {
public:
    // The order matters: dialogs and printers are installed in the context before anything can
    // show a message or look up a printer. Two rows, NumCom 1 and 2, are inserted. The list is
    // wired to its form, grid and database before its query is set, and the print route starts on
    // Video unless a test picks another.
    void SetUp() override {
        contesto->ggDialoghi = dialoghi;
        // Two fake printers with "Ufficio" as the default. Several tests read `predefinita`
        // afterwards to prove that a print did not change it.
        stampanti->stampanti = {{"Ufficio", "Ufficio"}, {"PDFCreator", "PDFCreator"}};
        stampanti->predefinita = "Ufficio";
        ImpostaServizioStampanti(stampanti);
        fx.Inserisci(fx.idAzienda, "LiqIvaTest", {{"Anno", 2018}, {"NumCom", 1}, {"CodiceFiscale", "RSSMRA80A01H501U"}});
        fx.Inserisci(fx.idAzienda, "LiqIvaTest", {{"Anno", 2018}, {"NumCom", 2}, {"CodiceFiscale", "01234567897"}});
        lista.ImpForm(&ospite);
        lista.ImpGriglia(&griglia);
        lista.ImpDatabase(fx.gestDb.get(), fx.idAzienda);
        // The three selected columns become the headings the tests expect. ORDER BY NumCom keeps
        // the rows in a fixed order.
        lista.ImpostaRecordset("SELECT Anno, NumCom, CodiceFiscale FROM LiqIvaTest ORDER BY NumCom");
        dialogo.Opzioni()->oiStaVid = OpzSta::Video;
        dialogo.ogComlin = &lista;
    }
    // Removes the fake printers and restores the print job services that tests overwrite, such as
    // LeggiParEmail and PrepInvioEmail, so one test's hooks never reach the next.
    void TearDown() override {
        ImpostaServizioStampanti(nullptr);
        RipristinaServiziLavoroStampa();
    }
    // Returns the text of every "StampaColonna" entry in the register, in the order printed.
    // Headings come first, then each row's cells, which is how counts and prefixes are checked
    // below.
    QStringList Colonne(const RegistroStampa& r) {
        QStringList t;
        for (const VoceStampa& v : r.DiTipo("StampaColonna")) t << v.testo;
        return t;
    }

    // The comma operator runs AppTest() for its effect and stores true, so the app is ready before
    // any later member is constructed.
    bool app_ = (AppTest(), true);
    FixtureDb fx;
    std::shared_ptr<Contesto> contesto = fx.InstallaContesto();
    std::shared_ptr<DialoghiScriptati> dialoghi = std::make_shared<DialoghiScriptati>();
    std::shared_ptr<StampantiFinte> stampanti = std::make_shared<StampantiFinte>();
    QTableView griglia;
    ListaMinima ospite;
    Comlin lista;
    FrmComlinStampa dialogo;
};

// Checks the two choices that shape the printed columns: visible columns or all columns, and
// landscape or portrait. Each case runs one print and checks it.
TEST_F(FrmComlinStampaTest, SceltePredefiniteEScelteDellUtente) {
    // Hiding the third grid column makes "visible columns only" drop CodiceFiscale, so the two
    // cases print different headings.
    griglia.setColumnHidden(2, true);
    const struct Caso {
        const char* nome;
        bool visibili;
        bool orizzontale;
        QStringList intestazione;
        bool largaPiuCheAlta;
    } casi[] = {
        {.nome = "as it opens", .visibili = false, .orizzontale = false, .intestazione = {"Anno", "NumCom", "CodiceFiscale"},
         .largaPiuCheAlta = false},
        {.nome = "visible, landscape", .visibili = true, .orizzontale = true, .intestazione = {"Anno", "NumCom"},
         .largaPiuCheAlta = true},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        // A fresh register per case, so entries from the previous print are not counted.
        RegistroInstallato registro;
        lista.ogSta().ImpRegistro(registro.registro);
        dialogo.ogComlin = &lista;
        // Index 0 means visible columns and landscape, index 1 means all columns and portrait, as
        // the reopening test also shows.
        dialogo.OptTipsta[c.visibili ? 0 : 1]->setChecked(true);
        dialogo.OptOrientamento[c.orizzontale ? 0 : 1]->setChecked(true);
        dialogo.CmdStampa_Click();
        EXPECT_EQ(Colonne(*registro.registro).mid(0, c.intestazione.size()), c.intestazione);
        // Headings plus two data rows: three columns give 3 × 3 = 9 entries, two visible columns
        // give 2 × 3 = 6.
        EXPECT_EQ(Colonne(*registro.registro).size(), c.intestazione.size() * 3);
        EXPECT_EQ(lista.ogSta().LeggiLargPag() > lista.ogSta().LeggiAltPag(), c.largaPiuCheAlta);
        // Body text stays at the default size 10 when no font was chosen.
        EXPECT_EQ(lista.ogSta().LeggiFont("CorpoCampo").FontCorrente().Size, 10);
        EXPECT_EQ(dialogo.ogComlin, &lista) << "the list stays while the dialog is open";
        // giStaAtt is back to 0 after the print, so the next print is not refused as one already
        // running.
        EXPECT_EQ(contesto->giStaAtt, 0);
    }
}

// A nonzero giStaAtt marks a print in progress. The click only shows the refusal, and nothing
// reaches the register.
TEST_F(FrmComlinStampaTest, UnaStampaAllaVolta) {
    RegistroInstallato registro;
    lista.ogSta().ImpRegistro(registro.registro);
    contesto->giStaAtt = 1;
    dialogo.CmdStampa_Click();
    EXPECT_EQ(dialoghi->testi(), QStringList{"Si può lanciare solo una stampa alla volta"});
    EXPECT_TRUE(registro->voci.isEmpty());
}

// A printer name missing from the fake list stops the print with a message and leaves the default
// untouched. Naming an installed printer then prints, and the default still stays "Ufficio".
TEST_F(FrmComlinStampaTest, StampanteNonDisponibileFermaLaStampaSenzaToccareLaPredefinita) {
    RegistroInstallato registro;
    lista.ogSta().ImpRegistro(registro.registro);
    dialogo.Opzioni()->oiStaVid = OpzSta::Stampante;
    dialogo.Opzioni()->osNomeStampante = "Magazzino";
    dialogo.CmdStampa_Click();
    ASSERT_EQ(dialoghi->testi().size(), 1);
    EXPECT_EQ(dialoghi->testi()[0], "Impossibile impostare la stampante predefinita\nper stampare su Magazzino uscire dal "
                                    "programma e rientrare\nOppure scegliere un'altra stampante");
    EXPECT_TRUE(registro->voci.isEmpty());
    EXPECT_EQ(stampanti->predefinita, "Ufficio");

    dialogo.Opzioni()->osNomeStampante = "PDFCreator";
    dialogo.CmdStampa_Click();
    EXPECT_FALSE(registro->voci.isEmpty()) << "an installed printer prints";
    EXPECT_EQ(stampanti->predefinita, "Ufficio") << "the chosen printer serves this print only";
}

// No printer installed at all, and the print sent to "Stampante": it stops,
// and the user reads what is missing and which routes still print, in
// words, with no error number.
TEST_F(FrmComlinStampaTest, SenzaStampantiLaStampaSuStampanteDiceCosaFare) {
    // The expected message holds only when the system itself has no printers, so machines with
    // printers skip. The fake list is emptied as well.
    if (!QPrinterInfo::availablePrinterNames().isEmpty()) GTEST_SKIP() << "this machine has printers installed";
    stampanti->stampanti.clear();
    stampanti->predefinita.clear();
    dialogo.Opzioni()->oiStaVid = OpzSta::Stampante;
    dialogo.Opzioni()->osNomeStampante.clear();
    // A real mouse click, so the button's own connection is exercised and not only the slot.
    QTest::mouseClick(dialogo.CmdStampa, Qt::LeftButton);
    EXPECT_EQ(dialoghi->testi(),
              QStringList{"Su questo computer non è installata nessuna stampante: la stampa non può andare su "
                          "\"Stampante\".\r\nNelle opzioni di stampa scegliere \"Video\" per l'anteprima, oppure un "
                          "file: \"File\", o il PDF automatico (\"Nome file Pdf autom.\") dove le opzioni lo offrono."});
    EXPECT_EQ(contesto->giStaAtt, 0) << "the failed print left the next one refused";
    EXPECT_EQ(dialogo.ogComlin, &lista) << "the list stays for another try";
}

// Two output routes: the File route writes a text file at FileName, and the Stampante route with
// PdfAutomAbil on writes a PDF to PathDefault.
TEST_F(FrmComlinStampaTest, FileEPdf) {
    QTemporaryDir dir;
    const struct Caso {
        const char* nome;
        int percorso;
        bool pdf;
        QString file;
    } casi[] = {
        {.nome = "text file", .percorso = OpzSta::File, .pdf = false, .file = dir.filePath("lista.txt")},
        {.nome = "automatic PDF", .percorso = OpzSta::Stampante, .pdf = true, .file = dir.filePath("lista.pdf")},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        auto opz = dialogo.Opzioni();
        opz->oiStaVid = c.percorso;
        opz->FileName = c.file;
        opz->FileForm = OpzSta::Testo;
        opz->PathDefault = dir.path();
        opz->osNomeStampante = c.pdf ? "PDFCreator" : "";
        // Turns the automatic PDF option on only for the PDF case.
        opz->ImpOpzione("PdfAutomAbil", 11, Valore(c.pdf));
        // PdfNomeFile answers "lista", so the automatic PDF must appear as lista.pdf in the
        // temporary folder, matching c.file.
        serviziLavoroStampa().LeggiParEmail = [](const QString& n) {
            return n == "PdfNomeFile" ? Valore(QStringLiteral("lista")) : Valore(QString());
        };
        dialogo.ogComlin = &lista;
        dialogo.CmdStampa_Click();
        // No message means the print went through on this route.
        EXPECT_TRUE(dialoghi->testi().isEmpty()) << dialoghi->testi().join(" | ").toStdString();
        QFile f(c.file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << QDir(dir.path()).entryList().join(" ").toStdString();
        const QByteArray dati = f.readAll();
        // A PDF is recognised by its "%PDF" header. The text file must contain a value from the
        // first row.
        if (c.pdf) EXPECT_TRUE(dati.startsWith("%PDF"));
        else EXPECT_TRUE(dati.contains("RSSMRA80A01H501U")) << dati.toStdString();
    }
}

// The list's print has a title, as every print of the program: the automatic
// PDF named after it and the e-mail that carries the PDF name the list.
TEST_F(FrmComlinStampaTest, LaStampaDellaListaHaIlSuoTitolo) {
    // PdfNomeFile answers with the §Titolo§ placeholder, which the print replaces with the list's
    // title. That is why the file is expected as "Lista Testate.pdf".
    QTemporaryDir dir;
    auto opz = dialogo.Opzioni();
    opz->oiStaVid = OpzSta::Stampante;
    opz->osNomeStampante = "PDFCreator";
    opz->PathDefault = dir.path();
    opz->ImpOpzione("PdfAutomAbil", 11, Valore(true));
    opz->ImpOpzione("EmailInvia", 11, Valore(true));
    serviziLavoroStampa().LeggiParEmail = [](const QString& n) {
        return n == "PdfNomeFile" ? Valore(QStringLiteral("§Titolo§")) : Valore(QString());
    };
    QString oggetto, testo;
    // The e-mail preparation hook fills the subject and body through SostituisciSegnapostiEmail
    // with a fixed moment, 15 May 2018 at 9:30, so the expected texts carry a known date.
    serviziLavoroStampa().PrepInvioEmail = [&](QString&) {
        const QDateTime adesso(QDate(2018, 5, 15), QTime(9, 30));
        oggetto = SostituisciSegnapostiEmail(QStringLiteral("§Titolo§ - §Data§"), true, adesso);
        testo = SostituisciSegnapostiEmail(QStringLiteral("In allegato la stampa \"§Titolo§\" del §Data§"), false,
                                           adesso);
        // The texts are what is looked at here: no mail goes out.
        opz->ImpOpzione("EmailInvia", 11, Valore(false));
    };
    QTest::mouseClick(dialogo.CmdStampa, Qt::LeftButton);
    EXPECT_TRUE(dialoghi->testi().isEmpty()) << dialoghi->testi().join(" | ").toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("Lista Testate.pdf"))) << QDir(dir.path()).entryList().join(" ").toStdString();
    // The date placeholder comes out as 15/05/2018, day/month/year with zero padding.
    EXPECT_EQ(oggetto, "Lista Testate - 15/05/2018");
    EXPECT_EQ(testo, "In allegato la stampa \"Lista Testate\" del 15/05/2018");
}

// A word of a PDF page as pdftotext reads it, in points from the top left.
struct ParolaPdf {
    QString testo;
    double sin, alto, des;
};

// Runs pdftotext with -bbox, writing to stdout via "-", and collects every word with its box. If
// the process does not finish within 30 seconds, the list is empty, and any check on the words
// then fails.
QList<ParolaPdf> ParolePdf(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000)) return {};
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    // Captures xMin, yMin, xMax and the word text in that order. yMax is matched but not captured.
    static const QRegularExpression parola(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]*)</word>"));
    QList<ParolaPdf> parole;
    for (auto m = parola.globalMatch(html); m.hasNext();) {
        const auto t = m.next();
        // Only "&amp;" is turned back into "&". Any other entity stays as pdftotext wrote it.
        parole.append({t.captured(4).replace(QStringLiteral("&amp;"), QStringLiteral("&")), t.captured(1).toDouble(),
                       t.captured(2).toDouble(), t.captured(3).toDouble()});
    }
    return parole;
}

// "Seleziona Stampante", "Nome file Pdf autom." ticked, "Chiudi", "STAMPA",
// on a machine with no PDF queue: the program writes the PDF itself, in the
// margins of the print options, its columns apart.
// The list's options have no folder of their own: the file page's "Cambia"
// opens on the folder of "Opzioni Stampa". A company database picked there,
// and a colleague's link at a name of that folder, are refused at once with
// the door's words (the link's with its owner), before any question about
// replacing a file, and the dialog goes on to the next pick; the database,
// the link and the file it leads to are left as they were.
TEST_F(FrmComlinStampaTest, IlFileDellaListaParteDallaCartellaDelleOpzioniERifiutaUnDatabaseEUnCollegamentoAltrui) {
    QTemporaryDir dir;
    const QString stampe = dir.filePath("stampe");
    ASSERT_TRUE(QDir().mkpath(stampe));
    // An ini whose "Opzioni Stampa" section sets PathDefault to the stampe folder. The file
    // chooser is expected to open there.
    contesto->gsFileIni = dir.filePath("qorwin.ini");
    QFile ini(contesto->gsFileIni);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(("[Opzioni Stampa]\r\nPathDefault=" + stampe + "\r\n").toUtf8());
    ini.close();
    QFile db(fx.fileAzienda);
    ASSERT_TRUE(db.open(QIODevice::ReadOnly));
    // A byte copy of the company database, compared afterwards to prove the refused pick left it
    // unchanged.
    const QByteArray primaDb = db.readAll();
    db.close();
    // A colleague's link in the shared folder, to a file of the colleague's.
    const QString suo = dir.filePath("suo.txt"), collegamento = QDir(stampe).filePath("lista-collega.txt");
    {
        QFile f(suo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("del collega");
    }
    // A symbolic link in the shared folder pointing to a file outside it.
    ASSERT_TRUE(QFile::link(suo, collegamento));
    // lchown changes the owner of the link itself, not its target, so the link belongs to another
    // user.
    ASSERT_EQ(::lchown(QFile::encodeName(collegamento).constData(), AltroUtente::kA, AltroUtente::kA), 0);
    QString collega = QStringLiteral("con numero %1").arg(AltroUtente::kA);
    // The refusal names the owner by account name when getpwuid finds one, otherwise as "con
    // numero" followed by the number.
    if (const passwd* pw = ::getpwuid(AltroUtente::kA)) collega = QString::fromLocal8Bit(pw->pw_name);

    auto opz = dialogo.Opzioni();
    opz->oiStaVid = OpzSta::File;
    // The list's own options hold no file name and no folder, so the chooser's starting folder can
    // only come from the ini.
    ASSERT_TRUE(opz->FileName.isEmpty() && opz->PathDefault.isEmpty());
    const QString buono = QDir(stampe).filePath("lista.txt");
    const struct {
        QString nome;
        QString rifiuto;  // how the refusal begins
    } rifiutati[] = {
        {fx.fileAzienda, "Il file \"" + fx.fileAzienda + "\" è un database"},
        {collegamento, "\"" + collegamento + "\" è un collegamento creato dall'utente " + collega + ","},
    };
    // The scripted chooser answers in turn: the database, the link, then a good name. Each refusal
    // is answered with 1.
    for (const auto& r : rifiutati) dialoghi->risposteTesto << r.nome;
    dialoghi->risposteTesto << buono;
    dialoghi->risposte = {1, 1};  // "&Ok" on each refusal

    // The options dialog's modal hook is saved and replaced by a script that presses ComOpz[2] and
    // then ComChiudi. The saved hook is put back afterwards, and the instance is deleted so no
    // later test reuses it.
    const auto mostra = FrmSceltaStam::MostraModale();
    FrmSceltaStam::MostraModale() = [](FrmSceltaStam& f) {
        f.ComOpz[2]->click();
        f.ComChiudi->click();
    };
    QTest::mouseClick(dialogo.comSceStam, Qt::LeftButton);
    FrmSceltaStam::MostraModale() = mostra;
    if (FrmSceltaStam::Caricata()) delete &FrmSceltaStam::Istanza();

    // Three shown dialogs: the chooser once, then one refusal for each bad name. The later picks
    // come from the answers without reopening the chooser.
    ASSERT_EQ(dialoghi->mostrati.size(), 3) << dialoghi->testi().join(" | ").toStdString();
    EXPECT_EQ(dialoghi->mostrati[0].tipo, "sceltaFile");
    EXPECT_EQ(dialoghi->mostrati[0].cartella, stampe);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(dialoghi->mostrati[i + 1].tipo, "msgCom");
        EXPECT_TRUE(dialoghi->mostrati[i + 1].testo.startsWith(rifiutati[i].rifiuto))
            << dialoghi->mostrati[i + 1].testo.toStdString();
    }
    // After two refusals the third, good name is the one kept.
    EXPECT_EQ(opz->FileName, buono);
    ASSERT_TRUE(db.open(QIODevice::ReadOnly));
    // The database bytes, the link's target and the target's contents are all as they were before.
    EXPECT_EQ(db.readAll(), primaDb);
    EXPECT_EQ(QFileInfo(collegamento).symLinkTarget(), suo);
    QFile f(suo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "del collega");
}

// The list's file is what its name says. The filter chosen in "Cambia" sets
// what the file holds, and the name takes that kind's extension as it is
// picked, so that the page and the dialog show the file the print writes: a
// name picked as "lista.xlsx" on "Compatibile Excel" is "lista.csv", text; a
// ".csv" on "Formato Excel" is an ".xlsx" workbook. A name that reaches the
// print by another way (the settings, the caller) obeys the same rule where
// the file is written. Nothing is ever written at the name as picked when
// that name says another kind.
TEST_F(FrmComlinStampaTest, IlFileDellaListaEQuelloCheIlNomeDice) {
    // Each case picks a name and a filter in the dialog, or puts them in the options directly. It
    // then checks the name shown, the one file written and what that file holds.
    enum Come { Scelto, DalleOpzioni };
    const int excel = OpzSta::FormatoExcel, compatibile = OpzSta::CompatibileExcel, testo = OpzSta::Testo;
    const struct Caso {
        Come come;
        QString nome;  // as picked in the dialog or held by the options
        int formato;   // the filter chosen, or the options' format
        // The file name the print is expected to write, which also shows on the file page and in
        // the summary label.
        QString scritto;
    } casi[] = {
        {Scelto, "lista.xlsx", excel, "lista.xlsx"},
        {Scelto, "lista.xlsx", compatibile, "lista.csv"},
        {Scelto, "lista.xlsx", testo, "lista.txt"},
        {Scelto, "lista.csv", excel, "lista.xlsx"},
        {Scelto, "lista.csv", compatibile, "lista.csv"},
        {Scelto, "lista.csv", testo, "lista.txt"},
        {Scelto, "lista.txt", excel, "lista.xlsx"},
        {Scelto, "lista.txt", compatibile, "lista.txt"},
        {Scelto, "lista.txt", testo, "lista.txt"},
        {Scelto, "lista", excel, "lista.xlsx"},
        {Scelto, "lista", compatibile, "lista.csv"},
        {Scelto, "lista", testo, "lista.txt"},
        {Scelto, "LISTA.XLSX", excel, "LISTA.XLSX"},
        {Scelto, "lista.pdf", compatibile, "lista.csv"},
        {Scelto, "Lista 2018.01", compatibile, "Lista 2018.01.csv"},
        {DalleOpzioni, "lista.xlsx", compatibile, "lista.csv"},
        {DalleOpzioni, "lista.xlsx", testo, "lista.txt"},
        {DalleOpzioni, "lista.csv", excel, "lista.xlsx"},
        {DalleOpzioni, "lista.txt", excel, "lista.xlsx"},
        {DalleOpzioni, "lista", excel, "lista.xlsx"},
    };
    for (const Caso& c : casi) {
        const QString traccia = QStringLiteral("%1 %2 on %3")
                                    .arg(QString::fromLatin1(c.come == Scelto ? "picked" : "from the options"), c.nome,
                                         OpzSta::DescrFormatoFile(c.formato));
        SCOPED_TRACE(traccia.toStdString());
        QTemporaryDir dir;
        dialoghi->mostrati.clear();
        auto opz = dialogo.Opzioni();
        opz->oiStaVid = OpzSta::File;
        // What the options hold before: another kind, so that only the pick sets it.
        opz->FileForm = c.formato == compatibile ? excel : compatibile;
        // A previous name that must never turn into a file. The folder is checked below to hold
        // exactly one file.
        opz->FileName = dir.filePath("prima.txt");
        QString pagina, riepilogo;
        if (c.come == Scelto) {
            dialoghi->risposteTesto = {dir.filePath(c.nome)};
            // The chooser's filters are numbered 1 for the workbook format, 2 for compatible, 3
            // for text.
            dialoghi->risposteFiltro = {c.formato == excel ? 1 : c.formato == compatibile ? 2 : 3};
            const auto mostra = FrmSceltaStam::MostraModale();
            FrmSceltaStam::MostraModale() = [&](FrmSceltaStam& f) {
                f.ComOpz[2]->click();
                // The file page label is read while the options dialog is still open, after the
                // pick.
                pagina = f.LabFileName->text();
                f.ComChiudi->click();
            };
            QTest::mouseClick(dialogo.comSceStam, Qt::LeftButton);
            FrmSceltaStam::MostraModale() = mostra;
            if (FrmSceltaStam::Caricata()) delete &FrmSceltaStam::Istanza();
            // Only the chooser is shown, with no refusal and no question.
            ASSERT_EQ(dialoghi->mostrati.size(), 1) << dialoghi->testi().join(" | ").toStdString();
            EXPECT_EQ(opz->FileForm, c.formato);
            EXPECT_EQ(pagina, dir.filePath(c.scritto)) << "the file page shows the file the print writes";
        } else {
            opz->FileName = dir.filePath(c.nome);
            opz->FileForm = c.formato;
        }
        // Refreshes the summary label, which must read "File: <path> (<format description>)" with
        // the name the print will write.
        dialogo.VisStaAttuale();
        EXPECT_EQ(dialogo.labStaAttuale->text(),
                  "File: " + dir.filePath(c.scritto) + " (" + OpzSta::DescrFormatoFile(c.formato) + ")");

        dialogo.ogComlin = &lista;
        dialogo.CmdStampa_Click();
        // The count stays at the chooser's single entry for picked cases, and at 0 from the
        // options: the print itself shows nothing.
        EXPECT_EQ(dialoghi->mostrati.size(), c.come == Scelto ? 1 : 0) << dialoghi->testi().join(" | ").toStdString();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{c.scritto}) << "one file, at its real name";
        QFile f(dir.filePath(c.scritto));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray dati = f.readAll();
        // The workbook format is read back as a workbook, and a value of the first row must be
        // among its cells.
        if (c.formato == excel) {
            // A workbook: read back, the list's rows in its cells.
            LettoreXlsx libro(dir.filePath(c.scritto));
            ASSERT_TRUE(libro.valido) << dati.left(60).toStdString();
            QStringList testi;
            for (const CellaXlsx& cella : std::as_const(libro.celle)) testi << cella.testo;
            EXPECT_TRUE(testi.contains("RSSMRA80A01H501U")) << testi.join(" | ").toStdString();
        } else {
            // Text, lines apart, never a zip archive under a text name.
            EXPECT_FALSE(dati.startsWith("PK")) << "a workbook under a text name";
            EXPECT_TRUE(dati.contains("RSSMRA80A01H501U")) << dati.left(200).toStdString();
            EXPECT_TRUE(dati.contains("\r\n"));
        }
    }
}

// A name that the pick changes is checked as the picked one was: when the
// name with the chosen kind's extension is another user's link, it is refused
// with the door's words and the options keep their file and format.
TEST_F(FrmComlinStampaTest, IlNomeCambiatoDallaSceltaEControllatoComeQuelloScelto) {
    // The link sits at lista.csv. Picking lista.xlsx with filter 2 (compatible) turns the name
    // into lista.csv, which is exactly the other user's link.
    QTemporaryDir dir;
    const QString suo = dir.filePath("suo.txt"), collegamento = dir.filePath("lista.csv");
    {
        QFile f(suo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("del collega");
    }
    ASSERT_TRUE(QFile::link(suo, collegamento));
    ASSERT_EQ(::lchown(QFile::encodeName(collegamento).constData(), AltroUtente::kA, AltroUtente::kA), 0);
    auto opz = dialogo.Opzioni();
    opz->oiStaVid = OpzSta::File;
    opz->FileForm = OpzSta::FormatoExcel;
    opz->FileName = dir.filePath("prima.xlsx");
    dialoghi->risposteTesto = {dir.filePath("lista.xlsx")};
    dialoghi->risposteFiltro = {2};
    dialoghi->risposte = {1};
    const auto mostra = FrmSceltaStam::MostraModale();
    FrmSceltaStam::MostraModale() = [](FrmSceltaStam& f) {
        f.ComOpz[2]->click();
        f.ComChiudi->click();
    };
    QTest::mouseClick(dialogo.comSceStam, Qt::LeftButton);
    FrmSceltaStam::MostraModale() = mostra;
    if (FrmSceltaStam::Caricata()) delete &FrmSceltaStam::Istanza();
    // The chooser, then the refusal of the changed name.
    ASSERT_EQ(dialoghi->mostrati.size(), 2) << dialoghi->testi().join(" | ").toStdString();
    EXPECT_TRUE(dialoghi->mostrati[1].testo.startsWith("\"" + collegamento + "\" è un collegamento creato dall'utente"))
        << dialoghi->mostrati[1].testo.toStdString();
    // The refused pick leaves both the earlier name and the earlier format in the options.
    EXPECT_EQ(opz->FileName, dir.filePath("prima.xlsx"));
    EXPECT_EQ(opz->FileForm, OpzSta::FormatoExcel);
    EXPECT_EQ(QFileInfo(collegamento).symLinkTarget(), suo);
}

// With only "Ufficio" installed, no PDF queue exists. The menu values ask for the automatic PDF
// named "lista", and the ini sets the left margin to 15 and the top margin to 20, checked below in
// millimetres.
TEST_F(FrmComlinStampaTest, PdfAutomaticoSenzaCodaPdfColonneSeparateEMargini) {
    QTemporaryDir dir;
    stampanti->stampanti = {{"Ufficio", "Ufficio"}};
    auto menu = std::make_shared<MenuClientFinto>();
    menu->ImpostaValore("UsaPdfCreator", "S");
    menu->ImpostaValore("PdfNomeFile", "lista");
    contesto->ggMenuClient = menu;
    contesto->gsFileIni = dir.filePath("qorwin.ini");
    QFile ini(contesto->gsFileIni);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Opzioni Stampa]\r\nMrSin=15\r\nMrAlt=20\r\n");
    ini.close();
    InstallaServiziStampanti();
    // A third row whose value holds a slash. It must appear in the PDF as one word.
    fx.Inserisci(fx.idAzienda, "LiqIvaTest", {{"Anno", 2018}, {"NumCom", 3}, {"CodiceFiscale", "DOG/59681"}});
    // The aliases set the printed headings, including the two-word "Tipo Invio", and the last two
    // columns are constant text.
    lista.ImpostaRecordset("SELECT Anno AS AnnoCom, NumCom, 'Ordinaria' AS \"Tipo Invio\", CodiceFiscale AS Rif, "
                           "'Inviata' AS Stato FROM LiqIvaTest ORDER BY NumCom");
    auto opz = dialogo.Opzioni();
    opz->oiStaVid = OpzSta::Stampante;
    opz->PathDefault = dir.path();

    const auto mostra = FrmSceltaStam::MostraModale();
    // The options form is shown and activated so its controls are laid out. The checkbox is
    // clicked 6 pixels from its left edge at mid height, on the box rather than its label.
    FrmSceltaStam::MostraModale() = [](FrmSceltaStam& f) {
        f.show();
        f.Form_Activate();
        QApplication::processEvents();
        QTest::mouseClick(f.ChePdfAutom, Qt::LeftButton, {}, QPoint(6, f.ChePdfAutom->height() / 2));
        QTest::mouseClick(f.ComChiudi, Qt::LeftButton);
    };
    QTest::mouseClick(dialogo.comSceStam, Qt::LeftButton);
    FrmSceltaStam::MostraModale() = mostra;
    if (FrmSceltaStam::Caricata()) delete &FrmSceltaStam::Istanza();
    // The click must have turned the automatic PDF option on before the print starts.
    ASSERT_TRUE(opz->LeggiOpzione("PdfAutomAbil").booleano());

    QTest::mouseClick(dialogo.CmdStampa, Qt::LeftButton);
    EXPECT_TRUE(dialoghi->testi().isEmpty()) << dialoghi->testi().join(" | ").toStdString();
    const QString pdf = dir.filePath("lista.pdf");
    ASSERT_TRUE(QFile::exists(pdf)) << QDir(dir.path()).entryList().join(" ").toStdString();

    const QList<ParolaPdf> parole = ParolePdf(pdf);
    QStringList testi;
    for (const ParolaPdf& p : parole) testi << p.testo;
    for (const char* atteso : {"Lista", "AnnoCom", "NumCom", "Tipo", "Invio", "Rif", "Stato", "DOG/59681", "Inviata"})
        EXPECT_TRUE(testi.contains(atteso)) << atteso << " in: " << testi.join(" ").toStdString();
    // Points per millimetre: 72 / 25.4 ≈ 2.835.
    constexpr double kPuntiMm = 72 / 25.4;
    // On every line a clear gap, not just a hair, between neighbouring
    // columns; only the words of one heading or title are a blank apart.
    QMap<int, QList<ParolaPdf>> righe;
    // Words are grouped by their top edge rounded to a tenth of a point, so a yMin of 100.04 and
    // one of 100.01 both fall on key 1000, the same line.
    for (const ParolaPdf& p : parole) righe[qRound(p.alto * 10)] << p;
    // Only these neighbouring pairs are words of one heading or title. They may stand a single
    // blank apart.
    const QSet<QString> stessaCella{"Lista|Testate", "Tipo|Invio"};
    for (QList<ParolaPdf>& riga : righe) {
        std::sort(riga.begin(), riga.end(), [](const ParolaPdf& a, const ParolaPdf& b) { return a.sin < b.sin; });
        for (int i = 1; i < riga.size(); ++i) {
            const QString coppia = riga[i - 1].testo + "|" + riga[i].testo;
            if (stessaCella.contains(coppia)) continue;
            // Neighbouring columns need at least 1.5 mm between them, about 4.25 points, measured
            // from one word's right edge to the next word's left edge.
            EXPECT_GE(riga[i].sin - riga[i - 1].des, 1.5 * kPuntiMm) << coppia.toStdString();
        }
    }
    // The leftmost and topmost word edges over the whole PDF, compared with the margins read from
    // the ini.
    double sinistra = 1e9, alto = 1e9;
    for (const ParolaPdf& p : parole) {
        sinistra = std::min(sinistra, p.sin);
        alto = std::min(alto, p.alto);
    }
    // 15 mm is about 42.5 points, and 20 mm below is about 56.7 points.
    EXPECT_GE(sinistra, 15 * kPuntiMm) << "left margin of the print options";
    EXPECT_GE(alto, 20 * kPuntiMm) << "top margin of the print options";
}

// Using the default printer clears the chosen name and takes the default, "Ufficio", as the port.
TEST_F(FrmComlinStampaTest, StampantePredefinitaSvuotaIlNomeEFontAnnullatoNonCambia) {
    dialogo.Opzioni()->osNomeStampante = "PDFCreator";
    dialogo.ComUsaDef_Click();
    EXPECT_EQ(dialogo.Opzioni()->osNomeStampante, "");
    EXPECT_EQ(dialogo.Opzioni()->NomePorta, "Ufficio");

    // A font chooser that returns no font behaves as a cancel: the font stays at size 10. A
    // chooser returning size 14 is then applied.
    FrmComlinStampa::SceltaFont() = [](const FontStd&) { return std::optional<FontStd>(); };
    dialogo.CmdSceFont_Click();
    EXPECT_EQ(dialogo.FontStampa().FontCorrente().Size, 10);
    FrmComlinStampa::SceltaFont() = [](const FontStd& f) {
        FontStd g = f;
        g.Size = 14;
        return std::optional<FontStd>(g);
    };
    dialogo.CmdSceFont_Click();
    EXPECT_EQ(dialogo.FontStampa().FontCorrente().Size, 14);
}

}  // namespace

namespace {

// The dialog as the list shows it: modal, without a nested loop.
class FrmComlinStampaAperto : public FrmComlinStampaTest {
public:
    // ApriStampaLista returns at once because the dialog is shown without exec. TearDown puts exec
    // back and hides the dialog before the base fixture cleans up.
    void SetUp() override {
        FrmComlinStampaTest::SetUp();
        FrmComlinStampa::Mostra() = [](FrmComlinStampa& d) { d.show(); };
    }
    void TearDown() override {
        FrmComlinStampa::Mostra() = [](FrmComlinStampa& d) { d.exec(); };
        dialogo.hide();
        FrmComlinStampaTest::TearDown();
    }
};

// The preview opened while the modal dialog is up must still receive real window clicks.
TEST_F(FrmComlinStampaAperto, LAnteprimaRispondeMentreIlDialogoEAperto) {
    dialogo.Opzioni()->oiStaVid = OpzSta::Video;
    dialogo.ApriStampaLista(lista);
    ASSERT_TRUE(dialogo.isModal());
    // A QPointer becomes null if the preview is destroyed during the print, which the cleanup
    // below checks.
    QPointer<FrmVStampa> anteprima = FrmVStampa::Istanza();
    bool uscita = false;
    // The preview's wait hook runs while the preview is waiting. It clicks "Esci" through the
    // QWindow, mapped into the preview's coordinates, and a spy counts exactly one clicked signal.
    anteprima->attesaScriptata = [&](FrmVStampa& a) {
        // A click as the window system delivers it: a blocked window drops it.
        QWindow* finestra = a.windowHandle();
        ASSERT_NE(finestra, nullptr);
        QSignalSpy clic(a.ComEsci, &QPushButton::clicked);
        QTest::mouseClick(finestra, Qt::LeftButton, {}, a.ComEsci->mapTo(&a, a.ComEsci->rect().center()));
        uscita = clic.count() == 1;
    };
    QTest::mouseClick(dialogo.CmdStampa, Qt::LeftButton);
    EXPECT_TRUE(uscita) << "the preview's \"Esci\" was ignored";
    // The preview may already be gone. Otherwise the hook is cleared first, then the preview is
    // unloaded.
    if (anteprima) {
        anteprima->attesaScriptata = nullptr;
        anteprima->Scarica();
    }
}

// Each "&STAMPA" while the dialog is open shows the list again, after the
// user has left the preview of the one before.
TEST_F(FrmComlinStampaAperto, OgniStampaMostraDiNuovoLAnteprima) {
    dialogo.Opzioni()->oiStaVid = OpzSta::Video;
    dialogo.ApriStampaLista(lista);
    for (int volta = 1; volta <= 2; ++volta) {
        SCOPED_TRACE(volta);
        // A new scripted preview each round records the pages shown. An empty recording, or any
        // empty page, means the second print did not show the list.
        AnteprimaScriptata anteprima;
        QTest::mouseClick(dialogo.CmdStampa, Qt::LeftButton);
        EXPECT_FALSE(anteprima.visti.isEmpty()) << "no preview";
        EXPECT_EQ(anteprima.vuote, 0);
        EXPECT_TRUE(dialoghi->testi().isEmpty()) << dialoghi->testi().join(" | ").toStdString();
    }
}

// A dialog built with no printers starts on Video. One built once a printer exists starts on
// Stampante.
TEST_F(FrmComlinStampaAperto, SenzaStampantiParteDallAnteprima) {
    stampanti->stampanti.clear();
    stampanti->predefinita.clear();
    FrmComlinStampa nuovo;
    EXPECT_EQ(nuovo.Opzioni()->oiStaVid, OpzSta::Video);
    stampanti->stampanti = {{"Ufficio", "Ufficio"}};
    EXPECT_EQ(FrmComlinStampa().Opzioni()->oiStaVid, OpzSta::Stampante);
}

TEST_F(FrmComlinStampaAperto, DopoUnaStampaFallitaStampaAncora) {
    QTemporaryDir dir;
    auto opz = dialogo.Opzioni();
    opz->oiStaVid = OpzSta::File;
    opz->FileForm = OpzSta::Testo;
    // The "manca" folder does not exist, so the first print fails and shows one message.
    opz->FileName = dir.filePath("manca/lista.txt");
    dialogo.ApriStampaLista(lista);
    QTest::mouseClick(dialogo.CmdStampa, Qt::LeftButton);
    ASSERT_EQ(dialoghi->testi().size(), 1) << "the failure is shown";
    opz->FileName = dir.filePath("lista.txt");
    QTest::mouseClick(dialogo.CmdStampa, Qt::LeftButton);
    // Still one message: the print to an existing folder adds none, and a third print of the same
    // list adds none either.
    EXPECT_EQ(dialoghi->testi().size(), 1) << dialoghi->testi().join(" | ").toStdString();
    EXPECT_TRUE(QFile::exists(opz->FileName));
    QTest::mouseClick(dialogo.CmdStampa, Qt::LeftButton);
    EXPECT_EQ(dialoghi->testi().size(), 1) << "a second print of the same list";
}

// F1 on any control of the dialog opens the help as on every form: the
// topic, Ctrl+F1 the contents, Alt+F1 the index; the dialog stays open.
TEST_F(FrmComlinStampaAperto, IlDialogoPassaITastiDellAiuto) {
    QTemporaryDir dir;
    const QString chm = dir.filePath(QStringLiteral("guida.chm"));
    // An empty file, so the help path exists.
    QFile(chm).open(QIODevice::WriteOnly);
    auto help = std::make_shared<ServizioHelpFinto>();
    contesto->ggHelp = help;
    contesto->gsFileHelp = chm;
    dialogo.ApriStampaLista(lista);
    struct Caso {
        const char* nome;
        QWidget* dove;
        Qt::KeyboardModifiers maiusc;
        QList<int> comandi;
    } casi[] = {
        {"F1 on STAMPA", dialogo.CmdStampa, Qt::NoModifier, {ComandoHelp::Sommario, ComandoHelp::Contesto}},
        {"F1 on an option", dialogo.OptOrientamento[0], Qt::NoModifier, {ComandoHelp::Sommario, ComandoHelp::Contesto}},
        {"Ctrl+F1", dialogo.CmdEsci, Qt::ControlModifier, {ComandoHelp::Sommario}},
        {"Alt+F1", dialogo.ComUsaDef, Qt::AltModifier, {ComandoHelp::Indice}},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        help->chiamate.clear();
        k.dove->setFocus();
        QTest::keyClick(k.dove, Qt::Key_F1, k.maiusc);
        QList<int> comandi;
        for (const auto& c : help->chiamate) {
            comandi << c.comando;
            // Every help call must name the configured help file.
            EXPECT_EQ(c.file, chm);
        }
        EXPECT_EQ(comandi, k.comandi);
        EXPECT_TRUE(dialogo.isVisible());
    }
}

// Closed however it closes, the dialog forgets what was chosen in it: the
// next opening, from the same list or from another list screen, starts on
// all columns, portrait, Arial 10 and print options of its own.
TEST_F(FrmComlinStampaAperto, RiapertoRipartedaiValoriIniziali) {
    Comlin altra;
    const auto sceltaFont = FrmComlinStampa::SceltaFont();
    // The font chooser returns Courier New 14, so a font change is visible before each close.
    FrmComlinStampa::SceltaFont() = [](const FontStd& f) {
        FontStd g = f;
        g.Name = "Courier New";
        g.Size = 14;
        return std::optional<FontStd>(g);
    };
    const struct Caso {
        const char* nome;
        std::function<void(FrmComlinStampa&)> chiudi;
        Comlin* poi;
    } casi[] = {
        {"ESCI, then the same list", [](FrmComlinStampa& d) { QTest::mouseClick(d.CmdEsci, Qt::LeftButton); }, &lista},
        {"ESCI, then another list", [](FrmComlinStampa& d) { QTest::mouseClick(d.CmdEsci, Qt::LeftButton); }, &altra},
        {"Esc", [](FrmComlinStampa& d) { QTest::keyClick(d.CmdStampa, Qt::Key_Escape); }, &altra},
        {"the window's frame", [](FrmComlinStampa& d) { d.close(); }, &lista},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        dialogo.ApriStampaLista(lista);
        QTest::mouseClick(dialogo.OptTipsta[0], Qt::LeftButton, {}, QPoint(6, dialogo.OptTipsta[0]->height() / 2));
        QTest::mouseClick(dialogo.OptOrientamento[0], Qt::LeftButton, {},
                          QPoint(6, dialogo.OptOrientamento[0]->height() / 2));
        QTest::mouseClick(dialogo.CmdSceFont, Qt::LeftButton);
        // Holding the old options keeps that object alive, so a new one cannot take its address
        // and the EXPECT_NE below really compares two objects.
        const std::shared_ptr<OpzSta> scelte = dialogo.Opzioni();
        scelte->oiStaVid = OpzSta::File;
        scelte->osNomeStampante = "PDFCreator";
        ASSERT_TRUE(dialogo.OptTipsta[0]->isChecked() && dialogo.OptOrientamento[0]->isChecked());
        ASSERT_EQ(dialogo.FontStampa().FontCorrente().Size, 14);
        k.chiudi(dialogo);
        ASSERT_FALSE(dialogo.isVisible());

        // Reopened on the same list or on another one. The checks expect the defaults, options
        // that compare equal to a default-built OpzSta, and ogComlin pointing at the list just
        // given.
        dialogo.ApriStampaLista(*k.poi);
        EXPECT_TRUE(dialogo.OptTipsta[1]->isChecked()) << "Tutte le colonne";
        EXPECT_TRUE(dialogo.OptOrientamento[1]->isChecked()) << "Verticale";
        EXPECT_EQ(dialogo.FontStampa().FontCorrente().Name, "Arial");
        EXPECT_EQ(dialogo.FontStampa().FontCorrente().Size, 10);
        EXPECT_NE(dialogo.Opzioni(), scelte);
        EXPECT_EQ(dialogo.Opzioni()->oiStaVid, OpzSta().oiStaVid);
        EXPECT_EQ(dialogo.Opzioni()->osNomeStampante, OpzSta().osNomeStampante);
        EXPECT_EQ(dialogo.ogComlin, k.poi);
        // Closes the dialog before the next case opens it again.
        dialogo.reject();
    }
    // Puts the saved font chooser back for later tests.
    FrmComlinStampa::SceltaFont() = sceltaFont;
}

// However the dialog closes, the program's closing check runs once, with 0.
TEST_F(FrmComlinStampaAperto, ChiudendosiChiedeIlControlloDiChiusura) {
    // OspiteChiusure records each code the closing check is called with. Each case expects the
    // list empty while the dialog is open, then exactly {0} after it closes.
    auto ospite = std::make_shared<OspiteChiusure>();
    contesto->ggOspite = ospite;
    const struct Caso {
        const char* nome;
        std::function<void(FrmComlinStampa&)> chiudi;
    } casi[] = {
        {"ESCI", [](FrmComlinStampa& d) { QTest::mouseClick(d.CmdEsci, Qt::LeftButton); }},
        {"Esc", [](FrmComlinStampa& d) { QTest::keyClick(d.CmdStampa, Qt::Key_Escape); }},
        {"the window's frame", [](FrmComlinStampa& d) { d.close(); }},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        ospite->chiusure.clear();
        dialogo.ApriStampaLista(lista);
        ASSERT_TRUE(dialogo.isVisible());
        EXPECT_TRUE(ospite->chiusure.isEmpty());
        k.chiudi(dialogo);
        EXPECT_FALSE(dialogo.isVisible());
        EXPECT_EQ(ospite->chiusure, QList<int>{0});
    }
    // The recording host is removed from the context after the last case.
    contesto->ggOspite = nullptr;
}

}  // namespace
