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
// The holder's file is its lease (Locazione.h): renewed while the lock is
// held. A lock is taken over, without asking anybody, when its lease has
// gone unrenewed for the lease time by the share's clock, or when its
// holder is a process of this boot and process namespace that the kernel
// says is gone (or whose number another process now has). A holder that
// renews is waited for, however long it holds. Taking over moves the
// holder's file, named by his token, out of the lock into a private folder
// of the taker's and removes it there, then the lock's folder: the lock is
// made writable by whoever may write its folder, while a sticky folder lets
// only the lock's maker move or remove the folder itself. A lock folder so
// left empty is taken inside, one level down, by the same steps.
//
// A lock counts only when it is a writer's: its folder and its holder's
// file made by a user who could write the file it guards (GiudiceVoci).
// Anything else at the name (a member's folder, file, pipe or link) is
// passed over, named once in the log: it never blocks and is never waited
// for. So that such a thing cannot keep the lock from every writer, the
// lock stands at the first of a short list of names ("<file>-terminale",
// then "-terminale-2", "-terminale-3") that does not hold one; having taken
// it, a terminal looks at the other names and gives it back when a
// writer's live lock stands at one of them (a member may take his thing
// away meanwhile, so two writers may have picked two names: each looks
// after taking, so at least one sees the other).
#include "components/db/ScrittoriPossibili.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>

class FinestraAttesa;
class Locazione;

struct TitolareBlocco {
    QString macchina;  // the host name, shown to people: two machines may share it
    // Where the kernel of this process may speak of the holder's process:
    // the boot and the process namespace it runs in, and the process's
    // start (ticks since the boot), so that a number used again by another
    // process does not count as the holder. Empty in the files of older
    // versions.
    QByteArray avvio;
    QByteArray spazioProcessi;
    qint64 inizio = 0;
    QString utente;
    qint64 processo = 0;
    QDateTime dalle;
    QByteArray gettone;  // unique to one taking of the lock
    qint64 locazioneMs = 0;  // the lease time it renews within
    // The file's stamp as the share gave it when read (ns since 1970; 0:
    // unknown): its last renewal. Not part of the text.
    qint64 rinnovata = 0;
    // The owner of the file it was read from (-1: not read from a file):
    // what the text says is that user's word.
    uid_t proprietario = static_cast<uid_t>(-1);

    bool Valido() const { return !gettone.isEmpty(); }
    // The same boot and process namespace as this process: its kernel may
    // say whether the holder's process lives. Never judged by a machine id
    // (cloned machines share one) nor by a host name.
    bool DiQuestaMacchina() const;
    // False only when the holder's process is one of this boot and process
    // namespace that the kernel says is gone, or whose number another
    // process has now (its start is not the holder's). Any other holder's
    // life is told by its lease alone (LocazioneScaduta).
    bool Vivo() const;
    // This process, now, with a new token.
    static TitolareBlocco Questo();
    // As a lock's or a session's file holds it, and back (`gettone` is the
    // file's name's, never read from the text). A text of an older version
    // reads without the machine's identity.
    QByteArray Testo() const;
    static TitolareBlocco DaTesto(const QByteArray& testo, const QByteArray& gettone);
    // «dal terminale M dell'utente U dalle HH:MM del dd/MM/yyyy»: U the
    // file's owner where it was read from a file (the text's user is only
    // his word), M cut and cleaned (TestoDiVoce).
    QString Descrizione() const;
    // The user shown: the file's owner's name, else the text's, cleaned.
    QString UtenteMostrato() const;
};

// Whether an entry at a coordination name (a lock's folder or holder's
// file, a session) counts: only when its owner could write the file it
// guards (`file` in the folder open on `cartella`), by that file's rights,
// read once at the first entry of another user. Nothing to judge by (no
// such file, a link) makes every entry count.
class GiudiceVoci {
public:
    GiudiceVoci(int cartella, QByteArray file) : cartella_(cartella), file_(std::move(file)) {}
    bool Conta(uid_t proprietario);
    const QByteArray& File() const { return file_; }

private:
    int cartella_;
    QByteArray file_;
    bool letto_ = false;
    std::optional<Diritti> diritti_;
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
    // descriptor is duplicated and kept), at the first of its names that
    // holds nothing of a non-writer's. A lock whose lease lapsed, or of a
    // dead process of this machine, is taken over. Impossibile with EEXIST
    // where every name holds a non-writer's thing. Occupato fills `chi`
    // with the holder; Impossibile sets `causa` to the system's error.
    static BloccoTerminale Prova(int cartella, const QByteArray& nome, Esito& esito, TitolareBlocco* chi = nullptr,
                                 int* causa = nullptr);
    // Tries for up to `attesaMs` (the busy pointer shown meanwhile), `cosa`
    // naming what is locked ("l'azienda \"…\""); then, while a holder that
    // renews keeps it, for as long as the user waits in the window
    // (AttesaMostrata below), where one can be shown.
    static BloccoTerminale Attendi(int cartella, const QByteArray& nome, int attesaMs, const QString& cosa,
                                   Esito& esito, TitolareBlocco* chi = nullptr, int* causa = nullptr);
    // The holder of the lock `nome` (at any of its names), or none when it
    // is free.
    static TitolareBlocco Titolare(int cartella, const QByteArray& nome);

