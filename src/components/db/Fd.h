#pragma once
// A descriptor closed when it goes out of scope: the file door's, for the
// descriptors its steps open and give up on every way out.
#include <QByteArray>
#include <cerrno>
#include <utility>
#include <unistd.h>

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(Fd&& a) noexcept : fd_(std::exchange(a.fd_, -1)) {}
    Fd& operator=(Fd&& a) noexcept {
        if (this != &a) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = std::exchange(a.fd_, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // The descriptor handed over: no longer closed here.
    int cedi() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Every byte of `testo` to `fd`, a write interrupted by a signal taken up
// again.
inline bool ScriviTutto(int fd, const QByteArray& testo) {
    for (qsizetype fatto = 0; fatto < testo.size();) {
        const ssize_t n = ::write(fd, testo.constData() + fatto, size_t(testo.size() - fatto));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        fatto += n;
    }
    return true;
}
