#include "invoicedata/run/RecuperoDatiFat.h"

#include "common/FrmMsgCom.h"
#include "components/core/ErroreRun.h"
#include "components/db/AccessoFile.h"
#include "components/db/GestoreDb.h"
#include "components/util/UtilGenerali.h"
#include "contesto/Contesto.h"
#include "invoicedata/file/RinomineDatiFat.h"
#include "invoicedata/run/InvioDatiFat.h"

#include <QStringList>
#include <sys/stat.h>
#include <vector>

namespace {

bool stessoInvio(const RinominaDatiFat& a, const RinominaDatiFat& b) {
    return a.operazione == b.operazione && a.annoCom == b.annoCom && a.numCom == b.numCom && a.tipo == b.tipo &&
           a.numero == b.numero && a.annoReg == b.annoReg && a.numReg == b.numReg;
}

QString descrizione(const RinominaDatiFat& r) {
    const QString com = DescrizioneComunicazione(r.annoCom, r.numCom, r.tipo);
    switch (r.operazione) {
    case OperazioneRinomina::CancSingola:
        return QStringLiteral("La cancellazione %1 della registrazione %2/%3").arg(r.numero).arg(r.annoReg).arg(r.numReg) +
               com;
    case OperazioneRinomina::CancInvio:
        return QStringLiteral("La cancellazione dell'invio %1").arg(r.numero) + com;
    case OperazioneRinomina::Invio:
        break;
    }
    return DescrizioneInvio(r.numero, r.annoCom, r.numCom, r.tipo);
}

// Both names of a row, each walked once: every later step acts on these.
struct PostiRinomina {
    CartellaTenuta provvisorio;
    CartellaTenuta definitivo;
};

bool presente(const CartellaTenuta& posto) {
    struct stat st {};
    return posto.Stat(st) == 0;
}

// A file stands at the place (a folder there is no file of the send).
bool fileAlPosto(const CartellaTenuta& posto) {
    struct stat st {};
    return posto.Stat(st) == 0 && !S_ISDIR(st.st_mode);
}

// No final-named file may stay without its marks: it goes back to its
// temporary name. The move never replaces: a file that stands at the
// temporary name (another terminal's, or one put there since) keeps its
// content, and the move is refused. A file that still stands at its
// temporary name never took the final one: what is there is not the send's.
void riportaAlProvvisorio(const RinominaDatiFat& r, const PostiRinomina& p) {
    const QString origine = QStringLiteral("RecuperaInviiSospesi");
    if (!fileAlPosto(p.definitivo) || presente(p.provvisorio)) return;
    // A link at the final name is no file of the send: not opened (ELOOP).
    const AccessoFile letto = AccessoFile::Lettura(p.definitivo, origine);
    int errore = letto.Aperto() ? 0 : letto.Errore();
    if (errore == 0) {
        PassoProva("prima-di-riportare", r.provvisorio);
        errore = SpostaSeStesso(letto.Descrittore(), p.definitivo, p.provvisorio);
    }
    if (errore != 0)
        throw ErroreRun(75,
                        QStringLiteral("Impossibile riportare il file %1 al nome %2: %3")
                            .arg(r.definitivo, r.provvisorio, MotivoUscita(errore)),
                        origine);
}

// One send or cancellation: completed when every file is there and takes its
// final name, else undone. A file that cannot take its final name (a rename
// the file system or the folder refuses, a folder or a database at the name)
// undoes it too: left as it was, it would stop every run of the company.
QString sistema(const QString& idDb, const QString& idAzienda, const std::vector<RinominaDatiFat>& invio) {
    const QString origine = QStringLiteral("RecuperaInviiSospesi");
    bool integro = true;
    QString rifiuto;
    std::vector<PostiRinomina> posti(invio.size());
    try {
        for (size_t i = 0; i < invio.size(); ++i)
            posti[i] = {Raggiungi(invio[i].provvisorio, origine), Raggiungi(invio[i].definitivo, origine)};
    } catch (const ErroreRun& e) {
        rifiuto = e.descrizione();
        integro = false;
    }
    for (const PostiRinomina& p : posti) integro = integro && (presente(p.provvisorio) || fileAlPosto(p.definitivo));
    QString esito = descrizione(invio.front());
    if (integro) {
        QStringList nomi;
        try {
            for (size_t i = 0; i < invio.size(); ++i) {
                const RinominaDatiFat& r = invio[i];
                PassoProva("prima-del-nome-recuperato", r.provvisorio);
                // Gone since it was seen (another terminal's doing): the send
                // has lost a file after all, and is undone.
                if (!DaiNomeDefinitivo(posti[i].provvisorio, posti[i].definitivo, -1)) {
                    integro = false;
                    break;
                }
                nomi << r.definitivo;
            }
            if (integro)
                esito += QStringLiteral(": marcature salvate, file senza nome definitivo. Completato: ") +
                         nomi.join(QStringLiteral(", ")) + QStringLiteral(".");
        } catch (const ErroreRun& e) {
            rifiuto = e.descrizione();
            integro = false;
        }
    }
    if (!integro) {
        AnnullaMarche(idDb, invio.front());
        for (size_t i = 0; i < invio.size(); ++i) riportaAlProvvisorio(invio[i], posti[i]);
        const bool cancellazione = invio.front().operazione != OperazioneRinomina::Invio;
        if (rifiuto.isEmpty())
            esito += QStringLiteral(": marcature salvate, ma un file non esiste più. Annullato: le registrazioni "
                                    "tornano allo stato precedente.");
        else
            esito += QStringLiteral(": marcature salvate, ma un file non può prendere il nome definitivo (") + rifiuto +
                     QStringLiteral("). Annullato: le registrazioni tornano allo stato precedente, e i file restano "
                                    "con l'estensione \".incompleto\" e non devono essere inviati. Rimuovere la "
                                    "causa e ripetere ") +
                     (cancellazione ? QStringLiteral("la cancellazione.") : QStringLiteral("l'elaborazione definitiva."));
    }
    CancellaRinomine(idDb, invio);
    CancellaLockInvio(idAzienda, invio.front().tipo, invio.front().annoCom, invio.front().numCom,
                      invio.front().operazione == OperazioneRinomina::Invio ? invio.front().numero : 0);
    return esito;
}

}  // namespace

