/*
 * Classifies the file system holding an open descriptor from its statfs type, and decides whether
 * locks taken there reach other machines. Local kinds always do. For shares, the descriptor's
 * device is compared with each folder listed by a callback, which is set by
 * ImpostaCondivisioniConLockComuni and shared under a mutex.
 */
#include "components/db/GenereFileSystem.h"

#include <QFile>
#include <mutex>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace {

struct Condivisioni {
    std::mutex mu;
    std::function<QStringList()> elenco;
};
Condivisioni& condivisioni() {
    // Allocated once and never destroyed, so the mutex stays alive even for calls made during
    // static destruction.
    static auto* c = new Condivisioni;
    return *c;
}

}  // namespace

GenereFs GenereDi(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return GenereFs::Locale;
    // Keeps only the low 32 bits, so a sign-extended f_type still matches these unsigned
    // constants.
    switch (static_cast<unsigned long>(fs.f_type) & 0xffffffffUL) {
    case 0x6969UL: return GenereFs::Nfs;
    case 0x517bUL:       // smbfs
    case 0xff534d42UL:   // cifs
    case 0xfe534d42UL:   // smb2/3
        return GenereFs::Cifs;
    case 0x65735546UL: return GenereFs::Fuse;
    case 0x01021997UL:   // 9p
    case 0x5346414fUL:   // afs
    case 0x6b414653UL:   // kafs
    case 0x00c36400UL:   // ceph
    case 0x73757245UL:   // coda
    case 0x01161970UL:   // gfs2
    case 0x7461636fUL:   // ocfs2
    case 0x0bd00bd0UL:   // lustre
        return GenereFs::AltraRete;
    default: return GenereFs::Locale;
    }
}

bool LockVistiDaAltreMacchine(int fd) {
    if (GenereDi(fd) == GenereFs::Locale) return true;
    // Copied under the lock and called outside it, so a slow callback does not hold the mutex.
    std::function<QStringList()> elenco;
    {
        Condivisioni& c = condivisioni();
        const std::lock_guard l(c.mu);
        elenco = c.elenco;
    }
    // With no callback installed, no share counts as having common locks.
    if (!elenco) return false;
    struct stat qui {};
    if (::fstat(fd, &qui) != 0) return false;
    for (const QString& cartella : elenco()) {
        struct stat st {};
        // Empty names and folders that stat cannot reach are skipped.
        if (!cartella.isEmpty() && ::stat(QFile::encodeName(cartella).constData(), &st) == 0 &&
            st.st_dev == qui.st_dev)
            return true;
    }
    return false;
}

void ImpostaCondivisioniConLockComuni(std::function<QStringList()> elenco) {
    Condivisioni& c = condivisioni();
    const std::lock_guard l(c.mu);
    c.elenco = std::move(elenco);
}
