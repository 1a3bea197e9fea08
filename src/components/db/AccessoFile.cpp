#include "components/db/AccessoFile.h"
#include "components/db/ScrittoriPossibili.h"

#include "components/db/CartellaTenuta.h"
#include "components/db/RinominaSicura.h"
#include "components/db/DatabaseTenuti.h"
#include "components/db/Fd.h"
#include "components/db/StrategiaCartella.h"

#include "components/core/ErroreRun.h"
#include "components/core/UtentiSistema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <acl/libacl.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/acl.h>
#include <sys/xattr.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(logPorta, "comiva.db")

namespace {

struct Conosciuti {
    std::mutex mu;
    std::function<QStringList()> elenco;
};
Conosciuti& conosciuti() {
    static auto* c = new Conosciuti;
    return *c;
}

bool stessoFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `voce`, a name of the folder, is one nomeDaParte() gives `ultimo`.
bool daParteDi(const QByteArray& voce, const QByteArray& ultimo) {
    const QByteArray prima = '.' + ultimo.left(200) + '.';
    if (!voce.startsWith(prima) || !voce.endsWith(".via") || voce.size() <= prima.size() + 4) return false;
    const QByteArray caso = voce.mid(prima.size(), voce.size() - prima.size() - 4);
    return std::all_of(caso.begin(), caso.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

// The names set aside for `finale`'s last name that stand in its folder.
QList<QByteArray> messiDaParte(const CartellaTenuta& finale) {
    QList<QByteArray> trovati;
    const CartellaTenuta qui = finale.Accanto(".");
    const int fd = qui.Raggiunta() ? qui.Apri(O_RDONLY | O_DIRECTORY | O_NONBLOCK) : -1;
    if (fd < 0) return trovati;
    DIR* cartella = ::fdopendir(fd);
    if (!cartella) {
        ::close(fd);
        return trovati;
    }
    while (const dirent* voce = ::readdir(cartella))
        if (daParteDi(QByteArray(voce->d_name), finale.Ultimo())) trovati << QByteArray(voce->d_name);
    ::closedir(cartella);
    return trovati;
}

std::mutex muAvvisi;
QStringList& avvisiDiRipresa() {
    static auto* a = new QStringList;
    return *a;
}

void avvisaRipresa(const QString& avviso) {
    qCWarning(logPorta).noquote() << avviso;
    const std::lock_guard l(muAvvisi);
    avvisiDiRipresa() << avviso;
}

// A name nobody can guess beside `ultimo`, in its folder, for a file set
// aside for a moment (hidden, and short enough for any file system).
QByteArray nomeDaParte(const QByteArray& ultimo) {
    return '.' + ultimo.left(200) + '.' + QByteArray::number(QRandomGenerator::system()->generate64(), 36) + ".via";
}

[[noreturn]] void rifiutaDatabase(const QString& nome, const QString& origine) {
    throw ErroreRun(kErroreFileRifiutato,
                    QStringLiteral("Il file \"%1\" è un database: non può essere sostituito né scritto da una stampa "
                                   "o da un file del programma. Scegliere un altro nome")
                        .arg(nome),
                    origine);
}

[[noreturn]] void rifiutaInUso(const QString& nome, const QString& origine) {
    throw ErroreRun(kErroreFileRifiutato,
                    QStringLiteral("Il file \"%1\" è un database aperto dal programma, o un file che il database "
                                   "tiene accanto a sé: scegliere un altro nome")
                        .arg(nome),
                    origine);
}

[[noreturn]] void rifiutaCompagno(const QString& nome, const QString& base, const QString& origine) {
    throw ErroreRun(kErroreFileRifiutato,
                    QStringLiteral("Il nome \"%1\" è quello di un file che il database \"%2\" tiene accanto a sé: "
                                   "scegliere un altro nome")
                        .arg(nome, base),
                    origine);
}

[[noreturn]] void rifiutaPiuNomi(const QString& nome, const QString& origine) {
    throw ErroreRun(kErroreFileRifiutato,
                    QStringLiteral("Il file \"%1\" ha anche un altro nome (un collegamento fisico, come quelli che "
                                   "lasciano certe copie di sicurezza o un altro utente): scriverlo qui cambierebbe "
                                   "anche il file dell'altro nome, che potrebbe essere un database o un file che un "
                                   "database tiene accanto a sé, e non viene scritto. Scegliere un altro nome, oppure "
                                   "togliere il file (o l'altro suo nome) e ripetere")
                        .arg(nome),
                    origine);
}

[[noreturn]] void rifiutaNonFile(const QString& nome, const QString& origine) {
    throw ErroreRun(kErroreFileRifiutato, QStringLiteral("\"%1\" non è un file ordinario: scegliere un altro nome").arg(nome), origine);
}

// What an existing file opened on `fd` begins with: a database, a log, a
// rollback journal or a log's shared memory, which no output may overwrite.
bool intestazioneDatabase(int fd) {
    unsigned char t[52] = {};
    const ssize_t n = ::pread(fd, t, sizeof t, 0);
    if (n >= 16 && std::memcmp(t, "SQLite format 3", 16) == 0) return true;
    if (n >= 4 && t[0] == 0x37 && t[1] == 0x7f && t[2] == 0x06 && (t[3] == 0x82 || t[3] == 0x83)) return true;
    static constexpr unsigned char kGiornale[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    if (n >= 8 && std::memcmp(t, kGiornale, 8) == 0) return true;
    // The shared memory's header, in the machine's byte order, twice.
    std::uint32_t v1 = 0;
    std::uint32_t v2 = 0;
    if (n >= 52) {
        std::memcpy(&v1, t, 4);
        std::memcpy(&v2, t + 48, 4);
        if (v1 == 3007000 && v2 == 3007000) return true;
    }
    return false;
}

bool databaseConosciuto(const struct stat& st) {
    std::function<QStringList()> elenco;
    {
        Conosciuti& c = conosciuti();
        const std::lock_guard l(c.mu);
        elenco = c.elenco;
    }
    if (!elenco) return false;
    for (const QString& nome : elenco()) {
        struct stat db {};
        if (!nome.isEmpty() && ::stat(QFile::encodeName(nome).constData(), &db) == 0 && stessoFile(db, st)) return true;
    }
    return false;
}

// A companion's name ("<x>-wal", "-shm", "-journal") beside an existing <x>:
// SQLite would take a file there for <x>'s own.
void verificaNomeCompagno(const CartellaTenuta& p, const QString& nome, const QString& origine) {
    for (const char* compagno : {"-wal", "-shm", "-journal"}) {
        if (!p.Ultimo().endsWith(compagno)) continue;
        const QByteArray base = p.Ultimo().chopped(static_cast<int>(std::strlen(compagno)));
        struct stat st {};
        if (!base.isEmpty() && ::fstatat(p.Descrittore(), base.constData(), &st, 0) == 0)
            rifiutaCompagno(nome, nome.chopped(static_cast<int>(std::strlen(compagno))), origine);
    }
}

// The checks made on what stands at a name, opened O_PATH (a descriptor whose
// close drops none of SQLite's locks): held database, kind. Raises; EISDIR for
// a folder, which the caller reports as a system's refusal.
int verificaOggetto(int percorso, const QString& nome, const QString& origine, struct stat& st) {
    if (::fstat(percorso, &st) != 0) return errno;
    if (S_ISLNK(st.st_mode)) return ELOOP;
    if (DatabaseInUso(st.st_dev, st.st_ino)) rifiutaInUso(nome, origine);
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) rifiutaNonFile(nome, origine);
    return 0;
}

// The checks a writer makes of the opened file; `fd` closed before raising.
void verificaContenuto(Fd& fd, const struct stat& st, bool leggibile, const QString& nome, const QString& origine) {
    if ((leggibile && intestazioneDatabase(fd.get())) || databaseConosciuto(st)) {
        fd = Fd();
        rifiutaDatabase(nome, origine);
    }
}

void bloccante(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK); }

// The file judged as `visto` at the place `p` walked to (RiapriNellaCartella).
Fd riapri(const CartellaTenuta& p, const struct stat& visto, int accesso) {
    return Fd(RiapriNellaCartella(p.Descrittore(), p.Ultimo().constData(), visto, accesso));
}

// A write over an earlier file, where the file system cannot exchange two
// names, moves the earlier file aside (nomeDaParte) before the new one takes
// the name; a cut in between (the share gone, the program killed) leaves the
// name empty. The next access of the name settles it: with the name empty,
// the newest file set aside goes back to it; with a file at the name, what
// was set aside for it is an earlier file the write had done with, and goes.
// A file set aside goes back only as a regular file of one name, no
// database, whose owner may make names in the folder anyway (he could have
// put it at the name himself). The user is told which file is where; empty
// when there was nothing to settle.
QString riprendiNome(const CartellaTenuta& finale, const QString& nome) {
    if (!finale.Raggiunta() || finale.Ultimo() == "." || finale.Ultimo() == "..") return {};
    const QList<QByteArray> daParte = messiDaParte(finale);
    if (daParte.isEmpty()) return {};
    struct stat alNome {};
    const bool occupato = finale.Stat(alNome) == 0;
    struct stat cartella {};
    const CartellaTenuta qui = finale.Accanto(".");
    if (!qui.Raggiunta() || qui.Stat(cartella) != 0) return {};
    QStringList tolti;
    QByteArray rimesso;
    if (!occupato) {
        // The newest set aside: the last earlier file this name had.
        struct stat scelto {};
        for (const QByteArray& voce : daParte) {
            const CartellaTenuta via = finale.Accanto(voce);
            struct stat st {};
            if (via.Stat(st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
                !PermessoDi(st.st_uid, cartella, 3, ConListaAccessi(qui.Descrittore())))
                continue;
            if (DatabaseInUso(st.st_dev, st.st_ino) || databaseConosciuto(st)) continue;
            Fd letto(via.Riapri(st, O_RDONLY));
            if (letto.get() >= 0 && intestazioneDatabase(letto.get())) continue;
            if (rimesso.isEmpty() || st.st_ctim.tv_sec > scelto.st_ctim.tv_sec ||
                (st.st_ctim.tv_sec == scelto.st_ctim.tv_sec && st.st_ctim.tv_nsec > scelto.st_ctim.tv_nsec)) {
                rimesso = voce;
                scelto = st;
            }
        }
        if (!rimesso.isEmpty() &&
            RinominaSenzaSostituire(StrategiaDi(qui), qui.Descrittore(), rimesso, qui.Descrittore(), finale.Ultimo()) != 0)
            rimesso.clear();
    }
    // What stays aside once the name holds a file: earlier files done with.
    struct stat ora {};
    if (occupato || (!rimesso.isEmpty() && finale.Stat(ora) == 0))
        for (const QByteArray& voce : daParte) {
            if (voce == rimesso) continue;
            const CartellaTenuta via = finale.Accanto(voce);
            struct stat st {};
            if (via.Stat(st) == 0 && S_ISREG(st.st_mode) && via.Rimuovi() == 0) tolti << QFile::decodeName(voce);
        }
    const QString cartellaMostrata = QFile::decodeName(finale.CartellaMostrata());
    QString avviso;
    if (!rimesso.isEmpty())
        avviso = QStringLiteral("Il file \"%1\" mancava: una scrittura interrotta (la cartella non più raggiungibile, o "
                                "il programma chiuso a metà) lo aveva lasciato nella cartella \"%2\" con il nome "
                                "nascosto \"%3\". È stato rimesso al suo nome, com'era prima di quella scrittura.")
                     .arg(nome, cartellaMostrata, QFile::decodeName(rimesso));
    else if (!occupato)
        avviso = QStringLiteral("Il file \"%1\" manca: una scrittura interrotta ha lasciato nella cartella \"%2\" il "
                                "file \"%3\", che il programma non rimette al suo nome perché non è un file che vi "
                                "potesse stare (un database, un file di più nomi, o di un utente che non può scrivere "
                                "nella cartella). Controllarlo e, se è il file giusto, ridargli il nome a mano.")
                     .arg(nome, cartellaMostrata, QFile::decodeName(daParte.join(", ")));
    if (!tolti.isEmpty())
        avviso += (avviso.isEmpty() ? QString() : QStringLiteral(" "))
                + QStringLiteral("Nella cartella \"%1\" sono stati tolti i file nascosti %2, copie precedenti di \"%3\" "
                                 "lasciate da una scrittura interrotta: al nome \"%3\" c'è il file più recente.")
                      .arg(cartellaMostrata, tolti.join(", "), nome);
    if (!avviso.isEmpty()) avvisaRipresa(avviso);
    return avviso;
}

}  // namespace

namespace {

// The files this process made with no name (O_TMPFILE) and has not named
// yet, by device and inode: a file whose name another user removed has no
// name either, and is not one to link anywhere.
std::mutex muSenzaNome;
std::set<std::pair<dev_t, ino_t>>& fattiSenzaNome() {
    static auto* s = new std::set<std::pair<dev_t, ino_t>>;
    return *s;
}

void annotaSenzaNome(int fd, bool fatto) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || (!fatto && st.st_nlink != 0)) return;
    const std::lock_guard l(muSenzaNome);
    if (fatto) fattiSenzaNome().insert({st.st_dev, st.st_ino});
    else fattiSenzaNome().erase({st.st_dev, st.st_ino});
}

// Closes a descriptor of the door's; a file made with no name and never
// named is gone with it.
void chiudi(int fd) {
    annotaSenzaNome(fd, false);
    ::close(fd);
}

}  // namespace

