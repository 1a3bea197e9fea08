#pragma once
// The one way the program opens a file it writes, or a file it reads beside
// the database layer (a print, its PDF, a communication file, a log, a
// settings file, a picture, an attachment). A name is whatever another user
// of a shared folder, or a typo, makes of it; so the file is opened first,
// never through a final link and never truncated, and the checks are made on
// the descriptor:
// - a database this process holds, or its log, journal or shared memory
//   ("-wal", "-journal", "-shm"), by device and inode (a companion's identity
//   read beside the held file's real path at the moment of the check), is
//   refused with error 75. The refused descriptor is not closed until the
//   database is let go: closing it would drop SQLite's locks on the file.
// - an existing file that begins as every SQLite database does, or that is
//   one of the databases the program knows (the shared database and the
//   companies of its list, given by the hook the program installs), is never
//   written: error 75, naming the file and saying it is a database.
// - anything but a regular file (a pipe, a device, a folder) is refused.
// Only then is the file truncated (Sostituisci) and handed over.
// A system's refusal (no such folder, no right, a name already taken by
// Nuovo, a link at the name) is no exception: the result is not open and
// Errore() holds errno, for the caller's own message.
#include <QString>
#include <QStringList>
#include <functional>
#include <sys/types.h>

enum class ModoUscita {
    Sostituisci,  // the file at the name, made when missing, emptied once checked
    Aggiungi,     // the file at the name, made when missing, written at its end
    Nuovo         // a file made now: a name already taken (anything at all) gives EEXIST
};

class FileUscita {
public:
    FileUscita() = default;
    ~FileUscita();
    FileUscita(FileUscita&& altro) noexcept;
    FileUscita& operator=(FileUscita&& altro) noexcept;
    FileUscita(const FileUscita&) = delete;
    FileUscita& operator=(const FileUscita&) = delete;

    // Opens `nome` for writing as `modo` says, with `permessi` for a file it
    // makes (the umask applies). Raises ErroreRun 75 (source `origine`) for a
    // refusal above.
    static FileUscita Scrittura(const QString& nome, ModoUscita modo, const QString& origine, mode_t permessi = 0666);
    // Opens `nome` for reading (a link is followed: the user may name a
    // picture through one). Raises ErroreRun 75 for a database this process
    // holds or its companions, and for anything but a regular file.
    static FileUscita Lettura(const QString& nome, const QString& origine);

    bool Aperto() const { return fd_ >= 0; }
    int Descrittore() const { return fd_; }
    // errno of an opening that failed.
    int Errore() const { return errore_; }
    // The descriptor, now the caller's to close (QFile::open(fd, ..., AutoCloseHandle)).
    int Cedi();

private:
    FileUscita(int fd, int errore) : fd_(fd), errore_(errore) {}
    int fd_ = -1;
    int errore_ = 0;
};

// Raises error 75 when an existing file at `nome` (not following a final
// link: a link there is only a name, which a rename replaces) is one that
// FileUscita::Scrittura would refuse. For a file about to be replaced by a
// rename: the name then never stands for a database, nor is a database's
// name taken away by an output. Nothing at the name passes.
void VerificaDestinazione(const QString& nome, const QString& origine);

// The reason of a system's refusal `errore` (errno) as the user reads it.
QString MotivoUscita(int errore);

// Removes the name `nome` only while it still designates the file open on
// `fd` (the same device and inode, reached without following a link): a
// name someone else has since given to another file stays. False, errno set,
// when the name stays.
bool RimuoviSeStesso(const QString& nome, int fd);

// The databases the program knows by path (the shared database and every
// company of its list), installed at start-up by the program; none by default.
void ImpostaDatabaseConosciuti(std::function<QStringList()> elenco);
