/*
 * Reads the menu's PDF and e-mail parameters, builds the subject and body from the texts kept in
 * Appoggio with their "§Name§" placeholders replaced, and copies the recipient, the server
 * settings, the login and the timeout into the current print's options before it is sent.
 * RichiestaLoginEmail reopens the print options dialog in its login-request mode and, after a
 * confirmation, prepares the mail again. InstallaServiziPosta hands these routines to the print
 * job's services. CercaEmailCliente fills a form's box with a customer address picked from the
 * account list, or with the account's default address column.
 */
#include "print/opzioni/PostaStampa.h"

#include "common/DbAzienda.h"
#include "common/form/Decodifica.h"
#include "common/form/MembriForm.h"
#include "components/lookup/QorAiuti.h"
#include "components/core/ErroreRun.h"
#include "components/menu/MenuClient.h"
#include "components/stampa/OpzSta.h"
#include "components/stampa/Stampa.h"
#include "components/util/UtilGenerali.h"
#include "contesto/Contesto.h"
#include "contesto/ImpostazioniIni.h"
#include "print/lavoro/AziendaInStampa.h"
#include "print/lavoro/LavoroStampa.h"
#include "print/opzioni/FrmSceltaStam.h"

#include <QLocale>
#include <QWidget>
#include <algorithm>

