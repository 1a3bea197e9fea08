#include "components/db/AccessoFile.h"
#include "components/db/GestRecordset.h"
#include "components/db/GestoreDb.h"
#include "components/db/ScrittoriPossibili.h"
#include "components/db/VerificaDb.h"
#include "components/menu/MenuClientFinto.h"
#include "components/platform/DialoghiScriptati.h"
#include "startup/Avvio.h"
#include "contesto/Contesto.h"
#include "common/FormBase.h"
#include "startup/Composizione.h"
#include "startup/Ospite.h"
#include "support/AppTest.h"
#include "support/CartelleScambiate.h"
#include "support/DanniDb.h"
#include "support/Fixture.h"
#include "support/GestoreDbContato.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void ScriviFile(const QString& percorso, const QString& testo) {
    QFile f(percorso);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(testo.toUtf8());
}

QByteArray Contenuto(const QString& percorso) {
    QFile f(percorso);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString UnValore(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    QString v;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        v = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return v;
}

// A database built from a schema, with rows, whose index page is then
// overwritten: SQLite still opens it and reads the rows, its quick check
// fails.
QString DbDanneggiato(const QString& file, const char* schema, const char* righe, const char* indice) {
    FixtureDb::CreaDatabase(file, schema);
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    sqlite3_exec(db, righe, nullptr, nullptr, nullptr);
    sqlite3_close(db);
    if (*indice) DanniDb::DanneggiaRadice(file, QString::fromLatin1(indice));
    return file;
}

QString QuickCheck(const QString& file) {
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    const QString esito = UnValore(db, "PRAGMA quick_check");
    sqlite3_close(db);
    return esito;
}

// Another terminal with a database file open through the layer: a process
// of its own, or a second connection of this very process. It holds the file
// open until told to run one statement, then closes it.
class AltraConnessione {
public:
    AltraConnessione(const QString& file, bool processo) {
        if (!processo) {
            try {
                id_ = gestDb_.ApriDatabase(file);
                aperta_ = true;
            } catch (const ErroreRun&) {
                // aperta_ stays false and the test says so
            }
            return;
        }
        if (::pipe(ordini_) != 0 || ::pipe(risposte_) != 0) return;
        figlio_ = ::fork();
        if (figlio_ == 0) {
            ::close(ordini_[1]);
            ::close(risposte_[0]);
            char esito = 'n';
            try {
                GestoreDb g;
                const QString id = g.ApriDatabase(file);
                (void)!::write(risposte_[1], "p", 1);
                QByteArray sql;
                char c;
                while (::read(ordini_[0], &c, 1) == 1) sql += c;
                g.EseguiSql(id, QString::fromUtf8(sql));
                g.ChiudiDatabase(id);
                esito = 's';
            } catch (...) {
                // told to the parent by the answer 'n'
            }
            (void)!::write(risposte_[1], &esito, 1);
            ::_exit(0);
        }
        ::close(ordini_[0]);
        ::close(risposte_[1]);
        char c = 0;
        aperta_ = figlio_ > 0 && ::read(risposte_[0], &c, 1) == 1 && c == 'p';
    }
    ~AltraConnessione() {
        if (figlio_ <= 0) return;
        ::close(ordini_[1]);
        ::close(risposte_[0]);
        ::waitpid(figlio_, nullptr, 0);
    }
    bool Aperta() const { return aperta_; }
    // Runs the statement on the connection and closes it; true when it went through.
    bool Scrivi(const QString& sql) {
        if (figlio_ <= 0) {
            try {
                gestDb_.EseguiSql(id_, sql);
                gestDb_.ChiudiDatabase(id_);
                return true;
            } catch (const ErroreRun&) {
                return false;
            }
        }
        const QByteArray testo = sql.toUtf8();
        const bool scritto = ::write(ordini_[1], testo.constData(), testo.size()) == testo.size();
        ::close(ordini_[1]);
        char c = 0;
        const bool riuscito = scritto && ::read(risposte_[0], &c, 1) == 1 && c == 's';
        ::close(risposte_[0]);
        ::waitpid(figlio_, nullptr, 0);
        figlio_ = 0;
        return riuscito;
    }

private:
    GestoreDb gestDb_;
    QString id_;
    bool aperta_ = false;
    pid_t figlio_ = 0;
    int ordini_[2] = {-1, -1};
    int risposte_[2] = {-1, -1};
};

class AvvioTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppTest();
        c = fx.InstallaContesto();
        c->ggGestDb.reset();  // the start-up opens the databases itself
        menu = std::make_shared<MenuClientFinto>();
        dialoghi = std::make_shared<DialoghiScriptati>();
        c->ggDialoghi = dialoghi;
        c->ggOspite = std::make_shared<Ospite>();
        static_cast<Ospite*>(c->ggOspite.get())->AlTermine = [this] { finito = true; };
        ini = fx.Cartella() + "/qorwin.ini";
        iniDb = fx.Cartella() + "/qorwindb.ini";
        ScriviFile(ini, "[Parametri Generali]\nOrdIniDBase=" + iniDb + "\n[Menu]\nNomeDB=" + fx.fileCondiviso + "\n");
        ScriviFile(iniDb, "[Base]\nDirImmagini=/img\n");
        menu->fileImpostazioni = ini;
        menu->ImpostaValore("NomeDBAzie", fx.fileAzienda);
        menu->ImpostaValore("DescAzie", "Rossi & Figli S.r.l.");
        menu->terminale = "ABC";
    }
    void TearDown() override { ImpostaContesto(nullptr); }

    bool Avvia(const QString& riga = "/M MENU1 /P PRG SEC1 /F frmDatiFatXml") {
        return InizProgramma(riga, [this] { return menu; });
    }
    void Chiudi() {
        for (int i = 0; i < 3 && static_cast<Ospite*>(c->ggOspite.get())->frmPrincipale()->timChiudi.isActive(); ++i)
            static_cast<Ospite*>(c->ggOspite.get())->timChiudi_Timer();
    }

    FixtureDb fx;
    std::shared_ptr<Contesto> c;
    std::shared_ptr<MenuClientFinto> menu;
    std::shared_ptr<DialoghiScriptati> dialoghi;
    QString ini, iniDb;
    bool finito = false;
};

