#pragma once
// A name given without replacing what stands there, on every file system,
// by the step the folder's way of writing names (StrategiaCartella): a
// rename that refuses a taken name by itself (renameat2 RENAME_NOREPLACE)
// where the file system has it; else a hard link, which refuses a taken
// name by itself too (on NFS as well); where there are no hard links either
// (CIFS without Unix extensions), the name seen free just before a plain
// rename, which replaces what is put there in between. Part of the file
// door: the door's verbs and the repair's swap give their names through it,
// each with the strategy of the folder it holds. Here too, the door's
// reopening of a judged file by its name in the folder held, which the swap
// and the lock of older versions use as well.
#include "components/db/StrategiaCartella.h"

#include <QByteArray>
#include <functional>
#include <sys/stat.h>

// How NominaSenzaSostituire gives the name.
enum class ViaNome {
    Esclusiva,     // a rename that refuses a taken name by itself
    Collegamento,  // a hard link, which refuses a taken name by itself; the old name still stands
    Controllo      // the name seen free, then a plain rename
};

// The step `strategia` names for a name that replaces nothing; with
// `collegando` a hard link may be that step.
ViaNome ViaDelNome(const StrategiaCartella& strategia, bool collegando);

// Gives what stands at `da` (in the folder held by `daCartella`) the name
// `a` (in `aCartella`), never replacing what stands at `a` (EEXIST), by the
// step `strategia` names (ViaDelNome, told in `via`); after a hard link the
// old name is the caller's to remove. `primaDellaRinomina` is called between
// the look and the plain rename (the tests' window). 0, or errno.
int NominaSenzaSostituire(const StrategiaCartella& strategia, int daCartella, const char* da, int aCartella,
                          const char* a, bool collegando, ViaNome& via,
                          const std::function<void()>& primaDellaRinomina = {});

// The same for a caller that holds only the names: where the step is a hard
// link, the old name goes while it is still the file linked. 0, or errno.
int RinominaSenzaSostituire(const StrategiaCartella& strategia, int daCartella, const QByteArray& da, int aCartella,
                            const QByteArray& a, bool collegando = true);

// ---- Taking a name off only while it is the caller's file.
// Where a name is to be removed only while it holds what the caller judged,
// a look and then a removal would remove a file put there in between. The
// name is taken aside first, in one step, and only what went aside is
// judged: removed when it is the caller's, put back at its name otherwise.

// Where TogliSeE sets the name aside, and how.
struct PostoDaParte {
    int cartella = -1;  // the folder it goes aside into (the name's own, or another of the same file system)
    // A name there, asked again (up to 8 times) while the one given is taken.
    std::function<QByteArray()> nome;
    // The name goes aside and back without replacing anything
    // (RinominaSenzaSostituire by the step `strategia` names, never by a hard
    // link on the way out; on the way back with `rimettiCollegando`). False:
    // plain renames, for a name aside nobody can guess and a folder (a lock)
    // no hard link can move.
    bool senzaSostituire = false;
    StrategiaCartella strategia;  // the folder's way of writing, read by the caller for this step
    bool rimettiCollegando = true;
    // How what went aside is removed (0, or errno); null: unlinkat.
    std::function<int(int cartella, const QByteArray& nome)> rimuovi;
};

// What TogliSeE did.
struct Tolto {
    bool spostato = false;  // the name went aside (false: `errore` says why, ENOENT for a name not there)
    bool suo = false;       // what went aside was judged the caller's
    bool tolto = false;     // ...and removed (false: `errore` from the removal)
    bool rimesso = false;   // not the caller's, and back at its name (false: `errore`, it stays aside)
    int errore = 0;
    QByteArray aParte;      // the name it went aside to
};

// Takes `nome` (in the folder open at `cartella`) aside as `dove` says,
// judges what went aside with `giudizio` (the folder and name it stands at
// aside), and removes it when the judgement holds; anything else goes back
// to `nome`, replacing nothing that stands there by then.
Tolto TogliSeE(int cartella, const QByteArray& nome, const PostoDaParte& dove,
               const std::function<bool(int cartella, const QByteArray& aParte)>& giudizio);

// ---- Reopening without /proc (a sandbox, a chroot, some containers lack it).
// The file judged as `visto` at the name `nome` of the folder open at
// `cartella` (O_PATH will do), opened again with `accesso`: never following
// a link, never blocking, and kept only when it is the very file judged
// (device and inode). -1, errno set, otherwise; ESTALE when another file, or
// none, stands at the name now. Closing what it opened drops no lock only
// where the file was judged no database of this process.
int RiapriNellaCartella(int cartella, const char* nome, const struct stat& visto, int accesso);

// Whether /proc/self/fd/<fd> leads to the very file open on `fd`, for a
// library that takes only a path; with -1, whether this process's
// descriptors can be reached so at all (asked before any file is made).
// False where /proc is not mounted.
bool DescrittorePerPercorso(int fd = -1);
