// The turn writers of one settings file take: a lock on the lock file
// beside it, taken on the descriptor opened for it, which nothing put at the
// lock file's name can turn into a lock on another file.
#include "components/core/UtentiSistema.h"
#include "components/db/AccessoFile.h"
#include "components/db/Fd.h"
#include "components/ini/BloccoFile.h"
#include "components/ini/FileIni.h"
#include "components/util/PostoPrivato.h"
#include "support/AltroUtente.h"
#include "support/DbInUso.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <vector>
#include <csignal>
#include <poll.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QByteArray kPrima = "[A]\r\nk=1\r\n";

QByteArray Contenuto(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<assente>");
}

QString CreaIni(const QTemporaryDir& dir) {
    const QString ini = dir.filePath("qorwin.ini");
    QFile f(ini);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kPrima);
    return ini;
}

// Another file reached at the lock file's name is never locked for it: a
// second name of it, a link to it, a link to nothing (nothing is made). The
// write takes its turn by the lock on the settings file itself, and is made:
// while it writes, another writer cannot take its turn on the settings
// file, and can once it is done.
TEST(TurnoIni, NoOtherFileServesAsTheLock) {
    struct Caso {
        const char* nome;
        std::function<int(const QByteArray& altro, const QByteArray& blocco)> metti;
        int errore;
    };
    const Caso casi[] = {
        {"second name", [](const QByteArray& a, const QByteArray& b) { return ::link(a, b); }, EMLINK},
        {"link", [](const QByteArray& a, const QByteArray& b) { return ::symlink(a, b); }, ELOOP},
        {"link to nothing", [](const QByteArray& a, const QByteArray& b) { return ::symlink(a + ".manca", b); }, ELOOP},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        QTemporaryDir dir;
        const QString ini = CreaIni(dir), blocco = ini + ".lock", altro = dir.filePath("altro.txt");
        {
            QFile f(altro);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("di un altro");
        }
        ASSERT_EQ(k.metti(QFile::encodeName(altro), QFile::encodeName(blocco)), 0);
        // What another writer's turn on the settings file gets: 0, or its errno.
        const auto prova = [&] {
            const int fd = ::open(QFile::encodeName(ini).constData(), O_RDWR | O_CLOEXEC);
            if (fd < 0) return errno;
            bool preso = false;
            const int e = AttendiTurno(fd, ScadenzaTurno(0), ini, preso) && preso ? 0 : errno;
            ::close(fd);
            return e;
        };
        std::optional<int> mentreScrive;
        ImpostaPassoProva([&](const char* passo, const QString&) {
            if (std::strcmp(passo, "file-provvisorio") == 0 && !mentreScrive) mentreScrive = prova();
        });
        FileIni f(ini);
        EXPECT_TRUE(f.scrivi("A", "k", "2")) << f.motivo().toStdString();
        ImpostaPassoProva(nullptr);
        EXPECT_EQ(mentreScrive, std::optional(EWOULDBLOCK)) << "the write held no turn on the settings file";
        EXPECT_EQ(prova(), 0);
        const BloccoFile b = BloccoFile::Prendi(Raggiungi(blocco, "prova"), 0, "prova", 0666);
        EXPECT_FALSE(b.Preso());
        EXPECT_EQ(b.Errore(), k.errore) << std::strerror(b.Errore());
        EXPECT_EQ(Contenuto(ini), "[A]\r\nk=2\r\n");
        EXPECT_EQ(Contenuto(altro), "di un altro");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden),
                  (QStringList{"altro.txt", "qorwin.ini", "qorwin.ini.lock"}));
    }
}

// A writer gives the lock on the settings file back just as another finds
// it refused: the other takes it, and never goes on without it (which would
// let a third writer in beside it).
TEST(TurnoIni, ALockGivenBackMeanwhileIsTakenNotGoneWithout) {
    QTemporaryDir dir;
    const QString ini = CreaIni(dir);
    const QByteArray nome = QFile::encodeName(ini);
    int primo = ::open(nome.constData(), O_RDWR | O_CLOEXEC);
    const Fd secondo(::open(nome.constData(), O_RDWR | O_CLOEXEC));
    ASSERT_GE(primo, 0);
    ASSERT_GE(secondo.get(), 0);
    bool preso = false;
    ASSERT_TRUE(AttendiTurno(primo, ScadenzaTurno(0), ini, preso) && preso);
    ImpostaPassoProva([&](const char* passo, const QString&) {
        if (std::strcmp(passo, "turno-conteso") != 0 || primo < 0) return;
        ::close(primo);
        primo = -1;
    });
    preso = false;
    const bool avuto = AttendiTurno(secondo.get(), ScadenzaTurno(0), ini, preso);
    ImpostaPassoProva(nullptr);
    EXPECT_EQ(primo, -1) << "the lock was never refused";
    EXPECT_TRUE(avuto) << std::strerror(errno);
    EXPECT_TRUE(preso) << "the turn went on without the lock";
}