// Once started, the program knows the shared database and every company of
// its list as databases: an output never replaces one, even a company whose
// file does not look like a database yet.
TEST_F(AvvioTest, OutputsNeverReplaceTheSharedDatabaseOrACompanyOfTheList) {
    const QString nuova = fx.Cartella() + "/nuova.db";
    ScriviFile(nuova, "");
    const QString altra = fx.Cartella() + "/altra.db";
    ScriviFile(altra, "non ancora un database");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(fx.fileCondiviso.toUtf8().constData(), &db), SQLITE_OK);
        const QByteArray sql = ("INSERT INTO Aziende (IdAzienda, Azienda, File) VALUES ('901', 'N1', '" + nuova +
                                "'), ('902', 'N2', '" + altra + "')")
                                   .toUtf8();
        ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    ASSERT_TRUE(Avvia()) << dialoghi->testi().join("\n").toStdString();
    for (const QString& nome : {nuova, altra}) {
        SCOPED_TRACE(nome.toStdString());
        const QByteArray prima = Contenuto(nome);
        try {
            AccessoFile::Scrittura(Raggiungi(nome, "Stampa"), ModoScrittura::Sostituisci, "Stampa");
            ADD_FAILURE() << "scritto";
        } catch (const ErroreRun& e) {
            EXPECT_TRUE(e.descrizione().contains("è un database")) << e.descrizione().toStdString();
        }
        EXPECT_EQ(Contenuto(nome), prima);
    }
    const QStringList conosciuti = DatabaseConosciuti();
    EXPECT_TRUE(conosciuti.contains(fx.fileCondiviso)) << conosciuti.join(", ").toStdString();
    ImpostaDatabaseConosciuti({});
}

TEST_F(AvvioTest, StartsRegistersOpensBothDatabasesAndTheRequestedForm) {
    ASSERT_TRUE(Avvia()) << dialoghi->testi().join("\n").toStdString();
    EXPECT_TRUE(menu->chiamate.contains("RegistraProgramma|MENU1|PRG|SEC1"));
    EXPECT_EQ(c->gsChiavePrg, "PRG");
    EXPECT_EQ(c->gsParamAgg, "SEC1");
    EXPECT_EQ(c->gsFileIniDb, iniDb);
    EXPECT_FALSE(c->gsIdDbase.isEmpty());
    EXPECT_FALSE(c->gsIdDbMenu.isEmpty());
    EXPECT_EQ(c->gsDescDitta, "Rossi & Figli S.r.l.");
    FormBase* f = static_cast<Ospite*>(c->ggOspite.get())->Form("frmDatiFatXml");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->osKeySec, "SEC1");
    EXPECT_TRUE(dialoghi->mostrati.isEmpty());
    EXPECT_EQ(c->giCodiceUscita, 0);
    // The connection splash is gone once the shared database is open.
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_NE(w->objectName(), "frmConn");
}

TEST_F(AvvioTest, WithoutTheMenuTheProgramSaysSoAndEndsWithAnError) {
    menu->menuAssente = true;
    EXPECT_FALSE(Avvia());
    ASSERT_EQ(dialoghi->mostrati.size(), 1);
    EXPECT_EQ(dialoghi->mostrati[0].testo,
              "Il menu principale non è in esecuzione\nQuesto programma non può essere eseguito autonomamente");
    Chiudi();
    EXPECT_TRUE(finito);
    EXPECT_EQ(c->giCodiceUscita, 1);
    EXPECT_EQ(static_cast<Ospite*>(c->ggOspite.get())->FormsCaricate().size(), 1);
}

TEST_F(AvvioTest, DatabaseFailuresAreReportedAndStopTheStartUp) {
    struct Caso {
        const char* nome;
        std::function<void()> prepara;
        QString attesoInizio;
    };
    const std::vector<Caso> casi = {
        {"file mancante", [&] { menu->ImpostaValore("NomeDBAzie", fx.Cartella() + "/manca.db"); }, "Errore("},
        {"sorgente ODBC", [&] { menu->ImpostaValore("NomeDBAzie", "ContabDSN"); }, "Errore("},
        {"database comune mancante",
         [&] { ScriviFile(ini, "[Parametri Generali]\nOrdIniDBase=" + iniDb + "\n"); },
         "File di inizializzazioni: "},
    };
    for (const auto& caso : casi) {
        SetUp();
        caso.prepara();
        EXPECT_FALSE(Avvia()) << caso.nome;
        ASSERT_FALSE(dialoghi->mostrati.isEmpty()) << caso.nome;
        EXPECT_TRUE(dialoghi->mostrati[0].testo.startsWith(caso.attesoInizio))
            << caso.nome << ": " << dialoghi->mostrati[0].testo.toStdString();
        EXPECT_EQ(static_cast<Ospite*>(c->ggOspite.get())->Form("frmDatiFatXml"), nullptr) << caso.nome;
        EXPECT_EQ(c->giCodiceUscita, 1) << caso.nome;
    }
}

