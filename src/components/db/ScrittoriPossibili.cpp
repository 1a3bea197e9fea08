/*
 * Reads a file's owner, group, other and access-list bits into a Diritti, then answers two
 * questions from it: who could have written the file, and whether a given user, group or anyone
 * could read, write or search it. DirittiDi tries acl_get_fd on a real descriptor, then
 * acl_get_file through /proc/self/fd, then a read-only reopen by name checked by device and inode,
 * and marks the list unreadable when all of them fail. CamminaPercorso walks an absolute path from
 * the root one name at a time, holding each folder open on a stack and handing every step to the
 * caller's passo, fine and fermo callbacks. primoOstacolo drives that walk to find the first
 * writer blocked on the way, and the remaining functions turn writers into Italian phrases and
 * into a space-separated text form and back.
 */
#include "components/db/ScrittoriPossibili.h"

#include "components/core/UtentiSistema.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>

#include <acl/libacl.h>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/acl.h>
#include <unistd.h>

namespace {

// The modes alone: what a file without an access list grants.
void daModi(Diritti& d) {
    // Example: st_mode 0100754 gives owner 7, group 5 and others 4; maschera keeps its default 7,
    // so the group bits pass through unmasked.
    d.proprietario = static_cast<int>(d.st.st_mode >> 6) & 7;
    d.gruppoProprietario = static_cast<int>(d.st.st_mode >> 3) & 7;
    d.altri = static_cast<int>(d.st.st_mode) & 7;
}

// Converts an entry's permission set to the 4/2/1 form; a set that cannot be read counts as
// granting nothing.
int bitDi(acl_entry_t voce) {
    acl_permset_t p = nullptr;
    if (acl_get_permset(voce, &p) != 0) return 0;
    return (acl_get_perm(p, ACL_READ) == 1 ? 4 : 0) | (acl_get_perm(p, ACL_WRITE) == 1 ? 2 : 0) |
           (acl_get_perm(p, ACL_EXECUTE) == 1 ? 1 : 0);
}

// Fills `d` from `acl`, which the caller frees.
void daLista(Diritti& d, acl_t acl) {
    // Starting from the modes keeps the owner, group and other fields filled even if the list
    // lacks one of its base entries.
    daModi(d);
    acl_entry_t voce = nullptr;
    // acl_get_entry returns 1 while it yields an entry, 0 at the end and -1 on error, so both of
    // the last two end the loop.
    for (int quale = ACL_FIRST_ENTRY; acl_get_entry(acl, quale, &voce) == 1; quale = ACL_NEXT_ENTRY) {
        acl_tag_t tipo = ACL_UNDEFINED_TAG;
        if (acl_get_tag_type(voce, &tipo) != 0) continue;
        const int bit = bitDi(voce);
        switch (tipo) {
        case ACL_USER_OBJ: d.proprietario = bit; break;
        case ACL_GROUP_OBJ: d.gruppoProprietario = bit; break;
        case ACL_OTHER: d.altri = bit; break;
        // A mask on its own, with no named entries, still marks the list as extended.
        case ACL_MASK:
            d.maschera = bit;
            d.listaAccessi = true;
            break;
        case ACL_USER:
        case ACL_GROUP: {
            // The qualifier is a separate allocation released by acl_free once its id is copied;
            // an entry whose qualifier cannot be had is skipped.
            void* q = acl_get_qualifier(voce);
            if (!q) break;
            if (tipo == ACL_USER) d.utenti.emplace_back(*static_cast<uid_t*>(q), bit);
            else d.gruppi.emplace_back(*static_cast<gid_t*>(q), bit);
            acl_free(q);
            d.listaAccessi = true;
            break;
        }
        default: break;
        }
    }
}

// These errors mean the file system keeps no access lists, as opposed to a list that exists but
// failed to be read.
bool senzaListe(int e) { return e == ENOTSUP || e == EOPNOTSUPP || e == ENOSYS; }

// The list read by `leggi` (acl_get_fd, acl_get_file) into `d`: the modes
// where the file system keeps none; false when it could not be read.
template <typename Leggi>
bool leggiLista(Diritti& d, Leggi leggi) {
    acl_t acl = leggi();
    if (!acl) {
        // errno is tested straight after the call; any other failure returns false so the caller
        // can try another way of reading.
        if (!senzaListe(errno)) return false;
        daModi(d);
        return true;
    }
    daLista(d, acl);
    acl_free(acl);
    return true;
}

// The modes stay as a fallback, but the flag makes ScrittoriPossibili name anyone as a writer and
// makes puoComeMembro and Puo refuse.
void illeggibile(Diritti& d) {
    daModi(d);
    d.listaIlleggibile = true;
}

// The bits of the entries a user's or a group's member's groups match, as
// the kernel reads them: none matched gives nothing.
std::optional<int> dalGruppo(const Diritti& d, const std::vector<gid_t>& suoi) {
    // Only whether the optional is set is used by puoComeMembro: empty means no group of the user
    // matched, so others decide; a match whose masked bits are 0 still holds a value. Example:
    // owning group 6, mask 4, user in it: 4.
    auto ha = [&](gid_t g) { return std::find(suoi.begin(), suoi.end(), g) != suoi.end(); };
    std::optional<int> trovati;
    if (ha(d.st.st_gid)) trovati = d.gruppoProprietario & d.maschera;
    if (!d.listaIlleggibile)
        for (const auto& [g, bit] : d.gruppi)
            if (ha(g)) trovati = trovati.value_or(0) | (bit & d.maschera);
    return trovati;
}

// Whether one matched entry alone grants `bit`: the kernel grants by a
// single group entry, not by their union.
bool unGruppoConcede(const Diritti& d, const std::vector<gid_t>& suoi, int bit) {
    // Example: an owning-group entry of 4 and a named-group entry of 2 both match and bit is 6:
    // neither grants 6 alone, so false, although dalGruppo's union would be 6.
    auto ha = [&](gid_t g) { return std::find(suoi.begin(), suoi.end(), g) != suoi.end(); };
    if (ha(d.st.st_gid) && ((d.gruppoProprietario & d.maschera) & bit) == bit) return true;
    if (!d.listaIlleggibile)
        for (const auto& [g, b] : d.gruppi)
            if (ha(g) && ((b & d.maschera) & bit) == bit) return true;
    return false;
}

bool puoComeMembro(const Diritti& d, const std::vector<gid_t>& suoi, int bit) {
    // Where the list could not be read, its entries may say anything.
    if (d.listaIlleggibile) return false;
    // A user matched by any group entry never falls back to others, even when others would grant
    // more.
    if (dalGruppo(d, suoi)) return unGruppoConcede(d, suoi, bit);
    return (d.altri & bit) == bit;
}

// Avoids a doubled slash when the folder is the root "/".
QByteArray unisci(const QByteArray& cartella, const QByteArray& parte) {
    return cartella.endsWith('/') ? cartella + parte : cartella + '/' + parte;
}

// The folders a walk holds, the root first: each one was met by name in the
// one before it, so ".." is the one before.
class Pila {
public:
    // Every held descriptor is closed on clearing or destruction, so a walk that returns early
    // leaves none open.
    ~Pila() { svuota(); }
    void svuota() {
        for (const TappaPercorso& t : tappe_) ::close(t.fd);
        tappe_.clear();
    }
    void metti(TappaPercorso t) { tappe_.push_back(std::move(t)); }
    // Needs at least one element; CamminaPercorso calls it only while more than one is held, so
    // the root stays.
    void togli() {
        ::close(tappe_.back().fd);
        tappe_.pop_back();
    }
    size_t quante() const { return tappe_.size(); }
    const TappaPercorso& cima() const { return tappe_.back(); }
    // With only the root held, the root is its own folder, which is what fine receives for "/".
    const TappaPercorso& sotto() const { return tappe_.size() > 1 ? tappe_[tappe_.size() - 2] : tappe_.back(); }

private:
    std::vector<TappaPercorso> tappe_;
};

// The root, held.
int radice(Pila& pila) {
    // Dropping the whole held way first lets an absolute link target restart the walk from the
    // root.
    pila.svuota();
    TappaPercorso r;
    r.fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (r.fd < 0 || ::fstat(r.fd, &r.st) != 0) {
        // errno is saved before close, which could overwrite it; 0 means the root is held.
        const int e = errno;
        if (r.fd >= 0) ::close(r.fd);
        return e;
    }
    r.nome = "/";
    r.mostrato = "/";
    pila.metti(std::move(r));
    return 0;
}

QString cosa(int bit, bool cartella) {
    // Writing takes precedence over reading; a folder is described only as written or entered.
    // Example: bit 6 on a file gives "scrivere il file".
    if (cartella) return bit & 2 ? QStringLiteral("scrivere nella cartella") : QStringLiteral("entrare nella cartella");
    if (bit & 2) return QStringLiteral("scrivere il file");
    return bit & 4 ? QStringLiteral("leggere il file") : QStringLiteral("usare il file");
}

}  // namespace

