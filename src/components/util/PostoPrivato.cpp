#include "components/util/PostoPrivato.h"

#include "components/core/ErroreRun.h"
#include "components/core/MotivoUscita.h"
#include "components/core/UtentiSistema.h"
#include "components/db/AccessoFile.h"
#include "components/db/CartellaTenuta.h"
#include "components/db/ScrittoriPossibili.h"

#include <QFile>
#include <QList>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kOrigine = QStringLiteral("PostoPrivato");

bool fidato(uid_t uid) { return uid == UtenteFile() || uid == 0; }

// Who besides this user and the administrator may rename `figlio` in
// `cartella`: empty when nobody, else who, for the message.
QString chiRinomina(const struct stat& cartella, const struct stat& figlio) {
    if (!fidato(cartella.st_uid)) return QStringLiteral("dall'utente %1").arg(NomeUtenteSistema(cartella.st_uid));
    if ((cartella.st_mode & (S_IWGRP | S_IWOTH)) == 0) return {};
    if (cartella.st_mode & S_ISVTX) {
        if (fidato(figlio.st_uid)) return {};
        return QStringLiteral("dall'utente %1").arg(NomeUtenteSistema(figlio.st_uid));
    }
    return cartella.st_mode & S_IWOTH ? QStringLiteral("da ogni utente") : QStringLiteral("dagli utenti del gruppo");
}

// The walk of PercorsoSicuro: every name on the way one that only this user
// or the administrator can rename, a link followed only when it is theirs.
// `fine` the stat of what the path leads to.
QString sicuro(const QByteArray& percorso, struct stat* fine = nullptr) {
    if (!percorso.startsWith('/')) return QStringLiteral("\"%1\" non è un percorso completo").arg(QFile::decodeName(percorso));
    const auto fermo = [](int errore, const QByteArray& dove) {
        if (errore == ENOTDIR) return QStringLiteral("\"%1\" non è una cartella").arg(QFile::decodeName(dove));
        return QStringLiteral("\"%1\": %2").arg(QFile::decodeName(dove), MotivoUscita(errore));
    };
    return CamminaPercorso(
        percorso,
        {.passo = [](const PassoPercorso& p) {
             const QString chi = chiRinomina(p.cartella.st, p.qui->st);
             if (!chi.isEmpty())
                 return QStringLiteral("\"%1\" può essere rinominata o sostituita %2").arg(QFile::decodeName(p.qui->mostrato), chi);
             if (S_ISLNK(p.qui->st.st_mode) && !fidato(p.qui->st.st_uid))
                 return QStringLiteral("\"%1\" è un collegamento dell'utente %2")
                     .arg(QFile::decodeName(p.qui->mostrato), NomeUtenteSistema(p.qui->st.st_uid));
             return QString();
         },
         .fine = [&](const PassoPercorso& p) {
             if (!p.qui) {
                 const QByteArray& sopra = p.cartella.mostrato;
                 return fermo(ENOENT, sopra.endsWith('/') ? sopra + p.nome : sopra + '/' + p.nome);
             }
             if (fine) *fine = p.qui->st;
             return QString();
         },
         .fermo = fermo});
}


// Whether the folder open on `fd` is this user's own and nobody else's:
// mode 0700, and nobody else able to write it (its access list read too).
bool propriaEPrivata(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != UtenteFile() || (st.st_mode & 077))
        return false;
    const auto d = DirittiDi(fd);
    return d && SoloDi(ScrittoriPossibili(*d), UtenteFile());
}

// The same, of the folder at `cartella`, reached through the door, a link
// at its last name never followed.
bool propriaEPrivataPerNome(const QByteArray& cartella) {
    try {
        const CartellaTenuta p = Raggiungi(QFile::decodeName(cartella), kOrigine);
        const int fd = p.Raggiunta() ? p.Apri(O_RDONLY | O_DIRECTORY | O_NONBLOCK) : -1;
        const bool sua = propriaEPrivata(fd);
        if (fd >= 0) ::close(fd);
        return sua;
    } catch (const ErroreRun&) {
        return false;
    }
}

