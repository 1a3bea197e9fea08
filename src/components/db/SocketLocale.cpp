/*
 * Makes a listening Unix socket at a name inside a folder held open by descriptor, once it has
 * checked that the folder belongs to this user and that nobody else can write in it. What already
 * stands at the name is removed only if it is a stale socket of this user that nobody answers on.
 * The bound socket's device and inode are recorded, so the destructor removes the name only while
 * it still leads to that socket. Moving an object hands over both descriptors and leaves the
 * source empty.
 */
#include "components/db/SocketLocale.h"

#include "components/core/UtentiSistema.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace {

// The address that leads to `nome` in the folder open on `cartella`: through
// the descriptor's entry in /proc, so the folder's path is not looked up
// again; the folder's path where there is no /proc (the private folder,
// whose path no other user can change).
bool Indirizzo(int cartella, const QString& percorso, const QString& nome, sockaddr_un& indirizzo) {
    // The zeroing supplies the path's terminating NUL; that is why the copy below must stay
    // strictly shorter than sun_path.
    std::memset(&indirizzo, 0, sizeof indirizzo);
    indirizzo.sun_family = AF_UNIX;
    const QByteArray n = QFile::encodeName(nome);
    QByteArray via = "/proc/self/fd/" + QByteArray::number(cartella);
    struct stat tramite {};
    struct stat tenuta {};
    // The /proc route is used only when stat through it reaches the same device and inode as fstat
    // of the held descriptor; otherwise the folder's own path is used.
    if (::stat(via.constData(), &tramite) != 0 || ::fstat(cartella, &tenuta) != 0 || tramite.st_dev != tenuta.st_dev ||
        tramite.st_ino != tenuta.st_ino)
        via = QFile::encodeName(percorso);
    const QByteArray completo = via + '/' + n;
    if (completo.size() >= qsizetype(sizeof indirizzo.sun_path)) return false;
    std::memcpy(indirizzo.sun_path, completo.constData(), size_t(completo.size()));
    return true;
}

// Whether a process answers on the socket at the address.
bool Risponde(const sockaddr_un& indirizzo) {
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    // A successful connect means some process is listening; a socket file that nobody listens on
    // refuses the connection, and this returns false.
    const bool si = ::connect(s, reinterpret_cast<const sockaddr*>(&indirizzo), sizeof indirizzo) == 0;
    ::close(s);
    return si;
}

QString Cosa(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return QStringLiteral("un collegamento");
    if (S_ISDIR(st.st_mode)) return QStringLiteral("una cartella");
    if (S_ISSOCK(st.st_mode)) return QStringLiteral("un socket");
    return QStringLiteral("un file");
}

}  // namespace

