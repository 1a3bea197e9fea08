#pragma once
// The one way the program reaches a file outside SQLite's own input and
// output: it opens, creates, puts at a final name and removes every file the
// program reads beside the database layer or writes (a print, its PDF, a
// communication file, a log, a settings file and its lock, a picture, an
// attachment, the damage mark). A name is whatever another user of a shared
// folder, or a typo, makes of it; so:
// - the name is walked one folder at a time: a symbolic link is followed
//   when it belongs to this user or to the administrator. Another user's
//   link is followed only to where its owner may go himself: every folder
//   reached through it searchable by him, and at the end a file he may read
//   (for a reader) or a name he may write or replace (for a writer). That is
//   judged by the modes of what the walk opened, against the owner and the
//   groups the system lists for him (a file with an access list binds him by
//   its owner's bits only). Anything else is refused (error 75, naming the
//   link and its owner). Being the owner of the folder that holds a link is
//   no reason to follow it: he may change that folder, not where it leads. A
//   writer never goes through a final link at all.
// - the file is opened first, never truncated, never blocking, and the
//   checks are made on what was opened:
//   - a database this process holds, or its log, journal or shared memory
//     ("-wal", "-journal", "-shm"), by device and inode, is refused with
//     error 75; it is judged on a descriptor whose close drops no lock;
//   - a file that begins as a database, a log, a rollback journal or a log's
//     shared memory does, a name "<x>-wal", "-shm" or "-journal" beside an
//     existing <x>, or one of the databases the program knows (the shared
//     database and the companies of its list), is never written: error 75;
//   - anything but a regular file (a pipe, a device, a folder) is refused.
//   A name that would be refused is never created. What was judged is then
//   opened by its last name in the folder walked, never through a link, and
//   kept only when it is the very file judged (no /proc is needed).
// Only then is the file truncated (Sostituisci) and handed over.
// - the steps that give a name (PonInFinale, SpostaSeStesso, RimuoviSeStesso)
//   take the strongest the folder's way of writing has (StrategiaCartella:
//   one rename or an exchange on a local disk; a hard link, or a look and a
//   plain rename, on a share), and each acts on a name only while it holds
//   the file judged: by device and inode, or, where the file system numbers
//   names (sshfs), by a mark only the writer knows (its first bytes changed
//   through its descriptor, read back through the name, and put back), or,
//   through a descriptor that cannot carry one, by size, time of writing,
//   owner, mode and bytes. A new
//   file written then named (NuovoInvisibile) has no name at all until it is
//   whole, where the folder allows.
// A system's refusal (no such folder, no right, a name already taken by
// Nuovo, a link at the name) is no exception: the result is not open and
// Errore() holds errno, for the caller's own message (MotivoUscita).
#include "components/core/MotivoUscita.h"  // MotivoUscita(errno), for the callers' messages
#include "components/db/CartellaTenuta.h"  // the walk and the held folder; PermessoDi

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <sys/stat.h>
#include <sys/types.h>

enum class ModoScrittura {
    Sostituisci,  // the file at the name, made when missing, emptied once checked
    Aggiungi,     // the file at the name, made when missing, written at its end
    Nuovo,        // a file made now: a name already taken (anything at all) gives EEXIST
    // A file made now, as Nuovo, but with no name at all where the folder
    // allows (O_TMPFILE): it gets one only once whole, from PonInFinale or
    // SpostaSeStesso, so nobody sees it, nor opens it, half written. Where
    // the folder does not allow it (a share), it is made at `nome` as Nuovo.
    NuovoInvisibile
};

class AccessoFile {
public:
    AccessoFile() = default;
    ~AccessoFile();
    AccessoFile(AccessoFile&& altro) noexcept;
    AccessoFile& operator=(AccessoFile&& altro) noexcept;
    AccessoFile(const AccessoFile&) = delete;
    AccessoFile& operator=(const AccessoFile&) = delete;

