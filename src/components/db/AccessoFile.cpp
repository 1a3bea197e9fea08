#include "components/db/AccessoFile.h"

#include "components/db/RinominaSicura.h"
#include "components/db/DatabaseTenuti.h"

#include "components/core/ErroreRun.h"
#include "components/core/UtentiSistema.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/xattr.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

constexpr long kErrore = 75;

struct Conosciuti {
    std::mutex mu;
    std::function<QStringList()> elenco;
};
Conosciuti& conosciuti() {
    static auto* c = new Conosciuti;
    return *c;
}

// A descriptor closed when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(Fd&& a) noexcept : fd_(a.fd_) { a.fd_ = -1; }
    Fd& operator=(Fd&& a) noexcept {
        if (this != &a) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = a.fd_;
            a.fd_ = -1;
        }
        return *this;
    }
    int get() const { return fd_; }
    int cedi() {
        const int f = fd_;
        fd_ = -1;
        return f;
    }

private:
    int fd_;
};

bool stessoFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The folders held for databases' names walked once (CartellaTenuta), by
// number: what a held name stands for. Never destroyed: a connection may be
// let go after every static of this unit is gone.
constexpr char kPrefissoTenuto[] = "/.comiva-tenuta/";
struct Tenute {
    struct Voce {
        int cartella;
        QByteArray mostrata;  // the folder's path as walked
    };
    std::mutex mu;
    std::map<quint64, Voce> voci;
    quint64 prossimo = 1;
};
Tenute& tenute() {
    static auto* t = new Tenute;
    return *t;
}

// Whether the file open on `fd` is on FUSE, where a file system may number
// names instead of files (sshfs): there an inode tells no file apart.
bool suFuse(int fd) {
    constexpr decltype(statfs::f_type) kFuse = 0x65735546;
    struct statfs fs {};
    return ::fstatfs(fd, &fs) == 0 && fs.f_type == kFuse;
}

// A name nobody can guess beside `ultimo`, in its folder, for a file set
// aside for a moment (hidden, and short enough for any file system).
QByteArray nomeDaParte(const QByteArray& ultimo) {
    return '.' + ultimo.left(200) + '.' + QByteArray::number(QRandomGenerator::system()->generate64(), 36) + ".via";
}

// Whether the file open on `fd` carries an access list, which its mode's
// group bits do not tell whole. Where /proc cannot tell, it is taken to.
bool conListaAccessi(int fd) {
    if (fd < 0) return false;
    const QByteArray via = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::getxattr(via.constData(), "system.posix_acl_access", nullptr, 0);
    if (n >= 0) return n > 0;
    return errno != ENODATA && errno != ENOTSUP;
}

// What a walk is for: a reader goes through a link of another user only to
// what its owner may read, a writer only to where he may write.
enum class Uso { Lettura, Scrittura };

[[noreturn]] void rifiutaCollegamento(const QString& collegamento, uid_t proprietario, const QString& dove, Uso uso,
                                      const QString& origine) {
    if (dove.isEmpty())
        throw ErroreRun(kErrore,
                        QStringLiteral("\"%1\" è un collegamento creato dall'utente %2, non da questo utente né "
                                       "dall'amministratore: il programma non lo segue, e nessun file è stato letto o "
                                       "scritto attraverso di esso. Indicare il percorso vero del file")
                            .arg(collegamento, NomeUtenteSistema(proprietario)),
                        origine);
    throw ErroreRun(kErrore,
                    QStringLiteral("\"%1\" è un collegamento creato dall'utente %2, che non può %3 \"%4\", dove il "
                                   "collegamento conduce: il programma non lo segue, e nessun file è stato letto o "
                                   "scritto attraverso di esso. Indicare il percorso vero del file")
                        .arg(collegamento, NomeUtenteSistema(proprietario),
                             uso == Uso::Lettura ? QStringLiteral("leggere") : QStringLiteral("scrivere in"), dove),
                    origine);
}

[[noreturn]] void rifiutaDatabase(const QString& nome, const QString& origine) {
    throw ErroreRun(kErrore,
                    QStringLiteral("Il file \"%1\" è un database: non può essere sostituito né scritto da una stampa "
                                   "o da un file del programma. Scegliere un altro nome")
                        .arg(nome),
                    origine);
}

[[noreturn]] void rifiutaInUso(const QString& nome, const QString& origine) {
    throw ErroreRun(kErrore,
                    QStringLiteral("Il file \"%1\" è un database aperto dal programma, o un file che il database "
                                   "tiene accanto a sé: scegliere un altro nome")
                        .arg(nome),
                    origine);
}

[[noreturn]] void rifiutaCompagno(const QString& nome, const QString& base, const QString& origine) {
    throw ErroreRun(kErrore,
                    QStringLiteral("Il nome \"%1\" è quello di un file che il database \"%2\" tiene accanto a sé: "
                                   "scegliere un altro nome")
                        .arg(nome, base),
                    origine);
}

[[noreturn]] void rifiutaPiuNomi(const QString& nome, const QString& origine) {
    throw ErroreRun(kErrore,
                    QStringLiteral("Il file \"%1\" ha anche un altro nome (un collegamento fisico, come quelli che "
                                   "lasciano certe copie di sicurezza o un altro utente): scriverlo qui cambierebbe "
                                   "anche il file dell'altro nome, che potrebbe essere un database o un file che un "
                                   "database tiene accanto a sé, e non viene scritto. Scegliere un altro nome, oppure "
                                   "togliere il file (o l'altro suo nome) e ripetere")
                        .arg(nome),
                    origine);
}

[[noreturn]] void rifiutaNonFile(const QString& nome, const QString& origine) {
    throw ErroreRun(kErrore, QStringLiteral("\"%1\" non è un file ordinario: scegliere un altro nome").arg(nome), origine);
}

// The name's folder, reached one folder at a time, and the name's last part.
// A link on the way is followed when it belongs to this user or to the
// administrator. Another user's link is followed only to where its owner may
// go himself: every folder reached through it searchable by him, and at the
// end a file he may read (a reader), or a name he may write or replace (a
// writer: the file writable by him, or its folder writable and either not
// sticky or his); otherwise the walk is refused, naming the link and its
// owner, since it could lead this user's program into this user's own files.
// The owner is judged by the modes of what the walk itself opened, with the
// groups the system lists for him. With `seguiUltimo`, a final link is
// followed by the same rule.
struct Posto {
    Fd cartella;     // O_PATH descriptor of the folder holding the name
    QByteArray ultimo;  // the name's last part in it
    QByteArray visto;   // the folder as walked, links replaced by where they lead (for messages)
    int errore = 0;  // errno of a folder that could not be reached
};

// A link of another user met on a walk: what it leads to binds its owner.
struct Estraneo {
    uid_t proprietario;
    QByteArray collegamento;
};