// While a write waits for its turn, the lock file's name is given to a
// database this process holds (a second name of it, or its own file moved
// there) and the turn is given back: the write fails, and the database keeps
// SQLite's locks: its log stays while another process writes and closes.
TEST(TurnoIni, AHeldDatabasePutAtTheLocksNameMeanwhileKeepsItsLocks) {
    for (const bool spostato : {false, true}) {
        SCOPED_TRACE(spostato ? "the database itself" : "a second name");
        QTemporaryDir dir;
        DbInUso db(dir.filePath("dati"));
        const QString ini = CreaIni(dir), blocco = ini + ".lock";
        const QByteArray b = QFile::encodeName(blocco), d = QFile::encodeName(db.File());
        int tenuto = ::open(b.constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        ASSERT_GE(tenuto, 0);
        ASSERT_EQ(::flock(tenuto, LOCK_EX), 0);
        ImpostaPassoProva([&](const char* passo, const QString& nome) {
            if (std::strcmp(passo, "attesa-turno") != 0 || nome != blocco || tenuto < 0) return;
            if (spostato) {
                ASSERT_EQ(::rename(d.constData(), b.constData()), 0);
            } else {
                ASSERT_EQ(::link(d.constData(), (b + ".nuovo").constData()), 0);
                ASSERT_EQ(::rename((b + ".nuovo").constData(), b.constData()), 0);
            }
            ::close(tenuto);
            tenuto = -1;
        });
        const bool scritto = FileIni(ini).scrivi("A", "k", "2");
        ImpostaPassoProva(nullptr);
        EXPECT_EQ(tenuto, -1) << "the write did not wait";
        if (spostato) ASSERT_EQ(::rename(b.constData(), d.constData()), 0);
        EXPECT_FALSE(scritto);
        EXPECT_EQ(Contenuto(ini), kPrima);
        EXPECT_EQ(db.AltroProcessoScrive(), "");
    }
}

// The lock file is removed when its turn is given back; a writer that had
// opened it meanwhile finds the name gone once it takes the lock, and waits
// for whoever holds the lock file made anew since, instead of writing beside
// that one.
TEST(TurnoIni, ALockFileMadeAnewMeanwhileIsWaitedFor) {
    QTemporaryDir dir;
    const QString ini = CreaIni(dir), blocco = ini + ".lock";
    const QByteArray b = QFile::encodeName(blocco);
    int primo = ::open(b.constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(primo, 0);
    ASSERT_EQ(::flock(primo, LOCK_EX), 0);
    int secondo = -1;
    std::optional<QByteArray> vistoDalSecondo;
    ImpostaPassoProva([&](const char* passo, const QString& nome) {
        if (std::strcmp(passo, "attesa-turno") != 0 || nome != blocco) return;
        if (primo >= 0) {
            // The first holder ends: its lock file goes, another takes the turn.
            ASSERT_EQ(::unlink(b.constData()), 0);
            ::close(primo);
            primo = -1;
            secondo = ::open(b.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
            ASSERT_GE(secondo, 0);
            ASSERT_EQ(::flock(secondo, LOCK_EX), 0);
        } else if (secondo >= 0) {
            vistoDalSecondo = Contenuto(ini);
            ::close(secondo);
            secondo = -1;
        }
    });
    const bool scritto = FileIni(ini).scrivi("A", "k", "2");
    ImpostaPassoProva(nullptr);
    EXPECT_TRUE(scritto);
    EXPECT_EQ(vistoDalSecondo, std::optional(kPrima)) << "the write did not wait for the second holder";
    EXPECT_EQ(Contenuto(ini), "[A]\r\nk=2\r\n");
}

// A lock held by a real process of `uid` whose only group is `gid`, on the
// file at `nome`, made there with `umask` when missing; given back when the
// holder is told to end.
class Tenitore {
public:
    // `comando` takes the lock on "$1" and says "pronto" (a shell line).
    Tenitore(uid_t uid, gid_t gid, const char* umask, const QString& nome,
             const QString& comando = QStringLiteral("exec flock \"$1\" sh -c 'echo pronto; read x'")) {
        p_.start(QStringLiteral("setpriv"),
                 {QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(gid),
                  QStringLiteral("--clear-groups"), QStringLiteral("sh"), QStringLiteral("-c"),
                  QStringLiteral("umask \"$0\" && ") + comando, QString::fromLatin1(umask), nome});
        pronto_ = p_.waitForStarted() && p_.waitForReadyRead(30000) && p_.readAll().startsWith("pronto");
    }
    ~Tenitore() { Rilascia(); }
    bool Pronto() const { return pronto_; }
    void Rilascia() {
        if (p_.state() == QProcess::NotRunning) return;
        p_.closeWriteChannel();
        p_.waitForFinished();
    }

private:
    QProcess p_;
    bool pronto_ = false;
};

// Makes the office folder "ufficio" in dir (which all may pass through), of
// the owner given and the office's group, with the mode given; false when it
// could not.
bool FaiCartellaUfficio(const QTemporaryDir& dir, uid_t proprietario, mode_t modo) {
    const QByteArray cartella = QFile::encodeName(dir.filePath("ufficio"));
    return ::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0 && QDir().mkdir(dir.filePath("ufficio")) &&
           ::chown(cartella.constData(), proprietario, AltroUtente::kUfficio) == 0 &&
           ::chmod(cartella.constData(), modo) == 0;
}

// In an office folder everyone may write, a lock file gives the turn only
// when everyone who could have made it or could hold it may write the
// settings file: another user's save of the office's file never waits for a
// lock file a stranger holds, nor for one anyone could hold; it waits for a
// co-writer's, and writes once he gives it back.
TEST(TurnoIni, ALockFileCountsOnlyWhenItsHoldersMayWriteTheFile) {
    using namespace AltroUtente;
    if (!Root()) GTEST_SKIP() << "the lock files must be other users'";
    struct Caso {
        const char* nome;
        uid_t chi;
        gid_t gruppo;
        const char* umask;
        bool attende;
    };
    const Caso casi[] = {
        {"a stranger's, the office may read it", kC, kC, "027", false},
        {"a co-writer's anyone may read", kB, kUfficio, "022", false},
        {"a co-writer's, the office may read it", kB, kUfficio, "027", true},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        QTemporaryDir dir;
        ASSERT_TRUE(FaiCartellaUfficio(dir, 0, 02777));
        const QString ini = dir.filePath("ufficio/qorwin.ini"), blocco = ini + ".lock";
        {
            QFile f(ini);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(kPrima);
        }
        ASSERT_EQ(::chown(QFile::encodeName(ini).constData(), kB, kUfficio), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(ini).constData(), 0660), 0);
        Tenitore tenitore(k.chi, k.gruppo, k.umask, blocco);
        ASSERT_TRUE(tenitore.Pronto());
        bool atteso = false;
        ImpostaPassoProva([&](const char* passo, const QString& nome) {
            if (std::strcmp(passo, "attesa-turno") != 0 || nome != blocco || atteso) return;
            atteso = true;
            tenitore.Rilascia();
        });
        bool scritto = false;
        QString motivo;
        {
            const Come a(kA, kUfficio);
            FileIni f(ini);
            scritto = f.scrivi("A", "k", "2");
            motivo = f.motivo();
        }
        ImpostaPassoProva(nullptr);
        EXPECT_EQ(atteso, k.attende);
        EXPECT_TRUE(scritto) << motivo.toStdString();
        EXPECT_EQ(Contenuto(ini), "[A]\r\nk=2\r\n");
    }
}

// A lock file the save makes is open only to those who may write the
// settings file: the file's group when it may write it and the lock file
// took that group (a folder whose files take it); its owner alone
// otherwise, or when the file is not made yet.
TEST(TurnoIni, TheLockFileMadeIsOpenOnlyToTheFilesWriters) {
    using namespace AltroUtente;
    if (!Root()) GTEST_SKIP() << "the save must go as another user";
    struct Caso {
        const char* nome;
        int modoFile;  // -1: no file yet
        bool gruppoDellaCartella;  // the folder's files take its group (the office's)
        mode_t modoBlocco;
    };
    const Caso casi[] = {
        {"the office may write the file", 0664, true, 0660},
        {"the office may write it, the lock file takes the user's group", 0664, false, 0600},
        {"only its owner may write it", 0644, true, 0600},
        {"no file yet", -1, true, 0600},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        QTemporaryDir dir;
        ASSERT_TRUE(FaiCartellaUfficio(dir, kA, k.gruppoDellaCartella ? 02775 : 0775));
        const QString ini = dir.filePath("ufficio/qorwin.ini"), blocco = ini + ".lock";
        if (k.modoFile >= 0) {
            QFile f(ini);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(kPrima);
            f.close();
            ASSERT_EQ(::chown(QFile::encodeName(ini).constData(), kA, kUfficio), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(ini).constData(), k.modoFile), 0);
        }
        std::optional<struct stat> visto;
        ImpostaPassoProva([&](const char* passo, const QString&) {
            struct stat st {};
            if (std::strcmp(passo, "file-provvisorio") == 0 && !visto &&
                ::lstat(QFile::encodeName(blocco).constData(), &st) == 0)
                visto = st;
        });
        bool scritto = false;
        {
            const Come a(kA, kA);
            scritto = FileIni(ini).scrivi("A", "k", "2");
        }
        ImpostaPassoProva(nullptr);
        EXPECT_TRUE(scritto);
        ASSERT_TRUE(visto) << "no lock file during the write";
        EXPECT_EQ(visto->st_mode & 07777, k.modoBlocco) << std::oct << (visto->st_mode & 07777);
        EXPECT_EQ(visto->st_uid, kA);
        EXPECT_EQ(visto->st_gid, k.gruppoDellaCartella ? kUfficio : kA);
        EXPECT_FALSE(QFile::exists(blocco));
    }
}

// Another user who may only read the settings file holds a lock on it (an
// flock, as the flock tool takes on a file it can only read; a read lock
// of the whole file): the save neither waits for him nor fails.
TEST(TurnoIni, AReadersLockNeverStopsASave) {
    using namespace AltroUtente;
    if (!Root()) GTEST_SKIP() << "the reader must be another user";
    const QString leggeConFlock = QStringLiteral("exec flock \"$1\" sh -c 'echo pronto; read x'");
    const QString leggeConLockf = QStringLiteral(
        "exec python3 -c 'import fcntl, sys; f = open(sys.argv[1]); fcntl.lockf(f, fcntl.LOCK_SH); "
        "print(\"pronto\", flush=True); sys.stdin.readline()' \"$1\"");
    for (const QString& comando : {leggeConFlock, leggeConLockf}) {
        SCOPED_TRACE(comando.toStdString());
        QTemporaryDir dir;
        ASSERT_TRUE(FaiCartellaUfficio(dir, kA, 0755));
        const QString ini = dir.filePath("ufficio/qorwin.ini");
        {
            QFile f(ini);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(kPrima);
        }
        ASSERT_EQ(::chown(QFile::encodeName(ini).constData(), kA, kA), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(ini).constData(), 0644), 0);
        Tenitore lettore(kB, kB, "022", ini, comando);
        ASSERT_TRUE(lettore.Pronto());
        // A wait would end at once, failed: the clock jumps past it.
        qint64 adesso = 0;
        ImpostaOrologioTurno([&] { return adesso; });
        bool atteso = false;
        ImpostaPassoProva([&](const char* passo, const QString&) {
            if (std::strcmp(passo, "attesa-turno") != 0) return;
            atteso = true;
            adesso += 60000;
        });
        bool scritto = false;
        QString motivo;
        {
            const Come a(kA, kA);
            FileIni f(ini);
            scritto = f.scrivi("A", "k", "2");
            motivo = f.motivo();
        }
        ImpostaPassoProva(nullptr);
        ImpostaOrologioTurno({});
        EXPECT_FALSE(atteso);
        EXPECT_TRUE(scritto) << motivo.toStdString();
        EXPECT_EQ(Contenuto(ini), "[A]\r\nk=2\r\n");
    }
}

