// The turn writers of one settings file take: a lock on the lock file
// beside it, taken on the descriptor opened for it, which nothing put at the
// lock file's name can turn into a lock on another file.
#include "components/db/AccessoFile.h"
#include "components/ini/BloccoFile.h"
#include "components/ini/FileIni.h"
#include "support/DbInUso.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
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
// while it writes, another descriptor (another process's) cannot lock the
// settings file, and can once it is done.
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
        // What another descriptor's lock on the settings file gets: 0, or its errno.
        const auto prova = [&] {
            const int fd = ::open(QFile::encodeName(ini).constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) return errno;
            const int e = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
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
        EXPECT_EQ(mentreScrive, std::optional(EWOULDBLOCK)) << "the write held no lock on the settings file";
        EXPECT_EQ(prova(), 0);
        const BloccoFile b = BloccoFile::Prendi(blocco, 0, "prova", 0666);
        EXPECT_FALSE(b.Preso());
        EXPECT_EQ(b.Errore(), k.errore) << std::strerror(b.Errore());
        EXPECT_EQ(Contenuto(ini), "[A]\r\nk=2\r\n");
        EXPECT_EQ(Contenuto(altro), "di un altro");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden),
                  (QStringList{"altro.txt", "qorwin.ini", "qorwin.ini.lock"}));
    }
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
        int tenuto = ::open(b.constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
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
    int primo = ::open(b.constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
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
            secondo = ::open(b.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0644);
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

}  // namespace
