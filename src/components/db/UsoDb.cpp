#include "components/db/UsoDb.h"

#include "components/db/AccessoFile.h"
#include "components/db/GenereFileSystem.h"
#include "components/db/RinominaSicura.h"
#include "components/db/ScambioDb.h"

#include "components/core/ErroreRun.h"
#include "components/core/MotivoUscita.h"

#include <QFile>
#include <QStringList>
#include <QLoggingCategory>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Tenuta = std::shared_ptr<const CartellaTenuta>;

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
    // The folders held by its living holders, beside which its companions
    // stand, each holder's once.
    std::vector<Tenuta> posti;
    // This process's session beside the file, on a share (SessioniDb.h):
    // one for all its holders of the file, gone with the last.
    std::shared_ptr<SessioneDb> sessione;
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

void tieni(Chiave k, const Tenuta& posto) {
    Registro& r = registro();
    const std::lock_guard l(r.mu);
    Aperti& a = r.file[k];
    ++a.vivi;
    a.posti.push_back(posto);
}

void lascia(Chiave k, int fd, const Tenuta& posto) {
    Tenuta ultimo;  // let go outside the registry's lock: its folder is closed then
    std::shared_ptr<SessioneDb> sessione;  // and the session's entry removed
    {
        Registro& r = registro();
        const std::lock_guard l(r.mu);
        auto it = r.file.find(k);
        // A file replaced under its descriptor on a share (a repair on
        // another machine) may show another identity through it now: its
        // entry is the one this holder's place was counted in.
        if (it == r.file.end())
            it = std::find_if(r.file.begin(), r.file.end(), [&](const auto& voce) {
                return std::find(voce.second.posti.begin(), voce.second.posti.end(), posto) != voce.second.posti.end();
            });
        if (it == r.file.end()) {
            ::close(fd);
            return;
        }
        it->second.daChiudere.push_back(fd);
        auto& posti = it->second.posti;
        if (const auto p = std::find(posti.begin(), posti.end(), posto); p != posti.end()) {
            ultimo = *p;
            posti.erase(p);
        }
        if (--it->second.vivi > 0) return;
        for (const int d : it->second.daChiudere) ::close(d);
        sessione = std::move(it->second.sessione);
        r.file.erase(it);
    }
}

Chiave chiaveDi(int fd) {
    struct stat st {};
    ::fstat(fd, &st);
    return {st.st_dev, st.st_ino};
}

// The token of this process's session beside the file of `k`, written at
// its first holder; empty, with the system's error in `causa`, when it
// cannot be written.
QByteArray sessioneDelProcesso(Chiave k, const CartellaTenuta& posto, int& causa) {
    Registro& r = registro();
    const std::lock_guard l(r.mu);
    const auto it = r.file.find(k);
    if (it == r.file.end()) return {};
    if (!it->second.sessione) {
        auto s = std::make_shared<SessioneDb>(SessioneDb::Apri(posto, false, &causa));
        if (!s->Aperta()) return {};
        it->second.sessione = std::move(s);
    }
    return it->second.sessione->Mia().gettone;
}

// A descriptor let go on the file at the held name while another holder
// stayed, taken again instead of a new one, counted as held: so openings and
// closings while the file stays open (a range run over the current company)
// do not pile descriptors up. The recovery's lock needs one open for writing.
int riprendi(const Tenuta& posto, bool scrittura) {
    struct stat st {};
    if (posto->Stat(st) != 0) return -1;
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
        it->second.posti.push_back(posto);
        return fd;
    }
    return -1;
}

// The descriptor still names the file at the held name: a recovery may have
// put another file there between our open and our lock.
bool alSuoPosto(int fd, const Tenuta& posto) {
    struct stat nome {};
    return posto->Stat(nome) == 0 && chiaveDi(fd) == Chiave(nome.st_dev, nome.st_ino);
}

