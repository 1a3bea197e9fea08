#include "components/db/RinominaSicura.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file system without hard links (CIFS without Unix extensions, some FUSE).
bool senzaCollegamenti(int e) { return e == EPERM || e == EOPNOTSUPP || e == ENOSYS || e == EMLINK; }

}  // namespace

bool SenzaOpzioneRinomina(int errore) { return errore == EINVAL || errore == ENOSYS || errore == EOPNOTSUPP; }

int NominaSenzaSostituire(int daCartella, const char* da, int aCartella, const char* a, bool collegando,
                          ViaNome& via, const std::function<void()>& primaDellaRinomina) {
    via = ViaNome::Esclusiva;
    if (::renameat2(daCartella, da, aCartella, a, RENAME_NOREPLACE) == 0) return 0;
    if (!SenzaOpzioneRinomina(errno)) return errno;
    if (collegando) {
        via = ViaNome::Collegamento;
        if (::linkat(daCartella, da, aCartella, a, 0) == 0) return 0;
        if (!senzaCollegamenti(errno)) return errno;
    }
    via = ViaNome::Controllo;
    struct stat st {};
    if (::fstatat(aCartella, a, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    if (primaDellaRinomina) primaDellaRinomina();
    return ::renameat(daCartella, da, aCartella, a) == 0 ? 0 : errno;
}

int RinominaSenzaSostituire(int daCartella, const QByteArray& da, int aCartella, const QByteArray& a,
                            bool collegando) {
    struct stat prima {};
    if (::fstatat(daCartella, da.constData(), &prima, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    ViaNome via;
    if (const int e = NominaSenzaSostituire(daCartella, da.constData(), aCartella, a.constData(), collegando, via))
        return e;
    // A link leaves the old name: it goes while it is still the file linked.
    struct stat ora {};
    if (via == ViaNome::Collegamento && ::fstatat(daCartella, da.constData(), &ora, AT_SYMLINK_NOFOLLOW) == 0 &&
        ora.st_dev == prima.st_dev && ora.st_ino == prima.st_ino)
        ::unlinkat(daCartella, da.constData(), 0);
    return 0;
}
