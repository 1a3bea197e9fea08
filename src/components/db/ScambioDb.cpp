#include "components/db/ScambioDb.h"

#include "components/core/ContestoComponenti.h"
#include "components/core/MotivoUscita.h"
#include "components/core/UtentiSistema.h"
#include "components/db/AccessoFile.h"
#include "components/db/DatabaseTenuti.h"
#include "components/db/GenereFileSystem.h"
#include "components/db/RinominaSicura.h"
#include "components/db/StrategiaCartella.h"
#include "components/core/ErroreRun.h"
#include "components/platform/ServizioDialoghi.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(logScambio, "comiva.db")

// A record is a few hundred bytes: a larger file is none of ours, and is not
// read into memory.
constexpr qsizetype kMassimoNota = 16 * 1024;
// Rounds of the taking up of a record replaced under it by another successor.
constexpr int kGiriMassimi = 50;

QString errore() { return MotivoUscita(errno); }

// The digest of the bytes of the regular file at `nome` in the folder
// `cartella`; empty when it cannot be read whole.
QByteArray improntaDi(int cartella, const QByteArray& nome) {
    const int fd = ::openat(cartella, nome.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    char blocco[65536];
    ssize_t n;
    while ((n = ::read(fd, blocco, sizeof blocco)) > 0) h.addData(QByteArrayView(blocco, n));
    ::close(fd);  // a file of the swap, which no connection of this process holds
    return n == 0 ? h.result().toHex() : QByteArray();
}

// What tells one file from another. The original is told by its inode: the
// swap moves it, never writes it. The recovered file also by its size and
// time of writing, which nothing changes between the record and the end of
// the swap: a file copied over it at the name is not taken for it. A folder
// that numbers names instead of files (a share, StrategiaCartella) shows
// another number under another name, and may show a new one to the next
// process: there each file is told by its size and the digest of its bytes
// (`impronta`), which the swap never changes either; an exact copy would
// pass.
struct Identita {
    dev_t dispositivo = 0;
    ino_t inode = 0;
    bool conContenuto = false;
    qint64 dimensione = 0;
    qint64 modificaNs = 0;
    QByteArray impronta;

    static Identita di(const struct stat& st, bool conContenuto) {
        return {st.st_dev, st.st_ino, conContenuto, qint64(st.st_size),
                qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, {}};
    }
    // `st` seen at `nome` in `cartella`, which the digest is read from.
    bool eDi(const struct stat& st, int cartella, const QString& nome) const {
        if (!S_ISREG(st.st_mode)) return false;
        if (!impronta.isEmpty())
            return qint64(st.st_size) == dimensione && improntaDi(cartella, QFile::encodeName(nome)) == impronta;
        const Identita altra = di(st, conContenuto);
        // Each mount of a share numbers its own device: a record written
        // through another (another machine's) is read by the inode there.
        return (altra.dispositivo == dispositivo || GenereDi(cartella) != GenereFs::Locale) && altra.inode == inode &&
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

// A name of the file's folder, as the record writes it.
QString soloNome(const QString& percorso) { return percorso.mid(percorso.lastIndexOf(QLatin1Char('/')) + 1); }

QByteArray scrivi(const Annotazione& a) {
    const auto riga = [](const char* chiave, const QString& valore) {
        return QByteArray(chiave) + '=' + QUrl::toPercentEncoding(valore) + '\n';
    };
    // Names of the file's folder, never paths: another machine mounts the
    // share elsewhere.
    const QString lavoro = soloNome(a.lavoro);
    QByteArray testo = riga("danneggiato", soloNome(a.danneggiato)) +
                       riga("recuperato", lavoro + QLatin1Char('/') + soloNome(a.recuperato)) + riga("lavoro", lavoro) +
                       "originale=" + a.originale.testo() + '\n' +
                       "identita-recuperato=" + a.copia.testo() + '\n';
    // Only where the folder numbers names: elsewhere the record stays as
    // every terminal of the office reads it.
    if (!a.originale.impronta.isEmpty())
        testo += "impronta-originale=" + a.originale.impronta + '\n' + "impronta-recuperato=" + a.copia.impronta +
                 '\n' + "dimensione-originale=" + QByteArray::number(a.originale.dimensione) + '\n';
    return testo;
}

// A digest as the record writes it.
bool improntaValida(const QByteArray& t) {
    static const QRegularExpression esadecimale(QStringLiteral("^[0-9a-f]{64}$"));
    return esadecimale.match(QString::fromLatin1(t)).hasMatch();
}

// Empty when the text is a record as the recovery writes it: each key once,
// no other line; else what is wrong with it.
QString leggi(const QByteArray& testo, Annotazione& a) {
    QStringList viste;
    QByteArray impronte[2];
    qint64 dimensioneOriginale = 0;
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
        } else if (chiave == QLatin1String("impronta-originale") || chiave == QLatin1String("impronta-recuperato")) {
            if (!improntaValida(valore)) return QStringLiteral("l'impronta di un file vi è scritta male");
            (chiave == QLatin1String("impronta-originale") ? impronte[0] : impronte[1]) = valore;
        } else if (chiave == QLatin1String("dimensione-originale")) {
            bool ok = false;
            dimensioneOriginale = valore.toLongLong(&ok);
            if (!ok || dimensioneOriginale < 0) return QStringLiteral("la dimensione dell'originale vi è scritta male");
        } else
            return QStringLiteral("contiene righe che il programma non scrive");
    }
    if (viste.size() != 5 && viste.size() != 8)
        return QStringLiteral("è incompleta: non dice tutto ciò che il recupero annota");
    if (viste.size() == 8) {
        a.originale.impronta = impronte[0];
        a.originale.dimensione = dimensioneOriginale;
        a.copia.impronta = impronte[1];
    }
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

// The name, inside `cartella`, of a name the record gives: a name of the
// folder (as a record is written, so that any machine, whatever its mount
// point, reads it), or a path of an older version's record that leads into
// the folder itself (the one open on `fd`, when given); empty when it leads
// anywhere else.
QString nomeIn(const QString& cartella, const QString& percorso, int fd = -1) {
    const qsizetype barra = percorso.lastIndexOf(QLatin1Char('/'));
    const QString nome = percorso.mid(barra + 1);
    if (nome.isEmpty() || nome == QLatin1String(".") || nome == QLatin1String("..")) return {};
    if (barra < 0 || percorso.left(barra) == cartella) return nome;
    struct stat vista {}, tenuta {};
    if (fd >= 0 && percorso.startsWith(QLatin1Char('/')) &&
        ::stat(QFile::encodeName(percorso.left(barra)).constData(), &vista) == 0 && ::fstat(fd, &tenuta) == 0 &&
        vista.st_dev == tenuta.st_dev && vista.st_ino == tenuta.st_ino)
        return nome;
    return {};
}


// The names a recovery gives, written once: what makes them and what
// recognises them read the same parts.
const QString kSegnoDanneggiato = QStringLiteral("-danneggiato-");
const QString kOraDanneggiato = QStringLiteral("yyyyMMdd-HHmmss-zzz");
const QString kOraDanneggiatoLetta = QStringLiteral("[0-9]{8}-[0-9]{6}-[0-9]{3}(-[0-9]+)?");
const QString kInizioLavoro = QStringLiteral(".recupero-");
// A work folder's name ends in "-" and six letters or digits (mkdtemp).
constexpr qsizetype kCaratteriLavoro = 6;
const char kBozzaNota[] = "scambio";
const char kAltroAlNome[] = "file-trovato-al-nome";

QString estensioneDi(const QFileInfo& file) {
    return file.suffix().isEmpty() ? QString() : QLatin1Char('.') + file.suffix();
}

// What stands at a name of the folder as the file system says now, not as a
// share's cache remembers it: a FUSE share keeps each name's attributes for
// a while, and a name whose other name is gone would still show two.
int statoFresco(int cartella, const char* nome, struct stat& st) {
    struct statx x {};
    if (::statx(cartella, nome, AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &x) != 0) return -1;
    st = {};
    st.st_dev = makedev(x.stx_dev_major, x.stx_dev_minor);
    st.st_ino = x.stx_ino;
    st.st_mode = x.stx_mode;
    st.st_nlink = x.stx_nlink;
    st.st_uid = x.stx_uid;
    st.st_gid = x.stx_gid;
    st.st_rdev = makedev(x.stx_rdev_major, x.stx_rdev_minor);
    st.st_size = static_cast<off_t>(x.stx_size);
    st.st_blksize = static_cast<blksize_t>(x.stx_blksize);
    st.st_blocks = static_cast<blkcnt_t>(x.stx_blocks);
    st.st_atim = {x.stx_atime.tv_sec, x.stx_atime.tv_nsec};
    st.st_mtim = {x.stx_mtime.tv_sec, x.stx_mtime.tv_nsec};
    st.st_ctim = {x.stx_ctime.tv_sec, x.stx_ctime.tv_nsec};
    return 0;
}

// A file at a name of the folder, not followed if it is a link: none when
// it is not there. An error other than its absence leaves `difetto` saying so.
std::optional<struct stat> voce(int cartella, const QString& nome, QString& difetto) {
    struct stat st {};
    if (statoFresco(cartella, QFile::encodeName(nome).constData(), st) == 0) return st;
    if (errno != ENOENT && difetto.isEmpty())
        difetto = QStringLiteral("impossibile vedere %1 (%2)").arg(nome, errore());
    return std::nullopt;
}

// The folder of the file, held by a descriptor that every name of the swap
// is reached through, so that no link met on the way leads elsewhere. For a
// held name (AccessoFile.h), the folder the opening walked to and holds;
// `percorso` is then the folder as walked, for messages and the names the
// record writes down.
struct Cartella {
    QString percorso;
    int fd = -1;
    explicit Cartella(const QString& file) : percorso(QFileInfo(NomeMostrato(file)).absolutePath()) {
        QByteArray ultimo;
        fd = ENomeTenuto(file) ? CartellaDiTenuto(QFile::encodeName(file), ultimo)
                               : ::open(QFile::encodeName(percorso).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    ~Cartella() {
        if (fd >= 0) ::close(fd);
    }
    Cartella(const Cartella&) = delete;
    Cartella& operator=(const Cartella&) = delete;
    QString in(const QString& nome) const { return percorso + QLatin1Char('/') + nome; }
    // Its way of writing, learnt on the first name it gives.
    const StrategiaCartella& strategia() const {
        if (!strategia_) strategia_ = StrategiaDi(fd);
        return *strategia_;
    }
    // Its names as they stand now, lasting through a power cut: the folder
    // held, whatever its path names now.
    void scriviSulDisco() const {
        if (!sincronizzaCartella(fd))
            qCWarning(logScambio).noquote() << "cartella" << percorso << "non scritta sul disco:" << errore();
    }

private:
    mutable std::optional<StrategiaCartella> strategia_;
};

// A name change between two folders held by descriptors (one file system,
// whose way of writing `c` holds) that never takes the place of a file
// standing at the new name. Where the file system cannot refuse in the
// rename itself, by the door's strongest step: a hard link (with
// `collegando`), else the name seen free just before. A file this process
// holds a lock on is never linked: FUSE file systems keep locks by name, and
// the lock would stay with the old one.
bool rinominaTra(const Cartella& c, int daFd, const QString& da, int aFd, const QString& a, bool collegando = true) {
    const int r =
        RinominaSenzaSostituire(c.strategia(), daFd, QFile::encodeName(da), aFd, QFile::encodeName(a), collegando);
    errno = r;
    return r == 0;
}

// The same inside the file's folder, flushed.
bool rinominaIn(const Cartella& c, const QString& da, const QString& a) {
    if (!rinominaTra(c, c.fd, da, c.fd, a)) return false;
    c.scriviSulDisco();
    return true;
}

// The names in a work folder opened at `fd`, when it holds nothing but what
// a recovery makes there (the copy it read, the recovered file, the record's
// draft, each a regular file); else none, `estraneo` naming what else.
std::optional<QList<QByteArray>> contenutoDiLavoro(int fd, QString& estraneo) {
    static const QRegularExpression suoi(
        QStringLiteral("^((%1|%2)(-wal|-journal|-shm)?|%3|%4)$")
            .arg(QRegularExpression::escape(QLatin1String(kCopiaNelLavoro)),
                 QRegularExpression::escape(QLatin1String(kRecuperatoNelLavoro)), QLatin1String(kBozzaNota),
                 QRegularExpression::escape(QLatin1String(kSegnoNelLavoro))));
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

// What the mark of a work folder says: the folder's device and inode, and
// its name (the mark of older versions has no name).
QByteArray identitaLavoro(const struct stat& cartella) {
    return QByteArray::number(quint64(cartella.st_dev)) + ':' + QByteArray::number(quint64(cartella.st_ino)) + '\n';
}

// Whether the folder open at `fd`, at `nome`, bears the mark that the
// recovery which made it wrote there: a regular file of one name, of the
// folder's owner, naming this very folder. A mount of a share numbers its
// device, and may number folders, its own way: there the mark written
// through another mount (another machine) names the folder by its name,
// drawn at random by the recovery that made it. Judged on a descriptor that
// opens nothing before it is read.
bool fattaDalRecupero(int fd, const QString& nome) {
    struct stat cartella {}, st {};
    if (::fstat(fd, &cartella) != 0) return false;
    const int segno = ::openat(fd, kSegnoNelLavoro, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (segno < 0) return false;
    const QByteArray identita = identitaLavoro(cartella);
    const QByteArray conNome = identita + QFile::encodeName(nome) + '\n';
    const bool suo = ::fstat(segno, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
                     st.st_uid == cartella.st_uid && st.st_size <= 4096;
    const int lettura = suo ? RiapriNellaCartella(fd, kSegnoNelLavoro, st, O_RDONLY) : -1;
    ::close(segno);  // opened without access: no lock goes with it
    if (lettura < 0) return false;
    QByteArray letto(4097, '\0');
    const ssize_t n = ::pread(lettura, letto.data(), size_t(letto.size()), 0);
    ::close(lettura);  // a regular file of one name in a work folder: no database of this process
    if (n < 0) return false;
    letto.truncate(n);
    if (letto == identita || letto == conNome) return true;
    const qsizetype riga = letto.indexOf('\n');
    return riga > 0 && GenereDi(fd) != GenereFs::Locale && letto.mid(riga + 1) == QFile::encodeName(nome) + '\n';
}

int apriLavoro(const Cartella& c, const QString& nome) {
    return ::openat(c.fd, QFile::encodeName(nome).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// What a record found beside the file asks, once checked against the folder.
struct Piano {
    bool concludi = false;            // the recovered file stands at the name
    QString danneggiato, lavoro;      // names in the folder
    bool alNomeLOriginaleAnnotato = false;     // the original stands at the name (a second name, or never moved)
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
    p.danneggiato = nomeIn(c.percorso, a.danneggiato, c.fd);
    if (p.danneggiato.isEmpty() || !eNomeDanneggiato(file, p.danneggiato))
        return QStringLiteral("vi si legge come nome dell'originale conservato %1, che non è un nome che il recupero "
                              "dia all'originale di %2 nella sua cartella")
            .arg(a.danneggiato, a.file);
    p.lavoro = nomeIn(c.percorso, a.lavoro, c.fd);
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
    if (danneggiato && !a.originale.eDi(*danneggiato, c.fd, p.danneggiato))
        return QStringLiteral("%1 non è l'originale che la nota annota: è %2 diverso").arg(c.in(p.danneggiato),
                                                                                           genere(danneggiato->st_mode));
    if (alNome) {
        p.concludi = !soloAnnullo && a.copia.eDi(*alNome, c.fd, nome);
        p.alNomeLOriginaleAnnotato = !p.concludi && a.originale.eDi(*alNome, c.fd, nome);
        if (!p.concludi && !p.alNomeLOriginaleAnnotato)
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
        // The swap moves the original's log under its one name: a kept log
        // with another name (another database's log linked there) would be
        // put back as this file's, and corrupt it.
        if (da->st_nlink != 1)
            return QStringLiteral("il registro dell'originale conservato come %1 ha %2 nomi (collegamenti fisici), "
                                  "mentre quello che il recupero mette da parte ne ha uno solo: potrebbe essere il "
                                  "registro di un altro database, e non è stato rimesso accanto al file")
                .arg(c.in(p.danneggiato + s))
                .arg(da->st_nlink);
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
    if (!p.alNomeLOriginaleAnnotato) rimetti(p.danneggiato, nome);
    for (const QString& s : p.compagni) rimetti(p.danneggiato + s, nome + s);
    QString difetto;
    const auto alNome = voce(c.fd, nome, difetto);
    const auto danneggiato = voce(c.fd, p.danneggiato, difetto);
    if (falliti.isEmpty() && alNome && a.originale.eDi(*alNome, c.fd, nome) && danneggiato &&
        a.originale.eDi(*danneggiato, c.fd, p.danneggiato)) {
        if (::unlinkat(c.fd, QFile::encodeName(p.danneggiato).constData(), 0) != 0)
            falliti << QStringLiteral("il secondo nome dell'originale, %1, non è stato tolto (%2)")
                           .arg(c.in(p.danneggiato), errore());
        else
            c.scriviSulDisco();
    }
    motivo = falliti.join(QStringLiteral("; "));
    return falliti.isEmpty();
}



// Empties the work folder `nome`, open at `fd` (taken over and closed), of
// what a recovery makes there, and removes it: only when it is still the
// folder `visto`.
bool svuotaLavoro(const Cartella& c, const QString& nome, int fd, const struct stat& visto) {
    struct stat st {};
    const bool stessa = ::fstat(fd, &st) == 0 && st.st_dev == visto.st_dev && st.st_ino == visto.st_ino;
    if (!stessa)
        qCWarning(logScambio).noquote() << "cartella di lavoro" << c.in(nome) << "non tolta: non è più quella vista";
    const bool vuota = stessa && ::svuotaLavoro(fd, c.in(nome));
    // Its name goes only while it still designates the folder emptied: one
    // moved aside stays empty where it was put, and what stands at the name
    // now is somebody else's.
    struct stat alNome {};
    const bool alSuoNome = ::fstatat(c.fd, QFile::encodeName(nome).constData(), &alNome, AT_SYMLINK_NOFOLLOW) == 0 &&
                           alNome.st_dev == st.st_dev && alNome.st_ino == st.st_ino;
    if (vuota && !alSuoNome)
        qCWarning(logScambio).noquote() << "la cartella di lavoro" << c.in(nome)
                                        << "è stata spostata o sostituita durante il recupero: svuotata, resta come"
                                        << doveStaOra(fd, c.in(nome));
    ::close(fd);
    if (!vuota || !alSuoNome) return false;
    if (::unlinkat(c.fd, QFile::encodeName(nome).constData(), AT_REMOVEDIR) != 0) {
        qCWarning(logScambio).noquote() << "cartella di lavoro" << c.in(nome) << "non tolta:" << errore();
        return false;
    }
    return true;
}

// The work folder of the recovery that died, reached through its
// descriptor: the folder `esamina` saw, whatever name it is given meanwhile,
// emptied only of what a recovery makes there. Another user's, private to
// him as the recovery makes it, stays for his next opening, and the log
// names it.
bool togliLavoro(const Cartella& c, const QString& nome, const struct stat& visto) {
    const int fd = apriLavoro(c, nome);
    if (fd < 0) {
        const int e = errno;
        if (e == ENOENT) return true;
        qCWarning(logScambio).noquote()
            << "cartella di lavoro" << c.in(nome) << "di un recupero interrotto dell'utente" << nomeUtenteDi(visto.st_uid)
            << "lasciata dov'è, con la copia del database che contiene: questo utente non può svuotarla ("
            << MotivoUscita(e) << "); la toglie la prossima apertura del database da parte di"
            << nomeUtenteDi(visto.st_uid);
        return false;
    }
    // A folder of the user's renamed to a work folder's name keeps all it holds.
    if (!fattaDalRecupero(fd, nome)) {
        qCWarning(logScambio).noquote() << "cartella" << c.in(nome)
                                        << "lasciata dov'è, con tutto ciò che contiene: non porta il segno del "
                                           "recupero che l'avrebbe creata, e non è una sua cartella di lavoro";
        ::close(fd);  // a folder: no lock of SQLite's goes with it
        return false;
    }
    return svuotaLavoro(c, nome, fd, visto);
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

// Whether the author of a record is one of the office sharing the folder:
// a folder its group shares (set-group-id, written by the group and by
// nobody else), and the author in that group, as the system's groups say
// where it knows the user; else as the folder itself says, since nobody but
// its owner and its group can make a name in it.
bool dellUfficio(const Cartella& c, uid_t autore) {
    struct stat cartella {};
    if (::fstat(c.fd, &cartella) != 0 || !(cartella.st_mode & S_ISGID) || !(cartella.st_mode & S_IWGRP) ||
        (cartella.st_mode & S_IWOTH))
        return false;
    const std::vector<gid_t> gruppi = GruppiUtente(autore);
    if (gruppi.empty()) return autore != cartella.st_uid;
    return std::find(gruppi.begin(), gruppi.end(), cartella.st_gid) != gruppi.end();
}

// Whose records are followed: this user's, the administrator's, those of
// the owner of the company file (a user of a shared folder who recovered
// his own file on another terminal), and those of a member of the group of
// a folder the office shares. While the name stands empty the file is the
// original the record names, found under its kept name.
QString autoreNonFidato(const Cartella& c, const Annotazione& a, uid_t autore) {
    if (autore == 0 || autore == UtenteFile()) return {};
    QString difetto;
    std::optional<struct stat> file = voce(c.fd, QFileInfo(a.file).fileName(), difetto);
    if (!file) {
        const QString danneggiato = nomeIn(c.percorso, a.danneggiato, c.fd);
        if (!danneggiato.isEmpty()) file = voce(c.fd, danneggiato, difetto);
        if (file && !a.originale.eDi(*file, c.fd, danneggiato)) file.reset();
    }
    if ((file && file->st_uid == autore) || dellUfficio(c, autore)) return {};
    return QStringLiteral("è stata scritta dall'utente %1, che non è né questo utente (%2), né il proprietario del "
                          "file%3, né un utente del gruppo di una cartella condivisa, né l'amministratore: se è la "
                          "nota di un recupero interrotto di %1, apra il database %1 stesso o l'amministratore")
        .arg(nomeUtenteDi(autore), nomeUtenteDi(UtenteFile()),
             file ? QStringLiteral(" (%1)").arg(nomeUtenteDi(file->st_uid)) : QString());
}

// The user reads that the opening finished or undid a swap, and where each file is.
void avvisa(const QString& testo) {
    qCInfo(logScambio).noquote() << testo;
    if (const auto& d = ctxComponenti().ggDialoghi) d->msgBox(testo, StileMsg::Informazione, {});
}

std::function<void(const char*)>& dopoPasso() {
    static std::function<void(const char*)> f;
    return f;
}

bool& senzaSecondoNome() {
    static bool senza = false;
    return senza;
}

std::function<void()>& dopoPresa() {
    static std::function<void()> f;
    return f;
}

std::function<void()>& notaGiaPresa() {
    static std::function<void()> f;
    return f;
}

void passo(const char* nome) {
    if (dopoPasso()) dopoPasso()(nome);
}

// The recovery undoes its own swap, where it stopped, as a successor would:
// true when all is back as it was and the record, held at `nota`, gone.
bool annullaProprio(const Cartella& c, const QString& file, int nota, QString& motivo) {
    Annotazione a;
    a.file = NomeMostrato(file);
    struct stat st {};
    Piano p;
    if (::fstat(nota, &st) != 0) {
        motivo = QStringLiteral("la nota della sostituzione non si legge (%1)").arg(errore());
        return false;
    }
    if (QString difetto = leggi(leggiNota(nota), a);
        !difetto.isEmpty() || !(difetto = esamina(c, a, st.st_uid, p, true)).isEmpty()) {
        motivo = QStringLiteral("la nota della sostituzione %1: %2").arg(notaScambio(a.file), difetto);
        return false;
    }
    return annulla(c, a, p, motivo) && togli(c, file, motivo);
}

// A successor's taking up of a record found beside the file, in its steps:
// read and check the record, take it, plan against the folder, act, tell.
class Ripresa {
public:
    Ripresa(const QString& file, QString* motivo)
        : tenuto_(file), file_(NomeMostrato(file)), nota_(notaScambio(file_)), nomeNota_(QFileInfo(nota_).fileName()),
          motivo_(motivo), c_(file) {}
    ~Ripresa() { chiudi(); }
    Ripresa(const Ripresa&) = delete;
    Ripresa& operator=(const Ripresa&) = delete;

    EsitoRipresa esegui() {
        // A folder this user cannot reach: the opening then tells its own failure.
        if (c_.fd < 0) return EsitoRipresa::Nessuna;
        for (int giro = 0; giro < kGiriMassimi; ++giro) {
            chiudi();
            Svolta s = leggiEVerifica();
            if (s == Svolta::Avanti) s = prendi();
            if (s == Svolta::Avanti) s = pianifica();
            if (s == Svolta::Avanti) s = agisci();
            if (s == Svolta::Avanti) {
                // The record let go before the box, which waits for the
                // user: a successor waiting for it goes on meanwhile.
                chiudi();
                racconta();
            }
            if (s != Svolta::DiNuovo) return esito_;
        }
        fine(EsitoRipresa::InCorso, QStringLiteral("la nota di sostituzione %1 è stata sostituita %2 volte mentre il "
                                                   "programma la leggeva")
                                        .arg(nota_)
                                        .arg(kGiriMassimi));
        return esito_;
    }

private:
    enum class Svolta { Avanti, DiNuovo, Fine };

    Svolta fine(EsitoRipresa e, const QString& perche) {
        qCWarning(logScambio).noquote() << "sostituzione interrotta di" << file_ << "non ripresa:" << perche;
        if (motivo_) *motivo_ = perche;
        esito_ = e;
        return Svolta::Fine;
    }
    Svolta rifiuta(const QString& perche) {
        QString testo = QStringLiteral("la nota di sostituzione %1 non è stata seguita: %2").arg(nota_, perche);
        // Whoever put it there is named, with who may take it away: it
        // stops every opening of the file while it stands.
        if (autore_ >= 0 && !perche.contains(QStringLiteral("dall'utente")))
            testo += QStringLiteral(" (la nota è stata messa lì dall'utente %1: può toglierla lui o l'amministratore)")
                         .arg(nomeUtenteDi(static_cast<uid_t>(autore_)));
        return fine(EsitoRipresa::Rifiutata, testo);
    }
    // The record, opened only once judged a regular file of one name (no
    // second name of a database of this process): closing it drops no lock
    // of SQLite's.
    void chiudi() {
        for (int* fd : {&fd_, &scrittura_, &nome_}) {
            if (*fd >= 0) ::close(*fd);
            *fd = -1;
        }
    }

    // The record as it stands, read without following a link or waiting,
    // and checked whole before anything else is looked at.
    Svolta leggiEVerifica() {
        QString difetto;
        const auto vista = voce(c_.fd, nomeNota_, difetto);
        if (!difetto.isEmpty()) return fine(EsitoRipresa::NonRiuscita, difetto);
        if (!vista) {
            esito_ = EsitoRipresa::Nessuna;
            return Svolta::Fine;
        }
        autore_ = static_cast<long long>(vista->st_uid);
        // Only a regular file is read, never through a link: a pipe would
        // hang the reading, a device answer anything.
        if (!S_ISREG(vista->st_mode))
            return rifiuta(QStringLiteral("non è un file ma %1").arg(genere(vista->st_mode)));
        if (vista->st_size > kMassimoNota)
            return rifiuta(QStringLiteral("è di %1 byte, troppo grande per essere una nota del programma")
                               .arg(vista->st_size));
        // Judged first on a descriptor that opens nothing, whose close drops
        // no lock: what stands at the name may be a second name of a
        // database this process holds, whose SQLite locks any close of a
        // descriptor opened on it would drop.
        nome_ = ::openat(c_.fd, QFile::encodeName(nomeNota_).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (nome_ < 0) {
            if (errno == ENOENT) return Svolta::DiNuovo;  // another successor took it up meanwhile
            return fine(EsitoRipresa::NonRiuscita,
                        QStringLiteral("la nota %1 non si apre (%2)").arg(nota_, errore()));
        }
        if (::fstat(nome_, &st_) != 0 || st_.st_dev != vista->st_dev || st_.st_ino != vista->st_ino)
            return Svolta::DiNuovo;
        if (!S_ISREG(st_.st_mode)) return rifiuta(QStringLiteral("non è un file ma %1").arg(genere(st_.st_mode)));
        if (st_.st_nlink != 1)
            return rifiuta(QStringLiteral("ha %1 nomi (collegamenti fisici), mentre il recupero ne dà uno solo")
                               .arg(st_.st_nlink));
        if (DatabaseInUso(st_.st_dev, st_.st_ino))
            return rifiuta(QStringLiteral("è un database aperto dal programma, non una nota del recupero"));
        // Read only, never waiting: taking it needs no right to write it.
        fd_ = riapri(O_RDONLY);
        if (fd_ < 0 && errno == ESTALE) return Svolta::DiNuovo;  // replaced since it was judged
        if (fd_ < 0)
            return fine(EsitoRipresa::NonRiuscita, QStringLiteral("la nota %1 non si apre (%2)").arg(nota_, errore()));
        // Written by its author alone: the others who may take it over read it.
        if (st_.st_mode & (S_IWGRP | S_IWOTH))
            return rifiuta(QStringLiteral("può essere modificata da utenti diversi da chi l'ha scritta (permessi %1)")
                               .arg(QString::number(st_.st_mode & 07777, 8)));
        a_ = Annotazione{};
        a_.file = file_;
        const QByteArray testo = leggiNota(fd_);
        if (testo.size() > kMassimoNota)
            return rifiuta(QStringLiteral("è troppo grande per essere una nota del programma"));
        if (const QString male = leggi(testo, a_); !male.isEmpty()) return rifiuta(male);
        if (const QString chi = autoreNonFidato(c_, a_, st_.st_uid); !chi.isEmpty()) return rifiuta(chi);
        return Svolta::Avanti;
    }

    // A living recovery holds its record with a lock for writing; a
    // successor is let in only once it is gone, and successors then take the
    // record one at a time: the later finds it taken, waits as its opening
    // waits for a lock, and then finds the swap over.
    Svolta prendi() {
        if (!blocca(fd_, F_RDLCK)) {
            const int e = errno;
            if (e == EAGAIN || e == EACCES) {
                esito_ = EsitoRipresa::InCorso;
                return Svolta::Fine;
            }
            return fine(EsitoRipresa::NonRiuscita,
                        QStringLiteral("la nota %1 non si blocca (%2)").arg(nota_, MotivoUscita(e)));
        }
        // Another successor's hold is not waited for here: the opening tries
        // again until its own deadline, as it does for a living recovery,
        // and then finds the swap over.
        const int r = ::flock(fd_, LOCK_EX | LOCK_NB);
        if (r != 0 && errno == EWOULDBLOCK) {
            if (notaGiaPresa()) notaGiaPresa()();
            esito_ = EsitoRipresa::InCorso;
            return Svolta::Fine;
        }
        if (r != 0) {
            // A share whose whole-file locks need the file open for writing:
            // who may write the record takes it with a lock for writing.
            const QString perche = errore();
            blocca(fd_, F_UNLCK);
            scrittura_ = riapri(O_RDWR);
            if (scrittura_ < 0 && errno == ESTALE) return Svolta::DiNuovo;  // replaced since it was judged
            struct stat st {};
            const bool stessa = scrittura_ >= 0 && ::fstat(scrittura_, &st) == 0 && st.st_dev == st_.st_dev &&
                                st.st_ino == st_.st_ino;
            const bool presa = stessa && blocca(scrittura_, F_WRLCK);
            if (stessa && !presa && (errno == EAGAIN || errno == EACCES)) {
                esito_ = EsitoRipresa::InCorso;  // another successor holds it: the opening waits
                return Svolta::Fine;
            }
            if (!presa)
                return fine(EsitoRipresa::NonRiuscita,
                            QStringLiteral("la nota %1 non si blocca (%2): la cartella condivisa non permette a due "
                                           "terminali di escludersi, e la nota va ripresa dall'utente che l'ha scritta "
                                           "o dall'amministratore")
                                .arg(nota_, perche));
        }
        // Another successor finished it and removed this one meanwhile.
        QString difetto;
        if (const auto ora = voce(c_.fd, nomeNota_, difetto);
            !ora || ora->st_dev != st_.st_dev || ora->st_ino != st_.st_ino)
            return Svolta::DiNuovo;
        if (dopoPresa()) dopoPresa()();
        return Svolta::Avanti;
    }

    Svolta pianifica() {
        p_ = Piano{};
        if (const QString male = esamina(c_, a_, st_.st_uid, p_, false); !male.isEmpty()) return rifiuta(male);
        return Svolta::Avanti;
    }

    Svolta agisci() {
        QString perche;
        if (!p_.concludi && !annulla(c_, a_, p_, perche)) return fine(EsitoRipresa::NonRiuscita, perche);
        // Before the record: an opening killed between the two leaves the
        // record, which names a work folder no longer there.
        if (p_.cartellaLavoro) togliLavoro(c_, p_.lavoro, *p_.cartellaLavoro);
        if (!togli(c_, tenuto_, perche)) return fine(EsitoRipresa::NonRiuscita, perche);
        esito_ = EsitoRipresa::Nessuna;
        return Svolta::Avanti;
    }

    void racconta() const {
        avvisa(p_.concludi
                   ? QStringLiteral("Un recupero del database %1 era stato interrotto mentre sostituiva il file: la "
                                    "sostituzione è stata completata.\nIl file %1 è ora quello recuperato; "
                                    "l'originale danneggiato è conservato come %2.")
                         .arg(file_, c_.in(p_.danneggiato))
                   : QStringLiteral("Un recupero del database %1 era stato interrotto mentre sostituiva il file: la "
                                    "sostituzione è stata annullata.\nIl file %1 è di nuovo l'originale, con tutte le "
                                    "righe registrate e ancora da recuperare; il nome %2 che il recupero gli aveva "
                                    "dato è stato tolto.")
                         .arg(file_, c_.in(p_.danneggiato)));
    }

    // The name as the caller holds it, and as it is shown.
    const QString tenuto_, file_, nota_, nomeNota_;
    QString* motivo_;
    const Cartella c_;
    // The file judged at the record's name, opened again for `accesso` by its
    // name in the folder held: the very file judged, or none (ESTALE).
    int riapri(int accesso) const {
        return RiapriNellaCartella(c_.fd, QFile::encodeName(nomeNota_).constData(), st_, accesso);
    }

    int nome_ = -1;  // the record, opened without access (O_PATH)
    int fd_ = -1;
    int scrittura_ = -1;  // the record open for writing, where its lock needs it
    struct stat st_ {};
    // The owner of what stands at the record's name, once seen.
    long long autore_ = -1;
    Annotazione a_;
    Piano p_;
    EsitoRipresa esito_ = EsitoRipresa::Nessuna;
};

}  // namespace

QString nomeDanneggiato(const QFileInfo& file) {
    const Cartella c(file.filePath());
    const QFileInfo info(NomeMostrato(file.filePath()));
    const QString estensione = estensioneDi(info);
    const QString base = info.completeBaseName() + kSegnoDanneggiato +
                         QDateTime::currentDateTime().toString(kOraDanneggiato);
    // A name taken in the folder held, by anything at all, is passed over.
    const auto preso = [&](const QString& nome) {
        struct stat st {};
        return c.fd >= 0 && ::fstatat(c.fd, QFile::encodeName(nome).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    };
    QString nome = base + estensione;
    for (int n = 2; preso(nome); ++n) nome = base + QStringLiteral("-%1").arg(n) + estensione;
    return c.in(nome);
}

bool eNomeDanneggiato(const QFileInfo& file, const QString& nome) {
    const QRegularExpression suo(QLatin1Char('^') + QRegularExpression::escape(file.completeBaseName()) +
                                 kSegnoDanneggiato + kOraDanneggiatoLetta +
                                 QRegularExpression::escape(estensioneDi(file)) + QLatin1Char('$'));
    return suo.match(nome).hasMatch();
}

QString prefissoLavoro(const QFileInfo& file) {
    const QFileInfo info(NomeMostrato(file.filePath()));
    return info.absolutePath() + QLatin1Char('/') + kInizioLavoro + info.fileName() + QLatin1Char('-');
}

bool nomeDiLavoro(const QString& file, const QString& nome) {
    // Looked at for every name of the company's folder at each opening:
    // matched by hand, with no expression compiled per name.
    const QString inizio = kInizioLavoro + QFileInfo(file).fileName() + QLatin1Char('-');
    if (nome.size() != inizio.size() + kCaratteriLavoro || !nome.startsWith(inizio)) return false;
    return std::all_of(nome.cbegin() + inizio.size(), nome.cend(), [](QChar c) {
        return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
    });
}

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
    // The folder's mark last: a folder whose emptying is cut short is still
    // known as a work folder, and emptied by the next.
    QList<QByteArray> ordine = *nomi;
    std::stable_partition(ordine.begin(), ordine.end(),
                          [](const QByteArray& n) { return n != QByteArray(kSegnoNelLavoro); });
    bool svuotata = true;
    for (const QByteArray& n : ordine)
        if (::unlinkat(fd, n.constData(), 0) != 0 && errno != ENOENT) {
            qCWarning(logScambio).noquote() << "nella cartella di lavoro" << nome << "resta" << n << ":" << errore();
            svuotata = false;
        }
    return svuotata;
}

void togliLavoriMiei(const QString& file) {
    const Cartella c(file);
    const int fd = c.fd >= 0 ? ::openat(c.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    DIR* d = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!d) {
        if (fd >= 0) ::close(fd);
        return;
    }
    QStringList miei;
    const uid_t io = UtenteFile();
    for (const dirent* e; (e = ::readdir(d));) {
        const QString nome = QFile::decodeName(e->d_name);
        struct stat st {};
        if (nomeDiLavoro(file, nome) && ::fstatat(c.fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(st.st_mode) && st.st_uid == io)
            miei << nome;
    }
    ::closedir(d);
    for (const QString& nome : miei)
        if (togliLavoroLasciato(file, nome))
            qCInfo(logScambio).noquote() << "tolta la cartella di lavoro di un recupero interrotto:" << c.in(nome);
}

bool segnaLavoro(int fd, const QString& nome) {
    struct stat cartella {};
    if (::fstat(fd, &cartella) != 0) return false;
    const int segno = ::openat(fd, kSegnoNelLavoro, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (segno < 0) return false;
    const QByteArray testo = identitaLavoro(cartella) + QFile::encodeName(nome) + '\n';
    const bool scritto = ::write(segno, testo.constData(), size_t(testo.size())) == testo.size();
    const int e = errno;
    ::close(segno);  // made now in the work folder
    errno = e;
    return scritto;
}

QString nomeUtenteDi(uid_t u) {
    const passwd* p = ::getpwuid(u);
    return p ? QString::fromLocal8Bit(p->pw_name) : QString::number(u);
}

bool sincronizzaCartella(int cartella) {
    // "." of the folder held, whatever its path names now; needs no /proc.
    const int fd = ::openat(cartella, ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    const int e = errno;
    ::close(fd);  // a folder: no lock of SQLite's goes with it
    errno = e;
    return ok;
}

QString doveStaOra(int fd, const QString& nome) {
    // Where /proc is missing, the name it had.
    const QString ora = QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget();
    return ora.isEmpty() ? nome : ora;
}

bool scambioAnnotato(const QString& file) {
    const Cartella c(file);
    struct stat st {};
    return c.fd >= 0 &&
           ::fstatat(c.fd, QFile::encodeName(QFileInfo(notaScambio(file)).fileName()).constData(), &st,
                     AT_SYMLINK_NOFOLLOW) == 0;
}

EsitoRipresa riprendiScambio(const QString& file, QString* motivo) { return Ripresa(file, motivo).esegui(); }

void impostaDopoPassoScambio(std::function<void(const char*)> f) { dopoPasso() = std::move(f); }
void impostaScambioSenzaSecondoNome(bool senza) { senzaSecondoNome() = senza; }
void impostaDopoPresaNota(std::function<void()> f) { dopoPresa() = std::move(f); }
void impostaNotaGiaPresa(std::function<void()> f) { notaGiaPresa() = std::move(f); }
void passoDelRecupero(const char* nome) { passo(nome); }

namespace {

// The recovery's own swap, in its steps: each does one thing and tells
// what stopped it; a step that fails after the record stands undoes the
// swap where it stopped (`indietro`).
class Sostituzione {
public:
    Sostituzione(const QString& tenuto, const QString& danneggiato, int lavoroFd, const QString& lavoro,
                 QString& motivo, bool& aMeta)
        : c_(tenuto), file_(NomeMostrato(tenuto)), nome_(QFileInfo(file_).fileName()),
          nomeDann_(nomeIn(c_.percorso, danneggiato)), nomeLavoro_(nomeIn(c_.percorso, lavoro)),
          danneggiato_(danneggiato), lavoro_(lavoro), lavoroFd_(lavoroFd), motivo_(motivo), aMeta_(aMeta) {}
    ~Sostituzione() {
        if (nota_ >= 0) ::close(nota_);  // a record still standing goes to the next one to come
    }
    Sostituzione(const Sostituzione&) = delete;
    Sostituzione& operator=(const Sostituzione&) = delete;

    bool esegui() {
        if (!nomiDelRecupero() || !recuperatoSulDisco() || !annota()) return false;
        passo("scambio annotato");
        if (!originaleDaParte() || !indiceTolto() || !daiIlNomeAlRecuperato()) return false;
        if (::fsync(lavoroFd_) != 0)
            qCWarning(logScambio).noquote() << "cartella di lavoro" << lavoro_ << "non scritta sul disco:" << errore();
        c_.scriviSulDisco();
        passo("recuperato al suo posto");
        // Before the record: a recovery killed between the two leaves its
        // successor the record, which takes the work folder with it.
        svuotaLavoro(c_, nomeLavoro_, ::dup(lavoroFd_), lavoroSt_);
        QString nonTolta;
        if (!togli(c_, file_, nonTolta)) qCWarning(logScambio).noquote() << nonTolta;
        ::close(nota_);
        nota_ = -1;
        passo("scambio concluso");
        return true;
    }

private:
    bool ferma(const QString& perche) {
        motivo_ = perche;
        return false;
    }

    // The names are those a recovery gives beside the file, and the work
    // folder held still stands at the name the record will give.
    bool nomiDelRecupero() {
        if (c_.fd < 0) return ferma(QStringLiteral("impossibile aprire la cartella del file (%1)").arg(errore()));
        if (nomeDann_.isEmpty() || !eNomeDanneggiato(QFileInfo(file_), nomeDann_) || nomeLavoro_.isEmpty() ||
            !nomeDiLavoro(file_, nomeLavoro_))
            return ferma(QStringLiteral("i nomi %1 e %2 non sono quelli che il recupero dà accanto al file")
                             .arg(danneggiato_, lavoro_));
        struct stat alNome {};
        if (::fstat(lavoroFd_, &lavoroSt_) != 0 ||
            ::fstatat(c_.fd, QFile::encodeName(nomeLavoro_).constData(), &alNome, AT_SYMLINK_NOFOLLOW) != 0 ||
            lavoroSt_.st_dev != alNome.st_dev || lavoroSt_.st_ino != alNome.st_ino)
            return ferma(QStringLiteral("la cartella di lavoro %1 non è più quella in cui il recupero ha preparato il "
                                        "file")
                             .arg(lavoro_));
        return true;
    }

    // What reaches the name must be on the disk before it does.
    bool recuperatoSulDisco() {
        const int r = ::openat(lavoroFd_, kRecuperatoNelLavoro, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        const bool scritto = r >= 0 && ::fstat(r, &copia_) == 0 && S_ISREG(copia_.st_mode) && ::fsync(r) == 0;
        const QString perche = errore();
        if (r >= 0) ::close(r);  // the recovery's own file
        if (!scritto) return ferma(QStringLiteral("impossibile scrivere sul disco il file recuperato (%1)").arg(perche));
        return true;
    }

    // The record, written whole in the work folder, then given its name
    // already held: a successor never meets it half written, nor free while
    // its recovery lives. Read by every user of the folder who may come next
    // and take it over, written by its author alone, whatever the umask: a
    // record others could write is refused. A share without Unix modes
    // refuses the change, and keeps its own.
    bool annota() {
        struct stat originale {};
        if (::fstatat(c_.fd, QFile::encodeName(nome_).constData(), &originale, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(originale.st_mode))
            return ferma(QStringLiteral("impossibile leggere il file (%1)").arg(errore()));
        a_ = Annotazione{file_,   danneggiato_, lavoro_ + QLatin1Char('/') + QLatin1String(kRecuperatoNelLavoro),
                         lavoro_, Identita::di(originale, false), Identita::di(copia_, true)};
        if (numeraNomi()) {
            a_.originale.impronta = improntaDi(c_.fd, QFile::encodeName(nome_));
            a_.copia.impronta = improntaDi(lavoroFd_, kRecuperatoNelLavoro);
            if (a_.originale.impronta.isEmpty() || a_.copia.impronta.isEmpty())
                return ferma(QStringLiteral("impossibile leggere il file per annotarne la sostituzione (%1)").arg(errore()));
        }
        const QByteArray testo = scrivi(a_);
        nota_ = ::openat(lavoroFd_, kBozzaNota, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (nota_ >= 0 && ::fchmod(nota_, 0644) != 0)
            qCWarning(logScambio).noquote() << "permessi della nota della sostituzione di" << file_
                                            << "non impostati:" << errore();
        const bool pronta = nota_ >= 0 && ::write(nota_, testo.constData(), testo.size()) == testo.size() &&
                            ::fsync(nota_) == 0 && blocca(nota_, F_WRLCK) &&
                            rinominaTra(c_, lavoroFd_, QLatin1String(kBozzaNota), c_.fd,
                                        QFileInfo(notaScambio(file_)).fileName(), false);
        if (!pronta) {
            motivo_ = QStringLiteral("impossibile annotare la sostituzione del file accanto ad esso (%1)").arg(errore());
            ::unlinkat(lavoroFd_, kBozzaNota, 0);  // the draft of its own, where it is left
            return false;
        }
        if (::fsync(lavoroFd_) != 0)
            qCWarning(logScambio).noquote() << "cartella di lavoro" << lavoro_ << "non scritta sul disco:" << errore();
        c_.scriviSulDisco();
        return true;
    }

    // From here on the record stands: a failure undoes the swap where it
    // stopped, as a successor would.
    bool indietro(const QString& perche) {
        motivo_ = perche;
        QString nonAnnullato;
        if (!annullaProprio(c_, file_, nota_, nonAnnullato)) {
            aMeta_ = true;
            motivo_ += QStringLiteral(". Non è stato possibile rimettere tutto come prima: ") + nonAnnullato +
                       QStringLiteral(". Alla prossima apertura il programma riproverà a rimetterlo a posto");
        }
        return false;
    }
    bool nonRinominato(const QString& da, const QString& al) {
        return indietro(QStringLiteral("impossibile rinominare %1 in %2 (%3)").arg(da, al, errore()));
    }

    // The original takes its kept name: a second name where the file
    // system allows, else a move; its log or journal goes with it.
    bool originaleDaParte() {
        const QByteArray n = QFile::encodeName(nome_), d = QFile::encodeName(nomeDann_);
        secondoNome_ = !senzaSecondoNome() && c_.strategia().collegamenti &&
                       ::linkat(c_.fd, n.constData(), c_.fd, d.constData(), 0) == 0;
        if (secondoNome_) {
            c_.scriviSulDisco();
            passo("secondo nome dell'originale");
        } else {
            if (!rinominaIn(c_, nome_, nomeDann_)) return nonRinominato(file_, danneggiato_);
            passo("originale spostato");
        }
        for (const QString& s : compagniDb()) {
            QString difetto;
            if (!voce(c_.fd, nome_ + s, difetto)) continue;
            if (!rinominaIn(c_, nome_ + s, nomeDann_ + s)) return nonRinominato(file_ + s, danneggiato_ + s);
            passo("registro dell'originale spostato");
        }
        return true;
    }

    // The shared-memory index of the original's log, which would not match
    // the recovered file. It goes while no recovered file stands at the name
    // and the record keeps every opening out: a terminal that got in after
    // the swap would map it, and lose it to the next opening, which makes
    // another beside the same log.
    bool indiceTolto() {
        if (::unlinkat(c_.fd, QFile::encodeName(nome_ + QStringLiteral("-shm")).constData(), 0) != 0 && errno != ENOENT)
            return indietro(QStringLiteral("impossibile togliere %1 (%2)").arg(file_ + QStringLiteral("-shm"), errore()));
        c_.scriviSulDisco();
        passo("indice dell'originale tolto");
        return true;
    }

    // A file put at the name meanwhile: back at its name, or, where it could
    // not go back (`perche`), left in the work folder under a name no
    // recovery gives.
    bool altroRimasto() {
        return indietro(QStringLiteral("al nome %1 è stato messo un altro file mentre il recupero lo sostituiva: è "
                                       "rimasto al suo posto")
                            .arg(file_));
    }
    bool altroNonRimesso(const QString& perche) {
        return indietro(QStringLiteral("al nome %1 è stato messo un altro file mentre il recupero lo sostituiva, e non "
                                       "è stato possibile rimetterlo al suo posto (%2): si trova in %3")
                            .arg(file_, perche, lavoro_ + QLatin1Char('/') + QLatin1String(kAltroAlNome)));
    }

    // The recovered file to the name. Where the original still stands there
    // (it has its second name), the two exchange names in one rename: the
    // name is never empty, and nothing but the original checked there leaves
    // it; a file system that cannot exchange takes the original off the name
    // first (alNomeSenzaScambio).
    bool daiIlNomeAlRecuperato() {
        const QByteArray n = QFile::encodeName(nome_);
        if (!secondoNome_) {
            if (!rinominaTra(c_, lavoroFd_, QLatin1String(kRecuperatoNelLavoro), c_.fd, nome_))
                return nonRinominato(a_.recuperato, file_);
            return true;
        }
        struct stat ora {};
        if (statoFresco(c_.fd, n.constData(), ora) != 0 || !a_.originale.eDi(ora, c_.fd, nome_))
            return indietro(QStringLiteral("al nome %1 non c'è più l'originale").arg(file_));
        passo("originale visto al suo nome");
        if (!c_.strategia().scambio) return alNomeSenzaScambio();
        if (::renameat2(lavoroFd_, kRecuperatoNelLavoro, c_.fd, n.constData(), RENAME_EXCHANGE) != 0)
            return nonRinominato(a_.recuperato, file_);
        // What left the name is in the work folder now: a file put at the
        // name since it was seen goes back there, untouched.
        if (statoFresco(lavoroFd_, kRecuperatoNelLavoro, ora) != 0 ||
            !a_.originale.eDi(ora, lavoroFd_, QLatin1String(kRecuperatoNelLavoro))) {
            const bool rimesso =
                ::renameat2(lavoroFd_, kRecuperatoNelLavoro, c_.fd, n.constData(), RENAME_EXCHANGE) == 0;
            const QString perche = errore();
            // Else under a name no recovery gives, which keeps the folder whole.
            if (!rimesso) RinominaSenzaSostituire(c_.strategia(), lavoroFd_, kRecuperatoNelLavoro, lavoroFd_, kAltroAlNome, false);
            c_.scriviSulDisco();
            return rimesso ? altroRimasto() : altroNonRimesso(perche);
        }
        return true;
    }

    // A file system that cannot exchange: what stands at the name goes aside
    // into the work folder, whole, under the name no recovery gives; only
    // the original, which keeps its second name, leaves the name, and
    // anything else goes back. The recovered file then takes the name only
    // while it is free: a file put there in the meantime stays.
    bool alNomeSenzaScambio() {
        const QByteArray n = QFile::encodeName(nome_);
        // Only the original goes, by its name aside: it keeps its second one.
        const Tolto t = TogliSeE(c_.fd, n,
                                 {.cartella = lavoroFd_,
                                  .nome = [] { return QByteArray(kAltroAlNome); },
                                  .senzaSostituire = true,
                                  .strategia = c_.strategia(),
                                  .rimettiCollegando = false,
                                  .rimuovi = {}},
                                 [&](int lavoro, const QByteArray& aParte) {
                                     struct stat ora {};
                                     return statoFresco(lavoro, aParte.constData(), ora) == 0 &&
                                            a_.originale.eDi(ora, lavoro, QFile::decodeName(aParte));
                                 });
        if (!t.spostato) {
            errno = t.errore;
            return nonRinominato(file_, lavoro_ + QLatin1Char('/') + QLatin1String(kAltroAlNome));
        }
        c_.scriviSulDisco();
        if (!t.suo) {
            if (t.rimesso) return altroRimasto();
            errno = t.errore;
            return altroNonRimesso(errore());
        }
        passo("originale tolto dal nome");
        const int r = RinominaSenzaSostituire(c_.strategia(), lavoroFd_, kRecuperatoNelLavoro, c_.fd, n);
        if (r == EEXIST) return altroRimasto();
        if (r != 0) {
            errno = r;
            return nonRinominato(a_.recuperato, file_);
        }
        return true;
    }

    // Whether the file's folder numbers names instead of files.
    bool numeraNomi() const { return !c_.strategia().identitaPerInode; }

    const Cartella c_;
    const QString file_, nome_, nomeDann_, nomeLavoro_, danneggiato_, lavoro_;
    const int lavoroFd_;
    QString& motivo_;
    bool& aMeta_;
    struct stat lavoroSt_ {};
    struct stat copia_ {};
    Annotazione a_;
    int nota_ = -1;  // the record, held by its lock for writing while the swap lives
    bool secondoNome_ = false;
};

}  // namespace

bool scambiaRecuperato(const QString& tenuto, const QString& danneggiato, int lavoroFd, const QString& lavoro,
                       QString& motivo, bool& aMeta) {
    return Sostituzione(tenuto, danneggiato, lavoroFd, lavoro, motivo, aMeta).esegui();
}
