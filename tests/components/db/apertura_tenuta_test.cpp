// The opening and the repair walk a company's name once and then work in the
// folder walked to: a member of an office folder who swaps the company's
// folder for his link to this user's private folder, at any moment after the
// walk, in a loop of another process or while he holds the opening's own
// "in use" lock, never sends the user's work into the private company.
#include "components/core/ErroreRun.h"
#include "components/db/AccessoFile.h"
#include "components/db/ErroriDb.h"
#include "components/db/GestoreDb.h"
#include "components/util/RecuperoDb.h"
#include "support/AltroUtente.h"
#include "support/Fixture.h"
#include "support/NumeroErrore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray Codifica(const QString& nome) { return QFile::encodeName(nome); }

QByteArray Impronta(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

// This user's private company (mode 0600 in a folder of 0700, user_version
// 1) beside an office folder ("base/ufficio", holding a company of user
// version 2) that member C may rename and relink: "base" is writable by all,
// sticky or not.
struct Ufficio {
    QTemporaryDir dir;
    QString privata, base, ufficio, ditta;
    explicit Ufficio(bool sticky) {
        ::chmod(Codifica(dir.path()).constData(), 0755);
        privata = dir.filePath("privata");
        base = dir.filePath("base");
        ufficio = base + "/ufficio";
        ditta = ufficio + "/ditta.db";
        QDir().mkpath(privata);
        QDir().mkpath(ufficio);
        FixtureDb::CreaDatabase(privata + "/ditta.db", "azienda.sql");
        FixtureDb::CreaDatabase(ditta, "azienda.sql");
        Versione(privata + "/ditta.db", 1);
        Versione(ditta, 2);
        ::chmod(Codifica(privata).constData(), 0700);
        ::chmod(Codifica(privata + "/ditta.db").constData(), 0600);
        // C makes his names in "base"; the office folder and its company are
        // C's, so he may move them.
        ::chown(Codifica(base).constData(), AltroUtente::kB, AltroUtente::kUfficio);
        ::chmod(Codifica(base).constData(), sticky ? 01777 : 0777);
        ::chown(Codifica(ufficio).constData(), AltroUtente::kC, AltroUtente::kUfficio);
        ::chmod(Codifica(ufficio).constData(), 02775);
        ::chown(Codifica(ditta).constData(), AltroUtente::kC, AltroUtente::kUfficio);
        ::chmod(Codifica(ditta).constData(), 0664);
    }
    static void Versione(const QString& file, int v) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(Codifica(file).constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, QByteArray("PRAGMA user_version=" + QByteArray::number(v)).constData(), nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    QString Privata() const { return privata + "/ditta.db"; }
};

// The user_version of the database open on the id: which company it is.
int VersioneDi(GestoreDb& g, const QString& id) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(g.DatabaseDaId(id)->Handle(), "PRAGMA user_version", -1, &st, nullptr);
    const int v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    return v;
}

// Member C swaps the office folder and his link to the private folder, again
// and again, as a real user of his own in a process of his own, until he is
// stopped.
pid_t ScambioInCiclo(const Ufficio& u) {
    const QByteArray ufficio = Codifica(u.ufficio), link = Codifica(u.base + "/verso-privata"),
                     privata = Codifica(u.privata);
    const pid_t figlio = ::fork();
    if (figlio != 0) return figlio;
    if (::setgid(AltroUtente::kUfficio) != 0 || ::setuid(AltroUtente::kC) != 0) ::_exit(2);
    if (::symlink(privata.constData(), link.constData()) != 0) ::_exit(3);
    for (;;) ::renameat2(AT_FDCWD, ufficio.constData(), AT_FDCWD, link.constData(), RENAME_EXCHANGE);
}

}  // namespace

