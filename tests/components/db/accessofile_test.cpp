// A file the program writes is judged by what it opened, not by its name:
// no link, second name or /proc path makes an output of a held database's
// companions, no output replaces a database, and nothing blocks on a pipe.
#include "components/db/AccessoFile.h"

#include "components/core/ErroreRun.h"
#include "support/DbInUso.h"
#include "support/Fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Impronta(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

QByteArray Contenuto(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool Scrivi(const QString& file, const QByteArray& dati) {
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(dati) == dati.size();
}

enum class Atteso { Scritto, Rifiutato, NonAperto };

TEST(AccessoFile, WhatIsWrittenIsWhatWasChecked) {
    QTemporaryDir dir;
    DbInUso db(dir.path());
    const QString altra = dir.filePath("altra.db");
    FixtureDb::CreaDatabase(altra, "azienda.sql");
    const QString vuoto = dir.filePath("vuoto.db");  // a company of the list whose file is still empty
    ASSERT_TRUE(Scrivi(vuoto, {}));
    ImpostaDatabaseConosciuti([vuoto] { return QStringList{vuoto}; });
    const QString testo = dir.filePath("stampa.txt");
    ASSERT_TRUE(Scrivi(testo, "vecchio"));
    ASSERT_TRUE(QFileInfo::exists(db.File() + "-wal") && QFileInfo::exists(db.File() + "-shm"));
    const auto nome = [&](const char* n) { return dir.filePath(n); };
    ASSERT_TRUE(QFile::link(db.File() + "-wal", nome("link-wal")));
    ASSERT_TRUE(QFile::link(db.File() + "-shm", nome("link-shm")));
    ASSERT_TRUE(QFile::link(db.File(), nome("link-db")));
    ASSERT_TRUE(QFile::link(altra, nome("link-altra")));
    ASSERT_TRUE(QFile::link(testo, nome("link-testo")));
    ASSERT_EQ(::link(QFile::encodeName(db.File() + "-wal"), QFile::encodeName(nome("fisico-wal"))), 0);
    ASSERT_EQ(::link(QFile::encodeName(db.File() + "-shm"), QFile::encodeName(nome("fisico-shm"))), 0);
    // A share that numbers names shows a second name as another file of one
    // link (sshfs: the sftp protocol tells neither inode nor link count), so
    // nothing there can know it for a held database's companion: those cases
    // are left out, and it is said.
    struct stat walPrimo {}, walSecondo {};
    ASSERT_EQ(::lstat(QFile::encodeName(db.File() + "-wal").constData(), &walPrimo), 0);
    ASSERT_EQ(::lstat(QFile::encodeName(nome("fisico-wal")).constData(), &walSecondo), 0);
    const bool secondiVisti = walPrimo.st_ino == walSecondo.st_ino || walSecondo.st_nlink > 1;
    // A share that makes no pipe (sshfs) leaves that case out, and says so.
    const bool conTubo = ::mkfifo(QFile::encodeName(nome("tubo")), 0600) == 0;
    ASSERT_TRUE(conTubo || errno == EPERM || errno == ENOSYS || errno == EOPNOTSUPP) << std::strerror(errno);
    // A path through this process's descriptor table: a descriptor that
    // drops no lock when it is closed.
    const int percorsoWal = ::open(QFile::encodeName(db.File() + "-wal"), O_PATH | O_CLOEXEC);
    ASSERT_GE(percorsoWal, 0);
    const QString procWal = QStringLiteral("/proc/self/fd/%1").arg(percorsoWal);

    const QByteArray primaAltra = Impronta(altra);
    const struct Caso {
        QString nome;
        ModoScrittura modo;
        Atteso atteso;
        const char* nelMessaggio;
    } casi[] = {
        {db.File(), ModoScrittura::Sostituisci, Atteso::Rifiutato, "aperto dal programma"},
        {db.File() + "-wal", ModoScrittura::Sostituisci, Atteso::Rifiutato, "aperto dal programma"},
        {nome("fisico-wal"), ModoScrittura::Sostituisci, Atteso::Rifiutato, "aperto dal programma"},
        {nome("fisico-shm"), ModoScrittura::Aggiungi, Atteso::Rifiutato, "aperto dal programma"},
        {procWal, ModoScrittura::Sostituisci, Atteso::NonAperto, ""},
        {altra, ModoScrittura::Sostituisci, Atteso::Rifiutato, "è un database"},
        {altra, ModoScrittura::Aggiungi, Atteso::Rifiutato, "è un database"},
        {vuoto, ModoScrittura::Sostituisci, Atteso::Rifiutato, "è un database"},
        {nome("tubo"), ModoScrittura::Sostituisci, Atteso::Rifiutato, "non è un file ordinario"},
        {dir.path(), ModoScrittura::Aggiungi, Atteso::NonAperto, ""},
        // A final link is never followed, whatever it points to.
        {nome("link-wal"), ModoScrittura::Sostituisci, Atteso::NonAperto, ""},
        {nome("link-shm"), ModoScrittura::Aggiungi, Atteso::NonAperto, ""},
        {nome("link-db"), ModoScrittura::Sostituisci, Atteso::NonAperto, ""},
        {nome("link-altra"), ModoScrittura::Sostituisci, Atteso::NonAperto, ""},
        {nome("link-testo"), ModoScrittura::Sostituisci, Atteso::NonAperto, ""},
        {nome("link-testo"), ModoScrittura::Nuovo, Atteso::NonAperto, ""},
        {testo, ModoScrittura::Nuovo, Atteso::NonAperto, ""},
        {testo, ModoScrittura::Sostituisci, Atteso::Scritto, ""},
        {nome("nuovo.txt"), ModoScrittura::Nuovo, Atteso::Scritto, ""},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome.toStdString());
        if (k.nome == nome("tubo") && !conTubo) continue;
        if (k.nome.startsWith(nome("fisico-")) && !secondiVisti) continue;
        try {
            AccessoFile f = AccessoFile::Scrittura(Raggiungi(k.nome, "prova"), k.modo, "prova");
            EXPECT_EQ(f.Aperto() ? Atteso::Scritto : Atteso::NonAperto, k.atteso) << MotivoUscita(f.Errore()).toStdString();
            if (f.Aperto()) {
                EXPECT_EQ(::write(f.Descrittore(), "nuovo", 5), 5);
            }
        } catch (const ErroreRun& e) {
            EXPECT_EQ(k.atteso, Atteso::Rifiutato) << e.descrizione().toStdString();
            EXPECT_EQ(e.numero(), 75);
            EXPECT_TRUE(e.descrizione().contains(k.nelMessaggio)) << e.descrizione().toStdString();
            EXPECT_TRUE(e.descrizione().contains(k.nome)) << e.descrizione().toStdString();
        }
    }
    ::close(percorsoWal);
    // Emptied only once checked: the file's old content gone, the new one whole.
    EXPECT_EQ(Contenuto(testo), "nuovo");
    EXPECT_EQ(Impronta(altra), primaAltra);
    EXPECT_EQ(QFileInfo(vuoto).size(), 0);
    // The held database kept its log and SQLite kept its locks on it.
    EXPECT_EQ(db.AltroProcessoScrive(), "");
    ImpostaDatabaseConosciuti({});
    if (!conTubo) GTEST_SKIP() << "this file system makes no pipe (sshfs): the pipe's case was left out, the rest passed";
    if (!secondiVisti)
        GTEST_SKIP() << "this file system shows a second name of a file as another file (sshfs): the companions' "
                        "second names were left out, the rest passed";
}

