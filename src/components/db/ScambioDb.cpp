#include "components/db/ScambioDb.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringList>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(logScambio, "comiva.db")

QString fileAnnotazione(const QString& file) { return file + QStringLiteral("-scambio"); }

struct Annotazione {
    QString file, danneggiato, recuperato, lavoro;
    dev_t dispositivo = 0;
    ino_t inode = 0;
};

QByteArray scrivi(const Annotazione& a) {
    const auto riga = [](const char* chiave, const QString& valore) {
        return QByteArray(chiave) + '=' + QUrl::toPercentEncoding(valore) + '\n';
    };
    return riga("danneggiato", a.danneggiato) + riga("recuperato", a.recuperato) + riga("lavoro", a.lavoro) +
           "originale=" + QByteArray::number(quint64(a.dispositivo)) + ':' + QByteArray::number(quint64(a.inode)) +
           '\n';
}

bool leggi(const QByteArray& testo, Annotazione& a) {
    bool originale = false;
    for (const QByteArray& riga : testo.split('\n')) {
        const qsizetype uguale = riga.indexOf('=');
        if (uguale < 0) continue;
        const QByteArray chiave = riga.left(uguale), valore = riga.mid(uguale + 1);
        const QString v = QUrl::fromPercentEncoding(valore);
        if (chiave == "danneggiato") a.danneggiato = v;
        else if (chiave == "recuperato") a.recuperato = v;
        else if (chiave == "lavoro") a.lavoro = v;
        else if (chiave == "originale") {
            const QList<QByteArray> parti = valore.split(':');
            bool ok1 = false, ok2 = false;
            if (parti.size() == 2) {
                a.dispositivo = static_cast<dev_t>(parti[0].toULongLong(&ok1));
                a.inode = static_cast<ino_t>(parti[1].toULongLong(&ok2));
            }
            originale = ok1 && ok2;
        }
    }
    return originale && !a.danneggiato.isEmpty() && !a.recuperato.isEmpty();
}

bool esiste(const QString& nome) {
    struct stat st {};
    return ::lstat(QFile::encodeName(nome).constData(), &st) == 0;
}

bool eOriginale(const Annotazione& a, const QString& nome) {
    struct stat st {};
    return ::stat(QFile::encodeName(nome).constData(), &st) == 0 && st.st_dev == a.dispositivo &&
           st.st_ino == a.inode;
}

QString errore() { return qt_error_string(errno); }

// One name change of the undoing, flushed; what failed is added to `falliti`.
void rimetti(const QString& da, const QString& a, QStringList& falliti) {
    if (!rinominaSulDisco(da, a))
        falliti << QStringLiteral("%1 non è stato rimesso al suo posto (%2): è rimasto come %3").arg(a, errore(), da);
}

// The swap undone from wherever it stopped: the original back at the name
// (the path without a second name had moved it), its log or journal back
// beside it, its second name taken away. Each step is one the killed swap may
// or may not have made, so it is done only where its starting point stands;
// done again after a kill of its own, it picks up where it stopped.
bool annulla(const Annotazione& a, QString& motivo) {
    QStringList falliti;
    if (!esiste(a.file)) {
        if (eOriginale(a, a.danneggiato)) rimetti(a.danneggiato, a.file, falliti);
        else falliti << QStringLiteral("l'originale non si trova né come %1 né come %2").arg(a.file, a.danneggiato);
    }
    for (const QString& s : compagniDb()) {
        const QString da = a.danneggiato + s, al = a.file + s;
        if (esiste(da) && !esiste(al)) rimetti(da, al, falliti);
    }
    if (falliti.isEmpty() && eOriginale(a, a.file) && eOriginale(a, a.danneggiato)) {
        if (::unlink(QFile::encodeName(a.danneggiato).constData()) != 0)
            falliti << QStringLiteral("il secondo nome dell'originale, %1, non è stato tolto (%2)")
                           .arg(a.danneggiato, errore());
        else
            sincronizzaCartellaDi(a.danneggiato);
    }
    motivo = falliti.join(QStringLiteral("; "));
    return falliti.isEmpty();
}

// Finished when the recovered file stands at the name; undone otherwise.
bool concludiOAnnulla(const Annotazione& a, QString& motivo) {
    if (esiste(a.file) && !eOriginale(a, a.file)) {
        qCInfo(logScambio).noquote() << "sostituzione interrotta di" << a.file
                                     << "conclusa: l'originale danneggiato è" << a.danneggiato;
        return true;
    }
    if (!annulla(a, motivo)) return false;
    qCInfo(logScambio).noquote() << "sostituzione interrotta di" << a.file
                                 << "annullata: l'originale è di nuovo al suo posto";
    return true;
}

// The record is the one at its name (not one a successor removed meanwhile).
bool alSuoPosto(int fd, const QByteArray& nome) {
    struct stat aperto {}, ora {};
    return ::fstat(fd, &aperto) == 0 && ::stat(nome.constData(), &ora) == 0 && aperto.st_dev == ora.st_dev &&
           aperto.st_ino == ora.st_ino;
}

bool blocca(int fd) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

QByteArray leggiTutto(int fd) {
    QByteArray testo;
    char buffer[4096];
    ::lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) testo.append(buffer, n);
    return testo;
}

// The record goes last, flushed: until then a successor would take it up.
bool togli(const QString& file, QString& motivo) {
    const QByteArray nome = QFile::encodeName(fileAnnotazione(file));
    if (::unlink(nome.constData()) != 0 && errno != ENOENT) {
        motivo = QStringLiteral("la nota della sostituzione, %1, non è stata tolta (%2)")
                     .arg(fileAnnotazione(file), errore());
        return false;
    }
    sincronizzaCartellaDi(fileAnnotazione(file));
    return true;
}

}  // namespace

