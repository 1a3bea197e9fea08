// What the repair and the openings around it must never do, whatever another
// user of the company's folder does meanwhile: empty a folder the repair did
// not make, let another user into its work folder, write through what stands
// at a copy's name, drop a file put at the company's name, wait without end
// for another terminal, or take an interrupted read for the end of a copy.
#include "components/core/ErroreRun.h"
#include "components/db/AccessoFile.h"
#include "components/db/ErroriDb.h"
#include "components/db/GestoreDb.h"
#include "components/db/ScambioDb.h"
#include "components/db/VerificaDb.h"
#include "components/util/RecuperoDb.h"
#include "support/AltroUtente.h"
#include "support/AppTest.h"
#include "support/DanniDb.h"
#include "support/Fixture.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <thread>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The reads of one file (by device and inode) that the next read() of it
// answers with EINTR, as a signal caught without SA_RESTART does on a slow
// device: counted from 1, each interrupted once.
std::atomic<dev_t> gDispositivoInterrotto{0};
std::atomic<ino_t> gInodeInterrotto{0};
std::atomic<int> gLettureDelFile{0};
std::atomic<int> gLetturaDaInterrompere{0};

}  // namespace

// Every read() of this test program passes through here; only the reads of
// the file named above are counted, and one of them interrupted.
extern "C" ssize_t read(int fd, void* buffer, size_t quanti) {
    static const auto reale = reinterpret_cast<ssize_t (*)(int, void*, size_t)>(::dlsym(RTLD_NEXT, "read"));
    if (gInodeInterrotto.load() != 0) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_ino == gInodeInterrotto.load() &&
            st.st_dev == gDispositivoInterrotto.load() && ++gLettureDelFile == gLetturaDaInterrompere.load()) {
            errno = EINTR;
            return -1;
        }
    }
    return reale(fd, buffer, quanti);
}

namespace {

using DanniDb::Esegui;
using DanniDb::Valori;

QByteArray Registrazioni(int da, int a) {
    return QStringLiteral("INSERT INTO MovPnTes (Anno, NumReg, Causale, Descrizione) WITH RECURSIVE n(i) AS "
                          "(SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
                          "SELECT 2024, i, 'FV', 'Fattura numero ' || i || ' ' || hex(randomblob(40)) FROM n;")
        .arg(da)
        .arg(a)
        .toUtf8();
}

QByteArray Impronta(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex()
                                       : QByteArray("(illeggibile)");
}

ino_t Inode(const QString& nome) {
    struct stat st {};
    return ::lstat(QFile::encodeName(nome).constData(), &st) == 0 ? st.st_ino : 0;
}

QStringList Lavori(const QString& cartella) {
    return QDir(cartella).entryList({".recupero-*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The recovery's work folder of the file, as anyone who lists the folder finds it.
QString Lavoro(const QString& file) {
    const QStringList l = Lavori(QFileInfo(file).absolutePath());
    return l.isEmpty() ? QString() : QFileInfo(file).absolutePath() + "/" + l.first();
}

// A company of `righe` registrations, marked for a check.
void Azienda(const QString& file, int righe = 300) {
    FixtureDb::CreaDatabase(file, QStringLiteral("azienda.sql"));
    ASSERT_TRUE(Esegui(file, "BEGIN;" + Registrazioni(1, righe) + "COMMIT;"));
    segnaDaVerificare(file, "pagina danneggiata");
}

// This test program again, as the child the filter names, with `env` added:
// whether it ended by a signal, and what it printed.
std::pair<bool, QByteArray> Figlio(const char* filtro, const QList<std::pair<QString, QString>>& env) {
    AppTest();
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const auto& [k, v] : env) e.insert(k, v);
    p.setProcessEnvironment(e);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filtro, "--gtest_brief=1"});
    const bool finito = p.waitForFinished(60000);
    return {finito && p.exitStatus() == QProcess::CrashExit, p.readAll()};
}

// Whether some process waits for a whole-file lock on the inode.
bool InAttesaDiFlock(ino_t inode) {
    QFile blocchi(QStringLiteral("/proc/locks"));
    if (!blocchi.open(QIODevice::ReadOnly)) return false;
    const QRegularExpression attesa(QStringLiteral("->\\s+FLOCK\\s.*:%1\\s").arg(inode));
    return attesa.match(QString::fromLatin1(blocchi.readAll())).hasMatch();
}

}  // namespace

