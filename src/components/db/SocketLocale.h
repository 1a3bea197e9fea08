#pragma once
// A listening local (Unix) socket made at a name in a folder the program
// holds: the menu's, in this user's private folder. The folder is opened
// once and held; everything after is done through its descriptor (the socket
// is bound through it, what stands at the name is looked at and removed in
// it), so the name is never looked up again. What stands at the name first
// is removed only when it is the program's own stale socket: a socket, this
// user's, that nobody answers on. A live socket, another user's, a link, a
// file or a folder stays, and the making is refused naming what is there.
//
// The socket is made mode 0600 (on the descriptor, before it has a name). Its
// name is removed when the object goes, only while it is still that socket.
#include <QString>
#include <sys/types.h>

class SocketLocale {
public:
    SocketLocale() = default;
    ~SocketLocale();
    SocketLocale(SocketLocale&& altro) noexcept;
    SocketLocale& operator=(SocketLocale&& altro) noexcept;
    SocketLocale(const SocketLocale&) = delete;
    SocketLocale& operator=(const SocketLocale&) = delete;

    // The socket listening at `nome` in the folder `cartella`; not valid,
    // with the reason in Italian in `errore` (to follow the socket's path in
    // the caller's sentence), when it cannot be made.
    static SocketLocale InAscolto(const QString& cartella, const QString& nome, QString& errore);

    bool Valido() const { return ascolto_ >= 0; }
    // The listening descriptor, the caller's from now on (for
    // QLocalServer::listen(qintptr)). The folder stays held by this object,
    // which keeps the name the socket was bound to leading there.
    int CediAscolto();

private:
    int cartella_ = -1;
    int ascolto_ = -1;
    QString nome_;
    dev_t dispositivo_ = 0;
    ino_t inode_ = 0;
};
