// A recovery killed in the middle of its swap, refused before it begins, or
// leaving things behind: whatever it was cut short by, the next opening or
// recovery gives back every committed row, and nothing else of the file
// stands beside it.
#include "components/core/ContestoComponenti.h"
#include "components/core/ErroreRun.h"
#include "components/db/ErroriDb.h"
#include "components/db/GestoreDb.h"
#include "components/db/ScambioDb.h"
#include "components/db/VerificaDb.h"
#include "components/platform/DialoghiScriptati.h"
#include "components/util/RecuperoDb.h"
#include "support/AltroUtente.h"
#include "support/AppTest.h"
#include "support/DanniDb.h"
#include "support/Fixture.h"
#include "support/MontaggioRete.h"
#include "support/RegistroLog.h"
#include "support/SenzaProc.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using DanniDb::Esegui;
using DanniDb::Valori;

QByteArray Registrazioni(int da, int a) {
    return QStringLiteral("INSERT INTO MovPnTes (Anno, NumReg, Causale, Descrizione) WITH RECURSIVE n(i) AS "
                          "(SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
                          "SELECT 2024, i, 'FV', 'Fattura di vendita numero ' || i FROM n;")
        .arg(da)
        .arg(a)
        .toUtf8();
}

// This test program again, as the child the filter names, with `env` added;
// its whole output and how it ended.
struct Figlio {
    QByteArray uscita;
    QProcess::ExitStatus fine = QProcess::NormalExit;
    int codice = -1;
    bool finito = false;
};
Figlio Avvia(const char* filtro, const QList<std::pair<QString, QString>>& env) {
    AppTest();
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const auto& [k, v] : env) e.insert(k, v);
    p.setProcessEnvironment(e);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filtro, "--gtest_brief=1"});
    Figlio f;
    f.finito = p.waitForFinished(60000);
    f.uscita = p.readAll();
    f.fine = p.exitStatus();
    f.codice = p.exitCode();
    return f;
}

bool UccisoDaSigkill(const Figlio& f) { return f.finito && f.fine == QProcess::CrashExit; }

// The registrations as an opened connection reads them.
qint64 Registrate(GestoreDb& g, const QString& id) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(g.DatabaseDaId(id)->Handle(), "SELECT count(*) FROM MovPnTes", -1, &st, nullptr);
    const qint64 n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return n;
}

}  // namespace

// Child side of the kill tests: recovers COMIVA_RIPARA_FILE and dies at once
// (SIGKILL, as from the task list or a power cut) right after the swap's step
// COMIVA_RIPARA_PASSO; with COMIVA_RIPARA_SENZA_NOMI, as on a file system
// without second names; with COMIVA_RIPARA_UTENTE, as that user (of the
// group COMIVA_RIPARA_GRUPPO, when given).
TEST(RiparatoreFiglio, MuoreAlPasso) {
    const QByteArray file = qgetenv("COMIVA_RIPARA_FILE");
    if (file.isEmpty()) GTEST_SKIP() << "solo come processo figlio";
    const QByteArray fermata = qgetenv("COMIVA_RIPARA_PASSO");
    impostaScambioSenzaSecondoNome(!qgetenv("COMIVA_RIPARA_SENZA_NOMI").isEmpty());
    const AltroUtente::Come come(qEnvironmentVariableIsSet("COMIVA_RIPARA_UTENTE")
                                     ? static_cast<uid_t>(qEnvironmentVariableIntValue("COMIVA_RIPARA_UTENTE"))
                                     : ::geteuid(),
                                 qEnvironmentVariableIsSet("COMIVA_RIPARA_GRUPPO")
                                     ? static_cast<gid_t>(qEnvironmentVariableIntValue("COMIVA_RIPARA_GRUPPO"))
                                     : static_cast<gid_t>(-1));
    impostaDopoPassoScambio([fermata](const char* passo) {
        if (fermata == passo) std::raise(SIGKILL);
    });
    EsitoRecupero esito;
    EXPECT_EQ(recuperaDatabase(QString::fromLocal8Bit(file), &esito), 0) << esito.motivo.toStdString();
    ADD_FAILURE() << "passo " << fermata.constData() << " mai raggiunto";
}

// Child side of the hot journal: a write killed halfway, after its pages
// spilled into the file, leaves the journal that alone can undo it.
TEST(GiornaleFiglio, MuoreAMetaScrittura) {
    const QByteArray file = qgetenv("COMIVA_GIORNALE_FILE");
    if (file.isEmpty()) GTEST_SKIP() << "solo come processo figlio";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA cache_size = 2; BEGIN; DELETE FROM MovPnTes WHERE NumReg > 1000;", nullptr,
                           nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    std::raise(SIGKILL);
}

// Child side of the lock test: whether a write of another process gets in.
TEST(BloccoFiglio, ProvaAScrivere) {
    const QByteArray file = qgetenv("COMIVA_BLOCCO_FILE");
    if (file.isEmpty()) GTEST_SKIP() << "solo come processo figlio";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.constData(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 0);
    const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    std::printf("%s\n", rc == SQLITE_BUSY ? "BLOCCATO" : "LIBERO");
    sqlite3_close(db);
}

namespace {

enum class Fixture { RigheNelRegistro, RegistroDanneggiato, GiornaleCaldo };

class RecuperoUccisoTest : public ::testing::TestWithParam<Fixture> {
protected:
    // 1500 committed registrations, the file marked as the work marks it.
    void Prepara(Fixture f, const QString& file) {
        FixtureDb::CreaDatabase(file, QStringLiteral("azienda.sql"));
        if (f == Fixture::GiornaleCaldo) {
            ASSERT_TRUE(Esegui(file, "PRAGMA journal_mode=DELETE"));
            ASSERT_TRUE(Esegui(file, "BEGIN;" + Registrazioni(1, 1500) + "COMMIT;"));
            const Figlio g = Avvia("GiornaleFiglio.MuoreAMetaScrittura", {{"COMIVA_GIORNALE_FILE", file}});
            ASSERT_TRUE(UccisoDaSigkill(g)) << g.uscita.toStdString();
            ASSERT_GT(QFileInfo(file + "-journal").size(), 0);
        } else {
            ASSERT_EQ(Valori(file, "PRAGMA journal_mode"), QStringList{"wal"});
            ASSERT_TRUE(Esegui(file, "BEGIN;" + Registrazioni(1, 1000) + "COMMIT;"));
            if (f == Fixture::RegistroDanneggiato) {
                DanniDb::DanneggiaRadice(file, "Monete");
                ASSERT_NE(Valori(file, "PRAGMA integrity_check"), QStringList{"ok"});
            }
            // The last 500 only in the log, as a program killed after its commit leaves them.
            ASSERT_TRUE(Esegui(file, "BEGIN;" + Registrazioni(1001, 1500) + "COMMIT;", true));
            ASSERT_GT(QFileInfo(file + "-wal").size(), 0);
        }
        segnaDaVerificare(file, "pagina danneggiata");
    }

