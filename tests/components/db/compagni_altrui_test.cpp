// A log or rollback journal another member of the office put beside a
// company is applied only when he may write the company himself: otherwise
// the opening stops, naming the file and its maker, and nothing is applied.
// The companions every terminal leaves, those of a member who may write the
// company, are still applied. Each case in an office folder with and
// without the sticky bit; the planted files are made by real SQLite
// processes killed halfway, as a crashed terminal leaves them.
#include "components/core/ErroreRun.h"
#include "components/core/UtentiSistema.h"
#include "components/db/GestoreDb.h"
#include "components/platform/DialoghiScriptati.h"
#include "components/db/AccessoFile.h"
#include "support/AltroUtente.h"
#include "support/DanniDb.h"
#include "support/Fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <csignal>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace AltroUtente;

QByteArray Codifica(const QString& nome) { return QFile::encodeName(nome); }

void Di(const QString& nome, uid_t uid, gid_t gid, mode_t modo) {
    ASSERT_EQ(::chown(Codifica(nome).constData(), uid, gid), 0) << Codifica(nome).constData();
    ASSERT_EQ(::chmod(Codifica(nome).constData(), modo), 0);
}

QByteArray Impronta(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

// A sqlite3 shell on a file, killed when done: a terminal that crashed.
void MuoreDopo(const QString& file, const QString& sql) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("sqlite3"), {file});
    p.write((sql + QStringLiteral("\nSELECT 'fatto';\n")).toUtf8());
    QByteArray letto;
    while (!letto.contains("fatto") && p.waitForReadyRead(30000)) letto += p.readAll();
    ASSERT_TRUE(letto.contains("fatto")) << letto.toStdString();
    p.kill();
    p.waitForFinished();
}

void Esegui(const QString& file, const QString& sql) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {file, sql});
    ASSERT_TRUE(p.waitForFinished());
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

enum class Piantato { Modificato, Vuoto };

// The company's companion as another terminal would leave it: from a copy
// of the company in which every row was changed (NumDec 7), a log holding
// the change, or a hot journal holding the changed pages; or an empty file.
void Pianta(const QString& ditta, const QString& copia, bool wal, Piantato p) {
    const QString compagno = ditta + (wal ? "-wal" : "-journal");
    if (p == Piantato::Vuoto) {
        QFile f(compagno);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        return;
    }
    ASSERT_TRUE(QFile::copy(ditta, copia));
    if (wal) {
        MuoreDopo(copia, "PRAGMA wal_autocheckpoint=0; UPDATE Monete SET NumDec = 7;");
    } else {
        Esegui(copia, "UPDATE Monete SET NumDec = 7;");
        // A cache of a few pages spills the transaction into the file: the
        // journal then holds the changed pages, which a rollback puts back.
        MuoreDopo(copia,
                  "PRAGMA cache_size=2; BEGIN; DELETE FROM Monete; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                  "SELECT i + 1 FROM n WHERE i < 3000) INSERT INTO Monete (Moneta, NumDec) SELECT 'Z' || i, 1 FROM n;");
    }
    ASSERT_TRUE(QFile::exists(copia + (wal ? "-wal" : "-journal")));
    ASSERT_TRUE(QFile::copy(copia + (wal ? "-wal" : "-journal"), compagno));
}

}  // namespace

