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
// again. False, errno set, when a byte could not be written: a write that
// writes nothing sets no errno of its own, so EIO stands for it (a caller
// tells the user errno, never one a call before left). `scrivi` is the
// system's write but where a test makes one fail.
inline bool ScriviTutto(int fd, const QByteArray& testo, ssize_t (*scrivi)(int, const void*, size_t) = ::write) {
    for (qsizetype fatto = 0; fatto < testo.size();) {
        const ssize_t n = scrivi(fd, testo.constData() + fatto, size_t(testo.size() - fatto));
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        fatto += n;
    }
    return true;
}