// A folder at a work folder's name that no repair made (the user's own copy
// of the company, named by the user, or renamed there by another user of an
// office folder) stays with everything in it, through the user's opening of
// the company and through a repair of it.
TEST(LavoroLasciato, AFolderNoRepairMadeKeepsAllItHolds) {
    if (!AltroUtente::Root()) GTEST_SKIP() << "servono altri utenti";
    const struct {
        const char* nome;
        uid_t chiRinomina;
    } casi[] = {{"rinominata dall'utente", AltroUtente::kA}, {"rinominata da un altro utente", AltroUtente::kB}};
    QTemporaryDir dir;
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    int n = 0;
    for (const auto& c : casi) {
        SCOPED_TRACE(c.nome);
        const QString ufficio = dir.filePath(QStringLiteral("ufficio%1").arg(n++));
        ASSERT_TRUE(QDir().mkpath(ufficio));
        ASSERT_EQ(::chown(QFile::encodeName(ufficio).constData(), 0, AltroUtente::kUfficio), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(ufficio).constData(), 02770), 0);
        const QString file = ufficio + "/azienda.db", copie = ufficio + "/copie-di-a";
        Azienda(file);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(QDir().mkpath(copie));
        ASSERT_TRUE(QFile::copy(file, copie + "/copia.db"));
        for (const QString& p : {file, copie, copie + "/copia.db", fileSegnoVerifica(file)})
            ASSERT_EQ(::chown(QFile::encodeName(p).constData(), AltroUtente::kA, AltroUtente::kUfficio), 0);
        ::chmod(QFile::encodeName(file).constData(), 0660);
        const QByteArray impronta = Impronta(copie + "/copia.db");
        const QString rinominata = ufficio + "/.recupero-azienda.db-Zz99Yy";
        {
            const AltroUtente::Come chi(c.chiRinomina, AltroUtente::kUfficio);
            ASSERT_EQ(::rename(QFile::encodeName(copie).constData(), QFile::encodeName(rinominata).constData()), 0);
        }
        {
            const AltroUtente::Come a(AltroUtente::kA, AltroUtente::kUfficio);
            GestoreDb g;
            g.ChiudiDatabase(g.ApriDatabase(file));
            EsitoRecupero esito;
            EXPECT_EQ(recuperaDatabase(file, &esito), 0) << esito.motivo.toStdString();
        }
        EXPECT_EQ(QDir(rinominata).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"copia.db"});
        EXPECT_EQ(Impronta(rinominata + "/copia.db"), impronta);
    }
}

