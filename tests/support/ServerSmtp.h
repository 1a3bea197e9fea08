#pragma once
// The SMTP server of the e-mail tests (tests/components/posta/server_smtp.py)
// on a free port of 127.0.0.1, asking for one login: each message it accepts
// is kept in the folder given, with its envelope. The addresses `rifiutati`
// it refuses, as sender or recipient. Given a certificate and its key (PEM
// files), it offers STARTTLS under them and takes a login only over it.
#include "support/PercorsiTest.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <algorithm>

// The part of a MIME message that follows the headers of the part whose
// headers contain `tipo`, decoded from base64.
inline QByteArray ParteMime(const QByteArray& mime, const QByteArray& tipo) {
    const qsizetype i = mime.indexOf("Content-Type: " + tipo);
    if (i < 0) return {};
    const qsizetype inizio = mime.indexOf("\r\n\r\n", i) + 4;
    const qsizetype fine = mime.indexOf("\r\n--", inizio);
    return QByteArray::fromBase64(mime.mid(inizio, fine - inizio).replace("\r\n", ""));
}

// A header's value, an encoded word decoded ("" when missing).
inline QString IntestazioneMime(const QByteArray& mime, const QByteArray& nome) {
    const qsizetype i = mime.startsWith(nome + ": ") ? 0 : mime.indexOf("\r\n" + nome + ": ");
    if (i < 0) return {};
    const qsizetype inizio = mime.indexOf(": ", i) + 2;
    const QByteArray v = mime.mid(inizio, mime.indexOf("\r\n", inizio) - inizio);
    if (v.startsWith("=?UTF-8?B?") && v.endsWith("?="))
        return QString::fromUtf8(QByteArray::fromBase64(v.mid(10, v.size() - 12)));
    return QString::fromUtf8(v);
}

// The text of a PDF as pdftotext reads it.
inline QString TestoPdf(const QByteArray& pdf) {
    QTemporaryFile f;
    if (!f.open()) return {};
    f.write(pdf);
    f.flush();
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {f.fileName(), QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class ServerSmtp {
public:
    ServerSmtp(const QString& cartella, const QString& utente, const QString& parola,
               const QStringList& rifiutati = {}, const QString& certificato = {}, const QString& chiave = {})
        : cartella_(cartella) {
        if (!certificato.isEmpty()) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("SMTP_CERTIFICATO"), certificato);
            env.insert(QStringLiteral("SMTP_CHIAVE"), chiave);
            p_.setProcessEnvironment(env);
        }
        const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                  : QStringLiteral("python3");
        p_.start(python, QStringList{CartellaSorgenti() + QStringLiteral("/tests/components/posta/server_smtp.py"),
                                     cartella, utente, parola} +
                             rifiutati);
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
    // Every login and password that reached it, a line each.
    QByteArray autenticazioni() const { return leggi(QStringLiteral("autenticazioni")); }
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
