/*
 * Reaches a path one part at a time through descriptors and keeps the folder it ends in open, with
 * the last part as a name in it, so later opens, stats, removals and links act on that folder.
 * Raggiungi walks from "/" or ".", following links by hand, and throws ErroreRun where the owner
 * of a link made by a user other than UtenteFile() and root could not do, on what was reached,
 * what the walk is for. Iscritta enters a reached folder in a process-wide registry under a
 * number, one per folder and last name. Interno builds a held name from that number, which
 * CartellaDiTenuto turns back into a descriptor of the folder and NomeMostrato into the path shown
 * to people. An entry lives until the last CartellaTenuta holding its number lets it go.
 */
#include "components/db/CartellaTenuta.h"

#include "components/db/Fd.h"
#include "components/db/RinominaSicura.h"
#include "components/db/ScrittoriPossibili.h"
#include "components/db/StrategiaCartella.h"

#include "components/core/ErroreRun.h"
#include "components/core/UtentiSistema.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// The folders entered for databases' names (CartellaTenuta::Iscritta), by
// number: what a held name stands for. Never destroyed: a connection may be
// let go after every static of this unit is gone.
//
// One entry, and one held name, serves every opening of one file in one
// folder: SQLite shares one shared-memory file among the connections to a
// file, keeps the name the first of them gave it, and removes it by that
// name when the last one closes, maybe long after the first was let go.
constexpr char kPrefissoTenuto[] = "/.comiva-tenuta/";
// The registry behind held names; every read or change of its entries and of prossimo is made
// under mu.
struct Tenute {
    struct Voce {
        int cartella;         // the entry's own descriptor of the folder
        QByteArray mostrata;  // the folder's path as walked
        dev_t dispositivo;
        ino_t inode;
        // The last part of the name. Together with dispositivo and inode it is what Iscritta
        // matches, so two paths to one folder and file share one entry.
        QByteArray ultimo;
        // When it falls to zero, esci closes the entry's descriptor and erases the entry, and its
        // number then resolves to nothing.
        int utenti;  // the CartellaTenuta that hold it
    };
    std::mutex mu;
    std::map<quint64, Voce> voci;
    // Starts at 1 because a numero_ of 0 means "not entered", both in esci and in Iscritta.
    quint64 prossimo = 1;
};
Tenute& tenute() {
    static auto* t = new Tenute;
    return *t;
}

// The number of a held name and what follows it; false for any other name.
bool numeroDiTenuto(const QByteArray& nome, quint64& numero, QByteArray& dopo) {
    if (!nome.startsWith(kPrefissoTenuto)) return false;
    // The minus one drops the array's terminating NUL from the prefix's length.
    const QByteArray resto = nome.mid(qsizetype(sizeof kPrefissoTenuto) - 1);
    const qsizetype barra = resto.indexOf('/');
    bool letto = false;
    numero = resto.left(barra < 0 ? resto.size() : barra).toULongLong(&letto);
    dopo = barra < 0 ? QByteArray() : resto.mid(barra + 1);
    return letto;
}

}  // namespace

CartellaTenuta::~CartellaTenuta() { esci(); }

// Gives back this holder's share of the registry entry, then its own descriptor. Exchanging with 0
// and -1 makes a second call do nothing, as after a move.
void CartellaTenuta::esci() {
    if (numero_) {
        Tenute& t = tenute();
        const std::lock_guard l(t.mu);
        const auto it = t.voci.find(std::exchange(numero_, 0));
        if (it != t.voci.end() && --it->second.utenti == 0) {
            ::close(it->second.cartella);
            t.voci.erase(it);
        }
    }
    if (cartella_ >= 0) ::close(std::exchange(cartella_, -1));
}

// The moved-from object is left with -1 and 0, so its destructor neither closes the descriptor nor
// lowers the entry's count.
CartellaTenuta::CartellaTenuta(CartellaTenuta&& altra) noexcept
    : cartella_(std::exchange(altra.cartella_, -1)),
      ultimo_(std::move(altra.ultimo_)),
      mostrata_(std::move(altra.mostrata_)),
      errore_(altra.errore_),
      numero_(std::exchange(altra.numero_, 0)) {}

