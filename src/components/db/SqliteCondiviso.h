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
// Whether the last transaction on `db` found its lock's lease lost (another
// terminal may have taken it over) before a write, and so wrote nothing
// more; `chi` is the lock's holder then (none when it was given back
// already).
bool BloccoTolto(sqlite3* db, TitolareBlocco& chi);
// Whether the lock, once taken on `db`, found a journal with a transaction
// in it (a terminal died mid-transaction), and whose it was.
bool GiornaleCaldoTrovato(sqlite3* db, uid_t& autore);
