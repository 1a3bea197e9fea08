#pragma once
// Who could have written a file, and whether each of them could reach
// something else himself. A file, a link, a database's companion or a
// settings file is trusted only as far as the least trusted user who could
// have written it; a value read from a file, as far as that file.
//
// The writers of what a descriptor or a name designates:
// - its owner;
// - the members of its group, when the group may write it;
// - every user and group its access list lets write (the mask applied);
// - anyone at all, when others may write it, or when it has another name
//   (st_nlink > 1: it may have been written through that name, as whatever
//   that name stood for).
// The access list is read from the file itself (libacl), never assumed from
// the mode bits, which with a list show only its mask; a file system without
// lists is judged by its modes. A list that cannot be read makes anyone a
// writer.
//
// The dual: whether a writer could himself read, write or search a file or
// a folder, by the kernel's rule (owner, named user, the groups' entries,
// others; the mask on all but the owner and others; the administrator may
// all). A user is judged with the groups the system lists for him; a
// group's members, as a member who is in that group only; anyone, as every
// entry of the list at once.
#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>
#include <vector>

struct Scrittore {
    enum class Tipo { Utente, Gruppo, Chiunque };
    Tipo tipo = Tipo::Chiunque;
    uid_t utente = 0;   // Utente
    gid_t gruppo = 0;   // Gruppo
    bool altroNome = false;  // Chiunque because the file has another name

    // "l'utente mario", "i membri del gruppo ufficio", "ogni utente (…)".
    QString Nome() const;
    // The same after "da": "dall'utente mario", "da un membro del gruppo …".
    QString NomeDa() const;
    bool operator==(const Scrittore&) const = default;
};

// What a file or folder lets whom do: its stat and its access list as the
// kernel reads it (the modes alone where it has none). Bits: 4 read,
// 2 write, 1 search or execute.
struct Diritti {
    struct stat st {};
    bool listaAccessi = false;  // an extended list: named entries or a mask
    bool listaIlleggibile = false;
    int proprietario = 0;
    int gruppoProprietario = 0;
    int altri = 0;
    int maschera = 7;
    std::vector<std::pair<uid_t, int>> utenti;  // named users, unmasked
    std::vector<std::pair<gid_t, int>> gruppi;  // named groups, unmasked
};

// The rights of the file open on `fd` (any descriptor, O_PATH included:
// then the list is read through /proc, else through `cartella`/`nome`, the
// held folder and the last name, reopened read-only and kept only when it is
// the same file). Nothing, errno set, when it cannot be looked at.
std::optional<Diritti> DirittiDi(int fd, int cartella = -1, const char* nome = nullptr);
// The rights of what stands at `percorso`, a final link not followed (a
// link's list is the one it never has: its owner alone writes it).
std::optional<Diritti> DirittiDiNome(const QString& percorso);

// Everyone who could have written it (above), the owner first; the
// administrator is never named (he may write everything anyway).
std::vector<Scrittore> ScrittoriPossibili(const Diritti& d);
// Whether they are all `utente` himself (or the administrator).
bool SoloDi(const std::vector<Scrittore>& scrittori, uid_t utente);

// Whether `chi` could do all of `bit` on what `d` describes.
bool Puo(const Scrittore& chi, const Diritti& d, int bit);
bool PuoUtente(uid_t utente, const Diritti& d, int bit);
// Whether `utente` may be one of the writers of what `d` describes, for a
// coordination entry of his (a session, a lock) that counts only then. A
// user the system does not know (a share's user of another machine, whose
// groups this one cannot list) is taken as a member of whichever group the
// list names: his entry is never passed over for a group he may be in.
bool PuoScrivere(uid_t utente, const Diritti& d);
// The first of `scrittori` who could not do all of `bit` on `d`.
std::optional<Scrittore> ChiNonPuo(const std::vector<Scrittore>& scrittori, const Diritti& d, int bit);

