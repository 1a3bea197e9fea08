// A repair through an office's share gives back every row the same repair
// gives back on a local disk. A mount keeps what it last saw of a file (its
// size among it) for a while, so the company is made small, looked at through
// the mount, then filled and damaged by another terminal (the disk beneath
// stands for it) a moment before the repair: read by the size the mount kept,
// the copy the repair works on would end early and lose every row past it.
#include "components/core/UtentiSistema.h"
#include "components/core/ErroreRun.h"
#include "components/db/BloccoTerminale.h"
#include "components/db/GestoreDb.h"
#include "components/db/VerificaDb.h"
#include "components/util/RecuperoDb.h"
#include "support/DanniDb.h"
#include "support/Fixture.h"
#include "support/MontaggioRete.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using DanniDb::Valori;

constexpr int kRegistrazioni = 700;

QByteArray Registrazioni() {
    return QStringLiteral(
               "BEGIN; INSERT INTO Monete (Moneta, NumDec) VALUES ('Euro', 3);"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
               "INSERT INTO MovPnTes (Anno, NumReg, Causale, Descrizione) "
               "SELECT 2024, i, 'FV', 'Fattura di vendita numero ' || i FROM n;"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
               "INSERT INTO MovPnDett (Anno, NumReg, RigReg, Importo) SELECT 2024, i, 1, i + 0.5 FROM n;"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
               "INSERT INTO MovPnIva (Anno, NumReg, RigIva, Iva, Imponibile, Imposta) "
               "SELECT 2024, i, 1, '22', i * 10, i * 2.2 FROM n; COMMIT;")
        .arg(kRegistrazioni)
        .toUtf8();
}

// The bookkeeping rows of a file, table by table.
QStringList Righe(const QString& file) {
    QStringList r;
    for (const char* t : {"MovPnTes", "MovPnDett", "MovPnIva"})
        r << QStringLiteral("%1 %2").arg(t, Valori(file, QStringLiteral("SELECT count(*) FROM %1").arg(t)).value(0));
    return r;
}

TEST(RecuperoSuRete, EveryReadableRowComesBackAsOnALocalDisk) {
    QStringList saltati;
    for (const TipoMontaggio tipo : {TipoMontaggio::Bindfs, TipoMontaggio::Sshfs}) {
        const char* nomeTipo = tipo == TipoMontaggio::Sshfs ? "sshfs" : "bindfs";
        QTemporaryDir dir;
        MontaggioRete m(dir.path(), tipo);
        if (!m.Montato()) {
            saltati << m.Motivo();
            continue;
        }
        QTemporaryDir locale;
        for (int giro = 0; giro < 10; ++giro) {
            SCOPED_TRACE(std::string(nomeTipo) + ", giro " + std::to_string(giro));
            const QString caso = QStringLiteral("/caso%1").arg(giro);
            ASSERT_TRUE(QDir().mkpath(m.Disco() + caso));
            const QString disco = m.Disco() + caso + "/azienda.db", rete = m.Rete() + caso + "/azienda.db";
            FixtureDb::CreaDatabase(disco, QStringLiteral("azienda.sql"));
            // This terminal sees the company as it was made.
            struct stat visto {};
            ASSERT_EQ(::stat(QFile::encodeName(rete).constData(), &visto), 0);
            // Another terminal fills it; a page of its registrations goes bad.
            ASSERT_TRUE(DanniDb::Esegui(disco, Registrazioni()));
            const QList<qint64> foglie = DanniDb::Pagine(disco, "MovPnTes", "leaf");
            ASSERT_GT(foglie.size(), 4);
            DanniDb::Sovrascrivi(disco, foglie[foglie.size() / 2], 1024, 512, '\x5a');
            segnaDaVerificare(rete, QStringLiteral("pagina danneggiata"));

            EsitoRecupero esito;
            ASSERT_EQ(recuperaDatabase(rete, &esito), 0) << esito.motivo.toStdString();
            ASSERT_FALSE(esito.originale.isEmpty());
            EXPECT_EQ(Valori(disco, "PRAGMA integrity_check"), QStringList{"ok"});

            // The same repair of the same damaged file on a local disk.
            const QString controllo = locale.filePath(QStringLiteral("azienda%1.db").arg(giro));
            ASSERT_TRUE(QFile::copy(m.Disco() + caso + "/" + QFileInfo(esito.originale).fileName(), controllo));
            ASSERT_EQ(recuperaDatabase(controllo), 0);
            const QStringList attese = Righe(controllo);
            EXPECT_EQ(Righe(disco), attese);
            // A page of registrations lost, and no more.
            EXPECT_NE(attese.first(), QStringLiteral("MovPnTes %1").arg(kRegistrazioni));
            EXPECT_GT(Valori(controllo, "SELECT count(*) FROM MovPnTes").value(0).toInt(), kRegistrazioni - 100);
        }
    }
    if (saltati.size() == 2) GTEST_SKIP() << saltati.join("; ").toStdString();
}

// Another machine's terminal (a process working through the second mount)
// has the company open and writes, one row a transaction, until `fine` is
// readable; says on `pronto` when it has written its first row and at the
// end how many rows it was told were written.
[[noreturn]] void scrittore(const QString& file, int pronto, int fine) {
    ::alarm(60);
    int fatte = 0;
    try {
        GestoreDb g;
        const QString id = g.ApriDatabase(file);
        for (;;) {
            try {
                g.EseguiSql(id, QStringLiteral("INSERT INTO Prova(Testo) VALUES ('%1')").arg(fatte));
                if (++fatte == 1) [[maybe_unused]] const ssize_t n = ::write(pronto, &fatte, sizeof fatte);
            } catch (const ErroreRun&) {
            }
            pollfd p{fine, POLLIN, 0};
            if (fatte > 0 && ::poll(&p, 1, 0) == 1) break;
        }
        g.ChiudiDatabase(id);
    } catch (const ErroreRun&) {
    }
    [[maybe_unused]] const ssize_t n = ::write(pronto, &fatte, sizeof fatte);
    ::_exit(0);
}