// Reading goes through a link (a picture may be named by one) but never
// opens, and so never closes, a held database or its companions.
TEST(AccessoFile, ReadingRefusesAHeldDatabaseWithoutDroppingItsLocks) {
    QTemporaryDir dir;
    DbInUso db(dir.path());
    const QString immagine = dir.filePath("logo.png");
    ASSERT_TRUE(Scrivi(immagine, "immagine"));
    // Links beside their files, by a name in the same folder: a share may
    // read no link that leads out of it (sshfs).
    ASSERT_EQ(::symlink("logo.png", QFile::encodeName(dir.filePath("link-logo")).constData()), 0);
    ASSERT_EQ(::symlink("inuso.db-shm", QFile::encodeName(dir.filePath("link-shm")).constData()), 0);
    for (const QString& rifiutato : {db.File(), db.File() + "-wal", dir.filePath("link-shm")}) {
        SCOPED_TRACE(rifiutato.toStdString());
        try {
            AccessoFile::Lettura(rifiutato, "prova");
            ADD_FAILURE() << "letto";
        } catch (const ErroreRun& e) {
            EXPECT_EQ(e.numero(), 75);
        }
    }
    AccessoFile f = AccessoFile::Lettura(dir.filePath("link-logo"), "prova");
    ASSERT_TRUE(f.Aperto());
    char letti[8];
    EXPECT_EQ(::read(f.Descrittore(), letti, sizeof letti), 8);
    EXPECT_FALSE(AccessoFile::Lettura(dir.filePath("manca"), "prova").Aperto());
    EXPECT_EQ(db.AltroProcessoScrive(), "");
}

