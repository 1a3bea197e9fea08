// Opening a company's or the shared database by its name: what stands at the
// name is told as what it is (only a name absent from a folder the user can
// search is "not found"), a link of another user is never followed, and
// nothing put beside the file blocks the opening.
#include "components/core/ErroreRun.h"
#include "components/core/UtentiSistema.h"
#include "components/db/AccessoFile.h"
#include "components/db/ErroriDb.h"
#include "components/db/GestoreDb.h"
#include "support/AltroUtente.h"
#include "support/Fixture.h"
#include "support/NumeroErrore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <string_view>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Codifica(const QString& nome) { return QFile::encodeName(nome); }

// The names in a folder, with the kind and content of each file, as a text
// to compare before and after.
QString StatoCartella(const QString& cartella) {
    QStringList righe;
    for (const QFileInfo& f : QDir(cartella).entryInfoList(
             QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
        struct stat st {};
        ::lstat(Codifica(f.filePath()).constData(), &st);
        QString riga = f.fileName() + QStringLiteral(" %1").arg(st.st_mode, 0, 8);
        if (S_ISREG(st.st_mode)) {
            QFile file(f.filePath());
            if (file.open(QIODevice::ReadOnly))
                riga += QLatin1Char(' ') + QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
        }
        righe << riga;
    }
    return righe.join(QLatin1Char('\n'));
}

// A symbolic link made as `uid`, who owns it.
void Collegamento(const QString& destinazione, const QString& nome, uid_t uid) {
    const AltroUtente::Come come(uid);
    ASSERT_EQ(::symlink(Codifica(destinazione).constData(), Codifica(nome).constData()), 0)
        << Codifica(nome).constData();
}

void Proprietario(const QString& nome, uid_t uid, mode_t modo) {
    ASSERT_EQ(::chown(Codifica(nome).constData(), uid, uid), 0);
    ASSERT_EQ(::chmod(Codifica(nome).constData(), modo), 0);
}

}  // namespace

// Whatever stands at the name, nothing is read or written: only a name absent
// from a folder the user can search says "not found", which lets the lock of
// a run on that company go.
TEST(AperturaDb, WhatStandsAtTheNameIsToldAsWhatItIs) {
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(Codifica(dir.path()).constData(), 0755), 0);
    const auto nome = [&](const char* n) { return dir.filePath(QLatin1String(n)); };
    QDir().mkpath(nome("ditta.db"));
    ASSERT_EQ(::mkfifo(Codifica(nome("tubo.db")).constData(), 0666), 0);
    ASSERT_TRUE(QFile::link(nome("non-esiste.db"), nome("sospeso.db")));
    ASSERT_TRUE(QFile::link(nome("non-esiste"), nome("cartella-sospesa")));
    ASSERT_TRUE(QFile::link("/dev/null", nome("dispositivo.db")));
    // A company in a folder the user may not enter (an administrator's user
    // is taken for another, whom the folder bars).
    QDir().mkpath(nome("chiusa"));
    FixtureDb::CreaDatabase(nome("chiusa/az.db"), "azienda.sql");
    ASSERT_EQ(::chmod(Codifica(nome("chiusa")).constData(), 0), 0);
    ASSERT_TRUE(QFile::link(nome("chiusa"), nome("verso-chiusa")));
    ASSERT_TRUE(QFile::link(nome("chiusa/az.db"), nome("az-chiuso.db")));
    const QString prima = StatoCartella(dir.path());

    struct Caso {
        const char* nome;
        QString file;
        long numero;
        QString testo;
    };
    const QString apertura = "Impossibile aprire il database \"%1\": ";
    const std::vector<Caso> casi = {
        {"absent from its folder", nome("manca.db"), NumErroreDb::FileDbNonTrovato,
         "Impossibile trovare il file di database \"" + nome("manca.db") + "\"."},
        {"its folder absent", nome("manca/az.db"), NumErroreDb::FileDbNonTrovato,
         "Impossibile trovare il file di database \"" + nome("manca/az.db") + "\"."},
        {"a folder", nome("ditta.db"), NumErroreDb::FileNonApribile,
         apertura.arg(nome("ditta.db")) + "è una cartella, non un file di database. Indicare il file del "
                                          "database nella configurazione."},
        {"a pipe", nome("tubo.db"), NumErroreDb::FileNonApribile,
         apertura.arg(nome("tubo.db")) + "al suo nome c'è una pipe (FIFO), non un file di database."},
        {"a device through a link", nome("dispositivo.db"), NumErroreDb::FileNonApribile,
         apertura.arg(nome("dispositivo.db")) + "al suo nome c'è un dispositivo, non un file di database."},
        {"a link leading nowhere", nome("sospeso.db"), NumErroreDb::FileNonApribile,
         apertura.arg(nome("sospeso.db")) + "\"" + nome("sospeso.db") +
             "\" è un collegamento a un file o a una cartella che non esiste."},
        {"a folder of the path a link leading nowhere", nome("cartella-sospesa/az.db"), NumErroreDb::FileNonApribile,
         apertura.arg(nome("cartella-sospesa/az.db")) + "\"" + nome("cartella-sospesa") +
             "\" è un collegamento a un file o a una cartella che non esiste."},
        {"a folder the user may not enter", nome("chiusa/az.db"), NumErroreDb::FileNonApribile,
         apertura.arg(nome("chiusa/az.db")) + "l'utente non ha il permesso di entrare nella cartella \"" +
             nome("chiusa") + "\" del suo percorso."},
        {"a link into a folder the user may not enter", nome("verso-chiusa/az.db"), NumErroreDb::FileNonApribile,
         apertura.arg(nome("verso-chiusa/az.db")) + "il collegamento \"" + nome("verso-chiusa") +
             "\" porta in una cartella in cui l'utente non ha il permesso di "
             "entrare."},
        {"a link to a file in a folder the user may not enter", nome("az-chiuso.db"), NumErroreDb::FileNonApribile,
         apertura.arg(nome("az-chiuso.db")) + "il collegamento \"" + nome("az-chiuso.db") +
             "\" porta in una cartella in cui l'utente non ha il permesso di "
             "entrare."},
    };
    GestoreDb g;
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        ErroreRun e(0, {});
        {
            const AltroUtente::Come come(AltroUtente::kA);
            e = erroreDi([&] { g.ApriDatabase(c.file); });
        }
        EXPECT_EQ(e.numero(), c.numero);
        EXPECT_EQ(e.descrizione(), c.testo);
    }
    EXPECT_EQ(StatoCartella(dir.path()), prima);
    ::chmod(Codifica(nome("chiusa")).constData(), 0700);
}