// With `soloPropri`, another user's link is not followed at all.
Posto raggiungi(const QString& nome, const QString& origine, bool seguiUltimo, Uso uso = Uso::Scrittura,
                bool soloPropri = false) {
    Posto p;
    QByteArray resto = QFile::encodeName(nome);
    if (resto.isEmpty()) {
        p.errore = ENOENT;
        return p;
    }
    // A held name was walked already: its last part is a name in the folder
    // held, looked up nowhere else.
    if (resto.startsWith(kPrefissoTenuto)) {
        p.cartella = Fd(CartellaDiTenuto(resto, p.ultimo));
        if (p.cartella.get() < 0) p.errore = errno;
        if (p.ultimo.isEmpty()) p.ultimo = ".";
        const QString mostrato = NomeMostrato(nome);
        p.visto = QFile::encodeName(mostrato.left(mostrato.lastIndexOf(QLatin1Char('/'))));
        return p;
    }
    p.cartella = Fd(::open(resto.startsWith('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (p.cartella.get() < 0) {
        p.errore = errno;
        return p;
    }
    QList<QByteArray> parti = resto.split('/');
    QByteArray visto = resto.startsWith('/') ? QByteArray("/") : QByteArray();
    int collegamenti = 0;
    std::vector<Estraneo> estranei;
    // Each owner of a link followed must be allowed `puo` on what the walk reached.
    const auto verificaEstranei = [&](const std::function<bool(uid_t)>& puo, const QByteArray& dove) {
        for (const Estraneo& e : estranei)
            if (!puo(e.proprietario))
                rifiutaCollegamento(QFile::decodeName(e.collegamento), e.proprietario, QFile::decodeName(dove), uso,
                                    origine);
    };
    // The holding folder writable and searchable by `chi`.
    const auto scriveNellaCartella = [&](uid_t chi, struct stat* cartella) {
        struct stat c {};
        if (::fstat(p.cartella.get(), &c) != 0) return false;
        if (cartella) *cartella = c;
        return PermessoDi(chi, c, 3, conListaAccessi(p.cartella.get()));
    };
    while (!parti.isEmpty()) {
        const QByteArray parte = parti.takeFirst();
        if (parte.isEmpty() || parte == ".") {
            if (parti.isEmpty() && p.ultimo.isEmpty()) p.ultimo = ".";
            continue;
        }
        bool ultimo = true;
        for (const QByteArray& dopo : std::as_const(parti))
            if (!dopo.isEmpty() && dopo != ".") ultimo = false;
        Fd qui(::openat(p.cartella.get(), parte.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        const QByteArray questo = visto.isEmpty() || visto.endsWith('/') ? visto + parte : visto + '/' + parte;
        if (ultimo && qui.get() < 0 && errno == ENOENT) {
            // A name to be made: a writer's folder must be one the owners may write.
            if (uso == Uso::Scrittura)
                verificaEstranei([&](uid_t chi) { return scriveNellaCartella(chi, nullptr); }, visto);
            p.ultimo = parte;
            p.visto = visto;
            return p;
        }
        if (qui.get() < 0) {
            p.errore = errno;
            return p;
        }
        struct stat st {};
        if (::fstat(qui.get(), &st) != 0) {
            p.errore = errno;
            return p;
        }
        if (S_ISLNK(st.st_mode) && (!ultimo || seguiUltimo)) {
            if (st.st_uid != UtenteFile() && st.st_uid != 0 && soloPropri)
                rifiutaCollegamento(QFile::decodeName(questo), st.st_uid, QString(), uso, origine);
            if (st.st_uid != UtenteFile() && st.st_uid != 0 &&
                std::none_of(estranei.begin(), estranei.end(),
                             [&](const Estraneo& e) { return e.proprietario == st.st_uid; }))
                estranei.push_back({st.st_uid, questo});
            if (++collegamenti > 40) {
                p.errore = ELOOP;
                return p;
            }
            char meta[4096];
            const ssize_t n = ::readlinkat(qui.get(), "", meta, sizeof meta);
            if (n <= 0 || n == static_cast<ssize_t>(sizeof meta)) {
                p.errore = n < 0 ? errno : ENAMETOOLONG;
                return p;
            }
            const QByteArray destinazione(meta, static_cast<int>(n));
            if (destinazione.startsWith('/')) {
                p.cartella = Fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                visto = "/";
            }
            parti = destinazione.split('/') + parti;
            continue;
        }
        const bool acl = !estranei.empty() && conListaAccessi(qui.get());
        if (ultimo) {
            if (!estranei.empty()) {
                if (S_ISDIR(st.st_mode)) {
                    verificaEstranei([&](uid_t chi) { return PermessoDi(chi, st, 1, acl); }, questo);
                } else if (uso == Uso::Lettura) {
                    verificaEstranei([&](uid_t chi) { return PermessoDi(chi, st, 4, acl); }, questo);
                } else {
                    // A writer changes the file, or (a link at the name, or a
                    // replacement) the name: either is the owner's to change.
                    verificaEstranei(
                        [&](uid_t chi) {
                            if (!S_ISLNK(st.st_mode) && PermessoDi(chi, st, 2, acl)) return true;
                            struct stat c {};
                            if (!scriveNellaCartella(chi, &c)) return false;
                            return !(c.st_mode & S_ISVTX) || chi == c.st_uid || chi == st.st_uid;
                        },
                        questo);
                }
            }
            p.ultimo = parte;
            p.visto = visto;
            return p;
        }
        if (!S_ISDIR(st.st_mode)) {
            p.errore = ENOTDIR;
            return p;
        }
        verificaEstranei([&](uid_t chi) { return PermessoDi(chi, st, 1, acl); }, questo);
        p.cartella = std::move(qui);
        visto = questo;
    }
    if (p.ultimo.isEmpty()) p.ultimo = ".";
    return p;
}

// What an existing file opened on `fd` begins with: a database, a log, a
// rollback journal or a log's shared memory, which no output may overwrite.
bool intestazioneDatabase(int fd) {
    unsigned char t[52] = {};
    const ssize_t n = ::pread(fd, t, sizeof t, 0);
    if (n >= 16 && std::memcmp(t, "SQLite format 3", 16) == 0) return true;
    if (n >= 4 && t[0] == 0x37 && t[1] == 0x7f && t[2] == 0x06 && (t[3] == 0x82 || t[3] == 0x83)) return true;
    static constexpr unsigned char kGiornale[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    if (n >= 8 && std::memcmp(t, kGiornale, 8) == 0) return true;
    // The shared memory's header, in the machine's byte order, twice.
    std::uint32_t v1 = 0;
    std::uint32_t v2 = 0;
    if (n >= 52) {
        std::memcpy(&v1, t, 4);
        std::memcpy(&v2, t + 48, 4);
        if (v1 == 3007000 && v2 == 3007000) return true;
    }
    return false;
}

bool databaseConosciuto(const struct stat& st) {
    std::function<QStringList()> elenco;
    {
        Conosciuti& c = conosciuti();
        const std::lock_guard l(c.mu);
        elenco = c.elenco;
    }
    if (!elenco) return false;
    for (const QString& nome : elenco()) {
        struct stat db {};
        if (!nome.isEmpty() && ::stat(QFile::encodeName(nome).constData(), &db) == 0 && stessoFile(db, st)) return true;
    }
    return false;
}

// A companion's name ("<x>-wal", "-shm", "-journal") beside an existing <x>:
// SQLite would take a file there for <x>'s own.
void verificaNomeCompagno(const Posto& p, const QString& nome, const QString& origine) {
    for (const char* compagno : {"-wal", "-shm", "-journal"}) {
        if (!p.ultimo.endsWith(compagno)) continue;
        const QByteArray base = p.ultimo.chopped(static_cast<int>(std::strlen(compagno)));
        struct stat st {};
        if (!base.isEmpty() && ::fstatat(p.cartella.get(), base.constData(), &st, 0) == 0)
            rifiutaCompagno(nome, nome.chopped(static_cast<int>(std::strlen(compagno))), origine);
    }
}

// The checks made on what stands at a name, opened O_PATH (a descriptor whose
// close drops none of SQLite's locks): held database, kind. Raises; EISDIR for
// a folder, which the caller reports as a system's refusal.
int verificaOggetto(int percorso, const QString& nome, const QString& origine, struct stat& st) {
    if (::fstat(percorso, &st) != 0) return errno;
    if (S_ISLNK(st.st_mode)) return ELOOP;
    if (DatabaseInUso(st.st_dev, st.st_ino)) rifiutaInUso(nome, origine);
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) rifiutaNonFile(nome, origine);
    return 0;
}

// The checks a writer makes of the opened file; `fd` closed before raising.
void verificaContenuto(Fd& fd, const struct stat& st, bool leggibile, const QString& nome, const QString& origine) {
    if ((leggibile && intestazioneDatabase(fd.get())) || databaseConosciuto(st)) {
        fd = Fd();
        rifiutaDatabase(nome, origine);
    }
}

void bloccante(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK); }

// The file judged as `visto` at the place `p` walked to (RiapriNellaCartella).
Fd riapri(const Posto& p, const struct stat& visto, int accesso) {
    return Fd(RiapriNellaCartella(p.cartella.get(), p.ultimo.constData(), visto, accesso));
}

}  // namespace

AccessoFile::~AccessoFile() {
    if (fd_ >= 0) ::close(fd_);
}

AccessoFile::AccessoFile(AccessoFile&& altro) noexcept : fd_(altro.fd_), errore_(altro.errore_) { altro.fd_ = -1; }

AccessoFile& AccessoFile::operator=(AccessoFile&& altro) noexcept {
    if (this != &altro) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = altro.fd_;
        errore_ = altro.errore_;
        altro.fd_ = -1;
    }
    return *this;
}

int AccessoFile::Cedi() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

bool AccessoFile::Affida(QFile& file, QIODevice::OpenMode modo) {
    // A QFile that fails to open on a descriptor does not close it.
    if (fd_ < 0 || !file.open(fd_, modo, QFileDevice::AutoCloseHandle)) return false;
    fd_ = -1;
    return true;
}

AccessoFile AccessoFile::Scrittura(const QString& nome, ModoScrittura modo, const QString& origine, mode_t permessi) {
    const int aggiunta = modo == ModoScrittura::Aggiungi ? O_APPEND : 0;
    for (int giro = 0; giro < 3; ++giro) {
        Posto p = raggiungi(nome, origine, false);
        if (p.errore) return AccessoFile(-1, p.errore);
        Fd esistente(::openat(p.cartella.get(), p.ultimo.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (esistente.get() >= 0) {
            if (modo == ModoScrittura::Nuovo) return AccessoFile(-1, EEXIST);
            struct stat st {};
            // Never through a final link.
            if (const int e = verificaOggetto(esistente.get(), nome, origine, st)) return AccessoFile(-1, e);
            verificaNomeCompagno(p, nome, origine);
            // A file of several names may be a database's journal under
            // another (one whose header is still blank): writing it would
            // change the file under every name.
            if (st.st_nlink > 1) rifiutaPiuNomi(nome, origine);
            // The very file judged above, opened for writing (and reading,
            // where allowed, to see a database's header); never blocking.
            Fd fd = riapri(p, st, O_RDWR | aggiunta);
            const bool leggibile = fd.get() >= 0;
            if (!leggibile && errno == EACCES) fd = riapri(p, st, O_WRONLY | aggiunta);
            // Another file took the name since it was judged: judged again.
            if (fd.get() < 0 && errno == ESTALE) continue;
            if (fd.get() < 0) return AccessoFile(-1, errno);
            verificaContenuto(fd, st, leggibile, nome, origine);
            bloccante(fd.get());
            if (modo == ModoScrittura::Sostituisci && ::ftruncate(fd.get(), 0) != 0) return AccessoFile(-1, errno);
            return AccessoFile(fd.cedi(), 0);
        }
        if (errno != ENOENT) return AccessoFile(-1, errno == ELOOP ? EEXIST : errno);
        // Nothing at the name: a name that would be refused is not made.
        verificaNomeCompagno(p, nome, origine);
        PassoProva("prima-della-creazione", nome);
        Fd fd(::openat(p.cartella.get(), p.ultimo.constData(),
                       O_CREAT | O_EXCL | O_RDWR | aggiunta | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, permessi));
        if (fd.get() < 0) {
            // Something took the name meanwhile: judged as found, unless it
            // had to be new.
            if (errno == EEXIST && modo != ModoScrittura::Nuovo) continue;
            return AccessoFile(-1, errno);
        }
        // A database's file put beside it meanwhile makes the new name a
        // companion's: what this call made goes again.
        try {
            verificaNomeCompagno(p, nome, origine);
        } catch (const ErroreRun&) {
            struct stat mio {};
            struct stat ora {};
            if (::fstat(fd.get(), &mio) == 0 &&
                ::fstatat(p.cartella.get(), p.ultimo.constData(), &ora, AT_SYMLINK_NOFOLLOW) == 0 &&
                stessoFile(mio, ora) && ora.st_size == 0)
                ::unlinkat(p.cartella.get(), p.ultimo.constData(), 0);
            throw;
        }
        return AccessoFile(fd.cedi(), 0);
    }
    return AccessoFile(-1, EEXIST);
}

AccessoFile AccessoFile::Lettura(const QString& nome, const QString& origine) {
    Posto p = raggiungi(nome, origine, true, Uso::Lettura);
    if (p.errore) return AccessoFile(-1, p.errore);
    Fd percorso(::openat(p.cartella.get(), p.ultimo.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (percorso.get() < 0) return AccessoFile(-1, errno);
    struct stat st {};
    if (const int e = verificaOggetto(percorso.get(), nome, origine, st)) {
        if (e == EISDIR) rifiutaNonFile(nome, origine);
        return AccessoFile(-1, e);
    }
    Fd fd = riapri(p, st, O_RDONLY);
    if (fd.get() < 0) return AccessoFile(-1, errno);
    bloccante(fd.get());
    return AccessoFile(fd.cedi(), 0);
}

void VerificaCollegamenti(const QString& nome, const QString& origine) { raggiungi(nome, origine, true); }

namespace {

[[noreturn]] void rifiutaCartella(const QString& nome, const QString& origine) {
    throw ErroreRun(kErrore,
                    QStringLiteral("\"%1\" è una cartella: non può prendere il posto di un file scritto dal "
                                   "programma, e nulla è stato rinominato. Indicare il nome di un file")
                        .arg(nome),
                    origine);
}

// VerificaDestinazione on a name already reached.
void verificaDestinazione(const Posto& p, const QString& nome, const QString& origine) {
    Fd esistente(::openat(p.cartella.get(), p.ultimo.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    // A link is only a name, which a rename replaces.
    if (esistente.get() >= 0 && ::fstat(esistente.get(), &st) == 0 && !S_ISLNK(st.st_mode))
        verificaOggetto(esistente.get(), nome, origine, st);
    verificaNomeCompagno(p, nome, origine);
    if (esistente.get() < 0 || S_ISLNK(st.st_mode)) return;
    // A folder is no earlier output: where the file system can exchange two
    // names it would take the folder's place, and the folder the written one's.
    if (S_ISDIR(st.st_mode)) rifiutaCartella(nome, origine);
    Fd fd = riapri(p, st, O_RDONLY);
    // Unreadable, or another file there since: judged by what is known of it.
    verificaContenuto(fd, st, fd.get() >= 0, nome, origine);
}

}  // namespace

void VerificaDestinazione(const QString& nome, const QString& origine, bool ancheDoveConduce) {
    const Posto p = raggiungi(nome, origine, false);
    if (p.errore) return;
    verificaDestinazione(p, nome, origine);
    struct stat st {};
    if (!ancheDoveConduce || ::fstatat(p.cartella.get(), p.ultimo.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(st.st_mode))
        return;
    Posto meta;
    try {
        meta = raggiungi(nome, origine, true);
    } catch (const ErroreRun&) {
        return;  // another user's link: a rename replaces it, and where it leads is none of this program's business
    }
    if (meta.errore) return;
    const QString dove = QFile::decodeName(meta.visto.isEmpty() || meta.visto.endsWith('/')
                                               ? meta.visto + meta.ultimo
                                               : meta.visto + '/' + meta.ultimo);
    try {
        verificaDestinazione(meta, dove, origine);
    } catch (const ErroreRun& e) {
        throw ErroreRun(kErrore,
                        QStringLiteral("\"%1\" è un collegamento a un file che non può essere sostituito. ").arg(nome) +
                            e.descrizione(),
                        origine);
    }
}

int CreaCartelle(const QString& cartella, const QString& origine, mode_t permessi) {
    const QByteArray tutto = QFile::encodeName(cartella);
    // Each folder of the path in turn, from the top, through the link rule.
    for (int i = 1; i <= tutto.size(); ++i) {
        if (i < tutto.size() && tutto.at(i) != '/') continue;
        const QString parziale = QFile::decodeName(tutto.left(i));
        const Posto p = raggiungi(parziale, origine, true);
        if (p.errore) return p.errore;
        if (p.ultimo == "." || p.ultimo == "..") continue;
        if (::mkdirat(p.cartella.get(), p.ultimo.constData(), permessi) != 0 && errno != EEXIST) return errno;
    }
    const Posto p = raggiungi(cartella, origine, true);
    if (p.errore) return p.errore;
    struct stat st {};
    if (::fstatat(p.cartella.get(), p.ultimo.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

namespace {

// The name still designates the file open on `fd`, reached without following
// a final link.
bool alSuoNome(const Posto& p, int fd, struct stat* suo = nullptr) {
    struct stat mio {};
    struct stat ora {};
    if (::fstat(fd, &mio) != 0) return false;
    if (suo) *suo = mio;
    if (::fstatat(p.cartella.get(), p.ultimo.constData(), &ora, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!stessoFile(mio, ora)) {
        errno = ESTALE;
        return false;
    }
    return true;
}

[[noreturn]] void rifiutaNonScritto(const QString& provvisorio, const QString& finale, const QString& origine) {
    throw ErroreRun(kErrore,
                    QStringLiteral("Al nome \"%1\" non c'è più il file scritto dal programma (ora c'è un collegamento, "
                                   "un database o un altro file): non riceve il nome \"%2\", e il file non è stato "
                                   "scritto. Ripetere l'elaborazione.")
                        .arg(provvisorio, finale),
                    origine);
}

}  // namespace

namespace {

// raggiungi() for the verbs that answer with errno: a link of another user
// on the way is ELOOP.
Posto raggiungiSenzaErrore(const QString& nome) {
    try {
        return raggiungi(nome, QString(), false);
    } catch (const ErroreRun&) {
        Posto p;
        p.errore = ELOOP;
        return p;
    }
}

}  // namespace

namespace {
bool stessoFileSenzaInode(const Posto& p, const struct stat& mio, const struct stat& ora, int fd);
}  // namespace

bool AlSuoNome(const QString& nome, int fd) {
    const Posto p = raggiungiSenzaErrore(nome);
    if (p.errore) return false;
    if (alSuoNome(p, fd)) return true;
    // A file system that numbers names: the file may be there under another
    // number. An empty file has no bytes to tell it from another empty one
    // (a lock file made again): it is not taken for its name's.
    struct stat mio {};
    struct stat ora {};
    return errno == ESTALE && ::fstat(fd, &mio) == 0 && mio.st_size > 0 &&
           ::fstatat(p.cartella.get(), p.ultimo.constData(), &ora, AT_SYMLINK_NOFOLLOW) == 0 &&
           stessoFileSenzaInode(p, mio, ora, fd);
}

bool RimuoviSeStesso(const QString& nome, int fd, bool soloSeVuoto) {
    const Posto p = raggiungiSenzaErrore(nome);
    if (p.errore) {
        errno = p.errore;
        return false;
    }
    struct stat suo {};
    if (!alSuoNome(p, fd, &suo)) return false;
    if (soloSeVuoto && suo.st_size != 0) {
        errno = ENOTEMPTY;
        return false;
    }
    // The name is first taken aside, then what went aside is judged and
    // removed: a file put at the name between the check and the removal is
    // what went aside, and goes back to the name untouched. The aside name is
    // given as the door gives names (RinominaSicura.h): where the file system
    // has neither rename flags nor hard links, the window of its plain rename
    // stays.
    PassoProva("prima-della-rimozione", nome);
    // A file system that numbers names cannot tell the file gone aside by
    // its number: there the name is removed as checked, and the window stays.
    if (suFuse(fd))
        return ::unlinkat(p.cartella.get(), p.ultimo.constData(), 0) == 0;
    Posto aParte;
    aParte.cartella = Fd(::fcntl(p.cartella.get(), F_DUPFD_CLOEXEC, 0));
    if (aParte.cartella.get() < 0) return false;
    for (int tentativo = 0; tentativo < 8 && aParte.ultimo.isEmpty(); ++tentativo) {
        const QByteArray via = nomeDaParte(p.ultimo);
        const int e = RinominaSenzaSostituire(p.cartella.get(), p.ultimo, aParte.cartella.get(), via);
        if (e == 0) aParte.ultimo = via;
        else if (e != EEXIST) {
            errno = e;
            return false;
        }
    }
    if (aParte.ultimo.isEmpty()) return false;
    struct stat mio {};
    struct stat andato {};
    const bool visto = ::fstat(fd, &mio) == 0 &&
                       ::fstatat(aParte.cartella.get(), aParte.ultimo.constData(), &andato, AT_SYMLINK_NOFOLLOW) == 0;
    const bool stesso = visto && stessoFile(mio, andato);
    if (stesso && (!soloSeVuoto || mio.st_size == 0))
        return ::unlinkat(aParte.cartella.get(), aParte.ultimo.constData(), 0) == 0;
    RinominaSenzaSostituire(aParte.cartella.get(), aParte.ultimo, p.cartella.get(), p.ultimo);
    errno = stesso ? ENOTEMPTY : ESTALE;
    return false;
}

namespace {

using Via = ViaNome;

int nominaSenzaSostituire(const Posto& da, const Posto& a, bool collegando, Via& via) {
    return NominaSenzaSostituire(da.cartella.get(), da.ultimo.constData(), a.cartella.get(), a.ultimo.constData(),
                                 collegando, via,
                                 [&] { PassoProva("prima-della-rinomina-semplice", QFile::decodeName(a.ultimo)); });
}

// The bytes of the file `visto` at `p` are those of the file open on `fd`.
// A descriptor that cannot be read (opened only to name its file) leaves the
// judgement to the caller's attributes.
bool stessiByte(const Posto& p, const struct stat& visto, int fd) {
    const Fd letto = riapri(p, visto, O_RDONLY);
    if (letto.get() < 0) return errno == EACCES;
    char mio[65536];
    char suo[sizeof mio];
    for (off_t pos = 0;;) {
        const ssize_t n = ::pread(fd, mio, sizeof mio, pos);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno == EBADF;
        ssize_t m = 0;
        while (m < n) {
            const ssize_t r = ::pread(letto.get(), suo + m, size_t(n - m), pos + m);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
            m += r;
        }
        if (n == 0) return ::pread(letto.get(), suo, 1, pos) == 0;
        if (std::memcmp(mio, suo, size_t(n)) != 0) return false;
        pos += n;
    }
}

// Whether the file `ora` at `p` is the file open on `fd` (`mio`) on a file
// system that may number names instead of files: FUSE, where sshfs shows the
// two names of one file as two inodes of one link each. There a name whose
// inode differs is judged by its file's size, time of writing, owner and
// mode, and by its bytes where `fd` can be read: weaker than an inode (an
// exact copy would pass), never a refusal of the file just written. Any
// other file system tells by device and inode alone.
bool stessoFileSenzaInode(const Posto& p, const struct stat& mio, const struct stat& ora, int fd) {
    if (!suFuse(fd)) return false;
    // One link each (the open file none, once its own name was removed).
    if (!S_ISREG(ora.st_mode) || ora.st_dev != mio.st_dev || ora.st_nlink != 1 || mio.st_nlink > 1) return false;
    if (ora.st_size != mio.st_size || ora.st_uid != mio.st_uid || ora.st_mode != mio.st_mode ||
        ora.st_mtim.tv_sec != mio.st_mtim.tv_sec || ora.st_mtim.tv_nsec != mio.st_mtim.tv_nsec)
        return false;
    return stessiByte(p, ora, fd);
}

// Whether `a`, just given by a hard link of the name `da`, holds the file
// open on `fd`: by device and inode, or, on a file system that numbers
// names, as stessoFileSenzaInode says while `da` is still the file of `fd`
// (a file put at `da` meanwhile would show one inode under both names).
bool collegatoAlSuoNome(const Posto& a, const Posto& da, int fd) {
    struct stat mio {};
    struct stat ora {};
    struct stat provvisorio {};
    if (::fstat(fd, &mio) != 0 || ::fstatat(a.cartella.get(), a.ultimo.constData(), &ora, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (stessoFile(mio, ora)) return true;
    return ::fstatat(da.cartella.get(), da.ultimo.constData(), &provvisorio, AT_SYMLINK_NOFOLLOW) == 0 &&
           stessoFile(provvisorio, mio) && stessoFileSenzaInode(a, mio, ora, fd);
}

// The file open on `fd`, at `da`, given the name `a` without replacing what
// stands there. 0; errno; ESTALE when `a` does not then hold the file of
// `fd` (another was put at `da` meanwhile): the name given is taken back,
// and every file stays where it was.
int spostaIlFile(const Posto& da, const Posto& a, int fd) {
    Via via;
    const int e = nominaSenzaSostituire(da, a, true, via);
    // NFS may answer a link sent again after a lost reply with EEXIST: the
    // name is then the file's own.
    if (e != 0 && !(e == EEXIST && via == Via::Collegamento && collegatoAlSuoNome(a, da, fd))) return e;
    if (via == Via::Collegamento) {
        struct stat fatto {};
        const bool visto = ::fstatat(a.cartella.get(), a.ultimo.constData(), &fatto, AT_SYMLINK_NOFOLLOW) == 0;
        if (!collegatoAlSuoNome(a, da, fd)) {
            // The name the link made goes, while it is still the one made.
            struct stat ora {};
            if (visto && ::fstatat(a.cartella.get(), a.ultimo.constData(), &ora, AT_SYMLINK_NOFOLLOW) == 0 &&
                stessoFile(ora, fatto))
                ::unlinkat(a.cartella.get(), a.ultimo.constData(), 0);
            return ESTALE;
        }
        // The old name goes while it is still the file's.
        if (alSuoNome(da, fd)) ::unlinkat(da.cartella.get(), da.ultimo.constData(), 0);
        return 0;
    }
    if (!alSuoNome(a, fd)) {
        // Another file was put at `da` meanwhile and got the name: it goes back.
        nominaSenzaSostituire(a, da, false, via);
        return ESTALE;
    }
    return 0;
}

// What was put at the final name while the file was written, and came out
// of it at `dove` to be judged, may not be replaced.
[[noreturn]] void rifiutaMessoAlFinale(const Posto& dove, const QString& finale, const QString& origine) {
    struct stat st {};
    if (::fstatat(dove.cartella.get(), dove.ultimo.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        rifiutaCartella(finale, origine);
    throw ErroreRun(kErrore,
                    QStringLiteral("Al nome \"%1\" è stato messo un database mentre il file veniva scritto: il "
                                   "database resta al suo nome, e il file non è stato scritto. Scegliere un altro "
                                   "nome.")
                        .arg(finale),
                    origine);
}

// PonInFinale where the file system cannot exchange two names: what stands
// at the final name goes aside, whole, to a name nobody can guess in its
// folder, is judged there, and then goes; it comes back when it may not be
// replaced or the written file cannot take its place.
int ponAlPostoDi(const Posto& da, const Posto& a, int fd, const QString& provvisorio, const QString& finale,
                 const QString& origine) {
    Posto parte;
    parte.cartella = Fd(::fcntl(a.cartella.get(), F_DUPFD_CLOEXEC, 0));
    if (parte.cartella.get() < 0) return errno;
    parte.ultimo = nomeDaParte(a.ultimo);
    Via via;
    // A rename, never a link: whatever stands at the final name goes aside in
    // one step, and nothing put there since is removed in its place.
    if (const int e = nominaSenzaSostituire(a, parte, false, via)) {
        if (e != ENOENT) return e;
        // Gone meanwhile: the name is free.
        const int libero = spostaIlFile(da, a, fd);
        if (libero == ESTALE) rifiutaNonScritto(provvisorio, finale, origine);
        return libero;
    }
    struct stat uscito {};
    const bool visto = ::fstatat(parte.cartella.get(), parte.ultimo.constData(), &uscito, AT_SYMLINK_NOFOLLOW) == 0;
    const auto togli = [&] {
        struct stat ora {};
        if (visto && ::fstatat(parte.cartella.get(), parte.ultimo.constData(), &ora, AT_SYMLINK_NOFOLLOW) == 0 &&
            stessoFile(ora, uscito))
            ::unlinkat(parte.cartella.get(), parte.ultimo.constData(), 0);
    };
    // Back to its name; where another file took it meanwhile, the earlier
    // one, which was to be replaced, goes.
    const auto rimetti = [&] {
        Via indietro;
        if (nominaSenzaSostituire(parte, a, false, indietro) == EEXIST) togli();
    };
    PassoProva("precedente-da-parte", finale);
    try {
        verificaDestinazione(parte, finale, origine);
    } catch (const ErroreRun&) {
        rimetti();
        rifiutaMessoAlFinale(a, finale, origine);
    }
    const int e = spostaIlFile(da, a, fd);
    if (e == 0) {
        togli();
        return 0;
    }
    rimetti();
    if (e == ESTALE) rifiutaNonScritto(provvisorio, finale, origine);
    return e;
}

}  // namespace

int PonInFinale(int fd, const QString& provvisorio, const QString& finale, const QString& origine) {
    const Posto da = raggiungi(provvisorio, origine, false);
    if (da.errore) return da.errore;
    const Posto a = raggiungi(finale, origine, false);
    if (a.errore) return a.errore;
    struct stat suo {};
    if (!alSuoNome(da, fd, &suo)) {
        if (errno == ENOENT) return ENOENT;
        rifiutaNonScritto(provvisorio, finale, origine);
    }
    // A second name of the file written would keep it reachable by others.
    if (suo.st_nlink != 1) rifiutaNonScritto(provvisorio, finale, origine);
    verificaDestinazione(a, finale, origine);
    PassoProva("prima-del-nome-finale", finale);
    struct stat prima {};
    const bool occupato = ::fstatat(a.cartella.get(), a.ultimo.constData(), &prima, AT_SYMLINK_NOFOLLOW) == 0;
    if (!occupato) {
        // Nothing there: nothing may be replaced, whatever comes meanwhile.
        const int e = spostaIlFile(da, a, fd);
        // Another file was put at the provisional name meanwhile: nothing
        // counts as written.
        if (e == ESTALE) rifiutaNonScritto(provvisorio, finale, origine);
        return e;
    }
    // An earlier file at the final name: the two are exchanged, so that what
    // stands there is judged once it is out of the way, and put back if need be.
    if (::renameat2(da.cartella.get(), da.ultimo.constData(), a.cartella.get(), a.ultimo.constData(),
                    RENAME_EXCHANGE) != 0)
        return SenzaOpzioneRinomina(errno) ? ponAlPostoDi(da, a, fd, provvisorio, finale, origine) : errno;
    const auto indietro = [&] {
        ::renameat2(da.cartella.get(), da.ultimo.constData(), a.cartella.get(), a.ultimo.constData(),
                    RENAME_EXCHANGE);
    };
    if (!alSuoNome(a, fd)) {
        indietro();
        rifiutaNonScritto(provvisorio, finale, origine);
    }
    // What came out of the final name: a database put there meanwhile keeps it.
    try {
        verificaDestinazione(da, provvisorio, origine);
    } catch (const ErroreRun&) {
        indietro();
        rifiutaMessoAlFinale(a, finale, origine);
    }
    // The earlier file, now at the provisional name, goes: only while it is
    // the one exchanged.
    struct stat uscito {};
    if (::fstatat(da.cartella.get(), da.ultimo.constData(), &uscito, AT_SYMLINK_NOFOLLOW) == 0 &&
        stessoFile(uscito, prima))
        ::unlinkat(da.cartella.get(), da.ultimo.constData(), 0);
    return 0;
}

int SpostaSeStesso(int fd, const QString& da, const QString& a) {
    const Posto origine = raggiungiSenzaErrore(da);
    if (origine.errore) return origine.errore;
    const Posto destinazione = raggiungiSenzaErrore(a);
    if (destinazione.errore) return destinazione.errore;
    if (!alSuoNome(origine, fd)) return errno;
    return spostaIlFile(origine, destinazione, fd);
}

void ImpostaDatabaseConosciuti(std::function<QStringList()> elenco) {
    Conosciuti& c = conosciuti();
    const std::lock_guard l(c.mu);
    c.elenco = std::move(elenco);
}

namespace {
std::mutex muPasso;
std::function<void(const char*, const QString&)>& gancioPasso() {
    static auto* g = new std::function<void(const char*, const QString&)>;
    return *g;
}
}  // namespace

void ImpostaPassoProva(std::function<void(const char* passo, const QString& nome)> gancio) {
    const std::lock_guard l(muPasso);
    gancioPasso() = std::move(gancio);
}

void PassoProva(const char* passo, const QString& nome) {
    std::function<void(const char*, const QString&)> g;
    {
        const std::lock_guard l(muPasso);
        g = gancioPasso();
    }
    if (g) g(passo, nome);
}

bool PermessoDi(uid_t utente, const struct stat& st, int bit, bool listaAccessi) {
    if (utente == 0) return true;
    int classe;
    if (st.st_uid == utente) classe = static_cast<int>(st.st_mode >> 6) & 7;
    else if (listaAccessi) return false;
    else classe = static_cast<int>(UtenteNelGruppo(utente, st.st_gid) ? st.st_mode >> 3 : st.st_mode) & 7;
    return (classe & bit) == bit;
}

bool PermessoDelGruppo(gid_t gruppo, const struct stat& st, int bit) {
    const int classe = static_cast<int>(st.st_gid == gruppo ? st.st_mode >> 3 : st.st_mode) & 7;
    return (classe & bit) == bit;
}

bool LeggiDaDescrittore(int fd, QByteArray& contenuto) {
    contenuto.clear();
    char blocco[65536];
    off_t pos = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, blocco, sizeof blocco, pos);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        contenuto.append(blocco, static_cast<int>(n));
        pos += n;
    }
}

namespace {

// What AperturaPerSqlite refused on this thread for a reason of its own;
// the file an opening of the database layer waits for SQLite to open, and
// whether SQLite opened it itself and it was that file.
thread_local QString rifiutoSqlite;
thread_local std::optional<std::pair<dev_t, ino_t>> attesoSqlite;
thread_local bool tenutoVerificato = false;

// The file of a database held at `percorso` (UsoDb), or the one a companion's
// name beside it belongs to: its folder, opened now, must hold that very
// file, so that a folder of the path swapped for a link since the lock was
// taken leads nowhere. -1 with errno ESTALE when it does not.
int cartellaDelTenuto(const QByteArray& base, const std::vector<std::pair<dev_t, ino_t>>& tenuti) {
    const qsizetype barra = base.lastIndexOf('/');
    const QByteArray cartella = barra < 0 ? QByteArray(".") : barra == 0 ? QByteArray("/") : base.left(barra);
    Fd c(::open(cartella.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (c.get() < 0) return -1;
    struct stat db {};
    if (::fstatat(c.get(), base.mid(barra + 1).constData(), &db, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    for (const auto& [dispositivo, inode] : tenuti)
        if (db.st_dev == dispositivo && db.st_ino == inode) return c.cedi();
    errno = ESTALE;
    return -1;
}

// Whether the folder held for the held name `base` holds at that name a
// file locked (`tenuti`).
bool tieneIlTenuto(int cartella, const QByteArray& base, const std::vector<std::pair<dev_t, ino_t>>& tenuti) {
    struct stat db {};
    if (::fstatat(cartella, base.mid(base.lastIndexOf('/') + 1).constData(), &db, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return std::any_of(tenuti.begin(), tenuti.end(),
                       [&](const std::pair<dev_t, ino_t>& t) { return db.st_dev == t.first && db.st_ino == t.second; });
}

void rifiutaSostituito(const QByteArray& percorso) {
    rifiutoSqlite = QStringLiteral("al percorso \"%1\" non c'è più il file che il programma ha controllato e bloccato (il "
                                   "file o una cartella del percorso è stato sostituito, forse da un collegamento): "
                                   "nessun file vi è stato aperto né scritto. Riprovare; se si ripete, avvisare "
                                   "l'amministratore")
                        .arg(NomeMostrato(QFile::decodeName(percorso)));
}

// A log or rollback journal `compagno` (seen as `st`) beside the database
// `base`, in the folder `cartella` (or by path with -1), that SQLite may not
// apply: one made by another user than this one, the administrator or the
// database's owner, who may not write the database himself. The refusal's
// sentence, empty when it may be applied.
QString compagnoEstraneo(int cartella, const QByteArray& base, const QByteArray& compagno, const struct stat& st) {
    if (st.st_uid == UtenteFile() || st.st_uid == 0) return {};
    const QByteArray nomeBase = cartella >= 0 ? base.mid(base.lastIndexOf('/') + 1) : base;
    Fd db(::openat(cartella >= 0 ? cartella : AT_FDCWD, nomeBase.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat sdb {};
    if (db.get() >= 0 && ::fstat(db.get(), &sdb) == 0 &&
        (st.st_uid == sdb.st_uid || PermessoDi(st.st_uid, sdb, 2, conListaAccessi(db.get()))))
        return {};
    return QStringLiteral("accanto al database \"%1\" c'è il file \"%2\", messo dall'utente %3, che non può scrivere "
                          "il database: il programma non lo applica, e il database non si apre finché resta lì. "
                          "Nessuna modifica vi è stata applicata. Farlo togliere all'utente %3 o all'amministratore")
        .arg(NomeMostrato(QFile::decodeName(base)), NomeMostrato(QFile::decodeName(compagno)),
             NomeUtenteSistema(st.st_uid));
}

}  // namespace

QString RifiutoPerSqlite() { return std::exchange(rifiutoSqlite, QString()); }

void AttendiAperturaSqlite(dev_t dispositivo, ino_t inode) {
    attesoSqlite = std::make_pair(dispositivo, inode);
    tenutoVerificato = false;
}

bool AperturaTenutaVerificata() {
    attesoSqlite.reset();
    return std::exchange(tenutoVerificato, false);
}

QString CompagnoEstraneo(const QString& database) {
    const QByteArray base = QFile::encodeName(database);
    QByteArray ultimo;
    const Fd cartella(CartellaDiTenuto(base, ultimo));
    for (const char* c : {"-wal", "-journal"}) {
        const QByteArray compagno = base + c;
        struct stat st {};
        const int visto = cartella.get() >= 0
                              ? ::fstatat(cartella.get(), (ultimo + c).constData(), &st, AT_SYMLINK_NOFOLLOW)
                              : ::fstatat(AT_FDCWD, compagno.constData(), &st, AT_SYMLINK_NOFOLLOW);
        if (visto != 0 || !S_ISREG(st.st_mode)) continue;
        if (QString perche = compagnoEstraneo(cartella.get(), base, compagno, st); !perche.isEmpty()) return perche;
    }
    return {};
}

int AperturaPerSqlite(const char* percorso, int flag, mode_t modo) {
    // SQLite fills a free low descriptor with this before it opens anything.
    if (std::strcmp(percorso, "/dev/null") == 0) return ::open(percorso, flag | O_CLOEXEC, modo);
    const QByteArray nome(percorso);
    // The database the file belongs to: itself, or the one whose companion it is.
    QByteArray base = nome;
    QByteArray compagno;
    for (const char* c : {"-wal", "-journal", "-shm"})
        if (nome.endsWith(c)) {
            base = nome.chopped(static_cast<qsizetype>(std::strlen(c)));
            compagno = c;
        }
    std::vector<std::pair<dev_t, ino_t>> tenuti = FileTenutiA(base);
    if (tenuti.empty() && !compagno.isEmpty()) {
        base = nome;  // a database whose name ends as a companion's
        compagno.clear();
        tenuti = FileTenutiA(base);
    }
    // A held name is opened in the folder the opening walked to and holds,
    // never by a path looked up again; a held database and its companions
    // only while the folder holds the very file locked.
    Fd cartella;
    QByteArray ultimo = nome.mid(nome.lastIndexOf('/') + 1);
    if (nome.startsWith(kPrefissoTenuto)) {
        cartella = Fd(CartellaDiTenuto(nome, ultimo));
        if (cartella.get() < 0) return -1;
        // SQLite opens the folder itself to flush it.
        if (ultimo.isEmpty()) {
            if ((flag & O_ACCMODE) != O_RDONLY) {
                errno = EISDIR;
                return -1;
            }
            return ::openat(cartella.get(), ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
        }
        if (!tenuti.empty() && !tieneIlTenuto(cartella.get(), base, tenuti)) {
            rifiutaSostituito(QFile::encodeName(NomeMostrato(QFile::decodeName(base))));
            errno = ESTALE;
            return -1;
        }
    } else if (!tenuti.empty()) {
        cartella = Fd(cartellaDelTenuto(base, tenuti));
        if (cartella.get() < 0) {
            if (errno == ESTALE) rifiutaSostituito(base);
            return -1;
        }
    }
    // Never through a link: one at the database's name, or at a
    // companion's, was put there by someone else since.
    const int fd = cartella.get() >= 0
                       ? ::openat(cartella.get(), ultimo.constData(), flag | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, modo)
                       : ::open(percorso, flag | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, modo);
    if (fd < 0) return fd;
    struct stat st {};
    const bool cartellaAperta = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && (flag & O_ACCMODE) == O_RDONLY;
    if (!S_ISREG(st.st_mode) && !cartellaAperta) {
        ::close(fd);  // not a database's file: no lock of SQLite's goes with it
        errno = ENXIO;
        return -1;
    }
    // The database an opening waits for (SQLite names it by the path it
    // resolved itself, links and all), or a held one: the file locked, or
    // nothing, and for as long as the opening tries (read-only included).
    if (compagno.isEmpty() && S_ISREG(st.st_mode) && (attesoSqlite || !tenuti.empty())) {
        const auto stesso = [&](const std::pair<dev_t, ino_t>& t) { return st.st_dev == t.first && st.st_ino == t.second; };
        if (attesoSqlite ? !stesso(*attesoSqlite) : std::none_of(tenuti.begin(), tenuti.end(), stesso)) {
            ::close(fd);  // another file than the held one: none of SQLite's locks is on it
            rifiutaSostituito(nome);
            errno = ESTALE;
            return -1;
        }
        if (attesoSqlite) {
            attesoSqlite.reset();
            tenutoVerificato = true;
        }
    }
    // A log or rollback journal SQLite would apply to the database: only one
    // made by this user, the administrator, the database's owner, or someone
    // who may write the database anyway. Another's could change what the
    // database holds, or (empty) stop every write, with no right to do either.
    if (compagno == "-wal" || compagno == "-journal") {
        if (QString perche = compagnoEstraneo(cartella.get(), base, nome, st); !perche.isEmpty()) {
            ::close(fd);  // a file of one name SQLite has not locked yet: no lock of its goes
            rifiutoSqlite = perche;
            errno = EACCES;
            return -1;
        }
    }
    if (!(flag & O_NONBLOCK)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// ---- The damage mark (VerificaDb).
int DescrittoreDiNome(const QString& nome) {
    const Posto p = raggiungiSenzaErrore(nome);
    if (p.errore) {
        errno = p.errore;
        return -1;
    }
    return ::openat(p.cartella.get(), p.ultimo.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

// ---- The settings files: where a trusted link leads.
QString DoveConduce(const QString& nome, const QString& origine) {
    // The file is written where the link leads, whatever it holds (a
    // password): only a link of this user's or the administrator's.
    const Posto p = raggiungi(nome, origine, true, Uso::Scrittura, true);
    if (p.errore) return nome;
    return QFile::decodeName(p.visto.isEmpty() || p.visto.endsWith('/') ? p.visto + p.ultimo
                                                                        : p.visto + '/' + p.ultimo);
}

// ---- A database's name, walked once.
CartellaTenuta::CartellaTenuta(int cartella, QByteArray ultimo, QString mostrato)
    : cartella_(cartella), ultimo_(std::move(ultimo)), mostrato_(std::move(mostrato)) {
    Tenute& t = tenute();
    const std::lock_guard l(t.mu);
    numero_ = t.prossimo++;
    const qsizetype barra = mostrato_.lastIndexOf(QLatin1Char('/'));
    t.voci[numero_] = {cartella_, QFile::encodeName(barra < 0 ? QString() : mostrato_.left(barra))};
}

CartellaTenuta::~CartellaTenuta() {
    {
        Tenute& t = tenute();
        const std::lock_guard l(t.mu);
        t.voci.erase(numero_);
    }
    ::close(cartella_);
}

std::shared_ptr<const CartellaTenuta> CartellaTenuta::Raggiungi(const QString& nome, const QString& origine,
                                                                int* errore) {
    if (errore) *errore = 0;
    // A database is written: another user's link leads only where he may
    // write, and a final link of this user's is followed to its file.
    // Walked from the root, so that what is shown and written down names
    // the folder whatever the working folder.
    Posto p = raggiungi(QDir::isAbsolutePath(nome) ? nome : QDir::current().absoluteFilePath(nome), origine, true);
    if (p.errore || p.ultimo == "." || p.ultimo == "..") {
        if (errore) *errore = p.errore ? p.errore : EISDIR;
        return {};
    }
    const QByteArray mostrato =
        p.visto.isEmpty() ? p.ultimo : p.visto.endsWith('/') ? p.visto + p.ultimo : p.visto + '/' + p.ultimo;
    return std::shared_ptr<const CartellaTenuta>(
        new CartellaTenuta(p.cartella.cedi(), p.ultimo, QFile::decodeName(mostrato)));
}

QString CartellaTenuta::Interno(const char* suffisso) const {
    return QFile::decodeName(kPrefissoTenuto + QByteArray::number(numero_) + '/' + ultimo_ + suffisso);
}

int CartellaTenuta::Stato(struct stat& st, const char* suffisso) const {
    return ::fstatat(cartella_, (ultimo_ + suffisso).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

int CartellaDiTenuto(const QByteArray& nome, QByteArray& ultimo) {
    ultimo.clear();
    if (!nome.startsWith(kPrefissoTenuto)) {
        errno = ENOENT;
        return -1;
    }
    const QByteArray resto = nome.mid(qsizetype(sizeof kPrefissoTenuto) - 1);
    const qsizetype barra = resto.indexOf('/');
    bool numero = false;
    const quint64 n = resto.left(barra < 0 ? resto.size() : barra).toULongLong(&numero);
    const QByteArray dopo = barra < 0 ? QByteArray() : resto.mid(barra + 1);
    if (!numero || dopo.contains('/') || dopo == "." || dopo == "..") {
        errno = ENOENT;
        return -1;
    }
    Tenute& t = tenute();
    const std::lock_guard l(t.mu);
    const auto it = t.voci.find(n);
    if (it == t.voci.end()) {
        errno = ENOENT;
        return -1;
    }
    const int fd = ::fcntl(it->second.cartella, F_DUPFD_CLOEXEC, 0);
    if (fd >= 0) ultimo = dopo;
    return fd;
}

bool ENomeTenuto(const QString& nome) { return nome.startsWith(QLatin1String(kPrefissoTenuto)); }

QString NomeMostrato(const QString& nome) {
    const QByteArray n = QFile::encodeName(nome);
    if (!n.startsWith(kPrefissoTenuto)) return nome;
    const QByteArray resto = n.mid(qsizetype(sizeof kPrefissoTenuto) - 1);
    const qsizetype barra = resto.indexOf('/');
    Tenute& t = tenute();
    const std::lock_guard l(t.mu);
    const auto it = t.voci.find(resto.left(barra < 0 ? resto.size() : barra).toULongLong());
    if (it == t.voci.end()) return nome;
    return QFile::decodeName(barra < 0 ? it->second.mostrata : it->second.mostrata + '/' + resto.mid(barra + 1));
}

namespace {

// A held name's folder and last part, for the calls below; `tenuto` false
// for any other path, which goes to the system as given.
struct PerSqlite {
    bool tenuto = false;
    Fd cartella;
    QByteArray ultimo;
    explicit PerSqlite(const char* percorso) {
        const QByteArray nome(percorso);
        if (!nome.startsWith(kPrefissoTenuto)) return;
        tenuto = true;
        cartella = Fd(CartellaDiTenuto(nome, ultimo));
        if (ultimo.isEmpty()) ultimo = ".";
    }
};

}  // namespace

int StatoPerSqlite(const char* percorso, struct stat* st) {
    const PerSqlite p(percorso);
    if (!p.tenuto) return ::stat(percorso, st);
    if (p.cartella.get() < 0) return -1;
    return ::fstatat(p.cartella.get(), p.ultimo.constData(), st, 0);
}

int StatoCollegamentoPerSqlite(const char* percorso, struct stat* st) {
    const PerSqlite p(percorso);
    if (!p.tenuto) return ::lstat(percorso, st);
    if (p.cartella.get() < 0) return -1;
    return ::fstatat(p.cartella.get(), p.ultimo.constData(), st, AT_SYMLINK_NOFOLLOW);
}

int AccessoPerSqlite(const char* percorso, int modo) {
    const PerSqlite p(percorso);
    if (!p.tenuto) return ::access(percorso, modo);
    if (p.cartella.get() < 0) return -1;
    return ::faccessat(p.cartella.get(), p.ultimo.constData(), modo, 0);
}

int RimozionePerSqlite(const char* percorso) {
    const PerSqlite p(percorso);
    if (!p.tenuto) return ::unlink(percorso);
    if (p.cartella.get() < 0) return -1;
    return ::unlinkat(p.cartella.get(), p.ultimo.constData(), 0);
}