    // Opens `nome` for writing as `modo` says, with `permessi` for a file it
    // makes (the umask applies). Raises ErroreRun 75 (source `origine`) for a
    // refusal above.
    // The same at the last name of a folder a walk holds (Raggiungi, by the
    // rule for a writer), for a caller that judged that place first: the
    // file opened is in the folder judged, and no name is walked again.
    // Messages name the place as walked (Mostrato).
    static AccessoFile Scrittura(const CartellaTenuta& posto, ModoScrittura modo, const QString& origine,
                                 mode_t permessi = 0666);
    // Opens `nome` for reading (a link this user may trust is followed: the
    // user may name a picture through one). Raises ErroreRun 75 for a link
    // of another user, a database this process holds or its companions, and
    // anything but a regular file.
    static AccessoFile Lettura(const QString& nome, const QString& origine);
    // The same at the last name of a folder a walk holds, for a caller that
    // walked (and judged) that place first: a link at that name is not
    // followed (ELOOP), the walk decided where the name leads.
    static AccessoFile Lettura(const CartellaTenuta& posto, const QString& origine);

    bool Aperto() const { return fd_ >= 0; }
    int Descrittore() const { return fd_; }
    // errno of an opening that failed.
    int Errore() const { return errore_; }
    // The descriptor, now the caller's to close.
    int Cedi();
    // Hands the descriptor to `file`, which closes it; when `file` does not
    // open on it, it stays here and is closed with this object.
    bool Affida(QFile& file, QIODevice::OpenMode modo);

private:
    AccessoFile(int fd, int errore) : fd_(fd), errore_(errore) {}
    static AccessoFile scrivi(const CartellaTenuta& p, const QString& nome, ModoScrittura modo, const QString& origine,
                              mode_t permessi);
    static AccessoFile leggi(const CartellaTenuta& p, const QString& nome, const QString& origine);
    int fd_ = -1;
    int errore_ = 0;
};

// The whole content of the file open on `fd`, read from its start without
// moving the descriptor's offset: what was written, whatever stands at its
// name now. False, errno set, on a read error.
bool LeggiDaDescrittore(int fd, QByteArray& contenuto);

// Raises error 75 when `nome`, or a folder of its path, is a link of another
// user (see above). For a name opened by a library that takes only a path
// (SQLite), checked just before it is handed over.
void VerificaCollegamenti(const QString& nome, const QString& origine);

// Makes the folder `cartella` and the missing folders above it (`permessi`,
// the umask applies), through links this user may trust only. 0, or errno;
// raises error 75 for a link of another user.
int CreaCartelle(const QString& cartella, const QString& origine, mode_t permessi = 0777);

// The verbs below act on the last name of a place a walk holds (Raggiungi),
// never on a path: a caller walks a name once, judges what it must, and
// hands every later step that place. Messages name it as walked.

// Raises error 75 when an existing file at `posto` (not following a final
// link: a link there is only a name, which a rename replaces) is one that
// AccessoFile::Scrittura would refuse, or when its name is a companion's name
// beside an existing file. Nothing at the name passes. With
// `ancheDoveConduce` (a name the program is about to write or to put a file
// at), a link at the name of this user or of the administrator is also
// judged by the file it leads to, since a name that stands for a database is
// a mistake the user must hear of; another user's link is refused, naming
// its owner and where it leads: he chose where the user's file would go, so
// it is neither written through nor replaced.
void VerificaDestinazione(const CartellaTenuta& posto, const QString& origine, bool ancheDoveConduce = false);

// Whether the name at `posto`, not following a final link, still designates
// the file open on `fd` (by the folder's identity rule).
bool AlSuoNome(const CartellaTenuta& posto, int fd);

// Puts the file open on `fd`, written at `provvisorio`, at the name `finale`:
// afterwards `finale` designates that very file. An earlier file of the final
// name is replaced unless it is one Scrittura would refuse (a database put
// there meanwhile keeps its name); a folder there is refused at once. Raises
// error 75 when the file at `provvisorio` is no longer the one open on `fd`,
// or when the final name holds what may not be replaced; 0, or the errno of
// a rename that failed (EEXIST: a file put at the final name meanwhile
// stays). Where the file system lacks the rename flags (NFS, CIFS, FUSE) the
// strongest step it has stands in: a hard link for the rename that replaces
// nothing, the earlier file moved aside under a name nobody can guess for
// the exchange (docs/areas/database.md tells what each file system keeps).
// A cut between that move and the new name leaves the name empty: its next
// access puts the earlier file back (RiprendiNome), and when it cannot be
// put back at once error 75 is raised, naming the hidden file it now is. A file made with no name
// (NuovoInvisibile) is synced and linked at `finale` when that name is free,
// else at `provvisorio` (EEXIST when taken) and from there as above.
int PonInFinale(int fd, const CartellaTenuta& provvisorio, const CartellaTenuta& finale, const QString& origine);

