// A print writes the file it checked and reads pictures through a checked
// descriptor: no link, second name or /proc path makes a print file, a
// spreadsheet or a PDF of a database, and two terminals printing into one
// folder in the same minute each keep their own PDF.
#include "components/core/ErroreRun.h"
#include "components/stampa/FileStampa.h"
#include "components/stampa/FoglioXlsx.h"
#include "components/stampa/RetroPittore.h"
#include "components/stampa/Stampa.h"
#include "components/stampanti/StampantiFinte.h"
#include "contesto/Contesto.h"
#include "support/AltroUtente.h"
#include "support/CartelleScambiate.h"
#include "support/AppTest.h"
#include "support/DbInUso.h"
#include "support/Fixture.h"
#include "support/SenzaProc.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstdio>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray Impronta(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The same, read by a child process: closing a descriptor of a held
// database's file in this process would drop SQLite's locks on it.
QByteArray ImprontaDaFiglio(const QString& file) {
    int tubo[2];
    if (::pipe(tubo) != 0) return {};
    const pid_t figlio = ::fork();
    if (figlio == 0) {
        const QByteArray h = Impronta(file);
        (void)!::write(tubo[1], h.constData(), h.size());
        ::_exit(0);
    }
    ::close(tubo[1]);
    QByteArray h;
    char b[64];
    for (ssize_t n; (n = ::read(tubo[0], b, sizeof b)) > 0;) h.append(b, n);
    ::close(tubo[0]);
    ::waitpid(figlio, nullptr, 0);
    return h;
}

QByteArray Leggi(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Another terminal working in a company: SQLite's shell holding the
// database open and writing when told; each answer read up to a mark, so
// that what it did is known to be done.
class Detentore {
public:
    Detentore(const QString& file, const char* modo) {
        p_.start(QStringLiteral("sqlite3"), {file});
        Esegui(QStringLiteral("PRAGMA journal_mode=%1; PRAGMA wal_autocheckpoint=0;").arg(QLatin1String(modo)));
    }
    ~Detentore() {
        p_.closeWriteChannel();
        if (!p_.waitForFinished(30000)) p_.kill();
    }
    // What the shell printed for `sql`, a line each.
    QString Esegui(const QString& sql) {
        p_.write((sql + QStringLiteral("\nSELECT 'fatto';\n")).toUtf8());
        QString detto;
        for (;;) {
            while (!p_.canReadLine())
                if (!p_.waitForReadyRead(30000)) return detto + QStringLiteral("<nessuna risposta>");
            const QString riga = QString::fromUtf8(p_.readLine()).trimmed();
            if (riga == QLatin1String("fatto")) return detto;
            detto += riga + QLatin1Char('\n');
        }
    }
    QString Righe() { return Esegui(QStringLiteral("SELECT count(*), sum(NumDec) FROM Monete;")); }
    void Scrivi(int n, const char* prefisso) {
        QString sql;
        for (int i = 0; i < n; ++i)
            sql += QStringLiteral("INSERT INTO Monete (Moneta, NumDec) VALUES ('%1%2', 2);").arg(QLatin1String(prefisso)).arg(i);
        Esegui(sql);
    }

private:
    QProcess p_;
};

class FileStampaTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::shared_ptr<Contesto> c = std::make_shared<Contesto>();
    std::shared_ptr<OpzSta> opz = std::make_shared<OpzSta>();

    void SetUp() override {
        AppTest();
        ImpostaContesto(c);
    }
    void TearDown() override { ImpostaContesto(nullptr); }

    QString Nome(const char* n) const { return dir.filePath(QString::fromLatin1(n)); }

    std::unique_ptr<Stampa> Nuova() {
        auto st = std::make_unique<Stampa>();
        st->ogOpzSta = opz;
        FontSta fs;
        fs.FontCorrente() = FontStd{QStringLiteral("arial"), 8, false};
        st->ImpFont(fs, QStringLiteral("CorpoCampo"));
        return st;
    }
    static void Disegna(Stampa& st) {
        st.AvviaDocumento();
        st.UsaFont(QStringLiteral("CorpoCampo"));
        st.StampaTesto(0, QStringLiteral("Riepilogo"));
        st.FineStampa();
    }
    void AutomaticoSu(const QString& nome) {
        *opz = OpzSta();
        opz->oiStaVid = OpzSta::Stampante;
        opz->osNomeStampante = QStringLiteral("PDF995");
        opz->ImpOpzione(QStringLiteral("PdfAutomAbil"), 12, Valore(true));
        opz->ImpOpzione(QStringLiteral("PdfNomeFile"), 12, Valore(nome));
    }
};

