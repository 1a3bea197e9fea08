#include "invoicedata/run/DbAltraAzienda.h"

#include "common/DbAzienda.h"
#include "common/FrmMsgCom.h"
#include "common/NomeDbAzienda.h"
#include "components/core/ErroreRun.h"
#include "components/db/ErroriDb.h"
#include "components/db/GestRecordset.h"
#include "components/db/GestoreDb.h"
#include "components/menu/MenuClient.h"
#include "components/util/UtilGenerali.h"
#include "contesto/Contesto.h"

bool ApriAltroDb(QString& idDb, const QString& idAzienda) {
    Contesto& c = ctx();
    const UtilGenerali& u = ggUtil();
    GestRecordset rs;
    QString chiave;
    bool esito = false;
    try {
        chiave = rs.ApriRecordset(*c.ggGestDb, c.gsIdDbMenu, {},
                                  QStringLiteral("SELECT Aziende.* FROM Aziende WHERE Aziende.IdAzienda = ") +
                                      u.FormatoSql(idAzienda, TipoDato::Testo));
        if (!rs.RecVuoto(chiave)) {
            QString file = rs.LeggiCampo(chiave, QStringLiteral("File")).testo();
            PreparaNomeDB(file);
            // What was judged is what opens: the place, not the name again.
            const DatabaseRaggiunto db = VerificaPostoDellElenco(idAzienda, file, c.gsConnect);
            const QString pwd =
                u.EVuoto(rs.LeggiCampo(chiave, QStringLiteral("AccPwd")), TipoDato::Testo)
                    ? QString()
                    : c.ggMenuClient
                          ->LeggiValoreSess(QStringLiteral("pwddbazie:") +
                                            rs.LeggiCampo(chiave, QStringLiteral("Azienda")).testo())
                          .testo();
            const QString risposta = CredenzialiDb(*c.ggGestDb, db, pwd);
            // A login given up ("") or a failed opening ("Err: n", shown by
            // CredenzialiDb) is no database to work on.
            if (!risposta.trimmed().isEmpty() && !risposta.startsWith(QLatin1String("Err:"), Qt::CaseInsensitive)) {
                idDb = risposta;
                esito = true;
            }
        }
    } catch (const ErroreRun& e) {
        frmMsgCom::MsgErrfrm(e);
    }
    if (!chiave.isEmpty()) {
        try {
            rs.ChiudiRecordset(chiave);
        } catch (const ErroreRun&) {
            // Closing a read-only set cannot lose anything; the answer stands.
        }
    }
    return esito;
}

namespace {

// The layer's reason as a clause of a sentence: lower case, without the
// prefix and the stop of a message of its own.
QString Motivo(QString testo) {
    testo = testo.trimmed();
    const QString prefisso = QStringLiteral("nell'apertura del database: ");
    if (testo.startsWith(prefisso)) testo = testo.mid(prefisso.size()).trimmed();
    if (testo.endsWith(QLatin1Char('.'))) testo.chop(1);
    if (!testo.isEmpty()) testo[0] = testo[0].toLower();
    return testo;
}

}  // namespace

AperturaAltroDb ApriAltroDbConEsito(const QString& idAzienda) {
    Contesto& c = ctx();
    AperturaAltroDb a;
    GestRecordset rs;
    QString chiave;
    try {
        chiave = rs.ApriRecordset(*c.ggGestDb, c.gsIdDbMenu, {},
                                  QStringLiteral("SELECT Aziende.* FROM Aziende WHERE Aziende.IdAzienda = ") +
                                      ggUtil().FormatoSql(idAzienda, TipoDato::Testo));
        if (rs.RecVuoto(chiave)) {
            a.esito = AperturaAltroDb::Esito::NonInElenco;
        } else {
            a.idDb = ApriDbAziendaDelGiro(rs, chiave, rs.LeggiCampo(chiave, QStringLiteral("Azienda")).testo());
            a.esito = AperturaAltroDb::Esito::Aperto;
        }
    } catch (const ErroreRun& e) {
        // Only a file that is not there says the company is gone; any other
        // failure (the list unread included) leaves it there.
        a.esito = e.numero() == NumErroreDb::FileDbNonTrovato ? AperturaAltroDb::Esito::FileMancante
                                                               : AperturaAltroDb::Esito::NonAperto;
        a.motivo = e.numero() == 0 ? QStringLiteral("l'accesso SQL al suo database non è stato dato")
                                   : Motivo(e.descrizione());
    }
    if (!chiave.isEmpty()) {
        try {
            rs.ChiudiRecordset(chiave);
        } catch (const ErroreRun&) {
            // Closing a read-only set cannot lose anything; the answer stands.
        }
    }
    return a;
}
