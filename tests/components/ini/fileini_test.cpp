#include "components/ini/FileIni.h"
#include "support/AltroUtente.h"
#include "support/BersagliDb.h"
#include "support/FileProva.h"
#include "components/db/AccessoFile.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class FileIniTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString percorso(const QString& nome = QStringLiteral("qorwin.ini")) const { return dir.filePath(nome); }
    QString crea(const QByteArray& dati, const QString& nome = QStringLiteral("qorwin.ini")) const {
        QFile f(percorso(nome));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(dati);
        return f.fileName();
    }
    QByteArray contenuto(const QString& nome = QStringLiteral("qorwin.ini")) const {
        QFile f(percorso(nome));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<assente>");
    }
};

TEST_F(FileIniTest, ReadsAsProfileFiles) {
    struct Caso { const char* nome; QByteArray file; const char* sezione; const char* chiave; std::optional<QString> atteso; };
    const Caso casi[] = {
        {"names ignore case", "[Base]\r\nDirDB=C:\\Dati\r\n", "BASE", "dirdb", QStringLiteral("C:\\Dati")},
        {"first key wins", "[A]\nk=1\nK=2\n", "A", "k", QStringLiteral("1")},
        {"first section wins", "[A]\nk=1\n[a]\nk=2\nj=3\n", "a", "j", std::nullopt},
        {"empty value", "[A]\nk=\n", "A", "k", QString()},
        {"missing key", "[A]\nk=\n", "A", "z", std::nullopt},
        {"missing section", "[A]\nk=1\n", "B", "k", std::nullopt},
        {"blanks trimmed, comma kept", "[LiqIva]\n  SpostaX =  202,18  \n", "LiqIva", "SpostaX", QStringLiteral("202,18")},
        {"value keeps '=', loses its quotes", "[A]\nk=\"a=b\"\n", "A", "k", QStringLiteral("a=b")},
        {"quoted path", "[A]\nk = \"C:\\Programmi\\Dati\\ \"  \n", "A", "k", QStringLiteral("C:\\Programmi\\Dati\\ ")},
        {"single quotes", "[A]\nk='L''Ancora'\n", "A", "k", QStringLiteral("L''Ancora")},
        {"empty quotes", "[A]\nk=\"\"\n", "A", "k", QString()},
        {"quotes that do not match stay", "[A]\nk=\"a'\n", "A", "k", QStringLiteral("\"a'")},
        {"quotes inside stay", "[A]\nk=a \"b\" c\n", "A", "k", QStringLiteral("a \"b\" c")},
        {"a lone quote stays", "[A]\nk=\"\n", "A", "k", QStringLiteral("\"")},
        {"comment is no key", "[A]\n;k=1\n", "A", ";k", std::nullopt},
        {"key before any section", "k=1\n[A]\n", "A", "k", std::nullopt},
        {"section header with blanks", "  [ A ]  \nk=1", "A", "k", QStringLiteral("1")},
        {"UTF-8 with BOM", "\xEF\xBB\xBF[A]\nk=\xC2\xA7\xC3\xA8\n", "A", "k", QStringLiteral("§è")},
        {"Windows-1252", "[A]\nk=\xA7\xE8\x80\n", "A", "k", QStringLiteral("§è€")},
    };
    for (const auto& c : casi) {
        crea(c.file);
        EXPECT_EQ(FileIni(percorso()).leggi(QString::fromUtf8(c.sezione), QString::fromUtf8(c.chiave)), c.atteso)
            << c.nome;
    }
    EXPECT_EQ(FileIni(percorso(QStringLiteral("assente.ini"))).leggi("A", "k"), std::nullopt);
}

