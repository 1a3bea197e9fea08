// The provisional file of a communication: the line that names an earlier
// run's file beside a withheld one, the file made anew, and the final name
// given only to the file written.
#include "common/FileProvvisorio.h"

#include "components/core/ErroreRun.h"
#include "components/db/AccessoFile.h"
#include "components/xml/SchemaXsd.h"
#include "support/BersagliDb.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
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
        const QString avviso = AvvisoFilePrecedente(Raggiungi(k.finale, "prova"));
        EXPECT_EQ(!avviso.isEmpty(), k.detto) << avviso.toStdString();
        if (k.detto) EXPECT_TRUE(avviso.contains(k.finale));
    }
    EXPECT_EQ(b.TenutoIntegro(), "");
}

// Between the closing of the provisional file and its rename, another user
// of the folder may put something else at the provisional name, beforehand
// or in the very window before the rename: only the file written takes the
// final name, and reading it back for the schema never opens a held
// database. A database put at the final name in that window keeps it. The
// file is made at its provisional name, as on a share.
TEST(RinominaInFinale, OnlyTheFileWrittenTakesTheFinalName) {
    ImpostaProvvisorioSempreConNome(true);
    const auto ripristina = qScopeGuard([] { ImpostaProvvisorioSempreConNome(false); });
    QTemporaryDir dir;
    BersagliDb b(dir.path());
    const QString altrui = dir.filePath("altrui.txt");
    ASSERT_TRUE(Scrivi(altrui, "di un altro utente"));
    enum class AlNome { IlFile, Simbolico, SecondoNome, TenutoWal, TenutoDb, ScambiatoNellaFinestra, DatabaseAlFinale };
    const struct Caso {
        const char* nome;
        AlNome alNome;
    } casi[] = {
        {"the file written", AlNome::IlFile},
        {"a link to another file", AlNome::Simbolico},
        {"a second name of another file", AlNome::SecondoNome},
        {"a second name of a held log", AlNome::TenutoWal},
        {"a link to a held database", AlNome::TenutoDb},
        {"another file swapped in just before the rename", AlNome::ScambiatoNellaFinestra},
        {"a database put at the final name just before the rename", AlNome::DatabaseAlFinale},
    };
    int n = 0;
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        const QString finale = dir.filePath(QStringLiteral("liq%1.xml").arg(n++));
        const QString provvisorio = finale + ".incompleto";
        const CartellaTenuta postoFinale = Raggiungi(finale, "prova");
        const CartellaTenuta postoProvvisorio = PostoProvvisorio(postoFinale);
        const auto f = CreaProvvisorio(postoProvvisorio, finale, "prova");
        f->scrittura->write("<a/>");
        QString errore;
        ASSERT_TRUE(f->ChiudiScrittura(errore));
        const QByteArray p = QFile::encodeName(provvisorio);
        const bool prima = k.alNome != AlNome::IlFile && k.alNome != AlNome::ScambiatoNellaFinestra &&
                           k.alNome != AlNome::DatabaseAlFinale;
        if (prima) ASSERT_EQ(::unlink(p.constData()), 0);
        switch (k.alNome) {
        case AlNome::Simbolico: ASSERT_TRUE(QFile::link(altrui, provvisorio)); break;
        case AlNome::SecondoNome: ASSERT_EQ(::link(QFile::encodeName(altrui).constData(), p.constData()), 0); break;
        case AlNome::TenutoWal: ASSERT_EQ(::link(QFile::encodeName(b.Tenuto("-wal")).constData(), p.constData()), 0); break;
        case AlNome::TenutoDb: ASSERT_TRUE(QFile::link(b.Tenuto(), provvisorio)); break;
        default: break;
        }
        if (prima) {
            const comiva::EsitoSchema esito = comiva::ValidaSchema(provvisorio, comiva::SchemaTrasmissione::DatiFattura20);
            EXPECT_FALSE(esito.valido);
        }
        ImpostaPassoProva([&](const char* passo, const QString& nome) {
            if (std::strcmp(passo, "prima-del-nome-finale") != 0 || nome != finale) return;
            if (k.alNome == AlNome::ScambiatoNellaFinestra) {
                ASSERT_EQ(::unlink(p.constData()), 0);
                ASSERT_TRUE(Scrivi(provvisorio, "scambiato"));
            } else if (k.alNome == AlNome::DatabaseAlFinale) {
                ASSERT_EQ(::link(QFile::encodeName(b.Altra()).constData(), QFile::encodeName(finale).constData()), 0);
            }
        });
        int esito = -1;
        QString messaggio;
        try {
            esito = RinominaInFinale(f->Descrittore(), postoProvvisorio, postoFinale, "prova");
        } catch (const ErroreRun& e) {
            EXPECT_EQ(e.numero(), 75);
            messaggio = e.descrizione();
        }
        ImpostaPassoProva(nullptr);
        if (k.alNome == AlNome::IlFile) {
            EXPECT_EQ(esito, 0) << messaggio.toStdString();
            QFile letto(finale);
            ASSERT_TRUE(letto.open(QIODevice::ReadOnly));
            EXPECT_EQ(letto.readAll(), "<a/>");
            continue;
        }
        EXPECT_NE(esito, 0) << "rinominato";
        if (k.alNome == AlNome::DatabaseAlFinale) {
            // The database keeps the name it was given, and its content.
            struct stat db {}, alNome {};
            ASSERT_EQ(::stat(QFile::encodeName(b.Altra()).constData(), &db), 0);
            ASSERT_EQ(::lstat(QFile::encodeName(finale).constData(), &alNome), 0);
            EXPECT_EQ(alNome.st_ino, db.st_ino);
            continue;
        }
        EXPECT_TRUE(messaggio.contains(provvisorio)) << messaggio.toStdString();
        // Nothing the program wrote stands at the final name.
        QFile letto(finale);
        EXPECT_FALSE(letto.open(QIODevice::ReadOnly) && letto.readAll() == "<a/>");
    }
    QFile f(altrui);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "di un altro utente");
    EXPECT_EQ(b.Cambiati(), "");
    EXPECT_EQ(b.TenutoIntegro(), "");
}