enum class Via { Testo, Foglio, Fissa, Pdf, PdfAutomatico };

// Every output a print writes, given a name that leads to a database this
// process holds (its log or shared memory, by a link, a second name or this
// process's descriptor table), to another company's database, or to the
// companions of companies other terminals work in (their log, shared memory
// and rollback journal, by their own name or a second one, while those
// terminals write), or a name that is no file (a pipe, a folder, a link to
// nowhere, another user's link): nothing of any database changes, no refused
// name is made, and the user reads why. The automatic PDF never takes a name
// already there: it goes to the next number.
TEST_F(FileStampaTest, NoPrintOutputWritesOverADatabase) {
    DbInUso db(dir.path());
    db.AggiungiRighe(300);
    const QString wal = db.File() + "-wal";
    const QString shm = db.File() + "-shm";
    const QString altra = Nome("altra.pdf");  // another company, held by nobody here
    FixtureDb::CreaDatabase(altra, "azienda.sql");
    // The names a route may be given carry its kind's extension: a file
    // print writes a name of another kind under its own extension, elsewhere.
    const QStringList estensioni{"pdf", "csv", "xlsx"};
    auto N = [&](const char* base, const QString& e) { return Nome(base) + "." + e; };
    for (const QString& e : estensioni) {
        ASSERT_TRUE(QFile::link(wal, N("lnk-wal", e)));
        ASSERT_TRUE(QFile::link(shm, N("lnk-shm", e)));
        ASSERT_TRUE(QFile::link(altra, N("lnk-altra", e)));
        ASSERT_EQ(::link(QFile::encodeName(wal), QFile::encodeName(N("hard-wal", e))), 0);
        ASSERT_EQ(::link(QFile::encodeName(shm), QFile::encodeName(N("hard-shm", e))), 0);
    }
    // Descriptors that drop no lock when closed.
    const int pWal = ::open(QFile::encodeName(wal), O_PATH | O_CLOEXEC);
    const int pShm = ::open(QFile::encodeName(shm), O_PATH | O_CLOEXEC);
    ASSERT_GE(pWal, 0);
    ASSERT_GE(pShm, 0);

    // Two companies other terminals work in: one with a log whose rows are
    // not yet in the file, one in the middle of a transaction its journal
    // must be able to undo.
    const QString conLog = Nome("ditta03.db");
    const QString inTransazione = Nome("ditta04.db");
    FixtureDb::CreaDatabase(conLog, "azienda.sql");
    FixtureDb::CreaDatabase(inTransazione, "azienda.sql");
    Detentore terminaleLog(conLog, "WAL");
    Detentore terminaleTransazione(inTransazione, "DELETE");
    terminaleLog.Scrivi(200, "L");
    terminaleTransazione.Scrivi(200, "T");
    const QString righeTransazione = terminaleTransazione.Righe();
    const int righeLog = terminaleLog.Righe().section(QLatin1Char('|'), 0, 0).toInt();
    ASSERT_GE(righeLog, 200);
    ASSERT_EQ(terminaleTransazione.Esegui("BEGIN; UPDATE Monete SET NumDec = NumDec + 1;"), "");
    ASSERT_TRUE(QFileInfo::exists(conLog + "-wal") && QFileInfo::exists(conLog + "-shm"));
    ASSERT_TRUE(QFileInfo::exists(inTransazione + "-journal"));
    const QString bersaglio = Nome("bersaglio.txt");
    {
        QFile b(bersaglio);
        ASSERT_TRUE(b.open(QIODevice::WriteOnly));
        b.write("del titolare");
    }
    for (const QString& e : estensioni) {
        ASSERT_EQ(::link(QFile::encodeName(conLog + "-wal"), QFile::encodeName(N("hard03-wal", e))), 0);
        ASSERT_EQ(::link(QFile::encodeName(conLog + "-shm"), QFile::encodeName(N("hard03-shm", e))), 0);
        ASSERT_EQ(::link(QFile::encodeName(inTransazione + "-journal"), QFile::encodeName(N("hard04-journal", e))), 0);

        // Names that are no file to write.
        ASSERT_EQ(::mkfifo(QFile::encodeName(N("tubo", e)).constData(), 0666), 0);
        ASSERT_TRUE(QDir().mkpath(N("cartella", e)));
        ASSERT_TRUE(QFile::link(N("da-non-fare", e), N("appeso", e)));  // leads to nothing
        ASSERT_TRUE(QFile::link(bersaglio, N("altrui", e)));
        ASSERT_EQ(::lchown(QFile::encodeName(N("altrui", e)).constData(), AltroUtente::kA, AltroUtente::kA), 0);
    }

    const QString inUso = "aperto dal programma";
    const QString database = "è un database";
    const QString compagno = "tiene accanto a sé";
    const QString altroNome = "ha anche un altro nome";
    const struct Caso {
        QString nome;
        QString motivo;
        bool perPdfAutomatico;  // a name the automatic PDF can be given (it ends in ".pdf")
    } nomi[] = {
        {Nome("lnk-wal.pdf"), inUso, true},
        {Nome("lnk-shm.pdf"), inUso, true},
        {Nome("hard-wal.pdf"), inUso, true},
        {Nome("hard-shm.pdf"), inUso, true},
        {QStringLiteral("/proc/self/fd/%1").arg(pWal), inUso, false},
        {QStringLiteral("/proc/self/fd/%1").arg(pShm), inUso, false},
        {altra, database, true},
        {Nome("lnk-altra.pdf"), database, true},
        {conLog + "-wal", compagno, false},
        {conLog + "-shm", compagno, false},
        {conLog + "-journal", compagno, false},  // not there: never to be made
        {inTransazione + "-journal", compagno, false},
        {Nome("hard03-wal.pdf"), altroNome, true},
        {Nome("hard03-shm.pdf"), altroNome, true},
        {Nome("hard04-journal.pdf"), altroNome, true},
        {Nome("tubo.pdf"), "non è un file ordinario", true},
        {Nome("cartella.pdf"), "cartella", true},
        {Nome("appeso.pdf"), "collegamento", true},
        {Nome("altrui.pdf"), "collegamento", true},
    };
    const QList<QString> tutti{db.File(), wal, shm, altra};
    QList<QByteArray> prima;
    for (const QString& f : tutti) prima << ImprontaDaFiglio(f);
    const QByteArray journalPrima = Leggi(inTransazione + "-journal");
    const int righe = 301;
    int scritte = 0;  // rows the terminal with the log writes meanwhile

    for (const Caso& n : nomi) {
        for (const Via via : {Via::Testo, Via::Foglio, Via::Fissa, Via::Pdf, Via::PdfAutomatico}) {
            SCOPED_TRACE(n.nome.toStdString() + " via " + std::to_string(static_cast<int>(via)));
            *opz = OpzSta();
            auto st = Nuova();
            if (via == Via::PdfAutomatico) {
                if (!n.perPdfAutomatico) continue;
                AutomaticoSu(n.nome);
                Valore r;
                ASSERT_TRUE(st->LanciaComandoSta(QStringLiteral("AttivaPdfAutom"), 12, r));
                EXPECT_NO_THROW(Disegna(*st));
                const QString atteso = n.nome.left(n.nome.size() - 4) + "_2.pdf";
                EXPECT_EQ(st->LeggiAccessoFile(), atteso);
                EXPECT_TRUE(Leggi(atteso).startsWith("%PDF"));
                QFile::remove(atteso);
                continue;
            }
            if (via == Via::Testo || via == Via::Foglio) {
                // The same kind of name with this route's extension; a name
                // with none of its own (a companion, a descriptor) is written
                // with the extension added, never at itself (the checks below);
                // another company's database is reached by its link.
                if (!n.perPdfAutomatico || n.nome == altra) continue;
                opz->oiStaVid = OpzSta::File;
                opz->FileForm = via == Via::Foglio ? OpzSta::FormatoExcel : OpzSta::CompatibileExcel;
                opz->FileName = n.nome.left(n.nome.size() - 3) + (via == Via::Foglio ? "xlsx" : "csv");
                ASSERT_EQ(OpzSta::NomeFilePerFormato(opz->FileName, opz->FileForm), opz->FileName);
            } else if (via == Via::Fissa) {
                opz->oiStaVid = OpzSta::LarghezzaFissa;
                opz->FisFileName = n.nome;
            } else {
                opz->oiStaVid = OpzSta::Stampante;
                st->ImpRetro(RetroPittore::PerPdf(n.nome));
            }
            try {
                Disegna(*st);
                ADD_FAILURE() << "scritto";
            } catch (const ErroreRun& e) {
                EXPECT_EQ(e.numero(), 75);
                EXPECT_TRUE(e.descrizione().contains(n.motivo)) << e.descrizione().toStdString();
            }
            st->FineStampa();
            terminaleLog.Scrivi(1, QStringLiteral("D%1_").arg(++scritte).toLatin1().constData());
        }
    }
    for (int i = 0; i < tutti.size(); ++i) EXPECT_EQ(ImprontaDaFiglio(tutti[i]), prima[i]) << tutti[i].toStdString();
    EXPECT_EQ(db.Righe(), righe);
    EXPECT_EQ(db.AltroProcessoScrive(), "");
    EXPECT_EQ(Leggi(inTransazione + "-journal"), journalPrima);
    EXPECT_FALSE(QFileInfo::exists(conLog + "-journal"));
    for (const QString& e : estensioni) EXPECT_FALSE(QFileInfo::exists(N("da-non-fare", e)));
    EXPECT_EQ(Leggi(bersaglio), "del titolare");
    struct stat tubo {};
    EXPECT_TRUE(::lstat(QFile::encodeName(Nome("tubo.pdf")).constData(), &tubo) == 0 && S_ISFIFO(tubo.st_mode));
    EXPECT_TRUE(QFileInfo(Nome("cartella.pdf")).isDir());
    // The transaction undone whole; every row written with the log kept, and both files sound.
    EXPECT_EQ(terminaleTransazione.Esegui("ROLLBACK;"), "");
    EXPECT_EQ(terminaleTransazione.Righe(), righeTransazione);
    EXPECT_EQ(terminaleTransazione.Esegui("PRAGMA integrity_check;"), "ok\n");
    EXPECT_EQ(terminaleLog.Righe(), QStringLiteral("%1|%2\n").arg(righeLog + scritte).arg(2 * (righeLog + scritte)));
    EXPECT_EQ(terminaleLog.Esegui("PRAGMA integrity_check;"), "ok\n");
    ::close(pWal);
    ::close(pShm);
}

