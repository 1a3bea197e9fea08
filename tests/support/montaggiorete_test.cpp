// The share the tests write on is one: the rename flags are refused there,
// plain renames and hard links work, and the mount is gone with the fixture.
#include "support/MontaggioRete.h"

#include <QTemporaryDir>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool scrivi(const QString& nome, const QByteArray& dati) {
    QFile f(nome);
    return f.open(QIODevice::WriteOnly) && f.write(dati) == dati.size();
}

}  // namespace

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
        EXPECT_NE(sr.st_dev, sd.st_dev);
        disco = sd.st_dev;
        const QByteArray a = QFile::encodeName(m.Rete() + "/a");
        const QByteArray b = QFile::encodeName(m.Rete() + "/b");
        ASSERT_TRUE(scrivi(QFile::decodeName(a), "a"));
        ASSERT_TRUE(scrivi(QFile::decodeName(b), "b"));
        // Onto a free name (a taken one gives EEXIST before the file system is asked).
        errno = 0;
        EXPECT_NE(::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, QFile::encodeName(m.Rete() + "/libero").constData(),
                              RENAME_NOREPLACE),
                  0);
        EXPECT_EQ(errno, EINVAL);
        errno = 0;
        EXPECT_NE(::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE), 0);
        EXPECT_EQ(errno, EINVAL);
        ASSERT_EQ(::link(a.constData(), QFile::encodeName(m.Rete() + "/c").constData()), 0);
        EXPECT_EQ(::rename(a.constData(), b.constData()), 0);
        EXPECT_TRUE(QFile::exists(m.Disco() + "/b"));
        EXPECT_TRUE(QFile::exists(m.Disco() + "/c"));
    }
    struct stat dopo {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.path() + "/rete").constData(), &dopo), 0);
    EXPECT_EQ(dopo.st_dev, disco) << "the mount is still there";
}
