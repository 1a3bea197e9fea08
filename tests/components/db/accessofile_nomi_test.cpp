// What may stand at a name the door is given: a link of another user of an
// office folder, a company another process works in (its log, journal and
// shared memory, by name and by a second name), a pipe, a folder, a dangling
// link, a read-only file. Each verb is tried on each, and the files behind
// are proved whole afterwards.
#include "components/db/AccessoFile.h"

#include "components/core/ErroreRun.h"
#include "components/db/GestoreDb.h"
#include "components/db/UsoDb.h"
#include "support/AltroUtente.h"
#include "support/DbInUso.h"
#include "support/Fixture.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray Contenuto(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool Scrivi(const QString& file, const QByteArray& dati) {
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(dati) == dati.size();
}

// A sqlite3 shell kept running on a company: another terminal at work.
class Detentore {
public:
    explicit Detentore(const QString& file) {
        p_.setProgram(QStringLiteral("sqlite3"));
        p_.setArguments({file});
        p_.setProcessChannelMode(QProcess::MergedChannels);
        p_.start();
    }
    ~Detentore() {
        if (p_.state() != QProcess::NotRunning) {
            p_.kill();
            p_.waitForFinished();
        }
    }
    // Runs `sql` and waits until the shell has done it; its output.
    QString Esegui(const QString& sql) {
        const QString segno = QStringLiteral("fatto%1").arg(++passi_);
        p_.write((sql + QStringLiteral("\nSELECT '%1';\n").arg(segno)).toUtf8());
        QString letto;
        while (!letto.contains(segno) && p_.waitForReadyRead(30000)) letto += QString::fromUtf8(p_.readAll());
        return letto;
    }
    // Dies as a crashed terminal does, leaving its files as they are.
    void Muori() {
        p_.kill();
        p_.waitForFinished();
    }

private:
    QProcess p_;
    int passi_ = 0;
};

QString Valore(const QString& file, const char* sql) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {file, QString::fromLatin1(sql)});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

const char* const kRighe =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
    "INSERT INTO Monete (Moneta, NumDec) SELECT '%2' || i, 2 FROM n;";

enum class Esito { Fatto, Rifiutato, NonAperto };

// Every writing verb on `nome`: what it did. The file is never written
// through: a verb that opens it writes nothing.
Esito ProvaScrittura(const QString& nome, ModoScrittura modo, QString* messaggio = nullptr) {
    try {
        const AccessoFile f = AccessoFile::Scrittura(Raggiungi(nome, QStringLiteral("prova")), modo, QStringLiteral("prova"));
        return f.Aperto() ? Esito::Fatto : Esito::NonAperto;
    } catch (const ErroreRun& e) {
        if (messaggio) *messaggio = e.descrizione();
        return e.numero() == 75 ? Esito::Rifiutato : Esito::Fatto;
    }
}

