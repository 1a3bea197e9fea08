#include "components/db/GestoreDb.h"

#include "components/core/ErroreRun.h"
#include "components/core/UtentiSistema.h"
#include "components/db/AccessoFile.h"
#include "components/db/ParametriSql.h"
#include "components/db/ScrittoriPossibili.h"
#include "components/db/ScambioDb.h"
#include "components/db/ServerPg.h"
#include "components/db/SqliteCondiviso.h"
#include "components/platform/ServizioDialoghi.h"
#include "components/db/VerificaDb.h"
#include "components/util/Percorsi.h"

#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(logDb, "comiva.db")

bool iniziaCon(const QString& s, const QString& prefisso) {
    return s.startsWith(prefisso, Qt::CaseInsensitive);
}

[[noreturn]] void errore(long numero, const QString& testo) {
    throw ErroreRun(numero, testo, kOrigineGestoreDb);
}

void esegui(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw ErroreDaSqlite(db, QString::fromLatin1(sql), kOrigineGestoreDb);
}

// The first value of a one-value statement, "" when there is none. The
// opening's statements are transactions of their own: one whose read was
// torn is run again within the wait.
QString valore(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        throw ErroreDaSqlite(db, QString::fromLatin1(sql), kOrigineGestoreDb);
    QString v;
    for (int volta = 0;; ++volta) {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            v = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        } else if (rc != SQLITE_DONE) {
            const GuastoSqlite guasto = GuastoSqlite::di(db);
            sqlite3_reset(st);
            if (DiNuovoDopoLettura(db, guasto.codice, PassoCondiviso{true, 0}, volta)) continue;
            sqlite3_finalize(st);
            throw ErroreDaSqlite(guasto, QString::fromLatin1(sql), kOrigineGestoreDb);
        }
        break;
    }
    sqlite3_finalize(st);
    return v;
}

// What the engine names after "constraint failed: " (table.column), shown in brackets.
QString oggettoVincolo(const QString& messaggio) {
    const qsizetype i = messaggio.indexOf(QLatin1String(": "));
    return i < 0 ? QString() : QStringLiteral(" (%1)").arg(messaggio.mid(i + 2).trimmed());
}

// A table or column the engine's message says is missing, with the name it gives.
struct OggettoMancante {
    bool trovato = false;
    bool tabella = false;
    QString nome;
};

OggettoMancante oggettoMancante(const QString& messaggio) {
    static const QRegularExpression tabella(QStringLiteral("^no such table: (?:main\\.)?(\\S+)"));
    static const QRegularExpression colonna(QStringLiteral("^no such column: (\\S+)"));
    static const QRegularExpression inserita(QStringLiteral("^table (\\S+) has no column named (\\S+)"));
    if (const auto m = tabella.match(messaggio); m.hasMatch()) return {true, true, m.captured(1)};
    if (const auto m = colonna.match(messaggio); m.hasMatch()) return {true, false, m.captured(1)};
    if (const auto m = inserita.match(messaggio); m.hasMatch())
        return {true, false, m.captured(1) + QLatin1Char('.') + m.captured(2)};
    return {};
}

// What a result code the layer gives no number of its own means, in Italian.
QString descrizioneCodice(int codiceEsteso) {
    switch (codiceEsteso & 0xFF) {
    case SQLITE_ERROR: return QStringLiteral("istruzione SQL non valida o non accettata dal database");
    case SQLITE_MISMATCH: return QStringLiteral("tipo di dato non corrispondente");
    case SQLITE_TOOBIG: return QStringLiteral("testo o dato troppo grande");
    case SQLITE_RANGE: return QStringLiteral("parametro fuori dall'intervallo");
    case SQLITE_SCHEMA: return QStringLiteral("la struttura del database è cambiata durante l'operazione");
    case SQLITE_INTERRUPT:
    case SQLITE_ABORT: return QStringLiteral("operazione annullata");
    default: return QStringLiteral("operazione non eseguita dal database");
    }
}

// What stands at a name, in the words of a sentence.
QString cosaE(mode_t modo) {
    if (S_ISDIR(modo)) return QStringLiteral("una cartella");
    if (S_ISLNK(modo)) return QStringLiteral("un collegamento simbolico");
    if (S_ISFIFO(modo)) return QStringLiteral("una pipe (FIFO)");
    if (S_ISSOCK(modo)) return QStringLiteral("un socket");
    if (S_ISCHR(modo) || S_ISBLK(modo)) return QStringLiteral("un dispositivo");
    return QStringLiteral("un file di tipo speciale");
}

// Where the walk along a name that cannot be reached stops: the first part
// of the path the system cannot reach, the folder before it, and whether
// that part is a link (one leading nowhere, or into a folder barred to the
// user).
struct Arresto {
    int errore = 0;
    QByteArray parte, cartella;
    bool collegamento = false;
};

Arresto doveSiFerma(const QByteArray& percorso) {
    Arresto a;
    a.cartella = percorso.startsWith('/') ? QByteArray("/") : QByteArray(".");
    for (qsizetype i = 0; i <= percorso.size(); ++i) {
        if (i < percorso.size() && percorso.at(i) != '/') continue;
        const QByteArray prefisso = percorso.left(i);
        if (prefisso.isEmpty() || prefisso.endsWith('/')) continue;
        struct stat st {};
        if (::stat(prefisso.constData(), &st) == 0) {
            a.cartella = prefisso;
            continue;
        }
        a.errore = errno;
        a.parte = prefisso;
        struct stat l {};
        a.collegamento = ::lstat(prefisso.constData(), &l) == 0 && S_ISLNK(l.st_mode);
        return a;
    }
    return a;
}

