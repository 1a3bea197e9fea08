#pragma once
// A network-style mount for the tests of what the program writes on an
// office's share, made of a local folder:
// - bindfs (FUSE): renameat2's RENAME_NOREPLACE and RENAME_EXCHANGE fail
//   with EINVAL as on NFS, CIFS and sshfs, while plain rename, link and
//   locks work; files are made as the user doing the work
//   (--create-as-user);
// - sshfs over the machine's own sftp-server, which sshfs starts itself
//   through its ssh_command (no ssh server, no network): a real sftp share,
//   whose files are all made as the user running the sftp-server and whose
//   two names of one file show two inode numbers.
// The kernel judges rights by the files' modes (default_permissions), so the
// tests acting as another user (AltroUtente) see a share's rules.
//
// <cartella>/disco is the folder beneath; <cartella>/rete the mount over it,
// and with two views <cartella>/rete2 a second mount of the same folder, as
// a second machine would see the one share.
//
// Every view is always unmounted: when the object goes (fusermount -u,
// lazily when busy), and when the test process dies without unwinding
// (a failed assertion in a child, a kill -9, a timeout) by a watchdog of its
// own session that waits on a pipe only this process holds and unmounts the
// views when the pipe closes unannounced. Where a mount cannot be made (no
// tool, no /dev/fuse, no right to mount) Montato() is false and Motivo() says
// why: the test is skipped with that reason, never passed.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

enum class TipoMontaggio { Bindfs, Sshfs };

// The mount a test gets when it names none: bindfs, or sshfs where the
// environment says COMIVA_MONTAGGIO=sshfs (the suite runs those tests on
// both).
inline TipoMontaggio MontaggioPredefinito() {
    return qgetenv("COMIVA_MONTAGGIO") == "sshfs" ? TipoMontaggio::Sshfs : TipoMontaggio::Bindfs;
}

class MontaggioRete {
public:
    explicit MontaggioRete(const QString& cartella, TipoMontaggio tipo = MontaggioPredefinito(), int viste = 1)
        : disco_(cartella + QStringLiteral("/disco")) {
        for (int i = 0; i < viste; ++i)
            viste_ << cartella + (i == 0 ? QStringLiteral("/rete") : QStringLiteral("/rete%1").arg(i + 1));
        const QString strumento = tipo == TipoMontaggio::Sshfs ? QStringLiteral("sshfs") : QStringLiteral("bindfs");
        const QString eseguibile = QStandardPaths::findExecutable(strumento);
        if (eseguibile.isEmpty()) {
            motivo_ = QStringLiteral("%1 non è installato (scripts/setup lo installa)").arg(strumento);
            return;
        }
        if (tipo == TipoMontaggio::Sshfs && ::access(kServerSftp, X_OK) != 0) {
            motivo_ = QStringLiteral("%1 non c'è (scripts/setup installa openssh-sftp-server)")
                          .arg(QString::fromLatin1(kServerSftp));
            return;
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            motivo_ = QStringLiteral("/dev/fuse non è disponibile a questo utente");
            return;
        }
        bool fatte = QDir().mkpath(disco_);
        for (const QString& v : viste_) fatte = fatte && QDir().mkpath(v);
        if (!fatte) {
            motivo_ = QStringLiteral("impossibile creare le cartelle del montaggio in %1").arg(cartella);
            return;
        }
        // Anyone may work in the folder beneath: the tests set the modes
        // that an office would, inside it.
        ::chmod(QFile::encodeName(disco_).constData(), 0777);
        // Before the first mount, so that no instant has a mount without it.
        if (!avviaGuardiano()) {
            motivo_ = QStringLiteral("impossibile avviare il processo che smonta %1").arg(cartella);
            return;
        }
        QString servitore;
        if (tipo == TipoMontaggio::Sshfs) {
            // sshfs starts "ssh ... host -s sftp"; the wrapper ignores all of it
            // and speaks sftp on its standard input and output itself.
            servitore = cartella + QStringLiteral("/.server-sftp");
            QFile s(servitore);
            if (!s.open(QIODevice::WriteOnly | QIODevice::Truncate)
                || s.write(QByteArray("#!/bin/sh\nexec ") + kServerSftp + "\n") < 0) {
                motivo_ = QStringLiteral("impossibile scrivere %1").arg(servitore);
                return;
            }
            s.close();
            ::chmod(QFile::encodeName(servitore).constData(), 0755);
        }
        const QString opzioni = ::geteuid() == 0 ? QStringLiteral("allow_other,default_permissions")
                                                 : QStringLiteral("default_permissions");
        eseguibile_ = eseguibile;
        for (const QString& v : viste_) {
            if (tipo == TipoMontaggio::Sshfs)
                argomenti_ << QStringList{QStringLiteral("-o"), opzioni + QStringLiteral(",ssh_command=") + servitore,
                                          QStringLiteral("localhost:") + disco_, v};
            else
                argomenti_ << QStringList{QStringLiteral("-o"), opzioni, QStringLiteral("--create-as-user"), disco_, v};
            if (!monta(int(argomenti_.size()) - 1)) return;
        }
        montato_ = true;
    }

