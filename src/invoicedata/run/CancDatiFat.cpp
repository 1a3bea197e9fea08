/*
 * Withdraws sent invoice data for the current company. CancXml first completes any send a stopped
 * run left, then takes the run lock with a record of what is being withdrawn. It then hands over
 * to CancSingola when a registration year is given, or to CancInvio when it is not, and releases
 * the lock however that ended. Each path checks the rows and asks for confirmation; then, inside
 * one transaction, ScriviFile writes the file, a definitive run marks the rows, and
 * ConfermaEDaiNome commits and renames. One UltimaSql travels through every query, so an error box
 * can show the statement composed last.
 */
#include "invoicedata/run/CancDatiFat.h"

#include "common/FrmMsgCom.h"
#include "common/ScritturaXml.h"
#include "components/core/ErroreRun.h"
#include "components/db/GestRecordset.h"
#include "components/db/GestoreDb.h"
#include "components/util/UtilGenerali.h"
#include "contesto/Contesto.h"
#include "components/menu/MenuClient.h"
#include "invoicedata/file/FileDatiFat.h"
#include "invoicedata/file/RinomineDatiFat.h"
#include "invoicedata/run/LockDatiFat.h"
#include "invoicedata/run/RecuperoDatiFat.h"

namespace {

// The error number ScriviFile raises when the written file fails the schema check.
constexpr long kErroreSchema = 3316;

QString Testo(const QString& s) { return ggUtil().FormatoSql(s, TipoDato::Testo); }
QString Num(long n) { return ggUtil().FormatoSql(static_cast<qlonglong>(n), TipoDato::Lungo); }
// Trims before converting, so values with padding spaces still give their number.
long ValoreDi(const QString& s) { return static_cast<long>(ggUtil().ValoreNumerico(Valore(s.trimmed()))); }
// CancXml uses this on the registration year to tell a single registration from a whole send.
bool Vuoto(const QString& s) { return ggUtil().EVuoto(Valore(s), TipoDato::Testo); }

void Messaggio(const QString& testo) { frmMsgCom::msgCom(testo); }
// True only when the first button, "&Ok", is chosen, which msgCom reports as 1.
bool Conferma(const QString& testo) {
    return frmMsgCom::msgCom(testo, QStringLiteral("&Ok"), QStringLiteral("&Annulla"), std::nullopt, std::nullopt, 80,
                             600, 0, 2) == 1;
}

// The statement the run composed last, which its error box ends with.
class UltimaSql {
public:
    // Stores the statement and hands it back, so a call can wrap SQL text inline where it is
    // passed to the database: recording and use happen in one expression.
    const QString& operator()(const QString& sql) { return testo_ = sql; }
    const QString& testo() const { return testo_; }

private:
    QString testo_;
};

// The first value of a one-row query, as text.
Valore Primo(const QString& sql, const QString& colonna) {
    GestRecordset rs;
    const QString k = rs.ApriRecordset(*ctx().ggGestDb, ctx().gsIdDbase, {}, sql);
    // A query that returns no row gives a default Valore, which the callers pass through
    // ValoreNumerico.
    const Valore v = rs.RecVuoto(k) ? Valore() : rs.LeggiCampo(k, colonna);
    rs.ChiudiRecordset(k);
    return v;
}

// Writes a whole cancellation file, with no name where the folder allows it
// (else under its temporary name), and checks it against both schemas; a
// file they refuse takes its temporary name and raises.
FileXmlDatiFat ScriviFile(const ArgomentiXmlDatiFat& a, const QString& idFile, long posizione) {
    FileXmlDatiFat f;
    ScritturaXml s;
    ApriXmlDatiFat(a, f, s);
    // The ANN block sits one level inside the root opened by ApriXmlDatiFat. The root's closing
    // tag is then written as a raw line at level 0.
    s.ImpostaLivello(1);
    s.Apri(QStringLiteral("ANN"));
    s.ScriviRigaXml(QStringLiteral("<IdFile>") + idFile + QStringLiteral("</IdFile>"));
    // CancInvio passes 0, so its block names only the sent file's identifier. CancSingola passes
    // the row's Progr to point at the one registration.
    if (posizione > 0) s.ScriviRigaXml(QStringLiteral("<Posizione>") + QString::number(posizione) + QStringLiteral("</Posizione>"));
    s.Chiudi(QStringLiteral("ANN"));
    s.ImpostaLivello(0);
    s.ScriviRigaXml(QStringLiteral("</ns2:DatiFattura>"));
    s.Stacca();
    // The file is closed before the schema check so that the check reads it complete.
    f.Chiudi();
    const QString errore = ControllaSchemiDatiFat(f);
    if (!errore.isEmpty()) {
        // The file keeps its temporary name. Nothing has been marked yet, because both callers run
        // their Update statements only after ScriviFile returns.
        f.Lascia();
        throw ErroreRun(kErroreSchema,
                        errore + QStringLiteral(": non deve essere inviato e resta con l'estensione \"") +
                            kSuffissoIncompleto + QStringLiteral("\". Nessuna registrazione è stata marcata."),
                        QStringLiteral("CancXml"));
    }
    return f;
}

// The marks of a cancellation and the record of its rename commit together;
// the file takes its final name after, and the record goes. A file written
// again marks nothing, so it needs no record. A file that cannot take its
// final name undoes the cancellation at once: its marks and record go in one
// transaction, and the error says so (or, when even that fails, that the
// next run will put it right).
void ConfermaEDaiNome(GestoreDb& db, const QString& idDb, const FileXmlDatiFat& f, RinominaDatiFat r, bool marca) {
    r.provvisorio = f.provvisorio;
    r.definitivo = f.percorso;
    if (marca) {
        f.PrimaDelleMarche();
        // The rename record is written inside the still-open transaction, so the commit below
        // carries it together with the marks.
        RegistraRinomine(idDb, {r});
    }
    // The commit comes before the rename: the file takes its final name only once its marks are
    // stored.
    db.ConfermaTransazione(idDb);
    try {
        // A false return becomes error 53, so the same handler deals with it as with a thrown
        // failure.
        if (!DaiNomeDefinitivo(f.postoProvvisorio, f.posto, f.Descrittore()))
            throw ErroreRun(53, QStringLiteral("File %1 non trovato").arg(r.provvisorio), QStringLiteral("CancXml"));
    } catch (const ErroreRun& e) {
        f.Lascia();
        QString esito = QStringLiteral("Il file di cancellazione non ha potuto prendere il nome definitivo e resta "
                                       "con l'estensione \"") +
                        kSuffissoIncompleto + QStringLiteral("\": non deve essere inviato. ");
        if (marca) {
            try {
                // The marks and the record are undone in one transaction of their own, because the
                // earlier one is already committed.
                db.InTransazione(idDb, [&] {
                    AnnullaMarche(idDb, r);
                    CancellaRinomine(idDb, {r});
                });
                esito += QStringLiteral("La cancellazione è stata annullata: le registrazioni tornano allo stato "
                                        "precedente. Rimuovere la causa e ripetere la cancellazione.");
            } catch (const ErroreRun&) {
                esito += QStringLiteral("La cancellazione non ha potuto essere annullata: la prossima elaborazione "
                                        "darà al file il suo nome o, se ancora non è possibile, la annullerà.");
            }
        } else {
            esito += QStringLiteral("Rimuovere la causa e ripetere la cancellazione.");
        }
        // The original error's number and origin are kept; the user reads the outcome first, then
        // the underlying description.
        throw ErroreRun(e.numero(), esito + QStringLiteral("\r\n") + e.descrizione(), e.origine());
    }
    // The record is removed only after the rename has succeeded. A run that stops between the
    // commit and this line leaves the record in place.
    if (marca) CancellaRinomine(idDb, {r});
}

// Builds the writer's arguments. The send code differs by caller: CancSingola passes the two-digit
// cancellation number (7 gives "07"), and CancInvio passes "C" or "F" plus the send number
// (clients, send 3, gives "C3").
ArgomentiXmlDatiFat Argomenti(const DatiRunDatiFat& d, const OpzioniCancDatiFat& o, const QString& codInvio) {
    ArgomentiXmlDatiFat a;
    a.cartella = o.dirInvio;
    a.codFisc = o.codFiscDitta.trimmed();
    a.annoCom = static_cast<int>(ValoreDi(d.anno));
    a.numComun = static_cast<int>(ValoreDi(d.numero));
    a.codInvio = codInvio;
    a.cfDich = d.cfDichiarante;
    a.carica = d.caricaDichiarante;
    return a;
}

bool CancSingola(const DatiRunDatiFat& d, const OpzioniCancDatiFat& o, bool rielabora, UltimaSql& sql) {
    GestoreDb& db = *ctx().ggGestDb;
    const QString idDb = ctx().gsIdDbase;
    const QString comunicazione =
        QStringLiteral(" Where AnnoCom = ") + Num(ValoreDi(d.anno)) + QStringLiteral(" And NumCom = ") +
        Num(ValoreDi(d.numero));
    // The registration's key extends the communication's key, which is reused below to find the
    // highest cancellation number.
    const QString registrazione = comunicazione + QStringLiteral(" And AnnoReg = ") + Num(ValoreDi(d.annoReg)) +
                                  QStringLiteral(" And NumReg = ") + Num(ValoreDi(d.numReg));
    // One row of the registration, the same every time: a row in the state
    // the operation works on (still sent for a cancellation, cancelled singly
    // to write one again) first, then the latest cancelled, clients before
    // suppliers.
    GestRecordset rs;
    // The wanted state sorts first ("E" to write again, "N" to cancel). A row in any other state
    // is chosen only when no row is in the wanted state, so the checks below read the
    // registration's best candidate. "E" sorts before "R", which puts clients before suppliers.
    const QString k = rs.ApriRecordset(
        db, idDb, {},
        sql(QStringLiteral("Select * from DatiFatTest") + registrazione +
            QStringLiteral(" Order by CASE WHEN Stato = ") +
            Testo(rielabora ? QStringLiteral("E") : QStringLiteral("N")) +
            QStringLiteral(" THEN 0 ELSE 1 END, NumCanc DESC, Tipo")));
    if (rs.RecVuoto(k)) {
        rs.ChiudiRecordset(k);
        Messaggio(QStringLiteral("La registrazione non esiste fra quelle preparate per la comunicazione indicata"));
        return false;
    }
    // The fields are read before the recordset closes, since every check below works from them.
    const long numInv = static_cast<long>(ggUtil().ValoreNumerico(rs.LeggiCampo(k, QStringLiteral("NumInv"))));
    const long progr = static_cast<long>(ggUtil().ValoreNumerico(rs.LeggiCampo(k, QStringLiteral("Progr"))));
    const long numCancRiga = static_cast<long>(ggUtil().ValoreNumerico(rs.LeggiCampo(k, QStringLiteral("NumCanc"))));
    const QString stato = rs.LeggiCampo(k, QStringLiteral("Stato")).testo().toUpper();
    const QString tipo = rs.LeggiCampo(k, QStringLiteral("Tipo")).testo();
    rs.ChiudiRecordset(k);
    // NumInv 0 means the row was never part of a send, so there is no file to withdraw.
    if (numInv == 0) {
        Messaggio(QStringLiteral("La registrazione non è ancora stata spedita"));
        return false;
    }
    if (stato == QLatin1String("C")) {
        Messaggio(QStringLiteral("La registrazione è stata cancellata con l'intero file"));
        return false;
    }
    if (rielabora && stato == QLatin1String("N")) {
        Messaggio(QStringLiteral("La registrazione non è ancora stata cancellata"));
        return false;
    }
    if (!rielabora && stato == QLatin1String("E")) {
        Messaggio(QStringLiteral("La registrazione risulta già cancellata"));
        return false;
    }
    // A registration kept both as a client's and a supplier's row is
    // withdrawn one row at a time: the question says which.
    QString domanda = QStringLiteral("Confermi cancellazione della singola registrazione");
    // Counts the rows of the other kind for the same registration, used only to make the question
    // say which row is withdrawn.
    const long altre = static_cast<long>(ggUtil().ValoreNumerico(
        Primo(sql(QStringLiteral("Select count(*) as tot from DatiFatTest") + registrazione +
                  QStringLiteral(" And Tipo <> ") + Testo(tipo)),
              QStringLiteral("tot"))));
    if (altre > 0)
        domanda += tipo.compare(QLatin1String("E"), Qt::CaseInsensitive) == 0 ? QStringLiteral(" (cliente)")
                                                                             : QStringLiteral(" (fornitore)");
    if (!Conferma(domanda)) return false;

    // The rename table is prepared before the transaction opens.
    CreaTabellaRinomine(idDb);
    db.IniziaTransazione(idDb);
    try {
        // Writing a cancellation again keeps its own number, hence its name.
        long numCanc = numCancRiga;
        if (!rielabora) {
            const long ultimo = static_cast<long>(ggUtil().ValoreNumerico(
                Primo(sql(QStringLiteral("Select Max(NumCanc) as Ultimo from DatiFatTest") + comunicazione +
                          QStringLiteral(" And Stato = ") + Testo(QStringLiteral("E"))),
                      QStringLiteral("Ultimo"))));
            // The first single cancellation of a communication takes 10, and later ones take the
            // highest existing number plus one: a highest of 12 gives 13.
            numCanc = ultimo == 0 ? 10 : ultimo + 1;
        }
        // Only a new number can pass 99, because writing a cancellation again reuses the row's
        // number. The transaction is rolled back here because nothing has been written or marked
        // yet.
        if (numCanc > kMaxNumCanc) {
            db.AnnullaTransazione(idDb);
            Messaggio(QStringLiteral("Il numero di cancellazione ") + QString::number(numCanc) +
                      QStringLiteral(" supera il massimo di ") + QString::number(kMaxNumCanc) +
                      QStringLiteral(" che il nome del file può contenere: cancellazione non eseguita"));
            return false;
        }
        // The file is written before any row is touched. A file the schemas refuse throws into the
        // handler below, which rolls back.
        const FileXmlDatiFat f = ScriviFile(Argomenti(d, o, QStringLiteral("%1").arg(numCanc, 2, 10, QLatin1Char('0'))),
                                            d.identificativo.trimmed(), progr);
        if (!rielabora) {
            // The key limits the marking to rows of the chosen kind that are still in "N" and not
            // yet cancelled. A registration's row of the other kind keeps its state.
            const QString chiave = registrazione + QStringLiteral(" And NumCanc = 0 And Tipo = ") + Testo(tipo) +
                                   QStringLiteral(" And Stato = ") + Testo(QStringLiteral("N"));
            // The detail rows and the header rows are marked with the same state, number and key.
            for (const char* tabella : {"DatiFatDett", "DatiFatTest"})
                db.EseguiSql(idDb, sql(QStringLiteral("Update ") + QLatin1String(tabella) +
                                       QStringLiteral(" set Stato = ") + Testo(QStringLiteral("E")) +
                                       QStringLiteral(", NumCanc = ") + Num(numCanc) + chiave));
        }
        ConfermaEDaiNome(db, idDb, f,
                         {.operazione = OperazioneRinomina::CancSingola,
                          .annoCom = static_cast<int>(ValoreDi(d.anno)),
                          .numCom = static_cast<int>(ValoreDi(d.numero)),
                          .tipo = tipo,
                          .numero = static_cast<int>(numCanc),
                          .annoReg = static_cast<int>(ValoreDi(d.annoReg)),
                          .numReg = ValoreDi(d.numReg)},
                         !rielabora);
    } catch (...) {
        // Any failure rolls back the open transaction and is passed on to CancXml, which shows it.
        db.AnnullaTransazione(idDb);
        throw;
    }
    return true;
}

bool CancInvio(const DatiRunDatiFat& d, const OpzioniCancDatiFat& o, bool rielabora, UltimaSql& sql) {
    // One identifier names one sent file, and a file holds one kind.
    if (d.clienti == d.fornitori) {
        Messaggio(QStringLiteral("Per cancellare un intero invio indicare un solo tipo, clienti o fornitori: "
                                 "ogni file inviato ha il suo identificativo"));
        return false;
    }
    GestoreDb& db = *ctx().ggGestDb;
    const QString idDb = ctx().gsIdDbase;
    const QString tipo = d.clienti ? QStringLiteral("E") : QStringLiteral("R");
    const long n = ValoreDi(d.invioCanc);
    const QString baseFile = d.baseFile.trimmed();
    // A send written as one file has no file mark. The mark's column compares
    // case-sensitively on either engine, the user's text never does.
    const QString nomeFile = baseFile.isEmpty()
                                 ? QStringLiteral(" And (NomeFile IS NULL OR NomeFile = '')")
                                 : QStringLiteral(" And UPPER(NomeFile) = ") + Testo(baseFile.toUpper());
    const QString invio = QStringLiteral(" Where AnnoCom = ") + Num(ValoreDi(d.anno)) + QStringLiteral(" And NumCom = ") +
                          Num(ValoreDi(d.numero)) + QStringLiteral(" And NumInv = ") + Num(n) + nomeFile +
                          QStringLiteral(" And Tipo = ") + Testo(tipo);
    // A definitive run needs rows still in "N"; writing again needs rows already in "C" for this
    // send.
    const long tot = static_cast<long>(ggUtil().ValoreNumerico(
        Primo(sql(QStringLiteral("Select count(*) as tot from DatiFatTest") + invio + QStringLiteral(" And Stato = ") +
                  Testo(rielabora ? QStringLiteral("C") : QStringLiteral("N"))),
              QStringLiteral("tot"))));
    if (tot == 0) {
        Messaggio(QStringLiteral("Non esiste nessun dato fattura con questo numero invio da cancellare"));
        return false;
    }
    QString domanda = QStringLiteral("Confermi cancellazione");
    // The question names the kind only for a send that was not split, where the file holds just
    // that kind.
    if (baseFile.isEmpty())
        domanda += d.clienti ? QStringLiteral(" del solo file clienti") : QStringLiteral(" del solo file fornitori");
    if (!Conferma(domanda)) return false;

    ArgomentiXmlDatiFat a = Argomenti(d, o, (d.clienti ? QStringLiteral("C") : QStringLiteral("F")) + QString::number(n));
    if (!baseFile.isEmpty()) {
        a.molteFile = true;
        // The file counter comes from the last letter of the base name: a name ending in "B" gives
        // 1, one ending in "A" gives 0.
        a.contaFile = baseFile.back().toUpper().unicode() - QLatin1Char('A').unicode();
    }
    CreaTabellaRinomine(idDb);
    db.IniziaTransazione(idDb);
    try {
        const FileXmlDatiFat f = ScriviFile(a, d.identificativo.trimmed(), 0);
        if (!rielabora) {
            // Header rows of the send go from "N" to "C" and take the send number as their
            // cancellation number.
            db.EseguiSql(idDb, sql(QStringLiteral("Update DatiFatTest set Stato = ") + Testo(QStringLiteral("C")) +
                                   QStringLiteral(", NumCanc = ") + Num(n) + invio + QStringLiteral(" And Stato = ") +
                                   Testo(QStringLiteral("N"))));
            // The details are marked only where their header has just been marked with this number
            // and "C". This is why the header Update must run first. NumCanc = 0 leaves alone any
            // detail already cancelled singly.
            db.EseguiSql(
                idDb,
                sql(QStringLiteral("Update DatiFatDett set Stato = ") + Testo(QStringLiteral("C")) +
                    QStringLiteral(", NumCanc = ") + Num(n) + QStringLiteral(" Where AnnoCom = ") +
                    Num(ValoreDi(d.anno)) + QStringLiteral(" And NumCom = ") + Num(ValoreDi(d.numero)) +
                    QStringLiteral(" And NumCanc = 0 And Tipo = ") + Testo(tipo) +
                    QStringLiteral(" And exists(Select AnnoCom from DatiFatTest"
                                   " Where DatiFatTest.AnnoCom = DatiFatDett.AnnoCom"
                                   " AND DatiFatTest.NumCom = DatiFatDett.NumCom"
                                   " AND DatiFatTest.AnnoReg = DatiFatDett.AnnoReg"
                                   " AND DatiFatTest.NumReg = DatiFatDett.NumReg"
                                   " AND DatiFatTest.Tipo = DatiFatDett.Tipo AND DatiFatTest.NumCanc = ") +
                    Num(n) + QStringLiteral(" AND DatiFatTest.Stato = ") + Testo(QStringLiteral("C")) +
                    QStringLiteral(")")));
        }
        ConfermaEDaiNome(db, idDb, f,
                         {.operazione = OperazioneRinomina::CancInvio,
                          .annoCom = static_cast<int>(ValoreDi(d.anno)),
                          .numCom = static_cast<int>(ValoreDi(d.numero)),
                          .tipo = tipo,
                          .numero = static_cast<int>(n),
                          .nomeFile = baseFile},
                         !rielabora);
    } catch (...) {
        db.AnnullaTransazione(idDb);
        throw;
    }
    return true;
}

}  // namespace

