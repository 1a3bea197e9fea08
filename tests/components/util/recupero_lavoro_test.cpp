// The repair's work folder beside the company file, renamed aside while the
// repair runs by anyone who writes that folder, and something else put at its
// name: the repair reads, writes and removes nothing but what it made, and
// either recovers the company or fails saying why.
#include "components/db/VerificaDb.h"
#include "components/util/RecuperoDb.h"
#include "support/AltroUtente.h"
#include "support/AppTest.h"
#include "support/DanniDb.h"
#include "support/Fixture.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What the intruder puts at the work folder's name once he has moved it
// aside; or, as only the folder's owner or the administrator can, a file of
// his inside it.
enum class AlNome { Collegamento, CartellaAltrui, CartellaVuota, FileDentro };

// The work folder of the repair of `file`, found as anyone who lists the folder finds it.
QString CartellaDiLavoro(const QString& file) {
    const QFileInfo info(file);
    for (const QFileInfo& d : QDir(info.absolutePath())
                                  .entryInfoList({".recupero-" + info.fileName() + "-*"},
                                                 QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks))
        return d.absoluteFilePath();
    return {};
}

}  // namespace

// Child side: repairs COMIVA_INTRUSO_FILE and, right after its step
// COMIVA_INTRUSO_PASSO, moves the work folder aside to COMIVA_INTRUSO_SPOSTATA
// and puts at its name what COMIVA_INTRUSO_AL_NOME says (a link to
// COMIVA_INTRUSO_ALTROVE, a folder of another user, an empty folder), or
// leaves a file of his in it; then prints how the repair ended.
TEST(IntrusoFiglio, SostituisceLaCartellaDiLavoro) {
    const QString file = qEnvironmentVariable("COMIVA_INTRUSO_FILE");
    if (file.isEmpty()) GTEST_SKIP() << "solo come processo figlio";
    const QByteArray fermata = qgetenv("COMIVA_INTRUSO_PASSO");
    const auto alNome = static_cast<AlNome>(qEnvironmentVariableIntValue("COMIVA_INTRUSO_AL_NOME"));
    bool fatto = false;
    impostaDopoPassoScambio([&](const char* passo) {
        if (fatto || fermata != passo) return;
        fatto = true;
        const QString lavoro = CartellaDiLavoro(file);
        ASSERT_FALSE(lavoro.isEmpty());
        if (alNome == AlNome::FileDentro) {
            QFile f(lavoro + "/conti.txt");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            return;
        }
        ASSERT_EQ(std::rename(QFile::encodeName(lavoro).constData(),
                              QFile::encodeName(qEnvironmentVariable("COMIVA_INTRUSO_SPOSTATA")).constData()),
                  0);
        const QByteArray nome = QFile::encodeName(lavoro);
        if (alNome == AlNome::Collegamento) {
            ASSERT_EQ(::symlink(QFile::encodeName(qEnvironmentVariable("COMIVA_INTRUSO_ALTROVE")).constData(),
                                nome.constData()),
                      0);
        } else {
            ASSERT_EQ(::mkdir(nome.constData(), 0755), 0);
            if (alNome == AlNome::CartellaAltrui) ASSERT_EQ(::chown(nome.constData(), AltroUtente::kA, AltroUtente::kA), 0);
        }
    });
    EsitoRecupero esito;
    const int r = recuperaDatabase(file, &esito);
    EXPECT_TRUE(fatto) << "passo " << fermata.constData() << " mai raggiunto";
    std::printf("\nESITO %d\nMOTIVO %s\n", r, esito.motivo.toUtf8().constData());
    std::fflush(stdout);
}

