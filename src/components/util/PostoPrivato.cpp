#include "components/util/PostoPrivato.h"

#include "components/core/ErroreRun.h"
#include "components/core/MotivoUscita.h"
#include "components/core/UtentiSistema.h"
#include "components/db/AccessoFile.h"

#include <QFile>
#include <QList>
#include <QUuid>

#include <cerrno>
#include <cstdlib>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

QByteArray unisci(const QByteArray& cartella, const QByteArray& parte) {
    return cartella.endsWith('/') ? cartella + parte : cartella + '/' + parte;
}

// Walks `assoluto` from the root by lstat alone: every step relies only on
// the steps before it, which nobody else can change, so the names stay what
// they were seen to be. Calls `passo` on each folder and its parent; its
// non-empty answer stops the walk. Links are followed (`seguiLink` decides
// whether one may be), their targets walked the same way. Empty when the
// whole path was walked, else why not.
template <typename Passo, typename Link>
QString cammina(const QByteArray& assoluto, Passo passo, Link seguiLink) {
    if (!assoluto.startsWith('/')) return QStringLiteral("\"%1\" non è un percorso completo").arg(QFile::decodeName(assoluto));
    QByteArray qui = "/";
    struct stat stQui {};
    if (::lstat("/", &stQui) != 0) return MotivoUscita(errno);
    QList<QByteArray> parti = assoluto.split('/');
    int collegamenti = 0;
    while (!parti.isEmpty()) {
        const QByteArray parte = parti.takeFirst();
        if (parte.isEmpty() || parte == ".") continue;
        if (parte == "..") {
            // The folders walked so far hold no link: the parent is the name's.
            const qsizetype barra = qui.lastIndexOf('/');
            qui = barra <= 0 ? QByteArray("/") : qui.left(barra);
            if (::lstat(qui.constData(), &stQui) != 0) return MotivoUscita(errno);
            continue;
        }
        const QByteArray figlio = unisci(qui, parte);
        struct stat st {};
        if (::lstat(figlio.constData(), &st) != 0)
            return QStringLiteral("\"%1\": %2").arg(QFile::decodeName(figlio), MotivoUscita(errno));
        if (const QString no = passo(figlio, stQui, st); !no.isEmpty()) return no;
        if (S_ISLNK(st.st_mode)) {
            if (const QString no = seguiLink(figlio, st); !no.isEmpty()) return no;
            if (++collegamenti > 40) return MotivoUscita(ELOOP);
            char meta[4096];
            const ssize_t n = ::readlink(figlio.constData(), meta, sizeof meta);
            if (n <= 0 || n == static_cast<ssize_t>(sizeof meta)) return MotivoUscita(n < 0 ? errno : ENAMETOOLONG);
            const QByteArray destinazione(meta, static_cast<int>(n));
            if (destinazione.startsWith('/')) {
                qui = "/";
                if (::lstat("/", &stQui) != 0) return MotivoUscita(errno);
            }
            parti = destinazione.split('/') + parti;
            continue;
        }
        if (!S_ISDIR(st.st_mode) && !parti.isEmpty())
            return QStringLiteral("\"%1\" non è una cartella").arg(QFile::decodeName(figlio));
        qui = figlio;
        stQui = st;
    }
    return {};
}

