// The door's verbs where the file system lacks what a local disk has: rename
// flags (NFS, CIFS, FUSE), hard links (CIFS without Unix extensions), /proc
// (a sandbox, a chroot). These tests run as they are, and again with a
// preloaded library that takes the rename flags away, and one that takes
// hard links away too: each fallback gives the same outcome.
#include "support/FileProva.h"
#include "components/db/AccessoFile.h"

#include "components/core/ErroreRun.h"
#include "components/db/RinominaSicura.h"
#include "components/db/VerificaDb.h"
#include "support/Fixture.h"
#include "support/SenzaProc.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kOrigine = QStringLiteral("prova");



// A file written at `provvisorio` as a run writes one, open for the verbs.
AccessoFile Scritto(const CartellaTenuta& provvisorio, const QByteArray& dati) {
    AccessoFile f = AccessoFile::Scrittura(provvisorio, ModoScrittura::Nuovo, kOrigine);
    if (f.Aperto() && ::write(f.Descrittore(), dati.constData(), size_t(dati.size())) != dati.size())
        return AccessoFile();
    return f;
}

QStringList Nomi(const QString& cartella) {
    return QDir(cartella).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A hook on one step of the door, removed when it goes out of scope; says
// whether the step came (a step of a fallback comes only where it runs).
class Passo {
public:
    Passo(const char* passo, std::function<void()> mossa) {
        ImpostaPassoProva([this, passo, mossa = std::move(mossa)](const char* p, const QString&) {
            if (std::strcmp(p, passo) != 0 || venuto_) return;
            venuto_ = true;
            mossa();
        });
    }
    ~Passo() { ImpostaPassoProva({}); }
    bool Venuto() const { return venuto_; }

private:
    bool venuto_ = false;
};

}  // namespace

// The written file takes its name the first time and over an earlier file,
// and no name aside is left behind.
TEST(FileSenzaOpzioni, TheWrittenFileTakesItsNameFirstAndOverAnEarlierOne) {
    QTemporaryDir dir;
    const QString finale = dir.filePath("liq.xml");
    const QString provvisorio = finale + ".incompleto";
    const CartellaTenuta daPosto = Raggiungi(provvisorio, kOrigine), aPosto = Raggiungi(finale, kOrigine);
    for (const bool precedente : {false, true}) {
        SCOPED_TRACE(precedente ? "su un file precedente" : "la prima volta");
        if (precedente) ASSERT_TRUE(Scrivi(finale, "vecchio"));
        else QFile::remove(finale);
        AccessoFile f = Scritto(daPosto, "nuovo");
        ASSERT_TRUE(f.Aperto());
        EXPECT_EQ(PonInFinale(f.Descrittore(), daPosto, aPosto, kOrigine), 0);
        EXPECT_EQ(Contenuto(finale), "nuovo");
        EXPECT_TRUE(AlSuoNome(aPosto, f.Descrittore()));
        // FUSE keeps a name removed while its file is open as a hidden one
        // of its own until the file is closed.
        QStringList nomi = Nomi(dir.path());
        nomi.removeIf([](const QString& n) { return n.startsWith(QLatin1String(".fuse_hidden")); });
        EXPECT_EQ(nomi, QStringList{"liq.xml"});
    }
}

// Where the earlier file has to go aside first, a file another terminal puts
// at the final name in that instant stays there, and the written file keeps
// its provisional name: nothing is replaced that was not judged.
TEST(FileSenzaOpzioni, AFilePutAtTheNameWhileTheEarlierOneIsAsideStays) {
    QTemporaryDir dir;
    const QString finale = dir.filePath("liq.xml");
    const QString provvisorio = finale + ".incompleto";
    const CartellaTenuta daPosto = Raggiungi(provvisorio, kOrigine), aPosto = Raggiungi(finale, kOrigine);
    ASSERT_TRUE(Scrivi(finale, "vecchio"));
    AccessoFile f = Scritto(daPosto, "nuovo");
    ASSERT_TRUE(f.Aperto());
    int esito = -1;
    bool venuto = false;
    {
        const Passo p("precedente-da-parte", [&] { Scrivi(finale, "altro terminale"); });
        esito = PonInFinale(f.Descrittore(), daPosto, aPosto, kOrigine);
        venuto = p.Venuto();
    }
    if (!venuto) {
        // A file system that exchanges two names never leaves the name empty.
        EXPECT_EQ(esito, 0);
        EXPECT_EQ(Contenuto(finale), "nuovo");
        return;
    }
    EXPECT_EQ(esito, EEXIST);
    EXPECT_EQ(Contenuto(finale), "altro terminale");
    EXPECT_EQ(Contenuto(provvisorio), "nuovo");
    // The earlier file was to be replaced: it is not left under a hidden name.
    EXPECT_EQ(Nomi(dir.path()), (QStringList{"liq.xml", "liq.xml.incompleto"}));
}

