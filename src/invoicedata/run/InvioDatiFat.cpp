/*
 * Helpers for one send of the invoice-data communication: undoing its marks, reading or deleting
 * its lock row in the menu database's Appoggio table, and wording the send for messages. The lock
 * condition is shared by the delete and the lookup, so both act on the same row.
 */
#include "invoicedata/run/InvioDatiFat.h"

#include "components/db/GestRecordset.h"
#include "components/db/GestoreDb.h"
#include "components/menu/MenuClient.h"
#include "components/util/UtilGenerali.h"
#include "contesto/Contesto.h"
#include "invoicedata/file/RinomineDatiFat.h"

namespace {

QString Testo(const QString& s) { return ggUtil().FormatoSql(s, TipoDato::Testo); }
QString Numero(long n) { return ggUtil().FormatoSql(static_cast<qlonglong>(n), TipoDato::Lungo); }

// The lock row of a run of this company, kind, communication and send number.
QString CondizioneLockInvio(const QString& idAzienda, const QString& tipo, int anno, int numCom, int numInvio) {
    // Descr2, the terminal, is left out of the match, so rows held by any terminal are found; this
    // is what lets LockInvioDiAltroTerminale see another terminal.
    return QStringLiteral(" Where Codice = ") + Testo(kCodiceLockDatiFat) + QStringLiteral(" And Descr1 = ") +
           Testo(idAzienda) + QStringLiteral(" And Descr3 = ") + Testo(tipo) + QStringLiteral(" And Long1 = ") +
           Numero(anno) + QStringLiteral(" And Long2 = ") + Numero(numCom) + QStringLiteral(" And Long3 = ") +
           Numero(numInvio);
}

}  // namespace

void AzzeraInvio(const QString& idDb, int anno, int numCom, int numInvio, const QString& tipo) {
    // Hands the send number to AnnullaMarche with the Invio operation, so the registrations marked
    // with this send are reset.
    AnnullaMarche(idDb, {.operazione = OperazioneRinomina::Invio, .annoCom = anno, .numCom = numCom, .tipo = tipo,
                         .numero = numInvio});
}

void CancellaLockInvio(const QString& idAzienda, const QString& tipo, int anno, int numCom, int numInvio) {
    // Deletes the matching row whichever terminal wrote it.
    ctx().ggGestDb->EseguiSql(ctx().gsIdDbMenu, QStringLiteral("Delete from Appoggio") +
                                                    CondizioneLockInvio(idAzienda, tipo, anno, numCom, numInvio));
}

QString LockInvioDiAltroTerminale(const QString& idAzienda, const QString& tipo, int anno, int numCom, int numInvio) {
    Contesto& c = ctx();
    GestRecordset rs;
    const QString k = rs.ApriRecordset(*c.ggGestDb, c.gsIdDbMenu, {},
                                       QStringLiteral("Select Descr2 from Appoggio") +
                                           CondizioneLockInvio(idAzienda, tipo, anno, numCom, numInvio));
    QString altro;
    const QString questo = c.ggMenuClient->NomeTerminale();
    // Stops at the first row whose terminal differs from this one, ignoring case; the result is ""
    // when there are no rows or all are this terminal's.
    for (; !rs.FineRec(k) && altro.isEmpty(); rs.RecSuccessivo(k)) {
        const QString terminale = rs.LeggiCampo(k, QStringLiteral("Descr2")).testo();
        if (terminale.compare(questo, Qt::CaseInsensitive) != 0) altro = terminale;
    }
    rs.ChiudiRecordset(k);
    return altro;
}

QString NomeTipoInvio(const QString& tipo) {
    // Any kind other than "E" in any case reads as suppliers.
    return tipo.compare(QLatin1String("E"), Qt::CaseInsensitive) == 0 ? QStringLiteral("clienti")
                                                                     : QStringLiteral("fornitori");
}

QString DescrizioneComunicazione(int annoCom, int numCom, const QString& tipo) {
    return QStringLiteral(" della comunicazione %1/%2 (%3)").arg(annoCom).arg(numCom).arg(NomeTipoInvio(tipo));
}

QString DescrizioneInvio(int numInvio, int annoCom, int numCom, const QString& tipo) {
    // For example, DescrizioneInvio(3, 2019, 2, "E") gives "L'invio 3 dei dati fatture della
    // comunicazione 2019/2 (clienti)".
    return QStringLiteral("L'invio %1 dei dati fatture").arg(numInvio) + DescrizioneComunicazione(annoCom, numCom, tipo);
}
