// The recovery acts on the database file itself, whatever name it is asked
// through, and whoever of the users of a shared folder asks for it.
#include "components/db/GestoreDb.h"
#include "components/db/UsoDb.h"
#include "components/db/VerificaDb.h"
#include "components/platform/DialoghiScriptati.h"
#include "components/util/RecuperoDb.h"
#include "components/util/UtilGenerali.h"
#include "contesto/Contesto.h"
#include "support/AltroUtente.h"
#include "support/AppTest.h"
#include "support/DanniDb.h"
#include "support/Fixture.h"
#include "support/RegistroLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using DanniDb::Esegui;
using DanniDb::Valori;

QByteArray Contenuto(const QString& percorso) {
    QFile f(percorso);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A company file whose movement tables span many pages, one of them damaged
// where only a read of the whole file finds it.
void AziendaDanneggiata(const QString& file) {
    FixtureDb::CreaDatabase(file, QStringLiteral("azienda.sql"));
    QByteArray sql = "BEGIN;";
    for (int i = 1; i <= 400; ++i)
        sql += QStringLiteral("INSERT INTO MovPnTes (Anno, NumReg, Causale, Descrizione, DataReg, DataDoc, NumDoc) "
                              "VALUES (2024, %1, 'FV', 'Fattura di vendita numero %1', '2024-01-01', '2024-%2-02', 'N%1');")
                   .arg(i)
                   .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                   .toUtf8();
    ASSERT_TRUE(Esegui(file, sql + "COMMIT;"));
    DanniDb::DanneggiaRadice(file, "MovPnTes_DataDoc");
}

class RecuperoPercorsiTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialoghi = std::make_shared<DialoghiScriptati>();
        auto c = std::make_shared<Contesto>();
        c->ggDialoghi = dialoghi;
        ImpostaContesto(c);
        umaskPrima = ::umask(022);
        // The other users reach the folders of the test.
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    }
    void TearDown() override {
        ::umask(umaskPrima);
        ImpostaContesto(nullptr);
    }
    // A folder every user of the share may write, as a shared one is.
    QString Cartella(const QString& nome) const {
        const QString c = dir.filePath(nome);
        QDir().mkpath(c);
        ::chmod(QFile::encodeName(c).constData(), 0777);
        return c;
    }
    QStringList FileIn(const QString& cartella) const {
        return QDir(cartella).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    QTemporaryDir dir;
    std::shared_ptr<DialoghiScriptati> dialoghi;
    mode_t umaskPrima = 022;
};

