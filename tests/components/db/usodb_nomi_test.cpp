// The share of a database file is a lock on the file itself: every name of
// the file meets it, nothing is left beside the file, and SQLite's own
// locking goes on as without it.
#include "components/db/GestoreDb.h"
#include "components/db/UsoDb.h"
#include "support/DbInUso.h"
#include "support/Fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace {

UsoDb::Esito ProvaEsclusivo(const QString& file) {
    UsoDb::Esito e;
    const UsoDb u = UsoDb::Esclusivo(file, e);
    return e;
}

// "dati.db" in the folder, with a second hard name "fisico.db" and a link
// "simbolico.db" to it.
void TreNomi(const QTemporaryDir& dir) {
    const QString file = dir.filePath("dati.db");
    FixtureDb::CreaDatabase(file, "azienda.sql");
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(dir.filePath("fisico.db")).constData()), 0);
    ASSERT_TRUE(QFile::link(file, dir.filePath("simbolico.db")));
}

TEST(UsoDbNomi, EveryNameOfTheFileMeetsTheSameLock) {
    QTemporaryDir dir;
    ASSERT_NO_FATAL_FAILURE(TreNomi(dir));
    QDir().mkpath(dir.filePath("cartella"));
    ASSERT_TRUE(QFile::link(dir.filePath("simbolico.db"), dir.filePath("cartella/catena.db")));
    const QStringList nomi = {"dati.db", "fisico.db", "simbolico.db", "cartella/catena.db"};
    const QStringList cartella = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& sessione : nomi)
        for (const QString& recupero : nomi) {
            SCOPED_TRACE((sessione + " / " + recupero).toStdString());
            {
                GestoreDb g;
                g.ApriDatabase(dir.filePath(sessione));
                EXPECT_EQ(ProvaEsclusivo(dir.filePath(recupero)), UsoDb::Esito::Occupato);
            }
            EXPECT_EQ(ProvaEsclusivo(dir.filePath(recupero)), UsoDb::Esito::Preso);
            // The lock leaves nothing beside the file.
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), cartella);
        }
}

// The files of a database the process holds are known on any descriptor of
// them, whatever name opened it (a second hard name, a link, a name beside a
// second name); nothing else is, and nothing once the last connection has
// closed. A descriptor known is kept until then: closing it would drop
// SQLite's locks.
TEST(UsoDbNomi, TheFilesOfADatabaseInUseAreKnownOnTheirDescriptor) {
    QTemporaryDir dir;
    ASSERT_NO_FATAL_FAILURE(TreNomi(dir));
    FixtureDb::CreaDatabase(dir.filePath("altro.db"), "azienda.sql");
    QFile testo(dir.filePath("dati.db.pdf"));
    ASSERT_TRUE(testo.open(QIODevice::WriteOnly));
    testo.close();
    const struct Caso {
        const char* nome;
        bool inUso;
    } casi[] = {
        {"dati.db", true},       {"fisico.db", true},    {"simbolico.db", true}, {"dati.db-wal", true},
        {"dati.db-shm", true},   {"wal-fisico", true},   {"shm-simbolico", true}, {"altro.db", false},
        {"dati.db.pdf", false},
    };
    // Descriptors that open nothing: closing one drops no lock.
    const auto apri = [&](const char* nome) { return ::open(QFile::encodeName(dir.filePath(nome)).constData(), O_PATH | O_CLOEXEC); };
    const auto inUsoFd = [](int fd) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 && DatabaseInUso(st.st_dev, st.st_ino);
    };
    {
        GestoreDb g;
        g.EseguiSql(g.ApriDatabase(dir.filePath("dati.db")), "PRAGMA journal_mode=WAL");
        ASSERT_EQ(::link(QFile::encodeName(dir.filePath("dati.db-wal")).constData(),
                         QFile::encodeName(dir.filePath("wal-fisico")).constData()), 0);
        ASSERT_TRUE(QFile::link(dir.filePath("dati.db-shm"), dir.filePath("shm-simbolico")));
        for (const Caso& k : casi) {
            SCOPED_TRACE(k.nome);
            const int fd = apri(k.nome);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(inUsoFd(fd), k.inUso);
            ::close(fd);
        }
    }
    for (const char* nome : {"dati.db", "fisico.db", "altro.db"}) {
        const int fd = apri(nome);
        ASSERT_GE(fd, 0);
        EXPECT_FALSE(inUsoFd(fd)) << nome;
        ::close(fd);
    }
}

// Whether another process gets SQLite's write lock now, without waiting.
int ScritturaDaAltroProcesso(const QString& file) { return ShellSqlite(file, {"BEGIN IMMEDIATE;", "COMMIT;"}); }
constexpr int kScritto = 0, kBloccato = SQLITE_BUSY, kSenzaShell = 127;

// SQLite's locks lie far from the share's byte, and letting a share go never
// drops the locks SQLite holds on the file in this process: while one
// connection writes, another process waits, also once a second connection of
// this process on the same file has closed.
TEST(UsoDbNomi, SqliteLockingGoesOnWithTheShareHeld) {
    for (const char* modo : {"DELETE", "WAL"}) {
        SCOPED_TRACE(modo);
        QTemporaryDir dir;
        const QString file = dir.filePath("dati.db");
        FixtureDb::CreaDatabase(file, "azienda.sql");
        {
            sqlite3* db = nullptr;
            sqlite3_open(file.toUtf8().constData(), &db);
            sqlite3_exec(db, QByteArray("PRAGMA journal_mode=").append(modo).constData(), nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
        if (ScritturaDaAltroProcesso(file) == kSenzaShell) GTEST_SKIP() << "manca la shell di SQLite";
        GestoreDb g;
        const QString scrive = g.ApriDatabase(file);
        const QString altro = g.ApriDatabase(QFile::link(file, dir.filePath("nome.db")) ? dir.filePath("nome.db") : file);
        EXPECT_EQ(ScritturaDaAltroProcesso(file), kScritto);
        g.IniziaTransazione(scrive);
        g.EseguiSql(scrive, "INSERT INTO Monete (Moneta, NumDec) VALUES ('Euro', 2)");
        EXPECT_EQ(ScritturaDaAltroProcesso(file), kBloccato);
        g.ChiudiDatabase(altro);
        EXPECT_EQ(ScritturaDaAltroProcesso(file), kBloccato);
        g.ConfermaTransazione(scrive);
        EXPECT_EQ(ScritturaDaAltroProcesso(file), kScritto);
    }
}

}  // namespace
