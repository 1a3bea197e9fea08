/*
 * Tests the lookup service QorAiutiSql, which turns a typed code into the description shown in a
 * label, opens the help list and builds prefix searches. The fixture fills a company database with
 * accounts and decodings and adds a company to the shared database, for each engine. It wires
 * QorAiutiSql to both databases and replaces its list window with a lambda. The lambda types
 * `digitato` into the search and presses Enter, or presses Esc when `digitato` is empty, and
 * counts each opening. Other tests check that a damaged shared database reaches the menu box with
 * the database's reason, the list window's keys, and the LIKE condition.
 */
#include "common/MsgErrori.h"
#include "common/form/Decodifica.h"
#include "components/core/ErroreRun.h"
#include "components/db/GestoreDb.h"
#include "components/lookup/DecodLista.h"
#include "components/lookup/FrmListaAiuto.h"
#include "components/menu/MenuClientFinto.h"
#include "components/lookup/QorAiutiSql.h"
#include "components/lookup/TabelleAiuto.h"
#include "components/platform/DialoghiScriptati.h"
#include "contesto/Contesto.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "components/db/Interroga.h"
#include "components/db/ServerPg.h"
#include "support/AppTest.h"
#include "support/DanniDb.h"
#include "support/Fixture.h"
#include "support/Motori.h"

namespace {

class QorAiutiDb : public ::testing::Test {
protected:
    // `db` is built for the engine passed in, which is the file engine unless another is given.
    explicit QorAiutiDb(Motore motore = Motore::File) : db(motore) {}
    // The comma expression calls AppTest() while members are being initialized. Members are built
    // in declaration order, so this runs before `db`, `box` and `lab`, which are declared after
    // it.
    bool app_ = (AppTest(), true);
    FixtureDb db;
    std::shared_ptr<Contesto> c;
    QorAiutiSql aiuti;
    QLineEdit box;
    QLabel lab;
    // What the user does in the list: keys typed in the search, then Enter; empty: Esc.
    QString digitato;
    // Number of times `mostraLista` has been called. Tests reset it to check whether the list
    // opened, and how often.
    int aperture = 0;

