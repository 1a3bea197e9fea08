/*
 * Opens the files the program writes or reads outside the database layer, each by its descriptor
 * first and only then checked, and turns the system's refusals into Italian reasons. Scrittura and
 * VerificaDestinazione share verifica, which refuses a held database, anything but a regular file,
 * a file with an SQLite header and one of the known databases; Lettura makes only the first two
 * checks. The known databases come from a hook set by ImpostaDatabaseConosciuti and read under a
 * mutex on every check.
 */
#include "components/db/FileUscita.h"

#include "components/db/UsoDb.h"

#include "components/core/ErroreRun.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Conosciuti {
    std::mutex mu;
    std::function<QStringList()> elenco;
};
Conosciuti& conosciuti() {
    // Allocated once and never deleted, so the hook stays usable during static destruction.
    static auto* c = new Conosciuti;
    return *c;
}

// Whether the file open on `fd` begins as every SQLite database does.
bool intestazioneDatabase(int fd) {
    static constexpr char kIntestazione[] = "SQLite format 3";  // with its closing NUL: 16 bytes
    char letti[sizeof kIntestazione] = {};
    // A file shorter than the 16 bytes, or one that cannot be read, fails the count and so is not
    // taken for a database.
    return ::pread(fd, letti, sizeof letti, 0) == static_cast<ssize_t>(sizeof letti) &&
           std::memcmp(letti, kIntestazione, sizeof letti) == 0;
}

bool databaseConosciuto(const struct stat& st) {
    std::function<QStringList()> elenco;
    {
        Conosciuti& c = conosciuti();
        const std::lock_guard l(c.mu);
        // The hook is copied under the lock and called outside it, so a slow or re-entrant list
        // never holds the mutex.
        elenco = c.elenco;
    }
    if (!elenco) return false;
    for (const QString& nome : elenco()) {
        struct stat db {};
        // Each known name is stat'ed following links and matched by device and inode; an empty
        // name, or one that cannot be stat'ed, matches nothing.
        if (!nome.isEmpty() && ::stat(QFile::encodeName(nome).constData(), &db) == 0 && db.st_dev == st.st_dev &&
            db.st_ino == st.st_ino)
            return true;
    }
    return false;
}

[[noreturn]] void rifiutaDatabase(const QString& nome, const QString& origine) {
    throw ErroreRun(75,
                    QStringLiteral("Il file \"%1\" è un database: non può essere sostituito né scritto da una stampa "
                                   "o da un file del programma. Scegliere un altro nome")
                        .arg(nome),
                    origine);
}

[[noreturn]] void rifiutaNonFile(const QString& nome, const QString& origine) {
    throw ErroreRun(75, QStringLiteral("\"%1\" non è un file ordinario: scegliere un altro nome").arg(nome), origine);
}

// The checks of the descriptor; `fd` is closed (or kept, for a database this
// process holds) before an error is raised.
void verifica(int fd, const QString& nome, const QString& origine, bool leggibile) {
    // The held-database check comes before fstat, so a held file is refused by that check and its
    // descriptor left to it.
    RifiutaDatabaseInUso(fd, nome, origine);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        rifiutaNonFile(nome, origine);
    }
    // The header is looked at only when the descriptor can read; a write-only file is still
    // refused when it is a known database.
    if ((leggibile && intestazioneDatabase(fd)) || databaseConosciuto(st)) {
        ::close(fd);
        rifiutaDatabase(nome, origine);
    }
}

}  // namespace

FileUscita::~FileUscita() {
    if (fd_ >= 0) ::close(fd_);
}

FileUscita::FileUscita(FileUscita&& altro) noexcept : fd_(altro.fd_), errore_(altro.errore_) { altro.fd_ = -1; }

FileUscita& FileUscita::operator=(FileUscita&& altro) noexcept {
    if (this != &altro) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = altro.fd_;
        errore_ = altro.errore_;
        altro.fd_ = -1;
    }
    return *this;
}