TEST_F(AvvioTest, ADamagedDatabaseFileIsRecoveredOnRequestOrLeftAsItWas) {
    enum class Danno { Indice, Definizione, NonDatabase };
    struct Caso {
        const char* nome;
        bool comune;  // the shared database, not the company's
        Danno danno;
        int risposta;
        bool recuperato;
    };
    const Caso casi[] = {
        {"azienda danneggiata, recupero chiesto", false, Danno::Indice, RispostaMsg::Ok, true},
        {"azienda danneggiata, recupero rifiutato", false, Danno::Indice, RispostaMsg::Annulla, false},
        {"azienda non database, recupero chiesto", false, Danno::NonDatabase, RispostaMsg::Ok, false},
        {"azienda con una definizione illeggibile, recupero chiesto", false, Danno::Definizione, RispostaMsg::Ok, true},
        {"comune danneggiato, recupero chiesto", true, Danno::Indice, RispostaMsg::Ok, true},
    };
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.nome);
        SetUp();
        const QString cartella = fx.Cartella() + "/" + caso.nome;
        ASSERT_TRUE(QDir().mkpath(cartella));
        const QString file = cartella + "/dati.db";
        if (caso.danno == Danno::NonDatabase) ScriviFile(file, "questo non è un database");
        else if (caso.comune)
            DbDanneggiato(file, "condiviso.sql", "INSERT INTO Aziende (IdAzienda, Azienda) VALUES ('7', '07')",
                          "sqlite_autoindex_Aziende_1");
        else if (caso.danno == Danno::Indice)
            DbDanneggiato(file, "azienda.sql", "INSERT INTO Monete (Moneta, NumDec) VALUES ('Euro', 3)",
                          "MovPnTes_DataDoc");
        else {
            // No page overwritten; the definition of a table the start-up never
            // reads is garbled, and the opening meets it reading the schema.
            DbDanneggiato(file, "azienda.sql", "INSERT INTO Monete (Moneta, NumDec) VALUES ('Euro', 3)", "");
            DanniDb::AlteraDefinizione(file, "MovPnIva");
        }
        if (caso.danno == Danno::Indice) {
            ASSERT_NE(QuickCheck(file), "ok");
            // As the work leaves a file on which it met the damage: no opening
            // reads an index page that the start-up does not need.
            segnaDaVerificare(file, "pagina danneggiata");
        }
        const QByteArray prima = Contenuto(file);
        if (caso.comune)
            ScriviFile(ini, "[Parametri Generali]\nOrdIniDBase=" + iniDb + "\n[Menu]\nNomeDB=" + file + "\n");
        else menu->ImpostaValore("NomeDBAzie", file);
        dialoghi->risposte << caso.risposta;

        EXPECT_EQ(Avvia(), caso.recuperato) << dialoghi->testi().join("\n").toStdString();
        ASSERT_FALSE(dialoghi->mostrati.isEmpty());
        EXPECT_EQ(dialoghi->mostrati[0].testo,
                  "Errore nell'apertura del database " + file + "\nVuoi tentare di recuperarlo");
        EXPECT_EQ(dialoghi->mostrati[0].stile, StileMsg::Domanda | StileMsg::OkAnnulla);
        const QStringList danneggiati = QDir(cartella).entryList({"*danneggiato*"}, QDir::Files);
        if (caso.recuperato) {
            // The damaged original is kept beside the recovered file, as it was.
            ASSERT_EQ(danneggiati.size(), 1) << QDir(cartella).entryList().join(", ").toStdString();
            EXPECT_EQ(Contenuto(cartella + "/" + danneggiati[0]), prima);
            // One box tells what was saved and where the original is.
            ASSERT_EQ(dialoghi->mostrati.size(), 2) << dialoghi->testi().join("\n").toStdString();
            const QString resoconto = dialoghi->mostrati[1].testo;
            EXPECT_TRUE(resoconto.startsWith("Il database " + file + " è stato recuperato.\n"))
                << resoconto.toStdString();
            EXPECT_TRUE(resoconto.endsWith("\nL'originale danneggiato è stato conservato come " + cartella + "/" +
                                           danneggiati[0]))
                << resoconto.toStdString();
            if (caso.danno == Danno::Definizione)
                EXPECT_TRUE(
                    resoconto.contains("\nMovPnIva: definizione illeggibile, ripristinata da quella del programma; "
                                       "0 righe salvate, 0 perse\n"))
                    << resoconto.toStdString();
            EXPECT_EQ(QuickCheck(file), "ok");
            EXPECT_FALSE(daVerificare(file));  // the recovered file passed its check
            if (caso.comune) EXPECT_FALSE(c->gsIdDbMenu.isEmpty());
            else EXPECT_EQ(c->giDecImpEuro, 3);  // the company's rows came through
        } else {
            // A damaged file keeps its mark, so that the next start asks again.
            const QStringList restano =
                caso.danno == Danno::Indice ? QStringList({"dati.db", "dati.db-verifica"}) : QStringList{"dati.db"};
            EXPECT_EQ(QDir(cartella).entryList(QDir::Files), restano);
            EXPECT_EQ(Contenuto(file), prima);
            EXPECT_EQ(c->giCodiceUscita, 1);
            EXPECT_EQ(static_cast<Ospite*>(c->ggOspite.get())->Form("frmDatiFatXml"), nullptr);
        }
    }
}

