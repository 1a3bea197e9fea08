#pragma once
// A lock every machine of an office sees, for folders whose byte locks stay
// on the machine that took them (GenereFileSystem.h: a share whose locks the
// office has not declared common).
//
// The lock is a folder at a fixed name beside what it guards
// ("<file>-terminale" for a database). It is made whole, then put at its name
// in one step on the share itself: a private folder holding one file that
// names the holder ("terminale-<token>": machine, user, process, since when)
// is renamed to the lock's name. A rename of a folder never takes the place
// of a folder that holds a file, on a local disk, NFS, CIFS and FUSE shares
// alike, so of two terminals exactly one gets the name, and nobody ever
// meets the lock half made. Given back by removing the holder's file (only
// while it is still there: a lock taken over is somebody else's) and then
// the folder, which fails harmlessly when a new holder's folder has already
// replaced the empty one.
//
// A lock whose holder is a process of this machine that no longer lives is
// taken over at once; one of another machine only when the user says yes,
// after being told whose it is and since when (ImpostaDomandaSubentro). A
// machine is told by its identity (/etc/machine-id, the boot, the process
// namespace), never by its host name. Taking over moves the holder's file,
// named by his token, out of the lock into a private folder of the taker's
// and removes it there, then the lock's folder: the lock is made writable by
// whoever may write its folder, while a sticky folder lets only the lock's
// maker move or remove the folder itself. A lock folder so left empty is
// taken inside, one level down, by the same steps.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <sys/types.h>

struct TitolareBlocco {
    QString macchina;  // the host name, shown to people: two machines may share it
    // What tells machines apart: /etc/machine-id, and the boot and the
    // process namespace the process runs in (a machine restarted, or a
    // container of it, numbers its processes anew). Empty in the files of
    // older versions, whose holders are then taken for another machine's.
    QByteArray idMacchina;
    QByteArray avvio;
    QByteArray spazioProcessi;
    QString utente;
    qint64 processo = 0;
    QDateTime dalle;
    QByteArray gettone;  // unique to one taking of the lock
    // The owner of the file it was read from (-1: not read from a file):
    // what the text says is that user's word.
    uid_t proprietario = static_cast<uid_t>(-1);

    bool Valido() const { return !gettone.isEmpty(); }
    // The same machine, boot and process namespace as this process.
    bool DiQuestaMacchina() const;
    // Whether its process may still live: on this machine, asked of the
    // system; of this machine's earlier boot, dead; of any other machine
    // (an unknown one among them), taken as living.
    bool Vivo() const;
    // This process, now, with a new token.
    static TitolareBlocco Questo();
    // As a lock's or a session's file holds it, and back (`gettone` is the
    // file's name's, never read from the text). A text of an older version
    // reads without the machine's identity.
    QByteArray Testo() const;
    static TitolareBlocco DaTesto(const QByteArray& testo, const QByteArray& gettone);
    // «dal terminale M dell'utente U dalle HH:MM del dd/MM/yyyy»
    QString Descrizione() const;
};

class BloccoTerminale {
public:
    enum class Esito { Preso, Occupato, Impossibile };

    BloccoTerminale() = default;
    ~BloccoTerminale() { Rilascia(); }
    BloccoTerminale(BloccoTerminale&& altro) noexcept;
    BloccoTerminale& operator=(BloccoTerminale&& altro) noexcept;
    BloccoTerminale(const BloccoTerminale&) = delete;
    BloccoTerminale& operator=(const BloccoTerminale&) = delete;

    // One try at the lock `nome` in the folder open on `cartella` (the
    // descriptor is duplicated and kept). A lock of a dead process of this
    // machine is taken over. Occupato fills `chi` with the holder;
    // Impossibile sets `causa` to the system's error.
    static BloccoTerminale Prova(int cartella, const QByteArray& nome, Esito& esito, TitolareBlocco* chi = nullptr,
                                 int* causa = nullptr);
    // Tries for up to `attesaMs` (the busy pointer shown meanwhile); when the
    // holder is of another machine, asks the user (ImpostaDomandaSubentro)
    // whether to take it over, `cosa` naming what is locked ("l'azienda
    // \"…\"").
    static BloccoTerminale Attendi(int cartella, const QByteArray& nome, int attesaMs, const QString& cosa,
                                   Esito& esito, TitolareBlocco* chi = nullptr, int* causa = nullptr);
    // Takes over the lock of `chi`, only while it still is his.
    static BloccoTerminale Subentra(int cartella, const QByteArray& nome, const TitolareBlocco& chi, Esito& esito,
                                    TitolareBlocco* altro = nullptr, int* causa = nullptr);
    // The holder of the lock `nome`, or none when it is free.
    static TitolareBlocco Titolare(int cartella, const QByteArray& nome);

    bool Preso() const { return cartella_ >= 0; }
    // Whether the lock is still this taking's: its holder's file, named by
    // its token, still stands in the lock's folder, asked of the share itself
    // (an open, which no cache of this machine answers). False once another
    // terminal took it over.
    bool AncoraMio() const;
    const TitolareBlocco& Mio() const { return mio_; }
    void Rilascia();

private:
    // `dentro`: the lock taken inside a lock folder left empty, which holds
    // no lock folder of its own.
    static BloccoTerminale provaIn(int cartella, const QByteArray& nome, Esito& esito, TitolareBlocco* chi, int* causa,
                                   bool dentro);

    int cartella_ = -1;
    QByteArray nome_;
    TitolareBlocco mio_;
};

// Gives the folder open on `dir`, just made, the group of the folder open on
// `sopra` (where the latter is not set-group-id, a new folder has its
// maker's) and its modes, sticky and set-group-id bits included, its owner's
// whole: a coordination folder is open to the writers of the folder it
// stands in, and a sticky one lets nobody remove another's entry. False,
// errno set, when either could not be given.
bool ComeLaCartella(int dir, int sopra);

// The question asked before a lock of another machine is taken over: true
// for yes. Installed at start-up with the program's dialogs; without it the
// answer is no.
// A test's child stands for another machine: its machine id from now on.
void ImpostaMacchinaProva(const QByteArray& idMacchina);
void ImpostaDomandaSubentro(std::function<bool(const TitolareBlocco& chi, const QString& cosa)> domanda);
// Called with true when a wait for a lock begins and false when it ends (the
// busy pointer).
void ImpostaSegnaleAttesa(std::function<void(bool)> segnale);
// The message of a lock held beyond the wait: «… è in uso dal terminale …».
QString MessaggioInUso(const QString& cosa, const TitolareBlocco& chi);
// The two above, as the waits call them (no question installed: no).
void SegnalaAttesaBlocco(bool inizio);
bool ChiediSubentro(const TitolareBlocco& chi, const QString& cosa);