    // The share cut as a fallen network cuts it: the process serving each
    // view (this object started it; it is found by its mount point on its
    // command line) is killed, and every call on the view then fails with
    // ENOTCONN, through descriptors already open too. True once all are gone.
    bool Taglia() {
        bool tagliate = !montate_.isEmpty();
        for (const QString& v : montate_) {
            const pid_t pid = servitoreDi(v);
            const int processo = pid > 0 ? int(::syscall(SYS_pidfd_open, pid, 0)) : -1;
            if (processo < 0) {
                tagliate = false;
                continue;
            }
            pollfd fine{processo, POLLIN, 0};
            // Its descriptor of /dev/fuse closes before the process counts as gone.
            tagliate = tagliate && ::syscall(SYS_pidfd_send_signal, processo, SIGKILL, nullptr, 0) == 0 &&
                       ::poll(&fine, 1, 60000) == 1;
            ::close(processo);
        }
        return tagliate;
    }

    // The share back after Taglia: each view unmounted and mounted again.
    bool Riprendi() {
        const QStringList tagliate = std::exchange(montate_, {});
        for (const QString& v : tagliate) {
            Smonta(v);
            if (!monta(int(viste_.indexOf(v)))) return false;
        }
        return true;
    }

    ~MontaggioRete() {
        for (const QString& v : montate_) Smonta(v);
        if (guardiano_ >= 0) {
            // Told that the views are gone, the watchdog leaves them alone.
            const char fatto[] = "fatto\n";
            [[maybe_unused]] const ssize_t n = ::write(guardiano_, fatto, sizeof fatto - 1);
            ::close(guardiano_);
        }
    }

    MontaggioRete(const MontaggioRete&) = delete;
    MontaggioRete& operator=(const MontaggioRete&) = delete;

    bool Montato() const { return montato_; }
    QString Motivo() const { return motivo_; }
    // The mount of the folder; with two views, `vista` 1 is the second machine's.
    QString Rete(int vista = 0) const { return viste_.value(vista); }
    QString Disco() const { return disco_; }

    // Unmounts `punto`, lazily when it is busy (a file still open there).
    static void Smonta(const QString& punto) {
        const auto esegui = [](const QString& programma, const QStringList& argomenti) {
            QProcess p;
            p.setStandardOutputFile(QProcess::nullDevice());
            p.setStandardErrorFile(QProcess::nullDevice());
            p.start(programma, argomenti);
            return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        };
        if (esegui(QStringLiteral("fusermount"), {QStringLiteral("-u"), punto})) return;
        if (esegui(QStringLiteral("fusermount"), {QStringLiteral("-u"), QStringLiteral("-z"), punto})) return;
        esegui(QStringLiteral("umount"), {QStringLiteral("-l"), punto});
    }

private:
    static constexpr const char* kServerSftp = "/usr/lib/openssh/sftp-server";

