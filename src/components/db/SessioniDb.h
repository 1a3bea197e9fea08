#pragma once
// Who has a database open, as every machine of an office's share sees it.
// The lock on the file itself (UsoDb.h) stays on the machine that took it
// where the share's byte locks do (GenereFileSystem.h); there each terminal
// that opens the file also leaves an entry in the folder "<file>-sessioni"
// beside it, for as long as it has the file open: its holder (machine, user,
// process, since when: TitolareBlocco) and whether it wants the file alone
// (a recovery). An entry is written whole under a hidden name and renamed
// in, so nobody reads one half made; each terminal writes its own before it
// looks at the others', so of two that come at once at least one sees the
// other. The entry is the session's lease (Locazione.h): renewed while the
// file stays open, and passed over by every machine once it has gone
// unrenewed for the lease time by the share's clock.
//
// The folder is made with the group and modes of the company's folder (its
// sticky bit kept), so every user who may write the company may leave an
// entry there and nobody removes another's; it goes with the last entry.
// An entry counts only when its owner could write the company (GiudiceVoci):
// anything else is passed over, named once in the log. A thing of a user
// who may not write the company at "<file>-sessioni" (a folder of his, a
// file, a pipe, a link) is passed over too: the entry then goes in the
// first of "-sessioni-2", "-sessioni-3" that is a writer's folder, and
// every terminal reads the entries of all three, so two writers always see
// each other.
#include "components/db/BloccoTerminale.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

class CartellaTenuta;
class Locazione;

struct AltraSessione {
    TitolareBlocco chi;
    bool esclusiva = false;  // a recovery's, which wants the file alone
};

class SessioneDb {
public:
    SessioneDb() = default;
    ~SessioneDb() { Chiudi(); }
    SessioneDb(SessioneDb&& altra) noexcept;
    SessioneDb& operator=(SessioneDb&& altra) noexcept;
    SessioneDb(const SessioneDb&) = delete;
    SessioneDb& operator=(const SessioneDb&) = delete;

    // This process's entry beside the file held at `posto`; none, with the
    // system's error in `causa`, when it cannot be written.
    static SessioneDb Apri(const CartellaTenuta& posto, bool esclusiva, int* causa = nullptr);
    // The entries of the file but `mia`'s (a token; empty: none). One of a
    // process of this machine that the kernel says is gone is removed where
    // this user may, and left out; one whose lease lapsed is left out. With
    // `soloEsclusive`, only a recovery's entries are read: an opening that
    // shares the file minds no other share, and reads none of them.
    static QList<AltraSessione> Altre(const CartellaTenuta& posto, const QByteArray& mia, bool soloEsclusive = false);

    bool Aperta() const { return cartella_ >= 0; }
    // Whether its lease still holds (Locazione::InCorso); true with none.
    bool InLocazione() const;
    const TitolareBlocco& Mia() const { return mia_; }
    void Chiudi();

private:
    static QList<AltraSessione> altreIn(int dir, const CartellaTenuta& posto, const QByteArray& mia, bool soloEsclusive,
                                        GiudiceVoci& g);

    int cartella_ = -1;  // the folder the entries' folder stands in
    QByteArray ultimo_;  // the file's name there
    QByteArray nomeCartella_;  // the entries' folder's, where this entry stands
    QByteArray voce_;    // this entry's name
    TitolareBlocco mia_;
    std::shared_ptr<Locazione> locazione_;
};

// «il database "F" è aperto dal terminale M dell'utente U dalle HH:MM del …
// (processo N)», «… è in recupero …» for a recovery's.
QString MessaggioSessione(const QString& file, const AltraSessione& s);
