#pragma once
// A communication file grows under a provisional name beside its final one
// ("<final>.incompleto") and takes the final name by a rename once whole.
// Another user of the folder, or a typo, decides what stands at either name;
// so:
// - the final name is checked before anything is written and again before
//   the rename: never a database, nor a file a database keeps beside itself,
//   whether named as it is, through a link or by a companion's name;
// - the provisional file is made anew, never found: a leftover of an earlier
//   run of this user is removed first, anything else at the name (a link,
//   another user's file, a database) refuses the writing.
#include <QFile>
#include <QString>
#include <memory>

// Raises ErroreRun 75 (source `origine`) when `finale` is a database or one
// of its companions ("-wal", "-shm", "-journal"): the file at the name (see
// VerificaDestinazione), the file a link at the name leads to, and the
// database a companion's name stands beside, whether it exists or not.
void VerificaNomeFinale(const QString& finale, const QString& origine);

// The provisional file `nome`, made now (O_CREAT|O_EXCL, no link followed)
// and open for writing. Raises ErroreRun 75 when it cannot be made, naming
// `mostrato` (the name the user knows) and the reason.
std::unique_ptr<QFile> CreaProvvisorio(const QString& nome, const QString& mostrato, const QString& origine);

// Gives the closed provisional file its final name, replacing an earlier
// file of that name in one step, once the final name has passed
// VerificaNomeFinale again (which raises its error), and only while the
// provisional name holds a plain file of one name that is no database: a
// link or a second name put there meanwhile is refused (ErroreRun 75). 0, or the errno of a
// rename that failed, for the caller's message.
int RinominaInFinale(const QString& provvisorio, const QString& finale, const QString& origine);

// For a file withheld under its provisional name: the line that tells that a
// file of the final name (from an earlier run, since this one did not take
// it) stands in the folder and must not be sent for this run; "" when
// nothing stands there.
QString AvvisoFilePrecedente(const QString& finale);
