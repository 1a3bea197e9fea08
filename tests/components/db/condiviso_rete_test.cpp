// A terminal on a share whose lock another machine took over, a read that
// meets a page half written, a file replaced under an open terminal: two
// mounts of one folder stand for two machines.
#include "components/core/ErroreRun.h"
#include "components/db/AccessoFile.h"
#include "components/db/BloccoTerminale.h"
#include "components/db/GenereFileSystem.h"
#include "components/db/GestoreDb.h"
#include "components/db/Locazione.h"
#include "components/db/SqliteCondiviso.h"
#include "components/db/VerificaDb.h"
#include "support/AltraMacchina.h"
#include "support/MontaggioRete.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QScopeGuard>
#include <csignal>
#include <functional>
#include <cstring>
#include <sched.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void creaDatabase(const QString& file) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode=TRUNCATE; CREATE TABLE Prova(Id INTEGER PRIMARY KEY, Chiave TEXT UNIQUE, "
                           "Testo TEXT);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

struct Righe {
    bool a = false, b = false;
    long righe = 0;
    QString integrita;
};

Righe righeDi(const QString& file) {
    Righe r;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT Chiave FROM Prova", -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW) {
                const QByteArray k(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
                ++r.righe;
                r.a = r.a || k == "A";
                r.b = r.b || k == "B";
            }
        sqlite3_finalize(st);
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            r.integrita = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return r;
}

QString questaMacchina() {
    char nome[256] = {};
    ::gethostname(nome, sizeof nome - 1);
    return QString::fromLocal8Bit(nome);
}

int descrittoriAperti() {
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

// A terminal of another machine, in a child process of its own: `lavoro`
// runs there (it stops itself with SIGSTOP where the test pauses it) and
// what it was told comes back through a pipe. Killed, if still there, when
// the test ends.
class TerminaleAltrove {
public:
    TerminaleAltrove(const QString& dir, const std::function<QByteArray()>& lavoro) {
        if (::pipe(tubo_) != 0) return;
        figlio_ = ::fork();
        if (figlio_ != 0) {
            ::close(tubo_[1]);
            return;
        }
        ::close(tubo_[0]);
        ::alarm(60);
        if (!DiventaAltraMacchina(QFile::encodeName(dir), "ufficio-2-di-prova", "ufficio-2")) ::_exit(2);
        const QByteArray detto = lavoro();
        [[maybe_unused]] const ssize_t n = ::write(tubo_[1], detto.constData(), size_t(detto.size()));
        ::_exit(0);
    }
    ~TerminaleAltrove() {
        if (figlio_ > 0) {
            ::kill(figlio_, SIGKILL);
            ::waitpid(figlio_, nullptr, 0);
        }
        if (tubo_[0] >= 0) ::close(tubo_[0]);
    }
    TerminaleAltrove(const TerminaleAltrove&) = delete;
    TerminaleAltrove& operator=(const TerminaleAltrove&) = delete;
    // Waits for it to stop itself: 0, or its status otherwise.
    int Fermo() const {
        int stato = -1;
        return figlio_ > 0 && ::waitpid(figlio_, &stato, WUNTRACED) == figlio_ && WIFSTOPPED(stato) ? 0 : stato;
    }
    // Resumed, to its end: what it was told; `stato` its end.
    QByteArray Riprendi(int& stato) {
        stato = -1;
        QByteArray detto;
        if (figlio_ <= 0 || ::kill(figlio_, SIGCONT) != 0) return detto;
        char buffer[1024];
        for (ssize_t n; (n = ::read(tubo_[0], buffer, sizeof buffer)) > 0;) detto.append(buffer, n);
        if (::waitpid(figlio_, &stato, 0) == figlio_) figlio_ = -1;
        return detto;
    }

private:
    int tubo_[2] = {-1, -1};
    pid_t figlio_ = -1;
};

// Whether a status from TerminaleAltrove::Fermo says no machine namespace
// could be had.
bool senzaSpazioDiMacchina(int stato) { return stato > 0 && WIFEXITED(stato) && WEXITSTATUS(stato) == 2; }

}  // namespace

