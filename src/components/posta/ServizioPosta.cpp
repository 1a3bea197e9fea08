#include "components/posta/ServizioPosta.h"

#include "components/core/ErroreRun.h"
#include "components/core/UtentiSistema.h"
#include "components/db/AccessoFile.h"
#include "components/db/ScrittoriPossibili.h"
#include "components/util/PostoPrivato.h"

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
    // A control character (a line break among them) goes encoded, never raw into the header.
    bool ascii = true;
    for (QChar c : nome) ascii = ascii && c.unicode() < 127 && c.unicode() >= 32;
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

// The address the server refused, as its exchange with the library shows
// it: the reply of 400 or more to a MAIL FROM (the sender) or to a RCPT TO
// (that recipient). Only the commands' addresses are kept, never another
// line (a login's would carry the password).
struct Rifiuto {
    QByteArray comando;  // "MAIL", "RCPT" or another command sent last
    QString indirizzo;   // the address of that command
    QString rifiutato;   // the address refused; empty: none yet
    bool mittente = false;
};

QString indirizzoDelComando(const QByteArray& riga) {
    const qsizetype a = riga.indexOf('<'), b = riga.indexOf('>', a + 1);
    return a >= 0 && b > a ? QString::fromUtf8(riga.mid(a + 1, b - a - 1)) : QString();
}

int osservaScambio(CURL*, curl_infotype tipo, char* dati, size_t n, void* u) {
    auto* r = static_cast<Rifiuto*>(u);
    if (tipo != CURLINFO_HEADER_OUT && tipo != CURLINFO_HEADER_IN) return 0;
    for (const QByteArray& riga : QByteArray(dati, static_cast<qsizetype>(n)).split('\n')) {
        const QByteArray t = riga.trimmed();
        if (t.isEmpty()) continue;
        if (tipo == CURLINFO_HEADER_OUT) {
            const QByteArray su = t.left(10).toUpper();
            r->comando = su.startsWith("MAIL FROM:") ? "MAIL" : su.startsWith("RCPT TO:") ? "RCPT" : "";
            r->indirizzo = r->comando.isEmpty() ? QString() : indirizzoDelComando(t);
        } else if (r->rifiutato.isEmpty() && !r->comando.isEmpty() && t.size() >= 3 && t.at(0) >= '4' &&
                   t.at(0) <= '5' && (t.size() == 3 || t.at(3) == ' ')) {
            // The last line of a refusing reply to the command.
            r->rifiutato = r->indirizzo;
            r->mittente = r->comando == "MAIL";
        }
    }
    return 0;
}