bool CancXml(const DatiRunDatiFat& d, const OpzioniCancDatiFat& o) {
    // "Rielabora" writes the file again and changes no row; every other run type marks rows.
    const bool rielabora = d.tipoSta == TipoSta::Rielabora;
    // No definitive run may number or mark the company's rows meanwhile.
    Contesto& c = ctx();
    const QString idAzienda = c.ggMenuClient->LeggiValoreSess(QStringLiteral("idazienda")).testo();
    const QString tipo = d.clienti ? QStringLiteral("E") : QStringLiteral("R");
    const int anno = static_cast<int>(ValoreDi(d.anno)), numCom = static_cast<int>(ValoreDi(d.numero));
    // What a run stopped after its commit left is put right first.
    if (!RecuperaInviiSospesi(c.gsIdDbase, idAzienda)) return false;
    LockDatiFat lock([&o] { return o.dirInvio; });
    // The lock row says what is withdrawn, so that a reset of it can tell
    // whether the cancellation had completed.
    const CancBloccata canc =
        Vuoto(d.annoReg) ? CancBloccata{.operazione = OperazioneRinomina::CancInvio,
                                        .numInvio = static_cast<int>(ValoreDi(d.invioCanc)),
                                        .nomeFile = d.baseFile.trimmed()}
                         : CancBloccata{.operazione = OperazioneRinomina::CancSingola,
                                        .annoReg = static_cast<int>(ValoreDi(d.annoReg)),
                                        .numReg = ValoreDi(d.numReg)};
    // When the lock is refused, the function returns false without writing anything.
    if (!lock.LockCanc(c.gsIdDbase, tipo, anno, numCom, idAzienda, canc)) return false;
    bool esito = false;
    UltimaSql sql;
    try {
        esito = Vuoto(d.annoReg) ? CancInvio(d, o, rielabora, sql) : CancSingola(d, o, rielabora, sql);
    } catch (const ErroreRun& e) {
        frmMsgCom::MsgErrfrm(e, {}, sql.testo());
    }
    // The lock is released whether the cancellation succeeded, was refused or failed. An error in
    // releasing gets its own box and does not change the result.
    try {
        lock.SbloccaElab(c.gsIdDbase, 0, tipo, anno, numCom, 0);
    } catch (const ErroreRun& e) {
        frmMsgCom::MsgErrfrm(e);
    }
    return esito;
}
