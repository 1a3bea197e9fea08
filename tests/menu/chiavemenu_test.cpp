// The menu's key: one live menu serves it, through a lock the menu holds
// for its whole life on a lock file in the user's private folder; and the
// menu's own settings file is read on a checked descriptor.
#include "ConfigMenu.h"
#include "ServerMenu.h"
#include "components/menu/ProtocolloMenu.h"
#include "support/AppTest.h"
#include "support/AltroUtente.h"
#include "support/DbInUso.h"
#include "support/VariabileAmbiente.h"

#include <QRegularExpression>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <QLocalSocket>
#include <gtest/gtest.h>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The private run-time folder of the test, for the menu's socket and lock.
class CartellaSessione {
public:
    CartellaSessione() : prima_(qgetenv("XDG_RUNTIME_DIR")), cera_(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_.path()));
    }
    ~CartellaSessione() {
        if (cera_)
            qputenv("XDG_RUNTIME_DIR", prima_);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    QString Percorso(const QString& nome) const { return dir_.filePath(nome); }

private:
    QTemporaryDir dir_;
    QByteArray prima_;
    bool cera_;
};

// A socket bound at `nome`: listening (a live server) or closed at once (one
// left by a process that died). -1 when it cannot be made.
int SocketA(const QString& nome, bool inAscolto) {
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a {};
    a.sun_family = AF_UNIX;
    const QByteArray n = QFile::encodeName(nome);
    std::memcpy(a.sun_path, n.constData(), size_t(n.size()));
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || (inAscolto && ::listen(s, 1) != 0)) {
        if (s >= 0) ::close(s);
        return -1;
    }
    if (inAscolto) return s;
    ::close(s);
    return 0;
}

bool Risponde(const QString& nome) {
    QLocalSocket c;
    c.connectToServer(nome);
    return c.waitForConnected(5000);
}

struct stat Stat(const QString& nome) {
    struct stat st {};
    if (::lstat(QFile::encodeName(nome).constData(), &st) != 0) st.st_ino = 0;
    return st;
}

ConfigMenu Config(const QString& chiave) {
    ConfigMenu cfg;
    cfg.fileMenu = QStringLiteral("menu.ini");
    cfg.chiaveMenu = chiave;
    return cfg;
}

TEST(ChiaveMenu, OneLiveMenuServesAKey) {
    AppTest();
    const CartellaSessione sessione;
    const QString blocco = ProtocolloMenu::NomeBloccoMenu("K1");
    ASSERT_TRUE(blocco.startsWith(sessione.Percorso("")));
    QString errore;
    {
        ServerMenu primo(Config("K1"));
        ASSERT_TRUE(primo.Avvia(errore)) << errore.toStdString();
        ServerMenu secondo(Config("K1"));
        EXPECT_FALSE(secondo.Avvia(errore));
        EXPECT_EQ(errore,
                  "Un altro menu è già in esecuzione con la chiave \"K1\".\n"
                  "Chiuderlo oppure indicare un'altra chiave nella sezione [Menu] "
                  "di menu.ini.");
    }
    // The lock file the first menu made goes with it; the key is free again.
    EXPECT_FALSE(QFileInfo::exists(blocco));
    ServerMenu terzo(Config("K1"));
    EXPECT_TRUE(terzo.Avvia(errore)) << errore.toStdString();
}

// Without a session folder the menu's socket and lock go into the user's
// private folder in the temporary folder. A member of the office who took
// that folder's name first in the shared temporary folder, and planted a
// lock file at the names beside it, does not make the menu say another menu
// runs: his folder is passed over, his files never looked at.
TEST(ChiaveMenu, AMembersFileInTheSharedTemporaryFolderIsNoOtherMenu) {
    if (!AltroUtente::Root()) GTEST_SKIP() << "another user's files need root";
    AppTest();
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString tmp = dir.filePath("tmp");
    ASSERT_TRUE(QDir().mkpath(tmp));
    ASSERT_EQ(::chmod(QFile::encodeName(tmp).constData(), 01777), 0);
    VariabileAmbiente sessione("XDG_RUNTIME_DIR", QByteArray());
    VariabileAmbiente temporanea("TMPDIR", QFile::encodeName(tmp));
    const QString suaCartella = tmp + QStringLiteral("/comiva-%1").arg(::geteuid());
    {
        AltroUtente::Come membro(AltroUtente::kA);
        ASSERT_EQ(::mkdir(QFile::encodeName(suaCartella).constData(), 0777), 0);
        for (const QString& blocco : {suaCartella + "/comiva-menu-K3.lock", tmp + "/comiva-menu-K3.lock"}) {
            QFile f(blocco);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << blocco.toStdString();
        }
    }
    QString errore;
    ServerMenu menu(Config("K3"));
    ASSERT_TRUE(menu.Avvia(errore)) << errore.toStdString();
    const QString blocco = ProtocolloMenu::NomeBloccoMenu("K3");
    EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(suaCartella) + "-[0-9a-f]{32}/comiva-menu-K3\\.lock$")
                    .match(blocco)
                    .hasMatch())
        << blocco.toStdString();
    EXPECT_TRUE(QFileInfo::exists(blocco));
}