AccessoFile::~AccessoFile() {
    if (fd_ >= 0) chiudi(fd_);
}

AccessoFile::AccessoFile(AccessoFile&& altro) noexcept : fd_(altro.fd_), errore_(altro.errore_) { altro.fd_ = -1; }

AccessoFile& AccessoFile::operator=(AccessoFile&& altro) noexcept {
    if (this != &altro) {
        if (fd_ >= 0) chiudi(fd_);
        fd_ = altro.fd_;
        errore_ = altro.errore_;
        altro.fd_ = -1;
    }
    return *this;
}

int AccessoFile::Cedi() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

bool AccessoFile::Affida(QFile& file, QIODevice::OpenMode modo) {
    // A QFile that fails to open on a descriptor does not close it.
    if (fd_ < 0 || !file.open(fd_, modo, QFileDevice::AutoCloseHandle)) return false;
    fd_ = -1;
    return true;
}

namespace {

bool nuovo(ModoScrittura modo) { return modo == ModoScrittura::Nuovo || modo == ModoScrittura::NuovoInvisibile; }

// A file this process made with no name (O_TMPFILE) that has none yet.
bool senzaNome(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 0) return false;
    const std::lock_guard l(muSenzaNome);
    return fattiSenzaNome().count({st.st_dev, st.st_ino}) != 0;
}

// The file open on `fd`, made with no name, given the name `a` once it is
// whole on the disk: one link, which replaces nothing (EEXIST). 0, or errno.
int daiNome(int fd, const CartellaTenuta& a, const QString& nome) {
    if (::fsync(fd) != 0) return errno;
    PassoProva("prima-del-collegamento", nome);
    const QByteArray proprio = "/proc/self/fd/" + QByteArray::number(fd);
    if (::linkat(AT_FDCWD, proprio.constData(), a.Descrittore(), a.Ultimo().constData(), AT_SYMLINK_FOLLOW) != 0)
        return errno;
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        const std::lock_guard l(muSenzaNome);
        fattiSenzaNome().erase({st.st_dev, st.st_ino});
    }
    return 0;
}

}  // namespace

AccessoFile AccessoFile::Scrittura(const CartellaTenuta& posto, ModoScrittura modo, const QString& origine,
                                   mode_t permessi) {
    if (!posto.Raggiunta()) return AccessoFile(-1, posto.Errore() ? posto.Errore() : EBADF);
    return scrivi(posto, posto.Mostrato(), modo, origine, permessi);
}

