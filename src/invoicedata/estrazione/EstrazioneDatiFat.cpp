/*
 * Extracts the invoice data of one communication (year and number) into the tables DatiFatTest and
 * DatiFatDett. Esegui checks the options and asks whether to replace extracted data not yet sent.
 * It then works inside one transaction, for each chosen kind: "E" for customers, "R" for
 * suppliers. Each kind runs one real pass and, when usaFittizio is set, a fictitious one. A pass
 * reads a record set and writes a header for each registration and a detail for each row. A
 * failure, a stop by the user or an ErroreRun rolls everything back, and an observer, when set,
 * receives phases and progress.
 */
#include "invoicedata/estrazione/EstrazioneDatiFat.h"

#include "common/FrmMsgCom.h"
#include "components/core/ErroreRun.h"
#include "components/db/GestRecordset.h"
#include "components/db/GestoreDb.h"
#include "components/util/UtilGenerali.h"
#include "invoicedata/estrazione/ClassificazioneDatiFat.h"
#include "invoicedata/estrazione/RigheDatiFat.h"
#include "contesto/Contesto.h"

#include <optional>

namespace {

const QString kACapo = QStringLiteral("\r\n");

void avviso(const QString& testo) { frmMsgCom::msgCom(testo); }

EsitoDatiFat fermata(int campo = -1) { return {EsitoDatiFat::Fermata, campo}; }

// True when the query gives at least one row.
bool esisteRiga(const QString& sql) {
    GestRecordset rs;
    // LIMIT 1 is appended to the text, so the query given must be one that accepts a LIMIT at its
    // end.
    const QString k = rs.ApriRecordset(*ctx().ggGestDb, ctx().gsIdDbase, QString(), sql + QStringLiteral(" LIMIT 1"),
                                       false, 4);
    const bool esiste = !rs.RecVuoto(k);
    rs.ChiudiRecordset(k);
    return esiste;
}

// Closes the pass record set on every way out of the pass.
struct RecordsetPassata {
    GestRecordset& rs;
    QString chiave;
    ~RecordsetPassata() {
        if (!chiave.isEmpty()) rs.ChiudiRecordset(chiave);
    }
};

}  // namespace

void EstrazioneDatiFat::Inizio() {
    if (osservatore) osservatore->Inizio();
}

void EstrazioneDatiFat::Fine() {
    if (osservatore) osservatore->Fine();
}

// Answers 0 when there is nothing to replace, 1 when the user confirmed the replacement, -1
// otherwise; any answer but the first button counts as cancel.
int EstrazioneDatiFat::PresDatiDaInv() {
    if (!esisteRiga(QStringLiteral("SELECT AnnoCom FROM DatiFatTest") + SqlWhere(opzioni, true, QString(), QString())))
        return 0;
    const int risposta = frmMsgCom::msgCom(
        QStringLiteral("Ci sono dati estratti in precedenza non inviati: confermi la loro sostituzione con "
                       "l'elaborazione corrente"),
        QStringLiteral("&Ok"), QStringLiteral("&Annulla"));
    return risposta == 1 ? 1 : -1;
}

// Evaluated once per kind, with stato.tipo already set, and handed to each pass of that kind.
bool EstrazioneDatiFat::DatiPrecInv() {
    return esisteRiga(QStringLiteral("SELECT AnnoCom FROM DatiFatTest") + SqlWhere(opzioni, false, stato.tipo, QString()));
}

void EstrazioneDatiFat::CancellaPrecedenti() {
    const UtilGenerali& u = ggUtil();
    const QString dove = SqlWhere(opzioni, true, QString(), QString());
    // Details go first, while the headers they belong to still exist. EXISTS pairs each detail
    // having NumCanc 0 with a header over the seven shared key columns, and only then are the
    // headers deleted under the same filter.
    QString righe = QStringLiteral("DELETE FROM DatiFatDett WHERE AnnoCom = ") + u.FormatoSql(opzioni.anno, TipoDato::Intero) +
                    QStringLiteral(" AND NumCom = ") + u.FormatoSql(opzioni.numCom, TipoDato::Intero) +
                    QStringLiteral(" AND NumCanc = 0 AND EXISTS (SELECT AnnoCom FROM DatiFatTest") + dove;
    for (const char* c : {"AnnoCom", "NumCom", "AnnoReg", "NumReg", "NumCanc", "Tipo", "Stato"})
        righe += QStringLiteral(" AND DatiFatDett.%1 = DatiFatTest.%1").arg(QLatin1String(c));
    righe += QLatin1Char(')');
    stato.gestDb->EseguiSql(stato.idDb, righe);
    stato.gestDb->EseguiSql(stato.idDb, QStringLiteral("DELETE FROM DatiFatTest") + dove);
}