namespace {

// Every name under a folder and the folder itself, links not followed: its
// kind, inode, size and time of writing, and the content of a regular file.
QMap<QString, QString> Fotografia(const QString& radice) {
    QMap<QString, QString> foto;
    const auto annota = [&](const QString& p) {
        struct stat st {};
        if (::lstat(QFile::encodeName(p).constData(), &st) != 0) return;
        QString d = QStringLiteral("%1 %2 %3 %4.%5")
                        .arg(st.st_mode, 0, 8)
                        .arg(st.st_ino)
                        .arg(st.st_size)
                        .arg(st.st_mtim.tv_sec)
                        .arg(st.st_mtim.tv_nsec);
        QFile f(p);
        if (S_ISREG(st.st_mode) && f.open(QIODevice::ReadOnly))
            d += QLatin1Char(' ') + QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex();
        foto.insert(p.mid(radice.size()), d);
    };
    annota(radice);
    QDirIterator it(radice, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) annota(it.next());
    return foto;
}

struct Caso {
    const char* passo;
    AlNome alNome;
    const char* motivo;  // what the failure says; none: the company is recovered
};

// At each step of the repair, from the folder just made to its emptying,
// the work folder moved aside and a link to another folder of the user's
// (holding files named as the repair names its own), a folder of another
// user, or an empty folder put at its name: the other folder keeps every
// file as it was, the company keeps every row, the repair either recovers it
// or fails with a message, and the folder the repair made is left empty
// wherever it was moved. A file of somebody else's in the work folder itself
// stays, and the folder with it.
TEST(RecuperoCartellaDiLavoroSostituita, NothingOutsideTheFolderItMadeIsReadWrittenOrRemoved) {
    const Caso casi[] = {
        {"cartella di lavoro creata", AlNome::Collegamento, "ora si trova un collegamento simbolico"},
        {"cartella di lavoro creata", AlNome::CartellaAltrui, "sostituita da una cartella dell'utente"},
        {"copia nella cartella di lavoro", AlNome::Collegamento, "è stata spostata o sostituita"},
        {"copia nella cartella di lavoro", AlNome::CartellaVuota, "è stata spostata o sostituita"},
        {"file recuperato aperto", AlNome::Collegamento, "è stata spostata o sostituita"},
        {"indice dell'originale tolto", AlNome::Collegamento, nullptr},
        {"recuperato al suo posto", AlNome::Collegamento, nullptr},
        {"recuperato al suo posto", AlNome::CartellaVuota, nullptr},
        {"recuperato al suo posto", AlNome::FileDentro, nullptr},
    };
    AppTest();
    QTemporaryDir radice;
    int n = 0;
    for (const Caso& c : casi) {
        SCOPED_TRACE(std::string(c.passo) + ", " + std::to_string(int(c.alNome)));
        if (c.alNome == AlNome::CartellaAltrui && !AltroUtente::Root()) continue;
        const QString caso = radice.filePath(QString::number(n++));
        const QString ditta = caso + "/ditta", altrove = caso + "/altrove", spostata = caso + "/ditta/spostata";
        ASSERT_TRUE(QDir().mkpath(ditta) && QDir().mkpath(altrove));
        const QString file = ditta + "/azienda.db";
        FixtureDb::CreaDatabase(file, QStringLiteral("azienda.sql"));
        // The last rows only in the log, which the repair copies too.
        ASSERT_TRUE(DanniDb::Esegui(file,
                                    "INSERT INTO MovPnTes (Anno, NumReg, Causale) WITH RECURSIVE n(i) AS (SELECT 1 "
                                    "UNION ALL SELECT i + 1 FROM n WHERE i < 300) SELECT 2024, i, 'FV' FROM n;",
                                    true));
        segnaDaVerificare(file, "pagina danneggiata");
        // The user's other folder, with files of the names the repair gives its own.
        ASSERT_TRUE(DanniDb::Esegui(altrove + "/recuperato.db", "CREATE TABLE Mie (x); INSERT INTO Mie VALUES (1);"));
        for (const char* nome : {"conti.txt", "copia.db", "recuperato.db-journal", "scambio"}) {
            QFile f(altrove + "/" + nome);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(nome).repeated(300));
        }
        const QMap<QString, QString> prima = Fotografia(altrove);

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("COMIVA_INTRUSO_FILE", file);
        env.insert("COMIVA_INTRUSO_PASSO", c.passo);
        env.insert("COMIVA_INTRUSO_AL_NOME", QString::number(int(c.alNome)));
        env.insert("COMIVA_INTRUSO_ALTROVE", altrove);
        env.insert("COMIVA_INTRUSO_SPOSTATA", spostata);
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=IntrusoFiglio.SostituisceLaCartellaDiLavoro", "--gtest_brief=1"});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString uscita = QString::fromUtf8(p.readAll());
        ASSERT_EQ(p.exitStatus(), QProcess::NormalExit) << uscita.toStdString();
        EXPECT_EQ(p.exitCode(), 0) << uscita.toStdString();
        const QRegularExpressionMatch esito = QRegularExpression("\nESITO (-?\\d+)\nMOTIVO ([^\n]*)").match(uscita);
        ASSERT_TRUE(esito.hasMatch()) << uscita.toStdString();

        EXPECT_EQ(Fotografia(altrove), prima);
        EXPECT_TRUE(QDir(spostata).isEmpty()) << QDir(spostata).entryList(QDir::AllEntries | QDir::Hidden).join(", ").toStdString();
        if (c.alNome == AlNome::CartellaVuota) EXPECT_TRUE(QFileInfo(CartellaDiLavoro(file)).isDir());
        if (c.alNome == AlNome::FileDentro) EXPECT_TRUE(QFileInfo::exists(CartellaDiLavoro(file) + "/conti.txt"));
        EXPECT_FALSE(QFileInfo::exists(file + "-scambio"));
        EXPECT_EQ(DanniDb::Valori(file, "SELECT count(*) FROM MovPnTes"), QStringList{"300"});
        const QStringList conservati = QDir(ditta).entryList({"azienda-danneggiato-*.db"}, QDir::Files);
        if (c.motivo) {
            EXPECT_NE(esito.captured(1).toInt(), 0);
            EXPECT_TRUE(esito.captured(2).contains(c.motivo)) << esito.captured(2).toStdString();
            EXPECT_TRUE(conservati.isEmpty()) << conservati.join(", ").toStdString();
            EXPECT_TRUE(daVerificare(file));
        } else {
            EXPECT_EQ(esito.captured(1).toInt(), 0) << esito.captured(2).toStdString();
            EXPECT_EQ(conservati.size(), 1) << conservati.join(", ").toStdString();
            EXPECT_EQ(DanniDb::Valori(file, "PRAGMA integrity_check"), QStringList{"ok"});
            EXPECT_FALSE(daVerificare(file));
        }
    }
}

