#include "components/db/GestRecordset.h"
#include "components/db/GestoreDb.h"
#include "components/db/UsoDb.h"
#include "support/AppTest.h"
#include "support/Fixture.h"
#include "support/SenzaProc.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace {

// What a try to take the file gives; the lock taken goes at once.
UsoDb::Esito Prova(const QString& file, bool esclusivo) {
    UsoDb::Esito e;
    const UsoDb u = esclusivo ? UsoDb::Esclusivo(file, e) : UsoDb::Condiviso(file, 0, e);
    return e;
}

// Who may have a database file while another holds it: connections share
// it, the recovery has it alone, and nothing stays beside the file. SQLite
// removes the shared memory of the connections to a file by the name the
// first of them gave it, when the last one closes: closed first, the first
// one's name must still lead to the file.
TEST(UsoDb, ConnectionsShareTheFileTheRecoveryHasItAlone) {
    QTemporaryDir dir;
    const QString file = dir.filePath("dati.db");
    FixtureDb::CreaDatabase(file, "azienda.sql");
    struct Caso {
        const char* nome;
        bool connessioni;         // two connections of the layer hold it, else a recovery
        bool primaChiusaPrima;    // the connection opened first is closed first
        UsoDb::Esito condiviso, esclusivo;
    } casi[] = {
        {"due connessioni, chiusa prima la prima", true, true, UsoDb::Esito::Preso, UsoDb::Esito::Occupato},
        {"due connessioni, chiusa prima la seconda", true, false, UsoDb::Esito::Preso, UsoDb::Esito::Occupato},
        {"un recupero in corso", false, false, UsoDb::Esito::Occupato, UsoDb::Esito::Occupato},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        {
            GestoreDb g;
            UsoDb recupero;
            QStringList connessioni;
            if (k.connessioni) {
                connessioni << g.ApriDatabase(file) << g.ApriDatabase(file);
                if (!k.primaChiusaPrima) std::reverse(connessioni.begin(), connessioni.end());
            } else {
                UsoDb::Esito e;
                recupero = UsoDb::Esclusivo(file, e);
                ASSERT_EQ(e, UsoDb::Esito::Preso);
            }
            EXPECT_EQ(Prova(file, false), k.condiviso);
            EXPECT_EQ(Prova(file, true), k.esclusivo);
            for (const QString& id : connessioni) g.ChiudiDatabase(id);
        }
        // Nobody holds it now: the recovery may have it, and nothing stays beside the file.
        EXPECT_EQ(Prova(file, true), UsoDb::Esito::Preso);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"dati.db"});
    }
}

}  // namespace