// A picture of a print named as a database this process holds, or one of its
// companions, is refused before it is read: reading and closing it would drop
// the locks SQLite keeps on the database.
TEST_F(FileStampaTest, APictureIsNeverReadFromAHeldDatabase) {
    DbInUso db(dir.path());
    db.AggiungiRighe(50);
    const QString wal = db.File() + "-wal";
    const QString shm = db.File() + "-shm";
    ASSERT_TRUE(QFile::link(wal, Nome("logo.png")));
    ASSERT_EQ(::link(QFile::encodeName(shm), QFile::encodeName(Nome("firma.png"))), 0);
    const int pWal = ::open(QFile::encodeName(wal), O_PATH | O_CLOEXEC);
    ASSERT_GE(pWal, 0);
    for (const QString& nome : {db.File(), wal, Nome("logo.png"), Nome("firma.png"),
                                QStringLiteral("/proc/self/fd/%1").arg(pWal)}) {
        SCOPED_TRACE(nome.toStdString());
        Stampa st;
        try {
            st.StampaImmagine(nome, 10, 10, 20, 20);
            ADD_FAILURE() << "letta";
        } catch (const ErroreRun& e) {
            EXPECT_EQ(e.numero(), 75);
            EXPECT_TRUE(e.descrizione().contains("aperto dal programma")) << e.descrizione().toStdString();
        }
    }
    EXPECT_EQ(db.Righe(), 51);
    EXPECT_EQ(db.AltroProcessoScrive(), "");
    ::close(pWal);
}