EsitoDatiFat EstrazioneDatiFat::Esegui() {
    const UtilGenerali& u = ggUtil();
    // A year or number that is not numeric reads as 0, which the checks below reject.
    const int anno = static_cast<int>(u.ValoreNumerico(opzioni.anno));
    const int numero = static_cast<int>(u.ValoreNumerico(opzioni.numCom));
    if (anno == 0) {
        avviso(QStringLiteral("Anno di estrazione obbligatorio"));
        // The field codes (10 the year, 20 the number) tell the caller which option to put right;
        // fermata() with no argument names no field.
        return fermata(10);
    }
    if (numero <= 0) {
        avviso(QStringLiteral("Numero comunicazione obbligatorio"));
        return fermata(20);
    }
    // Year 2019 allows up to 12 communications, any other year up to 4. Example: number 5 with
    // year 2018 is refused.
    if ((anno == 2019 && numero > 12) || (anno != 2019 && numero > 4)) {
        avviso(QStringLiteral("Numero comunicazione troppo alto"));
        return fermata(20);
    }
    if (!opzioni.clienti && !opzioni.fornitori) {
        avviso(QStringLiteral("Selezionare cosa estrarre"));
        return fermata();
    }
    if (opzioni.cliFittizi && !opzioni.soloStranieri) {
        avviso(QStringLiteral("Estrazione clienti fittizi valida solo per estrazioni per stranieri (esterometro)"));
        return fermata();
    }

    // The run state is rebuilt each time, so no value from an earlier run reaches this one.
    stato = StatoRunDatiFat{};
    stato.gestDb = ctx().ggGestDb.get();
    stato.idDb = ctx().gsIdDbase;
    stato.annoCom = anno;
    stato.numCom = numero;
    GestoreDb& db = *stato.gestDb;
    bool inTransazione = false;
    // Rolls back at most once. inTransazione is cleared before the call, so a later call from the
    // catch does nothing.
    const auto annulla = [&] {
        if (!inTransazione) return;
        inTransazione = false;
        try {
            db.AnnullaTransazione(stato.idDb);
        } catch (const ErroreRun&) {
            // A failed statement may already have ended the transaction; what
            // is left uncommitted goes when the connection rolls back.
        }
    };
    const auto interrotta = [&](EsitoDatiFat::Stato esito, const QString& primaRiga) {
        annulla();
        Fine();
        frmMsgCom::msgCom(primaRiga + kACapo + kMsgNessunaModifica + stato.messaggi);
        return EsitoDatiFat{esito, -1};
    };

    try {
        const int precedenti = PresDatiDaInv();
        // A cancel here comes before Inizio, so the observer receives no Fine for it.
        if (precedenti == -1) return fermata();

        Inizio();
        prefTrasp = LeggiPrefTrasp(db, stato.idDb, opzioni.anno);
        db.IniziaTransazione(stato.idDb);
        // Everything written from here on, the deletion of the old data included, is committed or
        // undone together, so a failed run keeps the earlier data.
        inTransazione = true;
        if (precedenti == 1) {
            if (osservatore) osservatore->Fase(QStringLiteral("Cancellazione dati precedenti"));
            CancellaPrecedenti();
        }

        stato.messaggi.clear();
        GestRecordset rs;
        for (const char* tipo : {"E", "R"}) {
            stato.tipo = QLatin1String(tipo);
            const bool clienti = stato.Clienti();
            if (osservatore)
                osservatore->Fase(clienti ? QStringLiteral("In elaborazione Clienti (fatture di vendita)")
                                          : QStringLiteral("In elaborazione Fornitori (fatture di acquisto)"));
            // The phase is announced even for a kind that was not chosen, which is then skipped.
            if (!(clienti ? opzioni.clienti : opzioni.fornitori)) continue;
            const bool datiPrec = DatiPrecInv();
            // The counters restart for each kind; Passata adds each pass's rows to them.
            fattiTipo_ = daFareTipo_ = 0;
            // The fictitious pass runs only when usaFittizio is set, and always after the real
            // one.
            for (int passata = 1; passata <= (usaFittizio ? 2 : 1); ++passata) {
                switch (Passata(rs, passata == 1 ? PassataReale() : PassataFittizia(), datiPrec)) {
                case FinePassata::Finita: break;
                case FinePassata::Fallita: return interrotta(EsitoDatiFat::Fallita, kMsgElabInterrotta);
                case FinePassata::Interrotta: return interrotta(EsitoDatiFat::Interrotta, kMsgInterrottaUtente);
                }
            }
        }
        db.ConfermaTransazione(stato.idDb);
        inTransazione = false;
        db.AggiornaStatistiche(stato.idDb, {QStringLiteral("DatiFatTest"), QStringLiteral("DatiFatDett")});
    } catch (const ErroreRun& e) {
        annulla();
        Fine();
        frmMsgCom::MsgErrfrm(e, QString(), kACapo + QStringLiteral("In elab.: ") + stato.etichetta);
        frmMsgCom::msgCom(kMsgElabInterrotta + kACapo + kMsgNessunaModifica + stato.messaggi);
        return {EsitoDatiFat::Fallita, -1};
    }
    Fine();
    // mid(2) drops the two characters that open the collected notes.
    frmMsgCom::msgCom(stato.messaggi.isEmpty() ? QStringLiteral("Elaborazione terminata") : stato.messaggi.mid(2));
    return {EsitoDatiFat::Completata, -1};
}