// A company another process writes in, in write-ahead-log mode with 500
// committed rows that live only in its log; and one in rollback mode whose
// terminal died halfway through a transaction, leaving a hot journal. No
// writer of the program touches their companions, by name or by a second
// name, and a companion's name refused is never made.
TEST(AccessoFileNomi, NoCompanionOfACompanyAnotherProcessHoldsIsWritten) {
    QTemporaryDir dir;
    const QString wal = dir.filePath("ditta.db");
    const QString rb = dir.filePath("ditta02.db");
    const QString senza = dir.filePath("ditta03.db");
    for (const QString& f : {wal, rb, senza}) FixtureDb::CreaDatabase(f, QStringLiteral("azienda.sql"));
    ASSERT_EQ(Valore(rb, "PRAGMA journal_mode=DELETE"), "delete");
    const int primaRb = Valore(rb, "SELECT count(*) FROM Monete").toInt();

    Detentore altroWal(wal);
    altroWal.Esegui(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;") +
                    QString::fromLatin1(kRighe).arg(500).arg(QLatin1String("W")));
    Detentore altroRb(rb);
    // A cache of a few pages spills the transaction into the file: the
    // journal then holds what the file was, and is all that can undo it.
    altroRb.Esegui(QStringLiteral("PRAGMA cache_size=2; BEGIN;") + QString::fromLatin1(kRighe).arg(3000).arg(QLatin1String("R")));
    ASSERT_TRUE(QFileInfo::exists(rb + "-journal"));
    altroRb.Muori();
    for (const char* c : {"-wal", "-shm"}) ASSERT_TRUE(QFileInfo::exists(wal + c)) << c;
    const int primaWal = Valore(wal, "SELECT count(*) FROM Monete").toInt();
    ASSERT_GE(primaWal, 500);

    // Second names under harmless-looking names.
    int n = 0;
    QStringList nomi;
    for (const QString& compagno : {wal + "-wal", wal + "-shm", rb + "-journal"}) {
        const QString secondo = dir.filePath(QStringLiteral("stampa%1.txt").arg(++n));
        ASSERT_EQ(::link(QFile::encodeName(compagno).constData(), QFile::encodeName(secondo).constData()), 0);
        nomi << compagno << secondo;
    }
    QByteArray prima;
    for (const QString& nome : nomi) prima += Contenuto(nome);
    for (const QString& nome : nomi) {
        SCOPED_TRACE(nome.toStdString());
        for (const ModoScrittura modo : {ModoScrittura::Sostituisci, ModoScrittura::Aggiungi}) {
            QString messaggio;
            EXPECT_EQ(ProvaScrittura(nome, modo, &messaggio), Esito::Rifiutato);
            EXPECT_TRUE(messaggio.contains(nome)) << messaggio.toStdString();
        }
        EXPECT_THROW(VerificaDestinazione(Raggiungi(nome, QStringLiteral("prova")), QStringLiteral("prova")), ErroreRun);
    }
    QByteArray dopo;
    for (const QString& nome : nomi) dopo += Contenuto(nome);
    EXPECT_EQ(dopo, prima);

    // A companion's name beside a company that has none now: refused, and
    // not made (another terminal's next write would meet it).
    struct stat cartellaPrima {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.path()).constData(), &cartellaPrima), 0);
    for (const char* c : {"-journal", "-wal", "-shm"}) {
        EXPECT_EQ(ProvaScrittura(senza + c, ModoScrittura::Sostituisci), Esito::Rifiutato) << c;
        EXPECT_EQ(ProvaScrittura(senza + c, ModoScrittura::Nuovo), Esito::Rifiutato) << c;
        EXPECT_FALSE(QFileInfo::exists(senza + c)) << c;
    }
    // Not even for a moment: the folder was not changed.
    struct stat cartellaDopo {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.path()).constData(), &cartellaDopo), 0);
    EXPECT_TRUE(cartellaDopo.st_mtim.tv_sec == cartellaPrima.st_mtim.tv_sec &&
                cartellaDopo.st_mtim.tv_nsec == cartellaPrima.st_mtim.tv_nsec);

    // The other terminal goes on; every row is there and every file whole.
    EXPECT_TRUE(altroWal.Esegui(QString::fromLatin1(kRighe).arg(10).arg(QLatin1String("X")) +
                                QStringLiteral("SELECT 'righe=' || count(*) FROM Monete;"))
                    .contains(QStringLiteral("righe=%1").arg(primaWal + 10)));
    altroWal.Muori();
    EXPECT_EQ(Valore(wal, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Valore(wal, "SELECT count(*) FROM Monete").toInt(), primaWal + 10);
    // The dead terminal's transaction is undone whole.
    EXPECT_EQ(Valore(rb, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Valore(rb, "SELECT count(*) FROM Monete").toInt(), primaRb);
}

// What else may stand at a name: nothing blocks, nothing is made through a
// dangling link, a folder and a pipe are told, a read-only file stays so.
TEST(AccessoFileNomi, APipeAFolderADanglingLinkAndAReadOnlyFile) {
    QTemporaryDir dir;
    const QString tubo = dir.filePath("tubo");
    // A share that makes no pipe (sshfs) leaves that case out, and says so.
    const bool conTubo = ::mkfifo(QFile::encodeName(tubo).constData(), 0666) == 0;
    ASSERT_TRUE(conTubo || errno == EPERM || errno == ENOSYS || errno == EOPNOTSUPP) << std::strerror(errno);
    const QString cartella = dir.filePath("cartella");
    ASSERT_TRUE(QDir().mkdir(cartella));
    const QString sospeso = dir.filePath("sospeso");
    const QString meta = dir.filePath("meta.txt");
    ASSERT_TRUE(QFile::link(meta, sospeso));
    const QString solaLettura = dir.filePath("sola.txt");
    ASSERT_TRUE(Scrivi(solaLettura, "com'era"));
    ASSERT_EQ(::chmod(QFile::encodeName(solaLettura).constData(), 0444), 0);
    ASSERT_EQ(::chown(QFile::encodeName(solaLettura).constData(), AltroUtente::kA, AltroUtente::kA), AltroUtente::Root() ? 0 : -1);

    if (conTubo) {
        EXPECT_EQ(ProvaScrittura(tubo, ModoScrittura::Sostituisci), Esito::Rifiutato);
        EXPECT_THROW(AccessoFile::Lettura(tubo, QStringLiteral("prova")), ErroreRun);
    }
    EXPECT_EQ(ProvaScrittura(cartella, ModoScrittura::Aggiungi), Esito::NonAperto);
    EXPECT_THROW(AccessoFile::Lettura(cartella, QStringLiteral("prova")), ErroreRun);
    EXPECT_EQ(ProvaScrittura(sospeso, ModoScrittura::Sostituisci), Esito::NonAperto);
    EXPECT_EQ(ProvaScrittura(sospeso, ModoScrittura::Nuovo), Esito::NonAperto);
    EXPECT_FALSE(QFileInfo::exists(meta));
    EXPECT_FALSE(AccessoFile::Lettura(sospeso, QStringLiteral("prova")).Aperto());
    if (AltroUtente::Root()) {
        const AltroUtente::Come a(AltroUtente::kA);
        const AccessoFile f = AccessoFile::Scrittura(Raggiungi(solaLettura, QStringLiteral("prova")),
                                                     ModoScrittura::Sostituisci, QStringLiteral("prova"));
        EXPECT_FALSE(f.Aperto());
        EXPECT_EQ(f.Errore(), EACCES);
    }
    EXPECT_EQ(Contenuto(solaLettura), "com'era");
    if (!conTubo) GTEST_SKIP() << "this file system makes no pipe (sshfs): the pipe's case was left out, the rest passed";
}

// An office folder shared by a group, set-group-id and without the sticky
// bit, where user B puts links to user A's private folder. A's program
// follows no link of B's: not at the name, not as a folder of the path, not
// even in a folder B owns; A's own links and the administrator's are
// followed.
TEST(AccessoFileNomi, ALinkIsFollowedOnlyWhenItsOwnerMayBeTrusted) {
    if (!AltroUtente::Root()) GTEST_SKIP() << "needs the administrator to act as two users";
    using namespace AltroUtente;
    QTemporaryDir radice;
    if (!CartellaTieneIProprietari(QFile::encodeName(radice.path()).constData()))
        GTEST_SKIP() << "this folder gives every file and link to one user (sshfs: the sftp-server's): no link of "
                        "another user can be made here";
    ASSERT_EQ(::chmod(QFile::encodeName(radice.path()).constData(), 0755), 0);
    const QString ufficio = radice.filePath("ufficio");
    const QString privata = radice.filePath("privata");
    const QString diB = radice.filePath("diB");
    ASSERT_TRUE(QDir().mkdir(ufficio) && QDir().mkdir(privata) && QDir().mkdir(diB));
    ASSERT_EQ(::chown(QFile::encodeName(ufficio).constData(), 0, kUfficio), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(ufficio).constData(), 02775), 0);
    ASSERT_EQ(::chown(QFile::encodeName(privata).constData(), kA, kA), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(privata).constData(), 0700), 0);
    ASSERT_EQ(::chown(QFile::encodeName(diB).constData(), kB, kUfficio), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(diB).constData(), 02775), 0);
    const QString segreto = privata + "/segreto";
    {
        const Come a(kA, kUfficio);
        ASSERT_TRUE(Scrivi(segreto, "privato"));
        ASSERT_TRUE(QFile::link(privata, ufficio + "/mia"));
    }
    {
        const Come b(kB, kUfficio);
        ASSERT_TRUE(QFile::link(segreto, ufficio + "/ditta.db"));
        ASSERT_TRUE(QFile::link(privata, ufficio + "/archivio"));
        ASSERT_TRUE(QFile::link(privata, diB + "/suo"));  // B owns that folder
    }
    ASSERT_TRUE(QFile::link(privata, ufficio + "/amministratore"));
    const Come a(kA, kUfficio);
    const QString p = QStringLiteral("prova");

    // B's links: refused, naming the link; nothing read, written or made.
    for (const QString& nome : {ufficio + "/ditta.db", ufficio + "/archivio/segreto", diB + "/suo/segreto"}) {
        SCOPED_TRACE(nome.toStdString());
        try {
            AccessoFile::Lettura(nome, p);
            ADD_FAILURE() << "letto";
        } catch (const ErroreRun& e) {
            EXPECT_EQ(e.numero(), 75);
            EXPECT_TRUE(e.descrizione().contains(QStringLiteral("collegamento"))) << e.descrizione().toStdString();
        }
        EXPECT_THROW(VerificaCollegamenti(nome, p), ErroreRun);
    }
    EXPECT_EQ(ProvaScrittura(ufficio + "/ditta.db", ModoScrittura::Sostituisci), Esito::NonAperto);
    for (const ModoScrittura modo : {ModoScrittura::Sostituisci, ModoScrittura::Aggiungi, ModoScrittura::Nuovo}) {
        EXPECT_EQ(ProvaScrittura(ufficio + "/archivio/segreto", modo), Esito::Rifiutato);
        EXPECT_EQ(ProvaScrittura(ufficio + "/archivio/nuovo.txt", modo), Esito::Rifiutato);
    }
    EXPECT_THROW(CreaCartelle(ufficio + "/archivio/pdf", p), ErroreRun);
    // The walk itself refuses the link on the way, before any verb.
    EXPECT_THROW(VerificaDestinazione(Raggiungi(ufficio + "/archivio/segreto", p), p), ErroreRun);
    {
        const CartellaTenuta liq = Raggiungi(ufficio + "/liq.incompleto", p);
        AccessoFile scritto = AccessoFile::Scrittura(liq, ModoScrittura::Nuovo, p);
        ASSERT_TRUE(scritto.Aperto());
        EXPECT_THROW(PonInFinale(scritto.Descrittore(), liq, Raggiungi(ufficio + "/archivio/segreto", p), p), ErroreRun);
    }
    EXPECT_EQ(Contenuto(segreto), "privato");
    EXPECT_EQ(QDir(privata).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"segreto"});

    // A's own link and the administrator's.
    for (const QString& via : {ufficio + "/mia", ufficio + "/amministratore"}) {
        SCOPED_TRACE(via.toStdString());
        AccessoFile f = AccessoFile::Lettura(via + "/segreto", p);
        ASSERT_TRUE(f.Aperto());
        QByteArray letto;
        ASSERT_TRUE(LeggiDaDescrittore(f.Descrittore(), letto));
        EXPECT_EQ(letto, "privato");
    }
    EXPECT_EQ(ProvaScrittura(ufficio + "/mia/nuovo.txt", ModoScrittura::Nuovo), Esito::Fatto);
    EXPECT_EQ(CreaCartelle(ufficio + "/mia/pdf/2018", p), 0);
    EXPECT_TRUE(QFileInfo(privata + "/pdf/2018").isDir());
}

