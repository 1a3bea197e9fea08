#include "components/ini/BloccoFile.h"

#include "components/db/AccessoFile.h"

#include <QDeadlineTimer>
#include <QThread>

#include <cerrno>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool attendi(int fd, const QDeadlineTimer& scadenza, const QString& nome) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || scadenza.hasExpired()) return false;
        PassoProva("attesa-turno", nome);
        QThread::msleep(5);
    }
}

enum class Nome { Suo, Cambiato, Collegamento };

// Whether the name held at `posto`, not following a link, still designates
// the file open on `fd`.
Nome nomeDi(const CartellaTenuta& posto, int fd) {
    if (AlSuoNome(posto, fd)) return Nome::Suo;
    struct stat ora {};
    return posto.Stat(ora) == 0 && S_ISLNK(ora.st_mode) ? Nome::Collegamento : Nome::Cambiato;
}

// No second name (a file removed meanwhile has none at all).
bool unSoloNome(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_nlink <= 1;
}

// The lock taken on `fd`, opened at `posto`: 0, or ESTALE when the name no
// longer designates that file (the turn starts again at the name), or why
// it was not taken. Checked on the descriptor before the lock and again
// after it, since the name may change while the turn is awaited.
int prendiSu(int fd, const CartellaTenuta& posto, const QDeadlineTimer& scadenza) {
    if (!unSoloNome(fd)) return EMLINK;
    Nome n = nomeDi(posto, fd);
    if (n != Nome::Suo) return n == Nome::Collegamento ? ELOOP : ESTALE;
    if (!attendi(fd, scadenza, posto.Mostrato())) return errno;
    if (!unSoloNome(fd)) return EMLINK;
    n = nomeDi(posto, fd);
    return n == Nome::Suo ? 0 : n == Nome::Collegamento ? ELOOP : ESTALE;
}

}  // namespace

bool AttendiTurno(int fd, int attesaMs, const QString& nome) { return attendi(fd, QDeadlineTimer(attesaMs), nome); }

BloccoFile BloccoFile::Prendi(const CartellaTenuta& posto, int attesaMs, const QString& origine, mode_t permessi, gid_t gruppo,
                              const std::function<bool(int fd)>& conta) {
    const bool soloSeGruppo = gruppo != static_cast<gid_t>(-1) && (permessi & 070) != 0;
    BloccoFile b;
    b.posto_ = posto.Accanto(posto.Ultimo());
    const QDeadlineTimer scadenza(attesaMs);
    for (;;) {
        // Made without the group's bits where they are meant for one group
        // only: the group a new file gets (the folder's, or the process's)
        // is known once it is made.
        AccessoFile f =
            AccessoFile::Scrittura(posto, ModoScrittura::Nuovo, origine, soloSeGruppo ? permessi & ~mode_t(070) : permessi);
        const bool fatto = f.Aperto();
        if (fatto && soloSeGruppo) {
            struct stat st {};
            if (::fstat(f.Descrittore(), &st) == 0 && st.st_gid == gruppo) ::fchmod(f.Descrittore(), permessi & 0777);
        }
        if (!fatto) {
            const int errore = f.Errore();
            if (errore != EEXIST && errore != EACCES && errore != EROFS) {
                b.errore_ = errore;
                return b;
            }
            // The lock file of another process: a descriptor for reading holds
            // the lock as well, and makes nothing at the name. A link there
            // is no lock file (ELOOP).
            f = AccessoFile::Lettura(posto, origine);
            if (!f.Aperto()) {
                b.errore_ = f.Errore();
                if (f.Errore() != ENOENT) return b;
                if (errore != EEXIST) {
                    b.errore_ = errore;
                    b.cartellaChiusa_ = true;
                    return b;
                }
                if (scadenza.hasExpired()) return b;
                continue;  // given back and removed meanwhile
            }
        }
        const int fd = f.Descrittore();
        if (!fatto && conta && !conta(fd)) {
            b.errore_ = EPERM;
            return b;
        }
        const int esito = prendiSu(fd, posto, scadenza);
        if (esito == 0) {
            b.fd_ = f.Cedi();
            b.fatto_ = fatto;
            b.errore_ = 0;
            return b;
        }
        if (fatto) RimuoviSeStesso(posto, fd);
        if (esito != ESTALE || scadenza.hasExpired()) {
            b.errore_ = esito == ESTALE ? EWOULDBLOCK : esito;
            return b;
        }
    }
}

QString BloccoFile::Motivo() const {
    switch (errore_) {
    case EWOULDBLOCK: return QStringLiteral("il file di blocco è tenuto da un altro processo");
    case EMLINK: return QStringLiteral("il file di blocco ha anche un altro nome");
    case EPERM: return QStringLiteral("il file di blocco può averlo fatto o tenuto chi non può scrivere il file");
    default: return MotivoUscita(errore_);
    }
}

void BloccoFile::Rilascia() {
    if (fd_ < 0) return;
    // Removed while still held, so that whoever opened it meanwhile finds
    // the name gone once the lock is taken, and starts again.
    if (fatto_) RimuoviSeStesso(posto_, fd_);
    ::close(fd_);
    fd_ = -1;
}

BloccoFile::~BloccoFile() { Rilascia(); }

BloccoFile::BloccoFile(BloccoFile&& altro) noexcept
    : posto_(std::move(altro.posto_)),
      fd_(altro.fd_),
      fatto_(altro.fatto_),
      errore_(altro.errore_),
      cartellaChiusa_(altro.cartellaChiusa_) {
    altro.fd_ = -1;
}

BloccoFile& BloccoFile::operator=(BloccoFile&& altro) noexcept {
    if (this != &altro) {
        Rilascia();
        posto_ = std::move(altro.posto_);
        fd_ = altro.fd_;
        fatto_ = altro.fatto_;
        errore_ = altro.errore_;
        cartellaChiusa_ = altro.cartellaChiusa_;
        altro.fd_ = -1;
    }
    return *this;
}