// A folder of this user's own that nobody else may enter.
bool propriaEPrivata(const QByteArray& cartella) {
    struct stat st {};
    return ::lstat(cartella.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == UtenteFile() &&
           (st.st_mode & 077) == 0;
}

QString sessione() {
    const QByteArray s = qgetenv("XDG_RUNTIME_DIR");
    if (s.isEmpty() || !s.startsWith('/') || !propriaEPrivata(s)) return {};
    return PercorsoSicuro(QFile::decodeName(s)).isEmpty() ? QFile::decodeName(s) : QString();
}

QString temporanea(QString& errore) {
    QByteArray t = qgetenv("TMPDIR");
    if (t.isEmpty()) t = "/tmp";
    const QString cartella = QFile::decodeName(t);
    QString no = PercorsoSicuro(cartella);
    if (no.isEmpty()) {
        // A folder made in it must be safe too: the temporary folder is
        // writable by nobody else, or sticky and the administrator's or ours.
        struct stat st {};
        struct stat mia {};
        mia.st_uid = UtenteFile();
        char* reale = ::realpath(t.constData(), nullptr);
        if (!reale || ::lstat(reale, &st) != 0) {
            no = MotivoUscita(errno);
        } else if (const QString chi = chiRinomina(st, mia); !chi.isEmpty()) {
            no = QStringLiteral("le cartelle create lì possono essere rinominate o sostituite %1").arg(chi);
        }
        ::free(reale);
    }
    if (!no.isEmpty()) {
        errore = QStringLiteral("La cartella temporanea \"%1\" non è sicura: %2. Impostare TMPDIR su una cartella "
                                "che solo l'utente e l'amministratore possono modificare")
                     .arg(cartella, no);
        return {};
    }
    return cartella;
}

// Makes `cartella` (0700) and tells whether it is now a folder of this
// user's own, private, on a safe path; `errore` the reason when not.
bool creaPrivata(const QString& cartella, QString& errore) {
    try {
        if (const int e = CreaCartelle(cartella, kOrigine, 0700); e && e != EEXIST) {
            errore = QStringLiteral("Impossibile creare la cartella \"%1\": %2").arg(cartella, MotivoUscita(e));
            return false;
        }
    } catch (const ErroreRun& e) {
        errore = e.descrizione();
        return false;
    }
    if (!propriaEPrivata(QFile::encodeName(cartella))) {
        errore = QStringLiteral("\"%1\" non è una cartella riservata a questo utente").arg(cartella);
        return false;
    }
    if (const QString no = PercorsoSicuro(cartella); !no.isEmpty()) {
        errore = no;
        return false;
    }
    return true;
}


// The mode bits that bind `uid` (with `gid`s) on `st`: 4 read, 2 write, 1 search.
int diritti(uid_t uid, const std::vector<gid_t>& gid, const struct stat& st) {
    if (uid == 0) return 7;
    if (st.st_uid == uid) return (st.st_mode >> 6) & 7;
    for (const gid_t g : gid)
        if (g == st.st_gid) return (st.st_mode >> 3) & 7;
    return st.st_mode & 7;
}

}  // namespace


QString PercorsoSicuro(const QString& percorso) {
    return cammina(
        QFile::encodeName(percorso),
        [](const QByteArray& figlio, const struct stat& cartella, const struct stat& st) {
            const QString chi = chiRinomina(cartella, st);
            if (chi.isEmpty()) return QString();
            return QStringLiteral("\"%1\" può essere rinominata o sostituita %2").arg(QFile::decodeName(figlio), chi);
        },
        [](const QByteArray& figlio, const struct stat& st) {
            if (fidato(st.st_uid)) return QString();
            return QStringLiteral("\"%1\" è un collegamento dell'utente %2")
                .arg(QFile::decodeName(figlio), NomeUtenteSistema(st.st_uid));
        });
}

QString CartellaPrivata(QString& errore) {
    if (const QString s = sessione(); !s.isEmpty()) return s;
    const QString base = temporanea(errore);
    if (base.isEmpty()) return {};
    const QString nome = QStringLiteral("comiva-%1").arg(UtenteFile());
    QString primoErrore;
    for (int i = 0; i < 20; ++i) {
        const QString cartella = base + QLatin1Char('/') + nome + (i ? QStringLiteral("-%1").arg(i) : QString());
        if (creaPrivata(cartella, errore)) return cartella;
        if (primoErrore.isEmpty()) primoErrore = errore;
    }
    errore = QStringLiteral("Nessuna cartella riservata all'utente nella cartella temporanea: ") + primoErrore;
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
    const std::vector<gid_t> gid = GruppiUtente(uid);
    const QByteArray tutto = QFile::encodeName(nome);
    const qsizetype barra = tutto.lastIndexOf('/');
    if (barra < 0) return false;
    const QByteArray cartella = barra == 0 ? QByteArray("/") : tutto.left(barra);
    const QByteArray ultimo = tutto.mid(barra + 1);
    bool puo = true;
    // Every folder on the way, links' targets included, searchable by him.
    const QString no = cammina(
        cartella,
        [&](const QByteArray&, const struct stat& sopra, const struct stat&) {
            if (!(diritti(uid, gid, sopra) & 1)) puo = false;
            return puo ? QString() : QStringLiteral("-");
        },
        [](const QByteArray&, const struct stat&) { return QString(); });
    if (!no.isEmpty() || !puo) return false;
    // The folder reached, and the file when there.
    QByteArray reale;
    {
        // Walked again to know the folder's real path: a link's target.
        char* r = ::realpath(cartella.constData(), nullptr);
        if (!r) return false;
        reale = r;
        ::free(r);
    }
    struct stat stCartella {};
    if (::lstat(reale.constData(), &stCartella) != 0 || !(diritti(uid, gid, stCartella) & 1)) return false;
    struct stat st {};
    if (::lstat(unisci(reale, ultimo).constData(), &st) == 0) return S_ISREG(st.st_mode) && (diritti(uid, gid, st) & 2);
    return (diritti(uid, gid, stCartella) & 3) == 3;
}