// Refusals keep no descriptor: two thousand of them under a limit of 1024
// open files, and the process still opens files and companies, and the held
// database keeps SQLite's locks.
TEST(AccessoFileNomi, RefusalsKeepNoDescriptor) {
    QTemporaryDir dir;
    DbInUso db(dir.path());
    struct rlimit prima {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &prima), 0);
    struct rlimit basso = prima;
    basso.rlim_cur = std::min<rlim_t>(prima.rlim_cur, 1024);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &basso), 0);
    const int apertiPrima = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(ProvaScrittura(db.File() + "-wal", ModoScrittura::Sostituisci), Esito::Rifiutato);
        EXPECT_THROW(AccessoFile::Lettura(db.File(), QStringLiteral("prova")), ErroreRun);
    }
    EXPECT_EQ(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(),
              apertiPrima);
    EXPECT_EQ(ProvaScrittura(dir.filePath("dopo.txt"), ModoScrittura::Nuovo), Esito::Fatto);
    const QString altra = dir.filePath("altra.db");
    FixtureDb::CreaDatabase(altra, QStringLiteral("azienda.sql"));
    GestoreDb gestore;
    EXPECT_NO_THROW(gestore.ApriDatabase(altra));
    EXPECT_EQ(db.AltroProcessoScrive(), "");
    ::setrlimit(RLIMIT_NOFILE, &prima);
}

