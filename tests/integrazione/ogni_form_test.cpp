// Every form the menu opens, on the demo's companies as files and with the
// same data on the tests' PostgreSQL cluster: the program started as the menu
// starts it, each form opened by its menu name and driven through its main
// path with keys and clicks (search, list, decoding by code and by
// description, save, the runs, a cancellation, the list print and the
// report to a file). Only the program's own Italian texts may reach the user.
#include "common/form/CodiciTasti.h"
#include "common/schermi/CasellaSpunta.h"
#include "common/schermi/SchermoLinee.h"
#include "common/schermi/SchermoLista.h"
#include "components/db/GestoreDb.h"
#include "components/db/Interroga.h"
#include "components/ini/FileIni.h"
#include "components/lookup/DecodLista.h"
#include "components/lookup/FrmListaAiuto.h"
#include "components/lookup/QorAiutiSql.h"
#include "components/menu/MenuClientFinto.h"
#include "components/platform/DialoghiScriptati.h"
#include "components/stampa/OpzSta.h"
#include "common/form/CercaAzienda.h"
#include "contesto/Contesto.h"
#include "invoicedata/estrazione/FrmDatiFatPre.h"
#include "invoicedata/gestione/FrmDatiFatGest.h"
#include "invoicedata/run/FrmDatiFatXml.h"
#include "print/lista/FrmComlinStampa.h"
#include "settlement/estrazione/FrmLiqIvaPre.h"
#include "settlement/gestione/FrmLiqIvaDett.h"
#include "settlement/gestione/FrmLiqIvaTest.h"
#include "settlement/run/FrmLiqIvaXml.h"
#include "settlement/run/NomiFileLiqIva.h"
#include "startup/Avvio.h"
#include "startup/Composizione.h"
#include "startup/Ospite.h"
#include "AvvioDemo.h"
#include "support/AppTest.h"
#include "support/DatabasePg.h"
#include "support/Fixture.h"
#include "server/CopiaSuServer.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Fixture for every form test, run once with the demo's companies as files and once with them
// copied onto the tests' PostgreSQL clusters. SetUp builds the demo, points the invoice-data
// output at a folder of its own and, for the server case, moves the databases and rewrites the
// settings to name them. Avvia must come before Apri, since Apri reaches the program through the
// context that Avvia fills. Apri opens a form by its menu name. The scripted dialogs collect every
// text shown, and Testi and SoloTestiItaliani read them. TearDown deletes the open forms and
// clears the context.
class OgniForm : public ::testing::TestWithParam<Motore> {
protected:
    // The server case is skipped before any work when no cluster is available. An empty answer
    // from GeneraDemo counts as success.
    void SetUp() override {
        if (GetParam() == Motore::Server) SALTA_SENZA_PG();
        AppTest();
        ASSERT_TRUE(dir.isValid());
        demo = dir.path() + QStringLiteral("/demo");
        ASSERT_EQ(GeneraDemo(demo), "");
        dbAzienda = demo + QStringLiteral("/ditta01.db");
        FileIni ini(demo + QStringLiteral("/qorwin.ini"));
        // The trailing slash stays in the setting. The folder is created because DatiFatture
        // counts the XML files written there.
        ASSERT_TRUE(ini.scrivi("Base", "DirDatiFat", demo + QStringLiteral("/datifat/")));
        QDir().mkpath(demo + QStringLiteral("/datifat"));
        // Runs last, so it can overwrite the NomeDB setting and dbAzienda that the file case left
        // in place.
        if (GetParam() == Motore::Server) PortaSulServer();
    }
    void TearDown() override {
        // Mostra is a shared hook, and StampaLista leaves a lambda in it that holds one test's
        // file path. Putting back the plain modal exec keeps that lambda out of later tests.
        FrmComlinStampa::Mostra() = [](FrmComlinStampa& d) { d.exec(); };
        // c stays null when Avvia never ran or failed, so the forms are only deleted when a host
        // exists.
        if (c && c->ggOspite) {
            auto* o = static_cast<Ospite*>(c->ggOspite.get());
            for (const QString& nome : Ospite::NomiForms())
                if (FormBase* f = o->Form(nome)) delete f;
        }
        ImpostaContesto(nullptr);
    }