// The file of a database as the opening needs it: a regular file that is not
// empty. Anything else raises its error without a byte read or written.
// "Not found" (3024) is only a name absent from a folder this user can
// search, since it is what lets the lock of a run on that company go: a
// folder barred to the user, a link leading nowhere, a pipe or a folder at
// the name are told as what they are.
void verificaFile(const QString& nome, const QString& file, const CartellaTenuta* posto) {
    const auto nonApribile = [&](const QString& motivo) {
        errore(NumErroreDb::FileNonApribile, QStringLiteral("Impossibile aprire il database \"%1\": %2").arg(nome, motivo));
    };
    const auto nonTrovato = [&] {
        errore(NumErroreDb::FileDbNonTrovato, QStringLiteral("Impossibile trovare il file di database \"%1\".").arg(nome));
    };
    if (file.isEmpty()) nonTrovato();
    const QByteArray percorso = QFile::encodeName(file);
    struct stat st {};
    // What stands at the name in the folder walked; where nothing does, or
    // the walk stopped, the path is read again only to say why.
    if (posto ? posto->Stat(st) == 0 : false) {
        if (S_ISDIR(st.st_mode))
            nonApribile(QStringLiteral("è una cartella, non un file di database. Indicare il file del database nella "
                                       "configurazione."));
        if (!S_ISREG(st.st_mode))
            nonApribile(QStringLiteral("al suo nome c'è %1, non un file di database.").arg(cosaE(st.st_mode)));
        // SQLite would take an empty file for an empty database and start
        // writing into it; a zero-length file is a damaged database, not a new one.
        if (st.st_size == 0)
            errore(NumErrore::FileNonDatabase,
                   QStringLiteral("Il file \"%1\" non è un database riconosciuto (file vuoto).").arg(nome));
        return;
    }
    const int errnoNome = errno;
    const Arresto a = doveSiFerma(percorso);
    const QString parte = QFile::decodeName(a.parte);
    if (a.errore == ENOENT && !a.collegamento) nonTrovato();
    if (a.errore == ENOENT)
        nonApribile(QStringLiteral("\"%1\" è un collegamento a un file o a una cartella che non esiste.").arg(parte));
    if (a.errore == EACCES || a.errore == EPERM) {
        // The folder barred is where a link leads, when the walk met one.
        QString collegamento = a.collegamento ? parte : QString();
        struct stat l {};
        if (!a.collegamento && ::lstat(a.cartella.constData(), &l) == 0 && S_ISLNK(l.st_mode))
            collegamento = QFile::decodeName(a.cartella);
        if (!collegamento.isEmpty())
            nonApribile(QStringLiteral("il collegamento \"%1\" porta in una cartella in cui l'utente non ha il "
                                       "permesso di entrare.")
                            .arg(collegamento));
        nonApribile(QStringLiteral("l'utente non ha il permesso di entrare nella cartella \"%1\" del suo percorso.")
                        .arg(QFile::decodeName(a.cartella)));
    }
    nonApribile(MotivoUscita(a.errore != 0 ? a.errore : errnoNome) + QLatin1Char('.'));
}

// After a failed opening: a file the engine opens beside the database (its
// journal, log or shared memory) that is no regular file is named, with its
// owner and whoever else could have written it, since the engine's own words
// would only say that the file cannot be opened.
void verificaCompagni(const QString& nome, const CartellaTenuta& posto) {
    for (const char* compagno : {"-journal", "-wal", "-shm"}) {
        const QByteArray percorso = QFile::encodeName(posto.Mostrato()) + compagno;
        struct stat st {};
        if (posto.Stat(st, compagno) != 0 || S_ISREG(st.st_mode)) continue;
        // Judged through a descriptor of what was seen (O_PATH opens a pipe
        // without waiting for a writer), never through its name again.
        const QByteArray ultimo = posto.Ultimo() + compagno;
        std::optional<Diritti> d;
        if (const int fd = posto.Accanto(ultimo).Apri(O_PATH); fd >= 0) {
            struct stat visto {};
            if (::fstat(fd, &visto) == 0 && visto.st_dev == st.st_dev && visto.st_ino == st.st_ino)
                d = DirittiDi(fd, posto.Descrittore(), ultimo.constData());
            ::close(fd);
        }
        std::vector<Scrittore> altri;
        if (d)
            for (const Scrittore& s : ScrittoriPossibili(*d))
                if (s.tipo != Scrittore::Tipo::Utente || s.utente != st.st_uid) altri.push_back(s);
        const QString proprietario = NomeUtenteSistema(st.st_uid);
        const QString anche = !d              ? QStringLiteral(" (chi altro può avervi scritto non si è potuto accertare)")
                              : altri.empty() ? QString()
                                              : QStringLiteral(" (può avervi scritto anche %1)").arg(NomiScrittori(altri));
        const QString cosaFare = st.st_uid == UtenteFile()
                                     ? QStringLiteral("toglierlo (è di questo utente), o farlo togliere all'amministratore")
                                     : QStringLiteral("farlo togliere all'utente %1 o all'amministratore").arg(proprietario);
        errore(NumErroreDb::FileNonApribile,
               QStringLiteral("Impossibile aprire il database \"%1\": accanto al file, al nome \"%2\" che il "
                              "database usa per il suo giornale c'è %3, non un file ordinario, dell'utente %4%5. Il "
                              "database non si apre finché resta lì: %6.")
                   .arg(nome, QFile::decodeName(percorso), cosaE(st.st_mode), proprietario, anche, cosaFare));
    }
}

// A path SQLite cannot take whole (its own limit, shorter than the
// system's) is told as such, not as a question of rights.
void verificaLunghezza(const QString& nome, const QString& vero) {
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    const qsizetype lunghezza = vero.toUtf8().size();
    if (!vfs || lunghezza < vfs->mxPathname) return;
    errore(NumErroreDb::FileNonApribile,
           QStringLiteral("Impossibile aprire il database \"%1\": il suo percorso è lungo %2 byte, e il motore del "
                          "database ne accetta al più %3. Spostare il file in una cartella dal percorso più breve, o "
                          "accorciare i nomi delle cartelle.")
               .arg(nome)
               .arg(lunghezza)
               .arg(vfs->mxPathname - 1));
}

// Whether the file SQLite holds open as "main" is the one `uso` locked,
// asked of SQLite's own descriptor: its size, which the unix layer reads
// with the fstat the door installs.
bool sqliteTieneIlBloccato(sqlite3* db, const UsoDb& uso, StrettaSqlite& stretta) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        return false;
    stretta.OsservaDescrittore();
    sqlite3_int64 dimensione = 0;
    file->pMethods->xFileSize(file, &dimensione);
    struct stat st {};
    return stretta.DescrittoreVisto(st) && uso.Tiene(st.st_dev, st.st_ino);
}

// The name walked once by the door's rule (AccessoFile.h); its refusal of a
// link as a failure of this opening. None when a folder of the path cannot
// be reached.
std::shared_ptr<const CartellaTenuta> raggiungiDb(const QString& nome, const QString& file) {
    try {
        return RaggiungiDatabase(file, kOrigineGestoreDb, nullptr);
    } catch (const ErroreRun& e) {
        throw ErroreRun(e.numero(), QStringLiteral("Impossibile aprire il database \"%1\": %2").arg(nome, e.descrizione()),
                        kOrigineGestoreDb);
    }
}

}  // namespace

