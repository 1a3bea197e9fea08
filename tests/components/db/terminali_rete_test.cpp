// Several terminals on one share: two mounts of one folder stand for two
// machines, whose byte locks never meet. The lock every machine sees
// (BloccoTerminale) and SQLite's layer for shares (SqliteCondiviso) must keep
// every row a terminal was told was written.
#include "components/core/ErroreRun.h"
#include "components/core/UtentiSistema.h"
#include "components/db/AccessoFile.h"
#include "components/db/BloccoTerminale.h"
#include "components/db/CartellaTenuta.h"
#include "components/db/GenereFileSystem.h"
#include "components/db/GestoreDb.h"
#include "components/db/Locazione.h"
#include "components/db/SessioniDb.h"
#include "components/db/SqliteCondiviso.h"
#include "components/db/VerificaDb.h"
#include "components/platform/DialoghiScriptati.h"
#include "support/AltraMacchina.h"
#include "support/MontaggioRete.h"
#include "support/RegistroLog.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A company as the program makes them: write-ahead-log mode.
void creaDatabase(const QString& file) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode=WAL; CREATE TABLE Prova(Id INTEGER PRIMARY KEY, Chiave TEXT UNIQUE, "
                           "Testo TEXT);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

struct Conteggio {
    long righe = -1;
    QString integrita;
};

Conteggio conta(const QString& file) {
    Conteggio c;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM Prova", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            c.righe = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            c.integrita = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return c;
}

// A terminal: opens the company through the layer and inserts `righe` rows,
// one transaction each; writes on `uscita` how many were committed. On a
// machine of its own, a clone of one image (one machine id, a boot of its
// own), where `identita` names a folder for its identity's files; exits
// with 2 where it cannot be made.
[[noreturn]] void terminale(const QString& file, int numero, int righe, int uscita, const QString& identita) {
    ::alarm(60);
    if (!identita.isEmpty() &&
        !DiventaAltraMacchina(QFile::encodeName(identita), "0123456789abcdef0123456789abcdef",
                              numero == 0 ? "ufficio-a" : "ufficio-b"))
        ::_exit(2);
    int fatte = 0;
    try {
        GestoreDb g;
        const QString id = g.ApriDatabase(file);
        for (int i = 0; i < righe; ++i) {
            try {
                g.InTransazione(id, [&] {
                    g.EseguiSql(id, QStringLiteral("INSERT INTO Prova(Chiave, Testo) VALUES ('%1-%2', '%3')")
                                        .arg(numero)
                                        .arg(i)
                                        .arg(QString(200, QLatin1Char('x'))));
                });
                ++fatte;
            } catch (const ErroreRun&) {
                // Told as not written: it need not be in the file.
            }
        }
        g.ChiudiDatabase(id);
    } catch (const ErroreRun&) {
    }
    [[maybe_unused]] const ssize_t n = ::write(uscita, &fatte, sizeof fatte);
    ::_exit(0);
}

struct Esito {
    int fatte = 0;
    Conteggio nelFile;
    bool senzaMacchine = false;  // no namespace for the clones here
};

// Two terminals at once, one through each path; `righe` rows each.
Esito dueTerminali(const QString& primo, const QString& secondo, const QString& controllo, int righe,
                   const QString& identita = {}) {
    int tubo[2];
    EXPECT_EQ(::pipe(tubo), 0);
    pid_t figli[2];
    const QString percorsi[2] = {primo, secondo};
    for (int t = 0; t < 2; ++t) {
        figli[t] = ::fork();
        if (figli[t] == 0) {
            ::close(tubo[0]);
            terminale(percorsi[t], t, righe, tubo[1], identita);
        }
    }
    ::close(tubo[1]);
    Esito e;
    for (int t = 0; t < 2; ++t) {
        int stato = 0;
        ::waitpid(figli[t], &stato, 0);
        if (WIFEXITED(stato) && WEXITSTATUS(stato) == 2) e.senzaMacchine = true;
        else EXPECT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == 0) << "terminale " << t << " fermato: " << stato;
    }
    int n = 0;
    while (::read(tubo[0], &n, sizeof n) == sizeof n) e.fatte += n;
    ::close(tubo[0]);
    e.nelFile = conta(controllo);
    return e;
}

enum class Posto { DiscoLocale, Bindfs, Sshfs };

struct Caso {
    const char* nome;
    Posto posto;
};

class DueMacchine : public ::testing::TestWithParam<Caso> {};

// Every row a terminal was told was written is in the file, and the file
// is whole, over ten runs; with the lock taken out, the two mounts lose
// rows or damage the file within these runs. The two terminals are two
// clones of one machine's image: one machine id, each its own boot. With
// a short lease, renewed many times over the runs.
TEST_P(DueMacchine, EveryRowReportedWrittenIsInTheFile) {
    ImpostaCondivisioniConLockComuni({});
    ImpostaDurataLocazione([] { return qint64(1000); });
    const auto durata = qScopeGuard([] { ImpostaDurataLocazione({}); });
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::unique_ptr<MontaggioRete> m;
    QString a = dir.path(), b = dir.path(), disco = dir.path();
    if (GetParam().posto != Posto::DiscoLocale) {
        m = std::make_unique<MontaggioRete>(
            dir.path(), GetParam().posto == Posto::Sshfs ? TipoMontaggio::Sshfs : TipoMontaggio::Bindfs, 2);
        SALTA_SENZA_RETE(*m);
        a = m->Rete(0);
        b = m->Rete(1);
        disco = m->Disco();
    }
    constexpr int kGiri = 10, kRighe = 10;
    for (int giro = 0; giro < kGiri; ++giro) {
        const QString nome = QStringLiteral("/ditta%1.db").arg(giro);
        creaDatabase(disco + nome);
        const Esito e = dueTerminali(a + nome, b + nome, disco + nome, kRighe, dir.path());
        if (e.senzaMacchine) GTEST_SKIP() << "nessuno spazio dei nomi per i cloni";
        EXPECT_EQ(e.nelFile.integrita, "ok") << "giro " << giro;
        EXPECT_EQ(e.nelFile.righe, e.fatte) << "giro " << giro << ": righe dette scritte " << e.fatte;
        EXPECT_GT(e.fatte, 0) << "giro " << giro;
    }
}

