/*
 * Keeps the table of pending renames in the company database and carries out or undoes what each
 * row stands for. Rows are inserted one statement each, read back in an order that keeps one
 * send's rows together, and deleted by their pair of names. DaiNomeDefinitivo renames a file
 * through a descriptor: the writer's own, or one opened here on the temporary name. AnnullaMarche
 * sets a send's or cancellation's registrations back, keyed by communication, kind and number.
 */
#include "invoicedata/file/RinomineDatiFat.h"

#include "common/FileProvvisorio.h"
#include "components/core/ErroreRun.h"
#include "components/db/AccessoFile.h"
#include "components/db/GestRecordset.h"
#include "components/db/GestoreDb.h"
#include "components/util/UtilGenerali.h"
#include "contesto/Contesto.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace {

// Text and numbers reach the statements below only as literals from the shared formatter; every
// int field, like NumReg, goes through the long path.
QString testo(const QString& s) { return ggUtil().FormatoSql(s, TipoDato::Testo); }
QString numero(long n) { return ggUtil().FormatoSql(static_cast<qlonglong>(n), TipoDato::Lungo); }

}  // namespace

// IF NOT EXISTS makes a call on a database that already has the table do nothing, so it can be
// called before every commit.
void CreaTabellaRinomine(const QString& idDb) {
    ctx().ggGestDb->EseguiSql(idDb, QStringLiteral("CREATE TABLE IF NOT EXISTS ") + kTabellaRinomine +
                                        QStringLiteral(" (Provvisorio VARCHAR(255) NOT NULL, Definitivo VARCHAR(255) "
                                                       "NOT NULL, Operazione VARCHAR(1) NOT NULL, AnnoCom SMALLINT, "
                                                       "NumCom SMALLINT, Tipo VARCHAR(1), Numero SMALLINT, NomeFile "
                                                       "VARCHAR(5), AnnoReg SMALLINT, NumReg INTEGER)"));
}

void RegistraRinomine(const QString& idDb, const std::vector<RinominaDatiFat>& righe) {
    // One INSERT per row; the operation goes in as its single letter ('I', 'E' or 'C'), and an
    // empty list issues no statement.
    for (const RinominaDatiFat& r : righe)
        ctx().ggGestDb->EseguiSql(
            idDb, QStringLiteral("INSERT INTO ") + kTabellaRinomine +
                      QStringLiteral(" (Provvisorio, Definitivo, Operazione, AnnoCom, NumCom, Tipo, Numero, NomeFile, "
                                     "AnnoReg, NumReg) VALUES (") +
                      testo(r.provvisorio) + QLatin1Char(',') + testo(r.definitivo) + QLatin1Char(',') +
                      testo(QString(QLatin1Char(static_cast<char>(r.operazione)))) + QLatin1Char(',') +
                      numero(r.annoCom) + QLatin1Char(',') + numero(r.numCom) + QLatin1Char(',') + testo(r.tipo) +
                      QLatin1Char(',') + numero(r.numero) + QLatin1Char(',') + testo(r.nomeFile) + QLatin1Char(',') +
                      numero(r.annoReg) + QLatin1Char(',') + numero(r.numReg) + QLatin1Char(')'));
}

std::vector<RinominaDatiFat> LeggiRinomine(const QString& idDb) {
    std::vector<RinominaDatiFat> righe;
    // A database never given the table has no pending renames: the empty list is returned and the
    // table is not created.
    if (!ctx().ggGestDb->DatabaseDaId(idDb)->EsisteTabella(kTabellaRinomine)) return righe;
    GestRecordset rs;
    // This order keeps the rows of one send or cancellation (same operation, communication, kind
    // and number) next to each other, with their files in name order.
    const QString k = rs.ApriRecordset(*ctx().ggGestDb, idDb, {},
                                       QStringLiteral("SELECT * FROM ") + kTabellaRinomine +
                                           QStringLiteral(" ORDER BY Operazione, AnnoCom, NumCom, Tipo, Numero, Definitivo"));
    const auto campo = [&](const char* c) { return rs.LeggiCampo(k, QLatin1String(c)); };
    const auto intero = [&](const char* c) { return static_cast<long>(ggUtil().ValoreNumerico(campo(c))); };
    for (; !rs.FineRec(k); rs.RecSuccessivo(k)) {
        RinominaDatiFat r;
        r.provvisorio = campo("Provvisorio").testo();
        r.definitivo = campo("Definitivo").testo();
        const QString op = campo("Operazione").testo();
        // An empty operation letter is read as 'I', a send.
        r.operazione = static_cast<OperazioneRinomina>(op.isEmpty() ? 'I' : op.at(0).toLatin1());
        r.annoCom = static_cast<int>(intero("AnnoCom"));
        r.numCom = static_cast<int>(intero("NumCom"));
        r.tipo = campo("Tipo").testo();
        r.numero = static_cast<int>(intero("Numero"));
        r.nomeFile = campo("NomeFile").testo();
        r.annoReg = static_cast<int>(intero("AnnoReg"));
        r.numReg = intero("NumReg");
        righe.push_back(r);
    }
    rs.ChiudiRecordset(k);
    return righe;
}

