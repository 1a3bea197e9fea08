#include "components/db/SqliteCondiviso.h"

#include "components/db/AccessoFile.h"
#include "components/db/CartellaTenuta.h"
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
#include <mutex>
#include <new>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(logCondiviso, "comiva.db")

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
    bool segnalato = false;
    TitolareBlocco daPrendere;  // the user said yes: taken over at the next try
    bool giornaleCaldo = false;
    uid_t autoreGiornale = 0;
    // Whether the lock was found still ours before the first change of this
    // taking to the journal and to the database; once found taken over,
    // nothing more of this taking reaches either file.
    bool giornaleVerificato = false;
    bool fileVerificato = false;
    bool tolto = false;
    TitolareBlocco chiLHaPreso;  // the lock's holder when it was found taken
    bool fuse = false;            // the folder is on a FUSE share
};

// The descriptor the unix layer opened for a file, as the door handed it
// over (StrettaSqlite::DescrittoreDato), with the file it was: used only to drop
// this machine's cache of the file, and only while it is still that file.
struct Vista {
    int fd = -1;
    dev_t dispositivo = 0;
    ino_t inode = 0;
};

struct FileCondiviso {
    sqlite3_file base;
    Stato* stato;
    Stato* delDatabase;  // a journal's: its database's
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
// page cache is the file's, whatever descriptor asks.
void dimenticaCache(const Vista& v) {
    struct stat st {};
    if (v.fd < 0 || ::fstat(v.fd, &st) != 0 || st.st_dev != v.dispositivo || st.st_ino != v.inode) return;
    ::posix_fadvise(v.fd, 0, 0, POSIX_FADV_DONTNEED);
    struct statx sx {};
    ::statx(v.fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE | STATX_MTIME, &sx);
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
    const int rc = c->vero()->pMethods ? c->vero()->pMethods->xClose(c->vero()) : SQLITE_OK;
    if (c->stato) {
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

int xRead(sqlite3_file* f, void* p, int n, sqlite3_int64 o) {
    FileCondiviso* c = di(f);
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

// Before this taking's first change to the journal, and again to the
// database, the lock must still be ours: a terminal of another machine may
// have taken it over (the user's yes while this one was slow or paused), and
// then writes under it. What this one would write now (its journal over
// the taker's, its pages over the taker's commit) would damage the file, so
// nothing more of this transaction reaches either file: it fails, and the
// journal as it stands is the taker's to finish. Asked once per file and
// taking: a round trip to the share for each page would cost too much.
bool ancoraNostro(Stato& s, bool& verificato) {
    if (s.tolto) return false;
    if (verificato || !s.blocco.Preso()) return true;
    PassoProva("prima-della-verifica-del-blocco", s.file);
    if (s.blocco.AncoraMio()) {
        verificato = true;
        return true;
    }
    s.tolto = true;
    s.chiLHaPreso = BloccoTerminale::Titolare(s.cartella, s.nomeBlocco);
    qCWarning(logCondiviso).noquote()
        << "blocco" << s.nomeBlocco << "tolto"
        << (s.chiLHaPreso.Valido() ? s.chiLHaPreso.Descrizione() : QStringLiteral("da un altro terminale"))
        << ": la transazione non scrive più il file";
    return false;
}

bool puoCambiare(FileCondiviso* c) {
    if (c->stato) return ancoraNostro(*c->stato, c->stato->fileVerificato);
    if (c->delDatabase) return ancoraNostro(*c->delDatabase, c->delDatabase->giornaleVerificato);
    return true;
}

int xWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 o) {
    if (!puoCambiare(di(f))) return SQLITE_IOERR_WRITE;
    return di(f)->vero()->pMethods->xWrite(di(f)->vero(), p, n, o);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 n) {
    if (!puoCambiare(di(f))) return SQLITE_IOERR_TRUNCATE;
    return di(f)->vero()->pMethods->xTruncate(di(f)->vero(), n);
}
int xSync(sqlite3_file* f, int flags) {
    if (!puoCambiare(di(f))) return SQLITE_IOERR_FSYNC;
    return di(f)->vero()->pMethods->xSync(di(f)->vero(), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* n) { return di(f)->vero()->pMethods->xFileSize(di(f)->vero(), n); }
int xCheckReservedLock(sqlite3_file* f, int* r) { return di(f)->vero()->pMethods->xCheckReservedLock(di(f)->vero(), r); }
int xFileControl(sqlite3_file* f, int op, void* arg) {
    return di(f)->vero()->pMethods->xFileControl(di(f)->vero(), op, arg);
}
int xSectorSize(sqlite3_file* f) { return di(f)->vero()->pMethods->xSectorSize(di(f)->vero()); }
int xDeviceCharacteristics(sqlite3_file* f) { return di(f)->vero()->pMethods->xDeviceCharacteristics(di(f)->vero()); }

// A wait ends when the lock is had: the busy pointer goes, and the next
// wait has its whole time again.
void fineAttesa(Stato& s) {
    if (s.segnalato) {
        s.segnalato = false;
        SegnalaAttesaBlocco(false);
    }
    s.scadenza.reset();
}

int xLock(sqlite3_file* f, int livello) {
    FileCondiviso* c = di(f);
    Stato* s = c->stato;
    if (s && !s->blocco.Preso() && livello >= SQLITE_LOCK_SHARED) {
        BloccoTerminale::Esito esito;
        TitolareBlocco chi;
        int causa = 0;
        BloccoTerminale b =
            s->daPrendere.Valido()
                ? BloccoTerminale::Subentra(s->cartella, s->nomeBlocco, s->daPrendere, esito, &chi, &causa)
                : BloccoTerminale::Prova(s->cartella, s->nomeBlocco, esito, &chi, &causa);
        s->daPrendere = {};
        if (esito == BloccoTerminale::Esito::Occupato) {
            incontrati.insert(s->file, chi);
            return SQLITE_BUSY;
        }
        if (esito != BloccoTerminale::Esito::Preso) {
            qCWarning(logCondiviso).noquote() << "blocco" << s->nomeBlocco << "non preso:" << std::strerror(causa);
            errno = causa;
            return SQLITE_IOERR_LOCK;
        }
        incontrati.remove(s->file);
        s->blocco = std::move(b);
        s->giornaleVerificato = s->fileVerificato = s->tolto = false;
        s->chiLHaPreso = {};
        dimenticaFile(*s, c->vista);
        // Under the lock nobody is mid-transaction: a journal with a
        // transaction in it was left by a terminal that died, and SQLite
        // rolls it back now.
        // Told by its header, read from the share itself: this kernel's
        // copy of its size may be from before another machine's last commit.
        if (!s->giornaleCaldo) {
            const int g = ::openat(s->cartella, (s->ultimo + "-journal").constData(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (g >= 0) {
                static const unsigned char kTesta[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
                unsigned char testa[8] = {};
                struct stat st {};
                ::posix_fadvise(g, 0, 0, POSIX_FADV_DONTNEED);
                if (::fstat(g, &st) == 0 && S_ISREG(st.st_mode) && ::pread(g, testa, sizeof testa, 0) == 8 &&
                    std::memcmp(testa, kTesta, sizeof testa) == 0) {
                    s->giornaleCaldo = true;
                    s->autoreGiornale = st.st_uid;
                }
                ::close(g);
            }
        }
    }
    const int rc = c->vero()->pMethods->xLock(c->vero(), livello);
    if (s) {
        if (rc == SQLITE_OK) {
            s->livello = livello;
            fineAttesa(*s);
        } else if (s->livello == SQLITE_LOCK_NONE) {
            s->blocco.Rilascia();
        }
    }
    return rc;
}

int xUnlock(sqlite3_file* f, int livello) {
    FileCondiviso* c = di(f);
    const int rc = c->vero()->pMethods->xUnlock(c->vero(), livello);
    if (Stato* s = c->stato; s && rc == SQLITE_OK) {
        s->livello = livello;
        if (livello == SQLITE_LOCK_NONE) s->blocco.Rilascia();
    }
    return rc;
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
    c->delDatabase = nullptr;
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
            c->vero()->pMethods->xClose(c->vero());
            return SQLITE_CANTOPEN;
        }
        c->stato = s;
    } else if (flags & SQLITE_OPEN_MAIN_JOURNAL) {
        // Opened under the lock: what this kernel kept of an earlier journal
        // of the same name is not the one on the share now.
        dimenticaCache(c->vista);
        if (sqlite3_file* db = sqlite3_database_file_object(nome); db && db->pMethods == &kMetodi)
            c->delDatabase = di(db)->stato;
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
    if (ora < *s->scadenza) {
        if (!s->segnalato) {
            s->segnalato = true;
            SegnalaAttesaBlocco(true);
        }
        sqlite3_sleep(int(std::clamp<qint64>(*s->scadenza - ora, 1, 2)));
        return 1;
    }
    fineAttesa(*s);
    const TitolareBlocco chi = incontrati.value(s->file);
    if (chi.Valido() && !chi.DiQuestaMacchina() && ChiediSubentro(chi, s->cosa)) {
        s->daPrendere = chi;
        return 1;
    }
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

bool BloccoTolto(sqlite3* db, TitolareBlocco& chi) {
    Stato* s = statoDi(db);
    if (!s || !s->tolto) return false;
    chi = s->chiLHaPreso;
    return true;
}

bool GiornaleCaldoTrovato(sqlite3* db, uid_t& autore) {
    Stato* s = statoDi(db);
    if (!s || !s->giornaleCaldo) return false;
    autore = s->autoreGiornale;
    return true;
}