    QTemporaryDir dir;
};

// The steps of the swap, each right after one of its name changes.
const char* const kPassi[] = {"scambio annotato",         "secondo nome dell'originale",
                              "originale spostato",       "registro dell'originale spostato",
                              "indice dell'originale tolto", "recuperato al suo posto",
                              "scambio concluso"};

// A recovery killed right after each name change of its swap, on both of
// its paths: the next opening finishes or undoes the swap by itself, and it,
// or the recovery it offers, gives back every committed row; the file stays
// marked until a whole check passes; rows written afterwards stay, whatever
// is then done to the original kept beside it; nothing of the swap is left.
TEST_P(RecuperoUccisoTest, AKillAtAnyStepOfTheSwapLosesNoCommittedRow) {
    int n = 0;
    for (const bool senzaSecondoNome : {false, true})
        for (const char* passo : kPassi) {
            if (std::strcmp(passo, senzaSecondoNome ? "secondo nome dell'originale" : "originale spostato") == 0)
                continue;
            SCOPED_TRACE(std::string(senzaSecondoNome ? "senza secondo nome, " : "con secondo nome, ") + passo);
            const QString cartella = dir.filePath(QStringLiteral("caso%1").arg(n++));
            QDir().mkpath(cartella);
            const QString file = cartella + "/azienda.db";
            Prepara(GetParam(), file);
            if (HasFatalFailure()) return;

            QList<std::pair<QString, QString>> env{{"COMIVA_RIPARA_FILE", file}, {"COMIVA_RIPARA_PASSO", passo}};
            if (senzaSecondoNome) env.append(std::pair<QString, QString>("COMIVA_RIPARA_SENZA_NOMI", "1"));
            const Figlio riparatore = Avvia("RiparatoreFiglio.MuoreAlPasso", env);
            ASSERT_TRUE(UccisoDaSigkill(riparatore)) << riparatore.uscita.toStdString();
            EXPECT_TRUE(daVerificare(file));

            GestoreDb g;
            QString id;
            try {
                id = g.ApriDatabase(file);
            } catch (const ErroreRun& e) {
                // The original back in place, damaged: the start-up offers the recovery.
                EXPECT_EQ(e.numero(), NumErrore::FileNonDatabase) << e.what();
                EXPECT_TRUE(daVerificare(file));
                EsitoRecupero esito;
                ASSERT_EQ(recuperaDatabase(file, &esito), 0) << esito.motivo.toStdString();
                id = g.ApriDatabase(file);
            }
            EXPECT_EQ(Registrate(g, id), 1500);
            g.EseguiSql(id, "BEGIN;" + QString::fromUtf8(Registrazioni(2001, 2010)) + "COMMIT;");
            g.ChiudiDatabase(id);

            // The original kept beside it, opened by any tool, touches the file no more.
            for (const QString& kept : QDir(cartella).entryList({"azienda-danneggiato-*.db"}, QDir::Files))
                Valori(cartella + "/" + kept, "SELECT count(*) FROM MovPnTes");
            EXPECT_EQ(Valori(file, "SELECT count(*) FROM MovPnTes"), QStringList{"1510"});
            EXPECT_EQ(Valori(file, "PRAGMA integrity_check"), QStringList{"ok"});
            const QStringList resto = QDir(cartella).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            EXPECT_TRUE(resto.filter(QRegularExpression("scambio|^\\.recupero-")).isEmpty())
                << resto.join(", ").toStdString();
        }
}

// The repair asked again from the menu right after a kill that left no file
// at the name (the original moved aside, on a file system without second
// names) finds the original back in place first, and recovers every row.
TEST_P(RecuperoUccisoTest, ARepairAskedRightAfterTheKillFindsTheFileAgain) {
    const QString file = dir.filePath("azienda.db");
    Prepara(GetParam(), file);
    if (HasFatalFailure()) return;
    const Figlio riparatore = Avvia("RiparatoreFiglio.MuoreAlPasso", {{"COMIVA_RIPARA_FILE", file},
                                                                      {"COMIVA_RIPARA_PASSO", "originale spostato"},
                                                                      {"COMIVA_RIPARA_SENZA_NOMI", "1"}});
    ASSERT_TRUE(UccisoDaSigkill(riparatore)) << riparatore.uscita.toStdString();
    ASSERT_FALSE(QFileInfo::exists(file));

    EsitoRecupero esito;
    ASSERT_EQ(recuperaDatabase(file, &esito), 0) << esito.motivo.toStdString();
    EXPECT_FALSE(daVerificare(file));
    EXPECT_EQ(Valori(file, "SELECT count(*) FROM MovPnTes"), QStringList{"1500"});
}

INSTANTIATE_TEST_SUITE_P(, RecuperoUccisoTest,
                         ::testing::Values(Fixture::RigheNelRegistro, Fixture::RegistroDanneggiato,
                                           Fixture::GiornaleCaldo),
                         [](const ::testing::TestParamInfo<Fixture>& i) {
                             switch (i.param) {
                             case Fixture::RigheNelRegistro: return "RigheSoloNelRegistro";
                             case Fixture::RegistroDanneggiato: return "FileWalDanneggiato";
                             case Fixture::GiornaleCaldo: return "GiornaleCaldo";
                             }
                             return "";
                         });

}  // namespace

// A company file in a folder every user shares, with the sticky bit: only
// the owner of a file (or of the folder) may rename or remove it there.
class RecuperoCartellaCondivisa : public ::testing::Test {
protected:
    void SetUp() override {
        if (!AltroUtente::Root()) GTEST_SKIP() << "servono due utenti";
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        QDir().mkpath(cartella);
        ::chmod(QFile::encodeName(cartella).constData(), 01777);
        FixtureDb::CreaDatabase(file, QStringLiteral("azienda.sql"));
        ASSERT_TRUE(Esegui(file, "PRAGMA journal_mode=DELETE"));
    }
    // The file becomes user A's, read and written by all, and A's work marks it.
    void DiA() {
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), AltroUtente::kA, AltroUtente::kA), 0);
        ::chmod(QFile::encodeName(file).constData(), 0666);
        const AltroUtente::Come come(AltroUtente::kA);
        segnaDaVerificare(file, "pagina danneggiata");
    }

    QTemporaryDir dir;
    const QString cartella = dir.filePath("condivisa");
    const QString file = cartella + "/azienda.db";
};

// Another user's file in a shared folder with the sticky bit: the recovery
// could not replace it there, and says so before it makes any name, so that
// the owner can still recover it.
TEST_F(RecuperoCartellaCondivisa, WhoMayNotReplaceTheFileIsToldBeforeAnyName) {
    DanniDb::DanneggiaRadice(file, "Monete");
    DiA();
    const auto tutto = [&] { return QDir(cartella).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); };
    const QStringList prima = tutto();

    EsitoRecupero esito;
    int r;
    {
        const AltroUtente::Come come(AltroUtente::kB);
        r = recuperaDatabase(file, &esito);
    }
    EXPECT_NE(r, 0);
    EXPECT_TRUE(esito.motivo.contains("solo al suo proprietario")) << esito.motivo.toStdString();
    EXPECT_EQ(tutto(), prima);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u);

    {
        const AltroUtente::Come come(AltroUtente::kA);
        r = recuperaDatabase(file, &esito);
    }
    EXPECT_EQ(r, 0) << esito.motivo.toStdString();
    EXPECT_FALSE(daVerificare(file));
}

// A swap cut short that this user may not undo (a second name another user
// made in a sticky folder) keeps the opening out and says what stands in the
// way; the user who made it then undoes it at the opening.
TEST_F(RecuperoCartellaCondivisa, ASwapCutShortThatThisUserCannotUndoIsTold) {
    ASSERT_TRUE(Esegui(file, "BEGIN;" + Registrazioni(1, 300) + "COMMIT;"));
    DiA();
    const Figlio riparatore = Avvia("RiparatoreFiglio.MuoreAlPasso",
                                    {{"COMIVA_RIPARA_FILE", file},
                                     {"COMIVA_RIPARA_PASSO", "secondo nome dell'originale"},
                                     {"COMIVA_RIPARA_UTENTE", QString::number(AltroUtente::kA)}});
    ASSERT_TRUE(UccisoDaSigkill(riparatore)) << riparatore.uscita.toStdString();

    GestoreDb g;
    {
        const AltroUtente::Come come(AltroUtente::kB);
        try {
            g.ApriDatabase(file);
            ADD_FAILURE() << "aperto a metà della sostituzione";
        } catch (const ErroreRun& e) {
            EXPECT_EQ(e.numero(), NumErroreDb::FileNonApribile);
            EXPECT_TRUE(QString(e.what()).contains("recupero interrotto")) << e.what();
            EXPECT_TRUE(QString(e.what()).contains("azienda-danneggiato-")) << e.what();
        }
    }
    {
        const AltroUtente::Come come(AltroUtente::kA);
        const QString id = g.ApriDatabase(file);
        EXPECT_EQ(Registrate(g, id), 300);
        g.ChiudiDatabase(id);
    }
    EXPECT_EQ(QDir(cartella).entryList({"azienda-danneggiato-*"}, QDir::Files), QStringList{});
}

// A recovery refused because this process has the file open in a write
// transaction leaves the transaction's lock standing: another process
// still cannot write.
TEST(RecuperoRifiutato, ItLeavesTheLocksOfThisProcessStanding) {
    QTemporaryDir dir;
    const QString file = dir.filePath("azienda.db");
    FixtureDb::CreaDatabase(file, QStringLiteral("azienda.sql"));
    ASSERT_TRUE(Esegui(file, "PRAGMA journal_mode=DELETE"));
    GestoreDb g;
    const QString id = g.ApriDatabase(file);
    g.IniziaTransazione(id);
    g.EseguiSql(id, QString::fromUtf8(Registrazioni(1, 10)));
    ASSERT_EQ(Avvia("BloccoFiglio.ProvaAScrivere", {{"COMIVA_BLOCCO_FILE", file}}).uscita.count("BLOCCATO"), 1);

    EXPECT_EQ(recuperaDatabase(file), NumErroreDb::FileInUso);
    const Figlio altro = Avvia("BloccoFiglio.ProvaAScrivere", {{"COMIVA_BLOCCO_FILE", file}});
    EXPECT_TRUE(altro.finito);
    EXPECT_TRUE(altro.uscita.contains("BLOCCATO")) << altro.uscita.toStdString();
    g.AnnullaTransazione(id);
    g.ChiudiDatabase(id);
}

