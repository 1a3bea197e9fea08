#include "components/db/UsoDb.h"

#include "components/db/ScambioDb.h"

#include "components/core/ErroreRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(logUso, "comiva.db")

// The byte locked: 2^62, past the largest database SQLite can make (2^48
// bytes) and far from its own lock bytes. A server that enforces byte locks
// (a share of another system's) so never stops a read or write of the file.
constexpr off_t kByteUso = off_t(1) << 62;

// Rounds of an opening that finds another file at the name, or a new swap's
// record, each time it has locked the file.
constexpr int kGiriMassimi = 50;

struct flock unByte(short tipo, off_t byte) {
    struct flock fl {};
    fl.l_type = tipo;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    return fl;
}

bool blocca(int fd, short tipo) {
    struct flock fl = unByte(tipo, kByteUso);
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

using Chiave = std::pair<dev_t, ino_t>;

// The descriptors of this process on each file, for the close that would
// drop SQLite's locks: one let go waits until no holder is left on the file.
struct Aperti {
    int vivi = 0;
    std::vector<int> daChiudere;
    // The real path the file was held by, beside which its companions stand.
    QByteArray percorso;
};
struct Registro {
    std::mutex mu;
    std::map<Chiave, Aperti> file;
};
// Never destroyed: a holder may be let go at the program's end, after every
// static of this unit is gone (a connection kept by a static object, one
// still open when the program ends).
Registro& registro() {
    static auto* r = new Registro;
    return *r;
}

void tieni(Chiave k, const QByteArray& percorso) {
    Registro& r = registro();
    const std::lock_guard l(r.mu);
    Aperti& a = r.file[k];
    ++a.vivi;
    a.percorso = percorso;
}

void lascia(Chiave k, int fd) {
    Registro& r = registro();
    const std::lock_guard l(r.mu);
    auto it = r.file.find(k);
    it->second.daChiudere.push_back(fd);
    if (--it->second.vivi > 0) return;
    for (const int d : it->second.daChiudere) ::close(d);
    r.file.erase(it);
}

Chiave chiaveDi(int fd) {
    struct stat st {};
    ::fstat(fd, &st);
    return {st.st_dev, st.st_ino};
}

// A descriptor let go on the file at the path while another holder stayed,
// taken again instead of a new one, counted as held: so openings and closings
// while the file stays open (a range run over the current company) do not
// pile descriptors up. The recovery's lock needs one open for writing.
int riprendi(const QByteArray& percorso, bool scrittura) {
    struct stat st {};
    if (::stat(percorso.constData(), &st) != 0) return -1;
    Registro& r = registro();
    const std::lock_guard l(r.mu);
    const auto it = r.file.find({st.st_dev, st.st_ino});
    if (it == r.file.end()) return -1;
    std::vector<int>& liberi = it->second.daChiudere;
    for (auto d = liberi.begin(); d != liberi.end(); ++d) {
        if (scrittura && (::fcntl(*d, F_GETFL) & O_ACCMODE) != O_RDWR) continue;
        const int fd = *d;
        liberi.erase(d);
        ++it->second.vivi;
        return fd;
    }
    return -1;
}

// The descriptor still names the file at the path: a recovery may have put
// another file there between our open and our lock.
bool alSuoPosto(int fd, const QByteArray& percorso) {
    struct stat nome {};
    return ::stat(percorso.constData(), &nome) == 0 && chiaveDi(fd) == Chiave(nome.st_dev, nome.st_ino);
}

// The lock file of older versions beside the file: held by one of them, the
// file is in use; free, it goes (whoever made it, a user of the folder may
// remove it). One that cannot be read is nobody's lock this program can see.
bool lasciatoLibero(const QByteArray& percorso) {
    const QByteArray vecchio = percorso + "-uso";
    // Judged first on a descriptor whose close drops no lock: a pipe put at
    // the name must not block the repair, which holds the file meanwhile,
    // and a held database's second name must not be opened and closed.
    const int percorsoFd = ::open(vecchio.constData(), O_PATH | O_CLOEXEC | O_NOFOLLOW);
    if (percorsoFd < 0) return true;
    struct stat st {};
    const bool ordinario = ::fstat(percorsoFd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
                           !DatabaseInUso(st.st_dev, st.st_ino);
    const int fd = ordinario ? ::open(QByteArray("/proc/self/fd/" + QByteArray::number(percorsoFd)).constData(),
                                      O_RDONLY | O_NONBLOCK | O_CLOEXEC)
                             : -1;
    ::close(percorsoFd);
    if (fd < 0) {
        qCInfo(logUso).noquote() << "al nome del file di blocco di una versione precedente non c'è un file ordinario:"
                                 << QFile::decodeName(vecchio);
        return true;
    }
    struct flock fl = unByte(F_WRLCK, 0);
    const bool libero = ::fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type == F_UNLCK;
    ::close(fd);  // a plain file of one name, no database held: no lock of SQLite's goes with it
    if (libero && ::unlink(vecchio.constData()) != 0)
        qCInfo(logUso).noquote() << "file di blocco di una versione precedente non tolto:" << QFile::decodeName(vecchio);
    return libero;
}

}  // namespace

QString percorsoReale(const QString& file) {
    QFileInfo info(file);
    const QString vero = info.canonicalFilePath();
    if (!vero.isEmpty()) return vero;
    for (int passi = 0; passi < 40 && info.isSymLink(); ++passi) info = QFileInfo(info.symLinkTarget());
    const QString cartella = info.absoluteDir().canonicalPath();
    return cartella.isEmpty() ? info.absoluteFilePath() : cartella + QLatin1Char('/') + info.fileName();
}

UsoDb::UsoDb(UsoDb&& altro) noexcept : fd_(altro.fd_), file_(std::move(altro.file_)) { altro.fd_ = -1; }

UsoDb& UsoDb::operator=(UsoDb&& altro) noexcept {
    if (this != &altro) {
        Rilascia();
        fd_ = altro.fd_;
        file_ = std::move(altro.file_);
        altro.fd_ = -1;
    }
    return *this;
}

UsoDb UsoDb::prova(const QString& file, bool esclusivo, Esito& esito, int* causa, QString* motivo) {
    if (causa) *causa = 0;
    if (motivo) motivo->clear();
    for (int giro = 0; giro < kGiriMassimi; ++giro) {
        // Every name of the file meets the same lock; the path kept is the
        // real one, where the file's companions stand.
        const QString vero = percorsoReale(file);
        const QByteArray percorso = QFile::encodeName(vero);
        // Before the file is opened: a swap cut short may have left at the
        // name the original without its log, or no file at all.
        switch (riprendiScambio(vero, motivo)) {
        case EsitoRipresa::Nessuna: break;
        case EsitoRipresa::InCorso: esito = Esito::Occupato; return {};
        case EsitoRipresa::NonRiuscita: esito = Esito::Interrotto; return {};
        case EsitoRipresa::Rifiutata: esito = Esito::Rifiutato; return {};
        }
        // A share needs only to read the file; the recovery's lock needs the
        // file open for writing.
        int fd = riprendi(percorso, esclusivo);
        if (fd < 0) {
            // Never blocking on a pipe put at the name since it was checked;
            // anything but a regular file is no database to lock (and no
            // held database's descriptor is closed: a held file is regular).
            fd = ::open(percorso.constData(), (esclusivo ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd >= 0) {
                struct stat st {};
                if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
                    ::close(fd);
                    fd = -1;
                    errno = ENXIO;
                } else {
                    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
                }
            }
            if (fd < 0) {
                // Before anything else: the logging below may change it.
                const int e = errno;
                if (causa) *causa = e;
                qCWarning(logUso).noquote() << "impossibile aprire" << vero << "per bloccarlo:" << qt_error_string(e);
                esito = Esito::Impossibile;
                return {};
            }
            tieni(chiaveDi(fd), percorso);
        }
        const Chiave k = chiaveDi(fd);
        if (!blocca(fd, esclusivo ? F_WRLCK : F_RDLCK)) {
            const int e = errno;
            if (causa) *causa = e;
            lascia(k, fd);
            if (e != EAGAIN && e != EACCES)
                qCWarning(logUso).noquote() << "impossibile bloccare" << vero << ":" << qt_error_string(e);
            esito = e == EAGAIN || e == EACCES ? Esito::Occupato : Esito::Impossibile;
            return {};
        }
        if (!alSuoPosto(fd, percorso)) {
            // Another file stands there now: a descriptor kept for a later
            // close must hold nothing meanwhile.
            blocca(fd, F_UNLCK);
            lascia(k, fd);
            continue;
        }
        // A swap began after the record was looked for: its recovery holds
        // the record, or left it; either way the next round meets it.
        if (scambioAnnotato(vero)) {
            blocca(fd, F_UNLCK);
            lascia(k, fd);
            continue;
        }
        // Held, with no record beside it: no recovery of the file lives, and
        // the work folders this user's left (another's opening could not
        // empty them) go now.
        togliLavoriMiei(vero);
        UsoDb u(fd, vero);
        if (esclusivo && !lasciatoLibero(percorso)) {
            esito = Esito::Occupato;
            return {};
        }
        esito = Esito::Preso;
        return u;
    }
    // Something replaces the file, or writes a new swap beside it, faster
    // than the opening can take it: given up rather than tried for ever.
    esito = Esito::Occupato;
    if (motivo)
        *motivo = QStringLiteral("il file %1 è stato sostituito, o ne è stata annotata una nuova sostituzione, a "
                                 "ognuno dei %2 tentativi di aprirlo")
                      .arg(percorsoReale(file))
                      .arg(kGiriMassimi);
    return {};
}

UsoDb UsoDb::Condiviso(const QString& file, int attesaMs, Esito& esito, int* causa, QString* motivo) {
    const auto scadenza = std::chrono::steady_clock::now() + std::chrono::milliseconds(attesaMs);
    for (;;) {
        UsoDb u = prova(file, false, esito, causa, motivo);
        if (esito != Esito::Occupato || std::chrono::steady_clock::now() >= scadenza) return u;
        // The swap of a recovery takes a moment; the opening waits for it
        // as a statement waits for another's lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

UsoDb UsoDb::Esclusivo(const QString& file, Esito& esito, int* causa, QString* motivo) {
    return prova(file, true, esito, causa, motivo);
}

int UsoDb::Nomi() const {
    struct stat st {};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 ? static_cast<int>(st.st_nlink) : 0;
}

bool UsoDb::Tiene(dev_t dispositivo, ino_t inode) const {
    struct stat st {};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_dev == dispositivo && st.st_ino == inode;
}

std::pair<dev_t, ino_t> UsoDb::Identita() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return {0, 0};
    return {st.st_dev, st.st_ino};
}

void UsoDb::Rilascia() {
    if (fd_ < 0) return;
    blocca(fd_, F_UNLCK);
    lascia(chiaveDi(fd_), fd_);
    fd_ = -1;
}

namespace {

// The entry of the held file, or of the held file a companion belongs to,
// with the registry's lock held by the caller.
Aperti* heldDi(Registro& r, Chiave k) {
    for (auto& [chiave, aperti] : r.file) {
        if (chiave == k) return &aperti;
        // The companions' identities as they are now: SQLite makes and
        // removes them while the database stays open.
        for (const char* compagno : {"-wal", "-journal", "-shm"}) {
            struct stat c {};
            if (::stat((aperti.percorso + compagno).constData(), &c) == 0 && Chiave(c.st_dev, c.st_ino) == k)
                return &aperti;
        }
    }
    return nullptr;
}

}  // namespace

bool DatabaseInUso(dev_t dispositivo, ino_t inode) {
    Registro& r = registro();
    const std::lock_guard l(r.mu);
    return heldDi(r, {dispositivo, inode}) != nullptr;
}

std::vector<std::pair<dev_t, ino_t>> FileTenutiA(const QByteArray& percorso) {
    Registro& r = registro();
    const std::lock_guard l(r.mu);
    std::vector<std::pair<dev_t, ino_t>> tenuti;
    for (const auto& [chiave, aperti] : r.file)
        if (aperti.vivi > 0 && aperti.percorso == percorso) tenuti.push_back(chiave);
    return tenuti;
}
