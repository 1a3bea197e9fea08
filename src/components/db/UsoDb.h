#pragma once
// Who has a database file open. Every connection the layer opens on a file
// holds a shared lock on the file itself for as long as it lives; the
// recovery takes that lock exclusively, without waiting, and keeps it until
// the recovered file stands in the original's place. So the recovery never
// swaps a file that a connection of this or another process has open, through
// whatever name (a link, a second hard name), and no opening reaches the file
// halfway through the swap.
//
// The lock is an open-file-description lock (F_OFD_SETLK) on one byte far
// past any byte SQLite uses or a database can reach (SQLite locks the bytes
// from 1 GiB up; a file stops short of 2^48): it conflicts between two
// descriptors of one process as between processes, and goes with its
// descriptor, so nothing stays behind a holder and any user who may open the
// file may take it. SQLite's own locks are no help here: an idle connection
// holds none on a rollback-journal file, and on a write-ahead-log file only a
// shared lock that a reader shares.
//
// Closing any descriptor of a file drops the POSIX locks this process holds
// on it, SQLite's among them; so a descriptor let go is closed only once no
// holder of this process is left on that file (and so no connection of the
// layer); the next holder on the file takes it again meanwhile. Programs that do not go through the layer take no lock and are not
// seen.
//
// A recovery's swap written down beside the file (ScambioDb.h) keeps every
// holder out while it stands: one its recovery still holds is waited for as
// the recovery's lock is; one left by a recovery that died is finished or
// undone first, before the file is opened. The lock file "<file>-uso" of older versions is no longer made; the
// recovery removes one it finds free and is refused while an older version
// holds one.
//
// Where other machines do not see this one's locks (GenereFileSystem.h),
// each process that holds the file also leaves its session beside it
// (SessioniDb.h), and the recovery its own, which wants the file alone:
// the recovery is refused while another session stands, and an opening
// waits while a recovery's does, each naming the other's terminal. One of a
// process of this machine that no longer lives is cleared; one whose lease
// lapsed (Locazione.h) is passed over. Nobody is asked.
#include "components/db/DatabaseTenuti.h"
#include "components/db/SessioniDb.h"

#include <QString>
#include <memory>
#include <sys/types.h>
#include <utility>

class CartellaTenuta;

class UsoDb {
public:
    enum class Esito {
        Preso,       // the lock is held
        Occupato,    // another holder's lock stands in the way
        Impossibile,  // the file cannot be opened or its file system locks nothing
        Interrotto,   // a recovery's swap cut short stands, and this user could not finish or undo it (ScambioDb.h)
        Rifiutato     // a record of a swap stands that is not followed (ScambioDb.h): nothing was touched
    };

    // Holds nothing.
    UsoDb() = default;
    ~UsoDb() { Rilascia(); }
    UsoDb(UsoDb&& altro) noexcept;
    UsoDb& operator=(UsoDb&& altro) noexcept;
    UsoDb(const UsoDb&) = delete;
    UsoDb& operator=(const UsoDb&) = delete;

    // A connection's share of the file at the name walked once (`posto`,
    // AccessoFile.h): opened, locked, waited for and tried again in the
    // folder held, never by its path. While the recovery holds the file it
    // tries again until `attesaMs` have passed; then, while another
    // terminal's recovery stands (its session renewed), for as long as the
    // user waits in the window that names it (AttesaMostrata,
    // BloccoTerminale.h), where one can be shown; then it answers Occupato.
    // `causa`, when given, takes the system's error of an Impossibile;
    // `motivo`, what stands in the way of an Interrotto or a Rifiutato, or
    // why an Occupato when no recovery holds the file (the file or its record
    // replaced at every round of the opening, given up after a bound).
    // Both first finish or undo a swap a recovery left cut short.
    static UsoDb Condiviso(const std::shared_ptr<const CartellaTenuta>& posto, int attesaMs, Esito& esito,
                           int* causa = nullptr, QString* motivo = nullptr);
    // The file alone, for the recovery: Occupato at once when a connection,
    // or another recovery, holds it; on a share, also while another
    // terminal's session stands (`motivo` names it) that the user did not
    // say was gone.
    static UsoDb Esclusivo(const std::shared_ptr<const CartellaTenuta>& posto, Esito& esito, int* causa = nullptr,
                           QString* motivo = nullptr);
    // The same for a name, walked once here: another user's link is
    // Impossibile (ELOOP in `causa`, the door's refusal in `motivo`).
    static UsoDb Condiviso(const QString& file, int attesaMs, Esito& esito, int* causa = nullptr,
                           QString* motivo = nullptr);
    static UsoDb Esclusivo(const QString& file, Esito& esito, int* causa = nullptr, QString* motivo = nullptr);

    bool Preso() const { return fd_ >= 0; }
    // The path of the file held as the walk reached it, links replaced by
    // where they lead: for messages and the names the swap writes down.
    QString File() const;
    // The held name (CartellaTenuta::Interno) of the file, by which every
    // later step reaches it and its companions ("-wal", "-journal", "-shm",
    // "-verifica", "-scambio"); empty when none is held.
    QString Interno() const;
    const std::shared_ptr<const CartellaTenuta>& Posto() const { return posto_; }
    // How many hard names the file held has.
    int Nomi() const;
    // Whether the file held is the one of that identity.
    bool Tiene(dev_t dispositivo, ino_t inode) const;
    // The identity of the file held (device, inode); zeros when none.
    std::pair<dev_t, ino_t> Identita() const;
    void Rilascia();

private:
    UsoDb(int fd, std::shared_ptr<const CartellaTenuta> posto) : fd_(fd), posto_(std::move(posto)) {}
    static UsoDb prova(const std::shared_ptr<const CartellaTenuta>& posto, bool esclusivo, Esito& esito, int* causa,
                       QString* motivo, AltraSessione* altra = nullptr);
    bool sessioniAltrui(bool esclusivo, Esito& esito, int* causa, QString* motivo, AltraSessione* altra);

    int fd_ = -1;
    std::shared_ptr<const CartellaTenuta> posto_;
    SessioneDb sessione_;  // the recovery's, on a share
};

// Whether a file is a database a connection of this process holds, or one of
// its companions: DatabaseInUso (DatabaseTenuti.h), asked on the file's
// identity, so that no descriptor of it is opened and closed (which would drop
// SQLite's locks). See AccessoFile.h, which every file the program writes or
// reads outside the layer goes through.