    // The demo's three databases copied onto the cluster, and the settings
    // and the companies naming them by their services.
    void PortaSulServer() {
        GestoreDb g;
        // Both are written before any server database is opened, so that opening can use this user
        // and password.
        g.ScriviProprieta(QStringLiteral("DbSqlPubUID"), 12, Valore(QStringLiteral("comiva")));
        g.ScriviProprieta(QStringLiteral("DbSqlPubPWD"), 12, Valore(QStringLiteral("comiva")));
        QStringList servizi;
        // Order matters: index 0 is the shared database and 1 and 2 are the companies, which is
        // what the UPDATE and the settings below rely on. Both companies take the same schema.
        for (const auto& [file, schema] : {std::pair{"comune.db", "condiviso.sql"},
                                           std::pair{"ditta01.db", "azienda.sql"},
                                           std::pair{"ditta02.db", "azienda.sql"}}) {
            // Each cluster stays owned by the server vector for the fixture's whole life, so the
            // services stay reachable while the program runs.
            server.push_back(std::make_unique<DatabasePg>());
            QFile s(CartellaSorgenti() + QStringLiteral("/schema/") + QLatin1String(schema));
            ASSERT_TRUE(s.open(QIODevice::ReadOnly));
            const QString idFile = g.ApriDatabase(demo + QLatin1Char('/') + QLatin1String(file));
            const QString idServer = g.ApriDatabase(server.back()->Servizio());
            // The file copy is opened only to feed the copy and is closed right after, together
            // with the server connection.
            CopiaSuServer(g, idFile, idServer, QString::fromUtf8(s.readAll()));
            g.ChiudiDatabase(idFile);
            g.ChiudiDatabase(idServer);
            servizi << server.back()->Servizio();
        }
        // Runs on the shared database's cluster. Each company row's File column is pointed at that
        // company's service, so choosing a company opens the server copy and not the .db file.
        server[0]->Esegui(QStringLiteral("UPDATE aziende SET file = '%1' WHERE idazienda = '1';"
                                         "UPDATE aziende SET file = '%2' WHERE idazienda = '2'")
                              .arg(servizi[1], servizi[2]));
        FileIni ini(demo + QStringLiteral("/qorwin.ini"));
        ASSERT_TRUE(ini.scrivi("Menu", "NomeDB", servizi[0]));
        // DriveDB is emptied so the database name is used as it stands, matching what the
        // generator writes in its server mode.
        ASSERT_TRUE(ini.scrivi("Menu", "DriveDB", QString()));
        // Avvia passes this to the program as NomeDBAzie, so the program opens the first company's
        // service.
        dbAzienda = servizi[1];
    }

    // The program on the demo's first company, started on `form` as the menu
    // starts it.
    Ospite* Avvia(const QString& form) {
        // The callback edits the menu values the program reads. The file case only sets the
        // company database, and the server case also gives the login.
        const bool avviato = AvviaDemo(demo, form, c, dialoghi, [this](MenuClientFinto& menu) {
            menu.ImpostaValore(QStringLiteral("NomeDBAzie"), dbAzienda);
            if (GetParam() != Motore::Server) return;
            menu.ImpostaValore(QStringLiteral("SqlLogin"), QStringLiteral("comiva"));
            menu.ImpostaValore(QStringLiteral("SqlPwd"), QStringLiteral("comiva"));
        });
        if (!avviato) {
            // The dialog texts shown up to the failure say why the start-up stopped. Callers
            // assert on the null.
            ADD_FAILURE() << "avvio: " << Testi();
            return nullptr;
        }
        auto* ospite = static_cast<Ospite*>(c->ggOspite.get());
        // The lists answer as a user does: Enter on the row the typed text placed.
        const auto invio = [](FrmListaAiuto& f) {
            QTest::keyClick(f.txtRicerca, Qt::Key_Return);
            return f.result() == QDialog::Accepted;
        };
        // A help library other than the database one fails the test. A company decoder of another
        // type is just left as it is.
        if (auto* aiuti = dynamic_cast<QorAiutiSql*>(c->ggAiuti.get())) aiuti->mostraLista = invio;
        else ADD_FAILURE() << "la libreria di aiuto non è quella su database";
        if (auto* ditte = dynamic_cast<DecodListaSql*>(&DecodDitte())) ditte->mostraLista = invio;
        return ospite;
    }

