/*
 * Opens a company's database from its row in the companies list and loads the company's parameters
 * (currency, decimals, colours, window state) into the shared context returned by ctx().
 * ApriDbAziendaDelGiro reads the row and walks the file's path through VerificaPostoDellElenco.
 * That function checks that everyone who could have chosen the row can reach the file themselves.
 * The file is then opened through ApriConCredenziali, whose failures are either shown or raised
 * depending on ErroriApertura. CaricaParAzienda and LeggiDefaultDitta both set the currency fields
 * through ImpostaDecimali; LeggiDefaultDitta first saves those fields in a ParametriMoneta so that
 * a failed read can put them back.
 */
#include "common/DbAzienda.h"

#include "common/FrmConn.h"
#include "common/FrmMsgCom.h"
#include "common/NomeDbAzienda.h"
#include "common/form/UtilForm.h"
#include "components/core/ErroreRun.h"
#include "components/core/UtentiSistema.h"
#include "components/db/GestRecordset.h"
#include "components/db/AccessoFile.h"
#include "components/db/ErroriDb.h"
#include "components/db/GestoreDb.h"
#include "components/db/ScrittoriPossibili.h"
#include "components/db/ScambioDb.h"
#include "components/db/ServerPg.h"
#include "components/db/UsoDb.h"
#include "components/util/Percorsi.h"
#include "components/menu/MenuClient.h"
#include "components/platform/ServizioDialoghi.h"
#include "components/util/UtilGenerali.h"
#include "contesto/Contesto.h"
#include "contesto/ImpostazioniIni.h"
#include "contesto/Isolamento.h"

#include <QFile>
#include <cmath>
#include <functional>
#include <sys/stat.h>

namespace {

// Turns LeggiValIni's out-parameter into a return value.
QString ValIni(const QString& sezione, const QString& chiave, const QString& predefinito) {
    QString v;
    LeggiValIni(sezione, chiave, predefinito, v);
    return v;
}

// Which failures to open a database go to the caller instead of a message.
enum class ErroriApertura { Mostrati, DannoAlChiamante, AlChiamante };

// Sets the credentials, then tries to open. It returns ApriDatabase's id, an empty text when the
// user cancels the SQL retry, or "Err: n" after showing a message. The errori argument decides
// which other failures are raised to the caller instead.
QString ApriConCredenziali(GestoreDb& gestDb, const DatabaseRaggiunto& db, const QString& pwd, ErroriApertura errori) {
    MenuClient& menu = *ctx().ggMenuClient;
    const QString& nome = db.Nome();
    // A name that IsConnOdbc accepts but that starts with "ODBC;" (any case) is not treated as
    // odbc here: it gets pwd in DbAccPWD, like a file database.
    const bool odbc = IsConnOdbc(nome) && nome.left(5).compare(QLatin1String("ODBC;"), Qt::CaseInsensitive) != 0;
    auto credenzialiSql = [&] {
        gestDb.ScriviProprieta(QStringLiteral("DbSqlPubUID"), 12, menu.LeggiValoreSess(QStringLiteral("SqlLogin")));
        gestDb.ScriviProprieta(QStringLiteral("DbSqlPubPWD"), 12, menu.LeggiValoreSess(QStringLiteral("SqlPwd")));
    };
    if (odbc) {
        // An SQL password already set on gestDb is kept; the session's login and password are
        // copied in only when it is empty or null.
        if (gestDb.LeggiProprieta(QStringLiteral("DbSqlPubPWD"), 12).eVuotoONull()) {
            if (menu.LeggiValoreSess(QStringLiteral("SqlLogin")).eVuotoONull())
                menu.LeggiValoreSess(QStringLiteral("ChiediPwdSql"));
            credenzialiSql();
        }
    } else {
        gestDb.ScriviProprieta(QStringLiteral("DbAccPWD"), 12, pwd);
    }
    // Only a refused ODBC connection that the user chooses to retry goes round again; every other
    // path returns or throws.
    for (;;) {
        try {
            // A database on a slow disk or a server may take a while.
            const CursoreOccupato occupato;
            return gestDb.ApriDatabase(db);
        } catch (const ErroreRun& e) {
            const long n = ggUtil().NumeroErrore(e);
            // This check comes before errori is looked at, so even AlChiamante gets the retry
            // prompt; any answer but 1 (Riprovare) returns an empty text.
            if (odbc && n == NumErrore::ConnessioneOdbcRifiutata) {
                if (frmMsgCom::msgCom(QStringLiteral("Utente o password non validi per SQL"),
                                      QStringLiteral("&Riprovare"), QStringLiteral("&Annulla")) != 1)
                    return {};
                menu.LeggiValoreSess(QStringLiteral("ChiediPwdSql"));
                credenzialiSql();
                continue;
            }
            // AlChiamante raises every other error. DannoAlChiamante raises only FileNonDatabase,
            // and only on a non-ODBC name; the rest are shown here.
            if (errori == ErroriApertura::AlChiamante) throw;
            if (errori == ErroriApertura::DannoAlChiamante && n == NumErrore::FileNonDatabase && !IsConnOdbc(nome))
                throw;
            // A wrong password gets its own message instead of MsgErrfrm and returns the text
            // "Err: 3031".
            if (n == NumErrore::PasswordErrata) {
                frmMsgCom::msgCom(QStringLiteral("Password non valida per questo database"));
                return QStringLiteral("Err: 3031");
            }
            frmMsgCom::MsgErrfrm(e);
            // For example, n = 53 returns "Err: 53". Callers recognise such results by the "Err:"
            // prefix, as VerificaPostoDellElenco does with gsIdDbMenu.
            return QStringLiteral("Err: ") + QString::number(n);
        }
    }
}

}  // namespace

