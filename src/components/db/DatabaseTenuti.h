#pragma once
// Whether a file is a database a connection of this process holds, or the
// log, journal or shared memory SQLite keeps beside one, by its identity;
// nothing is opened or kept. Answered by the registry of UsoDb, for the units
// below it that meet files at names others choose (the swap's record).
#include <sys/types.h>

bool DatabaseInUso(dev_t dispositivo, ino_t inode);
