// The files by which terminals coordinate (sessions, the terminals' lock,
// what a takeover moved aside) as their makers leave them when a step fails
// or is killed midway, and the one way the door writes a descriptor whole.
#include "components/db/AccessoFile.h"
#include "components/db/BloccoTerminale.h"
#include "components/db/CartellaTenuta.h"
#include "components/db/Fd.h"
#include "components/db/SessioniDb.h"
#include "support/AltroUtente.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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
        altraMacchina.idMacchina = "un'altra macchina";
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