// A repair on another machine puts a new file at the company's name while a
// terminal writes it: the terminal is told, and never dies of it.
TEST(SqliteCondiviso, AFileReplacedUnderAnOpenTerminalIsAnErrorNotACrash) {
    ImpostaCondivisioniConLockComuni({});
    QTemporaryDir dir;
    MontaggioRete m(dir.path(), TipoMontaggio::Bindfs, 2);
    SALTA_SENZA_RETE(m);
    creaDatabase(m.Disco() + "/ditta.db");
    int tubo[2];
    ASSERT_EQ(::pipe(tubo), 0);
    const pid_t figlio = ::fork();
    if (figlio == 0) {
        ::close(tubo[0]);
        ::alarm(60);
        // 3: told that the file was replaced; 4: any other error; 5: a
        // descriptor left open after the close; 0: no error.
        int uscita = 0;
        const int aperti = descrittoriAperti();
        try {
            GestoreDb g;
            g.ImpostaAttesaBlocco(200);
            const QString id = g.ApriDatabase(m.Rete(0) + "/ditta.db");
            for (int i = 0; i < 300; ++i) {
                try {
                    g.InTransazione(id, [&] {
                        g.EseguiSql(id, QStringLiteral("INSERT INTO Prova(Chiave, Testo) VALUES ('%1', '%2')")
                                            .arg(i)
                                            .arg(QString(300, QLatin1Char('x'))));
                    });
                } catch (const ErroreRun& e) {
                    if (uscita == 0) uscita = e.descrizione().contains(QStringLiteral("è stato sostituito")) ? 3 : 4;
                }
                if (i == 5) {
                    const char c = 'x';
                    [[maybe_unused]] const ssize_t n = ::write(tubo[1], &c, 1);
                }
            }
            g.ChiudiDatabase(id);
            if (uscita == 3 && descrittoriAperti() != aperti) uscita = 5;
        } catch (const ErroreRun&) {
            uscita = 4;
        }
        ::_exit(uscita);
    }
    ::close(tubo[1]);
    char c = 0;
    ASSERT_EQ(::read(tubo[0], &c, 1), 1);
    // The repair's way: a new file made beside, then renamed over the name.
    creaDatabase(m.Rete(1) + "/nuovo.db");
    ASSERT_EQ(::rename(QFile::encodeName(m.Rete(1) + "/nuovo.db").constData(),
                       QFile::encodeName(m.Rete(1) + "/ditta.db").constData()),
              0);
    int stato = 0;
    ASSERT_EQ(::waitpid(figlio, &stato, 0), figlio);
    ::close(tubo[0]);
    EXPECT_FALSE(WIFSIGNALED(stato)) << "segnale " << WTERMSIG(stato);
    EXPECT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == 3) << stato;
}