namespace {

int DescrittoriAperti() {
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

// A run over many companies opens and closes their files again and again,
// while the shared file, or the company's own, may stay open throughout: no
// descriptor stays behind a closed connection.
TEST(UsoDb, ManyOpeningsAndClosingsLeaveNoDescriptorBehind) {
    QTemporaryDir dir;
    const QString a = dir.filePath("a.db"), b = dir.filePath("b.db");
    FixtureDb::CreaDatabase(a, "azienda.sql");
    FixtureDb::CreaDatabase(b, "azienda.sql");
    QFile::link(a, dir.filePath("collegamento.db"));
    GestoreDb g;
    const QString sempre = g.ApriDatabase(a);
    const int prima = DescrittoriAperti();
    for (int i = 0; i < 200; ++i) {
        g.ChiudiDatabase(g.ApriDatabase(a));
        g.ChiudiDatabase(g.ApriDatabase(dir.filePath("collegamento.db")));
        g.ChiudiDatabase(g.ApriDatabase(b));
        UsoDb::Esito e;
        UsoDb::Condiviso(a, 0, e);
    }
    EXPECT_LE(DescrittoriAperti(), prima + 2);
    // The descriptors taken again still keep the recovery out, and let it in once all are gone.
    EXPECT_EQ(Prova(a, true), UsoDb::Esito::Occupato);
    g.ChiudiDatabase(sempre);
    EXPECT_EQ(Prova(a, true), UsoDb::Esito::Preso);
    EXPECT_LE(DescrittoriAperti(), prima);
}

}  // namespace

namespace {

// A connection closed while a record set still reads it: the file stays open
// inside SQLite until the set is closed, and then its share goes with it.
TEST(UsoDb, AConnectionClosedUnderAnOpenRecordSetLetsTheFileGoWithTheSet) {
    QTemporaryDir dir;
    const QString file = dir.filePath("dati.db");
    FixtureDb::CreaDatabase(file, "azienda.sql");
    GestoreDb g;
    const QString id = g.ApriDatabase(file);
    g.EseguiSql(id, "INSERT INTO Monete (Moneta, NumDec) VALUES ('Euro', 2); "
                    "INSERT INTO Monete (Moneta, NumDec) VALUES ('Lira', 0)");
    g.ChiudiDatabase(id);
    const int prima = DescrittoriAperti();
    for (int volta = 0; volta < 3; ++volta) {
        SCOPED_TRACE(volta);
        const QString altro = g.ApriDatabase(file);
        GestRecordset rs;
        const QString chiave = rs.ApriRecordset(g, altro, {}, "SELECT Moneta FROM Monete ORDER BY Moneta", false, 8);
        ASSERT_FALSE(rs.FineRec(chiave));
        g.ChiudiDatabase(altro);
        rs.ChiudiRecordset(chiave);
    }
    EXPECT_LE(DescrittoriAperti(), prima);
    EXPECT_EQ(Prova(file, true), UsoDb::Esito::Preso);
}

// Child side of the test below: a connection held by an object that lives
// until the process ends, opened before anything of the layer was used.
TEST(UsoDbFiglio, FinisceConUnaConnessioneAperta) {
    const QByteArray file = qgetenv("COMIVA_USO_FILE");
    if (file.isEmpty()) GTEST_SKIP() << "solo come processo figlio";
    static GestoreDb g;
    g.ApriDatabase(QString::fromLocal8Bit(file));
    static GestoreDb altro;
    altro.ApriDatabase(QString::fromLocal8Bit(file));
}

// A program that ends with connections still open (held by objects that
// outlive main) ends cleanly.
TEST(UsoDb, AProcessEndingWithConnectionsOpenEndsCleanly) {
    AppTest();
    QTemporaryDir dir;
    const QString file = dir.filePath("dati.db");
    FixtureDb::CreaDatabase(file, "azienda.sql");
    QProcess figlio;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("COMIVA_USO_FILE", file);
    figlio.setProcessEnvironment(env);
    figlio.start(QCoreApplication::applicationFilePath(),
                 {"--gtest_filter=UsoDbFiglio.FinisceConUnaConnessioneAperta", "--gtest_brief=1"});
    ASSERT_TRUE(figlio.waitForFinished(60000));
    EXPECT_EQ(figlio.exitStatus(), QProcess::NormalExit) << figlio.readAllStandardError().toStdString();
    EXPECT_EQ(figlio.exitCode(), 0) << figlio.readAllStandardError().toStdString();
    EXPECT_EQ(Prova(file, true), UsoDb::Esito::Preso);
}

}  // namespace

// Where /proc is not mounted, the lock file an older version keeps beside a
// company ("-uso") is still read: held, the repair finds the company in use
// and the file stays; left free, it goes and the repair has the company.
TEST(UsoDbSenzaProc, AnOlderVersionsLockFileIsStillRead) {
    QTemporaryDir dir;
    const QString file = dir.filePath("azienda.db");
    FixtureDb::CreaDatabase(file, "azienda.sql");
    const QString uso = file + "-uso";
    struct Caso {
        const char* nome;
        bool tenuto;  // an older version holds its lock
        UsoDb::Esito esito;
        bool restaIlFile;
    } casi[] = {
        {"tenuto da una versione precedente", true, UsoDb::Esito::Occupato, true},
        {"lasciato libero", false, UsoDb::Esito::Preso, false},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        QFile f(uso);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        // The older version's lock, on a description of its own.
        const int tenuta = ::open(QFile::encodeName(uso).constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(tenuta, 0);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        if (k.tenuto) ASSERT_EQ(::fcntl(tenuta, F_OFD_SETLK, &fl), 0);
        QString motivo;
        const int esito = SenzaProc([&] { return static_cast<int>(Prova(file, true)); }, motivo);
        ::close(tenuta);
        if (esito == kSenzaProcNonPermesso) GTEST_SKIP() << motivo.toStdString();
        EXPECT_EQ(esito, static_cast<int>(k.esito));
        EXPECT_EQ(QFile::exists(uso), k.restaIlFile);
    }
}