// Another terminal has the company open while this one starts on the marked,
// damaged file and the user asks for the recovery: the file is not swapped,
// the user is told why, the mark stays for the next start, and the other
// terminal's write lands in the company's file, not in a copy put aside.
TEST_F(AvvioTest, TheRecoveryLeavesAFileOpenOnAnotherTerminalAsItIs) {
    for (const bool processo : {true, false}) {
        SCOPED_TRACE(processo ? "un altro processo" : "un'altra connessione di questo processo");
        SetUp();
        const QString cartella = fx.Cartella() + (processo ? "/processo" : "/connessione");
        ASSERT_TRUE(QDir().mkpath(cartella));
        const QString file =
            DbDanneggiato(cartella + "/dati.db", "azienda.sql",
                          "INSERT INTO Monete (Moneta, NumDec) VALUES ('Euro', 3)", "MovPnTes_DataDoc");
        AltraConnessione altra(file, processo);
        ASSERT_TRUE(altra.Aperta());
        segnaDaVerificare(file, "pagina danneggiata");  // the damage the other terminal met
        const QStringList prima = QDir(cartella).entryList(QDir::Files);
        menu->ImpostaValore("NomeDBAzie", file);
        dialoghi->risposte << RispostaMsg::Ok;

        EXPECT_FALSE(Avvia());
        ASSERT_EQ(dialoghi->mostrati.size(), 2) << dialoghi->testi().join("\n").toStdString();
        EXPECT_EQ(dialoghi->mostrati[0].testo,
                  "Errore nell'apertura del database " + file + "\nVuoi tentare di recuperarlo");
        EXPECT_EQ(dialoghi->mostrati[1].testo.toStdString(),
                  ("Errore  3045: il database " + file +
                   " è in uso e non può essere recuperato adesso. Può tenerlo aperto un'altra copia di questo "
                   "programma, un altro programma della procedura o il menu, su questo terminale o su un altro.\n"
                   "Chiudere i programmi che lo usano, su questo e sugli altri terminali, poi scegliere di nuovo la "
                   "voce dal menu; se a tenerlo aperto è il menu, uscire dal menu e riavviarlo.\n"
                   "Il file non è stato modificato.")
                      .toStdString());
        EXPECT_EQ(dialoghi->mostrati[1].stile, StileMsg::Critico);
        EXPECT_EQ(QDir(cartella).entryList(QDir::Files).join(", ").toStdString(), prima.join(", ").toStdString());
        EXPECT_TRUE(daVerificare(file));
        EXPECT_EQ(c->giCodiceUscita, 1);

        ASSERT_TRUE(altra.Scrivi("INSERT INTO Monete (Moneta, NumDec) VALUES ('Lira', 0)"));
        EXPECT_EQ(DanniDb::Valori(file, "SELECT Moneta FROM Monete ORDER BY Moneta"), (QStringList{"Euro", "Lira"}));
        EXPECT_TRUE(QDir(cartella).entryList({"*danneggiato*"}, QDir::Files).isEmpty());
    }
}

// Started from the menu on the run form, the program opens the company's
// file and the shared one once each, with the busy pointer on.
TEST_F(AvvioTest, TheRunFormOpensEachDatabaseOnceUnderTheBusyPointer) {
    auto contato = std::make_shared<GestoreDbContato>();
    c->ggGestDb = contato;
    InstallaProgramma(*static_cast<Ospite*>(c->ggOspite.get()));
    ASSERT_TRUE(Avvia()) << dialoghi->testi().join("\n").toStdString();
    QWidget* f = static_cast<Ospite*>(c->ggOspite.get())->Form("frmDatiFatXml");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(contato->Aperture(fx.fileAzienda), 1);
    EXPECT_EQ(contato->Aperture(fx.fileCondiviso), 1);
    EXPECT_EQ(contato->aperture.size(), 2);
    EXPECT_EQ(contato->SenzaCursore().toStdString(), "");
}

// No opening reads the whole file: a page of an index that the start-up does
// not read, damaged, goes unnoticed until the work reads it. The work then
// fails with 3343, and the next start offers to recover the file.
TEST_F(AvvioTest, DamageMetByTheWorkIsOfferedForRecoveryAtTheNextStart) {
    const QString cartella = fx.Cartella() + "/danno";
    ASSERT_TRUE(QDir().mkpath(cartella));
    const QString file = DbDanneggiato(cartella + "/dati.db", "azienda.sql",
                                       "INSERT INTO Monete (Moneta, NumDec) VALUES ('Euro', 3);"
                                       "INSERT INTO MovPnTes (Anno, NumReg, DataDoc) VALUES (2018, 1, '2018-03-05')",
                                       "MovPnTes_DataDoc");
    menu->ImpostaValore("NomeDBAzie", file);
    ASSERT_TRUE(Avvia()) << dialoghi->testi().join("\n").toStdString();
    EXPECT_TRUE(dialoghi->mostrati.isEmpty()) << dialoghi->testi().join("\n").toStdString();
    EXPECT_EQ(c->giDecImpEuro, 3);

    GestRecordset rs;
    try {
        rs.ApriRecordset(*c->ggGestDb, c->gsIdDbase, {}, "SELECT * FROM MovPnTes WHERE DataDoc >= '2018-01-01'");
        ADD_FAILURE() << "la pagina danneggiata è stata letta senza errore";
    } catch (const ErroreRun& e) {
        EXPECT_EQ(e.numero(), 3343) << e.descrizione().toStdString();
    }
    EXPECT_TRUE(daVerificare(file));

    struct Caso {
        const char* nome;
        int risposta;
        bool recuperato;
    };
    for (const Caso& caso : {Caso{"recupero rifiutato", RispostaMsg::Annulla, false},
                             Caso{"recupero chiesto", RispostaMsg::Ok, true}}) {
        SCOPED_TRACE(caso.nome);
        SetUp();  // the program closed and started again
        menu->ImpostaValore("NomeDBAzie", file);
        dialoghi->risposte << caso.risposta;
        EXPECT_EQ(Avvia(), caso.recuperato) << dialoghi->testi().join("\n").toStdString();
        ASSERT_FALSE(dialoghi->mostrati.isEmpty());
        EXPECT_EQ(dialoghi->mostrati[0].testo,
                  "Errore nell'apertura del database " + file + "\nVuoi tentare di recuperarlo");
        EXPECT_EQ(QDir(cartella).entryList({"*danneggiato*"}, QDir::Files).size(), caso.recuperato ? 1 : 0);
        EXPECT_EQ(daVerificare(file), !caso.recuperato);
    }
    EXPECT_EQ(QuickCheck(file), "ok");
    EXPECT_EQ(c->giDecImpEuro, 3);
}