void CancellaRinomine(const QString& idDb, const std::vector<RinominaDatiFat>& righe) {
    // Rows are matched by their pair of names only: every row with the same temporary and final
    // name is deleted, whatever send it belongs to.
    for (const RinominaDatiFat& r : righe)
        ctx().ggGestDb->EseguiSql(idDb, QStringLiteral("DELETE FROM ") + kTabellaRinomine +
                                            QStringLiteral(" WHERE Provvisorio = ") + testo(r.provvisorio) +
                                            QStringLiteral(" AND Definitivo = ") + testo(r.definitivo));
}

bool DaiNomeDefinitivo(const RinominaDatiFat& r, int fd) {
    const QString origine = QStringLiteral("DaiNomeDefinitivo");
    // Each name is resolved once here; the overload below acts only on those resolved places.
    return DaiNomeDefinitivo(Raggiungi(r.provvisorio, origine), Raggiungi(r.definitivo, origine), fd);
}

bool DaiNomeDefinitivo(const CartellaTenuta& provvisorio, const CartellaTenuta& definitivo, int fd) {
    const QString origine = QStringLiteral("DaiNomeDefinitivo");
    AccessoFile letto;
    // Without the writer's descriptor, the file now at the temporary name is opened for reading,
    // and that descriptor is the one renamed; `letto` keeps it open until the function returns.
    if (fd < 0) {
        struct stat st {};
        // A folder at the final name is not the file.
        if (provvisorio.Stat(st) != 0) return definitivo.Stat(st) == 0 && S_ISREG(st.st_mode);
        letto = AccessoFile::Lettura(provvisorio, origine);
        if (!letto.Aperto())
            throw ErroreRun(75,
                            QStringLiteral("Impossibile aprire il file %1: %2")
                                .arg(provvisorio.Mostrato(), MotivoUscita(letto.Errore())),
                            origine);
        fd = letto.Descrittore();
    }
    // A nonzero result is an errno, shown as the reason; the message names both places, so the
    // user can find the file still under its temporary name.
    if (const int errore = RinominaInFinale(fd, provvisorio, definitivo, origine))
        throw ErroreRun(75,
                        QStringLiteral("Impossibile dare al file il nome %1: resta come %2 (%3)")
                            .arg(definitivo.Mostrato(), provvisorio.Mostrato(), MotivoUscita(errore)),
                        origine);
    return true;
}

void AnnullaMarche(const QString& idDb, const RinominaDatiFat& r) {
    GestoreDb& db = *ctx().ggGestDb;
    // Every statement below is limited to the row's communication and kind; the row's number picks
    // out the send or cancellation.
    const QString com = QStringLiteral(" WHERE AnnoCom = %1 AND NumCom = %2 AND Tipo = ").arg(r.annoCom).arg(r.numCom) +
                        testo(r.tipo);
    switch (r.operazione) {
    case OperazioneRinomina::Invio:
        // Only rows still in state N and carrying this send number lose it, so rows marked by any
        // other send keep their marks.
        db.EseguiSql(idDb, QStringLiteral("UPDATE DatiFatTest SET NumInv = 0, Progr = 0, NomeFile = NULL") + com +
                               QStringLiteral(" AND NumInv = %1 AND Stato = 'N'").arg(r.numero));
        return;
    case OperazioneRinomina::CancSingola:
        // Header and detail rows of the one registration go back to state N with no cancellation
        // number; each table is matched on its own columns, so their order does not matter.
        for (const char* tabella : {"DatiFatDett", "DatiFatTest"})
            db.EseguiSql(idDb, QStringLiteral("UPDATE ") + QLatin1String(tabella) +
                                   QStringLiteral(" SET Stato = 'N', NumCanc = 0") + com +
                                   QStringLiteral(" AND AnnoReg = %1 AND NumReg = %2 AND Stato = 'E' AND NumCanc = %3")
                                       .arg(r.annoReg)
                                       .arg(r.numReg)
                                       .arg(r.numero));
        return;
    case OperazioneRinomina::CancInvio:
        // An empty file name stands for a single-file send, whose rows may hold either NULL or an
        // empty string.
        db.EseguiSql(idDb, QStringLiteral("UPDATE DatiFatTest SET Stato = 'N', NumCanc = 0") + com +
                               QStringLiteral(" AND Stato = 'C' AND NumCanc = %1 AND ").arg(r.numero) +
                               (r.nomeFile.isEmpty() ? QStringLiteral("(NomeFile IS NULL OR NomeFile = '')")
                                                     : QStringLiteral("NomeFile = ") + testo(r.nomeFile)));
        // Detail rows are reset only where their header is already back in state N with NumCanc 0,
        // so the header statement above must run first.
        db.EseguiSql(idDb, QStringLiteral("UPDATE DatiFatDett SET Stato = 'N', NumCanc = 0") + com +
                               QStringLiteral(" AND Stato = 'C' AND NumCanc = %1 AND EXISTS (SELECT AnnoCom FROM "
                                              "DatiFatTest WHERE DatiFatTest.AnnoCom = DatiFatDett.AnnoCom AND "
                                              "DatiFatTest.NumCom = DatiFatDett.NumCom AND DatiFatTest.AnnoReg = "
                                              "DatiFatDett.AnnoReg AND DatiFatTest.NumReg = DatiFatDett.NumReg AND "
                                              "DatiFatTest.Tipo = DatiFatDett.Tipo AND DatiFatTest.Stato = 'N' AND "
                                              "DatiFatTest.NumCanc = 0)")
                                   .arg(r.numero));
        return;
    }
}
