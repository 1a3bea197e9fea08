// The PDF and e-mail panel against the real menu stand-in (a process of its
// own, reached over the link): what the panel last confirmed is what the
// next print sends with, the login request's corrections are used at once,
// and what the panel stores in the menu's settings files is there again
// after the menu starts anew.
#include "print/opzioni/FrmSceltaStam.h"

#include "Ambiente.h"
#include "components/menu/MenuClientLocale.h"
#include "components/stampa/OpzSta.h"
#include "components/stampa/Stampa.h"
#include "contesto/ImpostazioniIni.h"
#include "print/anteprima/FrmVStampa.h"
#include "print/lavoro/LavoroStampa.h"
#include "print/opzioni/OpzioniIni.h"
#include "print/opzioni/PannelloPdfEmail.h"
#include "support/PercorsiTest.h"
#include "support/ServerSmtp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

const QString Utente = QStringLiteral("studio@esempio.it");
const QString Parola = QStringLiteral("Segreta!42");

// The menu stand-in started on its settings, without a window.
class MenuSostituto {
public:
    MenuSostituto(const QString& ini, const QString& chiave) {
        QObject::connect(&p, &QProcess::readyReadStandardOutput, [this] {
            while (p.canReadLine()) righe << QString::fromUtf8(p.readLine()).trimmed();
        });
        p.start(CartellaBin() + QStringLiteral("/menuqor"), {"--ini", ini, "--nogui"});
        pronto = QTest::qWaitFor([&] { return righe.contains(QStringLiteral("pronto ") + chiave); }, 20000);
    }
    ~MenuSostituto() { Termina(); }
    // Ends the menu; all that it wrote.
    QString Termina() {
        if (p.state() != QProcess::NotRunning) {
            p.write("esci\n");
            if (!p.waitForFinished(10000)) {
                p.kill();
                p.waitForFinished(5000);
            }
        }
        while (p.canReadLine()) righe << QString::fromUtf8(p.readLine()).trimmed();
        return righe.join('\n');
    }
    QProcess p;
    QStringList righe;
    bool pronto = false;
};

class PdfEmailMenuTest : public AmbienteStampa {
protected:
    QString chiave = QStringLiteral("pe%1").arg(QCoreApplication::applicationPid());
    QString menuIni;
    std::unique_ptr<MenuSostituto> sostituto;
    std::shared_ptr<MenuClientLocale> collegamento;
    std::shared_ptr<OpzSta> opz = std::make_shared<OpzSta>();
    std::function<void(FrmSceltaStam&)> mostraOriginale;
    QTemporaryDir ricevuti;  // the messages the server accepted
    std::unique_ptr<ServerSmtp> server;