// The file written takes the final name only as itself: another file put at
// the provisional name just before, or a database put at the final one, and
// the writing fails, says so, and leaves every other file where it was.
TEST(AccessoFileNomi, OnlyTheFileWrittenTakesTheFinalName) {
    QTemporaryDir dir;
    const QString provvisorio = dir.filePath("liq.xml.incompleto");
    const QString finale = dir.filePath("liq.xml");
    const QString p = QStringLiteral("prova");
    const QString db = dir.filePath("altra.db");
    FixtureDb::CreaDatabase(db, QStringLiteral("azienda.sql"));
    const QByteArray datiDb = Contenuto(db);
    enum class Mossa { Nessuna, ProvvisorioSostituito, DatabaseAlFinale };
    for (const bool precedente : {false, true}) {
        for (const Mossa mossa : {Mossa::Nessuna, Mossa::ProvvisorioSostituito, Mossa::DatabaseAlFinale}) {
            SCOPED_TRACE(QStringLiteral("precedente %1, mossa %2").arg(precedente).arg(int(mossa)).toStdString());
            QFile::remove(finale);
            QFile::remove(provvisorio);
            if (precedente) ASSERT_TRUE(Scrivi(finale, "vecchio"));
            const CartellaTenuta daPosto = Raggiungi(provvisorio, p), aPosto = Raggiungi(finale, p);
            AccessoFile f = AccessoFile::Scrittura(daPosto, ModoScrittura::Nuovo, p);
            ASSERT_TRUE(f.Aperto());
            ASSERT_EQ(::write(f.Descrittore(), "nuovo", 5), 5);
            ImpostaPassoProva([&](const char* passo, const QString&) {
                if (std::strcmp(passo, "prima-del-nome-finale") != 0) return;
                if (mossa == Mossa::ProvvisorioSostituito) {
                    QFile::rename(provvisorio, dir.filePath("spostato"));
                    Scrivi(provvisorio, "altrui");
                }
                if (mossa == Mossa::DatabaseAlFinale) {
                    QFile::remove(finale);
                    QFile::rename(db, finale);
                }
            });
            int esito = -1;
            bool rifiutato = false;
            try {
                esito = PonInFinale(f.Descrittore(), daPosto, aPosto, p);
            } catch (const ErroreRun& e) {
                rifiutato = true;
                EXPECT_TRUE(e.descrizione().contains(QStringLiteral("non è stato scritto")))
                    << e.descrizione().toStdString();
            }
            ImpostaPassoProva({});
            switch (mossa) {
            case Mossa::Nessuna:
                EXPECT_EQ(esito, 0);
                EXPECT_EQ(Contenuto(finale), "nuovo");
                EXPECT_FALSE(QFileInfo::exists(provvisorio));
                break;
            case Mossa::ProvvisorioSostituito:
                EXPECT_TRUE(rifiutato);
                EXPECT_EQ(Contenuto(provvisorio), "altrui");
                EXPECT_EQ(Contenuto(finale), precedente ? "vecchio" : "");
                QFile::remove(dir.filePath("spostato"));
                break;
            case Mossa::DatabaseAlFinale:
                EXPECT_TRUE(rifiutato);
                EXPECT_EQ(Contenuto(finale), datiDb);
                EXPECT_EQ(Contenuto(provvisorio), "nuovo");
                QFile::rename(finale, db);
                break;
            }
        }
    }
    EXPECT_EQ(Contenuto(db), datiDb);
}

