#pragma once
// A turn that processes take one at a time: an exclusive lock (flock) on a
// lock file, held on the descriptor opened for it until the turn is given
// back. The lock file is reached through the file door once, and its name is
// never read again while the turn is awaited, so that nothing put at the name
// meanwhile (a held database's second name) is opened and closed by this
// process. The lock file is the last name of a folder a walk holds
// (CartellaTenuta): every step, and the removal, is made in that folder.
// The file is made new, or the one already there is used; it must
// have no second name, and once the lock is taken the name must still be that
// file (else the turn starts again at the name). The turn is given back when
// the object goes: the lock file is removed when this process made it and
// the name is still that file.
// A lock file this process makes names its holder (machine, user, process,
// since when), so that a wait that ends can say whose turn it is; one whose
// holder is a dead process of this machine (a save killed midway) is
// removed once its lock is had, and made anew.
#include "components/db/BloccoTerminale.h"
#include "components/db/CartellaTenuta.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <sys/types.h>

// The clock the turns' waits are counted on, in milliseconds: a steady clock
// unless a test puts its own (it moves it instead of waiting); none puts
// the steady one back.
void ImpostaOrologioTurno(std::function<qint64()> ora);

// A wait's end on that clock.
class ScadenzaTurno {
public:
    explicit ScadenzaTurno(int attesaMs);
    bool Scaduta() const;
    // What is left of the wait, 0 once it is over.
    int Restante() const;

private:
    qint64 fine_;
};

class BloccoFile {
public:
    BloccoFile() = default;
    ~BloccoFile();
    BloccoFile(BloccoFile&& altro) noexcept;
    BloccoFile& operator=(BloccoFile&& altro) noexcept;
    BloccoFile(const BloccoFile&) = delete;
    BloccoFile& operator=(const BloccoFile&) = delete;

    // Takes the turn on the lock file at `posto`, waiting up to `attesaMs` for whoever holds
    // it (0: one try). A lock file it makes gets `permessi` (the umask
    // applies; with `gruppo`, not to the group's bits), the group's bits
    // only once its group is seen to be `gruppo` (-1: any group). A lock
    // file already there is waited for only when `conta`, given, accepts the
    // descriptor opened for it, before any wait: else it is passed over
    // (Errore() EPERM). Raises ErroreRun 75 (source `origine`) for what the
    // door refuses at the name (a database this process holds, a link of
    // another user, anything but a regular file).
    static BloccoFile Prendi(const CartellaTenuta& posto, int attesaMs, const QString& origine, mode_t permessi,
                             gid_t gruppo = static_cast<gid_t>(-1), const std::function<bool(int fd)>& conta = {});

    bool Preso() const { return fd_ >= 0; }
    // Why the turn was not taken: EWOULDBLOCK (held by another all along),
    // EMLINK (the lock file has another name), ELOOP (a link at the name),
    // EPERM (refused by `conta`), or the system's refusal of the name.
    int Errore() const { return errore_; }
    // Errore() as the user reads it.
    QString Motivo() const;
    // Neither a lock file at the name nor the right to make one there.
    bool CartellaChiusa() const { return cartellaChiusa_; }
    // Who the lock file named as its holder when the turn was held by
    // another all along (EWOULDBLOCK); none when it named nobody.
    const TitolareBlocco& Titolare() const { return titolare_; }

private:
    void Rilascia();
    CartellaTenuta posto_;
    int fd_ = -1;
    bool fatto_ = false;  // made by this process
    int errore_ = 0;
    bool cartellaChiusa_ = false;
    TitolareBlocco titolare_;
};

// Waits, until `scadenza`, for the turn on the file open for writing on
// `fd`: a lock only a writer can take, a write lock of the open file
// (F_OFD_SETLK) over one byte far past the end of any settings file, so it
// never covers what is read or written; `nome` names it for the test seam
// "attesa-turno", called at each try that finds it held ("turno-conteso"
// as soon as the lock is refused). Readers' locks are never waited for:
// only another writer's write lock keeps the turn, and with readers' locks
// alone in the way the turn is had without the lock (`preso` false); a
// writer that gives the lock back meanwhile leaves it to be taken, never
// gone without. False, errno set (EWOULDBLOCK: a writer held it all
// along), when the turn is not had.
bool AttendiTurno(int fd, const ScadenzaTurno& scadenza, const QString& nome, bool& preso);