CartellaTenuta& CartellaTenuta::operator=(CartellaTenuta&& altra) noexcept {
    if (this != &altra) {
        // What this object held is given back first; otherwise its descriptor and its count in the
        // registry would be lost.
        esci();
        cartella_ = std::exchange(altra.cartella_, -1);
        ultimo_ = std::move(altra.ultimo_);
        mostrata_ = std::move(altra.mostrata_);
        errore_ = altra.errore_;
        numero_ = std::exchange(altra.numero_, 0);
    }
    return *this;
}

// A result that is already numbered or holds no folder comes back unentered. A descriptor failure
// gives nullptr with errno set, for RaggiungiDatabase to report.
std::shared_ptr<const CartellaTenuta> CartellaTenuta::Iscritta(CartellaTenuta cartella) {
    auto c = std::make_shared<CartellaTenuta>(std::move(cartella));
    if (c->numero_ || c->cartella_ < 0) return c;
    struct stat st {};
    // The registry keeps its own duplicate, so the folder stays open after this CartellaTenuta
    // closes its own.
    const int propria = ::fcntl(c->cartella_, F_DUPFD_CLOEXEC, 0);
    if (propria < 0 || ::fstat(propria, &st) != 0) {
        if (propria >= 0) ::close(propria);
        return nullptr;
    }
    Tenute& t = tenute();
    const std::lock_guard l(t.mu);
    // The scan is linear over all entries. A match reuses that entry's number and drops the new
    // duplicate, so the entry keeps only the descriptor of its first opening.
    for (auto& [numero, v] : t.voci)
        if (v.dispositivo == st.st_dev && v.inode == st.st_ino && v.ultimo == c->ultimo_) {
            ::close(propria);
            ++v.utenti;
            c->numero_ = numero;
            return c;
        }
    c->numero_ = t.prossimo++;
    t.voci[c->numero_] = {propria, c->mostrata_, st.st_dev, st.st_ino, c->ultimo_, 1};
    return c;
}

// For example, number 3, last part "db" and suffix "-wal" give "/.comiva-tenuta/3/db-wal". The
// result is empty when the folder was never entered.
QString CartellaTenuta::Interno(const char* suffisso) const {
    if (!numero_) return {};
    return QFile::decodeName(kPrefissoTenuto + QByteArray::number(numero_) + '/' + ultimo_ + suffisso);
}

