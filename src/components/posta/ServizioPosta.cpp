#include "components/posta/ServizioPosta.h"

#include "components/core/ErroreRun.h"
#include "components/db/AccessoFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <curl/curl.h>

namespace {

QByteArray base64Righe(const QByteArray& dati) {
    const QByteArray b = dati.toBase64();
    QByteArray r;
    for (qsizetype i = 0; i < b.size(); i += 76) r += b.mid(i, 76) + "\r\n";
    return r;
}

// A header value: plain ASCII as it is, anything else as an encoded word.
QByteArray intestazione(const QString& v) {
    bool ascii = true;
    for (QChar c : v) ascii = ascii && c.unicode() < 128 && c.unicode() >= 32;
    if (ascii) return v.toLatin1();
    return "=?UTF-8?B?" + v.toUtf8().toBase64() + "?=";
}

// An address header: the name encoded when needed, the address as it is.
QByteArray intestazioneIndirizzo(const QString& v) {
    const QString nudo = IndirizzoNudo(v);
    const int apre = v.indexOf(QLatin1Char('<'));
    if (apre <= 0) return nudo.toLatin1();
    QString nome = v.left(apre).trimmed();
    if (nome.startsWith(QLatin1Char('"')) && nome.endsWith(QLatin1Char('"')) && nome.size() >= 2) nome = nome.mid(1, nome.size() - 2);
    if (nome.isEmpty()) return nudo.toLatin1();
    bool ascii = true;
    for (QChar c : nome) ascii = ascii && c.unicode() < 128;
    const QByteArray n = ascii ? "\"" + nome.toLatin1().replace("\"", "") + "\"" : intestazione(nome);
    return n + " <" + nudo.toLatin1() + ">";
}

struct Lettura {
    QByteArray dati;
    qsizetype pos = 0;
};

size_t leggi(char* buf, size_t dim, size_t n, void* u) {
    auto* l = static_cast<Lettura*>(u);
    const qsizetype quanti = std::min<qsizetype>(static_cast<qsizetype>(dim * n), l->dati.size() - l->pos);
    if (quanti <= 0) return 0;
    memcpy(buf, l->dati.constData() + l->pos, static_cast<size_t>(quanti));
    l->pos += quanti;
    return static_cast<size_t>(quanti);
}

// The Italian words of a failure, with the library's own on a line of their own.
QString conDettaglio(const QString& italiano, const QString& libreria) {
    return libreria.isEmpty() ? italiano : italiano + QStringLiteral("\r\n") + libreria;
}

// The sockets the library holds open, so that a stopped sending can cut
// them: the library otherwise says goodbye to the server and waits for its
// answer, the very wait the user has just stopped.
int notaPresa(void* u, curl_socket_t fd, curlsocktype) {
    static_cast<std::set<curl_socket_t>*>(u)->insert(fd);
    return CURL_SOCKOPT_OK;
}

int chiudiPresa(void* u, curl_socket_t fd) {
    static_cast<std::set<curl_socket_t>*>(u)->erase(fd);
    return ::close(fd);
}

RisultatoPosta smtp(const MessaggioPosta& m, const ConfigPosta& c, const QByteArray& mime) {
    static const bool iniziato = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!iniziato) return {EsitoPosta::Errore, QStringLiteral("libcurl non inizializzata")};
    if (c.server.trimmed().isEmpty()) return {EsitoPosta::Errore, QStringLiteral("server SMTP mancante")};
    const int porta = c.porta > 0 ? c.porta : (c.ssl ? 465 : 25);
    const bool implicito = c.ssl && porta == 465;
    const QByteArray url = (implicito ? "smtps://" : "smtp://") + c.server.trimmed().toUtf8() + ":" + QByteArray::number(porta);
    CURL* h = curl_easy_init();
    CURLM* multi = curl_multi_init();
    if (!h || !multi) {
        if (h) curl_easy_cleanup(h);
        if (multi) curl_multi_cleanup(multi);
        return {EsitoPosta::Errore, QStringLiteral("libcurl non disponibile")};
    }
    const QByteArray da = "<" + IndirizzoNudo(m.mittente).toUtf8() + ">";
    curl_slist* rcpt = nullptr;
    for (const QString& a : Destinatari(m.destinatario)) rcpt = curl_slist_append(rcpt, ("<" + a.toUtf8() + ">").constData());
    const QByteArray login = c.login.toUtf8(), pwd = c.password.toUtf8();
    Lettura l{mime, 0};
    const long attesa = std::max(1, c.attesa);
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, da.constData());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt);
    if (!c.login.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, login.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, pwd.constData());
    }
    if (c.ssl && !implicito) curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(h, CURLOPT_READFUNCTION, leggi);
    curl_easy_setopt(h, CURLOPT_READDATA, &l);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    // A server that accepts and then says nothing is given up after the
    // same wait as one that does not accept: the greeting is part of the
    // connection, and each later reply has the wait of its own.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, attesa);
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, attesa);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, std::max(300L, attesa * 4));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    char errore[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errore);
    std::set<curl_socket_t> prese;
    curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, notaPresa);
    curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, &prese);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, chiudiPresa);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, &prese);
    curl_multi_add_handle(multi, h);

    // The transfer runs in steps on this thread, a tenth of a second at
    // most between them, so that the caller's window keeps answering and
    // its stop is heard at once.
    bool fermato = false;
    CURLcode r = CURLE_OK;
    for (int attivi = 1; attivi > 0;) {
        if (curl_multi_perform(multi, &attivi) != CURLM_OK) {
            r = CURLE_FAILED_INIT;
            break;
        }
        if (attivi > 0) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        if (attivi > 0 && c.continua && !c.continua()) {
            fermato = true;
            break;
        }
    }
    if (fermato) {
        for (const curl_socket_t fd : prese) ::shutdown(fd, SHUT_RDWR);
    } else {
        int restanti = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &restanti))
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) r = msg->data.result;
    }
    long risposta = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &risposta);
    curl_multi_remove_handle(multi, h);
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(h);
    curl_multi_cleanup(multi);
    if (fermato) return {EsitoPosta::Interrotto, QStringLiteral("Invio interrotto dall'utente")};
    if (r == CURLE_OK) return {EsitoPosta::Inviato, {}};
    const QString libreria = QString::fromUtf8(errore[0] ? errore : curl_easy_strerror(r)).trimmed() +
                             (risposta ? QStringLiteral(" (risposta %1)").arg(risposta) : QString());
    // 535: authentication refused; 534/530 ask for other credentials.
    if (r == CURLE_LOGIN_DENIED || risposta == 535 || risposta == 534)
        return {EsitoPosta::LoginRifiutato,
                conDettaglio(QStringLiteral("Il server di posta ha rifiutato login o password"), libreria)};
    const QString dove = c.server.trimmed() + QStringLiteral(":") + QString::number(porta);
    switch (r) {
    case CURLE_OPERATION_TIMEDOUT:
        return {EsitoPosta::Errore,
                conDettaglio(QStringLiteral("Il server di posta non risponde (%1)").arg(dove), libreria)};
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return {EsitoPosta::Errore,
                conDettaglio(QStringLiteral("Impossibile collegarsi al server di posta %1").arg(dove), libreria)};
    default:
        return {EsitoPosta::Errore,
                conDettaglio(QStringLiteral("Il server di posta %1 non ha accettato il messaggio").arg(dove), libreria)};
    }
}

