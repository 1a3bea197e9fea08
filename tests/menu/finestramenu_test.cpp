// The menu stand-in's window, built on a menu whose captions come from the
// shared database.
#include "DialogoCredenziali.h"
#include "FinestraMenu.h"
#include "ServerMenu.h"
#include "components/db/UsoDb.h"
#include "components/menu/ProtocolloMenu.h"
#include "components/util/RecuperoDb.h"
#include "support/AppTest.h"
#include "support/DanniDb.h"
#include "support/Fixture.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QLocalSocket>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>
#include <sqlite3.h>
#include <unistd.h>

namespace {

// The program's end of the link, played by the test without blocking.
class ProgrammaFinto {
public:
    explicit ProgrammaFinto(const QString& chiaveMenu) {
        QObject::connect(&socket, &QLocalSocket::readyRead, [this] {
            buffer += socket.readAll();
            // A refusal reads as its number and text, never as an empty value.
            for (const QJsonObject& m : ProtocolloMenu::EstraiMessaggi(buffer)) {
                const QString rifiuto =
                    QString("errore %1: %2").arg(m.value("num").toInteger()).arg(m.value("desc").toString());
                risposte.insert(m.value("id").toInteger(), m.value("ok").toBool(true)
                                                               ? ProtocolloMenu::ValoreDaJson(m.value("val")).testo()
                                                               : rifiuto);
            }
        });
        socket.connectToServer(ProtocolloMenu::NomeSocket(chiaveMenu));
    }
    void Chiedi(qint64 id, const QString& nome) {
        socket.write(ProtocolloMenu::Riga(ProtocolloMenu::Richiesta(id, "LeggiValoreSess", {nome})));
        socket.flush();
    }
    // The menu's answer, waiting for it while the event loop runs.
    std::optional<QString> Risposta(qint64 id) {
        if (!QTest::qWaitFor([&] { return risposte.contains(id); }, 10000)) return std::nullopt;
        return risposte.value(id);
    }
    QLocalSocket socket;
    QByteArray buffer;
    QHash<qint64, QString> risposte;
};

// A menu started on its configuration, its window shown and the program's
// end connected to it; `collegato` false, with `errore`, when it fails.
struct MenuAvviato {
    explicit MenuAvviato(const ConfigMenu& cfg) : server(cfg) {
        if (!server.Avvia(errore)) return;
        finestra.emplace(server);
        finestra->show();
        programma.emplace(cfg.chiaveMenu);
        collegato = programma->socket.waitForConnected(10000);
    }
    ServerMenu server;
    QString errore;
    std::optional<FinestraMenu> finestra;
    std::optional<ProgrammaFinto> programma;
    bool collegato = false;
};

// A shared database with the entries' captions and one company.
void CreaComune(const QString& file, const char* caption) {
    FixtureDb::CreaDatabase(file, "condiviso.sql");
    sqlite3* s = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &s), SQLITE_OK);
    const QByteArray sql =
        QByteArray("INSERT INTO MenuDett (Chiave, ChiaveSec, Caption) VALUES ('COMIVA','FrmLiqIvaPre','") + caption +
        "');INSERT INTO Aziende (IdAzienda, Azienda, Descrizione) VALUES ('7','07','Rossi');";
    EXPECT_EQ(sqlite3_exec(s, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(s);
}

QPushButton* Bottone(QDialog* box, const QString& testo) {
    for (QPushButton* b : box->findChildren<QPushButton*>())
        if (b->text() == testo) return b;
    return nullptr;
}

}  // namespace