// A real race: N openings against a swap loop, in an office folder sticky
// and not. An opening either refuses C's link (naming him) or opens the
// office's company; none reaches the private one, which stays as it was.
TEST(AperturaTenuta, ASwapLoopNeverReachesAnotherFolder) {
    if (!AltroUtente::Root()) GTEST_SKIP() << "another user's process needs the administrator";
    constexpr int kAperture = 300;
    for (const bool sticky : {false, true}) {
        SCOPED_TRACE(sticky ? "sticky" : "not sticky");
        Ufficio u(sticky);
        const QByteArray prima = Impronta(u.Privata());
        const pid_t figlio = ScambioInCiclo(u);
        ASSERT_GT(figlio, 0);
        int ufficio = 0, rifiutate = 0, altrove = 0;
        GestoreDb g;
        for (int i = 0; i < kAperture; ++i) {
            try {
                const QString id = g.ApriDatabase(u.ditta);
                const int v = VersioneDi(g, id);
                // Written, as the user's work would be.
                g.EseguiSql(id, "PRAGMA user_version=" + QString::number(v));
                (v == 2 ? ufficio : altrove) += 1;
                g.ChiudiDatabase(id);
            } catch (const ErroreRun& e) {
                ++rifiutate;
                if (e.numero() == 75)
                    EXPECT_TRUE(e.descrizione().contains(QString::number(AltroUtente::kC))) << e.descrizione().toStdString();
            }
        }
        ::kill(figlio, SIGKILL);
        int stato = 0;
        ::waitpid(figlio, &stato, 0);
        ASSERT_TRUE(WIFSIGNALED(stato)) << "the swap loop ended by itself: " << WEXITSTATUS(stato);
        std::printf("[ aperture ] %s: %d of %d reached the office's company, %d refused, %d another folder\n",
                    sticky ? "sticky" : "not sticky", ufficio, kAperture, rifiutate, altrove);
        EXPECT_EQ(altrove, 0);
        EXPECT_EQ(ufficio + rifiutate, kAperture);
        EXPECT_EQ(Impronta(u.Privata()), prima);
    }
}

// Without any fast race: C holds the opening's own "in use" lock on the
// office's company (he may write it) and, once the opening waits, swaps the
// office folder for his link. The wait tries again on the folder it walked
// to: it ends with 3260, and the private company, free all along, is never
// opened. Also at the other seams between the walk and SQLite's opening.
TEST(AperturaTenuta, TheFolderSwappedAfterTheWalkIsNeverFollowed) {
    if (!AltroUtente::Root()) GTEST_SKIP() << "links of other users need the administrator";
    struct Caso {
        const char* passo;
        bool tieneUso;  // C holds the "in use" lock for writing
        long numero;    // 0: the office's company opens
    };
    const std::vector<Caso> casi = {
        {"attesa-uso", true, NumErroreDb::DatabaseBloccato},
        {"prima-di-sqlite", false, 0},
        {"apertura-di-sqlite", false, 0},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.passo);
        Ufficio u(false);
        const QByteArray prima = Impronta(u.Privata());
        int uso = -1;
        if (c.tieneUso) {
            // An open-file-description lock conflicts between two descriptors
            // of one process as between two processes.
            const AltroUtente::Come come(AltroUtente::kC, AltroUtente::kUfficio);
            uso = ::open(Codifica(u.ditta).constData(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(uso, 0);
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            fl.l_start = off_t(1) << 62;
            fl.l_len = 1;
            ASSERT_EQ(::fcntl(uso, F_OFD_SETLK, &fl), 0);
        }
        bool scambiato = false;
        ImpostaPassoProva([&](const char* passo, const QString&) {
            if (scambiato || std::string_view(passo) != c.passo) return;
            scambiato = true;
            const AltroUtente::Come come(AltroUtente::kC, AltroUtente::kUfficio);
            ASSERT_EQ(::rename(Codifica(u.ufficio).constData(), Codifica(u.ufficio + "-spostato").constData()), 0);
            ASSERT_EQ(::symlink(Codifica(u.privata).constData(), Codifica(u.ufficio).constData()), 0);
        });
        GestoreDb g;
        g.ImpostaAttesaBlocco(300);
        QString id;
        const long numero = numeroErrore([&] { id = g.ApriDatabase(u.ditta); });
        ImpostaPassoProva({});
        if (uso >= 0) ::close(uso);
        EXPECT_TRUE(scambiato);
        EXPECT_EQ(numero, c.numero);
        if (numero == 0) {
            // The file walked to: the office's company, now under its folder's new name.
            EXPECT_EQ(VersioneDi(g, id), 2);
            g.EseguiSql(id, "PRAGMA user_version=3");
            g.ChiudiDatabase(id);
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(Codifica(u.ufficio + "-spostato/ditta.db").constData(), &db), SQLITE_OK);
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr);
            ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
            EXPECT_EQ(sqlite3_column_int(st, 0), 3);
            sqlite3_finalize(st);
            sqlite3_close(db);
        }
        EXPECT_EQ(Impronta(u.Privata()), prima);
        // Nothing of the opening's beside the private company either.
        EXPECT_EQ(QDir(u.privata).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"ditta.db"});
    }
}