// Stats the entry beside the last part with the suffix added, without following a link there. It
// returns 0 or errno.
int CartellaTenuta::Stat(struct stat& st, const char* suffisso) const {
    return ::fstatat(cartella_, (ultimo_ + suffisso).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

int CartellaDiTenuto(const QByteArray& nome, QByteArray& ultimo) {
    ultimo.clear();
    quint64 n = 0;
    QByteArray dopo;
    // The part after the number must be a single entry of the held folder: a further '/', "." or
    // ".." is refused with ENOENT.
    if (!numeroDiTenuto(nome, n, dopo) || dopo.contains('/') || dopo == "." || dopo == "..") {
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
    // The caller owns the returned duplicate. On failure the result is -1 with errno from fcntl,
    // and ultimo stays empty.
    const int fd = ::fcntl(it->second.cartella, F_DUPFD_CLOEXEC, 0);
    if (fd >= 0) ultimo = dopo;
    return fd;
}

bool ENomeTenuto(const QString& nome) { return nome.startsWith(QLatin1String(kPrefissoTenuto)); }

// For example, shown folder "/home/a" and rest "db-wal" give "/home/a/db-wal". A name that is not
// held, or whose number is not entered, comes back unchanged.
QString NomeMostrato(const QString& nome) {
    quint64 n = 0;
    QByteArray dopo;
    if (!numeroDiTenuto(QFile::encodeName(nome), n, dopo)) return nome;
    Tenute& t = tenute();
    const std::lock_guard l(t.mu);
    const auto it = t.voci.find(n);
    if (it == t.voci.end()) return nome;
    const QByteArray& cartella = it->second.mostrata;
    if (dopo.isEmpty()) return QFile::decodeName(cartella);
    return QFile::decodeName(cartella.isEmpty() || cartella.endsWith('/') ? cartella + dopo : cartella + '/' + dopo);
}

std::shared_ptr<const CartellaTenuta> RaggiungiDatabase(const QString& nome, const QString& origine, int* errore) {
    if (errore) *errore = 0;
    // From the root, so that what is shown and written down names the
    // folder whatever the working folder.
    CartellaTenuta c = Raggiungi(QDir::isAbsolutePath(nome) ? nome : QDir::current().absoluteFilePath(nome), origine,
                                 Collegamenti::AncheLUltimo, UsoCammino::Scrittura);
    // A database needs a file name in the folder, so a last part of "." or ".." (the folder
    // itself) ends with EISDIR.
    if (c.Errore() || c.Ultimo() == "." || c.Ultimo() == "..") {
        if (errore) *errore = c.Errore() ? c.Errore() : EISDIR;
        return {};
    }
    auto iscritta = CartellaTenuta::Iscritta(std::move(c));
    if (!iscritta && errore) *errore = errno;
    return iscritta;
}

// A walk from "." with no folder passed through leaves mostrata_ empty, and then only the last
// part is shown.
QString CartellaTenuta::Mostrato() const {
    return QFile::decodeName(mostrata_.isEmpty() || mostrata_.endsWith('/') ? mostrata_ + ultimo_
                                                                           : mostrata_ + '/' + ultimo_);
}

// Gives its own duplicate of the descriptor, so each object closes only its own. A failed
// duplicate is kept as the result's error.
CartellaTenuta CartellaTenuta::Accanto(const QByteArray& ultimo) const {
    CartellaTenuta altra;
    altra.errore_ = errore_;
    altra.ultimo_ = ultimo;
    altra.mostrata_ = mostrata_;
    if (cartella_ >= 0) {
        altra.cartella_ = ::fcntl(cartella_, F_DUPFD_CLOEXEC, 0);
        if (altra.cartella_ < 0) altra.errore_ = errno;
    }
    return altra;
}

CartellaTenuta CartellaTenuta::Fermata(int errore) {
    CartellaTenuta c;
    c.errore_ = errore;
    return c;
}

// O_NOFOLLOW keeps a link at the last name from being followed. Unlike its siblings, this returns
// a descriptor or -1 with errno, not an error number.
int CartellaTenuta::Apri(int flag, mode_t modo) const {
    return ::openat(cartella_, ultimo_.constData(), flag | O_NOFOLLOW | O_CLOEXEC, modo);
}

int CartellaTenuta::Stat(struct stat& st) const {
    return ::fstatat(cartella_, ultimo_.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

int CartellaTenuta::Rimuovi() const { return ::unlinkat(cartella_, ultimo_.constData(), 0) == 0 ? 0 : errno; }

int CartellaTenuta::RimuoviCartella() const {
    return ::unlinkat(cartella_, ultimo_.constData(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

int CartellaTenuta::CreaCartella(mode_t permessi) const {
    return ::mkdirat(cartella_, ultimo_.constData(), permessi) == 0 ? 0 : errno;
}

// Makes a hard link at `a`'s name to this name, without following a link at the source.
int CartellaTenuta::Collega(const CartellaTenuta& a) const {
    return ::linkat(cartella_, ultimo_.constData(), a.cartella_, a.ultimo_.constData(), 0) == 0 ? 0 : errno;
}

int CartellaTenuta::Riapri(const struct stat& visto, int accesso) const {
    return RiapriNellaCartella(cartella_, ultimo_.constData(), visto, accesso);
}

// `bit` uses the mode's rwx values: 4 read, 2 write, 1 search, 3 write and search. For example,
// with mode 0750 and a user in the group, asking 3 gives (0750>>3)&7 = 5, and 5&3 = 1, not 3, so
// the answer is false.
bool PermessoDi(uid_t utente, const struct stat& st, int bit, bool listaAccessi) {
    if (utente == 0) return true;
    int classe;
    if (st.st_uid == utente) classe = static_cast<int>(st.st_mode >> 6) & 7;
    else if (listaAccessi) return false;
    else classe = static_cast<int>(UtenteNelGruppo(utente, st.st_gid) ? st.st_mode >> 3 : st.st_mode) & 7;
    return (classe & bit) == bit;
}

// The question goes by the descriptor's /proc path, which reaches the object the descriptor stands
// for. A list of size 0 counts as none. An error other than "no such attribute" or "unsupported"
// counts as a list, so PermessoDi then refuses non-owners.
bool ConListaAccessi(int fd) {
    if (fd < 0) return false;
    const QByteArray via = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::getxattr(via.constData(), "system.posix_acl_access", nullptr, 0);
    if (n >= 0) return n > 0;
    return errno != ENODATA && errno != ENOTSUP;
}

namespace {

[[noreturn]] void rifiutaCollegamento(const QString& collegamento, uid_t proprietario, const QString& dove,
                                      UsoCammino uso, const QString& origine) {
    // An empty `dove` means the link was refused outright, as with Collegamenti::SoloPropri.
    // Otherwise its owner could not read or write where it leads.
    if (dove.isEmpty())
        throw ErroreRun(kErroreFileRifiutato,
                        QStringLiteral("\"%1\" è un collegamento creato dall'utente %2, non da questo utente né "
                                       "dall'amministratore: il programma non lo segue, e nessun file è stato letto o "
                                       "scritto attraverso di esso. Indicare il percorso vero del file")
                            .arg(collegamento, NomeUtenteSistema(proprietario)),
                        origine);
    throw ErroreRun(kErroreFileRifiutato,
                    QStringLiteral("\"%1\" è un collegamento creato dall'utente %2, che non può %3 \"%4\", dove il "
                                   "collegamento conduce: il programma non lo segue, e nessun file è stato letto o "
                                   "scritto attraverso di esso. Indicare il percorso vero del file")
                        .arg(collegamento, NomeUtenteSistema(proprietario),
                             uso == UsoCammino::Lettura ? QStringLiteral("leggere") : QStringLiteral("scrivere in"),
                             dove),
                    origine);
}

// One walk in progress: the folder held so far, the parts left, and the
// owners of the other users' links followed, whom what is reached binds.
struct Cammino {
    // cartella_ is the result's own descriptor, by reference, so the folders swapped in during the
    // walk are held by the result and closed with it.
    Cammino(int& cartella, const QString& origine, Collegamenti collegamenti, UsoCammino uso)
        : origine_(origine), collegamenti_(collegamenti), uso_(uso), cartella_(cartella) {}

    struct Estraneo {
        uid_t proprietario;
        QByteArray collegamento;
    };

    // True when nothing but empty or "." parts remain. For example, after "b" is taken from
    // "a/b/", only "" is left, so "b" is the last part.
    bool ultimaParte() const {
        return std::all_of(parti_.begin(), parti_.end(), [](const QByteArray& p) { return p.isEmpty() || p == "."; });
    }
    // Each owner of a link followed must be allowed `puo` on what was reached.
    void verificaEstranei(const std::function<bool(uid_t)>& puo, const QByteArray& dove) const {
        for (const Estraneo& e : estranei_)
            if (!puo(e.proprietario))
                rifiutaCollegamento(QFile::decodeName(e.collegamento), e.proprietario, QFile::decodeName(dove), uso_,
                                    origine_);
    }
    // The held folder writable and searchable by `chi`.
    bool scriveNellaCartella(uid_t chi, struct stat* st) const {
        struct stat c {};
        if (::fstat(cartella_, &c) != 0) return false;
        if (st) *st = c;
        return PermessoDi(chi, c, 3, ConListaAccessi(cartella_));
    }
    // A writer changes the file, or (a link at the name, a replacement) the
    // name: either is the owner's to change.
    bool puoScrivereIlNome(uid_t chi, const struct stat& st, bool acl) const {
        // Outside a sticky folder, a user who may write and search the folder may replace or
        // remove its entries. In a sticky one, only the folder's or the entry's owner may.
        if (!S_ISLNK(st.st_mode) && PermessoDi(chi, st, 2, acl)) return true;
        struct stat c {};
        if (!scriveNellaCartella(chi, &c)) return false;
        return !(c.st_mode & S_ISVTX) || chi == c.st_uid || chi == st.st_uid;
    }
    // A link met at `questo`: its parts take its place. errno, or 0.
    int segui(int qui, const struct stat& st, const QByteArray& questo);
    // What the walk ends on binds the owners of the links followed.
    void verificaFine(int qui, const struct stat& st, const QByteArray& questo) const;

    QString origine_;
    Collegamenti collegamenti_;
    UsoCammino uso_;
    int& cartella_;  // the result's own: closed with it, whatever way the walk ends
    QList<QByteArray> parti_;
    QByteArray mostrata_;
    // Counts the links followed in one walk; past 40 the walk ends with ELOOP.
    int seguiti_ = 0;
    // One entry per foreign owner: the first link of each is the one named when refusing.
    std::vector<Estraneo> estranei_;
};

int Cammino::segui(int qui, const struct stat& st, const QByteArray& questo) {
    const bool estraneo = st.st_uid != UtenteFile() && st.st_uid != 0;
    if (estraneo && collegamenti_ == Collegamenti::SoloPropri)
        rifiutaCollegamento(QFile::decodeName(questo), st.st_uid, QString(), uso_, origine_);
    if (estraneo && std::none_of(estranei_.begin(), estranei_.end(),
                                 [&](const Estraneo& e) { return e.proprietario == st.st_uid; }))
        estranei_.push_back({st.st_uid, questo});
    if (++seguiti_ > 40) return ELOOP;
    char meta[4096];
    // An empty path on the O_PATH descriptor of the link reads the link itself. A full buffer may
    // mean a cut target, and that ends with ENAMETOOLONG, as an empty target also does.
    const ssize_t n = ::readlinkat(qui, "", meta, sizeof meta);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof meta)) return n < 0 ? errno : ENAMETOOLONG;
    const QByteArray destinazione(meta, static_cast<int>(n));
    // An absolute target restarts the walk at the root, with the shown path reset to "/".
    if (destinazione.startsWith('/')) {
        const int radice = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (radice < 0) return errno;
        ::close(std::exchange(cartella_, radice));
        mostrata_ = "/";
    }
    // A relative target is resolved from the link's folder. For example, a link "dati" pointing to
    // "../b/x", with "f" left, leaves the parts "..", "b", "x", "f".
    parti_ = destinazione.split('/') + parti_;
    return 0;
}

// Whether `chi` may do `bit` on what `qui` (found as `nome` in the folder
// `cartella`) is, by its modes and access list as the kernel reads them,
// read through the folder where /proc is not there to read them by.
bool puoSu(uid_t chi, int qui, int cartella, const QByteArray& nome, int bit) {
    // The answer is false when the rights cannot be read.
    const auto d = DirittiDi(qui, cartella, nome.constData());
    return d && PuoUtente(chi, *d, bit);
}

void Cammino::verificaFine(int qui, const struct stat& st, const QByteArray& questo) const {
    if (estranei_.empty()) return;
    const bool acl = ConListaAccessi(qui);
    const QByteArray nome = questo.mid(questo.lastIndexOf('/') + 1);
    // What is asked depends on what was reached: a folder must be searchable by each foreign
    // owner, and a file readable or writable as the walk's use says.
    if (S_ISDIR(st.st_mode))
        verificaEstranei([&](uid_t chi) { return puoSu(chi, qui, cartella_, nome, 1); }, questo);
    else if (uso_ == UsoCammino::Lettura)
        verificaEstranei([&](uid_t chi) { return puoSu(chi, qui, cartella_, nome, 4); }, questo);
    else
        verificaEstranei([&](uid_t chi) { return puoScrivereIlNome(chi, st, acl); }, questo);
}

}  // namespace

CartellaTenuta Raggiungi(const QString& nome, const QString& origine, Collegamenti collegamenti, UsoCammino uso) {
    CartellaTenuta esito;
    const QByteArray tutto = QFile::encodeName(nome);
    // An empty path names nothing and ends with ENOENT.
    if (tutto.isEmpty()) {
        esito.errore_ = ENOENT;
        return esito;
    }
    // A held name was walked already: its last part is a name in the folder
    // held, looked up nowhere else.
    if (ENomeTenuto(nome)) {
        esito.cartella_ = CartellaDiTenuto(tutto, esito.ultimo_);
        // The error is recorded, but the result still carries the last part and the shown folder.
        if (esito.cartella_ < 0) esito.errore_ = errno;
        if (esito.ultimo_.isEmpty()) esito.ultimo_ = ".";
        const QString mostrato = NomeMostrato(nome);
        // For a held name that is the folder itself, the whole shown name is the folder. Otherwise
        // the folder is what comes before the last '/'.
        esito.mostrata_ = QFile::encodeName(esito.ultimo_ == "." ? mostrato
                                                                 : mostrato.left(mostrato.lastIndexOf(QLatin1Char('/'))));
        return esito;
    }
    Cammino c(esito.cartella_, origine, collegamenti, uso);
    // Ends the walk with an error, closing whatever folder is held so far.
    const auto ferma = [&](int errore) -> CartellaTenuta& {
        esito.errore_ = errore;
        if (esito.cartella_ >= 0) ::close(std::exchange(esito.cartella_, -1));
        return esito;
    };
    c.cartella_ = ::open(tutto.startsWith('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (c.cartella_ < 0) return std::move(ferma(errno));
    c.parti_ = tutto.split('/');
    c.mostrata_ = tutto.startsWith('/') ? QByteArray("/") : QByteArray();
    // With TranneLUltimo, a link at the last part is reached as itself, not followed.
    const bool seguiUltimo = collegamenti != Collegamenti::TranneLUltimo;
    while (!c.parti_.isEmpty()) {
        const QByteArray parte = c.parti_.takeFirst();
        if (parte.isEmpty() || parte == ".") {
            // Only a path made of nothing but empty or "." parts, such as "/", gets here with no
            // parts left; it names the held folder as ".".
            if (c.parti_.isEmpty() && esito.ultimo_.isEmpty()) esito.ultimo_ = ".";
            continue;
        }
        const bool ultimo = c.ultimaParte();
        // O_NOFOLLOW with O_PATH opens a link itself, so the walk can see it and follow it by
        // hand.
        Fd qui(::openat(c.cartella_, parte.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        // Kept at once, before the calls that follow can change errno.
        const int erroreQui = errno;
        const QByteArray questo =
            c.mostrata_.isEmpty() || c.mostrata_.endsWith('/') ? c.mostrata_ + parte : c.mostrata_ + '/' + parte;
        // A missing last part is a name to be made, returned with its folder held. A missing part
        // in the middle ends the walk with that error.
        if (ultimo && qui.get() < 0 && erroreQui == ENOENT) {
            // A name to be made: a writer's folder must be one the owners may write.
            if (uso == UsoCammino::Scrittura)
                c.verificaEstranei([&](uid_t chi) { return c.scriveNellaCartella(chi, nullptr); }, c.mostrata_);
            esito.ultimo_ = parte;
            esito.mostrata_ = c.mostrata_;
            return esito;
        }
        if (qui.get() < 0) return std::move(ferma(erroreQui));
        struct stat st {};
        if (::fstat(qui.get(), &st) != 0) return std::move(ferma(errno));
        // The link's parts replace it in the walk, and the folder held stays the one the link lies
        // in.
        if (S_ISLNK(st.st_mode) && (!ultimo || seguiUltimo)) {
            if (const int e = c.segui(qui.get(), st, questo)) return std::move(ferma(e));
            continue;
        }
        if (ultimo) {
            c.verificaFine(qui.get(), st, questo);
            esito.ultimo_ = parte;
            esito.mostrata_ = c.mostrata_;
            return esito;
        }
        if (!S_ISDIR(st.st_mode)) return std::move(ferma(ENOTDIR));
        if (!c.estranei_.empty())
            c.verificaEstranei([&](uid_t chi) { return puoSu(chi, qui.get(), c.cartella_, parte, 1); }, questo);
        ::close(std::exchange(c.cartella_, qui.cedi()));
        c.mostrata_ = questo;
    }
    if (esito.ultimo_.isEmpty()) esito.ultimo_ = ".";
    return esito;
}

std::optional<Ostacolo> PrimoOstacolo(const std::vector<Scrittore>& scrittori, const CartellaTenuta& posto, int bit) {
    // No writers means nothing to stand in their way. A folder not reached, or one that cannot be
    // statted, counts as NonRaggiunto at its shown path.
    if (scrittori.empty()) return std::nullopt;
    struct stat tenuta {};
    if (!posto.Raggiunta() || ::fstat(posto.Descrittore(), &tenuta) != 0)
        return Ostacolo{.cosa = Ostacolo::Cosa::NonRaggiunto, .dove = posto.Mostrato()};
    return PrimoOstacolo(scrittori, posto.Mostrato(), bit, tenuta);
}

QString ChiNonRaggiunge(const std::vector<Scrittore>& scrittori, const CartellaTenuta& posto, int bit) {
    return DescriviOstacolo(scrittori, PrimoOstacolo(scrittori, posto, bit), bit);
}

StrategiaCartella StrategiaDi(const CartellaTenuta& cartella) {
    // A folder not reached is passed on as -1.
    return StrategiaDi(cartella.Raggiunta() ? cartella.Descrittore() : -1);
}