TEST_F(AvvioTest, ChoosingTheDatabaseSettingsFile) {
    ScriviFile(ini, "[Parametri Generali]\nNumIni=3\nOrdIniDBase=" + iniDb +
                        "\n[Lista File Ini]\nOrdIniDBase1=/uno.ini\nOrdIniDBase3=/tre.ini\n[Menu]\nNomeDB=" +
                        fx.fileCondiviso + "\n");
    struct Caso { QString risposta; QString atteso; };
    for (const Caso& k : {Caso{"3", "/tre.ini"}, Caso{"2", iniDb}, Caso{"0", iniDb}, Caso{"7", iniDb}}) {
        SetUp();
        ScriviFile(ini, "[Parametri Generali]\nNumIni=3\nOrdIniDBase=" + iniDb +
                            "\n[Lista File Ini]\nOrdIniDBase1=/uno.ini\nOrdIniDBase3=/tre.ini\n[Menu]\nNomeDB=" +
                            fx.fileCondiviso + "\n");
        dialoghi->risposteTesto << std::optional<QString>(k.risposta);
        ASSERT_TRUE(Avvia());
        EXPECT_EQ(c->gsFileIniDb, k.atteso) << k.risposta.toStdString();
        ASSERT_EQ(dialoghi->mostrati[0].tipo, "inputBox");
        EXPECT_EQ(dialoghi->mostrati[0].titolo, "Scelta dell'INI");
        EXPECT_EQ(dialoghi->mostrati[0].testo,
                  "Numero di ini scelto\n(da 0 a  3)\n 1 -> /uno.ini\n 2 -> \n 3 -> /tre.ini");
    }
}

TEST_F(AvvioTest, MissingSettingsFileIsReported) {
    menu->fileImpostazioni.clear();
    qputenv("COMIVA_RADICE_UNITA", fx.Cartella().toUtf8());
    EXPECT_FALSE(Avvia("/M MENU1 /P PRG /F frmDatiFatXml /I /non/esiste.ini"));
    qunsetenv("COMIVA_RADICE_UNITA");
    ASSERT_FALSE(dialoghi->mostrati.isEmpty());
    EXPECT_EQ(dialoghi->mostrati[0].testo, "File ini non trovato\nSistemare e rieseguire");
}

TEST_F(AvvioTest, SwitchIFindsTheSettingsFileWhenTheMenuGivesNone) {
    menu->fileImpostazioni.clear();
    ASSERT_TRUE(Avvia("/M MENU1 /P PRG /F frmDatiFatXml /I " + ini));
    EXPECT_EQ(c->gsFileIni, ini);
    EXPECT_EQ(c->gsParamAgg, "");
}

TEST_F(AvvioTest, CompanyParameters) {
    ASSERT_TRUE(Avvia());
    fx.Inserisci(c->gsIdDbase, "Monete", {{"Moneta", "L."}, {"NumDec", 0}});
    fx.Inserisci(c->gsIdDbase, "Monete", {{"Moneta", "Euro"}, {"NumDec", 2}});
    struct Caso { QString moneta; int dec; };
    for (const Caso& k : {Caso{"l.", 0}, Caso{"Euro", 2}, Caso{"USD", 2}}) {
        menu->ImpostaValore("Ditta.Moneta", k.moneta);
        CaricaParAzienda();
        EXPECT_EQ(c->giDecImp, k.dec) << k.moneta.toStdString();
    }
    struct CasoMax { QString lista; QString atteso; };
    for (const CasoMax& k : {CasoMax{"Tutti", "2"}, CasoMax{"XYZ,ABC", "2"}, CasoMax{"AB,ABCD", ""}, CasoMax{"", ""}}) {
        menu->ImpostaParPers("Tutti", "Massimizzato", k.lista);
        CaricaParAzienda();
        EXPECT_EQ(c->gsStatoFinestra, k.atteso) << k.lista.toStdString();
    }
    menu->ImpostaValore("ColBackGotFocus", "");
    CaricaParAzienda();
    EXPECT_EQ(c->glColGotFocus, 0xFFFF80);
    menu->ImpostaValore("ColBackGotFocus", "0");
    CaricaParAzienda();
    EXPECT_EQ(c->glColGotFocus, 0);
}

TEST_F(AvvioTest, AnotherCompanysDefaultsAreAllOrNothing) {
    ASSERT_TRUE(Avvia());
    fx.Inserisci(c->gsIdDbase, "Ditta", {{"Moneta", "L."}, {"CodLira", "L."}, {"CodEuro", "Euro"}});
    fx.Inserisci(c->gsIdDbase, "Monete", {{"Moneta", "L."}, {"NumDec", 0}});
    ASSERT_TRUE(LeggiDefaultDitta(c->gsIdDbase));
    EXPECT_EQ(c->giDecImp, 0);
    EXPECT_EQ(c->giDecImpEuro, 2);
    // A database without the company's tables: nothing changes, the caller hears of it.
    fx.Esegui(c->gsIdDbMenu, "SELECT 1");
    EXPECT_FALSE(LeggiDefaultDitta(c->gsIdDbMenu));
    EXPECT_EQ(c->gsMoneta, "L.");
    EXPECT_EQ(c->giDecImp, 0);
    EXPECT_TRUE(dialoghi->testi().last().startsWith("Errore in lettura dati default dittaErrore("));
}