// What a killed recovery leaves behind goes with the next; two recoveries
// in a row keep each its own original, beside files that already bear the
// names the clock gives for the coming seconds, which stay untouched.
TEST(RecuperoLasciti, StaleWorkFoldersGoAndEachKeptOriginalHasItsOwnName) {
    QTemporaryDir dir;
    const QString file = dir.filePath("azienda.db");
    FixtureDb::CreaDatabase(file, QStringLiteral("azienda.sql"));
    ASSERT_TRUE(Esegui(file, "BEGIN;" + Registrazioni(1, 300) + "COMMIT;"));
    segnaDaVerificare(file, "pagina danneggiata");
    const Figlio ucciso =
        Avvia("RiparatoreFiglio.MuoreAlPasso",
              {{"COMIVA_RIPARA_FILE", file}, {"COMIVA_RIPARA_PASSO", "copia nella cartella di lavoro"}});
    ASSERT_TRUE(UccisoDaSigkill(ucciso)) << ucciso.uscita.toStdString();
    const QStringList lasciate = QDir(dir.path()).entryList({".recupero-azienda.db-*"}, QDir::Dirs | QDir::Hidden);
    ASSERT_EQ(lasciate.size(), 1);
    const QString lasciata = dir.filePath(lasciate.first());
    ASSERT_TRUE(QFileInfo::exists(lasciata + "/copia.db"));
    // Another file's work folder is not this recovery's to take, nor a
    // folder of other files moved to the name of one of this file's.
    const QString altrui = dir.filePath(".recupero-altra.db-Ab12Cd");
    QDir().mkpath(altrui);
    const QString spostata = dir.filePath(".recupero-azienda.db-Zz99Yy");
    QDir().mkpath(spostata);
    QFile conti(spostata + "/conti.txt");
    ASSERT_TRUE(conti.open(QIODevice::WriteOnly));
    conti.close();
    // Every name a kept original would take from the clock, to the second
    // and to the millisecond, for the seconds the two recoveries run in: a
    // name taken is neither a failure nor a file overwritten.
    QStringList occupati;
    const QDateTime ora = QDateTime::currentDateTime();
    for (int ms = -ora.time().msec(); ms < 5000; ++ms) {
        const QDateTime t = ora.addMSecs(ms);
        if (t.time().msec() == 0)
            occupati << t.toString("'azienda-danneggiato-'yyyyMMdd-HHmmss'.db'");
        occupati << t.toString("'azienda-danneggiato-'yyyyMMdd-HHmmss-zzz'.db'");
    }
    for (const QString& nome : occupati) {
        QFile f(dir.filePath(nome));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << nome.toStdString();
    }

    for (int volta = 0; volta < 2; ++volta) {
        DanniDb::DanneggiaRadice(file, "Monete");
        segnaDaVerificare(file, "pagina danneggiata");
        EsitoRecupero esito;
        ASSERT_EQ(recuperaDatabase(file, &esito), 0) << esito.motivo.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(lasciata));
    EXPECT_TRUE(QFileInfo::exists(altrui));
    EXPECT_TRUE(QFileInfo::exists(spostata + "/conti.txt"));
    const QStringList tenuti = QDir(dir.path()).entryList({"azienda-danneggiato-*.db"}, QDir::Files);
    EXPECT_EQ(tenuti.size(), occupati.size() + 2);
    for (const QString& nome : occupati)
        EXPECT_EQ(QFileInfo(dir.filePath(nome)).size(), 0) << nome.toStdString();
    EXPECT_EQ(Valori(file, "SELECT count(*) FROM MovPnTes"), QStringList{"300"});
}

namespace {

// Every name under a folder, links not followed, with what stands there:
// its kind, inode and size, and the content of a regular file (its time of
// writing when it is large).
QMap<QString, QString> Fotografia(const QString& radice) {
    QMap<QString, QString> foto;
    QDirIterator it(radice, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        struct stat st {};
        if (::lstat(QFile::encodeName(p).constData(), &st) != 0) continue;
        QString d = QStringLiteral("%1 %2 %3").arg(st.st_mode, 0, 8).arg(st.st_ino).arg(st.st_size);
        if (S_ISREG(st.st_mode) && st.st_size < (1 << 20)) {
            QFile f(p);
            if (f.open(QIODevice::ReadOnly))
                d += QLatin1Char(' ') + QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex();
        } else {
            d += QStringLiteral(" %1.%2").arg(st.st_mtim.tv_sec).arg(st.st_mtim.tv_nsec);
        }
        foto.insert(p.mid(radice.size()), d);
    }
    return foto;
}

QString Identita(const QString& file) {
    struct stat st {};
    ::stat(QFile::encodeName(file).constData(), &st);
    return QStringLiteral("%1:%2").arg(st.st_dev).arg(st.st_ino);
}

// A record with the lines a recovery writes, saying what it is given.
QByteArray Nota(const QString& danneggiato, const QString& lavoro, const QString& originale) {
    const auto riga = [](const char* k, const QString& v) { return QByteArray(k) + '=' + QUrl::toPercentEncoding(v) + '\n'; };
    return riga("danneggiato", danneggiato) + riga("recuperato", lavoro + "/recuperato.db") + riga("lavoro", lavoro) +
           "originale=" + originale.toUtf8() + "\nidentita-recuperato=1:1:1:1\n";
}

// The opening and the recovery both refuse the record, naming it and what
// is wrong with it, and leave every file as it was.
void RifiutataDaTutti(const QString& file, const QString& radice, const QString& perche) {
    const QMap<QString, QString> prima = Fotografia(radice);
    GestoreDb g;
    try {
        g.ApriDatabase(file);
        ADD_FAILURE() << "aperto nonostante la nota";
    } catch (const ErroreRun& e) {
        EXPECT_EQ(e.numero(), NumErroreDb::FileNonApribile) << e.what();
        EXPECT_TRUE(QString(e.what()).contains(file + "-scambio")) << e.what();
        EXPECT_TRUE(QString(e.what()).contains(perche)) << e.what();
    }
    EXPECT_EQ(Fotografia(radice), prima);
    EsitoRecupero esito;
    EXPECT_NE(recuperaDatabase(file, &esito), 0);
    EXPECT_TRUE(esito.motivo.contains(perche)) << esito.motivo.toStdString();
    EXPECT_EQ(Fotografia(radice), prima);
}

// A folder of companies every user writes: a company file of user A that
// now holds no log, another company beside it whose last rows are in its
// log only, and A's private folder elsewhere.
class NotaOstile : public ::testing::Test {
protected:
    void SetUp() override {
        if (!AltroUtente::Root()) GTEST_SKIP() << "servono altri utenti";
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        dialoghi = std::make_shared<DialoghiScriptati>();
        auto c = std::make_shared<ContestoComponenti>();
        c->ggDialoghi = dialoghi;
        ImpostaContestoComponenti(c);
        QDir().mkpath(cartella);
        ::chmod(QFile::encodeName(cartella).constData(), 0777);
        FixtureDb::CreaDatabase(file, QStringLiteral("azienda.sql"));
        ASSERT_TRUE(Esegui(file, "BEGIN;" + Registrazioni(1, 300) + "COMMIT;"));
        ASSERT_FALSE(QFileInfo::exists(file + "-wal"));
        FixtureDb::CreaDatabase(altra, QStringLiteral("azienda.sql"));
        ASSERT_TRUE(Esegui(altra, "BEGIN;" + Registrazioni(1, 200) + "COMMIT;", true));
        ASSERT_GT(QFileInfo(altra + "-wal").size(), 0);
        QDir().mkpath(privata);
        QFile f(privata + "/conti.txt");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("solo di A");
        f.close();
        for (const QString& p : {file, privata, privata + "/conti.txt"})
            ASSERT_EQ(::chown(QFile::encodeName(p).constData(), AltroUtente::kA, AltroUtente::kA), 0);
        ::chmod(QFile::encodeName(file).constData(), 0666);
        ::chmod(QFile::encodeName(privata).constData(), 0700);
    }
    void TearDown() override { ImpostaContestoComponenti(nullptr); }

    // The record as `utente` writes it, with its mode.
    void Scrivi(const QByteArray& testo, uid_t utente, mode_t modo = 0644) {
        {
            const AltroUtente::Come come(utente);
            QFile f(nota);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << f.errorString().toStdString();
            f.write(testo);
        }
        ::chmod(QFile::encodeName(nota).constData(), modo);
    }