QString Scrittore::NomeDa() const {
    // "da" joins the article: "da l'utente" is not Italian.
    const QString nome = Nome();
    // Nome for a user begins with "l'", so mid(2) drops those two characters: "l'utente x" becomes
    // "dall'utente x".
    return tipo == Tipo::Utente ? QStringLiteral("dall'") + nome.mid(2) : QStringLiteral("da ") + nome;
}

QString Scrittore::Nome() const {
    switch (tipo) {
    case Tipo::Utente: return QStringLiteral("l'utente ") + NomeUtenteSistema(utente);
    case Tipo::Gruppo: return QStringLiteral("un membro del gruppo ") + NomeGruppoSistema(gruppo);
    case Tipo::Chiunque: break;
    }
    // Chiunque leaves the switch by break and gets the generic wording, with the other-name note
    // when altroNome is set.
    return altroNome ? QStringLiteral("un utente qualsiasi (il file ha anche un altro nome, attraverso il quale "
                                      "chiunque può averlo scritto)")
                     : QStringLiteral("un utente qualsiasi");
}

std::optional<Diritti> DirittiDi(int fd, int cartella, const char* nome) {
    Diritti d;
    // A failed fstat returns nothing with errno as fstat left it.
    if (fd < 0 || ::fstat(fd, &d.st) != 0) return std::nullopt;
    // A share's client may still count a name it has just removed or
    // moved (FUSE keeps a file's attributes for a while): a second name is
    // asked of the share itself before it makes the file anyone's.
    if (!S_ISDIR(d.st.st_mode) && d.st.st_nlink > 1) {
        struct statx sx {};
        // AT_STATX_FORCE_SYNC asks a remote file system for fresh attributes; stx_mask is checked
        // because the link count may not be filled, and only that count replaces the fstat value.
        if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_NLINK, &sx) == 0 && (sx.stx_mask & STATX_NLINK))
            d.st.st_nlink = sx.stx_nlink;
    }
    if (S_ISLNK(d.st.st_mode)) {
        // Only its owner writes a link (what it holds is fixed when it is made).
        d.proprietario = 7;
        return d;
    }
    const int flag = ::fcntl(fd, F_GETFL);
    // acl_get_fd does not work on an O_PATH descriptor, so the open flags are checked first; a
    // failing fcntl also goes on to /proc.
    if (flag >= 0 && !(flag & O_PATH) && leggiLista(d, [fd] { return acl_get_fd(fd); })) return d;
    const QByteArray via = "/proc/self/fd/" + QByteArray::number(fd);
    // /proc/self/fd/N names the open file itself, so the list read belongs to the same inode even
    // if its path has changed since.
    if (leggiLista(d, [&] { return acl_get_file(via.constData(), ACL_TYPE_ACCESS); })) return d;
    // Only regular files and folders are reopened by name, and the device and inode comparison
    // keeps the result only when the name still leads to the file on fd.
    if (cartella >= 0 && nome && (S_ISREG(d.st.st_mode) || S_ISDIR(d.st.st_mode))) {
        const int letto = ::openat(cartella, nome, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat st {};
        const bool stesso = letto >= 0 && ::fstat(letto, &st) == 0 && st.st_dev == d.st.st_dev && st.st_ino == d.st.st_ino;
        const bool fatto = stesso && leggiLista(d, [letto] { return acl_get_fd(letto); });
        if (letto >= 0) ::close(letto);
        if (fatto) return d;
    }
    illeggibile(d);
    return d;
}