void InstallaAperturaSqlite() {
    static std::once_flag una;
    std::call_once(una, [] {
        // The table of system calls is the unix layer's own, shared by every
        // unix VFS and by copies of one (the recovery's): one entry serves all.
        sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
        const auto sostituisci = [vfs](const char* chiamata, sqlite3_syscall_ptr con) {
            if (!vfs || !vfs->xSetSystemCall || vfs->xSetSystemCall(vfs, chiamata, con) != SQLITE_OK)
                qCWarning(logDb) << "chiamata" << chiamata << "di SQLite non sostituita";
        };
        sostituisci("open", reinterpret_cast<sqlite3_syscall_ptr>(&AperturaPerSqlite));
        sostituisci("stat", reinterpret_cast<sqlite3_syscall_ptr>(&StatoPerSqlite));
        sostituisci("fstat", reinterpret_cast<sqlite3_syscall_ptr>(&StatoDescrittorePerSqlite));
        // The unix layer's full path reads each element of a path with lstat
        // and follows a link it finds: a held name's elements are the held
        // folder and the file in it, a link put at the file's name since the
        // walk is read by a readlink that finds nothing there, and the
        // opening fails.
        sostituisci("lstat", reinterpret_cast<sqlite3_syscall_ptr>(&StatoCollegamentoPerSqlite));
        sostituisci("access", reinterpret_cast<sqlite3_syscall_ptr>(&AccessoPerSqlite));
        sostituisci("unlink", reinterpret_cast<sqlite3_syscall_ptr>(&RimozionePerSqlite));
    });
}

ErroreRun ErroreDaSqlite(int codiceEsteso, const QString& messaggio, const QString& sql, const QString& origine,
                         int errnoSistema) {
    {
        QString riga = QStringLiteral("errore %1 %2").arg(codiceEsteso).arg(messaggio);
        if (errnoSistema != 0) riga += QStringLiteral(" (errno %1)").arg(errnoSistema);
        if (!sql.isEmpty()) riga += QStringLiteral(" nell'istruzione: ") + sql.simplified();
        qCWarning(logDb).noquote() << riga;
    }
    auto e = [&](long numero, const QString& testo) { return ErroreRun(numero, testo, origine); };
    const auto discoPieno = [&] {
        return e(NumErroreDb::DiscoPieno,
                 QStringLiteral("Spazio su disco insufficiente: il database non può essere aggiornato."));
    };
    switch (codiceEsteso & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return e(NumErroreDb::DatabaseBloccato,
                 QStringLiteral("Il database è in uso da parte di un altro utente o programma e non è disponibile in "
                                "questo momento. Riprovare più tardi."));
    case SQLITE_READONLY:
        if (codiceEsteso == SQLITE_READONLY_DBMOVED)
            return e(NumErroreDb::FileNonApribile,
                     QStringLiteral("Il file del database è stato sostituito mentre era aperto (forse da un recupero "
                                    "eseguito su un altro terminale): la modifica non è stata salvata. Chiudere e "
                                    "riaprire il database."));
        return e(NumErroreDb::SolaLettura,
                 QStringLiteral("Impossibile aggiornare: il database, il suo file o la sua cartella sono di sola "
                                "lettura."));
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return e(NumErroreDb::FileNonApribile,
                 QStringLiteral("Impossibile aprire o scrivere il file del database: il file o la sua cartella non "
                                "sono accessibili con i permessi dell'utente."));
    case SQLITE_FULL:
        return discoPieno();
    case SQLITE_IOERR:
        // The engine says SQLITE_FULL only for the database file itself: a
        // write-ahead log or shared-memory file that cannot grow is an I/O
        // error, whose cause is the system's error number.
        if (codiceEsteso == SQLITE_IOERR_SHMSIZE || errnoSistema == ENOSPC || errnoSistema == EDQUOT)
            return discoPieno();
        return e(NumErroreDb::ErroreDisco, QStringLiteral("Errore del disco o della rete durante l'accesso al database."));
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return e(NumErrore::FileNonDatabase,
                 QStringLiteral("Il file non è un database riconosciuto oppure è danneggiato."));
    case SQLITE_NOMEM:
        return e(NumErrore::MemoriaEsaurita, QStringLiteral("Memoria esaurita."));
    case SQLITE_CONSTRAINT:
        switch (codiceEsteso) {
        case SQLITE_CONSTRAINT_UNIQUE:
        case SQLITE_CONSTRAINT_PRIMARYKEY:
            return e(NumErroreDb::ValoriDuplicati,
                     QStringLiteral("Modifica non eseguita: creerebbe valori duplicati nella chiave o in un indice") +
                         oggettoVincolo(messaggio) + QLatin1Char('.'));
        case SQLITE_CONSTRAINT_NOTNULL:
            return e(NumErroreDb::CampoObbligatorio,
                     QStringLiteral("Modifica non eseguita: un campo obbligatorio è vuoto") + oggettoVincolo(messaggio) +
                         QLatin1Char('.'));
        case SQLITE_CONSTRAINT_FOREIGNKEY:
            return e(NumErroreDb::RecordCorrelatoMancante,
                     QStringLiteral("Modifica non eseguita: manca il record correlato richiesto."));
        default:
            return e(NumErroreDb::RegolaConvalida,
                     QStringLiteral("Modifica non eseguita: uno o più valori non rispettano le regole della tabella") +
                         oggettoVincolo(messaggio) + QLatin1Char('.'));
        }
    default:
        break;
    }
    // A statement the engine refuses: a table or column the database lacks
    // has a text of its own, anything else is told by its kind and code. The
    // engine's words (English, naming its internals) are in the log above.
    if (const OggettoMancante m = oggettoMancante(messaggio); m.trovato)
        return e(m.tabella ? NumErroreDb::TabellaInesistente : NumErroreDb::CampoInesistente,
                 TestoStrutturaNonAggiornata(m.tabella, m.nome));
    return e(NumErrore::ErroreSql, QStringLiteral("Errore del database: ") + descrizioneCodice(codiceEsteso) +
                                       QStringLiteral(" (codice %1).").arg(codiceEsteso));
}