    QTemporaryDir dir;
    std::shared_ptr<DialoghiScriptati> dialoghi;
    const QString cartella = dir.filePath("ditte");
    const QString file = cartella + "/azienda.db";
    const QString nota = file + "-scambio";
    const QString altra = cartella + "/altra.db";
    const QString privata = dir.filePath("privata-di-a");
    const QString lavoro = cartella + "/.recupero-azienda.db-Ab12Cd";
    const QString kept = cartella + "/azienda-danneggiato-20240105-101010-123.db";
};

// Records that would have the opening of user A remove the company's only
// name, move another company's log beside it, empty A's private folder
// through a link, hang on a pipe or read a file of gigabytes: each is
// refused, names what is wrong, and nothing is moved, removed or opened.
TEST_F(NotaOstile, ARecordThatCanDescribeAnythingButThisFilesSwapIsRefused) {
    struct Caso {
        const char* nome;
        std::function<void()> prepara;
        QString perche;
        std::function<void()> dopo = {};
    };
    const QString via = dir.filePath("via.db");
    const Caso casi[] = {
        {"il file stesso come secondo nome dell'originale",
         [&] { Scrivi(Nota(file, lavoro, Identita(file)), AltroUtente::kA); }, "non è un nome che il recupero dia"},
        {"il registro di un'altra azienda della cartella",
         [&] { Scrivi(Nota(altra, lavoro, Identita(file)), AltroUtente::kA); }, "non è un nome che il recupero dia"},
        {"il registro di un database di un'altra cartella",
         [&] {
             const QString fuori = dir.filePath("altrove/conti.db");
             QDir().mkpath(dir.filePath("altrove"));
             FixtureDb::CreaDatabase(fuori, QStringLiteral("azienda.sql"));
             ASSERT_TRUE(Esegui(fuori, "BEGIN;" + Registrazioni(1, 50) + "COMMIT;", true));
             Scrivi(Nota(fuori, lavoro, Identita(file)), AltroUtente::kA);
         },
         "non è un nome che il recupero dia"},
        {"una cartella di lavoro che porta altrove",
         [&] {
             ASSERT_EQ(::symlink(QFile::encodeName(privata).constData(), QFile::encodeName(lavoro).constData()), 0);
             Scrivi(Nota(kept, lavoro, Identita(file)), AltroUtente::kA);
         },
         "non è una cartella ma un collegamento simbolico"},
        {"una cartella di A messa al nome della cartella di lavoro",
         [&] {
             ASSERT_TRUE(QDir().rename(privata, lavoro));
             Scrivi(Nota(kept, lavoro, Identita(file)), AltroUtente::kA);
         },
         "contiene conti.txt, che il recupero non vi mette"},
        {"la cartella di lavoro di un'altra azienda",
         [&] { Scrivi(Nota(kept, cartella + "/.recupero-altra.db-Ab12Cd", Identita(file)), AltroUtente::kA); },
         "non è una cartella di lavoro del recupero"},
        {"una pipe con nome",
         [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(nota).constData(), 0644), 0); }, "non è un file ma una pipe"},
        {"un file enorme",
         [&] {
             Scrivi(Nota(kept, lavoro, Identita(file)), AltroUtente::kA);
             ASSERT_EQ(::truncate(QFile::encodeName(nota).constData(), qint64(4) << 30), 0);
         },
         "troppo grande"},
        // Whatever stands there, its maker is named with who may take it away.
        {"una nota qualsiasi di un altro utente", [&] { Scrivi("una riga qualsiasi\n", AltroUtente::kB); },
         "contiene righe che il programma non scrive (la nota è stata messa lì dall'utente 60002: può toglierla lui o "
         "l'amministratore)"},
        // Records naming only this file's own names, which would otherwise be
        // followed: who wrote them, and who may change them, refuses them.
        {"scritta da un altro utente",
         [&] { Scrivi(Nota(kept, lavoro, Identita(file)), AltroUtente::kB); }, "scritta dall'utente 60002"},
        {"che tutti possono modificare",
         [&] { Scrivi(Nota(kept, lavoro, Identita(file)), AltroUtente::kA, 0666); }, "può essere modificata"},
        {"un secondo nome dell'originale che è un altro file",
         [&] {
             ASSERT_TRUE(QFile::copy(altra, kept));
             Scrivi(Nota(kept, lavoro, Identita(file)), AltroUtente::kA);
         },
         "non è l'originale che la nota annota"},
        // A record that is a second name of a file another user may write.
        {"una nota con due nomi",
         [&] {
             Scrivi(Nota(kept, lavoro, Identita(file)), AltroUtente::kA);
             ASSERT_EQ(::link(QFile::encodeName(nota).constData(),
                              QFile::encodeName(privata + "/nota").constData()),
                       0);
         },
         "ha 2 nomi", [&] { QFile::remove(privata + "/nota"); }},
        {"una nota senza una delle sue righe",
         [&] {
             QByteArray testo = Nota(kept, lavoro, Identita(file));
             testo.truncate(testo.indexOf("identita-recuperato="));
             Scrivi(testo, AltroUtente::kA);
         },
         "è incompleta"},
        // An empty folder of B's at the work folder's name: not A's to remove.
        {"una cartella di lavoro di un altro utente",
         [&] {
             QDir().mkpath(lavoro);
             ASSERT_EQ(::chown(QFile::encodeName(lavoro).constData(), AltroUtente::kB, AltroUtente::kB), 0);
             Scrivi(Nota(kept, lavoro, Identita(file)), AltroUtente::kA);
         },
         "appartiene all'utente 60002", [&] { QDir().rmdir(lavoro); }},
        // With the name empty, a file of B's at the kept name does not make B
        // the owner of the company file.
        {"un file di B al nome dell'originale conservato, mentre il nome è vuoto",
         [&] {
             ASSERT_TRUE(QFile::rename(file, via));
             ASSERT_TRUE(QFile::copy(altra, kept));
             ASSERT_EQ(::chown(QFile::encodeName(kept).constData(), AltroUtente::kB, AltroUtente::kB), 0);
             Scrivi(Nota(kept, lavoro, Identita(via)), AltroUtente::kB);
         },
         "scritta dall'utente 60002", [&] { QFile::rename(via, file); }},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        c.prepara();
        if (HasFatalFailure()) return;
        {
            const AltroUtente::Come come(AltroUtente::kA);
            RifiutataDaTutti(file, dir.path(), c.perche);
        }
        if (c.dopo) c.dopo();
        EXPECT_EQ(Valori(file, "SELECT count(*) FROM MovPnTes"), QStringList{"300"});
        EXPECT_EQ(Valori(altra, "SELECT count(*) FROM MovPnTes"), QStringList{"200"});
        EXPECT_TRUE(QFileInfo::exists(privata + "/conti.txt") || QFileInfo::exists(lavoro + "/conti.txt"));
        EXPECT_TRUE(dialoghi->mostrati.isEmpty());
        dialoghi->mostrati.clear();
        QFile::remove(nota);
        if (QFileInfo(lavoro).isSymLink()) QFile::remove(lavoro);
        else QDir().rename(lavoro, privata);
        QFile::remove(kept);
    }
}

// 200 registrations committed, 100 more only in the log, and the file
// marked as the work marks it.
void Danneggiato(const QString& file) {
    FixtureDb::CreaDatabase(file, QStringLiteral("azienda.sql"));
    ASSERT_TRUE(Esegui(file, "BEGIN;" + Registrazioni(1, 200) + "COMMIT;"));
    ASSERT_TRUE(Esegui(file, "BEGIN;" + Registrazioni(201, 300) + "COMMIT;", true));
    segnaDaVerificare(file, "pagina danneggiata");
}

// A recovery of `file` while another program (one that does not see the
// record) puts a database of its own, made at `estraneo`, at the company's
// name right after the swap's step `passo`.
struct AltroAlNome {
    QByteArray contenuto;  // what the other database held
    bool venuto = false;   // whether the step came
    int r = -1;            // the recovery's answer
    EsitoRecupero esito;
};
void RecuperaConAltroAlNome(const QString& file, const QString& estraneo, const char* passo, AltroAlNome& a) {
    FixtureDb::CreaDatabase(estraneo, QStringLiteral("azienda.sql"));
    ASSERT_TRUE(Esegui(estraneo, "PRAGMA journal_mode=DELETE; " + Registrazioni(1, 7)));
    QFile e(estraneo);
    ASSERT_TRUE(e.open(QIODevice::ReadOnly));
    a.contenuto = e.readAll();
    e.close();
    impostaDopoPassoScambio([&](const char* p) {
        if (std::strcmp(p, passo) != 0) return;
        a.venuto = true;
        ::rename(QFile::encodeName(estraneo).constData(), QFile::encodeName(file).constData());
    });
    a.r = recuperaDatabase(file, &a.esito);
    impostaDopoPassoScambio({});
}

// The file at `nome` holds `contenuto`, to the byte.
void Tiene(const QString& nome, const QByteArray& contenuto) {
    QFile f(nome);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll() == contenuto);
}

// A company file whose recovery a kill cut short at a step of its swap,
// then found in a state the swap never makes.
class ScambioInStatoEstraneo : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Danneggiato(file)); }
    void Uccidi(const char* passo, bool senzaSecondoNome) {
        QList<std::pair<QString, QString>> env{{"COMIVA_RIPARA_FILE", file}, {"COMIVA_RIPARA_PASSO", passo}};
        if (senzaSecondoNome) env.append(std::pair<QString, QString>("COMIVA_RIPARA_SENZA_NOMI", "1"));
        const Figlio riparatore = Avvia("RiparatoreFiglio.MuoreAlPasso", env);
        ASSERT_TRUE(UccisoDaSigkill(riparatore)) << riparatore.uscita.toStdString();
    }
    QTemporaryDir dir;
    const QString file = dir.filePath("azienda.db");
};

// Left without its name on a file system without second names, the company
// then gets a new empty database at the name from another program: it is
// not taken for the recovered file, which stays in the work folder.
TEST_F(ScambioInStatoEstraneo, ADatabaseMadeAtTheEmptyNameIsNotTakenForTheRecoveredOne) {
    Uccidi("originale spostato", true);
    ASSERT_FALSE(QFileInfo::exists(file));
    const QString nuova = dir.filePath("nuova.db");
    FixtureDb::CreaDatabase(nuova, QStringLiteral("azienda.sql"));
    ASSERT_TRUE(QFile::rename(nuova, file));
    RifiutataDaTutti(file, dir.path(), "non è né l'originale né il file recuperato");
}

// The original back at its name is opened by another program before the
// undoing, which makes a new log beside it: the kept log is neither
// overwritten nor orphaned.
TEST_F(ScambioInStatoEstraneo, ALogAlreadyBesideTheFileStopsTheUndoing) {
    Uccidi("registro dell'originale spostato", false);
    const QStringList tenuti = QDir(dir.path()).entryList({"azienda-danneggiato-*.db-wal"}, QDir::Files);
    ASSERT_EQ(tenuti.size(), 1);
    QFile wal(file + "-wal");
    ASSERT_TRUE(wal.open(QIODevice::WriteOnly));
    wal.close();
    RifiutataDaTutti(file, dir.path(), "accanto al file c'è già " + file + "-wal");
}

// The kept log, replaced by a second name of another company's log, would
// be put back beside the file as its own: it is not, and neither database
// changes.
TEST_F(ScambioInStatoEstraneo, AKeptLogWithTwoNamesIsNotPutBack) {
    Uccidi("registro dell'originale spostato", false);
    const QStringList tenuti = QDir(dir.path()).entryList({"azienda-danneggiato-*.db-wal"}, QDir::Files);
    ASSERT_EQ(tenuti.size(), 1);
    const QString altra = dir.filePath("altra.db");
    FixtureDb::CreaDatabase(altra, QStringLiteral("azienda.sql"));
    ASSERT_TRUE(Esegui(altra, "BEGIN;" + Registrazioni(1, 50) + "COMMIT;", true));
    const QString tenuto = dir.filePath(tenuti.first());
    ASSERT_TRUE(QFile::remove(tenuto));
    ASSERT_EQ(::link(QFile::encodeName(altra + "-wal").constData(), QFile::encodeName(tenuto).constData()), 0);
    struct stat primo {}, secondo {};
    ASSERT_EQ(::lstat(QFile::encodeName(altra + "-wal").constData(), &primo), 0);
    ASSERT_EQ(::lstat(QFile::encodeName(tenuto).constData(), &secondo), 0);
    if (primo.st_ino != secondo.st_ino && secondo.st_nlink == 1)
        GTEST_SKIP() << "this file system shows a second name of a file as another file of one link (sshfs: the "
                        "sftp protocol tells neither inode nor link count): a log of two names cannot be set up";
    RifiutataDaTutti(file, dir.path(), "ha 2 nomi");
    EXPECT_FALSE(QFileInfo::exists(file + "-wal"));
    EXPECT_EQ(Valori(altra, "SELECT count(*) FROM MovPnTes"), QStringList{"50"});
}