TEST(CompagniAltrui, OnlyTheCompanionOfSomeoneWhoMayWriteTheCompanyIsApplied) {
    if (!Root()) GTEST_SKIP() << "needs the administrator to act as several users";
    const passwd* nessuno = ::getpwnam("nobody");
    ASSERT_NE(nessuno, nullptr);
    struct Caso {
        const char* nome;
        bool wal;
        Piantato piantato;
        uid_t autore;  // of the companion
        gid_t gruppoDitta;
        mode_t modoDitta;  // the company is A's
        bool applicato;
        // The office folder's (set-group-id), which SQLite gives the companions made in it.
        gid_t gruppoUfficio = kUfficio;
    };
    const gid_t suoGruppo = nessuno->pw_gid;
    const std::vector<Caso> casi = {
        {"B's changed log, a company B may not write", true, Piantato::Modificato, kB, kA, 0644, false},
        {"B's hot journal, a company B may not write", false, Piantato::Modificato, kB, kA, 0644, false},
        {"B's empty log", true, Piantato::Vuoto, kB, kA, 0644, false},
        {"B's empty journal", false, Piantato::Vuoto, kB, kA, 0644, false},
        {"B's log, a company anyone may write", true, Piantato::Modificato, kB, kA, 0666, true},
        {"the log of a member of the office, whose group may write the company", true, Piantato::Modificato,
         nessuno->pw_uid, suoGruppo, 0664, true, suoGruppo},
        // In a sticky office only its maker may remove it: it is emptied instead.
        {"the hot journal of a member of the office, whose group may write the company", false,
         Piantato::Modificato, nessuno->pw_uid, suoGruppo, 0664, true, suoGruppo},
        // Every member of the office's group could have written the journal,
        // and they may not write the company: its maker may, but he is not
        // the only one who could have changed what it would put back.
        {"the hot journal of a user of the company's group, in an office whose group may not write it", false,
         Piantato::Modificato, nessuno->pw_uid, suoGruppo, 0664, false},
        {"the log of a user of the company's group, in an office whose group may not write it", true,
         Piantato::Modificato, nessuno->pw_uid, suoGruppo, 0664, false},
        {"the administrator's log", true, Piantato::Modificato, 0, kA, 0644, true},
    };
    int n = 0;
    for (const mode_t ufficioModo : {mode_t(02775), mode_t(03775)}) {
        for (const Caso& c : casi) {
            SCOPED_TRACE(std::string(c.nome) + (ufficioModo & S_ISVTX ? ", sticky office" : ", office"));
            QTemporaryDir dir;
            ASSERT_EQ(::chmod(Codifica(dir.path()).constData(), 0755), 0);
            const QString ufficio = dir.filePath(QStringLiteral("ufficio%1").arg(n++));
            QDir().mkdir(ufficio);
            const QString ditta = ufficio + "/ditta.db";
            FixtureDb::CreaDatabase(ditta, QStringLiteral("azienda.sql"));
            Esegui(ditta, QStringLiteral("%1 WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                                         "100) INSERT INTO Monete (Moneta, NumDec) SELECT 'M' || i, 2 FROM n;")
                              .arg(c.wal ? "" : "PRAGMA journal_mode=DELETE;"));
            if (HasFatalFailure()) return;
            Pianta(ditta, dir.filePath("copia.db"), c.wal, c.piantato);
            if (HasFatalFailure()) return;
            const QString compagno = ditta + (c.wal ? "-wal" : "-journal");
            // A user's as SQLite leaves it, with the office's group and the
            // company's mode; the administrator's writable by him alone.
            Di(compagno, c.autore, c.gruppoUfficio, c.autore == 0 ? 0644 : 0664);
            Di(ditta, kA, c.gruppoDitta, c.modoDitta);
            Di(ufficio, 0, c.gruppoUfficio, ufficioModo);
            const QByteArray primaDitta = Impronta(ditta);
            const QByteArray primaCompagno = Impronta(compagno);

            const Come a(kA, c.gruppoUfficio);
            GestoreDb g;
            QString id;
            QString messaggio;
            try {
                id = g.ApriDatabase(ditta);
            } catch (const ErroreRun& e) {
                messaggio = e.descrizione();
            }
            if (c.applicato) {
                ASSERT_FALSE(id.isEmpty()) << messaggio.toStdString();
                sqlite3_stmt* st = nullptr;
                ASSERT_EQ(sqlite3_prepare_v2(g.DatabaseDaId(id)->Handle(),
                                             "SELECT count(*) FROM Monete WHERE NumDec = 7", -1, &st, nullptr),
                          SQLITE_OK);
                ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
                EXPECT_EQ(sqlite3_column_int(st, 0), 100);
                sqlite3_finalize(st);
                g.ChiudiDatabase(id);
                continue;
            }
            EXPECT_TRUE(id.isEmpty());
            g.ChiudiDatabase(id);
            EXPECT_TRUE(messaggio.contains("\"" + compagno + "\", messo dall'utente " + NomeUtenteSistema(c.autore)))
                << messaggio.toStdString();
            // Who could have written it and may not write the company: B
            // himself, or the members of the office's group.
            const QString chi = c.autore == kB ? QStringLiteral(", che non può scrivere il database")
                                               : ", che può essere stato scritto da un membro del gruppo " +
                                                     NomeGruppoSistema(c.gruppoUfficio) +
                                                     ", che non può scrivere il database";
            EXPECT_TRUE(messaggio.contains(chi)) << messaggio.toStdString();
            EXPECT_TRUE(messaggio.contains("Nessuna modifica vi è stata applicata")) << messaggio.toStdString();
            EXPECT_EQ(Impronta(ditta), primaDitta);
            EXPECT_EQ(Impronta(compagno), primaCompagno);
        }
    }
}

