// A write cut at any step, where the file system cannot exchange two names
// (a share, or the preloaded library that takes the rename flags away): the
// process is killed at the step, in a child, and the next access of the name
// finds the earlier or the new file there, never nothing, and no name set
// aside is left behind.
#include "components/db/AccessoFile.h"

#include "common/FileProvvisorio.h"
#include "components/core/ErroreRun.h"
#include "components/ini/FileIni.h"
#include "support/MontaggioRete.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kOrigine = QStringLiteral("prova");
const QByteArray kPrima = "prima\n";
const QByteArray kDopo = "dopo, tutto\n";

QStringList Nascosti(const QString& cartella) {
    return QDir(cartella).entryList({QStringLiteral(".*.via")}, QDir::Files | QDir::Hidden | QDir::System);
}

QByteArray Contenuto(const QString& nome) {
    QFile f(nome);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<nessun file>");
}

void Scrivi(const QString& nome, const QByteArray& dati) {
    AccessoFile f = AccessoFile::Scrittura(Raggiungi(nome, kOrigine), ModoScrittura::Sostituisci, kOrigine);
    ASSERT_TRUE(f.Aperto()) << nome.toStdString();
    ASSERT_EQ(::write(f.Descrittore(), dati.constData(), size_t(dati.size())), dati.size());
}

