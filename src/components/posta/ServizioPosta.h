#pragma once
// Sending a message with one attachment by the method the settings name:
// "E" and "C" over SMTP (libcurl: login, port, STARTTLS or implicit TLS),
// "S" through the system's `sendmail -t`, "O" handed to the desktop's mail
// program (xdg-email), which lets the user send it. The result tells a
// refused login apart from other failures, so that the caller can ask the
// login again. The password goes to the server only: no result text, no
// log line carries it. Tests replace the service (ImpostaServizioPosta) or
// point it at a local SMTP server.
//
// Every recipient must be an address (IndirizzoValido), and so must the
// sender and the reply address that go into an SMTP or sendmail message: a
// value that is not one (one beginning with '-' would be an option of the
// desktop's mail program) fails the sending, naming it, before anything
// runs. An empty subject becomes the attachment's file name (the desktop's
// program refuses an empty one). The desktop's program is waited for: its
// refusal fails the sending.
//
// The log is opened through AccessoFile::Scrittura (Aggiungi) and the
// attachment read before anything is sent: a log that cannot be written (a
// link at its name, a missing folder, a database or its companion), an
// existing file that is not such a log (a line not of the log's shape), a
// log the user who named it in the common values could not write himself,
// and an attachment that cannot be read fail the sending with a message
// naming the file; nothing is sent then. Each line is one sending: date,
// recipients, subject, outcome, reason (Italian and the library's words),
// separated by tabs, with no tab, CR or LF inside a field.
//
// The attachment is read through the descriptor its writer kept when it
// gives one (what was written, whatever its name leads to now), else through
// AccessoFile::Lettura; the desktop's mail program is given a copy of those
// bytes in a new folder inside the user's private folder
// (components/util/PostoPrivato), whose path no other user can rename.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>

struct MessaggioPosta {
    QString mittente;      // "Name" <address>, or the address alone
    QString destinatario;  // one or more addresses separated by ";" or ","
    QString rispondiA;     // empty: none
    QString oggetto;
    QString testo;
    QString allegato;      // path of the file attached; empty: none
    int allegatoFd = -1;   // when not -1, the attachment is read through it (the caller's, not closed)
    bool notifica = false; // ask for a read receipt
};

struct ConfigPosta {
    QString metodo;        // "E", "C" SMTP, "S" sendmail, "O" desktop
    QString server;
    int porta = 0;         // 0: 465 with SSL, else 25
    QString login;
    QString password;
    bool ssl = false;      // 465: implicit TLS; any other port: STARTTLS required
    QString fileLog;       // each sending is noted here when not empty
    // The user who named the log (the owner of the values file it came
    // from): the log is written only where he could write it himself. -1:
    // this user (a value he typed or his own file gave).
    long proprietarioLog = -1;
    // Everyone who could have written the file that named the log
    // (ScrittoriInTesto; empty: only this user): the log is written only
    // where each of them could write it himself.
    QString scrittoriLog;
    // Everyone who could have written the files that gave the server, its
    // port and the choice of SSL, when anyone besides this user: the login
    // and password are then not sent at all, SSL or not.
    QString scrittoriInvio;
    int attesa = 30;       // seconds a server that does not answer is waited for (connection, each reply)
    // Called some ten times a second while the server (or sendmail) is
    // waited for, on the caller's thread: the caller's window loop runs
    // there. False stops the sending. Empty: the wait goes on to its end.
    std::function<bool()> continua;
};

enum class EsitoPosta { Inviato, LoginRifiutato, Errore, Interrotto };

struct RisultatoPosta {
    RisultatoPosta(EsitoPosta e = EsitoPosta::Errore, QString d = {}, QString l = {})
        : esito(e), dettaglio(std::move(d)), libreria(std::move(l)) {}
    EsitoPosta esito = EsitoPosta::Errore;
    // What went wrong, in Italian, for the user; never the password.
    QString dettaglio;
    // The mail library's or program's own words (English), for the log only.
    QString libreria;
    // The line of the sending could not be written to the log (the
    // sending's outcome is still the one above); empty otherwise.
    QString avvisoLog;
};

class ServizioPosta {
public:
    virtual ~ServizioPosta() = default;
    virtual RisultatoPosta Invia(const MessaggioPosta& m, const ConfigPosta& c);
};

// The bare address of "Name" <address>.
QString IndirizzoNudo(const QString& indirizzo);
// The recipients of a list separated by ";" or ",", bare.
QStringList Destinatari(const QString& elenco);
// Whether a bare address is one: local part and domain of letters, digits
// and the usual signs, never beginning with '-'.
bool IndirizzoValido(const QString& indirizzo);
// The whole message in MIME form (CR LF lines, text and attachment in
// base64); `allegato` holds the bytes of the file m.allegato names.
QByteArray ComponiMime(const MessaggioPosta& m, const QDateTime& data, const QByteArray& allegato = {});

ServizioPosta& ggPosta();
// Replaces the service (tests); nullptr goes back to the real one.
void ImpostaServizioPosta(std::shared_ptr<ServizioPosta> s);