INSTANTIATE_TEST_SUITE_P(Condivisioni, DueMacchine,
                         ::testing::Values(Caso{"DiscoLocale", Posto::DiscoLocale}, Caso{"Bindfs", Posto::Bindfs},
                                           Caso{"Sshfs", Posto::Sshfs}),
                         [](const ::testing::TestParamInfo<Caso>& i) { return std::string(i.param.nome); });

int cartella(const QString& percorso) {
    return ::open(QFile::encodeName(percorso).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// A file's stamp put `secondi` back: a lease that many seconds unrenewed.
void invecchia(const QString& file, int secondi) {
    const struct timespec tempi[2] = {{::time(nullptr) - secondi, 0}, {::time(nullptr) - secondi, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), tempi, AT_SYMLINK_NOFOLLOW), 0);
}

// A lock folder as another machine's terminal leaves it, last renewed
// `secondi` ago.
void bloccoDiAltraMacchina(const QString& dir, const QByteArray& nome, const QByteArray& gettone, int secondi = 0) {
    ASSERT_TRUE(QDir().mkpath(dir + QLatin1Char('/') + QString::fromUtf8(nome)));
    const QString file =
        dir + QLatin1Char('/') + QString::fromUtf8(nome) + QStringLiteral("/terminale-") + QString::fromUtf8(gettone);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ufficio-2\nmario\n4242\n2024-03-01T09:15:00.000\n" + gettone + "\n");
    f.close();
    invecchia(file, secondi);
}

TEST(BloccoTerminale, OneHolderAtATimeAndItSaysWhoseAndSinceWhen) {
    QTemporaryDir dir;
    const int c = cartella(dir.path());
    BloccoTerminale::Esito esito;
    BloccoTerminale primo = BloccoTerminale::Prova(c, "ditta.db-terminale", esito);
    ASSERT_EQ(esito, BloccoTerminale::Esito::Preso);
    // Another process (a terminal of this machine that lives) is refused and told who holds it.
    int tubo[2];
    ASSERT_EQ(::pipe(tubo), 0);
    const pid_t figlio = ::fork();
    if (figlio == 0) {
        BloccoTerminale::Esito e;
        TitolareBlocco chi;
        const BloccoTerminale b = BloccoTerminale::Prova(c, "ditta.db-terminale", e, &chi);
        const QByteArray r = QByteArray::number(int(e)) + '|' + MessaggioInUso("L'azienda", chi).toUtf8();
        [[maybe_unused]] const ssize_t n = ::write(tubo[1], r.constData(), size_t(r.size()));
        ::_exit(0);
    }
    ::close(tubo[1]);
    ::waitpid(figlio, nullptr, 0);
    char buf[512] = {};
    [[maybe_unused]] const ssize_t n = ::read(tubo[0], buf, sizeof buf - 1);
    ::close(tubo[0]);
    const QString risposta = QString::fromUtf8(buf);
    EXPECT_TRUE(risposta.startsWith(QString::number(int(BloccoTerminale::Esito::Occupato)) + '|')) << risposta.toStdString();
    const TitolareBlocco& mio = primo.Mio();
    EXPECT_TRUE(risposta.contains(QStringLiteral("L'azienda è in uso dal terminale %1 dell'utente %2 dalle %3")
                                      .arg(mio.macchina, mio.utente, mio.dalle.toString("HH:mm"))))
        << risposta.toStdString();
    primo.Rilascia();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("ditta.db-terminale")));
    BloccoTerminale dopo = BloccoTerminale::Prova(c, "ditta.db-terminale", esito);
    EXPECT_EQ(esito, BloccoTerminale::Esito::Preso);
    ::close(c);
}