// What a failure of the mail library means, in Italian, for the user; the
// library's own words go to the log only. A refused login never comes here.
QString motivoSmtp(CURLcode r, long risposta, const QString& dove, const Rifiuto& rifiuto) {
    // Each text names the server and its port (%1).
    const char* testo = nullptr;
    switch (r) {
    case CURLE_OPERATION_TIMEDOUT: testo = "Il server di posta non risponde (%1): il tempo di attesa è scaduto"; break;
    case CURLE_COULDNT_RESOLVE_HOST:
        testo = "Impossibile collegarsi al server di posta %1: il nome del server non è stato trovato. Controllare il "
                "server SMTP e la rete";
        break;
    case CURLE_COULDNT_RESOLVE_PROXY:
        testo = "Impossibile collegarsi al server di posta %1: il proxy non è stato trovato";
        break;
    case CURLE_COULDNT_CONNECT:
        testo = "Impossibile collegarsi al server di posta %1: il collegamento è stato rifiutato o il server non è "
                "raggiungibile. Controllare il server, la porta e la rete";
        break;
    case CURLE_USE_SSL_FAILED:
        testo = "Il server di posta %1 non offre il collegamento protetto (SSL/TLS) richiesto";
        break;
    case CURLE_SSL_CONNECT_ERROR:
        testo = "Il collegamento protetto (SSL/TLS) con il server di posta %1 non è riuscito. Controllare la porta e "
                "l'opzione SSL";
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        testo = "Il certificato del server di posta %1 non è valido o non è riconosciuto";
        break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        // A connection cut after the server's refusal is told by the refusal.
        if (risposta < 400) testo = "Il collegamento con il server di posta %1 si è interrotto durante l'invio";
        break;
    default: break;
    }
    // A refused address is named, for every reply but those that say
    // something else of the server (busy, too large, a login asked for).
    if (!testo && !rifiuto.rifiutato.isEmpty() && risposta != 421 && risposta != 452 && risposta != 552 &&
        risposta != 530)
        return (rifiuto.mittente ? QStringLiteral("Il server di posta %1 ha rifiutato il mittente \"%2\" del "
                                                  "messaggio (l'indirizzo email di chi invia)")
                                 : QStringLiteral("Il server di posta %1 ha rifiutato il destinatario \"%2\" del "
                                                  "messaggio"))
            .arg(dove, rifiuto.rifiutato);
    if (!testo) switch (risposta) {
        case 550:
        case 551:
        case 553: testo = "Il server di posta %1 ha rifiutato un indirizzo (mittente o destinatario) del messaggio"; break;
        case 552: testo = "Il server di posta %1 ha rifiutato il messaggio perché troppo grande"; break;
        case 421: testo = "Il server di posta %1 non è disponibile in questo momento: riprovare più tardi"; break;
        case 530:
            testo = "Il server di posta %1 chiede l'accesso con login e password, o un collegamento protetto (SSL)";
            break;
        default: testo = "Il server di posta %1 non ha accettato il messaggio"; break;
        }
    return QString::fromUtf8(testo).arg(dove);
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
    if (!iniziato) return {EsitoPosta::Errore, QStringLiteral("La libreria di posta non può essere avviata")};
    if (c.server.trimmed().isEmpty()) return {EsitoPosta::Errore, QStringLiteral("Manca il server SMTP")};
    const int porta = c.porta > 0 ? c.porta : (c.ssl ? 465 : 25);
    const bool implicito = c.ssl && porta == 465;
    const QByteArray url = (implicito ? "smtps://" : "smtp://") + c.server.trimmed().toUtf8() + ":" + QByteArray::number(porta);
    CURL* h = curl_easy_init();
    CURLM* multi = curl_multi_init();
    if (!h || !multi) {
        if (h) curl_easy_cleanup(h);
        if (multi) curl_multi_cleanup(multi);
        return {EsitoPosta::Errore, QStringLiteral("La libreria di posta non può essere avviata")};
    }
    const QByteArray da = "<" + IndirizzoNudo(m.mittente).toUtf8() + ">";
    curl_slist* rcpt = nullptr;
    for (const QString& a : Destinatari(m.destinatario)) rcpt = curl_slist_append(rcpt, ("<" + a.toUtf8() + ">").constData());
    const QByteArray login = c.login.toUtf8(), pwd = c.password.toUtf8();
    // The password goes only to a server the user chose himself: SSL or
    // not, a member of the office may run a server under a name and a
    // certificate of his own.
    const auto altrui = ScrittoriDaTesto(c.scrittoriInvio);
    const bool trattenuta = !c.login.isEmpty() && !altrui.empty() && !SoloDi(altrui, ::geteuid());
    Lettura l{mime, 0};
    const long attesa = std::max(1, c.attesa);
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, da.constData());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt);
    if (!c.login.isEmpty() && !trattenuta) {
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
    // The exchange is watched for the address a refusal answers; nothing of
    // it is printed.
    Rifiuto rifiuto;
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, osservaScambio);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &rifiuto);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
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
    const QString dove0 = c.server.trimmed() + QStringLiteral(":") + QString::number(porta);
    if (trattenuta)
        return {EsitoPosta::Errore,
                QStringLiteral("Login e password non sono stati inviati al server di posta %1: il server, la porta "
                               "o la scelta SSL vengono da un file dei valori che può essere scritto anche %2, e "
                               "la password va solo a un server scelto dall'utente. Salvare server, porta, SSL, login "
                               "e password nel file di questo terminale")
                    .arg(dove0, NomiScrittoriDa(altrui)),
                QString::fromUtf8(errore[0] ? errore : curl_easy_strerror(r))};
    const QString libreria = QString::fromUtf8(errore[0] ? errore : curl_easy_strerror(r)).trimmed() +
                             (risposta ? QStringLiteral(" (risposta %1)").arg(risposta) : QString());
    const QString dove = c.server.trimmed() + QStringLiteral(":") + QString::number(porta);
    // 535: authentication refused; 534 asks for other credentials.
    if (r == CURLE_LOGIN_DENIED || risposta == 535 || risposta == 534)
        return {EsitoPosta::LoginRifiutato, QStringLiteral("Il server di posta ha rifiutato login o password"), libreria};
    return {EsitoPosta::Errore, motivoSmtp(r, risposta, dove, rifiuto), libreria};
}

