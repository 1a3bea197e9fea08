#pragma once
// Work done in a child process whose memory is bounded (RLIMIT_AS), for the
// tests that a file too large is refused without being read into memory:
// reading it there ends the child (std::bad_alloc), never the test.
#include <QByteArray>
#include <functional>
#include <optional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// What `lavoro` answers in a child limited to `limite` bytes of address
// space; nothing when the child did not end normally.
inline std::optional<QByteArray> InFiglioConMemoria(rlim_t limite, const std::function<QByteArray()>& lavoro) {
    int via[2];
    if (::pipe(via) != 0) return std::nullopt;
    const pid_t figlio = ::fork();
    if (figlio < 0) return std::nullopt;
    if (figlio == 0) {
        ::close(via[0]);
        struct rlimit r {};
        ::getrlimit(RLIMIT_AS, &r);
        r.rlim_cur = limite;
        ::setrlimit(RLIMIT_AS, &r);
        const QByteArray risposta = lavoro();
        (void)!::write(via[1], risposta.constData(), static_cast<size_t>(risposta.size()));
        ::_exit(0);
    }
    ::close(via[1]);
    QByteArray risposta;
    char buf[512];
    ssize_t n;
    while ((n = ::read(via[0], buf, sizeof buf)) > 0) risposta.append(buf, static_cast<int>(n));
    ::close(via[0]);
    int stato = 0;
    if (::waitpid(figlio, &stato, 0) != figlio || !WIFEXITED(stato) || WEXITSTATUS(stato) != 0) return std::nullopt;
    return risposta;
}