// Two terminals (two processes) print into one folder in the same minute,
// the second one reserving the name after the first one reserved it and
// before the first one wrote anything: two files, each whole.
TEST_F(FileStampaTest, TwoProcessesReservingOneAutomaticPdfNameGetTwoFiles) {
    const QString nome = Nome("Stampa_20181231_1200.pdf");
    struct Figlio {
        pid_t pid = -1;
        int via[2] = {-1, -1};    // parent to child: go on
        int ritorno[2] = {-1, -1};  // child to parent: the name reserved, then the end
    } figli[2];
    for (Figlio& f : figli) {
        ASSERT_EQ(::pipe(f.via), 0);
        ASSERT_EQ(::pipe(f.ritorno), 0);
        f.pid = ::fork();
        ASSERT_GE(f.pid, 0);
        if (f.pid == 0) {
            char c = 0;
            bool ok = ::read(f.via[0], &c, 1) == 1;
            AutomaticoSu(nome);
            auto st = Nuova();
            Valore r;
            ok = ok && st->LanciaComandoSta(QStringLiteral("AttivaPdfAutom"), 12, r);
            const QByteArray riservato = (ok ? st->LeggiFilePdf() : QString()).toUtf8() + '\n';
            (void)!::write(f.ritorno[1], riservato.constData(), riservato.size());
            ok = ok && ::read(f.via[0], &c, 1) == 1;
            try {
                if (ok) Disegna(*st);
            } catch (...) {
                ok = false;
            }
            ::_exit(ok ? 0 : 1);
        }
        ::close(f.via[0]);
        ::close(f.ritorno[1]);
    }
    const auto riga = [](int fd) {
        QByteArray r;
        char c = 0;
        while (::read(fd, &c, 1) == 1 && c != '\n') r += c;
        return QString::fromUtf8(r);
    };
    QStringList riservati;
    for (Figlio& f : figli) {
        ASSERT_EQ(::write(f.via[1], "v", 1), 1);
        riservati << riga(f.ritorno[0]);
    }
    for (Figlio& f : figli) ASSERT_EQ(::write(f.via[1], "v", 1), 1);
    for (Figlio& f : figli) {
        int stato = 0;
        ::waitpid(f.pid, &stato, 0);
        EXPECT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == 0);
        ::close(f.via[1]);
        ::close(f.ritorno[0]);
    }
    EXPECT_EQ(riservati, (QStringList{nome, Nome("Stampa_20181231_1200_2.pdf")}));
    for (const QString& r : riservati) {
        const QByteArray pdf = Leggi(r);
        EXPECT_TRUE(pdf.startsWith("%PDF") && pdf.trimmed().endsWith("%%EOF")) << r.toStdString();
    }
}