GuastoSqlite GuastoSqlite::di(sqlite3* db) {
    // First of all: any call below may leave errno changed.
    const int errnoChiamata = errno;
    GuastoSqlite g;
    g.codice = sqlite3_extended_errcode(db);
    g.messaggio = QString::fromUtf8(sqlite3_errmsg(db));
    g.errnoSistema = sqlite3_system_errno(db);
    g.rifiuto = StrettaSqlite::Corrente().TogliRifiuto();
    if ((g.codice & 0xFF) == SQLITE_BUSY) {
        const char* file = sqlite3_db_filename(db, "main");
        if (const TitolareBlocco chi = TitolareIncontrato(QString::fromUtf8(file ? file : "")); chi.Valido())
            g.inUso = MessaggioInUso(QStringLiteral("il database \"%1\"").arg(NomeMostrato(QString::fromUtf8(file))), chi);
    }
    if (TitolareBlocco chi; (g.codice & 0xFF) == SQLITE_IOERR && BloccoTolto(db, chi)) {
        const char* file = sqlite3_db_filename(db, "main");
        const QString nome = NomeMostrato(QString::fromUtf8(file ? file : ""));
        g.bloccoTolto =
            chi.Valido()
                ? QStringLiteral("Il blocco del database \"%1\" è stato tolto a questo terminale dal terminale %2 "
                                 "dell'utente %3 (processo %4), che lo tiene dalle %5: la modifica non è stata salvata.")
                      .arg(nome, TestoDiVoce(chi.macchina), chi.UtenteMostrato())
                      .arg(chi.processo)
                      .arg(chi.dalle.toString(QStringLiteral("HH:mm:ss")))
                : QStringLiteral("Il blocco del database \"%1\" non è più di questo terminale: non è stato rinnovato "
                                 "in tempo (terminale o rete troppo lenti, o fermi), oppure un altro terminale lo ha "
                                 "tolto e già restituito. La modifica non è stata salvata.")
                      .arg(nome);
    }
    if ((g.codice & 0xFF) == SQLITE_IOERR && SessionePersa(db)) {
        const char* file = sqlite3_db_filename(db, "main");
        g.bloccoTolto = QStringLiteral("La sessione di questo terminale sul database \"%1\" non è stata rinnovata in "
                                       "tempo (terminale o rete troppo lenti, o fermi): un recupero su un altro terminale "
                                       "può averne sostituito il file. La modifica non è stata salvata: chiudere e "
                                       "riaprire il database.")
                            .arg(NomeMostrato(QString::fromUtf8(file ? file : "")));
    }
    // The engine keeps the system's error only for failures met while a
    // statement runs; one met at its commit (the log written and synced) is
    // the file system's last error, which its VFS reads from errno: the
    // errno of the failing call, as taken above.
    if (g.errnoSistema == 0 && (g.codice & 0xFF) == SQLITE_IOERR) {
        sqlite3_vfs* vfs = nullptr;
        if (sqlite3_file_control(db, nullptr, SQLITE_FCNTL_VFS_POINTER, &vfs) == SQLITE_OK && vfs && vfs->xGetLastError) {
            errno = errnoChiamata;
            g.errnoSistema = vfs->xGetLastError(vfs, 0, nullptr);
        }
    }
    return g;
}

std::optional<GuastoSqlite> GuastoSqlite::delPasso(sqlite3* db, int rc) {
    if (rc == SQLITE_DONE) return std::nullopt;
    return di(db);
}

ErroreRun ErroreDaSqlite(const GuastoSqlite& guasto, const QString& sql, const QString& origine) {
    if (!guasto.rifiuto.isEmpty()) {
        qCWarning(logDb).noquote() << "errore" << guasto.codice << guasto.messaggio << "dopo il rifiuto:" << guasto.rifiuto;
        QString testo = guasto.rifiuto;
        testo[0] = testo[0].toUpper();
        return ErroreRun(NumErroreDb::FileNonApribile, testo + QLatin1Char('.'), origine);
    }
    if (!guasto.bloccoTolto.isEmpty()) {
        qCWarning(logDb).noquote() << "errore" << guasto.codice << guasto.messaggio << ":" << guasto.bloccoTolto;
        return ErroreRun(NumErroreDb::DatabaseBloccato, guasto.bloccoTolto, origine);
    }
    if (!guasto.inUso.isEmpty()) {
        qCWarning(logDb).noquote() << "errore" << guasto.codice << guasto.messaggio << ":" << guasto.inUso;
        return ErroreRun(NumErroreDb::DatabaseBloccato,
                         guasto.inUso + QStringLiteral(": il suo lavoro è in corso. Riprovare più tardi."), origine);
    }
    return ErroreDaSqlite(guasto.codice, guasto.messaggio, sql, origine, guasto.errnoSistema);
}

ErroreRun ErroreDaSqlite(sqlite3* db, const QString& sql, const QString& origine) {
    return ErroreDaSqlite(GuastoSqlite::di(db), sql, origine);
}

bool NomeDbOdbc(const QString& nome) {
    if (iniziaCon(nome, QStringLiteral("ODBC;"))) return true;
    if (nome.endsWith(QStringLiteral(".dsn"), Qt::CaseInsensitive)) return true;
    return !nome.contains(QLatin1Char('.'));
}

Database::Database(sqlite3* db, QString id, QString file, UsoDb uso)
    : db_(db), id_(std::move(id)), file_(std::move(file)), uso_(std::move(uso)) {}

Database::Database(pg_conn* pg, QString id, QString origine)
    : pg_(pg), server_(true), id_(std::move(id)), file_(std::move(origine)) {}

Database::~Database() { Chiudi(); }

void Database::Chiudi() {
    for (sqlite3_stmt* st : std::as_const(preparate_)) sqlite3_finalize(st);
    preparate_.clear();
    // A statement still open (a record set's cursor) keeps the file open
    // inside SQLite past the close, until it is finalised: the share stays
    // with this object, which every cursor holds, and goes when the last
    // one lets it go, so that no recovery swaps the file meanwhile.
    if (db_) {
        if (sqlite3_next_stmt(db_, nullptr)) usoFinoAllaFine_ = true;
        sqlite3_close_v2(db_);
    }
    db_ = nullptr;
    if (!usoFinoAllaFine_) uso_.Rilascia();
    ServerPg::Chiudi(pg_);
    pg_ = nullptr;
}

sqlite3_stmt* Database::Preparata(const QByteArray& modello) {
    if (sqlite3_stmt* st = preparate_.value(modello)) return st;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(Handle(), modello.constData(), static_cast<int>(modello.size()), SQLITE_PREPARE_PERSISTENT,
                           &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return nullptr;
    }
    // A handful of patterns is what a run uses; others come and go.
    if (preparate_.size() >= 32) {
        for (sqlite3_stmt* vecchia : std::as_const(preparate_)) sqlite3_finalize(vecchia);
        preparate_.clear();
    }
    preparate_.insert(modello, st);
    return st;
}

sqlite3* Database::Handle() const {
    if (server_)
        errore(NumErroreDb::FormatoNonSupportato,
               QStringLiteral("Operazione non disponibile per il database \"%1\" su server: è ammessa solo sui file di "
                              "database.")
                   .arg(file_));
    if (!db_)
        errore(NumErroreDb::DatabaseChiuso, QStringLiteral("Il database \"%1\" è stato chiuso.").arg(id_));
    return db_;
}

pg_conn* Database::Pg() const {
    if (!server_)
        errore(NumErroreDb::FormatoNonSupportato,
               QStringLiteral("Il database \"%1\" è un file, non un database su server.").arg(file_));
    if (!pg_)
        errore(NumErroreDb::DatabaseChiuso, QStringLiteral("Il database \"%1\" è stato chiuso.").arg(id_));
    return pg_;
}