bool sincronizza(const QString& percorso) {
    const int fd = ::open(QFile::encodeName(percorso).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    const int e = errno;
    ::close(fd);  // a file of the recovery's own, or a folder: no lock of SQLite's goes with it
    errno = e;
    return ok;
}

bool sincronizzaCartellaDi(const QString& nome) { return sincronizza(QFileInfo(nome).absolutePath()); }

bool rinominaSulDisco(const QString& da, const QString& a) {
    if (std::rename(QFile::encodeName(da).constData(), QFile::encodeName(a).constData()) != 0) return false;
    if (!sincronizzaCartellaDi(a) ||
        (QFileInfo(da).absolutePath() != QFileInfo(a).absolutePath() && !sincronizzaCartellaDi(da)))
        qCWarning(logScambio).noquote() << "cartella di" << a << "non scritta sul disco:" << errore();
    return true;
}

ScambioDb::~ScambioDb() {
    if (fd_ >= 0) ::close(fd_);
}

ScambioDb::ScambioDb(ScambioDb&& altro) noexcept : fd_(altro.fd_), file_(std::move(altro.file_)) { altro.fd_ = -1; }

ScambioDb ScambioDb::Annota(const QString& file, const QString& danneggiato, const QString& recuperato,
                            const QString& lavoro, QString& motivo) {
    Annotazione a{file, danneggiato, recuperato, lavoro};
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0) {
        motivo = QStringLiteral("impossibile leggere il file (%1)").arg(errore());
        return {};
    }
    a.dispositivo = st.st_dev;
    a.inode = st.st_ino;
    // Written whole in the work folder, then given its name already held: a
    // successor never meets it half written, nor free while its recovery lives.
    const QString bozza = lavoro + QStringLiteral("/scambio");
    const QByteArray testo = scrivi(a);
    ScambioDb s;
    s.file_ = file;
    s.fd_ = ::open(QFile::encodeName(bozza).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // Any user of the folder who comes next may have to take it over.
    const bool pronto = s.fd_ >= 0 && ::fchmod(s.fd_, 0666) == 0 &&
                        ::write(s.fd_, testo.constData(), testo.size()) == testo.size() && ::fsync(s.fd_) == 0 &&
                        blocca(s.fd_);
    const bool alPosto = pronto && std::rename(QFile::encodeName(bozza).constData(),
                                               QFile::encodeName(fileAnnotazione(file)).constData()) == 0;
    if (!alPosto || !sincronizzaCartellaDi(file)) {
        motivo = QStringLiteral("impossibile annotare la sostituzione del file accanto ad esso (%1)").arg(errore());
        if (alPosto) ::unlink(QFile::encodeName(fileAnnotazione(file)).constData());
        return {};
    }
    return s;
}

void ScambioDb::Concluso() {
    if (fd_ < 0) return;
    QString motivo;
    if (!togli(file_, motivo)) qCWarning(logScambio).noquote() << motivo;
    ::close(fd_);
    fd_ = -1;
}

bool ScambioDb::Annulla(QString& motivo) {
    if (fd_ < 0) return true;
    Annotazione a;
    if (!leggi(leggiTutto(fd_), a)) {
        motivo = QStringLiteral("la nota della sostituzione non si legge");
        return false;
    }
    a.file = file_;
    if (!annulla(a, motivo) || !togli(file_, motivo)) return false;
    ::close(fd_);
    fd_ = -1;
    return true;
}

bool scambioAnnotato(const QString& file) { return esiste(fileAnnotazione(file)); }

EsitoRipresa riprendiScambio(const QString& file, QString* motivo) {
    const QByteArray nome = QFile::encodeName(fileAnnotazione(file));
    const auto nonRiuscita = [&](const QString& perche) {
        qCWarning(logScambio).noquote() << "sostituzione interrotta di" << file << "non ripresa:" << perche;
        if (motivo) *motivo = perche;
        return EsitoRipresa::NonRiuscita;
    };
    for (;;) {
        const int fd = ::open(nome.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            // No record, or a folder this user cannot look into: the opening
            // then tells its own failure.
            const int e = errno;
            if (e == ENOENT || !esiste(fileAnnotazione(file))) return EsitoRipresa::Nessuna;
            return nonRiuscita(
                QStringLiteral("la nota %1 non si apre (%2)").arg(fileAnnotazione(file), qt_error_string(e)));
        }
        if (!blocca(fd)) {
            const int e = errno;
            ::close(fd);  // the record, not the database: no lock of SQLite's goes with it
            if (e == EAGAIN || e == EACCES) return EsitoRipresa::InCorso;
            return nonRiuscita(
                QStringLiteral("la nota %1 non si blocca (%2)").arg(fileAnnotazione(file), qt_error_string(e)));
        }
        // Another successor finished it and removed this one meanwhile.
        if (!alSuoPosto(fd, nome)) {
            ::close(fd);
            continue;
        }
        Annotazione a;
        QString perche;
        const bool letta = leggi(leggiTutto(fd), a);
        a.file = file;
        bool ok = letta && concludiOAnnulla(a, perche) && togli(file, perche);
        if (!letta) perche = QStringLiteral("la nota %1 non si legge").arg(fileAnnotazione(file));
        // The work folder of the recovery that died: the recovered file it
        // held is in place or no longer wanted.
        const QFileInfo lavoro(a.lavoro);
        if (ok && lavoro.fileName().startsWith(QLatin1String(".recupero-")) &&
            lavoro.absolutePath() == QFileInfo(file).absolutePath())
            QDir(a.lavoro).removeRecursively();
        ::close(fd);
        if (!ok) return nonRiuscita(perche);
        return EsitoRipresa::Nessuna;
    }
}