// A terminal of another machine is paused in the middle of a transaction
// that has already written to the share, past its lease. Another terminal
// waits for the lock (nobody is asked), takes it over once the lease has
// gone unrenewed for the lease time by the share's clock, rolls back what
// the paused one left and writes under it. Resumed while writing, the
// paused one writes nothing more: its change is told as not saved, naming
// the taker; the taker's row stays, the file is sound and carries no damage
// mark. Paused at the first write, and at a later one.
TEST(SqliteCondiviso, ATerminalPausedPastItsLeaseWritesNothingMore) {
    ImpostaCondivisioniConLockComuni({});
    // Four seconds: short for a test, long enough that this process's own
    // session, renewed every second, does not lapse while a loaded machine
    // keeps its renewals waiting (a second lapsed once under the whole suite).
    ImpostaDurataLocazione([] { return qint64(4000); });
    const auto durata = qScopeGuard([] { ImpostaDurataLocazione({}); });
    for (const int fermataAlla : {1, 6}) {
        SCOPED_TRACE(fermataAlla);
        QTemporaryDir dir;
        MontaggioRete m(dir.path(), MontaggioPredefinito(), 2);
        SALTA_SENZA_RETE(m);
        creaDatabase(m.Disco() + "/ditta.db");
        TerminaleAltrove altrove(dir.path(), [&] {
            QByteArray detto = "salvata";
            try {
                GestoreDb g;
                const QString id = g.ApriDatabase(m.Rete(0) + "/ditta.db");
                // The smallest cache: pages go to the file before the commit.
                g.EseguiSql(id, "PRAGMA cache_size=2");
                int scritture = 0;
                ImpostaPassoProva([&](const char* passo, const QString&) {
                    if (std::strcmp(passo, "prima-della-verifica-del-blocco") == 0 && ++scritture == fermataAlla)
                        ::raise(SIGSTOP);
                });
                try {
                    g.InTransazione(id, [&] {
                        g.EseguiSql(id, QStringLiteral("INSERT INTO Prova(Chiave) VALUES ('A')"));
                        g.EseguiSql(id, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                                        "INSERT INTO Prova(Chiave, Testo) SELECT 'a' || i, printf('%.300c', 'x') FROM n");
                    });
                } catch (const ErroreRun& e) {
                    detto = e.descrizione().toUtf8();
                }
                ImpostaPassoProva({});
                if (scritture < fermataAlla) detto = "non fermato: " + QByteArray::number(scritture);
                g.ChiudiDatabase(id);
            } catch (const ErroreRun& e) {
                detto = "apertura: " + e.descrizione().toUtf8();
            }
            return detto;
        });
        const int fermo = altrove.Fermo();
        if (senzaSpazioDiMacchina(fermo)) GTEST_SKIP() << "nessuno spazio dei nomi di macchina";
        ASSERT_EQ(fermo, 0);

        // This machine: waits for the lock, takes it once the lease lapsed, writes under it.
        GestoreDb g;
        g.ImpostaAttesaBlocco(20000);
        const QString id = g.ApriDatabase(m.Rete(1) + "/ditta.db");
        g.IniziaTransazione(id);
        g.EseguiSql(id, QStringLiteral("INSERT INTO Prova(Chiave) VALUES ('B')"));
        // The paused terminal goes on while this one's transaction is open.
        int stato = -1;
        const QByteArray detto = altrove.Riprendi(stato);
        EXPECT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == 0) << stato;
        g.ConfermaTransazione(id);
        g.ChiudiDatabase(id);

        const QString testo = QString::fromUtf8(detto);
        EXPECT_TRUE(testo.contains(QStringLiteral("è stato tolto a questo terminale dal terminale ") + questaMacchina()))
            << testo.toStdString();
        EXPECT_TRUE(testo.contains(QStringLiteral("la modifica non è stata salvata"))) << testo.toStdString();
        const Righe r = righeDi(m.Disco() + "/ditta.db");
        EXPECT_EQ(r.integrita, "ok");
        EXPECT_TRUE(r.b);
        EXPECT_FALSE(r.a);
        EXPECT_EQ(r.righe, 1);
        EXPECT_FALSE(daVerificare(m.Disco() + "/ditta.db"));
    }
}