// The company file named through a link (a folder of links, a path the
// administrator set): the real file is recovered, the rows its write-ahead
// log holds (a send just marked) with it, and the link stays a link to it.
TEST_F(RecuperoPercorsiTest, ThroughALinkTheRealFileIsRecoveredAndTheLinkStays) {
    struct Caso {
        const char* nome;
        // Makes the name the recovery is asked through; returns it.
        std::function<QString(const QString& reale, const QString& collegamenti)> collega;
    } casi[] = {
        {"collegamento in una cartella di collegamenti",
         [](const QString& reale, const QString& collegamenti) {
             const QString l = collegamenti + "/azienda.db";
             QFile::link(reale, l);
             return l;
         }},
        {"collegamento relativo a un altro collegamento",
         [](const QString& reale, const QString& collegamenti) {
             QFile::link(reale, collegamenti + "/primo.db");
             const QString l = collegamenti + "/azienda.db";
             ::symlink("primo.db", QFile::encodeName(l).constData());
             return l;
         }},
    };
    int n = 0;
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        dialoghi->mostrati.clear();
        const QString dati = Cartella(QStringLiteral("dati%1").arg(n));
        const QString collegamenti = Cartella(QStringLiteral("collegamenti%1").arg(n++));
        const QString reale = dati + "/azienda.db";
        AziendaDanneggiata(reale);
        ASSERT_TRUE(Esegui(reale,
                           "INSERT INTO DatiFatTest (AnnoCom, NumCom, AnnoReg, NumReg, Tipo, Stato, NumInv, Progr, NomeFile) "
                           "VALUES (2024, 1, 2024, 7, 'E', 'N', 3, 1, '00003')",
                           true));
        ASSERT_GT(QFileInfo(reale + "-wal").size(), 0);
        segnaDaVerificare(reale, "pagina danneggiata");
        const QString nome = k.collega(reale, collegamenti);
        const QStringList collegamentiPrima = FileIn(collegamenti);

        ASSERT_EQ(ggUtil().RiparaDb(GestoreDb::Raggiungi(nome, {})), 0);

        EXPECT_TRUE(QFileInfo(nome).isSymLink());
        EXPECT_EQ(QFileInfo(nome).canonicalFilePath(), reale);
        EXPECT_EQ(FileIn(collegamenti), collegamentiPrima);
        EXPECT_EQ(Valori(reale, "SELECT NumInv || ' ' || NomeFile FROM DatiFatTest"), QStringList{"3 00003"});
        EXPECT_EQ(Valori(reale, "SELECT count(*) FROM MovPnTes"), QStringList{"400"});
        EXPECT_FALSE(daVerificare(reale));
        EXPECT_EQ(FileIn(dati).filter(QRegularExpression("^azienda-danneggiato-[0-9-]+\\.db$")).size(), 1)
            << FileIn(dati).join(", ").toStdString();
        ASSERT_EQ(dialoghi->mostrati.size(), 1);
        EXPECT_TRUE(dialoghi->testi().join("\n").startsWith("Il database " + reale + " è stato recuperato."))
            << dialoghi->testi().join("\n").toStdString();
        // Through the link the recovered file opens without a whole check asked again.
        GestoreDb g;
        const QString id = g.ApriDatabase(nome);
        EXPECT_EQ(g.DatabaseDaId(id)->File(), reale);
    }
}

// A session open on one name of the file keeps a recovery asked through
// another name out: a second hard name, a link, and the other way round.
TEST_F(RecuperoPercorsiTest, ASessionOnAnyNameOfTheFileKeepsTheRecoveryOut) {
    struct Caso {
        const char* nome;
        bool fisico;            // a second hard name, else a symbolic link
        bool sessioneSulSecondo;  // the session on the second name, the recovery on the first
    } casi[] = {
        {"sessione sul secondo nome fisico", true, true},
        {"sessione sul primo nome, recupero dal secondo nome fisico", true, false},
        {"sessione sul collegamento", false, true},
        {"recupero dal collegamento", false, false},
    };
    int n = 0;
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        const QString cartella = Cartella(QStringLiteral("c%1").arg(n++));
        const QString primo = cartella + "/azienda.db";
        const QString secondo = cartella + "/altro-nome.db";
        AziendaDanneggiata(primo);
        if (k.fisico) ASSERT_EQ(::link(QFile::encodeName(primo).constData(), QFile::encodeName(secondo).constData()), 0);
        else ASSERT_TRUE(QFile::link(primo, secondo));
        GestoreDb sessione;
        const QString id = sessione.ApriDatabase(k.sessioneSulSecondo ? secondo : primo);
        const QStringList prima = FileIn(cartella);
        const QByteArray contenuto = Contenuto(primo);

        EXPECT_EQ(ggUtil().RiparaDb(GestoreDb::Raggiungi(k.sessioneSulSecondo ? primo : secondo, {})), NumErroreDb::FileInUso);
        EXPECT_EQ(FileIn(cartella), prima);
        EXPECT_EQ(Contenuto(primo), contenuto);
        sessione.EseguiSql(id, "INSERT INTO Monete (Moneta, NumDec) VALUES ('Lira', 0)");
        sessione.ChiudiDatabase(id);
        EXPECT_EQ(Valori(primo, "SELECT Moneta FROM Monete"), QStringList{"Lira"});
    }
}