void Database::Errore(const QString& sql, const QString& origine) const { Errore(GuastoSqlite::di(db_), sql, origine); }

void Database::Errore(const GuastoSqlite& guasto, const QString& sql, const QString& origine) const {
    // Damage met by the work is found only here, since no opening reads the
    // whole file: the next opening checks it. A transaction stopped because
    // another terminal took its lock over wrote nothing: no damage of its.
    if (!guasto.bloccoTolto.isEmpty()) throw ErroreDaSqlite(guasto, sql, origine);
    // On a share whose locks other machines do not see, a page read while
    // another machine wrote it may look damaged: the verdict is judged again
    // on fresh pages under the lock before the file is marked.
    const int tipo = guasto.codice & 0xFF;
    if ((tipo == SQLITE_CORRUPT || tipo == SQLITE_NOTADB) && SuVfsCondiviso(db_)) {
        if (const std::optional<bool> danno = DannoConfermato(db_); danno != true) {
            qCWarning(logDb).noquote() << "errore" << guasto.codice << guasto.messaggio << "su" << file_
                                       << (danno ? "non confermato: il file è integro" : "non verificabile ora");
            throw ErroreRun(
                NumErroreDb::DatabaseBloccato,
                danno ? QStringLiteral("Il database \"%1\" è stato letto mentre un altro terminale lo scriveva: "
                                       "l'operazione non è stata eseguita, e il file, controllato di nuovo, è integro. "
                                       "Riprovare.")
                            .arg(file_)
                      : QStringLiteral("Il database \"%1\" è sembrato danneggiato a una lettura, ma ora non si può "
                                       "controllarlo perché è in uso da un altro terminale: l'operazione non è stata "
                                       "eseguita. Riprovare; se l'errore si ripete, il file va controllato.")
                            .arg(file_),
                origine);
        }
    }
    notaErroreMotore(uso_.Preso() ? uso_.Interno() : file_, guasto.codice, guasto.messaggio);
    throw ErroreDaSqlite(guasto, sql, origine);
}

bool Database::EsisteTabella(const QString& nome) {
    if (server_) return ServerPg::EsisteTabella(Pg(), nome);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(Handle(), "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE",
                           -1, &st, nullptr) != SQLITE_OK)
        Errore({});
    const QByteArray n = nome.toUtf8();
    sqlite3_bind_text(st, 1, n.constData(), n.size(), SQLITE_STATIC);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) Errore({});
    return rc == SQLITE_ROW;
}

namespace {

// A journal beside the file that holds a transaction not finished: its
// terminal died, or the share went, mid-transaction.
struct GiornaleLasciato {
    bool caldo = false;
    uid_t autore = 0;
};

// Seen before the first read: a local file's journal counts only when no
// connection holds the file's write lock (SQLite's own rule for a journal
// left behind).
GiornaleLasciato giornaleLasciato(const QString& file, sqlite3* db = nullptr) {
    if (db) {
        sqlite3_file* f = nullptr;
        int riservato = 0;
        if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || !f->pMethods ||
            f->pMethods->xCheckReservedLock(f, &riservato) != SQLITE_OK || riservato)
            return {};
    }
    struct stat st {};
    if (::lstat(QFile::encodeName(file + QStringLiteral("-journal")).constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size == 0)
        return {};
    return {true, st.st_uid};
}

// The journal mode that keeps the journal (TRUNCATE); a file in
// write-ahead-log mode on a share is converted, or refused with the reason
// when this user may not write it.
// Whether the file open on `db` says, in its header, that it keeps a
// write-ahead log: read as it stands, for the message alone.
bool inModalitaRegistro(sqlite3* db) {
    sqlite3_file* f = nullptr;
    unsigned char testa[20] = {};
    return sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) == SQLITE_OK && f && f->pMethods &&
           f->pMethods->xRead(f, testa, sizeof testa, 0) == SQLITE_OK && testa[18] == 2;
}

void giornaleTroncato(sqlite3* db, const QString& nome, bool condiviso) {
    QString modo;
    try {
        modo = valore(db, "PRAGMA journal_mode=TRUNCATE");
    } catch (const ErroreRun& e) {
        if (!condiviso) throw;
        // A lock another terminal holds, or any failure of a file that keeps
        // no log, is told as it is: the log is no part of it.
        if (e.numero() == NumErroreDb::DatabaseBloccato || !inModalitaRegistro(db))
            errore(e.numero(), QStringLiteral("Impossibile aprire il database \"%1\": %2").arg(nome, e.descrizione()));
        errore(e.numero(), QStringLiteral("Impossibile aprire il database \"%1\": è nella modalità con registro "
                                          "(WAL), che tiene parte dello stato nella memoria di una sola macchina e "
                                          "su una cartella condivisa da più terminali non protegge i dati; il "
                                          "programma lo converte al giornale di rollback, ma la conversione non è "
                                          "riuscita (%2). Farlo aprire una volta da un utente che può scriverlo.")
                                .arg(nome, e.descrizione()));
    }
    if (condiviso && modo.compare(QLatin1String("truncate"), Qt::CaseInsensitive) != 0)
        errore(NumErroreDb::FileNonApribile,
               QStringLiteral("Impossibile aprire il database \"%1\": è nella modalità con registro (WAL), che su una "
                              "cartella condivisa da più terminali non protegge i dati, e questo utente non può "
                              "convertirlo al giornale di rollback. Farlo aprire una volta da un utente che può "
                              "scriverlo.")
                   .arg(nome));
}

void avvisaGiornaleFinito(const QString& nome, const QString& file, const GiornaleLasciato& giornale) {
    if (giornaleLasciato(file).caldo) return;
    const QString autore = NomeUtenteSistema(giornale.autore);
    qCWarning(logDb).noquote() << "giornale di" << autore << "applicato a" << file;
    Dialoghi().msgBox(QStringLiteral("Il database \"%1\" aveva una modifica lasciata a metà (il giornale di una "
                                     "transazione dell'utente %2, il cui programma si è interrotto): è stata annullata, "
                                     "e il database è come dopo l'ultima modifica completata. Il giornale resta, vuoto, "
                                     "accanto al database.")
                          .arg(nome, autore.isEmpty() ? QString::number(giornale.autore) : autore),
                      StileMsg::Informazione, QStringLiteral("Database"));
}

}  // namespace

GestoreDb::GestoreDb() { InstallaAperturaSqlite(); }
GestoreDb::~GestoreDb() = default;

