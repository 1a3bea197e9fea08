// The share the tests write on is one: the rename flags are refused there,
// plain renames and hard links work, and the mount is gone with the fixture.
#include "support/MontaggioRete.h"
#include "support/FileProva.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <csignal>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// True only when the file opened for writing and every byte of `dati` went out; a short write
// counts as failure.
bool scrivi(const QString& nome, const QByteArray& dati) {
    QFile f(nome);
    return f.open(QIODevice::WriteOnly) && f.write(dati) == dati.size();
}

}  // namespace

// The disk's device is noted inside the block; once `m` is destroyed, the `rete` folder under
// `dir` must show that device again, since a mount still standing there would show its own.
TEST(MontaggioReteTest, RefusesTheRenameFlagsAsAShareDoesAndIsUndoneAfterwards) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    dev_t disco = 0;
    {
        MontaggioRete m(dir.path());
        SALTA_SENZA_RETE(m);
        struct stat sr {};
        struct stat sd {};
        ASSERT_EQ(::stat(QFile::encodeName(m.Rete()).constData(), &sr), 0);
        ASSERT_EQ(::stat(QFile::encodeName(m.Disco()).constData(), &sd), 0);
        // A differing device shows Rete() is a mount of its own rather than the disk folder
        // itself.
        EXPECT_NE(sr.st_dev, sd.st_dev);
        disco = sd.st_dev;
        const QByteArray a = QFile::encodeName(m.Rete() + "/a");
        const QByteArray b = QFile::encodeName(m.Rete() + "/b");
        ASSERT_TRUE(scrivi(QFile::decodeName(a), "a"));
        ASSERT_TRUE(scrivi(QFile::decodeName(b), "b"));
        // Onto a free name (a taken one gives EEXIST before the file system is asked).
        errno = 0;
        // The target must be free so that the error comes from the file system's refusal of the
        // flag.
        EXPECT_NE(::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, QFile::encodeName(m.Rete() + "/libero").constData(),
                              RENAME_NOREPLACE),
                  0);
        EXPECT_EQ(errno, EINVAL);
        errno = 0;
        EXPECT_NE(::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE), 0);
        EXPECT_EQ(errno, EINVAL);
        // The link is made before the rename so that `c` keeps the content of `a`; both names then
        // appear in the disk folder, showing that writes through the view land there.
        ASSERT_EQ(::link(a.constData(), QFile::encodeName(m.Rete() + "/c").constData()), 0);
        EXPECT_EQ(::rename(a.constData(), b.constData()), 0);
        EXPECT_TRUE(QFile::exists(m.Disco() + "/b"));
        EXPECT_TRUE(QFile::exists(m.Disco() + "/c"));
    }
    struct stat dopo {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.path() + "/rete").constData(), &dopo), 0);
    EXPECT_EQ(dopo.st_dev, disco) << "the mount is still there";
}

