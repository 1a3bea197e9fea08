// Preloaded into a test to make this machine's file system behave as a
// network one: renameat2() with any flag fails with EINVAL, and a file made
// with no name (O_TMPFILE) with EOPNOTSUPP, as on NFS, CIFS and many FUSE
// file systems; built with COMIVA_SENZA_COLLEGAMENTI, link()
// and linkat() fail with EPERM too, as on CIFS without Unix extensions. A
// rename without flags, and everything else, goes to the system unchanged.
#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
#ifdef COMIVA_SENZA_COLLEGAMENTI
constexpr bool kSenzaCollegamenti = true;
#else
constexpr bool kSenzaCollegamenti = false;
#endif

bool senzaNome(int opzioni) { return (opzioni & O_TMPFILE) == O_TMPFILE; }

mode_t modoDi(int opzioni, va_list a) {
    return (opzioni & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(a, int)) : 0;
}
}  // namespace

extern "C" {

int renameat2(int daFd, const char* da, int aFd, const char* a, unsigned int opzioni) {
    if (opzioni != 0) {
        errno = EINVAL;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_renameat2, daFd, da, aFd, a, 0U));
}

int linkat(int daFd, const char* da, int aFd, const char* a, int opzioni) {
    if (kSenzaCollegamenti) {
        errno = EPERM;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_linkat, daFd, da, aFd, a, opzioni));
}

int link(const char* da, const char* a) {
    if (kSenzaCollegamenti) {
        errno = EPERM;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_linkat, AT_FDCWD, da, AT_FDCWD, a, 0));
}

int openat(int cartella, const char* nome, int opzioni, ...) {
    va_list a;
    va_start(a, opzioni);
    const mode_t modo = modoDi(opzioni, a);
    va_end(a);
    if (senzaNome(opzioni)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_openat, cartella, nome, opzioni, modo));
}

int openat64(int cartella, const char* nome, int opzioni, ...) {
    va_list a;
    va_start(a, opzioni);
    const mode_t modo = modoDi(opzioni, a);
    va_end(a);
    return openat(cartella, nome, opzioni, modo);
}
}