// A holder killed with kill -9 leaves its lock: the next terminal of the
// same machine takes it over at once.
TEST(BloccoTerminale, TheLockOfAKilledProcessOfThisMachineIsTakenOver) {
    QTemporaryDir dir;
    const int c = cartella(dir.path());
    int tubo[2];
    ASSERT_EQ(::pipe(tubo), 0);
    const pid_t figlio = ::fork();
    if (figlio == 0) {
        BloccoTerminale::Esito e;
        BloccoTerminale b = BloccoTerminale::Prova(c, "ditta.db-terminale", e);
        [[maybe_unused]] const ssize_t n = ::write(tubo[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char x;
    ASSERT_EQ(::read(tubo[0], &x, 1), 1);
    BloccoTerminale::Esito esito;
    TitolareBlocco chi;
    BloccoTerminale::Prova(c, "ditta.db-terminale", esito, &chi);
    EXPECT_EQ(esito, BloccoTerminale::Esito::Occupato);
    EXPECT_EQ(chi.processo, figlio);
    ::kill(figlio, SIGKILL);
    ::waitpid(figlio, nullptr, 0);
    const BloccoTerminale b = BloccoTerminale::Prova(c, "ditta.db-terminale", esito, &chi);
    EXPECT_EQ(esito, BloccoTerminale::Esito::Preso);
    EXPECT_EQ(b.Mio().processo, ::getpid());
    ::close(tubo[0]);
    ::close(tubo[1]);
    ::close(c);
}

// Another machine's lock is never taken over while its lease is renewed,
// and nobody is asked; once its stamp has gone unrenewed for the lease time
// by the share's clock it is taken over at the next try.
TEST(BloccoTerminale, AnotherMachinesLockIsTakenOnlyOnceItsLeaseLapsed) {
    const struct Caso {
        const char* nome;
        int secondi;  // since its last renewal
        bool preso;
    } casi[] = {
        {"rinnovato ora", 0, false},
        {"rinnovato entro la locazione", int(DurataLocazioneMs() / 1000) - 5, false},
        {"non rinnovato da un'ora", 3600, true},
    };
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.nome);
        QTemporaryDir dir;
        const int c = cartella(dir.path());
        bloccoDiAltraMacchina(dir.path(), "ditta.db-terminale", "00aa11bb22cc33dd", caso.secondi);
        BloccoTerminale::Esito esito;
        TitolareBlocco chi;
        const BloccoTerminale b =
            BloccoTerminale::Attendi(c, "ditta.db-terminale", 20, QStringLiteral("l'azienda \"ditta\""), esito, &chi);
        EXPECT_EQ(esito == BloccoTerminale::Esito::Preso, caso.preso);
        if (caso.preso) {
            EXPECT_EQ(b.Mio().processo, ::getpid());
            EXPECT_EQ(BloccoTerminale::Titolare(c, "ditta.db-terminale").gettone, b.Mio().gettone);
        } else {
            EXPECT_EQ(MessaggioInUso(QStringLiteral("l'azienda \"ditta\""), chi),
                      QStringLiteral("L'azienda \"ditta\" è in uso dal terminale ufficio-2 dell'utente %1 "
                                     "dalle 09:15 del 01/03/2024 (processo 4242)")
                          .arg(NomeUtenteSistema(::geteuid())));  // the file's owner, not its text
        }
        ::close(c);
    }
}

// Across machines nothing but the lease says a holder is gone: a process
// number free here, in a lock of another boot (another machine, or a clone
// of this one with its machine id), of the same host name, or of an older
// version, does not make it dead. Of this boot and process namespace the
// kernel says: a process gone, or a number another process has now, is
// dead; the holder's own process lives.
TEST(BloccoTerminale, ADeadHolderIsJudgedOnlyByTheKernelOfItsOwnBoot) {
    const TitolareBlocco qui = TitolareBlocco::Questo();
    const pid_t libero = ::fork();
    if (libero == 0) ::_exit(0);
    ::waitpid(libero, nullptr, 0);
    const QByteArray padre = QByteArray::number(::getppid());
    const QByteArray stessoAvvio = "\n" + qui.avvio + '\n' + qui.spazioProcessi;
    struct Caso {
        const char* nome;
        QByteArray processo;
        QByteArray identita;  // the lines after the token
        bool preso;
    };
    const Caso casi[] = {
        {"altro avvio (un clone, o questa macchina riavviata)", QByteArray::number(libero),
         "\n00000000-0000-0000-0000-000000000000\n" + qui.spazioProcessi + "\n0\n30000", false},
        {"versione precedente", QByteArray::number(libero), "", false},
        {"processo terminato di questo avvio", QByteArray::number(libero), stessoAvvio + "\n0\n30000", true},
        {"numero ripreso da un altro processo", padre, stessoAvvio + "\n1\n30000", true},
        {"processo vivo di questo avvio", QByteArray::number(::getpid()),
         stessoAvvio + '\n' + QByteArray::number(qui.inizio) + "\n30000", false},
    };
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.nome);
        QTemporaryDir dir;
        ASSERT_TRUE(QDir().mkpath(dir.filePath("ditta.db-terminale")));
        QFile f(dir.filePath("ditta.db-terminale/terminale-00aa11bb22cc33dd"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(qui.macchina.toUtf8() + "\nmario\n" + caso.processo + "\n2024-03-01T09:15:00.000\n" +
                "00aa11bb22cc33dd\n" + caso.identita + '\n');
        f.close();
        const int c = cartella(dir.path());
        BloccoTerminale::Esito esito;
        const BloccoTerminale b = BloccoTerminale::Attendi(c, "ditta.db-terminale", 20, QStringLiteral("l'azienda"), esito);
        EXPECT_EQ(esito == BloccoTerminale::Esito::Preso, caso.preso);
        ::close(c);
    }
}

// Through the database layer: a company whose lock another machine holds and
// renews is waited for, then refused naming the holder; once the lease
// lapsed it opens, nobody asked.
TEST(BloccoTerminale, TheDatabaseLayerWaitsThenNamesTheHolder) {
    ImpostaCondivisioniConLockComuni({});
    QTemporaryDir dir;
    MontaggioRete m(dir.path());
    SALTA_SENZA_RETE(m);
    creaDatabase(m.Disco() + "/ditta.db");
    bloccoDiAltraMacchina(m.Disco(), "ditta.db-terminale", "0123456789abcdef");
    GestoreDb g;
    g.ImpostaAttesaBlocco(50);
    try {
        g.ApriDatabase(m.Rete() + "/ditta.db");
        ADD_FAILURE() << "aperto";
    } catch (const ErroreRun& e) {
        EXPECT_EQ(e.numero(), NumErroreDb::DatabaseBloccato);
        EXPECT_TRUE(e.descrizione().contains(QStringLiteral("è in uso dal terminale ufficio-2 dell'utente %1 dalle 09:15")
                                                 .arg(NomeUtenteSistema(::geteuid()))))
            << e.descrizione().toStdString();
        // Told as held, not as a file of the log's mode (which it is, but the lock is the cause).
        EXPECT_FALSE(e.descrizione().contains("WAL")) << e.descrizione().toStdString();
    }
    invecchia(m.Disco() + "/ditta.db-terminale/terminale-0123456789abcdef", 3600);
    const QString id = g.ApriDatabase(m.Rete() + "/ditta.db");
    g.EseguiSql(id, "INSERT INTO Prova(Chiave) VALUES ('a')");
    EXPECT_EQ(sqlite3_exec(g.DatabaseDaId(id)->Handle(), "PRAGMA journal_mode", nullptr, nullptr, nullptr), SQLITE_OK);
    g.ChiudiDatabase(id);
    EXPECT_EQ(conta(m.Disco() + "/ditta.db").righe, 1);
    // Converted at the opening: no log, whose index only one machine's memory keeps.
    QFile f(m.Disco() + "/ditta.db");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray testa = f.read(20);
    EXPECT_EQ(int(testa.at(18)), 1);
    EXPECT_FALSE(QFileInfo::exists(m.Disco() + "/ditta.db-terminale"));
}

// Each wait for a lock ends when the lock is had (the busy pointer with it)
// and the next has its whole time, counted from its own start. The waits
// run on a clock the test moves: the work done under a lock once had lasts
// longer than a whole wait, so a wait that still counted from an earlier
// one's start would give up at its first look. The next wait may be the
// same statement's (a reader of this machine outside the layer keeps its
// commit waiting) or the next statement's, after a wait that ended with the
// lock or with an error.
TEST(BloccoTerminale, EachWaitEndsWithTheLockAndTheNextHasItsWholeTime) {
    ImpostaCondivisioniConLockComuni({});
    QTemporaryDir dir;
    MontaggioRete m(dir.path());
    SALTA_SENZA_RETE(m);
    const int c = cartella(m.Rete());
    constexpr qint64 kAttesa = 1000;
    qint64 ora = 0;
    // What lets the holder go, run at the first look of each wait at the clock.
    QList<std::function<void()>> alleAttese;
    QList<bool> segnali;
    ImpostaOrologioAttese([&] {
        if (!alleAttese.isEmpty()) alleAttese.takeFirst()();
        return ++ora;  // a wait nobody ends still ends
    });
    ImpostaSegnaleAttesa([&](bool inizio) {
        segnali << inizio;
        if (!inizio) ora += 10 * kAttesa;
    });
    const auto finito = qScopeGuard([c] {
        ImpostaSegnaleAttesa({});
        ImpostaOrologioAttese({});
        ::close(c);
    });
    enum class Prima { Nessuna, ConIlBlocco, InErrore };
    const struct Caso {
        const char* nome;
        Prima prima;   // an earlier statement of the connection, whose wait ended so
        bool lettore;  // a reader keeps the commit waiting once the lock is had
    } casi[] = {
        {"istruzione dopo un'attesa finita col blocco", Prima::ConIlBlocco, false},
        {"seconda attesa della stessa istruzione", Prima::Nessuna, true},
        {"istruzione dopo un'attesa finita in errore", Prima::InErrore, false},
    };
    int n = 0;
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        const QString nome = QStringLiteral("ditta%1.db").arg(n++);
        const QByteArray nomeBlocco = nome.toUtf8() + "-terminale";
        creaDatabase(m.Disco() + '/' + nome);
        GestoreDb g;
        g.ImpostaAttesaBlocco(int(kAttesa));
        const QString id = g.ApriDatabase(m.Rete() + '/' + nome);
        BloccoTerminale altro;
        const auto altroPrende = [&] {
            BloccoTerminale::Esito esito;
            altro = BloccoTerminale::Prova(c, nomeBlocco, esito);
            return esito == BloccoTerminale::Esito::Preso;
        };
        const auto scrivi = [&](const char* chiave) {
            g.EseguiSql(id, QStringLiteral("INSERT INTO Prova(Chiave) VALUES ('%1')").arg(QLatin1String(chiave)));
        };
        long righe = 1;
        if (k.prima == Prima::ConIlBlocco) {
            ASSERT_TRUE(altroPrende());
            alleAttese = {[&] { altro.Rilascia(); }};
            EXPECT_NO_THROW(scrivi("prima"));
            ++righe;
        } else if (k.prima == Prima::InErrore) {
            // The other terminal goes, and a file at the lock's name makes
            // the next try fail: the statement is given up mid-wait.
            const QString ostacolo = m.Disco() + '/' + QString::fromUtf8(nomeBlocco);
            ASSERT_TRUE(altroPrende());
            alleAttese = {[&] {
                altro.Rilascia();
                QFile f(ostacolo);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            }};
            EXPECT_THROW(scrivi("prima"), ErroreRun);
            ASSERT_TRUE(QFile::remove(ostacolo));
            ora += 10 * kAttesa;
        }
        ASSERT_TRUE(altroPrende());
        alleAttese = {[&] { altro.Rilascia(); }};
        std::unique_ptr<sqlite3, int (*)(sqlite3*)> lettore(nullptr, sqlite3_close);
        if (k.lettore) {
            sqlite3* db = nullptr;
            const int rc = sqlite3_open_v2(QFile::encodeName(m.Rete() + '/' + nome).constData(), &db,
                                           SQLITE_OPEN_READONLY, nullptr);
            lettore.reset(db);
            ASSERT_EQ(rc, SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db, "BEGIN; SELECT count(*) FROM Prova", nullptr, nullptr, nullptr), SQLITE_OK);
            alleAttese << [db] { sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr); };
        }
        segnali.clear();
        try {
            scrivi("dopo");
        } catch (const ErroreRun& e) {
            ADD_FAILURE() << e.descrizione().toStdString();
        }
        lettore.reset();
        EXPECT_TRUE(alleAttese.isEmpty()) << "attese non avvenute: " << alleAttese.size();
        // The busy pointer is gone once the lock is had.
        EXPECT_FALSE(segnali.isEmpty() || segnali.last());
        g.ChiudiDatabase(id);
        EXPECT_EQ(conta(m.Disco() + '/' + nome).righe, righe);
    }
}

}  // namespace

