// The door's verbs on a real network-style mount (bindfs over FUSE), where
// the rename flags fail as on NFS, CIFS and sshfs: an output takes its name
// the first time and over an earlier file, a file moves only to a free name,
// and a damage mark is written and cleared. What the mount shows is checked
// on the disk beneath.
#include "support/FileProva.h"
#include "components/core/ErroreRun.h"
#include "components/db/AccessoFile.h"
#include "components/db/GenereFileSystem.h"
#include "components/db/VerificaDb.h"
#include "support/Fixture.h"
#include "support/MontaggioRete.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kOrigine = QStringLiteral("prova");



QStringList Nomi(const QString& cartella) {
    return QDir(cartella).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

TEST(SuRete, AnOutputTakesItsNameFirstAndOverAnEarlierOne) {
    QTemporaryDir dir;
    MontaggioRete m(dir.path());
    SALTA_SENZA_RETE(m);
    const QString finale = m.Rete() + "/liq.xml";
    const QString provvisorio = finale + ".incompleto";
    for (const bool precedente : {false, true}) {
        SCOPED_TRACE(precedente ? "su un file precedente" : "la prima volta");
        const QByteArray dati = precedente ? "seconda" : "prima";
        {
            const CartellaTenuta daPosto = Raggiungi(provvisorio, kOrigine), aPosto = Raggiungi(finale, kOrigine);
            AccessoFile f = AccessoFile::Scrittura(daPosto, ModoScrittura::Nuovo, kOrigine);
            ASSERT_TRUE(f.Aperto()) << f.Errore();
            ASSERT_EQ(::write(f.Descrittore(), dati.constData(), size_t(dati.size())), dati.size());
            EXPECT_EQ(PonInFinale(f.Descrittore(), daPosto, aPosto, kOrigine), 0);
            EXPECT_TRUE(AlSuoNome(aPosto, f.Descrittore()));
        }
        EXPECT_EQ(Contenuto(m.Disco() + "/liq.xml"), dati);
        // FUSE keeps a name removed while open as a hidden one until the
        // file system has seen it closed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return Nomi(m.Disco()) == QStringList{"liq.xml"}; }, 30000))
            << Nomi(m.Disco()).join(' ').toStdString();
    }
}

TEST(SuRete, AFileMovesOnlyToAFreeName) {
    QTemporaryDir dir;
    MontaggioRete m(dir.path());
    SALTA_SENZA_RETE(m);
    const QString da = m.Rete() + "/segno";
    ASSERT_TRUE(Scrivi(da, "mio"));
    ASSERT_TRUE(Scrivi(m.Rete() + "/occupato", "altrui"));
    const CartellaTenuta posto = Raggiungi(da, kOrigine);
    const int fd = DescrittoreDiNome(posto);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(SpostaSeStesso(fd, posto, posto.Accanto("occupato")), EEXIST);
    EXPECT_EQ(Contenuto(m.Disco() + "/occupato"), "altrui");
    EXPECT_EQ(SpostaSeStesso(fd, posto, posto.Accanto("libero")), 0);
    // A descriptor that only names its file loses it on FUSE once its name is
    // gone: what moved is told by the disk beneath.
    ::close(fd);
    EXPECT_EQ(Nomi(m.Disco()), (QStringList{"libero", "occupato"}));
    EXPECT_EQ(Contenuto(m.Disco() + "/libero"), "mio");
}

TEST(SuRete, TheDamageMarkIsWrittenAndCleared) {
    QTemporaryDir dir;
    MontaggioRete m(dir.path());
    SALTA_SENZA_RETE(m);
    const QString file = m.Rete() + "/azienda.db";
    FixtureDb::CreaDatabase(file, QStringLiteral("azienda.sql"));
    segnaDaVerificare(file, QStringLiteral("pagina danneggiata"));
    ASSERT_TRUE(QFileInfo::exists(m.Disco() + "/azienda.db-verifica"));
    const QByteArray letto = segnoVerifica(file);
    EXPECT_TRUE(letto.contains("pagina danneggiata"));
    verificato(file, letto);
    EXPECT_FALSE(daVerificare(file));
    EXPECT_EQ(Nomi(m.Disco()), QStringList{"azienda.db"});
}

// Which folders keep their locks common to every machine: a local disk does,
// a FUSE share does not until the office declares it.
TEST(SuRete, AShareKeepsItsLocksToItsMachineUntilTheOfficeSaysOtherwise) {
    QTemporaryDir dir;
    MontaggioRete m(dir.path());
    SALTA_SENZA_RETE(m);
    const auto fdDi = [](const QString& cartella) {
        return ::open(QFile::encodeName(cartella).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    };
    const int disco = fdDi(m.Disco());
    const int rete = fdDi(m.Rete());
    ASSERT_GE(disco, 0);
    ASSERT_GE(rete, 0);
    EXPECT_EQ(GenereDi(rete), GenereFs::Fuse);
    EXPECT_TRUE(LockVistiDaAltreMacchine(disco));
    EXPECT_FALSE(LockVistiDaAltreMacchine(rete));
    ImpostaCondivisioniConLockComuni([&] { return QStringList{m.Rete()}; });
    EXPECT_TRUE(LockVistiDaAltreMacchine(rete));
    ImpostaCondivisioniConLockComuni({});
    EXPECT_FALSE(LockVistiDaAltreMacchine(rete));
    ::close(disco);
    ::close(rete);
}