// A name is removed only while it is still the file made: one another user
// has since put there stays.
TEST(AccessoFile, OnlyTheFileMadeIsRemoved) {
    QTemporaryDir dir;
    const QString nome = dir.filePath("provvisorio");
    const CartellaTenuta posto = Raggiungi(nome, "prova");
    AccessoFile mio = AccessoFile::Scrittura(posto, ModoScrittura::Nuovo, "prova");
    ASSERT_TRUE(mio.Aperto());
    ASSERT_EQ(::write(mio.Descrittore(), "mio", 3), 3);
    ASSERT_TRUE(QFile::rename(nome, dir.filePath("spostato")));
    ASSERT_TRUE(Scrivi(nome, "altrui"));
    EXPECT_FALSE(RimuoviSeStesso(posto, mio.Descrittore()));
    EXPECT_EQ(Contenuto(nome), "altrui");
    // An exact copy, time of writing and all, is another's file too.
    ASSERT_TRUE(QFile::remove(nome));
    ASSERT_TRUE(Scrivi(nome, "mio"));
    struct stat tempo {};
    ASSERT_EQ(::fstat(mio.Descrittore(), &tempo), 0);
    const struct timespec tempi[2] = {tempo.st_atim, tempo.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(nome).constData(), tempi, 0), 0);
    EXPECT_FALSE(AlSuoNome(posto, mio.Descrittore()));
    EXPECT_FALSE(RimuoviSeStesso(posto, mio.Descrittore()));
    EXPECT_EQ(Contenuto(nome), "mio");
    EXPECT_EQ(Contenuto(dir.filePath("spostato")), "mio");
    ASSERT_TRUE(QFile::remove(nome));
    ASSERT_TRUE(QFile::link(dir.filePath("spostato"), nome));
    EXPECT_FALSE(RimuoviSeStesso(posto, mio.Descrittore()));
    EXPECT_TRUE(QFileInfo(nome).isSymLink());
    ASSERT_TRUE(QFile::remove(nome));
    // Its own file, moved there and back, goes.
    ASSERT_TRUE(QFile::rename(dir.filePath("spostato"), nome));
    EXPECT_TRUE(RimuoviSeStesso(posto, mio.Descrittore()));
    EXPECT_FALSE(QFileInfo::exists(nome));
}

// Telling its own file at a name leaves that file as it was, bytes and time
// of writing alike: where the file system numbers names, the door asks the
// file for a mark it writes and takes off again, and a time moved by the mark
// would make the file another's to whoever tells it by its time.
TEST(AccessoFile, TellingItsFileAtANameLeavesItAsItWas) {
    QTemporaryDir dir;
    const QString nome = dir.filePath("provvisorio");
    const CartellaTenuta posto = Raggiungi(nome, "prova");
    AccessoFile mio = AccessoFile::Scrittura(posto, ModoScrittura::Nuovo, "prova");
    ASSERT_TRUE(mio.Aperto());
    ASSERT_EQ(::write(mio.Descrittore(), "mio", 3), 3);
    const struct timespec tempi[2] = {{978307200, 0}, {978307200, 0}};
    ASSERT_EQ(::futimens(mio.Descrittore(), tempi), 0);
    // Moved there and back: a share that numbers names gives it a new number.
    ASSERT_TRUE(QFile::rename(nome, dir.filePath("spostato")));
    ASSERT_TRUE(QFile::rename(dir.filePath("spostato"), nome));
    EXPECT_TRUE(AlSuoNome(posto, mio.Descrittore()));
    EXPECT_EQ(Contenuto(nome), "mio");
    struct statx st {};
    ASSERT_EQ(::statx(AT_FDCWD, QFile::encodeName(nome).constData(), AT_STATX_FORCE_SYNC, STATX_MTIME, &st), 0);
    EXPECT_EQ(st.stx_mtime.tv_sec, 978307200);
}

