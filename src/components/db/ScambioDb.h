#pragma once
// The swap that puts a recovered database file in the place of the damaged
// one, written down before its first name changes, so that a swap cut short
// (the recovery killed, a crash, a power cut) is finished or undone by
// whoever comes next, before anything reads the file. This unit owns the
// whole of it: the names it gives, its forward steps, its undoing and its
// taking up by a successor, every name reached through the folder's
// descriptor, every rename one that never takes the place of a file.
//
// The record ("<file>-scambio", beside the file) names the damaged
// original's new name, the recovered file waiting in its work folder, the
// original itself (device and inode) and the recovered file (device, inode,
// size and time of writing). It appears whole, flushed to the disk with its
// folder, readable by all and writable by its author only, and held by its
// recovery (an open-file-description lock) until the swap is over. A record
// nobody holds belongs to a recovery that died: the opening and the recovery
// (UsoDb) meet it before they lock the file, take it (one successor at a
// time: the others wait, and then find the swap over), and then
// - finish the swap when the recovered file it names stands at the name (the
//   original is kept under its new name, its log or journal beside it);
// - undo it when the original stands at the name or under its new name: the
//   original's log or journal, then the original itself, back at the name,
//   its second name taken away;
// each name change flushed to the folder, the record removed last, the user
// told in a box which file is now the company's. So the name holds either
// the original with every committed row or the recovered file, and the
// file's damage mark (VerificaDb.h), which the swap never touches, stays
// true throughout: a finished swap's file is checked whole at its next
// opening, an undone one is offered for recovery again.
//
// A record is followed only when it can describe nothing but this file's own
// swap; else it is refused (Rifiutata) and nothing is moved, removed or
// opened. It must be a regular file of at most a few kilobytes with one name,
// exactly the lines the recovery writes, written by this user, the
// administrator, the owner of the company file or, in a folder the office
// group shares (set-group-id, written by the group and by nobody else), a
// member of that group, and writable by its author alone; every name in it
// must be one the recovery gives in the file's folder (the kept original
// "<name>-danneggiato-<time>", the work folder ".recupero-<file>-XXXXXX" of
// the same author, the recovered file inside it), reached without following
// a link, each a file or folder as expected and the files those it records.
// A state the swap never makes (another file at the name, a log already
// beside the file when the kept one is to go back, a kept log with a second
// name) is refused the same way.
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <functional>
#include <sys/types.h>

// What SQLite keeps beside a database file and belongs to its content (the
// write-ahead log, the rollback journal of an interrupted write): what the
// swap moves with the original, and what undoing it puts back.
inline const QStringList& compagniDb() {
    static const QStringList compagni{QStringLiteral("-wal"), QStringLiteral("-journal")};
    return compagni;
}

// The names a recovery gives. The damaged original is kept beside the file
// as "<base>-danneggiato-<yyyyMMdd-HHmmss-zzz>[-n]<.ext>": a name free now,
// the time to the millisecond and a number after it should that be taken.
QString nomeDanneggiato(const QFileInfo& file);
// Whether `nome` (a name in the file's folder) is one of those.
bool eNomeDanneggiato(const QFileInfo& file, const QString& nome);
// The work folders of a file's recoveries, ".recupero-<file>-XXXXXX" beside
// it: the prefix, as a path, to which the six characters are added.
QString prefissoLavoro(const QFileInfo& file);
// Whether `nome` is the name of a work folder of a recovery of `file`.
bool nomeDiLavoro(const QString& file, const QString& nome);
// What a recovery puts in its work folder: the copy it reads, the recovered
// file (each with its log, journal or index), the record's draft.
inline constexpr char kCopiaNelLavoro[] = "copia.db";
inline constexpr char kRecuperatoNelLavoro[] = "recuperato.db";
// The mark a recovery leaves in its work folder as soon as it has made it: a
// file made then, naming the folder itself (device and inode, and its name
// `nome`, by which a mount of a share judges it). A folder at a work
// folder's name without its own mark was not made by a recovery (one of the
// user's, renamed there by somebody else), and is never emptied.
inline constexpr char kSegnoNelLavoro[] = "cartella-del-recupero";
// Writes it in the work folder just made, open at `fd`; false, errno set,
// when it cannot be written.
bool segnaLavoro(int fd, const QString& nome);