std::optional<Diritti> DirittiDiNome(const QString& percorso) {
    const QByteArray p = QFile::encodeName(percorso);
    Diritti d;
    // lstat makes a final link be judged as the link, not as its target.
    if (::lstat(p.constData(), &d.st) != 0) return std::nullopt;
    if (S_ISLNK(d.st.st_mode)) {
        d.proprietario = 7;
        return d;
    }
    if (!leggiLista(d, [&] { return acl_get_file(p.constData(), ACL_TYPE_ACCESS); })) illeggibile(d);
    return d;
}

std::vector<Scrittore> ScrittoriPossibili(const Diritti& d) {
    // Folders are left out because their link count also counts subfolders; links are left out as
    // well.
    const bool altroNome = !S_ISDIR(d.st.st_mode) && !S_ISLNK(d.st.st_mode) && d.st.st_nlink > 1;
    // Any of these three conditions yields the single anyone entry, which already covers every
    // specific writer.
    if (altroNome || d.listaIlleggibile || (d.altri & 2))
        return {Scrittore{.tipo = Scrittore::Tipo::Chiunque, .altroNome = altroNome}};
    std::vector<Scrittore> chi;
    auto aggiungi = [&](Scrittore s) {
        // The administrator is never listed, and duplicates are dropped, e.g. a named user entry
        // for the owner himself.
        if (s.tipo == Scrittore::Tipo::Utente && s.utente == 0) return;
        if (std::find(chi.begin(), chi.end(), s) == chi.end()) chi.push_back(s);
    };
    // Example: mode 0664, owner 1000, group 100, no list: the group's 6 masked by 7 includes 2,
    // giving [user 1000, group 100].
    aggiungi({.tipo = Scrittore::Tipo::Utente, .utente = d.st.st_uid});
    // A link's writers stop at its owner, whatever else the stat shows.
    if (S_ISLNK(d.st.st_mode)) return chi;
    if ((d.gruppoProprietario & d.maschera) & 2) aggiungi({.tipo = Scrittore::Tipo::Gruppo, .gruppo = d.st.st_gid});
    for (const auto& [u, bit] : d.utenti)
        if ((bit & d.maschera) & 2) aggiungi({.tipo = Scrittore::Tipo::Utente, .utente = u});
    for (const auto& [g, bit] : d.gruppi)
        if ((bit & d.maschera) & 2) aggiungi({.tipo = Scrittore::Tipo::Gruppo, .gruppo = g});
    return chi;
}