SocketLocale::~SocketLocale() {
    if (ascolto_ >= 0) ::close(ascolto_);
    // A negative folder descriptor means the object was never made or was moved from, so there is
    // no name to remove.
    if (cartella_ < 0) return;
    // The name goes only while it is still the socket made here.
    struct stat st {};
    const QByteArray n = QFile::encodeName(nome_);
    // The device and inode are compared with those recorded after bind, so a socket that another
    // process later put at the same name is left alone.
    if (::fstatat(cartella_, n.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(st.st_mode) &&
        st.st_dev == dispositivo_ && st.st_ino == inode_)
        ::unlinkat(cartella_, n.constData(), 0);
    ::close(cartella_);
}

SocketLocale::SocketLocale(SocketLocale&& altro) noexcept
    : cartella_(std::exchange(altro.cartella_, -1)), ascolto_(std::exchange(altro.ascolto_, -1)),
      nome_(std::move(altro.nome_)), dispositivo_(altro.dispositivo_), inode_(altro.inode_) {}

SocketLocale& SocketLocale::operator=(SocketLocale&& altro) noexcept {
    if (this != &altro) {
        // The old contents move into a temporary whose destructor, at the end of this block,
        // closes them and removes their name.
        SocketLocale via(std::move(*this));
        cartella_ = std::exchange(altro.cartella_, -1);
        ascolto_ = std::exchange(altro.ascolto_, -1);
        nome_ = std::move(altro.nome_);
        dispositivo_ = altro.dispositivo_;
        inode_ = altro.inode_;
    }
    return *this;
}

// After this call Valido() is false, but the folder is still held, so the destructor still removes
// the name.
int SocketLocale::CediAscolto() { return std::exchange(ascolto_, -1); }

SocketLocale SocketLocale::InAscolto(const QString& cartella, const QString& nome, QString& errore) {
    const auto rifiuta = [&](const QString& motivo) {
        errore = motivo;
        return SocketLocale();
    };
    // Only a single path component is accepted, so the name cannot lead out of the held folder.
    if (nome.isEmpty() || nome.contains(QLatin1Char('/')) || nome == QLatin1String(".") || nome == QLatin1String(".."))
        return rifiuta(QStringLiteral("il nome non è un nome di file"));
    SocketLocale s;
    s.cartella_ = ::open(QFile::encodeName(cartella).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (s.cartella_ < 0) return rifiuta(QString::fromLocal8Bit(std::strerror(errno)));
    // What was opened is judged: nobody else may put anything in it.
    struct stat tenuta {};
    // The folder's owner must be the effective user and the mode must have no group or other write
    // bit: 0755 passes, while 0775 and 0757 are refused.
    if (::fstat(s.cartella_, &tenuta) != 0 || tenuta.st_uid != ::geteuid() || (tenuta.st_mode & 022) != 0)
        return rifiuta(QStringLiteral("la cartella %1 non è privata di questo utente (è dell'utente %2, permessi %3)")
                           .arg(cartella, NomeUtenteSistema(tenuta.st_uid))
                           .arg(tenuta.st_mode & 07777, 4, 8, QLatin1Char('0')));
    s.nome_ = nome;
    const QByteArray n = QFile::encodeName(nome);
    sockaddr_un indirizzo {};
    if (!Indirizzo(s.cartella_, cartella, nome, indirizzo)) return rifiuta(QStringLiteral("il percorso è troppo lungo"));

    struct stat st {};
    // AT_SYMLINK_NOFOLLOW makes a link count as a link, not as whatever it points to.
    if (::fstatat(s.cartella_, n.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid())
            return rifiuta(QStringLiteral("al suo nome si trova %1 dell'utente %2, che non è un socket lasciato da questo "
                                          "programma: non è stato rimosso. Rimuoverlo, o farlo rimuovere da chi può, e "
                                          "riprovare.")
                               .arg(Cosa(st), NomeUtenteSistema(st.st_uid)));
        if (Risponde(indirizzo))
            return rifiuta(QStringLiteral("un altro programma attende già su quel socket, che è stato lasciato com'è."));
        // The program's own socket, left by a process that died: removed
        // while the name is still that very socket.
        struct stat ora {};
        // The entry is stat'ed again just before unlinking; if it changed in between, nothing is
        // removed. A device or inode mismatch leaves errno untouched, which is why EEXIST is the
        // fallback.
        if (::fstatat(s.cartella_, n.constData(), &ora, AT_SYMLINK_NOFOLLOW) != 0 || ora.st_dev != st.st_dev ||
            ora.st_ino != st.st_ino || ::unlinkat(s.cartella_, n.constData(), 0) != 0)
            return rifiuta(QStringLiteral("il socket rimasto da un'esecuzione precedente non si può rimuovere: %1")
                               .arg(QString::fromLocal8Bit(std::strerror(errno ? errno : EEXIST))));
    } else if (errno != ENOENT) {
        return rifiuta(QString::fromLocal8Bit(std::strerror(errno)));
    }

    // Each refusal from here on destroys s, closing the socket and folder descriptors it already
    // holds.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return rifiuta(QString::fromLocal8Bit(std::strerror(errno)));
    s.ascolto_ = fd;
    // The mode the name is made with comes from the socket's own.
    if (::fchmod(fd, 0600) != 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&indirizzo), sizeof indirizzo) != 0)
        return rifiuta(errno == EADDRINUSE ? QStringLiteral("un altro processo lo ha appena creato")
                                           : QString::fromLocal8Bit(std::strerror(errno)));
    if (::fstatat(s.cartella_, n.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISSOCK(st.st_mode))
        return rifiuta(QStringLiteral("il socket appena creato non si trova al suo nome"));
    // This identity is what the destructor checks before it unlinks the name.
    s.dispositivo_ = st.st_dev;
    s.inode_ = st.st_ino;
    // If listen fails, the name is already bound and recorded, so destroying s removes it.
    if (::listen(fd, SOMAXCONN) != 0) return rifiuta(QString::fromLocal8Bit(std::strerror(errno)));
    errore.clear();
    return s;
}
