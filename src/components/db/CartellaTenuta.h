#pragma once
// The held folder: what the file door makes of a name, once. A name is
// walked one folder at a time by the door's link rule (Raggiungi) into a
// folder held open (an O_PATH descriptor) and the name's last part in it.
// Every later step on that file (open, stat, link, rename, remove) is made
// relative to the held descriptor by the verbs below, so no later step
// resolves the path again: a folder of the path swapped for a link after the
// walk changes nothing of what the program touches.
//
// The link rule: a symbolic link on the way is followed when it belongs to
// this user (the file system's user) or to the administrator. Another user's
// link is followed only to where its owner may go himself: every folder
// reached through it searchable by him, and at the end a file he may read
// (a reader) or a name he may write or replace (a writer: the file writable
// by him, or its folder writable by him and either not sticky or his). The
// folders on the way and a file to read are judged by their modes and access
// lists as the kernel reads them (ScrittoriPossibili's DirittiDi, through
// the folder that holds each where /proc is not mounted), against the owner
// and the groups the system lists for him; a name to write, by the modes
// (with an access list, by its owner's bits only). Anything else stops the walk with ErroreRun
// kErroreFileRifiutato, naming the link and its owner.
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <vector>
#include <sys/stat.h>
#include <sys/types.h>

// The run-time error of every refusal of the file door (a link of another
// user, a database, a companion's name, what is no regular file).
inline constexpr long kErroreFileRifiutato = 75;

struct Ostacolo;
struct Scrittore;
struct StrategiaCartella;

// Which links a walk follows.
enum class Collegamenti {
    TranneLUltimo,  // on the way by the rule; a link at the last name is that name (a writer, a rename, a removal)
    AncheLUltimo,   // the last name's link too, by the rule (a reader, a database handed to SQLite)
    SoloPropri      // only this user's and the administrator's, the last one included; another's is refused
};

// What the walk is for: a reader goes through another user's link only to
// what its owner may read, a writer only to where he may write.
enum class UsoCammino { Lettura, Scrittura };

class CartellaTenuta {
public:
    CartellaTenuta() = default;
    ~CartellaTenuta();
    CartellaTenuta(CartellaTenuta&& altra) noexcept;
    CartellaTenuta& operator=(CartellaTenuta&& altra) noexcept;
    CartellaTenuta(const CartellaTenuta&) = delete;
    CartellaTenuta& operator=(const CartellaTenuta&) = delete;

    // Whether the walk reached the name's folder (the name itself may be
    // missing: a file to be made).
    bool Raggiunta() const { return cartella_ >= 0 && errore_ == 0; }
    // errno of a walk that stopped before the name's folder (ENOENT, ENOTDIR,
    // EACCES, ELOOP for more than 40 links), for the caller's message.
    int Errore() const { return errore_; }
    // The held folder (O_PATH); -1 when the walk stopped.
    int Descrittore() const { return cartella_; }
    // The name's last part in the held folder ("." for a folder itself).
    const QByteArray& Ultimo() const { return ultimo_; }
    // The folder as walked, links replaced by where they lead, and the name
    // in it: for messages only, never to reach the file again.
    QString Mostrato() const;
    QByteArray CartellaMostrata() const { return mostrata_; }

    // A walk that stopped with `errore`, for a caller that answers with errno.
    static CartellaTenuta Fermata(int errore);

    // Another name in the same held folder (a companion, a name set aside):
    // the descriptor duplicated, nothing walked again.
    CartellaTenuta Accanto(const QByteArray& ultimo) const;

    // The verbs, on the last name in the held folder, never through a link
    // there. Apri answers a descriptor, or -1 with errno set (O_NOFOLLOW and
    // O_CLOEXEC are added); the others 0, or errno.
    int Apri(int flag, mode_t modo = 0) const;
    int Stat(struct stat& st) const;
    int Rimuovi() const;
    int RimuoviCartella() const;
    int CreaCartella(mode_t permessi) const;
    // A hard link of this name at `a`'s name.
    int Collega(const CartellaTenuta& a) const;
    // The file judged as `visto` at this name, opened again with `accesso`,
    // kept only when it is that very file (RiapriNellaCartella); -1, errno
    // set (ESTALE: another file, or none, stands at the name now).
    int Riapri(const struct stat& visto, int accesso) const;
    // Stat of a companion: the last name with `suffisso` ("-wal"), in the
    // held folder.
    int Stat(struct stat& st, const char* suffisso) const;