// A link or a pipe that another user put beside the company file, at the
// name of its log or journal: the repair reads nothing through it and fails
// saying what stands there, the company untouched.
TEST(RecuperoCompagniEstranei, ALinkOrAPipeAtTheNameOfTheLogIsNotRead) {
    const struct {
        const char* compagno;
        bool collegamento;
        const char* motivo;
    } casi[] = {
        {"-wal", true, "azienda.db-wal è un collegamento simbolico"},
        {"-journal", false, "azienda.db-journal non è un file"},
    };
    QTemporaryDir radice;
    int n = 0;
    for (const auto& c : casi) {
        SCOPED_TRACE(c.compagno);
        const QString cartella = radice.filePath(QString::number(n++));
        ASSERT_TRUE(QDir().mkpath(cartella));
        const QString file = cartella + "/azienda.db";
        FixtureDb::CreaDatabase(file, QStringLiteral("azienda.sql"));
        ASSERT_TRUE(DanniDb::Esegui(file, "INSERT INTO MovPnTes (Anno, NumReg, Causale) VALUES (2024, 1, 'FV');"));
        segnaDaVerificare(file, "pagina danneggiata");
        const QByteArray compagno = QFile::encodeName(file + c.compagno);
        if (c.collegamento) {
            QFile altrove(radice.filePath("altrove"));
            ASSERT_TRUE(altrove.open(QIODevice::WriteOnly));
            ASSERT_EQ(::symlink(QFile::encodeName(altrove.fileName()).constData(), compagno.constData()), 0);
        } else {
            ASSERT_EQ(::mkfifo(compagno.constData(), 0644), 0);
        }
        EsitoRecupero esito;
        EXPECT_NE(recuperaDatabase(file, &esito), 0);
        EXPECT_TRUE(esito.motivo.contains(c.motivo)) << esito.motivo.toStdString();
        QStringList rimasti{"azienda.db", "azienda.db-verifica", QString("azienda.db") + c.compagno};
        rimasti.sort();
        EXPECT_EQ(QDir(cartella).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
                  rimasti);
        EXPECT_TRUE(daVerificare(file));
    }
}

}  // namespace