TEST_F(FileIniTest, WritesOnlyWhatChanges) {
    using Op = std::function<bool(FileIni&)>;
    struct Caso { const char* nome; QByteArray prima; Op op; bool ok; QByteArray dopo; };
    const Caso casi[] = {
        {"value replaced in place, rest kept byte for byte",
         "; intestazione\r\n[Base]\r\nDirDB = C:\\Vecchio\r\n\r\n[Altro]\r\n; nota\r\nx=1\r\n",
         [](FileIni& f) { return f.scrivi("BASE", "dirdb", "D:\\Nuovo"); }, true,
         "; intestazione\r\n[Base]\r\nDirDB = D:\\Nuovo\r\n\r\n[Altro]\r\n; nota\r\nx=1\r\n"},
        {"new key at the end of its section, before blank lines",
         "[A]\nx=1\n\n\n[B]\ny=2\n", [](FileIni& f) { return f.scrivi("a", "Nuova", "202,18"); }, true,
         "[A]\nx=1\nNuova=202,18\n\n\n[B]\ny=2\n"},
        {"new section at the end, last line completed",
         "[A]\nx=1", [](FileIni& f) { return f.scrivi("B", "k", "v"); }, true, "[A]\nx=1\n[B]\nk=v\n"},
        {"duplicate key: the first is written",
         "[A]\nk=1\nk=2\n", [](FileIni& f) { return f.scrivi("A", "K", "3"); }, true, "[A]\nk=3\nk=2\n"},
        {"Windows-1252 file stays Windows-1252",
         "[A]\nk=\xA7 vecchio\n", [](FileIni& f) { return f.scrivi("A", "j", "§ è"); }, true,
         "[A]\nk=\xA7 vecchio\nj=\xA7 \xE8\n"},
        {"UTF-8 file stays UTF-8",
         "[A]\nk=\xC3\xA8\n", [](FileIni& f) { return f.scrivi("A", "k", "§"); }, true, "[A]\nk=\xC2\xA7\n"},
        {"key deleted, duplicates too",
         "[A]\nk=1\nj=2\nK=3\n[B]\nk=4\n", [](FileIni& f) { return f.cancellaChiave("a", "k"); }, true,
         "[A]\nj=2\n[B]\nk=4\n"},
        {"section deleted, duplicates too",
         "; c\n[A]\nk=1\n\n[B]\nj=2\n[a]\nm=3\n", [](FileIni& f) { return f.cancellaSezione("A"); }, true,
         "; c\n[B]\nj=2\n"},
        {"nothing to delete",
         "[A]\nk=1\n", [](FileIni& f) { return f.cancellaChiave("A", "z") && f.cancellaSezione("Z"); }, true,
         "[A]\nk=1\n"},
        {"character the Windows-1252 file cannot hold",
         "[A]\nk=\xE8\n", [](FileIni& f) { return f.scrivi("A", "k", QStringLiteral("Ω")); }, false, "[A]\nk=\xE8\n"},
        {"line break in a value would inject a key",
         "[A]\nk=1\n", [](FileIni& f) { return f.scrivi("A", "k", "x\r\n[B]\nj=2"); }, false, "[A]\nk=1\n"},
        {"'=' in a key", "[A]\nk=1\n", [](FileIni& f) { return f.scrivi("A", "a=b", "x"); }, false, "[A]\nk=1\n"},
    };
    for (const auto& c : casi) {
        crea(c.prima);
        FileIni f(percorso());
        EXPECT_EQ(c.op(f), c.ok) << c.nome;
        EXPECT_EQ(contenuto(), c.dopo) << c.nome;
    }
}

TEST_F(FileIniTest, WriteIsReadBackAtOnceAndCreatesTheFile) {
    FileIni f(percorso(QStringLiteral("nuovo.ini")));
    EXPECT_TRUE(f.cancellaChiave("A", "k"));  // absent file: nothing to delete, nothing created
    EXPECT_FALSE(QFile::exists(f.percorso()));
    ASSERT_TRUE(f.scrivi("Base", "DirCaDi", "C:\\CaDi"));
    EXPECT_EQ(contenuto(QStringLiteral("nuovo.ini")), "[Base]\r\nDirCaDi=C:\\CaDi\r\n");
    ASSERT_TRUE(f.scrivi("Base", "DirCaDi", ""));
    EXPECT_EQ(f.leggi("base", "dircadi"), QString());
    ASSERT_TRUE(ScriviIniProfilo("Base", QStringLiteral("DirCaDi"), std::nullopt, f.percorso()));
    EXPECT_EQ(f.leggi("Base", "DirCaDi"), std::nullopt);
    ASSERT_TRUE(ScriviIniProfilo("Base", std::nullopt, QStringLiteral("ignorato"), f.percorso()));
    EXPECT_EQ(contenuto(QStringLiteral("nuovo.ini")), "");

    EXPECT_FALSE(FileIni(dir.filePath("manca/x.ini")).scrivi("A", "k", "v"));
}