// A company held in rollback mode halfway through a transaction: its journal
// is known as the held database's own by what it is, under its name and
// under a second one, and SQLite's locks on it stay.
TEST(AccessoFileNomi, TheJournalOfAHeldCompanyIsKnownByWhatItIs) {
    QTemporaryDir dir;
    const QString file = dir.filePath("ditta.db");
    FixtureDb::CreaDatabase(file, QStringLiteral("azienda.sql"));
    GestoreDb gestore;
    const QString id = gestore.ApriDatabase(file);
    gestore.EseguiSql(id, QStringLiteral("PRAGMA journal_mode=DELETE"));
    gestore.EseguiSql(id, QStringLiteral("BEGIN"));
    gestore.EseguiSql(id, QStringLiteral("INSERT INTO Monete (Moneta, NumDec) VALUES ('Lira', 0)"));
    const QString giornale = file + "-journal";
    ASSERT_TRUE(QFileInfo::exists(giornale));
    const QString secondo = dir.filePath("giornale.txt");
    ASSERT_EQ(::link(QFile::encodeName(giornale).constData(), QFile::encodeName(secondo).constData()), 0);
    // A share that numbers names shows the second name as another file of
    // one link (sshfs: the sftp protocol tells neither inode nor link count),
    // so nothing there can know it for the journal: that case is left out.
    struct stat primo {}, altro {};
    ASSERT_EQ(::lstat(QFile::encodeName(giornale).constData(), &primo), 0);
    ASSERT_EQ(::lstat(QFile::encodeName(secondo).constData(), &altro), 0);
    const bool secondoVisto = primo.st_ino == altro.st_ino || altro.st_nlink > 1;
    QStringList nomi{giornale};
    if (secondoVisto) nomi << secondo;
    const QByteArray prima = Contenuto(giornale);
    for (const QString& nome : nomi) {
        SCOPED_TRACE(nome.toStdString());
        QString messaggio;
        EXPECT_EQ(ProvaScrittura(nome, ModoScrittura::Aggiungi, &messaggio), Esito::Rifiutato);
        EXPECT_TRUE(messaggio.contains(QStringLiteral("aperto dal programma"))) << messaggio.toStdString();
    }
    EXPECT_EQ(Contenuto(giornale), prima);
    // The transaction still holds its lock: another process cannot write.
    EXPECT_NE(ShellSqlite(file, {".timeout 0", "INSERT INTO Monete (Moneta, NumDec) VALUES ('Marco', 2);"}), 0);
    gestore.EseguiSql(id, QStringLiteral("COMMIT"));
    EXPECT_EQ(Valore(file, "SELECT count(*) FROM Monete WHERE Moneta = 'Lira'"), "1");
    if (!secondoVisto)
        GTEST_SKIP() << "this file system shows a second name of a file as another file (sshfs): the journal's "
                        "second name was left out, its own name passed";
}

