#include "components/db/StrategiaCartella.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <cerrno>
#include <map>
#include <utility>
#include <mutex>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex mu;
// Learnt per mount: a device number alone is reused by the next FUSE
// mount once one is gone (a bindfs share unmounted, an sshfs one mounted),
// and so is the plain mount id; the kernel's never-reused id tells them
// apart where it has one.
using Montaggio = std::pair<dev_t, quint64>;
std::map<Montaggio, StrategiaCartella>& imparate() {
    static auto* m = new std::map<Montaggio, StrategiaCartella>;
    return *m;
}

#ifndef STATX_MNT_ID_UNIQUE
#define STATX_MNT_ID_UNIQUE 0x00004000U
#endif

// The mount of the folder at `fd`, as well as the kernel can tell it.
Montaggio montaggioDi(int fd, dev_t dispositivo) {
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID_UNIQUE, &sx) == 0 && (sx.stx_mask & STATX_MNT_ID_UNIQUE))
        return {dispositivo, sx.stx_mnt_id};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) == 0 && (sx.stx_mask & STATX_MNT_ID))
        return {dispositivo, sx.stx_mnt_id};
    return {dispositivo, 0};
}

bool stesso(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// What a file system without the step answers (a rename flag it does not
// know, no hard links), as opposed to a refusal.
bool senzaPasso(int e) { return e == EINVAL || e == ENOSYS || e == EPERM || e == EOPNOTSUPP || e == EMLINK; }

// Asks the folder `fd` each step on a hidden file of its own, removed at
// once. False when no file can be made there.
bool prova(int fd, StrategiaCartella& s) {
    const QByteArray base = ".comiva-prova." + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
    const QByteArray uno = base + ".1", due = base + ".2", tre = base + ".3";
    const int f = ::openat(fd, uno.constData(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (f < 0) return false;
    struct stat aperto {};
    ::fstat(f, &aperto);
    ::close(f);
    struct stat visto {};
    // A hard link, and whether the second name shows the file's inode.
    if (::linkat(fd, uno.constData(), fd, due.constData(), 0) == 0) {
        s.collegamenti = true;
        s.identitaPerInode = ::fstatat(fd, due.constData(), &visto, AT_SYMLINK_NOFOLLOW) == 0 && stesso(visto, aperto);
    } else {
        s.collegamenti = !senzaPasso(errno);
        // Without links, a rename tells whether a name keeps its file's number.
        if (::renameat(fd, uno.constData(), fd, due.constData()) == 0) {
            s.identitaPerInode =
                ::fstatat(fd, due.constData(), &visto, AT_SYMLINK_NOFOLLOW) == 0 && stesso(visto, aperto);
            ::renameat(fd, due.constData(), fd, uno.constData());
        }
    }
    // The rename that replaces nothing, from a name that stands to a free one.
    const QByteArray& mosso = s.collegamenti ? due : uno;
    s.esclusiva = ::renameat2(fd, mosso.constData(), fd, tre.constData(), RENAME_NOREPLACE) == 0 || !senzaPasso(errno);
    if (!s.collegamenti) ::renameat(fd, tre.constData(), fd, uno.constData());
    // The exchange needs two names that stand.
    const int altro = ::openat(fd, due.constData(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (altro >= 0) ::close(altro);
    s.scambio = ::renameat2(fd, uno.constData(), fd, due.constData(), RENAME_EXCHANGE) == 0 || !senzaPasso(errno);
    for (const QByteArray* n : {&uno, &due, &tre}) ::unlinkat(fd, n->constData(), 0);
    // A file made with no name: linked in once whole (by /proc/self/fd).
    const int anonimo = ::openat(fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    s.anonimi = anonimo >= 0 && ::access("/proc/self/fd", X_OK) == 0;
    if (anonimo >= 0) ::close(anonimo);
    return true;
}

}  // namespace

StrategiaCartella StrategiaDi(int cartella) {
    StrategiaCartella s;
    struct stat st {};
    if (cartella < 0 || ::fstat(cartella, &st) != 0) return s;
    {
        const std::lock_guard l(mu);
        if (const auto i = imparate().find(montaggioDi(cartella, st.st_dev)); i != imparate().end()) return i->second;
    }
    if (!prova(cartella, s)) {
        // Nothing could be asked (a folder this user may not write): only
        // the steps every file system has (a plain create, a look and a
        // plain rename), so that a step fails with the folder's own refusal
        // (EACCES, EROFS) and never with a flag's absence; nothing is kept.
        s.esclusiva = s.scambio = s.collegamenti = s.anonimi = false;
        return s;
    }
    const std::lock_guard l(mu);
    imparate()[montaggioDi(cartella, st.st_dev)] = s;
    return s;
}

const char* NomeVia(StrategiaCartella::Via via) {
    switch (via) {
    case StrategiaCartella::Via::DiscoLocale: return "disco locale";
    case StrategiaCartella::Via::ReteConCollegamenti: return "rete con collegamenti fisici";
    case StrategiaCartella::Via::ReteSenzaCollegamenti: return "rete senza collegamenti fisici";
    }
    return "";
}