TEST_F(AvvioTest, StoredTexts) {
    ASSERT_TRUE(Avvia());
    fx.Inserisci(c->gsIdDbMenu, "Appoggio", {{"Codice", "EMAIL1"}, {"Descr2", "Oggetto"}, {"Memo2", "Testo lungo"}});
    QString memo = "x", descr = "x";
    EXPECT_TRUE(LeggiScriviAppoggio("email1", 2, memo, descr));
    EXPECT_EQ(descr, "Oggetto");
    EXPECT_EQ(memo, "Testo lungo");
    EXPECT_FALSE(LeggiScriviAppoggio("EMAIL1", 6, memo, descr));
    EXPECT_EQ(memo, "");
    EXPECT_FALSE(LeggiScriviAppoggio("ALTRO", 1, memo, descr));
}

}  // namespace

namespace {

// A menu whose user chooses the same entry again while the program is still
// starting: the second "attiva" comes in when the program asks for the
// company database's name, before that database is open.
class MenuImpaziente : public MenuClientFinto {
public:
    QString keySec;
    Valore risposta;
    bool inviato = false;
    Valore LeggiValoreSess(const QString& nome) override {
        if (!inviato && nome.compare(QLatin1String("NomeDBAzie"), Qt::CaseInsensitive) == 0) {
            inviato = true;
            risposta = InviaComando(QStringLiteral("attiva"), {}, keySec);
        }
        return MenuClientFinto::LeggiValoreSess(nome);
    }
};

// A form whose load reads the company database, as every real one does; it
// counts its loads.
class FormCheLeggeLaDitta : public FormBase {
public:
    explicit FormCheLeggeLaDitta(int& caricamenti)
        : FormBase(QStringLiteral("frmLiqIvaTest")), caricamenti_(caricamenti) {}

protected:
    bool Form_Load() override {
        ++caricamenti_;
        if (!ctx().ggGestDb)
            throw ErroreRun(91, QStringLiteral("Gestore database non impostato"), "FormCheLeggeLaDitta");
        GestRecordset rs;
        rs.ApriRecordset(*ctx().ggGestDb, ctx().gsIdDbase, {}, QStringLiteral("SELECT COUNT(*) FROM Ditta"));
        return true;
    }

private:
    int& caricamenti_;
};

TEST_F(AvvioTest, ASecondMenuCommandDuringTheStartUpWaitsForTheDatabases) {
    const struct Caso {
        const char* nome;
        bool dbPresente;
    } casi[] = {
        {.nome = "start-up completes", .dbPresente = true},
        {.nome = "start-up fails", .dbPresente = false},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        SetUp();
        auto impaziente = std::make_shared<MenuImpaziente>();
        static_cast<MenuClientFinto&>(*impaziente) = *menu;
        impaziente->info.osParam = "/F frmLiqIvaTest";
        impaziente->keySec = "frmLiqIvaTest";
        if (!k.dbPresente) impaziente->ImpostaValore("NomeDBAzie", fx.Cartella() + "/manca.db");
        menu = impaziente;
        Ospite& ospite = *static_cast<Ospite*>(c->ggOspite.get());
        int caricamenti = 0;
        ospite.ImpostaFabbrica("frmLiqIvaTest", [&caricamenti] { return new FormCheLeggeLaDitta(caricamenti); });

        EXPECT_EQ(Avvia("/M MENU1 /P PRG frmLiqIvaTest /F frmLiqIvaTest"), k.dbPresente)
            << dialoghi->testi().join("\n").toStdString();
        ASSERT_TRUE(impaziente->inviato);
        EXPECT_EQ(impaziente->risposta.testo(), "") << "the menu has its answer at once";
        const QString visti = (dialoghi->testi() + impaziente->messaggiMenu).join("\n");
        // No form loaded on a database not open yet, and none said so.
        for (const char* segno :
             {"3420", "Nessun database aperto", "CaricaDichiarante", "Gestore database non impostato"})
            EXPECT_FALSE(visti.contains(segno)) << visti.toStdString();
        EXPECT_TRUE(impaziente->messaggiMenu.isEmpty()) << visti.toStdString();
        if (k.dbPresente) {
            EXPECT_TRUE(dialoghi->mostrati.isEmpty()) << visti.toStdString();
            FormBase* f = ospite.Form("frmLiqIvaTest");
            ASSERT_NE(f, nullptr);
            EXPECT_TRUE(f->isVisible());
            EXPECT_EQ(f->oiLoadOk, 1);
            EXPECT_EQ(caricamenti, 1) << "loaded once, brought forward the second time";
            EXPECT_TRUE(impaziente->chiamate.contains("AttivaProgramma|frmLiqIvaTest"))
                << impaziente->chiamate.join("\n").toStdString();
        } else {
            EXPECT_EQ(ospite.Form("frmLiqIvaTest"), nullptr);
            ASSERT_EQ(dialoghi->mostrati.size(), 1) << "only the start-up's own report: " << visti.toStdString();
            EXPECT_TRUE(dialoghi->mostrati[0].testo.startsWith("Errore(")) << visti.toStdString();
            EXPECT_EQ(caricamenti, 0);
            Chiudi();
            EXPECT_TRUE(finito);
        }
        ospite.ChiudiProgramma();
    }
}

// An empty company or shared file holds no database to recover: the user
// reads so once, with what to do, and the start-up ends; nothing asks again.
TEST_F(AvvioTest, AnEmptyDatabaseFileIsToldOnceAndNotOfferedForRecovery) {
    for (const bool comune : {false, true}) {
        SCOPED_TRACE(comune ? "database comune" : "database dell'azienda");
        SetUp();
        const QString file = fx.Cartella() + (comune ? "/comune-vuoto.db" : "/azienda-vuota.db");
        ScriviFile(file, "");
        if (comune) ScriviFile(ini, "[Parametri Generali]\nOrdIniDBase=" + iniDb + "\n[Menu]\nNomeDB=" + file + "\n");
        else menu->ImpostaValore("NomeDBAzie", file);
        dialoghi->risposte << RispostaMsg::Ok << RispostaMsg::Ok << RispostaMsg::Ok;

        EXPECT_FALSE(Avvia());
        ASSERT_EQ(dialoghi->mostrati.size(), 1) << dialoghi->testi().join("\n").toStdString();
        EXPECT_EQ(dialoghi->mostrati[0].testo.toStdString(),
                  ("Il database " + file +
                   " è un file vuoto (0 byte): non contiene dati e non si può recuperare.\n"
                   "Ripristinarlo da una copia di sicurezza, o indicare il file giusto nella configurazione, "
                   "e avviare di nuovo il programma.")
                      .toStdString());
        EXPECT_EQ(dialoghi->mostrati[0].stile, StileMsg::Critico);
        EXPECT_EQ(QFileInfo(file).size(), 0);
        EXPECT_EQ(c->giCodiceUscita, 1);
    }
}

// The company opened at start-up is the user's own choice: a name from a
// values file others could write opens only a database each of them could
// read and write himself. The user's private company, named there by the
// office's group or by a colleague, is not opened; the office's company, one
// an access list lets the colleague write, and the user's own name are.
TEST_F(AvvioTest, ACompanyNamedByOthersIsOpenedOnlyWhereEachOfThemCouldWriteIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "a folder of the office's group needs root";
    QTemporaryDir base;
    ASSERT_EQ(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
    const auto cartella = [&](const char* nome, mode_t modo, gid_t gruppo) {
        const QString d = base.filePath(QString::fromLatin1(nome));
        EXPECT_TRUE(QDir().mkdir(d));
        EXPECT_EQ(::chown(QFile::encodeName(d).constData(), 0, gruppo), 0);
        EXPECT_EQ(::chmod(QFile::encodeName(d).constData(), modo), 0);
        const QString file = d + QStringLiteral("/azienda.db");
        EXPECT_TRUE(QFile::copy(fx.fileAzienda, file));
        EXPECT_EQ(::chown(QFile::encodeName(file).constData(), 0, gruppo), 0);
        EXPECT_EQ(::chmod(QFile::encodeName(file).constData(), modo & 0660), 0);
        return d;
    };
    const QString privata = cartella("privata", 0700, 0), ufficio = cartella("ufficio", 02770, 60010),
                  condivisa = cartella("condivisa", 0700, 0);
    for (const QString& p : {condivisa, condivisa + QStringLiteral("/azienda.db")})
        ASSERT_EQ(QProcess::execute(QStringLiteral("setfacl"), {QStringLiteral("-m"), QStringLiteral("u:60001:rwx"), p}), 0);
    const struct {
        const char* nome;
        QString cartella, scrittori;
        bool aperto;
    } casi[] = {
        {"nome dell'utente, azienda privata", privata, QString(), true},
        {"nome del gruppo, azienda dell'ufficio", ufficio, QStringLiteral("g60010"), true},
        {"nome di un collega, azienda che la lista d'accesso gli lascia scrivere", condivisa, QStringLiteral("u60001"), true},
        {"nome del gruppo, azienda privata", privata, QStringLiteral("g60010"), false},
        {"nome di un collega, azienda privata", privata, QStringLiteral("u60001 g60010"), false},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        SetUp();
        c->gsIdDbase.clear();
        const QString file = caso.cartella + QStringLiteral("/azienda.db");
        menu->ImpostaValore("NomeDBAzie", file);
        menu->ImpostaValore("ScrittoriValore§~NomeDBAzie", caso.scrittori);
        const QByteArray prima = Contenuto(file);
        if (caso.aperto) {
            EXPECT_TRUE(Avvia()) << dialoghi->testi().join("\n").toStdString();
            EXPECT_FALSE(c->gsIdDbase.isEmpty());
            continue;
        }
        EXPECT_FALSE(Avvia());
        ASSERT_EQ(dialoghi->mostrati.size(), 1) << dialoghi->testi().join("\n").toStdString();
        const QString testo = dialoghi->mostrati[0].testo;
        EXPECT_TRUE(testo.startsWith(QStringLiteral("Il valore NomeDBAzie del menu viene da un file che può essere "
                                                    "scritto anche %1: ")
                                         .arg(NomiScrittoriDa(ScrittoriDaTesto(caso.scrittori)))))
            << testo.toStdString();
        EXPECT_TRUE(testo.contains(QStringLiteral("non può entrare nella cartella \"%1\"").arg(privata)))
            << testo.toStdString();
        EXPECT_TRUE(testo.contains(QStringLiteral("Il database non è stato aperto"))) << testo.toStdString();
        EXPECT_TRUE(c->gsIdDbase.isEmpty());
        EXPECT_EQ(static_cast<Ospite*>(c->ggOspite.get())->Form("frmDatiFatXml"), nullptr);
        EXPECT_EQ(Contenuto(file), prima);
        EXPECT_EQ(c->giCodiceUscita, 1);
    }
}

}  // namespace

namespace {

// The company a start-up opened, by its user_version.
int VersioneAperta(Contesto& c) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(c.ggGestDb->DatabaseDaId(c.gsIdDbase)->Handle(), "PRAGMA user_version", -1, &st, nullptr);
    const int v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    return v;
}

// NomeDBAzie from a values file the office's group could write, naming C's
// folder in an office folder where C may exchange it for this user's own
// link to his private folder: C's company is version 2, the private one 1.
class AvvioScambiato : public AvvioTest {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "another user's folders and process need the administrator";
        AvvioTest::SetUp();
        cartelle = std::make_unique<CartelleScambiate>(base.path());
        ufficio = cartelle->esca + "/azienda.db";
        privata = cartelle->privata + "/azienda.db";
        for (const auto& [file, versione] : {std::pair{ufficio, 2}, std::pair{privata, 1}}) {
            ASSERT_TRUE(QFile::copy(fx.fileAzienda, file));
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
            sqlite3_exec(db, ("PRAGMA user_version=" + QByteArray::number(versione)).constData(), nullptr, nullptr,
                         nullptr);
            sqlite3_close(db);
        }
        ASSERT_EQ(::chown(QFile::encodeName(ufficio).constData(), AltroUtente::kC, AltroUtente::kUfficio), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(ufficio).constData(), 0664), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(privata).constData(), 0600), 0);
        prima = Contenuto(privata);
        Nomina(ufficio);
    }
    void TearDown() override {
        ImpostaPassoProva({});
        if (cartelle) cartelle->Rimetti();
        AvvioTest::TearDown();
    }
    void Nomina(const QString& file) {
        menu->ImpostaValore("NomeDBAzie", file);
        menu->ImpostaValore("ScrittoriValore§~NomeDBAzie", "g60010");
    }
    // A new start: its own context and menu, the same values.
    void DiNuovo(const QString& file) {
        AvvioTest::SetUp();
        Nomina(file);
    }

    QTemporaryDir base;
    std::unique_ptr<CartelleScambiate> cartelle;
    QString ufficio, privata;
    QByteArray prima;
};