// With lasciaFileDanneggiato, a file that is not a database reaches the caller as ErroreRun;
// otherwise every failure except the ODBC retry is shown and returned as text.
QString CredenzialiDb(GestoreDb& gestDb, const DatabaseRaggiunto& db, const QString& pwd, bool lasciaFileDanneggiato) {
    return ApriConCredenziali(gestDb, db, pwd,
                              lasciaFileDanneggiato ? ErroriApertura::DannoAlChiamante : ErroriApertura::Mostrati);
}

namespace {

// One who could have chosen a row of the list, and how a message names him
// ("dal gruppo ufficio del database comune").
struct ChiSceglie {
    Scrittore scrittore;
    // This text follows the verb in the obstacle message, e.g. "il file non si può leggere e
    // scrivere " followed by this nome.
    QString nome;
};

// Whoever could write the shared database file, access lists included.
std::vector<ChiSceglie> chiScriveIlFile(const Database& comune) {
    struct stat elenco {};
    // The stat gives the file's owner, used below. If it fails, the list is empty, and
    // VerificaPostoDellElenco then returns the row unjudged.
    if (StatoPerSqlite(QFile::encodeName(comune.Tenuto()).constData(), &elenco) != 0) return {};
    const auto diritti = DirittiDiNome(comune.File());
    const std::vector<Scrittore> scrittori =
        diritti ? ScrittoriPossibili(*diritti) : std::vector<Scrittore>{Scrittore{}};
    std::vector<ChiSceglie> chi;
    for (const Scrittore& s : scrittori) {
        switch (s.tipo) {
        case Scrittore::Tipo::Gruppo:
            chi.push_back({s, QStringLiteral("dal gruppo %1 del database comune").arg(NomeGruppoSistema(s.gruppo))});
            continue;
        case Scrittore::Tipo::Utente:
            // A user equal to the owner from the stat is named as owner; any other user is named
            // as one the access list lets write.
            chi.push_back({s, s.utente == elenco.st_uid
                                  ? QStringLiteral("dall'utente %1, proprietario del database comune")
                                        .arg(nomeUtenteDi(s.utente))
                                  : QStringLiteral("dall'utente %1, che la lista d'accesso del database comune "
                                                   "lascia scrivere")
                                        .arg(nomeUtenteDi(s.utente))});
            continue;
        // Chiunque breaks out to the shared push below; the other cases skip it with continue.
        case Scrittore::Tipo::Chiunque: break;
        }
        chi.push_back({s, QStringLiteral("da ogni utente (il database comune può essere modificato da chiunque)")});
    }
    return chi;
}

// Every login the server lets put or change the list's rows, each as the
// user of this machine of the same name; one that names no user here is
// anyone who knows its password.
std::vector<ChiSceglie> chiCambiaLElencoSulServer(const Database& comune) {
    // Each login that AccessiCheModificano reports for table "Aziende" becomes one entry, in the
    // order given.
    std::vector<ChiSceglie> chi;
    for (const QString& accesso : ServerPg::AccessiCheModificano(comune.Pg(), QStringLiteral("Aziende"))) {
        // A login that UtenteDiNome maps to a local user is judged as that user; any other login
        // gets a default Scrittore.
        if (const auto utente = UtenteDiNome(accesso)) {
            chi.push_back({Scrittore{.tipo = Scrittore::Tipo::Utente, .utente = *utente},
                           QStringLiteral("dall'utente %1, che con l'accesso \"%2\" al server può modificare "
                                          "l'elenco")
                               .arg(nomeUtenteDi(*utente), accesso)});
            continue;
        }
        chi.push_back({Scrittore{}, QStringLiteral("da chi usa l'accesso \"%1\" al server, che può modificare l'elenco "
                                                   "e non è un utente di questo computer: può essere chiunque ne "
                                                   "conosca la password")
                                        .arg(accesso)});
    }
    return chi;
}

}  // namespace