// A name seen free is given without replacing what another terminal puts
// there after the look, wherever the file system has hard links: the naming
// itself (a rename that refuses a taken name, else a hard link) refuses it,
// and the file put there is kept; where there are none, the naming looks
// again and then renames, and a file put between the two is replaced (the
// window docs/areas/database.md names). Through the door, a free name takes
// the written file.
TEST(FileSenzaOpzioni, AFilePutAtAFreeNameIsKeptWhereHardLinksWork) {
    QTemporaryDir dir;
    const QString finale = dir.filePath("liq.xml");
    const QString provvisorio = finale + ".incompleto";
    const CartellaTenuta daPosto = Raggiungi(provvisorio, kOrigine), aPosto = Raggiungi(finale, kOrigine);
    ASSERT_TRUE(Scrivi(dir.filePath("prova"), ""));
    const bool collegamenti = ::link(QFile::encodeName(dir.filePath("prova")).constData(),
                                     QFile::encodeName(dir.filePath("prova2")).constData()) == 0;
    QFile::remove(dir.filePath("prova"));
    QFile::remove(dir.filePath("prova2"));
    const int cartella = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(cartella, 0);
    const QByteArray scritto = "liq.xml.incompleto", altro = "liq.xml";

    // Another terminal's file, put at the name after the caller saw it free.
    ASSERT_TRUE(Scrivi(provvisorio, "nuovo"));
    ASSERT_TRUE(Scrivi(finale, "altro terminale"));
    const StrategiaCartella strategia = StrategiaDi(cartella);
    ViaNome via{};
    bool finestra = false;
    EXPECT_EQ(NominaSenzaSostituire(strategia, cartella, scritto.constData(), cartella, altro.constData(), true, via,
                                    [&] { finestra = true; }),
              EEXIST);
    EXPECT_EQ(Contenuto(finale), "altro terminale");
    EXPECT_EQ(Contenuto(provvisorio), "nuovo");
    EXPECT_FALSE(finestra);

    // A file put there in the naming's own instant between a look and a
    // rename: that instant exists only without hard links.
    ASSERT_TRUE(QFile::remove(finale));
    const int esitoNome = NominaSenzaSostituire(strategia, cartella, scritto.constData(), cartella, altro.constData(), true, via,
                                                [&] {
                                                    finestra = true;
                                                    Scrivi(finale, "altro terminale");
                                                });
    ::close(cartella);
    EXPECT_EQ(esitoNome, 0);
    EXPECT_EQ(finestra, !collegamenti);
    EXPECT_EQ(via == ViaNome::Controllo, !collegamenti);
    EXPECT_EQ(Contenuto(finale), "nuovo");
    if (via == ViaNome::Collegamento) ASSERT_TRUE(QFile::remove(provvisorio));

    // Through the door.
    ASSERT_TRUE(QFile::remove(finale));
    AccessoFile f = Scritto(daPosto, "nuovo");
    ASSERT_TRUE(f.Aperto());
    int esito = -1;
    bool venuto = false;
    {
        const Passo p("prima-della-rinomina-semplice", [&] { Scrivi(finale, "altro terminale"); });
        esito = PonInFinale(f.Descrittore(), daPosto, aPosto, kOrigine);
        venuto = p.Venuto();
    }
    EXPECT_EQ(venuto, !collegamenti);
    EXPECT_EQ(esito, 0);
    EXPECT_EQ(Contenuto(finale), "nuovo");
    // A FUSE file system keeps a removed name that is still open as a hidden
    // one until the file is closed.
    f = AccessoFile();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Nomi(dir.path()) == QStringList{"liq.xml"}; }, 30000))
        << Nomi(dir.path()).join(' ').toStdString();
}