QString sessione() {
    const QByteArray s = qgetenv("XDG_RUNTIME_DIR");
    if (s.isEmpty() || !s.startsWith('/') || !propriaEPrivataPerNome(s)) return {};
    return PercorsoSicuro(QFile::decodeName(s)).isEmpty() ? QFile::decodeName(s) : QString();
}

QString temporanea(QString& errore) {
    QByteArray t = qgetenv("TMPDIR");
    if (t.isEmpty()) t = "/tmp";
    const QString cartella = QFile::decodeName(t);
    struct stat fine {};
    QString no = sicuro(t, &fine);
    if (no.isEmpty()) {
        // A folder made in it must be safe too: the temporary folder is
        // writable by nobody else, or sticky and the administrator's or ours.
        struct stat mia {};
        mia.st_uid = UtenteFile();
        if (const QString chi = chiRinomina(fine, mia); !chi.isEmpty())
            no = QStringLiteral("le cartelle create lì possono essere rinominate o sostituite %1").arg(chi);
    }
    if (!no.isEmpty()) {
        errore = QStringLiteral("La cartella temporanea \"%1\" non è sicura: %2. Impostare TMPDIR su una cartella "
                                "che solo l'utente e l'amministratore possono modificare")
                     .arg(cartella, no);
        return {};
    }
    return cartella;
}

// Makes `cartella` (0700) in a folder that stands, and tells whether it is
// now a folder of this user's own, private, on a safe path; `errore` the
// reason when not. The name is walked once: the folder judged is the one made.
bool creaPrivata(const QString& cartella, QString& errore) {
    bool sua = false;
    try {
        const CartellaTenuta p = Raggiungi(cartella, kOrigine);
        if (const int e = p.Raggiunta() ? p.CreaCartella(0700) : p.Errore(); e && e != EEXIST) {
            errore = QStringLiteral("Impossibile creare la cartella \"%1\": %2").arg(cartella, MotivoUscita(e));
            return false;
        }
        const int fd = p.Apri(O_RDONLY | O_DIRECTORY | O_NONBLOCK);
        sua = propriaEPrivata(fd);
        if (fd >= 0) ::close(fd);
    } catch (const ErroreRun& e) {
        errore = e.descrizione();
        return false;
    }
    if (!sua) {
        errore = QStringLiteral("\"%1\" non è una cartella riservata a questo utente").arg(cartella);
        return false;
    }
    if (const QString no = PercorsoSicuro(cartella); !no.isEmpty()) {
        errore = no;
        return false;
    }
    return true;
}


// This user's private folder in the folder `tmp` holds: the first by name of
// those beginning with `prefisso` that is a folder of his own and nobody
// else's, judged through a descriptor of it, never by its name again. What
// others made, with any name, is passed over. Empty when there is none;
// `errore` then says why the folder could not be read, if it could not.
QByteArray privataIn(const CartellaTenuta& tmp, const QByteArray& prefisso, QString& errore) {
    errore.clear();
    const int fd = tmp.Accanto(".").Apri(O_RDONLY | O_DIRECTORY);
    DIR* elenco = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!elenco) {
        const int e = errno;
        if (fd >= 0) ::close(fd);
        errore = QStringLiteral("Impossibile leggere la cartella temporanea \"%1\": %2. Impostare TMPDIR su una "
                                "cartella che l'utente può leggere")
                     .arg(QFile::decodeName(tmp.CartellaMostrata()), MotivoUscita(e));
        return {};
    }
    QList<QByteArray> nomi;
    while (const dirent* voce = ::readdir(elenco))
        if (const QByteArray nome(voce->d_name); nome.startsWith(prefisso)) nomi << nome;
    ::closedir(elenco);
    std::sort(nomi.begin(), nomi.end());
    for (const QByteArray& nome : nomi) {
        const int cartella = tmp.Accanto(nome).Apri(O_RDONLY | O_DIRECTORY | O_NONBLOCK);
        const bool sua = propriaEPrivata(cartella);
        if (cartella >= 0) ::close(cartella);
        if (sua) return nome;
    }
    return {};
}

}  // namespace

QString PercorsoSicuro(const QString& percorso) { return sicuro(QFile::encodeName(percorso)); }