RisultatoPosta sendmail(const QByteArray& mime, const ConfigPosta& c) {
    QString prog = QStandardPaths::findExecutable(QStringLiteral("sendmail"));
    if (prog.isEmpty())
        prog = QStandardPaths::findExecutable(QStringLiteral("sendmail"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/lib")});
    if (prog.isEmpty()) return {EsitoPosta::Errore, QStringLiteral("sendmail non trovato")};
    QProcess p;
    p.start(prog, {QStringLiteral("-t"), QStringLiteral("-i")});
    if (!p.waitForStarted(30000)) return {EsitoPosta::Errore, QStringLiteral("sendmail non avviato")};
    p.write(mime);
    p.closeWriteChannel();
    // Waited in short steps, the caller's window answering between them.
    const QDeadlineTimer limite(120000);
    bool fermato = false;
    while (!p.waitForFinished(100)) {
        if (p.state() == QProcess::NotRunning) break;
        fermato = c.continua && !c.continua();
        if (fermato || limite.hasExpired()) {
            p.kill();
            p.waitForFinished(5000);
            if (fermato) return {EsitoPosta::Interrotto, QStringLiteral("Invio interrotto dall'utente")};
            return {EsitoPosta::Errore, QStringLiteral("sendmail non ha risposto")};
        }
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {EsitoPosta::Errore, QStringLiteral("sendmail: ") + QString::fromLocal8Bit(p.readAllStandardError()).trimmed()};
    return {EsitoPosta::Inviato, {}};
}

const QString kOrigine = QStringLiteral("ServizioPosta");

// A copy of the attachment's bytes, under its own file name, in a folder
// made now for this user alone: the desktop's program reads it by name, later,
// and a name in a shared folder may by then lead to another file. Empty, with
// the reason, when it cannot be made.
QString copiaPrivata(const QString& nome, const QByteArray& dati, QString& errore) {
    const QString cartella = QDir(QDir::tempPath())
                                 .filePath(QStringLiteral("comiva-posta-") + QUuid::createUuid().toString(QUuid::Id128));
    const QString copia = QDir(cartella).filePath(QFileInfo(nome).fileName());
    const auto fallita = [&](int e) {
        errore = QStringLiteral("Impossibile preparare l'allegato per il programma di posta (\"%1\"): %2")
                     .arg(copia, MotivoUscita(e));
        return QString();
    };
    try {
        if (const int e = CreaCartelle(cartella, kOrigine, 0700)) return fallita(e);
        // Made now, or found: it must be a folder of this user's that nobody else may enter.
        struct stat st {};
        if (::lstat(QFile::encodeName(cartella).constData(), &st) != 0) return fallita(errno);
        if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 0077) != 0) return fallita(EACCES);
        AccessoFile f = AccessoFile::Scrittura(copia, ModoScrittura::Nuovo, kOrigine, 0600);
        if (!f.Aperto()) return fallita(f.Errore());
        QFile file;
        if (!f.Affida(file, QIODevice::WriteOnly)) return fallita(EBADF);
        if (file.write(dati) != dati.size() || !file.flush()) return fallita(ENOSPC);
        return copia;
    } catch (const ErroreRun& e) {
        errore = QStringLiteral("Impossibile preparare l'allegato per il programma di posta: ") + e.descrizione();
        return QString();
    }
}

RisultatoPosta desktop(const MessaggioPosta& m, const QByteArray& allegato) {
    QStringList arg{QStringLiteral("--utf8"), QStringLiteral("--subject"), m.oggetto, QStringLiteral("--body"), m.testo};
    if (!m.allegato.isEmpty()) {
        QString errore;
        const QString copia = copiaPrivata(m.allegato, allegato, errore);
        if (copia.isEmpty()) return {EsitoPosta::Errore, errore};
        arg << QStringLiteral("--attach") << copia;
    }
    arg << Destinatari(m.destinatario);
    if (!QProcess::startDetached(QStringLiteral("xdg-email"), arg))
        return {EsitoPosta::Errore, QStringLiteral("programma di posta del desktop non avviato (xdg-email)")};
    return {EsitoPosta::Inviato, {}};
}

// The line of one sending in the log, on the log's own descriptor.
void annota(QFile* log, const MessaggioPosta& m, const RisultatoPosta& r) {
    if (!log) return;
    const QString esito = r.esito == EsitoPosta::Inviato         ? QStringLiteral("inviata")
                          : r.esito == EsitoPosta::LoginRifiutato ? QStringLiteral("non inviata: login rifiutato")
                          : r.esito == EsitoPosta::Interrotto     ? QStringLiteral("non inviata: interrotta")
                                                                  : QStringLiteral("non inviata");
    QString dettaglio = r.dettaglio;
    dettaglio.replace(QStringLiteral("\r\n"), QStringLiteral(" - ")).replace(QLatin1Char('\n'), QStringLiteral(" - "));
    const QString riga = QDateTime::currentDateTime().toString(Qt::ISODate) + QStringLiteral("\t") + m.destinatario +
                         QStringLiteral("\t") + m.oggetto + QStringLiteral("\t") + esito +
                         (dettaglio.isEmpty() ? QString() : QStringLiteral("\t") + dettaglio) + QStringLiteral("\r\n");
    log->write(riga.toUtf8());
}

// The attachment's bytes: through the writer's descriptor when given, else
// on a descriptor checked first; false with the reason, naming the file, when
// it cannot be read or is refused.
bool leggiAllegato(const QString& nome, int fd, QByteArray& dati, QString& errore) {
    if (fd >= 0) {
        if (LeggiDaDescrittore(fd, dati)) return true;
        errore = QStringLiteral("Impossibile leggere l'allegato \"%1\": %2").arg(nome, MotivoUscita(errno));
        return false;
    }
    try {
        AccessoFile f = AccessoFile::Lettura(nome, kOrigine);
        if (!f.Aperto()) {
            errore = QStringLiteral("Impossibile leggere l'allegato \"%1\": %2")
                         .arg(nome, f.Errore() == ENOENT ? QStringLiteral("il file non esiste") : MotivoUscita(f.Errore()));
            return false;
        }
        QFile file;
        if (!f.Affida(file, QIODevice::ReadOnly)) {
            errore = QStringLiteral("Impossibile leggere l'allegato \"%1\": %2").arg(nome, file.errorString());
            return false;
        }
        dati = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            errore = QStringLiteral("Impossibile leggere l'allegato \"%1\": %2").arg(nome, file.errorString());
            return false;
        }
        return true;
    } catch (const ErroreRun& e) {
        errore = QStringLiteral("L'allegato non può essere inviato: ") + e.descrizione();
        return false;
    }
}

