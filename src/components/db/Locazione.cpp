#include "components/db/Locazione.h"

#include "components/core/MotivoUscita.h"

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <list>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(logLocazione, "comiva.blocco")

constexpr qint64 kPredefinitaMs = 30000;
constexpr qint64 kMinimaMs = 500, kMassimaMs = 600000;
// Stamps of whole seconds (sftp) or of two (some servers' disks) may read
// up to that much older than they are.
constexpr qint64 kGranaNs = 2'000'000'000;

struct Durata {
    std::mutex mu;
    std::function<qint64()> fonte;
    qint64 letta = 0;
};
Durata& durata() {
    static auto* d = new Durata;
    return *d;
}

qint64 entroLimiti(qint64 ms) { return std::clamp(ms, kMinimaMs, kMassimaMs); }

// The entries this process holds, renewed by one thread. A child of a fork
// holds none of its parent's and has no thread: both start anew there.
struct Rinnovi {
    std::mutex mu;
    std::condition_variable cambiato;
    std::list<std::weak_ptr<Locazione>> tenute;
    bool avviato = false;
};
Rinnovi& rinnovi() {
    static Rinnovi* r = [] {
        auto* n = new Rinnovi;
        ::pthread_atfork([] { rinnovi().mu.lock(); }, [] { rinnovi().mu.unlock(); },
                         [] {
                             Rinnovi& f = rinnovi();
                             f.mu.unlock();
                             f.tenute.clear();
                             f.avviato = false;
                         });
        return n;
    }();
    return *r;
}

void giroDiRinnovi() {
    Rinnovi& r = rinnovi();
    for (;;) {
        std::vector<std::shared_ptr<Locazione>> daRinnovare;
        {
            std::unique_lock l(r.mu);
            r.cambiato.wait_for(l, std::chrono::milliseconds(DurataLocazioneMs() / 4));
            for (auto it = r.tenute.begin(); it != r.tenute.end();) {
                if (auto t = it->lock()) {
                    daRinnovare.push_back(std::move(t));
                    ++it;
                } else {
                    it = r.tenute.erase(it);
                }
            }
        }
        for (const auto& t : daRinnovare)
            if (!t->Persa()) t->Rinnova();
    }
}

qint64 nanosecondi(const struct statx_timestamp& t) { return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

}  // namespace

struct Locazione::Dati {
    std::mutex mu;  // one renewal at a time
    int voce = -1;
    int cartella = -1;
    QByteArray percorso;
    QByteArray testo;
    qint64 durata = 0;
    std::atomic<qint64> scadenza{0};  // steady milliseconds
    std::atomic<bool> persa{false};
    std::atomic<bool> lasciata{false};
};

qint64 DurataLocazioneMs() {
    Durata& d = durata();
    const std::lock_guard l(d.mu);
    if (d.letta == 0) d.letta = entroLimiti(d.fonte ? d.fonte() : kPredefinitaMs);
    return d.letta;
}

void ImpostaDurataLocazione(std::function<qint64()> millisecondi) {
    Durata& d = durata();
    const std::lock_guard l(d.mu);
    d.fonte = std::move(millisecondi);
    d.letta = 0;
}

qint64 Locazione::Adesso() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::shared_ptr<Locazione> Locazione::Tieni(int voce, int cartella, const QByteArray& percorso,
                                            const QByteArray& testo, qint64 inizio, qint64 durataMs) {
    std::shared_ptr<Locazione> l(new Locazione);
    l->d_ = std::make_unique<Dati>();
    Dati& d = *l->d_;
    d.voce = voce;
    d.cartella = ::fcntl(cartella, F_DUPFD_CLOEXEC, 0);
    d.percorso = percorso;
    d.testo = testo;
    d.durata = entroLimiti(durataMs);
    d.scadenza = inizio + d.durata * 3 / 4;
    if (d.cartella < 0) d.persa = true;
    Rinnovi& r = rinnovi();
    const std::lock_guard g(r.mu);
    r.tenute.push_back(l);
    if (!r.avviato) {
        r.avviato = true;
        std::thread(giroDiRinnovi).detach();
    }
    return l;
}

Locazione::~Locazione() {
    if (!d_) return;
    if (d_->voce >= 0) ::close(d_->voce);
    if (d_->cartella >= 0) ::close(d_->cartella);
}

bool Locazione::Persa() const { return d_->persa; }

void Locazione::Lascia() {
    // Closed before the entry is removed: a FUSE share keeps a file removed
    // while open under a hidden name, and its folder could not go.
    const std::lock_guard l(d_->mu);
    d_->lasciata = true;
    if (d_->voce >= 0) ::close(d_->voce);
    d_->voce = -1;
}

bool Locazione::Rinnova() {
    Dati& d = *d_;
    const std::lock_guard l(d.mu);
    if (d.persa) return false;
    if (d.lasciata) return true;
    const qint64 inizio = Adesso();
    // Written again whole: the share stamps it with its own time. Then
    // opened by its name, which no cache of this machine answers: a taker
    // moved it away.
    bool fatto = ::pwrite(d.voce, d.testo.constData(), size_t(d.testo.size()), 0) == d.testo.size();
    if (fatto && ::fdatasync(d.voce) != 0 && errno != EINVAL && errno != ENOSYS) fatto = false;
    int causa = fatto ? 0 : errno;
    if (fatto) {
        const int fd = ::openat(d.cartella, d.percorso.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat st {};
        fatto = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        causa = fatto ? 0 : fd < 0 ? errno : ENOENT;
        if (fd >= 0) ::close(fd);
    }
    const qint64 fine = Adesso();
    if (fatto && fine < d.scadenza) {
        d.scadenza = inizio + d.durata * 3 / 4;
        return true;
    }
    d.persa = true;
    qCWarning(logLocazione).noquote() << "locazione di" << d.percorso << "persa:"
                                      << (fatto ? QStringLiteral("rinnovata troppo tardi (%1 ms dopo la scadenza)")
                                                      .arg(fine - d.scadenza)
                                                : MotivoUscita(causa));
    return false;
}

bool Locazione::InCorso() {
    Dati& d = *d_;
    if (d.persa) return false;
    const qint64 ora = Adesso();
    if (ora < d.scadenza - d.durata / 4) return true;
    // Near its end, or past it (Rinnova then marks it lost).
    return Rinnova();
}

qint64 TempoSullaCondivisione(int fd) {
    struct statx sx {};
    if (fd < 0 || ::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_MTIME, &sx) != 0 ||
        !(sx.stx_mask & STATX_MTIME))
        return 0;
    return nanosecondi(sx.stx_mtime);
}

qint64 OraDellaCondivisione(int cartella) {
    const QByteArray nome = ".ora-" + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    const int fd = ::openat(cartella, nome.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    // Written: a share stamps a write with its own time (an sftp server
    // stamps a time set by hand with the client's).
    const qint64 ora = ::write(fd, "x", 1) == 1 ? TempoSullaCondivisione(fd) : 0;
    ::close(fd);
    ::unlinkat(cartella, nome.constData(), 0);
    return ora;
}

bool LocazioneScaduta(qint64 rinnovata, qint64 durataMs, qint64 ora) {
    if (rinnovata <= 0 || ora <= 0) return false;
    const qint64 durata = entroLimiti(std::max(durataMs, DurataLocazioneMs()));
    return ora - rinnovata >= durata * 1'000'000 + kGranaNs;
}

QString DaQuantoNonRinnovata(qint64 rinnovata, qint64 ora) {
    return QStringLiteral("non rinnovato da %1 s").arg(double(ora - rinnovata) / 1e9, 0, 'f', 1);
}
