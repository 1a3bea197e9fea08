#pragma once
// The swap that puts a recovered database file in the place of the damaged
// one, written down before its first name changes, so that a swap cut short
// (the recovery killed, a crash, a power cut) is finished or undone by
// whoever comes next, before anything reads the file.
//
// The record ("<file>-scambio", the file's real path) names the damaged
// original's new name, the recovered file waiting in its work folder, the
// original itself (device and inode) and the recovered file (device, inode,
// size and time of writing). It appears whole, flushed to the disk with its
// folder, readable by all and writable by its author only, and held by its
// recovery (an open-file-description lock) until the swap is over. A record
// nobody holds belongs to a recovery that died: the opening and the recovery
// (UsoDb) meet it before they lock the file, take it, and then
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
// written by this user, the administrator or the owner of the company file,
// and writable by its author alone; every name in it must be one the
// recovery gives in the file's folder (the kept original
// "<name>-danneggiato-<time>", the work folder ".recupero-<file>-XXXXXX" of
// the same author, the recovered file inside it), reached without following
// a link, each a file or folder as expected and the files those it records.
// A state the swap never makes (another file at the name, a log already
// beside the file when the kept one is to go back) is refused the same way.
#include <QString>
#include <QStringList>
#include <sys/types.h>

// What SQLite keeps beside a database file and belongs to its content (the
// write-ahead log, the rollback journal of an interrupted write): what the
// swap moves with the original, and what undoing it puts back.
inline const QStringList& compagniDb() {
    static const QStringList compagni{QStringLiteral("-wal"), QStringLiteral("-journal")};
    return compagni;
}

class ScambioDb {
public:
    ScambioDb() = default;
    // A record still held goes with its holder: the swap did not finish and
    // could not be undone; the next one to come takes it over.
    ~ScambioDb();
    ScambioDb(ScambioDb&& altro) noexcept;
    ScambioDb& operator=(ScambioDb&&) = delete;
    ScambioDb(const ScambioDb&) = delete;
    ScambioDb& operator=(const ScambioDb&) = delete;

    // Writes the record of the swap of `file` (the real path), durable and
    // held. Not held, with `motivo` saying why, when it cannot be written.
    static ScambioDb Annota(const QString& file, const QString& danneggiato, const QString& recuperato,
                            const QString& lavoro, QString& motivo);
    // The same, the draft made in the work folder open at `fdLavoro` and
    // renamed from there: `lavoro` is only the name the record gives it.
    static ScambioDb AnnotaDalLavoro(const QString& file, const QString& danneggiato, const QString& lavoro,
                                     int fdLavoro, QString& motivo);
    bool Preso() const { return fd_ >= 0; }
    // The swap is over: the record goes, flushed with its folder.
    void Concluso();
    // Undoes the swap where it stopped, as a successor would. True when all
    // is back as it was and the record gone; else `motivo` says what could
    // not be undone and the record stays for the next one to come.
    bool Annulla(QString& motivo);

private:
    int fd_ = -1;
    QString file_;
};

enum class EsitoRipresa {
    Nessuna,      // no swap stands beside the file, or the one found is over now
    InCorso,      // a living recovery holds its record (or the record kept being replaced)
    NonRiuscita,  // found, and could not be finished or undone by this user
    Rifiutata     // found, and not followed: it is no record of this file's swap, or the state it meets none the swap makes
};

// Finishes or undoes the interrupted swap of `file` (its real path), if any.
// `motivo`, when given, says why a NonRiuscita or a Rifiutata (naming the
// record), or an InCorso that is not a living recovery.
EsitoRipresa riprendiScambio(const QString& file, QString* motivo = nullptr);
// The record of the swap of `file` (its real path).
QString notaScambio(const QString& file);
// Whether `nome` is the name of a work folder of a recovery of `file`
// (".recupero-<file>-XXXXXX", beside it).
bool nomeDiLavoro(const QString& file, const QString& nome);
// Removes the work folder `nome` that a recovery of `file` left beside it,
// reached without following a link, when it holds only what a recovery makes
// there; false, with the reason in the log, when it stays.
bool togliLavoroLasciato(const QString& file, const QString& nome);
// Empties the work folder open at `fd` of what a recovery makes there, and
// of nothing else: a folder holding anything more keeps everything (the log
// says so, naming it `nome`). False when something stays.
bool svuotaLavoro(int fd, const QString& nome);
// Whether a swap's record stands beside the file (its real path).
bool scambioAnnotato(const QString& file);

// Flushes to the disk a file, or the folder that holds a name (a name change
// lasts through a power cut only once its folder is flushed). False, with
// errno set, when it fails.
bool sincronizza(const QString& percorso);
bool sincronizzaCartellaDi(const QString& nome);
// One name change, flushed with its folders so that it outlives a power cut
// in the order it was made. False, with errno set, when the name did not
// change; a folder that could not be flushed goes to the log.
bool rinominaSulDisco(const QString& da, const QString& a);

// A user's login name; the number when the system knows no name for it.
QString nomeUtenteDi(uid_t utente);
