// The run form offscreen: proposals of the communication, the lock found at
// load, the boxes' rules, "Cambia", the switch to a cancellation, and a
// definitive run then its cancellation through the form.
#include "AmbienteLock.h"

#include "../file/supporto_datifat.h"
#include "common/DialoghiQt.h"
#include "components/db/UsoDb.h"
#include "components/ini/FileIni.h"
#include "components/util/Percorsi.h"
#include "invoicedata/file/StDatiFat.h"
#include "invoicedata/run/FrmDatiFatXml.h"
#include "support/AnteprimaScriptata.h"
#include "support/DbInUso.h"
#include "support/DanniDb.h"
#include "support/GestoreDbContato.h"
#include "support/StileDescrizione.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <optional>

namespace {

using namespace datifat;

TEST(PropostaComDatiFat, FromTheWorkingDate) {
    struct Caso {
        QDate data;
        QString anno, numero;
    };
    const std::vector<Caso> casi = {
        {{2020, 1, 15}, "2019", "12"}, {{2021, 3, 31}, "2020", "4"}, {{2021, 4, 1}, "2021", "1"},
        {{2022, 9, 30}, "2022", "2"},  {{2022, 10, 1}, "2022", "3"}, {{2019, 5, 10}, "2019", "4"},
        {{2019, 12, 15}, "2019", "11"}, {{2019, 4, 30}, "2018", "2"}, {{2018, 10, 31}, "2018", "1"},
        {{2018, 11, 15}, "2018", "2"},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.data.toString(Qt::ISODate).toStdString());
        QString anno, numero;
        PropostaComDatiFat(k.data, anno, numero);
        EXPECT_EQ(anno, k.anno);
        EXPECT_EQ(numero, k.numero);
    }
}

class FrmDatiFatXmlTest : public AmbienteLock {
protected:
    explicit FrmDatiFatXmlTest(Motore motore = Motore::File) : AmbienteLock(motore) {}
    void SetUp() override {
        AmbienteLock::SetUp();
        if (IsSkipped()) return;
        c->gtDataLavoro = QDate(2018, 1, 15);
        cartella = fx.Cartella() + "/invio/";
        QDir().mkpath(cartella);
        ASSERT_TRUE(FileIni(c->gsFileIni).scrivi("Base", "DirDatiFat", cartella));
        fx.Esegui(fx.idAzienda, "INSERT INTO Stati (Stato, Descrizione, Iso, Cee) SELECT 'ITA','Italia','IT','S'"
                                " WHERE NOT EXISTS (SELECT 1 FROM Stati WHERE Stato = 'ITA')");
        fx.Inserisci(fx.idAzienda, "Ditta", {{"CodFisc", "01234567897"}, {"PartIva", "01234567897"},
                                            {"RagSoc", "PRIMA SRL"}, {"StatoGiurid", "G"}, {"Moneta", "Euro"}});
        fx.Inserisci(fx.idAzienda, "PianoConti", coppie(conto("000001")));
        for (const char* tipo : {"E", "R"}) {
            fx.Inserisci(fx.idAzienda, "DatiFatTest", coppie(testata(tipo, 1, "000001")));
            fx.Inserisci(fx.idAzienda, "DatiFatDett", coppie(riga(tipo, 1, 1)));
        }
    }
    void TearDown() override {
        if (form) delete form.data();
        AmbienteLock::TearDown();
    }
    frmDatiFatXml& Carica() {
        form = new frmDatiFatXml;
        form->osKeySec = "SEC";
        form->Carica();
        EXPECT_EQ(form->oiLoadOk, 1) << Messaggi().join(" | ").toStdString();
        return *form;
    }
    void Scrivi(int indice, const QString& testo) {
        form->txt_GotFocus(indice);
        form->txt[indice]->setText(testo);
        form->txt_LostFocus(indice);
    }
    // The form on screen, driven as a user would: clicks, typing, leaving a box.
    frmDatiFatXml& Mostra() {
        frmDatiFatXml& f = Carica();
        f.show();
        QApplication::setActiveWindow(&f);
        dialoghi->mostrati.clear();
        return f;
    }
    void Clicca(QAbstractButton* b) {
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
        QApplication::processEvents();
    }
    void Digita(int indice, const QString& testo) {
        QLineEdit* e = form->txt[indice];
        e->setFocus();
        QApplication::processEvents();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, testo);
        form->ComChiudi->setFocus();  // leaving the box runs its rules
        QApplication::processEvents();
    }
    QString DirIni() const { return FileIni(c->gsFileIni).leggi("Base", "DirDatiFat").value_or("<nessuna>"); }

    QString cartella;
    QPointer<frmDatiFatXml> form;
};
using FrmDatiFatXmlMotori = SuMotori<FrmDatiFatXmlTest>;

// What the reset of a send whose file is gone says after the file's place:
// the marks stay, the lock goes, and how "Rielabora" writes it again.
QString RielaboraInvio1Clienti() {
    return ": le registrazioni restano marcate come inviate ed è stato tolto il blocco dell'elaborazione.\r\nPer "
           "scrivere di nuovo il file: \"Rielabora\", anno 2017, comunicazione 2, \"Num. Invio:\" 1, solo \"Clienti "
           "(fatture di vendita)\".";
}

// The same after a cancellation of that communication whose file is gone:
// `scelta` is what it cancelled, as the run form asks for it.
QString RielaboraCancellazione(const QString& scelta) {
    return ": le registrazioni restano marcate come cancellate ed è stato tolto il blocco dell'elaborazione.\r\nPer "
           "scrivere di nuovo il file: \"Cancellazione\" e \"Rielabora\", anno 2017, comunicazione 2, " +
           scelta + ", con l'\"Identificativo:\" del file inviato.";
}

TEST_F(FrmDatiFatXmlTest, DefaultsAtLoad) {
    frmDatiFatXml& f = Carica();
    EXPECT_EQ(f.txt[10]->text(), "2017");
    EXPECT_EQ(f.txt[20]->text(), "2");
    EXPECT_EQ(f.txt[30]->text(), "001");
    EXPECT_EQ(f.txt[40]->text(), "001");
    EXPECT_EQ(f.txt[150]->text(), "999");
    EXPECT_EQ(f.DirInvio(), cartella);
    EXPECT_TRUE(f.OptTipoSta[0]->isChecked());
    EXPECT_TRUE(f.optTipoCom[0]->isChecked());
    EXPECT_TRUE(f.cheCosaEstr[0]->isChecked() && f.cheCosaEstr[1]->isChecked());
    EXPECT_TRUE(f.CheEstraiAnag->isChecked());
    EXPECT_FALSE(f.CheMolteAnag->isChecked());
    EXPECT_TRUE(f.txt[100]->isHidden());
    EXPECT_TRUE(f.txt[140]->isHidden());
}

// The menu's personal parameters tick their boxes whatever the case of "S".
TEST_F(FrmDatiFatXmlTest, PersonalParametersTickTheirBoxesWhateverTheCase) {
    const struct {
        const char* anag1000;
        const char* estraiAnag;
        bool molteAnag, estrai;
    } casi[] = {
        {"S", "S", true, true},
        {"s", "s", true, true},
        {" s", "s ", true, true},
        {"n", "n", false, false},
        {"N", "N", false, false},
    };
    for (const auto& k : casi) {
        SCOPED_TRACE(std::string(k.anag1000) + "/" + k.estraiAnag);
        menu->ImpostaParPers("DatiFat", "Anag1000", k.anag1000);
        menu->ImpostaParPers("DatiFat", "EstraiAnag", k.estraiAnag);
        frmDatiFatXml& f = Mostra();
        EXPECT_EQ(f.CheMolteAnag->isChecked(), k.molteAnag);
        EXPECT_EQ(f.CheEstraiAnag->isChecked(), k.estrai);
        delete form.data();
    }
}

// The descriptions of the two companies: blue, each in its single border.
TEST_F(FrmDatiFatXmlTest, CompanyDescriptionsBlueAndBordered) {
    frmDatiFatXml& f = Carica();
    for (int i : {30, 40}) {
        SCOPED_TRACE(i);
        VerificaStileDescrizione(f.Lab[i]);
        EXPECT_FALSE(f.Lab[i]->text().isEmpty());
    }
}

// A lock left behind is reported at load; giving up still opens the form.
TEST_F(FrmDatiFatXmlTest, LockLeftBehindReportedAtLoad) {
    RigaLock("001", "PC-B", "E", 2017, 2, 1);
    dialoghi->risposte = {3};
    Carica();
    // The print options' own notices (no printer here) may come first.
    EXPECT_EQ(Messaggi().filter("Estrazione XML in corso sul terminale PC-B per l'azienda 001").size(), 1)
        << Messaggi().join(" | ").toStdString();
    EXPECT_EQ(RigheLock(), "001 PC-B E 2017 2 1");
}