DatabaseRaggiunto GestoreDb::Raggiungi(const QString& nome, const QString& connect) {
    DatabaseRaggiunto db;
    db.nome_ = nome;
    db.connect_ = connect;
    if (iniziaCon(connect.trimmed(), QStringLiteral("ODBC;")) || (!nome.trimmed().isEmpty() && NomeDbOdbc(nome.trimmed()))) {
        db.server_ = true;
        return db;
    }
    db.file_ = PercorsoLocale(nome.trimmed());
    // The name is walked once, by the door's rule: a link another user put
    // at it, or in a folder of its path, could lead into this user's own
    // files. From here on every step works in the folder walked to, held,
    // and nothing looks the path up again.
    try {
        if (!db.file_.isEmpty()) db.posto_ = raggiungiDb(nome, db.file_);
    } catch (const ErroreRun& e) {
        db.rifiuto_ = e;
    }
    return db;
}

QString GestoreDb::ApriDatabase(const QString& nome, int, bool, bool, const QString& connect) {
    return apri(Raggiungi(nome, connect));
}

QString GestoreDb::ApriDatabase(const DatabaseRaggiunto& db) { return apri(db); }

namespace {

// The share of the file not taken because a recovery holds it, or left it
// cut short, or left a note this user may not settle: told as such.
void rifiutaUsoNonPreso(const QString& nome, UsoDb::Esito esitoUso, const QString& motivo) {
    if (esitoUso == UsoDb::Esito::Occupato)
        errore(NumErroreDb::DatabaseBloccato,
               QStringLiteral("Impossibile aprire il database \"%1\": %2. Riprovare più tardi.")
                   .arg(nome, motivo.isEmpty() ? QStringLiteral("è in corso il suo recupero su un altro terminale")
                                               : motivo));
    if (esitoUso == UsoDb::Esito::Interrotto)
        errore(NumErroreDb::FileNonApribile,
               QStringLiteral("Impossibile aprire il database \"%1\": un recupero interrotto ne ha lasciato a metà "
                              "la sostituzione, e questo utente non può completarla né annullarla: %2. Aprire il "
                              "database come l'utente che ha eseguito il recupero o come amministratore.")
                   .arg(nome, motivo));
    if (esitoUso == UsoDb::Esito::Rifiutato)
        errore(NumErroreDb::FileNonApribile,
               QStringLiteral("Impossibile aprire il database \"%1\": %2.\nNessun file è stato spostato, tolto o "
                              "aperto. L'amministratore esamini la nota e i file che nomina prima di toglierla.")
                   .arg(nome, motivo));
}

}  // namespace

