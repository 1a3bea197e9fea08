#pragma once
// SQLite's file layer for a database in a folder whose byte locks other
// machines do not see (GenereFileSystem.h). It wraps the unix layer and adds,
// around every transaction, read or write, the lock every machine sees
// (BloccoTerminale.h: the folder "<file>-terminale" beside the database),
// taken when SQLite takes its first lock on the file and given back when it
// lets its last one go. While it is held nobody on another machine reads or
// writes the file, and what this machine's kernel kept of the file and of
// its journal from before is dropped, so the pages read are the share's own.
//
// It has no shared memory: a database in write-ahead-log mode is converted
// to a rollback journal at its opening (ConvertiInGiornale), since the log's
// index lives in the memory of one machine. The journal is kept and only
// truncated at each commit (journal_mode TRUNCATE), so a journal left by a
// terminal that died mid-transaction is rolled back by the next one that may
// write the database, without having to remove it (which a sticky folder
// may forbid).
#include "components/db/BloccoTerminale.h"

#include <QString>
#include <functional>
#include <optional>
#include <sys/types.h>

struct sqlite3;
struct sqlite3_stmt;

// The name of the layer, registered at the first call.
const char* VfsCondiviso();
// Whether the folder holding `file` keeps its locks from other machines: the
// database is then opened through VfsCondiviso.
bool SenzaLockComuni(const QString& file);
// The holder met by the last refused lock of this thread on `file`, or none.
TitolareBlocco TitolareIncontrato(const QString& file);
// Whether the database open on `db` goes through VfsCondiviso.
bool SuVfsCondiviso(sqlite3* db);
// The busy handler of a connection through VfsCondiviso: waits up to
// `attesaMs` (the busy pointer shown meanwhile); then, while another
// terminal holds the lock, for as long as the user waits in the window that
// names it (AttesaMostrata, BloccoTerminale.h), where one can be shown.
// A lock whose lease lapsed is taken over at the next try, with nobody
// asked.
void ImpostaAttesaCondivisa(sqlite3* db, const QString& cosa, int attesaMs);
// The clock the waits above are counted on, in milliseconds: a steady clock
// unless one is put here (a test moves its own instead of waiting); none
// puts the steady one back.
void ImpostaOrologioAttese(std::function<qint64()> ora);
// Damage met on `db` judged again on fresh pages (SQLite's cache of the file
// and this machine's dropped), under the lock every machine sees, by a quick
// check of the whole file: true when it holds, false when the file is sound
// (a page another machine was writing was met), none when it could not be
// judged (the lock held elsewhere beyond the wait). A file not through this
// layer is taken as damaged: its locks keep every writer out of a read.
std::optional<bool> DannoConfermato(sqlite3* db);
// Called with every page read of a database through the layer, before
// SQLite sees it; none takes it away. For the tests of a torn read.
void ImpostaLetturaProva(std::function<void(char* dati, int n, qint64 dove)> gancio);
// A read torn by another terminal's write (a page of its commit still on
// its way through the share) fails a statement with damage: the statement
// is run again, within the wait a lock has (the busy pointer shown, a pause
// made, SQLite's copies of the pages dropped), when it wrote nothing its
// transaction keeps. What stands before a statement's step, for the
// judgement after it:
struct PassoCondiviso {
    bool proprio = true;    // the statement is a transaction of its own
    long long pagine = 0;   // pages SQLite was asked for until then
};
PassoCondiviso PrimaDelPasso(sqlite3* db);
// After a step that ran to its end: a statement that began a transaction is
// noted, with the pages asked for until then.
void DopoIlPasso(sqlite3* db, sqlite3_stmt* st, const PassoCondiviso& prima);
// After a step that failed with `codice`, its statement reset, `volta`
// counting the tries from 0: whether to run it again. Only a read found
// damaged, through this layer, of a statement that is a transaction of its
// own (SQLite undid all of it) or the first of its transaction to ask for a
// page (the transaction is rolled back, empty, and begun again), with no
// other statement under way, while the wait lasts. Never once the
// transaction read or wrote before it: its work would be lost, or done on
// other data.
bool DiNuovoDopoLettura(sqlite3* db, int codice, const PassoCondiviso& prima, int volta);
// Whether the last transaction on `db` found its lock's lease lost (another
// terminal may have taken it over) before a write, and so wrote nothing
// more; `chi` is the lock's holder then (none when it was given back
// already).
bool BloccoTolto(sqlite3* db, TitolareBlocco& chi);
// Whether `db` was stopped for good because this process's session beside
// its file lapsed (DatabaseTenuti.h, SessioneInLocazione).
bool SessionePersa(sqlite3* db);
// The lock every machine sees on `db`, once a statement takes it, kept
// between statements until this goes: a few statements in a row (an
// opening's reads) take it once, not each. Nothing where `db` is not
// through the layer.
class TieniBloccoCondiviso {
public:
    explicit TieniBloccoCondiviso(sqlite3* db);
    ~TieniBloccoCondiviso();
    TieniBloccoCondiviso(const TieniBloccoCondiviso&) = delete;
    TieniBloccoCondiviso& operator=(const TieniBloccoCondiviso&) = delete;

private:
    sqlite3* db_;
};
// Whether the lock, once taken on `db`, found a journal with a transaction
// in it (a terminal died mid-transaction), and whose it was.
bool GiornaleCaldoTrovato(sqlite3* db, uid_t& autore);