// A finish would tell the user where the original was kept: with the kept
// original gone, the record is not followed, rather than name a file that
// is not there.
TEST_F(ScambioInStatoEstraneo, AFinishWithTheKeptOriginalGoneIsRefused) {
    Uccidi("recuperato al suo posto", false);
    const QStringList tenuti = QDir(dir.path()).entryList({"azienda-danneggiato-*.db"}, QDir::Files);
    ASSERT_EQ(tenuti.size(), 1);
    ASSERT_TRUE(QFile::remove(dir.filePath(tenuti.first())));
    RifiutataDaTutti(file, dir.path(), "l'originale non si trova più come");
}

// Another file put at the name while the recovery swaps (by a program that
// does not see the record) is not exchanged into the work folder and removed
// with it: the swap stops, and the file stays at the name.
TEST_F(ScambioInStatoEstraneo, AnotherFileAtTheNameBeforeTheExchangeStaysThere) {
    AltroAlNome a;
    ASSERT_NO_FATAL_FAILURE(
        RecuperaConAltroAlNome(file, dir.filePath("estraneo.db"), "indice dell'originale tolto", a));
    EXPECT_NE(a.r, 0);
    Tiene(file, a.contenuto);
}

// Where the file system cannot exchange two names (run again with the
// flags taken away), the original leaves the company's name before the
// recovered file takes it: a file another terminal puts at the name in that
// instant stays there, and the recovery says so and undoes itself. The two
// windows: the name just seen to hold the original, before it is moved
// aside (what went aside is then not the original, and goes back), and the
// name empty, before the recovered file takes it.
const char* const kFinestreSenzaScambio[] = {"originale visto al suo nome", "originale tolto dal nome"};

class ScambioSenzaOpzioni : public ScambioInStatoEstraneo {};

TEST_F(ScambioSenzaOpzioni, AFilePutAtTheNameWhileTheOriginalLeavesItStays) {
    int n = 0;
    for (const char* passo : kFinestreSenzaScambio) {
        SCOPED_TRACE(passo);
        const QString caso = dir.filePath(QStringLiteral("caso%1").arg(n++));
        ASSERT_TRUE(QDir().mkpath(caso));
        const QString azienda = caso + "/azienda.db";
        ASSERT_NO_FATAL_FAILURE(Danneggiato(azienda));
        AltroAlNome a;
        ASSERT_NO_FATAL_FAILURE(RecuperaConAltroAlNome(azienda, caso + "/estraneo.db", passo, a));
        if (!a.venuto) {
            // No such window here: the two exchanged in one rename, or, without
            // second names, the original moved off the name first.
            EXPECT_EQ(a.r, 0) << a.esito.motivo.toStdString();
            continue;
        }
        EXPECT_NE(a.r, 0);
        EXPECT_TRUE(a.esito.motivo.contains(QStringLiteral("è rimasto al suo posto"))) << a.esito.motivo.toStdString();
        Tiene(azienda, a.contenuto);
    }
}

// The same on a real network-style mount, which cannot exchange two names:
// the company's name, left by the original for an instant, keeps the file
// another terminal puts there.
TEST(ScambioSuRete, AFilePutAtTheNameWhileTheOriginalLeavesItStays) {
    QStringList saltati;
    for (const TipoMontaggio tipo : {TipoMontaggio::Bindfs, TipoMontaggio::Sshfs}) {
        QTemporaryDir dir;
        MontaggioRete m(dir.path(), tipo);
        if (!m.Montato()) {
            saltati << m.Motivo();
            continue;
        }
        int n = 0;
        for (const char* passo : kFinestreSenzaScambio) {
            SCOPED_TRACE(std::string(tipo == TipoMontaggio::Sshfs ? "sshfs, " : "bindfs, ") + passo);
            const QString caso = QStringLiteral("/caso%1").arg(n++);
            ASSERT_TRUE(QDir().mkpath(m.Disco() + caso));
            ASSERT_NO_FATAL_FAILURE(Danneggiato(m.Disco() + caso + "/azienda.db"));
            AltroAlNome a;
            ASSERT_NO_FATAL_FAILURE(
                RecuperaConAltroAlNome(m.Rete() + caso + "/azienda.db", m.Rete() + caso + "/estraneo.db", passo, a));
            ASSERT_TRUE(a.venuto);
            EXPECT_NE(a.r, 0);
            EXPECT_TRUE(a.esito.motivo.contains(QStringLiteral("è rimasto al suo posto")))
                << a.esito.motivo.toStdString();
            Tiene(m.Disco() + caso + "/azienda.db", a.contenuto);
        }
    }
    if (saltati.size() == 2) GTEST_SKIP() << saltati.join("; ").toStdString();
}

// On a share, a file put at the company's name before the original is taken
// off it (a terminal that does not see the record) is not moved aside with
// the original's name and removed: it stays at the name, whole, and the
// repair undoes itself and says so.
TEST(ScambioSuRete, AFilePutAtTheNameBeforeTheMoveAsideStays) {
    QStringList saltati;
    for (const TipoMontaggio tipo : {TipoMontaggio::Bindfs, TipoMontaggio::Sshfs}) {
        SCOPED_TRACE(tipo == TipoMontaggio::Sshfs ? "sshfs" : "bindfs");
        QTemporaryDir dir;
        MontaggioRete m(dir.path(), tipo);
        if (!m.Montato()) {
            saltati << m.Motivo();
            continue;
        }
        const QString file = m.Rete() + "/azienda.db";
        ASSERT_NO_FATAL_FAILURE(Danneggiato(m.Disco() + "/azienda.db"));
        AltroAlNome a;
        ASSERT_NO_FATAL_FAILURE(RecuperaConAltroAlNome(file, m.Rete() + "/estraneo.db", "indice dell'originale tolto", a));
        ASSERT_TRUE(a.venuto);
        EXPECT_NE(a.r, 0);
        EXPECT_TRUE(a.esito.motivo.contains(QStringLiteral("non c'è più l'originale"))) << a.esito.motivo.toStdString();
        Tiene(m.Disco() + "/azienda.db", a.contenuto);
    }
    if (saltati.size() == 2) GTEST_SKIP() << saltati.join("; ").toStdString();
}

