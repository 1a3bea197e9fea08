// The file run over a range of companies, each in its own database: the
// files written validate under both schemas, the registrations are marked
// with their kind's send number, and the lock is free afterwards.
#include "AmbienteLock.h"

#include "../file/supporto_datifat.h"
#include "invoicedata/run/DichiaranteDatiFat.h"
#include "invoicedata/file/StDatiFat.h"
#include "invoicedata/run/CancDatiFat.h"
#include "invoicedata/run/ElabDatiFat.h"
#include "invoicedata/run/LockDatiFat.h"
#include "invoicedata/run/RecuperoDatiFat.h"
#include "invoicedata/run/FrmDatiFatXml.h"
#include "components/db/AccessoFile.h"
#include "components/ini/FileIni.h"
#include "components/stampa/OpzSta.h"
#include "print/lavoro/ServiziLavoroStampa.h"
#include "print/opzioni/PostaStampa.h"
#include "support/DanniDb.h"
#include "support/MontaggioRete.h"
#include "support/AnteprimaScriptata.h"
#include "support/ServerSmtp.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

using namespace datifat;

class ElabDatiFatTest : public AmbienteLock {
protected:
    explicit ElabDatiFatTest(Motore motore = Motore::File) : AmbienteLock(motore) {}
    void SetUp() override {
        AmbienteLock::SetUp();
        if (IsSkipped()) return;
        cartella = fx.Cartella() + QStringLiteral("/invio");
        QDir().mkpath(cartella);
        Riempi(fx.idAzienda, "01234567897", "PRIMA SRL");
        file2 = AltraAzienda("002");
        const QString id2 = fx.gestDb->ApriDatabase(file2);
        Riempi(id2, "12345678903", "SECONDA SRL");
        fx.gestDb->ChiudiDatabase(id2);
    }
    // A company with one client and one supplier registration of
    // communication 2017/2.
    void Riempi(const QString& idDb, const QString& codFisc, const QString& ragSoc) {
        fx.Esegui(idDb, "INSERT INTO Stati (Stato, Descrizione, Iso, Cee) SELECT 'ITA','Italia','IT','S'"
                        " WHERE NOT EXISTS (SELECT 1 FROM Stati WHERE Stato = 'ITA')");
        fx.Inserisci(idDb, "Ditta", {{"CodFisc", codFisc}, {"PartIva", codFisc}, {"RagSoc", ragSoc},
                                     {"StatoGiurid", "G"}, {"Moneta", "Euro"}});
        fx.Inserisci(idDb, "PianoConti", coppie(conto("000001")));
        for (const char* tipo : {"E", "R"}) {
            fx.Inserisci(idDb, "DatiFatTest", coppie(testata(tipo, 1, "000001")));
            fx.Inserisci(idDb, "DatiFatDett", coppie(riga(tipo, 1, 1)));
        }
    }
    DatiRunDatiFat Dati(TipoSta tipoSta) {
        DatiRunDatiFat d;
        d.anno = "2017";
        d.numero = "2";
        d.daAzienda = "001";
        d.aAzienda = "002";
        d.tipoSta = tipoSta;
        d.tipoElab = TipoElab::File;
        d.maxAnagrafiche = "1000";
        return d;
    }
    OpzioniElabDatiFat Opzioni() {
        OpzioniElabDatiFat o;
        o.dirInvio = cartella + QLatin1Char('/');
        CaricaDichiarante(o.dichiarante, fx.idAzienda, true);
        return o;
    }
    QStringList FileScritti() { return QDir(cartella).entryList({"*.xml"}, QDir::Files, QDir::Name); }

    QString cartella;
    QString file2;  // the second company's database
    stDatiFat scrittore;
    LockDatiFat lock;
};

// The range and the cancellation on company and shared databases on the server.
using ElabDatiFatMotori = SuMotori<ElabDatiFatTest>;

TEST_P(ElabDatiFatMotori, DefinitiveRangeWritesValidFilesAndMarksEachKind) {
    ElabDatiFat elab(scrittore, lock);
    ASSERT_EQ(elab.Esegui(Dati(TipoSta::Definitiva), Opzioni()), EsitoElabDatiFat::Terminato)
        << Messaggi().join('|').toStdString();
    const QStringList file = FileScritti();
    ASSERT_EQ(file.size(), 4) << file.join(' ').toStdString();
    EXPECT_TRUE(file.filter("01234567897").size() == 2 && file.filter("12345678903").size() == 2)
        << file.join(' ').toStdString();
    for (const QString& f : file) {
        SCOPED_TRACE(f.toStdString());
        EXPECT_EQ(esito20(cartella + "/" + f), "");
        EXPECT_EQ(esito21(cartella + "/" + f), "");
    }
    EXPECT_EQ(Invio(fx.idAzienda, 1, "E").section('/', 0, 1), "1/1");
    EXPECT_EQ(Invio(fx.idAzienda, 1, "R").section('/', 0, 1), "1/1");
    EXPECT_EQ(RigheLock(), "");
    // The closing message names each file written by its whole path.
    QStringList percorsi;
    for (const QString& f : file) percorsi << cartella + "/" + f;
    EXPECT_EQ(Messaggi().join('|'), "Elaborazione terminata\r\nFile scritti:\r\n" + percorsi.join("\r\n"));

    // Nothing is left to send: the run says so instead of "terminata".
    dialoghi->mostrati.clear();
    EXPECT_EQ(elab.Esegui(Dati(TipoSta::Definitiva), Opzioni()), EsitoElabDatiFat::NessunDato);
    EXPECT_EQ(Messaggi().join('|'), "Nessuna azienda dell'intervallo ha dati da trasmettere: nessun file scritto");
    EXPECT_EQ(RigheLock(), "");
}

// A definitive run of two companies, both kinds, to the preview: one
// document of four parts that the user pages through and back. Each part is
// printed after its send is committed, so while the preview waits another
// connection writes the company database, and an edit through the program's
// own connection survives leaving the preview.
TEST_P(ElabDatiFatMotori, DefinitiveRangeOnThePreviewIsOneDocumentAndHoldsNothingWhileItWaits) {
    DatiRunDatiFat d = Dati(TipoSta::Definitiva);
    d.tipoElab = TipoElab::FileEStampa;
    d.clienti = d.fornitori = true;
    OpzioniElabDatiFat o = Opzioni();
    o.opzSta = std::make_shared<OpzSta>();
    o.opzSta->oiStaVid = OpzSta::Video;
    GestoreDb altro;
    const QString idAltro = altro.ApriDatabase(NomePerAltroProcesso(fx.fileAzienda));
    QStringList scritture;
    {
        // At the first wait the other connection and the program write.
        AnteprimaScriptata utente([&](FrmVStampa&) {
            if (!scritture.isEmpty()) return;
            try {
                altro.EseguiSql(idAltro, "UPDATE PianoConti SET Comune = 'Torino' WHERE Conto = '000001'");
                scritture << "altra connessione";
                fx.gestDb->EseguiSql(fx.idAzienda, "UPDATE Ditta SET RagSoc = 'PRIMA SPA'");
                scritture << "programma";
            } catch (const ErroreRun& e) {
                scritture << e.descrizione();
            }
        });
        ElabDatiFat elab(scrittore, lock);
        EXPECT_EQ(elab.Esegui(d, o), EsitoElabDatiFat::Terminato) << Messaggi().join('|').toStdString();
        EXPECT_EQ(utente.visti, (QStringList{"Pag.001 ", "Pag.002 ", "Pag.003 ", "Pag.004 Stampa Terminata",
                                             "Pag.001 Stampa Terminata"}));
        EXPECT_EQ(utente.forme(), 1);
        EXPECT_EQ(utente.vuote, 0);
        EXPECT_EQ(c->giStaAtt, 0);
        EXPECT_FALSE(FrmVStampa::EsisteIstanza());
    }
    altro.ChiudiDatabase(idAltro);
    EXPECT_EQ(scritture, (QStringList{"altra connessione", "programma"}));
    // After the preview the run names the files it wrote.
    QStringList percorsi;
    for (const QString& f : FileScritti()) percorsi << cartella + "/" + f;
    EXPECT_EQ(Messaggi(), QStringList{"Elaborazione terminata\r\nFile scritti:\r\n" + percorsi.join("\r\n")});
    EXPECT_EQ(FileScritti().size(), 4);
    EXPECT_EQ(Invio(fx.idAzienda, 1, "E").section('/', 0, 1), "1/1");
    EXPECT_EQ(Invio(fx.idAzienda, 1, "R").section('/', 0, 1), "1/1");
    EXPECT_EQ(Leggi(fx.idAzienda, "SELECT Comune AS V FROM PianoConti WHERE Conto = '000001'"), "Torino");
    EXPECT_EQ(Leggi(fx.idAzienda, "SELECT RagSoc AS V FROM Ditta"), "PRIMA SPA");
    EXPECT_EQ(RigheLock(), "");
}