namespace {

// A check that passed clears the damage mark on every file system, sshfs
// (which numbers a file anew under each name) included.
TEST(SegnoSuCondivisione, APassedCheckClearsTheMarkOnEveryShare) {
    ImpostaCondivisioniConLockComuni({});
    for (const TipoMontaggio tipo : {TipoMontaggio::Bindfs, TipoMontaggio::Sshfs}) {
        QTemporaryDir dir;
        MontaggioRete m(dir.path(), tipo);
        if (!m.Montato()) {
            std::cerr << "saltato: " << m.Motivo().toStdString() << "\n";
            continue;
        }
        creaDatabase(m.Disco() + "/ditta.db");
        const QString file = m.Rete() + "/ditta.db";
        segnaDaVerificare(file, QStringLiteral("prova"));
        ASSERT_TRUE(daVerificare(file));
        GestoreDb g;
        const QString id = g.ApriDatabase(file);
        g.ChiudiDatabase(id);
        EXPECT_FALSE(daVerificare(file)) << (tipo == TipoMontaggio::Sshfs ? "sshfs" : "bindfs");
    }
}

}  // namespace

namespace {

// A private folder of a taking, or a lock moved aside, left by a process
// killed mid-way: the next taker removes it when it names a dead process of
// this machine, or nobody after standing empty for long; a living holder's,
// another machine's and a fresh empty one stay.
TEST(BloccoTerminale, FoldersLeftByKilledTakersAreSweptByTheNextTaker) {
    QTemporaryDir dir;
    const pid_t morto = ::fork();
    if (morto == 0) ::_exit(0);
    ::waitpid(morto, nullptr, 0);
    const TitolareBlocco qui = TitolareBlocco::Questo();
    const QByteArray macchina = qui.macchina.toUtf8();
    // What names a process of this machine, after the token.
    const QByteArray identita = QByteArray("\n") + qui.avvio + '\n' + qui.spazioProcessi + '\n';
    struct Caso {
        const char* nome;
        QByteArray titolare;  // the holder's file's text; empty: none
        bool vecchia;
        bool resta;
    } casi[] = {
        {".ditta.db-terminale.1111111111111111", QByteArray(macchina) + "\nmario\n" + QByteArray::number(morto) +
                                                     "\n2024-03-01T09:15:00.000\n1111111111111111\n" + identita,
         false, false},
        {".ditta.db-terminale.2222222222222222.preso", QByteArray(macchina) + "\nmario\n" +
                                                           QByteArray::number(morto) +
                                                           "\n2024-03-01T09:15:00.000\n2222222222222222\n" + identita,
         false, false},
        {".ditta.db-terminale.3333333333333333", QByteArray(macchina) + "\nmario\n" +
                                                     QByteArray::number(::getppid()) +
                                                     "\n2024-03-01T09:15:00.000\n3333333333333333\n" + identita,
         false, true},
        {".ditta.db-terminale.4444444444444444", "ufficio-2\nmario\n" + QByteArray::number(morto) +
                                                     "\n2024-03-01T09:15:00.000\n4444444444444444\n",
         true, true},
        {".ditta.db-terminale.5555555555555555", {}, true, false},
        {".ditta.db-terminale.6666666666666666", {}, false, true},
        // Another lock's folders are not this lock's to judge.
        {".altra.db-terminale.7777777777777777", {}, true, true},
    };
    for (const Caso& c : casi) {
        const QString cartella = dir.filePath(QString::fromLatin1(c.nome));
        ASSERT_TRUE(QDir().mkpath(cartella));
        if (!c.titolare.isEmpty()) {
            const QByteArray gettone = c.titolare.split('\n').at(4);
            QFile f(cartella + QStringLiteral("/terminale-") + QString::fromLatin1(gettone));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.titolare);
        }
        if (c.vecchia) {
            const struct timespec tempi[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(cartella).constData(), tempi, 0), 0);
        }
    }
    const int c = cartella(dir.path());
    BloccoTerminale::Esito esito;
    const BloccoTerminale b = BloccoTerminale::Prova(c, "ditta.db-terminale", esito);
    EXPECT_EQ(esito, BloccoTerminale::Esito::Preso);
    for (const Caso& caso : casi)
        EXPECT_EQ(QFileInfo::exists(dir.filePath(QString::fromLatin1(caso.nome))), caso.resta) << caso.nome;
    ::close(c);
}

}  // namespace

