/*
 * Gives names without replacing what stands there, takes names aside to judge them before removal,
 * and reopens judged files by name. NominaSenzaSostituire picks its step through ViaDelNome, and
 * RinominaSenzaSostituire wraps it for callers that hold only names. TogliSeE moves a name aside
 * through RinominaSenzaSostituire or a plain rename, then removes it or puts it back.
 * RiapriNellaCartella and DescrittorePerPercorso compare device and inode to make sure the file
 * reached is the file held.
 */
#include "components/db/RinominaSicura.h"

#include <QByteArray>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The exclusive rename wins whenever the folder has it; a hard link is used only when the caller
// allows it and the folder supports links.
ViaNome ViaDelNome(const StrategiaCartella& strategia, bool collegando) {
    if (strategia.esclusiva) return ViaNome::Esclusiva;
    return collegando && strategia.collegamenti ? ViaNome::Collegamento : ViaNome::Controllo;
}

int NominaSenzaSostituire(const StrategiaCartella& strategia, int daCartella, const char* da, int aCartella,
                          const char* a, bool collegando, ViaNome& via,
                          const std::function<void()>& primaDellaRinomina) {
    via = ViaDelNome(strategia, collegando);
    switch (via) {
    case ViaNome::Esclusiva:
        return ::renameat2(daCartella, da, aCartella, a, RENAME_NOREPLACE) == 0 ? 0 : errno;
    case ViaNome::Collegamento: return ::linkat(daCartella, da, aCartella, a, 0) == 0 ? 0 : errno;
    case ViaNome::Controllo: break;
    }
    struct stat st {};
    // Any entry at `a`, even a dangling link, counts as taken; errors other than ENOENT are
    // returned as they are.
    if (::fstatat(aCartella, a, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    if (primaDellaRinomina) primaDellaRinomina();
    return ::renameat(daCartella, da, aCartella, a) == 0 ? 0 : errno;
}

int RinominaSenzaSostituire(const StrategiaCartella& strategia, int daCartella, const QByteArray& da, int aCartella,
                            const QByteArray& a, bool collegando) {
    struct stat prima {};
    // The inode is noted before naming so that, after a link, the old name is removed only while
    // it still leads to that same file.
    if (::fstatat(daCartella, da.constData(), &prima, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    ViaNome via;
    if (const int e = NominaSenzaSostituire(strategia, daCartella, da.constData(), aCartella, a.constData(),
                                            collegando, via))
        return e;
    // A link leaves the old name: it goes while it is still the file linked.
    struct stat ora {};
    if (via == ViaNome::Collegamento && ::fstatat(daCartella, da.constData(), &ora, AT_SYMLINK_NOFOLLOW) == 0 &&
        ora.st_dev == prima.st_dev && ora.st_ino == prima.st_ino)
        ::unlinkat(daCartella, da.constData(), 0);
    return 0;
}

Tolto TogliSeE(int cartella, const QByteArray& nome, const PostoDaParte& dove,
               const std::function<bool(int, const QByteArray&)>& giudizio) {
    Tolto t;
    const auto sposta = [&](int da, const QByteArray& n, int a, const QByteArray& m, bool collegando) {
        if (dove.senzaSostituire) return RinominaSenzaSostituire(dove.strategia, da, n, a, m, collegando);
        return ::renameat(da, n.constData(), a, m.constData()) == 0 ? 0 : errno;
    };
    // A fresh name is asked for on each try; only EEXIST retries, so after 8 taken names EEXIST is
    // returned.
    for (int tentativo = 0; tentativo < 8; ++tentativo) {
        t.aParte = dove.nome();
        t.errore = sposta(cartella, nome, dove.cartella, t.aParte, false);
        if (t.errore != EEXIST) break;
    }
    if (t.errore != 0) return t;
    t.spostato = true;
    // The judgement sees only what went aside, so a file put at `nome` meanwhile is never judged
    // or removed.
    t.suo = giudizio(dove.cartella, t.aParte);
    if (t.suo) {
        t.errore = dove.rimuovi ? dove.rimuovi(dove.cartella, t.aParte)
                   : ::unlinkat(dove.cartella, t.aParte.constData(), 0) == 0 ? 0 : errno;
        t.tolto = t.errore == 0;
        return t;
    }
    t.errore = sposta(dove.cartella, t.aParte, cartella, nome, dove.rimettiCollegando);
    t.rimesso = t.errore == 0;
    return t;
}

int RiapriNellaCartella(int cartella, const char* nome, const struct stat& visto, int accesso) {
    const int fd = ::openat(cartella, nome, accesso | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // With O_NOFOLLOW, a link at the name gives ELOOP; this, a missing name and ENXIO all
        // become ESTALE.
        if (errno == ELOOP || errno == ENOENT || errno == ENXIO) errno = ESTALE;
        return -1;
    }
    struct stat st {};
    const bool letto = ::fstat(fd, &st) == 0;
    if (letto && st.st_dev == visto.st_dev && st.st_ino == visto.st_ino) return fd;
    const int e = letto ? ESTALE : errno;
    ::close(fd);
    errno = e;
    return -1;
}

bool DescrittorePerPercorso(int fd) {
    int tubo[2] = {-1, -1};
    // With -1, the read end of a new pipe is probed, so the answer tells whether /proc reaches
    // this process's descriptors at all.
    if (fd < 0) {
        if (::pipe2(tubo, O_CLOEXEC) != 0) return false;
        fd = tubo[0];
    }
    struct stat tenuto {}, perNome {};
    const bool raggiunto = ::fstat(fd, &tenuto) == 0 &&
                           ::stat(("/proc/self/fd/" + QByteArray::number(fd)).constData(), &perNome) == 0 &&
                           tenuto.st_dev == perNome.st_dev && tenuto.st_ino == perNome.st_ino;
    // Only the pipe's own ends are closed: with a caller's fd, both stay -1.
    for (const int t : tubo)
        if (t >= 0) ::close(t);
    return raggiunto;
}