TEST_F(FrmDatiFatXmlTest, BoxRulesMarkTheBoxAndStopTheRun) {
    frmDatiFatXml& f = Carica();
    dialoghi->mostrati.clear();
    Scrivi(10, "2018");
    Scrivi(20, "13");
    EXPECT_EQ(Messaggi().join('|'), "Numero comunicazione non valido");
    EXPECT_EQ(BackColor(f.txt[20]), c->glColErrore);
    dialoghi->mostrati.clear();
    f.ComStampa_Click();
    EXPECT_EQ(Messaggi().join('|'), "Ci sono dei dati non validi");
    // Leaving the marked box unchanged clears the mark without a message.
    dialoghi->mostrati.clear();
    f.txt_GotFocus(20);
    f.txt_LostFocus(20);
    EXPECT_NE(BackColor(f.txt[20]), c->glColErrore);
    EXPECT_TRUE(Messaggi().isEmpty());
}

TEST_F(FrmDatiFatXmlTest, CambiaGivenUpChangesNothing) {
    frmDatiFatXml& f = Carica();
    dialoghi->risposteTesto = {std::nullopt};
    f.ComOpz_Click();
    EXPECT_EQ(f.DirInvio(), cartella);
    EXPECT_EQ(f.DirNuova(), "");
    dialoghi->risposteTesto = {QString(fx.Cartella() + "/altra/nome.xml")};
    f.ComOpz_Click();
    EXPECT_EQ(f.DirInvio(), fx.Cartella() + "/altra/");
    EXPECT_EQ(f.DirNuova(), fx.Cartella() + "/altra/");
}

// The real dialog of "Cambia" lists the send folder without opening its
// files: a database open there keeps this process's locks through it.
TEST_F(FrmDatiFatXmlTest, CambiaKeepsTheLocksOfADatabaseInTheFolder) {
    DbInUso db(cartella);
    frmDatiFatXml& f = Mostra();
    c->ggDialoghi = std::make_shared<DialoghiQt>();
    ASSERT_TRUE(DbInUso::ElencataDalDialogo([&] { Clicca(f.ComOpz); }));
    EXPECT_EQ(f.DirInvio(), cartella);
    EXPECT_EQ(db.AltroProcessoScrive(), "");
}

TEST_F(FrmDatiFatXmlTest, CancellationResetsCompaniesAndARangeSwitchesBack) {
    frmDatiFatXml& f = Carica();
    Scrivi(40, "009");
    EXPECT_EQ(f.txt[80]->text(), "");
    EXPECT_FALSE(f.FraDichiarante->isEnabled());
    f.optTipoCom[1]->setChecked(true);
    f.optTipoCom_Click();
    EXPECT_EQ(f.txt[30]->text(), "001");
    EXPECT_EQ(f.txt[40]->text(), "001");
    EXPECT_TRUE(f.FraDichiarante->isEnabled());
    EXPECT_FALSE(f.txt[140]->isHidden());
    EXPECT_TRUE(f.txt[100]->isHidden());
}

// From the form: a definitive run writes DTE and DTR files and marks the
// rows; the cancellation of the suppliers' send writes its ANN file.
TEST_F(FrmDatiFatXmlTest, DefinitiveRunThenCancellationOfItsSend) {
    frmDatiFatXml& f = Carica();
    dialoghi->mostrati.clear();
    f.OptTipoSta[1]->setChecked(true);
    f.OptTipoSta_Click();
    f.optTipoElab[1]->setChecked(true);
    f.optTipoElab_Click(1);
    f.ComStampa_Click();
    ASSERT_EQ(f.UltimoEsito(), EsitoElabDatiFat::Terminato) << Messaggi().join('|').toStdString();
    const QStringList scritti = QDir(cartella).entryList({"*.xml"}, QDir::Files, QDir::Name);
    ASSERT_EQ(scritti, (QStringList{"IT01234567897_DF_172E1.xml", "IT01234567897_DF_172R1.xml"}));
    for (const QString& s : scritti) {
        SCOPED_TRACE(s.toStdString());
        EXPECT_EQ(esito20(cartella + s), "");
        EXPECT_EQ(esito21(cartella + s), "");
    }
    EXPECT_EQ(Invio(fx.idAzienda, 1, "R").section('/', 0, 1), "1/1");
    EXPECT_EQ(RigheLock(), "");

    f.optTipoCom[1]->setChecked(true);
    f.optTipoCom_Click();
    f.cheCosaEstr[0]->setChecked(false);
    f.txt[110]->setText("1");
    f.txt[140]->setText("987654321");
    dialoghi->mostrati.clear();
    dialoghi->risposte = {1};
    f.ComStampa_Click();
    EXPECT_EQ(Messaggi().join('|'), "Confermi cancellazione del solo file fornitori");
    const QString ann = cartella + "IT01234567897_DF_172F1.xml";
    EXPECT_EQ(esito20(ann), "");
    EXPECT_EQ(esito21(ann), "");
    EXPECT_EQ(Leggi(fx.idAzienda, "Select Stato || NumCanc as V from DatiFatTest Where Tipo = 'R'"), "C1");
}

// A box marked red and then hidden by an option stops no run; shown again,
// its mark still does, and a box emptied while hidden is not red any more.
TEST_F(FrmDatiFatXmlTest, AHiddenRedBoxDoesNotBlockTheRun) {
    struct Caso {
        const char* nome;
        int box;
        std::function<void(frmDatiFatXml&)> mostra, nascondi;
        bool rossoDiNuovo;
    };
    const std::vector<Caso> casi = {
        {"send number of Rielabora, then Prova", 100, [&](auto& f) { Clicca(f.OptTipoSta[2]); },
         [&](auto& f) { Clicca(f.OptTipoSta[0]); }, true},
        {"send to cancel, then Normale", 110, [&](auto& f) { Clicca(f.optTipoCom[1]); },
         [&](auto& f) { Clicca(f.optTipoCom[0]); }, false},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        frmDatiFatXml& f = Mostra();
        Clicca(f.optTipoElab[1]);
        k.mostra(f);
        ASSERT_TRUE(f.txt[k.box]->isVisible());
        Digita(k.box, "15");
        EXPECT_EQ(Messaggi().join('|'), "Numero invio non valido");
        k.nascondi(f);
        ASSERT_FALSE(f.txt[k.box]->isVisible());
        dialoghi->mostrati.clear();
        Clicca(f.ComStampa);
        EXPECT_EQ(f.UltimoEsito(), EsitoElabDatiFat::Terminato) << Messaggi().join('|').toStdString();
        EXPECT_FALSE(Messaggi().contains("Ci sono dei dati non validi"));
        k.mostra(f);
        EXPECT_EQ(BackColor(f.txt[k.box]) == c->glColErrore, k.rossoDiNuovo);
        delete form.data();
    }
}

// Retyping the same company with blanks, or choosing "Cancellazione" for the
// company already chosen, keeps the declarant the user typed.
TEST_F(FrmDatiFatXmlTest, TheTypedDeclarantIsKept) {
    frmDatiFatXml& f = Mostra();
    Digita(80, "RSSGPP65B12F205H");
    Digita(90, "1");
    Digita(30, "  001 ");
    EXPECT_EQ(f.txt[30]->text(), "001");
    EXPECT_EQ(f.txt[80]->text(), "RSSGPP65B12F205H");
    EXPECT_EQ(f.txt[90]->text(), "1");
    Clicca(f.optTipoCom[1]);
    EXPECT_TRUE(f.txt[140]->isVisible());
    EXPECT_EQ(f.txt[80]->text(), "RSSGPP65B12F205H");
    EXPECT_EQ(f.txt[90]->text(), "1");
    EXPECT_TRUE(Messaggi().isEmpty()) << Messaggi().join('|').toStdString();
}

// The folder chosen with "Cambia" is stored by a run that reaches its end,
// never by a cancellation or a run that stopped; the end says so under the
// form's caption.
TEST_F(FrmDatiFatXmlTest, OnlyACompletedRunStoresTheFolder) {
    frmDatiFatXml& f = Mostra();
    const QString altra = fx.Cartella() + "/altra/";
    QDir().mkpath(altra);
    dialoghi->risposteTesto = {QString(altra + "nome.xml")};
    Clicca(f.ComOpz);
    ASSERT_EQ(f.DirNuova(), altra);

    // A cancellation, given up at its question.
    Clicca(f.OptTipoSta[1]);
    Clicca(f.optTipoCom[1]);
    Clicca(f.cheCosaEstr[0]);
    Digita(110, "1");
    Digita(140, "987654321");
    fx.Esegui(fx.idAzienda, "UPDATE DatiFatTest SET NumInv = 1, Progr = 1 WHERE Tipo = 'R'");
    dialoghi->mostrati.clear();
    dialoghi->risposte = {2};
    Clicca(f.ComStampa);
    EXPECT_EQ(Messaggi().join('|'), "Confermi cancellazione del solo file fornitori");
    EXPECT_EQ(DirIni(), cartella);

    // A definitive run stopped at the lock of another terminal.
    Clicca(f.optTipoCom[0]);
    Clicca(f.cheCosaEstr[0]);
    Clicca(f.optTipoElab[1]);
    RigaLock("001", "PC-B", "E", 2017, 2, 1);
    dialoghi->risposte = {3};
    Clicca(f.ComStampa);
    EXPECT_EQ(f.UltimoEsito(), EsitoElabDatiFat::Interrotto) << Messaggi().join('|').toStdString();
    EXPECT_EQ(DirIni(), cartella);

    // A trial run to its end.
    fx.Esegui(fx.idCondiviso, "DELETE FROM Appoggio");
    Clicca(f.OptTipoSta[0]);
    dialoghi->mostrati.clear();
    Clicca(f.ComStampa);
    ASSERT_EQ(f.UltimoEsito(), EsitoElabDatiFat::Terminato) << Messaggi().join('|').toStdString();
    EXPECT_EQ(DirIni(), altra);
    ASSERT_FALSE(dialoghi->mostrati.isEmpty());
    EXPECT_EQ(dialoghi->mostrati.last().testo,
              "Elaborazione terminata\r\nFile scritto: " + altra + "IT01234567897_DF_172E0_Prova.xml");
    EXPECT_EQ(dialoghi->mostrati.last().titolo, f.windowTitle());
}