// A recovery killed once its swap is written down leaves the record; one
// opening holds it (as another terminal taking the swap up would, here this
// test) while another opening comes: the second never waits for it beyond
// its own deadline, and tells that the file is busy. Once the first lets
// it go, the opening takes the swap up and opens the file with every row.
TEST(RipresaInAttesa, AnotherSuccessorsHoldIsWaitedForNoLongerThanTheOpening) {
    QTemporaryDir dir;
    const QString file = dir.filePath("azienda.db");
    Azienda(file);
    if (HasFatalFailure()) return;
    const auto [ucciso, uscita] = Figlio("RiparatoreFiglio.MuoreAlPasso",
                                         {{"COMIVA_RIPARA_FILE", file}, {"COMIVA_RIPARA_PASSO", "scambio annotato"}});
    ASSERT_TRUE(ucciso) << uscita.toStdString();
    const QString nota = file + "-scambio";
    const int presa = ::open(QFile::encodeName(nota).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(presa, 0);
    ASSERT_EQ(::flock(presa, LOCK_EX), 0);

    // Should the opening wait for the lock, it is let go, and the wait told.
    std::atomic<bool> finito{false}, atteso{false};
    std::thread guardia([&] {
        while (!finito.load()) {
            if (InAttesaDiFlock(Inode(nota))) {
                atteso = true;
                ::flock(presa, LOCK_UN);
                return;
            }
            std::this_thread::yield();
        }
    });
    GestoreDb g;
    g.ImpostaAttesaBlocco(0);
    try {
        g.ChiudiDatabase(g.ApriDatabase(file));
        ADD_FAILURE() << "aperto mentre un altro teneva la nota";
    } catch (const ErroreRun& e) {
        EXPECT_EQ(e.numero(), NumErroreDb::DatabaseBloccato) << e.what();
    }
    finito = true;
    guardia.join();
    EXPECT_FALSE(atteso.load());
    ::close(presa);

    const QString id = g.ApriDatabase(file);
    g.ChiudiDatabase(id);
    EXPECT_FALSE(QFileInfo::exists(nota));
    EXPECT_EQ(Valori(file, "SELECT count(*) FROM MovPnTes"), QStringList{"300"});
}

// A read of the company interrupted by a signal halfway through its copy is
// read again: the copy is whole, and so is the recovered company.
TEST(CopiaInterrotta, AReadInterruptedByASignalIsReadAgain) {
    QTemporaryDir dir;
    const QString file = dir.filePath("azienda.db");
    Azienda(file, 20000);
    if (HasFatalFailure()) return;
    ASSERT_GT(QFileInfo(file).size(), 2 << 20);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    gLettureDelFile = 0;
    gLetturaDaInterrompere = 2;
    gDispositivoInterrotto = st.st_dev;
    gInodeInterrotto = st.st_ino;
    EsitoRecupero esito;
    const int r = recuperaDatabase(file, &esito);
    gInodeInterrotto = 0;
    EXPECT_GE(gLettureDelFile.load(), 2);
    ASSERT_EQ(r, 0) << esito.motivo.toStdString();
    EXPECT_FALSE(esito.conPerdite()) << esito.resoconto(file).toStdString();
    EXPECT_EQ(Valori(file, "SELECT count(*) FROM MovPnTes"), QStringList{"20000"});
}

// The work folder is the repair's alone, whatever the umask: another user
// of the company's folder can neither list it nor make a name in it.
TEST(CartellaDiLavoro, NoOtherUserListsItOrWritesInIt) {
    if (!AltroUtente::Root()) GTEST_SKIP() << "servono altri utenti";
    QTemporaryDir dir;
    ::chmod(QFile::encodeName(dir.path()).constData(), 0777);
    const QString file = dir.filePath("azienda.db");
    Azienda(file);
    if (HasFatalFailure()) return;
    bool visto = false;
    impostaDopoPassoScambio([&](const char* passo) {
        if (QByteArray(passo) != "copia nella cartella di lavoro") return;
        visto = true;
        const QByteArray lavoro = QFile::encodeName(Lavoro(file));
        const AltroUtente::Come b(AltroUtente::kB);
        DIR* d = ::opendir(lavoro.constData());
        EXPECT_EQ(d, nullptr);
        if (d) ::closedir(d);
        EXPECT_LT(::mkdir((lavoro + "/intruso").constData(), 0777), 0);
    });
    const mode_t umask = ::umask(0);
    EsitoRecupero esito;
    const int r = recuperaDatabase(file, &esito);
    ::umask(umask);
    impostaDopoPassoScambio(nullptr);
    EXPECT_TRUE(visto);
    EXPECT_EQ(r, 0) << esito.motivo.toStdString();
}

// What stands at the name of a copy in the work folder before the copy is
// made (a link to a file of the user's, a file) is never written: the
// repair fails, and the linked file keeps its content.
TEST(CartellaDiLavoro, ACopyIsMadeNewAndNeverWrittenThroughALink) {
    QTemporaryDir dir;
    const QString file = dir.filePath("ditta/azienda.db"), altrove = dir.filePath("conti.txt");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("ditta")));
    Azienda(file);
    if (HasFatalFailure()) return;
    {
        QFile f(altrove);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("conti dell'utente");
    }
    for (const bool collegamento : {true, false}) {
        SCOPED_TRACE(collegamento ? "collegamento" : "file");
        impostaDopoPassoScambio([&](const char* passo) {
            if (QByteArray(passo) != "cartella di lavoro creata") return;
            const QString copia = Lavoro(file) + "/copia.db";
            if (collegamento) {
                ASSERT_EQ(::symlink(QFile::encodeName(altrove).constData(), QFile::encodeName(copia).constData()), 0);
            } else {
                QFile f(copia);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            }
        });
        EsitoRecupero esito;
        EXPECT_NE(recuperaDatabase(file, &esito), 0);
        impostaDopoPassoScambio(nullptr);
        EXPECT_TRUE(esito.motivo.contains("copia di " + file + " non riuscita")) << esito.motivo.toStdString();
        EXPECT_EQ(Impronta(altrove), QCryptographicHash::hash("conti dell'utente", QCryptographicHash::Sha1).toHex());
        EXPECT_EQ(Valori(file, "SELECT count(*) FROM MovPnTes"), QStringList{"300"});
        EXPECT_TRUE(daVerificare(file));
        // What the repair did not make stays in the folder it made.
        for (const QString& l : Lavori(dir.filePath("ditta"))) QDir(dir.filePath("ditta/" + l)).removeRecursively();
    }
}