namespace {

DialoghiScriptati& dialoghiRegistrati() {
    static DialoghiScriptati d;
    return d;
}

constexpr int kRigheInterrotte = 2000;

// A terminal on the share, with the smallest cache and keys in no order, so
// that its pages go to the file and are read back before the commit: commits
// kRigheInterrotte rows, says so on `tubo` and waits for a byte on `via`;
// then writes as many again in a transaction, says so and waits to be
// killed, or, `alCommit`, commits them and dies as soon as its journal is
// emptied.
[[noreturn]] void terminaleInterrotto(const QString& file, const char* sincronia, int tubo, int via,
                                      bool alCommit = false) {
    ::alarm(60);
    try {
        GestoreDb g;
        const QString id = g.ApriDatabase(file);
        g.EseguiSql(id, QStringLiteral("PRAGMA synchronous=%1").arg(QLatin1String(sincronia)));
        g.EseguiSql(id, "PRAGMA cache_size=2");
        const auto righe = [&](int da) {
            g.EseguiSql(id, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
                                           "INSERT INTO Prova(Chiave, Testo) SELECT hex(randomblob(8)) || i, printf('%.200c', 'x') FROM n")
                                .arg(da)
                                .arg(da + kRigheInterrotte - 1));
        };
        g.InTransazione(id, [&] { righe(0); });
        char x = 0;
        if (::write(tubo, "x", 1) != 1 || ::read(via, &x, 1) != 1) ::_exit(2);
        if (alCommit) {
            ImpostaPassoProva([](const char* passo, const QString&) {
                if (std::strcmp(passo, "giornale-troncato") == 0) ::_exit(4);
            });
            g.InTransazione(id, [&] { righe(kRigheInterrotte); });
            ::_exit(3);
        }
        g.InTransazione(id, [&] {
            righe(kRigheInterrotte);
            [[maybe_unused]] const ssize_t n = ::write(tubo, "x", 1);
            ::pause();
        });
    } catch (const ErroreRun&) {
    }
    ::_exit(3);
}

class GiornaleCondiviso : public ::testing::TestWithParam<const char*> {};