// A file moves to a free name only: a taken name keeps its file, and a name
// that holds another file than the one open does not move.
TEST(FileSenzaOpzioni, AFileMovesOnlyAsItselfAndOnlyToAFreeName) {
    QTemporaryDir dir;
    const QString da = dir.filePath("segno");
    const QString a = dir.filePath("segno.altrove");
    const CartellaTenuta daPosto = Raggiungi(da, kOrigine), aPosto = Raggiungi(a, kOrigine);
    const struct Caso {
        const char* nome;
        bool occupato;
        bool sostituito;
        int atteso;
    } casi[] = {
        {"a un nome libero", false, false, 0},
        {"a un nome occupato", true, false, EEXIST},
        {"con un altro file al nome", false, true, ESTALE},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        for (const QString& n : Nomi(dir.path())) QFile::remove(dir.filePath(n));
        ASSERT_TRUE(Scrivi(da, "mio"));
        if (c.occupato) ASSERT_TRUE(Scrivi(a, "altrui"));
        const int fd = DescrittoreDiNome(daPosto);
        ASSERT_GE(fd, 0);
        if (c.sostituito) {
            ASSERT_TRUE(QFile::rename(da, dir.filePath("spostato")));
            ASSERT_TRUE(Scrivi(da, "sostituto"));
        }
        EXPECT_EQ(SpostaSeStesso(fd, daPosto, aPosto), c.atteso);
        if (c.atteso == 0) {
            // A descriptor that only names its file loses it on FUSE once
            // the name it was opened by is gone (ESTALE): there the name
            // and the bytes tell what moved.
            struct stat st {};
            if (::fstat(fd, &st) == 0) EXPECT_TRUE(AlSuoNome(aPosto, fd));
            else EXPECT_EQ(errno, ESTALE);
            EXPECT_EQ(Contenuto(a), "mio");
            EXPECT_FALSE(QFileInfo::exists(da));
        } else {
            EXPECT_EQ(Contenuto(da), c.sostituito ? "sostituto" : "mio");
            EXPECT_EQ(Contenuto(a), c.occupato ? "altrui" : "(assente)");
        }
        ::close(fd);
    }
}

// A folder at the final name, there from the start or put there while the
// file was written, is refused and named; the folder and its files stay,
// and so does the written file at its provisional name.
TEST(FileSenzaOpzioni, AFolderAtTheFinalNameIsRefusedAndStays) {
    QTemporaryDir dir;
    const QString finale = dir.filePath("liq.xml");
    const QString provvisorio = finale + ".incompleto";
    const CartellaTenuta daPosto = Raggiungi(provvisorio, kOrigine), aPosto = Raggiungi(finale, kOrigine);
    for (const bool meta : {false, true}) {
        SCOPED_TRACE(meta ? "messa mentre il file veniva scritto" : "già lì");
        QDir(finale).removeRecursively();
        QFile::remove(finale);
        QFile::remove(provvisorio);
        const auto cartella = [&] { return QDir().mkdir(finale) && Scrivi(finale + "/logo.png", "immagine"); };
        if (!meta) ASSERT_TRUE(cartella());
        else ASSERT_TRUE(Scrivi(finale, "vecchio"));
        AccessoFile f = Scritto(daPosto, "nuovo");
        ASSERT_TRUE(f.Aperto());
        QString messaggio;
        {
            const Passo p("prima-del-nome-finale", [&] {
                if (meta) {
                    QFile::remove(finale);
                    cartella();
                }
            });
            try {
                PonInFinale(f.Descrittore(), daPosto, aPosto, kOrigine);
            } catch (const ErroreRun& e) {
                messaggio = e.descrizione();
            }
        }
        EXPECT_TRUE(messaggio.contains(QStringLiteral("\"%1\" è una cartella").arg(finale))) << messaggio.toStdString();
        EXPECT_TRUE(QFileInfo(finale).isDir());
        EXPECT_EQ(Contenuto(finale + "/logo.png"), "immagine");
        EXPECT_EQ(Contenuto(provvisorio), "nuovo");
        EXPECT_EQ(Nomi(dir.path()), (QStringList{"liq.xml", "liq.xml.incompleto"}));
    }
}

// Another file put at the provisional name just before the written file
// takes the final one: where the name is given by a hard link, the link made
// is that other file's, and it is taken back (only while it is still the
// link made: a file a third terminal put at the final name since then stays
// there); everywhere the writing fails and says so, and the other file keeps
// the provisional name.
TEST(FileSenzaOpzioni, AnotherFileAtTheProvisionalNameNeverTakesTheFinalOne) {
    QTemporaryDir dir;
    const QString finale = dir.filePath("liq.xml");
    const QString provvisorio = finale + ".incompleto";
    const CartellaTenuta daPosto = Raggiungi(provvisorio, kOrigine), aPosto = Raggiungi(finale, kOrigine);
    for (const bool terzo : {false, true}) {
        SCOPED_TRACE(terzo ? "e un terzo file al nome finale dopo il collegamento" : "al nome provvisorio");
        QFile::remove(finale);
        QFile::remove(provvisorio);
        QFile::remove(dir.filePath("spostato"));
        AccessoFile f = Scritto(daPosto, "nuovo");
        ASSERT_TRUE(f.Aperto());
        bool collegato = false;
        ImpostaPassoProva([&](const char* passo, const QString&) {
            if (std::strcmp(passo, "prima-del-nome-finale") == 0) {
                QFile::rename(provvisorio, dir.filePath("spostato"));
                Scrivi(provvisorio, "altrui");
            } else if (std::strcmp(passo, "collegato-un-altro-file") == 0) {
                collegato = true;
                if (!terzo) return;
                Scrivi(dir.filePath("terzo"), "terzo");
                ::rename(QFile::encodeName(dir.filePath("terzo")).constData(), QFile::encodeName(finale).constData());
            }
        });
        QString messaggio;
        int esito = -1;
        try {
            esito = PonInFinale(f.Descrittore(), daPosto, aPosto, kOrigine);
        } catch (const ErroreRun& e) {
            messaggio = e.descrizione();
        }
        ImpostaPassoProva({});
        EXPECT_TRUE(messaggio.contains(QStringLiteral("il file non è stato scritto"))) << esito;
        EXPECT_EQ(Contenuto(provvisorio), "altrui");
        EXPECT_EQ(Contenuto(dir.filePath("spostato")), "nuovo");
        EXPECT_EQ(Contenuto(finale), terzo && collegato ? QByteArray("terzo") : QByteArray("(assente)"));
    }
}