// A run printed to a file the user named, both kinds, on the two file
// routes: the file holds every document of the run, clients then suppliers,
// and the closing message names it beside the files to send. Over a range
// each company prints to a file of its own (its id before the extension),
// each holding both of its kinds.
TEST_F(ElabDatiFatTest, APrintToAFileKeepsEveryDocumentOfTheRun) {
    struct Caso {
        const char* nome;
        int rotta;
        const char* file;     // the name in the options
        QByteArray clienti;   // what marks each kind's document in the file
        QByteArray fornitori;
    };
    const Caso casi[] = {
        {.nome = "fixed width", .rotta = OpzSta::LarghezzaFissa, .file = "df_fissa.txt",
         .clienti = "CLIENTI - Anno: 2017", .fornitori = "FORNITORI - Anno: 2017"},
        {.nome = "delimited text", .rotta = OpzSta::File, .file = "df_excel.csv",
         .clienti = "CLIENTI - Anno: 2017", .fornitori = "FORNITORI - Anno: 2017"},
    };
    const auto leggi = [](const QString& percorso) {
        QFile f(percorso);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QString stampe = fx.Cartella() + QStringLiteral("/stampe");
    QDir().mkpath(stampe);
    for (const Caso& k : casi) {
        for (const bool intervallo : {false, true}) {
            SCOPED_TRACE(std::string(k.nome) + (intervallo ? ", range" : ", one company"));
            dialoghi->mostrati.clear();
            for (const QString& f : QDir(cartella).entryList(QDir::Files)) QFile::remove(cartella + "/" + f);
            DatiRunDatiFat d = Dati(TipoSta::Prova);
            d.tipoElab = TipoElab::FileEStampa;
            if (!intervallo) d.aAzienda = "001";
            OpzioniElabDatiFat o = Opzioni();
            o.opzSta = std::make_shared<OpzSta>();
            o.opzSta->oiStaVid = k.rotta;
            o.opzSta->FileForm = OpzSta::CompatibileExcel;
            const QString nome = stampe + "/" + QString::fromLatin1(k.file);
            (k.rotta == OpzSta::File ? o.opzSta->FileName : o.opzSta->FisFileName) = nome;
            ElabDatiFat elab(scrittore, lock);
            ASSERT_EQ(elab.Esegui(d, o), EsitoElabDatiFat::Terminato) << Messaggi().join('|').toStdString();

            QStringList attesi;
            if (intervallo)
                for (const char* id : {"001", "002"})
                    attesi << nome.left(nome.lastIndexOf('.')) + QLatin1String(id) + nome.mid(nome.lastIndexOf('.'));
            else
                attesi << nome;
            for (const QString& file : attesi) {
                SCOPED_TRACE(file.toStdString());
                const QByteArray dati = leggi(file);
                const qsizetype clienti = dati.indexOf(k.clienti), fornitori = dati.indexOf(k.fornitori);
                EXPECT_GE(clienti, 0) << dati.constData();
                EXPECT_GT(fornitori, clienti) << dati.constData();
                EXPECT_EQ(dati.count(k.clienti), 1);
                EXPECT_EQ(dati.count(k.fornitori), 1);
                // Fixed width: each kind's document on its own pages.
                if (k.rotta == OpzSta::LarghezzaFissa) EXPECT_EQ(dati.count('\f'), 1);
            }
            // The options name the file the user typed again.
            EXPECT_EQ(k.rotta == OpzSta::File ? o.opzSta->FileName : o.opzSta->FisFileName, nome);
            QStringList xml;
            for (const QString& f : FileScritti()) xml << cartella + "/" + f;
            ASSERT_EQ(xml.size(), intervallo ? 4 : 2);
            const QString stampa = attesi.size() == 1 ? "\r\nStampa scritta nel file: " + attesi[0]
                                                      : "\r\nStampa scritta nei file:\r\n" + attesi.join("\r\n");
            EXPECT_EQ(Messaggi(), QStringList{"Elaborazione terminata\r\nFile scritti:\r\n" + xml.join("\r\n") + stampa});
            EXPECT_EQ(c->giStaAtt, 0);
            for (const QString& f : attesi) QFile::remove(f);
        }
    }
}

// A range run to the preview through the run form, both kinds, stopped with
// "&Esci" while the preview waits before the second company's first page
// (each kind prints one page). One message says what each company and kind
// has: in a definitive run the second company's clients were sent and marked
// before their report, its suppliers never began. The run ends interrupted.
TEST_P(ElabDatiFatMotori, AStopBeforeACompanysFirstPageIsToldPartByPart) {
    c->gtDataLavoro = QDate(2018, 1, 15);
    ASSERT_TRUE(FileIni(c->gsFileIni).scrivi("Base", "DirDatiFat", cartella + "/"));
    const QString completo = QStringLiteral("file completo (\\S+)");
    const QString inviato = QStringLiteral("; invio n. 1 confermato: le registrazioni sono marcate come inviate");
    const QString nessunaMarcata = QStringLiteral("; nessuna registrazione è stata marcata come inviata");
    struct Caso {
        const char* nome;
        bool definitiva;
        QStringList righe;  // after "Elaborazione interrotta": patterns, a line a part
        const char* invii;  // NumInv of 001 E, 001 R, 002 E, 002 R
    };
    const Caso casi[] = {
        {.nome = "trial",
         .definitiva = false,
         .righe = {"Azienda 001 clienti: " + completo + "\\.", "Azienda 001 fornitori: " + completo + "\\.",
                   "Azienda 002 clienti: non elaborata\\.", "Azienda 002 fornitori: non elaborata\\."},
         .invii = "0 0 0 0"},
        {.nome = "definitive",
         .definitiva = true,
         .righe = {"Azienda 001 clienti: " + completo + inviato + "\\.",
                   "Azienda 001 fornitori: " + completo + inviato + "\\.",
                   "Azienda 002 clienti: " + completo + inviato + "; stampa interrotta\\.",
                   "Azienda 002 fornitori: non elaborata" + nessunaMarcata + "\\."},
         .invii = "1 1 1 0"},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        QPointer<frmDatiFatXml> form = new frmDatiFatXml;
        form->osKeySec = "SEC";
        form->Carica();
        ASSERT_EQ(form->oiLoadOk, 1) << Messaggi().join(" | ").toStdString();
        form->show();
        QTest::mouseClick(form->OptTipoSta[k.definitiva ? 1 : 0], Qt::LeftButton, {}, QPoint(6, 10));
        form->txt[40]->setText("002");
        dialoghi->mostrati.clear();
        {
            AnteprimaFermata utente(2);
            QTest::mouseClick(form->cmdStaVid, Qt::LeftButton);
            EXPECT_GE(utente.attese, 2) << utente.visti.join('|').toStdString();
        }
        EXPECT_EQ(form->UltimoEsito(), EsitoElabDatiFat::Interrotto);
        const QStringList messaggi = Messaggi();
        ASSERT_EQ(messaggi.size(), 1) << messaggi.join(" | ").toStdString();
        const QStringList righe = messaggi[0].split("\r\n");
        ASSERT_EQ(righe.size(), k.righe.size() + 1) << messaggi[0].toStdString();
        EXPECT_EQ(righe[0], "Elaborazione interrotta");
        for (int i = 0; i < k.righe.size(); ++i) {
            const QRegularExpressionMatch m =
                QRegularExpression(QRegularExpression::anchoredPattern(k.righe[i])).match(righe[i + 1]);
            ASSERT_TRUE(m.hasMatch()) << righe[i + 1].toStdString() << "\n  " << k.righe[i].toStdString();
            // A file the message calls complete is there, whole.
            if (m.lastCapturedIndex() >= 1) {
                EXPECT_EQ(esito20(m.captured(1)), "") << m.captured(1).toStdString();
            }
        }
        // Nothing of the second company was left under a temporary name.
        EXPECT_TRUE(QDir(cartella).entryList({"*.incompleto"}, QDir::Files).isEmpty());
        const QString id2 = fx.gestDb->ApriDatabase(file2);
        const QString invii = QStringList{Invio(fx.idAzienda, 1, "E"), Invio(fx.idAzienda, 1, "R"), Invio(id2, 1, "E"),
                                          Invio(id2, 1, "R")}
                                  .replaceInStrings(QRegularExpression("/.*"), QString())
                                  .join(' ');
        fx.gestDb->ChiudiDatabase(id2);
        EXPECT_EQ(invii, k.invii);
        EXPECT_EQ(c->giStaAtt, 0);
        EXPECT_EQ(RigheLock(), "");
        delete form.data();
        // The next case starts from nothing sent.
        for (const QString& f : QDir(cartella).entryList(QDir::Files)) QFile::remove(cartella + "/" + f);
    }
}

TEST_F(ElabDatiFatTest, TrialRunMarksNothingAndTakesNoNumber) {
    ElabDatiFat elab(scrittore, lock);
    DatiRunDatiFat d = Dati(TipoSta::Prova);
    d.daAzienda = d.aAzienda = "002";
    ASSERT_EQ(elab.Esegui(d, Opzioni()), EsitoElabDatiFat::Terminato) << Messaggi().join('|').toStdString();
    // One company that is not the current one writes its own identity.
    const QStringList file = FileScritti();
    ASSERT_EQ(file.size(), 2);
    EXPECT_EQ(file.filter("12345678903").size(), 2) << file.join(' ').toStdString();
    EXPECT_EQ(Invio(fx.idAzienda, 1, "E"), "0/0/null");
    EXPECT_EQ(RigheLock(), "");
}

// A kind that read its rows and then refused to write (more than 26 split
// files) wrote nothing: the run neither ends as done nor as "no data".
TEST_F(ElabDatiFatTest, RunWhoseOnlyKindWroteNothingIsNotDone) {
    for (int numReg = 2; numReg <= 28; ++numReg) {
        const QString c = QStringLiteral("%1").arg(numReg, 6, 10, QLatin1Char('0'));
        fx.Inserisci(fx.idAzienda, "PianoConti", coppie(conto(c)));
        fx.Inserisci(fx.idAzienda, "DatiFatTest", coppie(testata("E", numReg, c)));
        fx.Inserisci(fx.idAzienda, "DatiFatDett", coppie(riga("E", numReg, 1)));
    }
    ElabDatiFat elab(scrittore, lock);
    DatiRunDatiFat d = Dati(TipoSta::Definitiva);
    d.aAzienda = "001";
    d.fornitori = false;
    d.molteAnag = true;
    d.maxAnagrafiche = "1";
    dialoghi->risposte = {1};
    EXPECT_EQ(elab.Esegui(d, Opzioni()), EsitoElabDatiFat::Errore);
    EXPECT_TRUE(FileScritti().isEmpty());
    const QString messaggi = Messaggi().join('|');
    EXPECT_TRUE(messaggi.contains("servirebbero più di 26 file")) << messaggi.toStdString();
    EXPECT_FALSE(messaggi.contains("Elaborazione terminata")) << messaggi.toStdString();
    EXPECT_FALSE(messaggi.contains("Nessuna azienda")) << messaggi.toStdString();
    EXPECT_EQ(Invio(fx.idAzienda, 1, "E"), "0/0/null");
    EXPECT_EQ(RigheLock(), "");
}

TEST_F(ElabDatiFatTest, EmptyRangeHasNothingToSend) {
    ElabDatiFat elab(scrittore, lock);
    DatiRunDatiFat d = Dati(TipoSta::Definitiva);
    d.daAzienda = d.aAzienda = "005";
    EXPECT_EQ(elab.Esegui(d, Opzioni()), EsitoElabDatiFat::NessunDato);
    EXPECT_EQ(Messaggi().join('|'), "Non c'è nessun dato da trasmettere");
}

// The run form of this world, shown, over the range 001-002, printing only:
// driven as the user does.
class RangeDalForm : public ElabDatiFatTest {
protected:
    void SetUp() override {
        ElabDatiFatTest::SetUp();
        c->gtDataLavoro = QDate(2018, 1, 15);
        ASSERT_TRUE(FileIni(c->gsFileIni).scrivi("Base", "DirDatiFat", cartella + "/"));
    }
    void TearDown() override {
        if (form) delete form.data();
        ElabDatiFatTest::TearDown();
    }
    frmDatiFatXml& Form() {
        form = new frmDatiFatXml;
        form->osKeySec = "SEC";
        form->Carica();
        EXPECT_EQ(form->oiLoadOk, 1) << Messaggi().join(" | ").toStdString();
        form->show();
        Clicca(form->optTipoElab[2]);
        if (!form->cheCosaEstr[1]->isChecked()) Clicca(form->cheCosaEstr[1]);
        form->txt[40]->setText("002");
        dialoghi->mostrati.clear();
        return *form;
    }
    static void Clicca(QAbstractButton* b) {
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
        QApplication::processEvents();
    }
    QPointer<frmDatiFatXml> form;
};

// A range printed to the automatic PDF and sent by e-mail: each company's
// PDF is named, and its message titled, after the company printed (its id,
// code and description in the company list), not the menu's company; each
// message carries that company's own report.
TEST_F(RangeDalForm, EachCompanysPdfAndEMailAreNamedAfterIt) {
    const QString utente = QStringLiteral("studio@esempio.it"), parola = QStringLiteral("Segreta!42");
    QTemporaryDir ricevuti;
    ServerSmtp server(ricevuti.path(), utente, parola);
    ASSERT_GT(server.porta, 0) << server.errore.toStdString();
    const QString pdf = fx.Cartella() + QStringLiteral("/pdf");
    QDir().mkpath(pdf);
    const QList<QPair<const char*, QString>> valori = {
        {"codiceazie", "A001"}, {"descazie", "Ditta 001"},
        {"PdfNomeFile", pdf + "/DatiFat_§CodiceAzie§_§IdAzienda§"},
        {"EmailNumTesto", "1"}, {"EmailTipoInvio", "E"}, {"EmailServerSMTP", "127.0.0.1"},
        {"EmailNumPorta", QString::number(server.porta)}, {"EmailLogin", utente}, {"EmailPwd", parola},
        {"EmailInd", utente}, {"EmailTo", "cliente@esempio.it"}};
    for (const auto& [nome, valore] : valori) menu->ImpostaValore(QString::fromLatin1(nome), valore);
    fx.Inserisci(fx.idCondiviso, "Appoggio",
                 {{"Codice", "PdfEmail"}, {"Descr1", "Dati fatture §IdAzienda§ §CodiceAzie§ §DescAzie§"},
                  {"Memo1", "In allegato i dati di §DescAzie§."}});
    // The program's e-mail routines, as the start-up installs them, for this test only.
    struct Servizi {
        const ServiziLavoroStampa prima = serviziLavoroStampa();
        Servizi() { InstallaServiziPosta(); }
        ~Servizi() { serviziLavoroStampa() = prima; }
    } servizi;
    // The print options of the settings: the printer, the automatic PDF, the e-mail.
    menu->ImpostaValore("UsaPdfCreator", "S");
    for (const auto& [chiave, valore] : {std::pair{"StaVid", "0"}, {"PdfNomeAutom", "S"}, {"InviaEmail", "S"}})
        ASSERT_TRUE(FileIni(c->gsFileIni).scrivi("Opzioni Stampa", chiave, valore));
    frmDatiFatXml& f = Form();
    Clicca(f.ComStampa);
    EXPECT_EQ(f.UltimoEsito(), EsitoElabDatiFat::Terminato) << Messaggi().join('|').toStdString();

    // Subject, attachment's name and the company the attached report is of.
    const QMap<QString, QPair<QByteArray, QString>> ditte = {
        {"Dati fatture 001 A001 Ditta 001", {"DatiFat_A001_001", "Ditta: PRIMA SRL"}},
        {"Dati fatture 002 A002 Ditta 002", {"DatiFat_A002_002", "Ditta: SECONDA SRL"}}};
    QSet<QString> viste;
    int n = 1;
    for (; !server.messaggio(n).isEmpty(); ++n) {
        const QByteArray m = server.messaggio(n);
        const QString oggetto = IntestazioneMime(m, "Subject");
        SCOPED_TRACE(oggetto.toStdString());
        ASSERT_TRUE(ditte.contains(oggetto));
        viste << oggetto;
        EXPECT_TRUE(m.contains("filename=\"" + ditte[oggetto].first)) << m.left(1500).toStdString();
        const QString testo = TestoPdf(ParteMime(m, "application/pdf"));
        for (const auto& [altro, attesa] : ditte.asKeyValueRange())
            EXPECT_EQ(testo.contains(attesa.second), altro == oggetto) << testo.toStdString();
    }
    EXPECT_EQ(viste.size(), 2) << Messaggi().join('|').toStdString();
    EXPECT_EQ(n - 1, 4);  // each company, each kind
}

// After the definitive send, a trial print of the same communication finds
// nothing left to print: each company and kind says so, titled as the run's
// other boxes, and the range goes on to the next company.
TEST_F(RangeDalForm, APrintThatFindsNothingToPrintSaysSo) {
    ElabDatiFat elab(scrittore, lock);
    ASSERT_EQ(elab.Esegui(Dati(TipoSta::Definitiva), Opzioni()), EsitoElabDatiFat::Terminato)
        << Messaggi().join('|').toStdString();
    ASSERT_TRUE(FileIni(c->gsFileIni).scrivi("Opzioni Stampa", "StaVid", "1"));
    frmDatiFatXml& f = Form();
    AnteprimaScriptata utente;
    Clicca(f.ComStampa);
    EXPECT_TRUE(utente.visti.isEmpty()) << utente.visti.join('|').toStdString();
    QStringList attesi;
    for (const char* azienda : {"001", "002"})
        for (const char* tipo : {"clienti", "fornitori"})
            attesi << QStringLiteral("Nessun dato da stampare per l'azienda %1 - Ditta %1 (%2)")
                          .arg(QLatin1String(azienda), QLatin1String(tipo));
    EXPECT_EQ(Messaggi(), attesi);
    for (const auto& d : dialoghi->mostrati) EXPECT_EQ(d.titolo, f.windowTitle());
    EXPECT_EQ(c->giStaAtt, 0);
}

// A definitive run of the current company, then its withdrawal: each ANN
// file validates, and the rows move between the states exactly.
class CancDatiFatTest : public ElabDatiFatTest {
protected:
    explicit CancDatiFatTest(Motore motore = Motore::File) : ElabDatiFatTest(motore) {}
    void SetUp() override {
        ElabDatiFatTest::SetUp();
        if (IsSkipped()) return;
        for (int numReg : {2, 3}) {
            fx.Inserisci(fx.idAzienda, "DatiFatTest", coppie(testata("E", numReg, "000001")));
            fx.Inserisci(fx.idAzienda, "DatiFatDett", coppie(riga("E", numReg, 1)));
        }
        DatiRunDatiFat d = Dati(TipoSta::Definitiva);
        d.aAzienda = "001";
        ElabDatiFat elab(scrittore, lock);
        ASSERT_EQ(elab.Esegui(d, Opzioni()), EsitoElabDatiFat::Terminato);
        QDir(cartella).removeRecursively();
        QDir().mkpath(cartella);
        dialoghi->mostrati.clear();
    }
    DatiRunDatiFat Canc(TipoSta tipoSta) {
        DatiRunDatiFat d = Dati(tipoSta);
        d.tipoCom = TipoCom::Cancellazione;
        d.identificativo = " 123456789 ";
        return d;
    }
    OpzioniCancDatiFat OpzCanc() { return {.dirInvio = cartella + "/", .codFiscDitta = "01234567897"}; }
    // "Stato NumCanc" of the header and of the lines of a registration.
    QString Stati(int numReg, const QString& tipo = "E") {
        const QString dove = QStringLiteral(" Where NumReg = %1 And Tipo = '%2'").arg(numReg).arg(tipo);
        GestRecordset rs;
        const QString k = rs.ApriRecordset(*fx.gestDb, fx.idAzienda, {},
                                           "Select Stato || ' ' || NumCanc as V from DatiFatDett" + dove +
                                               " Order By NumDet");
        QStringList righe;
        for (; !rs.FineRec(k); rs.RecSuccessivo(k)) righe << rs.LeggiCampo(k, QStringLiteral("V")).testo();
        rs.ChiudiRecordset(k);
        return Leggi(fx.idAzienda, "Select Stato || ' ' || NumCanc as V from DatiFatTest" + dove) + " / " +
               righe.join(QLatin1Char(','));
    }
    void Valida(const QString& file) {
        SCOPED_TRACE(file.toStdString());
        const QString f = cartella + "/" + file;
        EXPECT_EQ(esito20(f), "");
        EXPECT_EQ(esito21(f), "");
        EXPECT_TRUE(righe(leggi(f)).contains("<IdFile>123456789</IdFile>"));
    }
};

using CancDatiFatMotori = SuMotori<CancDatiFatTest>;

TEST_P(CancDatiFatMotori, SingleRegistrationsNumberedFrom10AndWrittenAgainUnderTheirOwnNumber) {
    DatiRunDatiFat d = Canc(TipoSta::Definitiva);
    d.annoReg = "2017";
    d.numReg = "2";
    dialoghi->risposte = {1};
    ASSERT_TRUE(CancXml(d, OpzCanc())) << Messaggi().join('|').toStdString();
    EXPECT_EQ(Messaggi().join('|'), "Confermi cancellazione della singola registrazione");
    EXPECT_EQ(FileScritti(), QStringList{"IT01234567897_DF_17210.xml"});
    Valida("IT01234567897_DF_17210.xml");
    EXPECT_TRUE(righe(leggi(cartella + "/IT01234567897_DF_17210.xml")).contains("<Posizione>2</Posizione>"));
    EXPECT_EQ(Stati(2), "E 10 / E 10");
    EXPECT_EQ(Stati(3), "N 0 / N 0");

    d.numReg = "3";
    dialoghi->risposte = {1};
    ASSERT_TRUE(CancXml(d, OpzCanc()));
    EXPECT_EQ(Stati(3), "E 11 / E 11");

    // Writing the first again: its own number and name, no row changed.
    QFile::remove(cartella + "/IT01234567897_DF_17210.xml");
    d.tipoSta = TipoSta::Rielabora;
    d.numReg = "2";
    dialoghi->risposte = {1};
    ASSERT_TRUE(CancXml(d, OpzCanc()));
    EXPECT_TRUE(QFile::exists(cartella + "/IT01234567897_DF_17210.xml"));
    EXPECT_EQ(Stati(2), "E 10 / E 10");
    EXPECT_EQ(FileScritti().size(), 2);
}

// An ANN file the schemas refuse (an identifier longer than 18 characters)
// never takes its final name and marks nothing.
TEST_F(CancDatiFatTest, CancellationFileTheSchemaRefusesMarksNothing) {
    DatiRunDatiFat d = Canc(TipoSta::Definitiva);
    d.identificativo = "1234567890123456789";
    d.annoReg = "2017";
    d.numReg = "2";
    dialoghi->risposte = {1};
    EXPECT_FALSE(CancXml(d, OpzCanc()));
    const QString m = Messaggi().join('|');
    EXPECT_TRUE(m.contains("non rispetta lo schema DatiFattura") && m.contains("non deve essere inviato"))
        << m.toStdString();
    EXPECT_TRUE(FileScritti().isEmpty());
    EXPECT_EQ(Stati(2), "N 0 / N 0");
    EXPECT_EQ(RigheLock(), "");
}

// A cancellation stopped between its commit and its final name: the next
// run completes it while its file is there, and undoes it once it is gone.
TEST_F(CancDatiFatTest, CancellationLeftBeforeItsFinalNameIsPutRight) {
    DatiRunDatiFat d = Canc(TipoSta::Definitiva);
    d.annoReg = "2017";
    d.numReg = "2";
    dialoghi->risposte = {1};
    ASSERT_TRUE(CancXml(d, OpzCanc()));
    const QString finale = cartella + "/IT01234567897_DF_17210.xml";
    const QString provvisorio = finale + ".incompleto";
    const auto lasciata = [&] {
        ASSERT_TRUE(QFile::rename(finale, provvisorio));
        fx.Inserisci(fx.idAzienda, "DatiFatRinomine",
                     {{"Provvisorio", provvisorio}, {"Definitivo", finale}, {"Operazione", "E"}, {"AnnoCom", 2017},
                      {"NumCom", 2}, {"Tipo", "E"}, {"Numero", 10}, {"NomeFile", ""}, {"AnnoReg", 2017},
                      {"NumReg", 2}});
        dialoghi->mostrati.clear();
    };
    lasciata();
    ASSERT_TRUE(RecuperaInviiSospesi(fx.idAzienda, "001"));
    EXPECT_EQ(Messaggi(), QStringList{"La cancellazione 10 della registrazione 2017/2 della comunicazione 2017/2 "
                                      "(clienti): marcature salvate, file senza nome definitivo. Completato: " +
                                      finale + "."});
    EXPECT_TRUE(QFile::exists(finale));
    EXPECT_EQ(Stati(2), "E 10 / E 10");

    lasciata();
    ASSERT_TRUE(QFile::remove(provvisorio));
    ASSERT_TRUE(RecuperaInviiSospesi(fx.idAzienda, "001"));
    EXPECT_TRUE(Messaggi().join('|').contains("Annullato")) << Messaggi().join('|').toStdString();
    EXPECT_EQ(Stati(2), "N 0 / N 0");
    EXPECT_EQ(Leggi(fx.idAzienda, "Select count(*) as V from DatiFatRinomine"), "0");
}

// A cancellation file that cannot take its final name (the seam refuses the
// rename, as a share or a name that is a folder would): the cancellation is
// undone at once and says so; nothing is left for a later run, and the
// cancellation can be made again once the cause is gone.
TEST_F(CancDatiFatTest, ACancellationWhoseFileCannotTakeItsNameIsUndone) {
    DatiRunDatiFat d = Canc(TipoSta::Definitiva);
    d.annoReg = "2017";
    d.numReg = "2";
    const QString finale = cartella + "/IT01234567897_DF_17210.xml";
    struct Gancio {
        ~Gancio() { ImpostaPassoProva(nullptr); }
    } gancio;
    // The last step before the file takes its final name: its link there
    // where it has no name yet (a local disk), else its rename.
    ImpostaPassoProva([&](const char* passo, const QString& nome) {
        if ((QLatin1String(passo) == QLatin1String("prima-del-nome-finale") ||
             QLatin1String(passo) == QLatin1String("prima-del-collegamento")) &&
            nome == finale)
            throw ErroreRun(75, "rinomina rifiutata dal file system", "prova");
    });
    dialoghi->risposte = {1};
    EXPECT_FALSE(CancXml(d, OpzCanc()));
    ImpostaPassoProva(nullptr);
    const QStringList m = Messaggi();
    ASSERT_EQ(m.size(), 2) << m.join('|').toStdString();
    EXPECT_TRUE(m[1].startsWith("Errore(75): Il file di cancellazione non ha potuto prendere il nome definitivo e resta "
                                "con l'estensione \".incompleto\": non deve essere inviato. La cancellazione è stata "
                                "annullata: le registrazioni tornano allo stato precedente. Rimuovere la causa e "
                                "ripetere la cancellazione.\r\nrinomina rifiutata dal file system - prova"))
        << m[1].toStdString();
    EXPECT_FALSE(QFile::exists(finale));
    EXPECT_EQ(esito20(finale + ".incompleto"), "");
    EXPECT_EQ(Stati(2), "N 0 / N 0");
    EXPECT_EQ(Leggi(fx.idAzienda, "Select count(*) as V from DatiFatRinomine"), "0");
    EXPECT_EQ(RigheLock(), "");

    dialoghi->mostrati.clear();
    dialoghi->risposte = {1};
    ASSERT_TRUE(CancXml(d, OpzCanc())) << Messaggi().join('|').toStdString();
    Valida("IT01234567897_DF_17210.xml");
    EXPECT_EQ(Stati(2), "E 10 / E 10");
}

// A cancellation of two files, one gone: undoing it takes the other back from
// its final name to its temporary one. What another terminal does to either
// name in that instant is never lost nor moved in its stead: the recovery
// fails, the marks and the record stay for the next run.
TEST_F(CancDatiFatTest, FileTakenBackOnlyToAFreeNameAndOnlyIfStillTheSame) {
  DatiRunDatiFat d = Canc(TipoSta::Definitiva);
  d.annoReg = "2017";
  d.numReg = "2";
  dialoghi->risposte = {1};
  ASSERT_TRUE(CancXml(d, OpzCanc()));
  const QString finale = cartella + "/IT01234567897_DF_17210.xml";
  const QString provvisorio = finale + ".incompleto";
  const QString altrove = cartella + "/spostato.xml";
  const QByteArray scritto = leggi(finale);
  ASSERT_FALSE(scritto.isEmpty());
  const QByteArray estraneo = "di un altro terminale\n";
  const auto scrivi = [](const QString &nome, const QByteArray &contenuto) {
    QFile f(nome);
    ASSERT_TRUE(f.open(QIODevice::NewOnly));
    ASSERT_EQ(f.write(contenuto), contenuto.size());
  };
  struct Caso {
    const char *nome;
    std::function<void()>
        nellaFinestra; // what another terminal does just before the move
    int errore;
    QByteArray alProvvisorio, alFinale,
        altrove; // afterwards; empty: no file there
  };
  const Caso casi[] = {
      {"a file put at the temporary name keeps it",
       [&] { scrivi(provvisorio, estraneo); },
       EEXIST,
       estraneo,
       scritto,
       {}},
      {"another file at the final name stays there",
       [&] {
         ASSERT_TRUE(QFile::rename(finale, altrove));
         scrivi(finale, estraneo);
       },
       ESTALE,
       {},
       estraneo,
       scritto},
  };
  struct Gancio {
    ~Gancio() { ImpostaPassoProva(nullptr); }
  } gancio;
  for (const Caso &k : casi) {
    SCOPED_TRACE(k.nome);
    for (const QString &f : {finale, provvisorio, altrove})
      QFile::remove(f);
    scrivi(finale, scritto);
    fx.Esegui(fx.idAzienda, "DELETE FROM DatiFatRinomine");
    for (const QString &def :
         {finale, cartella + "/IT01234567897_DF_17210B.xml"})
      fx.Inserisci(fx.idAzienda, "DatiFatRinomine",
                   {{"Provvisorio", def + ".incompleto"},
                    {"Definitivo", def},
                    {"Operazione", "E"},
                    {"AnnoCom", 2017},
                    {"NumCom", 2},
                    {"Tipo", "E"},
                    {"Numero", 10},
                    {"NomeFile", ""},
                    {"AnnoReg", 2017},
                    {"NumReg", 2}});
    dialoghi->mostrati.clear();
    bool aperta = false;
    ImpostaPassoProva([&](const char *passo, const QString &nome) {
      if (QLatin1String(passo) != QLatin1String("prima-di-riportare") ||
          nome != provvisorio)
        return;
      aperta = true;
      k.nellaFinestra();
    });

    EXPECT_FALSE(RecuperaInviiSospesi(fx.idAzienda, "001"));
    ImpostaPassoProva(nullptr);
    EXPECT_TRUE(aperta);
    EXPECT_EQ(
        Messaggi(),
        QStringList{"Un invio dei dati fatture rimasto a metà non è stato "
                    "sistemato: l'elaborazione non "
                    "prosegue.\r\nErrore(75): Impossibile riportare il file " +
                    finale + " al nome " + provvisorio + ": " +
                    MotivoUscita(k.errore) + " - RecuperaInviiSospesi"});
    const std::pair<QString, QByteArray> attesi[] = {
        {provvisorio, k.alProvvisorio},
        {finale, k.alFinale},
        {altrove, k.altrove}};
    for (const auto &[nome, contenuto] : attesi) {
      EXPECT_EQ(QFile::exists(nome), !contenuto.isEmpty())
          << nome.toStdString();
      EXPECT_EQ(leggi(nome), contenuto) << nome.toStdString();
    }
    EXPECT_EQ(Stati(2), "E 10 / E 10");
    EXPECT_EQ(Leggi(fx.idAzienda, "Select count(*) as V from DatiFatRinomine"),
              "2");
  }
}

TEST_F(CancDatiFatTest, RefusalsChangeNothing) {
    struct Caso {
        const char* nome;
        std::function<void(DatiRunDatiFat&)> modifica;
        QString messaggio;
    };
    fx.Inserisci(fx.idAzienda, "DatiFatTest", coppie(testata("E", 9, "000001")));
    const std::vector<Caso> casi = {
        {"not in the communication", [](auto& d) { d.annoReg = "2017"; d.numReg = "99"; },
         "La registrazione non esiste fra quelle preparate per la comunicazione indicata"},
        {"never sent", [](auto& d) { d.annoReg = "2017"; d.numReg = "9"; },
         "La registrazione non è ancora stata spedita"},
        {"written again before any cancellation",
         [](auto& d) { d.tipoSta = TipoSta::Rielabora; d.annoReg = "2017"; d.numReg = "2"; },
         "La registrazione non è ancora stata cancellata"},
        {"whole send of both kinds", [](auto& d) { d.invioCanc = "1"; },
         "Per cancellare un intero invio indicare un solo tipo, clienti o fornitori: ogni file inviato ha il suo "
         "identificativo"},
        {"send that does not exist", [](auto& d) { d.invioCanc = "4"; d.fornitori = false; },
         "Non esiste nessun dato fattura con questo numero invio da cancellare"},
        {"send written again before it was cancelled",
         [](auto& d) { d.tipoSta = TipoSta::Rielabora; d.invioCanc = "1"; d.fornitori = false; },
         "Non esiste nessun dato fattura con questo numero invio da cancellare"},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        dialoghi->mostrati.clear();
        DatiRunDatiFat d = Canc(TipoSta::Definitiva);
        k.modifica(d);
        EXPECT_FALSE(CancXml(d, OpzCanc()));
        EXPECT_EQ(Messaggi().join('|'), k.messaggio);
        EXPECT_TRUE(FileScritti().isEmpty());
        EXPECT_EQ(Stati(2), "N 0 / N 0");
    }
}

TEST_F(CancDatiFatTest, CancellationNumberBeyondTheFileNameIsRefused) {
    fx.Inserisci(fx.idAzienda, "DatiFatTest", coppie(testata("R", 50, "000001", {{"Stato", "E"}, {"NumCanc", 99}, {"NumInv", 1}})));
    DatiRunDatiFat d = Canc(TipoSta::Definitiva);
    d.annoReg = "2017";
    d.numReg = "2";
    dialoghi->risposte = {1};
    EXPECT_FALSE(CancXml(d, OpzCanc()));
    EXPECT_EQ(Messaggi().last(),
              "Il numero di cancellazione 100 supera il massimo di 99 che il nome del file può contenere: "
              "cancellazione non eseguita");
    EXPECT_TRUE(FileScritti().isEmpty());
    EXPECT_EQ(Stati(2), "N 0 / N 0");
}

TEST_P(CancDatiFatMotori, WholeSendOfOneKindWrittenAsOneFile) {
    DatiRunDatiFat d = Canc(TipoSta::Definitiva);
    d.invioCanc = "1";
    d.clienti = false;
    dialoghi->risposte = {1};
    ASSERT_TRUE(CancXml(d, OpzCanc())) << Messaggi().join('|').toStdString();
    EXPECT_EQ(Messaggi().join('|'), "Confermi cancellazione del solo file fornitori");
    EXPECT_EQ(FileScritti(), QStringList{"IT01234567897_DF_172F1.xml"});
    Valida("IT01234567897_DF_172F1.xml");
    EXPECT_EQ(Stati(1, "R"), "C 1 / C 1");
    EXPECT_EQ(Stati(1, "E"), "N 0 / N 0");

    // Written again: the same name, the rows stay as they are.
    QDir(cartella).removeRecursively();
    QDir().mkpath(cartella);
    d.tipoSta = TipoSta::Rielabora;
    dialoghi->risposte = {1};
    ASSERT_TRUE(CancXml(d, OpzCanc()));
    EXPECT_EQ(FileScritti(), QStringList{"IT01234567897_DF_172F1.xml"});
    EXPECT_EQ(Stati(1, "R"), "C 1 / C 1");
}

// A definitive run of another terminal holds the lock: the cancellation
// waits for the user's choice, and giving up changes nothing.
TEST_P(CancDatiFatMotori, WaitsForTheRunLock) {
    RigaLock("002", "PC-B", "R", 2017, 2, 1);
    DatiRunDatiFat d = Canc(TipoSta::Definitiva);
    d.invioCanc = "1";
    d.fornitori = false;
    dialoghi->risposte = {3};
    EXPECT_FALSE(CancXml(d, OpzCanc()));
    EXPECT_TRUE(Messaggi().first().startsWith("Estrazione XML in corso sul terminale PC-B per l'azienda 002"));
    EXPECT_TRUE(FileScritti().isEmpty());
    EXPECT_EQ(Stati(1), "N 0 / N 0");
    EXPECT_EQ(RigheLock(), "002 PC-B R 2017 2 1");

    fx.Esegui(fx.idCondiviso, "DELETE FROM Appoggio");
    dialoghi->risposte = {1};
    EXPECT_TRUE(CancXml(d, OpzCanc()));
    EXPECT_EQ(Stati(1), "C 1 / C 1");
    EXPECT_EQ(RigheLock(), "");
}

TEST_F(CancDatiFatTest, AnsweringAnnullaLeavesNoFileAndNoChange) {
    DatiRunDatiFat d = Canc(TipoSta::Definitiva);
    d.invioCanc = "1";
    d.fornitori = false;
    dialoghi->risposte = {2};
    EXPECT_FALSE(CancXml(d, OpzCanc()));
    EXPECT_TRUE(FileScritti().isEmpty());
    EXPECT_EQ(Stati(1), "N 0 / N 0");
}

// On an office's share (a network-style mount, where the rename flags fail
// as on NFS, CIFS and sshfs): a definitive run names, marks and validates its
// files; the cancellation of a send writes its file, and once more over it.
// Nothing stays under a provisional name, nothing is left for a later run.
TEST_F(ElabDatiFatTest, OnAShareTheDefinitiveRunAndTheCancellationWriteTheirFiles) {
    MontaggioRete m(fx.Cartella() + QStringLiteral("/ufficio"));
    SALTA_SENZA_RETE(m);
    cartella = m.Rete() + QStringLiteral("/invio");
    ASSERT_TRUE(QDir().mkpath(cartella));
    DatiRunDatiFat d = Dati(TipoSta::Definitiva);
    d.aAzienda = "001";
    ElabDatiFat elab(scrittore, lock);
    ASSERT_EQ(elab.Esegui(d, Opzioni()), EsitoElabDatiFat::Terminato) << Messaggi().join('|').toStdString();
    const QStringList inviati{"IT01234567897_DF_172E1.xml", "IT01234567897_DF_172R1.xml"};
    EXPECT_EQ(FileScritti(), inviati);
    EXPECT_EQ(Messaggi(), QStringList{"Elaborazione terminata\r\nFile scritti:\r\n" + cartella + "/" + inviati[0] +
                                      "\r\n" + cartella + "/" + inviati[1]});
    EXPECT_EQ(Invio(fx.idAzienda, 1, "E").section('/', 0, 1), "1/1");
    EXPECT_EQ(Invio(fx.idAzienda, 1, "R").section('/', 0, 1), "1/1");

    DatiRunDatiFat canc = d;
    canc.tipoCom = TipoCom::Cancellazione;
    canc.identificativo = "123456789";
    canc.invioCanc = "1";
    canc.clienti = false;
    const OpzioniCancDatiFat opzCanc{.dirInvio = cartella + "/", .codFiscDitta = "01234567897"};
    for (const TipoSta tipoSta : {TipoSta::Definitiva, TipoSta::Rielabora}) {
        SCOPED_TRACE(tipoSta == TipoSta::Definitiva ? "cancellation" : "written again over it");
        canc.tipoSta = tipoSta;
        dialoghi->mostrati.clear();
        dialoghi->risposte = {1};
        ASSERT_TRUE(CancXml(canc, opzCanc)) << Messaggi().join('|').toStdString();
        EXPECT_EQ(FileScritti(), (QStringList{inviati[0], "IT01234567897_DF_172F1.xml", inviati[1]}));
        EXPECT_EQ(Leggi(fx.idAzienda, "Select Stato || ' ' || NumCanc as V from DatiFatTest Where Tipo = 'R'"), "C 1");
    }
    for (const QString& f : FileScritti()) {
        SCOPED_TRACE(f.toStdString());
        EXPECT_EQ(esito20(cartella + "/" + f), "");
        EXPECT_EQ(esito21(cartella + "/" + f), "");
    }
    EXPECT_TRUE(QDir(m.Disco() + "/invio").entryList({"*.incompleto"}, QDir::Files).isEmpty());
    EXPECT_EQ(Leggi(fx.idAzienda, "Select count(*) as V from DatiFatRinomine"), "0");
    EXPECT_EQ(RigheLock(), "");
}

INSTANTIATE_TEST_SUITE_P(Motori, ElabDatiFatMotori, ValoriMotori(), NomeMotore);
INSTANTIATE_TEST_SUITE_P(Motori, CancDatiFatMotori, ValoriMotori(), NomeMotore);


// --- Files and marks agree whatever stops the run ---

// Child side of the kill: with COMIVA_DATIFAT_AZIENDA set, it opens the given
// shared and company databases, takes the lock of a definitive run of the
// kind given and runs the writer, which ends the process the moment its
// marks are committed, before the file takes its final name.
TEST(ElabDatiFatFiglio, MuoreDopoLaConferma) {
    const QByteArray azienda = qgetenv("COMIVA_DATIFAT_AZIENDA");
    if (azienda.isEmpty()) GTEST_SKIP() << "solo come processo figlio";
    AppTest();
    auto c = std::make_shared<Contesto>();
    c->ggGestDb = std::make_shared<GestoreDb>();
    c->gsIdDbMenu = c->ggGestDb->ApriDatabase(QString::fromLocal8Bit(qgetenv("COMIVA_DATIFAT_CONDIVISO")));
    c->gsIdDbase = c->ggGestDb->ApriDatabase(QString::fromLocal8Bit(azienda));
    auto menu = std::make_shared<MenuClientFinto>();
    menu->ImpostaValore("idazienda", "001");
    c->ggMenuClient = menu;
    c->ggDialoghi = std::make_shared<DialoghiScriptati>();
    ImpostaContesto(c);
    const QString tipo = QString::fromLocal8Bit(qgetenv("COMIVA_DATIFAT_TIPO"));
    LockDatiFat lock;
    int numInvio = 0;
    if (!lock.LockElab(c->gsIdDbase, false, tipo, 2017, 2, numInvio, "001")) return;
    stDatiFat w;
    w.osIdDbase = c->gsIdDbase;
    w.osIdAzienda = "001";
    w.oiAnno = 2017;
    w.oiNumCom = 2;
    w.oiNumInvio = numInvio;
    w.osCosaEstr = tipo;
    w.oiTipoSta = 1;
    w.osDirInvio = QString::fromLocal8Bit(qgetenv("COMIVA_DATIFAT_CARTELLA"));
    w.osCodiceFiscaleDitta = w.osPartitaIvaDitta = "01234567897";
    w.osDittaRagSoc = "PRIMA SRL";
    w.osStatoGiurid = "G";
    w.DopoConferma = [] { std::raise(SIGKILL); };
    w.AvviaStampa();
}

// Child side of two terminals of two machines: with COMIVA_DATIFAT_VISTA set,
// it opens the shared and company databases through its own view of the
// share, says "pronto" and waits for a line on its input, so that both
// start at once; then a definitive run of the clients as the run form makes
// it: the run lock, the writer, the lock given back. Its last line says how
// it went: "fermato" (the run lock of the other terminal), "scritto <send>"
// or "errore <writer's error>".
TEST(ElabDatiFatFiglio, TerminaleDiUnaMacchina) {
    const QByteArray vista = qgetenv("COMIVA_DATIFAT_VISTA");
    if (vista.isEmpty()) GTEST_SKIP() << "solo come processo figlio";
    AppTest();
    const QString cartella = QString::fromLocal8Bit(vista);
    auto c = std::make_shared<Contesto>();
    c->ggGestDb = std::make_shared<GestoreDb>();
    c->gsIdDbMenu = c->ggGestDb->ApriDatabase(cartella + "/condiviso.db");
    c->gsIdDbase = c->ggGestDb->ApriDatabase(cartella + "/azienda.db");
    auto menu = std::make_shared<MenuClientFinto>();
    menu->ImpostaValore("idazienda", "001");
    menu->terminale = QString::fromLocal8Bit(qgetenv("COMIVA_DATIFAT_TERMINALE"));
    c->ggMenuClient = menu;
    c->ggDialoghi = std::make_shared<DialoghiScriptati>();
    ImpostaContesto(c);
    std::printf("pronto\n");
    std::fflush(stdout);
    char via[8] = {};
    ASSERT_GT(::read(STDIN_FILENO, via, sizeof via), 0);
    LockDatiFat lock;
    int numInvio = 0;
    if (!lock.LockElab(c->gsIdDbase, false, "E", 2017, 2, numInvio, "001")) {
        std::printf("fermato\n");
        return;
    }
    stDatiFat w;
    w.osIdDbase = c->gsIdDbase;
    w.osIdAzienda = "001";
    w.oiAnno = 2017;
    w.oiNumCom = 2;
    w.oiNumInvio = numInvio;
    w.osCosaEstr = "E";
    w.oiTipoSta = 1;
    w.osDirInvio = cartella + "/invio/";
    w.osCodiceFiscaleDitta = w.osPartitaIvaDitta = "01234567897";
    w.osDittaRagSoc = "PRIMA SRL";
    w.osStatoGiurid = "G";
    w.AvviaStampa();
    lock.SbloccaElab(c->gsIdDbase, w.oiErrore, "E", 2017, 2, numInvio);
    std::printf(w.oiErrore == 0 ? "scritto %d\n" : "errore %d\n", w.oiErrore == 0 ? numInvio : w.oiErrore);
}

class ConsegnaDatiFatTest : public ElabDatiFatTest {
protected:
    explicit ConsegnaDatiFatTest(Motore motore = Motore::File) : ElabDatiFatTest(motore) {}
    // A definitive run of one kind of the current company, killed once its
    // marks are committed.
    void UccisoDopoLaConferma(const QString& tipo) {
        QProcess figlio;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("COMIVA_DATIFAT_AZIENDA", NomePerAltroProcesso(fx.fileAzienda));
        env.insert("COMIVA_DATIFAT_CONDIVISO", NomePerAltroProcesso(fx.fileCondiviso));
        env.insert("COMIVA_DATIFAT_CARTELLA", cartella + "/");
        env.insert("COMIVA_DATIFAT_TIPO", tipo);
        figlio.setProcessEnvironment(env);
        figlio.start(QCoreApplication::applicationFilePath(),
                     {"--gtest_filter=ElabDatiFatFiglio.MuoreDopoLaConferma", "--gtest_brief=1"});
        ASSERT_TRUE(figlio.waitForFinished(60000));
        ASSERT_EQ(figlio.exitStatus(), QProcess::CrashExit) << figlio.readAllStandardOutput().toStdString();
    }
    DatiRunDatiFat SoloCorrente(const QString& tipo) {
        DatiRunDatiFat d = Dati(TipoSta::Definitiva);
        d.aAzienda = "001";
        d.clienti = tipo == "E";
        d.fornitori = tipo == "R";
        return d;
    }
    QString Rinomine() { return Leggi(fx.idAzienda, "Select count(*) as V from DatiFatRinomine"); }
    QStringList Incompleti() { return QDir(cartella).entryList({"*.incompleto"}, QDir::Files, QDir::Name); }
    // A file of an earlier run at the final name of the current company's
    // send of `tipo`.
    QString Precedente(const QString& tipo) {
        const QString file = cartella + "/IT01234567897_DF_172" + tipo + "1.xml";
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("precedente");
        return file;
    }
    QByteArray Contenuto(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

using ConsegnaDatiFatMotori = SuMotori<ConsegnaDatiFatTest>;

// Killed between its commit and the final name, the send is marked and its
// file complete under the temporary name: the next run completes it before
// anything else and says so; a send whose file is gone meanwhile is undone.
TEST_P(ConsegnaDatiFatMotori, RunKilledAfterItsCommitIsPutRightByTheNextRun) {
    UccisoDopoLaConferma("E");
    EXPECT_TRUE(FileScritti().isEmpty());
    EXPECT_EQ(Incompleti(), QStringList{"IT01234567897_DF_172E1.xml.incompleto"});
    EXPECT_EQ(Invio(fx.idAzienda, 1, "E"), "1/1/null");
    EXPECT_EQ(Rinomine(), "1");
    EXPECT_EQ(RigheLock(), "001 TERM01 E 2017 2 1");

    ElabDatiFat elab(scrittore, lock);
    EXPECT_EQ(elab.Esegui(SoloCorrente("E"), Opzioni()), EsitoElabDatiFat::NessunDato);
    const QStringList m = Messaggi();
    ASSERT_FALSE(m.isEmpty());
    EXPECT_EQ(m.first(), "L'invio 1 dei dati fatture della comunicazione 2017/2 (clienti): marcature salvate, file "
                         "senza nome definitivo. Completato: " +
                             cartella + "/IT01234567897_DF_172E1.xml.");
    EXPECT_EQ(FileScritti(), QStringList{"IT01234567897_DF_172E1.xml"});
    EXPECT_TRUE(Incompleti().isEmpty());
    EXPECT_EQ(esito20(cartella + "/IT01234567897_DF_172E1.xml"), "");
    EXPECT_EQ(Invio(fx.idAzienda, 1, "E"), "1/1/null");
    EXPECT_EQ(Rinomine(), "0");
    EXPECT_EQ(RigheLock(), "");

    dialoghi->mostrati.clear();
    UccisoDopoLaConferma("R");
    ASSERT_TRUE(QFile::remove(cartella + "/IT01234567897_DF_172R1.xml.incompleto"));
    dialoghi->risposte = {1};
    EXPECT_EQ(elab.Esegui(SoloCorrente("R"), Opzioni()), EsitoElabDatiFat::Terminato)
        << Messaggi().join('|').toStdString();
    ASSERT_FALSE(Messaggi().isEmpty());
    EXPECT_EQ(Messaggi().first(), "L'invio 1 dei dati fatture della comunicazione 2017/2 (fornitori): marcature "
                                  "salvate, ma un file non esiste più. Annullato: le registrazioni tornano allo stato "
                                  "precedente.");
    // Undone, the registration was sent again by the same run, under the next number.
    EXPECT_EQ(Invio(fx.idAzienda, 1, "R"), "1/1/null");
    EXPECT_EQ(FileScritti(), (QStringList{"IT01234567897_DF_172E1.xml", "IT01234567897_DF_172R1.xml"}));
    EXPECT_EQ(Rinomine(), "0");
}

// While a definitive send is written and checked nothing of it stands at
// its final name, which keeps the earlier file: on a local disk its file has
// no name at all (no temporary name is seen), on a share it grows under the
// temporary one. Its marks are committed with the file under its temporary
// name, so that a kill there leaves the file the next run completes the send
// with; then the whole file takes the final name, and no message calls it
// anything but this run's.
TEST_F(ConsegnaDatiFatTest, OnAShareAndOnALocalDiskNothingStandsAtTheNameUntilTheSendIsWhole) {
    MontaggioRete m(fx.Cartella() + QStringLiteral("/ufficio"));
    const struct Caso {
        const char* nome;
        bool rete;
        const char* tipo;
    } casi[] = {{"local disk", false, "E"}, {"share", true, "R"}};
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        if (k.rete) {
            SALTA_SENZA_RETE(m);
            cartella = m.Rete() + QStringLiteral("/invio");
            ASSERT_TRUE(QDir().mkpath(cartella));
        }
        dialoghi->mostrati.clear();
        const QString precedente = Precedente(k.tipo);
        const QString nome = QFileInfo(precedente).fileName();
        struct Visto {
            bool guardato = false;
            QByteArray alNome;
            QStringList accanto;
        } interi, confermati;
        const auto guarda = [&](Visto& v) {
            v.guardato = true;
            v.alNome = Contenuto(precedente);
            v.accanto = QDir(cartella).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            v.accanto.removeOne(nome);
        };
        scrittore.FileInteri = [&] { guarda(interi); };
        scrittore.DopoConferma = [&] { guarda(confermati); };
        ElabDatiFat elab(scrittore, lock);
        EXPECT_EQ(elab.Esegui(SoloCorrente(k.tipo), Opzioni()), EsitoElabDatiFat::Terminato)
            << Messaggi().join('|').toStdString();
        scrittore.FileInteri = nullptr;
        scrittore.DopoConferma = nullptr;
        ASSERT_TRUE(interi.guardato && confermati.guardato);
        EXPECT_EQ(interi.alNome, "precedente");
        EXPECT_EQ(interi.accanto, k.rete ? QStringList{nome + ".incompleto"} : QStringList{});
        EXPECT_EQ(confermati.alNome, "precedente");
        EXPECT_EQ(confermati.accanto, QStringList{nome + ".incompleto"});
        EXPECT_EQ(esito20(precedente), "");
        EXPECT_EQ(esito21(precedente), "");
        EXPECT_TRUE(Incompleti().isEmpty());
        EXPECT_EQ(Messaggi(), QStringList{"Elaborazione terminata\r\nFile scritto: " + precedente});
        EXPECT_EQ(Invio(fx.idAzienda, 1, k.tipo), "1/1/null");
        EXPECT_EQ(Rinomine(), "0");
    }
}

// Killed between its commit and the final name over an earlier run's file of
// that name: the send's file stands under its temporary name (on a local disk
// too, where it had no name while written), the earlier file untouched at the
// final name; the next run completes the send with its own file, never
// taking the earlier one for it.
TEST_F(ConsegnaDatiFatTest, RunKilledAfterItsCommitOverAnEarlierFileIsCompletedWithItsOwnFile) {
    const QString precedente = Precedente("E");
    UccisoDopoLaConferma("E");
    EXPECT_EQ(Contenuto(precedente), "precedente");
    EXPECT_EQ(Incompleti(), QStringList{"IT01234567897_DF_172E1.xml.incompleto"});
    EXPECT_EQ(Rinomine(), "1");

    ElabDatiFat elab(scrittore, lock);
    EXPECT_EQ(elab.Esegui(SoloCorrente("E"), Opzioni()), EsitoElabDatiFat::NessunDato);
    EXPECT_EQ(Messaggi().value(0), "L'invio 1 dei dati fatture della comunicazione 2017/2 (clienti): marcature "
                                   "salvate, file senza nome definitivo. Completato: " +
                                       precedente + ".");
    EXPECT_EQ(esito20(precedente), "");
    EXPECT_TRUE(Incompleti().isEmpty());
    EXPECT_EQ(Invio(fx.idAzienda, 1, "E"), "1/1/null");
    EXPECT_EQ(Rinomine(), "0");
}

// Another terminal's send between its commit and its final names, whose
// files this terminal cannot see (another machine's folder): a run here
// leaves it to that terminal, or to a reset the user confirms, and undoes
// none of its marks.
TEST_P(ConsegnaDatiFatMotori, AnotherTerminalsSendBeforeItsFinalNamesIsLeftToIt) {
    UccisoDopoLaConferma("E");
    fx.Esegui(fx.idCondiviso, "UPDATE Appoggio SET Descr2 = 'PC-B' WHERE Codice = 'XMLDatiFat'");
    QTemporaryDir altrove;
    ASSERT_TRUE(QFile::rename(cartella + "/IT01234567897_DF_172E1.xml.incompleto",
                              altrove.filePath("IT01234567897_DF_172E1.xml.incompleto")));

    ElabDatiFat elab(scrittore, lock);
    EXPECT_EQ(elab.Esegui(SoloCorrente("E"), Opzioni()), EsitoElabDatiFat::Interrotto);
    const QString m = Messaggi().join('|');
    EXPECT_FALSE(m.contains("Annullato")) << m.toStdString();
    EXPECT_TRUE(m.contains("PC-B")) << m.toStdString();
    EXPECT_EQ(Invio(fx.idAzienda, 1, "E"), "1/1/null");
    EXPECT_EQ(Rinomine(), "1");
    EXPECT_EQ(RigheLock(), "001 PC-B E 2017 2 1");
}

// A COMMIT the database refuses (here a constraint checked only at the
// commit, as a full disk would refuse it): the run fails, no file takes its
// final name, nothing is marked, and the message says what is on disk.
TEST_P(ConsegnaDatiFatMotori, CommitThatFailsLeavesTheFileIncompleteAndNothingMarked) {
    const QString colonne =
        "Provvisorio VARCHAR(255), Definitivo VARCHAR(255), Operazione VARCHAR(1), AnnoCom SMALLINT, NumCom SMALLINT, "
        "Tipo VARCHAR(1), Numero SMALLINT, NomeFile VARCHAR(5), AnnoReg SMALLINT, NumReg INTEGER";
    if (fx.motore == Motore::Server) {
        fx.Esegui(fx.idAzienda, "CREATE TABLE DatiFatRinomine (" + colonne +
                                    "); CREATE FUNCTION rifiuta() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                    "RAISE EXCEPTION 'spazio su disco esaurito'; END $$; CREATE CONSTRAINT TRIGGER "
                                    "rifiuta AFTER INSERT ON DatiFatRinomine DEFERRABLE INITIALLY DEFERRED FOR EACH "
                                    "ROW EXECUTE FUNCTION rifiuta()");
    } else {
        fx.Esegui(fx.idAzienda, "CREATE TABLE Nessuna (Id INTEGER PRIMARY KEY); CREATE TABLE DatiFatRinomine (" +
                                    colonne +
                                    ", Vincolo INTEGER DEFAULT 1 REFERENCES Nessuna(Id) DEFERRABLE INITIALLY "
                                    "DEFERRED); PRAGMA foreign_keys = ON");
    }
    ElabDatiFat elab(scrittore, lock);
    dialoghi->risposte = {1};
    EXPECT_EQ(elab.Esegui(SoloCorrente("E"), Opzioni()), EsitoElabDatiFat::Errore);
    const QString m = Messaggi().join('|');
    EXPECT_TRUE(m.contains("Le marcature di invio non sono state salvate: il file dei dati fatture resta con "
                           "l'estensione \".incompleto\" e non deve essere inviato.\r\nNessuna registrazione è "
                           "stata marcata come inviata.\r\nErrore("))
        << m.toStdString();
    EXPECT_FALSE(m.contains("Elaborazione terminata")) << m.toStdString();
    EXPECT_TRUE(FileScritti().isEmpty());
    EXPECT_EQ(Incompleti(), QStringList{"IT01234567897_DF_172E1.xml.incompleto"});
    EXPECT_EQ(Invio(fx.idAzienda, 1, "E"), "0/0/null");
    EXPECT_EQ(Rinomine(), "0");
    EXPECT_EQ(RigheLock(), "");
}

// A send left half-done that has lost its file: the temporary file gone and
// a folder at the final name before the recovery, or the file removed by
// another terminal while the recovery gives the files their final names
// (after it saw the file there), with or without a folder put at the final
// name. No file of the send stands anywhere (a folder is not its file), so
// the recovery undoes the send, never tells it complete, and leaves the
// folder as it is.
TEST_P(ConsegnaDatiFatMotori, AHalfSentSendThatHasLostItsFileIsUndone) {
    const QString finale = cartella + "/IT01234567897_DF_172E1.xml";
    const QString provvisorio = finale + ".incompleto";
    const struct Caso {
        const char* nome;
        bool durante;  // removed during the recovery, else before it
        bool cartellaAlNome;
    } casi[] = {{"a folder at the final name, the file gone before", false, true},
                {"the file removed during the recovery", true, false},
                {"the file removed and a folder put at the final name during the recovery", true, true}};
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        UccisoDopoLaConferma("E");
        const auto perdi = [&] {
            ASSERT_TRUE(QFile::remove(provvisorio));
            if (k.cartellaAlNome) ASSERT_TRUE(QDir().mkdir(finale));
        };
        struct Gancio {
            ~Gancio() { ImpostaPassoProva(nullptr); }
        } gancio;
        if (k.durante)
            ImpostaPassoProva([&](const char* passo, const QString& nome) {
                if (QLatin1String(passo) == QLatin1String("prima-del-nome-recuperato") && nome == provvisorio) perdi();
            });
        else
            perdi();
        dialoghi->mostrati.clear();
        ASSERT_TRUE(RecuperaInviiSospesi(fx.idAzienda, "001")) << Messaggi().join('|').toStdString();
        ImpostaPassoProva(nullptr);
        EXPECT_EQ(Messaggi(), QStringList{"L'invio 1 dei dati fatture della comunicazione 2017/2 (clienti): marcature "
                                          "salvate, ma un file non esiste più. Annullato: le registrazioni tornano "
                                          "allo stato precedente."});
        EXPECT_EQ(Invio(fx.idAzienda, 1, "E"), "0/0/null");
        EXPECT_EQ(Rinomine(), "0");
        EXPECT_EQ(RigheLock(), "");
        EXPECT_EQ(QFileInfo(finale).isDir(), k.cartellaAlNome);
        EXPECT_TRUE(Incompleti().isEmpty());
        if (k.cartellaAlNome) ASSERT_TRUE(QDir().rmdir(finale));
    }
}

// A send left half-done whose file can never take its final name (a database
// stands there): the recovery used to fail and stop every run and
// cancellation of the company for good. It now undoes the send, says why and
// what to do, and a run after the cause is gone sends the registrations.
TEST_P(ConsegnaDatiFatMotori, AHalfSentSendWhoseFileCannotTakeItsNameIsUndone) {
    UccisoDopoLaConferma("E");
    const QString finale = cartella + "/IT01234567897_DF_172E1.xml";
    const QString provvisorio = finale + ".incompleto";
    {
        QFile db(finale);
        ASSERT_TRUE(db.open(QIODevice::WriteOnly));
        db.write(QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\0'));
    }
    dialoghi->mostrati.clear();
    ASSERT_TRUE(RecuperaInviiSospesi(fx.idAzienda, "001"));
    const QStringList m = Messaggi();
    ASSERT_EQ(m.size(), 1) << m.join('|').toStdString();
    EXPECT_TRUE(m[0].startsWith("L'invio 1 dei dati fatture della comunicazione 2017/2 (clienti): marcature salvate, "
                                "ma un file non può prendere il nome definitivo ("))
        << m[0].toStdString();
    EXPECT_TRUE(m[0].contains("è un database")) << m[0].toStdString();
    EXPECT_TRUE(m[0].endsWith("). Annullato: le registrazioni tornano allo stato precedente, e i file restano con "
                              "l'estensione \".incompleto\" e non devono essere inviati. Rimuovere la causa e "
                              "ripetere l'elaborazione definitiva."))
        << m[0].toStdString();
    EXPECT_EQ(Invio(fx.idAzienda, 1, "E"), "0/0/null");
    EXPECT_EQ(Rinomine(), "0");
    EXPECT_EQ(RigheLock(), "");
    EXPECT_EQ(esito20(provvisorio), "");
    EXPECT_TRUE(leggi(finale).startsWith("SQLite format 3"));

    // Once the database is moved away, the run sends the registrations again.
    ASSERT_TRUE(QFile::remove(finale));
    dialoghi->mostrati.clear();
    ElabDatiFat elab(scrittore, lock);
    EXPECT_EQ(elab.Esegui(SoloCorrente("E"), Opzioni()), EsitoElabDatiFat::Terminato)
        << Messaggi().join('|').toStdString();
    EXPECT_EQ(Invio(fx.idAzienda, 1, "E"), "1/1/null");
    EXPECT_EQ(esito20(finale), "");
    EXPECT_EQ(Rinomine(), "0");
}

INSTANTIATE_TEST_SUITE_P(Motori, ConsegnaDatiFatMotori, ValoriMotori(), NomeMotore);

// --- Two terminals of two machines ---

// An office's shared database and one company with `documenti` client
// invoices of communication 2017/2, made in `cartella` (the disk beneath a
// share: the runs alone go through it).
void UfficioDatiFat(const QString& cartella, int documenti) {
    ASSERT_TRUE(QDir().mkpath(cartella + "/invio"));
    FixtureDb::CreaDatabase(cartella + "/condiviso.db", "condiviso.sql");
    FixtureDb::CreaDatabase(cartella + "/azienda.db", "azienda.sql");
    const QString sql =
        QStringLiteral(
            "BEGIN; INSERT INTO Stati VALUES ('ITA','Italia','IT','S');"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20) "
            "INSERT INTO PianoConti (Gruppo,Mastro,Conto,Descrizione,RagSoc,StatoGiurid,PartIva,Indirizzo,CAP,Comune,Pr,"
            "Stato) SELECT '04','10',substr('00000'||i,-6),'CLIENTE '||i,'Cliente '||i||' S.r.l.','G',10000000000+i,"
            "'Via Roma '||i,'20100','Milano','MI','ITA' FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO DatiFatTest (AnnoCom,NumCom,AnnoReg,NumReg,NumCanc,Tipo,Stato,NumInv,Progr,GruppoPartita,"
            "MastroPartita,ContoPartita,TipoDocumento,DataDoc,NumDoc,DataReg,ImportoTotale,BollaDoganale) "
            "SELECT 2017,2,2017,i,0,'E','N',0,0,'04','10',substr('00000'||(i % 20 + 1),-6),'TD01','2017-03-05',"
            "i||'/A','2017-03-06',122,'N' FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO DatiFatDett (AnnoCom,NumCom,AnnoReg,NumReg,NumCanc,Tipo,Stato,NumDet,Aliquota,Natura,"
            "ImponibileImporto,Imposta,EsigibilitaIva) SELECT 2017,2,2017,i,0,'E','N',1,22,'',100,22,'I' FROM n;"
            "COMMIT;")
            .arg(documenti);
    ASSERT_TRUE(DanniDb::Esegui(cartella + "/azienda.db", sql.toUtf8().constData()));
    ASSERT_TRUE(DanniDb::Esegui(cartella + "/condiviso.db",
                                "INSERT INTO Aziende (IdAzienda, Azienda, Descrizione, File) "
                                "VALUES ('001', 'A001', 'Ditta 001', 'azienda.db')"));
}

// Two terminals of two machines (two views of one share: bindfs twice, sshfs
// twice) start a definitive run of the same company at once. One sends; the
// other is stopped by the run lock, or finds nothing left once the first is
// done. Every registration is marked once; each send that marked
// registrations has its file at its final name, holding as many documents;
// no file stands at a final name without its marks; nothing is left under a
// provisional name, in the record of final names or in the lock; both
// databases are whole.
TEST(DueTerminaliDatiFat, TwoDefinitiveRunsAtOnceThroughTwoMountsAgreeOnMarksAndFiles) {
    constexpr int kDocumenti = 300, kGiri = 3;
    AppTest();
    QStringList saltati;
    for (const TipoMontaggio tipo : {TipoMontaggio::Bindfs, TipoMontaggio::Sshfs}) {
        const std::string nomeTipo = tipo == TipoMontaggio::Sshfs ? "sshfs" : "bindfs";
        QTemporaryDir dir;
        MontaggioRete m(dir.path(), tipo, 2);
        if (!m.Montato()) {
            saltati << m.Motivo();
            continue;
        }
        for (int giro = 0; giro < kGiri; ++giro) {
            SCOPED_TRACE(nomeTipo + ", giro " + std::to_string(giro));
            const QString caso = QStringLiteral("/caso%1").arg(giro);
            const QString disco = m.Disco() + caso;
            ASSERT_NO_FATAL_FAILURE(UfficioDatiFat(disco, kDocumenti));
            QProcess terminali[2];
            for (int t = 0; t < 2; ++t) {
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert("COMIVA_DATIFAT_VISTA", m.Rete(t) + caso);
                env.insert("COMIVA_DATIFAT_TERMINALE", QStringLiteral("PC-%1").arg(t + 1));
                terminali[t].setProcessEnvironment(env);
                terminali[t].setProcessChannelMode(QProcess::MergedChannels);
                terminali[t].start(QCoreApplication::applicationFilePath(),
                                   {"--gtest_filter=ElabDatiFatFiglio.TerminaleDiUnaMacchina", "--gtest_brief=1"});
            }
            QByteArray uscite[2];
            // Both ready, then both told to go.
            for (int t = 0; t < 2; ++t)
                while (!uscite[t].contains("pronto\n")) {
                    ASSERT_TRUE(terminali[t].waitForReadyRead(60000)) << uscite[t].toStdString();
                    uscite[t] += terminali[t].readAll();
                }
            for (QProcess& p : terminali) p.write("via\n");
            for (QProcess& p : terminali) ASSERT_TRUE(p.waitForBytesWritten(60000));
            QStringList esiti;
            for (int t = 0; t < 2; ++t) {
                ASSERT_TRUE(terminali[t].waitForFinished(60000));
                uscite[t] += terminali[t].readAll();
                ASSERT_EQ(terminali[t].exitStatus(), QProcess::NormalExit) << uscite[t].toStdString();
                ASSERT_EQ(terminali[t].exitCode(), 0) << uscite[t].toStdString();
                const QRegularExpressionMatch e =
                    QRegularExpression("^(fermato|scritto \\d+|errore -?\\d+)$", QRegularExpression::MultilineOption)
                        .match(QString::fromUtf8(uscite[t]));
                ASSERT_TRUE(e.hasMatch()) << uscite[t].toStdString();
                esiti << e.captured(1);
            }
            EXPECT_EQ(esiti.filter("errore").size(), 0) << esiti.join(", ").toStdString();
            EXPECT_EQ(esiti.filter("scritto").size() + esiti.filter("fermato").size(), 2) << esiti.join(", ").toStdString();
            EXPECT_TRUE(esiti.contains("scritto 1")) << esiti.join(", ").toStdString();
            // Two sends of one number would be two runs that both held the lock.
            EXPECT_FALSE(esiti[0] == esiti[1] && esiti[0].startsWith("scritto")) << esiti.join(", ").toStdString();

            const QString azienda = disco + "/azienda.db";
            EXPECT_EQ(DanniDb::Valori(azienda, "PRAGMA integrity_check"), QStringList{"ok"});
            EXPECT_EQ(DanniDb::Valori(disco + "/condiviso.db", "PRAGMA integrity_check"), QStringList{"ok"});
            EXPECT_EQ(DanniDb::Valori(azienda, "SELECT count(*) FROM DatiFatTest WHERE NumInv = 0"), QStringList{"0"});
            EXPECT_EQ(DanniDb::Valori(azienda, "SELECT count(*) FROM DatiFatRinomine"), QStringList{"0"});
            EXPECT_EQ(DanniDb::Valori(disco + "/condiviso.db", "SELECT count(*) FROM Appoggio WHERE Codice = 'XMLDatiFat'"),
                      QStringList{"0"});
            EXPECT_TRUE(QDir(disco + "/invio").entryList({"*.incompleto"}, QDir::Files).isEmpty());
            // Each send's marks against its file.
            QStringList marcati, scritti;
            for (const QString& riga :
                 DanniDb::Valori(azienda, "SELECT NumInv || ' ' || count(*) FROM DatiFatTest GROUP BY NumInv ORDER BY NumInv"))
                marcati << riga;
            const QRegularExpression chiusura("</(\\w+:)?DatiFatturaBodyDTE>");
            for (const QString& f : QDir(disco + "/invio").entryList({"*.xml"}, QDir::Files, QDir::Name)) {
                const QRegularExpressionMatch n = QRegularExpression("_DF_172E(\\d)\\.xml$").match(f);
                ASSERT_TRUE(n.hasMatch()) << f.toStdString();
                scritti << n.captured(1) + ' ' + QString::number(QString::fromUtf8(leggi(disco + "/invio/" + f)).count(chiusura));
            }
            EXPECT_EQ(scritti, marcati);
        }
    }
    if (saltati.size() == 2) GTEST_SKIP() << saltati.join("; ").toStdString();
}

}  // namespace