// Returns the walked database unjudged in these cases: it is on a server, there is no held folder,
// there is no gestDb, or the menu database id is empty or an "Err:" text. It does the same when
// the last name cannot be stat'd or nobody could change the list. Otherwise PrimoOstacolo judges
// every chooser, and any obstacle raises FileNonApribile naming the row, the path and the
// obstacle.
DatabaseRaggiunto VerificaPostoDellElenco(const QString& idAzienda, const QString& file, const QString& connect) {
    Contesto& c = ctx();
    // The row's name walked once, as the opening would walk it: what is
    // judged below is this held folder, and the opening opens it.
    DatabaseRaggiunto db = GestoreDb::Raggiungi(file, connect);
    if (db.SuServer() || !db.Posto() || !c.ggGestDb || c.gsIdDbMenu.trimmed().isEmpty() ||
        c.gsIdDbMenu.startsWith(QLatin1String("Err:"), Qt::CaseInsensitive))
        return db;
    const CartellaTenuta& posto = *db.Posto();
    struct stat st {};
    // The stat is relative to the held folder's descriptor, not to a path, so it looks at the
    // entry the opening will use.
    if (::fstatat(posto.Descrittore(), posto.Ultimo().constData(), &st, 0) != 0) return db;
    const auto comune = c.ggGestDb->DatabaseDaId(c.gsIdDbMenu);
    // Who may change the list, and so chose the row: each of them must
    // reach the file himself.
    const std::vector<ChiSceglie> scrittori = comune->SuServer() ? chiCambiaLElencoSulServer(*comune)
                                                                 : chiScriveIlFile(*comune);
    if (scrittori.empty()) return db;
    const QString vero = posto.Mostrato();
    // Who reaches it is judged along the way the walk went, which must end
    // in the folder held.
    std::vector<Scrittore> chi;
    // chi keeps the order of scrittori, so o->chi indexes back into scrittori for the name in the
    // message.
    for (const ChiSceglie& s : scrittori) chi.push_back(s.scrittore);
    const std::optional<Ostacolo> o = PrimoOstacolo(chi, posto, 6);
    QString ostacolo;
    // An obstacle of any other kind leaves ostacolo empty, and the file is accepted as if there
    // were none.
    if (o && o->cosa == Ostacolo::Cosa::Entrare)
        ostacolo = QStringLiteral("nella cartella \"%1\" non si può entrare %2").arg(o->dove, scrittori[o->chi].nome);
    else if (o && o->cosa == Ostacolo::Cosa::Usare)
        ostacolo = QStringLiteral("il file non si può leggere e scrivere ") + scrittori[o->chi].nome;
    else if (o && o->cosa == Ostacolo::Cosa::Cambiato)
        ostacolo = QStringLiteral("la cartella \"%1\" è stata sostituita mentre il programma la controllava")
                       .arg(o->dove);
    if (ostacolo.isEmpty()) {
        PassoProva("posto-giudicato", vero);
        return db;
    }
    throw ErroreRun(NumErroreDb::FileNonApribile,
                    QStringLiteral("la riga dell'azienda \"%1\" nell'elenco delle aziende indica il file \"%2\", che "
                                   "non è in un posto dell'ufficio: %3. Il file non è stato aperto; far correggere la "
                                   "riga, o i permessi, all'amministratore")
                        .arg(idAzienda, vero, ostacolo));
}