    template <class F>
    F* Apri(const QString& nomeMenu, const QString& nomeForm) {
        auto* ospite = static_cast<Ospite*>(c->ggOspite.get());
        // Opens only when the form isn't open yet, so a second Apri hands back the same instance.
        // The menu name can differ in case from the form's name, as with FrmLiqIvaXML and
        // frmLiqIvaXml.
        if (!ospite->Form(nomeForm)) ospite->ApriFormRichiesta(nomeMenu, 0, nomeMenu, {}, {}, {});
        // The cast gives null when the form under that name has another type. The EXPECT records
        // it and callers then assert.
        auto* f = dynamic_cast<F*>(ospite->Form(nomeForm));
        EXPECT_NE(f, nullptr) << nomeMenu.toStdString() << ": " << Testi();
        return f;
    }

    // An empty string when the dialogs were never set up, so failure messages are safe to build
    // before Avvia.
    std::string Testi() const { return dialoghi ? dialoghi->testi().join("\n | ").toStdString() : std::string(); }

    // Nothing the user read came from the engine: no English text of the
    // server or of the library, no statement.
    void SoloTestiItaliani() {
        // Case-sensitive substring checks. Both a lowercase "select " with its space and an
        // uppercase "SELECT" are looked for.
        for (const QString& t : dialoghi->testi())
            for (const char* straniero : {"ERROR", "error:", "syntax", "does not exist", "collation", "relation",
                                          "column", "operator", "select ", "SELECT", "near \"", "no such"})
                EXPECT_FALSE(t.contains(QLatin1String(straniero))) << t.toStdString();
    }

    QString Valore1(const QString& sql) {
        const RisultatoSql r = LeggiTutto(*c->ggGestDb, c->gsIdDbase, sql, QStringLiteral("Prova"));
        // Only the first column of the first row is read. An empty result gives "?", so a
        // comparison fails with a readable value.
        return r.righe.isEmpty() ? QStringLiteral("?") : r.righe.first().value(0).testo();
    }

    // A key pressed and released on a widget, as the user types it.
    static void Tasto(QWidget* w, Qt::Key k) {
        // Focus first, as the user would have it, before the key press and release reach the
        // widget.
        w->setFocus();
        QTest::keyClick(w, k);
    }

    // The list print of a list screen, through its dialog, to a text file.
    void StampaLista(SchermoLista& lista, const QString& file) {
        // The dialog is not shown. Its options send a text print to the given file, then the print
        // button is clicked.
        FrmComlinStampa::Mostra() = [file](FrmComlinStampa& d) {
            d.Opzioni()->oiStaVid = OpzSta::File;
            d.Opzioni()->FileForm = OpzSta::Testo;
            d.Opzioni()->FileName = file;
            QTest::mouseClick(d.CmdStampa, Qt::LeftButton);
        };
        lista.ButtonComando(QStringLiteral("Stampa"));
        // A non-empty file shows that the print went through the dialog's route.
        EXPECT_GT(QFileInfo(file).size(), 0) << Testi();
    }

    QTemporaryDir dir;
    QString demo, dbAzienda;
    std::vector<std::unique_ptr<DatabasePg>> server;
    std::shared_ptr<Contesto> c;
    std::shared_ptr<DialoghiScriptati> dialoghi;
};