// The recovered file, `kRecuperatoNelLavoro` in the work folder held at
// `lavoroFd` (named `lavoro`, beside the file), takes the place of `file`
// (its held name, AccessoFile.h), whose content and companions go to `danneggiato` (a name
// from nomeDanneggiato). The swap is written down first, so that one cut
// short is finished or undone by whoever comes next. Where the file system
// allows a second name, the original keeps its place until the two are
// exchanged in one rename, so that an opening never meets a missing file;
// elsewhere the original is moved first. The work folder is then emptied
// through its descriptor, and the record goes. On failure everything is put
// back as it was, `motivo` saying why; `aMeta` when something could not be,
// the record then staying for the next opening.
bool scambiaRecuperato(const QString& file, const QString& danneggiato, int lavoroFd, const QString& lavoro,
                       QString& motivo, bool& aMeta);

enum class EsitoRipresa {
    Nessuna,      // no swap stands beside the file, or the one found is over now
    InCorso,      // a living recovery holds its record (or the record kept being replaced)
    NonRiuscita,  // found, and could not be finished or undone by this user
    Rifiutata     // found, and not followed: it is no record of this file's swap, or the state it meets none the swap makes
};

// Finishes or undoes the interrupted swap of `file` (its held name, AccessoFile.h), if any.
// `motivo`, when given, says why a NonRiuscita or a Rifiutata (naming the
// record), or an InCorso that is not a living recovery.
EsitoRipresa riprendiScambio(const QString& file, QString* motivo = nullptr);
// The record of the swap of `file` (its held name, AccessoFile.h).
QString notaScambio(const QString& file);
// Removes the work folder `nome` that a recovery of `file` left beside it,
// reached without following a link, when it bears the mark of the recovery
// that made it and holds only what a recovery makes there; false, with the
// reason in the log, when it stays.
bool togliLavoroLasciato(const QString& file, const QString& nome);
// Empties the work folder open at `fd` of what a recovery makes there, and
// of nothing else: a folder holding anything more keeps everything (the log
// says so, naming it `nome`). False when something stays.
bool svuotaLavoro(int fd, const QString& nome);
// Removes the work folders of `file` (its held name, AccessoFile.h) that this user's
// recoveries left, as togliLavoroLasciato does: those another user's opening
// found and could not empty. To be called only while holding the file
// shared with no record beside it: no recovery of it is alive then.
void togliLavoriMiei(const QString& file);
// Whether a swap's record stands beside the file (its held name, AccessoFile.h).
bool scambioAnnotato(const QString& file);

// Flushes the folder open at `cartella` (O_PATH will do) to the disk: a name
// change lasts through a power cut only once its folder is flushed. False,
// with errno set, when it fails.
bool sincronizzaCartella(int cartella);

// Where the folder or file open at `fd` stands now, for a log line; the name
// `nome` it had where /proc cannot tell.
QString doveStaOra(int fd, const QString& nome);

// A user's login name; the number when the system knows no name for it.
QString nomeUtenteDi(uid_t utente);

// For the tests: called after each step of the swap with its name (a kill
// there leaves what a crash would); the path of a file system without
// second names; called once a successor holds a record, before it acts.
void impostaDopoPassoScambio(std::function<void(const char*)> dopoPasso);
void impostaScambioSenzaSecondoNome(bool senza);
void impostaDopoPresaNota(std::function<void()> dopoPresa);
// Called when a successor finds the record taken by another successor, just
// before its opening goes on waiting.
void impostaNotaGiaPresa(std::function<void()> giaPresa);
// The repair's own steps before the swap, told to the hook above by name.
void passoDelRecupero(const char* nome);