// Settles what a cut write left of the name at `posto` (see PonInFinale): with nothing
// at the name, the newest earlier file set aside for it goes back to it;
// with a file there, what was set aside for it goes. The sentence telling
// the user which file is where, empty when there was nothing to settle; it
// is logged, and kept for AvvisiDiRipresa. AccessoFile::Lettura of a
// missing name and PonInFinale do this first by themselves.
QString RiprendiNome(const CartellaTenuta& posto);
// RiprendiNome for every name of the folder held by `posto` (its own included)
// that a cut write left a file set aside for: the writer of an output does
// it first, as a name written once (a numbered file) is never reached again.
// The sentences, one per name settled.
QStringList RiprendiCartellaDi(const CartellaTenuta& posto);
// The sentences of what was settled since this was last asked, in every
// thread. Taken once.
QStringList AvvisiDiRipresa();

// Gives the file open on `fd`, at `da`, the name `a` without replacing
// anything there, and only while `da` still designates that file, by the
// same steps as PonInFinale. 0, or errno (EEXIST: `a` is taken; ESTALE: `da`
// holds another file). A file made with no name is synced and linked at `a`.
int SpostaSeStesso(int fd, const CartellaTenuta& da, const CartellaTenuta& a);

// The open() SQLite's unix layer calls for every file it opens (the database,
// by its held name (CartellaTenuta), and the companions it makes beside it): never through a
// final link, never blocking on what another user put at a companion's name,
// and refusing (ENXIO, nothing left open) what is neither a regular file nor
// a folder opened for reading (SQLite opens the folder to sync it). Installed
// once with sqlite3's xSetSystemCall("open"). Besides:
// - a database held at the path (UsoDb), and every companion beside it, is
//   opened in the folder that holds the very file held, and the database
//   opened must be that file: otherwise nothing is opened (ESTALE);
// - a log ("-wal") or rollback journal ("-journal") made by another user than
//   this one, the administrator or the database's owner is opened only when
//   its maker may write the database (EACCES otherwise): SQLite would apply
//   it to the database.
// Each refusal of these two kinds is told to the current StrettaSqlite.
int AperturaPerSqlite(const char* percorso, int flag, mode_t modo);
// The unlink SQLite's unix layer uses, installed with xSetSystemCall("unlink"):
// a rollback journal this user may write but not remove (another member's
// in a sticky folder, left by a terminal that died mid-transaction) is
// emptied and synced instead, which finishes its rollback as its removal
// would. Anything else as unlink.
int RimozionePerSqlite(const char* percorso);
// The handshake between a caller of SQLite and the calls above, which SQLite
// makes with no pointer of the caller's: what the caller expects of the file
// SQLite opens, and what those calls saw. An opening makes its own current
// (InCorso) for as long as SQLite opens the file and the opening checks it;
// outside one, the calls tell the thread's own (a refusal met by a
// statement, the descriptor of a journal SQLite opens for one).
class StrettaSqlite {
public:
    StrettaSqlite() = default;
    StrettaSqlite(const StrettaSqlite&) = delete;
    StrettaSqlite& operator=(const StrettaSqlite&) = delete;

    // The file (device and inode) the database SQLite opens must be: SQLite
    // resolves the links of a path itself, so the opening tells which file
    // it locked. Any other is refused (ESTALE).
    void Attendi(dev_t dispositivo, ino_t inode);
    // Whether AperturaPerSqlite opened the file awaited and found it that file.
    bool TenutoVerificato() const { return verificato_; }
    // The descriptor AperturaPerSqlite last gave SQLite, when it was for
    // `percorso` and given since DimenticaDescrittoreDato; -1 otherwise. The
    // descriptor is SQLite's: it may be read and advised, never closed.
    int DescrittoreDato(const char* percorso) const;
    void DimenticaDescrittoreDato();
    // From now on the file StatoDescrittorePerSqlite sees is kept: so an
    // opening learns which file SQLite holds by SQLite's own descriptor, also
    // one SQLite took again without an open.
    void OsservaDescrittore();
    // The file it saw since OsservaDescrittore; false when none.
    bool DescrittoreVisto(struct stat& st) const;
    // What AperturaPerSqlite refused for a reason of its own: a sentence
    // naming the file, and its maker for a companion; empty when nothing.
    // Taken: it belongs to the one failure that follows it.
    QString TogliRifiuto();