// The password is looked up only when the row's AccPwd is not empty: it is the session value
// "pwddbazie:" plus codice. Opening with AlChiamante turns every failure except the ODBC retry
// into an ErroreRun prefixed "nell'apertura del database".
QString ApriDbAziendaDelGiro(GestRecordset& rs, const QString& chiave, const QString& codice) {
    Contesto& c = ctx();
    QString nome = rs.LeggiCampo(chiave, QStringLiteral("File")).testo();
    PreparaNomeDB(nome);
    std::optional<DatabaseRaggiunto> db;
    try {
        db = VerificaPostoDellElenco(rs.LeggiCampo(chiave, QStringLiteral("IdAzienda")).testo(), nome, c.gsConnect);
    } catch (const ErroreRun& e) {
        // The walk's description is kept whole; the opening's is trimmed and loses one trailing
        // period below, so "Password errata." becomes "...: Password errata".
        throw ErroreRun(e.numero(), QStringLiteral("nell'apertura del database: ") + e.descrizione());
    }
    const QString pwd = ggUtil().EVuoto(rs.LeggiCampo(chiave, QStringLiteral("AccPwd")), TipoDato::Testo)
                            ? QString()
                            : c.ggMenuClient->LeggiValoreSess(QStringLiteral("pwddbazie:") + codice).testo();
    QString id;
    try {
        id = ApriConCredenziali(*c.ggGestDb, *db, pwd, ErroriApertura::AlChiamante);
    } catch (const ErroreRun& e) {
        QString motivo = e.descrizione().trimmed();
        if (motivo.endsWith(QLatin1Char('.'))) motivo.chop(1);
        throw ErroreRun(e.numero(), QStringLiteral("nell'apertura del database: ") + motivo);
    }
    // An empty id, from a cancelled SQL retry, still raises an error (number 0) naming the file.
    if (id.trimmed().isEmpty()) throw ErroreRun(0, QStringLiteral("nell'apertura del database ") + nome);
    return id;
}

// ---- Company parameters ----

DatiMoneta LeggiMoneta(const QString& codice) {
    // Queries the company database gsIdDbase; with no matching Monete row, m stays default-built.
    DatiMoneta m;
    GestRecordset rs;
    const QString k = rs.ApriRecordset(*ctx().ggGestDb, ctx().gsIdDbase, {},
                                       QStringLiteral("Select * from Monete where moneta = ") +
                                           ggUtil().FormatoSql(codice, TipoDato::Testo));
    if (!rs.RecVuoto(k)) {
        m.numDec = static_cast<int>(rs.LeggiCampo(k, QStringLiteral("NumDec")).intero());
        m.numDecGest = static_cast<int>(rs.LeggiCampo(k, QStringLiteral("NumDecGest")).intero());
        m.operatore = rs.LeggiCampo(k, QStringLiteral("Operatore")).testo();
        m.cee = rs.LeggiCampo(k, QStringLiteral("Cee")).testo();
    }
    rs.ChiudiRecordset(k);
    return m;
}

static QString MascheraImporti(int decimali) { return ggUtil().CreaMaschera(0, decimali); }

// Chooses the decimals and format of the company's currency.
static void ImpostaDecimali(Contesto& c, int decLira, int decEuro) {
    c.giDecImpEuro = decEuro;
    c.gsFmtImpEuro = MascheraImporti(decEuro);
    // Amounts use the lira decimals only when the company's currency is the lira code. For
    // example, gsMoneta "Euro" with gsCodLira "L." gives giDecImp = decEuro.
    if (c.gsCodLira.compare(c.gsMoneta, Qt::CaseInsensitive) == 0) {
        c.giDecImp = decLira;
        c.gsFmtImp = MascheraImporti(decLira);
    } else {
        c.giDecImp = c.giDecImpEuro;
        c.gsFmtImp = c.gsFmtImpEuro;
    }
}

// Only the read value is trimmed; empty or null gives predefinito exactly as passed.
static QString ODefault(const Valore& v, const QString& predefinito) {
    return v.eVuotoONull() ? predefinito : v.testo().trimmed();
}