    // Mounts the view `i`; false, with the reason in motivo_, when it fails.
    bool monta(int i) {
        const QString& v = viste_.at(i);
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(eseguibile_, argomenti_.at(i));
        // Both tools return once the mount stands (they then go on in the background).
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            motivo_ = QStringLiteral("%1 non ha montato %2: %3")
                          .arg(QFileInfo(eseguibile_).fileName(), v, QString::fromLocal8Bit(p.readAll()).trimmed());
            if (p.state() != QProcess::NotRunning) p.kill();
            return false;
        }
        montate_ << v;
        return true;
    }

    // The process serving the mount `vista`: the mounting tool whose command
    // line ends with it. 0 when none.
    static pid_t servitoreDi(const QString& vista) {
        const QByteArray cercato = QFile::encodeName(vista);
        const QStringList voci = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& voce : voci) {
            bool numero = false;
            const pid_t pid = pid_t(voce.toInt(&numero));
            if (!numero) continue;
            QFile comando(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (!comando.open(QIODevice::ReadOnly)) continue;
            const QList<QByteArray> parole = comando.readAll().split('\0');
            if (parole.size() < 3) continue;
            const QByteArray programma = parole.first().mid(parole.first().lastIndexOf('/') + 1);
            // The command line ends with a NUL: its last word is empty.
            if ((programma == "bindfs" || programma == "sshfs") && parole.at(parole.size() - 2) == cercato) return pid;
        }
        return 0;
    }

    // A shell of its own session, not a child of this process (so that
    // killing this process's tree spares it), reading a pipe whose only
    // writer is this process: end of file without "fatto" means the process
    // died, and it unmounts the views.
    bool avviaGuardiano() {
        static const char kCopione[] =
            "trap '' HUP INT PIPE\n"
            "IFS= read -r fatto\n"
            "[ \"$fatto\" = fatto ] && exit 0\n"
            "for v do\n"
            "  fusermount -u \"$v\" 2>/dev/null || fusermount -u -z \"$v\" 2>/dev/null"
            " || umount -l \"$v\" 2>/dev/null\n"
            "done\n";
        std::vector<QByteArray> parole{"sh", "-c", kCopione, "guardiano-montaggio"};
        for (const QString& v : viste_) parole.push_back(QFile::encodeName(v));
        std::vector<char*> argv;
        for (QByteArray& p : parole) argv.push_back(p.data());
        argv.push_back(nullptr);
        int tubo[2];
        if (::pipe2(tubo, O_CLOEXEC) != 0) return false;
        // Only calls safe between fork and exec from here on.
        const pid_t figlio = ::fork();
        if (figlio < 0) {
            ::close(tubo[0]);
            ::close(tubo[1]);
            return false;
        }
        if (figlio == 0) {
            ::setsid();
            if (::fork() != 0) ::_exit(0);
            if (::dup2(tubo[0], STDIN_FILENO) < 0) ::_exit(1);
            const int nulla = ::open("/dev/null", O_WRONLY);
            if (nulla >= 0) {
                ::dup2(nulla, STDOUT_FILENO);
                ::dup2(nulla, STDERR_FILENO);
            }
            ::execv("/bin/sh", argv.data());
            ::_exit(1);
        }
        ::close(tubo[0]);
        int stato = 0;
        while (::waitpid(figlio, &stato, 0) < 0 && errno == EINTR) {
        }
        guardiano_ = tubo[1];
        return true;
    }

    QString disco_;
    QString eseguibile_;
    QList<QStringList> argomenti_;
    QStringList viste_;
    QStringList montate_;
    QString motivo_;
    bool montato_ = false;
    int guardiano_ = -1;
};

#define SALTA_SENZA_RETE(m) \
    if (!(m).Montato()) GTEST_SKIP() << (m).Motivo().toStdString()
