#pragma once
// The databases a file the program writes must never become: one this
// process holds in write-ahead-log mode (with its "-wal" and "-shm"), and
// another company's, not held (another terminal may be working in it); the
// names that lead to them (links, second names, this process's descriptor
// paths); and the proof that every one is byte for byte as it was.
#include "support/DbInUso.h"
#include "support/Fixture.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

class BersagliDb {
public:
    // In `cartella`: the held database in "dati/", the other company's
    // "altre/ditta02.db".
    explicit BersagliDb(const QString& cartella)
        : inUso_((QDir().mkpath(QDir(cartella).filePath("dati")), QDir(cartella).filePath("dati"))),
          altra_(QDir(cartella).filePath("altre/ditta02.db")) {
        QDir().mkpath(QDir(cartella).filePath("altre"));
        FixtureDb::CreaDatabase(altra_, QStringLiteral("azienda.sql"));
        for (const char* compagno : {"-wal", "-shm"}) {
            // Paths through this process's descriptor table: a descriptor
            // that drops no lock when it is closed.
            const int fd = ::open(QFile::encodeName(inUso_.File() + compagno).constData(), O_PATH | O_CLOEXEC);
            percorsiFd_.push_back(fd);
            proc_[compagno] = QStringLiteral("/proc/self/fd/%1").arg(fd);
        }
        impronte_ = Impronte();
    }
    ~BersagliDb() {
        for (const int fd : percorsiFd_) ::close(fd);
    }

    QString Tenuto(const char* compagno = "") const { return inUso_.File() + compagno; }
    const QString& Altra() const { return altra_; }
    // "/proc/self/fd/<n>" of the held database's "-wal" or "-shm".
    QString Proc(const char* compagno) const { return proc_.value(compagno); }

    // "" when every database file is as it was made, else which changed.
    QString Cambiati() const {
        QString cambiati;
        const auto ora = Impronte();
        for (auto it = impronte_.cbegin(); it != impronte_.cend(); ++it)
            if (ora.value(it.key()) != it.value()) cambiati += it.key() + QLatin1Char(' ');
        return cambiati;
    }
    // The held database keeps its log, its rows and its locks (see DbInUso).
    QString TenutoIntegro() { return inUso_.AltroProcessoScrive(); }

private:
    // Read by another program: a descriptor of the held files opened and
    // closed in this process would drop SQLite's locks on them.
    QMap<QString, QByteArray> Impronte() const {
        QMap<QString, QByteArray> m;
        const QStringList file{Tenuto(), Tenuto("-wal"), Tenuto("-shm"), altra_};
        QProcess p;
        p.start(QStringLiteral("sha256sum"), file);
        p.waitForFinished(-1);
        const QList<QByteArray> righe = p.readAllStandardOutput().split('\n');
        for (const QString& f : file) m[f] = QByteArray("assente");
        for (const QByteArray& r : righe)
            if (const qsizetype blank = r.indexOf(' '); blank > 0) m[QFile::decodeName(r.mid(blank + 2))] = r.left(blank);
        return m;
    }

    DbInUso inUso_;
    QString altra_;
    std::vector<int> percorsiFd_;
    QMap<QString, QString> proc_;
    QMap<QString, QByteArray> impronte_;
};
