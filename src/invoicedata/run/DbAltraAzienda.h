#pragma once
// Another company's database for a run over a range of companies: the row of
// the shared company list (Aziende) gives its file and whether it has a
// password; the database is opened with the SQL login as CredenzialiDb opens
// it. The caller closes what it opened with GestoreDb::ChiudiDatabase.
#include <QString>

// How the opening of another company's database went, for a caller that must
// tell a company that is gone (out of the list, or its database file missing)
// from one still there whose database does not open now (a login given up, a
// recovery on another terminal, a refused swap record).
struct AperturaAltroDb {
    enum class Esito { Aperto, NonInElenco, FileMancante, NonAperto };
    Esito esito = Esito::NonAperto;
    QString idDb;    // with Aperto
    QString motivo;  // with FileMancante and NonAperto: why, in Italian, lower case, no final stop
};
// Opens it showing nothing of its own (the SQL login's question aside).
AperturaAltroDb ApriAltroDbConEsito(const QString& idAzienda);

// True when the company is in the list and its database opened, idDb then
// holding the server's id; false (idDb unchanged) for an id not in the list
// (no message) or an opening that failed (already reported).
bool ApriAltroDb(QString& idDb, const QString& idAzienda);