// While another process saves the file, a save that waits past its time
// fails naming whose save holds the turn: user, terminal, process.
TEST(TurnoIni, AWaitThatEndsNamesTheHolder) {
    QTemporaryDir dir;
    const QString ini = CreaIni(dir);
    int fermo[2], via[2];
    ASSERT_EQ(::pipe(fermo), 0);
    ASSERT_EQ(::pipe(via), 0);
    const pid_t altro = ::fork();
    if (altro == 0) {
        ::alarm(30);
        ImpostaPassoProva([&](const char* passo, const QString&) {
            if (std::strcmp(passo, "provvisorio-scritto") != 0) return;
            char x;
            if (::write(fermo[1], "x", 1) != 1 || ::read(via[0], &x, 1) != 1) ::_exit(2);
        });
        ::_exit(FileIni(ini).scrivi("B", "altro", "1") ? 0 : 1);
    }
    char x = 0;
    ASSERT_EQ(::read(fermo[0], &x, 1), 1);
    qint64 adesso = 0;
    ImpostaOrologioTurno([&] { return adesso; });
    ImpostaPassoProva([&](const char* passo, const QString&) {
        if (std::strcmp(passo, "attesa-turno") == 0) adesso += 60000;
    });
    FileIni f(ini);
    const bool scritto = f.scrivi("A", "k", "2");
    ImpostaPassoProva(nullptr);
    ImpostaOrologioTurno({});
    ASSERT_EQ(::write(via[1], "x", 1), 1);
    int stato = -1;
    ::waitpid(altro, &stato, 0);
    for (const int t : {fermo[0], fermo[1], via[0], via[1]}) ::close(t);
    EXPECT_FALSE(scritto);
    char macchina[256] = {};
    ::gethostname(macchina, sizeof macchina - 1);
    EXPECT_TRUE(f.motivo().startsWith(QStringLiteral("Il file \"%1\" è in uso dal terminale %2 dell'utente %3 dalle ")
                                          .arg(ini, QString::fromLocal8Bit(macchina), NomeUtenteSistema(::geteuid()))))
        << f.motivo().toStdString();
    EXPECT_TRUE(f.motivo().contains(QStringLiteral("(processo %1), che lo sta salvando").arg(altro)))
        << f.motivo().toStdString();
    EXPECT_EQ(stato, 0);
    EXPECT_EQ(Contenuto(ini), "[A]\r\nk=1\r\n[B]\r\naltro=1\r\n");
}