// The lock file of older versions beside the file: held by one of them, the
// file is in use; free, it goes (whoever made it, a user of the folder may
// remove it). One that cannot be read is nobody's lock this program can see.
bool lasciatoLibero(const Tenuta& posto) {
    const QByteArray ultimo = posto->Ultimo() + "-uso";
    const QString vecchio = posto->Mostrato() + QStringLiteral("-uso");
    const int cartella = posto->Descrittore();
    int fd = -1;
    // Another file put at the name between the look and the reopening is
    // judged again; one that keeps being replaced is taken for a lock held.
    for (int giro = 0; giro < 3 && fd < 0; ++giro) {
        // Judged first on a descriptor whose close drops no lock: a pipe put
        // at the name must not block the repair, which holds the file
        // meanwhile, and a held database's second name must not be opened
        // and closed.
        const int percorsoFd = ::openat(cartella, ultimo.constData(), O_PATH | O_CLOEXEC | O_NOFOLLOW);
        if (percorsoFd < 0) return true;
        struct stat st {};
        const bool ordinario = ::fstat(percorsoFd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
                               !DatabaseInUso(st.st_dev, st.st_ino);
        ::close(percorsoFd);
        if (!ordinario) {
            qCInfo(logUso).noquote() << "al nome del file di blocco di una versione precedente non c'è un file "
                                        "ordinario:"
                                     << vecchio;
            return true;
        }
        fd = RiapriNellaCartella(cartella, ultimo.constData(), st, O_RDONLY);
        if (const int e = errno; fd < 0 && e != ESTALE) {
            // One that cannot be read is nobody's lock this program can see.
            qCInfo(logUso).noquote() << "file di blocco di una versione precedente illeggibile:" << vecchio
                                     << qt_error_string(e);
            return true;
        }
    }
    if (fd < 0) return false;
    struct flock fl = unByte(F_WRLCK, 0);
    const bool libero = ::fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type == F_UNLCK;
    ::close(fd);  // a plain file of one name, no database held: no lock of SQLite's goes with it
    if (libero && ::unlinkat(cartella, ultimo.constData(), 0) != 0)
        qCInfo(logUso).noquote() << "file di blocco di una versione precedente non tolto:" << vecchio;
    return libero;
}

}  // namespace

UsoDb::UsoDb(UsoDb&& altro) noexcept
    : fd_(altro.fd_), posto_(std::move(altro.posto_)), sessione_(std::move(altro.sessione_)) {
    altro.fd_ = -1;
}

UsoDb& UsoDb::operator=(UsoDb&& altro) noexcept {
    if (this != &altro) {
        Rilascia();
        fd_ = altro.fd_;
        posto_ = std::move(altro.posto_);
        sessione_ = std::move(altro.sessione_);
        altro.fd_ = -1;
    }
    return *this;
}

bool UsoDb::sessioniAltrui(bool esclusivo, Esito& esito, int* causa, QString* motivo, AltraSessione* altra) {
    // Where every machine sees the lock on the file, it tells all.
    if (LockVistiDaAltreMacchine(posto_->Descrittore())) return true;
    int errore = 0;
    QByteArray mia;
    if (esclusivo) {
        sessione_ = SessioneDb::Apri(*posto_, true, &errore);
        mia = sessione_.Mia().gettone;
    } else {
        mia = sessioneDelProcesso(chiaveDi(fd_), *posto_, errore);
    }
    if (mia.isEmpty()) {
        // Unseen by the other machines, the session would let a recovery
        // there swap the file under it.
        if (causa) *causa = errore;
        if (motivo)
            *motivo = QStringLiteral("la sessione non si può annotare nella cartella %1-sessioni accanto al file (%2): "
                                     "su una cartella condivisa da più terminali ogni terminale che apre il database "
                                     "vi annota la sua sessione, perché un recupero su un altro terminale non lo "
                                     "sostituisca mentre è aperto; l'utente deve poter scrivere nella cartella del "
                                     "database")
                          .arg(posto_->Mostrato(), MotivoUscita(errore));
        esito = Esito::Impossibile;
        return false;
    }
    // Each wrote its own before looking: of a recovery and an opening that
    // come at once, at least one sees the other.
    for (const AltraSessione& s : SessioneDb::Altre(*posto_, mia, !esclusivo)) {
        if (altra) *altra = s;
        if (motivo) *motivo = MessaggioSessione(posto_->Mostrato(), s);
        esito = Esito::Occupato;
        return false;
    }
    return true;
}

QString UsoDb::File() const { return posto_ ? posto_->Mostrato() : QString(); }

QString UsoDb::Interno() const { return posto_ ? posto_->Interno() : QString(); }