// On a share every transaction's writes are on the share when the lock is
// given back, and a terminal killed mid-transaction leaves a journal that
// undoes what it wrote: the next terminal finds the company as after the
// last commit, whole, and is told whose change was undone. Also with
// SQLite's syncs off, which alone would never push the journal out before
// the pages it restores.
TEST_P(GiornaleCondiviso, ATerminalKilledMidTransactionIsUndoneByTheNextAndTheUserIsTold) {
    ImpostaCondivisioniConLockComuni({});
    QTemporaryDir dir;
    MontaggioRete m(dir.path());
    SALTA_SENZA_RETE(m);
    const QString disco = m.Disco() + "/ditta.db";
    creaDatabase(disco);
    int tubo[2], via[2];
    ASSERT_EQ(::pipe(tubo), 0);
    ASSERT_EQ(::pipe(via), 0);
    const pid_t figlio = ::fork();
    if (figlio == 0) terminaleInterrotto(m.Rete() + "/ditta.db", GetParam(), tubo[1], via[0]);
    ::close(tubo[1]);
    ::close(via[0]);
    bool finito = false;
    const auto chiudi = qScopeGuard([&] {
        if (!finito) {
            ::kill(figlio, SIGKILL);
            ::waitpid(figlio, nullptr, 0);
        }
        ::close(tubo[0]);
        ::close(via[1]);
    });
    char x = 0;
    ASSERT_EQ(::read(tubo[0], &x, 1), 1) << "il terminale si è fermato prima del commit";
    const Conteggio dopoCommit = conta(disco);
    EXPECT_EQ(dopoCommit.righe, kRigheInterrotte);
    EXPECT_EQ(dopoCommit.integrita, "ok");
    ASSERT_EQ(::write(via[1], "x", 1), 1);
    ASSERT_EQ(::read(tubo[0], &x, 1), 1) << "il terminale si è fermato prima della seconda transazione";
    ::kill(figlio, SIGKILL);
    ::waitpid(figlio, nullptr, 0);
    finito = true;
    ASSERT_GT(QFileInfo(disco + "-journal").size(), 0);

    ImpostaDialoghiPredefiniti([]() -> ServizioDialoghi& { return dialoghiRegistrati(); });
    dialoghiRegistrati().mostrati.clear();
    try {
        GestoreDb g;
        g.ChiudiDatabase(g.ApriDatabase(m.Rete() + "/ditta.db"));
    } catch (const ErroreRun& e) {
        ADD_FAILURE() << e.descrizione().toStdString();
    }
    ImpostaDialoghiPredefiniti(nullptr);
    const Conteggio dopo = conta(disco);
    EXPECT_EQ(dopo.righe, kRigheInterrotte);
    EXPECT_EQ(dopo.integrita, "ok");
    const QStringList testi = dialoghiRegistrati().testi();
    ASSERT_EQ(testi.size(), 1) << testi.join('\n').toStdString();
    EXPECT_TRUE(testi.first().contains("aveva una modifica lasciata a metà")) << testi.first().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sincronia, GiornaleCondiviso, ::testing::Values("FULL", "OFF"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

}  // namespace

namespace {

// A commit is done once its journal is emptied: a terminal that dies right
// then, its syncs off, leaves every page of it on the share.
TEST(GiornaleCondiviso, ACommitIsWholeOnTheShareOnceItsJournalIsEmptied) {
    ImpostaCondivisioniConLockComuni({});
    QTemporaryDir dir;
    MontaggioRete m(dir.path());
    SALTA_SENZA_RETE(m);
    const QString disco = m.Disco() + "/ditta.db";
    creaDatabase(disco);
    int tubo[2], via[2];
    ASSERT_EQ(::pipe(tubo), 0);
    ASSERT_EQ(::pipe(via), 0);
    const pid_t figlio = ::fork();
    if (figlio == 0) terminaleInterrotto(m.Rete() + "/ditta.db", "OFF", tubo[1], via[0], true);
    ::close(tubo[1]);
    ::close(via[0]);
    char x = 0;
    const bool primo = ::read(tubo[0], &x, 1) == 1 && ::write(via[1], "x", 1) == 1;
    int stato = 0;
    ::waitpid(figlio, &stato, 0);
    ::close(tubo[0]);
    ::close(via[1]);
    ASSERT_TRUE(primo);
    ASSERT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == 4) << stato;
    const Conteggio c = conta(disco);
    EXPECT_EQ(c.integrita, "ok");
    EXPECT_EQ(c.righe, 2 * kRigheInterrotte);
}

}  // namespace