TEST(FinestraMenu, ShowsEveryCaptionWhole) {
    AppTest();
    QTemporaryDir dir;
    const QString db = QDir(dir.path()).filePath("comune.db");
    sqlite3* s = nullptr;
    ASSERT_EQ(sqlite3_open(db.toUtf8().constData(), &s), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(s,
                           "CREATE TABLE MenuDett (Chiave TEXT, ChiaveSec TEXT, Caption TEXT, DescPrg TEXT);"
                           "INSERT INTO MenuDett VALUES ('COMIVA','FrmLiqIvaPre',"
                           "'Liquidazione IVA periodica: estrazione dei dati dalla contabilità',NULL);"
                           "INSERT INTO MenuDett VALUES ('COMIVA','frmDatiFatGest',"
                           "'Comunicazione dati fatture: gestione delle comunicazioni estratte',NULL);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(s);
    ConfigMenu cfg;
    cfg.dbMenu = GestoreDb::Raggiungi(db);
    ServerMenu server(cfg);
    FinestraMenu finestra(server);
    finestra.show();
    auto* voci = finestra.findChild<QListWidget*>();
    ASSERT_NE(voci, nullptr);
    ASSERT_EQ(voci->count(), 6);
    const QRect vista = voci->viewport()->rect();
    for (int i = 0; i < voci->count(); ++i) {
        const QListWidgetItem* v = voci->item(i);
        SCOPED_TRACE(v->text().toStdString());
        const QRect r = voci->visualItemRect(v);
        EXPECT_GE(r.width(), voci->fontMetrics().horizontalAdvance(v->text()));
        EXPECT_TRUE(vista.contains(r)) << "cut by the window";
    }
}

TEST(FinestraMenu, TheSqlLoginIsAskedInABoxAndAnnullaGivesUp) {
    AppTest();
    QTemporaryDir dir;
    ConfigMenu cfg;
    cfg.dbMenu = GestoreDb::Raggiungi(QDir(dir.path()).filePath("comune.db"));
    cfg.chiaveMenu = QStringLiteral("cred%1").arg(QCoreApplication::applicationPid());
    cfg.valori.insert("sqllogin", QStringLiteral("comiva"));
    cfg.valori.insert("sqlpwd", QStringLiteral("sbagliata"));
    MenuAvviato menu(cfg);
    ASSERT_TRUE(menu.collegato) << menu.errore.toStdString();
    FinestraMenu& finestra = *menu.finestra;
    ProgrammaFinto& programma = *menu.programma;

    struct Caso {
        const char* nome;
        QString login, password;  // typed in the box
        const char* bottone;
        QString loginAtteso, passwordAttesa;
    };
    const Caso casi[] = {
        {"login e password digitati", "mario", "giusta", "OK", "mario", "giusta"},
        {"Annulla lascia i valori", "altro", "altra", "Annulla", "mario", "giusta"},
    };
    qint64 id = 0;
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.nome);
        const qint64 richiesta = ++id;
        programma.Chiedi(richiesta, "ChiediPwdSql");
        DialogoCredenziali* box = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            box = finestra.findChild<DialogoCredenziali*>();
            return box && box->isVisible();
        }, 10000));
        // The program waits for the user, not for the menu.
        QCoreApplication::processEvents();
        EXPECT_FALSE(programma.risposte.contains(richiesta));
        auto* login = box->findChild<QLineEdit*>("login");
        auto* password = box->findChild<QLineEdit*>("password");
        ASSERT_TRUE(login && password);
        EXPECT_EQ(login->text(), id == 1 ? "comiva" : "mario");  // the menu's login proposed
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        login->selectAll();
        QTest::keyClicks(login, caso.login);
        QTest::keyClicks(password, caso.password);
        QPushButton* bottone = Bottone(box, caso.bottone);
        ASSERT_NE(bottone, nullptr);
        QTest::mouseClick(bottone, Qt::LeftButton);
        EXPECT_EQ(programma.Risposta(richiesta), std::optional<QString>(""));
        programma.Chiedi(++id, "SqlLogin");
        EXPECT_EQ(programma.Risposta(id), std::optional<QString>(caso.loginAtteso));
        programma.Chiedi(++id, "SqlPwd");
        EXPECT_EQ(programma.Risposta(id), std::optional<QString>(caso.passwordAttesa));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The menu reads the shared database for its captions and for the program's
