#include "components/util/PostoPrivato.h"

#include "components/core/ErroreRun.h"
#include "components/core/MotivoUscita.h"
#include "components/core/UtentiSistema.h"
#include "components/db/AccessoFile.h"

#include <QFile>
#include <QList>
#include <QUuid>

#include <cerrno>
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

QByteArray unisci(const QByteArray& cartella, const QByteArray& parte) {
    return cartella.endsWith('/') ? cartella + parte : cartella + '/' + parte;
}

// Walks `assoluto` from the root by lstat alone: every step relies only on
// the steps before it, which nobody else can change, so the names stay what
// they were seen to be. Calls `passo` on each folder and its parent; its
// non-empty answer stops the walk. Links are followed (`seguiLink` decides
// whether one may be), their targets walked the same way. Empty when the
// whole path was walked, else why not; `fine` then holds what the path
// leads to: its name with no link left, and its lstat.
struct Fine {
    QByteArray reale;
    struct stat st {};
};
template <typename Passo, typename Link>
QString cammina(const QByteArray& assoluto, Passo passo, Link seguiLink, Fine* fine = nullptr) {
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
    if (fine) *fine = {qui, stQui};
    return {};
}

// The walk of PercorsoSicuro.
QString sicuro(const QByteArray& percorso, Fine* fine = nullptr) {
    return cammina(
        percorso,
        [](const QByteArray& figlio, const struct stat& cartella, const struct stat& st) {
            const QString chi = chiRinomina(cartella, st);
            if (chi.isEmpty()) return QString();
            return QStringLiteral("\"%1\" può essere rinominata o sostituita %2").arg(QFile::decodeName(figlio), chi);
        },
        [](const QByteArray& figlio, const struct stat& st) {
            if (fidato(st.st_uid)) return QString();
            return QStringLiteral("\"%1\" è un collegamento dell'utente %2")
                .arg(QFile::decodeName(figlio), NomeUtenteSistema(st.st_uid));
        },
        fine);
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
    Fine fine;
    QString no = sicuro(t, &fine);
    if (no.isEmpty()) {
        // A folder made in it must be safe too: the temporary folder is
        // writable by nobody else, or sticky and the administrator's or ours.
        struct stat mia {};
        mia.st_uid = UtenteFile();
        if (const QString chi = chiRinomina(fine.st, mia); !chi.isEmpty())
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

}  // namespace

QString PercorsoSicuro(const QString& percorso) { return sicuro(QFile::encodeName(percorso)); }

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
    const QByteArray tutto = QFile::encodeName(nome);
    const qsizetype barra = tutto.lastIndexOf('/');
    if (barra < 0) return false;
    const QByteArray cartella = barra == 0 ? QByteArray("/") : tutto.left(barra);
    // Every folder on the way, links' targets included, searchable by him,
    // and the folder reached.
    bool puo = true;
    Fine fine;
    const QString no = cammina(
        cartella,
        [&](const QByteArray&, const struct stat& sopra, const struct stat&) {
            puo = PermessoDi(uid, sopra, 1);
            return puo ? QString() : QStringLiteral("-");
        },
        [](const QByteArray&, const struct stat&) { return QString(); }, &fine);
    if (!no.isEmpty() || !puo || !PermessoDi(uid, fine.st, 1)) return false;
    // The file when there, else the folder to make it in.
    struct stat st {};
    if (::lstat(unisci(fine.reale, tutto.mid(barra + 1)).constData(), &st) == 0)
        return S_ISREG(st.st_mode) && PermessoDi(uid, st, 2);
    return PermessoDi(uid, fine.st, 3);
}