// Made as `uid`, really (a process of his own, setpriv): a pipe or a folder.
void FattoDa(uid_t uid, const char* comando, const QString& modo, const QString& nome) {
    QProcess p;
    p.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid),
                                        QStringLiteral("--clear-groups"), QString::fromLatin1(comando),
                                        QStringLiteral("-m"), modo, nome});
    ASSERT_TRUE(p.waitForFinished());
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// A pipe or a folder put at the name of the journal, the log or the shared
// memory beside a company makes its opening fail with a message naming its
// owner, whoever else could have written it, and what to do, instead of
// blocking it for ever. The opening runs on a thread of its own: a
// regression fails the test after a generous bound instead of hanging the
// suite.
TEST(AperturaDb, WhatStandsAtACompanionsNameIsToldWithItsMaker) {
    struct Caso {
        const char* giornale;
        const char* compagno;
        bool cartella;
        bool altro;  // made by another user
    };
    std::vector<Caso> casi;
    for (const auto& [giornale, compagno] : {std::pair{"DELETE", "-journal"}, {"WAL", "-wal"}, {"WAL", "-shm"}})
        for (const bool cartella : {false, true})
            for (const bool altro : {false, true}) casi.push_back({giornale, compagno, cartella, altro});
    for (const Caso& c : casi) {
        SCOPED_TRACE(std::string(c.compagno) + (c.cartella ? " folder" : " pipe") + (c.altro ? " of another" : " own"));
        if (c.altro && !AltroUtente::Root()) continue;
        QTemporaryDir dir;
        const QString file = dir.filePath("azienda.db");
        FixtureDb::CreaDatabase(file, "azienda.sql");
        {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(Codifica(file).constData(), &db), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db, (QByteArray("PRAGMA journal_mode=") + c.giornale).constData(), nullptr, nullptr,
                                   nullptr),
                      SQLITE_OK);
            sqlite3_close(db);
        }
        const QString tubo = file + c.compagno;
        // Another's is open to all (anyone could have written it); the
        // user's own, to nobody else.
        if (c.altro) {
            ASSERT_EQ(::chmod(Codifica(dir.path()).constData(), 0777), 0);
            FattoDa(AltroUtente::kA, c.cartella ? "mkdir" : "mkfifo", "0777", tubo);
            ASSERT_EQ(::chmod(Codifica(dir.path()).constData(), 0700), 0);
        } else if (c.cartella) {
            ASSERT_EQ(::mkdir(Codifica(tubo).constData(), 0700), 0);
        } else {
            ASSERT_EQ(::mkfifo(Codifica(tubo).constData(), 0600), 0);
        }
        struct stat st {};
        ASSERT_EQ(::lstat(Codifica(tubo).constData(), &st), 0);

        GestoreDb g;
        auto apertura = std::async(std::launch::async, [&] { return erroreDi([&] { g.ApriDatabase(file); }); });
        if (apertura.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            // Release the opening blocked on the pipe, then fail.
            const int scrittore = ::open(Codifica(tubo).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            apertura.wait();
            if (scrittore >= 0) ::close(scrittore);
            ADD_FAILURE() << "l'apertura è rimasta bloccata sulla pipe " << Codifica(tubo).constData();
            continue;
        }
        const QString proprietario = c.altro ? QStringLiteral("con numero %1").arg(AltroUtente::kA)
                                             : NomeUtenteSistema(::geteuid());
        const ErroreRun e = apertura.get();
        EXPECT_EQ(e.numero(), NumErroreDb::FileNonApribile);
        EXPECT_EQ(e.descrizione(),
                  "Impossibile aprire il database \"" + file + "\": accanto al file, al nome \"" + tubo +
                      "\" che il database usa per il suo giornale c'è " +
                      (c.cartella ? "una cartella" : "una pipe (FIFO)") + ", non un file ordinario, dell'utente " +
                      proprietario + (c.altro ? " (può avervi scritto anche un utente qualsiasi)" : "") +
                      ". Il database non si apre finché resta lì: " +
                      (c.altro ? "farlo togliere all'utente " + proprietario + " o all'amministratore."
                               : QStringLiteral("toglierlo (è di questo utente), o farlo togliere all'amministratore.")));
        struct stat dopo {};
        ASSERT_EQ(::lstat(Codifica(tubo).constData(), &dopo), 0);
        EXPECT_EQ(dopo.st_ino, st.st_ino);
        EXPECT_EQ(dopo.st_mode, st.st_mode);
    }
}

