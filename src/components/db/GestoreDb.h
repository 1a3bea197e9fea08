#pragma once
// The database server: opens SQLite database files, or databases on a
// PostgreSQL server reached by a data-source name (ServerPg.h), under a text
// id, runs action statements on an id, keeps the credential properties and
// closes ids.
// A file on a local disk keeps its write-ahead log; a rollback-journal file
// keeps its journal, emptied at each commit (TRUNCATE). A file in a folder
// whose locks other machines do not see goes through SqliteCondiviso.h: a
// lock every machine sees around each transaction, and a log converted to a
// rollback journal at the opening. The engine's failures
// are raised as the platform's run-time errors with Italian texts; the SQL
// statement goes to the log, never into the text the user reads.
#include "components/core/ErroreRun.h"
#include "components/db/ErroriDb.h"
#include "components/db/UsoDb.h"
#include "components/core/Valore.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

struct sqlite3;
struct pg_conn;
class CartellaTenuta;
class StrettaSqlite;


// The run-time error for an engine result code (extended codes understood),
// the engine's own message and the system's error number behind an I/O
// failure (sqlite3_system_errno, 0 when none). The engine's message and the
// statement go to the log only.
ErroreRun ErroreDaSqlite(int codiceEsteso, const QString& messaggio, const QString& sql, const QString& origine,
                         int errnoSistema = 0);
// What a failing engine call left on its connection, taken right after the
// call: its result code, the engine's message and the system's error number
// behind an I/O failure. Taken later, after logging or other file work (the
// damage mark), the system's number would be that work's.
struct GuastoSqlite {
    int codice = 0;
    QString messaggio;
    int errnoSistema = 0;
    // What the door refused SQLite behind the failure (StrettaSqlite,
    // AccessoFile.h): a companion another user put beside the database, a
    // file that is not the one held; the user reads it instead of the
    // engine's own words.
    QString rifiuto;
    // The lock every machine sees (SqliteCondiviso.h) held beyond the wait:
    // whose terminal holds it and since when.
    QString inUso;
    // That lock found taken over by another terminal before the transaction
    // wrote (nothing of it was saved): who took it, as far as is known.
    QString bloccoTolto;
    static GuastoSqlite di(sqlite3* db);
    // The failure of a step that ended with `rc`, taken before its statement
    // is reset or let go; none when the step ran to its end.
    static std::optional<GuastoSqlite> delPasso(sqlite3* db, int rc);
};
ErroreRun ErroreDaSqlite(const GuastoSqlite& guasto, const QString& sql, const QString& origine);
// The same for the last failure on a connection, taken now.
ErroreRun ErroreDaSqlite(sqlite3* db, const QString& sql, const QString& origine);

// Makes SQLite's unix layer open every file through AperturaPerSqlite
// (AccessoFile.h), which never blocks on a pipe put at a journal's name and
// opens nothing but a regular file or a folder. Once per process; every
// GestoreDb does it, and a unit that opens database files without one calls
// it first.
void InstallaAperturaSqlite();

// True when the name designates a data source on a server rather than a
// database file: a connect string beginning "ODBC;", a ".dsn" file, or a name
// without a dot.
bool NomeDbOdbc(const QString& nome);

// A database as its opening will reach it, its name walked once
// beforehand: the folder of its file held (CartellaTenuta) with the file's
// last name, or a data source on a server, by its name. A caller that judges
// where a database is (who else could reach it) judges Posto() and hands
// this to ApriDatabase, which opens that very file and walks no name again:
// a folder of the path exchanged after the judgement changes nothing.
// Made by GestoreDb::Raggiungi only.
class DatabaseRaggiunto {
public:
    // The name as the caller gave it: for messages, never to reach the file.
    const QString& Nome() const { return nome_; }
    bool SuServer() const { return server_; }
    // The held folder and the file's last name; null on a server, and when
    // the walk stopped before the file's folder or at another user's link
    // (the opening then tells why, and opens nothing).
    const std::shared_ptr<const CartellaTenuta>& Posto() const { return posto_; }

private:
    friend class GestoreDb;
    DatabaseRaggiunto() = default;
    QString nome_;
    QString connect_;
    QString file_;  // the local path walked
    bool server_ = false;
    std::shared_ptr<const CartellaTenuta> posto_;
    std::optional<ErroreRun> rifiuto_;  // the door's refusal of a link on the way
};