// The folder chosen with "Cambia" is stored where the key already is, and
// a new key goes to the database settings file when there is one.
TEST_F(FrmDatiFatXmlTest, TheNewFolderGoesToTheDatabaseSettingsFile) {
    const QString fileDb = fx.Cartella() + "/database.ini";
    const struct {
        const char* nome;
        bool nelPrincipale, conFileDb;
        QString principale, database;  // DirDatiFat in each file after the run
    } casi[] = {
        {"a new key, with a database settings file", false, true, "<nessuna>", "altra"},
        {"a key of the main file", true, true, "altra", "<nessuna>"},
        {"a new key, without a database settings file", false, false, "altra", "<nessuna>"},
    };
    for (const auto& k : casi) {
        SCOPED_TRACE(k.nome);
        QFile::remove(fileDb);
        FileIni principale(c->gsFileIni);
        if (k.nelPrincipale) ASSERT_TRUE(principale.scrivi("Base", "DirDatiFat", cartella));
        else ASSERT_TRUE(principale.cancellaChiave("Base", "DirDatiFat"));
        c->gsFileIniDb = k.conFileDb ? fileDb : QString();
        if (k.conFileDb) ASSERT_TRUE(FileIni(fileDb).scrivi("Base", "DirDB", cartella));
        frmDatiFatXml& f = Mostra();
        const QString altra = fx.Cartella() + "/altra/";
        QDir().mkpath(altra);
        dialoghi->risposteTesto = {QString(altra + "nome.xml")};
        Clicca(f.ComOpz);
        Clicca(f.optTipoElab[1]);
        Clicca(f.ComStampa);
        ASSERT_EQ(f.UltimoEsito(), EsitoElabDatiFat::Terminato) << Messaggi().join('|').toStdString();
        const auto dir = [&](const QString& file) {
            const std::optional<QString> v = FileIni(file).leggi("Base", "DirDatiFat");
            return !v ? QString("<nessuna>") : *v == altra ? QString("altra") : *v;
        };
        EXPECT_EQ(dir(c->gsFileIni), k.principale);
        EXPECT_EQ(dir(fileDb), k.database);
        delete form.data();
    }
}

// The file of a split send is found whatever the case the user types it in.
TEST_P(FrmDatiFatXmlMotori, BaseFileOfASplitSendMatchesIgnoringCase) {
    fx.Esegui(fx.idAzienda, "UPDATE DatiFatTest SET NumInv = 1, Progr = 1, NomeFile = '72R1B' WHERE Tipo = 'R'");
    frmDatiFatXml& f = Mostra();
    Clicca(f.OptTipoSta[1]);
    Clicca(f.optTipoCom[1]);
    Clicca(f.cheCosaEstr[0]);
    Digita(110, "1");
    Digita(115, "72r1b");
    Digita(140, "987654321");
    dialoghi->mostrati.clear();
    dialoghi->risposte = {1};
    Clicca(f.ComStampa);
    EXPECT_EQ(Messaggi().join('|'), "Confermi cancellazione");
    EXPECT_EQ(QDir(cartella).entryList({"*.xml"}, QDir::Files), QStringList{"IT01234567897_DF_72F1B.xml"});
    EXPECT_EQ(Leggi(fx.idAzienda, "Select Stato || NumCanc as V from DatiFatTest Where Tipo = 'R'"), "C1");
}

// A cancellation stopped by an error of the database shows the error and
// then the statement it had composed last; nothing is marked.
TEST_F(FrmDatiFatXmlTest, ACancellationsErrorEndsWithItsLastStatement) {
    fx.Esegui(fx.idAzienda, "UPDATE DatiFatTest SET NumInv = 1, Progr = 1");
    fx.Esegui(fx.idAzienda,
              "CREATE TRIGGER guasto BEFORE UPDATE ON DatiFatDett BEGIN SELECT RAISE(ABORT, 'disco pieno'); END");
    const QString comunicazione = " Where AnnoCom = 2017 And NumCom = 2";
    const struct {
        const char* nome;
        QString invio, annoReg, numReg;
        QString sql;
    } casi[] = {
        {"a single registration", "", "2017", "1",
         "Update DatiFatDett set Stato = 'E', NumCanc = 10" + comunicazione +
             " And AnnoReg = 2017 And NumReg = 1 And NumCanc = 0 And Tipo = 'E' And Stato = 'N'"},
        {"a whole send", "1", "", "",
         "Update DatiFatDett set Stato = 'C', NumCanc = 1" + comunicazione +
             " And NumCanc = 0 And Tipo = 'R' And exists(Select AnnoCom from DatiFatTest Where DatiFatTest.AnnoCom = "
             "DatiFatDett.AnnoCom AND DatiFatTest.NumCom = DatiFatDett.NumCom AND DatiFatTest.AnnoReg = "
             "DatiFatDett.AnnoReg AND DatiFatTest.NumReg = DatiFatDett.NumReg AND DatiFatTest.Tipo = DatiFatDett.Tipo "
             "AND DatiFatTest.NumCanc = 1 AND DatiFatTest.Stato = 'C')"},
    };
    frmDatiFatXml& f = Mostra();
    Clicca(f.OptTipoSta[1]);
    Clicca(f.optTipoCom[1]);
    Clicca(f.cheCosaEstr[0]);
    Digita(140, "987654321");
    for (const auto& k : casi) {
        SCOPED_TRACE(k.nome);
        Digita(110, k.invio);
        Digita(120, k.annoReg);
        Digita(130, k.numReg);
        dialoghi->mostrati.clear();
        dialoghi->risposte = {1};
        Clicca(f.ComStampa);
        const QStringList errori = Messaggi().filter("Errore(");
        ASSERT_EQ(errori.size(), 1) << Messaggi().join(" | ").toStdString();
        EXPECT_TRUE(errori[0].startsWith("Errore(3317): ")) << errori[0].toStdString();
        EXPECT_TRUE(errori[0].endsWith(k.sql)) << errori[0].toStdString();
        EXPECT_EQ(Leggi(fx.idAzienda, "Select Max(Stato || NumCanc) as V from DatiFatTest"), "N0");
    }
}

// A definitive run whose process ended once its send was committed and
// named (a crash while its report waited) leaves its lock row behind.
// "Azzera elab. prec." then keeps the complete send and removes only the
// lock, whichever terminal left it, so the next run sends nothing again;
// a send whose final file is no longer in the folder keeps its marks too,
// and the user reads how to write the file again.
TEST_P(FrmDatiFatXmlMotori, ResettingTheLockOfACompleteSendKeepsTheSend) {
    frmDatiFatXml& f = Mostra();
    Clicca(f.OptTipoSta[1]);
    Clicca(f.optTipoElab[1]);
    Clicca(f.ComStampa);
    ASSERT_EQ(f.UltimoEsito(), EsitoElabDatiFat::Terminato) << Messaggi().join('|').toStdString();
    const QString inviato = cartella + "IT01234567897_DF_172E1.xml";
    const QByteArray contenuto = leggi(inviato);
    const QString marche = Invio(fx.idAzienda, 1, "E") + " " + Invio(fx.idAzienda, 1, "R");
    ASSERT_EQ(marche.section(' ', 0, 0).section('/', 0, 1), "1/1");
    // Edited after the send: a send made again would differ from the one sent.
    fx.Esegui(fx.idAzienda, "UPDATE PianoConti SET RagSoc = 'ALTRO NOME SRL'");
    const QString invio = "L'invio 1 dei dati fatture della comunicazione 2017/2 (clienti) dell'azienda 001";
    const QString rielabora = RielaboraInvio1Clienti();
    const struct {
        const char* nome;
        QString terminale;
        QList<int> risposte;
        bool fileSpostato;
        QString detto;
    } casi[] = {
        {"left by this terminal", "TERM01", {1}, false,
         invio + ", file " + inviato + ", è completo e resta valido: è stato tolto solo il blocco dell'elaborazione."},
        {"left by another terminal", "PC-B", {1, 1}, false,
         invio + ", file " + inviato + ", è completo e resta valido: è stato tolto solo il blocco dell'elaborazione."},
        {"its final file moved away", "TERM01", {1}, true,
         invio + " è marcato come inviato, ma il file " + inviato + " non è nella cartella" + rielabora},
    };
    for (const auto& k : casi) {
        SCOPED_TRACE(k.nome);
        RigaLock("001", k.terminale, "E", 2017, 2, 1);
        if (k.fileSpostato) ASSERT_TRUE(QFile::rename(inviato, inviato + ".altrove"));
        dialoghi->mostrati.clear();
        dialoghi->risposte = k.risposte;
        Clicca(f.ComStampa);
        EXPECT_TRUE(Messaggi().contains(k.detto)) << Messaggi().join(" | ").toStdString();
        EXPECT_NE(f.UltimoEsito(), EsitoElabDatiFat::Terminato) << Messaggi().join(" | ").toStdString();
        EXPECT_EQ(RigheLock(), "");
        EXPECT_EQ(Invio(fx.idAzienda, 1, "E") + " " + Invio(fx.idAzienda, 1, "R"), marche);
        if (k.fileSpostato) ASSERT_TRUE(QFile::rename(inviato + ".altrove", inviato));
        EXPECT_EQ(leggi(inviato), contenuto);
        EXPECT_EQ(QDir(cartella).entryList({"*.xml"}, QDir::Files, QDir::Name),
                  (QStringList{"IT01234567897_DF_172E1.xml", "IT01234567897_DF_172R1.xml"}));
        fx.Esegui(fx.idCondiviso, "DELETE FROM Appoggio");
    }
}