// While A has the company open, B puts a hot journal beside it, or the office
// folder is swapped for a link to A's private folder, where A's private
// company has a hot journal of its own (a terminal of A's that crashed): A's
// next reading applies neither to the office's company and touches nothing
// in the private folder; B's journal is told as what stands in the way, and
// after the swap the reading goes on in the folder walked to.
TEST(CompagniAltrui, WhatComesBesideAnOpenCompanyIsJudgedToo) {
    if (!Root()) GTEST_SKIP() << "needs the administrator to act as several users";
    struct Caso {
        const char* nome;
        std::function<void(const QString& ufficio, const QString& ditta, const QString& privata)> intanto;
        std::function<QString(const QString& ditta)> atteso;
    };
    const std::vector<Caso> casi = {
        {"B's hot journal",
         [](const QString&, const QString& ditta, const QString& privata) {
             Pianta(ditta, privata + "/copia.db", false, Piantato::Modificato);
             Di(ditta + "-journal", kB, kUfficio, 0664);
         },
         [](const QString& ditta) { return "\"" + ditta + "-journal\", messo dall'utente con numero 60002"; }},
        {"the office folder swapped for a link",
         [](const QString& ufficio, const QString&, const QString& privata) {
             Pianta(privata + "/ditta.db", privata + "/copia.db", false, Piantato::Modificato);
             Di(privata + "/ditta.db-journal", kA, kA, 0600);
             ASSERT_EQ(::rename(Codifica(ufficio).constData(), Codifica(ufficio + "-spostato").constData()), 0);
             ASSERT_EQ(::symlink(Codifica(privata).constData(), Codifica(ufficio).constData()), 0);
             ASSERT_EQ(::lchown(Codifica(ufficio).constData(), kC, kUfficio), 0);
         },
         // The connection works in the folder its opening walked to: it
         // reads the office's company, wherever the swap put it, and
         // nothing of the private folder.
         [](const QString&) { return QString(); }},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        QTemporaryDir dir;
        ASSERT_EQ(::chmod(Codifica(dir.path()).constData(), 0755), 0);
        const QString ufficio = dir.filePath("ufficio");
        const QString privata = dir.filePath("privata");
        QDir().mkdir(ufficio);
        QDir().mkdir(privata);
        const QString ditta = ufficio + "/ditta.db";
        FixtureDb::CreaDatabase(ditta, QStringLiteral("azienda.sql"));
        Esegui(ditta, "PRAGMA journal_mode=DELETE; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                      "WHERE i < 100) INSERT INTO Monete (Moneta, NumDec) SELECT 'M' || i, 2 FROM n;");
        ASSERT_TRUE(QFile::copy(ditta, privata + "/ditta.db"));
        Di(ditta, kA, kA, 0644);
        Di(privata + "/ditta.db", kA, kA, 0600);
        Di(ufficio, 0, kUfficio, 02775);

        GestoreDb g;
        QString id;
        {
            const Come a(kA, kUfficio);
            ASSERT_NO_THROW(id = g.ApriDatabase(ditta));
        }
        c.intanto(ufficio, ditta, privata);
        if (HasFatalFailure()) return;
        Di(privata, kA, kA, 0700);
        // The office's company, wherever the swap put it.
        const QString vera = QFileInfo::exists(ufficio + "-spostato") ? ufficio + "-spostato/ditta.db" : ditta;
        const QByteArray primaDitta = Impronta(vera);
        const QByteArray primaPrivata = Impronta(privata + "/ditta.db");
        const QByteArray primaGiornale = Impronta(privata + "/ditta.db-journal");
        QString messaggio;
        {
            const Come a(kA, kUfficio);
            try {
                g.EseguiSql(id, "SELECT count(*) FROM Monete");
            } catch (const ErroreRun& e) {
                messaggio = e.descrizione();
            }
            g.ChiudiDatabase(id);
        }
        if (c.atteso(ditta).isEmpty()) EXPECT_TRUE(messaggio.isEmpty()) << messaggio.toStdString();
        else EXPECT_TRUE(messaggio.contains(c.atteso(ditta))) << messaggio.toStdString();
        EXPECT_EQ(Impronta(vera), primaDitta);
        EXPECT_EQ(Impronta(privata + "/ditta.db"), primaPrivata);
        EXPECT_EQ(Impronta(privata + "/ditta.db-journal"), primaGiornale);
    }
}