// The damage mark is written, read and cleared with the door's verbs alone.
TEST(FileSenzaOpzioni, TheDamageMarkIsWrittenAndCleared) {
    QTemporaryDir dir;
    const QString file = dir.filePath("azienda.db");
    FixtureDb::CreaDatabase(file, QStringLiteral("azienda.sql"));
    segnaDaVerificare(file, QStringLiteral("pagina danneggiata"));
    ASSERT_TRUE(daVerificare(file));
    const QByteArray letto = segnoVerifica(file);
    EXPECT_TRUE(letto.contains("pagina danneggiata"));
    verificato(file, letto);
    EXPECT_FALSE(daVerificare(file));
    EXPECT_EQ(Nomi(dir.path()), QStringList{"azienda.db"});
}

// Without /proc an existing file is still what the door opens: a rewrite of
// a settings file keeps every key it had, a database at a name is refused,
// never taken for an absent file and replaced, and a damage mark is read.
TEST(FileSenzaProc, AnExistingFileIsNeverReadAsAbsent) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("qorwindb.ini");
    ASSERT_TRUE(Scrivi(ini, "[S]\na=1\nb=2\n"));
    const QString db = dir.filePath("azienda.db");
    FixtureDb::CreaDatabase(db, QStringLiteral("azienda.sql"));
    const QByteArray datiDb = Contenuto(db);
    QString motivo;
    const int esito = SenzaProc(
        [&]() -> int {
            try {
                // Read as the settings are read, rewritten as they are written.
                AccessoFile letto = AccessoFile::Lettura(ini, kOrigine);
                QByteArray testo;
                if (!letto.Aperto() || !LeggiDaDescrittore(letto.Descrittore(), testo)) return 10;
                if (testo != "[S]\na=1\nb=2\n") return 11;
                const CartellaTenuta postoIni = Raggiungi(ini, kOrigine);
                const CartellaTenuta provvisorio = postoIni.Accanto(postoIni.Ultimo() + ".nuovo");
                AccessoFile f = Scritto(provvisorio, testo + "c=3\n");
                if (!f.Aperto() || PonInFinale(f.Descrittore(), provvisorio, postoIni, kOrigine) != 0) return 12;
                // Appended to as a log is.
                AccessoFile registro = AccessoFile::Scrittura(postoIni, ModoScrittura::Aggiungi, kOrigine);
                if (!registro.Aperto() || ::write(registro.Descrittore(), "d=4\n", 4) != 4) return 13;
            } catch (const ErroreRun&) {
                return 14;
            }
            int rifiuti = 0;
            const CartellaTenuta postoDb = Raggiungi(db, kOrigine);
            try {
                AccessoFile::Scrittura(postoDb, ModoScrittura::Sostituisci, kOrigine);
            } catch (const ErroreRun& e) {
                rifiuti += e.descrizione().contains(QStringLiteral("è un database"));
            }
            try {
                const CartellaTenuta provvisorio = postoDb.Accanto(postoDb.Ultimo() + ".nuovo");
                AccessoFile f = Scritto(provvisorio, "0123456789");
                PonInFinale(f.Descrittore(), provvisorio, postoDb, kOrigine);
            } catch (const ErroreRun& e) {
                rifiuti += e.descrizione().contains(QStringLiteral("è un database"));
            }
            if (rifiuti != 2) return 20 + rifiuti;
            // The damage mark, read at its name.
            segnaDaVerificare(db, QStringLiteral("pagina danneggiata"));
            const QByteArray segno = segnoVerifica(db);
            if (!segno.contains("pagina danneggiata")) return 30;
            verificato(db, segno);
            return daVerificare(db) ? 31 : 0;
        },
        motivo);
    if (esito == kSenzaProcNonPermesso) GTEST_SKIP() << motivo.toStdString();
    EXPECT_EQ(esito, 0);
    EXPECT_EQ(Contenuto(ini), "[S]\na=1\nb=2\nc=3\nd=4\n");
    EXPECT_EQ(Contenuto(db), datiDb);
}