TEST_F(FileIniTest, UtilityReads) {
    crea("[A]\nk=valore\nvuota=\nsolo=main\nn=12x\n", "main.ini");
    crea("[A]\nk=comune\nvuota=dal db\ndb=\xA7\xE8\n", "db.ini");
    const QString m = percorso("main.ini"), d = percorso("db.ini");
    struct Caso { const char* chiave; QString db; int conta; QString valore; };
    const Caso casi[] = {
        {"k", d, 6, "valore"},          // both hold it: the main file wins
        {"vuota", d, 6, "dal db"},      // empty in the main file: the database file gives it
        {"db", d, 2, "§è"},             // only in the database file, count in characters
        {"vuota", QString(), 0, ""},    // present but empty: no default
        {"manca", d, 0, "predef"},      // absent from both: the default
    };
    for (const auto& c : casi) {
        QString v = "x";
        EXPECT_EQ(LeggiIni("a", c.chiave, "predef", v, m, c.db), c.conta) << c.chiave;
        EXPECT_EQ(v, c.valore) << c.chiave;
    }

    QString v;
    EXPECT_EQ(LeggiIniFile("A", "solo", "", v, m), 4);
    EXPECT_EQ(LeggiIniFile("A", "vuota", "p", v, m), 0);
    EXPECT_EQ(v, "");
    EXPECT_EQ(LeggiIniFile("A", "manca", "p", v, m), 0);
    EXPECT_EQ(v, "p");

    EXPECT_EQ(LeggiIniIntero("A", "n", 7, m), 12);
    EXPECT_EQ(LeggiIniIntero("A", "k", 7, m), 0);
    EXPECT_EQ(LeggiIniIntero("A", "vuota", 7, m), 7);
    EXPECT_EQ(LeggiIniIntero("A", "manca", 7, m), 7);
}

}  // namespace

TEST_F(FileIniTest, TwoProcessesWritingOneFileKeepEveryKey) {
    crea("; impostazioni condivise\r\n[Comune]\r\nPrima=1\r\n");
    constexpr int kChiavi = 150;
    // Both writers wait on the pipe, so that they start together.
    int via[2];
    ASSERT_EQ(::pipe(via), 0);
    pid_t figli[2];
    for (int n = 0; n < 2; ++n) {
        figli[n] = ::fork();
        ASSERT_GE(figli[n], 0);
        if (figli[n] == 0) {
            ::close(via[1]);
            char c;
            (void)!::read(via[0], &c, 1);
            FileIni f(percorso());
            int falliti = 0;
            for (int i = 0; i < kChiavi; ++i)
                if (!f.scrivi(n == 0 ? "Comune" : "Terminale", QStringLiteral("Chiave%1").arg(i),
                              QStringLiteral("processo %1").arg(n)))
                    ++falliti;
            ::_exit(falliti == 0 ? 0 : 1);
        }
    }
    ::close(via[0]);
    ::close(via[1]);
    for (pid_t figlio : figli) {
        int stato = 0;
        ASSERT_EQ(::waitpid(figlio, &stato, 0), figlio);
        EXPECT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == 0) << "a write failed";
    }
    FileIni f(percorso());
    int mancanti = 0;
    for (int i = 0; i < kChiavi; ++i) {
        if (f.leggi("Comune", QStringLiteral("Chiave%1").arg(i)) != QStringLiteral("processo 0")) ++mancanti;
        if (f.leggi("Terminale", QStringLiteral("Chiave%1").arg(i)) != QStringLiteral("processo 1")) ++mancanti;
    }
    EXPECT_EQ(mancanti, 0);
    EXPECT_EQ(f.leggi("Comune", "Prima"), QStringLiteral("1"));
    EXPECT_TRUE(contenuto().startsWith("; impostazioni condivise\r\n[Comune]\r\nPrima=1\r\n"));
    EXPECT_FALSE(QFile::exists(percorso() + ".lock"));  // the turn is given back
}

