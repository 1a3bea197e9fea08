#pragma once
// The menu's reads of the shared database: its entries' captions from
// MenuDett and the first row of a query asked for by the program. Each read
// opens the file for itself and closes it before it returns: the menu holds
// nothing between reads, so that the program may recover the file (which
// needs it alone) while the menu runs, and the next read finds the file
// that stands there then.
#include "components/core/Valore.h"
#include "components/db/GestoreDb.h"

#include <QHash>
#include <QString>
#include <optional>

class DbMenu {
public:
    // The shared database as the menu's file named it, walked once: each
    // read opens the file that stands at its last name then, in the folder
    // walked to. None, or a file that is not there, leaves the menu without it.
    explicit DbMenu(std::optional<DatabaseRaggiunto> file) : file_(std::move(file)) {}

    // Caption of each entry of the program key, by lower-case ChiaveSec;
    // nothing when MenuDett is not there or the file does not open.
    QHash<QString, QString> Didascalie(const QString& chiavePrg) const;
    // The named columns of the query's first row; nothing when there is no
    // row. Raises ErroreRun when the query fails, the file does not open or
    // there is none.
    std::optional<ListaValori> PrimaRiga(const QString& sql, const QString& colonne) const;
    // The menu's company values "ditta.<column>": the column of the record of
    // the company `idAzienda` (table Ditta of the database its row of Aziende
    // names; a relative name from the shared database's folder), read as the
    // other reads, the database closed again. Nothing when the company, its
    // record or the column is not there; raises ErroreRun when a database
    // does not open or cannot be read.
    std::optional<Valore> ValoreDitta(const QString& idAzienda, const QString& colonna) const;

private:
    std::optional<DatabaseRaggiunto> file_;
};
