// Several terminals on one share: two mounts of one folder stand for two
// machines, whose byte locks never meet. The lock every machine sees
// (BloccoTerminale) and SQLite's layer for shares (SqliteCondiviso) must keep
// every row a terminal was told was written.
#include "components/core/ErroreRun.h"
#include "components/db/AccessoFile.h"
#include "components/db/BloccoTerminale.h"
#include "components/db/GenereFileSystem.h"
#include "components/db/GestoreDb.h"
#include "components/db/SqliteCondiviso.h"
#include "components/db/VerificaDb.h"
#include "components/platform/DialoghiScriptati.h"
#include "support/MontaggioRete.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <iostream>
#include <memory>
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
// one transaction each; writes on `uscita` how many were committed.
[[noreturn]] void terminale(const QString& file, int numero, int righe, int uscita) {
    ::alarm(60);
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
};

// Two terminals at once, one through each path; `righe` rows each.
Esito dueTerminali(const QString& primo, const QString& secondo, const QString& controllo, int righe) {
    int tubo[2];
    EXPECT_EQ(::pipe(tubo), 0);
    pid_t figli[2];
    const QString percorsi[2] = {primo, secondo};
    for (int t = 0; t < 2; ++t) {
        figli[t] = ::fork();
        if (figli[t] == 0) {
            ::close(tubo[0]);
            terminale(percorsi[t], t, righe, tubo[1]);
        }
    }
    ::close(tubo[1]);
    Esito e;
    for (int t = 0; t < 2; ++t) {
        int stato = 0;
        ::waitpid(figli[t], &stato, 0);
        EXPECT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == 0) << "terminale " << t << " fermato: " << stato;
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
// rows or damage the file within these runs.
TEST_P(DueMacchine, EveryRowReportedWrittenIsInTheFile) {
    ImpostaCondivisioniConLockComuni({});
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
        const Esito e = dueTerminali(a + nome, b + nome, disco + nome, kRighe);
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

// A lock folder as another machine's terminal leaves it.
void bloccoDiAltraMacchina(const QString& dir, const QByteArray& nome, const QByteArray& gettone) {
    ASSERT_TRUE(QDir().mkpath(dir + QLatin1Char('/') + QString::fromUtf8(nome)));
    QFile f(dir + QLatin1Char('/') + QString::fromUtf8(nome) + QStringLiteral("/terminale-") + QString::fromUtf8(gettone));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ufficio-2\nmario\n4242\n2024-03-01T09:15:00.000\n" + gettone + "\n");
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

// A lock of another machine is never taken over unasked: the user is told
// whose it is and since when, and only a yes takes it.
TEST(BloccoTerminale, AnotherMachinesLockOnlyWithTheUsersYes) {
    QTemporaryDir dir;
    const int c = cartella(dir.path());
    bloccoDiAltraMacchina(dir.path(), "ditta.db-terminale", "00aa11bb22cc33dd");
    struct Risposta {
        bool si;
        BloccoTerminale::Esito atteso;
    };
    for (const Risposta r : {Risposta{false, BloccoTerminale::Esito::Occupato}, Risposta{true, BloccoTerminale::Esito::Preso}}) {
        QStringList domande;
        ImpostaDomandaSubentro([&](const TitolareBlocco& chi, const QString& cosa) {
            domande << MessaggioInUso(cosa, chi);
            return r.si;
        });
        BloccoTerminale::Esito esito;
        TitolareBlocco chi;
        const BloccoTerminale b =
            BloccoTerminale::Attendi(c, "ditta.db-terminale", 20, QStringLiteral("l'azienda \"ditta\""), esito, &chi);
        EXPECT_EQ(esito, r.atteso) << r.si;
        ASSERT_EQ(domande.size(), 1);
        EXPECT_EQ(domande.first(), QStringLiteral("L'azienda \"ditta\" è in uso dal terminale ufficio-2 dell'utente mario "
                                                  "dalle 09:15 del 01/03/2024 (processo 4242)"));
        if (r.si) {
            EXPECT_EQ(b.Mio().processo, ::getpid());
            EXPECT_EQ(BloccoTerminale::Titolare(c, "ditta.db-terminale").gettone, b.Mio().gettone);
        }
    }
    ImpostaDomandaSubentro({});
    ::close(c);
}

// A holder is of this machine only by the machine's identity, never by its
// host name: a process number free here, in a lock of another machine of
// the same host name or of an older version (which names no identity), is
// no dead holder, and only the user's yes takes it; one of this machine's
// earlier boot is dead.
TEST(BloccoTerminale, ADeadHolderIsJudgedOnlyByTheMachinesIdentity) {
    const TitolareBlocco qui = TitolareBlocco::Questo();
    const pid_t libero = ::fork();
    if (libero == 0) ::_exit(0);
    ::waitpid(libero, nullptr, 0);
    struct Caso {
        const char* nome;
        QByteArray identita;  // the lines after the token
        bool preso;
    };
    const Caso casi[] = {
        {"altra macchina con lo stesso nome", "0123456789abcdef0123456789abcdef\n" + qui.avvio + '\n' + qui.spazioProcessi, false},
        {"versione precedente", "", false},
        {"avvio precedente di questa macchina", qui.idMacchina + "\n00000000-0000-0000-0000-000000000000\n" + qui.spazioProcessi, true},
        {"processo terminato di questa macchina", qui.idMacchina + '\n' + qui.avvio + '\n' + qui.spazioProcessi, true},
    };
    for (const Caso& caso : casi) {
        QTemporaryDir dir;
        ASSERT_TRUE(QDir().mkpath(dir.filePath("ditta.db-terminale")));
        QFile f(dir.filePath("ditta.db-terminale/terminale-00aa11bb22cc33dd"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(qui.macchina.toUtf8() + "\nmario\n" + QByteArray::number(libero) + "\n2024-03-01T09:15:00.000\n" +
                "00aa11bb22cc33dd\n" + caso.identita + '\n');
        f.close();
        int domande = 0;
        ImpostaDomandaSubentro([&](const TitolareBlocco&, const QString&) {
            ++domande;
            return false;
        });
        const int c = cartella(dir.path());
        BloccoTerminale::Esito esito;
        const BloccoTerminale b = BloccoTerminale::Attendi(c, "ditta.db-terminale", 20, QStringLiteral("l'azienda"), esito);
        EXPECT_EQ(esito == BloccoTerminale::Esito::Preso, caso.preso) << caso.nome;
        EXPECT_EQ(domande, caso.preso ? 0 : 1) << caso.nome;
        ::close(c);
    }
    ImpostaDomandaSubentro({});
}

// Through the database layer: a company whose lock another machine holds is
// waited for, then refused naming the holder; with the user's yes it opens.
TEST(BloccoTerminale, TheDatabaseLayerWaitsThenNamesTheHolder) {
    ImpostaCondivisioniConLockComuni({});
    QTemporaryDir dir;
    MontaggioRete m(dir.path());
    SALTA_SENZA_RETE(m);
    creaDatabase(m.Disco() + "/ditta.db");
    bloccoDiAltraMacchina(m.Disco(), "ditta.db-terminale", "0123456789abcdef");
    GestoreDb g;
    g.ImpostaAttesaBlocco(50);
    ImpostaDomandaSubentro([](const TitolareBlocco&, const QString&) { return false; });
    try {
        g.ApriDatabase(m.Rete() + "/ditta.db");
        ADD_FAILURE() << "aperto";
    } catch (const ErroreRun& e) {
        EXPECT_EQ(e.numero(), NumErroreDb::DatabaseBloccato);
        EXPECT_TRUE(e.descrizione().contains("è in uso dal terminale ufficio-2 dell'utente mario dalle 09:15"))
            << e.descrizione().toStdString();
        // Told as held, not as a file of the log's mode (which it is, but the lock is the cause).
        EXPECT_FALSE(e.descrizione().contains("WAL")) << e.descrizione().toStdString();
    }
    ImpostaDomandaSubentro([](const TitolareBlocco&, const QString&) { return true; });
    const QString id = g.ApriDatabase(m.Rete() + "/ditta.db");
    g.EseguiSql(id, "INSERT INTO Prova(Chiave) VALUES ('a')");
    EXPECT_EQ(sqlite3_exec(g.DatabaseDaId(id)->Handle(), "PRAGMA journal_mode", nullptr, nullptr, nullptr), SQLITE_OK);
    g.ChiudiDatabase(id);
    ImpostaDomandaSubentro({});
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
    const QByteArray identita = qui.idMacchina + '\n' + qui.avvio + '\n' + qui.spazioProcessi + '\n';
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