// Another terminal's definitive run was killed after its final names, and
// this terminal writes to another folder: "Azzera elab. prec." looks in the
// sender's folder, kept in the lock row as the sender wrote it, before this
// form's, and names the sender's terminal and folder. A row of an older
// version, without a folder, looks in this form's folder only, as before.
TEST_P(FrmDatiFatXmlMotori, ResetFromAnotherFolderLooksInTheSendersFolderFirst) {
    frmDatiFatXml& f = Mostra();
    Clicca(f.OptTipoSta[1]);
    Clicca(f.optTipoElab[1]);
    Clicca(f.ComStampa);
    ASSERT_EQ(f.UltimoEsito(), EsitoElabDatiFat::Terminato) << Messaggi().join('|').toStdString();
    const QString nome = "IT01234567897_DF_172E1.xml";
    const QString inviato = cartella + nome;
    const QByteArray contenuto = leggi(inviato);
    const QString marche = Invio(fx.idAzienda, 1, "E") + " " + Invio(fx.idAzienda, 1, "R");
    ASSERT_EQ(marche.section(' ', 0, 0).section('/', 0, 1), "1/1");

    const QString altra = fx.Cartella() + "/altra/";
    QDir().mkpath(altra);
    dialoghi->risposteTesto = {QString(altra + "nome.xml")};
    Clicca(f.ComOpz);
    ASSERT_EQ(f.DirInvio(), altra);
    // The sender's folder on a drive of its own, as its settings name it.
    struct Radice {
        QByteArray prima = qgetenv(VariabileRadiceUnita);
        ~Radice() {
            if (prima.isNull()) qunsetenv(VariabileRadiceUnita);
            else qputenv(VariabileRadiceUnita, prima);
        }
    } radice;
    qputenv(VariabileRadiceUnita, QString(fx.Cartella() + "/unita").toUtf8());
    const QString suUnita = fx.Cartella() + "/unita/s/Condivisa/";
    QDir().mkpath(suUnita);

    const QString invio = "L'invio 1 dei dati fatture della comunicazione 2017/2 (clienti) dell'azienda 001";
    const QString rielabora = RielaboraInvio1Clienti();
    const QString valido = ", è completo e resta valido: è stato tolto solo il blocco dell'elaborazione.";
    const struct {
        const char* nome;
        QString cartellaRiga;  // as the sender wrote it; "" for an older row
        QString dove;          // where the sent file is during the reset
        QString detto;
    } casi[] = {
        {"in the sender's folder", cartella, cartella,
         invio + " (terminale PC-B, cartella " + cartella + "), file " + inviato + valido},
        {"the sender's drive path", "S:\\Condivisa\\", suUnita,
         invio + " (terminale PC-B, cartella S:\\Condivisa\\), file " + suUnita + nome + valido},
        {"moved to this form's folder", cartella, altra,
         invio + " (terminale PC-B, cartella " + cartella + "), file " + altra + nome + valido},
        {"in neither folder", cartella, fx.Cartella() + "/",
         invio + " (terminale PC-B, cartella " + cartella + ") è marcato come inviato, ma il file " + nome +
             " non è né in quella cartella né in " + altra + rielabora},
        {"an older row looks in this form's folder only", "", cartella,
         invio + " è marcato come inviato, ma il file " + altra + nome + " non è nella cartella" + rielabora},
    };
    for (const auto& k : casi) {
        SCOPED_TRACE(k.nome);
        RigaLock("001", "PC-B", "E", 2017, 2, 1, k.cartellaRiga);
        const bool sposta = k.dove != cartella;
        if (sposta) ASSERT_TRUE(QFile::rename(inviato, k.dove + nome));
        dialoghi->mostrati.clear();
        dialoghi->risposte = {1, 1};
        Clicca(f.ComStampa);
        EXPECT_TRUE(Messaggi().contains(k.detto)) << Messaggi().join(" | ").toStdString();
        EXPECT_EQ(RigheLock(), "");
        EXPECT_EQ(Invio(fx.idAzienda, 1, "E") + " " + Invio(fx.idAzienda, 1, "R"), marche);
        if (sposta) ASSERT_TRUE(QFile::rename(k.dove + nome, inviato));
        EXPECT_EQ(leggi(inviato), contenuto);
        fx.Esegui(fx.idCondiviso, "DELETE FROM Appoggio");
    }
}

// A complete send, then a complete cancellation, each left with its lock row
// and its file moved away after it was transmitted: "Azzera elab. prec."
// removes the lock that blocked every run, keeps the marks, and says which
// file is missing and how "Rielabora" writes it again, which then works.
TEST_P(FrmDatiFatXmlMotori, AFileGoneAfterACompleteRunDoesNotBlockTheLock) {
    frmDatiFatXml& f = Mostra();
    Clicca(f.OptTipoSta[1]);
    Clicca(f.optTipoElab[1]);
    Clicca(f.ComStampa);
    ASSERT_EQ(f.UltimoEsito(), EsitoElabDatiFat::Terminato) << Messaggi().join('|').toStdString();
    const auto marche = [&] {
        QString m = Invio(fx.idAzienda, 1, "E") + " " + Invio(fx.idAzienda, 1, "R");
        for (const char* tipo : {"E", "R"})
            m += " " + Leggi(fx.idAzienda, QString("Select Stato || NumCanc as V from DatiFatTest Where Tipo = '%1'")
                                               .arg(tipo));
        return m;
    };
    const auto annulla = [&] {
        dialoghi->risposte = {1};
        Clicca(f.ComStampa);
    };
    const struct {
        const char* nome;
        std::function<void()> esegui, lascia;  // the complete run, then its lock row left behind
        QString file, marcate;
        QList<int> risposte;  // the lock's box, the box about the file, then the run's own
        QString detto;
    } casi[] = {
        {"a send", [&] { Clicca(f.cheCosaEstr[1]); }, [&] { RigaLock("001", "TERM01", "E", 2017, 2, 1, cartella); },
         cartella + "IT01234567897_DF_172E1.xml", "N0 N0", {1, 1},
         "L'invio 1 dei dati fatture della comunicazione 2017/2 (clienti) dell'azienda 001 è marcato come inviato, "
         "ma il file " + cartella + "IT01234567897_DF_172E1.xml non è nella cartella" + RielaboraInvio1Clienti()},
        {"a cancellation",
         [&] {
             Clicca(f.optTipoCom[1]);
             Clicca(f.cheCosaEstr[0]);
             Clicca(f.cheCosaEstr[1]);
             Digita(110, "1");
             Digita(140, "987654321");
             annulla();
         },
         [&] { RigaLock("001", "TERM01", "R", 2017, 2, 0, cartella, "C", "1/"); },
         cartella + "IT01234567897_DF_172F1.xml", "N0 C1", {1, 1, 1},
         "La cancellazione dell'invio 1 della comunicazione 2017/2 (fornitori) dell'azienda 001 è marcata come "
         "eseguita, ma il file " + cartella + "IT01234567897_DF_172F1.xml non è nella cartella" +
             RielaboraCancellazione("\"Invio da cancellare:\" 1, solo \"Fornitori (fatture di acquisto)\"")},
        {"a single registration's cancellation",
         [&] {
             Digita(110, "");
             Digita(120, "2017");
             Digita(130, "1");
             annulla();
         },
         [&] { RigaLock("001", "TERM01", "E", 2017, 2, 0, cartella, "E", "2017/1"); },
         cartella + "IT01234567897_DF_17210.xml", "E10 C1", {1, 1, 1},
         "La cancellazione della registrazione 2017/1 della comunicazione 2017/2 (clienti) dell'azienda 001 è "
         "marcata come eseguita, ma il file " + cartella + "IT01234567897_DF_17210.xml non è nella cartella" +
             RielaboraCancellazione("\"Singola registrazione\" 2017/1")},
    };
    for (const auto& k : casi) {
        SCOPED_TRACE(k.nome);
        k.esegui();
        const QString marcate = marche();
        ASSERT_EQ(marcate.section(' ', 2), k.marcate) << Messaggi().join(" | ").toStdString();
        const QByteArray contenuto = leggi(k.file);
        k.lascia();
        ASSERT_TRUE(QFile::remove(k.file));
        // "Rielabora", as the box will say, and blocked by the lock until now.
        Clicca(f.OptTipoSta[2]);
        Digita(100, "1");
        dialoghi->mostrati.clear();
        dialoghi->risposte = k.risposte;
        Clicca(f.ComStampa);
        EXPECT_TRUE(Messaggi().contains(k.detto)) << Messaggi().join(" | ").toStdString();
        EXPECT_EQ(RigheLock(), "");
        EXPECT_EQ(marche(), marcate);
        EXPECT_EQ(leggi(k.file), contenuto);
        Clicca(f.OptTipoSta[1]);
        fx.Esegui(fx.idCondiviso, "DELETE FROM Appoggio");
    }
}

