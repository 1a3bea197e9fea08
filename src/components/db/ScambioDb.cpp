#include "components/db/ScambioDb.h"

#include "components/core/ContestoComponenti.h"
#include "components/platform/ServizioDialoghi.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(logScambio, "comiva.db")

// A record is a few hundred bytes: a larger file is none of ours, and is not
// read into memory.
constexpr qsizetype kMassimoNota = 16 * 1024;
// Rounds of the taking up of a record replaced under it by another successor.
constexpr int kGiriMassimi = 50;

QString errore() { return qt_error_string(errno); }

// What tells one file from another. The original is told by its inode: the
// swap moves it, never writes it. The recovered file also by its size and
// time of writing, which nothing changes between the record and the end of
// the swap: a file copied over it at the name is not taken for it.
struct Identita {
    dev_t dispositivo = 0;
    ino_t inode = 0;
    bool conContenuto = false;
    qint64 dimensione = 0;
    qint64 modificaNs = 0;

    static Identita di(const struct stat& st, bool conContenuto) {
        return {st.st_dev, st.st_ino, conContenuto, qint64(st.st_size),
                qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    }
    bool eDi(const struct stat& st) const {
        const Identita altra = di(st, conContenuto);
        return S_ISREG(st.st_mode) && altra.dispositivo == dispositivo && altra.inode == inode &&
               (!conContenuto || (altra.dimensione == dimensione && altra.modificaNs == modificaNs));
    }
    QByteArray testo() const {
        QByteArray t = QByteArray::number(quint64(dispositivo)) + ':' + QByteArray::number(quint64(inode));
        if (conContenuto) t += ':' + QByteArray::number(dimensione) + ':' + QByteArray::number(modificaNs);
        return t;
    }
    static std::optional<Identita> leggi(const QByteArray& testo, bool conContenuto) {
        const QList<QByteArray> parti = testo.split(':');
        if (parti.size() != (conContenuto ? 4 : 2)) return std::nullopt;
        bool ok[4] = {false, false, !conContenuto, !conContenuto};
        Identita i;
        i.conContenuto = conContenuto;
        i.dispositivo = static_cast<dev_t>(parti[0].toULongLong(&ok[0]));
        i.inode = static_cast<ino_t>(parti[1].toULongLong(&ok[1]));
        if (conContenuto) {
            i.dimensione = parti[2].toLongLong(&ok[2]);
            i.modificaNs = parti[3].toLongLong(&ok[3]);
        }
        return ok[0] && ok[1] && ok[2] && ok[3] ? std::optional<Identita>(i) : std::nullopt;
    }
};

struct Annotazione {
    QString file;  // the real path, from the caller: never read from the record
    QString danneggiato, recuperato, lavoro;
    Identita originale, copia;
};

QByteArray scrivi(const Annotazione& a) {
    const auto riga = [](const char* chiave, const QString& valore) {
        return QByteArray(chiave) + '=' + QUrl::toPercentEncoding(valore) + '\n';
    };
    return riga("danneggiato", a.danneggiato) + riga("recuperato", a.recuperato) + riga("lavoro", a.lavoro) +
           "originale=" + a.originale.testo() + '\n' + "identita-recuperato=" + a.copia.testo() + '\n';
}

// Empty when the text is a record as the recovery writes it: each key once,
// no other line; else what is wrong with it.
QString leggi(const QByteArray& testo, Annotazione& a) {
    QStringList viste;
    for (const QByteArray& riga : testo.split('\n')) {
        if (riga.isEmpty()) continue;
        const qsizetype uguale = riga.indexOf('=');
        const QString chiave = QString::fromLatin1(riga.left(qMax<qsizetype>(uguale, 0)));
        if (uguale <= 0 || viste.contains(chiave))
            return QStringLiteral("contiene righe che il programma non scrive");
        viste << chiave;
        const QByteArray valore = riga.mid(uguale + 1);
        if (chiave == QLatin1String("danneggiato")) a.danneggiato = QUrl::fromPercentEncoding(valore);
        else if (chiave == QLatin1String("recuperato")) a.recuperato = QUrl::fromPercentEncoding(valore);
        else if (chiave == QLatin1String("lavoro")) a.lavoro = QUrl::fromPercentEncoding(valore);
        else if (chiave == QLatin1String("originale") || chiave == QLatin1String("identita-recuperato")) {
            const bool copia = chiave != QLatin1String("originale");
            const auto i = Identita::leggi(valore, copia);
            if (!i) return QStringLiteral("l'identità di un file vi è scritta male");
            (copia ? a.copia : a.originale) = *i;
        } else
            return QStringLiteral("contiene righe che il programma non scrive");
    }
    if (viste.size() != 5) return QStringLiteral("è incompleta: non dice tutto ciò che il recupero annota");
    return {};
}

QString genere(mode_t m) {
    if (S_ISLNK(m)) return QStringLiteral("un collegamento simbolico");
    if (S_ISDIR(m)) return QStringLiteral("una cartella");
    if (S_ISFIFO(m)) return QStringLiteral("una pipe con nome");
    if (S_ISCHR(m) || S_ISBLK(m)) return QStringLiteral("un dispositivo");
    if (S_ISSOCK(m)) return QStringLiteral("un socket");
    return QStringLiteral("un file");
}

// The name, inside `cartella`, of a path the record gives; empty when the
// path leads anywhere else.
QString nomeIn(const QString& cartella, const QString& percorso) {
    const qsizetype barra = percorso.lastIndexOf(QLatin1Char('/'));
    const QString nome = percorso.mid(barra + 1);
    if (barra < 0 || percorso.left(barra) != cartella || nome.isEmpty() || nome == QLatin1String(".") ||
        nome == QLatin1String(".."))
        return {};
    return nome;
}

bool nomeDanneggiatoDi(const QFileInfo& file, const QString& nome) {
    const QString estensione = file.suffix().isEmpty() ? QString() : QLatin1Char('.') + file.suffix();
    const QRegularExpression suo(QLatin1Char('^') + QRegularExpression::escape(file.completeBaseName()) +
                                 QStringLiteral("-danneggiato-[0-9]{8}-[0-9]{6}-[0-9]{3}(-[0-9]+)?") +
                                 QRegularExpression::escape(estensione) + QLatin1Char('$'));
    return suo.match(nome).hasMatch();
}

// A file at a name of the folder, not followed if it is a link: none when
// it is not there. An error other than its absence leaves `difetto` saying so.
std::optional<struct stat> voce(int cartella, const QString& nome, QString& difetto) {
    struct stat st {};
    if (::fstatat(cartella, QFile::encodeName(nome).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) return st;
    if (errno != ENOENT && difetto.isEmpty())
        difetto = QStringLiteral("impossibile vedere %1 (%2)").arg(nome, errore());
    return std::nullopt;
}

// The folder of the file, held by a descriptor that every name of the swap
// is reached through, so that no link met on the way leads elsewhere.
struct Cartella {
    QString percorso;
    int fd = -1;
    explicit Cartella(const QString& file) : percorso(QFileInfo(file).absolutePath()) {
        fd = ::open(QFile::encodeName(percorso).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    ~Cartella() {
        if (fd >= 0) ::close(fd);
    }
    Cartella(const Cartella&) = delete;
    Cartella& operator=(const Cartella&) = delete;
    QString in(const QString& nome) const { return percorso + QLatin1Char('/') + nome; }
    // Its names as they stand now, lasting through a power cut.
    void scriviSulDisco() const {
        if (!sincronizza(percorso))
            qCWarning(logScambio).noquote() << "cartella" << percorso << "non scritta sul disco:" << errore();
    }
};

// A name change inside the folder that never takes the place of a file
// standing at the new name, flushed.
bool rinominaIn(const Cartella& c, const QString& da, const QString& a) {
    const QByteArray d = QFile::encodeName(da), n = QFile::encodeName(a);
    int r = ::renameat2(c.fd, d.constData(), c.fd, n.constData(), RENAME_NOREPLACE);
    if (r != 0 && errno == EINVAL) {
        // A file system that cannot refuse to replace: the name was seen free just before.
        struct stat st {};
        if (::fstatat(c.fd, n.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            errno = EEXIST;
            return false;
        }
        r = ::renameat(c.fd, d.constData(), c.fd, n.constData());
    }
    if (r != 0) return false;
    c.scriviSulDisco();
    return true;
}

// The names in a work folder opened at `fd`, when it holds nothing but what
// a recovery makes there (the copy it read, the recovered file, the record's
// draft, each a regular file); else none, `estraneo` naming what else.
std::optional<QList<QByteArray>> contenutoDiLavoro(int fd, QString& estraneo) {
    static const QRegularExpression suoi(QStringLiteral("^((copia|recuperato)\\.db(-wal|-journal|-shm)?|scambio)$"));
    QList<QByteArray> nomi;
    DIR* d = ::fdopendir(::dup(fd));
    if (!d) {
        estraneo = errore();
        return std::nullopt;
    }
    ::rewinddir(d);
    for (const dirent* e; (e = ::readdir(d));) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        struct stat f {};
        if (!suoi.match(QFile::decodeName(e->d_name)).hasMatch() ||
            ::fstatat(fd, e->d_name, &f, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(f.st_mode)) {
            estraneo = QFile::decodeName(e->d_name);
            nomi.clear();
            ::closedir(d);
            return std::nullopt;
        }
        nomi << QByteArray(e->d_name);
    }
    ::closedir(d);
    return nomi;
}

int apriLavoro(const Cartella& c, const QString& nome) {
    return ::openat(c.fd, QFile::encodeName(nome).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// What a record found beside the file asks, once checked against the folder.
struct Piano {
    bool concludi = false;            // the recovered file stands at the name
    QString danneggiato, lavoro;      // names in the folder
    bool originaleAlNome = false;     // the original stands at the name (a second name, or never moved)
    QStringList compagni;             // the original's companions to put back beside it
    std::optional<struct stat> cartellaLavoro;
};

// Why the record cannot describe this file's swap, or a state the swap
// makes; empty when it can, `p` then saying what is to be done. Nothing is
// changed here. `soloAnnullo`: the recovery that wrote the record undoes
// its own failed swap.
QString esamina(const Cartella& c, const Annotazione& a, uid_t autore, Piano& p, bool soloAnnullo) {
    const QFileInfo file(a.file);
    const QString nome = file.fileName();
    p.danneggiato = nomeIn(c.percorso, a.danneggiato);
    if (p.danneggiato.isEmpty() || !nomeDanneggiatoDi(file, p.danneggiato))
        return QStringLiteral("vi si legge come nome dell'originale conservato %1, che non è un nome che il recupero "
                              "dia all'originale di %2 nella sua cartella")
            .arg(a.danneggiato, a.file);
    p.lavoro = nomeIn(c.percorso, a.lavoro);
    if (p.lavoro.isEmpty() || !nomeDiLavoro(a.file, p.lavoro))
        return QStringLiteral("vi si legge come cartella di lavoro %1, che non è una cartella di lavoro del recupero "
                              "di %2")
            .arg(a.lavoro, a.file);
    if (a.recuperato != a.lavoro + QStringLiteral("/recuperato.db"))
        return QStringLiteral("vi si legge come file recuperato %1, che non è quello che il recupero prepara nella "
                              "sua cartella di lavoro")
            .arg(a.recuperato);
    QString difetto;
    if (const auto l = p.cartellaLavoro = voce(c.fd, p.lavoro, difetto)) {
        if (!S_ISDIR(l->st_mode))
            return QStringLiteral("la cartella di lavoro %1 non è una cartella ma %2").arg(c.in(p.lavoro), genere(l->st_mode));
        if (l->st_uid != autore)
            return QStringLiteral("la cartella di lavoro %1 appartiene all'utente %2, non a chi ha scritto la nota (%3)")
                .arg(c.in(p.lavoro), nomeUtenteDi(l->st_uid), nomeUtenteDi(autore));
        // What this user cannot read of another's folder, he leaves there.
        if (const int fd = apriLavoro(c, p.lavoro); fd >= 0) {
            QString estraneo;
            const bool suo = contenutoDiLavoro(fd, estraneo).has_value();
            ::close(fd);  // a folder: no lock of SQLite's goes with it
            if (!suo)
                return QStringLiteral("la cartella di lavoro %1 contiene %2, che il recupero non vi mette")
                    .arg(c.in(p.lavoro), estraneo);
        }
    }
    const auto alNome = voce(c.fd, nome, difetto);
    const auto danneggiato = voce(c.fd, p.danneggiato, difetto);
    if (!difetto.isEmpty()) return difetto;
    if (danneggiato && !a.originale.eDi(*danneggiato))
        return QStringLiteral("%1 non è l'originale che la nota annota: è %2 diverso").arg(c.in(p.danneggiato),
                                                                                           genere(danneggiato->st_mode));
    if (alNome) {
        p.concludi = !soloAnnullo && a.copia.eDi(*alNome);
        p.originaleAlNome = a.originale.eDi(*alNome);
        if (!p.concludi && !p.originaleAlNome)
            return QStringLiteral("%1 non è né l'originale né il file recuperato che la nota annota: è %2 messo lì "
                                  "dopo l'interruzione")
                .arg(a.file, genere(alNome->st_mode));
    } else if (!danneggiato) {
        return QStringLiteral("l'originale non si trova né come %1 né come %2").arg(a.file, c.in(p.danneggiato));
    }
    if (p.concludi) {
        if (!danneggiato)
            return QStringLiteral("al nome del file si trova quello recuperato, ma l'originale non si trova più come "
                                  "%1")
                .arg(c.in(p.danneggiato));
        return {};
    }
    // The undoing puts the original's log or journal back beside it: one
    // standing there already (another program opened the file after the
    // interruption) is neither overwritten nor left orphaned.
    for (const QString& s : compagniDb()) {
        const auto da = voce(c.fd, p.danneggiato + s, difetto);
        const auto al = voce(c.fd, nome + s, difetto);
        if (!difetto.isEmpty()) return difetto;
        if (!da) continue;
        if (!S_ISREG(da->st_mode))
            return QStringLiteral("%1 non è un file ma %2").arg(c.in(p.danneggiato + s), genere(da->st_mode));
        if (al)
            return QStringLiteral("il registro dell'originale è conservato come %1, ma accanto al file c'è già %2, "
                                  "creato da un altro programma dopo l'interruzione: nessuno dei due è stato spostato")
                .arg(c.in(p.danneggiato + s), c.in(nome + s));
        p.compagni << s;
    }
    return {};
}

// The undoing, as `esamina` planned it: the original back at the name, its
// log or journal back beside it, its second name taken away. Each step is
// one the killed swap may or may not have made; done again after a kill of
// its own, the undoing picks up where it stopped.
bool annulla(const Cartella& c, const Annotazione& a, const Piano& p, QString& motivo) {
    const QString nome = QFileInfo(a.file).fileName();
    QStringList falliti;
    const auto rimetti = [&](const QString& da, const QString& al) {
        if (!rinominaIn(c, da, al))
            falliti << QStringLiteral("%1 non è stato rimesso al suo posto (%2): è rimasto come %3")
                           .arg(c.in(al), errore(), c.in(da));
    };
    if (!p.originaleAlNome) rimetti(p.danneggiato, nome);
    for (const QString& s : p.compagni) rimetti(p.danneggiato + s, nome + s);
    QString difetto;
    const auto alNome = voce(c.fd, nome, difetto);
    const auto danneggiato = voce(c.fd, p.danneggiato, difetto);
    if (falliti.isEmpty() && alNome && a.originale.eDi(*alNome) && danneggiato && a.originale.eDi(*danneggiato)) {
        if (::unlinkat(c.fd, QFile::encodeName(p.danneggiato).constData(), 0) != 0)
            falliti << QStringLiteral("il secondo nome dell'originale, %1, non è stato tolto (%2)")
                           .arg(c.in(p.danneggiato), errore());
        else
            c.scriviSulDisco();
    }
    motivo = falliti.join(QStringLiteral("; "));
    return falliti.isEmpty();
}

// The work folder of the recovery that died, reached through its
// descriptor: the folder `esamina` saw, whatever name it is given meanwhile,
// emptied only of what a recovery makes there.
bool togliLavoro(const Cartella& c, const QString& nome, const struct stat& visto) {
    const int fd = apriLavoro(c, nome);
    if (fd < 0) return errno == ENOENT;  // gone already, or another's that this user may not empty
    struct stat st {};
    QString estraneo;
    const auto nomi = ::fstat(fd, &st) == 0 && st.st_dev == visto.st_dev && st.st_ino == visto.st_ino
                          ? contenutoDiLavoro(fd, estraneo)
                          : std::nullopt;
    if (!nomi) {
        qCWarning(logScambio).noquote() << "cartella di lavoro" << c.in(nome)
                                        << "non tolta: contiene altro da ciò che il recupero vi mette" << estraneo;
        ::close(fd);
        return false;
    }
    bool tolta = true;
    for (const QByteArray& n : *nomi)
        if (::unlinkat(fd, n.constData(), 0) != 0) {
            qCWarning(logScambio).noquote() << "nella cartella di lavoro" << c.in(nome) << "resta" << n << ":"
                                            << errore();
            tolta = false;
        }
    ::close(fd);
    if (::unlinkat(c.fd, QFile::encodeName(nome).constData(), AT_REMOVEDIR) != 0) {
        qCWarning(logScambio).noquote() << "cartella di lavoro" << c.in(nome) << "non tolta:" << errore();
        return false;
    }
    return tolta;
}

// The record goes last, flushed: until then a successor would take it up.
bool togli(const Cartella& c, const QString& file, QString& motivo) {
    const QString nota = QFileInfo(notaScambio(file)).fileName();
    if (::unlinkat(c.fd, QFile::encodeName(nota).constData(), 0) != 0 && errno != ENOENT) {
        motivo = QStringLiteral("la nota della sostituzione, %1, non è stata tolta (%2)").arg(notaScambio(file), errore());
        return false;
    }
    c.scriviSulDisco();
    return true;
}

bool blocca(int fd, short tipo) {
    struct flock fl {};
    fl.l_type = tipo;
    fl.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// At most the limit and one byte more, from the start: a larger file is refused.
QByteArray leggiNota(int fd) {
    QByteArray testo(kMassimoNota + 1, Qt::Uninitialized);
    qsizetype letti = 0;
    for (ssize_t n; letti < testo.size() && (n = ::pread(fd, testo.data() + letti, testo.size() - letti, letti)) > 0;)
        letti += n;
    testo.truncate(letti);
    return testo;
}

// The identity the file system checks: the user's, or the one a thread
// took for its file work.
uid_t utenteCorrente() { return static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))); }

// Whose records are followed: this user's, the administrator's, and those of
// the owner of the company file (a user of a shared folder who recovered
// his own file on another terminal). While the name stands empty the file is
// the original the record names, found under its kept name.
QString autoreNonFidato(const Cartella& c, const Annotazione& a, uid_t autore) {
    if (autore == 0 || autore == utenteCorrente()) return {};
    QString difetto;
    std::optional<struct stat> file = voce(c.fd, QFileInfo(a.file).fileName(), difetto);
    if (!file) {
        const QString danneggiato = nomeIn(c.percorso, a.danneggiato);
        if (!danneggiato.isEmpty()) file = voce(c.fd, danneggiato, difetto);
        if (file && !a.originale.eDi(*file)) file.reset();
    }
    if (file && file->st_uid == autore) return {};
    return QStringLiteral("è stata scritta dall'utente %1, che non è né questo utente (%2), né il proprietario del "
                          "file%3, né l'amministratore: se è la nota di un recupero interrotto di %1, apra il "
                          "database %1 stesso o l'amministratore")
        .arg(nomeUtenteDi(autore), nomeUtenteDi(utenteCorrente()),
             file ? QStringLiteral(" (%1)").arg(nomeUtenteDi(file->st_uid)) : QString());
}

// The user reads that the opening finished or undid a swap, and where each file is.
void avvisa(const QString& testo) {
    qCInfo(logScambio).noquote() << testo;
    if (const auto& d = ctxComponenti().ggDialoghi) d->msgBox(testo, StileMsg::Informazione, {});
}

}  // namespace

QString notaScambio(const QString& file) { return file + QStringLiteral("-scambio"); }

bool togliLavoroLasciato(const QString& file, const QString& nome) {
    const Cartella c(file);
    struct stat st {};
    return nomeDiLavoro(file, nome) && c.fd >= 0 &&
           ::fstatat(c.fd, QFile::encodeName(nome).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
           togliLavoro(c, nome, st);
}

bool svuotaLavoro(int fd, const QString& nome) {
    QString estraneo;
    const auto nomi = contenutoDiLavoro(fd, estraneo);
    if (!nomi) {
        qCWarning(logScambio).noquote() << "cartella di lavoro" << nome
                                        << "non svuotata: contiene altro da ciò che il recupero vi mette" << estraneo;
        return false;
    }
    bool svuotata = true;
    for (const QByteArray& n : *nomi)
        if (::unlinkat(fd, n.constData(), 0) != 0 && errno != ENOENT) {
            qCWarning(logScambio).noquote() << "nella cartella di lavoro" << nome << "resta" << n << ":" << errore();
            svuotata = false;
        }
    return svuotata;
}

bool nomeDiLavoro(const QString& file, const QString& nome) {
    static const QRegularExpression suffisso(QStringLiteral("^-[A-Za-z0-9]{6}$"));
    const QString prefisso = QStringLiteral(".recupero-") + QFileInfo(file).fileName();
    return nome.startsWith(prefisso) && suffisso.match(nome.mid(prefisso.size())).hasMatch();
}

QString nomeUtenteDi(uid_t u) {
    const passwd* p = ::getpwuid(u);
    return p ? QString::fromLocal8Bit(p->pw_name) : QString::number(u);
}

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
    Annotazione a{file, danneggiato, recuperato, lavoro, {}, {}};
    struct stat st {}, copia {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0 ||
        ::stat(QFile::encodeName(recuperato).constData(), &copia) != 0) {
        motivo = QStringLiteral("impossibile leggere il file (%1)").arg(errore());
        return {};
    }
    a.originale = Identita::di(st, false);
    a.copia = Identita::di(copia, true);
    // Written whole in the work folder, then given its name already held: a
    // successor never meets it half written, nor free while its recovery lives.
    const QString bozza = lavoro + QStringLiteral("/scambio");
    const QByteArray testo = scrivi(a);
    ScambioDb s;
    s.file_ = file;
    s.fd_ = ::open(QFile::encodeName(bozza).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    // Read by every user of the folder who may come next and take it over,
    // written by its author alone, whatever the umask: a record others could
    // write is refused. A share without Unix modes refuses the change, and
    // keeps its own.
    if (s.fd_ >= 0 && ::fchmod(s.fd_, 0644) != 0)
        qCWarning(logScambio).noquote() << "permessi della nota della sostituzione di" << file
                                        << "non impostati:" << errore();
    const bool pronto = s.fd_ >= 0 && ::write(s.fd_, testo.constData(), testo.size()) == testo.size() &&
                        ::fsync(s.fd_) == 0 && blocca(s.fd_, F_WRLCK);
    if (!pronto || !rinominaSulDisco(bozza, notaScambio(file))) {
        motivo = QStringLiteral("impossibile annotare la sostituzione del file accanto ad esso (%1)").arg(errore());
        return {};
    }
    return s;
}

// The same record, its draft made and renamed through the work folder's
// descriptor: another user may have renamed the folder aside and put a link
// at its name, and the draft still goes nowhere but into the recovery's own
// folder. `lavoro` is the folder's name beside the file, as the record gives it.
ScambioDb ScambioDb::AnnotaDalLavoro(const QString& file, const QString& danneggiato, const QString& lavoro,
                                     int fdLavoro, QString& motivo) {
    const QString recuperato = lavoro + QStringLiteral("/recuperato.db");
    Annotazione a{file, danneggiato, recuperato, lavoro, {}, {}};
    const Cartella c(file);
    struct stat st {}, copia {};
    if (c.fd < 0 || ::stat(QFile::encodeName(file).constData(), &st) != 0 ||
        ::fstatat(fdLavoro, "recuperato.db", &copia, AT_SYMLINK_NOFOLLOW) != 0) {
        motivo = QStringLiteral("impossibile leggere il file (%1)").arg(errore());
        return {};
    }
    a.originale = Identita::di(st, false);
    a.copia = Identita::di(copia, true);
    const QByteArray testo = scrivi(a);
    const QByteArray nota = QFile::encodeName(QFileInfo(notaScambio(file)).fileName());
    ScambioDb s;
    s.file_ = file;
    s.fd_ = ::openat(fdLavoro, "scambio", O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (s.fd_ >= 0 && ::fchmod(s.fd_, 0644) != 0)
        qCWarning(logScambio).noquote() << "permessi della nota della sostituzione di" << file
                                        << "non impostati:" << errore();
    const bool pronto = s.fd_ >= 0 && ::write(s.fd_, testo.constData(), testo.size()) == testo.size() &&
                        ::fsync(s.fd_) == 0 && blocca(s.fd_, F_WRLCK) &&
                        ::renameat(fdLavoro, "scambio", c.fd, nota.constData()) == 0;
    if (!pronto) {
        motivo = QStringLiteral("impossibile annotare la sostituzione del file accanto ad esso (%1)").arg(errore());
        return {};
    }
    c.scriviSulDisco();
    if (::fsync(fdLavoro) != 0)
        qCWarning(logScambio).noquote() << "cartella di lavoro" << lavoro << "non scritta sul disco:" << errore();
    return s;
}

void ScambioDb::Concluso() {
    if (fd_ < 0) return;
    QString motivo;
    const Cartella c(file_);
    if (!togli(c, file_, motivo)) qCWarning(logScambio).noquote() << motivo;
    ::close(fd_);
    fd_ = -1;
}

bool ScambioDb::Annulla(QString& motivo) {
    if (fd_ < 0) return true;
    Annotazione a;
    a.file = file_;
    const Cartella c(file_);
    struct stat st {};
    Piano p;
    if (c.fd < 0 || ::fstat(fd_, &st) != 0) {
        motivo = QStringLiteral("la cartella del file non si apre (%1)").arg(errore());
        return false;
    }
    if (QString difetto = leggi(leggiNota(fd_), a); !difetto.isEmpty() ||
                                                    !(difetto = esamina(c, a, st.st_uid, p, true)).isEmpty()) {
        motivo = QStringLiteral("la nota della sostituzione %1: %2").arg(notaScambio(file_), difetto);
        return false;
    }
    if (!annulla(c, a, p, motivo) || !togli(c, file_, motivo)) return false;
    ::close(fd_);
    fd_ = -1;
    return true;
}

bool scambioAnnotato(const QString& file) {
    struct stat st {};
    return ::lstat(QFile::encodeName(notaScambio(file)).constData(), &st) == 0;
}

EsitoRipresa riprendiScambio(const QString& file, QString* motivo) {
    const QString nota = notaScambio(file);
    const QByteArray nomeNota = QFile::encodeName(QFileInfo(nota).fileName());
    const auto esito = [&](EsitoRipresa e, const QString& perche) {
        qCWarning(logScambio).noquote() << "sostituzione interrotta di" << file << "non ripresa:" << perche;
        if (motivo) *motivo = perche;
        return e;
    };
    const auto rifiutata = [&](const QString& perche) {
        return esito(EsitoRipresa::Rifiutata,
                     QStringLiteral("la nota di sostituzione %1 non è stata seguita: %2").arg(nota, perche));
    };
    const Cartella c(file);
    // A folder this user cannot reach: the opening then tells its own failure.
    if (c.fd < 0) return EsitoRipresa::Nessuna;
    for (int giro = 0; giro < kGiriMassimi; ++giro) {
        QString difetto;
        const auto vista = voce(c.fd, QFileInfo(nota).fileName(), difetto);
        if (!difetto.isEmpty()) return esito(EsitoRipresa::NonRiuscita, difetto);
        if (!vista) return EsitoRipresa::Nessuna;
        // Only a regular file is read, never through a link: a pipe would
        // hang the reading, a device answer anything.
        if (!S_ISREG(vista->st_mode)) return rifiutata(QStringLiteral("non è un file ma %1").arg(genere(vista->st_mode)));
        if (vista->st_size > kMassimoNota)
            return rifiutata(QStringLiteral("è di %1 byte, troppo grande per essere una nota del programma")
                                 .arg(vista->st_size));
        // Written by its author alone: the others who may take it over read it.
        bool scrittura = true;
        int fd = ::openat(c.fd, nomeNota.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && errno == EACCES) {
            scrittura = false;
            fd = ::openat(c.fd, nomeNota.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        }
        if (fd < 0) {
            if (errno == ENOENT) continue;  // another successor took it up meanwhile
            return esito(EsitoRipresa::NonRiuscita, QStringLiteral("la nota %1 non si apre (%2)").arg(nota, errore()));
        }
        // The record, not the database: closing it drops no lock of SQLite's.
        const auto chiudi = [fd] { ::close(fd); };
        struct stat st {};
        if (::fstat(fd, &st) != 0 || st.st_dev != vista->st_dev || st.st_ino != vista->st_ino) {
            chiudi();
            continue;
        }
        const auto rifiuta = [&](const QString& perche) {
            chiudi();
            return rifiutata(perche);
        };
        if (st.st_nlink != 1)
            return rifiuta(QStringLiteral("ha %1 nomi (collegamenti fisici), mentre il recupero ne dà uno solo")
                               .arg(st.st_nlink));
        if (st.st_mode & (S_IWGRP | S_IWOTH))
            return rifiuta(QStringLiteral("può essere modificata da utenti diversi da chi l'ha scritta (permessi %1)")
                               .arg(QString::number(st.st_mode & 07777, 8)));
        Annotazione a;
        a.file = file;
        const QByteArray testo = leggiNota(fd);
        if (testo.size() > kMassimoNota)
            return rifiuta(QStringLiteral("è troppo grande per essere una nota del programma"));
        if (const QString male = leggi(testo, a); !male.isEmpty()) return rifiuta(male);
        if (const QString chi = autoreNonFidato(c, a, st.st_uid); !chi.isEmpty()) return rifiuta(chi);
        // A living recovery holds it; successors take it one at a time, those
        // who may not write it with a lock for reading.
        if (!blocca(fd, scrittura ? F_WRLCK : F_RDLCK)) {
            const int e = errno;
            chiudi();
            if (e == EAGAIN || e == EACCES) return EsitoRipresa::InCorso;
            return esito(EsitoRipresa::NonRiuscita,
                         QStringLiteral("la nota %1 non si blocca (%2)").arg(nota, qt_error_string(e)));
        }
        // Another successor finished it and removed this one meanwhile.
        if (const auto ora = voce(c.fd, QFileInfo(nota).fileName(), difetto);
            !ora || ora->st_dev != st.st_dev || ora->st_ino != st.st_ino) {
            chiudi();
            continue;
        }
        Piano p;
        if (const QString male = esamina(c, a, st.st_uid, p, false); !male.isEmpty()) return rifiuta(male);
        QString perche;
        if (!p.concludi && !annulla(c, a, p, perche)) {
            chiudi();
            return esito(EsitoRipresa::NonRiuscita, perche);
        }
        // Before the record: an opening killed between the two leaves the
        // record, which names a work folder no longer there.
        if (p.cartellaLavoro) togliLavoro(c, p.lavoro, *p.cartellaLavoro);
        const bool tolta = togli(c, file, perche);
        chiudi();
        if (!tolta) return esito(EsitoRipresa::NonRiuscita, perche);
        avvisa(p.concludi
                   ? QStringLiteral("Un recupero del database %1 era stato interrotto mentre sostituiva il file: la "
                                    "sostituzione è stata completata.\nIl file %1 è ora quello recuperato; "
                                    "l'originale danneggiato è conservato come %2.")
                         .arg(file, c.in(p.danneggiato))
                   : QStringLiteral("Un recupero del database %1 era stato interrotto mentre sostituiva il file: la "
                                    "sostituzione è stata annullata.\nIl file %1 è di nuovo l'originale, con tutte le "
                                    "righe registrate e ancora da recuperare; il nome %2 che il recupero gli aveva "
                                    "dato è stato tolto.")
                         .arg(file, c.in(p.danneggiato)));
        return EsitoRipresa::Nessuna;
    }
    return esito(EsitoRipresa::InCorso,
                 QStringLiteral("la nota di sostituzione %1 è stata sostituita %2 volte mentre il programma la "
                                "leggeva")
                     .arg(nota)
                     .arg(kGiriMassimi));
}