RisultatoPosta sendmail(const QByteArray& mime, const ConfigPosta& c) {
    QString prog = QStandardPaths::findExecutable(QStringLiteral("sendmail"));
    if (prog.isEmpty())
        prog = QStandardPaths::findExecutable(QStringLiteral("sendmail"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/lib")});
    if (prog.isEmpty()) return {EsitoPosta::Errore, QStringLiteral("Il programma sendmail non è installato")};
    QProcess p;
    p.start(prog, {QStringLiteral("-t"), QStringLiteral("-i")});
    if (!p.waitForStarted(30000))
        return {EsitoPosta::Errore, QStringLiteral("Il programma sendmail non si è avviato"), p.errorString()};
    p.write(mime);
    p.closeWriteChannel();
    // No value of the message is on sendmail's command line (-t takes the
    // recipients from the message's own headers): nothing there can be an
    // option. Waited in short steps, the caller's window answering between them.
    const QDeadlineTimer limite(120000);
    bool fermato = false;
    while (!p.waitForFinished(100)) {
        if (p.state() == QProcess::NotRunning) break;
        fermato = c.continua && !c.continua();
        if (fermato || limite.hasExpired()) {
            p.kill();
            p.waitForFinished(5000);
            if (fermato) return {EsitoPosta::Interrotto, QStringLiteral("Invio interrotto dall'utente")};
            return {EsitoPosta::Errore, QStringLiteral("Il programma sendmail non ha risposto in tempo")};
        }
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {EsitoPosta::Errore,
                QStringLiteral("Il programma sendmail non ha accettato il messaggio (codice %1)").arg(p.exitCode()),
                QString::fromLocal8Bit(p.readAllStandardError()).trimmed()};
    return {EsitoPosta::Inviato, {}};
}

const QString kOrigine = QStringLiteral("ServizioPosta");

// A copy of the attachment's bytes, under its own file name, in a folder
// made now for this user alone, inside the user's private folder: the
// desktop's program reads it by name, later, and a name on a path another
// user can rename may by then lead to another file. Empty, with the reason,
// when it cannot be made.
QString copiaPrivata(const QString& nome, const QByteArray& dati, QString& errore) {
    QString motivo;
    const QString cartella = NuovaCartellaPrivata(QStringLiteral("comiva-posta-"), motivo);
    if (cartella.isEmpty()) {
        errore = QStringLiteral("Impossibile preparare l'allegato per il programma di posta: ") + motivo;
        return {};
    }
    const QString copia = QDir(cartella).filePath(QFileInfo(nome).fileName());
    const auto fallita = [&](int e) {
        errore = QStringLiteral("Impossibile preparare l'allegato per il programma di posta (\"%1\"): %2")
                     .arg(copia, MotivoUscita(e));
        return QString();
    };
    try {
        AccessoFile f = AccessoFile::Scrittura(Raggiungi(copia, kOrigine), ModoScrittura::Nuovo, kOrigine, 0600);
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

// What an exit code of xdg-email means, in Italian.
QString motivoDesktop(int codice) {
    switch (codice) {
    case 1: return QStringLiteral("Il programma di posta del desktop ha rifiutato i dati del messaggio");
    case 2: return QStringLiteral("Il programma di posta del desktop non trova l'allegato");
    case 3: return QStringLiteral("Sul desktop non è configurato nessun programma di posta");
    case 4: return QStringLiteral("Il programma di posta del desktop non è riuscito ad aprire il messaggio");
    case 5: return QStringLiteral("Il programma di posta del desktop non può leggere l'allegato");
    default: return QStringLiteral("Il programma di posta del desktop non ha accettato il messaggio (codice %1)").arg(codice);
    }
}

// Hands the message to the desktop's mail program and waits for xdg-email
// to end: it ends once the mail program has the message, or at once when it
// refuses its arguments. xdg-email takes no "--": what follows an option is
// its value, and a recipient is never an option since every one is an
// address (checked before). The caller's stop ends the wait.
RisultatoPosta desktop(const MessaggioPosta& m, const QByteArray& allegato, const ConfigPosta& c) {
    QStringList arg{QStringLiteral("--utf8"), QStringLiteral("--subject"), m.oggetto};
    // An empty body is no body: xdg-email refuses an empty value.
    if (!m.testo.isEmpty()) arg << QStringLiteral("--body") << m.testo;
    if (!m.allegato.isEmpty()) {
        QString errore;
        const QString copia = copiaPrivata(m.allegato, allegato, errore);
        if (copia.isEmpty()) return {EsitoPosta::Errore, errore};
        PassoProva("prima-del-programma-di-posta", copia);
        arg << QStringLiteral("--attach") << copia;
    }
    arg << Destinatari(m.destinatario);
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("xdg-email"), arg);
    if (!p.waitForStarted(30000))
        return {EsitoPosta::Errore, QStringLiteral("Il programma di posta del desktop (xdg-email) non si è avviato"),
                p.errorString()};
    while (!p.waitForFinished(100)) {
        if (p.state() == QProcess::NotRunning) break;
        if (c.continua && !c.continua()) {
            p.kill();
            p.waitForFinished(5000);
            return {EsitoPosta::Interrotto, QStringLiteral("Invio interrotto dall'utente")};
        }
    }
    const QString parole = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    if (p.exitStatus() != QProcess::NormalExit)
        return {EsitoPosta::Errore, QStringLiteral("Il programma di posta del desktop si è chiuso in modo anomalo"), parole};
    if (p.exitCode() != 0) return {EsitoPosta::Errore, motivoDesktop(p.exitCode()), parole};
    return {EsitoPosta::Inviato, {}};
}

// A field of a log line that cannot end the line or make another field:
// every control character (tab, CR, LF among them) and line separator
// becomes a blank.
QString inerte(QString v) {
    for (QChar& ch : v) {
        const char16_t u = ch.unicode();
        if (u < 0x20 || u == 0x7f || u == 0x85 || u == 0x2028 || u == 0x2029) ch = QLatin1Char(' ');
    }
    return v;
}

// A line of the log: ISO date and time, recipients, subject, outcome and,
// after a failure, its reason.
const QRegularExpression& rigaDelRegistro() {
    static const QRegularExpression r(QStringLiteral(
        "^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(?:\\.\\d+)?(?:Z|[+-]\\d{2}:?\\d{2})?\\t.*\\t"
        "(?:inviata|non inviata(?::[^\\t]*)?)(?:\\t.*)?$"));
    return r;
}

// The line of one sending in the log, on the log's own descriptor; 0, or
// the errno of the write that failed (Qt's own words for it are English).
int annota(QFile* log, const MessaggioPosta& m, const RisultatoPosta& r) {
    if (!log) return 0;
    const QString esito = r.esito == EsitoPosta::Inviato         ? QStringLiteral("inviata")
                          : r.esito == EsitoPosta::LoginRifiutato ? QStringLiteral("non inviata: login rifiutato")
                          : r.esito == EsitoPosta::Interrotto     ? QStringLiteral("non inviata: interrotta")
                                                                  : QStringLiteral("non inviata");
    QString dettaglio = r.dettaglio;
    if (!r.libreria.isEmpty()) dettaglio += (dettaglio.isEmpty() ? QString() : QStringLiteral(" - ")) + r.libreria;
    const QString riga = QDateTime::currentDateTime().toString(Qt::ISODate) + QStringLiteral("\t") +
                         inerte(m.destinatario) + QStringLiteral("\t") + inerte(m.oggetto) + QStringLiteral("\t") +
                         esito + (dettaglio.isEmpty() ? QString() : QStringLiteral("\t") + inerte(dettaglio)) +
                         QStringLiteral("\r\n");
    const QByteArray b = riga.toUtf8();
    errno = 0;
    if (log->write(b) == b.size() && log->flush()) return 0;
    return errno ? errno : EIO;
}

// Opens the log for appending, or says why it may not be. It is written
// only when it is new (or empty), or already a log of this program, each
// line of the log's shape: any other file (a shell's start-up file named by
// somebody else) keeps its bytes. A log named by another user is written only
// where he could write it himself.
QString apriRegistro(const QString& nome, long proprietario, const QString& scrittori, std::unique_ptr<QFile>& log) {
    const auto rifiuto = [&](const QString& perche) {
        return QStringLiteral("Il registro delle email \"%1\" non può essere scritto: %2").arg(nome, perche);
    };
    try {
        // The name walked once, by the rule for a writer: what is judged
        // below is the folder that walk holds, and the log is opened in it,
        // never by its name again.
        const CartellaTenuta posto = Raggiungi(nome, kOrigine);
        if (!posto.Raggiunta()) return rifiuto(MotivoUscita(posto.Errore()));
        if (const auto chi = ScrittoriDaTesto(scrittori); !chi.empty() && !SoloDi(chi, ::geteuid()))
            if (const QString no = ChiNonRaggiunge(chi, posto, 2); !no.isEmpty())
                return rifiuto(QStringLiteral("il nome viene da un file dei valori che può essere scritto anche %1, e "
                                              "%2. Indicare il registro nel file di questo terminale, o in una cartella "
                                              "dove ognuno di loro può scrivere")
                                   .arg(NomiScrittoriDa(chi), no));
        if (proprietario >= 0 && static_cast<uid_t>(proprietario) != ::geteuid()) {
            const Scrittore lui{.tipo = Scrittore::Tipo::Utente, .utente = static_cast<uid_t>(proprietario)};
            if (!ChiNonRaggiunge({lui}, posto, 2).isEmpty())
                // The file's owner is known, not who wrote the name in it.
                return rifiuto(QStringLiteral("il nome viene da un file dei valori comuni dell'utente %1, che non "
                                              "potrebbe scrivere il registro lui stesso. Indicare un registro in una "
                                              "cartella dove quell'utente può scrivere, oppure nei valori di questo "
                                              "terminale")
                                   .arg(NomeUtenteSistema(static_cast<uid_t>(proprietario))));
        }
        PassoProva("posto-giudicato", posto.Mostrato());
        AccessoFile f = AccessoFile::Scrittura(posto, ModoScrittura::Aggiungi, kOrigine);
        if (!f.Aperto()) return rifiuto(MotivoUscita(f.Errore()));
        QByteArray contenuto;
        if (!LeggiDaDescrittore(f.Descrittore(), contenuto))
            return rifiuto(QStringLiteral("non si può leggere per sapere se è un registro delle email (%1)")
                               .arg(MotivoUscita(errno)));
        for (const QByteArray& riga : contenuto.split('\n')) {
            QString r = QString::fromUtf8(riga);
            if (r.endsWith(QLatin1Char('\r'))) r.chop(1);
            if (!r.isEmpty() && !rigaDelRegistro().match(r).hasMatch())
                return rifiuto(QStringLiteral("il file esiste e non è un registro delle email del programma (la riga "
                                              "\"%1\" non è di un invio); il file non è stato modificato. Indicare "
                                              "un altro nome")
                                   .arg(inerte(r).left(60)));
        }
        log = std::make_unique<QFile>();
        if (!f.Affida(*log, QIODevice::Append)) {
            log.reset();
            return rifiuto(MotivoUscita(EBADF));
        }
        return {};
    } catch (const ErroreRun& e) {
        return rifiuto(e.descrizione());
    }
}

// The addresses of the message that the chosen method hands over: every
// recipient, and for a message composed here the sender and the reply
// address. Empty, or what is wrong, naming the value.
QString verificaIndirizzi(const MessaggioPosta& m, bool composto) {
    const QStringList dest = Destinatari(m.destinatario);
    if (dest.isEmpty()) return QStringLiteral("Manca il destinatario dell'email");
    for (const QString& d : dest)
        if (!IndirizzoValido(d))
            return QStringLiteral("Il destinatario \"%1\" non è un indirizzo email valido: l'email non è stata inviata")
                .arg(inerte(d));
    if (!composto) return {};
    const struct {
        const QString& valore;
        const char* cosa;
    } altri[] = {{m.mittente, "L'indirizzo di chi invia"}, {m.rispondiA, "L'indirizzo di risposta"}};
    for (const auto& a : altri)
        if (!a.valore.trimmed().isEmpty() && !IndirizzoValido(IndirizzoNudo(a.valore)))
            return QStringLiteral("%1 \"%2\" non è un indirizzo email valido: l'email non è stata inviata")
                .arg(QString::fromLatin1(a.cosa), inerte(a.valore));
    return {};
}

// The attachment's bytes: through the writer's descriptor when given, else
// on a descriptor checked first; false with the reason, naming the file, when
// it cannot be read or is refused.
bool leggiAllegato(const QString& nome, int fd, QByteArray& dati, QString& errore) {
    const auto illeggibile = [&](int e) {
        errore = QStringLiteral("Impossibile leggere l'allegato \"%1\": %2")
                     .arg(nome, e == ENOENT ? QStringLiteral("il file non esiste") : MotivoUscita(e));
        return false;
    };
    AccessoFile f;
    if (fd < 0) {
        try {
            f = AccessoFile::Lettura(nome, kOrigine);
        } catch (const ErroreRun& e) {
            errore = QStringLiteral("L'allegato non può essere inviato: ") + e.descrizione();
            return false;
        }
        if (!f.Aperto()) return illeggibile(f.Errore());
        fd = f.Descrittore();
    }
    return LeggiDaDescrittore(fd, dati) || illeggibile(errno);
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

bool IndirizzoValido(const QString& indirizzo) {
    static const QRegularExpression forma(QStringLiteral(
        "^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*"
        "@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*$"));
    return !indirizzo.startsWith(QLatin1Char('-')) && indirizzo.size() <= 254 && forma.match(indirizzo).hasMatch();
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

RisultatoPosta ServizioPosta::Invia(const MessaggioPosta& dato, const ConfigPosta& c) {
    MessaggioPosta m = dato;
    // The desktop's program refuses an empty subject, and a message without
    // one says nothing in the recipient's list: the attachment's name.
    if (m.oggetto.trimmed().isEmpty())
        m.oggetto = m.allegato.isEmpty() ? QStringLiteral("Invio senza oggetto") : QFileInfo(m.allegato).fileName();
    // The log is opened before anything is sent: a message the settings ask
    // to record is never sent unrecorded, and nothing but a log is the log.
    std::unique_ptr<QFile> log;
    if (const QString nomeLog = c.fileLog.trimmed(); !nomeLog.isEmpty())
        if (const QString errore = apriRegistro(nomeLog, c.proprietarioLog, c.scrittoriLog, log); !errore.isEmpty())
            return {EsitoPosta::Errore, errore};
    const QString metodo = c.metodo.trimmed().toUpper();
    const bool desktopScelto = metodo == QLatin1String("O");
    RisultatoPosta r;
    QByteArray allegato;
    QString errore;
    if (const QString no = verificaIndirizzi(m, !desktopScelto); !no.isEmpty()) {
        r = {EsitoPosta::Errore, no};
    } else if (!m.allegato.isEmpty() && !leggiAllegato(m.allegato, m.allegatoFd, allegato, errore)) {
        r = {EsitoPosta::Errore, errore};
    } else if (desktopScelto) {
        r = desktop(m, allegato, c);
    } else if (metodo == QLatin1String("E") || metodo == QLatin1String("C")) {
        r = smtp(m, c, ComponiMime(m, QDateTime::currentDateTime(), allegato));
    } else {
        r = sendmail(ComponiMime(m, QDateTime::currentDateTime(), allegato), c);
    }
    if (const int e = annota(log.get(), m, r))
        r.avvisoLog = QStringLiteral("La riga di questo invio non è stata scritta nel registro delle email \"%1\": %2")
                          .arg(c.fileLog.trimmed(), MotivoUscita(e));
    return r;
}

ServizioPosta& ggPosta() {
    auto& s = servizio();
    if (!s) s = std::make_shared<ServizioPosta>();
    return *s;
}

void ImpostaServizioPosta(std::shared_ptr<ServizioPosta> s) { servizio() = std::move(s); }