    // The one the calls tell on this thread: the one an InCorso made current,
    // or the thread's own.
    static StrettaSqlite& Corrente();
    // Makes `stretta` current on this thread while it lives; the one current
    // before is current again afterwards.
    class InCorso {
    public:
        explicit InCorso(StrettaSqlite& stretta);
        ~InCorso();
        InCorso(const InCorso&) = delete;
        InCorso& operator=(const InCorso&) = delete;

    private:
        StrettaSqlite* precedente_;
    };

private:
    friend int AperturaPerSqlite(const char* percorso, int flag, mode_t modo);
    friend int StatoDescrittorePerSqlite(int fd, struct stat* st);
    std::optional<std::pair<dev_t, ino_t>> atteso_;
    bool verificato_ = false;
    QByteArray nomeDato_;
    int fdDato_ = -1;
    bool osserva_ = false;
    bool visto_ = false;
    struct stat statoVisto_ {};
    QString rifiuto_;
};

// The refusal AperturaPerSqlite would give for a log or rollback journal
// that stands now beside `database` (see above), or empty: for an opening,
// which stops before SQLite looks at them.
QString CompagnoEstraneo(const QString& database);

// Removes the name at `posto` only while it still designates the file open on
// `fd` (the same device and inode, reached without following a link), and,
// with `soloSeVuoto`, only while that file is still empty: a name someone
// else has since given to another file, or a file written meanwhile, stays.
// The name is taken aside first and what went aside judged: a file put at the
// name between the check and the removal goes back to it untouched. False,
// errno set, when the name stays.
bool RimuoviSeStesso(const CartellaTenuta& posto, int fd, bool soloSeVuoto = false);

// The databases the program knows by path (the shared database and every
// company of its list), installed at start-up by the program; none by default.
void ImpostaDatabaseConosciuti(std::function<QStringList()> elenco);

// Test seam: a hook called by name between two steps whose window another
// process could use (the tests open it); none by default.
void ImpostaPassoProva(std::function<void(const char* passo, const QString& nome)> gancio);
void PassoProva(const char* passo, const QString& nome);

// The calls of SQLite's unix layer that take a path (installed with
// xSetSystemCall beside AperturaPerSqlite): a held name goes to its folder
// held, any other path to the system as given.
int StatoPerSqlite(const char* percorso, struct stat* st);
// The fstat SQLite's unix layer uses (xSetSystemCall("fstat")): fstat, and
// the file it saw, for a handshake watching (StrettaSqlite::OsservaDescrittore).
int StatoDescrittorePerSqlite(int fd, struct stat* st);
int StatoCollegamentoPerSqlite(const char* percorso, struct stat* st);
int AccessoPerSqlite(const char* percorso, int modo);

// A name's file without opening it (the damage mark's check).
// A descriptor of what stands at `posto`, not following a final link, opened
// for neither reading nor writing (O_PATH): for its identity (fstat), and for
// SpostaSeStesso and RimuoviSeStesso on a file this user may not read. Its
// close drops no lock, whatever file it is. -1, errno set, when nothing
// stands there.
int DescrittoreDiNome(const CartellaTenuta& posto);

// Where a trusted link leads (a settings file is written there).
// The name of the file `nome` designates, reached by this door's own walk:
// every link on the way and at the end followed by the rule above, until a
// name that is no link (or at which nothing stands); another user's link is
// not followed at all here, since what is written there may be private. Where no link is on the
// way, the same name as walked; `nome` itself when a folder of the path cannot
// be reached (the caller's next step says why). Raises error 75 for a link of
// another user.
QString DoveConduce(const QString& nome, const QString& origine);