// A repair on the mount with nothing in its way puts the recovered file at
// the company's name and leaves no name of its work behind: neither its
// record nor its work folder, a whole copy of the damaged company.
TEST(ScambioSuRete, ARepairPutsTheRecoveredFileAtTheName) {
    QStringList saltati;
    for (const TipoMontaggio tipo : {TipoMontaggio::Bindfs, TipoMontaggio::Sshfs}) {
        SCOPED_TRACE(tipo == TipoMontaggio::Sshfs ? "sshfs" : "bindfs");
        QTemporaryDir dir;
        MontaggioRete m(dir.path(), tipo);
        if (!m.Montato()) {
            saltati << m.Motivo();
            continue;
        }
        const QString file = m.Rete() + "/azienda.db";
        FixtureDb::CreaDatabase(m.Disco() + "/azienda.db", QStringLiteral("azienda.sql"));
        ASSERT_TRUE(Esegui(m.Disco() + "/azienda.db", "BEGIN;" + Registrazioni(1, 200) + "COMMIT;"));
        segnaDaVerificare(file, "pagina danneggiata");
        ASSERT_TRUE(daVerificare(file));
        EsitoRecupero esito;
        ASSERT_EQ(recuperaDatabase(file, &esito), 0) << esito.motivo.toStdString();
        EXPECT_EQ(Valori(m.Disco() + "/azienda.db", "SELECT count(*) FROM MovPnTes"), QStringList{"200"});
        EXPECT_FALSE(daVerificare(file));
        const QStringList resto = QDir(m.Disco()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_TRUE(resto.filter(QRegularExpression("scambio|^\\.recupero-")).isEmpty())
            << resto.join(", ").toStdString();
    }
    if (saltati.size() == 2) GTEST_SKIP() << saltati.join("; ").toStdString();
}

// A repair killed right after each step of its swap on a share, bindfs and
// sshfs (whose two names of one file show two inode numbers, and whose
// numbers a new process may not see again): the next opening finishes or
// undoes it, never refuses the company, and the earlier or the repaired file
// stands at the name every time, with every row; nothing of the repair's
// work stays beside it.
TEST(ScambioSuRete, AKillAtEachStepIsTakenUpByTheNextOpening) {
    // A share cannot exchange two names: the original leaves the name before
    // the repaired file takes it.
    const char* const passi[] = {"scambio annotato",           "secondo nome dell'originale",
                                 "registro dell'originale spostato", "indice dell'originale tolto",
                                 "originale visto al suo nome", "originale tolto dal nome",
                                 "recuperato al suo posto",     "scambio concluso"};
    QStringList saltati;
    for (const TipoMontaggio tipo : {TipoMontaggio::Bindfs, TipoMontaggio::Sshfs}) {
        QTemporaryDir dir;
        MontaggioRete m(dir.path(), tipo);
        if (!m.Montato()) {
            saltati << m.Motivo();
            continue;
        }
        int n = 0;
        for (const char* passo : passi) {
            SCOPED_TRACE(std::string(tipo == TipoMontaggio::Sshfs ? "sshfs, " : "bindfs, ") + passo);
            const QString caso = QStringLiteral("/caso%1").arg(n++);
            const QString cartella = m.Rete() + caso;
            const QString file = cartella + "/azienda.db";
            // Made on the disk beneath: the repair alone goes through the share.
            ASSERT_TRUE(QDir().mkpath(m.Disco() + caso));
            ASSERT_NO_FATAL_FAILURE(Danneggiato(m.Disco() + caso + "/azienda.db"));
            const Figlio riparatore =
                Avvia("RiparatoreFiglio.MuoreAlPasso", {{"COMIVA_RIPARA_FILE", file}, {"COMIVA_RIPARA_PASSO", passo}});
            ASSERT_TRUE(UccisoDaSigkill(riparatore)) << riparatore.uscita.toStdString();

            GestoreDb g;
            QString id;
            try {
                id = g.ApriDatabase(file);
            } catch (const ErroreRun& e) {
                // The original back at the name, still marked: the repair is offered again.
                ASSERT_EQ(e.numero(), NumErrore::FileNonDatabase) << e.what();
                EsitoRecupero esito;
                ASSERT_EQ(recuperaDatabase(file, &esito), 0) << esito.motivo.toStdString();
                id = g.ApriDatabase(file);
            }
            EXPECT_EQ(Registrate(g, id), 300);
            g.ChiudiDatabase(id);
            const QStringList resto = QDir(cartella).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            EXPECT_TRUE(resto.filter(QRegularExpression("scambio|^\\.recupero-")).isEmpty())
                << resto.join(", ").toStdString();
        }
    }
    if (saltati.size() == 2) GTEST_SKIP() << saltati.join("; ").toStdString();
}

// The same, the repair killed on one machine and taken up by an opening on
// another that mounts the share elsewhere: the record names the files by
// their names in the company's folder, and each mount's own device numbers
// do not tell the files apart. Undone before the original leaves the name,
// finished after.
TEST(ScambioSuRete, AKillIsTakenUpThroughAnotherMountPoint) {
    QStringList saltati;
    for (const TipoMontaggio tipo : {TipoMontaggio::Bindfs, TipoMontaggio::Sshfs}) {
        QTemporaryDir dir;
        MontaggioRete m(dir.path(), tipo, 2);
        if (!m.Montato()) {
            saltati << m.Motivo();
            continue;
        }
        int n = 0;
        for (const char* passo : {"scambio annotato", "originale tolto dal nome", "recuperato al suo posto"}) {
            SCOPED_TRACE(std::string(tipo == TipoMontaggio::Sshfs ? "sshfs, " : "bindfs, ") + passo);
            const QString caso = QStringLiteral("/caso%1").arg(n++);
            ASSERT_TRUE(QDir().mkpath(m.Disco() + caso));
            ASSERT_NO_FATAL_FAILURE(Danneggiato(m.Disco() + caso + "/azienda.db"));
            const Figlio riparatore = Avvia("RiparatoreFiglio.MuoreAlPasso", {{"COMIVA_RIPARA_FILE", m.Rete(0) + caso + "/azienda.db"},
                                                                              {"COMIVA_RIPARA_PASSO", passo}});
            ASSERT_TRUE(UccisoDaSigkill(riparatore)) << riparatore.uscita.toStdString();

            const QString file = m.Rete(1) + caso + "/azienda.db";
            GestoreDb g;
            QString id;
            try {
                id = g.ApriDatabase(file);
            } catch (const ErroreRun& e) {
                ASSERT_EQ(e.numero(), NumErrore::FileNonDatabase) << e.what();
                EsitoRecupero esito;
                ASSERT_EQ(recuperaDatabase(file, &esito), 0) << esito.motivo.toStdString();
                id = g.ApriDatabase(file);
            }
            EXPECT_EQ(Registrate(g, id), 300);
            g.ChiudiDatabase(id);
            const QStringList resto =
                QDir(m.Rete(1) + caso).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            EXPECT_TRUE(resto.filter(QRegularExpression("scambio|^\\.recupero-")).isEmpty())
                << resto.join(", ").toStdString();
        }
    }
    if (saltati.size() == 2) GTEST_SKIP() << saltati.join("; ").toStdString();
}

// The work folder the recovery holds, moved aside and another folder put at
// its name before the swap: the swap is not written down naming the other
// folder, nor is that folder removed after it; nothing changes.
TEST_F(ScambioInStatoEstraneo, AWorkFolderReplacedAtItsNameStopsTheSwap) {
    const QString lavoro = dir.filePath(".recupero-azienda.db-Ab12Cd");
    QDir().mkpath(lavoro);
    FixtureDb::CreaDatabase(lavoro + "/" + kRecuperatoNelLavoro, QStringLiteral("azienda.sql"));
    const int fd = ::open(QFile::encodeName(lavoro).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(QDir().rename(lavoro, dir.filePath("spostata")));
    QDir().mkpath(lavoro);
    QFile conti(lavoro + "/conti.txt");
    ASSERT_TRUE(conti.open(QIODevice::WriteOnly));
    conti.close();
    const QMap<QString, QString> prima = Fotografia(dir.path());
    QString motivo;
    bool aMeta = false;
    EXPECT_FALSE(scambiaRecuperato(file, nomeDanneggiato(QFileInfo(file)), fd, lavoro, motivo, aMeta));
    ::close(fd);
    EXPECT_TRUE(motivo.contains("non è più quella")) << motivo.toStdString();
    EXPECT_EQ(Fotografia(dir.path()), prima);
}

// A file standing at the record's name when the swap is written down is
// not replaced by the record: the swap stops, and the file stays.
TEST_F(ScambioInStatoEstraneo, AFileAtTheRecordsNameIsNotReplaced) {
    const QString lavoro = dir.filePath(".recupero-azienda.db-Ab12Cd");
    QDir().mkpath(lavoro);
    FixtureDb::CreaDatabase(lavoro + "/" + kRecuperatoNelLavoro, QStringLiteral("azienda.sql"));
    QFile altrui(file + "-scambio");
    ASSERT_TRUE(altrui.open(QIODevice::WriteOnly));
    altrui.write("di un altro");
    altrui.close();
    // Every file as it was; the work folder's own time of writing aside
    // (the record's draft came and went in it).
    const auto fotografia = [&] {
        QMap<QString, QString> foto = Fotografia(dir.path());
        foto.remove("/.recupero-azienda.db-Ab12Cd");
        return foto;
    };
    const QMap<QString, QString> prima = fotografia();
    const int fd = ::open(QFile::encodeName(lavoro).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    QString motivo;
    bool aMeta = false;
    EXPECT_FALSE(scambiaRecuperato(file, nomeDanneggiato(QFileInfo(file)), fd, lavoro, motivo, aMeta));
    ::close(fd);
    // The system's reason in the user's words.
    EXPECT_TRUE(motivo.contains("impossibile annotare la sostituzione del file accanto ad esso (il nome è già usato da "
                                "un altro file)"))
        << motivo.toStdString();
    EXPECT_EQ(fotografia(), prima);
}

// A backup the user copied over the recovered file at the name is not the
// recovered file: the original's log does not go into it.
TEST_F(ScambioInStatoEstraneo, ABackupCopiedOverTheRecoveredFileIsNotTakenForIt) {
    Uccidi("recuperato al suo posto", false);
    const QString copia = dir.filePath("copia-di-sicurezza.db");
    FixtureDb::CreaDatabase(copia, QStringLiteral("azienda.sql"));
    QFile da(copia), a(file);
    ASSERT_TRUE(da.open(QIODevice::ReadOnly) && a.open(QIODevice::WriteOnly | QIODevice::Truncate));
    a.write(da.readAll());
    a.close();
    RifiutataDaTutti(file, dir.path(), "non è né l'originale né il file recuperato");
}

// A recovery of user A killed in a folder that every user of the office
// writes: user B's opening finishes or undoes it, with A's record protected
// from everybody else's writes whatever A's umask, and tells which file is
// now the company's and where the original was kept.
TEST(ScambioDiUnAltroUtente, AnotherUserOfTheFolderFinishesOrUndoesItAndIsTold) {
    if (!AltroUtente::Root()) GTEST_SKIP() << "servono altri utenti";
    struct Caso {
        const char* passo;
        const char* detto;
        bool senzaSecondoNome;
    };
    // With the original moved aside the name stands empty: the owner is the
    // original's, under its kept name.
    for (const Caso c : {Caso{"recuperato al suo posto", "completata", false},
                         Caso{"secondo nome dell'originale", "annullata", false},
                         Caso{"originale spostato", "annullata", true}}) {
        SCOPED_TRACE(c.passo);
        QTemporaryDir dir;
        ::chmod(QFile::encodeName(dir.path()).constData(), 0777);
        const QString file = dir.filePath("azienda.db");
        FixtureDb::CreaDatabase(file, QStringLiteral("azienda.sql"));
        ASSERT_TRUE(Esegui(file, "BEGIN;" + Registrazioni(1, 300) + "COMMIT;"));
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), AltroUtente::kA, AltroUtente::kA), 0);
        ::chmod(QFile::encodeName(file).constData(), 0666);
        segnaDaVerificare(file, "pagina danneggiata");
        const mode_t umaskPrima = ::umask(0);
        QList<std::pair<QString, QString>> env{{"COMIVA_RIPARA_FILE", file},
                                               {"COMIVA_RIPARA_PASSO", c.passo},
                                               {"COMIVA_RIPARA_UTENTE", QString::number(AltroUtente::kA)}};
        if (c.senzaSecondoNome) env.append(std::pair<QString, QString>("COMIVA_RIPARA_SENZA_NOMI", "1"));
        const Figlio riparatore = Avvia("RiparatoreFiglio.MuoreAlPasso", env);
        ::umask(umaskPrima);
        ASSERT_TRUE(UccisoDaSigkill(riparatore)) << riparatore.uscita.toStdString();
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(file + "-scambio").constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u);
        const QString kept = dir.filePath(QDir(dir.path()).entryList({"azienda-danneggiato-*.db"}).value(0));

        auto dialoghi = std::make_shared<DialoghiScriptati>();
        auto contesto = std::make_shared<ContestoComponenti>();
        contesto->ggDialoghi = dialoghi;
        ImpostaContestoComponenti(contesto);
        GestoreDb g;
        {
            const AltroUtente::Come come(AltroUtente::kB);
            try {
                g.ChiudiDatabase(g.ApriDatabase(file));
            } catch (const ErroreRun& e) {
                // Undone: the original back, damaged, is for the start-up to recover.
                EXPECT_EQ(e.numero(), NumErrore::FileNonDatabase) << e.what();
            }
        }
        ImpostaContestoComponenti(nullptr);
        EXPECT_FALSE(QFileInfo::exists(file + "-scambio"));
        EXPECT_EQ(Valori(file, "SELECT count(*) FROM MovPnTes"), QStringList{"300"});
        ASSERT_EQ(dialoghi->mostrati.size(), 1);
        const QString testo = dialoghi->mostrati[0].testo;
        EXPECT_TRUE(testo.contains(c.detto)) << testo.toStdString();
        EXPECT_TRUE(testo.contains(file) && testo.contains(kept)) << testo.toStdString();
    }
}

}  // namespace