UsoDb UsoDb::prova(const Tenuta& posto, bool esclusivo, Esito& esito, int* causa, QString* motivo,
                   AltraSessione* altra) {
    if (causa) *causa = 0;
    if (motivo) motivo->clear();
    const QString tenuto = posto->Interno();
    for (int giro = 0; giro < kGiriMassimi; ++giro) {
        // Before the file is opened: a swap cut short may have left at the
        // name the original without its log, or no file at all.
        switch (riprendiScambio(tenuto, motivo)) {
        case EsitoRipresa::Nessuna: break;
        case EsitoRipresa::InCorso: esito = Esito::Occupato; return {};
        case EsitoRipresa::NonRiuscita: esito = Esito::Interrotto; return {};
        case EsitoRipresa::Rifiutata: esito = Esito::Rifiutato; return {};
        }
        // A share needs only to read the file; the recovery's lock needs the
        // file open for writing.
        int fd = riprendi(posto, esclusivo);
        if (fd < 0) {
            // At its name in the folder held, never through a link put
            // there since the walk, never blocking on a pipe; anything but
            // a regular file is no database to lock (and no held database's
            // descriptor is closed: a held file is regular).
            fd = ::openat(posto->Descrittore(), posto->Ultimo().constData(),
                          (esclusivo ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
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
                qCWarning(logUso).noquote() << "impossibile aprire" << posto->Mostrato()
                                            << "per bloccarlo:" << qt_error_string(e);
                esito = Esito::Impossibile;
                return {};
            }
            tieni(chiaveDi(fd), posto);
        }
        const Chiave k = chiaveDi(fd);
        if (!blocca(fd, esclusivo ? F_WRLCK : F_RDLCK)) {
            const int e = errno;
            if (causa) *causa = e;
            lascia(k, fd, posto);
            if (e != EAGAIN && e != EACCES)
                qCWarning(logUso).noquote() << "impossibile bloccare" << posto->Mostrato() << ":" << qt_error_string(e);
            esito = e == EAGAIN || e == EACCES ? Esito::Occupato : Esito::Impossibile;
            // The lock says somebody holds the file, not who; on a share the
            // sessions beside it name who may.
            if (esclusivo && esito == Esito::Occupato && motivo && !LockVistiDaAltreMacchine(posto->Descrittore())) {
                QStringList chi;
                for (const AltraSessione& s : SessioneDb::Altre(*posto, {})) chi << MessaggioSessione(posto->Mostrato(), s);
                *motivo = chi.join(QStringLiteral("; "));
            }
            return {};
        }
        if (!alSuoPosto(fd, posto)) {
            // Another file stands there now: a descriptor kept for a later
            // close must hold nothing meanwhile.
            blocca(fd, F_UNLCK);
            lascia(k, fd, posto);
            continue;
        }
        // A swap began after the record was looked for: its recovery holds
        // the record, or left it; either way the next round meets it.
        if (scambioAnnotato(tenuto)) {
            blocca(fd, F_UNLCK);
            lascia(k, fd, posto);
            continue;
        }
        // Held, with no record beside it: no recovery of the file lives, and
        // the work folders this user's left (another's opening could not
        // empty them) go now.
        togliLavoriMiei(tenuto);
        UsoDb u(fd, posto);
        if (esclusivo && !lasciatoLibero(posto)) {
            esito = Esito::Occupato;
            return {};
        }
        if (!u.sessioniAltrui(esclusivo, esito, causa, motivo, altra)) return {};
        esito = Esito::Preso;
        return u;
    }
    // Something replaces the file, or writes a new swap beside it, faster
    // than the opening can take it: given up rather than tried for ever.
    esito = Esito::Occupato;
    if (motivo)
        *motivo = QStringLiteral("il file %1 è stato sostituito, o ne è stata annotata una nuova sostituzione, a "
                                 "ognuno dei %2 tentativi di aprirlo")
                      .arg(posto->Mostrato())
                      .arg(kGiriMassimi);
    return {};
}

namespace {

// A name walked once for the lock; another user's link refused as the door
// refuses it (`motivo`), a folder that cannot be reached Impossibile.
Tenuta raggiuntoPerUso(const QString& file, UsoDb::Esito& esito, int* causa, QString* motivo) {
    int errore = 0;
    try {
        Tenuta posto = RaggiungiDatabase(file, QStringLiteral("UsoDb"), &errore);
        if (posto) return posto;
    } catch (const ErroreRun& e) {
        errore = ELOOP;
        if (motivo) *motivo = e.descrizione();
    }
    if (causa) *causa = errore;
    esito = UsoDb::Esito::Impossibile;
    return nullptr;
}

}  // namespace

UsoDb UsoDb::Condiviso(const Tenuta& posto, int attesaMs, Esito& esito, int* causa, QString* motivo) {
    const auto scadenza = std::chrono::steady_clock::now() + std::chrono::milliseconds(attesaMs);
    std::optional<AttesaMostrata> attesa;
    for (;;) {
        // A recovery's session that renews is waited for; one whose lease
        // lapsed (its machine gone) is no longer counted.
        AltraSessione altra;
        UsoDb u = prova(posto, false, esito, causa, motivo, &altra);
        if (esito != Esito::Occupato) return u;
        if (!attesa) attesa.emplace();
        // Past the first wait, a recovery of another terminal that stands
        // is waited for in the window that names it, until the user gives
        // up; anything else that keeps the file ends the wait.
        if (std::chrono::steady_clock::now() >= scadenza &&
            (!altra.chi.Valido() || !attesa->Oltre(MessaggioAttesa(MessaggioSessione(posto->Mostrato(), altra)))))
            return u;
        // The swap of a recovery takes a moment; the opening waits for it
        // as a statement waits for another's lock, on the folder it holds.
        PassoProva("attesa-uso", posto->Mostrato());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

UsoDb UsoDb::Condiviso(const QString& file, int attesaMs, Esito& esito, int* causa, QString* motivo) {
    const Tenuta posto = raggiuntoPerUso(file, esito, causa, motivo);
    return posto ? Condiviso(posto, attesaMs, esito, causa, motivo) : UsoDb();
}

UsoDb UsoDb::Esclusivo(const Tenuta& posto, Esito& esito, int* causa, QString* motivo) {
    return prova(posto, true, esito, causa, motivo);
}

UsoDb UsoDb::Esclusivo(const QString& file, Esito& esito, int* causa, QString* motivo) {
    const Tenuta posto = raggiuntoPerUso(file, esito, causa, motivo);
    return posto ? Esclusivo(posto, esito, causa, motivo) : UsoDb();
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
    lascia(chiaveDi(fd_), fd_, posto_);
    fd_ = -1;
    sessione_.Chiudi();
}

namespace {

// The entry of the held file, or of the held file a companion belongs to,
// with the registry's lock held by the caller.
Aperti* heldDi(Registro& r, Chiave k) {
    for (auto& [chiave, aperti] : r.file) {
        if (chiave == k) return &aperti;
        // The companions' identities as they are now: SQLite makes and
        // removes them while the database stays open.
        for (const Tenuta& posto : aperti.posti)
            for (const char* compagno : {"-wal", "-journal", "-shm"}) {
                struct stat c {};
                if (posto->Stat(c, compagno) == 0 && Chiave(c.st_dev, c.st_ino) == k) return &aperti;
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

bool SessioneInLocazione(dev_t dispositivo, ino_t inode) {
    std::shared_ptr<SessioneDb> sessione;
    {
        Registro& r = registro();
        const std::lock_guard l(r.mu);
        if (const auto it = r.file.find({dispositivo, inode}); it != r.file.end()) sessione = it->second.sessione;
    }
    // Asked outside the registry's lock: a renewal near the lease's end
    // goes to the share.
    return !sessione || sessione->InLocazione();
}

std::vector<std::pair<dev_t, ino_t>> FileTenutiA(const QByteArray& percorso) {
    Registro& r = registro();
    const std::lock_guard l(r.mu);
    std::vector<std::pair<dev_t, ino_t>> tenuti;
    for (const auto& [chiave, aperti] : r.file)
        if (aperti.vivi > 0 && std::any_of(aperti.posti.begin(), aperti.posti.end(), [&](const Tenuta& p) {
                return QFile::encodeName(p->Interno()) == percorso;
            }))
            tenuti.push_back(chiave);
    return tenuti;
}