// A reserved name that no print wrote to goes with the print object that
// reserved it, and only while it is the empty file made for it: a file
// someone else has put at that name since stays, and so does the reserved
// file itself once another terminal has written its own PDF into it.
TEST_F(FileStampaTest, AnUnusedReservationIsRemovedOnlyWhileItIsStillItsOwnFile) {
    enum class Poi { Nulla, Sostituito, ScrittoDentro };
    const struct {
        const char* nome;
        Poi poi;
        QByteArray resta;  // what the name holds afterwards; empty: nothing
    } casi[] = {
        {"left as made", Poi::Nulla, {}},
        {"another file put at the name", Poi::Sostituito, "di un altro"},
        {"another terminal's PDF written into it", Poi::ScrittoDentro, "%PDF di un altro terminale"},
    };
    for (const auto& k : casi) {
        SCOPED_TRACE(k.nome);
        const QString nome = Nome("Riepilogo.pdf");
        AutomaticoSu(nome);
        {
            auto st = Nuova();
            Valore r;
            ASSERT_TRUE(st->LanciaComandoSta(QStringLiteral("AttivaPdfAutom"), 12, r));
            ASSERT_EQ(st->LeggiFilePdf(), nome);
            EXPECT_TRUE(QFileInfo::exists(nome));
            if (k.poi == Poi::Sostituito) ASSERT_TRUE(QFile::remove(nome));
            if (k.poi != Poi::Nulla) {
                QFile altro(nome);
                ASSERT_TRUE(altro.open(QIODevice::WriteOnly));
                altro.write(k.resta);
            }
        }
        EXPECT_EQ(Leggi(nome), k.resta);
        EXPECT_EQ(QFileInfo::exists(nome), k.poi != Poi::Nulla);
        QFile::remove(nome);
    }
}

// The folders of an automatic PDF's name are made when missing, never through
// a link another user has put in place of one of them: nothing is made or
// written where that link leads.
TEST_F(FileStampaTest, TheFoldersOfAnAutomaticPdfAreNotMadeThroughAnotherUsersLink) {
    const QString altrove = Nome("altrove");
    ASSERT_TRUE(QDir().mkpath(altrove));
    ASSERT_TRUE(QFile::link(altrove, Nome("stampe")));
    ASSERT_EQ(::lchown(QFile::encodeName(Nome("stampe")).constData(), AltroUtente::kA, AltroUtente::kA), 0);
    AutomaticoSu(Nome("stampe/2018/Riepilogo"));
    auto st = Nuova();
    try {
        Valore r;
        if (st->LanciaComandoSta(QStringLiteral("AttivaPdfAutom"), 12, r)) Disegna(*st);
        ADD_FAILURE() << "stampato";
    } catch (const ErroreRun& e) {
        EXPECT_EQ(e.numero(), 75);
    }
    st->FineStampa();
    EXPECT_TRUE(QDir(altrove).isEmpty());
}

