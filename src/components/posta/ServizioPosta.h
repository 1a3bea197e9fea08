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
// The log is opened through AccessoFile::Scrittura (Aggiungi) and the
// attachment read before anything is sent: a log that cannot be written (a
// link at its name, a missing folder, a database or its companion) and an
// attachment that cannot be read fail the sending with a message naming the
// file; nothing is sent then. The attachment is read through the descriptor
// its writer kept when it gives one (what was written, whatever its name
// leads to now), else through AccessoFile::Lettura; the desktop's mail
// program is given a copy of those bytes in a folder of the user's own.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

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
    int attesa = 30;       // seconds a server that does not answer is waited for (connection, each reply)
    // Called some ten times a second while the server (or sendmail) is
    // waited for, on the caller's thread: the caller's window loop runs
    // there. False stops the sending. Empty: the wait goes on to its end.
    std::function<bool()> continua;
};

enum class EsitoPosta { Inviato, LoginRifiutato, Errore, Interrotto };

struct RisultatoPosta {
    EsitoPosta esito = EsitoPosta::Errore;
    // What went wrong, in Italian, then on a line of its own the mail
    // library's words when it has any; never the password.
    QString dettaglio;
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
// The whole message in MIME form (CR LF lines, text and attachment in
// base64); `allegato` holds the bytes of the file m.allegato names.
QByteArray ComponiMime(const MessaggioPosta& m, const QDateTime& data, const QByteArray& allegato = {});

ServizioPosta& ggPosta();
// Replaces the service (tests); nullptr goes back to the real one.
void ImpostaServizioPosta(std::shared_ptr<ServizioPosta> s);
