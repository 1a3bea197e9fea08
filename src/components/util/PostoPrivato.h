#pragma once
// Where the program makes the files it hands to others by name (the copy of
// an attachment the desktop's mail program reads, the file a fixed-width
// print gives `lp`, the menu's socket and its lock): a folder of this user's
// own, mode 0700, on a path where no other user can rename a folder. A name
// there cannot be made to lead elsewhere between the writing and the reading.
//
// The base is the session's run-time folder (XDG_RUNTIME_DIR) when it is this
// user's, private, on such a path; else the temporary folder the environment
// names (TMPDIR, as written: Qt's own temporary path has its links resolved
// already, and would hide a link another user put there; "/tmp" when unset),
// walked from the root. On the walk a folder is safe when whoever may
// rename it is this user or the administrator: its parent is theirs and
// writable by nobody else, or is sticky (as /tmp) and the folder itself is
// theirs. A link is followed only when it is theirs, and its target is walked
// by the same rule. Access lists are not read: a folder that grants another
// user writing through one is not seen as open.
//
// Every refusal is an Italian text naming the folder and who could rename it.
#include <QString>
#include <sys/types.h>

// The program's private folder for this user: the run-time folder itself,
// or in the temporary folder a folder named "comiva-<uid>-" and a random
// part, made (0700) when he has none. Later runs find it again by owner and
// mode, not by name: the first by name of those beginning so that is a
// folder of his own, mode 0700, that nobody else may write, judged through
// a descriptor opened without following a link. What other users made there,
// with whatever name, is passed over and never stands for his, and no name
// taken in advance keeps him from one. Empty, with the reason, when there is
// none.
QString CartellaPrivata(QString& errore);

// A new folder of this user's own, mode 0700, made now inside the private
// folder under an unguessable name beginning with `prefisso`. Empty, with
// the reason, when it cannot be made.
QString NuovaCartellaPrivata(const QString& prefisso, QString& errore);

// Empty when no other user can rename a folder of `percorso` (above), else
// why, naming the folder. `percorso` is absolute.
QString PercorsoSicuro(const QString& percorso);

// Whether the user `uid` (with his groups) could himself make or append to
// a file at `nome`: every folder of its path searchable by him, the file
// writable by him when it is there, else its folder writable by him. By the
// mode bits, as above; the administrator may always.
bool UtentePuoScrivere(uid_t uid, const QString& nome);