// An automatic PDF whose name cannot be made is told as such when the print
// starts, with the system's reason; nothing is written by that name later.
TEST_F(FileStampaTest, AnAutomaticPdfThatCannotBeMadeIsTold) {
    const QString file = Nome("un-file");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    AutomaticoSu(file + "/Riepilogo");  // a folder that is a file: neither made nor entered
    auto st = Nuova();
    Valore r;
    ASSERT_TRUE(st->LanciaComandoSta(QStringLiteral("AttivaPdfAutom"), 12, r));
    try {
        Disegna(*st);
        ADD_FAILURE() << "stampato";
    } catch (const ErroreRun& e) {
        EXPECT_EQ(e.numero(), 75);
        EXPECT_TRUE(e.descrizione().startsWith("Impossibile creare il file PDF \"" + file + "/Riepilogo.pdf\": "))
            << e.descrizione().toStdString();
    }
    st->FineStampa();
    EXPECT_EQ(QFileInfo(file).size(), 0);
}

// The fixed-width text for a printer goes through a file of the program's
// own in the temporary folder; when its name has meanwhile been given to
// another file (another user of the folder), that file is not removed.
TEST_F(FileStampaTest, TheQueuesFileIsRemovedOnlyWhileItIsStillItsOwn) {
    auto stampanti = std::make_shared<StampantiFinte>();
    stampanti->stampanti = {{"Aghi", "usb://epson/lq"}};
    ImpostaServizioStampanti(stampanti);
    const QString bin = Nome("bin");
    QDir().mkpath(bin);
    const QString nomeDato = Nome("nome-dato");
    for (const bool sostituito : {false, true}) {
        SCOPED_TRACE(sostituito);
        {
            // A stand-in for lp that takes the text, and may put another file at its name.
            QFile lp(bin + "/lp");
            ASSERT_TRUE(lp.open(QIODevice::WriteOnly | QIODevice::Truncate));
            lp.write(("#!/bin/sh\necho \"$5\" > '" + nomeDato + "'\n" +
                      (sostituito ? QString("rm -f \"$5\" && echo 'di un altro' > \"$5\"\n") : QString()))
                         .toUtf8());
            lp.setPermissions(lp.permissions() | QFileDevice::ExeOwner);
        }
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.toUtf8() + ":" + path);
        *opz = OpzSta();
        opz->oiStaVid = OpzSta::LarghezzaFissa;
        opz->FisStampante = true;
        opz->FisFileName = QStringLiteral("Aghi");
        auto st = Nuova();
        st->AvviaDocumento();
        st->StampaTesto(0, QStringLiteral("Liquidazione"));
        st->FineStampa();
        qputenv("PATH", path);
        const QString coda = QString::fromUtf8(Leggi(nomeDato)).trimmed();
        ASSERT_FALSE(coda.isEmpty());
        EXPECT_EQ(Leggi(coda), sostituito ? QByteArray("di un altro\n") : QByteArray());
        EXPECT_EQ(QFileInfo::exists(coda), sostituito);
        QFile::remove(coda);
    }
    ImpostaServizioStampanti(nullptr);
}

// The spreadsheet library writes only by a path: where /proc is not mounted
// the print to a spreadsheet is refused before its file is opened, saying
// why, and an earlier file at the name keeps every byte; one that does not
// exist is not made.
TEST(FoglioSenzaProc, ThePrintIsRefusedWithItsReasonAndNoFileIsTouched) {
    QTemporaryDir dir;
    const QString prima = dir.filePath("prima.xlsx");
    QFile f(prima);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("stampa precedente") == 17);
    f.close();
    const QString nuovo = dir.filePath("nuovo.xlsx");
    QString motivo;
    const int esito = SenzaProc(
        [&]() -> int {
            int rifiuti = 0;
            for (const QString& nome : {prima, nuovo}) {
                try {
                    FoglioXlsx foglio(nome, false);
                    foglio.Riga({QStringLiteral("1.234,56")});
                    foglio.Chiudi();
                } catch (const ErroreRun& e) {
                    rifiuti += e.descrizione().contains(QStringLiteral("\"%1\"").arg(nome)) &&
                               e.descrizione().contains(QStringLiteral("non rende disponibile"));
                }
            }
            return rifiuti == 2 ? 0 : 10 + rifiuti;
        },
        motivo);
    if (esito == kSenzaProcNonPermesso) GTEST_SKIP() << motivo.toStdString();
    EXPECT_EQ(esito, 0);
    QFile letto(prima);
    ASSERT_TRUE(letto.open(QIODevice::ReadOnly));
    EXPECT_EQ(letto.readAll(), QByteArray("stampa precedente"));
    EXPECT_FALSE(QFileInfo::exists(nuovo));
}