// The repair walks the name as the opening does: a member's link at the
// company's name or in a folder of its path is refused, naming him, and
// nothing of the private company is read, replaced or called whole.
TEST(AperturaTenuta, TheRepairRefusesAMembersLinkNamingHim) {
    if (!AltroUtente::Root()) GTEST_SKIP() << "links of other users need the administrator";
    struct Caso {
        const char* nome;
        QString collegamento;  // under base, made by C, to the private folder or company
        QString chiesto;       // under base
        bool versoFile;
    };
    const std::vector<Caso> casi = {
        {"at the company's name", "/ufficio/altra.db", "/ufficio/altra.db", true},
        {"a folder of the path", "/cartella", "/cartella/ditta.db", false},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        Ufficio u(false);
        const QByteArray prima = Impronta(u.Privata());
        {
            const AltroUtente::Come come(AltroUtente::kC, AltroUtente::kUfficio);
            ASSERT_EQ(::symlink(Codifica(c.versoFile ? u.Privata() : u.privata).constData(),
                                Codifica(u.base + c.collegamento).constData()),
                      0);
        }
        EsitoRecupero esito;
        EXPECT_NE(recuperaDatabase(u.base + c.chiesto, &esito), 0);
        EXPECT_FALSE(esito.giaIntegro);
        EXPECT_TRUE(esito.motivo.contains("\"" + u.base + c.collegamento + "\"")) << esito.motivo.toStdString();
        EXPECT_TRUE(esito.motivo.contains(QString::number(AltroUtente::kC))) << esito.motivo.toStdString();
        EXPECT_EQ(Impronta(u.Privata()), prima);
        EXPECT_EQ(QDir(u.privata).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"ditta.db"});
    }
}

// SQLite takes again, without opening anything, a descriptor this process
// left on a file (one connection closed while another reads it) when that
// file stands at the name as it looks: the opening then holds whatever file
// stood there at that instant. Another file put at the company's name just
// before SQLite's opening, and the company put back just after it, is
// refused all the same: the file judged is SQLite's own descriptor's.
TEST(AperturaTenuta, ADescriptorSqliteTakesAgainMustBeOnTheFileLocked) {
    QTemporaryDir dir;
    const QString ditta = dir.filePath("ditta.db"), altra = dir.filePath("altra.db"), via = dir.filePath("ditta.via");
    FixtureDb::CreaDatabase(ditta, "azienda.sql");
    FixtureDb::CreaDatabase(altra, "azienda.sql");
    Ufficio::Versione(ditta, 2);
    Ufficio::Versione(altra, 1);
    // A descriptor of this process left on "altra": a connection closed
    // while another holds a read lock on the file.
    sqlite3* lettore = nullptr;
    sqlite3* chiuso = nullptr;
    ASSERT_EQ(sqlite3_open_v2(Codifica(altra).constData(), &lettore, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_open_v2(Codifica(altra).constData(), &chiuso, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(lettore, "BEGIN; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(chiuso);
    ImpostaPassoProva([&](const char* passo, const QString&) {
        if (std::string_view(passo) == "apertura-di-sqlite") {
            ASSERT_EQ(::rename(Codifica(ditta).constData(), Codifica(via).constData()), 0);
            ASSERT_EQ(::link(Codifica(altra).constData(), Codifica(ditta).constData()), 0);
        } else if (std::string_view(passo) == "sqlite-aperto") {
            ASSERT_EQ(::rename(Codifica(via).constData(), Codifica(ditta).constData()), 0);
        }
    });
    GestoreDb g;
    QString id;
    QString motivo;
    try {
        id = g.ApriDatabase(ditta);
    } catch (const ErroreRun& e) {
        motivo = e.descrizione();
        EXPECT_EQ(e.numero(), NumErroreDb::FileNonApribile);
    }
    ImpostaPassoProva({});
    if (!id.isEmpty()) {
        EXPECT_EQ(VersioneDi(g, id), 2) << "the opening holds another file than the one locked";
        g.ChiudiDatabase(id);
    }
    // The refusal of a descriptor taken again, not of an open.
    EXPECT_TRUE(motivo.contains("il file al suo percorso non è più quello che il programma ha controllato e bloccato"))
        << motivo.toStdString();
    sqlite3_exec(lettore, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(lettore);
}