    bool Preso() const { return cartella_ >= 0; }
    // Whether the lock is still this taking's: its holder's file, named by
    // its token, still stands in the lock's folder, asked of the share itself
    // (an open, which no cache of this machine answers). False once another
    // terminal took it over.
    bool AncoraMio() const;
    // Whether this taking's lease still holds (Locazione::InCorso): no look
    // at the share while its end is far. False for good once lost: the
    // holder writes nothing more of what the lock guards.
    bool InLocazione() const;
    const TitolareBlocco& Mio() const { return mio_; }
    void Rilascia();

private:
    // `dentro`: the lock taken inside a lock folder left empty, which holds
    // no lock folder of its own.
    // `estraneo` set (and nothing tried) where what stands at the name is no
    // writer's lock.
    static BloccoTerminale provaIn(int cartella, const QByteArray& nome, Esito& esito, TitolareBlocco* chi, int* causa,
                                   bool dentro, GiudiceVoci& g, bool* estraneo);

    int cartella_ = -1;
    QByteArray nome_;
    TitolareBlocco mio_;
    std::shared_ptr<Locazione> locazione_;
};

// The file a lock's name guards ("<file>-terminale"); empty for another name.
QByteArray FileDelBlocco(const QByteArray& nome);
// Whether `chiave` is met for the first time in this process: what is
// passed over is named in the log once, not at every transaction or save.
bool PrimaVolta(const QByteArray& chiave);
// A line in the log once for each thing passed over (`st` read on the
// descriptor it was looked at through), not at every transaction.
void SegnalaEstraneoUnaVolta(const struct stat& st, const QString& riga);
// Names once in the log the thing `nome` (seen as `st`) that does not count
// by `g`, as `perche` says.
void SegnalaNonConta(const struct stat& st, const QByteArray& nome, const GiudiceVoci& g, const QString& perche);
// The holder an entry `nome` of the folder open on `dir` names (a lock's
// holder's file, a session), with its owner and its last renewal as the
// share stamped it, read on one descriptor; none when it cannot be read,
// or (by `g`) its owner may not write what it guards: then named once in
// the log as `perche` says («passato oltre»).
TitolareBlocco LeggiVoce(int dir, const QByteArray& nome, const QByteArray& gettone, GiudiceVoci* g,
                         const QString& perche);
// «una cartella», «un file», «una pipe», «un collegamento»…
QString GenereDi(const struct stat& st);
// What an entry's text says, as shown to people: control characters and
// line ends out, cut to 80 characters.
QString TestoDiVoce(const QString& testo);

// A test's child stands for another machine: the boot and process
// namespace read again (the child put its own boot id in place).
void RileggiMacchinaProva();
// Gives the folder open on `dir`, just made, the group of the folder open on
// `sopra` (where the latter is not set-group-id, a new folder has its
// maker's) and its modes, sticky and set-group-id bits included, its owner's
// whole: a coordination folder is open to the writers of the folder it
// stands in, and a sticky one lets nobody remove another's entry. False,
// errno set, when either could not be given.
bool ComeLaCartella(int dir, int sopra);
// Called with true when a wait for a lock begins and false when it ends (the
// busy pointer).
void ImpostaSegnaleAttesa(std::function<void(bool)> segnale);
// The message of a lock held beyond the wait: «… è in uso dal terminale …».
QString MessaggioInUso(const QString& cosa, const TitolareBlocco& chi);
// The signal above, as the waits call it.
void SegnalaAttesaBlocco(bool inizio);
// The text of a wait's window: what the holder holds and whose it is
// (MessaggioInUso, MessaggioSessione), and what "Interrompi" does.
QString MessaggioAttesa(const QString& inUso);

// A wait for another terminal's lock or session as the user sees it: the
// busy pointer from its start (the signal above), and, once the first wait
// (5 s in the program) has passed with the holder still there, the window of
// the dialog service (Dialoghi(), ServizioDialoghi.h) that names the holder,
// with "Interrompi". A holder that renews is waited for then until it lets
// go, its lease lapses (taken over, a line in the log) or the user
// interrupts, and the caller fails as after a wait given up. Where the
// service shows no window (none installed, no screen, not the screen's
// thread) the wait ends after the first wait, as it always did: nothing
// waits with no way out. One wait of one thread at a time.
class AttesaMostrata {
public:
    AttesaMostrata();
    ~AttesaMostrata();
    AttesaMostrata(const AttesaMostrata&) = delete;
    AttesaMostrata& operator=(const AttesaMostrata&) = delete;

    // At a look past the first wait, the holder still there as `testo`
    // tells: whether to go on. The first such look opens the window; false
    // when none can be shown or its "Interrompi" was pressed.
    bool Oltre(const QString& testo);
    // The pause between two looks at the lock while the window is shown.
    static constexpr int kPausaMs = 20;

private:
    std::unique_ptr<FinestraAttesa> finestra_;
    QString testo_;
    bool chiesta_ = false;  // the window asked for (once: none came, none will)
};