// An opening at the moment of the swap finds a file at the name, old or new,
// never none: the recovered file and the original exchange names in one
// rename, the recovered file's arrival told before the original's leaving.
TEST_F(RecuperoPercorsiTest, TheNameNeverStandsEmptyDuringTheSwap) {
    const QString cartella = Cartella("scambio");
    const QString file = cartella + "/azienda.db";
    AziendaDanneggiata(file);
    const int coda = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(coda, 0);
    ASSERT_GE(::inotify_add_watch(coda, QFile::encodeName(cartella).constData(), IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE),
              0);
    ASSERT_EQ(ggUtil().RiparaDb(GestoreDb::Raggiungi(file, {})), 0);
    QStringList eventi;
    int alNome = 1, minimo = 1;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; (n = ::read(coda, buffer, sizeof buffer)) > 0;)
        for (char* p = buffer; p < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            if (e->len && QString::fromUtf8(e->name) == "azienda.db") {
                alNome += (e->mask & IN_MOVED_TO) ? 1 : -1;
                minimo = std::min(minimo, alNome);
                eventi << ((e->mask & IN_MOVED_TO) ? "arriva" : "va via");
            }
            p += sizeof(inotify_event) + e->len;
        }
    ::close(coda);
    EXPECT_EQ(minimo, 1) << eventi.join(", ").toStdString();
    EXPECT_TRUE(Valori(file, "SELECT COUNT(*) FROM MovPnTes").value(0).toInt() > 0);
}

// Child side of the swap tests: with COMIVA_SCRITTORE_FILE set, it opens the
// file as a terminal of the program does, commits ten registrations from
// COMIVA_SCRITTORE_DA, says "SCRITTO" and, keeping the file open, commits ten
// more after the next line of its input.
TEST(ScrittoreFiglio, ScriveDueVolte) {
    const QByteArray file = qgetenv("COMIVA_SCRITTORE_FILE");
    if (file.isEmpty()) GTEST_SKIP() << "solo come processo figlio";
    const int da = qgetenv("COMIVA_SCRITTORE_DA").toInt();
    GestoreDb g;
    const QString id = g.ApriDatabase(QString::fromLocal8Bit(file));
    const auto scrivi = [&](int primo) {
        QString sql = "BEGIN;";
        for (int i = primo; i < primo + 10; ++i)
            sql += QStringLiteral("INSERT INTO MovPnTes (Anno, NumReg, Causale) VALUES (2025, %1, 'FV');").arg(i);
        g.EseguiSql(id, sql + "COMMIT;");
    };
    scrivi(da);
    std::printf("SCRITTO\n");
    std::fflush(stdout);
    char riga[16];
    ASSERT_TRUE(std::fgets(riga, sizeof riga, stdin));
    scrivi(da + 100);
    g.ChiudiDatabase(id);
}

