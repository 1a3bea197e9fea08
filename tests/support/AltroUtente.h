#pragma once
// File work done as another user of a shared folder, for the tests of who
// may open, lock and recover a database file. As root the calling thread's
// file-system identity is switched (setfsuid, setfsgid): its file modes then
// bind it as any user's, root's overrides being dropped with the switch, and
// the files it makes are that user's. Other threads keep root's identity.
// As any other user there is nobody else to be: the work runs as the process's
// own user, whose file modes bind it anyway.
#include <cstdio>
#include <sys/syscall.h>
#include <vector>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace AltroUtente {

inline bool Root() { return ::geteuid() == 0; }

// Two users who share a folder, and a third who may read and write the file only.
constexpr uid_t kA = 60001;
constexpr uid_t kB = 60002;
constexpr uid_t kC = 60003;
// The group of an office whose users share a folder.
constexpr gid_t kUfficio = 60010;

// Whether the folder `cartella` keeps a link given to another user as that
// user's: not on a share that makes every link its server's user's and sets
// the owner of what a link leads to instead (sshfs), where the tests of
// other users' links cannot be set up.
inline bool CartellaTieneIProprietari(const char* cartella) {
    if (!Root()) return false;
    char nome[4096];
    std::snprintf(nome, sizeof nome, "%s/.prova-proprietario-%d", cartella, int(::getpid()));
    if (::symlink(".nessuno", nome) != 0) return false;
    struct stat st {};
    const bool tiene = ::lchown(nome, kA, kA) == 0 && ::lstat(nome, &st) == 0 && st.st_uid == kA;
    ::unlink(nome);
    return tiene;
}

class Come {
public:
    // `gruppo`: the group the user's file work goes as (a group shared by
    // several users); the user's own, numbered as the user, by default.
    explicit Come(uid_t uid, gid_t gruppo = static_cast<gid_t>(-1)) : attivo_(Root()) {
        if (!attivo_) return;
        ::setfsgid(gruppo == static_cast<gid_t>(-1) ? uid : gruppo);
        ::setfsuid(uid);
    }
    ~Come() {
        if (!attivo_) return;
        ::setfsuid(0);
        ::setfsgid(0);
    }
    Come(const Come&) = delete;
    Come& operator=(const Come&) = delete;

private:
    bool attivo_;
};

// As `uid` with his own primary group (numbered as him, as real users have
// theirs), a member of `gruppi` besides: the calling thread's supplementary
// groups, set by the raw system call, which changes this thread only (the C
// library's setgroups would change every thread).
class ComeMembro {
public:
    ComeMembro(uid_t uid, std::vector<gid_t> gruppi) : attivo_(Root()) {
        if (!attivo_) return;
        prima_.resize(size_t(::getgroups(0, nullptr)));
        if (!prima_.empty()) prima_.resize(size_t(::getgroups(int(prima_.size()), prima_.data())));
        ::syscall(SYS_setgroups, gruppi.size(), gruppi.data());
        ::setfsgid(uid);
        ::setfsuid(uid);
    }
    ~ComeMembro() {
        if (!attivo_) return;
        ::setfsuid(0);
        ::setfsgid(0);
        ::syscall(SYS_setgroups, prima_.size(), prima_.data());
    }
    ComeMembro(const ComeMembro&) = delete;
    ComeMembro& operator=(const ComeMembro&) = delete;

private:
    bool attivo_;
    std::vector<gid_t> prima_;
};

}  // namespace AltroUtente
