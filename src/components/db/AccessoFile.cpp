#include "components/db/AccessoFile.h"

#include "components/db/UsoDb.h"

#include "components/core/ErroreRun.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Conosciuti {
    std::mutex mu;
    std::function<QStringList()> elenco;
};
Conosciuti& conosciuti() {
    static auto* c = new Conosciuti;
    return *c;
}

// Whether the file open on `fd` begins as every SQLite database does.
bool intestazioneDatabase(int fd) {
    static constexpr char kIntestazione[] = "SQLite format 3";  // with its closing NUL: 16 bytes
    char letti[sizeof kIntestazione] = {};
    return ::pread(fd, letti, sizeof letti, 0) == static_cast<ssize_t>(sizeof letti) &&
           std::memcmp(letti, kIntestazione, sizeof letti) == 0;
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
        if (!nome.isEmpty() && ::stat(QFile::encodeName(nome).constData(), &db) == 0 && db.st_dev == st.st_dev &&
            db.st_ino == st.st_ino)
            return true;
    }
    return false;
}

[[noreturn]] void rifiutaDatabase(const QString& nome, const QString& origine) {
    throw ErroreRun(75,
                    QStringLiteral("Il file \"%1\" è un database: non può essere sostituito né scritto da una stampa "
                                   "o da un file del programma. Scegliere un altro nome")
                        .arg(nome),
                    origine);
}

[[noreturn]] void rifiutaNonFile(const QString& nome, const QString& origine) {
    throw ErroreRun(75, QStringLiteral("\"%1\" non è un file ordinario: scegliere un altro nome").arg(nome), origine);
}

// The checks of the descriptor; `fd` is closed (or kept, for a database this
// process holds) before an error is raised.
void verifica(int fd, const QString& nome, const QString& origine, bool leggibile) {
    RifiutaDatabaseInUso(fd, nome, origine);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        rifiutaNonFile(nome, origine);
    }
    if ((leggibile && intestazioneDatabase(fd)) || databaseConosciuto(st)) {
        ::close(fd);
        rifiutaDatabase(nome, origine);
    }
}

}  // namespace

AccessoFile::~AccessoFile() {
    if (fd_ >= 0) ::close(fd_);
}

AccessoFile::AccessoFile(AccessoFile&& altro) noexcept : fd_(altro.fd_), errore_(altro.errore_) { altro.fd_ = -1; }

AccessoFile& AccessoFile::operator=(AccessoFile&& altro) noexcept {
    if (this != &altro) {
        if (fd_ >= 0) ::close(fd_);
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

AccessoFile AccessoFile::Scrittura(const QString& nome, ModoScrittura modo, const QString& origine, mode_t permessi) {
    const QByteArray percorso = QFile::encodeName(nome);
    // Never blocking on a pipe someone put at the name; never through a final link.
    int base = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    if (modo == ModoScrittura::Nuovo) base |= O_EXCL;
    if (modo == ModoScrittura::Aggiungi) base |= O_APPEND;
    // Read too where the system allows it, to see a database's header.
    int fd = ::open(percorso.constData(), base | O_RDWR, permessi);
    bool leggibile = fd >= 0;
    if (fd < 0 && errno == EACCES) fd = ::open(percorso.constData(), base | O_WRONLY, permessi);
    if (fd < 0) return AccessoFile(-1, errno == ELOOP ? EEXIST : errno);
    verifica(fd, nome, origine, leggibile);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (modo == ModoScrittura::Sostituisci && ::ftruncate(fd, 0) != 0) {
        const int e = errno;
        ::close(fd);
        return AccessoFile(-1, e);
    }
    return AccessoFile(fd, 0);
}

AccessoFile AccessoFile::Lettura(const QString& nome, const QString& origine) {
    const int fd = ::open(QFile::encodeName(nome).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return AccessoFile(-1, errno);
    RifiutaDatabaseInUso(fd, nome, origine);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        rifiutaNonFile(nome, origine);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return AccessoFile(fd, 0);
}

void VerificaDestinazione(const QString& nome, const QString& origine) {
    const int fd = ::open(QFile::encodeName(nome).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;  // nothing there, or a link: a rename replaces the name only
    verifica(fd, nome, origine, true);
    ::close(fd);
}

bool RimuoviSeStesso(const QString& nome, int fd, bool soloSeVuoto) {
    struct stat suo {};
    struct stat ora {};
    const QByteArray percorso = QFile::encodeName(nome);
    if (::fstat(fd, &suo) != 0) return false;
    if (soloSeVuoto && suo.st_size != 0) {
        errno = ENOTEMPTY;
        return false;
    }
    if (::lstat(percorso.constData(), &ora) != 0) return false;
    if (ora.st_dev != suo.st_dev || ora.st_ino != suo.st_ino) {
        errno = EEXIST;
        return false;
    }
    return ::unlink(percorso.constData()) == 0;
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

void VerificaCollegamenti(const QString&, const QString&) {}

int CreaCartelle(const QString& cartella, const QString&, mode_t permessi) {
    const QByteArray p = QFile::encodeName(cartella);
    for (int i = 1; i <= p.size(); ++i) {
        if (i < p.size() && p.at(i) != '/') continue;
        if (::mkdir(p.left(i).constData(), permessi) != 0 && errno != EEXIST) return errno;
    }
    return 0;
}

int PonInFinale(int fd, const QString& provvisorio, const QString& finale, const QString& origine) {
    VerificaDestinazione(finale, origine);
    struct stat suo {};
    struct stat ora {};
    if (::fstat(fd, &suo) != 0 || ::lstat(QFile::encodeName(provvisorio).constData(), &ora) != 0 ||
        ora.st_dev != suo.st_dev || ora.st_ino != suo.st_ino)
        return ESTALE;
    PassoProva("prima-del-nome-finale", finale);
    if (::rename(QFile::encodeName(provvisorio).constData(), QFile::encodeName(finale).constData()) != 0) return errno;
    if (::lstat(QFile::encodeName(finale).constData(), &ora) != 0 || ora.st_dev != suo.st_dev || ora.st_ino != suo.st_ino)
        return ESTALE;
    return 0;
}

int SpostaSeStesso(int fd, const QString& da, const QString& a) {
    struct stat suo {};
    struct stat ora {};
    if (::fstat(fd, &suo) != 0) return errno;
    if (::lstat(QFile::encodeName(da).constData(), &ora) != 0) return errno;
    if (ora.st_dev != suo.st_dev || ora.st_ino != suo.st_ino) return ESTALE;
    if (::renameat2(AT_FDCWD, QFile::encodeName(da).constData(), AT_FDCWD, QFile::encodeName(a).constData(),
                    RENAME_NOREPLACE) != 0)
        return errno;
    return 0;
}

int AperturaPerSqlite(const char* percorso, int flag, mode_t modo) {
    const int fd = ::open(percorso, flag | O_NONBLOCK | O_CLOEXEC, modo);
    if (fd < 0) return fd;
    struct stat st {};
    const bool cartella = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && (flag & O_ACCMODE) == O_RDONLY;
    if (!S_ISREG(st.st_mode) && !cartella) {
        ::close(fd);  // not a database's file: no lock of SQLite's goes with it
        errno = ENXIO;
        return -1;
    }
    if (!(flag & O_NONBLOCK)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// ---- Added for the damage mark (VerificaDb).
int DescrittoreDiNome(const QString& nome) {
    return ::open(QFile::encodeName(nome).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
}
