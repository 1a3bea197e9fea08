#include "components/db/SqliteCondiviso.h"

#include "components/db/AccessoFile.h"
#include "components/db/CartellaTenuta.h"
#include "components/db/DatabaseTenuti.h"
#include "components/db/GenereFileSystem.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <cerrno>
#include <dirent.h>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <new>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(logCondiviso, "comiva.db")

struct FileCondiviso;

// What the layer keeps of a database file (not of its journal).
struct Stato {
    QString file;
    int cartella = -1;  // the file's folder, where the lock is made
    QByteArray ultimo;  // the file's name in it
    QByteArray nomeBlocco;
    BloccoTerminale blocco;
    int livello = SQLITE_LOCK_NONE;
    // The busy handler's wait.
    QString cosa;
    int attesaMs = 5000;
    std::optional<qint64> scadenza;  // on the waits' clock
    // The wait as the user sees it (the busy pointer, the window past the
    // first wait), for as long as it lasts.
    std::unique_ptr<AttesaMostrata> attesa;
    std::optional<qint64> scadenzaRilettura;  // a torn read's wait (attendiRilettura)
    // The transaction a statement began (DopoIlPasso): its text and the
    // pages asked for once it was begun.
    std::optional<long long> inizioPagine;
    QByteArray inizioSql;
    bool giornaleCaldo = false;
    uid_t autoreGiornale = 0;
    // Once the lock's lease is found lost, nothing more of this taking
    // reaches either file.
    bool tolto = false;
    TitolareBlocco chiLHaPreso;  // the lock's holder when it was found taken
    bool fuse = false;            // the folder is on a FUSE share
    bool trattenuto = false;      // kept between statements (TieniBloccoCondiviso)
    bool sessionePersa = false;   // this process's session lapsed: nothing more goes through
    // The journal SQLite has open beside the file, if any.
    FileCondiviso* giornale = nullptr;
};

// The descriptor the unix layer opened for a file, as the door handed it
// over (StrettaSqlite::DescrittoreDato), with the file it was: used only to drop
// this machine's cache of the file, and only while it is still that file.
struct Vista {
    int fd = -1;
    dev_t dispositivo = 0;
    ino_t inode = 0;
    uid_t proprietario = 0;
};

// Writes held back and sent as one. Through a share every write is a round
// trip, and SQLite writes a journal record in three (page number, page,
// checksum) and the file a page at a time. Only a run of writes that follow
// one another in one file is held, and anything else on the database or its
// journal sends it first: the share gets the writes in SQLite's order (a
// journal's records before the pages they restore, the pages of a commit
// before the journal is emptied), and all of them before the lock is given
// back.
struct Coda {
    sqlite3_int64 inizio = 0;
    QByteArray dati;
};
constexpr qsizetype kMassimoCoda = 1 << 20;
constexpr qsizetype kPezzo = 1 << 16;