namespace {

DialoghiScriptati& dialoghiRegistrati() {
    static DialoghiScriptati d;
    return d;
}

// Member B's terminal (a user the system lists in the office's group):
// opens the company through the program's layer as a
// real process of B's, commits `fatte` rows, then writes enough rows in one
// transaction to spill pages into the file, says so on `tubo` and waits to
// be killed.
[[noreturn]] void terminaleDiB(const QString& ditta, uid_t b, gid_t ufficio, int fatte, int tubo) {
    ::alarm(60);
    const gid_t gruppi[] = {ufficio};
    if (::setgroups(1, gruppi) != 0 || ::setresgid(ufficio, ufficio, ufficio) != 0 || ::setresuid(b, b, b) != 0)
        ::_exit(2);
    try {
        GestoreDb g;
        const QString id = g.ApriDatabase(ditta);
        for (int i = 0; i < fatte; ++i)
            g.EseguiSql(id, QStringLiteral("INSERT INTO Monete (Moneta, NumDec) VALUES ('B%1', 2)").arg(i));
        g.EseguiSql(id, "PRAGMA cache_size=2");
        g.InTransazione(id, [&] {
            g.EseguiSql(id, "DELETE FROM Monete");
            g.EseguiSql(id, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                            "INSERT INTO Monete (Moneta, NumDec) SELECT 'Z' || i, 1 FROM n");
            [[maybe_unused]] const ssize_t n = ::write(tubo, "x", 1);
            ::pause();
        });
    } catch (const ErroreRun&) {
    }
    ::_exit(3);
}

}  // namespace