// A file put at the name between the check and the removal, and a file
// written meanwhile when only an empty one may go, stay at the name whole:
// only the file checked is removed, and nothing is left aside.
TEST(AccessoFile, WhatComesToTheNameAfterTheCheckStays) {
    struct Caso {
        const char* nome;
        bool soloSeVuoto;
        std::function<void(const QString& nome, const QString& altro)> intanto;
        QByteArray resta;
    };
    const std::vector<Caso> casi = {
        {"another file put at the name", false,
         [](const QString& nome, const QString& altro) { ASSERT_EQ(::rename(QFile::encodeName(altro).constData(), QFile::encodeName(nome).constData()), 0); },
         "altrui"},
        {"an exact copy put at the name, time of writing and all", false,
         [](const QString& nome, const QString&) {
             struct stat st {};
             ASSERT_EQ(::stat(QFile::encodeName(nome).constData(), &st), 0);
             ASSERT_EQ(::rename(QFile::encodeName(nome).constData(), QFile::encodeName(nome + ".spostato").constData()), 0);
             ASSERT_TRUE(Scrivi(nome, "mio"));
             const struct timespec tempi[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(nome).constData(), tempi, 0), 0);
         },
         "mio"},
        {"the empty file written meanwhile", true,
         [](const QString& nome, const QString&) {
             QFile f(nome);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("scritto");
         },
         "scritto"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        QTemporaryDir dir;
        const QString nome = dir.filePath("provvisorio");
        const QString altro = dir.filePath("altro");
        const CartellaTenuta posto = Raggiungi(nome, "prova");
        AccessoFile mio = AccessoFile::Scrittura(posto, ModoScrittura::Nuovo, "prova");
        ASSERT_TRUE(mio.Aperto());
        if (!c.soloSeVuoto) ASSERT_EQ(::write(mio.Descrittore(), "mio", 3), 3);
        ASSERT_TRUE(Scrivi(altro, "altrui"));
        ImpostaPassoProva([&](const char* passo, const QString&) {
            if (std::string_view(passo) == "prima-della-rimozione") c.intanto(nome, altro);
        });
        EXPECT_FALSE(RimuoviSeStesso(posto, mio.Descrittore(), c.soloSeVuoto));
        ImpostaPassoProva({});
        EXPECT_EQ(Contenuto(nome), c.resta);
        QStringList restano = QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
        restano.removeAll("altro");
        restano.removeAll("provvisorio.spostato");
        // FUSE keeps the name of a file still open, taken by another, as a
        // hidden name of its own until the file is closed.
        restano.removeIf([](const QString& n) { return n.startsWith(QLatin1String(".fuse_hidden")); });
        EXPECT_EQ(restano, QStringList{"provvisorio"});
    }
}

// A descriptor a QFile does not take stays with the door and is closed with
// it; one it takes is closed with the QFile.
TEST(AccessoFile, ADescriptorAQFileDoesNotTakeIsNotLeft) {
    QTemporaryDir dir;
    const auto aperti = [] { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size(); };
    const int prima = aperti();
    {
        QFile giaAperto(dir.filePath("altro"));
        ASSERT_TRUE(giaAperto.open(QIODevice::WriteOnly));
        AccessoFile f = AccessoFile::Scrittura(Raggiungi(dir.filePath("uscita"), "prova"), ModoScrittura::Nuovo, "prova");
        ASSERT_TRUE(f.Aperto());
        EXPECT_FALSE(f.Affida(giaAperto, QIODevice::WriteOnly));
        EXPECT_TRUE(f.Aperto());
        QFile preso;
        EXPECT_TRUE(f.Affida(preso, QIODevice::WriteOnly));
        EXPECT_FALSE(f.Aperto());
    }
    EXPECT_EQ(aperti(), prima);
}

}  // namespace
