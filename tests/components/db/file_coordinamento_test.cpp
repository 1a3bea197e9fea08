// The files by which terminals coordinate (sessions, the terminals' lock,
// what a takeover moved aside) as their makers leave them when a step fails
// or is killed midway, and the one way the door writes a descriptor whole.
#include "components/db/AccessoFile.h"
#include "components/db/BloccoTerminale.h"
#include "components/db/CartellaTenuta.h"
#include "components/db/Fd.h"
#include "components/db/GestoreDb.h"
#include "components/db/SessioniDb.h"
#include "support/AltroUtente.h"
#include "support/Fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QStringList contenuto(const QString& cartella) {
    return QDir(cartella).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
}

}  // namespace

// A write that writes nothing and says nothing is told as a failure with an
// errno of its own, never with the one a call before it left.
TEST(ScriviTutto, AWriteThatWritesNothingSetsItsOwnErrno) {
    const struct Caso {
        const char* nome;
        ssize_t (*scrivi)(int, const void*, size_t);
        int atteso;
    } casi[] = {
        {"nulla scritto", [](int, const void*, size_t) -> ssize_t { return 0; }, EIO},
        {"rifiutata", [](int, const void*, size_t) -> ssize_t { errno = ENOSPC; return -1; }, ENOSPC},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        errno = ENOENT;  // left by an earlier call
        EXPECT_FALSE(ScriviTutto(-1, "testo", k.scrivi));
        EXPECT_EQ(errno, k.atteso);
    }
    // Written in pieces, each taken up again.
    static QByteArray scritti;
    scritti.clear();
    EXPECT_TRUE(ScriviTutto(-1, "abcdef", [](int, const void* b, size_t n) -> ssize_t {
        const size_t uno = std::min<size_t>(n, 2);
        scritti.append(static_cast<const char*>(b), qsizetype(uno));
        return ssize_t(uno);
    }));
    EXPECT_EQ(scritti, "abcdef");
}

// A session whose folder cannot be kept (no descriptor left for it) could
// not be taken away at the closing: it is not left behind, nor its folder.
TEST(SessioniDb, AnEntryWhoseFolderCannotBeKeptIsNotLeftBehind) {
    QTemporaryDir dir;
    const QString file = dir.filePath("ditta.db");
    const CartellaTenuta posto = Raggiungi(file, QStringLiteral("prova"));
    ASSERT_TRUE(posto.Raggiunta());
    rlimit prima {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &prima), 0);
    bool venuto = false;
    ImpostaPassoProva([&](const char* passo, const QString&) {
        if (std::strcmp(passo, "sessione-annotata") != 0) return;
        venuto = true;
        // No descriptor left: the lowest free one is the limit.
        const int libero = ::dup(0);
        ASSERT_GE(libero, 0);
        ::close(libero);
        rlimit stretto = prima;
        stretto.rlim_cur = rlim_t(libero);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &stretto), 0);
    });
    int causa = 0;
    SessioneDb s = SessioneDb::Apri(posto, false, &causa);
    ::setrlimit(RLIMIT_NOFILE, &prima);
    ImpostaPassoProva({});
    ASSERT_TRUE(venuto);
    EXPECT_FALSE(s.Aperta());
    EXPECT_EQ(causa, EMFILE);
    EXPECT_EQ(contenuto(dir.path()), QStringList{});
}