// `lavoro` run in a child process that dies (no clean-up of any kind) at
// the door's step `passo`; whether the step came before it ended.
bool UccisoAlPasso(const char* passo, const std::function<void()>& lavoro) {
    const pid_t figlio = ::fork();
    if (figlio == 0) {
        ImpostaPassoProva([passo](const char* p, const QString&) {
            if (std::strcmp(p, passo) == 0) ::_exit(99);
        });
        try {
            lavoro();
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    int stato = 0;
    ::waitpid(figlio, &stato, 0);
    return WIFEXITED(stato) && WEXITSTATUS(stato) == 99;
}

// The folder the test writes in: a bindfs share where FUSE can be mounted,
// else a local folder (the preloaded library takes the flags away there).
struct Cartella {
    QTemporaryDir dir;
    MontaggioRete rete{dir.filePath(QStringLiteral("m"))};
    QString Percorso() const { return rete.Montato() ? rete.Rete() : dir.path(); }
};

// The steps of a write over an earlier file, the file written provisionally
// beside its final name (or, where the folder allows, with no name until whole).
const char* const kPassi[] = {"prima-del-collegamento", "prima-del-nome-finale", "precedente-da-parte",
                              "prima-della-rinomina-semplice", "nuovo-al-nome"};

}  // namespace

// After a cut at each step, the next reading of the name finds the earlier
// or the new file, whole, and tells where an earlier file was put back.
TEST(TaglioScrittura, TheNextReadingFindsTheEarlierOrTheNewFile) {
    for (const char* passo : kPassi) {
        SCOPED_TRACE(passo);
        Cartella c;
        const QString finale = c.Percorso() + QStringLiteral("/uscita.xml");
        Scrivi(finale, kPrima);
        const CartellaTenuta aPosto = Raggiungi(finale, kOrigine);
        const bool ucciso = UccisoAlPasso(passo, [&] {
            const CartellaTenuta daPosto = aPosto.Accanto("uscita.xml.parz");
            AccessoFile f = AccessoFile::Scrittura(daPosto, ModoScrittura::Nuovo, kOrigine);
            if (!f.Aperto() || ::write(f.Descrittore(), kDopo.constData(), size_t(kDopo.size())) != kDopo.size())
                ::_exit(3);
            if (PonInFinale(f.Descrittore(), daPosto, aPosto, kOrigine) != 0) ::_exit(4);
        });
        AvvisiDiRipresa();
        AccessoFile letto = AccessoFile::Lettura(finale, kOrigine);
        ASSERT_TRUE(letto.Aperto()) << "nothing at the name after a cut: " << MotivoUscita(letto.Errore()).toStdString();
        QByteArray dati;
        ASSERT_TRUE(LeggiDaDescrittore(letto.Descrittore(), dati));
        EXPECT_TRUE(dati == kPrima || dati == kDopo) << dati.toStdString();
        const QStringList avvisi = AvvisiDiRipresa();
        // A cut with the name empty is told, naming the file put back.
        if (ucciso && std::strcmp(passo, "precedente-da-parte") == 0) {
            EXPECT_EQ(dati, kPrima);
            ASSERT_EQ(avvisi.size(), 1);
            EXPECT_TRUE(avvisi.first().contains(QStringLiteral("È stato rimesso al suo nome"))) << avvisi.first().toStdString();
        }
        // The next write leaves nothing aside, and its file at the name.
        const CartellaTenuta altro = aPosto.Accanto("uscita.xml.parz2");
        AccessoFile f = AccessoFile::Scrittura(altro, ModoScrittura::Nuovo, kOrigine);
        ASSERT_TRUE(f.Aperto());
        ASSERT_EQ(::write(f.Descrittore(), (kDopo + kDopo).constData(), size_t(2 * kDopo.size())), 2 * kDopo.size());
        ASSERT_EQ(PonInFinale(f.Descrittore(), altro, aPosto, kOrigine), 0);
        EXPECT_EQ(Contenuto(finale), kDopo + kDopo);
        EXPECT_TRUE(Nascosti(c.Percorso()).isEmpty()) << Nascosti(c.Percorso()).join(' ').toStdString();
    }
}

// A settings file cut at each step of a save keeps every earlier key: the
// next reading, and the next save, find them.
TEST(TaglioScrittura, ASettingsFileKeepsEveryKeyAfterACutSave) {
    for (const char* passo : kPassi) {
        SCOPED_TRACE(passo);
        Cartella c;
        const QString nome = c.Percorso() + QStringLiteral("/qorwin.ini");
        {
            FileIni ini(nome);
            ASSERT_TRUE(ini.scrivi(QStringLiteral("Base"), QStringLiteral("DirDB"), QStringLiteral("/dati")));
            ASSERT_TRUE(ini.scrivi(QStringLiteral("Base"), QStringLiteral("Anno"), QStringLiteral("2018")));
        }
        UccisoAlPasso(passo, [&] {
            FileIni ini(nome);
            ini.scrivi(QStringLiteral("Base"), QStringLiteral("Nuova"), QStringLiteral("sì"));
        });
        FileIni ini(nome);
        EXPECT_EQ(ini.leggi(QStringLiteral("Base"), QStringLiteral("DirDB")).value_or(QStringLiteral("<persa>")),
                  QStringLiteral("/dati"));
        ASSERT_TRUE(ini.scrivi(QStringLiteral("Altro"), QStringLiteral("Chiave"), QStringLiteral("1")))
            << ini.motivo().toStdString();
        FileIni dopo(nome);
        EXPECT_EQ(dopo.leggi(QStringLiteral("Base"), QStringLiteral("Anno")).value_or(QStringLiteral("<persa>")),
                  QStringLiteral("2018"));
        EXPECT_EQ(dopo.leggi(QStringLiteral("Altro"), QStringLiteral("Chiave")).value_or(QStringLiteral("<persa>")),
                  QStringLiteral("1"));
        EXPECT_TRUE(Nascosti(c.Percorso()).isEmpty()) << Nascosti(c.Percorso()).join(' ').toStdString();
    }
}

// What stands aside is put back only when it could have stood at the name:
// a database, or a file of two names, left under a set-aside name of an
// empty name stays where it is, and the user is told of it.
TEST(TaglioScrittura, OnlyAFileThatCouldStandAtTheNameIsPutBack) {
    QTemporaryDir dir;
    const QString finale = dir.filePath(QStringLiteral("uscita.xml"));
    struct Caso {
        const char* che;
        std::function<void(const QString&)> metti;
    };
    const Caso casi[] = {
        {"a database", [](const QString& n) { Scrivi(n, QByteArray("SQLite format 3\0", 16) + QByteArray(100, 0)); }},
        {"a file of two names",
         [&](const QString& n) {
             Scrivi(n, kPrima);
             ASSERT_EQ(::link(QFile::encodeName(n).constData(),
                              QFile::encodeName(dir.filePath(QStringLiteral("altro"))).constData()),
                       0);
         }},
    };
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.che);
        const QString daParte = dir.filePath(QStringLiteral(".uscita.xml.abc123.via"));
        caso.metti(daParte);
        AvvisiDiRipresa();
        AccessoFile letto = AccessoFile::Lettura(finale, kOrigine);
        EXPECT_FALSE(letto.Aperto());
        EXPECT_TRUE(QFile::exists(daParte));
        const QStringList avvisi = AvvisiDiRipresa();
        ASSERT_EQ(avvisi.size(), 1);
        EXPECT_TRUE(avvisi.first().contains(QStringLiteral(".uscita.xml.abc123.via"))) << avvisi.first().toStdString();
        QFile::remove(daParte);
        QFile::remove(dir.filePath(QStringLiteral("altro")));
    }
}