// The int argument is not used. The currency codes must be set before LeggiMoneta, because the
// decimals are looked up by those codes.
void CaricaParAzienda(int) {
    Contesto& c = ctx();
    MenuClient& menu = *c.ggMenuClient;
    c.gtDataLavoro = menu.LeggiDataLavoro();
    c.gsDescDitta = menu.LeggiValoreSess(QStringLiteral("DescAzie")).testo();
    c.gsMoneta = ODefault(menu.LeggiValoreSess(QStringLiteral("Ditta.Moneta")), QStringLiteral("Euro"));
    c.gsCodLira = ODefault(menu.LeggiValoreSess(QStringLiteral("Ditta.CodLira")), QStringLiteral("L."));
    c.gsCodEuro = ODefault(menu.LeggiValoreSess(QStringLiteral("Ditta.CodEuro")), QStringLiteral("Euro"));
    // Reading decLira first makes the lira query run before the euro one; order of evaluation
    // among function arguments is not fixed.
    const int decLira = LeggiMoneta(c.gsCodLira).numDec;
    ImpostaDecimali(c, decLira, LeggiMoneta(c.gsCodEuro).numDec);

    c.glColErrore = 255;
    c.glColNormale = 0x80000005;
    c.glColTesto = 0x80000008;
    c.glColTestoDis = 0x80000011;
    const Valore got = menu.LeggiValoreSess(QStringLiteral("ColBackGotFocus"));
    // An empty or null session value falls back to the fixed colour; otherwise its integer is used
    // as stored.
    c.glColGotFocus = got.eVuotoONull() ? 0xFFFF80 : static_cast<long>(got.intero());
    const Valore lost = menu.LeggiValoreSess(QStringLiteral("ColBacklostFocus"));
    c.glColLostFocus = lost.eVuotoONull() ? 0x80000005 : static_cast<long>(lost.intero());
    // ColBackForm is read as a number, default "0", and rounded to the nearest integer.
    c.glColForm = static_cast<long>(std::llround(
        LeggiParPers(QStringLiteral("Tutti"), QStringLiteral("ColBackForm"), Valore("0")).numero()));

    // Maximised forms: whole items of a comma-separated list of terminals, or "tutti".
    const QString lista = LeggiParPers(QStringLiteral("Tutti"), QStringLiteral("Massimizzato"), Valore("")).testo();
    const QString terminale = menu.NomeTerminale().trimmed();
    // "tutti" counts only as the whole list, with one trailing comma allowed. For example,
    // "tutti," maximises, but "A,tutti" does not unless the terminal itself is named tutti.
    QString tutti = lista.trimmed();
    if (tutti.endsWith(QLatin1Char(','))) tutti.chop(1);
    bool massimizza = tutti.trimmed().compare(QLatin1String("tutti"), Qt::CaseInsensitive) == 0;
    // Items are trimmed and compared without case, so the list "A, B" maximises on terminal "b";
    // empty items never match.
    for (const QString& voce : lista.split(QLatin1Char(',')))
        if (!voce.trimmed().isEmpty() && voce.trimmed().compare(terminale, Qt::CaseInsensitive) == 0) massimizza = true;
    // "2" when maximised, otherwise empty.
    c.gsStatoFinestra = massimizza ? QStringLiteral("2") : QString();
    c.gsNomeTerminale = terminale;

    c.gsTastierinoVirgola = LeggiParPers(QStringLiteral("Tutti"), QStringLiteral("TastierinoVirgola"), Valore("")).testo();
    c.gsDecodHelpAbil = LeggiParPers(QStringLiteral("Tutti"), QStringLiteral("DecodHelpAbil"), Valore("N")).testo();
    // Only "S" after trimming and upper-casing counts: " s " is true, "Si" is false.
    c.gbDecodHelpPersKey =
        LeggiParPers(QStringLiteral("Tutti"), QStringLiteral("DecodHelpPersKey"), Valore("N")).testo().trimmed().toUpper() ==
        QLatin1String("S");
    c.gsFormatoData = ValIni(QStringLiteral("Configurazioni"), QStringLiteral("FormatData"), QStringLiteral("dd/mm/yyyy"));
    c.giChiusura = false;
}

// Copies the seven currency fields of ctx() so that Rimetti can put them back as a whole.
ParametriMoneta ParametriMoneta::Leggi() {
    const Contesto& c = ctx();
    return {c.gsMoneta, c.gsCodLira, c.gsCodEuro, c.gsFmtImp, c.gsFmtImpEuro, c.giDecImp, c.giDecImpEuro};
}