// A folder a takeover moved another holder's file into, left by a taker
// killed before removing it, holds no lock whoever it names (another
// machine's holder too): its maker sweeps it at his next taking; another
// user's stays his.
TEST(BloccoTerminale, WhatATakeoverMovedAsideIsSweptByItsMaker) {
    const bool altri = AltroUtente::Root();
    for (const bool mio : {true, false}) {
        if (!mio && !altri) continue;
        SCOPED_TRACE(mio ? "dell'utente" : "di un altro utente");
        QTemporaryDir dir;
        ::chmod(QFile::encodeName(dir.path()).constData(), 0777);
        const QByteArray nome = "ditta.db-terminale";
        const QString daParte = dir.filePath(QStringLiteral(".ditta.db-terminale.0123456789abcdef.preso"));
        TitolareBlocco altraMacchina = TitolareBlocco::Questo();
        altraMacchina.avvio = "un altro avvio";
        altraMacchina.macchina = QStringLiteral("ufficio-2");
        ASSERT_TRUE(QDir().mkdir(daParte));
        const QString titolare = daParte + QStringLiteral("/terminale-") + QString::fromLatin1(altraMacchina.gettone);
        {
            QFile f(titolare);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(altraMacchina.Testo());
        }
        if (altri)
            for (const QString& n : {daParte, titolare})
                ASSERT_EQ(::chown(QFile::encodeName(n).constData(), mio ? AltroUtente::kA : AltroUtente::kB,
                                  AltroUtente::kUfficio),
                          0);
        const int c = ::open(QFile::encodeName(dir.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(c, 0);
        {
            const AltroUtente::Come come(AltroUtente::kA);
            BloccoTerminale::Esito esito;
            BloccoTerminale b = BloccoTerminale::Prova(c, nome, esito);
            EXPECT_EQ(esito, BloccoTerminale::Esito::Preso);
        }
        ::close(c);
        EXPECT_EQ(QFileInfo::exists(daParte), !mio);
    }
}

namespace {

void Di(const QString& nome, uid_t uid, gid_t gid, mode_t modo) {
    ASSERT_EQ(::chown(QFile::encodeName(nome).constData(), uid, gid), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(nome).constData(), modo), 0);
}

void Scrivi(GestoreDb& g, const QString& id, const char* sql) {
    char* errore = nullptr;
    EXPECT_EQ(sqlite3_exec(g.DatabaseDaId(id)->Handle(), sql, nullptr, nullptr, &errore), SQLITE_OK)
        << (errore ? errore : "");
    sqlite3_free(errore);
}

}  // namespace

// An office folder without the set-group-id bit, whose members each have a
// primary group of their own, as real users do: what the first member's
// work leaves beside the company (SQLite's kept journal, the sessions'
// folder, the terminals' lock) takes the company's or the folder's group,
// and the folders keep the sticky bit: the second member opens and writes
// the company after the first closed it, and may remove nothing of the
// first's.
TEST(FileCoordinamento, WhatAMemberLeavesTakesTheOfficesGroupAndKeepsItsStickyBit) {
    using namespace AltroUtente;
    if (!Root()) GTEST_SKIP() << "servono altri utenti";
    QTemporaryDir radice;
    ASSERT_EQ(::chmod(QFile::encodeName(radice.path()).constData(), 0755), 0);
    const QString ufficio = radice.filePath("ufficio");
    ASSERT_TRUE(QDir().mkdir(ufficio));
    Di(ufficio, 0, kUfficio, 01770);
    const QString ditta = ufficio + "/ditta.db";
    FixtureDb::CreaDatabase(ditta, "azienda.sql");
    {
        // A rollback journal, as on a share: SQLite keeps it.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(ditta).constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    Di(ditta, kA, kUfficio, 0660);
    const auto gruppo = [](const QString& nome) {
        struct stat st {};
        return ::lstat(QFile::encodeName(nome).constData(), &st) == 0 ? st.st_gid : gid_t(-1);
    };
    const auto modo = [](const QString& nome) {
        struct stat st {};
        return ::lstat(QFile::encodeName(nome).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(0);
    };
    {
        // A process of hers, not root's file work as her: SQLite gives a
        // journal made by root the database's owner and group itself.
        const pid_t figlio = ::fork();
        if (figlio == 0) {
            const gid_t gruppi[] = {kUfficio};
            if (::setgroups(1, gruppi) != 0 || ::setgid(kA) != 0 || ::setuid(kA) != 0) ::_exit(2);
            try {
                GestoreDb g;
                const QString id = g.ApriDatabase(ditta);
                char* errore = nullptr;
                const bool scritto = sqlite3_exec(g.DatabaseDaId(id)->Handle(),
                                                  "INSERT INTO Monete(Moneta, NumDec) VALUES('ZZA', 1)", nullptr,
                                                  nullptr, &errore) == SQLITE_OK;
                g.ChiudiDatabase(id);
                ::_exit(scritto ? 0 : 3);
            } catch (...) {
                ::_exit(4);
            }
        }
        int stato = 0;
        ASSERT_EQ(::waitpid(figlio, &stato, 0), figlio);
        ASSERT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == 0) << stato;
    }
    ASSERT_TRUE(QFileInfo::exists(ditta + "-journal"));
    EXPECT_EQ(gruppo(ditta + "-journal"), kUfficio);
    {
        const ComeMembro bruno(kB, {kUfficio});
        GestoreDb g;
        QString id;
        ASSERT_NO_THROW(id = g.ApriDatabase(ditta));
        Scrivi(g, id, "INSERT INTO Monete(Moneta, NumDec) VALUES('ZZB', 2)");
        g.ChiudiDatabase(id);
    }

    // The folders a terminal makes where the share's locks are not seen.
    const int c = ::open(QFile::encodeName(ufficio).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(c, 0);
    const ComeMembro anna(kA, {kUfficio});
    BloccoTerminale::Esito esito;
    BloccoTerminale blocco = BloccoTerminale::Prova(c, "ditta.db-terminale", esito);
    ASSERT_EQ(esito, BloccoTerminale::Esito::Preso);
    SessioneDb sessione = SessioneDb::Apri(Raggiungi(ditta, QStringLiteral("prova")), false);
    ASSERT_TRUE(sessione.Aperta());
    const QString sessioni = ditta + "-sessioni";
    const QString terminale = ditta + "-terminale";
    for (const QString& cartella : {sessioni, terminale}) {
        SCOPED_TRACE(cartella.toStdString());
        EXPECT_EQ(gruppo(cartella), kUfficio);
        EXPECT_EQ(modo(cartella), mode_t(01770));
        const QStringList voci = contenuto(cartella);
        ASSERT_EQ(voci.size(), 1);
        const ComeMembro bruno(kB, {kUfficio});
        EXPECT_NE(::unlink(QFile::encodeName(cartella + "/" + voci[0]).constData()), 0);
        EXPECT_EQ(errno, EPERM);
    }
    EXPECT_TRUE(blocco.AncoraMio());
    sessione.Chiudi();
    blocco.Rilascia();
    ::close(c);
}
