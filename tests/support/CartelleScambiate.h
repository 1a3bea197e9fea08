#pragma once
// An office folder where member C may exchange any two names (writable by
// the office's group, not sticky), holding C's own folder "esca" and, beside
// it, this user's own link "verso" to a private folder of his (mode 0700).
// C exchanges the two (RENAME_EXCHANGE) once, in the calling thread as C
// (AltroUtente::Come), or again and again in a process of his own: a name
// through "esca" then leads into the private folder by the user's own link,
// which the door follows. Needs the administrator.
#include "support/AltroUtente.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

class CartelleScambiate {
public:
    // Made inside `dentro` (searchable by all).
    explicit CartelleScambiate(const QString& dentro)
        : base(dentro + "/ufficio"), esca(base + "/esca"), verso(base + "/verso"), privata(dentro + "/privata") {
        QDir().mkpath(esca);
        QDir().mkpath(privata);
        ::chmod(c(dentro), 0755);
        ::chown(c(base), 0, AltroUtente::kUfficio);
        ::chmod(c(base), 0770);
        ::chown(c(esca), AltroUtente::kC, AltroUtente::kUfficio);
        ::chmod(c(esca), 02775);
        ::chmod(c(privata), 0700);
        const QByteArray dove = QFile::encodeName(privata);
        ::symlink(dove.constData(), c(verso));
    }

    // The exchange, once, as C; true when it was made.
    bool Scambia() const {
        const QByteArray a = QFile::encodeName(esca), b = QFile::encodeName(verso);
        const AltroUtente::Come comeC(AltroUtente::kC, AltroUtente::kUfficio);
        return ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0;
    }

    // C's process exchanging the two `giri` times, or until Ferma.
    pid_t InCiclo(long giri) const {
        const QByteArray a = QFile::encodeName(esca), b = QFile::encodeName(verso);
        const pid_t figlio = ::fork();
        if (figlio != 0) return figlio;
        if (::setgid(AltroUtente::kUfficio) != 0 || ::setuid(AltroUtente::kC) != 0) ::_exit(2);
        for (long i = 0; i < giri; ++i)
            if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) != 0) ::_exit(3);
        ::_exit(0);
    }
    // Stops C's process; false when it failed before (no exchange made).
    static bool Ferma(pid_t figlio) {
        ::kill(figlio, SIGKILL);
        int stato = 0;
        ::waitpid(figlio, &stato, 0);
        return WIFSIGNALED(stato) || (WIFEXITED(stato) && WEXITSTATUS(stato) == 0);
    }
    // The two names as they were made: "esca" C's folder again.
    void Rimetti() const {
        struct stat st {};
        if (::lstat(c(esca), &st) == 0 && S_ISLNK(st.st_mode)) Scambia();
    }

    QString base, esca, verso, privata;

private:
    static const char* c(const QString& s) {
        static thread_local QByteArray b;
        b = QFile::encodeName(s);
        return b.constData();
    }
};