// A repair on one machine while a terminal of another has the company open
// and writes is refused, naming that terminal: the lock on the file stays on
// each machine, the session beside it is seen by both; every row the other
// was told was written is in the file. A terminal of this machine, through
// the same mount, is kept out by the lock, and named by its session.
TEST(RecuperoSuRete, RefusedWhileAnotherMachineHasTheCompanyOpenNamingIt) {
    QStringList saltati;
    for (const TipoMontaggio tipo : {TipoMontaggio::Bindfs, TipoMontaggio::Sshfs})
    for (const int vista : {1, 0}) {
        SCOPED_TRACE(std::string(tipo == TipoMontaggio::Sshfs ? "sshfs" : "bindfs") + ", vista " + std::to_string(vista));
        QTemporaryDir dir;
        MontaggioRete m(dir.path(), tipo, 2);
        if (!m.Montato()) {
            saltati << m.Motivo();
            continue;
        }
        const QString disco = m.Disco() + "/ditta.db";
        ASSERT_TRUE(DanniDb::Esegui(disco, "CREATE TABLE Prova(Id INTEGER PRIMARY KEY, Testo TEXT);"
                                           "INSERT INTO Prova(Testo) VALUES ('prima');"));
        segnaDaVerificare(m.Rete(0) + "/ditta.db", QStringLiteral("pagina danneggiata"));
        int pronto[2], fine[2];
        ASSERT_EQ(::pipe(pronto), 0);
        ASSERT_EQ(::pipe(fine), 0);
        const pid_t altro = ::fork();
        if (altro == 0) scrittore(m.Rete(vista) + "/ditta.db", pronto[1], fine[0]);
        ::close(pronto[1]);
        ::close(fine[0]);
        int n = 0;
        ASSERT_EQ(::read(pronto[0], &n, sizeof n), ssize_t(sizeof n));

        EsitoRecupero esito;
        const int r = recuperaDatabase(m.Rete(0) + "/ditta.db", &esito);
        [[maybe_unused]] const ssize_t w = ::write(fine[1], "x", 1);
        int fatte = 0;
        EXPECT_EQ(::read(pronto[0], &fatte, sizeof fatte), ssize_t(sizeof fatte));
        ::waitpid(altro, nullptr, 0);
        ::close(pronto[0]);
        ::close(fine[1]);

        EXPECT_EQ(r, NumErroreDb::FileInUso) << esito.motivo.toStdString();
        const TitolareBlocco qui = TitolareBlocco::Questo();
        EXPECT_TRUE(esito.motivo.contains(QStringLiteral("è aperto dal terminale %1 dell'utente %2 dalle ")
                                              .arg(qui.macchina, qui.utente)) &&
                    esito.motivo.endsWith(QStringLiteral("(processo %1)").arg(altro)))
            << esito.motivo.toStdString();
        EXPECT_EQ(Valori(disco, "SELECT count(*) FROM Prova").value(0).toInt(), fatte + 1);
        EXPECT_FALSE(QFileInfo::exists(disco + "-sessioni"));
    }
    if (saltati.size() == 4) GTEST_SKIP() << saltati.join("; ").toStdString();
}

// A session of another machine that is renewed refuses the repair, naming
// it, and nobody is asked; once it has gone unrenewed for the lease time by
// the share's clock (its machine gone down) it is passed over.
TEST(RecuperoSuRete, AnotherMachinesSessionIsPassedOverOnlyOnceItsLeaseLapsed) {
    QTemporaryDir dir;
    MontaggioRete m(dir.path());
    SALTA_SENZA_RETE(m);
    for (const bool scaduta : {false, true}) {
        SCOPED_TRACE(scaduta);
        const QString disco = m.Disco() + "/ditta.db";
        QFile::remove(disco);
        ASSERT_TRUE(DanniDb::Esegui(disco, "CREATE TABLE Prova(Id INTEGER PRIMARY KEY, Testo TEXT);"
                                           "INSERT INTO Prova(Testo) VALUES ('prima');"));
        segnaDaVerificare(m.Rete() + "/ditta.db", QStringLiteral("pagina danneggiata"));
        ASSERT_TRUE(QDir().mkpath(disco + "-sessioni"));
        const QString voce = disco + "-sessioni/sessione-00aa11bb22cc33dd";
        QFile f(voce);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ufficio-2\nmario\n4242\n2024-03-01T09:15:00.000\n00aa11bb22cc33dd\n");
        f.close();
        const time_t rinnovata = ::time(nullptr) - (scaduta ? 3600 : 0);
        const struct timespec tempi[2] = {{rinnovata, 0}, {rinnovata, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(voce).constData(), tempi, 0), 0);
        EsitoRecupero esito;
        const int r = recuperaDatabase(m.Rete() + "/ditta.db", &esito);
        if (scaduta) {
            EXPECT_EQ(r, 0) << esito.motivo.toStdString();
        } else {
            EXPECT_EQ(r, NumErroreDb::FileInUso);
            EXPECT_TRUE(esito.motivo.contains(QStringLiteral("è aperto dal terminale ufficio-2 dell'utente %1 dalle 09:15")
                                                  .arg(NomeUtenteSistema(::geteuid()))))
                << esito.motivo.toStdString();
        }
        QFile::remove(voce);
    }
}

}  // namespace
