#include "components/ini/BloccoFile.h"

#include "components/core/UtentiSistema.h"
#include "components/db/AccessoFile.h"
#include "components/db/Fd.h"

#include <QDateTime>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex muOrologio;
std::function<qint64()>& orologio() {
    static auto* o = new std::function<qint64()>;
    return *o;
}

qint64 ora() {
    {
        const std::lock_guard l(muOrologio);
        if (orologio()) return orologio()();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool attendi(int fd, const ScadenzaTurno& scadenza, const QString& nome) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || scadenza.Scaduta()) return false;
        PassoProva("attesa-turno", nome);
        QThread::msleep(5);
    }
}

// The token on the first line, then the holder as the terminals' lock
// names one.
QByteArray testoDi(const TitolareBlocco& t) {
    return t.gettone + '\n' + t.Testo();
}

// The holder the lock file open on `fd` names; none when it names nobody
// (made by an older program, or being written).
TitolareBlocco titolareDi(int fd) {
    char testo[1024];
    const ssize_t n = ::pread(fd, testo, sizeof testo, 0);
    const QByteArray tutto(testo, n > 0 ? int(n) : 0);
    const qsizetype a = tutto.indexOf('\n');
    if (a <= 0) return {};
    const TitolareBlocco t = TitolareBlocco::DaTesto(tutto.mid(a + 1), tutto.left(a));
    return t.dalle.isValid() ? t : TitolareBlocco{};
}

// False, errno set, when the holder could not be written whole.
bool scriviTitolare(int fd) { return ScriviTutto(fd, testoDi(TitolareBlocco::Questo())); }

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
int prendiSu(int fd, const CartellaTenuta& posto, const ScadenzaTurno& scadenza) {
    if (!unSoloNome(fd)) return EMLINK;
    Nome n = nomeDi(posto, fd);
    if (n != Nome::Suo) return n == Nome::Collegamento ? ELOOP : ESTALE;
    if (!attendi(fd, scadenza, posto.Mostrato())) return errno;
    if (!unSoloNome(fd)) return EMLINK;
    n = nomeDi(posto, fd);
    return n == Nome::Suo ? 0 : n == Nome::Collegamento ? ELOOP : ESTALE;
}

}  // namespace

bool AttendiTurno(int fd, const ScadenzaTurno& scadenza, const QString& nome, bool& preso) {
    // Past the 4 MB a settings file can hold.
    constexpr off_t kOltreLaFine = off_t(1) << 40;
    preso = false;
    for (;;) {
        struct flock l {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        l.l_start = kOltreLaFine;
        l.l_len = 1;
        if (::fcntl(fd, F_OFD_SETLK, &l) == 0) {
            preso = true;
            return true;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EACCES) return false;
        PassoProva("turno-conteso", nome);
        // Only a write lock stands in the way of a read lock: none there,
        // and what keeps the write lock out is readers'. Nothing there at
        // all is a writer that gave its turn back between the two calls:
        // the lock is tried again, never gone without.
        struct flock chi {};
        chi.l_type = F_WRLCK;
        chi.l_whence = SEEK_SET;
        chi.l_start = kOltreLaFine;
        chi.l_len = 1;
        // A write lock there excludes every other lock of that byte: a read
        // lock found is one of readers' alone.
        if (::fcntl(fd, F_OFD_GETLK, &chi) == 0) {
            if (chi.l_type == F_UNLCK) continue;
            if (chi.l_type == F_RDLCK) return true;
        }
        if (scadenza.Scaduta()) {
            errno = EWOULDBLOCK;
            return false;
        }
        PassoProva("attesa-turno", nome);
        QThread::msleep(5);
    }
}

void ImpostaOrologioTurno(std::function<qint64()> nuovo) {
    const std::lock_guard l(muOrologio);
    orologio() = std::move(nuovo);
}

ScadenzaTurno::ScadenzaTurno(int attesaMs) : fine_(ora() + attesaMs) {}
bool ScadenzaTurno::Scaduta() const { return ora() >= fine_; }
int ScadenzaTurno::Restante() const { return int(qMax<qint64>(0, fine_ - ora())); }

BloccoFile BloccoFile::Prendi(const CartellaTenuta& posto, int attesaMs, const QString& origine, mode_t permessi, gid_t gruppo,
                              const std::function<bool(int fd)>& conta) {
    const bool soloSeGruppo = gruppo != static_cast<gid_t>(-1) && (permessi & 070) != 0;
    BloccoFile b;
    b.posto_ = posto.Accanto(posto.Ultimo());
    const ScadenzaTurno scadenza(attesaMs);
    for (;;) {
        // Made without the group's bits where they are meant for one group
        // only: the group a new file gets (the folder's, or the process's)
        // is known once it is made.
        AccessoFile f =
            AccessoFile::Scrittura(posto, ModoScrittura::Nuovo, origine, soloSeGruppo ? permessi & ~mode_t(070) : permessi);
        const bool fatto = f.Aperto();
        // Named before the lock is taken: whoever finds it held can tell whose.
        // One that cannot be named whole (a full disk) would name a holder
        // half written: it goes, and the lock on the settings file itself
        // gives the turn.
        if (fatto && !scriviTitolare(f.Descrittore())) {
            b.errore_ = errno;
            RimuoviSeStesso(posto, f.Descrittore());
            return b;
        }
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
                if (scadenza.Scaduta()) return b;
                continue;  // given back and removed meanwhile
            }
        }
        const int fd = f.Descrittore();
        if (!fatto && conta && !conta(fd)) {
            b.errore_ = EPERM;
            return b;
        }
        const int esito = prendiSu(fd, posto, scadenza);
        if (esito == 0 && !fatto) {
            // Left by a process of this machine that died in its turn (its
            // lock went with it): removed, and made anew as this one's.
            const TitolareBlocco t = titolareDi(fd);
            if (t.Valido() && t.DiQuestaMacchina() && !t.Vivo()) {
                if (RimuoviSeStesso(posto, fd)) continue;
            }
        }
        if (esito == 0) {
            b.fd_ = f.Cedi();
            b.fatto_ = fatto;
            b.errore_ = 0;
            return b;
        }
        if (fatto) RimuoviSeStesso(posto, fd);
        if (esito != ESTALE || scadenza.Scaduta()) {
            b.errore_ = esito == ESTALE ? EWOULDBLOCK : esito;
            if (b.errore_ == EWOULDBLOCK) b.titolare_ = titolareDi(fd);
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
      cartellaChiusa_(altro.cartellaChiusa_),
      titolare_(std::move(altro.titolare_)) {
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
        titolare_ = std::move(altro.titolare_);
        altro.fd_ = -1;
    }
    return *this;
}