QString CartellaPrivata(QString& errore) {
    if (const QString s = sessione(); !s.isEmpty()) return s;
    const QString base = temporanea(errore);
    if (base.isEmpty()) return {};
    const QByteArray prefisso = "comiva-" + QByteArray::number(UtenteFile()) + '-';
    try {
        // The temporary folder held: every folder below is judged and made
        // through its descriptor, the last name never followed.
        const CartellaTenuta tmp = Raggiungi(base + QLatin1Char('/') + QFile::decodeName(prefisso), kOrigine);
        if (!tmp.Raggiunta()) {
            errore = QStringLiteral("Impossibile raggiungere la cartella temporanea \"%1\": %2. Impostare TMPDIR su una "
                                    "cartella dell'utente")
                         .arg(base, MotivoUscita(tmp.Errore()));
            return {};
        }
        QString letto;
        if (const QByteArray trovata = privataIn(tmp, prefisso, letto); !trovata.isEmpty())
            return base + QLatin1Char('/') + QFile::decodeName(trovata);
        if (!letto.isEmpty()) {
            errore = letto;
            return {};
        }
        // A new name nobody can have taken in advance; one that somebody
        // did take anyway is only passed over.
        for (int tentativo = 0; tentativo < 100; ++tentativo) {
            const QByteArray nome = prefisso + QUuid::createUuid().toByteArray(QUuid::Id128);
            const CartellaTenuta nuova = tmp.Accanto(nome);
            if (const int e = nuova.CreaCartella(0700); e == EEXIST) continue;
            else if (e) {
                errore = QStringLiteral("Impossibile creare una cartella riservata all'utente in \"%1\": %2")
                             .arg(base, MotivoUscita(e));
                return {};
            }
            // Found again as any later run finds it: the first by name, so a
            // run of this user's that made its own at the same moment keeps
            // the same one, and this one goes when it is not that.
            const QByteArray scelta = privataIn(tmp, prefisso, letto);
            if (scelta != nome) nuova.RimuoviCartella();
            if (!scelta.isEmpty()) return base + QLatin1Char('/') + QFile::decodeName(scelta);
            errore = !letto.isEmpty() ? letto
                                      : QStringLiteral("La cartella \"%1\" appena creata non è riservata a questo utente: "
                                                       "controllare la maschera dei permessi (umask)")
                                            .arg(base + QLatin1Char('/') + QFile::decodeName(nome));
            return {};
        }
        errore = QStringLiteral("Impossibile creare una cartella riservata all'utente in \"%1\": ogni nome provato era "
                                "già preso. Impostare TMPDIR su una cartella dell'utente")
                     .arg(base);
    } catch (const ErroreRun& e) {
        errore = e.descrizione();
    }
    return {};
}

QString NuovaCartellaPrivata(const QString& prefisso, QString& errore) {
    const QString privata = CartellaPrivata(errore);
    if (privata.isEmpty()) return {};
    const QString cartella = privata + QLatin1Char('/') + prefisso + QUuid::createUuid().toString(QUuid::Id128);
    return creaPrivata(cartella, errore) ? cartella : QString();
}

bool UtentePuoScrivere(uid_t uid, const QString& nome) {
    if (uid == 0) return true;
    const QByteArray tutto = QFile::encodeName(nome);
    // Every folder on the way, links' targets included, searchable by him;
    // at the end the file, a regular one he may write, else its folder, to
    // make it in.
    bool puo = false;
    CamminaPercorso(tutto, {.passo = [&](const PassoPercorso& p) {
                                if (!PermessoDi(uid, p.cartella.st, 1)) return QStringLiteral("-");
                                // A link at the name itself is no file to write.
                                return p.ultimo && S_ISLNK(p.qui->st.st_mode) ? QStringLiteral("-") : QString();
                            },
                            .fine = [&](const PassoPercorso& p) {
                                puo = p.qui ? S_ISREG(p.qui->st.st_mode) && PermessoDi(uid, p.qui->st, 2)
                                            : PermessoDi(uid, p.cartella.st, 3);
                                return QString();
                            },
                            .fermo = [](int, const QByteArray&) { return QStringLiteral("-"); }});
    return puo;
}