// A second name of another file at the lock file's name is not taken for
// the lock: the menu does not start, and says why.
TEST(ChiaveMenu, AnotherFilesSecondNameIsNoLock) {
    AppTest();
    const CartellaSessione sessione;
    const QString blocco = ProtocolloMenu::NomeBloccoMenu("K2"), altro = sessione.Percorso("altro.txt");
    {
        QFile f(altro);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("di un altro");
    }
    ASSERT_EQ(::link(QFile::encodeName(altro).constData(), QFile::encodeName(blocco).constData()), 0);
    QString errore;
    ServerMenu menu(Config("K2"));
    EXPECT_FALSE(menu.Avvia(errore));
    EXPECT_EQ(errore, QString("Impossibile riservare la chiave \"K2\" del menu "
                              "(%1: il file di blocco ha anche un "
                              "altro nome).")
                          .arg(blocco));
    QFile f(altro);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "di un altro");
}

// The menu's own settings file named as a database this process holds is
// refused, not opened and closed: the database keeps SQLite's locks.
TEST(ChiaveMenu, ASettingsFileThatIsAHeldDatabaseIsNotRead) {
    QTemporaryDir dir;
    DbInUso db(dir.path());
    const QString file = dir.filePath("menu.ini");
    ASSERT_EQ(::link(QFile::encodeName(db.File()).constData(), QFile::encodeName(file).constData()), 0);
    ConfigMenu cfg;
    QString errore;
    EXPECT_FALSE(ConfigMenu::Leggi(file, cfg, errore));
    EXPECT_TRUE(errore.startsWith("File dei valori del menu non leggibile: " + file)) << errore.toStdString();
    EXPECT_EQ(db.AltroProcessoScrive(), "");
}

}  // namespace

// What stands at the socket's name when the menu starts: only the program's
// own socket left by a menu that died is replaced. Another user's link or
// file, and a socket something still answers on, stay as they are and the
// menu says why; what a link leads to is untouched.
TEST(ChiaveMenu, OnlyTheProgramsOwnDeadSocketIsReplaced) {
    AppTest();
    struct Caso {
        const char* nome;
        bool altroUtente;
        std::function<int(const QString& socket, const QString& bersaglio)> metti;
        const char* errore;  // "" when the menu starts
    };
    const Caso casi[] = {
        {"nothing at the name", false, [](const QString&, const QString&) { return 0; }, ""},
        {"the program's own socket of a menu that died", false,
         [](const QString& socket, const QString&) { return SocketA(socket, false); }, ""},
        {"a socket something still answers on", false,
         [](const QString& socket, const QString&) { return SocketA(socket, true); },
         "un altro programma attende già su quel socket"},
        {"another user's link", true,
         [](const QString& socket, const QString& bersaglio) {
             return ::symlink(QFile::encodeName(bersaglio).constData(), QFile::encodeName(socket).constData()) == 0 &&
                            ::lchown(QFile::encodeName(socket).constData(), AltroUtente::kB, AltroUtente::kB) == 0
                        ? 0
                        : -1;
         },
         "si trova un collegamento dell'utente"},
        {"another user's file", true,
         [](const QString& socket, const QString&) {
             QFile f(socket);
             return f.open(QIODevice::WriteOnly) && f.write("suo") == 3 &&
                            ::chown(QFile::encodeName(socket).constData(), AltroUtente::kB, AltroUtente::kB) == 0
                        ? 0
                        : -1;
         },
         "si trova un file dell'utente"},
        {"another user's dead socket", true,
         [](const QString& socket, const QString&) {
             return SocketA(socket, false) == 0 &&
                            ::chown(QFile::encodeName(socket).constData(), AltroUtente::kB, AltroUtente::kB) == 0
                        ? 0
                        : -1;
         },
         "si trova un socket dell'utente"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        if (c.altroUtente && !AltroUtente::Root()) continue;  // another user's files need root
        const CartellaSessione sessione;
        const QString socket = ProtocolloMenu::NomeSocket("K5");
        const QString bersaglio = sessione.Percorso("privato.txt");
        ASSERT_TRUE(socket.startsWith(sessione.Percorso(""))) << socket.toStdString();
        {
            QFile f(bersaglio);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("privato");
        }
        const int vivo = c.metti(socket, bersaglio);
        ASSERT_GE(vivo, 0);
        const struct stat prima = Stat(socket);
        QString errore;
        {
            ServerMenu menu(Config("K5"));
            const bool avviato = menu.Avvia(errore);
            if (*c.errore == 0) {
                ASSERT_TRUE(avviato) << errore.toStdString();
                const struct stat st = Stat(socket);
                EXPECT_TRUE(S_ISSOCK(st.st_mode));
                EXPECT_EQ(st.st_mode & 0777, 0600u);
                EXPECT_TRUE(Risponde(socket));
            } else {
                EXPECT_FALSE(avviato);
                EXPECT_TRUE(errore.contains(QString::fromUtf8(c.errore))) << errore.toStdString();
                const struct stat st = Stat(socket);
                EXPECT_EQ(st.st_ino, prima.st_ino) << "what stood at the name was replaced";
                EXPECT_EQ(st.st_mode, prima.st_mode);
                if (vivo > 0) EXPECT_TRUE(Risponde(socket));
            }
        }
        if (vivo > 0) ::close(vivo);
        QFile f(bersaglio);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "privato");
        // The menu's own socket goes with it; what it did not make stays.
        if (*c.errore == 0) EXPECT_EQ(Stat(socket).st_ino, 0u);
        else EXPECT_EQ(Stat(socket).st_ino, prima.st_ino);
    }
}
