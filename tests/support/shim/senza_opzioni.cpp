// Preloaded into a test to make this machine's file system behave as a
// network one: renameat2() with any flag fails with EINVAL, as on NFS, CIFS
// and many FUSE file systems; built with COMIVA_SENZA_COLLEGAMENTI, link()
// and linkat() fail with EPERM too, as on CIFS without Unix extensions. A
// rename without flags, and everything else, goes to the system unchanged.
#include <cerrno>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
#ifdef COMIVA_SENZA_COLLEGAMENTI
constexpr bool kSenzaCollegamenti = true;
#else
constexpr bool kSenzaCollegamenti = false;
#endif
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
}