// Terminals waiting for the file while it is recovered: none gets in while
// the swap's record stands; the first who gets in, before the recovery has
// returned, finds the recovered file alone, with nothing of the original
// beside it, so that two terminals writing it at once lose no committed row;
// and until the swap is over the file stays marked.
TEST_F(RecuperoPercorsiTest, TerminalsGettingInDuringTheSwapLoseNoCommittedRow) {
    const QString file = Cartella("gara") + "/azienda.db";
    AziendaDanneggiata(file);
    ASSERT_EQ(Valori(file, "PRAGMA journal_mode"), QStringList{"wal"});
    segnaDaVerificare(file, "pagina danneggiata");
    AppTest();
    QProcess figlio;
    bool scritto = false;
    QString entrato;
    QStringList passi, marchiPersi;
    impostaDopoPassoScambio([&](const char* passo) {
        passi << passo;
        if (!daVerificare(file)) marchiPersi << passo;
        if (figlio.state() != QProcess::NotRunning) return;
        UsoDb::Esito e;
        if (UsoDb::Condiviso(file, 0, e); e != UsoDb::Esito::Preso) return;
        // The name is free: a terminal gets in now, before the next step.
        entrato = passo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("COMIVA_SCRITTORE_FILE", file);
        env.insert("COMIVA_SCRITTORE_DA", "501");
        figlio.setProcessEnvironment(env);
        figlio.start(QCoreApplication::applicationFilePath(),
                     {"--gtest_filter=ScrittoreFiglio.ScriveDueVolte", "--gtest_brief=1"});
        // Its output read whole: the word may come in more than one read.
        QByteArray uscita;
        while (!(uscita += figlio.readAllStandardOutput()).contains("SCRITTO") && figlio.waitForReadyRead(30000)) {
        }
        scritto = uscita.contains("SCRITTO");
    });
    const int esito = ggUtil().RiparaDb(GestoreDb::Raggiungi(file, {}));
    impostaDopoPassoScambio({});
    ASSERT_EQ(esito, 0) << dialoghi->testi().join("\n").toStdString();
    ASSERT_EQ(figlio.state(), QProcess::Running) << passi.join(", ").toStdString();
    ASSERT_TRUE(scritto);
    EXPECT_EQ(entrato, "scambio concluso");
    EXPECT_TRUE(marchiPersi.isEmpty()) << marchiPersi.join(", ").toStdString();

    // A second terminal writes while the first still has the file open; then the first writes again.
    {
        GestoreDb g;
        const QString id = g.ApriDatabase(file);
        QString sql = "BEGIN;";
        for (int i = 511; i <= 520; ++i)
            sql += QStringLiteral("INSERT INTO MovPnTes (Anno, NumReg, Causale) VALUES (2025, %1, 'FV');").arg(i);
        g.EseguiSql(id, sql + "COMMIT;");
        g.ChiudiDatabase(id);
    }
    figlio.write("via\n");
    figlio.closeWriteChannel();
    ASSERT_TRUE(figlio.waitForFinished(30000));
    EXPECT_EQ(figlio.exitCode(), 0) << figlio.readAllStandardOutput().toStdString();
    EXPECT_EQ(Valori(file, "SELECT count(*) FROM MovPnTes WHERE Anno = 2025"), QStringList{"30"});
    EXPECT_EQ(Valori(file, "PRAGMA integrity_check"), QStringList{"ok"});
}

// A file with a second hard name is not recovered: the new file would take
// one name only, and the other would go on naming the damaged original.
TEST_F(RecuperoPercorsiTest, AFileWithTwoHardNamesIsLeftAsItIs) {
    const QString cartella = Cartella("c");
    const QString primo = cartella + "/azienda.db";
    AziendaDanneggiata(primo);
    ASSERT_EQ(::link(QFile::encodeName(primo).constData(), QFile::encodeName(cartella + "/copia.db").constData()), 0);
    const QByteArray contenuto = Contenuto(primo);
    QString motivo;
    EXPECT_NE(ggUtil().RiparaDb(GestoreDb::Raggiungi(primo, {}), &motivo), 0);
    // The user is told what to do: only the user can take the second name away.
    EXPECT_TRUE(motivo.contains("2 nomi")) << motivo.toStdString();
    EXPECT_TRUE(motivo.contains(cartella + "/copia.db")) << motivo.toStdString();
    // And the way out when the other name is another user's to remove.
    EXPECT_TRUE(motivo.contains("mettere al nome \"" + primo + "\" una copia del file")) << motivo.toStdString();
    EXPECT_EQ(FileIn(cartella), (QStringList{"azienda.db", "copia.db"}));
    EXPECT_EQ(Contenuto(primo), contenuto);
}