// The provisional file is made, never found: another user's file put at its
// name after the leftover check keeps its content and refuses the writing.
TEST(CreaProvvisorio, AFilePutAtTheNameMeanwhileIsNeverWritten) {
    QTemporaryDir dir;
    const QString finale = dir.filePath("liq.xml");
    const QString provvisorio = finale + ".incompleto";
    ImpostaPassoProva([&](const char* passo, const QString& nome) {
        if (std::strcmp(passo, "prima-del-provvisorio") == 0 && nome == provvisorio)
            ASSERT_TRUE(Scrivi(provvisorio, "di un altro utente"));
    });
    try {
        CreaProvvisorio(Raggiungi(provvisorio, "prova"), finale, "prova");
        ADD_FAILURE() << "creato";
    } catch (const ErroreRun& e) {
        EXPECT_EQ(e.numero(), 75);
        EXPECT_TRUE(e.descrizione().contains("al suo nome provvisorio")) << e.descrizione().toStdString();
    }
    ImpostaPassoProva(nullptr);
    QFile f(provvisorio);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "di un altro utente");
}

}  // namespace

namespace {

QStringList Nomi(const QTemporaryDir& dir) {
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray Letto(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(nessun file)");
}

// On a local disk the provisional file has no name while it is written: no
// name of it is seen, and the final name keeps what stood there. Once whole it
// takes the final name, over an earlier file or not, and nothing is left
// beside it. A file the run gives up takes the provisional name only while it
// is free: another's file there stays, and the file given up goes with its
// descriptor; one dropped without a word also takes the provisional name.
TEST(FileSenzaNome, HasNoNameUntilWholeOrGivenUp) {
    enum class Fine { Finale, Lasciato, LasciatoConAltroAlNome, Abbandonato };
    const struct Caso {
        const char* nome;
        Fine fine;
        bool precedente;  // an earlier file at the final name
    } casi[] = {
        {"whole, final name free", Fine::Finale, false},
        {"whole, over an earlier file", Fine::Finale, true},
        {"given up", Fine::Lasciato, true},
        {"given up, another file at the provisional name", Fine::LasciatoConAltroAlNome, true},
        {"dropped", Fine::Abbandonato, false},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        QTemporaryDir dir;
        const QString finale = dir.filePath("liq.xml");
        const QString provvisorio = finale + ".incompleto";
        if (k.precedente) ASSERT_TRUE(Scrivi(finale, "precedente"));
        const QStringList prima = Nomi(dir);
        const CartellaTenuta postoFinale = Raggiungi(finale, "prova");
        auto f = CreaProvvisorio(PostoProvvisorio(postoFinale), finale, "prova");
        EXPECT_TRUE(f->SenzaNome());
        f->scrittura->write("<a/>");
        f->scrittura->flush();
        // Written, not named: nothing of it is seen.
        EXPECT_EQ(Nomi(dir), prima);
        EXPECT_EQ(Letto(finale), k.precedente ? QByteArray("precedente") : QByteArray("(nessun file)"));
        switch (k.fine) {
        case Fine::Finale: {
            QString errore;
            ASSERT_TRUE(f->ChiudiScrittura(errore));
            EXPECT_EQ(RinominaInFinale(f->Descrittore(), f->posto, postoFinale, "prova"), 0);
            f.reset();
            EXPECT_EQ(Nomi(dir), QStringList{"liq.xml"});
            EXPECT_EQ(Letto(finale), "<a/>");
            break;
        }
        case Fine::Lasciato:
            EXPECT_EQ(f->Lascia(), 0);
            EXPECT_FALSE(f->SenzaNome());
            EXPECT_EQ(Letto(provvisorio), "<a/>");
            EXPECT_EQ(f->Lascia(), 0);
            f.reset();
            EXPECT_EQ(Letto(provvisorio), "<a/>");
            break;
        case Fine::LasciatoConAltroAlNome:
            ASSERT_TRUE(Scrivi(provvisorio, "di un altro utente"));
            EXPECT_EQ(f->Lascia(), EEXIST);
            EXPECT_TRUE(f->SenzaNome());
            f.reset();
            EXPECT_EQ(Letto(provvisorio), "di un altro utente");
            break;
        case Fine::Abbandonato:
            f.reset();
            EXPECT_EQ(Letto(provvisorio), "<a/>");
            break;
        }
        if (k.fine != Fine::Finale)
            EXPECT_EQ(Letto(finale), k.precedente ? QByteArray("precedente") : QByteArray("(nessun file)"));
    }
}

}  // namespace