std::shared_ptr<ServizioPosta>& servizio() {
    static std::shared_ptr<ServizioPosta> s;
    return s;
}

}  // namespace

QString IndirizzoNudo(const QString& indirizzo) {
    const int a = indirizzo.lastIndexOf(QLatin1Char('<'));
    const int b = indirizzo.lastIndexOf(QLatin1Char('>'));
    if (a >= 0 && b > a) return indirizzo.mid(a + 1, b - a - 1).trimmed();
    return indirizzo.trimmed();
}

QStringList Destinatari(const QString& elenco) {
    QStringList r;
    for (const QString& a : elenco.split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts))
        if (!IndirizzoNudo(a).isEmpty()) r << IndirizzoNudo(a);
    return r;
}

QByteArray ComponiMime(const MessaggioPosta& m, const QDateTime& data, const QByteArray& allegato) {
    const QByteArray confine = "=_comiva_" + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
    QByteArray a;
    QStringList dest;
    for (const QString& d : Destinatari(m.destinatario)) dest << d;
    a += "From: " + intestazioneIndirizzo(m.mittente) + "\r\n";
    a += "To: " + dest.join(QStringLiteral(", ")).toLatin1() + "\r\n";
    if (!m.rispondiA.trimmed().isEmpty()) a += "Reply-To: " + intestazioneIndirizzo(m.rispondiA) + "\r\n";
    if (m.notifica) a += "Disposition-Notification-To: " + intestazioneIndirizzo(m.mittente) + "\r\n";
    a += "Subject: " + intestazione(m.oggetto) + "\r\n";
    const int scarto = data.offsetFromUtc() / 60;
    a += "Date: " + QLocale::c().toString(data, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")).toLatin1() +
         QStringLiteral("%1%2%3").arg(scarto < 0 ? '-' : '+').arg(std::abs(scarto) / 60, 2, 10, QLatin1Char('0'))
             .arg(std::abs(scarto) % 60, 2, 10, QLatin1Char('0')).toLatin1() + "\r\n";
    a += "Message-ID: <" + QUuid::createUuid().toString(QUuid::Id128).toLatin1() + "@comiva>\r\n";
    a += "MIME-Version: 1.0\r\n";
    a += "Content-Type: multipart/mixed; boundary=\"" + confine + "\"\r\n\r\n";
    a += "--" + confine + "\r\n";
    a += "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    a += base64Righe(QString(m.testo).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toUtf8());
    if (!m.allegato.isEmpty()) {
        const QString nome = QFileInfo(m.allegato).fileName();
        const QByteArray tipo = nome.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) ? "application/pdf" : "application/octet-stream";
        a += "--" + confine + "\r\n";
        a += "Content-Type: " + tipo + "; name=\"" + intestazione(nome) + "\"\r\n";
        a += "Content-Transfer-Encoding: base64\r\n";
        a += "Content-Disposition: attachment; filename=\"" + intestazione(nome) + "\"\r\n\r\n";
        a += base64Righe(allegato);
    }
    a += "--" + confine + "--\r\n";
    return a;
}

