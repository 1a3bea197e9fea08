// Settings files on an office's share or a network home: a file system
// without renameat2's flags (a real network-style mount).
#include "support/FileProva.h"
#include "components/db/AccessoFile.h"
#include "components/db/BloccoTerminale.h"
#include "components/db/GenereFileSystem.h"
#include "components/ini/FileIni.h"
#include "support/AltroUtente.h"
#include "support/MontaggioRete.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A mount that refuses direct reading, as some shares do, for the test that
// needs one: setting O_DIRECT on a descriptor fails with EINVAL while this
// is set; every other call goes to the system as it is.
std::atomic<bool> senzaLetturaDiretta{false};

}  // namespace

extern "C" int fcntl(int fd, int comando, ...) {
    va_list a;
    va_start(a, comando);
    const unsigned long argomento = va_arg(a, unsigned long);
    va_end(a);
    if (senzaLetturaDiretta && comando == F_SETFL && (argomento & O_DIRECT)) {
        errno = EINVAL;
        return -1;
    }
    return int(::syscall(SYS_fcntl, fd, comando, argomento));
}

namespace {

mode_t Diritti(const QString& file) {
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A settings file made, rewritten, and one that holds a password kept its
// owner's only; the same through a link of the user's own on the share.
// Each write is seen on the disk beneath, and leaves nothing beside it.
TEST(ReteIni, SettingsAreMadeAndRewrittenOnAShare) {
    QTemporaryDir dir;
    MontaggioRete m(dir.path());
    SALTA_SENZA_RETE(m);
    const QString ini = m.Rete() + "/qorwin.ini", menu = m.Rete() + "/menu_T1.ini";

    FileIni f(ini);
    ASSERT_TRUE(f.scrivi("Base", "DirDB", "C:\\Dati")) << f.motivo().toStdString();
    EXPECT_EQ(Contenuto(m.Disco() + "/qorwin.ini"), "[Base]\r\nDirDB=C:\\Dati\r\n");
    ASSERT_TRUE(f.scrivi("Base", "DirDB", "C:\\Nuova")) << f.motivo().toStdString();
    ASSERT_TRUE(f.scrivi("Base", "DirImg", "C:\\Immagini")) << f.motivo().toStdString();
    EXPECT_EQ(Contenuto(m.Disco() + "/qorwin.ini"), "[Base]\r\nDirDB=C:\\Nuova\r\nDirImg=C:\\Immagini\r\n");

    FileIni p(menu, FileIni::Accesso::Riservato);
    ASSERT_TRUE(p.scrivi("Valori", "EmailPwd1", "Segreta!42")) << p.motivo().toStdString();
    EXPECT_EQ(Diritti(m.Disco() + "/menu_T1.ini"), 0600u);
    // A file without a password now, rewritten: its rights stay.
    FileIni c(menu);
    ASSERT_TRUE(c.scrivi("Valori", "EmailServerSMTP1", "posta.esempio.it")) << c.motivo().toStdString();
    EXPECT_EQ(Diritti(m.Disco() + "/menu_T1.ini"), 0600u);
    EXPECT_EQ(Contenuto(m.Disco() + "/menu_T1.ini"), "[Valori]\r\nEmailPwd1=Segreta!42\r\nEmailServerSMTP1=posta.esempio.it\r\n");

    // A link of the user's own, beside the file: a share may read no link
    // that leads out of its folder (sshfs refuses one by ".." or absolute).
    ASSERT_EQ(::symlink("qorwin.ini", QFile::encodeName(m.Rete() + "/casa-qorwin.ini").constData()), 0);
    FileIni l(m.Rete() + "/casa-qorwin.ini");
    ASSERT_TRUE(l.scrivi("Base", "DirDB", "D:\\Dati")) << l.motivo().toStdString();
    EXPECT_EQ(QFileInfo(m.Disco() + "/casa-qorwin.ini").isSymLink(), true);
    EXPECT_EQ(Contenuto(m.Disco() + "/qorwin.ini"), "[Base]\r\nDirDB=D:\\Dati\r\nDirImg=C:\\Immagini\r\n");

    // The file a write replaced was still open on its lock: FUSE keeps it
    // under a hidden name until the file system has seen it closed (NFS
    // does the same with ".nfs" names).
    const auto restano = [&] { return QDir(m.Disco()).entryList(QDir::Files | QDir::Hidden | QDir::System); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return restano() == QStringList{"casa-qorwin.ini", "menu_T1.ini", "qorwin.ini"}; }, 30000))
        << restano().join(' ').toStdString();
}

}  // namespace