// A terminal of another machine, the company open, is paused between two
// transactions past its session's lease; meanwhile a repair here puts a
// new file at the company's name. Resumed, the terminal neither reads nor
// writes through its old descriptors: its next change is told not saved,
// naming its lapsed session, and nothing of it is anywhere.
TEST(SqliteCondiviso, ATerminalWhoseSessionLapsedWritesNothingMore) {
    ImpostaCondivisioniConLockComuni({});
    // Four seconds: short for a test, long enough that this process's own
    // session, renewed every second, does not lapse while a loaded machine
    // keeps its renewals waiting (a second lapsed once under the whole suite).
    ImpostaDurataLocazione([] { return qint64(4000); });
    const auto durata = qScopeGuard([] { ImpostaDurataLocazione({}); });
    QTemporaryDir dir;
    MontaggioRete m(dir.path(), MontaggioPredefinito(), 2);
    SALTA_SENZA_RETE(m);
    creaDatabase(m.Disco() + "/ditta.db");
    TerminaleAltrove altrove(dir.path(), [&] {
        QByteArray detto = "salvata";
        try {
            GestoreDb g;
            const QString id = g.ApriDatabase(m.Rete(0) + "/ditta.db");
            g.EseguiSql(id, QStringLiteral("INSERT INTO Prova(Chiave) VALUES ('A')"));
            ::raise(SIGSTOP);
            try {
                g.EseguiSql(id, QStringLiteral("INSERT INTO Prova(Chiave) VALUES ('B')"));
            } catch (const ErroreRun& e) {
                detto = e.descrizione().toUtf8();
            }
            g.ChiudiDatabase(id);
        } catch (const ErroreRun& e) {
            detto = "apertura: " + e.descrizione().toUtf8();
        }
        return detto;
    });
    const int fermo = altrove.Fermo();
    if (senzaSpazioDiMacchina(fermo)) GTEST_SKIP() << "nessuno spazio dei nomi di macchina";
    ASSERT_EQ(fermo, 0);
    // Past the lease, by the paused terminal's own count.
    ::usleep(4300 * 1000);
    creaDatabase(m.Rete(1) + "/nuovo.db");
    ASSERT_EQ(::rename(QFile::encodeName(m.Rete(1) + "/nuovo.db").constData(),
                       QFile::encodeName(m.Rete(1) + "/ditta.db").constData()),
              0);
    int stato = -1;
    const QByteArray detto = altrove.Riprendi(stato);
    EXPECT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == 0) << stato;
    const QString testo = QString::fromUtf8(detto);
    EXPECT_TRUE(testo.contains(QStringLiteral("La sessione di questo terminale"))) << testo.toStdString();
    EXPECT_TRUE(testo.contains(QStringLiteral("La modifica non è stata salvata"))) << testo.toStdString();
    const Righe r = righeDi(m.Disco() + "/ditta.db");
    EXPECT_EQ(r.integrita, "ok");
    EXPECT_FALSE(r.b);
}