EstrazioneDatiFat::FinePassata EstrazioneDatiFat::Passata(GestRecordset& rs, const TabellePassata& tabelle,
                                                          bool datiPrec) {
    // The columns, the record set and its key are stored in stato, where the helpers (Campo,
    // CreaTestata, CreaDett) read the current row.
    stato.tabelle = tabelle;
    stato.colonne = ColonnePassata(tabelle);
    const PassataDatiFat passata{stato.tipo, tabelle, datiPrec, prefTrasp};
    RecordsetPassata aperto{rs, {}};
    aperto.chiave = rs.ApriRecordset(*stato.gestDb, stato.idDb, QString(), PrepSql(opzioni, passata), false, 4);
    stato.rs = &rs;
    stato.chiave = aperto.chiave;
    const QString& k = aperto.chiave;
    // The counters tell the kind as a whole: an empty fictitious pass after
    // the real one does not show its rows as none.
    const long daFare = daFareTipo_ + rs.ContaRec(k);
    long fatti = fattiTipo_;
    if (osservatore) osservatore->Avanzamento(fatti, daFare);
    // Reset so that the first valid row of each pass always opens a header.
    stato.annoUlt = 0;
    stato.numUlt = 0;
    bool salta = false;
    const QString esistePerPrec = QStringLiteral("EsistePerPrec");
    for (; !rs.FineRec(k); rs.RecSuccessivo(k)) {
        // The question is asked only when the observer reports a request; answering No carries on
        // with the same row.
        if (osservatore && osservatore->InterruzioneRichiesta() &&
            frmMsgCom::msgCom(QStringLiteral("Confermi interruzione estrazione dati"), QStringLiteral("&Sì"),
                              QStringLiteral("&No"), std::nullopt, std::nullopt, 80, 600, 0, 2) == 1)
            return FinePassata::Interrotta;
        ++fatti;
        if (osservatore) osservatore->Avanzamento(fatti, daFare);
        // Invalid rows count toward progress but write nothing.
        if (!RecValido()) continue;

        try {
            const Valore anno = stato.Campo(stato.colonne.tesAnno);
            const Valore numero = stato.Campo(stato.colonne.tesNumReg);
            const auto etichetta = [&] {
                return QStringLiteral("movimento anno ") + anno.testo() + QStringLiteral(" e numero ") + numero.testo();
            };
            // Only for a year or number that does not read as a number: the label is set first so
            // that the note can name the registration. stato.Numero may throw NumeroNonLeggibile,
            // which is caught below.
            if (TestoNonNumerico(anno) || TestoNonNumerico(numero)) {
                stato.etichetta = etichetta();
                stato.Numero(anno, stato.colonne.tesAnno);
                stato.Numero(numero, stato.colonne.tesNumReg);
            }
            // Rows arrive grouped by registration. A change of year or number opens a new header,
            // and later rows of the same registration only add details.
            if (anno.intero() != stato.annoUlt || numero.intero() != stato.numUlt) {
                stato.annoUlt = static_cast<int>(anno.intero());
                stato.numUlt = static_cast<long>(numero.intero());
                stato.etichetta = etichetta();
                const Valore esiste = stato.Campo(esistePerPrec);
                // A non-empty EsistePerPrec means the registration already belongs to another
                // communication: it is noted once and all its rows are skipped.
                salta = !ggUtil().EVuoto(esiste);
                if (salta) {
                    stato.Nota(QStringLiteral("Il ") + stato.etichetta +
                               QStringLiteral(" già estratto nella comunicazione ") + esiste.testo());
                } else {
                    // The row counter restarts with each header and rises before each detail, so
                    // the details of a registration are numbered 1, 2, 3 and so on.
                    stato.contaRighe = 0;
                    stato.tipoDoc = ElabTD(stato, stato.bollaDog, stato.esigIva);
                    if (!CreaTestata(stato)) return FinePassata::Fallita;
                }
            }
            if (salta) continue;
            // These failures return with no cleanup of their own: aperto closes the record set and
            // Esegui rolls back.
            if (!NumeriLeggibili(stato)) return FinePassata::Fallita;
            stato.natura = ElabNatura(stato, stato.esigIvaRiga);
            ++stato.contaRighe;
            if (!CreaDett(stato)) return FinePassata::Fallita;
        } catch (const NumeroNonLeggibile&) {
            // Its note names the registration and the column.
            return FinePassata::Fallita;
        }
    }
    // Saved only when the pass finishes, for the next pass of the same kind.
    fattiTipo_ = fatti;
    daFareTipo_ = daFare;
    return FinePassata::Finita;
}