namespace {

// Two mounts of one folder, as two machines see a share: while a terminal
// of the second holds the lock every machine sees, a save through the first
// waits for it (and goes on once it is given back); something else put at
// the lock's name stops the save at once, naming what it is and whose.
TEST(ReteIni, ASaveWaitsForTheLockOfATerminalOfAnotherMachine) {
    QTemporaryDir dir;
    MontaggioRete m(dir.path(), TipoMontaggio::Bindfs, 2);
    SALTA_SENZA_RETE(m);
    ImpostaCondivisioniConLockComuni({});
    const QString ini = m.Rete(0) + "/qorwin.ini";
    FileIni f(ini);
    ASSERT_TRUE(f.scrivi("Base", "DirDB", "C:\\Dati")) << f.motivo().toStdString();
    EXPECT_FALSE(QFileInfo::exists(m.Disco() + "/qorwin.ini-terminale"));

    int via[2], preso[2];
    ASSERT_EQ(::pipe(via), 0);
    ASSERT_EQ(::pipe(preso), 0);
    const pid_t altro = ::fork();
    if (altro == 0) {
        ::alarm(30);
        const int c = ::open(QFile::encodeName(m.Rete(1)).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        BloccoTerminale::Esito e;
        BloccoTerminale b = BloccoTerminale::Prova(c, "qorwin.ini-terminale", e);
        [[maybe_unused]] ssize_t n = ::write(preso[1], e == BloccoTerminale::Esito::Preso ? "1" : "0", 1);
        char x;
        n = ::read(via[0], &x, 1);
        b.Rilascia();
        ::_exit(0);
    }
    char x = 0;
    ASSERT_EQ(::read(preso[0], &x, 1), 1);
    ASSERT_EQ(x, '1');
    int attese = 0;
    ImpostaPassoProva([&](const char* passo, const QString&) {
        if (std::strcmp(passo, "attesa-blocco-terminale") == 0 && attese++ == 0) {
            [[maybe_unused]] const ssize_t n = ::write(via[1], "x", 1);
        }
    });
    const bool salvato = f.scrivi("Base", "DirDB", "C:\\Nuova");
    ImpostaPassoProva({});
    [[maybe_unused]] const ssize_t n = ::write(via[1], "x", 1);
    ::waitpid(altro, nullptr, 0);
    for (const int t : {via[0], via[1], preso[0], preso[1]}) ::close(t);
    EXPECT_TRUE(salvato) << f.motivo().toStdString();
    EXPECT_GT(attese, 0);
    EXPECT_EQ(Contenuto(m.Disco() + "/qorwin.ini"), "[Base]\r\nDirDB=C:\\Nuova\r\n");
    EXPECT_FALSE(QFileInfo::exists(m.Disco() + "/qorwin.ini-terminale"));

    ASSERT_EQ(::mkfifo(QFile::encodeName(m.Disco() + "/qorwin.ini-terminale").constData(), 0666), 0);
    EXPECT_FALSE(f.scrivi("Base", "DirDB", "C:\\Altra"));
    EXPECT_TRUE(f.motivo().contains(QStringLiteral("al nome \"%1\", dove i terminali si danno il turno per scriverlo, "
                                                   "c'è un file di questo utente che non è un blocco del programma")
                                        .arg(m.Rete(0) + "/qorwin.ini-terminale")))
        << f.motivo().toStdString();
    EXPECT_EQ(Contenuto(m.Disco() + "/qorwin.ini"), "[Base]\r\nDirDB=C:\\Nuova\r\n");
}

}  // namespace

// A member of the office who may not write its settings file puts, on the
// share beside it, a folder at the terminals' lock name holding a holder he
// forged (another machine's, stamped just now, naming its owner): a save
// neither waits for it nor is refused, and the key is kept. Bindfs: the
// member's files keep their owner through the mount.
TEST(ReteIni, AMembersLockBesideASettingsFileStopsNoSave) {
    using namespace AltroUtente;
    if (!Root()) GTEST_SKIP() << "servono altri utenti";
    QTemporaryDir dir;
    MontaggioRete m(dir.path(), TipoMontaggio::Bindfs);
    SALTA_SENZA_RETE(m);
    ImpostaCondivisioniConLockComuni({});
    const QByteArray disco = QFile::encodeName(m.Disco());
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chown(disco.constData(), 0, kUfficio), 0);
    ASSERT_EQ(::chmod(disco.constData(), 03775), 0);
    const QString ini = m.Disco() + "/qorwin.ini";
    ASSERT_TRUE(Scrivi(ini, "[Base]\r\nDirDB=C:\\Dati\r\n"));
    ASSERT_EQ(::chown(QFile::encodeName(ini).constData(), kA, kUfficio), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(ini).constData(), 0644), 0);
    TitolareBlocco falso = TitolareBlocco::Questo();
    falso.avvio = "un altro avvio";
    falso.macchina = QStringLiteral("server");
    falso.utente = QStringLiteral("anna");
    {
        const ComeMembro bruno(kB, {kUfficio});
        const QString blocco = m.Disco() + "/qorwin.ini-terminale";
        ASSERT_EQ(::mkdir(QFile::encodeName(blocco).constData(), 0777), 0);
        ASSERT_TRUE(Scrivi(blocco + "/terminale-" + QString::fromLatin1(falso.gettone), falso.Testo()));
    }
    FileIni f(m.Rete(0) + "/qorwin.ini");
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(f.scrivi("Base", "DirDB", "C:\\Nuova")) << f.motivo().toStdString();
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(Contenuto(ini), "[Base]\r\nDirDB=C:\\Nuova\r\n");
}

