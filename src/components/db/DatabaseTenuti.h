#pragma once
// Whether a file is a database a connection of this process holds, or the
// log, journal or shared memory SQLite keeps beside one, by its identity;
// nothing is opened or kept. Answered by the registry of UsoDb, for the units
// below it that meet files at names others choose (the swap's record).
#include <QByteArray>
#include <sys/types.h>
#include <utility>
#include <vector>

bool DatabaseInUso(dev_t dispositivo, ino_t inode);

// The identities of the files held at the held name `percorso` (the name
// UsoDb::Interno() gives): none when no holder of this process holds one there.
std::vector<std::pair<dev_t, ino_t>> FileTenutiA(const QByteArray& percorso);

// Whether this process's session beside the file of that identity, on a
// share (SessioniDb.h), still holds its lease; true where it keeps none.
// Once lost (the terminal paused or cut off for the lease time) a repair on
// another machine may have put another file at the name: what this process
// reads or writes through its old descriptors would not be the company's.
bool SessioneInLocazione(dev_t dispositivo, ino_t inode);
