#include "components/db/BloccoTerminale.h"

#include "components/core/MotivoUscita.h"
#include "components/core/UtentiSistema.h"
#include "components/db/AccessoFile.h"
#include "components/db/Fd.h"
#include "components/db/Locazione.h"
#include "components/db/RinominaSicura.h"
#include "components/platform/ServizioDialoghi.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(logBlocco, "comiva.blocco")

constexpr char kPrefissoTitolare[] = "terminale-";

struct Ganci {
    std::mutex mu;
    std::function<void(bool)> attesa;
};
Ganci& ganci() {
    static auto* g = new Ganci;
    return *g;
}

QString questaMacchina() {
    char nome[256] = {};
    if (::gethostname(nome, sizeof nome - 1) != 0) return QStringLiteral("?");
    return QString::fromLocal8Bit(nome);
}

QByteArray nuovoGettone() {
    const quint64 a = QRandomGenerator::system()->generate64();
    return QByteArray::number(a, 16).rightJustified(16, '0');
}

// The first line of a small file of this machine's; empty when unreadable.
QByteArray primaRiga(const char* percorso) {
    const int fd = ::open(percorso, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return {};
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return QByteArray(buffer, n > 0 ? n : 0).split('\n').value(0).trimmed();
}

// The start of process `pid` in ticks since the boot (the 22nd field of
// its stat, counted after the name, which may hold anything); 0 when it
// cannot be read.
qint64 inizioDi(const QByteArray& pid) {
    const int fd = ::open("/proc/" + pid + "/stat", O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return 0;
    char buffer[1024];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    const QByteArray testo(buffer, n > 0 ? n : 0);
    const qsizetype nome = testo.lastIndexOf(')');
    if (nome < 0) return 0;
    return testo.mid(nome + 2).split(' ').value(19).toLongLong();
}

struct Identita {
    QByteArray avvio, spazio;
    qint64 inizio = 0;
};

Identita leggiIdentita() {
    Identita n{primaRiga("/proc/sys/kernel/random/boot_id"), {}, inizioDi("self")};
    char testo[64] = {};
    if (const ssize_t l = ::readlink("/proc/self/ns/pid", testo, sizeof testo - 1); l > 0)
        n.spazio = QByteArray(testo, l);
    return n;
}

// Read once: none of them changes while the process lives. A child of a
// fork is another process, with its own start.
Identita& identitaLetta() {
    static Identita i = [] {
        ::pthread_atfork(nullptr, nullptr, [] { identitaLetta().inizio = inizioDi("self"); });
        return leggiIdentita();
    }();
    return i;
}
const Identita& identita() { return identitaLetta(); }

// The holder's file of the lock folder open on `dir`: its name, or empty.
QByteArray fileTitolare(int dir) {
    const int copia = ::dup(dir);
    if (copia < 0) return {};
    DIR* d = ::fdopendir(copia);
    if (!d) {
        ::close(copia);
        return {};
    }
    QByteArray trovato;
    while (dirent* e = ::readdir(d)) {
        if (std::strncmp(e->d_name, kPrefissoTitolare, sizeof kPrefissoTitolare - 1) == 0) {
            trovato = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return trovato;
}

// The first holder's file of the lock folder open on `dir` that counts
// (made by a writer of what it guards, by `g`; any, without): a member's is
// passed over, named once in the log. None when there is none.
TitolareBlocco titolareIn(int dir, GiudiceVoci* g) {
    QList<QByteArray> nomi;
    const int copia = ::dup(dir);
    DIR* d = copia >= 0 ? ::fdopendir(copia) : nullptr;
    if (!d) {
        if (copia >= 0) ::close(copia);
        return {};
    }
    while (dirent* e = ::readdir(d))
        if (std::strncmp(e->d_name, kPrefissoTitolare, sizeof kPrefissoTitolare - 1) == 0) nomi << e->d_name;
    ::closedir(d);
    for (const QByteArray& file : nomi)
        if (TitolareBlocco t = LeggiVoce(dir, file, file.mid(sizeof kPrefissoTitolare - 1), g,
                                         QStringLiteral("non è un titolare del blocco, non conta"));
            t.Valido())
            return t;
    return {};
}

// What the lock folder `nome` of `cartella` says of its holder; none when
// nothing stands there or it holds no holder's file that counts (being
// given back). With `dentro`, a lock taken inside a lock folder left empty
// is read too.
TitolareBlocco leggiTitolare(int cartella, const QByteArray& nome, GiudiceVoci* g, bool dentro = true) {
    TitolareBlocco t;
    const int dir = ::openat(cartella, nome.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return t;
    t = titolareIn(dir, g);
    if (!t.Valido() && dentro) {
        t = leggiTitolare(dir, nome, g, false);
        ::close(dir);
        return t;
    }
    // Another user's holder that no longer holds is passed over: the lock,
    // if any, is inside.
    if (dentro && t.Valido() && !t.Vivo() && t.proprietario != UtenteFile())
        if (const TitolareBlocco interno = leggiTitolare(dir, nome, g, false); interno.Valido()) t = interno;
    ::close(dir);
    return t;
}

// Whether what stands at the lock's name `nome` of `cartella` is a thing
// (folder, file, pipe, link) of a user who may not write what the lock
// guards. Named once in the log. `niente`, where given, tells that nothing
// stood there at this look.
bool estraneoAlNome(int cartella, const QByteArray& nome, GiudiceVoci& g, bool* niente = nullptr) {
    const int fd = ::openat(cartella, nome.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (niente) *niente = fd < 0 && errno == ENOENT;
    if (fd < 0) return false;
    struct stat st {};
    const bool visto = ::fstat(fd, &st) == 0;
    ::close(fd);
    // A writer's thing is his lock, or his to take away (a writer could
    // keep the file from the others anyway): told as before, not passed over.
    if (!visto || g.Conta(st.st_uid)) return false;
    SegnalaEstraneoUnaVolta(st, QStringLiteral("al nome del blocco \"%1\" c'è %2 dell'utente %3, che non è un blocco di "
                                               "chi può scrivere \"%4\": passato oltre")
                                    .arg(QString::fromUtf8(nome), GenereDi(st), NomeUtenteSistema(st.st_uid),
                                         QString::fromUtf8(g.File())));
    return true;
}

constexpr int kNomiBlocco = 3;
// The names a lock may stand at, in order: "<file>-terminale", "-terminale-2"…
QByteArray nomeBlocco(const QByteArray& nome, int i) { return i == 0 ? nome : nome + '-' + QByteArray::number(i + 1); }

// A line in the log once per holder passed over, not at every transaction.
void segnalaUnaVolta(const TitolareBlocco& t, const QString& riga) {
    if (PrimaVolta("titolare:" + t.gettone)) qCInfo(logBlocco).noquote() << riga;
}

// Empties and removes the folder `nome` of `cartella`, which holds only a
// holder's file.
void rimuoviCartellaBlocco(int cartella, const QByteArray& nome) {
    const int dir = ::openat(cartella, nome.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir >= 0) {
        for (QByteArray f = fileTitolare(dir); !f.isEmpty(); f = fileTitolare(dir))
            if (::unlinkat(dir, f.constData(), 0) != 0) break;
        ::close(dir);
    }
    if (::unlinkat(cartella, nome.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        qCWarning(logBlocco).noquote() << "impossibile togliere la cartella di blocco" << nome << ":"
                                       << MotivoUscita(errno);
}

// Whether the folder `nome` of `cartella` holds nothing and has not changed
// for ten minutes (its time is the share's, compared with this machine's
// clock: ten minutes leave room for the two to differ).
bool vuotaDaTempo(int cartella, const QByteArray& nome) {
    struct stat st {};
    if (::fstatat(cartella, nome.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_nlink > 2)
        return false;
    const int dir = ::openat(cartella, nome.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return false;
    const bool vuota = fileTitolare(dir).isEmpty();
    ::close(dir);
    return vuota && ::time(nullptr) - st.st_mtime > 600;
}

// A private folder of a taking ('.<nome>.<token>') or a lock moved aside
// ('.<nome>.<token>.preso') outlives its maker when he is killed between
// making and renaming, or between moving and removing. Removed when the
// holder it names is a process of this machine that no longer lives (or
// lived before its last start); one
// that names nobody (killed before its file was written) only when it has
// stood empty for longer than any taking lasts.
void sgomberaRimasti(int cartella, const QByteArray& nome) {
    const int copia = ::openat(cartella, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copia < 0) return;
    DIR* d = ::fdopendir(copia);
    if (!d) {
        ::close(copia);
        return;
    }
    const QByteArray prefisso = '.' + nome + '.';
    QList<QByteArray> rimasti;
    while (dirent* e = ::readdir(d))
        if (std::strncmp(e->d_name, prefisso.constData(), size_t(prefisso.size())) == 0) rimasti << e->d_name;
    ::closedir(d);
    for (const QByteArray& r : rimasti) {
        if (r.endsWith(".preso")) {
            // What a takeover moved aside holds no lock any more, whoever's
            // holder it names (another machine's too): its maker's, who may
            // remove it, goes at once (a taker still at work fails harmlessly
            // at the removal of what is gone); anybody else's stays his.
            struct stat st {};
            if (::fstatat(cartella, r.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
                st.st_uid != UtenteFile())
                continue;
            qCInfo(logBlocco).noquote() << "blocco messo da parte rimasto" << r << ": tolto";
            rimuoviCartellaBlocco(cartella, r);
            continue;
        }
        const TitolareBlocco t = leggiTitolare(cartella, r, nullptr);
        if (t.Valido() ? t.Vivo() : !vuotaDaTempo(cartella, r)) continue;
        qCInfo(logBlocco).noquote() << "cartella di blocco rimasta" << r
                                    << (t.Valido() ? t.Descrizione() + QStringLiteral(" (processo terminato)")
                                                   : QStringLiteral("vuota"))
                                    << ": tolta";
        rimuoviCartellaBlocco(cartella, r);
    }
}

// Swept at the first taking of each lock by this process, and again after
// a dead holder's lock was taken over (whoever killed one may have killed
// others mid-taking): a look at the whole folder is too dear for every
// transaction on a share.
void sgomberaUnaVolta(int cartella, const QByteArray& nome, bool ancora) {
    static std::mutex mu;
    static QSet<QByteArray> visti;
    // A folder removed and made again may get the same inode: its birth
    // time, where the file system keeps one, tells the new folder apart,
    // whose leftovers are swept like any other's.
    struct statx sx {};
    if (::statx(cartella, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &sx) != 0) return;
    const bool nascita = sx.stx_mask & STATX_BTIME;
    const QByteArray chiave = QByteArray::number(quint64(makedev(sx.stx_dev_major, sx.stx_dev_minor))) + ':' +
                              QByteArray::number(quint64(sx.stx_ino)) + ':' +
                              QByteArray::number(nascita ? qint64(sx.stx_btime.tv_sec) : 0) + '.' +
                              QByteArray::number(nascita ? quint64(sx.stx_btime.tv_nsec) : 0) + ':' + nome;
    {
        const std::lock_guard l(mu);
        if (visti.contains(chiave) && !ancora) return;
        visti.insert(chiave);
    }
    sgomberaRimasti(cartella, nome);
}

enum class Passo { Preso, Occupato, Riprova, Errore };

// One try: the private folder, made whole, renamed to the lock's name. Its
// holder's file stays open on `voce` when taken; `ora` is its stamp, the
// share's clock at this try; `inizio` this machine's steady clock before it.
Passo prova(int cartella, const QByteArray& nome, TitolareBlocco& mio, int& causa, int& voce, qint64& ora,
            qint64& inizio) {
    voce = -1;
    ora = 0;
    inizio = Locazione::Adesso();
    mio = TitolareBlocco::Questo();
    const QByteArray privata = '.' + nome + '.' + mio.gettone;
    if (::mkdirat(cartella, privata.constData(), 0777) != 0) {
        causa = errno;
        return Passo::Errore;
    }
    const auto annulla = [&] { rimuoviCartellaBlocco(cartella, privata); };
    const int dir = ::openat(cartella, privata.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        causa = errno;
        annulla();
        return Passo::Errore;
    }
    // Whoever may write the folder the lock stands in may write the lock,
    // whatever the umask, with the folder's group: a member who takes over a
    // dead member's lock takes its holder's file out of it. A sticky folder
    // keeps its sticky bit in the lock: nobody but the holder's file's maker
    // removes it, and nobody but the lock's maker moves the lock itself.
    ComeLaCartella(dir, cartella);
    const QByteArray file = kPrefissoTitolare + mio.gettone;
    const int fd = ::openat(dir, file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool scritto = fd >= 0 && ScriviTutto(fd, mio.Testo());
    causa = errno;
    if (scritto) ora = TempoSullaCondivisione(fd);
    ::close(dir);
    if (!scritto) {
        if (fd >= 0) ::close(fd);
        annulla();
        return Passo::Errore;
    }
    PassoProva("blocco-terminale-pronto", QString::fromUtf8(nome));
    if (::renameat(cartella, privata.constData(), cartella, nome.constData()) == 0) {
        voce = fd;
        return Passo::Preso;
    }
    causa = errno;
    ::close(fd);
    annulla();
    if (causa == EEXIST || causa == ENOTEMPTY || causa == EISDIR) return Passo::Occupato;
    // sftp has no word for a folder not empty: sshfs says EPERM.
    struct stat st {};
    // Given back between the refusal and the look: tried again.
    if (causa == EPERM)
        return ::fstatat(cartella, nome.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)
                   ? Passo::Occupato
                   : Passo::Riprova;
    return Passo::Errore;
}

// Takes the lock `nome` from `chi`: his holder's file, named by his token,
// is moved out of the lock into a private folder of this user's and removed
// there, then the lock's folder, where this user may remove it (in a sticky
// folder only its maker may: it then stays, empty, and the next taking goes
// inside it). Only `chi`'s file can go: a new holder's has another name.
// True when the name no longer holds `chi`'s lock.
bool togliBlocco(int cartella, const QByteArray& nome, const TitolareBlocco& chi) {
    PassoProva("prima-di-togliere-blocco", QString::fromUtf8(nome));
    const QByteArray daParte = '.' + nome + '.' + nuovoGettone() + ".preso";
    const QByteArray file = kPrefissoTitolare + chi.gettone;
    const int blocco = ::openat(cartella, nome.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (blocco < 0) return errno == ENOENT;
    if (::mkdirat(cartella, daParte.constData(), 0700) != 0) {
        const int e = errno;
        ::close(blocco);
        qCWarning(logBlocco).noquote() << "blocco" << nome << "non preso:" << MotivoUscita(e);
        return false;
    }
    const int aParte = ::openat(cartella, daParte.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const bool spostato = aParte >= 0 && ::renameat(blocco, file.constData(), aParte, file.constData()) == 0;
    const int e = errno;
    if (aParte >= 0) {
        ::unlinkat(aParte, file.constData(), 0);
        ::close(aParte);
    }
    ::unlinkat(cartella, daParte.constData(), AT_REMOVEDIR);
    ::close(blocco);
    if (!spostato) {
        // Gone already: taken over or given back by another terminal.
        if (e == ENOENT) return true;
        qCWarning(logBlocco).noquote() << "blocco" << nome << chi.Descrizione() << "non preso:" << MotivoUscita(e);
        return false;
    }
    // Fails, and rightly, when a new holder's folder took the place of the
    // empty one, or the folder is sticky and not this user's.
    ::unlinkat(cartella, nome.constData(), AT_REMOVEDIR);
    return true;
}

// Whether the lock `nome` of `cartella` is a folder that holds nothing, not
// even a lock inside it.
bool cartellaVuota(int cartella, const QByteArray& nome) {
    const int dir = ::openat(cartella, nome.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return false;
    const int copia = ::dup(dir);
    ::close(dir);
    DIR* d = copia >= 0 ? ::fdopendir(copia) : nullptr;
    if (!d) {
        if (copia >= 0) ::close(copia);
        return false;
    }
    bool vuota = true;
    while (dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0 && e->d_name[0] != '.') vuota = false;
    ::closedir(d);
    return vuota;
}

}  // namespace

bool TitolareBlocco::DiQuestaMacchina() const {
    const Identita& i = identita();
    return !i.avvio.isEmpty() && !i.spazio.isEmpty() && avvio == i.avvio && spazioProcessi == i.spazio;
}

bool TitolareBlocco::Vivo() const {
    if (!DiQuestaMacchina() || processo <= 0) return true;
    if (::kill(pid_t(processo), 0) != 0 && errno == ESRCH) return false;
    // The number may be another process's now: its start tells.
    const qint64 suo = inizio > 0 ? inizioDi(QByteArray::number(processo)) : 0;
    return suo == 0 || suo == inizio;
}

TitolareBlocco TitolareBlocco::Questo() {
    TitolareBlocco t;
    t.macchina = questaMacchina();
    const Identita& i = identita();
    t.avvio = i.avvio;
    t.spazioProcessi = i.spazio;
    t.inizio = i.inizio;
    t.locazioneMs = DurataLocazioneMs();
    t.utente = NomeUtenteSistema(::geteuid());
    t.processo = ::getpid();
    t.dalle = QDateTime::currentDateTime();
    t.gettone = nuovoGettone();
    return t;
}

QByteArray TitolareBlocco::Testo() const {
    // After the five lines the oldest versions read, a line once of the
    // machine id, left empty: older versions take such a holder for another
    // machine's, never dead.
    return macchina.toUtf8() + '\n' + utente.toUtf8() + '\n' + QByteArray::number(processo) + '\n' +
           dalle.toString(Qt::ISODateWithMs).toUtf8() + '\n' + gettone + "\n\n" + avvio + '\n' + spazioProcessi +
           '\n' + QByteArray::number(inizio) + '\n' + QByteArray::number(locazioneMs) + '\n';
}

TitolareBlocco TitolareBlocco::DaTesto(const QByteArray& testo, const QByteArray& gettone) {
    TitolareBlocco t;
    const QList<QByteArray> righe = testo.split('\n');
    if (righe.size() >= 5) {
        t.macchina = QString::fromUtf8(righe[0]);
        t.utente = QString::fromUtf8(righe[1]);
        t.processo = righe[2].toLongLong();
        t.dalle = QDateTime::fromString(QString::fromUtf8(righe[3]), Qt::ISODateWithMs);
    }
    if (righe.size() >= 8) {
        t.avvio = righe[6];
        t.spazioProcessi = righe[7];
    }
    if (righe.size() >= 10) {
        t.inizio = righe[8].toLongLong();
        t.locazioneMs = righe[9].toLongLong();
    }
    t.gettone = gettone;
    return t;
}

QString TitolareBlocco::UtenteMostrato() const {
    if (proprietario != static_cast<uid_t>(-1)) return NomeUtenteSistema(proprietario);
    return TestoDiVoce(utente);
}

QString TitolareBlocco::Descrizione() const {
    const QString m = TestoDiVoce(macchina), u = UtenteMostrato();
    QString d = QStringLiteral("dal terminale %1 dell'utente %2")
                    .arg(m.isEmpty() ? QStringLiteral("?") : m, u.isEmpty() ? QStringLiteral("?") : u);
    if (dalle.isValid())
        d += QStringLiteral(" dalle %1 del %2").arg(dalle.toString(QStringLiteral("HH:mm")),
                                                     dalle.toString(QStringLiteral("dd/MM/yyyy")));
    return d;
}

QString TestoDiVoce(const QString& testo) {
    constexpr qsizetype kMassimo = 80;
    QString pulito;
    for (const QChar c : testo) {
        // Control characters, line and paragraph ends, and the marks that
        // turn the text's direction would let an entry write a message of
        // its own.
        const auto cat = c.category();
        if (cat == QChar::Other_Control || cat == QChar::Other_Format || cat == QChar::Separator_Line ||
            cat == QChar::Separator_Paragraph || c.isSurrogate())
            pulito += QLatin1Char(' ');
        else
            pulito += c;
    }
    pulito = pulito.simplified();
    if (pulito.size() > kMassimo) pulito = pulito.left(kMassimo - 1) + QChar(0x2026);
    return pulito;
}

bool GiudiceVoci::Conta(uid_t proprietario) {
    if (proprietario == 0 || proprietario == UtenteFile() || file_.isEmpty()) return true;
    if (!letto_) {
        letto_ = true;
        const int fd = ::openat(cartella_, file_.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            diritti_ = DirittiDi(fd, cartella_, file_.constData());
            ::close(fd);
        }
        // A link is not the file: nothing to judge by.
        if (diritti_ && S_ISLNK(diritti_->st.st_mode)) diritti_.reset();
    }
    return !diritti_ || PuoScrivere(proprietario, *diritti_);
}

QByteArray FileDelBlocco(const QByteArray& nome) {
    constexpr char kSuffisso[] = "-terminale";
    return nome.endsWith(kSuffisso) ? nome.chopped(sizeof kSuffisso - 1) : QByteArray();
}

bool PrimaVolta(const QByteArray& chiave) {
    static std::mutex mu;
    static QSet<QByteArray> detti;
    const std::lock_guard l(mu);
    if (detti.contains(chiave)) return false;
    detti.insert(chiave);
    return true;
}

void SegnalaEstraneoUnaVolta(const struct stat& st, const QString& riga) {
    const QByteArray chiave = "estraneo:" + QByteArray::number(quint64(st.st_dev)) + ':' +
                              QByteArray::number(quint64(st.st_ino)) + ':' + QByteArray::number(st.st_uid) + ':' +
                              QByteArray::number(qint64(st.st_ctim.tv_sec)) + '.' +
                              QByteArray::number(qint64(st.st_ctim.tv_nsec));
    if (PrimaVolta(chiave)) qCWarning(logBlocco).noquote() << riga;
}

void SegnalaNonConta(const struct stat& st, const QByteArray& nome, const GiudiceVoci& g, const QString& perche) {
    SegnalaEstraneoUnaVolta(st, QStringLiteral("%1 \"%2\" dell'utente %3, che non può scrivere \"%4\": %5")
                                    .arg(GenereDi(st), QString::fromUtf8(nome), NomeUtenteSistema(st.st_uid),
                                         QString::fromUtf8(g.File()), perche));
}

TitolareBlocco LeggiVoce(int dir, const QByteArray& nome, const QByteArray& gettone, GiudiceVoci* g,
                         const QString& perche) {
    const int fd = ::openat(dir, nome.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (g && !g->Conta(st.st_uid))) {
        if (g && st.st_ino != 0) SegnalaNonConta(st, nome, *g, perche);
        ::close(fd);
        return {};
    }
    char buffer[1024];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    // The token is the entry's name: a file half written still names it.
    TitolareBlocco t = TitolareBlocco::DaTesto(QByteArray(buffer, n > 0 ? n : 0), gettone);
    t.rinnovata = TempoSullaCondivisione(fd);
    t.proprietario = st.st_uid;
    ::close(fd);
    return t;
}

QString GenereDi(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return QStringLiteral("una cartella");
    if (S_ISLNK(st.st_mode)) return QStringLiteral("un collegamento");
    if (S_ISFIFO(st.st_mode)) return QStringLiteral("una pipe");
    if (S_ISSOCK(st.st_mode)) return QStringLiteral("un socket");
    if (S_ISREG(st.st_mode)) return QStringLiteral("un file");
    return QStringLiteral("un file speciale");
}

QString MessaggioInUso(const QString& cosa, const TitolareBlocco& chi) {
    QString m = cosa + QStringLiteral(" è in uso ") + chi.Descrizione() + QStringLiteral(" (processo %1)").arg(chi.processo);
    if (!m.isEmpty()) m[0] = m[0].toUpper();
    return m;
}

void ImpostaSegnaleAttesa(std::function<void(bool)> segnale) {
    Ganci& g = ganci();
    const std::lock_guard l(g.mu);
    g.attesa = std::move(segnale);
}

void SegnalaAttesaBlocco(bool inizio) {
    std::function<void(bool)> segnale;
    {
        Ganci& g = ganci();
        const std::lock_guard l(g.mu);
        segnale = g.attesa;
    }
    if (segnale) segnale(inizio);
}

QString MessaggioAttesa(const QString& inUso) {
    QString m = inUso;
    if (!m.isEmpty()) m[0] = m[0].toUpper();
    return m + QStringLiteral(": il suo lavoro è in corso. Si attende che finisca; con \"Interrompi\" si rinuncia e "
                              "l'operazione non viene eseguita.");
}

AttesaMostrata::AttesaMostrata() { SegnalaAttesaBlocco(true); }

AttesaMostrata::~AttesaMostrata() {
    finestra_.reset();
    SegnalaAttesaBlocco(false);
}

bool AttesaMostrata::Oltre(const QString& testo) {
    if (!finestra_) {
        if (chiesta_) return false;
        chiesta_ = true;
        finestra_ = Dialoghi().attesa(RichiestaAttesa{.testo = testo, .titolo = QStringLiteral("Database in uso")});
        testo_ = testo;
        if (!finestra_) return false;
    } else if (testo != testo_) {
        testo_ = testo;
        finestra_->Aggiorna(testo);
    }
    if (!finestra_->Interrotta()) return true;
    finestra_.reset();
    return false;
}

BloccoTerminale BloccoTerminale::Prova(int cartella, const QByteArray& nome, Esito& esito, TitolareBlocco* chi,
                                       int* causa) {
    GiudiceVoci g(cartella, FileDelBlocco(nome));
    for (int i = 0; i < kNomiBlocco; ++i) {
        const QByteArray qui = nomeBlocco(nome, i);
        bool estraneo = false;
        BloccoTerminale b = provaIn(cartella, qui, esito, chi, causa, false, g, &estraneo);
        if (estraneo) continue;
        if (esito != Esito::Preso) return b;
        // Two writers may have picked two names (a member took his thing
        // away meanwhile): each looks at the others after taking, so at
        // least one of the two sees the other and gives his back. A name
        // with nothing at that look is done with: a lock made there later
        // was made after this one, and its taker sees this one.
        for (int j = 0; j < kNomiBlocco; ++j) {
            const QByteArray altrove = nomeBlocco(nome, j);
            bool niente = false;
            if (j == i || estraneoAlNome(cartella, altrove, g, &niente) || niente) continue;
            const TitolareBlocco t = leggiTitolare(cartella, altrove, &g);
            if (!t.Valido() || !t.Vivo() || LocazioneScaduta(t.rinnovata, t.locazioneMs, OraDellaCondivisione(cartella)))
                continue;
            b.Rilascia();
            esito = Esito::Occupato;
            if (chi) *chi = t;
            return {};
        }
        return b;
    }
    esito = Esito::Impossibile;
    if (causa) *causa = EEXIST;
    return {};
}

BloccoTerminale BloccoTerminale::provaIn(int cartella, const QByteArray& nome, Esito& esito, TitolareBlocco* chi,
                                         int* causa, bool dentro, GiudiceVoci& g, bool* estraneo) {
    BloccoTerminale b;
    int errore = 0;
    int vuoteViste = 0;
    sgomberaUnaVolta(cartella, nome, false);
    // A dead holder's lock taken over, or a lock given back in between, is
    // tried again; a bound keeps a folder that changes at every look from
    // holding the caller for ever.
    for (int giro = 0; giro < 20; ++giro) {
        TitolareBlocco mio;
        int voce = -1;
        qint64 ora = 0, inizio = 0;
        const Passo p = prova(cartella, nome, mio, errore, voce, ora, inizio);
        if (p == Passo::Preso) {
            b.cartella_ = ::fcntl(cartella, F_DUPFD_CLOEXEC, 0);
            b.nome_ = nome;
            b.mio_ = mio;
            if (b.cartella_ >= 0)
                b.locazione_ = Locazione::Tieni(voce, b.cartella_, nome + '/' + kPrefissoTitolare + mio.gettone,
                                                mio.Testo(), inizio, mio.locazioneMs);
            else
                ::close(voce);
            if (b.cartella_ < 0) {
                // Without its folder the lock could not be given back.
                const int e = errno;
                togliBlocco(cartella, nome, mio);
                esito = Esito::Impossibile;
                if (causa) *causa = e;
                return {};
            }
            // The empty folder gone in, may have been a new holder's, made
            // at the name the moment before: he holds the lock, not this one.
            // A holder there that no longer holds (another user's, passed
            // over) is no new holder.
            if (dentro) {
                const TitolareBlocco sopra = leggiTitolare(cartella, ".", &g, false);
                const bool suo = sopra.Valido() && sopra.Vivo();
                if (suo) {
                    b.Rilascia();
                    esito = Esito::Impossibile;
                    if (causa) *causa = ENOENT;
                    return {};
                }
            }
            esito = Esito::Preso;
            return b;
        }
        // Anything but a writer's lock at the name is passed over, never
        // taken inside nor waited for (another user's file in a sticky
        // folder refuses the rename with EPERM).
        const bool forseEstraneo = p != Passo::Errore || errore == ENOTDIR;
        if (!dentro && forseEstraneo && estraneoAlNome(cartella, nome, g)) {
            if (estraneo) *estraneo = true;
            esito = Esito::Impossibile;
            return {};
        }
        if (p == Passo::Riprova) continue;
        if (p == Passo::Errore) {
            esito = Esito::Impossibile;
            if (causa) *causa = errore;
            return {};
        }
        const TitolareBlocco t = leggiTitolare(cartella, nome, &g, false);
        // The lock taken inside the folder at the name, by the same steps.
        const auto dentroLa = [&](BloccoTerminale& interno) {
            const int vuota = ::openat(cartella, nome.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (vuota < 0) return false;
            int e = 0;
            interno = provaIn(vuota, nome, esito, chi, &e, true, g, nullptr);
            ::close(vuota);
            // Removed, or replaced by a new holder's, meanwhile.
            if (esito == Esito::Impossibile && e == ENOENT) return false;
            if (causa) *causa = e;
            return true;
        };
        if (!t.Valido()) {
            // A lock folder that holds no holder and is not replaced (a
            // sticky folder keeps a member's, left empty by a takeover, from
            // the others): the lock is taken inside it, by the same steps.
            // One that holds a lock inside it, likewise; one merely being
            // given back is looked at again first.
            if (!dentro && (!cartellaVuota(cartella, nome) || ++vuoteViste > 1)) {
                BloccoTerminale interno;
                if (dentroLa(interno)) return interno;
            }
            continue;  // given back meanwhile, or being given back
        }
        // The share's clock read before the holder's stamp: a renewal that
        // came back in time to its holder is seen.
        const bool finito = !t.Vivo() || LocazioneScaduta(t.rinnovata, t.locazioneMs, ora);
        const QString perche =
            t.Vivo() ? DaQuantoNonRinnovata(t.rinnovata, ora) : QStringLiteral("processo terminato");
        if (finito && t.proprietario != UtenteFile()) {
            // Another user's holder that no longer holds: his file is his
            // to remove, and stays; passed over as a folder left empty is,
            // by taking the lock inside it.
            if (!dentro) {
                segnalaUnaVolta(t, QStringLiteral("blocco %1 %2 (processo %3), di un altro utente, %4: lasciato, il "
                                                  "blocco è preso al suo interno")
                                       .arg(QString::fromUtf8(nome), t.Descrizione())
                                       .arg(t.processo)
                                       .arg(perche));
                BloccoTerminale interno;
                if (dentroLa(interno)) return interno;
                continue;
            }
        } else if (finito) {
            qCInfo(logBlocco).noquote() << "blocco" << nome << t.Descrizione() << "(processo" << t.processo << "):"
                                        << perche << ": preso";
            togliBlocco(cartella, nome, t);
            sgomberaUnaVolta(cartella, nome, true);
            continue;
        }
        esito = Esito::Occupato;
        if (chi) *chi = t;
        return {};
    }
    esito = Esito::Occupato;
    if (chi) *chi = leggiTitolare(cartella, nome, &g);
    return {};
}

BloccoTerminale BloccoTerminale::Attendi(int cartella, const QByteArray& nome, int attesaMs, const QString& cosa,
                                         Esito& esito, TitolareBlocco* chi, int* causa) {
    TitolareBlocco t;
    BloccoTerminale b = Prova(cartella, nome, esito, &t, causa);
    if (esito != Esito::Occupato) return b;
    AttesaMostrata attesa;
    const QDeadlineTimer scadenza(attesaMs);
    int pausa = 1;
    while (esito == Esito::Occupato) {
        // Past the first wait a holder that renews is waited for in the
        // window, until the user gives up; one whose lease lapses is taken
        // over by the next try.
        const bool oltre = scadenza.hasExpired();
        if (oltre && !attesa.Oltre(MessaggioAttesa(MessaggioInUso(cosa, t)))) break;
        PassoProva("attesa-blocco-terminale", QString::fromUtf8(nome));
        QThread::msleep(oltre ? AttesaMostrata::kPausaMs
                              : std::min<qint64>(pausa, std::max<qint64>(1, scadenza.remainingTime())));
        pausa = std::min(pausa * 2, 50);
        b = Prova(cartella, nome, esito, &t, causa);
    }
    if (chi) *chi = t;
    return b;
}

TitolareBlocco BloccoTerminale::Titolare(int cartella, const QByteArray& nome) {
    GiudiceVoci g(cartella, FileDelBlocco(nome));
    for (int i = 0; i < kNomiBlocco; ++i) {
        const QByteArray qui = nomeBlocco(nome, i);
        if (estraneoAlNome(cartella, qui, g)) continue;
        if (TitolareBlocco t = leggiTitolare(cartella, qui, &g); t.Valido()) return t;
    }
    return {};
}

bool BloccoTerminale::AncoraMio() const {
    if (cartella_ < 0) return false;
    // Opened, not looked at: a look may be answered from what this machine
    // kept of the folder, an open goes to the share.
    const QByteArray file = nome_ + '/' + kPrefissoTitolare + mio_.gettone;
    const int fd = ::openat(cartella_, file.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const bool mio = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return mio;
}

bool BloccoTerminale::InLocazione() const { return cartella_ >= 0 && locazione_ && locazione_->InCorso(); }

void BloccoTerminale::Rilascia() {
    if (cartella_ < 0) return;
    if (locazione_) locazione_->Lascia();
    // Only while the holder's file is still ours: a lock taken over is
    // somebody else's, and its folder stays.
    const QByteArray file = nome_ + '/' + kPrefissoTitolare + mio_.gettone;
    if (::unlinkat(cartella_, file.constData(), 0) == 0) {
        // Fails, and rightly, when a new holder's folder already took the
        // place of the empty one.
        ::unlinkat(cartella_, nome_.constData(), AT_REMOVEDIR);
    } else if (errno != ENOENT) {
        qCWarning(logBlocco).noquote() << "impossibile rilasciare il blocco" << nome_ << ":" << MotivoUscita(errno);
    } else {
        qCWarning(logBlocco).noquote() << "il blocco" << nome_ << "era stato preso da un altro terminale";
    }
    ::close(cartella_);
    cartella_ = -1;
    locazione_.reset();
}

BloccoTerminale::BloccoTerminale(BloccoTerminale&& altro) noexcept
    : cartella_(altro.cartella_), nome_(std::move(altro.nome_)), mio_(std::move(altro.mio_)),
      locazione_(std::move(altro.locazione_)) {
    altro.cartella_ = -1;
}

BloccoTerminale& BloccoTerminale::operator=(BloccoTerminale&& altro) noexcept {
    if (this != &altro) {
        Rilascia();
        cartella_ = altro.cartella_;
        nome_ = std::move(altro.nome_);
        mio_ = std::move(altro.mio_);
        locazione_ = std::move(altro.locazione_);
        altro.cartella_ = -1;
    }
    return *this;
}

void RileggiMacchinaProva() { identitaLetta() = leggiIdentita(); }

bool ComeLaCartella(int dir, int sopra) {
    struct stat su {}, qui {};
    if (::fstat(sopra, &su) != 0 || ::fstat(dir, &qui) != 0) return false;
    bool fatto = true;
    int errore = 0;
    if (qui.st_gid != su.st_gid && ::fchown(dir, static_cast<uid_t>(-1), su.st_gid) != 0) {
        fatto = false;
        errore = errno;
    }
    if (::fchmod(dir, (su.st_mode & 03777) | 0700) != 0) {
        fatto = false;
        errore = errno;
    }
    errno = errore;
    return fatto;
}
