#pragma once
// A test's child made into another machine: in a mount and host-name
// namespace of its own it puts a boot id of its own over
// /proc/sys/kernel/random/boot_id and the given machine id over
// /etc/machine-id (one id for clones of one image), takes the host name
// given, and has the program read its identity again. The shares mounted
// before stay reachable through the child's copy of the mounts.
#include "components/db/BloccoTerminale.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QUuid>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

// False where namespaces or mounts are not permitted (the test is then
// skipped). `cartella` is a folder of the test's, for the two files.
inline bool DiventaAltraMacchina(const QByteArray& cartella, const QByteArray& idMacchina, const char* nome) {
    if (::unshare(CLONE_NEWNS | CLONE_NEWUTS) != 0) return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    if (::sethostname(nome, std::strlen(nome)) != 0) return false;
    const QByteArray suffisso = QByteArray::number(::getpid());
    const auto metti = [&](const char* sopra, const QByteArray& testo) {
        const QByteArray file = cartella + "/identita-" + suffisso + '-' + QByteArray::number(qHash(QByteArray(sopra)));
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        const bool scritto = ::write(fd, testo.constData(), size_t(testo.size())) == testo.size();
        ::close(fd);
        return scritto && ::mount(file.constData(), sopra, nullptr, MS_BIND, nullptr) == 0;
    };
    const QByteArray avvio = QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + '\n';
    if (!metti("/proc/sys/kernel/random/boot_id", avvio) || !metti("/etc/machine-id", idMacchina + '\n'))
        return false;
    RileggiMacchinaProva();
    return TitolareBlocco::Questo().avvio + '\n' == avvio;
}