// A cancellation's lock box says it is one, for the rows this version writes
// and for those of an older one (no send number, nothing more).
TEST_F(FrmDatiFatXmlTest, LockOfACancellationSaysSoAtLoad) {
    const struct {
        const char* nome;
        QString canc, oggetto, cartellaRiga;
    } casi[] = {
        {"whole send", "C", "1/", "C:\\Invio\\"},
        {"single registration", "E", "2017/1", "C:\\Invio\\"},
        {"older row", "", "", ""},
    };
    for (const auto& k : casi) {
        SCOPED_TRACE(k.nome);
        RigaLock("001", "PC-B", "R", 2017, 2, 0, k.cartellaRiga, k.canc, k.oggetto);
        dialoghi->mostrati.clear();
        dialoghi->risposte = {3};
        Carica();
        EXPECT_EQ(Messaggi().filter("in corso").join('|'),
                  "Annullamento in corso sul terminale PC-B per l'azienda 001\r\n Per l'anno 2017, comunicato 2, "
                  "Fatture emesse a fornitori");
        EXPECT_EQ(RigheLock(), "001 PC-B R 2017 2 0");
        delete form.data();
        fx.Esegui(fx.idCondiviso, "DELETE FROM Appoggio");
    }
}

// Dialogs that also keep the lock row as it stood when a question was asked.
class DialoghiColLock : public DialoghiScriptati {
public:
    std::function<void()> alDialogo;
    int msgCom(const RichiestaMsgCom& r) override {
        if (alDialogo) alDialogo();
        return DialoghiScriptati::msgCom(r);
    }
};

// A cancellation from another terminal was killed before its lock was given
// back. "Azzera elab. prec." tells whether it had completed (its file named
// and its rows marked: both kept) or not (nothing marked: nothing to keep),
// naming the terminal and folder that wrote it.
TEST_P(FrmDatiFatXmlMotori, ResetAfterACancellationTellsWhetherItHadCompleted) {
    auto conLock = std::make_shared<DialoghiColLock>();
    dialoghi = conLock;
    c->ggDialoghi = conLock;
    frmDatiFatXml& f = Mostra();
    Clicca(f.OptTipoSta[1]);
    Clicca(f.optTipoElab[1]);
    Clicca(f.ComStampa);
    ASSERT_EQ(f.UltimoEsito(), EsitoElabDatiFat::Terminato) << Messaggi().join('|').toStdString();
    Clicca(f.optTipoCom[1]);
    Clicca(f.cheCosaEstr[0]);
    Digita(140, "987654321");
    const QString annullamento = cartella + "IT01234567897_DF_172F1.xml";
    const QString singola = cartella + "IT01234567897_DF_17210.xml";
    const QString oltre = " (terminale PC-B, cartella " + cartella + ")";
    const struct {
        const char* nome;
        QString invio, annoReg, numReg;
        int conferma;  // the answer the cancellation had from its user
        QString detto, marche;
    } casi[] = {
        {"a whole send, stopped before its marks", "1", "", "", 2,
         "La cancellazione dell'invio 1 della comunicazione 2017/2 (fornitori) dell'azienda 001" + oltre +
             " non era stata completata: nessuna registrazione è stata marcata come cancellata e il suo file non "
             "va inviato. È stato tolto il blocco dell'elaborazione.",
         "N0"},
        {"a whole send, completed", "1", "", "", 1,
         "La cancellazione dell'invio 1 della comunicazione 2017/2 (fornitori) dell'azienda 001" + oltre + ", file " +
             annullamento +
             ", è completa e resta valida: le registrazioni restano marcate come cancellate ed è stato tolto solo "
             "il blocco dell'elaborazione.",
         "C1"},
        {"a single registration, completed", "", "2017", "1", 1,
         "La cancellazione della registrazione 2017/1 della comunicazione 2017/2 (clienti) dell'azienda 001" + oltre +
             ", file " + singola +
             ", è completa e resta valida: le registrazioni restano marcate come cancellate ed è stato tolto solo "
             "il blocco dell'elaborazione.",
         "E10"},
    };
    for (const auto& k : casi) {
        SCOPED_TRACE(k.nome);
        Digita(110, k.invio);
        Digita(120, k.annoReg);
        Digita(130, k.numReg);
        // The cancellation as it ran, and its lock row while it ran.
        QMap<QString, Valore> riga;
        conLock->alDialogo = [&] {
            if (!riga.isEmpty()) return;
            GestRecordset rs;
            const QString key = rs.ApriRecordset(*fx.gestDb, fx.idCondiviso, {},
                                                 "Select * from Appoggio Where Codice = 'XMLDatiFat'");
            if (!rs.RecVuoto(key))
                for (const char* n : {"Codice", "Descr1", "Descr2", "Descr3", "Descr4", "Descr5", "Memo1", "Long1",
                                      "Long2", "Long3"})
                    riga.insert(n, rs.LeggiCampo(key, QLatin1String(n)));
            rs.ChiudiRecordset(key);
        };
        dialoghi->mostrati.clear();
        dialoghi->risposte = {k.conferma};
        Clicca(f.ComStampa);
        conLock->alDialogo = nullptr;
        ASSERT_FALSE(riga.isEmpty()) << Messaggi().join(" | ").toStdString();
        ASSERT_EQ(RigheLock(), "");
        // Left behind by another terminal, killed before its release.
        riga["Descr2"] = Valore(QStringLiteral("PC-B"));
        std::vector<std::pair<QString, Valore>> colonne(riga.keyValueBegin(), riga.keyValueEnd());
        fx.Inserisci(fx.idCondiviso, "Appoggio", colonne);
        const QString tabella = k.annoReg.isEmpty() ? "Tipo = 'R'" : "Tipo = 'E'";
        const QString prima = Leggi(fx.idAzienda, "Select Stato || NumCanc as V from DatiFatTest Where " + tabella);
        EXPECT_EQ(prima, k.marche);

        // Another attempt finds the lock: reset, confirmed, then given up.
        dialoghi->mostrati.clear();
        dialoghi->risposte = {1, 1, 2};
        Clicca(f.ComStampa);
        EXPECT_TRUE(Messaggi().contains(k.detto)) << Messaggi().join(" | ").toStdString();
        EXPECT_EQ(RigheLock(), "");
        EXPECT_EQ(Leggi(fx.idAzienda, "Select Stato || NumCanc as V from DatiFatTest Where " + tabella), k.marche);
    }
}

// The lock is given back as soon as each send is committed and named: while
// the report of a definitive run waits on the preview, no lock is held.
TEST_P(FrmDatiFatXmlMotori, NoLockIsHeldWhileTheReportWaits) {
    frmDatiFatXml& f = Mostra();
    Clicca(f.OptTipoSta[1]);
    Clicca(f.optTipoElab[0]);
    QStringList lockAlleAttese;
    {
        AnteprimaScriptata utente([&](FrmVStampa&) { lockAlleAttese << RigheLock(); });
        Clicca(f.cmdStaVid);
    }
    EXPECT_EQ(f.UltimoEsito(), EsitoElabDatiFat::Terminato) << Messaggi().join(" | ").toStdString();
    ASSERT_FALSE(lockAlleAttese.isEmpty());
    EXPECT_EQ(lockAlleAttese, QStringList(lockAlleAttese.size(), QString()));
    EXPECT_EQ(Invio(fx.idAzienda, 1, "E").section('/', 0, 1), "1/1");
}

// A VAT line with a rate and its tax left empty is a missing field: listed,
// and its file is neither sent nor marked, instead of an <Imposta>0.00.
TEST_P(FrmDatiFatXmlMotori, ALineWithARateAndNoTaxIsNotSent) {
    fx.Esegui(fx.idAzienda, "UPDATE DatiFatDett SET Imposta = NULL WHERE Tipo = 'E'");
    frmDatiFatXml& f = Mostra();
    Clicca(f.OptTipoSta[1]);
    Clicca(f.optTipoElab[1]);
    Clicca(f.ComStampa);
    EXPECT_NE(f.UltimoEsito(), EsitoElabDatiFat::Terminato);
    const QString m = Messaggi().join(" | ");
    EXPECT_TRUE(m.contains("Campi obbligatori mancanti \r\nImposta Cliente: ")) << m.toStdString();
    EXPECT_TRUE(m.contains("non deve essere inviato")) << m.toStdString();
    EXPECT_EQ(QDir(cartella).entryList({"*.xml"}, QDir::Files, QDir::Name),
              QStringList{"IT01234567897_DF_172R1.xml"});
    EXPECT_EQ(Invio(fx.idAzienda, 1, "E"), "0/0/null");
    EXPECT_EQ(Invio(fx.idAzienda, 1, "R").section('/', 0, 1), "1/1");
}

