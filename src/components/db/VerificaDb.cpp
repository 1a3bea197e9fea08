#include "components/db/VerificaDb.h"

#include "components/db/AccessoFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <cerrno>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(logVerifica, "comiva.db")

}  // namespace

QString fileSegnoVerifica(const QString& file) { return file + QStringLiteral("-verifica"); }

void segnaDaVerificare(const QString& file, const QString& motivo) {
    if (file.isEmpty()) return;
    qCWarning(logVerifica).noquote() << "database" << file << "da verificare alla prossima apertura:" << motivo;
    // Written aside and renamed into place: a check that compares the mark
    // never reads one half written.
    QSaveFile segno(fileSegnoVerifica(file));
    if (segno.open(QIODevice::WriteOnly)) {
        segno.write((QDateTime::currentDateTime().toString(Qt::ISODateWithMs) +
                     QStringLiteral(" processo %1 ").arg(QCoreApplication::applicationPid()) + motivo + QLatin1Char('\n'))
                        .toUtf8());
        if (segno.commit()) return;
    }
    qCWarning(logVerifica).noquote() << "impossibile scrivere" << segno.fileName() << ":" << segno.errorString();
}

bool daVerificare(const QString& file) { return QFile::exists(fileSegnoVerifica(file)); }

namespace {

// A mark as it stands: its file (device, inode, size, time of its writing)
// and what it says. Marks are never written in place, only renamed into it,
// so the file tells one mark from another even where it says nothing or
// cannot be read by this user; null when there is no mark. `fd` is open on
// the file (O_PATH is enough); a link at the name is no mark of ours, and
// what is read is bounded: a mark is one line.
QByteArray comeStaAperto(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {};
    QByteArray segno = QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino)) + ':' +
                       QByteArray::number(qint64(st.st_size)) + ':' + QByteArray::number(qint64(st.st_mtim.tv_sec)) +
                       '.' + QByteArray::number(qint64(st.st_mtim.tv_nsec)) + '\n';
    if (!S_ISREG(st.st_mode)) return segno;
    const int lettura = ::open(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(),
                               O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (lettura < 0) return segno;
    char buffer[4096];
    const ssize_t n = ::read(lettura, buffer, sizeof buffer);
    if (n > 0) segno.append(buffer, n);
    ::close(lettura);
    return segno;
}

// The file at `nome`, not following a final link: -1 when nothing is there.
int apriSegno(const QString& nome) {
    return ::open(QFile::encodeName(nome).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

QByteArray comeSta(const QString& nome) {
    const int fd = apriSegno(nome);
    if (fd < 0) return {};
    QByteArray segno = comeStaAperto(fd);
    ::close(fd);
    return segno;
}

}  // namespace

QByteArray segnoVerifica(const QString& file) { return comeSta(fileSegnoVerifica(file)); }

void verificato(const QString& file, const QByteArray& letto) {
    if (letto.isNull()) return;
    const QString nome = fileSegnoVerifica(file);
    // Set aside first: a mark written from now on is a new file, which stays.
    // The name aside is taken, never replaced (another user may have put a
    // file of their own there); what was set aside goes only when it is the
    // mark read before the check (an empty one, or one this user cannot
    // read, alike), and only through the file itself.
    const QByteArray origine = QFile::encodeName(nome);
    QString daParte;
    for (int n = 0; n < 100; ++n) {
        daParte = nome + QStringLiteral(".%1").arg(QCoreApplication::applicationPid()) +
                  (n == 0 ? QString() : QStringLiteral("-%1").arg(n));
        if (::renameat2(AT_FDCWD, origine.constData(), AT_FDCWD, QFile::encodeName(daParte).constData(),
                        RENAME_NOREPLACE) == 0)
            break;
        if (errno != EEXIST) {
            if (errno != ENOENT) qCWarning(logVerifica).noquote() << "impossibile togliere" << nome;
            return;
        }
        daParte.clear();
    }
    if (daParte.isEmpty()) {
        qCWarning(logVerifica).noquote() << "impossibile togliere" << nome;
        return;
    }
    const int fd = apriSegno(daParte);
    if (fd < 0) return;
    if (comeStaAperto(fd) == letto) {
        if (!RimuoviSeStesso(daParte, fd)) qCWarning(logVerifica).noquote() << "impossibile togliere" << daParte;
        ::close(fd);
        return;
    }
    // Written meanwhile: it goes back, unless a newer mark took its place.
    if (::renameat2(AT_FDCWD, QFile::encodeName(daParte).constData(), AT_FDCWD, origine.constData(),
                    RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) RimuoviSeStesso(daParte, fd);
        else qCWarning(logVerifica).noquote() << "impossibile rimettere" << nome << "; il segno resta in" << daParte;
    }
    ::close(fd);
}

void togliSegnoVerifica(const QString& file) {
    if (QFile::exists(fileSegnoVerifica(file)) && !QFile::remove(fileSegnoVerifica(file)))
        qCWarning(logVerifica).noquote() << "impossibile togliere" << fileSegnoVerifica(file);
}

void notaErroreMotore(const QString& file, int codiceEsteso, const QString& messaggio) {
    switch (codiceEsteso & 0xFF) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_IOERR:
        segnaDaVerificare(file, QStringLiteral("errore %1: %2").arg(codiceEsteso).arg(messaggio));
        break;
    default:
        break;
    }
}
