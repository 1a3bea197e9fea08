// The line that names an earlier run's file beside a withheld one: said for
// a file of the final name, never for nothing there nor for a database.
#include "common/FileProvvisorio.h"

#include "components/core/ErroreRun.h"
#include "components/xml/SchemaXsd.h"
#include "support/BersagliDb.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

bool Scrivi(const QString& file, const QByteArray& dati) {
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(dati) == dati.size();
}

TEST(AvvisoFilePrecedente, NamesOnlyAnEarlierFile) {
    QTemporaryDir dir;
    BersagliDb b(dir.path());
    const QString precedente = dir.filePath("liq.xml");
    ASSERT_TRUE(Scrivi(precedente, "precedente"));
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

// Between the closing of the provisional file and its rename, another user
// of the folder may put something else at the provisional name: only the
// file written takes the final name, and reading it back for the schema
// never opens a held database.
TEST(RinominaInFinale, OnlyTheFileWrittenTakesTheFinalName) {
    QTemporaryDir dir;
    BersagliDb b(dir.path());
    const QString altrui = dir.filePath("altrui.txt");
    ASSERT_TRUE(Scrivi(altrui, "di un altro utente"));
    enum class AlNome { IlFile, Simbolico, SecondoNome, TenutoWal, TenutoDb };
    const struct Caso {
        const char* nome;
        AlNome alNome;
    } casi[] = {
        {"the file written", AlNome::IlFile},
        {"a link to another file", AlNome::Simbolico},
        {"a second name of another file", AlNome::SecondoNome},
        {"a second name of a held log", AlNome::TenutoWal},
        {"a link to a held database", AlNome::TenutoDb},
    };
    int n = 0;
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        const QString finale = dir.filePath(QStringLiteral("liq%1.xml").arg(n++));
        const QString provvisorio = finale + ".incompleto";
        {
            const auto f = CreaProvvisorio(provvisorio, finale, "prova");
            f->write("<a/>");
        }
        const QByteArray p = QFile::encodeName(provvisorio);
        if (k.alNome != AlNome::IlFile) ASSERT_EQ(::unlink(p.constData()), 0);
        switch (k.alNome) {
        case AlNome::IlFile: break;
        case AlNome::Simbolico: ASSERT_TRUE(QFile::link(altrui, provvisorio)); break;
        case AlNome::SecondoNome: ASSERT_EQ(::link(QFile::encodeName(altrui).constData(), p.constData()), 0); break;
        case AlNome::TenutoWal: ASSERT_EQ(::link(QFile::encodeName(b.Tenuto("-wal")).constData(), p.constData()), 0); break;
        case AlNome::TenutoDb: ASSERT_TRUE(QFile::link(b.Tenuto(), provvisorio)); break;
        }
        const comiva::EsitoSchema esito = comiva::ValidaSchema(provvisorio, comiva::SchemaTrasmissione::DatiFattura20);
        EXPECT_FALSE(esito.valido);
        if (k.alNome == AlNome::IlFile) {
            EXPECT_EQ(RinominaInFinale(provvisorio, finale, "prova"), 0);
            QFile f(finale);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), "<a/>");
            continue;
        }
        try {
            RinominaInFinale(provvisorio, finale, "prova");
            ADD_FAILURE() << "rinominato";
        } catch (const ErroreRun& e) {
            EXPECT_TRUE(e.descrizione().contains(provvisorio)) << e.descrizione().toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(finale));
    }
    QFile f(altrui);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "di un altro utente");
    EXPECT_EQ(b.Cambiati(), "");
    EXPECT_EQ(b.TenutoIntegro(), "");
}

}  // namespace