namespace {

// Every menu read in this file goes through here, so an ErroreRun from the menu becomes an empty
// string and never stops a sending halfway.
QString menu(const QString& nome) {
    try {
        return LeggiValMenu(nome).testo();
    } catch (const ErroreRun&) {
        // A value the menu does not answer is an empty parameter.
        return QString();
    }
}

// A company placeholder: the company the run prints, else the menu's value.
QString valoreAzienda(const QString& nome) { return valoreAziendaInStampa(nome).value_or(menu(nome)); }

// Names are compared without regard to case, so "emailtesto" matches "EmailTesto".
bool eNome(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

}  // namespace

QString LeggiParEmail(const QString& nome) {
    // Every parameter except the subject and body is read straight from the menu.
    if (!eNome(nome, "EmailTesto") && !eNome(nome, "EmailOggetto")) {
        const QString v = menu(nome);
        const QString tipo = menu(QStringLiteral("EmailTipoInvio"));
        // With a non-empty value and any sending type other than "S" or "E" (an empty type
        // included), the value v becomes EmailCentro in double quotes followed by v in angle
        // brackets.
        if ((eNome(nome, "EmailInd") || eNome(nome, "EmailReplay")) && !v.isEmpty() && !eNome(tipo, "S") &&
            !eNome(tipo, "E"))
            return QStringLiteral("\"") + menu(QStringLiteral("EmailCentro")) + QStringLiteral("\" <") + v +
                   QStringLiteral(">");
        return v;
    }
    // The subject and body come from one of five numbered Appoggio texts; an empty or unnumeric
    // choice counts as 0.
    const QString numero = menu(QStringLiteral("EmailNumTesto")).trimmed();
    const int n = numero.isEmpty() ? 0 : static_cast<int>(ggUtil().NumeroDaStringa(numero));
    // A choice outside 1 to 5, or no menu database id, gives an empty subject and body without
    // reading Appoggio; a failed read does the same.
    if (n < 1 || n > 5 || ctx().gsIdDbMenu.isEmpty()) return QString();
    QString testo, oggetto;
    if (!LeggiScriviAppoggio(QStringLiteral("PdfEmail"), n, testo, oggetto)) return QString();
    return eNome(nome, "EmailTesto") ? testo : oggetto;
}

QString SostituisciSegnapostiEmail(const QString& testo, bool oggetto, const QDateTime& adesso) {
    const OpzSta* opz = ggStampaCorr() && ggStampaCorr()->ogOpzSta ? ggStampaCorr()->ogOpzSta.get() : nullptr;
    auto opzione = [&](const char* n) { return opz ? opz->LeggiOpzione(QString::fromLatin1(n)).testo() : QString(); };
    QString terminale;
    try {
        if (ctx().ggMenuClient) terminale = ctx().ggMenuClient->NomeTerminale();
    } catch (const ErroreRun&) {
        // Without the menu the workstation's name stays empty.
    }
    const QLocale it(QLocale::Italian, QLocale::Italy);
    const QDate oggi = adesso.date();
    // "PersOgg" is replaced first, so placeholders inside the personal subject are replaced by the
    // entries after it.
    const QList<QPair<const char*, QString>> voci = {
        {"PersOgg", menu(QStringLiteral("EmailPersOggetto"))},
        {"Terminale", terminale},
        {"Login", menu(QStringLiteral("Login"))},
        {"Gruppo", menu(QStringLiteral("Gruppo"))},
        {"DescAzie", valoreAzienda(QStringLiteral("descazie"))},
        {"CodiceAzie", valoreAzienda(QStringLiteral("codiceazie"))},
        {"IdAzienda", valoreAzienda(QStringLiteral("idazienda"))},
        {"DescPrg", opzione("StampaDescPrg")},
        {"Titolo", opzione("StampaCaption")},
        {"CodSta", opz ? opz->Sezione : QString()},
        {"Data", oggi.toString(QStringLiteral("dd/MM/yyyy"))},
        {"DataRov", oggi.toString(QStringLiteral("yyyyMMdd"))},
        {"DataLong", it.toString(oggi, QStringLiteral("dd/MMMM/yyyy"))},
        {"DataAbb", it.toString(oggi, QStringLiteral("dd/MMM/yyyy"))},
        {oggetto ? "Ora" : "OraRid", adesso.time().toString(oggetto ? QStringLiteral("hh:mm") : QStringLiteral("hhmm"))},
    };
    QString r = testo;
    for (const auto& [nome, valore] : voci)
        r.replace(QStringLiteral("§") + QString::fromLatin1(nome) + QStringLiteral("§"), valore, Qt::CaseInsensitive);
    return r;
}

void PrepInvioEmail(const QString& destinatario) {
    Stampa* st = ggStampaCorr();
    if (!st || !st->ogOpzSta) return;
    OpzSta& opz = *st->ogOpzSta;
    // With "EmailInvia" off, the options are left untouched.
    if (!opz.LeggiOpzione(QStringLiteral("EmailInvia")).booleano()) return;
    const QString login = LeggiParEmail(QStringLiteral("EmailLogin"));
    const QString pwd = LeggiParEmail(QStringLiteral("EmailPwd"));
    const QString server = LeggiParEmail(QStringLiteral("EmailServerSMTP"));
    const QString a = LeggiParEmail(QStringLiteral("EmailTo"));
    const QString temp = opz.LeggiOpzione(QStringLiteral("EmailToTemp")).testo();
    // Only what is missing is named, as the e-mail panel labels it; the
    // password itself never.
    QStringList mancano;
    if (login.isEmpty()) mancano << QStringLiteral("Login Email");
    if (pwd.isEmpty()) mancano << QStringLiteral("Pwd Email");
    if (server.isEmpty()) mancano << QStringLiteral("Server SMTP");
    // Any one of the three recipients is enough: the menu's, the temporary one in the options, or
    // the caller's.
    if (a.isEmpty() && temp.isEmpty() && destinatario.isEmpty())
        mancano << QStringLiteral("Indir. Email a cui si invia (o Indir. temporaneo)");
    // All the checks run before the first write, so a refusal leaves the options as they were.
    if (!mancano.isEmpty())
        throw ErroreRun(-123, QStringLiteral("Mancano dati necessari per l'invio dell'email:\n - ") +
                                  mancano.join(QStringLiteral("\n - ")));
    auto imposta = [&](const char* nome, const Valore& v) { opz.ImpOpzione(QString::fromLatin1(nome), 12, v); };
    // A recipient given by the caller leaves "EmailTo" alone; otherwise the temporary address wins
    // over the menu's.
    if (destinatario.isEmpty()) imposta("EmailTo", temp.isEmpty() ? a : temp);
    imposta("EmailTipoInvio", LeggiParEmail(QStringLiteral("EmailTipoInvio")));
    auto& serv = serviziLavoroStampa();
    // The clock comes from the job's services when they provide one, else from the system; it is
    // read once for the subject and once for the body.
    imposta("EmailOggetto", SostituisciSegnapostiEmail(LeggiParEmail(QStringLiteral("EmailOggetto")), true,
                                                       serv.Adesso ? serv.Adesso() : QDateTime::currentDateTime()));
    imposta("EmailTesto", SostituisciSegnapostiEmail(LeggiParEmail(QStringLiteral("EmailTesto")), false,
                                                     serv.Adesso ? serv.Adesso() : QDateTime::currentDateTime()));
    // "EmailInd" and "EmailReplay" pass through LeggiParEmail, so here they may already carry the
    // quoted EmailCentro prefix.
    for (const char* n : {"EmailFileLog", "EmailInd", "EmailCentro", "EmailSMTPtipo", "EmailServerSMTP", "EmailReplay"})
        imposta(n, LeggiParEmail(QString::fromLatin1(n)));
    // Who named the log, when another user (the owner of the common values
    // file): the sending writes the log only where he could himself.
    imposta("EmailFileLogProprietario", LeggiParEmail(QStringLiteral("ProprietarioValore§~EmailFileLog")));
    // Who could have written the files that gave the log's name, and the
    // server, port and SSL (each file's writers): trusted only as far as they are.
    imposta("EmailFileLogScrittori", LeggiParEmail(QStringLiteral("ScrittoriValore§~EmailFileLog")));
    QStringList invio;
    // The writers of the four sending values are joined with spaces; simplified() then collapses
    // the gaps that empty entries leave.
    for (const char* n : {"EmailServerSMTP", "EmailNumPorta", "EmailUsaSSL", "EmailTipoNum"})
        invio << LeggiParEmail(QStringLiteral("ScrittoriValore§~") + QString::fromLatin1(n));
    imposta("EmailInvioScrittori", invio.join(QLatin1Char(' ')).simplified());
    imposta("EmailFlagNotifica", Valore(LeggiValMenu(QStringLiteral("EmailFlagNotifica")).booleano()));
    for (const char* n : {"EmailLogin", "EmailPwd", "EmailUsaSSL", "EmailDirStunnel", "EmailNumPorta", "EmailLogSee"})
        imposta(n, LeggiParEmail(QString::fromLatin1(n)));
    // How long a mail server that does not answer is waited for, in seconds.
    QString attesa;
    LeggiValIni(QStringLiteral("Opzioni Stampa"), QStringLiteral("EmailAttesa"), QString::number(kAttesaPostaPredefinita),
                attesa);
    // A text that is not a positive number falls back to the default: "abc" and "0" both give 30
    // seconds.
    const int secondi = attesa.trimmed().toInt();
    imposta("EmailAttesa", Valore(secondi > 0 ? secondi : kAttesaPostaPredefinita));
}

bool RichiestaLoginEmail(bool prepara, bool usaOpzCorrenti) {
    FrmSceltaStam& f = FrmSceltaStam::Istanza();
    // The current print's options are used only when asked for; otherwise the dialog keeps its
    // own, or gets new empty ones.
    if (usaOpzCorrenti && ggStampaCorr() && ggStampaCorr()->ogOpzSta) f.ogOpzSta = ggStampaCorr()->ogOpzSta;
    if (!f.ogOpzSta) f.ogOpzSta = std::make_shared<OpzSta>();
    f.oiRichDatiEmail = 1000;
    // Mode 1000 makes "&Ok" end the dialog only with login, password, server and a recipient
    // filled in.
    bool esito = f.RichDatiEmail();
    delete &f;
    // The mail is prepared again only after a confirmation; a missing value raised there turns the
    // answer into false.
    if (prepara && esito) {
        try {
            PrepInvioEmail(QString());
        } catch (const ErroreRun&) {
            // The request is answered "no": the caller reports the failed sending.
            esito = false;
        }
    }
    return esito;
}

void InstallaServiziPosta() {
    auto& s = serviziLavoroStampa();
    s.LeggiParEmail = [](const QString& nome) { return Valore(LeggiParEmail(nome)); };
    s.PrepInvioEmail = [](QString& destinatario) { PrepInvioEmail(destinatario); };
    // The print job always gets the variant that prepares the mail again with the current print's
    // options.
    s.RichiestaLoginEmail = [] { return RichiestaLoginEmail(true, true); };
}

namespace {

// The address column an account picked on its code gives ("EmailPredef" of
// StAltro): a number 1-4 (above 4 counts as 4), or one of the captions' words.
int NumeroEmailPredefinita() {
    const QString v = LeggiParPers(QStringLiteral("StAltro"), QStringLiteral("EmailPredef"), Valore("1")).testo().trimmed();
    bool numero = false;
    const int n = v.toInt(&numero);
    // Any positive number is accepted and capped at 4 ("7" gives 4); zero, a negative number or an
    // unknown word falls through to 1.
    if (numero && n > 0) return std::min(n, 4);
    const QString p = v.toLower();
    if (p == QLatin1String("principale") || p == QLatin1String("pri")) return 1;
    if (p == QLatin1String("amministrativo") || p == QLatin1String("amm")) return 2;
    if (p == QLatin1String("commerciale") || p == QLatin1String("comm")) return 3;
    if (p == QLatin1String("spedizione") || p == QLatin1String("sped")) return 4;
    return 1;
}

const char* const ColonneEmail[4] = {"Email", "Email2", "Email3", "Email4"};

}  // namespace

QString CercaEmailCliente(QWidget& form, int indice, int keyCode, int& shift, const QString& modo, bool noScrittura,
                          int& scelta) {
    (void)shift;
    // Reset first, so every early return reports 0.
    scelta = 0;
    QorAiuti& aiuti = Aiuti();
    static const char* const chiavi[4][2] = {{"DescEmailPri", "Principale"},
                                             {"DescEmailAmm", "Amministrativo"},
                                             {"DescEmailComm", "Commerciale"},
                                             {"DescEmailSped", "Spedizioni"}};
    // The four address columns get their names and the captions from the customers' personal
    // parameters, with the Italian captions as defaults.
    for (int i = 0; i < 4; ++i) {
        const QString n = QString::number(i + 1);
        aiuti.FormParametriAiuto().Imposta(QStringLiteral("NomeCol") + n, Valore(QString::fromLatin1(ColonneEmail[i])));
        aiuti.FormParametriAiuto().Imposta(
            QStringLiteral("DescCol") + n,
            LeggiParPers(QStringLiteral("Clienti"), QString::fromLatin1(chiavi[i][0]), Valore(chiavi[i][1])));
    }
    // Cleared before the list opens, so an earlier lookup's field and cell are never taken as this
    // one's answer.
    aiuti.FormListaAiuto().Imposta(QStringLiteral("RetField"), Valore(QString()));
    aiuti.FormListaAiuto().Imposta(QStringLiteral("Text"), Valore(QString()));
    // Only key codes 113 to 116 (the header's F2 to F5) open the list; the column parameters above
    // are set even for other keys.
    if (keyCode < 113 || keyCode > 116) return QString();

    QWidget* casella = Elemento(form, QStringLiteral("txt"), indice);
    QWidget* etichetta = Elemento(form, QStringLiteral("Lab"), indice);
    int sceltaLista = 0;
    const Valore esito = PrepListaAiuto(QStringLiteral("Conto"), casella, etichetta, keyCode, Valore(modo), sceltaLista,
                                        QStringLiteral("§pri§,Email,Email2,Email3,Email4,§dop§"));
    (void)esito;
    const QString campo = aiuti.FormListaAiuto().Leggi(QStringLiteral("RetField")).testo();
    // Nothing picked in the list: the box keeps its text and an empty string is returned.
    if (campo.isEmpty() && sceltaLista == 0) return QString();

    // A field whose name starts with "Email" means an address cell was picked rather than the
    // account code.
    const bool suIndirizzo = campo.left(5).compare(QLatin1String("Email"), Qt::CaseInsensitive) == 0;
    const QString cella = aiuti.FormListaAiuto().Leggi(QStringLiteral("Text")).testo();
    auto valore = [&aiuti](const char* colonna) {
        return aiuti.FormListaAiuto().Leggi(QStringLiteral("RetVal") + QString::fromLatin1(colonna)).testo();
    };
    QString indirizzo;
    // An empty address cell is handled like a pick on the code, through the default column.
    if (suIndirizzo && !cella.isEmpty()) {
        indirizzo = cella;
    } else {
        const int n = NumeroEmailPredefinita();
        // With "EmailPredef" 3 the "Email3" column is read, and "Email" is used when it is empty.
        if (n > 1) indirizzo = valore(ColonneEmail[n - 1]);
        if (indirizzo.isEmpty()) indirizzo = valore(ColonneEmail[0]);
    }
    if (!noScrittura && casella) casella->setProperty("text", indirizzo);
    // "Email" gives 1 and "Email3" gives 3; a pick on the account code leaves 0.
    if (suIndirizzo) scelta = campo.size() == 5 ? 1 : campo.mid(5).toInt();
    return indirizzo;
}