// Another database put at the company's name in the instant between the
// repair's last look at the name and the exchange of the two files: it is
// not replaced nor removed, but stays at the name, whole, and the repair
// says so.
TEST(ScambioDeiNomi, AFilePutAtTheNameJustBeforeTheExchangeStaysThere) {
    QTemporaryDir dir;
    const QString file = dir.filePath("azienda.db"), nuova = dir.filePath("nuova.db");
    Azienda(file);
    if (HasFatalFailure()) return;
    FixtureDb::CreaDatabase(nuova, QStringLiteral("azienda.sql"));
    ASSERT_TRUE(Esegui(nuova, "BEGIN;" + Registrazioni(1, 7) + "COMMIT;"));
    const QByteArray impronta = Impronta(nuova);
    const ino_t inode = Inode(nuova);
    impostaDopoPassoScambio([&](const char* passo) {
        if (QByteArray(passo) == "originale visto al suo nome")
            ASSERT_EQ(::rename(QFile::encodeName(nuova).constData(), QFile::encodeName(file).constData()), 0);
    });
    EsitoRecupero esito;
    const int r = recuperaDatabase(file, &esito);
    impostaDopoPassoScambio(nullptr);
    EXPECT_NE(r, 0);
    EXPECT_TRUE(esito.motivo.contains("è stato messo un altro file mentre il recupero lo sostituiva: è rimasto al suo "
                                      "posto"))
        << esito.motivo.toStdString();
    EXPECT_EQ(Inode(file), inode);
    EXPECT_EQ(Impronta(file), impronta);
    EXPECT_EQ(Valori(file, "SELECT count(*) FROM MovPnTes"), QStringList{"7"});
}

// At the name of the company's swap record, a second name of another
// company that this process holds in a write transaction: the opening
// refuses the record, and never opens and closes a descriptor of that
// company, which would drop the transaction's locks: another process still
// cannot write it.
TEST(SecondoNomeDiUnDatabase, AtTheRecordsNameItIsJudgedWithoutOpeningIt) {
    QTemporaryDir dir;
    const QString file = dir.filePath("azienda.db"), altra = dir.filePath("altra.db");
    FixtureDb::CreaDatabase(file, QStringLiteral("azienda.sql"));
    // Small enough to be read as a record.
    ASSERT_TRUE(Esegui(altra, "PRAGMA journal_mode=DELETE; CREATE TABLE Note (Testo VARCHAR(50));"));
    ASSERT_LT(QFileInfo(altra).size(), 16 * 1024);
    GestoreDb g;
    const QString id = g.ApriDatabase(altra);
    g.IniziaTransazione(id);
    g.EseguiSql(id, "INSERT INTO Note VALUES ('da non perdere')");
    ASSERT_TRUE(Figlio("BloccoFiglio.ProvaAScrivere", {{"COMIVA_BLOCCO_FILE", altra}}).second.contains("BLOCCATO"));
    ASSERT_EQ(::link(QFile::encodeName(altra).constData(), QFile::encodeName(file + "-scambio").constData()), 0);

    GestoreDb h;
    try {
        h.ApriDatabase(file);
        ADD_FAILURE() << "aperto nonostante la nota";
    } catch (const ErroreRun& e) {
        EXPECT_EQ(e.numero(), NumErroreDb::FileNonApribile) << e.what();
        EXPECT_TRUE(QString(e.what()).contains("ha 2 nomi")) << e.what();
    }
    const QByteArray altro = Figlio("BloccoFiglio.ProvaAScrivere", {{"COMIVA_BLOCCO_FILE", altra}}).second;
    EXPECT_TRUE(altro.contains("BLOCCATO")) << altro.toStdString();
    g.AnnullaTransazione(id);
    g.ChiudiDatabase(id);
}