bool SoloDi(const std::vector<Scrittore>& scrittori, uid_t utente) {
    // An empty list gives true; an anyone or group entry gives false.
    return std::all_of(scrittori.begin(), scrittori.end(), [&](const Scrittore& s) {
        return s.tipo == Scrittore::Tipo::Utente && (s.utente == utente || s.utente == 0);
    });
}

// Checked in the kernel's order: administrator, owner, named user, groups, others; the owner's
// bits are never masked, and a named user entry decides alone.
bool PuoUtente(uid_t utente, const Diritti& d, int bit) {
    if (utente == 0) return true;
    // Example: an owner with proprietario 4 asking for 2 gets false even if others would grant 2.
    if (utente == d.st.st_uid) return (d.proprietario & bit) == bit;
    if (!d.listaIlleggibile)
        for (const auto& [u, b] : d.utenti)
            if (u == utente) return ((b & d.maschera) & bit) == bit;
    return puoComeMembro(d, GruppiUtente(utente), bit);
}

bool PuoScrivere(uid_t utente, const Diritti& d) {
    if (PuoUtente(utente, d, 2)) return true;
    // With the list unknown, the user cannot be excluded.
    if (d.listaIlleggibile) return true;
    // A user whose groups the system lists, or the owner, has already been judged exactly by
    // PuoUtente; an empty group list marks a user this system does not know.
    if (utente == d.st.st_uid || !GruppiUtente(utente).empty()) return false;
    for (const auto& [u, b] : d.utenti)
        if (u == utente) return false;
    // An unknown user counts as a writer when others, the owning group or any named group may
    // write.
    if (d.altri & 2 || (d.gruppoProprietario & d.maschera) & 2) return true;
    return std::any_of(d.gruppi.begin(), d.gruppi.end(), [&](const auto& g) { return (g.second & d.maschera) & 2; });
}

bool Puo(const Scrittore& chi, const Diritti& d, int bit) {
    switch (chi.tipo) {
    case Scrittore::Tipo::Utente: return PuoUtente(chi.utente, d, bit);
    // A group's member is judged as if that group were his only one.
    case Scrittore::Tipo::Gruppo: return puoComeMembro(d, {chi.gruppo}, bit);
    case Scrittore::Tipo::Chiunque: break;
    }
    // Anyone: whichever entry he falls under, it must grant it.
    if (d.listaIlleggibile) return false;
    auto concede = [&](int b) { return (b & bit) == bit; };
    // Example: mode 0755, no list, bit 1: owner 7, group 5 and others 5 all include 1, so true;
    // bit 2 fails on others.
    if (!concede(d.proprietario) || !concede(d.altri) || !concede(d.gruppoProprietario & d.maschera)) return false;
    for (const auto& [u, b] : d.utenti)
        if (!concede(b & d.maschera)) return false;
    for (const auto& [g, b] : d.gruppi)
        if (!concede(b & d.maschera)) return false;
    return true;
}