// errore_ is left as it was; only the descriptor changes hands.
int FileUscita::Cedi() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

FileUscita FileUscita::Scrittura(const QString& nome, ModoUscita modo, const QString& origine, mode_t permessi) {
    const QByteArray percorso = QFile::encodeName(nome);
    // Never blocking on a pipe someone put at the name; never through a final link.
    int base = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    // No O_TRUNC anywhere: truncation waits until the checks pass.
    if (modo == ModoUscita::Nuovo) base |= O_EXCL;
    if (modo == ModoUscita::Aggiungi) base |= O_APPEND;
    // Read too where the system allows it, to see a database's header.
    int fd = ::open(percorso.constData(), base | O_RDWR, permessi);
    bool leggibile = fd >= 0;
    // A file the user may write but not read is opened write-only, losing only the header check.
    if (fd < 0 && errno == EACCES) fd = ::open(percorso.constData(), base | O_WRONLY, permessi);
    // With O_NOFOLLOW a link at the name gives ELOOP, reported as a name already taken.
    if (fd < 0) return FileUscita(-1, errno == ELOOP ? EEXIST : errno);
    verifica(fd, nome, origine, leggibile);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Emptied only after verifica, so a refused file keeps its contents.
    if (modo == ModoUscita::Sostituisci && ::ftruncate(fd, 0) != 0) {
        const int e = errno;
        ::close(fd);
        return FileUscita(-1, e);
    }
    return FileUscita(fd, 0);
}

FileUscita FileUscita::Lettura(const QString& nome, const QString& origine) {
    // Unlike Scrittura, a final link is followed and no header or known-database check is made.
    const int fd = ::open(QFile::encodeName(nome).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return FileUscita(-1, errno);
    RifiutaDatabaseInUso(fd, nome, origine);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        rifiutaNonFile(nome, origine);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return FileUscita(fd, 0);
}

void VerificaDestinazione(const QString& nome, const QString& origine) {
    const int fd = ::open(QFile::encodeName(nome).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;  // nothing there, or a link: a rename replaces the name only
    verifica(fd, nome, origine, true);
    ::close(fd);
}

QString MotivoUscita(int errore) {
    switch (errore) {
    case ENOENT: return QStringLiteral("la cartella non esiste");
    case EACCES:
    case EPERM: return QStringLiteral("accesso negato");
    case EEXIST: return QStringLiteral("il nome è già usato da un altro file");
    case ELOOP: return QStringLiteral("il nome è un collegamento simbolico");
    case EISDIR: return QStringLiteral("il nome è quello di una cartella");
    case ENOSPC:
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
    case ENXIO:
    case ENODEV: return QStringLiteral("il dispositivo non è disponibile");
    // The system's own words, after an Italian lead, for a reason not foreseen.
    default: return QStringLiteral("errore di sistema %1 (%2)").arg(errore).arg(QString::fromLocal8Bit(std::strerror(errore)));
    }
}

bool RimuoviSeStesso(const QString& nome, int fd) {
    struct stat suo {};
    struct stat ora {};
    const QByteArray percorso = QFile::encodeName(nome);
    if (::fstat(fd, &suo) != 0) return false;
    // lstat, so a link now at the name is compared as itself and never matches the open file.
    if (::lstat(percorso.constData(), &ora) != 0) return false;
    if (ora.st_dev != suo.st_dev || ora.st_ino != suo.st_ino) {
        // A different file at the name is reported as EEXIST and left in place.
        errno = EEXIST;
        return false;
    }
    return ::unlink(percorso.constData()) == 0;
}

void ImpostaDatabaseConosciuti(std::function<QStringList()> elenco) {
    Conosciuti& c = conosciuti();
    const std::lock_guard l(c.mu);
    // Replaces any earlier hook; an empty function makes databaseConosciuto answer false.
    c.elenco = std::move(elenco);
}