namespace {

// Another machine (a child with a boot of its own) holds the lock or a
// repair's session through the first mount, renewing it, until told on
// `via`; says on `tubo` when it holds. Exits with 2 where it cannot be made.
[[noreturn]] void altraMacchinaTiene(const QString& identita, const QString& cartella, bool recupero, int tubo,
                                     int via) {
    ::alarm(60);
    if (!DiventaAltraMacchina(QFile::encodeName(identita), "fedcba9876543210fedcba9876543210", "ufficio-2"))
        ::_exit(2);
    BloccoTerminale blocco;
    SessioneDb sessione;
    if (recupero) {
        int errore = 0;
        const auto posto = RaggiungiDatabase(cartella + "/ditta.db", QStringLiteral("prova"), &errore);
        if (!posto) ::_exit(3);
        sessione = SessioneDb::Apri(*posto, true);
        if (!sessione.Aperta()) ::_exit(3);
    } else {
        const int c = ::open(QFile::encodeName(cartella).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        BloccoTerminale::Esito e;
        blocco = BloccoTerminale::Prova(c, "ditta.db-terminale", e);
        if (e != BloccoTerminale::Esito::Preso) ::_exit(3);
    }
    char x = 0;
    if (::write(tubo, "x", 1) != 1 || ::read(via, &x, 1) != 1) ::_exit(4);
    // Given back as a terminal gives it back, not left to lapse.
    blocco.Rilascia();
    sessione.Chiudi();
    ::_exit(0);
}

struct AltraMacchina {
    pid_t pid = -1;
    int tubo[2] = {-1, -1}, via[2] = {-1, -1};
    int uscita = -1;  // its exit status once it ended early

    AltraMacchina(const QString& identita, const QString& cartella, bool recupero) {
        if (::pipe(tubo) != 0 || ::pipe(via) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(tubo[0]);
            ::close(via[1]);
            altraMacchinaTiene(identita, cartella, recupero, tubo[1], via[0]);
        }
        ::close(tubo[1]);
        ::close(via[0]);
        char x = 0;
        if (::read(tubo[0], &x, 1) != 1) {
            int stato = 0;
            ::waitpid(pid, &stato, 0);
            uscita = WIFEXITED(stato) ? WEXITSTATUS(stato) : 99;
            pid = -1;
        }
    }
    bool Tiene() const { return pid > 0; }
    // Lets go of what it holds, and ends.
    void Lascia() {
        if (pid <= 0) return;
        [[maybe_unused]] const ssize_t n = ::write(via[1], "x", 1);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~AltraMacchina() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ::close(tubo[0]);
        ::close(via[1]);
    }
};

}  // namespace

// A holder of another machine that renews its lease is never taken over,
// however long it holds: here for more than twice what an unrenewed lease
// lasts, by the share's clock. Stopped (its machine frozen, or cut off),
// it stops renewing, and its lock is taken over, nobody asked.
TEST(Locazione, AHolderThatRenewsIsNeverTakenOverAndOneThatStopsIs) {
    ImpostaCondivisioniConLockComuni({});
    ImpostaDurataLocazione([] { return qint64(1000); });
    const auto durata = qScopeGuard([] { ImpostaDurataLocazione({}); });
    QTemporaryDir dir;
    MontaggioRete m(dir.path(), MontaggioPredefinito(), 2);
    SALTA_SENZA_RETE(m);
    AltraMacchina altra(dir.path(), m.Rete(0), false);
    if (altra.uscita == 2) GTEST_SKIP() << "nessuno spazio dei nomi di macchina";
    ASSERT_TRUE(altra.Tiene()) << altra.uscita;
    const int c = cartella(m.Rete(1));
    const auto chiudi = qScopeGuard([c] { ::close(c); });
    const qint64 presoAlle = BloccoTerminale::Titolare(c, "ditta.db-terminale").rinnovata;
    ASSERT_GT(presoAlle, 0);
    // Unrenewed, it would lapse after the lease and the stamps' grain: 3 s.
    constexpr qint64 kDueLocazioni = 2 * 3'000'000'000LL;
    int prove = 0;
    for (qint64 ora = OraDellaCondivisione(c); ora - presoAlle < kDueLocazioni; ora = OraDellaCondivisione(c)) {
        ASSERT_GT(ora, 0);
        BloccoTerminale::Esito esito;
        const BloccoTerminale b = BloccoTerminale::Prova(c, "ditta.db-terminale", esito);
        ASSERT_EQ(esito, BloccoTerminale::Esito::Occupato) << "preso dopo " << (ora - presoAlle) / 1000000 << " ms";
        ++prove;
        QThread::msleep(100);
    }
    EXPECT_GT(prove, 10);
    ASSERT_EQ(::kill(altra.pid, SIGSTOP), 0);
    BloccoTerminale::Esito esito = BloccoTerminale::Esito::Occupato;
    BloccoTerminale preso;
    const QDeadlineTimer limite(20000);
    while (esito == BloccoTerminale::Esito::Occupato && !limite.hasExpired()) {
        preso = BloccoTerminale::Prova(c, "ditta.db-terminale", esito);
        if (esito == BloccoTerminale::Esito::Occupato) QThread::msleep(100);
    }
    EXPECT_EQ(esito, BloccoTerminale::Esito::Preso);
    ::kill(altra.pid, SIGCONT);
}

// An opening waits while a repair of another machine stands (its session,
// renewed), and is refused naming it when the repair outlasts the wait; a
// repair that ends within the wait lets it open.
TEST(Locazione, AnOpeningWaitsWhileAnotherMachinesRepairStands) {
    ImpostaCondivisioniConLockComuni({});
    ImpostaDurataLocazione([] { return qint64(1000); });
    const auto durata = qScopeGuard([] { ImpostaDurataLocazione({}); });
    for (const bool finisce : {false, true}) {
        SCOPED_TRACE(finisce);
        QTemporaryDir dir;
        MontaggioRete m(dir.path(), MontaggioPredefinito(), 2);
        SALTA_SENZA_RETE(m);
        creaDatabase(m.Disco() + "/ditta.db");
        AltraMacchina altra(dir.path(), m.Rete(0), true);
        if (altra.uscita == 2) GTEST_SKIP() << "nessuno spazio dei nomi di macchina";
        ASSERT_TRUE(altra.Tiene()) << altra.uscita;
        int attese = 0;
        ImpostaPassoProva([&](const char* passo, const QString&) {
            if (std::strcmp(passo, "attesa-uso") == 0 && ++attese == 3 && finisce) altra.Lascia();
        });
        const auto senzaPasso = qScopeGuard([] { ImpostaPassoProva({}); });
        GestoreDb g;
        g.ImpostaAttesaBlocco(finisce ? 20000 : 300);
        try {
            g.ChiudiDatabase(g.ApriDatabase(m.Rete(1) + "/ditta.db"));
            EXPECT_TRUE(finisce) << "aperto durante il recupero";
        } catch (const ErroreRun& e) {
            EXPECT_FALSE(finisce) << e.descrizione().toStdString();
            EXPECT_TRUE(e.descrizione().contains("è in recupero dal terminale ufficio-2")) << e.descrizione().toStdString();
        }
        EXPECT_GE(attese, 3);
    }
}

// Past the first wait, a holder of another machine that renews its lease is
// waited for in the dialog service's window, which names its terminal, its
// user and since when it holds: the lock of a transaction, or the session
// of a repair, which keeps an opening out. The wait ends with the work done
// when the holder lets go; refused (3260, «… Riprovare più tardi.») when the
// user presses "Interrompi"; and, once a holder that stopped (its machine
// frozen) lets its lease lapse, with its lock taken over, nobody asked and a
// line in the log. A wait that would never end gives up after a bound, so
// the test fails rather than hangs.
TEST(Locazione, ALiveHolderIsWaitedForInAWindowUntilItLetsGoOrTheUserInterrupts) {
    ImpostaCondivisioniConLockComuni({});
    ImpostaDurataLocazione([] { return qint64(1000); });
    const auto durata = qScopeGuard([] { ImpostaDurataLocazione({}); });
    enum class Fine { Lascia, Interrompi, Ferma };
    const struct Caso {
        const char* nome;
        bool recupero;  // a repair's session, not a transaction's lock
        Fine fine;
        bool attendi = false;  // the lock waited for by itself, as a settings save waits
    } casi[] = {
        {"blocco restituito", false, Fine::Lascia},
        {"blocco, Interrompi", false, Fine::Interrompi},
        {"blocco di una macchina fermata", false, Fine::Ferma},
        {"recupero finito", true, Fine::Lascia},
        {"recupero, Interrompi", true, Fine::Interrompi},
        {"blocco atteso da solo, restituito", false, Fine::Lascia, true},
        {"blocco atteso da solo, Interrompi", false, Fine::Interrompi, true},
    };
    // At least ten seconds of looks: past a stopped holder's lease. Then
    // the holder is killed, so a wait that would not end does.
    constexpr int kVolteMassime = 500;
    DialoghiScriptati& dialoghi = dialoghiRegistrati();
    ImpostaDialoghiPredefiniti([]() -> ServizioDialoghi& { return dialoghiRegistrati(); });
    const auto senzaDialoghi = qScopeGuard([] {
        dialoghiRegistrati().rispostaAttesa = {};
        ImpostaDialoghiPredefiniti(nullptr);
    });
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.nome);
        QTemporaryDir dir;
        MontaggioRete m(dir.path(), MontaggioPredefinito(), 2);
        SALTA_SENZA_RETE(m);
        creaDatabase(m.Disco() + "/ditta.db");
        AltraMacchina altra(dir.path(), m.Rete(0), caso.recupero);
        if (altra.uscita == 2) GTEST_SKIP() << "nessuno spazio dei nomi di macchina";
        ASSERT_TRUE(altra.Tiene()) << altra.uscita;
        const auto riprendi = qScopeGuard([&altra] {
            if (altra.pid > 0) ::kill(altra.pid, SIGCONT);
        });
        // Whose and since when, as the holder wrote it.
        TitolareBlocco chi;
        if (caso.recupero) {
            int errore = 0;
            const auto posto = RaggiungiDatabase(m.Rete(1) + "/ditta.db", QStringLiteral("prova"), &errore);
            ASSERT_TRUE(posto);
            const QList<AltraSessione> altre = SessioneDb::Altre(*posto, {});
            ASSERT_EQ(altre.size(), 1);
            chi = altre.first().chi;
        } else {
            const int c = cartella(m.Rete(1));
            chi = BloccoTerminale::Titolare(c, "ditta.db-terminale");
            ::close(c);
        }
        ASSERT_TRUE(chi.Valido());
        ASSERT_TRUE(chi.dalle.isValid());
        ASSERT_EQ(chi.macchina, "ufficio-2");