// Typing another company shows its declarant and the run then works on it:
// each of the two opens that company's database once, never without the
// busy pointer, and neither checks the whole file (a damaged page that
// neither reads stops nothing).
TEST_P(FrmDatiFatXmlMotori, AnotherCompanyIsOpenedOnceByEachActionUnderTheBusyPointer) {
    const QString altra = AltraAzienda("002");
    const QString idAltra = fx.gestDb->ApriDatabase(altra);
    fx.Inserisci(idAltra, "Ditta", {{"CodFisc", "09876543217"}, {"PartIva", "09876543217"},
                                    {"RagSoc", "SECONDA SRL"}, {"StatoGiurid", "G"}, {"Moneta", "Euro"}});
    fx.Inserisci(idAltra, "IvaDichPeriodGen", {{"CodFiscFirmaDich", "rssmra80a01h501u"}, {"Carica", "1"}});
    fx.Inserisci(idAltra, "MovPnTes", {{"Anno", 2017}, {"NumReg", 1}, {"DataDoc", "2017-05-02"}});
    fx.gestDb->ChiudiDatabase(idAltra);
    if (fx.motore == Motore::File) DanniDb::DanneggiaRadice(altra, "MovPnTes_DataDoc");
    auto contato = GestoreDbContato::AlPostoDi(*fx.gestDb, fx.fileAzienda, fx.fileCondiviso, c->gsIdDbase,
                                               c->gsIdDbMenu);
    c->ggGestDb = contato;

    frmDatiFatXml& f = Mostra();
    Digita(30, "002");
    Digita(40, "002");
    EXPECT_EQ(f.txt[80]->text(), "RSSMRA80A01H501U");
    EXPECT_EQ(f.txt[90]->text(), "01");
    EXPECT_EQ(contato->Aperture(altra), 1);
    EXPECT_EQ(contato->SenzaCursore(), "");
    EXPECT_TRUE(Messaggi().isEmpty()) << Messaggi().join('|').toStdString();

    contato->aperture.clear();
    Clicca(f.optTipoElab[1]);
    Clicca(f.ComStampa);
    EXPECT_EQ(contato->Aperture(altra), 1);
    EXPECT_EQ(contato->SenzaCursore(), "");
    EXPECT_EQ(Messaggi().filter("Errore").join('|'), "");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The controls kept hidden are there, hidden, and stay so whatever is
// chosen; the file format stays "Formato txt", which the writer is told
// and which changes nothing of the file written.
TEST_F(FrmDatiFatXmlTest, HiddenControlsAreBuiltAndStayHidden) {
    frmDatiFatXml& f = Mostra();
    const auto nascosti = [&] {
        QStringList visibili;
        for (QWidget* w : {static_cast<QWidget*>(f.Frame1[1]), static_cast<QWidget*>(f.optTipoFile[0]),
                           static_cast<QWidget*>(f.optTipoFile[1]), static_cast<QWidget*>(f.ComHlp[30]),
                           static_cast<QWidget*>(f.ComHlp[40]), static_cast<QWidget*>(f.LabSelPiuAziende)})
            if (w->isVisible()) visibili << w->objectName();
        return visibili.join(' ');
    };
    ASSERT_TRUE(f.Frame1[1] && f.optTipoFile[0] && f.optTipoFile[1] && f.ComHlp.value(30) && f.ComHlp.value(40) &&
                f.LabSelPiuAziende);
    EXPECT_EQ(f.Frame1[1]->title(), "Tipo File:");
    EXPECT_EQ(f.optTipoFile[0]->text(), "Formato txt");
    EXPECT_EQ(f.optTipoFile[1]->text(), "Formato XML");
    EXPECT_EQ(f.ComHlp[30]->text(), "...");
    EXPECT_EQ(f.ComHlp[30]->parentWidget(), f.fraAziende);
    EXPECT_TRUE(f.optTipoFile[0]->isChecked());
    EXPECT_EQ(nascosti(), "");
    Clicca(f.optTipoCom[1]);
    Clicca(f.optTipoCom[0]);
    Clicca(f.OptTipoSta[2]);
    Clicca(f.optTipoElab[2]);
    Digita(40, "009");
    EXPECT_EQ(nascosti(), "");

    Digita(40, "001");
    Clicca(f.OptTipoSta[0]);
    Clicca(f.optTipoElab[1]);
    Clicca(f.ComStampa);
    ASSERT_EQ(f.UltimoEsito(), EsitoElabDatiFat::Terminato) << Messaggi().join('|').toStdString();
    ASSERT_NE(f.Scrittore(), nullptr);
    EXPECT_FALSE(f.Scrittore()->obFileXml);
    EXPECT_EQ(QDir(cartella).entryList({"*.xml"}, QDir::Files, QDir::Name),
              (QStringList{"IT01234567897_DF_172E0_Prova.xml", "IT01234567897_DF_172R0_Prova.xml"}));
}

// "Rielabora" shows the send number to write again whatever the kind of
// communication; another choice of operation hides it again.
TEST_F(FrmDatiFatXmlTest, RielaboraShowsTheSendNumberInACancellationToo) {
    frmDatiFatXml& f = Mostra();
    Clicca(f.optTipoCom[1]);
    ASSERT_FALSE(f.txt[100]->isVisible());
    Clicca(f.OptTipoSta[2]);
    EXPECT_TRUE(f.txt[100]->isVisible());
    EXPECT_TRUE(f.label1[100]->isVisible());
    EXPECT_EQ(f.label1[100]->text(), "Num. Invio:");
    Clicca(f.OptTipoSta[1]);
    EXPECT_FALSE(f.txt[100]->isVisible());
    EXPECT_FALSE(f.label1[100]->isVisible());
}

// Each message of the check before a run, and the control that then has the
// focus: the box to correct, or the run button where the click left it.
TEST_F(FrmDatiFatXmlTest, EachValidationMessagePutsTheFocusInItsBox) {
    using Passi = std::function<void(frmDatiFatXml&)>;
    const auto cancellazione = [&](frmDatiFatXml& f) {
        Clicca(f.OptTipoSta[1]);
        Clicca(f.optTipoCom[1]);
    };
    const struct {
        QString messaggio;
        Passi passi;
        std::function<QWidget*(frmDatiFatXml&)> focus;
    } casi[] = {
        {"Ci sono dei dati non validi", [&](auto&) { Digita(10, "2018"); Digita(20, "13"); },
         [](auto& f) { return f.txt[20]; }},
        {"Si prega di inserire entrambe le ditte da elaborare", [&](auto&) { Digita(40, ""); },
         [](auto& f) { return f.txt[30]; }},
        {"Si prega di inserire le ditte da elaborare in ordine crescente",
         [&](auto&) { Digita(30, "5"); Digita(40, "3"); }, [](auto& f) { return f.txt[30]; }},
        {"Si prega di inserire l'anno", [&](auto&) { Digita(10, ""); }, [](auto& f) { return f.txt[10]; }},
        {"Anno non valido", [&](auto&) { Digita(10, "2050"); }, [](auto& f) { return f.txt[10]; }},
        {"Si prega di inserire il numero comunicazione", [&](auto&) { Digita(20, ""); },
         [](auto& f) { return f.txt[10]; }},
        {"Codice fiscale dichiarante non valido", [&](auto&) { Digita(80, "RSSMRA80A01H"); Digita(90, "1"); },
         [](auto& f) { return f.txt[10]; }},
        {"Dichiarante: compilare sia il codice fiscale che la carica oppure nessuno dei due",
         [&](auto&) { Digita(80, ""); Digita(90, "1"); }, [](auto& f) { return f.txt[80]; }},
        {"Codice carica non valido", [&](auto&) { Digita(80, "01234567897"); Digita(90, "16"); },
         [](auto& f) { return f.txt[90]; }},
        {"Inserire il numero massimo di anagrafiche",
         [&](auto& f) { Clicca(f.CheMolteAnag); Digita(150, "0"); }, [](auto& f) { return f.txt[150]; }},
        {"Numero mssimo anagrafiche superiore a quello consentito: confermare ugualmente",
         [&](auto& f) { Clicca(f.CheMolteAnag); Digita(150, "1001"); dialoghi->risposte = {2}; },
         [](auto& f) { return f.txt[150]; }},
        {"Impossibile effettuare esecuzione in definitiva solo in stampa",
         [&](auto& f) { Clicca(f.OptTipoSta[1]); Clicca(f.optTipoElab[2]); }, [](auto& f) { return f.ComStampa; }},
        {"Impossibile effettuare cancellazione in prova", [&](auto& f) { Clicca(f.optTipoCom[1]); },
         [](auto& f) { return f.ComStampa; }},
        {"Inserire il numero invio da Rielaborare", [&](auto& f) { Clicca(f.OptTipoSta[2]); },
         [](auto& f) { return f.txt[100]; }},
        {"Tipo elaborazione non valido per comunicazioni di cancellazione",
         [&](auto& f) { Clicca(f.OptTipoSta[2]); Clicca(f.optTipoCom[1]); Clicca(f.optTipoElab[2]); },
         [](auto& f) { return f.ComStampa; }},
        {"Mettere l'identificativo ricevuto al momento dell'invio del file che si vuole cancellare",
         [&](auto& f) { cancellazione(f); Digita(110, "1"); }, [](auto& f) { return f.txt[140]; }},
        {"Identificativo non valido: indicare da 1 a 18 cifre",
         [&](auto& f) { cancellazione(f); Digita(110, "1"); Digita(140, "12A"); }, [](auto& f) { return f.txt[140]; }},
        {"Inserire sia l'anno che il numero da cancellare",
         [&](auto& f) { cancellazione(f); Digita(140, "123"); Digita(120, "2017"); },
         [](auto& f) { return f.txt[120]; }},
        {"Impossibile cancellare un intero file (indicando numero invio) ed una singola registrazione "
         "contemporaneamente",
         [&](auto& f) { cancellazione(f); Digita(140, "123"); Digita(110, "1"); Digita(120, "2017"); Digita(130, "1"); },
         [](auto& f) { return f.txt[110]; }},
        {"Indicare il numero invio file da cancellare o il riferimento alla singola registrazione",
         [&](auto& f) { cancellazione(f); Digita(140, "123"); }, [](auto& f) { return f.txt[110]; }},
        {"Selezionare cosa estrarre", [&](auto& f) { Clicca(f.cheCosaEstr[0]); Clicca(f.cheCosaEstr[1]); },
         [](auto& f) { return f.ComStampa; }},
    };
    for (const auto& k : casi) {
        SCOPED_TRACE(k.messaggio.toStdString());
        frmDatiFatXml& f = Mostra();
        k.passi(f);
        dialoghi->mostrati.clear();
        Clicca(f.ComStampa);
        EXPECT_EQ(Messaggi().join('|'), k.messaggio);
        EXPECT_EQ(QApplication::focusWidget(), k.focus(f))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nessuno")
            << " " << (QApplication::focusWidget() ? QApplication::focusWidget()->property("Index").toInt() : 0);
        dialoghi->risposte.clear();
        delete form.data();
    }
}

// A registration held both as a client's and a supplier's row is withdrawn
// one row at a time, and the question says which; a registration of one
// kind only gets the plain question.
TEST_P(FrmDatiFatXmlMotori, SingleCancellationSaysWhetherClientOrSupplier) {
    fx.Inserisci(fx.idAzienda, "DatiFatTest", coppie(testata("E", 2, "000001")));
    fx.Inserisci(fx.idAzienda, "DatiFatDett", coppie(riga("E", 2, 1)));
    fx.Esegui(fx.idAzienda, "UPDATE DatiFatTest SET NumInv = 1, Progr = NumReg");
    frmDatiFatXml& f = Mostra();
    Clicca(f.OptTipoSta[1]);
    Clicca(f.optTipoCom[1]);
    Digita(140, "987654321");
    // "state+number" of each row: registration 1 client and supplier, registration 2.
    const auto marche = [&] {
        QStringList m;
        for (const char* r : {"NumReg = 1 And Tipo = 'E'", "NumReg = 1 And Tipo = 'R'", "NumReg = 2"})
            m << Leggi(fx.idAzienda, QString("Select Stato || NumCanc as V from DatiFatTest Where ") + r);
        return m.join(' ');
    };
    const struct {
        int operazione;  // OptTipoSta: 1 "Definitiva", 2 "Rielabora"
        QString numReg, domanda, marche;
    } casi[] = {
        {1, "1", "Confermi cancellazione della singola registrazione (cliente)", "E10 N0 N0"},
        // Written again: the row already withdrawn, not the one still sent.
        {2, "1", "Confermi cancellazione della singola registrazione (cliente)", "E10 N0 N0"},
        {1, "1", "Confermi cancellazione della singola registrazione (fornitore)", "E10 E11 N0"},
        {1, "2", "Confermi cancellazione della singola registrazione", "E10 E11 E12"},
    };
    for (const auto& k : casi) {
        SCOPED_TRACE(k.domanda.toStdString());
        Clicca(f.OptTipoSta[k.operazione]);
        Digita(120, "2017");
        Digita(130, k.numReg);
        dialoghi->mostrati.clear();
        dialoghi->risposte = {1};
        Clicca(f.ComStampa);
        EXPECT_EQ(Messaggi().join('|'), k.domanda);
        EXPECT_EQ(marche(), k.marche);
    }
}

// A lock left behind by a company whose database no longer opens blocks
// every run: "Azzera elab. prec." says what cannot be checked and, once
// the user confirms, removes the lock, and the run goes on; without the
// confirmation the lock stays and the question comes back.
TEST_F(FrmDatiFatXmlTest, TheLockOfACompanyThatNoLongerOpensIsRemovedOnConfirmation) {
    const struct Caso {
        const char* nome;
        QList<int> risposte;  // lock question, another terminal's run, removal
        QString righeLock;
        QStringList file;
    } casi[] = {
        {"kept, then given up", {1, 1, 2, 3}, "009 PC-B R 2017 2 4", {}},
        {"removed", {1, 1, 1}, "",
         {"IT01234567897_DF_172E0_Prova.xml", "IT01234567897_DF_172R0_Prova.xml"}},
    };
    frmDatiFatXml& f = Mostra();
    Clicca(f.optTipoElab[1]);
    for (const auto& k : casi) {
        SCOPED_TRACE(k.nome);
        RigaLock("009", "PC-B", "R", 2017, 2, 4, cartella);
        dialoghi->mostrati.clear();
        dialoghi->risposte = k.risposte;
        Clicca(f.ComStampa);
        const QStringList domande = Messaggi().filter("Togliere comunque il blocco");
        ASSERT_EQ(domande.size(), 1) << Messaggi().join(" | ").toStdString();
        EXPECT_TRUE(domande.first().startsWith(
            "L'azienda con id 009 non è più disponibile: non è più nell'elenco delle aziende.\r\nNon si può verificare se "
            "l'invio 4 dei dati fatture della comunicazione 2017/2 (fornitori) sia stato completato e i suoi file "
            "scritti"))
            << domande.first().toStdString();
        EXPECT_EQ(RigheLock(), k.righeLock);
        EXPECT_EQ(QDir(cartella).entryList({"*.xml"}, QDir::Files, QDir::Name), k.file);
        fx.Esegui(fx.idCondiviso, "DELETE FROM Appoggio");
    }
}

// "Azzera elab. prec." offers to remove the lock only of a company that is
// gone: its database file missing. A company still listed whose database
// does not open now may still be running: the user reads why, the lock
// stays and "&Annulla" is the way out.
TEST_P(FrmDatiFatXmlMotori, TheLockIsOfferedForRemovalOnlyWhenTheCompanyIsGone) {
    const QString resta = ".\r\nL'azienda è ancora nell'elenco e la sua elaborazione potrebbe essere ancora in corso: il "
                          "blocco resta. Riprovare quando il database si apre, oppure rinunciare con \"Annulla\".";
    const QString nonTolto = "Non si può togliere il blocco dell'elaborazione dell'azienda con id 008 (Ditta 008): ";
    enum class Guasto { FileMancante, InRecupero, NotaRifiutata, AccessoNegato };
    const struct Caso {
        const char* nome;
        Motore motore;
        Guasto guasto;
        QList<int> risposte;  // lock question, another terminal's run, then what each case asks
        QString detto;        // how the question offered, or the message given instead, begins
        QString righeLock;
    } casi[] = {
        {"a missing file: offered and removed", Motore::File, Guasto::FileMancante, {1, 1, 1},
         "L'azienda con id 008 (Ditta 008) non è più disponibile: impossibile trovare il file di database \"" +
             fx.Cartella() + "/manca.db\".\r\nNon si può verificare se l'invio 4",
         ""},
        {"a database being recovered on another terminal: kept", Motore::File, Guasto::InRecupero, {1, 1, 1, 3},
         nonTolto + "impossibile aprire il database \"" + fx.Cartella() +
             "/az008.db\": è in corso il suo recupero su un altro terminale. Riprovare più tardi" + resta,
         "008 PC-B R 2017 2 4"},
        {"a swap record refused: kept", Motore::File, Guasto::NotaRifiutata, {1, 1, 1, 3},
         nonTolto + "impossibile aprire il database \"" + fx.Cartella() + "/az008.db\": ", "008 PC-B R 2017 2 4"},
        {"a login given up: kept", Motore::Server, Guasto::AccessoNegato, {1, 1, 2, 1, 3},
         nonTolto + "l'accesso SQL al suo database non è stato dato" + resta, "008 PC-B R 2017 2 4"},
    };
    // Company 008 in a database of its own, made by its first case.
    const auto azienda008 = [&] {
        const QString file = fx.Cartella() + "/az008.db";
        if (fx.motore == Motore::Server || !QFile::exists(file)) return AltraAzienda("008");
        Azienda("008", file);
        return file;
    };
    frmDatiFatXml& f = Mostra();
    Clicca(f.optTipoElab[1]);
    for (const Caso& k : casi) {
        if (k.motore != fx.motore) continue;
        SCOPED_TRACE(k.nome);
        fx.Esegui(fx.idCondiviso, "DELETE FROM Aziende WHERE IdAzienda = '008'");
        std::optional<UsoDb> recupero;
        QString pwd;
        if (k.guasto == Guasto::FileMancante) {
            Azienda("008", fx.Cartella() + "/manca.db");
        } else if (k.guasto == Guasto::InRecupero) {
            // What a recovery holds on another terminal, without waiting for it.
            UsoDb::Esito esito;
            recupero.emplace(UsoDb::Esclusivo(azienda008(), esito));
            ASSERT_EQ(esito, UsoDb::Esito::Preso);
            fx.gestDb->ImpostaAttesaBlocco(0);
        } else if (k.guasto == Guasto::NotaRifiutata) {
            // A record beside the file that no recovery of this program wrote.
            QFile nota(azienda008() + "-scambio");
            ASSERT_TRUE(nota.open(QIODevice::WriteOnly));
            nota.write("danneggiato=altro.db\n");
        } else {
            azienda008();
            pwd = fx.gestDb->LeggiProprieta("DbSqlPubPWD", 12).testo();
            fx.gestDb->ScriviProprieta("DbSqlPubPWD", 12, Valore(QStringLiteral("sbagliata")));
        }
        RigaLock("008", "PC-B", "R", 2017, 2, 4, cartella);
        dialoghi->mostrati.clear();
        dialoghi->risposte = k.risposte;
        Clicca(f.ComStampa);
        if (!pwd.isEmpty()) fx.gestDb->ScriviProprieta("DbSqlPubPWD", 12, Valore(pwd));
        const bool offerta = k.guasto == Guasto::FileMancante;
        // The question offered, or else the message that the lock stays.
        const QStringList detti = Messaggi().filter(offerta ? "Togliere comunque il blocco" : nonTolto);
        EXPECT_EQ(detti.size(), 1) << Messaggi().join(" | ").toStdString();
        EXPECT_TRUE(detti.value(0).startsWith(k.detto)) << detti.value(0).toStdString();
        if (!offerta) EXPECT_TRUE(detti.value(0).endsWith(resta)) << detti.value(0).toStdString();
        EXPECT_EQ(offerta, !Messaggi().filter("Togliere comunque il blocco").isEmpty());
        EXPECT_EQ(RigheLock(), k.righeLock);
        fx.Esegui(fx.idCondiviso, "DELETE FROM Appoggio");
    }
}

// A company of the range whose database does not open is told once, by the
// question whether to go on; the run then goes on with the next company.
TEST_P(FrmDatiFatXmlMotori, ARangeCompanyThatDoesNotOpenIsOneQuestion) {
    Azienda("000", fx.Cartella() + "/manca.db");
    frmDatiFatXml& f = Mostra();
    Digita(30, "000");
    Clicca(f.optTipoElab[1]);
    dialoghi->mostrati.clear();
    dialoghi->risposte = {1};
    Clicca(f.ComStampa);
    const QStringList detti = Messaggi();
    ASSERT_FALSE(detti.isEmpty());
    EXPECT_TRUE(detti.first().startsWith("Errore ")) << detti.join(" | ").toStdString();
    EXPECT_TRUE(detti.first().endsWith(" per l'azienda A000. Proseguo l'elaborazione ?")) << detti.join(" | ").toStdString();
    EXPECT_EQ(detti.filter("000").size(), 1) << detti.join(" | ").toStdString();
    EXPECT_EQ(detti.filter("GestoreDb").size(), 0) << detti.join(" | ").toStdString();
    EXPECT_EQ(QDir(cartella).entryList({"*.xml"}, QDir::Files, QDir::Name),
              (QStringList{"IT01234567897_DF_172E0_Prova.xml", "IT01234567897_DF_172R0_Prova.xml"}));
}

// However a run to the preview ends before its last part reaches the writer,
// the preview of the parts before it still waits for the user; while it
// waits, a click on either run button is refused and leaves the running run
// alone, "&Chiudi" of the run form is refused, and the form closes once the
// run has returned.
TEST_F(FrmDatiFatXmlTest, TheFormDoesNotCloseWhileThePreviewWaits) {
    Azienda("009", fx.Cartella() + "/manca.db");
    const QString rifiuto = "Stampa ancora attiva, non è possibile uscire dal programma";
    const QString secondaCorsa = "Non è possibile lanciare più di una stampa alla volta";
    struct Caso {
        const char* nome;
        const char* aziendaA;
        bool senzaImposta;  // the clients' file misses a tax: its writer fails
        QList<int> risposte;  // the refusals to close are answered too
        QString domanda;      // the question whose answer ends the run
        EsitoElabDatiFat esito;
    };
    const Caso casi[] = {
        {.nome = "the last database does not open, \"&Ok\"", .aziendaA = "009", .senzaImposta = false,
         .risposte = {1, 1, 1}, .domanda = "Proseguo l'elaborazione ?", .esito = EsitoElabDatiFat::Terminato},
        {.nome = "the last database does not open, \"&Annulla\"", .aziendaA = "009", .senzaImposta = false,
         .risposte = {1, 2, 1}, .domanda = "Proseguo l'elaborazione ?", .esito = EsitoElabDatiFat::Interrotto},
        {.nome = "\"&no\" to going on after the clients' errors", .aziendaA = "001", .senzaImposta = true,
         .risposte = {1, 1, 2, 1}, .domanda = "Proseguire l'elaborazione", .esito = EsitoElabDatiFat::Interrotto},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        // The last case: nothing after it needs the tax back.
        if (k.senzaImposta) fx.Esegui(fx.idAzienda, "UPDATE DatiFatDett SET Imposta = NULL WHERE Tipo = 'E'");
        frmDatiFatXml& f = Mostra();
        Digita(40, k.aziendaA);
        dialoghi->mostrati.clear();
        dialoghi->risposte = k.risposte;
        int attese = 0, rifiuti = 0, corseRifiutate = 0;
        bool chiusa = false;
        {
            AnteprimaScriptata utente([&](FrmVStampa&) {
                ++attese;
                const int primaCorse = Messaggi().count(secondaCorsa);
                dialoghi->risposte = QList<int>{1, 1} + dialoghi->risposte;
                for (QPushButton* b : {form->ComStampa, form->cmdStaVid}) QTest::mouseClick(b, Qt::LeftButton);
                corseRifiutate += Messaggi().count(secondaCorsa) - primaCorse;
                const int prima = Messaggi().count(rifiuto);
                QTest::mouseClick(form->ComChiudi, Qt::LeftButton);
                rifiuti += Messaggi().count(rifiuto) - prima;
                if (!form || !form->Caricata()) chiusa = true;
            });
            Clicca(f.cmdStaVid);
            EXPECT_FALSE(chiusa);
            ASSERT_TRUE(form);
        }
        EXPECT_GE(attese, 1);
        EXPECT_EQ(rifiuti, attese);
        EXPECT_EQ(corseRifiutate, 2 * attese);
        EXPECT_EQ(Messaggi().filter(k.domanda).size(), 1) << Messaggi().join(" | ").toStdString();
        EXPECT_TRUE(dialoghi->risposte.isEmpty()) << Messaggi().join(" | ").toStdString();
        EXPECT_EQ(f.UltimoEsito(), k.esito);
        EXPECT_EQ(c->giStaAtt, 0);
        EXPECT_FALSE(FrmVStampa::EsisteIstanza());
        EXPECT_TRUE(f.Scarica());
        delete form.data();
    }
}

INSTANTIATE_TEST_SUITE_P(Motori, FrmDatiFatXmlMotori, ValoriMotori(), NomeMotore);

// A second click on "Elabora" while the form's own run shows a box, with no
// print under way, is refused: one run, one end.
TEST_F(FrmDatiFatXmlTest, ASecondRunDuringItsOwnWithoutAPrintIsRefused) {
    auto conLock = std::make_shared<DialoghiColLock>();
    dialoghi = conLock;
    c->ggDialoghi = conLock;
    frmDatiFatXml& f = Mostra();
    Clicca(f.optTipoElab[1]);
    bool attiva = false;
    int stampe = -1, mosse = 0;
    conLock->alDialogo = [&] {
        if (mosse++ > 0) return;
        attiva = f.ElaborazioneAttiva();
        stampe = c->giStaAtt;
        Clicca(f.ComStampa);
    };
    Clicca(f.ComStampa);
    EXPECT_TRUE(attiva);
    EXPECT_EQ(stampe, 0);
    EXPECT_EQ(f.UltimoEsito(), EsitoElabDatiFat::Terminato) << Messaggi().join('|').toStdString();
    EXPECT_EQ(Messaggi(), (QStringList{"Non è possibile lanciare più di una stampa alla volta",
                                       "Elaborazione terminata\r\nFile scritti:\r\n" + cartella +
                                           "IT01234567897_DF_172E0_Prova.xml\r\n" + cartella +
                                           "IT01234567897_DF_172R0_Prova.xml"}));
    EXPECT_FALSE(f.ElaborazioneAttiva());
}

}  // namespace
