#include "components/db/VerificaDb.h"

#include "components/db/AccessoFile.h"
#include "components/db/Fd.h"
#include "components/db/GenereFileSystem.h"

#include "components/core/ErroreRun.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>
#include <cerrno>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(logVerifica, "comiva.db")

const QString kOrigine = QStringLiteral("VerificaDb");

// The mark's name walked once: every step of a caller acts on this place and
// on names beside it (Accanto), never on the name walked again. A link of
// another user on the way is a place not reached (ELOOP).
CartellaTenuta postoSegno(const QString& file) {
    try {
        return Raggiungi(fileSegnoVerifica(file), kOrigine);
    } catch (const ErroreRun&) {
        return CartellaTenuta::Fermata(ELOOP);
    }
}

// A name beside the mark's, in its held folder.
CartellaTenuta accanto(const CartellaTenuta& segno, const QString& coda) {
    return segno.Accanto(segno.Ultimo() + QFile::encodeName(coda));
}

}  // namespace

QString fileSegnoVerifica(const QString& file) { return file + QStringLiteral("-verifica"); }

void segnaDaVerificare(const QString& file, const QString& motivo) {
    if (file.isEmpty()) return;
    qCWarning(logVerifica).noquote() << "database" << file << "da verificare alla prossima apertura:" << motivo;
    // Written whole under a name made now (or none until whole, where the
    // folder allows), then put at the mark's name: a check that compares the
    // mark never reads one half written, and what another user put at either
    // name (a link to a file of this user's) is replaced as a name, never
    // written through.
    const QString finale = fileSegnoVerifica(file);
    const QByteArray testo =
        (QDateTime::currentDateTime().toString(Qt::ISODateWithMs) +
         QStringLiteral(" processo %1 ").arg(QCoreApplication::applicationPid()) + motivo + QLatin1Char('\n'))
            .toUtf8();
    AccessoFile segno;
    CartellaTenuta posto;
    CartellaTenuta provvisorio;
    int perche = 0;
    try {
        posto = Raggiungi(finale, kOrigine);
        for (int n = 0; n < 100 && !segno.Aperto(); ++n) {
            provvisorio = accanto(posto, QStringLiteral(".%1-nuovo-%2").arg(QCoreApplication::applicationPid()).arg(n));
            segno = AccessoFile::Scrittura(provvisorio, ModoScrittura::NuovoInvisibile, kOrigine);
            perche = segno.Errore();
            if (!segno.Aperto() && perche != EEXIST) break;
        }
        if (segno.Aperto()) {
            perche = ScriviTutto(segno.Descrittore(), testo)
                         ? PonInFinale(segno.Descrittore(), provvisorio, posto, kOrigine)
                         : errno;
            if (perche == 0) return;
        }
        qCWarning(logVerifica).noquote() << "impossibile scrivere" << finale << ":" << MotivoUscita(perche);
    } catch (const ErroreRun& e) {
        qCWarning(logVerifica).noquote() << "impossibile scrivere" << finale << ":" << e.descrizione();
    }
    // The draft goes only while its name is still the file written here.
    if (segno.Aperto()) RimuoviSeStesso(provvisorio, segno.Descrittore());
}

bool daVerificare(const QString& file) {
    // Reached as the door reaches it: a held name in its folder held.
    const int fd = DescrittoreDiNome(postoSegno(file));
    if (fd < 0) return false;
    ::close(fd);  // opened without access: no lock goes with it
    return true;
}

namespace {

// A mark as it stands: its file (device, inode, size, time of its writing)
// and what it says. Marks are never written in place, only renamed into it,
// so the file tells one mark from another even where it says nothing or
// cannot be read by this user; null when there is no mark. `fd` is open on
// the file without access (DescrittoreDiNome): a link at the name is told by
// its own identity and never followed, and what is read is bounded, a mark
// being one line, and read through the door, which never closes a database
// this process holds. The content is read at the name the file has now,
// `posto`, and only while the name holds that very file.
QByteArray comeStaAperto(int fd, const CartellaTenuta& posto) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {};
    QByteArray segno = QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino)) + ':' +
                       QByteArray::number(qint64(st.st_size)) + ':' + QByteArray::number(qint64(st.st_mtim.tv_sec)) +
                       '.' + QByteArray::number(qint64(st.st_mtim.tv_nsec)) + '\n';
    if (!S_ISREG(st.st_mode)) return segno;
    try {
        const AccessoFile lettura = AccessoFile::Lettura(posto, kOrigine);
        struct stat letto {};
        if (!lettura.Aperto() || ::fstat(lettura.Descrittore(), &letto) != 0 || letto.st_dev != st.st_dev ||
            letto.st_ino != st.st_ino)
            return segno;
        char buffer[4096];
        const ssize_t n = ::pread(lettura.Descrittore(), buffer, sizeof buffer, 0);
        if (n > 0) segno.append(buffer, n);
    } catch (const ErroreRun&) {
        // A database of this process at the mark's name: told by its identity alone.
    }
    return segno;
}