namespace {

// A box that waits for its user: it says "AVVISO" and waits for a line of
// the input.
class DialoghiCheAttendono : public DialoghiScriptati {
public:
    int msgBox(const QString& testo, int stile, const QString& titolo) override {
        std::printf("AVVISO\n");
        std::fflush(stdout);
        char riga[16];
        (void)std::fgets(riga, sizeof riga, stdin);
        return DialoghiScriptati::msgBox(testo, stile, titolo);
    }
};

}  // namespace

// Child side of the successors' test: opens COMIVA_SUCCESSORE_FILE as user
// COMIVA_SUCCESSORE_UTENTE of the office's group; once it holds a swap's
// record it says "PRESA" and waits for a line of its input, and so does a
// box it shows; finding the record taken by another, it says "OCCUPATA" and
// waits as long as the test may need. At the end it says what the opening
// met and how many boxes it showed.
TEST(SuccessoreFiglio, Apre) {
    const QByteArray file = qgetenv("COMIVA_SUCCESSORE_FILE");
    if (file.isEmpty()) GTEST_SKIP() << "solo come processo figlio";
    const AltroUtente::Come come(static_cast<uid_t>(qEnvironmentVariableIntValue("COMIVA_SUCCESSORE_UTENTE")),
                                 AltroUtente::kUfficio);
    auto dialoghi = std::make_shared<DialoghiCheAttendono>();
    auto contesto = std::make_shared<ContestoComponenti>();
    contesto->ggDialoghi = dialoghi;
    ImpostaContestoComponenti(contesto);
    impostaDopoPresaNota([] {
        std::printf("PRESA\n");
        std::fflush(stdout);
        char riga[16];
        (void)std::fgets(riga, sizeof riga, stdin);
    });
    bool detto = false;
    impostaNotaGiaPresa([&detto] {
        if (detto) return;
        detto = true;
        std::printf("OCCUPATA\n");
        std::fflush(stdout);
    });
    GestoreDb g;
    g.ImpostaAttesaBlocco(120000);
    try {
        g.ChiudiDatabase(g.ApriDatabase(QString::fromLocal8Bit(file)));
        std::printf("APERTO\n");
    } catch (const ErroreRun& e) {
        std::printf("ERRORE %s\n", e.what());
    }
    std::printf("AVVISI %d\n", int(dialoghi->mostrati.size()));
    ImpostaContestoComponenti(nullptr);
}

namespace {

// A folder an office shares: set-group-id, written by the users of its
// group (A, B and C) and by nobody else, without the sticky bit. The
// company file is C's, the group's to read and write, its last rows only in
// its log, and the work has marked it.
class UfficioCondiviso : public ::testing::Test {
protected:
    void SetUp() override {
        if (!AltroUtente::Root()) GTEST_SKIP() << "servono altri utenti";
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        dialoghi = std::make_shared<DialoghiScriptati>();
        auto c = std::make_shared<ContestoComponenti>();
        c->ggDialoghi = dialoghi;
        ImpostaContestoComponenti(c);
    }
    void TearDown() override { ImpostaContestoComponenti(nullptr); }

