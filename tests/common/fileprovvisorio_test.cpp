// The line that names an earlier run's file beside a withheld one: said for
// a file of the final name, never for nothing there nor for a database.
#include "common/FileProvvisorio.h"

#include "support/BersagliDb.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(AvvisoFilePrecedente, NamesOnlyAnEarlierFile) {
    QTemporaryDir dir;
    BersagliDb b(dir.path());
    const QString precedente = dir.filePath("liq.xml");
    {
        QFile f(precedente);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("precedente");
    }
    const QString database = dir.filePath("liq2.xml");
    ASSERT_EQ(::link(QFile::encodeName(b.Altra()).constData(), QFile::encodeName(database).constData()), 0);
    const struct Caso {
        QString finale;
        bool detto;
    } casi[] = {{precedente, true}, {dir.filePath("manca.xml"), false}, {database, false}, {b.Tenuto("-wal"), false}};
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.finale.toStdString());
        const QString avviso = AvvisoFilePrecedente(k.finale);
        EXPECT_EQ(!avviso.isEmpty(), k.detto) << avviso.toStdString();
        if (k.detto) EXPECT_TRUE(avviso.contains(k.finale));
    }
    EXPECT_EQ(b.TenutoIntegro(), "");
}

}  // namespace