QString GestoreDb::apri(const DatabaseRaggiunto& raggiunto) {
    const QString& nome = raggiunto.nome_;
    if (raggiunto.server_) return apriSuServer(nome, raggiunto.connect_);
    if (raggiunto.rifiuto_) throw *raggiunto.rifiuto_;
    const std::shared_ptr<const CartellaTenuta> posto = giudicaNome(raggiunto);
    UsoDb uso = prendiUso(nome, posto);
    verificaPrimaDiSqlite(nome, *posto);
    // What the door refused before is none of this opening's, whose first
    // reading below is told by the thread's own handshake.
    StrettaSqlite::Corrente().TogliRifiuto();
    // The file SQLite must open: the one judged and locked.
    StrettaSqlite stretta;
    const auto [dispositivo, inode] = uso.Identita();
    stretta.Attendi(dispositivo, inode);
    // Where other machines do not see this one's locks, the file goes
    // through the layer that adds a lock every machine sees.
    const bool condiviso = SenzaLockComuni(posto->Interno());
    sqlite3* db = apriConSqlite(nome, *posto, condiviso, stretta);
    try {
        verificaFileAperto(db, nome, posto->Mostrato(), uso, stretta);
        impostaConnessione(db, nome, posto->Mostrato(), posto->Interno(), condiviso);
    } catch (const ErroreRun&) {
        sqlite3_close_v2(db);
        verificaCompagni(nome, *posto);
        throw;
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    const QString id = QStringLiteral("DB%1").arg(prossimoId_++);
    database_.insert(id, std::make_shared<Database>(db, id, posto->Mostrato(), std::move(uso)));
    return id;
}

std::shared_ptr<const CartellaTenuta> GestoreDb::giudicaNome(const DatabaseRaggiunto& raggiunto) const {
    const QString& nome = raggiunto.nome_;
    const std::shared_ptr<const CartellaTenuta>& posto = raggiunto.posto_;
    if (!posto) {
        // Where the walk stopped, the path is read again only to say why.
        verificaFile(nome, raggiunto.file_, nullptr);
        errore(NumErroreDb::FileNonApribile, QStringLiteral("Impossibile aprire il database \"%1\".").arg(nome));
    }
    // A recovery cut short in its swap may have left no file at the name:
    // the swap is finished or undone first, and the file then stands.
    if (scambioAnnotato(posto->Interno())) {
        UsoDb::Esito esitoUso;
        QString motivo;
        UsoDb::Condiviso(posto, attesaBloccoMs_, esitoUso, nullptr, &motivo);
        rifiutaUsoNonPreso(nome, esitoUso, motivo);
    }
    verificaFile(nome, raggiunto.file_, posto.get());
    return posto;
}

UsoDb GestoreDb::prendiUso(const QString& nome, const std::shared_ptr<const CartellaTenuta>& posto) const {
    // The share first: a recovery swapping the file is then over, and the
    // file opened below is the one that stands. It is a lock on the file
    // itself, which any user who may read the file can take: a file system
    // that refuses it would leave the session unseen by a recovery on
    // another terminal, so the opening is refused instead.
    UsoDb::Esito esitoUso;
    int causa = 0;
    QString motivoUso;
    UsoDb uso = UsoDb::Condiviso(posto, attesaBloccoMs_, esitoUso, &causa, &motivoUso);
    rifiutaUsoNonPreso(nome, esitoUso, motivoUso);
    // On a share: the session every machine sees could not be left beside it.
    if (esitoUso == UsoDb::Esito::Impossibile && !motivoUso.isEmpty())
        errore(NumErroreDb::FileNonApribile,
               QStringLiteral("Impossibile aprire il database \"%1\": %2.").arg(nome, motivoUso));
    if (esitoUso != UsoDb::Esito::Preso && (causa == EACCES || causa == EPERM))
        errore(NumErroreDb::FileNonApribile,
               QStringLiteral("Impossibile aprire il database \"%1\": l'utente non ha il permesso di leggere il file.")
                   .arg(nome));
    if (esitoUso != UsoDb::Esito::Preso)
        errore(NumErroreDb::FileNonApribile,
               QStringLiteral("Impossibile aprire il database \"%1\": il file non si può leggere, o la cartella condivisa "
                              "che lo contiene non ne permette il blocco, necessario perché un recupero da un altro "
                              "terminale non lo sostituisca mentre è aperto.")
                   .arg(nome));
    return uso;
}

void GestoreDb::verificaPrimaDiSqlite(const QString& nome, const CartellaTenuta& posto) {
    PassoProva("prima-di-sqlite", posto.Mostrato());
    verificaLunghezza(nome, posto.Mostrato());
    // A log or journal another user put beside it, which SQLite would apply.
    if (const QString estraneo = CompagnoEstraneo(posto.Interno()); !estraneo.isEmpty())
        errore(NumErroreDb::FileNonApribile, QStringLiteral("Impossibile aprire il database \"%1\": %2.").arg(nome, estraneo));
    PassoProva("apertura-di-sqlite", posto.Mostrato());
}

sqlite3* GestoreDb::apriConSqlite(const QString& nome, const CartellaTenuta& posto, bool condiviso,
                                  StrettaSqlite& stretta) {
    const StrettaSqlite::InCorso inCorso(stretta);
    sqlite3* db = nullptr;
    // SQLite gets the held name: its unix layer reaches the file and every
    // companion through the folder held (InstallaAperturaSqlite).
    if (sqlite3_open_v2(posto.Interno().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE,
                        condiviso ? VfsCondiviso() : nullptr) == SQLITE_OK)
        return db;
    // Told while the handshake is current: a refusal of the door's is the cause.
    const ErroreRun e = db ? ErroreDaSqlite(db, QString(), kOrigineGestoreDb)
                           : ErroreRun(NumErrore::MemoriaEsaurita, QStringLiteral("Memoria esaurita."), kOrigineGestoreDb);
    sqlite3_close_v2(db);
    verificaCompagni(nome, posto);
    throw ErroreRun(e.numero(), QStringLiteral("Impossibile aprire il database \"%1\": %2").arg(nome, e.descrizione()),
                    kOrigineGestoreDb);
}

void GestoreDb::verificaFileAperto(sqlite3* db, const QString& nome, const QString& vero, const UsoDb& uso,
                                   StrettaSqlite& stretta) {
    // The file SQLite opened is the one the door judged and locked
    // (AperturaPerSqlite compares them). SQLite may instead take again
    // a descriptor this process left on whatever file stood at the name
    // when it looked: that descriptor must be on the file locked.
    PassoProva("sqlite-aperto", vero);
    const StrettaSqlite::InCorso inCorso(stretta);
    if (!stretta.TenutoVerificato() && !sqliteTieneIlBloccato(db, uso, stretta))
        errore(NumErroreDb::FileNonApribile,
               QStringLiteral("Impossibile aprire il database \"%1\": il file al suo percorso non è più quello che il "
                              "programma ha controllato e bloccato. Riprovare; se si ripete, avvisare "
                              "l'amministratore.")
                   .arg(nome));
}

void GestoreDb::impostaConnessione(sqlite3* db, const QString& nome, const QString& vero, const QString& tenuto,
                                   bool condiviso) const {
    if (condiviso) ImpostaAttesaCondivisa(db, QStringLiteral("il database \"%1\"").arg(nome), attesaBloccoMs_);
    else sqlite3_busy_timeout(db, attesaBloccoMs_);
    // On a share the opening's statements take the lock every machine sees
    // once: each taking is a few round trips, and terminals opening one
    // company at once queue on it. Given back before any box is shown.
    std::optional<TieniBloccoCondiviso> unaVolta(std::in_place, db);
    // The journal is kept and only emptied at each commit: a journal a
    // terminal left when it died mid-transaction is then rolled back by
    // the next one that may write the file, without having to remove it
    // (a sticky folder lets only its maker). Set before the first read,
    // which is where SQLite rolls such a journal back. On a share a file
    // in write-ahead-log mode is converted here: the log's index lives in
    // one machine's memory.
    const GiornaleLasciato giornale = condiviso ? GiornaleLasciato{} : giornaleLasciato(vero, db);
    if (condiviso || giornale.caldo) giornaleTroncato(db, nome, condiviso);
    // The journal mode stays the file's: changing it needs every other
    // connection gone. With a write-ahead log, synchronous NORMAL keeps
    // the file consistent after a crash; a rollback journal keeps FULL.
    leggiSchema(db, nome, vero, tenuto);
    // Each page is checked more closely as it is read, so that damage is
    // told where the work meets it rather than read as data.
    esegui(db, "PRAGMA cell_size_check=ON");
    const QString modo = valore(db, "PRAGMA journal_mode");
    if (modo.compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0) esegui(db, "PRAGMA synchronous=NORMAL");
    else if (modo.compare(QLatin1String("delete"), Qt::CaseInsensitive) == 0) esegui(db, "PRAGMA journal_mode=TRUNCATE");
    unaVolta.reset();
    if (GiornaleLasciato suQuota{true, 0}; condiviso && GiornaleCaldoTrovato(db, suQuota.autore))
        avvisaGiornaleFinito(nome, vero, suQuota);
    else if (giornale.caldo) avvisaGiornaleFinito(nome, vero, giornale);
    // Result columns named as written in the query ("Causali_1.TipoCausale"),
    // so that a record set can tell aliased tables apart.
    esegui(db, "PRAGMA short_column_names=OFF");
    esegui(db, "PRAGMA full_column_names=OFF");
}

void GestoreDb::leggiSchema(sqlite3* db, const QString& nome, const QString& vero, const QString& tenuto) {
    // Reading the schema tells a file that is not a database at once. The
    // rest is not read here: a check of the whole file costs seconds on a
    // company of some hundred megabytes, and SQLite tells a damaged page
    // when the work reads it. Only a file on which damage or a disk failure
    // was met is checked whole, before any work lands on it.
    valore(db, "SELECT count(*) FROM sqlite_master");
    // The mark as it stands before the check: one written again while the
    // check runs tells damage the check may have read past, and stays.
    if (const QByteArray segno = segnoVerifica(tenuto); !segno.isNull()) {
        if (const QString esito = valore(db, "PRAGMA integrity_check(1)"); esito != QLatin1String("ok")) {
            qCWarning(logDb).noquote() << "controllo di" << vero << "fallito:" << esito;
            errore(NumErrore::FileNonDatabase,
                   QStringLiteral("Impossibile aprire il database \"%1\": il file è danneggiato.").arg(nome));
        }
        verificato(tenuto, segno);
    }
}

QString GestoreDb::apriSuServer(const QString& nome, const QString& connect) {
    ServerPg::Origine o = ServerPg::OrigineDaNome(nome, connect);
    if (o.utente.isEmpty()) o.utente = proprieta_.value(QStringLiteral("dbsqlpubuid")).testo().trimmed();
    if (o.password.isEmpty()) o.password = proprieta_.value(QStringLiteral("dbsqlpubpwd")).testo();
    pg_conn* c = ServerPg::Connetti(o, attesaBloccoMs_);
    const QString id = QStringLiteral("DB%1").arg(prossimoId_++);
    database_.insert(id, std::make_shared<Database>(c, id, o.servizio));
    return id;
}

Valore GestoreDb::LeggiProprieta(const QString& nome, int) const {
    static const QString tipoSql = QStringLiteral(":DbTipoSql");
    if (nome.endsWith(tipoSql, Qt::CaseInsensitive)) {
        const auto d = database_.value(nome.left(nome.size() - tipoSql.size()));
        return Valore(d && d->SuServer());
    }
    return proprieta_.value(nome.toLower());
}

void GestoreDb::ScriviProprieta(const QString& nome, int, const Valore& valore) {
    proprieta_.insert(nome.toLower(), valore);
}

void GestoreDb::EseguiSql(const QString& id, const QString& sql, int) {
    const auto d = DatabaseDaId(id);
    d->recordsAffected_ = 0;
    if (d->SuServer()) {
        d->recordsAffected_ = ServerPg::Esegui(d->Pg(), sql, kOrigineGestoreDb);
        return;
    }
    sqlite3* db = d->Handle();
    // An insert of literals runs through its compiled pattern; one that does
    // not compile goes the plain way, which reports the error on its text.
    if (const auto p = ParametrizzaInserimento(sql)) {
        if (sqlite3_stmt* st = d->Preparata(p->modello)) {
            int i = 1;
            for (const ParametroSql& v : p->parametri) {
                if (v.tipo == ParametroSql::Tipo::Intero) sqlite3_bind_int64(st, i, v.intero);
                else sqlite3_bind_text(st, i, v.testo.constData(), static_cast<int>(v.testo.size()), SQLITE_STATIC);
                ++i;
            }
            const sqlite3_int64 prima = sqlite3_total_changes64(db);
            std::optional<GuastoSqlite> guasto;
            for (int volta = 0;; ++volta) {
                const PassoCondiviso passo = PrimaDelPasso(db);
                const int rc = sqlite3_step(st);
                guasto = GuastoSqlite::delPasso(db, rc);
                sqlite3_reset(st);
                if (!guasto || !DiNuovoDopoLettura(db, guasto->codice, passo, volta)) break;
            }
            sqlite3_clear_bindings(st);
            if (guasto) d->Errore(*guasto, sql);
            d->recordsAffected_ = sqlite3_total_changes64(db) != prima ? static_cast<long>(sqlite3_changes64(db)) : 0;
            return;
        }
    }
    const QByteArray testo = sql.toUtf8();
    const char* resto = testo.constData();
    const char* fine = resto + testo.size();
    while (resto < fine) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, resto, static_cast<int>(fine - resto), &st, &resto) != SQLITE_OK) d->Errore(sql);
        if (!st) continue;  // blanks or a comment
        const sqlite3_int64 prima = sqlite3_total_changes64(db);
        std::optional<GuastoSqlite> guasto;
        for (int volta = 0;; ++volta) {
            const PassoCondiviso passo = PrimaDelPasso(db);
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {}
            guasto = GuastoSqlite::delPasso(db, rc);
            sqlite3_reset(st);
            if (!guasto) DopoIlPasso(db, st, passo);
            if (!guasto || !DiNuovoDopoLettura(db, guasto->codice, passo, volta)) break;
        }
        sqlite3_finalize(st);
        if (guasto) d->Errore(*guasto, sql);
        // sqlite3_changes keeps the count of the last INSERT, UPDATE or DELETE
        // even after other kinds of statement: only a change counts.
        d->recordsAffected_ = sqlite3_total_changes64(db) != prima ? static_cast<long>(sqlite3_changes64(db)) : 0;
    }
}