    void SetUp() override {
        AmbienteStampa::SetUp();
        mostraOriginale = FrmSceltaStam::MostraModale();
        RipristinaServiziLavoroStampa();
        InstallaServiziStampanti();
        opz->Sezione = QStringLiteral("COMIVA01");
        opz->oiStaVid = OpzSta::Stampante;
        opz->PathDefault = dir.path();
        menuIni = dir.filePath("menu.ini");
        // Before any configuration number: one configuration, without digits,
        // on a server that is not there.
        scrivi(menuIni, QStringLiteral("[Menu]\nChiave=%1\nChiavePrg=COMIVA\nTerminale=T1\n[Valori]\n"
                                       "UsaPdfCreator=S\nPdfNomeFile=liquidazione\nEmailTipoNum=\n"
                                       "EmailTipoInvio=E\nEmailServerSMTP=127.0.0.1\nEmailNumPorta=1\n"
                                       "EmailLogin=%2\nEmailPwd=%3\nEmailInd=%2\nEmailTo1=cliente@esempio.it\n"
                                       "EmailTo=cliente@esempio.it\nEmailToNum=1\n")
                            .arg(chiave, Utente, Parola)
                            .toUtf8());
    }
    void TearDown() override {
        FrmSceltaStam::MostraModale() = mostraOriginale;
        if (FrmSceltaStam::Caricata()) delete &FrmSceltaStam::Istanza();
        if (FrmVStampa::EsisteIstanza()) {
            c->giStaAtt = 0;
            FrmVStampa::Istanza()->Scarica();
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        fermaMenu();
        RipristinaServiziLavoroStampa();
        AmbienteStampa::TearDown();
    }
    // The SMTP server that takes the login of the menu's settings, then the menu.
    void avviaServerEMenu() {
        server = std::make_unique<ServerSmtp>(ricevuti.path(), Utente, Parola);
        ASSERT_GT(server->porta, 0) << server->errore.toStdString();
        avviaMenu();
    }
    // The menu started, and the program linked to it.
    void avviaMenu() {
        sostituto = std::make_unique<MenuSostituto>(menuIni, chiave);
        ASSERT_TRUE(sostituto->pronto) << sostituto->righe.join('\n').toStdString();
        collegamento = std::make_shared<MenuClientLocale>(10000);
        collegamento->RegistraProgramma(chiave, QStringLiteral("COMIVA"), QString());
        c->ggMenuClient = collegamento;
    }
    void fermaMenu() {
        if (collegamento) collegamento->ChiudiCollegamento();
        collegamento.reset();
        sostituto.reset();
    }
    // The dialog over the run form's options, its e-mail panel open.
    FrmSceltaStam& apriPannello() {
        FrmSceltaStam& f = FrmSceltaStam::Istanza();
        f.ogOpzSta = opz;
        EXPECT_TRUE(f.VisDecodOk());
        f.ComParIniPE->click();
        EXPECT_FALSE(f.PicPdfEmail->isHidden());
        return f;
    }
    static void digita(QLineEdit* t, const QString& testo) {
        t->selectAll();
        QTest::keyClick(t, Qt::Key_Delete);
        QTest::keyClicks(t, testo);
    }
    // A report printed to the automatic PDF, which then goes by e-mail.
    void stampa() {
        Stampa st;
        InizStampa(st);
        st.ogOpzSta = opz;
        IniParamStampa(QStringLiteral("COMIVA01"), st);
        st.AvviaDocumento();
        st.StampaTesto(0, QStringLiteral("Liquidazione periodica IVA"));
        st.FineStampa();
    }
};

TEST_F(PdfEmailMenuTest, TheConfigurationLastConfirmedSendsAndTheLoginRequestsCorrectionIsUsedAtOnce) {
    ASSERT_NO_FATAL_FAILURE(avviaServerEMenu());

    // The first "&Ok" starts the numbered configurations.
    FrmSceltaStam& f = apriPannello();
    EXPECT_EQ(f.txt(1019)->text(), "1");
    f.PicPdfEmail->ComPEOk->click();
    ASSERT_TRUE(f.PicPdfEmail->isHidden()) << dialoghi->testi().join('|').toStdString();
    EXPECT_EQ(LeggiValMenu("EmailTipoNum").numero(), 1);

    // Opened again it shows what was confirmed; the second "&Ok" names the
    // new server, with a password mistyped.
    f.ComParIniPE->click();
    EXPECT_TRUE(f.PicPdfEmail->mbPiuConfig);
    EXPECT_EQ(f.txt(1011)->text(), "127.0.0.1");
    EXPECT_EQ(f.txt(1019)->text(), "1");
    EXPECT_EQ(f.txt(1014)->text(), Utente);
    EXPECT_EQ(f.txt(1005)->text(), "cliente@esempio.it");
    digita(f.txt(1019), QString::number(server->porta));
    digita(f.txt(1015), QStringLiteral("sbagliata"));
    f.PicPdfEmail->ComPEOk->click();
    ASSERT_TRUE(f.PicPdfEmail->isHidden()) << dialoghi->testi().join('|').toStdString();
    f.ChePdfAutom->click();
    f.CheInviaEmail->click();
    ASSERT_TRUE(opz->LeggiOpzione("EmailInvia").booleano());
    delete &f;

    // The server refuses the login: the request shows the password typed,
    // the user corrects it, and the print goes with the correction.
    QStringList mostrate;
    FrmSceltaStam::MostraModale() = [&](FrmSceltaStam& d) {
        mostrate << d.txt(1015)->text();
        if (mostrate.size() > 2) {  // a request that keeps coming back: given up
            d.PicPdfEmail->ComPEAnnulla->click();
            return;
        }
        digita(d.txt(1015), Parola);
        d.PicPdfEmail->ComPEOk->click();
    };
    dialoghi->risposte = {1, 1, 1, 1, 1, 1};
    stampa();
    EXPECT_EQ(mostrate, QStringList{"sbagliata"});
    EXPECT_EQ(dialoghi->testi(), (QStringList{"Login o password non valida per spedizione email",
                                              QStringLiteral("Invio dell'email riuscito.\r\nIl file PDF \"%1\" è "
                                                             "stato inviato a cliente@esempio.it.")
                                                  .arg(dir.filePath("liquidazione.pdf"))}));
    EXPECT_EQ(server->busta(1), "studio@esempio.it\ncliente@esempio.it\n");
    EXPECT_TRUE(server->messaggio(1).contains("filename=\"liquidazione.pdf\""));
    EXPECT_EQ(LeggiValMenu("EmailPwd").testo(), Parola);
    EXPECT_EQ(LeggiValMenu("EmailNumPorta").numero(), server->porta);
    // No password in the menu's output.
    collegamento->ChiudiCollegamento();
    const QString uscita = sostituto->Termina();
    EXPECT_TRUE(uscita.contains("ScriviValoreSess: [\"EmailPwd1\",\"***\"]")) << uscita.toStdString();
    EXPECT_FALSE(uscita.contains(Parola)) << uscita.toStdString();
}

// "Scelta 2" chosen and filled before numbered configurations are in use:
// the print sends with it, and the first configuration is kept as it was.
TEST_F(PdfEmailMenuTest, ASecondConfigurationChosenBeforeNumberedOnesAreInUseSends) {
    ASSERT_NO_FATAL_FAILURE(avviaServerEMenu());

    FrmSceltaStam& f = apriPannello();
    PannelloPdfEmail& p = *f.PicPdfEmail;
    ASSERT_FALSE(p.mbPiuConfig);
    QTest::keyClick(p.CboEmailTipoNum, Qt::Key_Down);
    ASSERT_EQ(p.CboEmailTipoNum->currentText(), "Scelta 2");
    ASSERT_FALSE(p.PicEmailAttiva[1]->isHidden());
    EXPECT_TRUE(p.OptPETipoInvio[9]->isChecked());  // an empty configuration: "Non usato"
    p.OptPETipoInvio[8]->click();                    // "See"
    digita(f.txt(1111), QStringLiteral("127.0.0.1"));
    digita(f.txt(1119), QString::number(server->porta));
    digita(f.txt(1114), Utente);
    digita(f.txt(1115), Parola);
    digita(f.txt(1108), QStringLiteral("ufficio@esempio.it"));
    // The first configuration changed on the same panel keeps its change.
    digita(f.txt(1008), QStringLiteral("primo@esempio.it"));
    p.ComPEOk->click();
    ASSERT_TRUE(p.isHidden()) << dialoghi->testi().join('|').toStdString();
    EXPECT_EQ(LeggiValMenu("EmailTipoNum").numero(), 2);
    EXPECT_EQ(LeggiValMenu("EmailNumPorta").numero(), server->porta);
    EXPECT_EQ(LeggiValMenu("EmailNumPorta1").numero(), 1);
    EXPECT_EQ(LeggiValMenu("EmailLogin1").testo(), Utente);

    f.ChePdfAutom->click();
    f.CheInviaEmail->click();
    ASSERT_TRUE(opz->LeggiOpzione("EmailInvia").booleano());
    delete &f;
    // A login request would mean the wrong configuration: given up at once.
    FrmSceltaStam::MostraModale() = [](FrmSceltaStam& d) { d.PicPdfEmail->ComPEAnnulla->click(); };
    dialoghi->risposte = {1, 1, 1, 1};
    stampa();
    EXPECT_EQ(server->busta(1), "ufficio@esempio.it\ncliente@esempio.it\n") << dialoghi->testi().join('|').toStdString();

    // Opened again: the numbered configurations, the second active, the first as it was.
    FrmSceltaStam& g = apriPannello();
    EXPECT_TRUE(g.PicPdfEmail->mbPiuConfig);
    EXPECT_EQ(g.PicPdfEmail->CboEmailTipoNum->currentText(), "Scelta 2");
    EXPECT_EQ(g.txt(1111)->text(), "127.0.0.1");
    EXPECT_EQ(g.txt(1011)->text(), "127.0.0.1");
    EXPECT_EQ(g.txt(1019)->text(), "1");
    EXPECT_EQ(g.txt(1008)->text(), "primo@esempio.it");
    EXPECT_TRUE(g.PicPdfEmail->OptPETipoInvio[3]->isChecked());
}

TEST_F(PdfEmailMenuTest, SavedValuesComeBackAfterTheMenuStartsAgain) {
    avviaMenu();
    FrmSceltaStam& f = apriPannello();
    digita(f.txt(1011), QStringLiteral("posta.esempio.it"));
    digita(f.txt(1019), QStringLiteral("587"));
    digita(f.txt(1505), QStringLiteral("seconda@esempio.it"));
    f.PicPdfEmail->ComPESalva->click();
    ASSERT_TRUE(f.PicPdfEmail->isHidden()) << dialoghi->testi().join('|').toStdString();
    delete &f;
    // This terminal's file, every value but the password.
    const QByteArray salvato = leggi(dir.filePath("menu_T1.ini"));
    EXPECT_TRUE(salvato.contains("EmailServerSMTP1=posta.esempio.it")) << salvato.toStdString();
    EXPECT_FALSE(salvato.contains(Parola.toUtf8())) << salvato.toStdString();

    fermaMenu();
    avviaMenu();
    EXPECT_EQ(LeggiValMenu("EmailServerSMTP").testo(), "posta.esempio.it");
    FrmSceltaStam& g = apriPannello();
    EXPECT_EQ(g.txt(1011)->text(), "posta.esempio.it");
    EXPECT_EQ(g.txt(1019)->text(), "587");
    EXPECT_EQ(g.txt(1505)->text(), "seconda@esempio.it");
    // The password was not saved, and a configuration is taken from one
    // file: the menu's own password does not go with this file's server.
    EXPECT_EQ(g.txt(1015)->text(), "");

    // Removed from the file, and read again: the menu's own values.
    g.PicPdfEmail->ComPECanc->click();
    EXPECT_TRUE(g.PicPdfEmail->isHidden());
    g.ComParIniPE->click();
    EXPECT_EQ(g.txt(1011)->text(), "127.0.0.1");
    EXPECT_EQ(g.txt(1019)->text(), "1");
    EXPECT_FALSE(leggi(dir.filePath("menu_T1.ini")).contains("posta.esempio.it"));
    fermaMenu();
    avviaMenu();
    EXPECT_EQ(LeggiValMenu("EmailServerSMTP").testo(), "127.0.0.1");
}

// Values for all terminals go to the common file; "&Rileggi da file Ini"
// brings back what a file holds, over what was only confirmed; a file that
// cannot be written is told and the panel stays.
TEST_F(PdfEmailMenuTest, CommonFileRereadingAndAFailedWrite) {
    avviaMenu();
    FrmSceltaStam& f = apriPannello();
    PannelloPdfEmail& p = *f.PicPdfEmail;
    p.OptPEDove[1]->click();
    p.ComPEDesel->click();
    p.ChePdfEmailSalva[11]->click();
    digita(f.txt(1011), QStringLiteral("comune.esempio.it"));
    p.ComPESalva->click();
    ASSERT_TRUE(p.isHidden()) << dialoghi->testi().join('|').toStdString();
    const QByteArray comune = leggi(dir.filePath("menu_comune.ini"));
    EXPECT_TRUE(comune.contains("EmailServerSMTP1=comune.esempio.it")) << comune.toStdString();
    EXPECT_FALSE(comune.contains("EmailNumPorta"));
    EXPECT_FALSE(QFile::exists(dir.filePath("menu_T1.ini")));

    // Confirmed only, then read again from the files.
    f.ComParIniPE->click();
    digita(f.txt(1011), QStringLiteral("solo.confermato.it"));
    p.ComPEOk->click();
    EXPECT_EQ(LeggiValMenu("EmailServerSMTP").testo(), "solo.confermato.it");
    f.ComParIniPE->click();
    p.ComPERileggi->click();
    EXPECT_EQ(f.txt(1011)->text(), "comune.esempio.it");
    EXPECT_EQ(LeggiValMenu("EmailServerSMTP").testo(), "comune.esempio.it");
    delete &f;

    // This terminal's file in a folder that is not there.
    fermaMenu();
    QByteArray testo = leggi(menuIni);
    testo.replace("Terminale=T1\n", "Terminale=T1\nIniTerminale=manca/menu_T1.ini\n");
    scrivi(menuIni, testo);
    avviaMenu();
    FrmSceltaStam& g = apriPannello();
    digita(g.txt(1011), QStringLiteral("perso.esempio.it"));
    dialoghi->mostrati.clear();
    g.PicPdfEmail->ComPESalva->click();
    ASSERT_EQ(dialoghi->mostrati.size(), 1);
    EXPECT_TRUE(dialoghi->mostrati[0].testo.contains("Non è stato possibile salvare nel file " + dir.filePath("manca/menu_T1.ini")))
        << dialoghi->testi().join('|').toStdString();
    EXPECT_TRUE(dialoghi->mostrati[0].testo.contains("EmailServerSMTP1"));
    EXPECT_FALSE(g.PicPdfEmail->isHidden());
}

}  // namespace