std::optional<Scrittore> ChiNonPuo(const std::vector<Scrittore>& scrittori, const Diritti& d, int bit) {
    // Scrittori are tried in order, so the owner from ScrittoriPossibili is reported first.
    for (const Scrittore& s : scrittori)
        if (!Puo(s, d, bit)) return s;
    return std::nullopt;
}

std::optional<Diritti> DirittiDiTappa(const TappaPercorso& t) {
    // The root is its own folder.
    return t.sopra >= 0 ? DirittiDi(t.fd, t.sopra, t.nome.constData()) : DirittiDi(t.fd, t.fd, ".");
}

QString CamminaPercorso(const QByteArray& assoluto, const Camminata& c) {
    const auto fermo = [&](int errore, const QByteArray& dove) {
        return c.fermo ? c.fermo(errore, dove) : QStringLiteral("\"%1\" non si raggiunge").arg(QFile::decodeName(dove));
    };
    // A relative path stops at once with ENOENT.
    if (!assoluto.startsWith('/')) return fermo(ENOENT, assoluto);
    Pila pila;
    if (const int e = radice(pila)) return fermo(e, "/");
    // Leading, doubled and trailing slashes give empty parts, skipped below.
    QList<QByteArray> parti = assoluto.split('/');
    // True when only empty or "." parts remain, so in "/a/b/" and "/a/b/." b is the last name.
    const auto restaNulla = [&] {
        return std::all_of(parti.begin(), parti.end(), [](const QByteArray& p) { return p.isEmpty() || p == "."; });
    };
    int collegamenti = 0;
    while (!parti.isEmpty()) {
        const QByteArray parte = parti.takeFirst();
        if (parte.isEmpty() || parte == ".") continue;
        // ".." returns to the folder the walk came in from and never goes above the root: after a
        // link to /y/z, ".." leads to /y.
        if (parte == "..") {
            if (pila.quante() > 1) pila.togli();
            continue;
        }
        // This reference stays valid until pila changes, which happens only after its last use in
        // this step.
        const TappaPercorso& cartella = pila.cima();
        const bool ultimo = restaNulla();
        TappaPercorso qui;
        qui.sopra = cartella.fd;
        qui.nome = parte;
        qui.mostrato = unisci(cartella.mostrato, parte);
        // With O_PATH, O_NOFOLLOW opens a link itself instead of failing, so the walk sees the
        // link and follows it on its own.
        qui.fd = ::openat(cartella.fd, parte.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (qui.fd < 0) {
            const int e = errno;
            // Only a missing last name goes to fine, with qui null, so a file still to be made is
            // judged by its folder; a missing folder on the way goes to fermo.
            if (e == ENOENT && ultimo && c.fine) return c.fine({cartella, nullptr, parte, true});
            return fermo(e, qui.mostrato);
        }
        if (::fstat(qui.fd, &qui.st) != 0) {
            const int e = errno;
            ::close(qui.fd);
            return fermo(e, qui.mostrato);
        }
        if (c.passo)
            if (const QString no = c.passo({cartella, &qui, parte, ultimo}); !no.isEmpty()) {
                ::close(qui.fd);
                return no;
            }
        if (S_ISLNK(qui.st.st_mode)) {
            char meta[4096];
            // An empty name reads the link open on the O_PATH descriptor; a result filling the
            // whole buffer may be cut short, so it is treated as ENAMETOOLONG, and an empty target
            // also stops.
            const ssize_t n = ::readlinkat(qui.fd, "", meta, sizeof meta);
            const int e = n < 0 ? errno : ENAMETOOLONG;
            ::close(qui.fd);
            // Each link met counts before its target is checked; the 41st stops with ELOOP.
            if (++collegamenti > 40) return fermo(ELOOP, qui.mostrato);
            if (n <= 0 || n == static_cast<ssize_t>(sizeof meta)) return fermo(e, qui.mostrato);
            const QByteArray destinazione(meta, static_cast<int>(n));
            // An absolute target restarts from the root; a relative one goes on in the folder
            // holding the link, still on top because the link itself is never pushed.
            if (destinazione.startsWith('/'))
                if (const int e2 = radice(pila)) return fermo(e2, "/");
            // The target's parts go in front of what remains: "/a/l/b" with l pointing to "../c"
            // continues with "..", "c", "b".
            parti = destinazione.split('/') + parti;
            continue;
        }
        // Anything but a folder is allowed only as the last name.
        if (!S_ISDIR(qui.st.st_mode) && !ultimo) {
            ::close(qui.fd);
            return fermo(ENOTDIR, qui.mostrato);
        }
        pila.metti(std::move(qui));
    }
    // Without fine the walk returns empty once every name is held.
    if (!c.fine) return {};
    // fine gets the folder below the top and the top itself; for "/" both are the root.
    return c.fine({pila.sotto(), &pila.cima(), pila.cima().nome, true});
}

namespace {

// PrimoOstacolo, and with `tenuta` (the held folder's stat) the way must end
// in that folder.
std::optional<Ostacolo> primoOstacolo(const std::vector<Scrittore>& scrittori, const QString& percorso, int bit,
                                      const struct stat* tenuta) {
    // With no writers there is nobody to block.
    if (scrittori.empty()) return std::nullopt;
    // A relative path is resolved against the current directory before it is encoded.
    const QByteArray assoluto = QFile::encodeName(QDir::isAbsolutePath(percorso) ? percorso
                                                                                  : QDir::current().absoluteFilePath(percorso));
    std::optional<Ostacolo> ostacolo;
    // Records the first writer lacking `serve` and returns "-", a non-empty answer that stops the
    // walk; rights that cannot be read record NonRaggiunto.
    const auto primo = [&](const std::optional<Diritti>& d, int serve, Ostacolo::Cosa cosa, const TappaPercorso& dove) {
        if (!d) {
            ostacolo = Ostacolo{.cosa = Ostacolo::Cosa::NonRaggiunto, .dove = QFile::decodeName(dove.mostrato)};
            return QStringLiteral("-");
        }
        for (size_t i = 0; i < scrittori.size(); ++i)
            if (!Puo(scrittori[i], *d, serve)) {
                ostacolo = Ostacolo{.cosa = cosa, .chi = i, .dove = QFile::decodeName(dove.mostrato),
                                    .cartella = S_ISDIR(d->st.st_mode)};
                return QStringLiteral("-");
            }
        return QString();
    };
    CamminaPercorso(assoluto,
                    {.passo = [&](const PassoPercorso& p) {
                         // Each folder searched for a name, the root included, needs search (1)
                         // for every writer.
                         return primo(DirittiDiTappa(p.cartella), 1, Ostacolo::Cosa::Entrare, p.cartella);
                     },
                     .fine = [&](const PassoPercorso& p) {
                         // The held folder is compared before anything at the end is judged, so a
                         // replaced folder is reported as Cambiato.
                         if (tenuta && (p.cartella.st.st_dev != tenuta->st_dev || p.cartella.st.st_ino != tenuta->st_ino)) {
                             ostacolo = Ostacolo{.cosa = Ostacolo::Cosa::Cambiato,
                                                 .dove = QFile::decodeName(p.cartella.mostrato)};
                             return QStringLiteral("-");
                         }
                         if (p.qui) {
                             const auto d = DirittiDiTappa(*p.qui);
                             // A folder at the end also needs search: bit 4 becomes 5.
                             const int serve = d && S_ISDIR(d->st.st_mode) ? (bit | 1) : bit;
                             return primo(d, serve, Ostacolo::Cosa::Usare, *p.qui);
                         }
                         // Nothing there: its folder searched to find that, and
                         // written to make it.
                         const auto d = DirittiDiTappa(p.cartella);
                         // A missing last name needs its folder searchable; only when bit asks
                         // writing is write and search (3) then required to create it.
                         if (const QString no = primo(d, 1, Ostacolo::Cosa::Entrare, p.cartella); !no.isEmpty() || !(bit & 2))
                             return no;
                         return primo(d, 3, Ostacolo::Cosa::Creare, p.cartella);
                     },
                     .fermo = [&](int, const QByteArray& dove) {
                         ostacolo = Ostacolo{.cosa = Ostacolo::Cosa::NonRaggiunto, .dove = QFile::decodeName(dove)};
                         return QStringLiteral("-");
                     }});
    // Stays empty when every writer passed; the walk's own returned string is discarded.
    return ostacolo;
}

QString chiNonRaggiunge(const std::vector<Scrittore>& scrittori, const std::optional<Ostacolo>& o, int bit) {
    if (!o) return {};
    switch (o->cosa) {
    case Ostacolo::Cosa::Entrare:
        // o->chi indexes scrittori, so this needs the same vector that was given to PrimoOstacolo.
        return QStringLiteral("%1 non può entrare nella cartella \"%2\"").arg(scrittori[o->chi].Nome(), o->dove);
    case Ostacolo::Cosa::Usare:
        return QStringLiteral("%1 non può %2 \"%3\"").arg(scrittori[o->chi].Nome(), cosa(bit, o->cartella), o->dove);
    case Ostacolo::Cosa::Creare:
        return QStringLiteral("%1 non può creare file nella cartella \"%2\"").arg(scrittori[o->chi].Nome(), o->dove);
    case Ostacolo::Cosa::Cambiato:
        return QStringLiteral("la cartella \"%1\" è stata sostituita mentre il programma la controllava").arg(o->dove);
    case Ostacolo::Cosa::NonRaggiunto: break;
    }
    // NonRaggiunto, and any value not handled above, gets the unreachable sentence.
    return QStringLiteral("\"%1\" non si raggiunge").arg(o->dove);
}

}  // namespace

std::optional<Ostacolo> PrimoOstacolo(const std::vector<Scrittore>& scrittori, const QString& percorso, int bit) {
    return primoOstacolo(scrittori, percorso, bit, nullptr);
}

std::optional<Ostacolo> PrimoOstacolo(const std::vector<Scrittore>& scrittori, const QString& percorso, int bit,
                                      const struct stat& finale) {
    return primoOstacolo(scrittori, percorso, bit, &finale);
}

QString DescriviOstacolo(const std::vector<Scrittore>& scrittori, const std::optional<Ostacolo>& o, int bit) {
    return chiNonRaggiunge(scrittori, o, bit);
}

QString ChiNonRaggiunge(const std::vector<Scrittore>& scrittori, const QString& percorso, int bit) {
    return chiNonRaggiunge(scrittori, PrimoOstacolo(scrittori, percorso, bit), bit);
}

QString NomiScrittori(const std::vector<Scrittore>& scrittori) {
    QStringList nomi;
    for (const Scrittore& s : scrittori) nomi << s.Nome();
    return nomi.join(QStringLiteral(" o "));
}

QString NomiScrittoriDa(const std::vector<Scrittore>& scrittori) {
    QStringList nomi;
    for (const Scrittore& s : scrittori) nomi << s.NomeDa();
    return nomi.join(QStringLiteral(" o "));
}

QString ScrittoriInTesto(const std::vector<Scrittore>& scrittori) {
    QStringList parti;
    for (const Scrittore& s : scrittori) {
        switch (s.tipo) {
        // Example: user 1001, group 60010 and plain anyone give "u1001 g60010 *".
        case Scrittore::Tipo::Utente: parti << QStringLiteral("u%1").arg(s.utente); break;
        case Scrittore::Tipo::Gruppo: parti << QStringLiteral("g%1").arg(s.gruppo); break;
        case Scrittore::Tipo::Chiunque: parti << (s.altroNome ? QStringLiteral("*!") : QStringLiteral("*")); break;
        }
    }
    return parti.join(QLatin1Char(' '));
}

std::vector<Scrittore> ScrittoriDaTesto(const QString& testo) {
    std::vector<Scrittore> chi;
    for (const QString& parte : testo.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        if (parte.startsWith(QLatin1Char('u'))) {
            // toUInt fails on "u12x" or a bare "u", leaving ok false, so such a token becomes
            // anyone.
            const uint n = parte.mid(1).toUInt(&ok);
            if (ok) chi.push_back({.tipo = Scrittore::Tipo::Utente, .utente = static_cast<uid_t>(n)});
        } else if (parte.startsWith(QLatin1Char('g'))) {
            const uint n = parte.mid(1).toUInt(&ok);
            if (ok) chi.push_back({.tipo = Scrittore::Tipo::Gruppo, .gruppo = static_cast<gid_t>(n)});
        }
        // Anything else (a text not understood too) counts as anyone.
        if (!ok) chi.push_back({.tipo = Scrittore::Tipo::Chiunque, .altroNome = parte == QLatin1String("*!")});
    }
    return chi;
}
