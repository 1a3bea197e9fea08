#pragma once
// A network-style mount for the tests of what the program writes on an
// office's share: a bindfs (FUSE) view of a local folder, on which
// renameat2's RENAME_NOREPLACE and RENAME_EXCHANGE fail with EINVAL as on
// NFS, CIFS and sshfs, while plain rename, link and locks work.
//
// <cartella>/disco is the folder beneath, <cartella>/rete the mount over it.
// The mount is always undone when the object goes. Where it cannot be made
// (no bindfs, no /dev/fuse, no right to mount) Montato() is false and
// Motivo() says why: the test is skipped with that reason, never passed.
// Files are made as the user doing the work (--create-as-user), and the
// kernel judges rights by the files' modes (default_permissions), so the
// tests acting as another user (AltroUtente) see a share's rules.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

class MontaggioRete {
public:
    explicit MontaggioRete(const QString& cartella)
        : disco_(cartella + QStringLiteral("/disco")), rete_(cartella + QStringLiteral("/rete")) {
        const QString bindfs = QStandardPaths::findExecutable(QStringLiteral("bindfs"));
        if (bindfs.isEmpty()) {
            motivo_ = QStringLiteral("bindfs non è installato (scripts/setup lo installa)");
            return;
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            motivo_ = QStringLiteral("/dev/fuse non è disponibile a questo utente");
            return;
        }
        if (!QDir().mkpath(disco_) || !QDir().mkpath(rete_)) {
            motivo_ = QStringLiteral("impossibile creare le cartelle del montaggio in %1").arg(cartella);
            return;
        }
        // Anyone may work in the folder beneath: the tests set the modes
        // that an office would, inside it.
        ::chmod(QFile::encodeName(disco_).constData(), 0777);
        QStringList argomenti{QStringLiteral("--create-as-user"), disco_, rete_};
        if (::geteuid() == 0) argomenti.prepend(QStringLiteral("allow_other,default_permissions"));
        else argomenti.prepend(QStringLiteral("default_permissions"));
        argomenti.prepend(QStringLiteral("-o"));
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(bindfs, argomenti);
        // bindfs returns once the mount stands (it then goes on in the background).
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            motivo_ = QStringLiteral("bindfs non ha montato %1: %2")
                          .arg(rete_, QString::fromLocal8Bit(p.readAll()).trimmed());
            if (p.state() != QProcess::NotRunning) p.kill();
            return;
        }
        montato_ = true;
    }

    ~MontaggioRete() {
        if (!montato_) return;
        if (QProcess::execute(QStringLiteral("fusermount"), {QStringLiteral("-u"), rete_}) != 0)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), rete_});
    }

    MontaggioRete(const MontaggioRete&) = delete;
    MontaggioRete& operator=(const MontaggioRete&) = delete;

    bool Montato() const { return montato_; }
    QString Motivo() const { return motivo_; }
    QString Rete() const { return rete_; }
    QString Disco() const { return disco_; }

private:
    QString disco_;
    QString rete_;
    QString motivo_;
    bool montato_ = false;
};

#define SALTA_SENZA_RETE(m) \
    if (!(m).Montato()) GTEST_SKIP() << (m).Motivo().toStdString()
