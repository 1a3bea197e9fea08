#pragma once
// The SMTP server of the e-mail tests (tests/components/posta/server_smtp.py)
// on a free port of 127.0.0.1, asking for one login: each message it accepts
// is kept in the folder given, with its envelope.
#include "support/PercorsiTest.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <algorithm>

class ServerSmtp {
public:
    ServerSmtp(const QString& cartella, const QString& utente, const QString& parola) : cartella_(cartella) {
        const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                  : QStringLiteral("python3");
        p_.start(python, {CartellaSorgenti() + QStringLiteral("/tests/components/posta/server_smtp.py"), cartella, utente,
                          parola});
        const QDeadlineTimer limite(30000);
        while (!p_.canReadLine() && p_.state() != QProcess::NotRunning && !limite.hasExpired())
            p_.waitForReadyRead(static_cast<int>(std::max<qint64>(1, limite.remainingTime())));
        porta = p_.canReadLine() ? p_.readLine().trimmed().toInt() : 0;
        errore = QString::fromLocal8Bit(p_.readAllStandardError());
    }
    ~ServerSmtp() {
        p_.closeWriteChannel();
        if (!p_.waitForFinished(10000)) {
            p_.kill();
            p_.waitForFinished(5000);
        }
    }
    // The n-th message accepted, and its envelope (sender, then recipients, a line each).
    QByteArray messaggio(int n) const { return leggi(QStringLiteral("messaggio%1.eml").arg(n)); }
    QByteArray busta(int n) const { return leggi(QStringLiteral("messaggio%1.busta").arg(n)); }
    int porta = 0;
    QString errore;

private:
    QByteArray leggi(const QString& nome) const {
        QFile f(QDir(cartella_).filePath(nome));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString cartella_;
    QProcess p_;
};