// A pipe another user put at the lock file of older versions ("-uso") does
// not hang the repair, which holds the company alone meanwhile: run in a
// child, which an alarm would kill were it to block.
TEST(AccessoFileNomi, APipeAtTheOldLockFileDoesNotHangTheRepair) {
    QTemporaryDir dir;
    const QString file = dir.filePath("ditta.db");
    FixtureDb::CreaDatabase(file, QStringLiteral("azienda.sql"));
    if (::mkfifo(QFile::encodeName(file + "-uso").constData(), 0666) != 0) {
        ASSERT_TRUE(errno == EPERM || errno == ENOSYS || errno == EOPNOTSUPP) << std::strerror(errno);
        GTEST_SKIP() << "this file system makes no pipe (sshfs)";
    }
    const pid_t figlio = ::fork();
    if (figlio == 0) {
        ::alarm(30);
        UsoDb::Esito esito;
        const UsoDb uso = UsoDb::Esclusivo(file, esito);
        ::_exit(esito == UsoDb::Esito::Preso ? 0 : 1);
    }
    int stato = 0;
    ASSERT_EQ(::waitpid(figlio, &stato, 0), figlio);
    EXPECT_TRUE(WIFEXITED(stato)) << "bloccato";
    EXPECT_EQ(WIFEXITED(stato) ? WEXITSTATUS(stato) : -1, 0);
}

}  // namespace