// Users of one shared folder open and close the file in turn; with nobody on
// it, any of them recovers it, whatever an older version left beside it.
TEST_F(RecuperoPercorsiTest, WithNobodyOnTheFileAnyUserRecoversIt) {
    using AltroUtente::Come;
    struct Caso {
        const char* nome;
        std::function<void(const QString& file)> prima;
    } casi[] = {
        // A opens, B opens, A closes while B has it, B closes.
        {"due utenti hanno aperto e chiuso il file",
         [](const QString& file) {
             GestoreDb a, b;
             QString ia, ib;
             {
                 const Come come(AltroUtente::kA);
                 ia = a.ApriDatabase(file);
             }
             {
                 const Come come(AltroUtente::kB);
                 ib = b.ApriDatabase(file);
             }
             {
                 const Come come(AltroUtente::kA);
                 a.ChiudiDatabase(ia);
             }
             const Come come(AltroUtente::kB);
             b.ChiudiDatabase(ib);
         }},
        // The lock file of an older version, read-only and another user's.
        {"file di blocco rimasto da una versione precedente",
         [](const QString& file) {
             const QByteArray uso = QFile::encodeName(file + "-uso");
             QFile f(file + "-uso");
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.close();
             ::chmod(uso.constData(), 0444);
             if (AltroUtente::Root()) ASSERT_EQ(::chown(uso.constData(), AltroUtente::kA, AltroUtente::kA), 0);
         }},
    };
    int n = 0;
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        dialoghi->mostrati.clear();
        const QString cartella = Cartella(QStringLiteral("condivisa%1").arg(n++));
        const QString file = cartella + "/azienda.db";
        FixtureDb::CreaDatabase(file, QStringLiteral("azienda.sql"));
        // A file every user of the folder reads and writes, whose readers make nothing beside it.
        ASSERT_TRUE(Esegui(file, "PRAGMA journal_mode=DELETE"));
        ::chmod(QFile::encodeName(file).constData(), 0666);
        k.prima(file);
        DanniDb::DanneggiaRadice(file, "Monete");
        segnaDaVerificare(file, "pagina danneggiata");

        int esito;
        {
            const Come come(AltroUtente::kB);
            esito = ggUtil().RiparaDb(GestoreDb::Raggiungi(file, {}));
        }
        EXPECT_EQ(esito, 0) << dialoghi->testi().join("\n").toStdString();
        EXPECT_FALSE(daVerificare(file));
        EXPECT_FALSE(QFile::exists(file + "-uso"));
        EXPECT_EQ(FileIn(cartella).filter(QRegularExpression("^azienda-danneggiato-")).size(), 1)
            << FileIn(cartella).join(", ").toStdString();
    }
}

// The recovered file is the users' file as the original was: its mode, and
// its owner and group where the system lets the recovery give them (a user
// who recovers another's file cannot, and the box says so). The damaged
// original kept beside it stays as it was.
TEST_F(RecuperoPercorsiTest, TheRecoveredFileKeepsTheOriginalsModeAndOwner) {
    using AltroUtente::Come;
    const bool root = AltroUtente::Root();
    const uid_t io = ::geteuid();
    const gid_t gruppo = ::getegid();
    struct Caso {
        const char* nome;
        mode_t modo;
        uid_t proprietario, gruppo;
        uid_t chiRecupera;
        bool proprietarioTenuto;
    } casi[] = {
        {"file di tutti gli utenti, recuperato da un altro", 0666, AltroUtente::kA, AltroUtente::kA, AltroUtente::kB,
         false},
        {"file di sola lettura", 0444, AltroUtente::kA, AltroUtente::kB, 0, true},
        {"file del proprietario e del suo gruppo", 0660, AltroUtente::kA, AltroUtente::kB, 0, true},
        {"file del proprio utente", 0640, io, gruppo, io, true},
    };
    int n = 0;
    for (const Caso& k : casi) {
        if (!root && k.chiRecupera != io) continue;
        SCOPED_TRACE(k.nome);
        dialoghi->mostrati.clear();
        const QString cartella = Cartella(QStringLiteral("proprietario%1").arg(n++));
        const QString file = cartella + "/azienda.db";
        const QByteArray f = QFile::encodeName(file);
        AziendaDanneggiata(file);
        ASSERT_EQ(::chmod(f.constData(), k.modo), 0);
        if (root) ASSERT_EQ(::chown(f.constData(), k.proprietario, k.gruppo), 0);
        struct stat prima {};
        ::stat(f.constData(), &prima);
        segnaDaVerificare(file, "pagina danneggiata");

        int esito;
        {
            const Come come(k.chiRecupera == 0 ? io : k.chiRecupera);
            esito = ggUtil().RiparaDb(GestoreDb::Raggiungi(file, {}));
        }
        ASSERT_EQ(esito, 0) << dialoghi->testi().join("\n").toStdString();
        struct stat dopo {};
        ASSERT_EQ(::stat(f.constData(), &dopo), 0);
        EXPECT_EQ(dopo.st_mode & 07777, k.modo);
        const QString box = dialoghi->testi().join("\n");
        if (k.proprietarioTenuto) {
            EXPECT_EQ(dopo.st_uid, k.proprietario);
            EXPECT_EQ(dopo.st_gid, k.gruppo);
            EXPECT_FALSE(box.contains("non più al proprietario")) << box.toStdString();
        } else {
            EXPECT_TRUE(box.contains("non più al proprietario")) << box.toStdString();
        }
        const QStringList danneggiati =
            FileIn(cartella).filter(QRegularExpression("^azienda-danneggiato-[0-9-]+\\.db$"));
        ASSERT_EQ(danneggiati.size(), 1);
        struct stat originale {};
        ::stat(QFile::encodeName(cartella + "/" + danneggiati.first()).constData(), &originale);
        EXPECT_EQ(originale.st_mode, prima.st_mode);
        EXPECT_EQ(originale.st_uid, prima.st_uid);
        // Its owner goes on writing it, as before.
        if (k.modo & 0200) {
            const Come come(k.proprietario);
            GestoreDb g;
            const QString id = g.ApriDatabase(file);
            EXPECT_NO_THROW(g.EseguiSql(id, "INSERT INTO Monete (Moneta, NumDec) VALUES ('Lira', 0)"));
            g.ChiudiDatabase(id);
        }
    }
}