// A page read on a share while another machine was writing it comes torn
// (played here by the layer's reads, torn in half; each tear moves the
// waits' clock on by a second, of a wait of five). A torn header is read
// again. A statement whose read was torn is run again within the wait: a
// read, an insert of its own, the first statement of a transaction, each
// torn for a while, succeed. Torn past the wait, the work fails, but the
// file, judged again on fresh pages, is sound and gets no damage mark; so
// does a read torn once after the transaction wrote (run again, the
// transaction's insert would be lost). A page torn at every read is damage,
// told and marked.
TEST(DanniSuCondivisione, ATornReadIsReadAgainAndMarksNoSoundFile) {
    ImpostaCondivisioniConLockComuni({});
    QTemporaryDir dir;
    MontaggioRete m(dir.path());
    SALTA_SENZA_RETE(m);
    enum class Lavoro { Lettura, Inserimento, InserimentoInTransazione, LetturaDopoScrittura };
    constexpr int kFinoAllaFineAttesa = -1, kSempre = 1000;
    struct Caso {
        const char* nome;
        bool intestazione;  // the header's page torn, or the first other page read
        int strappi;        // how many reads of that page come torn
        Lavoro lavoro;
        const char* detto;  // empty: the work succeeds
        bool segno;
    };
    const Caso casi[] = {
        {"intestazione strappata una volta", true, 1, Lavoro::Lettura, "", false},
        {"pagina strappata una volta, lettura", false, 1, Lavoro::Lettura, "", false},
        {"pagina strappata tre volte, lettura", false, 3, Lavoro::Lettura, "", false},
        {"pagina strappata tre volte, inserimento", false, 3, Lavoro::Inserimento, "", false},
        {"pagina strappata tre volte, inserimento in transazione", false, 3, Lavoro::InserimentoInTransazione, "",
         false},
        {"pagina strappata oltre l'attesa", false, kFinoAllaFineAttesa, Lavoro::Inserimento, "è integro", false},
        {"pagina strappata una volta dopo una scrittura della transazione", false, 1, Lavoro::LetturaDopoScrittura,
         "è integro", false},
        {"pagina sempre strappata", false, kSempre, Lavoro::Lettura, "danneggiato", true},
    };
    auto senzaGancio = qScopeGuard([] {
        ImpostaLetturaProva({});
        ImpostaOrologioAttese({});
    });
    int n = 0;
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.nome);
        const QString nome = QStringLiteral("/ditta%1.db").arg(n++);
        creaDatabase(m.Disco() + nome);
        sqlite3* altro = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(m.Disco() + nome).constData(), &altro), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(altro, "CREATE TABLE Altra(X TEXT); INSERT INTO Altra VALUES ('x')", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
        const auto scriviAltrove = [&](int da) {
            // Another terminal's commit: the next reading here reads again.
            ASSERT_EQ(sqlite3_exec(altro,
                                   QStringLiteral("WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n "
                                                  "WHERE i < %2) INSERT INTO Prova(Chiave, Testo) "
                                                  "SELECT i, printf('%.300c', 'x') FROM n")
                                       .arg(da)
                                       .arg(da + 99)
                                       .toUtf8()
                                       .constData(),
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
        };
        scriviAltrove(0);
        GestoreDb g;
        const QString id = g.ApriDatabase(m.Rete() + nome);
        scriviAltrove(100);
        qint64 ora = 0;
        ImpostaOrologioAttese([&] { return ora; });
        qint64 strappata = -1;
        int strappi = 0;
        bool strappa = caso.lavoro != Lavoro::LetturaDopoScrittura;
        ImpostaLetturaProva([&](char* dati, int quanti, qint64 dove) {
            // Whole pages only: the change counter SQLite reads alone is no page.
            if (!strappa || quanti < 512 || caso.intestazione != (dove == 0)) return;
            if (strappata < 0) strappata = dove;
            if (dove != strappata) return;
            if (caso.strappi == kFinoAllaFineAttesa ? ora > 5000 : strappi >= caso.strappi) return;
            ++strappi;
            ora += 1000;
            std::memset(dati, 0, size_t(quanti / 2));
        });
        const QString inserimento = QStringLiteral("INSERT INTO Prova(Chiave) VALUES ('A')");
        QString detto;
        try {
            switch (caso.lavoro) {
            case Lavoro::Lettura: g.EseguiSql(id, QStringLiteral("SELECT count(*), max(length(Testo)) FROM Prova")); break;
            case Lavoro::Inserimento: g.EseguiSql(id, inserimento); break;
            case Lavoro::InserimentoInTransazione: g.InTransazione(id, [&] { g.EseguiSql(id, inserimento); }); break;
            case Lavoro::LetturaDopoScrittura:
                g.InTransazione(id, [&] {
                    g.EseguiSql(id, inserimento);
                    strappa = true;
                    g.EseguiSql(id, QStringLiteral("SELECT count(*) FROM Altra"));
                });
                break;
            }
        } catch (const ErroreRun& e) {
            detto = e.descrizione();
        }
        ImpostaLetturaProva({});
        ImpostaOrologioAttese({});
        EXPECT_GT(strappi, 0);
        if (*caso.detto) EXPECT_TRUE(detto.contains(QString::fromUtf8(caso.detto))) << detto.toStdString();
        else EXPECT_TRUE(detto.isEmpty()) << detto.toStdString();
        g.ChiudiDatabase(id);
        sqlite3_close(altro);
        EXPECT_EQ(daVerificare(m.Disco() + nome), caso.segno);
        const bool inserito = detto.isEmpty() && caso.lavoro != Lavoro::Lettura;
        EXPECT_EQ(righeDi(m.Disco() + nome).a, inserito);
    }
}