std::shared_ptr<Database> GestoreDb::DatabaseDaId(const QString& id) const {
    const auto d = database_.value(id);
    if (!d) errore(NumErroreDb::DatabaseChiuso, QStringLiteral("Nessun database aperto con l'identificativo \"%1\".").arg(id));
    return d;
}

void GestoreDb::ChiudiDatabase(const QString& id) {
    const auto d = database_.take(id);
    if (d) d->Chiudi();
}

void GestoreDb::IniziaTransazione(const QString& id) {
    const auto d = DatabaseDaId(id);
    if (!d->SuServer()) {
        // IMMEDIATE takes the write lock at once, so that two writers wait for
        // each other instead of failing halfway through.
        EseguiSql(id, QStringLiteral("BEGIN IMMEDIATE"));
        return;
    }
    // The server locks rows, not the database: the program's transactions
    // take one lock of the database's own, so that they follow one another
    // as on a file, and one that waits too long fails before any work.
    EseguiSql(id, QStringLiteral("BEGIN"));
    try {
        EseguiSql(id, QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(ServerPg::kChiaveTransazioni));
    } catch (...) {
        ServerPg::Esegui(d->Pg(), QStringLiteral("ROLLBACK"), kOrigineGestoreDb);
        throw;
    }
}

void GestoreDb::ConfermaTransazione(const QString& id) { EseguiSql(id, QStringLiteral("COMMIT")); }

void GestoreDb::AggiornaStatistiche(const QString& id, const QStringList& tabelle) {
    if (tabelle.isEmpty() || !DatabaseDaId(id)->SuServer()) return;
    QStringList nomi;
    for (const QString& t : tabelle) nomi << QLatin1Char('"') + t.toLower() + QLatin1Char('"');
    // Only the planner gains by it: the run's work is committed already, so a
    // failure here is logged and never reported as the run's.
    try {
        EseguiSql(id, QStringLiteral("ANALYZE ") + nomi.join(QLatin1String(", ")));
    } catch (const ErroreRun& e) {
        qCWarning(logDb).noquote() << "statistiche non aggiornate:" << e.descrizione();
    }
}

void GestoreDb::InTransazione(const QString& id, const std::function<void()>& lavoro) {
    IniziaTransazione(id);
    try {
        lavoro();
        ConfermaTransazione(id);
    } catch (...) {
        try {
            AnnullaTransazione(id);
        } catch (const ErroreRun&) {
            // The first error is the one to tell.
        }
        throw;
    }
}

void GestoreDb::AnnullaTransazione(const QString& id) {
    const auto d = DatabaseDaId(id);
    const bool aperta = d->SuServer() ? ServerPg::InTransazione(d->Pg()) : !sqlite3_get_autocommit(d->Handle());
    if (aperta) EseguiSql(id, QStringLiteral("ROLLBACK"));
}