// What a save killed between writing its provisional file and naming it
// leaves ("<file>.<eight hex digits>") is swept by the next save; a file at
// such a name is left as it is when a live save holds it (it is that save's,
// about to be named), or when someone who may not write the settings file
// could have made it (a stranger's, one anyone may write): that is no
// leftover of a save of this file.
TEST(TurnoIni, TheSweepRemovesOnlyADeadSavesOwnLeftover) {
    struct Caso {
        const char* nome;
        mode_t modo;
        uid_t proprietario;  // -1: this user
        bool tenuto;         // a live save's write lock on it
        bool resta;
    };
    const uid_t io = static_cast<uid_t>(-1);
    const Caso casi[] = {
        {"a dead save's", 0600, io, false, false},
        {"a live save's", 0600, io, true, true},
        {"one anyone may write", 0666, io, false, true},
        {"a stranger's", 0600, AltroUtente::kC, false, true},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        if (k.proprietario != io && !AltroUtente::Root()) continue;  // giving a file away needs the administrator
        QTemporaryDir dir;
        const QString ini = CreaIni(dir), lasciato = ini + ".0badcafe";
        const QByteArray dentro = "[A]\r\nk=provvisorio\r\n";
        const QByteArray nome = QFile::encodeName(lasciato);
        const Fd fd(::open(nome.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        ASSERT_GE(fd.get(), 0);
        ASSERT_TRUE(ScriviTutto(fd.get(), dentro));
        ASSERT_EQ(::fchmod(fd.get(), k.modo), 0);
        if (k.proprietario != io) ASSERT_EQ(::fchown(fd.get(), k.proprietario, k.proprietario), 0);
        bool preso = false;
        if (k.tenuto) ASSERT_TRUE(AttendiTurno(fd.get(), ScadenzaTurno(0), lasciato, preso) && preso);
        FileIni f(ini);
        ASSERT_TRUE(f.scrivi("A", "k", "2")) << f.motivo().toStdString();
        EXPECT_EQ(Contenuto(ini), "[A]\r\nk=2\r\n");
        EXPECT_EQ(Contenuto(lasciato).toStdString(), (k.resta ? dentro : QByteArray("<assente>")).toStdString());
    }
}

// A member of the office who may read the settings file, not write it:
// whatever he puts at the lock file's name, and a read lock of his on the
// whole file, taken on every file that stands at the name and held for as
// long as he lives.
class Membro {
public:
    enum class Cosa { Niente, File, Cartella, Tubo, Collegamento };

    Membro(Cosa cosa, bool legge, const QString& ini) {
        using namespace AltroUtente;
        const QByteArray blocco = QFile::encodeName(ini + ".lock");
        {
            const Come b(kB, kUfficio);
            switch (cosa) {
            case Cosa::Niente: messo_ = true; break;
            case Cosa::File: {
                const int fd = ::open(blocco.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
                messo_ = fd >= 0 && ::close(fd) == 0;
                break;
            }
            case Cosa::Cartella: messo_ = ::mkdir(blocco.constData(), 0755) == 0; break;
            case Cosa::Tubo: messo_ = ::mkfifo(blocco.constData(), 0644) == 0; break;
            case Cosa::Collegamento: messo_ = ::symlink(QFile::encodeName(ini).constData(), blocco.constData()) == 0; break;
            }
        }
        if (!legge) return;
        int pronto[2];
        if (::pipe(pronto) != 0 || ::pipe(fine_) != 0) {
            messo_ = false;
            return;
        }
        lettore_ = ::fork();
        if (lettore_ == 0) {
            ::alarm(60);
            ::close(fine_[1]);
            ::setfsgid(kUfficio);
            ::setfsuid(kB);
            const QByteArray nome = QFile::encodeName(ini);
            ino_t ultimo = 0;
            bool detto = false;
            for (;;) {
                // A lock of the whole file, on each file the name leads to.
                const int fd = ::open(nome.constData(), O_RDONLY | O_CLOEXEC);
                struct stat st {};
                struct flock l {};
                l.l_type = F_RDLCK;
                l.l_whence = SEEK_SET;
                if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_ino != ultimo && ::fcntl(fd, F_OFD_SETLK, &l) == 0) {
                    ultimo = st.st_ino;
                    if (!detto) detto = ::write(pronto[1], "x", 1) == 1;
                } else if (fd >= 0) {
                    ::close(fd);
                }
                pollfd p{fine_[0], POLLIN, 0};
                if (::poll(&p, 1, 0) != 0) ::_exit(0);
            }
        }
        ::close(pronto[1]);
        ::close(fine_[0]);
        char x = 0;
        messo_ = lettore_ > 0 && ::read(pronto[0], &x, 1) == 1;
        ::close(pronto[0]);
    }
    ~Membro() {
        if (lettore_ <= 0) return;
        ::close(fine_[1]);
        ::waitpid(lettore_, nullptr, 0);
    }
    Membro(const Membro&) = delete;
    Membro& operator=(const Membro&) = delete;
    bool Messo() const { return messo_; }

private:
    bool messo_ = false;
    pid_t lettore_ = -1;
    int fine_[2] = {-1, -1};
};

// The user's own saves, each process its own keys, all at once: every
// key a save said it saved is in the file, whatever a member who may not
// write it put at the lock file's name (passed over), and while he holds a
// read lock on every file at the settings file's name (never waited for).
// Two users who may both write the file (co-writers) take turns by the
// lock on the file itself when nothing at the lock file's name serves. A
// saver's keys are read back as soon as he is done, while the others still
// save: every read finds them.
TEST(TurnoIni, TheUsersOwnSavesNeverOverlapWhateverAMemberDoes) {
    using namespace AltroUtente;
    if (!Root()) GTEST_SKIP() << "the member must be another user";
    struct Caso {
        const char* nome;
        Membro::Cosa cosa;
        bool legge;
        bool coScrittori = false;  // the saves alternate between two users who may write the file
    };
    const Caso casi[] = {
        {"nothing of his", Membro::Cosa::Niente, false},
        {"an empty file of his", Membro::Cosa::File, false},
        {"a folder of his", Membro::Cosa::Cartella, false},
        {"a pipe of his", Membro::Cosa::Tubo, false},
        {"a link of his to the file", Membro::Cosa::Collegamento, false},
        {"his read lock", Membro::Cosa::Niente, true},
        {"an empty file and his read lock", Membro::Cosa::File, true},
        {"co-writers, an empty file of his", Membro::Cosa::File, false, true},
        {"co-writers, a folder of his", Membro::Cosa::Cartella, false, true},
    };
    constexpr int kProcessi = 3, kChiavi = 30;
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        QTemporaryDir dir;
        // Co-writers replace each other's file: no sticky bit.
        ASSERT_TRUE(FaiCartellaUfficio(dir, 0, k.coScrittori ? 02775 : 03775));
        const QString ini = dir.filePath("ufficio/qorwin.ini");
        {
            QFile f(ini);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(kPrima);
        }
        ASSERT_EQ(::chown(QFile::encodeName(ini).constData(), kA, kUfficio), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(ini).constData(), k.coScrittori ? 0664 : 0644), 0);
        const Membro membro(k.cosa, k.legge, ini);
        ASSERT_TRUE(membro.Messo());
        // Each saver's private folder already there, as after a user's
        // first save: the first ones ever, made at one instant, are apart.
        for (const uid_t u : {kA, kC}) {
            const Come come(u, kUfficio);
            QString errore;
            ASSERT_FALSE(CartellaPrivata(errore).isEmpty()) << errore.toStdString();
        }
        int via[2];
        ASSERT_EQ(::pipe(via), 0);
        struct Salvatore {
            pid_t pid;
            int esiti;  // one byte a save: '1' told saved, '0' not
        };
        std::vector<Salvatore> salvatori;
        for (int p = 0; p < kProcessi; ++p) {
            int esiti[2];
            ASSERT_EQ(::pipe(esiti), 0);
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::alarm(30);
                ::close(via[1]);
                ::close(esiti[0]);
                const Come a(k.coScrittori && p % 2 ? kC : kA, kUfficio);
                char x;
                if (::read(via[0], &x, 1) != 0) ::_exit(2);
                for (int c = 0; c < kChiavi; ++c) {
                    FileIni f(ini);
                    const bool ok = f.scrivi("A", QStringLiteral("p%1c%2").arg(p).arg(c), QStringLiteral("v%1").arg(c));
                    if (!ok) std::fprintf(stderr, "%s\n", f.motivo().toLocal8Bit().constData());
                    if (::write(esiti[1], ok ? "1" : "0", 1) != 1) ::_exit(3);
                }
                ::_exit(0);
            }
            ASSERT_GT(pid, 0);
            ::close(esiti[1]);
            salvatori.push_back({pid, esiti[0]});
        }
        ::close(via[0]);
        ::close(via[1]);  // all start at once
        int detti = 0, tenuti = 0;
        for (int p = 0; p < kProcessi; ++p) {
            int stato = -1;
            ::waitpid(salvatori[size_t(p)].pid, &stato, 0);
            EXPECT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == 0) << "saver " << p << " ended " << stato;
            char esiti[kChiavi] = {};
            const ssize_t n = ::read(salvatori[size_t(p)].esiti, esiti, sizeof esiti);
            ::close(salvatori[size_t(p)].esiti);
            for (int c = 0; c < int(qMax<ssize_t>(n, 0)); ++c) {
                if (esiti[c] != '1') continue;
                ++detti;
                const auto v = FileIni(ini).leggi("A", QStringLiteral("p%1c%2").arg(p).arg(c));
                if (v == QStringLiteral("v%1").arg(c)) ++tenuti;
            }
        }
        EXPECT_EQ(detti, kProcessi * kChiavi) << "saves told not saved";
        EXPECT_EQ(tenuti, detti) << "keys told saved that the file lacks";
        EXPECT_EQ(FileIni(ini).leggi("A", "k"), QStringLiteral("1"));
    }
}

}  // namespace

// A lock file whose holder cannot be written whole (no room for a byte)
// would name nobody, or a holder half written: it is not left at the name,
// and the turn is not taken on it.
TEST(TurnoIni, ALockFileThatCannotNameItsHolderIsNotKept) {
    QTemporaryDir dir;
    const QString blocco = dir.filePath("qorwin.ini.lock");
    rlimit prima {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &prima), 0);
    const auto segnale = std::signal(SIGXFSZ, SIG_IGN);
    rlimit nulla = prima;
    nulla.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &nulla), 0);
    const BloccoFile b = BloccoFile::Prendi(Raggiungi(blocco, "prova"), 0, "prova", 0600);
    ::setrlimit(RLIMIT_FSIZE, &prima);
    std::signal(SIGXFSZ, segnale);
    EXPECT_FALSE(b.Preso());
    EXPECT_EQ(b.Errore(), EFBIG) << std::strerror(b.Errore());
    EXPECT_FALSE(QFileInfo::exists(blocco));
}