struct FileCondiviso {
    sqlite3_file base;
    Stato* stato;           // a database file's
    FileCondiviso* database;  // a journal's: its database's
    Coda* coda;             // a database's or a journal's
    bool sonda;             // a journal SQLite opened only to see whether it is left mid-transaction
    Vista vista;
    sqlite3_file* vero() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
static_assert(sizeof(FileCondiviso) % 8 == 0);

FileCondiviso* di(sqlite3_file* f) { return reinterpret_cast<FileCondiviso*>(f); }

thread_local QHash<QString, TitolareBlocco> incontrati;

// The folder of `file` and its last name there: a held name's folder is the
// one the opening holds (never looked up again); any other name's is opened
// by its path.
int cartellaDi(const QString& file, QByteArray& ultimo) {
    const QByteArray nome = QFile::encodeName(file);
    if (ENomeTenuto(file)) return CartellaDiTenuto(nome, ultimo);
    const QFileInfo info(file);
    ultimo = QFile::encodeName(info.fileName());
    return ::open(QFile::encodeName(info.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// What this machine's kernel kept of the file (pages, size, time) is
// dropped: another machine may have written it through its own mount. The
// page cache is the file's, whatever descriptor asks. One look at the share
// both refreshes the size and time and tells the descriptor is still on the
// file.
void dimenticaCache(const Vista& v) {
    struct statx sx {};
    if (v.fd < 0 ||
        ::statx(v.fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_INO | STATX_SIZE | STATX_MTIME, &sx) != 0 ||
        makedev(sx.stx_dev_major, sx.stx_dev_minor) != v.dispositivo || sx.stx_ino != v.inode)
        return;
    ::posix_fadvise(v.fd, 0, 0, POSIX_FADV_DONTNEED);
}

// Before every write, truncation and sync of this taking to the journal or
// the database, the lock's lease must still hold: once it lapsed (this
// terminal slow, paused or cut off from the share for the lease time) a
// terminal of another machine may have taken the lock over and write under
// it. What this one would write then (its journal over the taker's, its
// pages over the taker's commit) would damage the file, so nothing more of
// this transaction reaches either file: it fails, and the journal as it
// stands is the taker's to finish. Asked of this machine's clock while the
// lease's end is far, of the share only as it nears (Locazione.h).
bool ancoraNostro(Stato& s) {
    if (s.tolto) return false;
    if (!s.blocco.Preso()) return true;
    PassoProva("prima-della-verifica-del-blocco", s.file);
    if (s.blocco.InLocazione()) return true;
    s.tolto = true;
    s.chiLHaPreso = BloccoTerminale::Titolare(s.cartella, s.nomeBlocco);
    // Still this taking's own at the name: lapsed, and nobody took it yet.
    if (s.chiLHaPreso.gettone == s.blocco.Mio().gettone) s.chiLHaPreso = {};
    qCWarning(logCondiviso).noquote()
        << "blocco" << s.nomeBlocco << "tolto"
        << (s.chiLHaPreso.Valido() ? s.chiLHaPreso.Descrizione() : QStringLiteral("da un altro terminale"))
        << ": la transazione non scrive più il file";
    return false;
}

bool puoCambiare(FileCondiviso* c) {
    if (c->stato) return ancoraNostro(*c->stato);
    if (c->database && c->database->stato) return ancoraNostro(*c->database->stato);
    return true;
}

// The held writes of `c` go to the file; none once the lock is no longer
// ours.
int svuota(FileCondiviso* c) {
    Coda* q = c ? c->coda : nullptr;
    if (!q || q->dati.isEmpty()) return SQLITE_OK;
    if (!puoCambiare(c)) {
        q->dati.resize(0);
        return SQLITE_IOERR_WRITE;
    }
    // In pieces the unix layer takes whole: it writes under 128 KiB a call.
    int rc = SQLITE_OK;
    for (qsizetype fatto = 0; rc == SQLITE_OK && fatto < q->dati.size(); fatto += kPezzo)
        rc = c->vero()->pMethods->xWrite(c->vero(), q->dati.constData() + fatto,
                                         int(std::min(kPezzo, q->dati.size() - fatto)), q->inizio + fatto);
    q->dati.resize(0);
    return rc;
}

// The other file of the pair: a database's journal, a journal's database.
FileCondiviso* compagno(FileCondiviso* c) { return c->stato ? c->stato->giornale : c->database; }

// Before anything else touches the file of `c`: the other file's held
// writes, which came first, then its own.
int svuotaPrima(FileCondiviso* c) {
    if (const int rc = svuota(compagno(c)); rc != SQLITE_OK) return rc;
    return svuota(c);
}

// The same, for the database under the lock. A FUSE share may answer the
// kernel's question for the file's size from its own cache (sshfs keeps
// what it saw for many seconds), and the kernel reads nothing past that
// size: pages another machine added would read as zeros, and a sound file
// as damaged. A listing of the folder, which the share answers afresh once
// its folder changed (the lock was just made there), renews what it keeps
// of every name in it before the size is asked.
void dimenticaFile(const Stato& s, const Vista& v) {
    if (s.fuse) {
        const int d = ::openat(s.cartella, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (DIR* lista = d >= 0 ? ::fdopendir(d) : nullptr) {
            while (::readdir(lista)) {}
            ::closedir(lista);
        } else if (d >= 0) {
            ::close(d);
        }
    }
    dimenticaCache(v);
}

int xClose(sqlite3_file* f) {
    FileCondiviso* c = di(f);
    int rc = svuotaPrima(c);
    if (c->vero()->pMethods) {
        const int chiuso = c->vero()->pMethods->xClose(c->vero());
        if (rc == SQLITE_OK) rc = chiuso;
    }
    delete c->coda;
    c->coda = nullptr;
    if (c->database && c->database->stato && c->database->stato->giornale == c) c->database->stato->giornale = nullptr;
    c->database = nullptr;
    if (c->stato) {
        if (c->stato->giornale) c->stato->giornale->database = nullptr;
        c->stato->blocco.Rilascia();
        if (c->stato->cartella >= 0) ::close(c->stato->cartella);
        delete c->stato;
        c->stato = nullptr;
    }
    return rc;
}
struct LetturaProva {
    std::mutex mu;
    std::function<void(char*, int, qint64)> gancio;
};
LetturaProva& letturaProva() {
    static auto* l = new LetturaProva;
    return *l;
}

int leggi(FileCondiviso* c, void* p, int n, sqlite3_int64 o) {
    const int rc = c->vero()->pMethods->xRead(c->vero(), p, n, o);
    if (rc == SQLITE_OK && c->stato) {
        std::function<void(char*, int, qint64)> gancio;
        {
            LetturaProva& l = letturaProva();
            const std::lock_guard g(l.mu);
            gancio = l.gancio;
        }
        if (gancio) gancio(static_cast<char*>(p), n, o);
    }
    return rc;
}

// The mark of a journal's header: a journal that begins with it holds a
// transaction that was not finished.
constexpr unsigned char kTestaGiornale[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};

int xRead(sqlite3_file* f, void* p, int n, sqlite3_int64 o) {
    FileCondiviso* c = di(f);
    if (const int rc = svuota(c); rc != SQLITE_OK) return rc;
    // SQLite's own look at whether a journal was left mid-transaction, made
    // once it holds the lock: its first byte. Its header is read instead,
    // in the same request, to tell the user whose change was undone.
    Stato* s = c->database ? c->database->stato : nullptr;
    if (c->sonda && s && !s->giornaleCaldo && o == 0 && n == 1) {
        unsigned char testa[sizeof kTestaGiornale] = {};
        const int rc = c->vero()->pMethods->xRead(c->vero(), testa, sizeof testa, 0);
        if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return rc;
        if (rc == SQLITE_OK && std::memcmp(testa, kTestaGiornale, sizeof testa) == 0) {
            s->giornaleCaldo = true;
            s->autoreGiornale = c->vista.proprietario;
        }
        *static_cast<unsigned char*>(p) = testa[0];
        // A first byte that is not zero was there, however short the journal.
        return rc == SQLITE_OK || testa[0] != 0 ? SQLITE_OK : rc;
    }
    int rc = leggi(c, p, n, o);
    // A header that is not a database's, read from a file that has one: a
    // page another machine's kernel was still putting on the share (sshfs
    // under load), or this machine's stale copy of it. Read again, from the
    // share, a bounded number of times, before SQLite calls the file foreign.
    static constexpr char kTesta[] = "SQLite format 3";
    for (int volta = 0; c->stato && rc == SQLITE_OK && o == 0 && n >= int(sizeof kTesta) &&
                        std::memcmp(p, kTesta, sizeof kTesta) != 0 && volta < 10;
         ++volta) {
        qCWarning(logCondiviso).noquote() << "intestazione di" << c->stato->file << "non riconosciuta: riletta";
        if (volta > 0) sqlite3_sleep(20);
        dimenticaFile(*c->stato, c->vista);
        rc = leggi(c, p, n, o);
    }
    return rc;
}

int xWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 o) {
    FileCondiviso* c = di(f);
    if (const int rc = svuota(compagno(c)); rc != SQLITE_OK) return rc;
    if (!c->coda) {
        if (!puoCambiare(c)) return SQLITE_IOERR_WRITE;
        return c->vero()->pMethods->xWrite(c->vero(), p, n, o);
    }
    Coda& q = *c->coda;
    if (!q.dati.isEmpty() && o != q.inizio + q.dati.size()) {
        if (const int rc = svuota(c); rc != SQLITE_OK) return rc;
    }
    try {
        if (q.dati.isEmpty()) q.inizio = o;
        q.dati.append(static_cast<const char*>(p), n);
    } catch (const std::bad_alloc&) {
        if (const int rc = svuota(c); rc != SQLITE_OK) return rc;
        if (!puoCambiare(c)) return SQLITE_IOERR_WRITE;
        return c->vero()->pMethods->xWrite(c->vero(), p, n, o);
    }
    return q.dati.size() >= kMassimoCoda ? svuota(c) : SQLITE_OK;
}

int xTruncate(sqlite3_file* f, sqlite3_int64 n) {
    FileCondiviso* c = di(f);
    if (const int rc = svuotaPrima(c); rc != SQLITE_OK) return rc;
    if (!puoCambiare(c)) return SQLITE_IOERR_TRUNCATE;
    const int rc = c->vero()->pMethods->xTruncate(c->vero(), n);
    // An emptied journal ends a commit.
    if (c->database && c->database->stato && rc == SQLITE_OK)
        PassoProva("giornale-troncato", c->database->stato->file);
    return rc;
}
int xSync(sqlite3_file* f, int flags) {
    FileCondiviso* c = di(f);
    if (const int rc = svuotaPrima(c); rc != SQLITE_OK) return rc;
    if (!puoCambiare(c)) return SQLITE_IOERR_FSYNC;
    return c->vero()->pMethods->xSync(c->vero(), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* n) {
    FileCondiviso* c = di(f);
    if (const int rc = svuota(c); rc != SQLITE_OK) return rc;
    return c->vero()->pMethods->xFileSize(c->vero(), n);
}
int xCheckReservedLock(sqlite3_file* f, int* r) { return di(f)->vero()->pMethods->xCheckReservedLock(di(f)->vero(), r); }
int xFileControl(sqlite3_file* f, int op, void* arg) {
    return di(f)->vero()->pMethods->xFileControl(di(f)->vero(), op, arg);
}
int xSectorSize(sqlite3_file* f) { return di(f)->vero()->pMethods->xSectorSize(di(f)->vero()); }
int xDeviceCharacteristics(sqlite3_file* f) { return di(f)->vero()->pMethods->xDeviceCharacteristics(di(f)->vero()); }

// A wait ends when the lock is had: the busy pointer goes, and the next
// wait has its whole time again.
void fineAttesa(Stato& s) {
    s.attesa.reset();
    s.scadenza.reset();
}

int xLock(sqlite3_file* f, int livello) {
    FileCondiviso* c = di(f);
    Stato* s = c->stato;
    if (s && !s->blocco.Preso() && livello >= SQLITE_LOCK_SHARED) {
        BloccoTerminale::Esito esito;
        TitolareBlocco chi;
        int causa = 0;
        BloccoTerminale b = BloccoTerminale::Prova(s->cartella, s->nomeBlocco, esito, &chi, &causa);
        if (esito == BloccoTerminale::Esito::Occupato) {
            incontrati.insert(s->file, chi);
            return SQLITE_BUSY;
        }
        if (esito != BloccoTerminale::Esito::Preso) {
            // The statement fails here: its wait, window and all, is over.
            fineAttesa(*s);
            qCWarning(logCondiviso).noquote() << "blocco" << s->nomeBlocco << "non preso:" << std::strerror(causa);
            errno = causa;
            return SQLITE_IOERR_LOCK;
        }
        incontrati.remove(s->file);
        // Once this process's session lapsed, a repair on another machine
        // may have put another file at the name: nothing more is read or
        // written through this connection, whose descriptors may be on the
        // file replaced (its writes would be lost, told saved).
        if (s->sessionePersa || !SessioneInLocazione(c->vista.dispositivo, c->vista.inode)) {
            s->sessionePersa = true;
            fineAttesa(*s);
            return SQLITE_IOERR_LOCK;
        }
        s->blocco = std::move(b);
        s->tolto = false;
        s->chiLHaPreso = {};
        dimenticaFile(*s, c->vista);
        // Under the lock nobody is mid-transaction: a journal with a
        // transaction in it was left by a terminal that died, and SQLite
        // rolls it back now, having asked its size. The size is the share's:
        // this kernel's copy may be from before another machine's last
        // commit.
        struct statx sx {};
        ::statx(s->cartella, (s->ultimo + "-journal").constData(), AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC,
                STATX_SIZE, &sx);
    }
    const int rc = c->vero()->pMethods->xLock(c->vero(), livello);
    if (s) {
        if (rc == SQLITE_OK) {
            s->livello = livello;
            fineAttesa(*s);
        } else if (s->livello == SQLITE_LOCK_NONE && !s->trattenuto) {
            s->blocco.Rilascia();
        }
    }
    return rc;
}

int xUnlock(sqlite3_file* f, int livello) {
    FileCondiviso* c = di(f);
    // Nothing held back outlives the lock: another machine reads the share.
    // Writes that could not go (the lock taken over) do not keep it either.
    const int inviato = svuotaPrima(c);
    const int rc = c->vero()->pMethods->xUnlock(c->vero(), livello);
    if (Stato* s = c->stato; s && rc == SQLITE_OK) {
        s->livello = livello;
        if (livello == SQLITE_LOCK_NONE && !s->trattenuto) s->blocco.Rilascia();
    }
    return rc != SQLITE_OK ? rc : inviato;
}

// Shared memory is the real layer's, offered only so that a file still in
// write-ahead-log mode can be converted (ConvertiInGiornale): the lock every
// machine sees is held from the first read, so no other terminal is in.
int xShmMap(sqlite3_file* f, int i, int n, int b, void volatile** p) {
    return di(f)->vero()->pMethods->xShmMap(di(f)->vero(), i, n, b, p);
}
int xShmLock(sqlite3_file* f, int o, int n, int fl) { return di(f)->vero()->pMethods->xShmLock(di(f)->vero(), o, n, fl); }
void xShmBarrier(sqlite3_file* f) { di(f)->vero()->pMethods->xShmBarrier(di(f)->vero()); }
int xShmUnmap(sqlite3_file* f, int d) { return di(f)->vero()->pMethods->xShmUnmap(di(f)->vero(), d); }

const sqlite3_io_methods kMetodi = {2,         xClose,      xRead,         xWrite,           xTruncate,
                                    xSync,     xFileSize,   xLock,         xUnlock,          xCheckReservedLock,
                                    xFileControl, xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock,
                                    xShmBarrier, xShmUnmap,  nullptr,       nullptr};

sqlite3_vfs* base() {
    static sqlite3_vfs* b = sqlite3_vfs_find("unix");
    return b;
}

int xOpen(sqlite3_vfs*, sqlite3_filename nome, sqlite3_file* f, int flags, int* uscita) {
    FileCondiviso* c = di(f);
    c->base.pMethods = nullptr;
    c->stato = nullptr;
    c->database = nullptr;
    c->coda = nullptr;
    c->sonda = false;
    c->vista = {};
    std::memset(c->vero(), 0, size_t(base()->szOsFile));
    // The opening's handshake, or the thread's own for a journal a
    // statement opens: only a descriptor given by this very call counts.
    StrettaSqlite& stretta = StrettaSqlite::Corrente();
    stretta.DimenticaDescrittoreDato();
    const int rc = base()->xOpen(base(), nome, c->vero(), flags, uscita);
    if (rc != SQLITE_OK) return rc;
    if (nome && (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL))) {
        c->vista.fd = stretta.DescrittoreDato(nome);
        struct stat st {};
        if (c->vista.fd < 0 || ::fstat(c->vista.fd, &st) != 0) {
            // A descriptor the unix layer kept from an earlier opening of
            // the file: without one the cache could not be dropped, and
            // pages of before another machine's commit would be read.
            qCWarning(logCondiviso).noquote() << "nessun descrittore per" << nome << ": apertura rifiutata";
            c->vero()->pMethods->xClose(c->vero());
            return SQLITE_CANTOPEN;
        }
        c->vista.dispositivo = st.st_dev;
        c->vista.inode = st.st_ino;
        c->vista.proprietario = st.st_uid;
        c->coda = new (std::nothrow) Coda;
        if (!c->coda) {
            c->vero()->pMethods->xClose(c->vero());
            return SQLITE_NOMEM;
        }
    }
    if ((flags & SQLITE_OPEN_MAIN_DB) && nome) {
        auto* s = new (std::nothrow) Stato;
        if (!s) {
            c->vero()->pMethods->xClose(c->vero());
            return SQLITE_NOMEM;
        }
        s->file = QString::fromUtf8(nome);
        s->cartella = cartellaDi(s->file, s->ultimo);
        s->nomeBlocco = s->ultimo + "-terminale";
        s->fuse = s->cartella >= 0 && GenereDi(s->cartella) == GenereFs::Fuse;
        if (s->cartella < 0) {
            delete s;
            delete c->coda;
            c->coda = nullptr;
            c->vero()->pMethods->xClose(c->vero());
            return SQLITE_CANTOPEN;
        }
        c->stato = s;
    } else if (flags & SQLITE_OPEN_MAIN_JOURNAL) {
        // Opened under the lock: what this kernel kept of an earlier journal
        // of the same name is not the one on the share now.
        dimenticaCache(c->vista);
        sqlite3_file* database = nome ? sqlite3_database_file_object(nome) : nullptr;
        if (database && database->pMethods == &kMetodi && di(database)->stato) {
            c->database = di(database);
            c->database->stato->giornale = c;
        }
        c->sonda = (flags & SQLITE_OPEN_READONLY) != 0;
    }
    c->base.pMethods = &kMetodi;
    return SQLITE_OK;
}

struct Orologio {
    std::mutex mu;
    std::function<qint64()> ora;
};
Orologio& orologio() {
    static auto* o = new Orologio;
    return *o;
}

// Milliseconds on the waits' clock: a steady one unless a test put its own.
qint64 adesso() {
    std::function<qint64()> ora;
    {
        Orologio& o = orologio();
        const std::lock_guard l(o.mu);
        ora = o.ora;
    }
    if (ora) return ora();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int occupato(void* arg, int volte) {
    Stato* s = static_cast<Stato*>(arg);
    const qint64 ora = adesso();
    // SQLite counts the calls of one wait from 0: a wait that began and
    // ended otherwise (its statement given up) leaves no deadline behind.
    if (volte == 0 || !s->scadenza) s->scadenza = ora + s->attesaMs;
    if (!s->attesa) s->attesa = std::make_unique<AttesaMostrata>();
    if (ora < *s->scadenza) {
        sqlite3_sleep(int(std::clamp<qint64>(*s->scadenza - ora, 1, 2)));
        return 1;
    }
    // Past the first wait, a terminal that still holds the lock (its lease
    // renewed, or the next try would have taken it) is waited for in the
    // window, until the user gives up. A lock of this machine's that SQLite
    // itself met names nobody: the wait ends.
    if (const TitolareBlocco chi = incontrati.value(s->file);
        chi.Valido() && s->attesa->Oltre(MessaggioAttesa(MessaggioInUso(s->cosa, chi)))) {
        sqlite3_sleep(AttesaMostrata::kPausaMs);
        return 1;
    }
    fineAttesa(*s);
    return 0;
}

Stato* statoDi(sqlite3* db) {
    sqlite3_file* f = nullptr;
    if (!db || sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f ||
        f->pMethods != &kMetodi)
        return nullptr;
    return di(f)->stato;
}

}  // namespace

const char* VfsCondiviso() {
    static const char* const nome = [] {
        static sqlite3_vfs vfs = *base();
        vfs.zName = "comiva-condiviso";
        vfs.szOsFile = int(sizeof(FileCondiviso)) + base()->szOsFile;
        vfs.xOpen = xOpen;
        vfs.pNext = nullptr;
        sqlite3_vfs_register(&vfs, 0);
        return vfs.zName;
    }();
    return nome;
}

bool SenzaLockComuni(const QString& file) {
    QByteArray ultimo;
    const int cartella = cartellaDi(file, ultimo);
    if (cartella < 0) return false;
    const bool senza = !LockVistiDaAltreMacchine(cartella);
    ::close(cartella);
    return senza;
}

void ImpostaOrologioAttese(std::function<qint64()> ora) {
    Orologio& o = orologio();
    const std::lock_guard l(o.mu);
    o.ora = std::move(ora);
}

TitolareBlocco TitolareIncontrato(const QString& file) { return incontrati.value(file); }

bool SuVfsCondiviso(sqlite3* db) { return statoDi(db) != nullptr; }

void ImpostaAttesaCondivisa(sqlite3* db, const QString& cosa, int attesaMs) {
    Stato* s = statoDi(db);
    if (!s) return;
    s->cosa = cosa;
    s->attesaMs = attesaMs;
    sqlite3_busy_handler(db, occupato, s);
}

void ImpostaLetturaProva(std::function<void(char* dati, int n, qint64 dove)> gancio) {
    LetturaProva& l = letturaProva();
    const std::lock_guard g(l.mu);
    l.gancio = std::move(gancio);
}

std::optional<bool> DannoConfermato(sqlite3* db) {
    sqlite3_file* f = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || f->pMethods != &kMetodi)
        return true;
    // Fresh pages: none of SQLite's own cache, none of this machine's.
    sqlite3_db_release_memory(db);
    if (const Stato* s = di(f)->stato) dimenticaFile(*s, di(f)->vista);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return std::nullopt;
    }
    const int rc = sqlite3_step(st);
    std::optional<bool> danno;
    if (rc == SQLITE_ROW)
        danno = std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok") != 0;
    else if ((rc & 0xFF) == SQLITE_CORRUPT || (rc & 0xFF) == SQLITE_NOTADB)
        danno = true;
    sqlite3_finalize(st);
    // What was read of the page met torn goes: the work reads it again.
    sqlite3_db_release_memory(db);
    return danno;
}

namespace {

// A torn read's wait: true while it lasts, from `volta` 0.
bool attendiRilettura(sqlite3* db, Stato* s, int volta) {
    const qint64 ora = adesso();
    if (volta == 0 || !s->scadenzaRilettura) s->scadenzaRilettura = ora + s->attesaMs;
    if (ora >= *s->scadenzaRilettura) {
        s->scadenzaRilettura.reset();
        fineAttesa(*s);
        return false;
    }
    if (!s->attesa) s->attesa = std::make_unique<AttesaMostrata>();  // the busy pointer
    // SQLite's copies of the pages go, the torn one among them; this
    // machine's go when the lock is taken again. The pause lets the other
    // terminal's writes reach the share.
    sqlite3_db_release_memory(db);
    sqlite3_sleep(int(std::clamp<qint64>(*s->scadenzaRilettura - ora, 1, 20)));
    return true;
}

long long pagineChieste(sqlite3* db) {
    long long pagine = 0;
    for (const int voce : {SQLITE_DBSTATUS_CACHE_HIT, SQLITE_DBSTATUS_CACHE_MISS}) {
        int n = 0, massimo = 0;
        if (sqlite3_db_status(db, voce, &n, &massimo, 0) == SQLITE_OK) pagine += n;
    }
    return pagine;
}

}  // namespace

PassoCondiviso PrimaDelPasso(sqlite3* db) {
    PassoCondiviso p;
    if (!statoDi(db)) return p;
    p.proprio = sqlite3_get_autocommit(db) != 0;
    p.pagine = pagineChieste(db);
    return p;
}

void DopoIlPasso(sqlite3* db, sqlite3_stmt* st, const PassoCondiviso& prima) {
    Stato* s = statoDi(db);
    if (!s || !prima.proprio) return;
    s->inizioPagine.reset();
    if (sqlite3_get_autocommit(db)) return;
    s->inizioPagine = pagineChieste(db);
    s->inizioSql = sqlite3_sql(st);
}

bool DiNuovoDopoLettura(sqlite3* db, int codice, const PassoCondiviso& prima, int volta) {
    Stato* s = statoDi(db);
    if (!s || s->tolto || ((codice & 0xFF) != SQLITE_CORRUPT && (codice & 0xFF) != SQLITE_NOTADB)) return false;
    // Another statement under way would be cut short by a new beginning.
    for (sqlite3_stmt* altro = sqlite3_next_stmt(db, nullptr); altro; altro = sqlite3_next_stmt(db, altro))
        if (sqlite3_stmt_busy(altro)) return false;
    if (prima.proprio) return sqlite3_get_autocommit(db) && attendiRilettura(db, s, volta);
    // In a transaction, only its first statement to ask for a page: the
    // transaction holds nothing yet, and is begun again as it was (SQLite
    // lets a transaction that met damage write no more).
    if (!s->inizioPagine || *s->inizioPagine != prima.pagine) return false;
    const QByteArray inizio = s->inizioSql;
    s->inizioPagine.reset();
    if (!sqlite3_get_autocommit(db) && sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    const bool ancora = attendiRilettura(db, s, volta);
    if (sqlite3_exec(db, inizio.constData(), nullptr, nullptr, nullptr) != SQLITE_OK || sqlite3_get_autocommit(db)) {
        qCWarning(logCondiviso).noquote() << "transazione su" << s->file << "non ricominciata:" << sqlite3_errmsg(db);
        return false;
    }
    s->inizioPagine = pagineChieste(db);
    s->inizioSql = inizio;
    return ancora;
}

bool BloccoTolto(sqlite3* db, TitolareBlocco& chi) {
    Stato* s = statoDi(db);
    if (!s || !s->tolto) return false;
    chi = s->chiLHaPreso;
    return true;
}

bool SessionePersa(sqlite3* db) {
    const Stato* s = statoDi(db);
    return s && s->sessionePersa;
}

TieniBloccoCondiviso::TieniBloccoCondiviso(sqlite3* db) : db_(db) {
    if (Stato* s = statoDi(db_)) s->trattenuto = true;
}

TieniBloccoCondiviso::~TieniBloccoCondiviso() {
    Stato* s = statoDi(db_);
    if (!s) return;
    s->trattenuto = false;
    if (s->livello == SQLITE_LOCK_NONE) s->blocco.Rilascia();
}

bool GiornaleCaldoTrovato(sqlite3* db, uid_t& autore) {
    Stato* s = statoDi(db);
    if (!s || !s->giornaleCaldo) return false;
    autore = s->autoreGiornale;
    return true;
}