// An output written over an earlier one on a share, the share cut at each
// step of putting it at its name and then back: once the next output is
// begun in that folder (here another numbered file, as a run writes) the
// earlier or the new file stands at the name, whole, and nothing is left
// aside; while the name stayed empty, the message of the failed write named
// the hidden file the earlier one had become.
TEST(TaglioScrittura, AnOutputCutWithTheShareIsFoundAgainAtItsName) {
    const char* const passi[] = {"prima-del-nome-finale", "prima-di-mettere-da-parte", "precedente-da-parte",
                                 "collegato-al-nuovo-nome", "nuovo-al-nome"};
    for (const char* passo : passi) {
        SCOPED_TRACE(passo);
        QTemporaryDir dir;
        MontaggioRete rete(dir.filePath(QStringLiteral("m")));
        SALTA_SENZA_RETE(rete);
        const QString finale = rete.Rete() + QStringLiteral("/IT01_LI_00001.xml");
        Scrivi(finale, kPrima);
        bool tagliato = false;
        ImpostaPassoProva([&](const char* p, const QString&) {
            if (!tagliato && std::strcmp(p, passo) == 0) tagliato = rete.Taglia();
        });
        QString messaggio;
        try {
            const CartellaTenuta posto = Raggiungi(finale, kOrigine);
            const auto file = CreaProvvisorio(PostoProvvisorio(posto), finale, kOrigine);
            file->scrittura->write(kDopo);
            QString errore;
            ASSERT_TRUE(file->ChiudiScrittura(errore)) << errore.toStdString();
            if (const int e = RinominaInFinale(file->Descrittore(), file->posto, posto, kOrigine))
                messaggio = MotivoUscita(e);
        } catch (const ErroreRun& e) {
            messaggio = e.descrizione();
        }
        ImpostaPassoProva({});
        ASSERT_TRUE(tagliato) << "the share was not cut";
        ASSERT_TRUE(rete.Riprendi()) << rete.Motivo().toStdString();
        if (!QFile::exists(rete.Disco() + QStringLiteral("/IT01_LI_00001.xml"))) {
            const QStringList nascosti = Nascosti(rete.Disco());
            ASSERT_EQ(nascosti.size(), 1) << messaggio.toStdString();
            EXPECT_TRUE(messaggio.contains(QStringLiteral("\"%1/%2\"").arg(rete.Rete(), nascosti.first())))
                << messaggio.toStdString();
        }
        const QString secondo = rete.Rete() + QStringLiteral("/IT01_LI_00002.xml");
        const auto dopo = CreaProvvisorio(PostoProvvisorio(Raggiungi(secondo, kOrigine)), secondo, kOrigine);
        const QByteArray dati = Contenuto(finale);
        EXPECT_TRUE(dati == kPrima || dati == kDopo) << dati.toStdString() << " / " << messaggio.toStdString();
        EXPECT_TRUE(Nascosti(rete.Disco()).isEmpty()) << Nascosti(rete.Disco()).join(' ').toStdString();
    }
}