// Whether the mark aside is the one read before the check. A FUSE file
// system may number a file anew under its new name (sshfs): there the inode
// is left out, and the device, size, time of writing to the nanosecond and
// the text (time to the millisecond and process) tell the mark.
bool stessoSegno(const QByteArray& ora, const QByteArray& letto, int fd) {
    if (ora == letto) return true;
    if (GenereDi(fd) != GenereFs::Fuse) return false;
    const auto senzaInode = [](const QByteArray& s) {
        QList<QByteArray> parti = s.split(':');
        if (parti.size() < 3) return s;
        parti.removeAt(1);
        return parti.join(':');
    };
    return senzaInode(ora) == senzaInode(letto);
}

QByteArray comeSta(const CartellaTenuta& posto) {
    const int fd = DescrittoreDiNome(posto);
    if (fd < 0) return {};
    QByteArray segno = comeStaAperto(fd, posto);
    ::close(fd);  // opened without access: no lock goes with it
    return segno;
}

}  // namespace

QByteArray segnoVerifica(const QString& file) { return comeSta(postoSegno(file)); }

void verificato(const QString& file, const QByteArray& letto) {
    if (letto.isNull()) return;
    const QString nome = fileSegnoVerifica(file);
    const CartellaTenuta posto = postoSegno(file);
    // Set aside first: a mark written from now on is a new file, which stays.
    // The name aside is taken, never replaced (another user may have put a
    // file of their own there); what was set aside goes only when it is the
    // mark read before the check (an empty one, or one this user cannot
    // read, alike), and only through the file itself.
    int fd = DescrittoreDiNome(posto);
    if (fd < 0) {
        if (errno != ENOENT) qCWarning(logVerifica).noquote() << "impossibile togliere" << nome << ":" << MotivoUscita(errno);
        return;
    }
    CartellaTenuta daParte;
    bool messoDaParte = false;
    for (int n = 0; n < 100 && !messoDaParte; ++n) {
        daParte = accanto(posto, QStringLiteral(".%1").arg(QCoreApplication::applicationPid()) +
                                     (n == 0 ? QString() : QStringLiteral("-%1").arg(n)));
        const int r = SpostaSeStesso(fd, posto, daParte);
        messoDaParte = r == 0;
        if (messoDaParte) break;
        // ESTALE: a mark written since stands at the name, and stays.
        if (r != EEXIST) {
            if (r != ENOENT && r != ESTALE)
                qCWarning(logVerifica).noquote() << "impossibile togliere" << nome << ":" << MotivoUscita(r);
            ::close(fd);
            return;
        }
    }
    if (!messoDaParte) {
        qCWarning(logVerifica).noquote() << "impossibile togliere" << nome;
        ::close(fd);
        return;
    }
    PassoProva("segno-messo-da-parte", nome);
    // Judged, removed or put back as what stands at the name aside now: a
    // file system that numbers names (sshfs) leaves the old descriptor
    // without its file once the name it was opened by is gone.
    ::close(fd);
    fd = DescrittoreDiNome(daParte);
    if (fd < 0) {
        qCWarning(logVerifica).noquote() << "impossibile togliere" << daParte.Mostrato() << ":" << MotivoUscita(errno);
        return;
    }
    if (stessoSegno(comeStaAperto(fd, daParte), letto, fd)) {
        if (!RimuoviSeStesso(daParte, fd))
            qCWarning(logVerifica).noquote() << "impossibile togliere" << daParte.Mostrato();
        ::close(fd);
        return;
    }
    // Written meanwhile: it goes back, unless a newer mark took its place.
    if (const int r = SpostaSeStesso(fd, daParte, posto); r != 0) {
        if (r == EEXIST) RimuoviSeStesso(daParte, fd);
        else
            qCWarning(logVerifica).noquote() << "impossibile rimettere" << nome << "; il segno resta in"
                                             << daParte.Mostrato();
    }
    ::close(fd);
}

void togliSegnoVerifica(const QString& file) {
    const QString nome = fileSegnoVerifica(file);
    const CartellaTenuta posto = postoSegno(file);
    const int fd = DescrittoreDiNome(posto);
    if (fd < 0) {
        if (errno != ENOENT) qCWarning(logVerifica).noquote() << "impossibile togliere" << nome << ":" << MotivoUscita(errno);
        return;
    }
    if (!RimuoviSeStesso(posto, fd) && errno != ENOENT)
        qCWarning(logVerifica).noquote() << "impossibile togliere" << nome << ":" << MotivoUscita(errno);
    ::close(fd);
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
