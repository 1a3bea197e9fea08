#include "DbMenu.h"

#include "components/core/ErroreRun.h"
#include "components/db/CartellaTenuta.h"
#include "components/db/GestRecordset.h"
#include "components/db/GestoreDb.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <sys/stat.h>

namespace {

// One read on the file, opened for it alone: the record set goes before the
// connection, and the connection with the read, whatever it raises.
template <typename Lettura>
auto leggi(const std::optional<DatabaseRaggiunto>& file, Lettura lettura,
           const QString& cosa = QStringLiteral("Database comune del menu")) {
    // A server's database, or a walk the door refused, goes to the opening,
    // which tells why; a file missing from the folder walked leaves it out.
    struct stat st {};
    if (!file || (!file->SuServer() && file->Posto() && file->Posto()->Stat(st) != 0))
        throw ErroreRun(NumErrore::FileNonTrovato, cosa + QStringLiteral(" non disponibile"), QStringLiteral("Menu"));
    GestoreDb db;
    const QString id = db.ApriDatabase(*file);
    GestRecordset rs;
    return lettura(db, id, rs);
}

}  // namespace

QHash<QString, QString> DbMenu::Didascalie(const QString& chiavePrg) const {
    QHash<QString, QString> didascalie;
    try {
        leggi(file_, [&](GestoreDb& db, const QString& id, GestRecordset& rs) {
            if (!db.DatabaseDaId(id)->EsisteTabella(QStringLiteral("MenuDett"))) return;
            const QString k =
                rs.ApriRecordset(db, id, QString(), QStringLiteral("SELECT Chiave, ChiaveSec, Caption FROM MenuDett"));
            for (; !rs.FineRec(k); rs.RecSuccessivo(k)) {
                if (rs.LeggiCampo(k, QStringLiteral("Chiave")).testo().compare(chiavePrg, Qt::CaseInsensitive) != 0)
                    continue;
                const QString sec = rs.LeggiCampo(k, QStringLiteral("ChiaveSec")).testo().toLower();
                if (!didascalie.contains(sec))
                    didascalie.insert(sec, rs.LeggiCampo(k, QStringLiteral("Caption")).testo());
            }
            rs.ChiudiRecordset(k);
        });
    } catch (const ErroreRun&) {
        // No file, one that does not open or a table of another shape: the
        // entries keep the forms' names.
    }
    return didascalie;
}

std::optional<ListaValori> DbMenu::PrimaRiga(const QString& sql, const QString& colonne) const {
    return leggi(file_, [&](GestoreDb& db, const QString& id, GestRecordset& rs) {
        const QString k = rs.ApriRecordset(db, id, QString(), sql);
        std::optional<ListaValori> riga;
        if (!rs.RecVuoto(k)) {
            riga.emplace();
            for (const QString& c : colonne.split(QLatin1Char(','), Qt::SkipEmptyParts))
                riga->append(rs.LeggiCampoNull(k, c.trimmed()));
        }
        rs.ChiudiRecordset(k);
        return riga;
    });
}

std::optional<Valore> DbMenu::ValoreDitta(const QString& idAzienda, const QString& colonna) const {
    // A column's name goes into the statement: only a plain name is one.
    static const QRegularExpression nome(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (idAzienda.trimmed().isEmpty() || !nome.match(colonna).hasMatch()) return std::nullopt;
    QString id = idAzienda.trimmed();
    id.replace(QLatin1Char('\''), QLatin1String("''"));
    const std::optional<ListaValori> riga =
        PrimaRiga(QStringLiteral("SELECT File FROM Aziende WHERE IdAzienda = '") + id + QLatin1Char('\''),
                  QStringLiteral("File"));
    const QString file = riga && !riga->isEmpty() ? riga->first().testo().trimmed() : QString();
    if (file.isEmpty()) return std::nullopt;
    // From the folder the shared database was walked to, as that folder was walked.
    const QString cartella = file_->Posto() ? QFileInfo(file_->Posto()->Mostrato()).absolutePath()
                                            : QFileInfo(file_->Nome()).absolutePath();
    return leggi(
        GestoreDb::Raggiungi(QDir(cartella).absoluteFilePath(file)),
        [&](GestoreDb& db, const QString& idDb, GestRecordset& rs) -> std::optional<Valore> {
            const QString k = rs.ApriRecordset(db, idDb, QString(),
                                               QStringLiteral("SELECT ") + colonna + QStringLiteral(" FROM Ditta"));
            std::optional<Valore> v;
            if (!rs.RecVuoto(k)) v = rs.LeggiCampoNull(k, colonna);
            rs.ChiudiRecordset(k);
            return v;
        },
        QStringLiteral("Database dell'azienda ") + idAzienda.trimmed());
}