// In a sticky office only a journal's maker may remove it: a member's
// terminal killed mid-transaction leaves a hot journal the next member must
// finish without removing. He opens the company, finds it as after the last
// commit, whole, the journal emptied and left, and is told whose change was
// undone.
TEST(CompagniAltrui, AMembersTerminalKilledMidTransactionInAStickyOfficeIsFinishedByTheNext) {
    if (!Root()) GTEST_SKIP() << "needs the administrator to act as several users";
    // The office's group is the one the system lists "nobody" in: B.
    const passwd* nessuno = ::getpwnam("nobody");
    ASSERT_NE(nessuno, nullptr);
    const uid_t membroB = nessuno->pw_uid;
    const gid_t gruppoUfficio = nessuno->pw_gid;
    ImpostaDialoghiPredefiniti([]() -> ServizioDialoghi& { return dialoghiRegistrati(); });
    dialoghiRegistrati().mostrati.clear();
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(Codifica(dir.path()).constData(), 0755), 0);
    const QString ufficio = dir.filePath("ufficio");
    QDir().mkdir(ufficio);
    const QString ditta = ufficio + "/ditta.db";
    FixtureDb::CreaDatabase(ditta, QStringLiteral("azienda.sql"));
    Esegui(ditta, "PRAGMA journal_mode=DELETE; DELETE FROM Monete;");
    if (HasFatalFailure()) return;
    Di(ditta, kA, gruppoUfficio, 0660);
    Di(ufficio, 0, gruppoUfficio, 03775);

    int tubo[2];
    ASSERT_EQ(::pipe(tubo), 0);
    const pid_t b = ::fork();
    if (b == 0) terminaleDiB(ditta, membroB, gruppoUfficio, 40, tubo[1]);
    ::close(tubo[1]);
    char x = 0;
    const bool aMeta = ::read(tubo[0], &x, 1) == 1;
    ::kill(b, SIGKILL);
    int stato = 0;
    ::waitpid(b, &stato, 0);
    ::close(tubo[0]);
    ASSERT_TRUE(aMeta) << "il terminale di B si è fermato prima: " << stato;
    struct stat giornale {};
    ASSERT_EQ(::stat(Codifica(ditta + "-journal").constData(), &giornale), 0);
    ASSERT_GT(giornale.st_size, 0);
    EXPECT_EQ(giornale.st_uid, membroB);

    {
        const Come a(kA, gruppoUfficio);
        GestoreDb g;
        QString id;
        try {
            id = g.ApriDatabase(ditta);
        } catch (const ErroreRun& e) {
            FAIL() << e.descrizione().toStdString();
        }
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(g.DatabaseDaId(id)->Handle(),
                                     "SELECT count(*), sum(Moneta LIKE 'B%') FROM Monete", -1, &st, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(st, 0), 40);
        EXPECT_EQ(sqlite3_column_int(st, 1), 40);
        sqlite3_finalize(st);
        // A's own writes go on.
        g.EseguiSql(id, "INSERT INTO Monete (Moneta, NumDec) VALUES ('A1', 2)");
        g.ChiudiDatabase(id);
    }
    ImpostaDialoghiPredefiniti(nullptr);
    ASSERT_EQ(::stat(Codifica(ditta + "-journal").constData(), &giornale), 0);
    EXPECT_EQ(giornale.st_size, 0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(Codifica(ditta).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
    sqlite3_finalize(st);
    sqlite3_close(db);
    const QStringList testi = dialoghiRegistrati().testi();
    ASSERT_EQ(testi.size(), 1) << testi.join('\n').toStdString();
    EXPECT_TRUE(testi.first().contains(QStringLiteral("\"%1\" aveva una modifica lasciata a metà").arg(ditta)))
        << testi.first().toStdString();
    EXPECT_TRUE(testi.first().contains(QStringLiteral("dell'utente %1,").arg(QString::fromLocal8Bit(nessuno->pw_name))))
        << testi.first().toStdString();
}

namespace {

// A member's own sqlite3 shell on the company, as the user `utente` with the
// office's group alone, holding a read transaction (and so its shared memory
// live, which a later connection then takes as it stands) until destroyed.
class Tenitore {
public:
    Tenitore(const QString& ditta, uid_t utente, gid_t gruppo) {
        p_.setProcessChannelMode(QProcess::MergedChannels);
        p_.setChildProcessModifier([utente, gruppo] {
            const gid_t gruppi[] = {gruppo};
            if (::setgroups(1, gruppi) != 0 || ::setresgid(gruppo, gruppo, gruppo) != 0 ||
                ::setresuid(utente, utente, utente) != 0)
                ::_exit(2);
            ::umask(002);
        });
        p_.start(QStringLiteral("sqlite3"), {ditta});
        p_.write("BEGIN; SELECT count(*) FROM Monete; SELECT 'fatto';\n");
        while (!letto_.contains("fatto") && p_.waitForReadyRead(30000)) letto_ += p_.readAll();
    }
    ~Tenitore() {
        p_.kill();
        p_.waitForFinished();
    }
    bool Pronto() const { return letto_.contains("fatto"); }
    const QByteArray& Letto() const { return letto_; }

private:
    QProcess p_;
    QByteArray letto_;
};

int Contati(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return -1;
    const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    return n;
}

}  // namespace

// A's last commit is still in the company's log when a member's SQLite
// process opens the company and keeps its shared memory live: a later
// connection takes that index as it stands. A member who may not write the
// company could have made it say anything (an older end of the log rolls A's
// commit back for good), so it is used only where everyone who could have
// written it may write the company; otherwise the opening stops naming its
// maker, and once he has gone A's commit is all there.
TEST(CompagniAltrui, ALiveSharedMemoryIsUsedOnlyWhereEveryoneWhoCouldHaveWrittenItMayWriteTheCompany) {
    if (!Root()) GTEST_SKIP() << "needs the administrator to act as several users";
    const passwd* nessuno = ::getpwnam("nobody");
    ASSERT_NE(nessuno, nullptr);
    struct Caso {
        const char* nome;
        uid_t tenitore;
        gid_t gruppo;      // the office's and the company's
        mode_t modoDitta;  // the company is A's
        mode_t modoMemoria;  // what the holder makes of his shared memory (0: as SQLite made it)
        QString perche;    // the refusal's reason; empty for one applied
    };
    const std::vector<Caso> casi = {
        {"B's, as his SQLite made it", kB, kUfficio, 0644, 0, QStringLiteral("che questo utente non può scrivere")},
        {"B's, writable by the office's group", kB, kUfficio, 0644, 0664,
         QStringLiteral("che non può scrivere il database")},
        {"B's, writable by anyone", kB, kUfficio, 0644, 0666,
         QStringLiteral("che può essere stato scritto da un utente qualsiasi, che non può scrivere il database")},
        {"a member's who may write the company", nessuno->pw_uid, nessuno->pw_gid, 0664, 0, QString()},
    };
    int n = 0;
    for (const mode_t ufficioModo : {mode_t(02775), mode_t(03775)}) {
        for (const Caso& c : casi) {
            SCOPED_TRACE(std::string(c.nome) + (ufficioModo & S_ISVTX ? ", sticky office" : ", office"));
            QTemporaryDir dir;
            ASSERT_EQ(::chmod(Codifica(dir.path()).constData(), 0755), 0);
            const QString ufficio = dir.filePath(QStringLiteral("ufficio%1").arg(n++));
            QDir().mkdir(ufficio);
            const QString ditta = ufficio + "/ditta.db";
            FixtureDb::CreaDatabase(ditta, QStringLiteral("azienda.sql"));
            Esegui(ditta, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
                          "INSERT INTO Monete (Moneta, NumDec) SELECT 'M' || i, 2 FROM n;");
            if (HasFatalFailure()) return;
            // A's commit, left in the log by a terminal of A's that ended.
            MuoreDopo(ditta, "PRAGMA wal_autocheckpoint=0; UPDATE Monete SET NumDec = 7;");
            if (HasFatalFailure()) return;
            ASSERT_TRUE(QFile::remove(ditta + "-shm"));
            Di(ditta + "-wal", kA, c.gruppo, c.modoDitta);
            Di(ditta, kA, c.gruppo, c.modoDitta);
            Di(ufficio, 0, c.gruppo, ufficioModo);

            QString messaggio;
            int cambiate = -1;
            QByteArray primaDitta;
            QByteArray primaLog;
            {
                const Tenitore tenitore(ditta, c.tenitore, c.gruppo);
                ASSERT_TRUE(tenitore.Pronto()) << tenitore.Letto().toStdString();
                struct stat memoria {};
                ASSERT_EQ(::stat(Codifica(ditta + "-shm").constData(), &memoria), 0);
                ASSERT_EQ(memoria.st_uid, c.tenitore);
                if (c.modoMemoria) ASSERT_EQ(::chmod(Codifica(ditta + "-shm").constData(), c.modoMemoria), 0);
                primaDitta = Impronta(ditta);
                primaLog = Impronta(ditta + "-wal");

                const Come a(kA, c.gruppo);
                GestoreDb g;
                QString id;
                try {
                    id = g.ApriDatabase(ditta);
                    cambiate = Contati(g.DatabaseDaId(id)->Handle(), "SELECT count(*) FROM Monete WHERE NumDec = 7");
                    g.EseguiSql(id, "INSERT INTO Monete (Moneta, NumDec) VALUES ('A1', 2)");
                } catch (const ErroreRun& e) {
                    messaggio = e.descrizione();
                }
                g.ChiudiDatabase(id);
            }
            if (c.perche.isEmpty()) {
                EXPECT_TRUE(messaggio.isEmpty()) << messaggio.toStdString();
                EXPECT_EQ(cambiate, 100);
                continue;
            }
            EXPECT_EQ(cambiate, -1);
            EXPECT_TRUE(messaggio.contains("\"" + ditta + "-shm\", messo dall'utente " + NomeUtenteSistema(c.tenitore) +
                                           ", " + c.perche))
                << messaggio.toStdString();
            EXPECT_EQ(Impronta(ditta), primaDitta);
            EXPECT_EQ(Impronta(ditta + "-wal"), primaLog);
            // Once the holder has gone and his file is removed, A's commit is whole.
            ASSERT_TRUE(QFile::remove(ditta + "-shm"));
            const Come a(kA, c.gruppo);
            GestoreDb g;
            QString id;
            ASSERT_NO_THROW(id = g.ApriDatabase(ditta));
            EXPECT_EQ(Contati(g.DatabaseDaId(id)->Handle(), "SELECT count(*) FROM Monete WHERE NumDec = 7"), 100);
            g.ChiudiDatabase(id);
        }
    }
}

namespace {

bool Setfacl(const QString& voci, const QString& file) {
    QProcess p;
    p.start(QStringLiteral("setfacl"), {QStringLiteral("-m"), voci, file});
    return p.waitForFinished() && p.exitCode() == 0;
}

}  // namespace

// An office whose folder and company an access list lets named members
// write: a member's terminal killed mid-transaction leaves its log and
// shared memory, or its hot journal, made as his, in his own group. The
// company's owner, or another member, opens it next and finds the member's
// commits, and not his half transaction, and writes on.
TEST(CompagniAltrui, AMembersCompanionInAnOfficeOfAccessListsIsAppliedByTheNextWriter) {
    if (!Root()) GTEST_SKIP() << "needs the administrator to act as several users";
    struct Caso {
        const char* nome;
        bool wal;
        uid_t lettore;
        mode_t modoDitta;  // the owner's and his group's bits, before the list
    };
    const std::vector<Caso> casi = {
        {"the log, opened by the owner", true, kA, 0600},
        {"the log, the owner's group a writer too, opened by another member", true, kC, 0660},
        {"the hot journal, the owner's group a writer too, opened by the owner", false, kA, 0660},
        {"the hot journal, opened by another member", false, kC, 0600},
    };
    ImpostaDialoghiPredefiniti([]() -> ServizioDialoghi& { return dialoghiRegistrati(); });
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        QTemporaryDir dir;
        ASSERT_EQ(::chmod(Codifica(dir.path()).constData(), 0755), 0);
        const QString ufficio = dir.filePath("ufficio");
        QDir().mkdir(ufficio);
        const QString ditta = ufficio + "/ditta.db";
        FixtureDb::CreaDatabase(ditta, QStringLiteral("azienda.sql"));
        Esegui(ditta, c.wal ? "DELETE FROM Monete;" : "PRAGMA journal_mode=DELETE; DELETE FROM Monete;");
        if (HasFatalFailure()) return;
        Di(ditta, kA, kA, c.modoDitta);
        Di(ufficio, kA, kA, 0700);
        ASSERT_TRUE(Setfacl(QStringLiteral("u:%1:rw,u:%2:rw").arg(kB).arg(kC), ditta));
        ASSERT_TRUE(Setfacl(QStringLiteral("u:%1:rwx,u:%2:rwx").arg(kB).arg(kC), ufficio));

        int tubo[2];
        ASSERT_EQ(::pipe(tubo), 0);
        const pid_t b = ::fork();
        if (b == 0) terminaleDiB(ditta, kB, kB, 40, tubo[1]);
        ::close(tubo[1]);
        char x = 0;
        const bool aMeta = ::read(tubo[0], &x, 1) == 1;
        ::kill(b, SIGKILL);
        int stato = 0;
        ::waitpid(b, &stato, 0);
        ::close(tubo[0]);
        ASSERT_TRUE(aMeta) << "il terminale di B si è fermato prima: " << stato;
        struct stat lasciato {};
        ASSERT_EQ(::stat(Codifica(ditta + (c.wal ? "-wal" : "-journal")).constData(), &lasciato), 0);
        ASSERT_GT(lasciato.st_size, 0);
        ASSERT_EQ(lasciato.st_uid, kB);

        dialoghiRegistrati().mostrati.clear();
        const Come lettore(c.lettore, c.lettore);
        GestoreDb g;
        QString id;
        try {
            id = g.ApriDatabase(ditta);
        } catch (const ErroreRun& e) {
            ADD_FAILURE() << e.descrizione().toStdString();
            continue;
        }
        EXPECT_EQ(Contati(g.DatabaseDaId(id)->Handle(), "SELECT count(*) FROM Monete"), 40);
        EXPECT_EQ(Contati(g.DatabaseDaId(id)->Handle(), "SELECT count(*) FROM Monete WHERE Moneta LIKE 'B%'"), 40);
        EXPECT_NO_THROW(g.EseguiSql(id, "INSERT INTO Monete (Moneta, NumDec) VALUES ('A1', 2)"));
        g.ChiudiDatabase(id);
    }
    ImpostaDialoghiPredefiniti(nullptr);
}