// A recovery the system refuses (a user who may read the file but not write
// it, a disk mounted read-only) says why, the log names the system's real
// cause, and nothing changes.
TEST_F(RecuperoPercorsiTest, ARecoveryTheSystemRefusesSaysWhy) {
    if (!AltroUtente::Root()) GTEST_SKIP() << "serve un altro utente e un disco da montare";
    struct Caso {
        const char* nome;
        bool disco;  // on a disk mounted read-only, else as a user without the right to write
        int causa;
        const char* motivo;
    } casi[] = {
        {"utente senza permesso di scrittura", false, EACCES,
         "l'utente non ha il permesso di scrivere il file: il recupero va eseguito da un utente che può modificarlo"},
        {"disco di sola lettura", true, EROFS,
         "il file si trova su un disco o una cartella condivisa di sola lettura: il recupero deve poterlo sostituire"},
    };
    int n = 0;
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        const QString cartella = Cartella(QStringLiteral("rifiutato%1").arg(n++));
        const QByteArray c = QFile::encodeName(cartella);
        if (k.disco && ::mount("tmpfs", c.constData(), "tmpfs", 0, "size=4m") != 0)
            GTEST_SKIP() << "nessun disco da montare qui: " << std::strerror(errno);
        // The disk goes however the case ends.
        const std::unique_ptr<const char, void (*)(const char*)> smonta(
            k.disco ? c.constData() : nullptr, [](const char* p) { ::umount2(p, MNT_DETACH); });
        const QString file = cartella + "/azienda.db";
        AziendaDanneggiata(file);
        ::chmod(QFile::encodeName(file).constData(), 0644);
        segnaDaVerificare(file, "pagina danneggiata");
        if (k.disco) ASSERT_EQ(::mount("tmpfs", c.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
        const QByteArray contenuto = Contenuto(file);
        QString motivo;
        int esito;
        {
            RegistroLog registro("comiva.db");
            const AltroUtente::Come come(k.disco ? ::geteuid() : AltroUtente::kC);
            esito = ggUtil().RiparaDb(GestoreDb::Raggiungi(file, {}), &motivo);
            EXPECT_TRUE(registro.Testo().contains(qt_error_string(k.causa))) << registro.Testo().toStdString();
        }
        EXPECT_NE(esito, 0);
        EXPECT_EQ(motivo.toStdString(), k.motivo);
        EXPECT_EQ(Contenuto(file), contenuto);
        EXPECT_TRUE(daVerificare(file));
    }
}

// A user who may read and write the company file but not make files in its
// folder still holds the file while the session lasts: another user's
// recovery is refused until it ends.
TEST_F(RecuperoPercorsiTest, ASessionInAFolderItCannotWriteKeepsTheRecoveryOut) {
    const QString cartella = Cartella("sola-lettura");
    const QString file = cartella + "/azienda.db";
    AziendaDanneggiata(file);
    ASSERT_TRUE(Esegui(file, "PRAGMA journal_mode=DELETE"));
    ::chmod(QFile::encodeName(file).constData(), 0666);
    const QByteArray c = QFile::encodeName(cartella);
    ::chmod(c.constData(), 0555);
    GestoreDb sessione;
    QString id;
    {
        // As root the folder's mode binds only another user's identity.
        const AltroUtente::Come come(AltroUtente::kC);
        id = sessione.ApriDatabase(file);
    }
    // The other user may write the folder.
    ::chmod(c.constData(), 0777);
    const QStringList prima = FileIn(cartella);
    const QByteArray contenuto = Contenuto(file);

    EXPECT_EQ(ggUtil().RiparaDb(GestoreDb::Raggiungi(file, {})), NumErroreDb::FileInUso);
    EXPECT_EQ(FileIn(cartella), prima);
    EXPECT_EQ(Contenuto(file), contenuto);

    sessione.ChiudiDatabase(id);
    EXPECT_EQ(ggUtil().RiparaDb(GestoreDb::Raggiungi(file, {})), 0);
}

// A mark that says nothing, or that the user opening the file cannot read,
// is a mark: the whole check runs, and when it passes the mark goes.
TEST_F(RecuperoPercorsiTest, AnEmptyOrUnreadableMarkGoesWhenTheCheckPasses) {
    struct Caso {
        const char* nome;
        QByteArray testo;
        mode_t modo;
    } casi[] = {
        {"segno vuoto", QByteArray(), 0644},
        {"segno illeggibile", "2024-01-01T10:00:00.000 processo 7 pagina danneggiata\n", 0000},
    };
    int n = 0;
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        const QString cartella = Cartella(QStringLiteral("m%1").arg(n++));
        const QString file = cartella + "/azienda.db";
        FixtureDb::CreaDatabase(file, QStringLiteral("azienda.sql"));
        ::chmod(QFile::encodeName(file).constData(), 0666);
        QFile segno(fileSegnoVerifica(file));
        ASSERT_TRUE(segno.open(QIODevice::WriteOnly));
        segno.write(k.testo);
        segno.close();
        ::chmod(QFile::encodeName(segno.fileName()).constData(), k.modo);
        {
            // As root a mode binds only another user's identity.
            const AltroUtente::Come come(AltroUtente::kC);
            GestoreDb g;
            g.ChiudiDatabase(g.ApriDatabase(file));
        }
        EXPECT_FALSE(daVerificare(file)) << FileIn(cartella).join(", ").toStdString();
    }
}

// A damaged file with a mark that says nothing still fails its check.
TEST_F(RecuperoPercorsiTest, AnEmptyMarkOnADamagedFileStillStopsTheOpening) {
    const QString file = Cartella("d") + "/azienda.db";
    AziendaDanneggiata(file);
    QFile segno(fileSegnoVerifica(file));
    ASSERT_TRUE(segno.open(QIODevice::WriteOnly));
    segno.close();
    GestoreDb g;
    try {
        g.ApriDatabase(file);
        ADD_FAILURE() << "aperto";
    } catch (const ErroreRun& e) {
        EXPECT_EQ(e.numero(), NumErrore::FileNonDatabase);
        EXPECT_EQ(e.descrizione(), "Impossibile aprire il database \"" + file + "\": il file è danneggiato.");
    }
    EXPECT_TRUE(daVerificare(file));
}

}  // namespace