TEST_F(FileIniTest, ALockLeftByAProcessThatDiedDoesNotBlockWrites) {
    crea("[A]\r\nk=1\r\n");
    const pid_t figlio = ::fork();
    ASSERT_GE(figlio, 0);
    if (figlio == 0) {
        QLockFile blocco(percorso() + ".lock");
        blocco.tryLock(0);
        ::_exit(0);  // ends holding it: the lock file stays behind
    }
    int stato = 0;
    ASSERT_EQ(::waitpid(figlio, &stato, 0), figlio);
    ASSERT_TRUE(QFile::exists(percorso() + ".lock"));
    EXPECT_TRUE(FileIni(percorso()).scrivi("A", "k", "2"));
    EXPECT_EQ(contenuto(), "[A]\r\nk=2\r\n");
}

TEST_F(FileIniTest, AWritableFileInAReadOnlyFolderIsWrittenInPlace) {
    const QString cartella = dir.filePath("solalettura");
    ASSERT_TRUE(QDir().mkdir(cartella));
    const QString file = cartella + "/qorwin.ini";
    ASSERT_TRUE(Scrivi(file, "[Base]\r\nDirDB=C:\\Dati\r\n"));
    ASSERT_TRUE(QFile::setPermissions(cartella, QFile::ReadOwner | QFile::ExeOwner));
    // The super-user writes in any folder: the work goes as the folder's
    // owner, another user.
    if (AltroUtente::Root()) {
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        for (const QString& p : {cartella, file}) ASSERT_EQ(::chown(QFile::encodeName(p).constData(), AltroUtente::kA, AltroUtente::kA), 0);
    }
    bool scritto = false, cancellato = false, altri = false;
    std::optional<QString> letto;
    {
        const AltroUtente::Come utente(AltroUtente::kA);
        FileIni f(file);
        scritto = f.scrivi("Base", "DirImmagini", "C:\\Immagini");
        cancellato = f.cancellaChiave("Base", "DirDB");
        letto = f.leggi("Base", "DirImmagini");
        altri = QDir(cartella).entryList(QDir::Files).size() == 1;  // no lock or temporary file left
    }
    QFile::setPermissions(cartella, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(scritto);
    EXPECT_TRUE(cancellato);
    EXPECT_EQ(letto, QStringLiteral("C:\\Immagini"));
    EXPECT_TRUE(altri);
    QFile g(file);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    EXPECT_EQ(g.readAll(), "[Base]\r\nDirImmagini=C:\\Immagini\r\n");
}

// A database the process holds is no settings file: it is neither read nor
// written, and keeps its locks.
TEST(FileIniDatabase, ADatabaseInUseIsNeitherReadNorWritten) {
    QTemporaryDir dir;
    DbInUso db(dir.path());
    for (const char* suffisso : {"", "-wal"}) {
        SCOPED_TRACE(suffisso);
        FileIni ini(db.File() + suffisso);
        EXPECT_FALSE(ini.leggi("Base", "Chiave"));
        EXPECT_FALSE(ini.scrivi("Base", "Chiave", "valore"));
        EXPECT_FALSE(ini.cancellaSezione("Base"));
    }
    EXPECT_EQ(db.AltroProcessoScrive(), "");
}

namespace {

// No name of a settings file, nor of its lock file, makes a database of it:
// a link to another company's database, a link, second name or descriptor
// path of a held database's log or shared memory, a link to the held
// database at the lock file's name (read there, it would lose its locks).
// The write fails and every database stays byte for byte as it was, the
// held one with its rows and locks, whoever may read the file.
TEST(FileIniDatabase, NoNameMakesADatabaseOfASettingsFile) {
    QTemporaryDir dir;
    BersagliDb b(dir.path());
    const auto nome = [&](const char* n) { return dir.filePath(n); };
    ASSERT_TRUE(QFile::link(b.Altra(), nome("link-altra.ini")));
    ASSERT_TRUE(QFile::link(b.Tenuto("-wal"), nome("link-wal.ini")));
    ASSERT_EQ(::link(QFile::encodeName(b.Tenuto("-shm")).constData(), QFile::encodeName(nome("fisico-shm.ini")).constData()), 0);
    ASSERT_TRUE(QFile::link(b.Tenuto(), nome("bloccato.ini.lock")));
    for (const FileIni::Accesso accesso : {FileIni::Accesso::Comune, FileIni::Accesso::Riservato}) {
        for (const QString& ini : {nome("link-altra.ini"), nome("link-wal.ini"), nome("fisico-shm.ini"), b.Proc("-wal"),
                                   nome("bloccato.ini")}) {
            SCOPED_TRACE(ini.toStdString() + (accesso == FileIni::Accesso::Riservato ? " riservato" : " comune"));
            EXPECT_FALSE(FileIni(ini, accesso).scrivi("Base", "Chiave", "valore"));
            EXPECT_EQ(b.Cambiati(), "");
        }
    }
    EXPECT_FALSE(QFileInfo::exists(nome("bloccato.ini")));
    EXPECT_EQ(b.TenutoIntegro(), "");
}

}  // namespace

namespace {

// In a folder its user cannot write, a file that holds a password is
// rewritten in place, through a descriptor checked first, once it is its
// owner's only: a 0644 file left by a umask of 022 ends 0600.
TEST(FileIniRiservato, RewrittenInPlaceItBecomesItsOwnersOnly) {
    if (!AltroUtente::Root()) GTEST_SKIP() << "another user is needed to be refused the folder";
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString cartella = dir.filePath("solalettura");
    ASSERT_TRUE(QDir().mkdir(cartella));
    const QString file = cartella + "/menu_TERM01.ini";
    ASSERT_TRUE(Scrivi(file, "[Valori]\r\nEmailPwd=vecchia\r\n"));
    for (const QString& n : {cartella, file})
        ASSERT_EQ(::chown(QFile::encodeName(n).constData(), AltroUtente::kA, AltroUtente::kA), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(cartella).constData(), 0555), 0);
    bool scritto = false;
    {
        const AltroUtente::Come utente(AltroUtente::kA);
        scritto = FileIni(file, FileIni::Accesso::Riservato).scrivi("Valori", "EmailPwd", "nuova");
    }
    EXPECT_TRUE(scritto);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << std::oct << (st.st_mode & 0777);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "[Valori]\r\nEmailPwd=nuova\r\n");
    EXPECT_EQ(QDir(cartella).entryList(QDir::Files | QDir::Hidden), QStringList{"menu_TERM01.ini"});
}

