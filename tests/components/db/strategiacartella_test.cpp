// The way of writing a folder's file system is given, learnt from the folder
// itself, and the identity rule that comes with it.
#include "components/db/StrategiaCartella.h"

#include "components/db/AccessoFile.h"
#include "components/db/CartellaTenuta.h"
#include "support/MontaggioRete.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kOrigine = QStringLiteral("prova");

QStringList Nomi(const QString& cartella) {
    return QDir(cartella).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

StrategiaCartella Di(const QString& cartella) {
    return StrategiaDi(Raggiungi(cartella + QStringLiteral("/qualunque"), kOrigine));
}

}  // namespace

// A local disk exchanges names and keeps identity by inode; bindfs, which
// lacks the rename flags, links and keeps inodes too (it numbers files, not
// names). Asking leaves nothing in the folder.
TEST(StrategiaCartella, EachFileSystemGetsItsWayAndTheFolderKeepsNothing) {
    QTemporaryDir dir;
    MontaggioRete rete(dir.filePath(QStringLiteral("m")));
    const QString locale = dir.filePath(QStringLiteral("locale"));
    ASSERT_TRUE(QDir().mkpath(locale));
    struct Caso {
        QString cartella;
        StrategiaCartella::Via via;
        bool perInode;
    };
    QList<Caso> casi{{locale, StrategiaCartella::Via::DiscoLocale, true}};
    // The preloaded library that takes the flags away makes a local disk a share.
    if (qEnvironmentVariableIsSet("LD_PRELOAD")) casi.clear();
    if (rete.Montato()) casi.append({rete.Rete(), StrategiaCartella::Via::ReteConCollegamenti, true});
    if (casi.isEmpty()) GTEST_SKIP() << rete.Motivo().toStdString();
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.cartella.toStdString());
        const StrategiaCartella s = Di(c.cartella);
        EXPECT_EQ(NomeVia(s.via()), std::string(NomeVia(c.via)));
        EXPECT_EQ(s.identitaPerInode, c.perInode);
        EXPECT_TRUE(Nomi(c.cartella).isEmpty()) << Nomi(c.cartella).join(' ').toStdString();
    }
}

// Where a file system keeps identity by inode (bindfs, a FUSE one), an exact
// copy put at the name of the file written (same bytes, owner, mode and time
// of writing) is another file: it is not taken for the written one, and the
// door does not remove it in its place.
TEST(StrategiaCartella, AnExactCopyIsAnotherFileWhereInodesTell) {
    QTemporaryDir dir;
    MontaggioRete rete(dir.filePath(QStringLiteral("m")));
    SALTA_SENZA_RETE(rete);
    const QString nome = rete.Rete() + QStringLiteral("/uscita.xml");
    const CartellaTenuta posto = Raggiungi(nome, kOrigine);
    AccessoFile f = AccessoFile::Scrittura(posto, ModoScrittura::Nuovo, kOrigine, 0644);
    ASSERT_TRUE(f.Aperto());
    ASSERT_EQ(::write(f.Descrittore(), "dati\n", 5), 5);
    struct stat scritto {};
    ASSERT_EQ(::fstat(f.Descrittore(), &scritto), 0);
    // The written file goes, an exact copy of it takes its name.
    ASSERT_TRUE(QFile::rename(nome, nome + QStringLiteral(".via")));
    QFile copia(nome);
    ASSERT_TRUE(copia.open(QIODevice::WriteOnly));
    copia.write("dati\n");
    copia.close();
    ASSERT_EQ(::chmod(QFile::encodeName(nome).constData(), scritto.st_mode & 07777), 0);
    const struct timespec tempi[2] = {scritto.st_atim, scritto.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(nome).constData(), tempi, 0), 0);
    EXPECT_FALSE(AlSuoNome(posto, f.Descrittore()));
    EXPECT_FALSE(RimuoviSeStesso(posto, f.Descrittore()));
    EXPECT_TRUE(QFile::exists(nome));
}