// One open database. `RecordsAffected` is the row count of the last statement
// run through `GestoreDb::EseguiSql` on it.
class Database {
public:
    // `uso` is the connection's share of the file (UsoDb.h), held while it is open.
    Database(sqlite3* db, QString id, QString file, UsoDb uso = {});
    // A database on a server; `File` is then the name of its data source.
    Database(pg_conn* pg, QString id, QString origine);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const QString& Id() const { return id_; }
    // The file as the opening walked to it (links replaced by where they
    // lead), for messages; Tenuto() is its held name (AccessoFile.h), by
    // which a unit reaches it and its companions without looking the path
    // up again (the data-source name on a server).
    const QString& File() const { return file_; }
    QString Tenuto() const { return uso_.Preso() ? uso_.Interno() : file_; }
    long RecordsAffected() const { return recordsAffected_; }
    // True when a table of that name exists (names compared without regard to case).
    bool EsisteTabella(const QString& nome);

    // True for a database on a server, whose connection is Pg(), not Handle().
    bool SuServer() const { return server_; }
    // The connection; raises 3420 once the database is closed, and 3170 on a
    // database of the other kind.
    sqlite3* Handle() const;
    pg_conn* Pg() const;
    void Chiudi();
    // Raises the run-time error for the connection's last failure.
    [[noreturn]] void Errore(const QString& sql, const QString& origine = QStringLiteral("GestoreDb")) const;
    // The same for a failure taken when it happened.
    [[noreturn]] void Errore(const GuastoSqlite& guasto, const QString& sql,
                             const QString& origine = QStringLiteral("GestoreDb")) const;

private:
    friend class GestoreDb;
    // The compiled pattern of an insert run through EseguiSql (ParametriSql.h),
    // kept for the next insert of the same pattern; nullptr when it does not
    // compile.
    struct sqlite3_stmt* Preparata(const QByteArray& modello);
    sqlite3* db_ = nullptr;
    pg_conn* pg_ = nullptr;
    bool server_ = false;
    QString id_;
    QString file_;
    UsoDb uso_;
    // Closed with a statement still open: the share goes with this object.
    bool usoFinoAllaFine_ = false;
    long recordsAffected_ = 0;
    QHash<QByteArray, struct sqlite3_stmt*> preparate_;
};

class GestoreDb {
public:
    GestoreDb();
    virtual ~GestoreDb();

    // How long a statement waits for another process's lock before it fails
    // with DatabaseBloccato; for the databases opened from now on.
    void ImpostaAttesaBlocco(int ms) { attesaBloccoMs_ = ms; }