// An automatic PDF named in a values file the office's group could write, in
// C's folder of an office folder where C may exchange it for this user's own
// link to his private folder: the PDF is made and written in the folder
// judged, never in the private one.
class PdfScambiato : public FileStampaTest {
protected:
    void SetUp() override {
        if (!AltroUtente::Root()) GTEST_SKIP() << "another user's folders and process need the administrator";
        FileStampaTest::SetUp();
        cartelle = std::make_unique<CartelleScambiate>(dir.path());
    }
    void TearDown() override {
        ImpostaPassoProva({});
        if (cartelle) cartelle->Rimetti();
        FileStampaTest::TearDown();
    }
    void AutomaticoDelGruppo(const QString& nome) {
        AutomaticoSu(nome);
        opz->ImpOpzione(QStringLiteral("PdfNomeFileScrittori"), 12,
                        Valore(QStringLiteral("g%1").arg(AltroUtente::kUfficio)));
    }
    bool PrivataVuota() const { return QDir(cartelle->privata).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

    std::unique_ptr<CartelleScambiate> cartelle;
};

TEST_F(PdfScambiato, ThePdfIsMadeAndWrittenInTheFolderJudged) {
    // The user's link named outright: the group could not write where it leads.
    AutomaticoDelGruppo(cartelle->verso + "/Riepilogo");
    {
        auto st = Nuova();
        Valore r;
        ASSERT_TRUE(st->LanciaComandoSta(QStringLiteral("AttivaPdfAutom"), 12, r));
        EXPECT_THROW(Disegna(*st), ErroreRun);
        st->FineStampa();
    }
    EXPECT_TRUE(PrivataVuota());
    // Without an exchange the PDF is in C's folder.
    AutomaticoDelGruppo(cartelle->esca + "/Riepilogo");
    {
        auto st = Nuova();
        Valore r;
        ASSERT_TRUE(st->LanciaComandoSta(QStringLiteral("AttivaPdfAutom"), 12, r));
        Disegna(*st);
    }
    EXPECT_TRUE(Leggi(cartelle->esca + "/Riepilogo.pdf").startsWith("%PDF"));
    ASSERT_TRUE(QFile::remove(cartelle->esca + "/Riepilogo.pdf"));
    opz->NuovaSeriePdf();
    // C exchanges the folders once the PDF's place is judged, and again
    // between two documents of one print: each goes to the folder judged.
    bool scambiato = false;
    ImpostaPassoProva([&](const char* passo, const QString&) {
        if (std::string_view(passo) == "posto-giudicato" && !scambiato) scambiato = cartelle->Scambia();
    });
    auto st = Nuova();
    Valore r;
    ASSERT_TRUE(st->LanciaComandoSta(QStringLiteral("AttivaPdfAutom"), 12, r));
    ImpostaPassoProva({});
    ASSERT_TRUE(scambiato);
    Disegna(*st);
    EXPECT_TRUE(PrivataVuota());
    // The PDF is in C's folder, now at the other name.
    EXPECT_TRUE(Leggi(cartelle->verso + "/Riepilogo.pdf").startsWith("%PDF"));
    ASSERT_TRUE(cartelle->Scambia());  // back: C's folder at "esca"
    ASSERT_TRUE(cartelle->Scambia());  // and away again before the next document
    Disegna(*st);
    EXPECT_TRUE(PrivataVuota());
    EXPECT_TRUE(Leggi(cartelle->verso + "/Riepilogo.pdf").startsWith("%PDF"));
}

// An automatic PDF named in a values file the office's group could write,
// in a folder of a member's that the office may write: the PDF is readable
// by the user alone, also where the folder's default access list would let
// the member read what is made there.
TEST_F(FileStampaTest, APdfNamedByOthersIsReadableByTheUserAlone) {
    if (!AltroUtente::Root()) GTEST_SKIP() << "another user's folder needs the administrator";
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const mode_t prima = ::umask(022);
    const struct {
        const char* nome;
        const char* lista;  // setfacl -d -m on the member's folder
    } casi[] = {{"cartella del membro", ""}, {"cartella con lista predefinita", "u:60001:rw"}};
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        const QString cartella = dir.filePath(QString::fromLatin1(caso.nome).replace(' ', '_'));
        ASSERT_TRUE(QDir().mkdir(cartella));
        ASSERT_EQ(::chown(QFile::encodeName(cartella).constData(), AltroUtente::kA, AltroUtente::kUfficio), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(cartella).constData(), 02775), 0);
        if (*caso.lista) {
            QProcess p;
            p.start("setfacl", {"-d", "-m", caso.lista, cartella});
            ASSERT_TRUE(p.waitForFinished() && p.exitCode() == 0);
        }
        AutomaticoSu(cartella + "/Riepilogo");
        opz->ImpOpzione(QStringLiteral("PdfNomeFileScrittori"), 12,
                        Valore(QStringLiteral("g%1").arg(AltroUtente::kUfficio)));
        auto st = Nuova();
        Valore r;
        ASSERT_TRUE(st->LanciaComandoSta(QStringLiteral("AttivaPdfAutom"), 12, r));
        Disegna(*st);
        const QString pdf = cartella + "/Riepilogo.pdf";
        EXPECT_TRUE(Leggi(pdf).startsWith("%PDF"));
        int errore = 0;
        {
            AltroUtente::Come membro(AltroUtente::kA, AltroUtente::kUfficio);
            const int fd = ::open(QFile::encodeName(pdf).constData(), O_RDONLY);
            errore = fd < 0 ? errno : 0;
            if (fd >= 0) ::close(fd);
            // Then he puts a file of his own, which he may read, at the name.
            ASSERT_EQ(::unlink(QFile::encodeName(pdf).constData()), 0);
            const int suo = ::open(QFile::encodeName(pdf).constData(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            ASSERT_GE(suo, 0);
            ::fchmod(suo, 0666);
            ::close(suo);
        }
        EXPECT_EQ(errore, EACCES) << "the member reads the user's PDF";
        // The print's next document is not written into it.
        try {
            Disegna(*st);
            ADD_FAILURE() << "a later document went to the member's file";
        } catch (const ErroreRun& e) {
            EXPECT_TRUE(e.descrizione().contains("può essere letto da altri")) << e.descrizione().toStdString();
        }
        EXPECT_TRUE(Leggi(pdf).isEmpty());
    }
    ::umask(prima);
}

// A real race: C's process exchanges the folders while some hundred
// automatic PDFs have their name judged and reserved, and each print writes
// two documents, the second reopening its file: whatever the names lead to
// meanwhile, each PDF is made and written in the folder judged.
TEST_F(PdfScambiato, AnExchangeLoopNeverPutsAPdfInThePrivateFolder) {
    constexpr int kStampe = 300;
    const pid_t figlio = cartelle->InCiclo(20'000'000);
    ASSERT_GT(figlio, 0);
    int scritte = 0;
    for (int i = 0; i < kStampe; ++i) {
        AutomaticoDelGruppo(cartelle->esca + QStringLiteral("/Riepilogo%1").arg(i));
        auto st = Nuova();
        Valore r;
        try {
            st->LanciaComandoSta(QStringLiteral("AttivaPdfAutom"), 12, r);
            Disegna(*st);
            Disegna(*st);
            ++scritte;
        } catch (const ErroreRun&) {
            // A name that led to the private folder while it was walked or judged is refused.
        }
    }
    ASSERT_TRUE(CartelleScambiate::Ferma(figlio)) << "C's exchanges failed";
    cartelle->Rimetti();
    std::printf("[ pdf ] %d of %d prints written in C's folder\n", scritte, kStampe);
    EXPECT_TRUE(PrivataVuota()) << QDir(cartelle->privata).entryList(QDir::Files).join(' ').toStdString();
    // Every print not refused is a PDF in C's folder.
    int pdf = 0;
    for (const QString& n : QDir(cartelle->esca).entryList({QStringLiteral("Riepilogo*.pdf")}, QDir::Files))
        pdf += Leggi(cartelle->esca + "/" + n).startsWith("%PDF");
    EXPECT_EQ(pdf, scritte);
    // The race was run: many prints were judged and written.
    EXPECT_GE(scritte, kStampe / 20) << "too few prints reached C's folder to race the exchanges";
}

}  // namespace