    void SetUp() override {
        AppTest();
        // The installed context is kept in `c` so that tests can put their own lookup service and
        // menu client into it.
        c = db.InstallaContesto();
        // The code columns typed as the program's schema types them.
        const QString tabelle = QStringLiteral(
            "DROP TABLE PianoConti; DROP TABLE Decodifiche;"
            "CREATE TABLE PianoConti (Gruppo VARCHAR(2) COLLATE NOCASE, Mastro VARCHAR(2) COLLATE NOCASE,"
            " Conto VARCHAR(6) COLLATE NOCASE, Descrizione TEXT, Email TEXT);"
            "CREATE TABLE Decodifiche (TipoTab VARCHAR(10) COLLATE NOCASE, Codice VARCHAR(10) COLLATE NOCASE,"
            " Descrizione TEXT);");
        // On the server engine the script goes through ServerPg::SchemaPerServer before it runs.
        // On the file engine it runs unchanged.
        db.Esegui(db.idAzienda, db.motore == Motore::Server ? ServerPg::SchemaPerServer(tabelle) : tabelle);
        db.Esegui(db.idAzienda,
                  QStringLiteral("INSERT INTO PianoConti VALUES ('01','02','000003','Cassa','');"
                                 "INSERT INTO PianoConti VALUES ('03','10','000001','Cliente Rossi','r@x.it');"
                                 "INSERT INTO PianoConti VALUES ('03','10','000002','Cliente Bianchi','b@x.it');"
                                 "INSERT INTO Decodifiche VALUES ('FETipDoc','TD01','Fattura');"
                                 "INSERT INTO Decodifiche VALUES ('FENatura','TD01','Altro tipo');"));
        // Company "01" lives in the shared database, not the company's, and is what
        // DecodificaValore looks up.
        db.Inserisci(
            db.idCondiviso, QStringLiteral("Aziende"),
            {{QStringLiteral("IdAzienda"), Valore("01")}, {QStringLiteral("Descrizione"), Valore("Rossi S.r.l.")}});
        // The company database backs the code tables, while `idDbMenu` points at the shared
        // database that holds Aziende.
        ContestoAiuti ca;
        ca.gestDb = db.gestDb.get();
        ca.idDbase = db.idAzienda;
        ca.idDbMenu = db.idCondiviso;
        aiuti.InizAiuti(ca);
        // Returning false on Esc, or the dialog's Accepted result after Enter, lets the service
        // tell a choice from a cancel.
        aiuti.mostraLista = [this](FrmListaAiuto& f) {
            ++aperture;
            if (digitato.isEmpty()) {
                QTest::keyClick(f.txtRicerca, Qt::Key_Escape);
                return false;
            }
            // The keys add to the search text the list opened with. For example, box "03" plus
            // typed "-10-000002" must select 03-10-000002.
            QTest::keyClicks(f.txtRicerca, digitato);
            QTest::keyClick(f.txtRicerca, Qt::Key_Return);
            return f.result() == QDialog::Accepted;
        };
    }
    // Clears the global context, so no later test sees this fixture's databases.
    void TearDown() override { ImpostaContesto(nullptr); }
    // Puts `codice` in the box, decodes it against `tabella` with the optional SQL filter, and
    // returns the outcome's number to compare with EsitoDecod.
    long Decod(const QString& tabella, const QString& codice, const QString& filtro = {}) {
        box.setText(codice);
        return static_cast<long>(
            aiuti.DecodificaCampo(tabella, &box, &lab, std::nullopt, 0, {}, 0, {}, filtro).numero());
    }
};

using QorAiutiMotori = SuMotori<QorAiutiDb>;
// Each TEST_P below runs once per engine from ValoriMotori, and its name carries the engine from
// NomeMotore.
INSTANTIATE_TEST_SUITE_P(Motori, QorAiutiMotori, ValoriMotori(), NomeMotore);

// Separators in the code are optional and the table name ignores case. A missing account shows
// TestoInesistente, blanks give Vuoto with an empty label, and an unknown table throws.
TEST_P(QorAiutiMotori, DecodesAccountsWithOrWithoutSeparators) {
    EXPECT_EQ(Decod(QStringLiteral("Conto"), QStringLiteral("01-02-000003")), EsitoDecod::Trovato);
    EXPECT_EQ(lab.text(), QStringLiteral("Cassa"));
    EXPECT_EQ(Decod(QStringLiteral("conto"), QStringLiteral("0102000003")), EsitoDecod::Trovato);
    EXPECT_EQ(Decod(QStringLiteral("Conto"), QStringLiteral("01-02-999")), EsitoDecod::Inesistente);
    EXPECT_EQ(lab.text(), TestoInesistente);
    EXPECT_EQ(Decod(QStringLiteral("Conto"), QStringLiteral("  ")), EsitoDecod::Vuoto);
    EXPECT_EQ(lab.text(), QString());
    EXPECT_THROW(Decod(QStringLiteral("Sconosciuta"), QStringLiteral("1")), ErroreRun);
}

// TD01 exists under both TipoTab values, so only the filter decides that the label reads "Altro
// tipo". The lowercase "td01" still finds it.
TEST_P(QorAiutiMotori, DecodingsKeepToTheCallersFilter) {
    EXPECT_EQ(Decod(QStringLiteral("Decodifiche"), QStringLiteral("td01"), QStringLiteral("TipoTab = 'FENatura'")),
              EsitoDecod::Trovato);
    EXPECT_EQ(lab.text(), QStringLiteral("Altro tipo"));
    EXPECT_EQ(Decod(QStringLiteral("Decodifiche"), QStringLiteral("TD02"), QStringLiteral("TipoTab = 'FETipDoc'")),
              EsitoDecod::Inesistente);
}

// "01" is found in the shared Aziende. "02" does not exist yet here, because only the prefix test
// inserts it.
TEST_P(QorAiutiMotori, ValueOfTheSharedDatabaseAndThePreparationAnswer) {
    box.setText(QStringLiteral("01"));
    aiuti.DecodificaValore(QStringLiteral("Aziende"), QStringLiteral("IdAzienda"), &box, &lab, -1, 0, 8,
                           QStringLiteral("Descrizione"), std::nullopt, std::nullopt, {});
    EXPECT_EQ(lab.text(), QStringLiteral("Rossi S.r.l."));
    box.setText(QStringLiteral("02"));
    aiuti.DecodificaValore(QStringLiteral("Aziende"), QStringLiteral("IdAzienda"), &box, &lab, -1, 0, 8,
                           QStringLiteral("Descrizione"), std::nullopt, std::nullopt, {});
    EXPECT_EQ(lab.text(), TestoInesistente);

    // A subscriber that answers false to the preparation call. The label then keeps "prima", which
    // shows the decoding was skipped.
    struct Rifiuta : RicevitoreAiuto {
        void ClsMainMenuFrm() override {}
        void ClsPrepDecod(const QString&, const QString&, const QString&, const Valore&, const Valore&, const Valore&,
                          Valore& r) override { r = Valore(false); }
        void LanciaKeyPrim(const QString&) override {}
        void LanciaKeySec(const QString&) override {}
    } rifiuta;
    aiuti.GestoreAiuto().Sottoscrivi(&rifiuta);
    box.setText(QStringLiteral("01"));
    lab.setText(QStringLiteral("prima"));
    aiuti.DecodificaValore(QStringLiteral("Aziende"), QStringLiteral("IdAzienda"), &box, &lab, -1, 0, 8,
                           QStringLiteral("Descrizione"), std::nullopt, std::nullopt, {});
    EXPECT_EQ(lab.text(), QStringLiteral("prima"));
    // Unsubscribes before `rifiuta`, a local, goes out of scope.
    aiuti.GestoreAiuto().Sottoscrivi(nullptr);
}

TEST_P(QorAiutiMotori, ListChoiceFillsBoxAndLabel) {
    box.setText(QStringLiteral("03"));
    digitato = QStringLiteral("-10-000002");
    int scelta = 0;
    aiuti.ApriListaAiuto(QStringLiteral("Conto"), &box, &lab, 113, nullptr, std::nullopt, scelta, 0, {}, {});
    // A nonzero `scelta` marks that a row was chosen.
    EXPECT_NE(scelta, 0);
    EXPECT_EQ(box.text(), QStringLiteral("03-10-000002"));
    EXPECT_EQ(lab.text(), QStringLiteral("Cliente Bianchi"));
}

// With RetZeroRec at 1, a prefix that matched nothing would return without opening the list, so
// `aperture == 1` proves each prefix found rows. The typed keys must complete the expected code.
// For example, "031" plus "0-000001" must end at 03-10-000001.
TEST_P(QorAiutiMotori, AccountTypedWithoutSeparatorsFindsItsRowsInTheList) {
    aiuti.FormListaAiuto().Imposta(QStringLiteral("RetZeroRec"), Valore(1));
    struct Caso {
        const char* testo;
        const char* digitato;
        const char* atteso;
    } casi[] = {{"0310", "-000002", "03-10-000002"}, {"031", "0-000001", "03-10-000001"},
                {"03-10", "-000002", "03-10-000002"}, {"0", "3-10-000001", "03-10-000001"}};
    for (const Caso& k : casi) {
        box.setText(QString::fromLatin1(k.testo));
        digitato = QString::fromLatin1(k.digitato);
        aperture = 0;
        int scelta = 0;
        aiuti.ApriListaAiuto(QStringLiteral("Conto"), &box, &lab, 113, nullptr, std::nullopt, scelta, 0, {}, {});
        EXPECT_EQ(aperture, 1) << k.testo;
        EXPECT_NE(scelta, 0) << k.testo;
        EXPECT_EQ(box.text(), QString::fromLatin1(k.atteso)) << k.testo;
    }
}

// A second service is installed in the context, because DecodCampo goes through `c->ggAiuti`. It
// shares this fixture's list lambda, so `aperture` still counts its openings.
TEST_P(QorAiutiMotori, AutomaticListOfAnAccountThatDoesNotExist) {
    // The whole chain: the decoding finds nothing, the list opens on what was
    // typed, the user picks a row and the field is decoded again.
    auto libreria = std::make_shared<QorAiutiSql>();
    libreria->InizAiuti(aiuti.Contesto());
    libreria->mostraLista = aiuti.mostraLista;
    c->ggAiuti = libreria;
    c->ggMenuClient = std::make_shared<MenuClientFinto>();
    c->gsDecodHelpAbil = QStringLiteral("C");
    box.setText(QStringLiteral("03-10"));
    digitato = QStringLiteral("-000002");
    EXPECT_EQ(DecodCampo(QStringLiteral("Conto"), &box, &lab).numero(), EsitoDecod::Trovato);
    EXPECT_EQ(aperture, 1);
    EXPECT_EQ(box.text(), QStringLiteral("03-10-000002"));
    EXPECT_EQ(lab.text(), QStringLiteral("Cliente Bianchi"));
}

// With RetZeroRec at 1, "99" returns Inesistente at once without opening the list. With 0, the
// list opens, the empty `digitato` presses Esc, nothing is chosen and the box keeps "99".
TEST_P(QorAiutiMotori, NothingFoundReturnsAtOnceOnlyWhenAsked) {
    box.setText(QStringLiteral("99"));
    int scelta = 0;
    aiuti.FormListaAiuto().Imposta(QStringLiteral("RetZeroRec"), Valore(1));
    const Valore r =
        aiuti.ApriListaAiuto(QStringLiteral("Conto"), &box, &lab, 113, nullptr, std::nullopt, scelta, 0, {}, {});
    EXPECT_EQ(r.numero(), EsitoDecod::Inesistente);
    EXPECT_EQ(lab.text(), TestoInesistente);
    EXPECT_EQ(aperture, 0);
    aiuti.FormListaAiuto().Imposta(QStringLiteral("RetZeroRec"), Valore(0));
    aiuti.ApriListaAiuto(QStringLiteral("Conto"), &box, &lab, 113, nullptr, std::nullopt, scelta, 0, {}, {});
    EXPECT_EQ(aperture, 1);  // the list opens empty for the user to search again
    EXPECT_EQ(scelta, 0);
    EXPECT_EQ(box.text(), QStringLiteral("99"));
}

// The company search's condition ignores case on both engines, whatever
// the column's type, and the user's wildcards match themselves.
TEST_P(QorAiutiMotori, BeginningOfATextWithoutRegardToCase) {
    // A description holding '%' checks that the user's wildcards are matched literally.
    db.Inserisci(db.idCondiviso, QStringLiteral("Aziende"),
                 {{QStringLiteral("IdAzienda"), Valore("02")}, {QStringLiteral("Descrizione"), Valore("50% Sconti")}});
    const auto righe = [&](const QString& colonna, const QString& testo) {
        const RisultatoSql r =
            LeggiTutto(*db.gestDb, db.idCondiviso,
                       QStringLiteral("SELECT IdAzienda FROM Aziende WHERE ") + CondizioneLikeInizio(colonna, testo) +
                           QStringLiteral(" ORDER BY IdAzienda"),
                       QStringLiteral("Prova"));
        QStringList v;
        for (const auto& riga : r.righe) v << riga.value(0).testo();
        return v.join(',');
    };
    // "rOSSI s" matches "Rossi S.r.l." despite case. "5_%" matches nothing, because '_' and '%'
    // count only as themselves. "0" as an IdAzienda prefix matches both companies.
    EXPECT_EQ(righe(QStringLiteral("Descrizione"), QStringLiteral("rOSSI s")), "01");
    EXPECT_EQ(righe(QStringLiteral("Descrizione"), QStringLiteral("50%")), "02");
    EXPECT_EQ(righe(QStringLiteral("Descrizione"), QStringLiteral("5_%")), "");
    EXPECT_EQ(righe(QStringLiteral("IdAzienda"), QStringLiteral("0")), "01,02");
}

// A page of the shared database's companies damaged, met while a form loads:
// the menu's box, which shows an error's source in place of its description,
// tells the user what happened, as every other path of the same damage does,
// not the lookup's name.
TEST(QorAiutiDanneggiato, TheMenuIsToldTheDatabasesReasonNotTheLookupsName) {
    AppTest();
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath("comune.db");
    // Builds the shared database file and adds company 7 through raw sqlite. It then damages the
    // Aziende table's root page, so any read of it fails.
    FixtureDb::CreaDatabase(file, "condiviso.sql");
    sqlite3* s = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &s), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(s, "INSERT INTO Aziende (IdAzienda, Azienda, Descrizione) VALUES ('7', '07', 'Rossi')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(s);
    DanniDb::DanneggiaRadice(file, "Aziende");

    auto dialoghi = std::make_shared<DialoghiScriptati>();
    auto c = std::make_shared<Contesto>();
    c->ggDialoghi = dialoghi;
    ImpostaContesto(c);
    GestoreDb gestore;
    const QString id = gestore.ApriDatabase(file);
    QorAiutiSql aiuti;
    // Only the shared database is given, since each case below reads Aziende from it.
    aiuti.InizAiuti(ContestoAiuti{.gestDb = &gestore, .idDbMenu = id});
    // The list is always cancelled, so the lookup can only end by reading or by failing.
    aiuti.mostraLista = [](FrmListaAiuto&) { return false; };
    DecodListaSql ditte;
    ditte.mostraLista = aiuti.mostraLista;
    QLineEdit box;
    QLabel lab;
    box.setText(QStringLiteral("7"));
    int scelta = 0;
    Valore codice;

    struct Caso {
        const char* nome;
        std::function<void()> lettura;
    };
    const Caso casi[] = {
        {"decodifica di un valore",
         [&] {
             aiuti.DecodificaValore("Aziende", "IdAzienda", &box, &lab, -1, 0, 8, "Descrizione", std::nullopt,
                                    std::nullopt, {});
         }},
        {"decodifica di un campo",
         [&] { aiuti.DecodificaCampo("Aziende", &box, &lab, std::nullopt, 0, {}, 0, {}, {}); }},
        {"lista di aiuto",
         [&] { aiuti.ApriListaAiuto("Aziende", &box, &lab, 113, nullptr, std::nullopt, scelta, 0, {}, {}); }},
        {"lista delle aziende",
         [&] {
             ditte.DecodificaCodice("Aziende", gestore, id, "SELECT Azienda, Descrizione, IdAzienda FROM Aziende",
                                    "IdAzienda", codice);
         }},
    };
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.nome);
        // Cleared per case, so the count of one box belongs to this case alone.
        dialoghi->mostrati.clear();
        try {
            caso.lettura();
            // Reached only if the read did not throw. The box assertion below then fails as well.
            ADD_FAILURE() << "la pagina danneggiata è stata letta senza errore";
        } catch (const ErroreRun& e) {
            EXPECT_EQ(e.numero(), NumErrore::FileNonDatabase);
            // The box text must be the prefix followed by the database's own error line, never the
            // lookup's name.
            MsgErroreMenu(e, QStringLiteral("Comunicazione dati fatture\n"), QString());
        }
        ASSERT_EQ(dialoghi->mostrati.size(), 1);
        EXPECT_EQ(dialoghi->mostrati[0].tipo, "msgMenu");
        EXPECT_EQ(dialoghi->mostrati[0].testo.toStdString(),
                  "Comunicazione dati fatture\nErrore(3343): Il file non è un database riconosciuto oppure è "
                  "danneggiato.");
    }
    ImpostaContesto(nullptr);
}