namespace {

// An office folder shared by several users, and this user's private company
// beside it: the office folder belongs to user B, member C may make names in
// it, and this user's private company is the one C's links lead to.
struct Ufficio {
    QTemporaryDir dir;
    QString privata, ditta, base, ufficio;
    Ufficio() {
        ::chmod(Codifica(dir.path()).constData(), 0755);
        privata = dir.filePath("privata");
        base = dir.filePath("base");
        ufficio = base + "/ufficio";
        QDir().mkpath(privata);
        QDir().mkpath(ufficio);
        ditta = privata + "/ditta.db";
        FixtureDb::CreaDatabase(ditta, "azienda.sql");
        FixtureDb::CreaDatabase(ufficio + "/ditta.db", "azienda.sql");
        ::chmod(Codifica(privata).constData(), 0700);
        ::chmod(Codifica(ditta).constData(), 0600);
        Proprietario(base, AltroUtente::kB, 0777);
        Proprietario(ufficio, AltroUtente::kB, 0777);
        Proprietario(ufficio + "/ditta.db", AltroUtente::kB, 0666);
    }
};

// Whether the file door judges links yet: a link of another user in a
// folder of this user's.
}  // namespace

// A link another member of the office put at the company's name, or in a
// folder of its path, is not followed: the program would work on this user's
// private company as if it were the office's. The message names the link and
// its owner; the private company is neither read nor written.
TEST(AperturaDb, ALinkOfAnotherUserIsNotFollowed) {
    if (!AltroUtente::Root()) GTEST_SKIP() << "links of other users need the administrator";
    struct Caso {
        const char* nome;
        std::function<QString(Ufficio&)> prepara;  // gives the name to open
        QString collegamento;                      // relative to the office's base
    };
    const std::vector<Caso> casi = {
        {"at the company's name",
         [](Ufficio& u) {
             Collegamento(u.ditta, u.ufficio + "/altra.db", AltroUtente::kC);
             return u.ufficio + "/altra.db";
         },
         "/ufficio/altra.db"},
        {"a folder of the path",
         [](Ufficio& u) {
             Collegamento(u.privata, u.base + "/cartella", AltroUtente::kC);
             return u.base + "/cartella/ditta.db";
         },
         "/cartella"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        Ufficio u;
        const QString nome = c.prepara(u);
        const QString prima = StatoCartella(u.privata);
        GestoreDb g;
        const ErroreRun e = erroreDi([&] { g.ApriDatabase(nome); });
        ImpostaPassoProva({});
        EXPECT_EQ(e.numero(), 75);
        EXPECT_TRUE(e.descrizione().startsWith("Impossibile aprire il database \"" + nome + "\": "))
            << e.descrizione().toStdString();
        EXPECT_TRUE(e.descrizione().contains("\"" + u.base + c.collegamento + "\"")) << e.descrizione().toStdString();
        EXPECT_TRUE(e.descrizione().contains(QString::number(AltroUtente::kC))) << e.descrizione().toStdString();
        EXPECT_EQ(StatoCartella(u.privata), prima);
    }
}

// Between the lock and SQLite's own opening, another file takes the
// company's name in the folder walked to (a member renames his own company
// over it): SQLite gets nothing but the file the door judged and locked, and
// neither file is opened. (A folder of the path swapped for a link after the
// walk changes nothing at all: apertura_tenuta_test.)
TEST(AperturaDb, TheFileSqliteOpensIsTheOneLocked) {
    if (!AltroUtente::Root()) GTEST_SKIP() << "links of other users need the administrator";
    Ufficio u;
    const QString prima = StatoCartella(u.privata);
    FixtureDb::CreaDatabase(u.ufficio + "/sua.db", "azienda.sql");
    ImpostaPassoProva([&u](const char* passo, const QString&) {
        if (std::string_view(passo) != "apertura-di-sqlite") return;
        ASSERT_EQ(::rename(Codifica(u.ufficio + "/sua.db").constData(), Codifica(u.ufficio + "/ditta.db").constData()),
                  0);
    });
    GestoreDb g;
    const ErroreRun e = erroreDi([&] { g.ApriDatabase(u.ufficio + "/ditta.db"); });
    ImpostaPassoProva({});
    EXPECT_EQ(e.numero(), NumErroreDb::FileNonApribile);
    EXPECT_TRUE(e.descrizione().contains("non c'è più il file che il programma ha controllato e bloccato"))
        << e.descrizione().toStdString();
    EXPECT_TRUE(e.descrizione().contains("nessun file vi è stato aperto né scritto")) << e.descrizione().toStdString();
    EXPECT_EQ(StatoCartella(u.privata), prima);
}

// What an opening awaits binds SQLite's opens only while its handshake is
// current: another file is refused then, and told to that handshake alone;
// a handshake made current within it hides it, and when that one ends the
// opening's binds again. Once the opening's ends, nothing is awaited.
TEST(AperturaDb, AnOpeningsHandshakeBindsOnlyWhileItIsCurrent) {
    QTemporaryDir dir;
    const QByteArray atteso = Codifica(dir.filePath("atteso.db"));
    const QByteArray altro = Codifica(dir.filePath("altro.db"));
    for (const QByteArray& nome : {atteso, altro}) {
        QFile f(QFile::decodeName(nome));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct stat st {};
    ASSERT_EQ(::stat(atteso.constData(), &st), 0);
    // The descriptor SQLite would get for `nome` (closed at once), or -1 with errno.
    const auto apre = [](const QByteArray& nome) {
        const int fd = AperturaPerSqlite(nome.constData(), O_RDWR, 0644);
        const int errore = errno;
        if (fd >= 0) ::close(fd);
        errno = errore;
        return fd;
    };
    StrettaSqlite apertura;
    apertura.Attendi(st.st_dev, st.st_ino);
    StrettaSqlite::Corrente().TogliRifiuto();
    {
        const StrettaSqlite::InCorso inCorso(apertura);
        ASSERT_EQ(&StrettaSqlite::Corrente(), &apertura);
        EXPECT_EQ(apre(altro), -1);
        EXPECT_EQ(errno, ESTALE);
        EXPECT_TRUE(apertura.TogliRifiuto().contains("non c'è più il file che il programma ha controllato"));
        {
            StrettaSqlite interna;
            const StrettaSqlite::InCorso dentro(interna);
            EXPECT_GE(apre(altro), 0);
            EXPECT_GE(interna.DescrittoreDato(altro.constData()), 0);
        }
        EXPECT_EQ(apertura.DescrittoreDato(altro.constData()), -1);
        const int fd = apre(atteso);
        EXPECT_GE(fd, 0);
        EXPECT_TRUE(apertura.TenutoVerificato());
        EXPECT_EQ(apertura.DescrittoreDato(atteso.constData()), fd);
        apertura.OsservaDescrittore();
        struct stat visto {};
        const int fdAltro = ::open(altro.constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fdAltro, 0);
        EXPECT_EQ(StatoDescrittorePerSqlite(fdAltro, &visto), 0);
        ::close(fdAltro);
        ASSERT_TRUE(apertura.DescrittoreVisto(visto));
        EXPECT_NE(visto.st_ino, st.st_ino);
    }
    EXPECT_NE(&StrettaSqlite::Corrente(), &apertura);
    EXPECT_GE(apre(altro), 0) << std::strerror(errno);
    EXPECT_TRUE(StrettaSqlite::Corrente().TogliRifiuto().isEmpty());
    EXPECT_EQ(apertura.DescrittoreDato(altro.constData()), -1);
    // SQLite's fstat outside the opening is none of its watch.
    const int fdAtteso = ::open(atteso.constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fdAtteso, 0);
    struct stat visto {};
    EXPECT_EQ(StatoDescrittorePerSqlite(fdAtteso, &visto), 0);
    ::close(fdAtteso);
    ASSERT_TRUE(apertura.DescrittoreVisto(visto));
    EXPECT_NE(visto.st_ino, st.st_ino);
}

// A path longer than the engine takes is told as such, not as a question of
// rights, and one just short of it opens.
TEST(AperturaDb, APathTooLongForTheEngineIsToldAsSuch) {
    QTemporaryDir dir;
    const QString modello = dir.filePath("modello.db");
    FixtureDb::CreaDatabase(modello, "azienda.sql");
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    ASSERT_NE(vfs, nullptr);
    for (const bool troppo : {true, false}) {
        SCOPED_TRACE(troppo ? "too long" : "short enough");
        // Folders of 100 bytes, then a file name that makes the whole path
        // the limit itself, or some bytes less.
        QString cartella = dir.filePath(troppo ? "t" : "c");
        const int lunghezza = troppo ? vfs->mxPathname : vfs->mxPathname - 20;
        while (Codifica(cartella).size() + 101 + 10 < lunghezza) cartella += "/" + QString(99, QLatin1Char('x'));
        ASSERT_TRUE(QDir().mkpath(cartella));
        const QString file = cartella + "/" + QString(lunghezza - Codifica(cartella).size() - 4, QLatin1Char('d')) + ".db";
        ASSERT_EQ(Codifica(file).size(), lunghezza);
        ASSERT_TRUE(QFile::copy(modello, file));
        GestoreDb g;
        QString id;
        const long numero = numeroErrore([&] { id = g.ApriDatabase(file); });
        if (!troppo) {
            EXPECT_EQ(numero, 0);
            g.ChiudiDatabase(id);
            continue;
        }
        const ErroreRun e = erroreDi([&] { g.ApriDatabase(file); });
        EXPECT_EQ(e.numero(), NumErroreDb::FileNonApribile);
        EXPECT_TRUE(e.descrizione().contains(QStringLiteral("il suo percorso è lungo %1 byte").arg(lunghezza)))
            << e.descrizione().toStdString();
        EXPECT_FALSE(e.descrizione().contains("permess")) << e.descrizione().toStdString();
    }
}

// The user's own links, and those of a member who may write where they lead
// (here the office folder's owner, to his own company), are followed as
// before: a company reached through them opens.
TEST(AperturaDb, OwnLinksAndTheFolderOwnersKeepWorking) {
    if (!AltroUtente::Root()) GTEST_SKIP() << "links of other users need the administrator";
    struct Caso {
        const char* nome;
        std::function<QString(Ufficio&)> prepara;
    };
    const std::vector<Caso> casi = {
        {"this user's link at the name",
         [](Ufficio& u) {
             Collegamento(u.ditta, u.ufficio + "/mia.db", ::geteuid());
             return u.ufficio + "/mia.db";
         }},
        {"this user's linked folder",
         [](Ufficio& u) {
             Collegamento(u.privata, u.base + "/mia", ::geteuid());
             return u.base + "/mia/ditta.db";
         }},
        {"the office folder owner's link",
         [](Ufficio& u) {
             Collegamento(u.ufficio + "/ditta.db", u.ufficio + "/comune.db", AltroUtente::kB);
             return u.ufficio + "/comune.db";
         }},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        Ufficio u;
        const QString nome = c.prepara(u);
        GestoreDb g;
        QString id;
        EXPECT_EQ(numeroErrore([&] { id = g.ApriDatabase(nome); }), 0);
        if (!id.isEmpty()) EXPECT_TRUE(g.DatabaseDaId(id)->EsisteTabella("DatiFatTest"));
        g.ChiudiDatabase(id);
    }
}