namespace {

// Each of two machines (two mounts of one folder, a child process each)
// saves keys of its own into one settings file, `volte` each: all at once,
// or taking turns (one save right after the other's, when each mount still
// has the file it last wrote in its cache). Every key saved is there at
// the end, each line whole.
TEST(ReteIni, TwoMachinesSavingOneFileKeepEveryKey) {
    constexpr int volte = 20;
    for (const bool aTurno : {false, true}) {
        SCOPED_TRACE(aTurno ? "taking turns" : "all at once");
        QTemporaryDir dir;
        MontaggioRete m(dir.path(), MontaggioPredefinito(), 2);
        SALTA_SENZA_RETE(m);
        ImpostaCondivisioniConLockComuni({});
        ASSERT_TRUE(Scrivi(m.Disco() + "/qorwin.ini", "[Base]\r\nDirDB=C:\\Dati\r\n"));
        // Turns passed through two pipes: a's save ends, b's begins, and so on.
        int aB[2], bA[2];
        ASSERT_EQ(::pipe(aB), 0);
        ASSERT_EQ(::pipe(bA), 0);
        const auto macchina = [&](int vista, int attendi, int passa) {
            const pid_t p = ::fork();
            if (p != 0) return p;
            ::alarm(60);
            ::signal(SIGPIPE, SIG_IGN);  // the other's last turn is never taken
            FileIni f(m.Rete(vista) + "/qorwin.ini");
            int falliti = 0;
            for (int i = 0; i < volte; ++i) {
                char x;
                if (aTurno && (vista == 1 || i > 0) && ::read(attendi, &x, 1) != 1) ::_exit(100);
                if (!f.scrivi(QStringLiteral("Macchina%1").arg(vista), QStringLiteral("Chiave%1").arg(i),
                              QStringLiteral("valore %1 della macchina %2").arg(i).arg(vista)))
                    ++falliti;
                if (aTurno) [[maybe_unused]] const ssize_t n = ::write(passa, "x", 1);
            }
            ::_exit(falliti);
        };
        const pid_t a = macchina(0, bA[0], aB[1]), b = macchina(1, aB[0], bA[1]);
        for (const int t : {aB[0], aB[1], bA[0], bA[1]}) ::close(t);
        int statoA = 0, statoB = 0;
        ::waitpid(a, &statoA, 0);
        ::waitpid(b, &statoB, 0);
        EXPECT_TRUE(WIFEXITED(statoA) && WEXITSTATUS(statoA) == 0) << statoA;
        EXPECT_TRUE(WIFEXITED(statoB) && WEXITSTATUS(statoB) == 0) << statoB;
        FileIni letto(m.Disco() + "/qorwin.ini");
        int tenute = 0;
        for (int vista = 0; vista < 2; ++vista)
            for (int i = 0; i < volte; ++i)
                tenute += letto.leggi(QStringLiteral("Macchina%1").arg(vista), QStringLiteral("Chiave%1").arg(i)) ==
                          QStringLiteral("valore %1 della macchina %2").arg(i).arg(vista);
        EXPECT_EQ(tenute, 2 * volte) << Contenuto(m.Disco() + "/qorwin.ini").toStdString();
        EXPECT_EQ(letto.leggi("Base", "DirDB"), QStringLiteral("C:\\Dati"));
        EXPECT_EQ(Contenuto(m.Disco() + "/qorwin.ini").count("\r\n"), 2 * volte + 4);
    }
}

}  // namespace