// The settlement: extraction, the header with its list, its print and a
// module saved, then the run form deciding companies by code and by
// description and writing the files of a range.
TEST_P(OgniForm, Liquidazione) {
    ASSERT_NE(Avvia(QStringLiteral("FrmLiqIvaPre")), nullptr);
    auto* pre = Apri<FrmLiqIvaPre>(QStringLiteral("FrmLiqIvaPre"), QStringLiteral("FrmLiqIvaPre"));
    ASSERT_NE(pre, nullptr);
    // The confirmation about replacing the earlier extraction is answered with 1.
    dialoghi->risposte = {1};  // the earlier extraction is replaced
    QTest::mouseClick(pre->comOk, Qt::LeftButton);
    // value on the last index reads the last text shown, or an empty string when none was shown.
    EXPECT_EQ(dialoghi->testi().value(dialoghi->testi().size() - 1), "Elaborazione terminata") << Testi();

    auto* t = Apri<frmLiqIvaTest>(QStringLiteral("frmLiqIvaTest"), QStringLiteral("frmLiqIvaTest"));
    ASSERT_NE(t, nullptr);
    t->txt[20]->setText(QStringLiteral("2018"));
    t->txt[10]->setText(QStringLiteral("1"));
    t->ButtonComando(QStringLiteral("Ricerca"));
    // The search key is year 2018, communication 1, the same key the query below checks.
    EXPECT_EQ(t->ModelloDett().rowCount(), 3) << Testi();
    t->ButtonComando(QStringLiteral("Lista"));
    ASSERT_NE(t->ListaForm(), nullptr) << Testi();
    EXPECT_EQ(t->ListaForm()->Lista().Modello().rowCount(), 1);
    StampaLista(*t->ListaForm(), demo + QStringLiteral("/lista-liqiva.txt"));
    t->ListaForm()->ButtonComando(QStringLiteral("Torna"));
    t->ButtonComando(QStringLiteral("Dettaglio"));
    auto* d = qobject_cast<frmLiqIvaDett*>(t->LineeAperte());
    ASSERT_NE(d, nullptr) << Testi();
    // Focus gained and lost around the edit, so the field's own handling of the typed "12,34"
    // runs. The query then finds the decimal 12.34.
    d->txt_GotFocus(170);
    d->txt[170]->setText(QStringLiteral("12,34"));
    d->txt_LostFocus(170);
    d->ButtonComando(QStringLiteral("Salva"));
    d->ButtonComando(QStringLiteral("Chiudi"));
    EXPECT_EQ(Valore1(QStringLiteral("SELECT COUNT(*) FROM LiqIvaDett WHERE Anno = 2018 AND NumCom = 1 AND "
                                     "InteressiDovuti = 12.34")),
              "1")
        << Testi();

    auto* x = Apri<frmLiqIvaXml>(QStringLiteral("FrmLiqIvaXML"), QStringLiteral("frmLiqIvaXml"));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->Lab[30]->text(), "Rossi Forniture S.r.l.") << Testi();
    // The lookup button is F2; F3 looks the description up.
    x->txt[40]->setText(QStringLiteral("2"));
    // The lookup button decodes the typed code 2 into its description.
    QTest::mouseClick(x->ComHlp[40], Qt::LeftButton);
    EXPECT_EQ(x->Lab[40]->text(), "Bianchi Mario - Ferramenta") << Testi();
    x->txt[40]->setText(QStringLiteral("Bianchi"));
    // txt_KeyUp takes the key code through an int variable, so F3 is copied into one.
    int f3 = Tasto::F3;
    x->txt_KeyUp(40, f3, 0);
    // Looking up the description "Bianchi" puts the code 2 back in the field.
    EXPECT_EQ(x->txt[40]->text(), "2") << Testi();
    EXPECT_EQ(x->Lab[40]->text(), "Bianchi Mario - Ferramenta") << Testi();
    x->optTipoElab[1]->setChecked(true);
    // Cleared so that only the run's own messages are counted: exactly one, checked against two
    // files.
    dialoghi->mostrati.clear();
    QTest::mouseClick(x->ComStampa, Qt::LeftButton);
    EXPECT_EQ(dialoghi->testi().size(), 1) << Testi();
    EXPECT_EQ(FineConFile(dialoghi->testi().value(0), 2), "");
    // Two XML files in the output folder match the pattern for year 2018, communication 1.
    EXPECT_EQ(QDir(CartellaUscitaLiqIva()).entryList({QStringLiteral("*_LI_20181.xml")}, QDir::Files).size(), 2);
    SoloTestiItaliani();
}