// Another terminal's last connection removes the company's log as this one
// opens it (it checkpointed, then removed the name): what is judged is the
// file this terminal's SQLite was given, which it then applies, never a name
// looked up again and found gone.
TEST(CompagniAltrui, ALogRemovedByAnotherTerminalAsItIsOpenedIsJudgedByWhatWasOpened) {
    QTemporaryDir dir;
    const QString ditta = dir.filePath("ditta.db");
    FixtureDb::CreaDatabase(ditta, QStringLiteral("azienda.sql"));
    MuoreDopo(ditta, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; INSERT INTO Monete (Moneta, NumDec) "
                     "VALUES ('NEL', 3);");
    if (HasFatalFailure()) return;
    ASSERT_GT(QFileInfo(ditta + "-wal").size(), 0);
    bool tolto = false;
    ImpostaPassoProva([&](const char* passo, const QString& nome) {
        if (std::strcmp(passo, "compagno-aperto") != 0 || !nome.endsWith("-wal") || tolto) return;
        tolto = ::unlink(Codifica(ditta + "-wal").constData()) == 0;
    });
    QString messaggio;
    try {
        GestoreDb g;
        const QString id = g.ApriDatabase(ditta);
        g.EseguiSql(id, "SELECT count(*) FROM Monete");
        g.ChiudiDatabase(id);
    } catch (const ErroreRun& e) {
        messaggio = e.descrizione();
    }
    ImpostaPassoProva({});
    EXPECT_TRUE(tolto);
    EXPECT_TRUE(messaggio.isEmpty()) << messaggio.toStdString();
    // The log it was given is what its closing wrote into the file.
    EXPECT_EQ(DanniDb::Valori(ditta, "SELECT NumDec FROM Monete WHERE Moneta = 'NEL'"), QStringList{"3"});
}