        dialoghi.mostrati.clear();
        int volte = 0;
        dialoghi.rispostaAttesa = [&](int volta) {
            volte = volta;
            if (volta == 3 && caso.fine == Fine::Lascia) altra.Lascia();
            if (volta == 3 && caso.fine == Fine::Ferma) ::kill(altra.pid, SIGSTOP);
            if (volta > kVolteMassime && altra.pid > 0) ::kill(altra.pid, SIGKILL);
            return (caso.fine == Fine::Interrompi && volta >= 3) || volta > kVolteMassime;
        };
        RegistroLog registro("comiva.blocco");
        GestoreDb g;
        g.ImpostaAttesaBlocco(200);
        std::optional<ErroreRun> errore;
        if (caso.attendi) {
            const int c = cartella(m.Rete(1));
            BloccoTerminale::Esito esito;
            TitolareBlocco visto;
            BloccoTerminale b = BloccoTerminale::Attendi(c, "ditta.db-terminale", 200, QStringLiteral("il database"),
                                                         esito, &visto);
            if (esito != BloccoTerminale::Esito::Preso)
                errore = ErroreRun(NumErroreDb::DatabaseBloccato,
                                   MessaggioInUso(QStringLiteral("il database"), visto) + ". Riprovare più tardi.");
            b.Rilascia();
            ::close(c);
        } else try {
            const QString id = g.ApriDatabase(m.Rete(1) + "/ditta.db");
            g.EseguiSql(id, "INSERT INTO Prova(Chiave) VALUES ('a')");
            g.ChiudiDatabase(id);
        } catch (const ErroreRun& e) {
            errore = e;
        }
        dialoghi.rispostaAttesa = {};
        EXPECT_LE(volte, kVolteMassime) << "attesa senza fine";
        EXPECT_EQ(dialoghi.mostrati.size(), 1) << dialoghi.testi().join('\n').toStdString();
        if (dialoghi.mostrati.isEmpty()) continue;
        const DialogoMostrato& d = dialoghi.mostrati.first();
        EXPECT_EQ(d.tipo, "attesa");
        EXPECT_EQ(d.bottoni, QStringList{"&Interrompi"});
        EXPECT_TRUE(d.testo.contains((caso.recupero ? QStringLiteral("è in recupero ") : QStringLiteral("è in uso ")) +
                                     chi.Descrizione()))
            << d.testo.toStdString() << "\n" << chi.Descrizione().toStdString();
        EXPECT_TRUE(d.testo.contains("dalle " + chi.dalle.toString("HH:mm"))) << d.testo.toStdString();
        EXPECT_TRUE(d.testo.contains("\"Interrompi\"")) << d.testo.toStdString();
        EXPECT_EQ(dialoghi.attesaAperte, 0);
        if (caso.fine == Fine::Interrompi) {
            ASSERT_TRUE(errore.has_value()) << "aperto e scritto nonostante Interrompi";
            EXPECT_EQ(errore->numero(), NumErroreDb::DatabaseBloccato);
            EXPECT_TRUE(errore->descrizione().contains((caso.recupero ? QStringLiteral("è in recupero ")
                                                                       : QStringLiteral("è in uso ")) +
                                                        chi.Descrizione()))
                << errore->descrizione().toStdString();
            EXPECT_TRUE(errore->descrizione().contains("Riprovare più tardi.")) << errore->descrizione().toStdString();
            EXPECT_EQ(conta(m.Disco() + "/ditta.db").righe, 0);
        } else {
            EXPECT_FALSE(errore.has_value()) << errore->descrizione().toStdString();
            EXPECT_EQ(conta(m.Disco() + "/ditta.db").righe, caso.attendi ? 0 : 1);
        }
        // Taken over only from the holder that stopped, and said so.
        const bool preso = registro.Testo().contains(QStringLiteral("(processo %1").arg(chi.processo)) &&
                           registro.Testo().contains("non rinnovato da") && registro.Testo().contains(": preso");
        EXPECT_EQ(preso, caso.fine == Fine::Ferma) << registro.Testo().toStdString();
    }
}
