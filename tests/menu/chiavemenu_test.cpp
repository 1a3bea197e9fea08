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

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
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
    EXPECT_EQ(ProtocolloMenu::NomeBloccoMenu("K3"), suaCartella + "-1/comiva-menu-K3.lock");
    EXPECT_TRUE(QFileInfo::exists(suaCartella + "-1/comiva-menu-K3.lock"));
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