// The exchange made exactly between the judgement of the value and the
// opening: the start-up opens C's company, never the private one; the
// user's link named outright is refused, as it always was.
TEST_F(AvvioScambiato, TheCompanyOpenedIsTheOneInTheFolderJudged) {
    DiNuovo(cartelle->verso + "/azienda.db");
    EXPECT_FALSE(Avvia());
    ASSERT_EQ(dialoghi->mostrati.size(), 1) << dialoghi->testi().join("\n").toStdString();
    EXPECT_TRUE(dialoghi->mostrati[0].testo.startsWith("Il valore NomeDBAzie del menu viene da un file"))
        << dialoghi->mostrati[0].testo.toStdString();

    DiNuovo(ufficio);
    bool scambiato = false;
    ImpostaPassoProva([&](const char* passo, const QString&) {
        if (std::string_view(passo) == "posto-giudicato" && !scambiato) scambiato = cartelle->Scambia();
    });
    ASSERT_TRUE(Avvia()) << dialoghi->testi().join("\n").toStdString();
    ImpostaPassoProva({});
    EXPECT_TRUE(scambiato);
    EXPECT_EQ(VersioneAperta(*c), 2) << "the private company was opened";
    EXPECT_EQ(Contenuto(privata), prima);
}

// Scripted answers that let a test act while a question is on screen.
struct DialoghiConGancio : DialoghiScriptati {
    std::function<void(const QString& testo)> allaDomanda;
    int msgBox(const QString& testo, int stile, const QString& titolo) override {
        if (allaDomanda) allaDomanda(testo);
        return DialoghiScriptati::msgBox(testo, stile, titolo);
    }
};

