#pragma once
// Work done in a child of its own mount namespace where /proc is an empty
// folder, as in a sandbox, a chroot or a container that does not mount it.
#include <QString>
#include <cstring>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

// Exit status 77 with the reason when the namespace cannot be had here (the
// caller skips the test, saying why).
constexpr int kSenzaProcNonPermesso = 77;

// Runs `prova` in such a child; its exit status (-1 when it did not end
// normally), or kSenzaProcNonPermesso with `motivo` saying why.
inline int SenzaProc(const std::function<int()>& prova, QString& motivo) {
    int tubo[2];
    if (::pipe(tubo) != 0) return -1;
    const pid_t figlio = ::fork();
    if (figlio == 0) {
        ::close(tubo[0]);
        const auto esci = [&](const char* perche) {
            if (::write(tubo[1], perche, std::strlen(perche)) < 0) ::_exit(78);
            ::_exit(kSenzaProcNonPermesso);
        };
        if (::unshare(CLONE_NEWNS) != 0) esci("unshare(CLONE_NEWNS) non permesso");
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) esci("mount privato non permesso");
        if (::mount("vuoto", "/proc", "tmpfs", 0, nullptr) != 0) esci("tmpfs su /proc non permesso");
        if (::access("/proc/self/fd", F_OK) == 0) esci("/proc ancora visibile");
        ::_exit(prova());
    }
    ::close(tubo[1]);
    char buffer[200] = {};
    const ssize_t n = ::read(tubo[0], buffer, sizeof buffer - 1);
    ::close(tubo[0]);
    int stato = 0;
    if (figlio < 0 || ::waitpid(figlio, &stato, 0) != figlio || !WIFEXITED(stato)) return -1;
    if (n > 0) motivo = QString::fromUtf8(buffer, int(n));
    return WEXITSTATUS(stato);
}