// Whether every one of `scrittori` could himself reach `percorso` (absolute)
// for `bit`: every folder on the way searchable by him, links followed
// (another user's link leads only where its owner may go, judged the same
// way), and at the end the file itself for `bit` when it is there, else its
// folder writable and searchable (to make it) when `bit` asks writing.
// Empty when all could, else an Italian sentence naming the one who could
// not and where: "l'utente mario non può entrare nella cartella \"/home/u\"".
QString ChiNonRaggiunge(const std::vector<Scrittore>& scrittori, const QString& percorso, int bit);

// Where the first of `scrittori` who could not reach `percorso` for `bit`
// (as above) stops, for a caller that names them its own way.
struct Ostacolo {
    enum class Cosa {
        Entrare,       // a folder on the way he may not search
        Usare,         // the file (or folder) at the end, for `bit`
        Creare,        // nothing at the end, and its folder he may not write
        NonRaggiunto,  // the walk itself stopped (`dove`)
        Cambiato       // the path no longer leads to the folder held (below)
    };
    Cosa cosa = Cosa::NonRaggiunto;
    size_t chi = 0;          // index in `scrittori`
    QString dove;            // the folder or file, as walked
    bool cartella = false;   // Usare: the end is a folder
};
std::optional<Ostacolo> PrimoOstacolo(const std::vector<Scrittore>& scrittori, const QString& percorso, int bit);
// The same where the way must end in the folder `finale` (its device and
// inode): otherwise a folder of it was exchanged since `percorso` was
// walked, and the answer is Cambiato, at the folder the way ends in now.
// For a place the door's walk holds (CartellaTenuta.h gives it its own
// overloads, which are the ones to call).
std::optional<Ostacolo> PrimoOstacolo(const std::vector<Scrittore>& scrittori, const QString& percorso, int bit,
                                      const struct stat& finale);
// ChiNonRaggiunge's sentence for an answer of PrimoOstacolo.
QString DescriviOstacolo(const std::vector<Scrittore>& scrittori, const std::optional<Ostacolo>& o, int bit);

// The one walk by which a path is judged. `assoluto` is walked from the root
// one name at a time, each held open (O_PATH, no link followed) in the
// folder held before it, so that nothing is looked up by path again and
// every step relies only on those before it. ".." goes back to the folder
// the walk came from; a link's target takes its place, walked the same way
// (at most 40 links).
struct TappaPercorso {
    int fd = -1;          // O_PATH
    struct stat st {};
    int sopra = -1;       // the folder it was met in (-1 for the root)
    QByteArray nome;      // its name there
    QByteArray mostrato;  // its path as walked, links replaced by where they lead
};
// Its rights, read through the folder it was met in where /proc is missing.
std::optional<Diritti> DirittiDiTappa(const TappaPercorso& t);
struct PassoPercorso {
    const TappaPercorso& cartella;  // the folder searched for the name
    const TappaPercorso* qui;       // what stands at the name; null: nothing (the last name only)
    const QByteArray& nome;
    bool ultimo;                    // no name follows
};
struct Camminata {
    // Every name met, links included, before a link is followed: a
    // non-empty answer stops the walk with it.
    std::function<QString(const PassoPercorso&)> passo;
    // Where the walk ends: the last name and its folder (the root is its
    // own folder). Its answer is the walk's.
    std::function<QString(const PassoPercorso&)> fine;
    // The walk itself stopped at `dove` with errno `errore` (ENOTDIR for a
    // file on the way, ELOOP for too many links).
    std::function<QString(int errore, const QByteArray& dove)> fermo;
};
QString CamminaPercorso(const QByteArray& assoluto, const Camminata& c);

// The writers as a list for a message: "l'utente mario e i membri del
// gruppo ufficio".
QString NomiScrittori(const std::vector<Scrittore>& scrittori);
// The same after "da": "dall'utente mario o da un membro del gruppo ufficio".
QString NomiScrittoriDa(const std::vector<Scrittore>& scrittori);

// The writers as text and back, for a value handed from one process to
// another: "u1001 g60010 *" ("*!" anyone through another name).
QString ScrittoriInTesto(const std::vector<Scrittore>& scrittori);
std::vector<Scrittore> ScrittoriDaTesto(const QString& testo);