// Both companies damaged alike; C exchanges the folders while the question
// about the recovery is on screen: the recovery works on the office's
// company, the one the opening walked to, never on the private one the name
// now leads to.
TEST_F(AvvioScambiato, TheRecoveryOfferedAtStartWorksOnTheCompanyOpened) {
    for (const QString& file : {ufficio, privata}) DanniDb::AlteraDefinizione(file, "MovPnIva");
    prima = Contenuto(privata);
    const QByteArray primaUfficio = Contenuto(ufficio);
    auto conGancio = std::make_shared<DialoghiConGancio>();
    bool scambiato = false;
    conGancio->allaDomanda = [&](const QString& testo) {
        if (testo.contains("Vuoi tentare di recuperarlo") && !scambiato) scambiato = cartelle->Scambia();
    };
    conGancio->risposte << RispostaMsg::Ok;
    dialoghi = conGancio;
    c->ggDialoghi = conGancio;

    const bool avviato = Avvia();
    ASSERT_TRUE(scambiato) << dialoghi->testi().join("\n").toStdString();
    EXPECT_EQ(Contenuto(privata), prima) << "the private company was recovered";
    EXPECT_TRUE(avviato) << dialoghi->testi().join("\n").toStdString();
    // The office's company, now reached by the other name, was the one recovered.
    EXPECT_NE(Contenuto(cartelle->verso + "/azienda.db"), primaUfficio);
    if (avviato) EXPECT_EQ(VersioneAperta(*c), 2);
}

// A real race: C's process exchanges the folders while the program starts
// again and again; each start opens C's company or refuses the value.
TEST_F(AvvioScambiato, AnExchangeLoopNeverOpensThePrivateCompany) {
    constexpr int kAvvii = 250;
    const pid_t figlio = cartelle->InCiclo(20'000'000);
    ASSERT_GT(figlio, 0);
    int dellUfficio = 0, rifiutati = 0, privati = 0;
    for (int i = 0; i < kAvvii; ++i) {
        DiNuovo(ufficio);
        if (!Avvia()) {
            ++rifiutati;
            continue;
        }
        (VersioneAperta(*c) == 2 ? dellUfficio : privati) += 1;
    }
    ASSERT_TRUE(CartelleScambiate::Ferma(figlio)) << "C's exchanges failed";
    std::printf("[ avvii ] %d of %d opened the office's company, %d refused, %d the private one\n", dellUfficio, kAvvii,
                rifiutati, privati);
    EXPECT_EQ(privati, 0);
    EXPECT_EQ(Contenuto(privata), prima);
}

}  // namespace