// Saved where its folder may be written, a file that holds a password is
// replaced by one that nobody else may open at any moment: another user who
// may read the folder, and the earlier file, and who opens every name he
// finds at each step of the save, never holds the new password.
TEST(FileIniRiservato, NoOtherUserEverOpensTheNewPassword) {
    if (!AltroUtente::Root()) GTEST_SKIP() << "another user is needed to try the files";
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString file = dir.filePath("menu_TERM01.ini");
    ASSERT_TRUE(Scrivi(file, "[Valori]\r\nEmailPwd=vecchia\r\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    std::vector<int> aperti;
    ImpostaPassoProva([&](const char*, const QString&) {
        const AltroUtente::Come altro(AltroUtente::kB);
        for (const QString& n : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (const int fd = ::open(QFile::encodeName(dir.filePath(n)).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                fd >= 0)
                aperti.push_back(fd);
    });
    const bool scritto = FileIni(file, FileIni::Accesso::Riservato).scrivi("Valori", "EmailPwd", "Segreta!42");
    ImpostaPassoProva(nullptr);
    EXPECT_TRUE(scritto);
    EXPECT_FALSE(aperti.empty()) << "the other user opened nothing, not even the earlier file";
    for (const int fd : aperti) {
        QByteArray letto;
        ASSERT_TRUE(LeggiDaDescrittore(fd, letto));
        EXPECT_FALSE(letto.contains("Segreta!42"));
        ::close(fd);
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << std::oct << (st.st_mode & 0777);
}

// In such a folder the write takes its turn by a lock on the file itself:
// never on a held database's second name, which would lose its locks.
TEST(FileIniRiservato, NoTurnIsTakenOnAHeldDatabase) {
    if (!AltroUtente::Root()) GTEST_SKIP() << "another user is needed to be refused the folder";
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    BersagliDb b(dir.filePath("db"));
    ASSERT_EQ(::chmod(QFile::encodeName(b.Tenuto()).constData(), 0666), 0);
    const QString cartella = dir.filePath("solalettura");
    ASSERT_TRUE(QDir().mkdir(cartella));
    const QString ini = cartella + "/qorwin.ini";
    ASSERT_EQ(::link(QFile::encodeName(b.Tenuto()).constData(), QFile::encodeName(ini).constData()), 0);
    ASSERT_EQ(::chown(QFile::encodeName(cartella).constData(), AltroUtente::kA, AltroUtente::kA), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(cartella).constData(), 0555), 0);
    for (const FileIni::Accesso accesso : {FileIni::Accesso::Comune, FileIni::Accesso::Riservato}) {
        const AltroUtente::Come utente(AltroUtente::kA);
        EXPECT_FALSE(FileIni(ini, accesso).scrivi("Base", "Chiave", "valore"));
    }
    EXPECT_EQ(b.Cambiati(), "");
    EXPECT_EQ(b.TenutoIntegro(), "");
}

}  // namespace

namespace {

// A link another member of the office put at the name of a settings file
// that holds a password: the file it leads to, in that member's folder, is
// never written, and nothing of the password lands there. Either the write
// is refused, or the written file takes the name in place of the link.
TEST(FileIniNome, ALinkAtTheNameIsNeverWrittenThrough) {
    if (!AltroUtente::Root()) GTEST_SKIP() << "the link must be another user's";
    using namespace AltroUtente;
    QTemporaryDir dir;
    if (!CartellaTieneIProprietari(QFile::encodeName(dir.path()).constData()))
        GTEST_SKIP() << "this folder gives every file and link to one user (sshfs: the sftp-server's): no link of "
                        "another user can be made here";
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString condivisa = dir.filePath("condivisa"), altrui = dir.filePath("altrui");
    const QString trappola = altrui + "/trappola.ini", nome = condivisa + "/menu_TERM01.ini";
    for (const auto& [cartella, padrone] : {std::pair{condivisa, kA}, std::pair{altrui, kB}}) {
        ASSERT_TRUE(QDir().mkdir(cartella));
        ASSERT_EQ(::chown(QFile::encodeName(cartella).constData(), padrone, kUfficio), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(cartella).constData(), 02770), 0);
    }
    {
        const Come b(kB, kUfficio);
        QFile f(trappola);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Valori]\r\n");
        f.close();
        ASSERT_EQ(::chmod(QFile::encodeName(trappola).constData(), 0660), 0);
        ASSERT_EQ(::symlink(QFile::encodeName(trappola).constData(), QFile::encodeName(nome).constData()), 0);
    }
    bool scritto = false;
    {
        const Come a(kA, kUfficio);
        scritto = FileIni(nome, FileIni::Accesso::Riservato).scrivi("Valori", "EmailPwd", "Segreta!42");
    }
    EXPECT_EQ(Contenuto(trappola), "[Valori]\r\n");
    EXPECT_EQ(QDir(altrui).entryList(QDir::Files | QDir::Hidden), QStringList{"trappola.ini"});
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(nome).constData(), &st), 0);
    if (scritto) {
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, kA);
        EXPECT_EQ(Contenuto(nome), "[Valori]\r\nEmailPwd=Segreta!42\r\n");
    } else {
        EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
}

