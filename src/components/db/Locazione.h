#pragma once
// A lease: the only proof, across the machines of an office's share, that
// the holder of an entry (a terminal's lock, a session) still lives. The
// holder renews its entry while it holds it: it writes it again, and the
// share stamps the file with the share's own time. Another machine takes an
// entry over only once that stamp has gone unrenewed for the lease time,
// measured by the share's clock too: against the stamp of a file it makes
// on the share now, never against its own clock. No machine id, boot, host
// name or process number says a holder of another machine is dead.
//
// The holder counts its lease on its own steady clock from before each
// renewal it sent: it holds the lease until three quarters of the lease
// time after the start of its last renewal that came back confirmed (the
// entry still its own, by name) before the lease then held ran out. A
// quarter of the lease time covers clocks that run at different speeds and
// a pause between a check and the write it lets through. A thread of the
// process renews every entry every quarter of the lease time; a write that
// finds its lease near its end renews it itself (Locazione::InCorso), and
// one that finds it over, or a renewal that failed, has lost it for good.
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

// The lease time, in milliseconds ([Parametri Generali] DurataLocazione, in
// seconds; 30 when missing), asked once, at the first lease; kept between
// half a second and ten minutes. Tests put a short one.
qint64 DurataLocazioneMs();
void ImpostaDurataLocazione(std::function<qint64()> millisecondi);

class Locazione {
public:
    // The lease of the entry open for writing on `voce` (taken over: it is
    // closed with the lease), at `percorso` under the folder `cartella`
    // (duplicated), whose text is `testo`, written at `inizio` (steady
    // milliseconds, taken before it was written) with `durataMs`. Renewed
    // from now on by the process's thread.
    static std::shared_ptr<Locazione> Tieni(int voce, int cartella, const QByteArray& percorso,
                                            const QByteArray& testo, qint64 inizio, qint64 durataMs);
    ~Locazione();
    Locazione(const Locazione&) = delete;
    Locazione& operator=(const Locazione&) = delete;

    // Whether the lease still holds, with no look at the share while its
    // end is far; renewed first when its end is near. False for good once
    // lost.
    bool InCorso();
    // Renews it now: false, and lost for good, when the entry is no longer
    // its own or the renewal came back too late.
    bool Rinnova();
    bool Persa() const;
    // No longer renewed, its descriptor closed: the entry is about to be
    // given back.
    void Lascia();

    // Steady milliseconds, the clock of the holders' deadlines.
    static qint64 Adesso();

private:
    Locazione() = default;
    struct Dati;
    std::unique_ptr<Dati> d_;
};

// A time stamp of the share, in nanoseconds since 1970.
// The stamp of the file open on `fd`, asked of the share itself; 0 when
// it cannot be had.
qint64 TempoSullaCondivisione(int fd);
// The share's clock now: the stamp of a file made and written in the folder
// `cartella` (and removed); 0 when none can be made there.
qint64 OraDellaCondivisione(int cartella);
// Whether an entry stamped `rinnovata`, which says it renews within
// `durataMs` (the longer of that and this process's lease time counts),
// has gone unrenewed by the share's clock `ora`. Stamps of whole seconds
// (sftp) and two-second ones are allowed for. False when either is unknown.
bool LocazioneScaduta(qint64 rinnovata, qint64 durataMs, qint64 ora);
// «non rinnovato da N s»: how long, by the share's clock.
QString DaQuantoNonRinnovata(qint64 rinnovata, qint64 ora);