RisultatoPosta ServizioPosta::Invia(const MessaggioPosta& m, const ConfigPosta& c) {
    // The log is opened before anything is sent: a message the settings ask
    // to record is never sent unrecorded, and a database or its companion is
    // never the log.
    std::unique_ptr<QFile> log;
    if (const QString nomeLog = c.fileLog.trimmed(); !nomeLog.isEmpty()) {
        try {
            AccessoFile f = AccessoFile::Scrittura(nomeLog, ModoScrittura::Aggiungi, kOrigine);
            int errore = f.Errore();
            if (f.Aperto()) {
                log = std::make_unique<QFile>();
                if (!f.Affida(*log, QIODevice::Append)) {
                    log.reset();
                    errore = EBADF;
                }
            }
            if (!log)
                return {EsitoPosta::Errore, QStringLiteral("Il registro delle email \"%1\" non può essere scritto: %2")
                                                .arg(nomeLog, MotivoUscita(errore))};
        } catch (const ErroreRun& e) {
            return {EsitoPosta::Errore,
                    QStringLiteral("Il registro delle email \"%1\" non può essere scritto: %2").arg(nomeLog, e.descrizione())};
        }
    }
    RisultatoPosta r;
    QByteArray allegato;
    QString errore;
    if (Destinatari(m.destinatario).isEmpty()) {
        r = {EsitoPosta::Errore, QStringLiteral("destinatario mancante")};
    } else if (!m.allegato.isEmpty() && !leggiAllegato(m.allegato, m.allegatoFd, allegato, errore)) {
        r = {EsitoPosta::Errore, errore};
    } else {
        const QString metodo = c.metodo.trimmed().toUpper();
        if (metodo == QLatin1String("O"))
            r = desktop(m, allegato);
        else if (metodo == QLatin1String("E") || metodo == QLatin1String("C"))
            r = smtp(m, c, ComponiMime(m, QDateTime::currentDateTime(), allegato));
        else
            r = sendmail(ComponiMime(m, QDateTime::currentDateTime(), allegato), c);
    }
    annota(log.get(), m, r);
    return r;
}

ServizioPosta& ggPosta() {
    auto& s = servizio();
    if (!s) s = std::make_shared<ServizioPosta>();
    return *s;
}

void ImpostaServizioPosta(std::shared_ptr<ServizioPosta> s) { servizio() = std::move(s); }