// The file written aside is made new: whatever another user put at its name
// meanwhile, a file or a link, is neither followed nor written, and stays;
// the write takes another name.
TEST(FileIniNome, TheFileWrittenAsideIsMadeNew) {
    if (!AltroUtente::Root()) GTEST_SKIP() << "the thing at the name must be another user's";
    struct Caso {
        const char* nome;
        bool collegamento;
    };
    for (const Caso& k : {Caso{"a file", false}, Caso{"a link", true}}) {
        SCOPED_TRACE(k.nome);
        QTemporaryDir dir;
        const QString ini = dir.filePath("qorwin.ini"), bersaglio = dir.filePath("bersaglio.txt");
        ASSERT_TRUE(Scrivi(bersaglio, "altrui"));
        QString messo;
        ImpostaPassoProva([&](const char* passo, const QString& nome) {
            if (std::strcmp(passo, "file-provvisorio") != 0 || !messo.isEmpty()) return;
            messo = nome;
            const QByteArray n = QFile::encodeName(nome);
            if (k.collegamento) {
                ASSERT_EQ(::symlink(QFile::encodeName(bersaglio).constData(), n.constData()), 0);
            } else {
                ASSERT_TRUE(QFile::copy(bersaglio, nome));
            }
            ASSERT_EQ(::lchown(n.constData(), AltroUtente::kB, AltroUtente::kB), 0);
        });
        const bool scritto = FileIni(ini).scrivi("Base", "DirDB", "C:\\Dati");
        ImpostaPassoProva(nullptr);
        ASSERT_FALSE(messo.isEmpty());
        EXPECT_TRUE(scritto);
        EXPECT_EQ(Contenuto(bersaglio), "altrui");
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(messo).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, AltroUtente::kB);
        EXPECT_EQ(S_ISLNK(st.st_mode), k.collegamento);
        if (!k.collegamento) EXPECT_EQ(Contenuto(messo), "altrui");
        ASSERT_EQ(::lstat(QFile::encodeName(ini).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(Contenuto(ini), "[Base]\r\nDirDB=C:\\Dati\r\n");
    }
}

// The file written takes the name only as itself: another file put at the
// name it was written at, just before it is put in place, makes the write
// fail, never pass for it.
TEST(FileIniNome, OnlyTheFileWrittenTakesTheName) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("qorwin.ini");
    ASSERT_TRUE(Scrivi(ini, "[Base]\r\nDirDB=C:\\Vecchia\r\n"));
    QString provvisorio;
    bool scambiato = false;
    ImpostaPassoProva([&](const char* passo, const QString& nome) {
        if (std::strcmp(passo, "file-provvisorio") == 0) provvisorio = nome;
        if (std::strcmp(passo, "prima-del-nome-finale") != 0 || nome != ini || scambiato) return;
        scambiato = true;
        ASSERT_TRUE(QFile::rename(provvisorio, provvisorio + ".scritto"));
        QFile f(provvisorio);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Base]\r\nDirDB=/altrove\r\n");
    });
    const bool scritto = FileIni(ini).scrivi("Base", "DirDB", "C:\\Nuova");
    ImpostaPassoProva(nullptr);
    ASSERT_TRUE(scambiato);
    EXPECT_FALSE(scritto);
}

}  // namespace

// A read meets another process's save at any moment: the file its save put
// at the name between the reading's judgement and its opening is the file
// read, never a failure that would hand the caller its default.
TEST(FileIniNome, AReadThatMeetsASaveReadsTheFileItPut) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("qorwin.ini"), nuovo = dir.filePath("nuovo.ini");
    ASSERT_TRUE(Scrivi(ini, "[Base]\r\nDirDB=C:\\Vecchia\r\n"));
    ASSERT_TRUE(Scrivi(nuovo, "[Base]\r\nDirDB=C:\\Nuova\r\n"));
    int salvati = 0;
    ImpostaPassoProva([&](const char* passo, const QString& nome) {
        if (std::strcmp(passo, "lettura-giudicata") != 0 || nome != ini || salvati++ > 0) return;
        ASSERT_EQ(::rename(QFile::encodeName(nuovo).constData(), QFile::encodeName(ini).constData()), 0);
    });
    const auto letto = FileIni(ini).leggi("Base", "DirDB");
    ImpostaPassoProva(nullptr);
    ASSERT_EQ(salvati, 2);
    EXPECT_EQ(letto, QStringLiteral("C:\\Nuova"));
}