void ParametriMoneta::Rimetti() const {
    Contesto& c = ctx();
    c.gsMoneta = moneta;
    c.gsCodLira = codLira;
    c.gsCodEuro = codEuro;
    c.gsFmtImp = fmtImp;
    c.gsFmtImpEuro = fmtImpEuro;
    c.giDecImp = decImp;
    c.giDecImpEuro = decImpEuro;
}

// TabMagazzino is opened and closed only so that a failure there takes the same path back. With no
// Monete row, the lira gets 0 decimals and the euro 2, unlike CaricaParAzienda. An empty Ditta
// raises NessunRecordCorrente and returns false.
bool LeggiDefaultDitta(const QString& idDb) {
    Contesto& c = ctx();
    const ParametriMoneta prima = ParametriMoneta::Leggi();
    GestRecordset rs;
    QString k;
    try {
        k = rs.ApriRecordset(*c.ggGestDb, idDb, {}, QStringLiteral("Select * from TabMagazzino"));
        rs.ChiudiRecordset(k);
        k = rs.ApriRecordset(*c.ggGestDb, idDb, {}, QStringLiteral("Select * from Ditta"));
        if (rs.RecVuoto(k)) throw ErroreRun(NumErrore::NessunRecordCorrente, QStringLiteral("Nessun record in Ditta"));
        c.gsMoneta = ODefault(rs.LeggiCampo(k, QStringLiteral("Ditta.Moneta")), QStringLiteral("Euro"));
        c.gsCodLira = ODefault(rs.LeggiCampo(k, QStringLiteral("Ditta.CodLira")), QStringLiteral("L."));
        c.gsCodEuro = ODefault(rs.LeggiCampo(k, QStringLiteral("Ditta.CodEuro")), QStringLiteral("Euro"));
        rs.ChiudiRecordset(k);
        auto decimali = [&](const QString& codice, int senzaRiga) {
            k = rs.ApriRecordset(*c.ggGestDb, idDb, {},
                                 QStringLiteral("Select * from Monete where moneta = ") +
                                     ggUtil().FormatoSql(codice, TipoDato::Testo));
            const int d = rs.RecVuoto(k) ? senzaRiga : static_cast<int>(rs.LeggiCampo(k, QStringLiteral("NumDec")).intero());
            rs.ChiudiRecordset(k);
            return d;
        };
        // Kept apart so that the lira query runs before the euro query, both sharing k.
        const int decLira = decimali(c.gsCodLira, 0);
        ImpostaDecimali(c, decLira, decimali(c.gsCodEuro, 2));
        return true;
    } catch (const ErroreRun& e) {
        // A half-read company would mix two companies' currencies: keep the previous one whole.
        prima.Rimetti();
        frmMsgCom::MsgErrfrm(e, QStringLiteral("Errore in lettura dati default ditta"));
        return false;
    }
}

Valore LeggiOSPlatform() { return ctx().ggMenuClient->LeggiValoreSess(QStringLiteral("OSPlatform")); }

bool LeggiScriviAppoggio(const QString& codice, int slot, QString& memo, QString& descrizione) {
    // Only slots 1 to 5 exist; outside them both outputs are cleared and nothing is read.
    if (slot < 1 || slot > 5) {
        memo.clear();
        descrizione.clear();
        return false;
    }
    try {
        GestRecordset rs;
        // Reads from the menu database. For example, slot 3 reads the row's Descr3 and Memo3; with
        // no row both are cleared and false is returned.
        const QString k = rs.ApriRecordset(*ctx().ggGestDb, ctx().gsIdDbMenu, {},
                                           QStringLiteral("Select * from Appoggio Where Codice = ") +
                                               ggUtil().FormatoSql(codice, TipoDato::Testo));
        const bool trovato = !rs.RecVuoto(k);
        descrizione = trovato ? rs.LeggiCampo(k, QStringLiteral("Descr") + QString::number(slot)).testo() : QString();
        memo = trovato ? rs.LeggiCampo(k, QStringLiteral("Memo") + QString::number(slot)).testo() : QString();
        rs.ChiudiRecordset(k);
        return trovato;
    } catch (const ErroreRun& e) {
        // After a shown error, memo and descrizione keep whatever had been set before the failure.
        frmMsgCom::MsgErrfrm(e);
        return false;
    }
}