// queries, and holds nothing between reads: while it runs, the program's
// recovery of the damaged file is not refused, nor is the file swapped under
// a connection of the menu; its next read finds the file standing there.
TEST(FinestraMenu, TheSharedDatabaseCanBeRecoveredOrReplacedWhileTheMenuRuns) {
    AppTest();
    struct Caso {
        const char* nome;
        bool danneggiato;  // recovered by the program; else replaced by another file
        QString captionDopo;
    };
    const Caso casi[] = {
        {"file danneggiato recuperato", true, "Liquidazione IVA periodica"},
        {"file sostituito da un altro", false, "Liquidazione IVA: nuova voce"},
    };
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.nome);
        QTemporaryDir dir;
        const QString file = QDir(dir.path()).filePath("comune.db");
        CreaComune(file, "Liquidazione IVA periodica");
        if (caso.danneggiato) DanniDb::DanneggiaRadice(file, "sqlite_autoindex_Aziende_1");
        ConfigMenu cfg;
        cfg.dbMenu = GestoreDb::Raggiungi(file);
        cfg.chiaveMenu = QStringLiteral("rec%1%2").arg(QCoreApplication::applicationPid()).arg(caso.danneggiato);
        MenuAvviato menu(cfg);
        ASSERT_TRUE(menu.collegato) << menu.errore.toStdString();
        FinestraMenu& finestra = *menu.finestra;
        ProgrammaFinto& programma = *menu.programma;
        const QString caption =
            "GetParamDbMenu§~SELECT Caption FROM MenuDett WHERE ChiaveSec = 'FrmLiqIvaPre'§~Caption";
        programma.Chiedi(1, caption);
        ASSERT_EQ(programma.Risposta(1), std::optional<QString>("Liquidazione IVA periodica"));

        if (caso.danneggiato) {
            EsitoRecupero esito;
            ASSERT_EQ(recuperaDatabase(file, &esito), 0) << esito.motivo.toStdString();
            EXPECT_FALSE(esito.originale.isEmpty());
        } else {
            UsoDb::Esito esito;
            UsoDb solo = UsoDb::Esclusivo(file, esito);
            ASSERT_EQ(esito, UsoDb::Esito::Preso);
            const QString altro = QDir(dir.path()).filePath("altro.db");
            CreaComune(altro, "Liquidazione IVA: nuova voce");
            ASSERT_TRUE(QFile::remove(file));
            ASSERT_TRUE(QFile::rename(altro, file));
        }

        programma.Chiedi(2, caption);
        EXPECT_EQ(programma.Risposta(2), std::optional<QString>(caso.captionDopo));
        // The index that was damaged is read now.
        programma.Chiedi(3, "GetParamDbMenu§~SELECT Descrizione FROM Aziende WHERE IdAzienda = '7'§~Descrizione");
        EXPECT_EQ(programma.Risposta(3), std::optional<QString>("Rossi"));
        // The window keeps the captions it showed.
        auto* voci = finestra.findChild<QListWidget*>();
        ASSERT_NE(voci, nullptr);
        EXPECT_EQ(voci->item(0)->text(), "Liquidazione IVA periodica");
        // Nor does a read left open hold the file afterwards.
        UsoDb::Esito esito;
        const UsoDb dopo = UsoDb::Esclusivo(file, esito);
        EXPECT_EQ(esito, UsoDb::Esito::Preso);
    }
}

