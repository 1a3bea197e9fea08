// Settings files on an office's share or a network home: a file system
// without renameat2's flags (a real network-style mount).
#include "support/FileProva.h"
#include "components/ini/FileIni.h"
#include "support/MontaggioRete.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {


mode_t Diritti(const QString& file) {
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A settings file made, rewritten, and one that holds a password kept its
// owner's only; the same through a link of the user's own on the share.
// Each write is seen on the disk beneath, and leaves nothing beside it.
TEST(ReteIni, SettingsAreMadeAndRewrittenOnAShare) {
    QTemporaryDir dir;
    MontaggioRete m(dir.path());
    SALTA_SENZA_RETE(m);
    const QString ini = m.Rete() + "/qorwin.ini", menu = m.Rete() + "/menu_T1.ini";

    FileIni f(ini);
    ASSERT_TRUE(f.scrivi("Base", "DirDB", "C:\\Dati")) << f.motivo().toStdString();
    EXPECT_EQ(Contenuto(m.Disco() + "/qorwin.ini"), "[Base]\r\nDirDB=C:\\Dati\r\n");
    ASSERT_TRUE(f.scrivi("Base", "DirDB", "C:\\Nuova")) << f.motivo().toStdString();
    ASSERT_TRUE(f.scrivi("Base", "DirImg", "C:\\Immagini")) << f.motivo().toStdString();
    EXPECT_EQ(Contenuto(m.Disco() + "/qorwin.ini"), "[Base]\r\nDirDB=C:\\Nuova\r\nDirImg=C:\\Immagini\r\n");

    FileIni p(menu, FileIni::Accesso::Riservato);
    ASSERT_TRUE(p.scrivi("Valori", "EmailPwd1", "Segreta!42")) << p.motivo().toStdString();
    EXPECT_EQ(Diritti(m.Disco() + "/menu_T1.ini"), 0600u);
    // A file without a password now, rewritten: its rights stay.
    FileIni c(menu);
    ASSERT_TRUE(c.scrivi("Valori", "EmailServerSMTP1", "posta.esempio.it")) << c.motivo().toStdString();
    EXPECT_EQ(Diritti(m.Disco() + "/menu_T1.ini"), 0600u);
    EXPECT_EQ(Contenuto(m.Disco() + "/menu_T1.ini"), "[Valori]\r\nEmailPwd1=Segreta!42\r\nEmailServerSMTP1=posta.esempio.it\r\n");

    ASSERT_TRUE(QDir().mkdir(m.Rete() + "/casa"));
    ASSERT_TRUE(QFile::link(ini, m.Rete() + "/casa/qorwin.ini"));
    FileIni l(m.Rete() + "/casa/qorwin.ini");
    ASSERT_TRUE(l.scrivi("Base", "DirDB", "D:\\Dati")) << l.motivo().toStdString();
    EXPECT_EQ(QFileInfo(m.Disco() + "/casa/qorwin.ini").isSymLink(), true);
    EXPECT_EQ(Contenuto(m.Disco() + "/qorwin.ini"), "[Base]\r\nDirDB=D:\\Dati\r\nDirImg=C:\\Immagini\r\n");

    // The file a write replaced was still open on its lock: FUSE keeps it
    // under a hidden name until the file system has seen it closed (NFS
    // does the same with ".nfs" names).
    const auto restano = [&] { return QDir(m.Disco()).entryList(QDir::Files | QDir::Hidden | QDir::System); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return restano() == QStringList{"menu_T1.ini", "qorwin.ini"}; }, 30000))
        << restano().join(' ').toStdString();
}

}  // namespace