    QString Cartella(const QString& nome, mode_t modo = 02770) {
        const QString c = dir.filePath(nome);
        QDir().mkpath(c);
        const QByteArray n = QFile::encodeName(c);
        EXPECT_EQ(::chown(n.constData(), 0, AltroUtente::kUfficio), 0);
        EXPECT_EQ(::chmod(n.constData(), modo), 0);
        return c;
    }
    void Azienda(const QString& file) {
        FixtureDb::CreaDatabase(file, QStringLiteral("azienda.sql"));
        ASSERT_TRUE(Esegui(file, "BEGIN;" + Registrazioni(1, 1000) + "COMMIT;"));
        ASSERT_TRUE(Esegui(file, "BEGIN;" + Registrazioni(1001, 1500) + "COMMIT;", true));
        ASSERT_GT(QFileInfo(file + "-wal").size(), 0);
        for (const char* s : {"", "-wal", "-shm"}) {
            const QByteArray n = QFile::encodeName(file + s);
            if (!QFileInfo::exists(file + s)) continue;
            ASSERT_EQ(::chown(n.constData(), AltroUtente::kC, AltroUtente::kUfficio), 0);
            ASSERT_EQ(::chmod(n.constData(), 0660), 0);
        }
        segnaDaVerificare(file, "pagina danneggiata");
    }
    // A's recovery of the file, killed right after the step.
    void UccisoDaA(const QString& file, const char* passo, bool senzaSecondoNome) {
        QList<std::pair<QString, QString>> env{{"COMIVA_RIPARA_FILE", file},
                                               {"COMIVA_RIPARA_PASSO", passo},
                                               {"COMIVA_RIPARA_UTENTE", QString::number(AltroUtente::kA)},
                                               {"COMIVA_RIPARA_GRUPPO", QString::number(AltroUtente::kUfficio)}};
        if (senzaSecondoNome) env.append(std::pair<QString, QString>("COMIVA_RIPARA_SENZA_NOMI", "1"));
        const Figlio riparatore = Avvia("RiparatoreFiglio.MuoreAlPasso", env);
        ASSERT_TRUE(UccisoDaSigkill(riparatore)) << riparatore.uscita.toStdString();
    }
    static QStringList Lavori(const QString& cartella) {
        return QDir(cartella).entryList({".recupero-*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir dir;
    std::shared_ptr<DialoghiScriptati> dialoghi;
};

// A's recovery of C's file killed right after each step of its swap, on both
// of its paths: B's opening finishes or undoes it as A's own would, with
// every committed row, and tells so; A's work folder, which B may not empty,
// is named in the log and goes at A's next opening.
TEST_F(UfficioCondiviso, AThirdUsersSwapIsFinishedOrUndoneAtEveryStep) {
    int n = 0;
    for (const bool senzaSecondoNome : {false, true})
        for (const char* passo : kPassi) {
            if (std::strcmp(passo, senzaSecondoNome ? "secondo nome dell'originale" : "originale spostato") == 0)
                continue;
            SCOPED_TRACE(std::string(senzaSecondoNome ? "senza secondo nome, " : "con secondo nome, ") + passo);
            const QString cartella = Cartella(QStringLiteral("caso%1").arg(n++));
            const QString file = cartella + "/azienda.db";
            Azienda(file);
            if (HasFatalFailure()) return;
            UccisoDaA(file, passo, senzaSecondoNome);
            if (HasFatalFailure()) return;
            const bool annotato = QFileInfo::exists(file + "-scambio");
            const QStringList lavori = Lavori(cartella);
            dialoghi->mostrati.clear();

            {
                RegistroLog registro("comiva.db");
                const AltroUtente::Come come(AltroUtente::kB, AltroUtente::kUfficio);
                GestoreDb g;
                QString id;
                ASSERT_NO_THROW(id = g.ApriDatabase(file));
                EXPECT_EQ(Registrate(g, id), 1500);
                g.ChiudiDatabase(id);
                for (const QString& l : lavori) EXPECT_TRUE(registro.Testo().contains(l)) << registro.Testo().toStdString();
            }
            EXPECT_FALSE(QFileInfo::exists(file + "-scambio"));
            EXPECT_EQ(dialoghi->mostrati.size(), annotato ? 1 : 0);
            EXPECT_EQ(Lavori(cartella), lavori);
            {
                const AltroUtente::Come come(AltroUtente::kA, AltroUtente::kUfficio);
                GestoreDb g;
                g.ChiudiDatabase(g.ApriDatabase(file));
            }
            EXPECT_EQ(Lavori(cartella), QStringList{});
            EXPECT_EQ(Valori(file, "SELECT count(*) FROM MovPnTes"), QStringList{"1500"});
        }
}

// A record of a user the folder does not show to be of its group is
// refused: in a folder every user may write, one without the set-group-id
// bit, one its group does not write, of the folder's owner (who writes it
// without the group), or of a user the system knows outside the group.
TEST_F(UfficioCondiviso, ARecordOfAUserOutsideTheGroupIsRefused) {
    const passwd* nessuno = ::getpwnam("nobody");
    struct Caso {
        const char* nome;
        mode_t cartella;
        uid_t autore;
        uid_t proprietario = 0;
    };
    QList<Caso> casi{{"cartella che tutti possono scrivere", 02777, AltroUtente::kA},
                     {"cartella senza set-group-id", 0770, AltroUtente::kA},
                     {"cartella che il gruppo non scrive", 02750, AltroUtente::kA},
                     {"proprietario della cartella", 02770, AltroUtente::kA, AltroUtente::kA}};
    if (nessuno) casi.append({"utente del sistema fuori dal gruppo", 02770, nessuno->pw_uid});
    int n = 0;
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        const QString cartella = Cartella(QStringLiteral("fuori%1").arg(n++), k.cartella);
        ASSERT_EQ(::chown(QFile::encodeName(cartella).constData(), k.proprietario, AltroUtente::kUfficio), 0);
        ::chmod(QFile::encodeName(cartella).constData(), k.cartella);
        const QString file = cartella + "/azienda.db";
        Azienda(file);
        if (HasFatalFailure()) return;
        const QString nota = file + "-scambio";
        QFile f(nota);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Nota(cartella + "/azienda-danneggiato-20240105-101010-123.db", cartella + "/.recupero-azienda.db-Ab12Cd",
                     Identita(file)));
        f.close();
        ASSERT_EQ(::chown(QFile::encodeName(nota).constData(), k.autore, AltroUtente::kUfficio), 0);
        ::chmod(QFile::encodeName(nota).constData(), 0644);
        const AltroUtente::Come come(AltroUtente::kB, AltroUtente::kUfficio);
        RifiutataDaTutti(file, cartella, QStringLiteral("scritta dall'utente %1").arg(nomeUtenteDi(k.autore)));
    }
}

// Whether a process waits for an exclusive whole-file lock on the inode.
bool InAttesaDiFlock(ino_t inode) {
    QFile blocchi(QStringLiteral("/proc/locks"));
    if (!blocchi.open(QIODevice::ReadOnly)) return false;
    const QRegularExpression attesa(QStringLiteral("->\\s+FLOCK\\s.*:%1\\s").arg(inode));
    return attesa.match(QString::fromLatin1(blocchi.readAll())).hasMatch();
}

// Two terminals of the office open the file at once after A's recovery was
// killed: the first takes the record and acts, the other waits for it and
// then finds the swap over, with no error, without waiting for the first
// one's user to close its box; one box is shown.
TEST_F(UfficioCondiviso, TwoSuccessorsAtOnceOneActsTheOtherFindsItDone) {
    const QString cartella = Cartella("gara");
    const QString file = cartella + "/azienda.db";
    Azienda(file);
    if (HasFatalFailure()) return;
    UccisoDaA(file, "registro dell'originale spostato", false);
    if (HasFatalFailure()) return;
    struct stat nota {};
    ASSERT_EQ(::stat(QFile::encodeName(file + "-scambio").constData(), &nota), 0);

    AppTest();
    const auto avvia = [&](QProcess& p, uid_t utente) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("COMIVA_SUCCESSORE_FILE", file);
        env.insert("COMIVA_SUCCESSORE_UTENTE", QString::number(utente));
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SuccessoreFiglio.Apre", "--gtest_brief=1"});
    };
    QProcess primo, secondo;
    avvia(primo, AltroUtente::kB);
    QByteArray uscitaPrimo;
    while (!(uscitaPrimo += primo.readAllStandardOutput()).contains("PRESA") && primo.waitForReadyRead(30000)) {
    }
    ASSERT_TRUE(uscitaPrimo.contains("PRESA")) << uscitaPrimo.toStdString();

    // The second, while the first holds the record: it finds it taken and
    // waits, and does not take it too.
    avvia(secondo, AltroUtente::kC);
    QByteArray uscitaSecondo;
    while (!(uscitaSecondo += secondo.readAllStandardOutput()).contains("OCCUPATA") &&
           !uscitaSecondo.contains("PRESA") && secondo.waitForReadyRead(30000)) {
    }
    EXPECT_TRUE(uscitaSecondo.contains("OCCUPATA")) << uscitaSecondo.toStdString();
    EXPECT_FALSE(uscitaSecondo.contains("PRESA"));

    // The first acts and shows its box: the second no longer waits.
    primo.write("via\n");
    while (!(uscitaPrimo += primo.readAllStandardOutput()).contains("AVVISO") && primo.waitForReadyRead(30000)) {
    }
    ASSERT_TRUE(uscitaPrimo.contains("AVVISO")) << uscitaPrimo.toStdString();
    EXPECT_FALSE(InAttesaDiFlock(nota.st_ino));
    for (QProcess* p : {&primo, &secondo}) {
        p->write("via\n");
        p->closeWriteChannel();
    }
    ASSERT_TRUE(primo.waitForFinished(60000));
    ASSERT_TRUE(secondo.waitForFinished(60000));
    uscitaPrimo += primo.readAllStandardOutput();
    uscitaSecondo += secondo.readAllStandardOutput();
    for (const QByteArray& u : {uscitaPrimo, uscitaSecondo}) {
        EXPECT_TRUE(u.contains("APERTO")) << u.toStdString();
        EXPECT_FALSE(u.contains("ERRORE")) << u.toStdString();
    }
    EXPECT_TRUE(uscitaPrimo.contains("AVVISI 1")) << uscitaPrimo.toStdString();
    EXPECT_TRUE(uscitaSecondo.contains("AVVISI 0")) << uscitaSecondo.toStdString();
    EXPECT_FALSE(QFileInfo::exists(file + "-scambio"));
    EXPECT_EQ(Valori(file, "SELECT count(*) FROM MovPnTes"), QStringList{"1500"});
}

}  // namespace

// Where /proc is not mounted (a sandbox, a chroot, a container), a swap a
// kill cut short is still finished or undone by its folder's descriptor: the
// record read, the work folder known by its mark and removed, the folder
// flushed (no log line says otherwise); every committed row is there.
TEST_F(ScambioInStatoEstraneo, WithoutProcACutShortSwapIsStillTakenUp) {
    Uccidi("indice dell'originale tolto", false);
    ASSERT_TRUE(scambioAnnotato(QFileInfo(file).canonicalFilePath()));
    QString motivo;
    const int esito = SenzaProc(
        [&]() -> int {
            RegistroLog registro("comiva.db");
            QString perche;
            if (riprendiScambio(QFileInfo(file).canonicalFilePath(), &perche) != EsitoRipresa::Nessuna) {
                std::fprintf(stderr, "%s\n", qPrintable(perche));
                return 10;
            }
            if (registro.Testo().contains(QStringLiteral("non scritta sul disco"))) return 11;
            if (registro.Testo().contains(QStringLiteral("non tolta"))) return 12;
            return 0;
        },
        motivo);
    if (esito == kSenzaProcNonPermesso) GTEST_SKIP() << motivo.toStdString();
    EXPECT_EQ(esito, 0);
    EXPECT_EQ(Valori(file, "SELECT count(*) FROM MovPnTes"), QStringList{"300"});
    const QStringList resto = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_TRUE(resto.filter(QRegularExpression("scambio|^\\.recupero-")).isEmpty()) << resto.join(", ").toStdString();
}

// Without /proc SQLite cannot be given the repair's work folder: a new
// repair is refused before it makes anything, saying why, and the damaged
// company stays as it was, still marked for the check.
TEST(RecuperoSenzaProc, ARepairIsRefusedWithItsReasonBeforeAnyFileIsMade) {
    QTemporaryDir dir;
    const QString file = dir.filePath("azienda.db");
    FixtureDb::CreaDatabase(file, QStringLiteral("azienda.sql"));
    ASSERT_TRUE(Esegui(file, "BEGIN;" + Registrazioni(1, 300) + "COMMIT;"));
    DanniDb::DanneggiaRadice(file, "Monete");
    segnaDaVerificare(file, "pagina danneggiata");
    const QMap<QString, QString> prima = Fotografia(dir.path());
    QString motivo;
    const int esito = SenzaProc(
        [&]() -> int {
            EsitoRecupero e;
            if (recuperaDatabase(file, &e) == 0) return 10;
            std::fprintf(stderr, "%s\n", qPrintable(e.motivo));
            return e.motivo.contains(QStringLiteral("non rende disponibile /proc")) &&
                           e.motivo.contains(QStringLiteral("Nessun file è stato toccato"))
                       ? 0
                       : 11;
        },
        motivo);
    if (esito == kSenzaProcNonPermesso) GTEST_SKIP() << motivo.toStdString();
    EXPECT_EQ(esito, 0);
    EXPECT_EQ(Fotografia(dir.path()), prima);
    EXPECT_TRUE(daVerificare(file));
}