TEST(FrmListaAiuto, SearchNarrowsKeysMoveEnterChoosesEscCloses) {
    AppTest();
    FrmListaAiuto f;
    // The search "al" keeps Alfa, Alfabeto and alfiere regardless of case, and drops Beta. Rows
    // keep their load indices 0, 2 and 3.
    f.Carica(QStringLiteral("Aiuto"), {QStringLiteral("Codice"), QStringLiteral("Descrizione")},
             {{"01", "Alfa"}, {"02", "Beta"}, {"03", "Alfabeto"}, {"04", "alfiere"}}, 1, QStringLiteral("al"));
    EXPECT_EQ(f.RigheVisibili(), (QList<int>{0, 2, 3}));
    EXPECT_EQ(f.RigaCorrente(), 0);
    // Down moves through the shown rows only: 0, then 2, then 3.
    QTest::keyClick(f.txtRicerca, Qt::Key_Down);
    QTest::keyClick(f.txtRicerca, Qt::Key_Down);
    QTest::keyClick(f.txtRicerca, Qt::Key_Down);  // stays on the last row shown
    EXPECT_EQ(f.RigaCorrente(), 3);
    QTest::keyClick(f.txtRicerca, Qt::Key_Up);
    EXPECT_EQ(f.RigaCorrente(), 2);
    // The search becomes "alfi", which leaves only alfiere, row 3.
    QTest::keyClicks(f.txtRicerca, QStringLiteral("fi"));
    EXPECT_EQ(f.RigheVisibili(), QList<int>{3});
    QTest::keyClick(f.txtRicerca, Qt::Key_Return);
    EXPECT_EQ(f.RigaScelta(), 3);
    EXPECT_EQ(f.result(), QDialog::Accepted);

    // Reloading with search "9" shows no row, so Enter chooses nothing (-1) and only Esc closes
    // the dialog, as rejected.
    f.Carica(QStringLiteral("Aiuto"), {QStringLiteral("Codice")}, {{"01"}}, 0, QStringLiteral("9"));
    QTest::keyClick(f.txtRicerca, Qt::Key_Return);  // nothing shown: no choice
    EXPECT_EQ(f.RigaScelta(), -1);
    QTest::keyClick(f.txtRicerca, Qt::Key_Escape);
    EXPECT_EQ(f.result(), QDialog::Rejected);
}

TEST(CondizioneLike, UserWildcardsMatchThemselves) {
    // '%' and '_' are escaped with a backslash, the backslash is doubled, and the quote is doubled
    // for SQL. Then '%' is appended for the prefix, both sides are upper-cased, and the escape
    // character is declared.
    EXPECT_EQ(CondizioneLikeInizio(QStringLiteral("Codice"), QStringLiteral("a%b_c\\'")),
              QStringLiteral("upper(Codice) like upper('a\\%b\\_c\\\\''%') escape '\\'"));
}

}  // namespace