namespace {

struct Genere {
    const char* nome;
    TipoMontaggio tipo;
};
// Each test below runs once per kind; a kind that cannot be mounted skips the whole test.
const Genere kGeneri[] = {{"bindfs", TipoMontaggio::Bindfs}, {"sshfs", TipoMontaggio::Sshfs}};

// dev_t(-1) when stat fails.
dev_t Dispositivo(const QString& cartella) {
    struct stat s {};
    return ::stat(QFile::encodeName(cartella).constData(), &s) == 0 ? s.st_dev : dev_t(-1);
}

// A view is mounted while its device differs from the folder it is made in.
bool Montata(const QString& vista) { return Dispositivo(vista) != Dispositivo(QFileInfo(vista).path()); }

// A child process that mounts two views and then waits to be killed; killed
// with the object, it would be the parent's to clean up otherwise.
class Figlio {
public:
    // Kills and reaps only a child that was forked and not yet killed; Uccidi sets pid_ to 0 so
    // this does not kill it twice.
    ~Figlio() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // "" once both views stand, else why not.
    QString Monta(const QString& cartella, TipoMontaggio tipo) {
        int tubo[2];
        // The loop below reads until end of file, which comes only once every write end is closed;
        // O_CLOEXEC keeps the ends out of any program the child starts with exec.
        if (::pipe2(tubo, O_CLOEXEC) != 0) return QStringLiteral("pipe");
        pid_ = ::fork();
        // The child reports "+" or "-" followed by the reason, then pauses forever, so that the
        // views live exactly as long as the process does.
        if (pid_ == 0) {
            ::close(tubo[0]);
            MontaggioRete m(cartella, tipo, 2);
            const QByteArray esito = m.Montato() ? QByteArray("+") : "-" + m.Motivo().toUtf8();
            if (::write(tubo[1], esito.constData(), size_t(esito.size())) != esito.size()) ::_exit(1);
            ::close(tubo[1]);
            for (;;) ::pause();
        }
        ::close(tubo[1]);
        QByteArray esito;
        char b[512];
        // EINTR is retried; any other error stops reading with what has come so far.
        for (ssize_t n; (n = ::read(tubo[0], b, sizeof b)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            esito.append(b, n);
        }
        ::close(tubo[0]);
        // Nothing read means the child ended before writing; otherwise the leading "-" is dropped,
        // leaving the reason.
        if (esito == "+") return {};
        return esito.isEmpty() ? QStringLiteral("il figlio è morto prima di dire l'esito")
                               : QString::fromUtf8(esito.mid(1));
    }
    void Uccidi() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
};

}  // namespace

// Each kind mounts two views of one folder: a file written through either view must be seen
// through both and in the disk folder.
TEST(MontaggioReteTest, TwoViewsOfOneFolderSeeOneFileAndGoWithTheObjectEvenWhenBusy) {
    for (const Genere& g : kGeneri) {
        SCOPED_TRACE(g.nome);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        std::optional<MontaggioRete> m;
        m.emplace(dir.path(), g.tipo, 2);
        SALTA_SENZA_RETE(*m);
        const QStringList viste{m->Rete(0), m->Rete(1)};
        ASSERT_NE(viste[0], viste[1]);
        for (const QString& v : viste) ASSERT_TRUE(Montata(v)) << v.toStdString();
        ASSERT_TRUE(scrivi(viste[0] + "/da-uno", "primo"));
        ASSERT_TRUE(scrivi(viste[1] + "/da-due", "secondo"));
        for (const QString& v : viste) {
            EXPECT_EQ(Contenuto(v + "/da-uno"), "primo") << v.toStdString();
            EXPECT_EQ(Contenuto(v + "/da-due"), "secondo") << v.toStdString();
        }
        EXPECT_EQ(Contenuto(m->Disco() + "/da-uno"), "primo");
        EXPECT_EQ(Contenuto(m->Disco() + "/da-due"), "secondo");
        // A file held open through the second view: that view goes lazily.
        QFile aperto(viste[1] + "/da-uno");
        ASSERT_TRUE(aperto.open(QIODevice::ReadOnly));
        // With a file still open through the second view, both views must still be unmounted once
        // the object goes.
        m.reset();
        for (const QString& v : viste) EXPECT_FALSE(Montata(v)) << v.toStdString() << " is still mounted";
    }
}

// The views are mounted by a separate process; once it is killed with SIGKILL, both views must be
// gone within 30 seconds, polled while the events are handled.
TEST(MontaggioReteTest, TheViewsGoWhenTheProcessThatMadeThemIsKilled) {
    for (const Genere& g : kGeneri) {
        SCOPED_TRACE(g.nome);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // The two paths that `Montata` checks; the child's mount is asked for views of `dir` and
        // is expected to put them there.
        const QStringList viste{dir.path() + "/rete", dir.path() + "/rete2"};
        Figlio figlio;
        const QString motivo = figlio.Monta(dir.path(), g.tipo);
        if (!motivo.isEmpty()) GTEST_SKIP() << motivo.toStdString();
        for (const QString& v : viste) ASSERT_TRUE(Montata(v)) << v.toStdString();
        figlio.Uccidi();
        for (const QString& v : viste)
            EXPECT_TRUE(QTest::qWaitFor([&] { return !Montata(v); }, 30000)) << v.toStdString() << " is still mounted";
    }
}