bool RecuperaInviiSospesi(const QString& idDb, const QString& idAzienda, bool ancheDiAltriTerminali) {
    GestoreDb& db = *ctx().ggGestDb;
    QStringList detti;
    try {
        if (LeggiRinomine(idDb).empty()) return true;
        db.InTransazione(idDb, [&] {
            // Read again under the write lock: another terminal may have put them right meanwhile.
            const std::vector<RinominaDatiFat> righe = LeggiRinomine(idDb);
            for (size_t i = 0; i < righe.size();) {
                size_t j = i + 1;
                while (j < righe.size() && stessoInvio(righe[i], righe[j])) ++j;
                const RinominaDatiFat& r = righe[i];
                if (!ancheDiAltriTerminali &&
                    !LockInvioDiAltroTerminale(idAzienda, r.tipo, r.annoCom, r.numCom,
                                               r.operazione == OperazioneRinomina::Invio ? r.numero : 0)
                         .isEmpty()) {
                    i = j;
                    continue;
                }
                detti << sistema(idDb, idAzienda, std::vector<RinominaDatiFat>(righe.begin() + i, righe.begin() + j));
                i = j;
            }
        });
    } catch (const ErroreRun& e) {
        frmMsgCom::MsgErrfrm(e, QStringLiteral("Un invio dei dati fatture rimasto a metà non è stato sistemato: "
                                               "l'elaborazione non prosegue.\r\n"));
        return false;
    }
    if (!detti.isEmpty()) frmMsgCom::msgCom(detti.join(QStringLiteral("\r\n")));
    return true;
}