    // Opens an existing SQLite database file and returns its id, leaving its
    // journal mode as it is. A link of another user at the name, or in a
    // folder of its path, is refused (error 75, AccessoFile.h) before
    // anything there is read. Only a name absent from a folder the user can
    // search raises 3024 (not found); a folder barred to the user, a link
    // leading nowhere, a folder, a pipe or a device at the name raise 3051,
    // saying what stands there, as does a journal, log or shared memory beside
    // the file that is no regular file, as do a log or journal beside it that
    // another user, who may not write the file, made (naming him), a path
    // longer than SQLite takes, and a file at the path that is no longer the
    // one locked when SQLite opens it (AperturaPerSqlite, AccessoFile.h).
    // While a recovery holds the file (UsoDb.h) the
    // opening waits as long as for a lock, then raises 3260. It reads the schema only, never the whole file:
    // a file that is no database raises 3343 at once, a damaged page when the
    // work meets it. A file on which damage or a disk failure was met
    // (VerificaDb.h) is checked whole first, and raises 3343 when the check
    // fails. A data-source name, or a connect string
    // beginning "ODBC;", opens a database on the server instead, with the
    // string's UID and PWD or else "DbSqlPubUID" and "DbSqlPubPWD". The three
    // middle arguments are accepted for the callers' sake and not used.
    virtual QString ApriDatabase(const QString& nome, int opzioni = 0, bool esclusivo = false,
                                 bool solaLettura = false, const QString& connect = {});
    // The walk of the opening alone, for a caller that judges the place
    // before opening it: `nome` walked once by the door's rule (a data
    // source on a server, as ApriDatabase tells one, walks nothing). Never
    // raises: what the walk met is told by the opening of the result.
    static DatabaseRaggiunto Raggiungi(const QString& nome, const QString& connect = {});
    // Opens what Raggiungi reached, as ApriDatabase opens a name, in the
    // folder held: the file at its last name there, never the path again.
    virtual QString ApriDatabase(const DatabaseRaggiunto& db);
    // "DbAccPWD", "DbSqlPubUID", "DbSqlPubPWD" as written; id + ":DbTipoSql"
    // is true for a database on a server.
    virtual Valore LeggiProprieta(const QString& nome, int tipo = 12) const;
    void ScriviProprieta(const QString& nome, int tipo, const Valore& valore);
    // Runs one or more statements; option 64 (pass-through) changes nothing here.
    virtual void EseguiSql(const QString& id, const QString& sql, int opzioni = 0);
    // The database of the id; raises 3420 for an id not open.
    std::shared_ptr<Database> DatabaseDaId(const QString& id) const;
    // Closes the id; an id not open is ignored.
    void ChiudiDatabase(const QString& id);

    // One transaction on an id, for runs that delete and rewrite rows. Its
    // writer waits for another connection's transaction to end before it
    // begins, on a database file and on a server alike.
    void IniziaTransazione(const QString& id);
    void ConfermaTransazione(const QString& id);
    void AnnullaTransazione(const QString& id);
    // `lavoro` in one transaction: committed when it returns; rolled back
    // when it raises, and its error raised again (a rollback that fails too,
    // as after a failed COMMIT, does not hide it).
    void InTransazione(const QString& id, const std::function<void()>& lavoro);
    // After a run has filled tables: on a server their statistics are taken
    // at once, since its planner would otherwise plan the next run's joins as
    // over empty tables until the server's own analysis comes round. A file
    // needs nothing. Never raises.
    void AggiornaStatistiche(const QString& id, const QStringList& tabelle);

private:
    // The steps of an opening of a file, in their order.
    QString apri(const DatabaseRaggiunto& db);
    // The name walked and judged: what stands there is a file that may be
    // opened (a recovery's swap cut short finished first).
    std::shared_ptr<const CartellaTenuta> giudicaNome(const DatabaseRaggiunto& db) const;
    // The share of the file, which no recovery swaps while it is held.
    UsoDb prendiUso(const QString& nome, const std::shared_ptr<const CartellaTenuta>& posto) const;
    // What must hold before SQLite looks at the file: a path it takes, no
    // companion beside it of someone who may not write it.
    static void verificaPrimaDiSqlite(const QString& nome, const CartellaTenuta& posto);
    // SQLite opens the held name with `stretta` current; its failure raised.
    static sqlite3* apriConSqlite(const QString& nome, const CartellaTenuta& posto, bool condiviso,
                                  StrettaSqlite& stretta);
    // The file SQLite opened is the one judged and locked.
    static void verificaFileAperto(sqlite3* db, const QString& nome, const QString& vero, const UsoDb& uso,
                                   StrettaSqlite& stretta);
    // Waits, journal, checks of pages and names of columns set; the schema read.
    void impostaConnessione(sqlite3* db, const QString& nome, const QString& vero, const QString& tenuto,
                            bool condiviso) const;
    // The schema read; the whole file checked where damage was met.
    static void leggiSchema(sqlite3* db, const QString& nome, const QString& vero, const QString& tenuto);
    QString apriSuServer(const QString& nome, const QString& connect);
    QHash<QString, std::shared_ptr<Database>> database_;
    QHash<QString, Valore> proprieta_;
    int prossimoId_ = 1;
    int attesaBloccoMs_ = 5000;
};