// The invoice data: extraction, the header found and decoded, its account
// chosen by code and by description and saved, the list and its print,
// then a trial run with its report to a file, the definitive run and the
// cancellation of the suppliers' send.
TEST_P(OgniForm, DatiFatture) {
    ASSERT_NE(Avvia(QStringLiteral("FrmDatiFatPre")), nullptr);
    auto* pre = Apri<FrmDatiFatPre>(QStringLiteral("FrmDatiFatPre"), QStringLiteral("FrmDatiFatPre"));
    ASSERT_NE(pre, nullptr);
    QTest::mouseClick(pre->comOk, Qt::LeftButton);
    // The extraction shows only its closing message.
    EXPECT_EQ(dialoghi->testi(), QStringList{"Elaborazione terminata"}) << Testi();

    auto* t = Apri<frmDatiFatGest>(QStringLiteral("frmDatiFatGest"), QStringLiteral("frmDatiFatGest"));
    ASSERT_NE(t, nullptr);
    t->txt[20]->setText(QStringLiteral("2018"));
    t->txt[10]->setText(QStringLiteral("1"));
    t->ButtonComando(QStringLiteral("Ricerca"));
    ASSERT_EQ(t->Pagina().LeggiStato(), ComPag::Mostrata) << Testi();
    EXPECT_FALSE(t->Lab[80]->text().isEmpty()) << Testi();
    EXPECT_FALSE(t->Lab[90]->text().isEmpty()) << Testi();
    EXPECT_GT(t->ModelloDett().rowCount(), 0);
    const QString conto = t->txt[80]->text(), descrizione = t->Lab[80]->text();
    // F2 on the code already shown keeps both the code and its description.
    Tasto(t->txt[80], Qt::Key_F2);
    EXPECT_EQ(t->txt[80]->text(), conto) << Testi();
    EXPECT_EQ(t->Lab[80]->text(), descrizione) << Testi();
    // The first six letters of the description, looked up with F3, find an entry whose label
    // begins with them.
    t->txt[80]->setText(descrizione.left(6));
    Tasto(t->txt[80], Qt::Key_F3);
    EXPECT_TRUE(t->Lab[80]->text().startsWith(descrizione.left(6), Qt::CaseInsensitive)) << Testi();
    t->txt[80]->setText(conto);
    // A lowercase "td04" decodes, and the saved row holds "TD04", as the query below expects.
    t->txt[90]->setText(QStringLiteral("td04"));
    Tasto(t->txt[90], Qt::Key_F2);
    EXPECT_EQ(t->Lab[90]->text(), "Nota di credito") << Testi();
    const QString reg = t->txt[40]->text(), tipo = t->txt[60]->text();
    // Clicking the check fills field 140, so its text is read only after the click.
    QTest::mouseClick(t->Check[140], Qt::LeftButton);
    const QString bolla = t->txt[140]->text();
    t->ButtonComando(QStringLiteral("Salva"));
    EXPECT_EQ(Valore1(QStringLiteral("SELECT BollaDoganale || TipoDocumento FROM DatiFatTest WHERE AnnoCom = 2018 AND "
                                     "NumCom = 1 AND NumReg = %1 AND Tipo = '%2'")
                          .arg(reg, tipo)),
              bolla + QStringLiteral("TD04"))
        << Testi();
    t->ButtonComando(QStringLiteral("Lista"));
    ASSERT_NE(t->ListaForm(), nullptr) << Testi();
    // The list has as many rows as the table has for year 2018, communication 1.
    EXPECT_EQ(QString::number(t->ListaForm()->Lista().Modello().rowCount()),
              Valore1(QStringLiteral("SELECT COUNT(*) FROM DatiFatTest WHERE AnnoCom = 2018 AND NumCom = 1")));
    StampaLista(*t->ListaForm(), demo + QStringLiteral("/lista-datifat.txt"));
    t->ListaForm()->ButtonComando(QStringLiteral("Torna"));

    // The report of the run goes to a file along the route of its options.
    const QString resoconto = demo + QStringLiteral("/resoconto.txt");
    FileIni ini(demo + QStringLiteral("/qorwin.ini"));
    // The run's report options are written into the form's section before Apri, so the form opens
    // with output routed to the resoconto file.
    ASSERT_TRUE(ini.scrivi("COMIVAfrmDatiFatXml", "StaVid", "2"));
    ASSERT_TRUE(ini.scrivi("COMIVAfrmDatiFatXml", "FileForm", "1"));
    ASSERT_TRUE(ini.scrivi("COMIVAfrmDatiFatXml", "FileName", resoconto));
    auto* x = Apri<frmDatiFatXml>(QStringLiteral("frmDatiFatXml"), QStringLiteral("frmDatiFatXml"));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->Lab[30]->text(), "Rossi Forniture S.r.l.") << Testi();
    // Each value goes through focus in and out, like the user's typing. Code 2 decodes, then the
    // field is set back to 1.
    x->txt_GotFocus(40);
    x->txt[40]->setText(QStringLiteral("2"));
    x->txt_LostFocus(40);
    EXPECT_EQ(x->Lab[40]->text(), "Bianchi Mario - Ferramenta") << Testi();
    x->txt_GotFocus(40);
    x->txt[40]->setText(QStringLiteral("1"));
    x->txt_LostFocus(40);
    x->txt[10]->setText(QStringLiteral("2018"));
    x->txt[20]->setText(QStringLiteral("1"));
    QTest::mouseClick(x->OptTipoSta[0], Qt::LeftButton);
    QTest::mouseClick(x->optTipoElab[0], Qt::LeftButton);
    dialoghi->mostrati.clear();
    // Three confirmations are answered with 1.
    dialoghi->risposte = {1, 1, 1};
    QTest::mouseClick(x->ComStampa, Qt::LeftButton);
    EXPECT_EQ(x->UltimoEsito(), EsitoElabDatiFat::Terminato) << Testi();
    EXPECT_GT(QFileInfo(resoconto).size(), 0) << Testi();
    // After the trial run no row has a NumInv other than 0.
    EXPECT_EQ(Valore1(QStringLiteral("SELECT COUNT(*) FROM DatiFatTest WHERE NumInv <> 0")), "0");

    // The second options start the definitive run. After it, no row of year 2018, communication 1
    // keeps NumInv 0.
    QTest::mouseClick(x->OptTipoSta[1], Qt::LeftButton);
    QTest::mouseClick(x->optTipoElab[1], Qt::LeftButton);
    dialoghi->mostrati.clear();
    QTest::mouseClick(x->ComStampa, Qt::LeftButton);
    ASSERT_EQ(x->UltimoEsito(), EsitoElabDatiFat::Terminato) << Testi();
    EXPECT_EQ(Valore1(QStringLiteral("SELECT COUNT(*) FROM DatiFatTest WHERE AnnoCom = 2018 AND NumCom = 1 AND "
                                     "NumInv = 0")),
              "0")
        << Testi();
    const int inviati = QDir(demo + QStringLiteral("/datifat")).entryList({"*.xml"}, QDir::Files).size();
    // At least two files are written. The cancellation below is measured against this count.
    EXPECT_GE(inviati, 2) << Testi();

    // The cancellation leaves no row of type R outside state C and writes exactly one more XML
    // file.
    QTest::mouseClick(x->optTipoCom[1], Qt::LeftButton);
    x->cheCosaEstr[0]->setChecked(false);
    x->txt[110]->setText(QStringLiteral("1"));
    x->txt[140]->setText(QStringLiteral("987654321"));
    dialoghi->mostrati.clear();
    dialoghi->risposte = {1};
    QTest::mouseClick(x->ComStampa, Qt::LeftButton);
    EXPECT_EQ(Valore1(QStringLiteral("SELECT COUNT(*) FROM DatiFatTest WHERE Tipo = 'R' AND Stato <> 'C'")), "0")
        << Testi();
    EXPECT_EQ(QDir(demo + QStringLiteral("/datifat")).entryList({"*.xml"}, QDir::Files).size(), inviati + 1)
        << Testi();
    SoloTestiItaliani();
}

// Each test runs once per engine, named File or Server. The Server runs are skipped in SetUp when
// there is no cluster.
INSTANTIATE_TEST_SUITE_P(Motori, OgniForm, ::testing::Values(Motore::File, Motore::Server),
                         [](const ::testing::TestParamInfo<Motore>& p) {
                             return p.param == Motore::Server ? "Server" : "File";
                         });

}  // namespace