    // A database's folder is reached by SQLite and by the database layer
    // through a name of this process, "/.comiva-tenuta/<n>/<last name>",
    // which the walk above, the door's verbs, the calls the door installs
    // in SQLite's unix layer and the database units resolve to the held
    // descriptor, with or without /proc: nothing looks the path up again.
    // Given to the system outright it finds nothing (ENOENT), the safe side.
    // `cartella` entered in the process's table of held folders, for as
    // long as the result lives; null, errno set, when no descriptor is left.
    static std::shared_ptr<const CartellaTenuta> Iscritta(CartellaTenuta cartella);
    // The held name of the file, or of a companion with `suffisso`; empty
    // for a folder not entered.
    QString Interno(const char* suffisso = "") const;

private:
    friend CartellaTenuta Raggiungi(const QString&, const QString&, Collegamenti, UsoCammino);
    void esci();
    int cartella_ = -1;
    QByteArray ultimo_;
    QByteArray mostrata_;
    int errore_ = 0;
    quint64 numero_ = 0;  // its entry in the table of held folders; 0 for none
};

// The one walk of the file door: `nome` (absolute, or relative to the
// working folder) walked by the link rule above, following links as
// `collegamenti` says, for `uso`. A folder that cannot be reached is no
// exception: the result is not Raggiunta() and Errore() holds errno. Raises
// ErroreRun kErroreFileRifiutato (source `origine`) for another user's link
// the rule refuses.
CartellaTenuta Raggiungi(const QString& nome, const QString& origine,
                         Collegamenti collegamenti = Collegamenti::TranneLUltimo,
                         UsoCammino uso = UsoCammino::Scrittura);

// A database's name walked for its opening or its repair, by the rule for a
// writer (a final link followed by the rule), from the root whatever the
// working folder, and entered (Iscritta). Null, with `*errore` the system's
// error (EISDIR for a name that ends in a folder), for a name whose folder
// cannot be reached; raises as Raggiungi does.
std::shared_ptr<const CartellaTenuta> RaggiungiDatabase(const QString& nome, const QString& origine, int* errore);

// The folder held for a held name (CartellaTenuta::Interno), a new
// descriptor the caller closes, and the name's last part in it (empty for
// the folder itself); -1 when `nome` is no held name, or its folder is no
// longer held (errno ENOENT).
int CartellaDiTenuto(const QByteArray& nome, QByteArray& ultimo);
bool ENomeTenuto(const QString& nome);
// The path a held name stands for, as walked (for messages); any other name
// as it is.
QString NomeMostrato(const QString& nome);

// Who reaches the held place `posto` (ScrittoriPossibili's PrimoOstacolo and
// ChiNonRaggiunge): judged along the way its walk went (Mostrato), and only
// while that way still ends in the very folder held; otherwise Cambiato (a
// folder of it exchanged since the walk). A caller that judged this and then
// acts on `posto` acts on what was judged. A place not reached answers
// NonRaggiunto.
std::optional<Ostacolo> PrimoOstacolo(const std::vector<Scrittore>& scrittori, const CartellaTenuta& posto, int bit);
QString ChiNonRaggiunge(const std::vector<Scrittore>& scrittori, const CartellaTenuta& posto, int bit);

// Whether the user `utente`, with the groups the system lists for him, may by
// the modes of `st` do all of `bit` (4 read, 2 write, 1 search), as the file
// system judges: the owner's bits for the owner, the group's for a member of
// the file's group, the others' for anyone else; the administrator may all.
// With `listaAccessi` (the file carries an access list, which the group's
// bits do not tell whole) only the owner's bits count, and anyone else may
// nothing.
bool PermessoDi(uid_t utente, const struct stat& st, int bit, bool listaAccessi = false);
// Whether the file open on `fd` carries an access list, which its mode's
// group bits do not tell whole. Where /proc cannot tell, it is taken to.
bool ConListaAccessi(int fd);

// The way of writing of the folder held by `cartella` (StrategiaCartella.h):
// learnt from it on the first ask for its mount; a place not reached
// answers a local disk's.
StrategiaCartella StrategiaDi(const CartellaTenuta& cartella);