// The menu's company values "ditta.<column>" come from the record of the
// menu's current company, in the database its row of the company list names
// (here by a name relative to the shared database's folder); a value of the
// menu's own file wins, and a column the record lacks reads as empty.
TEST(FinestraMenu, TheCompanyValuesComeFromTheCurrentCompanysRecord) {
    AppTest();
    QTemporaryDir dir;
    const QString comune = QDir(dir.path()).filePath("comune.db");
    CreaComune(comune, "Liquidazione IVA periodica");
    const QString ditta = QDir(dir.path()).filePath("ditta07.db");
    FixtureDb::CreaDatabase(ditta, "azienda.sql");
    for (const auto& [file, sql] :
         {std::pair{comune, "UPDATE Aziende SET File = 'ditta07.db' WHERE IdAzienda = '7'"},
          std::pair{ditta, "INSERT INTO Ditta (CodFisc, PartIva, RagSoc, Nome, StatoGiurid, Moneta, CodLira, CodEuro) "
                           "VALUES ('BNCMRA70A01H501Y', '09876543217', 'Bianchi', 'Mario', 'F', 'Euro', 'L.', 'Euro')"}}) {
        sqlite3* s = nullptr;
        ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &s), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(s, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(s);
        sqlite3_close(s);
    }
    ConfigMenu cfg;
    cfg.dbMenu = GestoreDb::Raggiungi(comune);
    cfg.chiaveMenu = QStringLiteral("ditta%1").arg(QCoreApplication::applicationPid());
    cfg.valori.insert("idazienda", Valore(QStringLiteral("7")));
    cfg.valori.insert("ditta.codlira", Valore(QStringLiteral("Lire")));
    MenuAvviato menu(cfg);
    ASSERT_TRUE(menu.collegato) << menu.errore.toStdString();
    const struct {
        const char* nome;
        const char* valore;
    } casi[] = {{"ditta.ragsoc", "Bianchi"},  {"Ditta.Nome", "Mario"},   {"DITTA.STATOGIURID", "F"},
                {"Ditta.Moneta", "Euro"},     {"Ditta.CodEuro", "Euro"}, {"Ditta.CodLira", "Lire"},
                {"ditta.inesistente", ""},    {"ditta.RagSoc||'' ", ""}};
    qint64 id = 0;
    for (const auto& k : casi) {
        SCOPED_TRACE(k.nome);
        menu.programma->Chiedi(++id, k.nome);
        EXPECT_EQ(menu.programma->Risposta(id), std::optional<QString>(k.valore));
    }
    // Nothing of the company's database stays held by the menu.
    UsoDb::Esito esito;
    const UsoDb dopo = UsoDb::Esclusivo(ditta, esito);
    EXPECT_EQ(esito, UsoDb::Esito::Preso);
}

namespace {

// Who gave a value, as the program asks it for the PDF's name: the owner of
// the common settings file when another user, "" for the user's own values.
// A value such a file may not give reaches the program as none.
TEST(FinestraMenu, TheMenuTellsWhoGaveAValue) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user's file needs root";
    AppTest();
    QTemporaryDir dir;
    const QString comune = QDir(dir.path()).filePath("comune.db");
    CreaComune(comune, "Liquidazione IVA periodica");
    const QString valoriComuni = QDir(dir.path()).filePath("menu_comune.ini");
    {
        QFile f(valoriComuni);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Valori]\nPdfNomeFile=/home/utente/stampa.pdf\nidazienda=2\n");
    }
    ASSERT_EQ(::chown(QFile::encodeName(valoriComuni).constData(), 60001, 60001), 0);
    ConfigMenu cfg;
    cfg.dbMenu = GestoreDb::Raggiungi(comune);
    cfg.chiaveMenu = QStringLiteral("chi%1").arg(QCoreApplication::applicationPid());
    cfg.iniComune = TieniFileValori(valoriComuni);
    cfg.iniTerminale = TieniFileValori(QDir(dir.path()).filePath("menu_T1.ini"));
    cfg.valori.insert("emailind", Valore(QStringLiteral("studio@esempio.it")));
    MenuAvviato menu(cfg);
    ASSERT_TRUE(menu.collegato) << menu.errore.toStdString();
    const struct {
        const char* nome;
        const char* valore;
    } casi[] = {{"ProprietarioValore§~PdfNomeFile", "60001"},
                {"ProprietarioValore§~EmailInd", ""},
                {"PdfNomeFile", "/home/utente/stampa.pdf"},
                // Which company is the current one: never from his file.
                {"idazienda", ""}};
    qint64 id = 0;
    for (const auto& k : casi) {
        SCOPED_TRACE(k.nome);
        menu.programma->Chiedi(++id, QString::fromUtf8(k.nome));
        EXPECT_EQ(menu.programma->Risposta(id), std::optional<QString>(QString::fromUtf8(k.valore)));
    }
}

}  // namespace
