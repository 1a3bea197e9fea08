/*
 * Turns an errno code from a refused system call into a short Italian reason for the user,
 * grouping related codes under one wording and falling back to the system's own text for any code
 * not listed.
 */
#include "components/core/MotivoUscita.h"

#include <cerrno>
#include <cstring>

QString MotivoUscita(int errore) {
    switch (errore) {
    case ENOENT: return QStringLiteral("la cartella non esiste");
    case EACCES:
    case EPERM: return QStringLiteral("accesso negato");
    case EEXIST: return QStringLiteral("il nome è già usato da un altro file");
    case ELOOP: return QStringLiteral("il nome è un collegamento simbolico");
    case EISDIR: return QStringLiteral("il nome è quello di una cartella");
    case ENOSPC:
    // A quota that is used up is reported in the same words as a full disk.
    case EDQUOT: return QStringLiteral("spazio su disco esaurito");
    case EROFS: return QStringLiteral("il disco è in sola lettura");
    case ENAMETOOLONG: return QStringLiteral("il nome è troppo lungo");
    case ENOTDIR: return QStringLiteral("una parte del percorso non è una cartella");
    case EBUSY:
    case ETXTBSY: return QStringLiteral("il file è in uso");
    case EXDEV: return QStringLiteral("il file è su un altro disco");
    case EIO: return QStringLiteral("errore di lettura o scrittura sul disco");
    case EMFILE:
    case ENFILE: return QStringLiteral("troppi file aperti");
    case EFBIG: return QStringLiteral("il file supera la dimensione consentita");
    case ESTALE: return QStringLiteral("al nome c'è ora un altro file");
    case EMLINK: return QStringLiteral("il file ha anche un altro nome");
    // Where EWOULDBLOCK has the same value as EAGAIN, as on Linux, every EAGAIN is also reported
    // as a file held by another process.
    case EWOULDBLOCK: return QStringLiteral("il file è tenuto da un altro processo");
    case ENXIO:
    case ENODEV: return QStringLiteral("il dispositivo non è disponibile");
    // The system's own words, after an Italian lead, for a reason not foreseen.
    default: return QStringLiteral("errore di sistema %1 (%2)").arg(errore).arg(QString::fromLocal8Bit(std::strerror(errore)));
    }
}