// The held database itself moved to the record's name, its only name: it is
// known by what it is and refused unopened.
TEST(SecondoNomeDiUnDatabase, MovedToTheRecordsNameItIsKnownAsHeld) {
    QTemporaryDir dir;
    const QString file = dir.filePath("azienda.db"), altra = dir.filePath("altra.db");
    FixtureDb::CreaDatabase(file, QStringLiteral("azienda.sql"));
    ASSERT_TRUE(Esegui(altra, "PRAGMA journal_mode=DELETE; CREATE TABLE Note (Testo VARCHAR(50));"));
    ASSERT_LT(QFileInfo(altra).size(), 16 * 1024);
    GestoreDb g;
    const QString id = g.ApriDatabase(altra);
    g.IniziaTransazione(id);
    g.EseguiSql(id, "INSERT INTO Note VALUES ('da non perdere')");
    ASSERT_EQ(::rename(QFile::encodeName(altra).constData(), QFile::encodeName(file + "-scambio").constData()), 0);
    GestoreDb h;
    try {
        h.ApriDatabase(file);
        ADD_FAILURE() << "aperto nonostante la nota";
    } catch (const ErroreRun& e) {
        EXPECT_TRUE(QString(e.what()).contains("è un database aperto dal programma")) << e.what();
    }
    const QByteArray altro = Figlio("BloccoFiglio.ProvaAScrivere", {{"COMIVA_BLOCCO_FILE", file + "-scambio"}}).second;
    EXPECT_TRUE(altro.contains("BLOCCATO")) << altro.toStdString();
    g.AnnullaTransazione(id);
    g.ChiudiDatabase(id);
}

// The same at the name of the company's log: the repair refuses to read it,
// and the other company's transaction keeps its locks.
TEST(SecondoNomeDiUnDatabase, AtTheLogsNameTheRepairDoesNotOpenIt) {
    QTemporaryDir dir;
    const QString file = dir.filePath("azienda.db"), altra = dir.filePath("altra.db");
    Azienda(file);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Esegui(altra, "PRAGMA journal_mode=DELETE; CREATE TABLE Note (Testo VARCHAR(50));"));
    GestoreDb g;
    const QString id = g.ApriDatabase(altra);
    g.IniziaTransazione(id);
    g.EseguiSql(id, "INSERT INTO Note VALUES ('da non perdere')");
    ASSERT_TRUE(Figlio("BloccoFiglio.ProvaAScrivere", {{"COMIVA_BLOCCO_FILE", altra}}).second.contains("BLOCCATO"));
    ASSERT_EQ(::link(QFile::encodeName(altra).constData(), QFile::encodeName(file + "-wal").constData()), 0);

    EsitoRecupero esito;
    EXPECT_NE(recuperaDatabase(file, &esito), 0);
    EXPECT_TRUE(esito.motivo.contains(file + "-wal ha 2 nomi")) << esito.motivo.toStdString();
    const QByteArray altro = Figlio("BloccoFiglio.ProvaAScrivere", {{"COMIVA_BLOCCO_FILE", altra}}).second;
    EXPECT_TRUE(altro.contains("BLOCCATO")) << altro.toStdString();
    g.AnnullaTransazione(id);
    g.ChiudiDatabase(id);
}

// The company's folder moved aside while the swap runs, and at its path a
// link to another company that this process holds in a write transaction:
// the swap flushes the folder it holds, never what the path names now, and
// the other company's transaction keeps its locks.
TEST(SecondoNomeDiUnDatabase, AtTheFoldersPathTheSwapDoesNotOpenIt) {
    QTemporaryDir dir;
    const QString ditta = dir.filePath("ditta"), file = ditta + "/azienda.db", altra = dir.filePath("altra.db");
    ASSERT_TRUE(QDir().mkpath(ditta));
    Azienda(file);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Esegui(altra, "PRAGMA journal_mode=DELETE; CREATE TABLE Note (Testo VARCHAR(50));"));
    GestoreDb g;
    const QString id = g.ApriDatabase(altra);
    g.IniziaTransazione(id);
    g.EseguiSql(id, "INSERT INTO Note VALUES ('da non perdere')");
    impostaDopoPassoScambio([&](const char* passo) {
        if (QByteArray(passo) != "scambio annotato") return;
        ASSERT_EQ(::rename(QFile::encodeName(ditta).constData(), QFile::encodeName(ditta + "-spostata").constData()), 0);
        ASSERT_EQ(::symlink(QFile::encodeName(altra).constData(), QFile::encodeName(ditta).constData()), 0);
    });
    EsitoRecupero esito;
    recuperaDatabase(file, &esito);
    impostaDopoPassoScambio(nullptr);
    const QByteArray altro = Figlio("BloccoFiglio.ProvaAScrivere", {{"COMIVA_BLOCCO_FILE", altra}}).second;
    EXPECT_TRUE(altro.contains("BLOCCATO")) << altro.toStdString();
    g.AnnullaTransazione(id);
    g.ChiudiDatabase(id);
}