AccessoFile AccessoFile::scrivi(const CartellaTenuta& p, const QString& nome, ModoScrittura modo, const QString& origine,
                                mode_t permessi) {
    const int aggiunta = modo == ModoScrittura::Aggiungi ? O_APPEND : 0;
    // Each round judges what stands at the name in the same held folder.
    for (int giro = 0; giro < 3; ++giro) {
        Fd esistente(::openat(p.Descrittore(), p.Ultimo().constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (esistente.get() >= 0) {
            if (nuovo(modo)) return AccessoFile(-1, EEXIST);
            struct stat st {};
            // Never through a final link.
            if (const int e = verificaOggetto(esistente.get(), nome, origine, st)) return AccessoFile(-1, e);
            verificaNomeCompagno(p, nome, origine);
            // A file of several names may be a database's journal under
            // another (one whose header is still blank): writing it would
            // change the file under every name.
            if (st.st_nlink > 1) rifiutaPiuNomi(nome, origine);
            // The very file judged above, opened for writing (and reading,
            // where allowed, to see a database's header); never blocking.
            Fd fd = riapri(p, st, O_RDWR | aggiunta);
            const bool leggibile = fd.get() >= 0;
            if (!leggibile && errno == EACCES) fd = riapri(p, st, O_WRONLY | aggiunta);
            // Another file took the name since it was judged: judged again.
            if (fd.get() < 0 && errno == ESTALE) continue;
            if (fd.get() < 0) return AccessoFile(-1, errno);
            verificaContenuto(fd, st, leggibile, nome, origine);
            bloccante(fd.get());
            if (modo == ModoScrittura::Sostituisci && ::ftruncate(fd.get(), 0) != 0) return AccessoFile(-1, errno);
            return AccessoFile(fd.cedi(), 0);
        }
        if (errno != ENOENT) return AccessoFile(-1, errno == ELOOP ? EEXIST : errno);
        // Nothing at the name: a name that would be refused is not made.
        verificaNomeCompagno(p, nome, origine);
        PassoProva("prima-della-creazione", nome);
        if (modo == ModoScrittura::NuovoInvisibile && StrategiaDi(p).anonimi) {
            Fd fd(::openat(p.Descrittore(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, permessi));
            if (fd.get() >= 0) {
                annotaSenzaNome(fd.get(), true);
                PassoProva("creato", nome);
                return AccessoFile(fd.cedi(), 0);
            }
            return AccessoFile(-1, errno);
        }
        Fd fd(::openat(p.Descrittore(), p.Ultimo().constData(),
                       O_CREAT | O_EXCL | O_RDWR | aggiunta | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, permessi));
        if (fd.get() < 0) {
            // Something took the name meanwhile: judged as found, unless it
            // had to be new.
            if (errno == EEXIST && !nuovo(modo)) continue;
            return AccessoFile(-1, errno);
        }
        PassoProva("creato", nome);
        // A database's file put beside it meanwhile makes the new name a
        // companion's: what this call made goes again.
        try {
            verificaNomeCompagno(p, nome, origine);
        } catch (const ErroreRun&) {
            struct stat mio {};
            struct stat ora {};
            if (::fstat(fd.get(), &mio) == 0 &&
                ::fstatat(p.Descrittore(), p.Ultimo().constData(), &ora, AT_SYMLINK_NOFOLLOW) == 0 &&
                stessoFile(mio, ora) && ora.st_size == 0)
                ::unlinkat(p.Descrittore(), p.Ultimo().constData(), 0);
            throw;
        }
        return AccessoFile(fd.cedi(), 0);
    }
    return AccessoFile(-1, EEXIST);
}

AccessoFile AccessoFile::Lettura(const QString& nome, const QString& origine) {
    CartellaTenuta p = Raggiungi(nome, origine, Collegamenti::AncheLUltimo, UsoCammino::Lettura);
    if (p.Errore()) return AccessoFile(-1, p.Errore());
    return leggi(p, nome, origine);
}

AccessoFile AccessoFile::Lettura(const CartellaTenuta& posto, const QString& origine) {
    if (!posto.Raggiunta()) return AccessoFile(-1, posto.Errore() ? posto.Errore() : EBADF);
    return leggi(posto, posto.Mostrato(), origine);
}

AccessoFile AccessoFile::leggi(const CartellaTenuta& p, const QString& nome, const QString& origine) {
    // Each round judges what stands at the name now: a save that put its
    // file there between the judgement and the opening (another process's,
    // at any moment) is read as the file it put, never taken for a failure.
    int errore = ESTALE;
    for (int giro = 0; giro < 3 && errore == ESTALE; ++giro) {
        Fd percorso(p.Apri(O_PATH));
        // A name a cut write left empty gets its earlier file back first.
        if (percorso.get() < 0 && errno == ENOENT && !riprendiNome(p, nome).isEmpty()) percorso = Fd(p.Apri(O_PATH));
        if (percorso.get() < 0) return AccessoFile(-1, errno);
        struct stat st {};
        if (const int e = verificaOggetto(percorso.get(), nome, origine, st)) {
            if (e == EISDIR) rifiutaNonFile(nome, origine);
            return AccessoFile(-1, e);
        }
        PassoProva("lettura-giudicata", nome);
        Fd fd = riapri(p, st, O_RDONLY);
        if (fd.get() >= 0) {
            bloccante(fd.get());
            return AccessoFile(fd.cedi(), 0);
        }
        errore = errno;
    }
    return AccessoFile(-1, errore);
}

void VerificaCollegamenti(const QString& nome, const QString& origine) { Raggiungi(nome, origine, Collegamenti::AncheLUltimo); }

namespace {

[[noreturn]] void rifiutaCartella(const QString& nome, const QString& origine) {
    throw ErroreRun(kErroreFileRifiutato,
                    QStringLiteral("\"%1\" è una cartella: non può prendere il posto di un file scritto dal "
                                   "programma, e nulla è stato rinominato. Indicare il nome di un file")
                        .arg(nome),
                    origine);
}

// Another user's link at an output name, at `p`: named with its owner and
// where it leads, and left as it is.
[[noreturn]] void rifiutaCollegamentoAltrui(const CartellaTenuta& p, const QString& nome, uid_t proprietario,
                                            const QString& origine) {
    QByteArray bersaglio(4096, '\0');
    const ssize_t n = ::readlinkat(p.Descrittore(), p.Ultimo().constData(), bersaglio.data(), bersaglio.size());
    bersaglio.resize(n > 0 ? n : 0);
    QString dove = QFile::decodeName(bersaglio);
    if (!dove.isEmpty() && !dove.startsWith(QLatin1Char('/')))
        dove = QDir::cleanPath(QFileInfo(nome).absolutePath() + QLatin1Char('/') + dove);
    throw ErroreRun(kErroreFileRifiutato,
                    QStringLiteral("\"%1\" è un collegamento creato dall'utente %2, che conduce a \"%3\": il "
                                   "programma non scrive attraverso il collegamento di un altro utente e non lo "
                                   "sostituisce, e nessun file è stato scritto. Indicare il percorso vero del file")
                        .arg(nome, NomeUtenteSistema(proprietario), dove),
                    origine);
}

// VerificaDestinazione on a name already reached.
void verificaDestinazione(const CartellaTenuta& p, const QString& nome, const QString& origine) {
    Fd esistente(::openat(p.Descrittore(), p.Ultimo().constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    // A link is only a name, which a rename replaces.
    if (esistente.get() >= 0 && ::fstat(esistente.get(), &st) == 0 && !S_ISLNK(st.st_mode))
        verificaOggetto(esistente.get(), nome, origine, st);
    verificaNomeCompagno(p, nome, origine);
    if (esistente.get() < 0 || S_ISLNK(st.st_mode)) return;
    // A folder is no earlier output: where the file system can exchange two
    // names it would take the folder's place, and the folder the written one's.
    if (S_ISDIR(st.st_mode)) rifiutaCartella(nome, origine);
    Fd fd = riapri(p, st, O_RDONLY);
    // Unreadable, or another file there since: judged by what is known of it.
    verificaContenuto(fd, st, fd.get() >= 0, nome, origine);
}

}  // namespace

void VerificaDestinazione(const CartellaTenuta& p, const QString& origine, bool ancheDoveConduce) {
    if (p.Errore()) return;
    const QString nome = p.Mostrato();
    verificaDestinazione(p, nome, origine);
    struct stat st {};
    if (!ancheDoveConduce || ::fstatat(p.Descrittore(), p.Ultimo().constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(st.st_mode))
        return;
    if (st.st_uid != UtenteFile() && st.st_uid != 0) rifiutaCollegamentoAltrui(p, nome, st.st_uid, origine);
    CartellaTenuta meta;
    try {
        // Only to judge where the link leads: what is written never goes
        // through it (a rename replaces the link).
        meta = Raggiungi(p.Mostrato(), origine, Collegamenti::AncheLUltimo);
    } catch (const ErroreRun&) {
        return;  // judged where it is opened or renamed to
    }
    if (meta.Errore()) return;
    try {
        verificaDestinazione(meta, meta.Mostrato(), origine);
    } catch (const ErroreRun& e) {
        throw ErroreRun(kErroreFileRifiutato,
                        QStringLiteral("\"%1\" è un collegamento a un file che non può essere sostituito. ").arg(nome) +
                            e.descrizione(),
                        origine);
    }
}

int CreaCartelle(const QString& cartella, const QString& origine, mode_t permessi) {
    const QByteArray tutto = QFile::encodeName(cartella);
    // Each folder of the path in turn, from the top, through the link rule.
    for (int i = 1; i <= tutto.size(); ++i) {
        if (i < tutto.size() && tutto.at(i) != '/') continue;
        const QString parziale = QFile::decodeName(tutto.left(i));
        const CartellaTenuta p = Raggiungi(parziale, origine, Collegamenti::AncheLUltimo);
        if (p.Errore()) return p.Errore();
        if (p.Ultimo() == "." || p.Ultimo() == "..") continue;
        if (::mkdirat(p.Descrittore(), p.Ultimo().constData(), permessi) != 0 && errno != EEXIST) return errno;
    }
    const CartellaTenuta p = Raggiungi(cartella, origine, Collegamenti::AncheLUltimo);
    if (p.Errore()) return p.Errore();
    struct stat st {};
    if (::fstatat(p.Descrittore(), p.Ultimo().constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

namespace {

// The name still designates the file open on `fd` by device and inode,
// reached without following a final link (AlSuoNome adds the identity rule
// of a file system that numbers names). ESTALE when another file stands there.
bool alNomePerInode(const CartellaTenuta& p, int fd, struct stat* suo = nullptr) {
    struct stat mio {};
    struct stat ora {};
    if (::fstat(fd, &mio) != 0) return false;
    if (suo) *suo = mio;
    if (::fstatat(p.Descrittore(), p.Ultimo().constData(), &ora, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!stessoFile(mio, ora)) {
        errno = ESTALE;
        return false;
    }
    return true;
}

[[noreturn]] void rifiutaNonScritto(const QString& provvisorio, const QString& finale, const QString& origine) {
    throw ErroreRun(kErroreFileRifiutato,
                    QStringLiteral("Al nome \"%1\" non c'è più il file scritto dal programma (ora c'è un collegamento, "
                                   "un database o un altro file): non riceve il nome \"%2\", e il file non è stato "
                                   "scritto. Ripetere l'elaborazione.")
                        .arg(provvisorio, finale),
                    origine);
}

}  // namespace

namespace {
bool stessoFileSenzaInode(const StrategiaCartella& s, const CartellaTenuta& p, const struct stat& mio, const struct stat& ora, int fd);
bool alNomeSenzaInode(const StrategiaCartella& s, const CartellaTenuta& p, int fd);
}  // namespace

namespace {
// Whether a mark can be written, and taken off again, through `fd` (open
// for reading and writing).
bool scrivibile(int fd) {
    const int flag = ::fcntl(fd, F_GETFL);
    return flag >= 0 && !(flag & O_PATH) && (flag & O_ACCMODE) == O_RDWR;
}

// Whether the file at `p`, of the same size, is the file open on `fd`, asked
// of the file itself: its first bytes (up to 16) are overwritten through `fd`
// with random ones, each unlike the byte it replaces, looked for through the
// name, and put back. Nobody else knows them, and an exact copy of the file,
// time of writing and all, keeps the old bytes, so it is never taken for
// it. The bytes are read within the size both names show (a share's client
// reads nothing past the size it keeps for a name, which may be old), what
// this machine's kernel kept of the file at the name dropped first. An
// empty file has no byte to mark, and is not found.
bool alNomePerSegno(const CartellaTenuta& p, int fd) {
    struct stat mio {};
    if (::fstat(fd, &mio) != 0 || !S_ISREG(mio.st_mode) || mio.st_size == 0) return false;
    Fd letto(p.Apri(O_RDONLY | O_NONBLOCK));
    struct stat suo {};
    if (letto.get() < 0 || ::fstat(letto.get(), &suo) != 0 || !S_ISREG(suo.st_mode)) return false;
    unsigned char prima[16];
    const ssize_t n = ::pread(fd, prima, size_t(std::min<off_t>(mio.st_size, sizeof prima)), 0);
    if (n <= 0) return false;
    unsigned char segno[sizeof prima];
    for (ssize_t i = 0; i < n; ++i)
        segno[i] = static_cast<unsigned char>(prima[i] ^ (1 + QRandomGenerator::system()->bounded(255)));
    if (::pwrite(fd, segno, size_t(n), 0) != n) {
        ::pwrite(fd, prima, size_t(n), 0);
        return false;
    }
    ::posix_fadvise(letto.get(), 0, 0, POSIX_FADV_DONTNEED);
    unsigned char visto[sizeof prima];
    const bool trovato = ::pread(letto.get(), visto, size_t(n), 0) == n && std::memcmp(visto, segno, size_t(n)) == 0;
    // The file goes back to what it was, whatever was found, its time of
    // writing too: the share would show the time of the mark, and a file
    // later told by its time (a damage mark, a descriptor that cannot be
    // marked) would no longer be taken for itself. Only its owner may set
    // the time; for anyone else the share keeps the mark's.
    const bool rimesso = ::pwrite(fd, prima, size_t(n), 0) == n;
    const struct timespec tempi[2] = {mio.st_atim, mio.st_mtim};
    ::futimens(fd, tempi);
    return rimesso && trovato;
}

// A file system that numbers names: the file open on `fd` may be at `p`
// under another number (stessoFileSenzaInode). An empty file has nothing to
// tell it from another empty one (a lock file made again): it is not taken
// for its name's.
bool alNomeSenzaInode(const StrategiaCartella& s, const CartellaTenuta& p, int fd) {
    struct stat mio {};
    struct stat ora {};
    return ::fstat(fd, &mio) == 0 && mio.st_size > 0 && p.Stat(ora) == 0 && stessoFileSenzaInode(s, p, mio, ora, fd);
}
}  // namespace

bool AlSuoNome(const CartellaTenuta& p, int fd) {
    if (p.Errore() || !p.Raggiunta()) {
        errno = p.Errore() ? p.Errore() : EBADF;
        return false;
    }
    if (alNomePerInode(p, fd)) return true;
    if (errno != ESTALE) return false;
    if (alNomeSenzaInode(StrategiaDi(p), p, fd)) return true;
    errno = ESTALE;
    return false;
}

bool RimuoviSeStesso(const CartellaTenuta& p, int fd, bool soloSeVuoto) {
    if (p.Errore() || !p.Raggiunta()) {
        errno = p.Errore() ? p.Errore() : EBADF;
        return false;
    }
    const StrategiaCartella s = StrategiaDi(p);
    struct stat suo {};
    if (!alNomePerInode(p, fd, &suo) && !(errno == ESTALE && alNomeSenzaInode(s, p, fd))) {
        if (errno == 0) errno = ESTALE;
        return false;
    }
    if (soloSeVuoto && suo.st_size != 0) {
        errno = ENOTEMPTY;
        return false;
    }
    // Taken off by TogliSeE: a file put at the name between the check and
    // the removal is what went aside, and goes back to the name untouched.
    // Aside is a random name nobody can guess: where the folder's way of
    // writing has no rename that refuses a taken name, a plain rename moves
    // whatever stands at the name in one step (a hard link would leave the
    // old name to be removed after a look, and a file put there in between
    // would go in its place).
    PassoProva("prima-della-rimozione", p.Mostrato());
    // Judged by what was seen of the file before the move (a descriptor
    // opened only to name the file, O_PATH, loses it on FUSE once the name
    // is gone), and, where the file system numbers names, by the writer's
    // mark; a descriptor that carries no mark there goes by the number alone.
    bool stesso = false;
    const auto giudizio = [&](int, const QByteArray& aParte) {
        const CartellaTenuta andatoVia = p.Accanto(aParte);
        struct stat andato {};
        stesso = andatoVia.Stat(andato) == 0 &&
                 (stessoFile(suo, andato) || (!s.identitaPerInode && scrivibile(fd) &&
                                              andato.st_size == suo.st_size && alNomePerSegno(andatoVia, fd)));
        return stesso && (!soloSeVuoto || andato.st_size == 0);
    };
    Tolto t = TogliSeE(p.Descrittore(), p.Ultimo(),
                       {.cartella = p.Descrittore(),
                        .nome = [&] { return nomeDaParte(p.Ultimo()); },
                        .senzaSostituire = true,
                        .strategia = s,
                        .rimuovi = {}},
                       giudizio);
    if (t.spostato && !t.suo) t.errore = stesso ? ENOTEMPTY : ESTALE;
    errno = t.errore;
    return t.tolto;
}

namespace {

using Via = ViaNome;

int nominaSenzaSostituire(const StrategiaCartella& s, const CartellaTenuta& da, const CartellaTenuta& a, bool collegando, Via& via) {
    PassoProva("prima-del-nuovo-nome", QFile::decodeName(a.Ultimo()));
    return NominaSenzaSostituire(s, da.Descrittore(), da.Ultimo().constData(), a.Descrittore(), a.Ultimo().constData(),
                                 collegando, via,
                                 [&] { PassoProva("prima-della-rinomina-semplice", QFile::decodeName(a.Ultimo())); });
}

// The bytes of the file `visto` at `p` are those of the file open on `fd`.
// A descriptor that cannot be read (opened only to name its file) leaves the
// judgement to the caller's attributes.
bool stessiByte(const CartellaTenuta& p, const struct stat& visto, int fd) {
    const Fd letto = riapri(p, visto, O_RDONLY);
    if (letto.get() < 0) return errno == EACCES;
    char mio[65536];
    char suo[sizeof mio];
    for (off_t pos = 0;;) {
        const ssize_t n = ::pread(fd, mio, sizeof mio, pos);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno == EBADF;
        ssize_t m = 0;
        while (m < n) {
            const ssize_t r = ::pread(letto.get(), suo + m, size_t(n - m), pos + m);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
            m += r;
        }
        if (n == 0) return ::pread(letto.get(), suo, 1, pos) == 0;
        if (std::memcmp(mio, suo, size_t(n)) != 0) return false;
        pos += n;
    }
}

// Whether the file `ora` at `p` is the file open on `fd` (`mio`) on a file
// system that numbers names instead of files (StrategiaCartella: sshfs shows
// the two names of one file as two inodes of one link each). There a name whose
// inode differs is asked for a mark only the writer knows (alNomePerSegno)
// where `fd` is open for writing; otherwise it is judged by its file's size,
// time of writing, owner and mode, and by its bytes where `fd` can be read:
// weaker than an inode (an exact copy would pass), never a refusal of the
// file just written. Any other file system tells by device and inode alone.
bool stessoFileSenzaInode(const StrategiaCartella& s, const CartellaTenuta& p, const struct stat& mio, const struct stat& ora, int fd) {
    if (s.identitaPerInode) return false;
    // One link each (the open file none, once its own name was removed).
    if (!S_ISREG(ora.st_mode) || ora.st_dev != mio.st_dev || ora.st_nlink != 1 || mio.st_nlink > 1) return false;
    if (scrivibile(fd) && mio.st_size > 0) return ora.st_size == mio.st_size && alNomePerSegno(p, fd);
    if (ora.st_size != mio.st_size || ora.st_uid != mio.st_uid || ora.st_mode != mio.st_mode ||
        ora.st_mtim.tv_sec != mio.st_mtim.tv_sec || ora.st_mtim.tv_nsec != mio.st_mtim.tv_nsec)
        return false;
    return stessiByte(p, ora, fd);
}

// Whether `a`, just given by a hard link of the name `da`, holds the file
// open on `fd`: by device and inode, or, on a file system that numbers
// names, as stessoFileSenzaInode says while `da` is still the file of `fd`
// (a file put at `da` meanwhile would show one inode under both names).
bool collegatoAlSuoNome(const StrategiaCartella& s, const CartellaTenuta& a, const CartellaTenuta& da, int fd) {
    struct stat mio {};
    struct stat ora {};
    struct stat provvisorio {};
    if (::fstat(fd, &mio) != 0 || ::fstatat(a.Descrittore(), a.Ultimo().constData(), &ora, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (stessoFile(mio, ora)) return true;
    return ::fstatat(da.Descrittore(), da.Ultimo().constData(), &provvisorio, AT_SYMLINK_NOFOLLOW) == 0 &&
           stessoFile(provvisorio, mio) && stessoFileSenzaInode(s, a, mio, ora, fd);
}

// The file open on `fd`, at `da`, given the name `a` without replacing what
// stands there. 0; errno; ESTALE when `a` does not then hold the file of
// `fd` (another was put at `da` meanwhile): the name given is taken back,
// and every file stays where it was.
int spostaIlFile(const StrategiaCartella& s, const CartellaTenuta& da, const CartellaTenuta& a, int fd) {
    Via via;
    const int e = nominaSenzaSostituire(s, da, a, true, via);
    // NFS may answer a link sent again after a lost reply with EEXIST: the
    // name is then the file's own.
    if (e != 0 && !(e == EEXIST && via == Via::Collegamento && collegatoAlSuoNome(s, a, da, fd))) return e;
    if (via == Via::Collegamento) {
        struct stat fatto {};
        const bool visto = ::fstatat(a.Descrittore(), a.Ultimo().constData(), &fatto, AT_SYMLINK_NOFOLLOW) == 0;
        if (!collegatoAlSuoNome(s, a, da, fd)) {
            // The name the link made goes, while it is still the one made.
            PassoProva("collegato-un-altro-file", QFile::decodeName(a.Ultimo()));
            struct stat ora {};
            if (visto && ::fstatat(a.Descrittore(), a.Ultimo().constData(), &ora, AT_SYMLINK_NOFOLLOW) == 0 &&
                stessoFile(ora, fatto))
                ::unlinkat(a.Descrittore(), a.Ultimo().constData(), 0);
            return ESTALE;
        }
        PassoProva("collegato-al-nuovo-nome", QFile::decodeName(a.Ultimo()));
        // The old name goes while it is still the file's.
        if (alNomePerInode(da, fd)) ::unlinkat(da.Descrittore(), da.Ultimo().constData(), 0);
        return 0;
    }
    if (!alNomePerInode(a, fd)) {
        // Another file was put at `da` meanwhile and got the name: it goes back.
        nominaSenzaSostituire(s, a, da, false, via);
        return ESTALE;
    }
    return 0;
}

// What was put at the final name while the file was written, and came out
// of it at `dove` to be judged, may not be replaced.
[[noreturn]] void rifiutaMessoAlFinale(const CartellaTenuta& dove, const QString& finale, const QString& origine) {
    struct stat st {};
    if (::fstatat(dove.Descrittore(), dove.Ultimo().constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        rifiutaCartella(finale, origine);
    throw ErroreRun(kErroreFileRifiutato,
                    QStringLiteral("Al nome \"%1\" è stato messo un database mentre il file veniva scritto: il "
                                   "database resta al suo nome, e il file non è stato scritto. Scegliere un altro "
                                   "nome.")
                        .arg(finale),
                    origine);
}

// The earlier file of `finale`, set aside at `parte`, could not be put back
// after the written file failed to take its place (`errore`).
[[noreturn]] void rifiutaRimastoDaParte(const CartellaTenuta& parte, const QString& finale, int errore,
                                        const QString& origine) {
    const QString nascosto = parte.Mostrato();
    throw ErroreRun(kErroreFileRifiutato,
                    QStringLiteral("Il file \"%1\" non è stato scritto: %2. Il file che aveva prima quel nome era "
                                   "stato messo da parte per essere sostituito e non è stato possibile rimetterlo al "
                                   "suo nome: ora è il file nascosto \"%3\". Il programma lo rimette al suo nome alla "
                                   "prossima lettura o scrittura di \"%1\" (o all'elaborazione successiva che "
                                   "scrive in quella cartella), quando la cartella è di nuovo raggiungibile; "
                                   "altrimenti ridargli il nome a mano.")
                        .arg(finale, MotivoUscita(errore), nascosto),
                    origine);
}

// PonInFinale where the file system cannot exchange two names: what stands
// at the final name goes aside, whole, to a name nobody can guess in its
// folder, is judged there, and then goes; it comes back when it may not be
// replaced or the written file cannot take its place.
int ponAlPostoDi(const StrategiaCartella& s, const CartellaTenuta& da, const CartellaTenuta& a, int fd, const QString& provvisorio, const QString& finale,
                 const QString& origine) {
    const CartellaTenuta parte = a.Accanto(nomeDaParte(a.Ultimo()));
    if (!parte.Raggiunta()) return parte.Errore();
    PassoProva("prima-di-mettere-da-parte", finale);
    Via via;
    // A rename, never a link: whatever stands at the final name goes aside in
    // one step, and nothing put there since is removed in its place.
    if (const int e = nominaSenzaSostituire(s, a, parte, false, via)) {
        if (e != ENOENT) return e;
        // Gone meanwhile: the name is free.
        const int libero = spostaIlFile(s, da, a, fd);
        if (libero == ESTALE) rifiutaNonScritto(provvisorio, finale, origine);
        return libero;
    }
    struct stat uscito {};
    const bool visto = ::fstatat(parte.Descrittore(), parte.Ultimo().constData(), &uscito, AT_SYMLINK_NOFOLLOW) == 0;
    const auto togli = [&] {
        struct stat ora {};
        if (visto && ::fstatat(parte.Descrittore(), parte.Ultimo().constData(), &ora, AT_SYMLINK_NOFOLLOW) == 0 &&
            stessoFile(ora, uscito))
            ::unlinkat(parte.Descrittore(), parte.Ultimo().constData(), 0);
    };
    // Back to its name; where another file took it meanwhile, the earlier
    // one, which was to be replaced, goes. Whether it was seen back at its
    // name (or gone for the other file).
    const auto rimetti = [&] {
        Via indietro;
        const int e = nominaSenzaSostituire(s, parte, a, false, indietro);
        if (e == EEXIST) togli();
        struct stat ora {};
        return e == 0 || (e == EEXIST && ::fstatat(parte.Descrittore(), parte.Ultimo().constData(), &ora,
                                                   AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT);
    };
    PassoProva("precedente-da-parte", finale);
    try {
        verificaDestinazione(parte, finale, origine);
    } catch (const ErroreRun&) {
        rimetti();
        rifiutaMessoAlFinale(a, finale, origine);
    }
    const int e = spostaIlFile(s, da, a, fd);
    if (e == 0) {
        PassoProva("nuovo-al-nome", finale);
        togli();
        return 0;
    }
    // The share gone meanwhile leaves the earlier file aside until its name
    // is next reached (RiprendiNome): the user hears where it is.
    if (!rimetti()) rifiutaRimastoDaParte(parte, finale, e, origine);
    if (e == ESTALE) rifiutaNonScritto(provvisorio, finale, origine);
    return e;
}

}  // namespace

namespace {
int scambiaColPrecedente(const StrategiaCartella& s, const CartellaTenuta& da, const CartellaTenuta& a, int fd, const struct stat& prima,
                         const QString& provvisorio, const QString& finale, const QString& origine);
}  // namespace

int PonInFinale(int fd, const CartellaTenuta& da, const CartellaTenuta& a, const QString& origine) {
    if (!da.Raggiunta()) return da.Errore() ? da.Errore() : EBADF;
    if (!a.Raggiunta()) return a.Errore() ? a.Errore() : EBADF;
    const QString provvisorio = da.Mostrato(), finale = a.Mostrato();
    riprendiNome(a, finale);
    const StrategiaCartella s = StrategiaDi(a);
    if (senzaNome(fd)) {
        verificaDestinazione(a, finale, origine);
        // Nothing at the final name: the whole file appears there at once.
        if (const int e = daiNome(fd, a, finale); e != EEXIST) return e;
        // An earlier file there: the whole file takes the provisional name,
        // and the earlier one's place by the steps below.
        if (const int e = daiNome(fd, da, provvisorio)) return e;
    }
    struct stat suo {};
    if (!alNomePerInode(da, fd, &suo)) {
        if (errno == ENOENT) return ENOENT;
        rifiutaNonScritto(provvisorio, finale, origine);
    }
    // A second name of the file written would keep it reachable by others.
    if (suo.st_nlink != 1) rifiutaNonScritto(provvisorio, finale, origine);
    verificaDestinazione(a, finale, origine);
    PassoProva("prima-del-nome-finale", finale);
    struct stat prima {};
    const bool occupato = ::fstatat(a.Descrittore(), a.Ultimo().constData(), &prima, AT_SYMLINK_NOFOLLOW) == 0;
    if (!occupato) {
        // Nothing there: nothing may be replaced, whatever comes meanwhile.
        const int e = spostaIlFile(s, da, a, fd);
        // Another file was put at the provisional name meanwhile: nothing
        // counts as written.
        if (e == ESTALE) rifiutaNonScritto(provvisorio, finale, origine);
        return e;
    }
    return scambiaColPrecedente(s, da, a, fd, prima, provvisorio, finale, origine);
}

namespace {

// PonInFinale over an earlier file `prima`: the two are exchanged, so that
// what stood at the final name is judged once it is out of the way, and put
// back if need be; where the file system cannot exchange, ponAlPostoDi.
int scambiaColPrecedente(const StrategiaCartella& s, const CartellaTenuta& da, const CartellaTenuta& a, int fd, const struct stat& prima,
                         const QString& provvisorio, const QString& finale, const QString& origine) {
    if (!s.scambio) return ponAlPostoDi(s, da, a, fd, provvisorio, finale, origine);
    if (::renameat2(da.Descrittore(), da.Ultimo().constData(), a.Descrittore(), a.Ultimo().constData(),
                    RENAME_EXCHANGE) != 0)
        return errno;
    const auto indietro = [&] {
        ::renameat2(da.Descrittore(), da.Ultimo().constData(), a.Descrittore(), a.Ultimo().constData(),
                    RENAME_EXCHANGE);
    };
    if (!alNomePerInode(a, fd)) {
        indietro();
        rifiutaNonScritto(provvisorio, finale, origine);
    }
    // What came out of the final name: a database put there meanwhile keeps it.
    try {
        verificaDestinazione(da, provvisorio, origine);
    } catch (const ErroreRun&) {
        indietro();
        rifiutaMessoAlFinale(a, finale, origine);
    }
    // The earlier file, now at the provisional name, goes: only while it is
    // the one exchanged.
    struct stat uscito {};
    if (::fstatat(da.Descrittore(), da.Ultimo().constData(), &uscito, AT_SYMLINK_NOFOLLOW) == 0 &&
        stessoFile(uscito, prima))
        ::unlinkat(da.Descrittore(), da.Ultimo().constData(), 0);
    return 0;
}

}  // namespace

QString RiprendiNome(const CartellaTenuta& posto) { return riprendiNome(posto, posto.Mostrato()); }

QStringList RiprendiCartellaDi(const CartellaTenuta& p) {
    QStringList avvisi;
    if (!p.Raggiunta()) return avvisi;
    const CartellaTenuta qui = p.Accanto(".");
    const int fd = qui.Raggiunta() ? qui.Apri(O_RDONLY | O_DIRECTORY | O_NONBLOCK) : -1;
    if (fd < 0) return avvisi;
    DIR* cartella = ::fdopendir(fd);
    if (!cartella) {
        ::close(fd);
        return avvisi;
    }
    // ".<name>.<random>.via" (nomeDaParte): the name it was set aside for. A
    // name cut at its 200th character cannot be told from a longer one, and
    // is left to the next access of the whole name.
    QList<QByteArray> nomi;
    while (const dirent* voce = ::readdir(cartella)) {
        const QByteArray v(voce->d_name);
        if (!v.startsWith('.') || !v.endsWith(".via")) continue;
        const QByteArray senza = v.mid(1, v.size() - 5);
        const qsizetype punto = senza.lastIndexOf('.');
        if (punto <= 0 || punto >= 200) continue;
        const QByteArray suo = senza.left(punto);
        if (suo != "." && suo != ".." && !suo.contains('/') && daParteDi(v, suo) && !nomi.contains(suo)) nomi << suo;
    }
    ::closedir(cartella);
    for (const QByteArray& suo : nomi) {
        const CartellaTenuta finale = p.Accanto(suo);
        const QString avviso = riprendiNome(finale, finale.Mostrato());
        if (!avviso.isEmpty()) avvisi << avviso;
    }
    return avvisi;
}

QStringList AvvisiDiRipresa() {
    const std::lock_guard l(muAvvisi);
    return std::exchange(avvisiDiRipresa(), QStringList());
}

int SpostaSeStesso(int fd, const CartellaTenuta& origine, const CartellaTenuta& destinazione) {
    if (!origine.Raggiunta()) return origine.Errore() ? origine.Errore() : EBADF;
    if (!destinazione.Raggiunta()) return destinazione.Errore() ? destinazione.Errore() : EBADF;
    if (senzaNome(fd)) return daiNome(fd, destinazione, destinazione.Mostrato());
    if (!alNomePerInode(origine, fd)) return errno;
    return spostaIlFile(StrategiaDi(destinazione), origine, destinazione, fd);
}

void ImpostaDatabaseConosciuti(std::function<QStringList()> elenco) {
    Conosciuti& c = conosciuti();
    const std::lock_guard l(c.mu);
    c.elenco = std::move(elenco);
}

namespace {
std::mutex muPasso;
std::function<void(const char*, const QString&)>& gancioPasso() {
    static auto* g = new std::function<void(const char*, const QString&)>;
    return *g;
}
}  // namespace

void ImpostaPassoProva(std::function<void(const char* passo, const QString& nome)> gancio) {
    const std::lock_guard l(muPasso);
    gancioPasso() = std::move(gancio);
}

void PassoProva(const char* passo, const QString& nome) {
    std::function<void(const char*, const QString&)> g;
    {
        const std::lock_guard l(muPasso);
        g = gancioPasso();
    }
    if (g) g(passo, nome);
}

bool LeggiDaDescrittore(int fd, QByteArray& contenuto) {
    contenuto.clear();
    char blocco[65536];
    off_t pos = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, blocco, sizeof blocco, pos);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        contenuto.append(blocco, static_cast<int>(n));
        pos += n;
    }
}

namespace {

// The handshake an InCorso made current on this thread; none outside.
thread_local StrettaSqlite* strettaCorrente = nullptr;

// Whether the folder held for the held name `base` holds at that name a
// file locked (`tenuti`); errno ESTALE when another file stands there.
bool tieneIlTenuto(int cartella, const QByteArray& base, const std::vector<std::pair<dev_t, ino_t>>& tenuti) {
    struct stat db {};
    if (::fstatat(cartella, base.mid(base.lastIndexOf('/') + 1).constData(), &db, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (std::any_of(tenuti.begin(), tenuti.end(),
                    [&](const std::pair<dev_t, ino_t>& t) { return db.st_dev == t.first && db.st_ino == t.second; }))
        return true;
    errno = ESTALE;
    return false;
}

// The file of a database held at `percorso` (UsoDb), or the one a companion's
// name beside it belongs to: its folder, opened now, must hold that very
// file, so that a folder of the path swapped for a link since the lock was
// taken leads nowhere. -1 with errno ESTALE when it does not.
int cartellaDelTenuto(const QByteArray& base, const std::vector<std::pair<dev_t, ino_t>>& tenuti) {
    const qsizetype barra = base.lastIndexOf('/');
    const QByteArray cartella = barra < 0 ? QByteArray(".") : barra == 0 ? QByteArray("/") : base.left(barra);
    Fd c(::open(cartella.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (c.get() < 0 || !tieneIlTenuto(c.get(), base, tenuti)) return -1;
    return c.cedi();
}

QString rifiutoSostituito(const QByteArray& percorso) {
    return QStringLiteral("al percorso \"%1\" non c'è più il file che il programma ha controllato e bloccato (il "
                          "file o una cartella del percorso è stato sostituito, forse da un collegamento): "
                          "nessun file vi è stato aperto né scritto. Riprovare; se si ripete, avvisare "
                          "l'amministratore")
        .arg(NomeMostrato(QFile::decodeName(percorso)));
}

// A log, rollback journal or shared memory `compagno` (seen as `st`) beside
// the database `base`, in the folder `cartella` (or by path with -1), that
// SQLite may not apply: one that anybody who could have written it
// (ScrittoriPossibili: its owner, its group, its access list, anyone for a
// file of two names) could not have written into the database himself; or a
// shared memory this user cannot write, or anything but a file, at its name.
// The refusal's sentence, naming the file's maker; empty when it may be used.
// `aperto`: the descriptor SQLite is given for it, judged itself: another
// terminal's SQLite may remove or replace the name meanwhile (its last
// connection removing its log), and what this one applies is that file.
QString compagnoEstraneo(int cartella, const QByteArray& base, const QByteArray& compagno, const struct stat& st,
                         bool* sparito = nullptr, int aperto = -1) {
    const int dove = cartella >= 0 ? cartella : AT_FDCWD;
    const QByteArray nomeBase = cartella >= 0 ? base.mid(base.lastIndexOf('/') + 1) : base;
    const QByteArray nomeCompagno = cartella >= 0 ? compagno.mid(compagno.lastIndexOf('/') + 1) : compagno;
    const QString maker = NomeUtenteSistema(st.st_uid);
    const auto rifiuto = [&](const QString& perche) {
        return QStringLiteral("accanto al database \"%1\" c'è il file \"%2\", messo dall'utente %3, %4: il programma non "
                              "lo applica, e il database non si apre finché resta lì. Nessuna modifica vi è stata "
                              "applicata. Farlo togliere all'utente %3 o all'amministratore")
            .arg(NomeMostrato(QFile::decodeName(base)), NomeMostrato(QFile::decodeName(compagno)), maker, perche);
    };
    if (!S_ISREG(st.st_mode)) return rifiuto(QStringLiteral("che non è un file ordinario"));
    Fd db(::openat(dove, nomeBase.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    Fd suo(aperto >= 0 ? -1 : ::openat(dove, nomeCompagno.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    const int giudicato = aperto >= 0 ? aperto : suo.get();
    const auto dirittiDb = db.get() >= 0 ? DirittiDi(db.get(), dove, nomeBase.constData()) : std::nullopt;
    const auto dirittiSuoi =
        giudicato < 0 ? std::nullopt
                      : aperto >= 0 ? DirittiDi(aperto) : DirittiDi(giudicato, dove, nomeCompagno.constData());
    // The share itself no longer has it: nothing there says who wrote it.
    if (sparito) *sparito = (!dirittiSuoi || dirittiSuoi->listaIlleggibile) && errno == ENOENT;
    if (!dirittiDb || !dirittiSuoi || dirittiSuoi->st.st_dev != st.st_dev || dirittiSuoi->st.st_ino != st.st_ino)
        return rifiuto(QStringLiteral("che il programma non ha potuto esaminare"));
    // SQLite opens a shared memory it cannot write read-only, and then
    // refuses every write: told here, with its maker. Asked of the kernel,
    // which judges this process by the groups it has.
    const bool apertoInScrittura = aperto >= 0 && (::fcntl(aperto, F_GETFL) & O_ACCMODE) == O_RDWR;
    if (compagno.endsWith("-shm") && !apertoInScrittura &&
        ::faccessat(dove, nomeCompagno.constData(), R_OK | W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
        return rifiuto(QStringLiteral("che questo utente non può scrivere"));
    const std::vector<Scrittore> scrittori = ScrittoriPossibili(*dirittiSuoi);
    if (SoloDi(scrittori, UtenteFile())) return {};
    const auto chi = ChiNonPuo(scrittori, *dirittiDb, 2);
    if (!chi) return {};
    if (chi->tipo == Scrittore::Tipo::Utente && chi->utente == st.st_uid)
        return rifiuto(QStringLiteral("che non può scrivere il database"));
    return rifiuto(QStringLiteral("che può essere stato scritto %1, che non può scrivere il database").arg(chi->NomeDa()));
}

// A companion SQLite makes beside a held database takes the database's
// group, where the folder gives it another (one without the set-group-id
// bit gives the maker's own): with the database's mode, the group that may
// write the database may then write and empty its journal. A maker outside
// that group keeps his own, and it is told in the log.
void daiGruppoDelDatabase(int fd, int dove, const QByteArray& nomeBase,
                          const std::vector<std::pair<dev_t, ino_t>>& tenuti) {
    struct stat db {}, suo {};
    if (::fstatat(dove, nomeBase.constData(), &db, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(db.st_mode) ||
        ::fstat(fd, &suo) != 0 || suo.st_gid == db.st_gid)
        return;
    if (std::none_of(tenuti.begin(), tenuti.end(), [&](const std::pair<dev_t, ino_t>& t) {
            return db.st_dev == t.first && db.st_ino == t.second;
        }))
        return;
    if (::fchown(fd, static_cast<uid_t>(-1), db.st_gid) != 0)
        qCInfo(logPorta) << "gruppo del database non dato a un suo file accanto:" << std::strerror(errno);
}

// A companion SQLite has just made (`fd`) gets the access list of its
// database `nomeBase` in `dove` (the file locked, one of `tenuti`), so that
// whoever may write the database may write the companion, and nobody else:
// the next writer then applies a log or journal a member's terminal left.
// Made as the maker's, in his group, with the list's mask as group bits, it
// would be his group's, which the database may not let write, and refused
// to everyone. The database's owner and group, which its owner and group
// entries meant, are named instead; the companion's own group gets what the
// database grants that group. SQLite then sets the mode from the
// database's, which changes the owner's, the mask's and the others' bits to
// what they already are here. A database without a list, or whose list
// cannot be read without a descriptor whose close would drop SQLite's
// locks, is left to the modes.
void daiListaDelDatabase(int fd, int dove, const QByteArray& nomeBase,
                         const std::vector<std::pair<dev_t, ino_t>>& tenuti) {
    const Fd db(::openat(dove, nomeBase.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (db.get() < 0) return;
    const std::optional<Diritti> d = DirittiDi(db.get());
    if (!d || d->listaIlleggibile || !d->listaAccessi) return;
    if (std::none_of(tenuti.begin(), tenuti.end(), [&](const std::pair<dev_t, ino_t>& t) {
            return d->st.st_dev == t.first && d->st.st_ino == t.second;
        }))
        return;
    struct stat suo {};
    if (::fstat(fd, &suo) != 0) return;
    std::map<uid_t, int> utenti(d->utenti.begin(), d->utenti.end());
    std::map<gid_t, int> gruppi;
    for (const auto& [g, bit] : d->gruppi) gruppi[g] |= bit;
    if (d->st.st_uid != suo.st_uid) utenti[d->st.st_uid] = d->proprietario;
    int gruppoSuo = 0;
    if (d->st.st_gid == suo.st_gid) {
        gruppoSuo = d->gruppoProprietario;
    } else {
        if (d->gruppoProprietario) gruppi[d->st.st_gid] |= d->gruppoProprietario;
        if (const auto g = gruppi.find(suo.st_gid); g != gruppi.end()) gruppoSuo = g->second;
    }
    acl_t lista = acl_init(8);
    bool fatta = lista != nullptr;
    const auto voce = [&](acl_tag_t tipo, const void* chi, int b) {
        acl_entry_t e = nullptr;
        acl_permset_t p = nullptr;
        fatta = fatta && acl_create_entry(&lista, &e) == 0 && acl_set_tag_type(e, tipo) == 0 &&
                (!chi || acl_set_qualifier(e, chi) == 0) && acl_get_permset(e, &p) == 0 && acl_clear_perms(p) == 0 &&
                (!(b & 4) || acl_add_perm(p, ACL_READ) == 0) && (!(b & 2) || acl_add_perm(p, ACL_WRITE) == 0) &&
                (!(b & 1) || acl_add_perm(p, ACL_EXECUTE) == 0) && acl_set_permset(e, p) == 0;
    };
    voce(ACL_USER_OBJ, nullptr, d->proprietario);
    for (const auto& [u, b] : utenti) voce(ACL_USER, &u, b);
    voce(ACL_GROUP_OBJ, nullptr, gruppoSuo);
    for (const auto& [g, b] : gruppi) voce(ACL_GROUP, &g, b);
    voce(ACL_MASK, nullptr, d->maschera);
    voce(ACL_OTHER, nullptr, d->altri);
    if (fatta && acl_set_fd(fd, lista) != 0)
        qCWarning(logPorta) << "lista di accesso del database non data a un suo file accanto:" << std::strerror(errno);
    if (lista) acl_free(lista);
}

}  // namespace

StrettaSqlite& StrettaSqlite::Corrente() {
    thread_local StrettaSqlite propria;
    return strettaCorrente ? *strettaCorrente : propria;
}

StrettaSqlite::InCorso::InCorso(StrettaSqlite& stretta) : precedente_(std::exchange(strettaCorrente, &stretta)) {}

StrettaSqlite::InCorso::~InCorso() { strettaCorrente = precedente_; }

void StrettaSqlite::Attendi(dev_t dispositivo, ino_t inode) {
    atteso_ = std::make_pair(dispositivo, inode);
    verificato_ = false;
}

int StrettaSqlite::DescrittoreDato(const char* percorso) const {
    return percorso && nomeDato_ == percorso ? fdDato_ : -1;
}

void StrettaSqlite::DimenticaDescrittoreDato() {
    nomeDato_.clear();
    fdDato_ = -1;
}

void StrettaSqlite::OsservaDescrittore() {
    osserva_ = true;
    visto_ = false;
}

bool StrettaSqlite::DescrittoreVisto(struct stat& st) const {
    if (visto_) st = statoVisto_;
    return visto_;
}

QString StrettaSqlite::TogliRifiuto() { return std::exchange(rifiuto_, QString()); }

QString CompagnoEstraneo(const QString& database) {
    const QByteArray base = QFile::encodeName(database);
    QByteArray ultimo;
    const Fd cartella(CartellaDiTenuto(base, ultimo));
    for (const char* c : {"-wal", "-journal", "-shm"}) {
        const QByteArray compagno = base + c;
        struct stat st {};
        const int visto = cartella.get() >= 0
                              ? ::fstatat(cartella.get(), (ultimo + c).constData(), &st, AT_SYMLINK_NOFOLLOW)
                              : ::fstatat(AT_FDCWD, compagno.constData(), &st, AT_SYMLINK_NOFOLLOW);
        // What is no file at such a name is told by the opening as what it is.
        if (visto != 0 || !S_ISREG(st.st_mode)) continue;
        // A share's client keeps a name for a while after another terminal's
        // SQLite removed its own log or shared memory there: the share then
        // answers that the file is gone, and SQLite will not find it either.
        // What SQLite does open is judged again at its own opening.
        bool sparito = false;
        QString perche = compagnoEstraneo(cartella.get(), base, compagno, st, &sparito);
        if (!perche.isEmpty() && !sparito) return perche;
    }
    return {};
}

int AperturaPerSqlite(const char* percorso, int flag, mode_t modo) {
    // SQLite fills a free low descriptor with this before it opens anything.
    if (std::strcmp(percorso, "/dev/null") == 0) return ::open(percorso, flag | O_CLOEXEC, modo);
    StrettaSqlite& stretta = StrettaSqlite::Corrente();
    const QByteArray nome(percorso);
    // The database the file belongs to: itself, or the one whose companion it is.
    QByteArray base = nome;
    QByteArray compagno;
    for (const char* c : {"-wal", "-journal", "-shm"})
        if (nome.endsWith(c)) {
            base = nome.chopped(static_cast<qsizetype>(std::strlen(c)));
            compagno = c;
        }
    std::vector<std::pair<dev_t, ino_t>> tenuti = FileTenutiA(base);
    if (tenuti.empty() && !compagno.isEmpty()) {
        base = nome;  // a database whose name ends as a companion's
        compagno.clear();
        tenuti = FileTenutiA(base);
    }
    // A held name is opened in the folder the opening walked to and holds,
    // never by a path looked up again; a held database and its companions
    // only while the folder holds the very file locked.
    Fd cartella;
    QByteArray ultimo = nome.mid(nome.lastIndexOf('/') + 1);
    if (ENomeTenuto(QFile::decodeName(nome))) {
        cartella = Fd(CartellaDiTenuto(nome, ultimo));
        if (cartella.get() < 0) return -1;
        // SQLite opens the folder itself to flush it.
        if (ultimo.isEmpty()) {
            if ((flag & O_ACCMODE) != O_RDONLY) {
                errno = EISDIR;
                return -1;
            }
            return ::openat(cartella.get(), ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
        }
        if (!tenuti.empty() && !tieneIlTenuto(cartella.get(), base, tenuti)) {
            stretta.rifiuto_ = rifiutoSostituito(QFile::encodeName(NomeMostrato(QFile::decodeName(base))));
            errno = ESTALE;
            return -1;
        }
    } else if (!tenuti.empty()) {
        cartella = Fd(cartellaDelTenuto(base, tenuti));
        if (cartella.get() < 0) {
            if (errno == ESTALE) stretta.rifiuto_ = rifiutoSostituito(base);
            return -1;
        }
    }
    // Never through a link: one at the database's name, or at a
    // companion's, was put there by someone else since.
    const int dove = cartella.get() >= 0 ? cartella.get() : AT_FDCWD;
    const char* nomeQui = cartella.get() >= 0 ? ultimo.constData() : percorso;
    const auto apri = [&](int f) { return ::openat(dove, nomeQui, f | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, modo); };
    int fd = -1;
    bool creato = false;
    if (!compagno.isEmpty() && (flag & O_CREAT) && !(flag & O_EXCL)) {
        // A companion made here is told from one found, which keeps the
        // list it has: made exclusively, else opened as it stands; one
        // removed in between is made again, a few times at most.
        for (int prova = 0; prova < 3; ++prova) {
            fd = apri(flag | O_EXCL);
            if (fd >= 0) {
                creato = true;
                break;
            }
            if (errno != EEXIST) break;
            fd = apri(flag & ~O_CREAT);
            if (fd >= 0 || errno != ENOENT) break;
        }
    } else {
        fd = apri(flag);
    }
    if (fd < 0) return fd;
    struct stat st {};
    const bool cartellaAperta = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && (flag & O_ACCMODE) == O_RDONLY;
    if (!S_ISREG(st.st_mode) && !cartellaAperta) {
        ::close(fd);  // not a database's file: no lock of SQLite's goes with it
        errno = ENXIO;
        return -1;
    }
    // The database an opening waits for (SQLite names it by the path it
    // resolved itself, links and all), or a held one: the file locked, or
    // nothing, and for as long as the opening tries (read-only included).
    const auto& atteso = stretta.atteso_;
    if (compagno.isEmpty() && S_ISREG(st.st_mode) && (atteso || !tenuti.empty())) {
        const auto stesso = [&](const std::pair<dev_t, ino_t>& t) { return st.st_dev == t.first && st.st_ino == t.second; };
        if (atteso ? !stesso(*atteso) : std::none_of(tenuti.begin(), tenuti.end(), stesso)) {
            ::close(fd);  // another file than the held one: none of SQLite's locks is on it
            stretta.rifiuto_ = rifiutoSostituito(nome);
            errno = ESTALE;
            return -1;
        }
        if (atteso) {
            stretta.atteso_.reset();
            stretta.verificato_ = true;
        }
    }
    // A log, rollback journal or shared memory SQLite would apply to the
    // database: only one that everyone who could have written it could have
    // written into the database anyway. Another's could change what the
    // database holds, or (empty) stop every write, with no right to do either.
    if (compagno == "-wal" || compagno == "-journal" || compagno == "-shm") {
        PassoProva("compagno-aperto", QFile::decodeName(nome));
        if (creato && S_ISREG(st.st_mode)) {
            const QByteArray nomeBase = cartella.get() >= 0 ? base.mid(base.lastIndexOf('/') + 1) : base;
            daiGruppoDelDatabase(fd, dove, nomeBase, tenuti);
            daiListaDelDatabase(fd, dove, nomeBase, tenuti);
        }
        if (QString perche = compagnoEstraneo(cartella.get(), base, nome, st, nullptr, fd); !perche.isEmpty()) {
            ::close(fd);  // a file of one name SQLite has not locked yet: no lock of its goes
            stretta.rifiuto_ = perche;
            errno = EACCES;
            return -1;
        }
    }
    if (!(flag & O_NONBLOCK)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    stretta.nomeDato_ = nome;
    stretta.fdDato_ = fd;
    return fd;
}

int DescrittoreDiNome(const CartellaTenuta& p) {
    if (p.Errore() || !p.Raggiunta()) {
        errno = p.Errore() ? p.Errore() : EBADF;
        return -1;
    }
    return ::openat(p.Descrittore(), p.Ultimo().constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

QString DoveConduce(const QString& nome, const QString& origine) {
    // The file is written where the link leads, whatever it holds (a
    // password): only a link of this user's or the administrator's.
    const CartellaTenuta p = Raggiungi(nome, origine, Collegamenti::SoloPropri);
    return p.Errore() ? nome : p.Mostrato();
}

namespace {

// A held name's folder and last part, for the calls below; `tenuto` false
// for any other path, which goes to the system as given.
struct PerSqlite {
    bool tenuto = false;
    Fd cartella;
    QByteArray ultimo;
    explicit PerSqlite(const char* percorso) {
        const QByteArray nome(percorso);
        if (!ENomeTenuto(QFile::decodeName(nome))) return;
        tenuto = true;
        cartella = Fd(CartellaDiTenuto(nome, ultimo));
        if (ultimo.isEmpty()) ultimo = ".";
    }
};

}  // namespace

int StatoPerSqlite(const char* percorso, struct stat* st) {
    const PerSqlite p(percorso);
    if (!p.tenuto) return ::stat(percorso, st);
    if (p.cartella.get() < 0) return -1;
    return ::fstatat(p.cartella.get(), p.ultimo.constData(), st, 0);
}

int StatoDescrittorePerSqlite(int fd, struct stat* st) {
    const int esito = ::fstat(fd, st);
    if (StrettaSqlite& stretta = StrettaSqlite::Corrente(); esito == 0 && stretta.osserva_) {
        stretta.statoVisto_ = *st;
        stretta.visto_ = true;
    }
    return esito;
}

int StatoCollegamentoPerSqlite(const char* percorso, struct stat* st) {
    const PerSqlite p(percorso);
    if (!p.tenuto) return ::lstat(percorso, st);
    if (p.cartella.get() < 0) return -1;
    return ::fstatat(p.cartella.get(), p.ultimo.constData(), st, AT_SYMLINK_NOFOLLOW);
}

int AccessoPerSqlite(const char* percorso, int modo) {
    const PerSqlite p(percorso);
    if (!p.tenuto) return ::access(percorso, modo);
    if (p.cartella.get() < 0) return -1;
    return ::faccessat(p.cartella.get(), p.ultimo.constData(), modo, 0);
}

int RimozionePerSqlite(const char* percorso) {
    const PerSqlite p(percorso);
    if (p.tenuto && p.cartella.get() < 0) return -1;
    const int cartella = p.tenuto ? p.cartella.get() : AT_FDCWD;
    const char* nome = p.tenuto ? p.ultimo.constData() : percorso;
    if (::unlinkat(cartella, nome, 0) == 0) return 0;
    const int errore = errno;
    if ((errore != EPERM && errore != EACCES) || !QByteArray(percorso).endsWith("-journal")) {
        errno = errore;
        return -1;
    }
    // A journal this user may write but not remove (a sticky folder lets
    // only its maker): emptied, it no longer holds a transaction, which is
    // all its removal would say.
    const int fd = ::openat(cartella, nome, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    const bool vuotato = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) == 0 &&
                         ::fsync(fd) == 0;
    // Its close drops no lock of SQLite's: a journal carries none.
    if (fd >= 0) ::close(fd);
    if (!vuotato) {
        errno = errore;
        return -1;
    }
    return 0;
}