namespace {

// A save killed between writing its provisional file and giving it the
// file's name leaves that file and the lock file beside the settings file
// (and on a share the terminals' lock): the next save sweeps them all.
TEST(ReteIni, TheNextSaveSweepsWhatAKilledSaveLeft) {
    QTemporaryDir dir;
    MontaggioRete m(dir.path());
    SALTA_SENZA_RETE(m);
    ImpostaCondivisioniConLockComuni({});
    const QString ini = m.Rete() + "/qorwin.ini";
    ASSERT_TRUE(Scrivi(m.Disco() + "/qorwin.ini", "[Base]\r\nDirDB=C:\\Dati\r\n"));
    int scritto[2];
    ASSERT_EQ(::pipe(scritto), 0);
    const pid_t morto = ::fork();
    if (morto == 0) {
        ::alarm(30);
        ImpostaPassoProva([&](const char* passo, const QString&) {
            if (std::strcmp(passo, "provvisorio-scritto") != 0) return;
            if (::write(scritto[1], "x", 1) == 1) ::pause();
            ::_exit(2);
        });
        FileIni(ini).scrivi("Base", "Morta", "1");
        ::_exit(1);
    }
    char x = 0;
    ASSERT_EQ(::read(scritto[0], &x, 1), 1);
    ::kill(morto, SIGKILL);
    ::waitpid(morto, nullptr, 0);
    ::close(scritto[0]);
    ::close(scritto[1]);
    // What FUSE shows for a file still open when it was replaced is its own.
    const auto restano = [&] {
        QStringList nomi = QDir(m.Disco()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        nomi.removeIf([](const QString& n) { return n.startsWith(".fuse_hidden"); });
        return nomi;
    };
    const QStringList lasciati = restano();
    ASSERT_TRUE(lasciati.contains("qorwin.ini.lock")) << lasciati.join(' ').toStdString();
    ASSERT_EQ(lasciati.filter(QRegularExpression("^qorwin\\.ini\\.[0-9a-f]{8}$")).size(), 1) << lasciati.join(' ').toStdString();

    FileIni f(ini);
    ASSERT_TRUE(f.scrivi("Base", "Viva", "1")) << f.motivo().toStdString();
    EXPECT_EQ(Contenuto(m.Disco() + "/qorwin.ini"), "[Base]\r\nDirDB=C:\\Dati\r\nViva=1\r\n");
    EXPECT_EQ(restano(), QStringList{"qorwin.ini"});
}

}  // namespace

namespace {

// On a share that cannot be read as it holds the file now, a save would
// merge into what this machine kept of it: it is refused, naming the file
// and the cause, and the file stays as it was.
TEST(ReteIni, ASaveOnAShareThatCannotBeReadDirectlyIsRefused) {
    QTemporaryDir dir;
    MontaggioRete m(dir.path());
    SALTA_SENZA_RETE(m);
    const QByteArray prima = "[Base]\r\nDirDB=C:\\Dati\r\n";
    ASSERT_TRUE(Scrivi(m.Disco() + "/qorwin.ini", prima));
    FileIni f(m.Rete() + "/qorwin.ini");
    senzaLetturaDiretta = true;
    const bool scritto = f.scrivi("Base", "DirDB", "C:\\Nuova");
    senzaLetturaDiretta = false;
    EXPECT_FALSE(scritto);
    EXPECT_TRUE(f.motivo().startsWith(
        QStringLiteral("Il file \"%1\" è in una cartella condivisa, che non permette di leggerlo com'è ora sulla "
                       "condivisione (").arg(m.Rete() + "/qorwin.ini")))
        << f.motivo().toStdString();
    EXPECT_EQ(Contenuto(m.Disco() + "/qorwin.ini"), prima);
}

}  // namespace
