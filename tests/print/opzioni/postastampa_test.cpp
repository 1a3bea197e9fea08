// What the program hands the print component for the e-mail of a print.
#include "print/opzioni/PostaStampa.h"

#include "Ambiente.h"
#include "components/core/ErroreRun.h"
#include "components/stampa/Stampa.h"
#include "contesto/ImpostazioniIni.h"
#include "print/lavoro/LavoroStampa.h"
#include "print/opzioni/FrmSceltaStam.h"
#include "print/opzioni/PannelloPdfEmail.h"

#include <QLineEdit>

namespace {

// Tests how the program fills a print's options for sending it by e-mail: PrepInvioEmail, the
// placeholder replacement, the subject and body lookup, and the login request. SetUp gives the
// current print a fresh options object that asks for an e-mail, makes it current through
// ggStampaCorr, and fills the menu with a complete set of mail values. Each test then changes one
// menu value or option, runs the code and reads back what landed in the print's options. TearDown
// restores the dialog's show hook, deletes an options dialog still loaded and clears the current
// print, so no test leaves a dialog or a pointer to the destroyed st behind.
class PostaStampaTest : public AmbienteStampa {
protected:
    Stampa st;
    // Holds the show hook found in SetUp; one test replaces the hook, and TearDown puts this one
    // back so later tests show the dialog as usual.
    std::function<void(FrmSceltaStam&)> mostraOriginale;

    void SetUp() override {
        AmbienteStampa::SetUp();
        mostraOriginale = FrmSceltaStam::MostraModale();
        st.ogOpzSta = std::make_shared<OpzSta>();
        st.ogOpzSta->ImpOpzione("EmailInvia", 12, true);
        // Points at the member st, which is why TearDown must reset it before the fixture and st
        // are destroyed.
        ggStampaCorr() = &st;
        for (auto [n, v] : {std::pair{"EmailLogin", "studio"}, {"EmailPwd", "Segreta!42"},
                            {"EmailServerSMTP", "smtp.esempio.it"}, {"EmailTo", "cliente@esempio.it"},
                            {"EmailInd", "studio@esempio.it"}, {"EmailCentro", "Studio Bianchi"},
                            {"EmailTipoInvio", "C"}, {"EmailNumPorta", "587"}})
            menu->ImpostaValore(n, QString::fromUtf8(v));
    }
    void TearDown() override {
        FrmSceltaStam::MostraModale() = mostraOriginale;
        if (FrmSceltaStam::Caricata()) delete &FrmSceltaStam::Istanza();
        ggStampaCorr() = nullptr;
        AmbienteStampa::TearDown();
    }
    // Reads through st.ogOpzSta each time, so it sees whichever options object the test last
    // installed.
    QString opzione(const char* n) const { return st.ogOpzSta->LeggiOpzione(QString::fromLatin1(n)).testo(); }
};

TEST_F(PostaStampaTest, MissingDataRaiseTheErrorWithoutThePassword) {
    struct Caso {
        const char* nome;
        const char* login;
        const char* a;
        const char* temp;
        bool errore;
        const char* destinatario;  // the option "EmailTo" afterwards
        const char* pwd = "Segreta!42";
        const char* server = "smtp.esempio.it";
        const char* mancano = "";  // the lines of the message after its first
    } casi[] = {
        {.nome = "all there", .login = "studio", .a = "cliente@esempio.it", .temp = "", .errore = false,
         .destinatario = "cliente@esempio.it"},
        {.nome = "this print's recipient wins", .login = "studio", .a = "", .temp = "altro@esempio.it", .errore = false,
         .destinatario = "altro@esempio.it"},
        {.nome = "no recipient at all", .login = "studio", .a = "", .temp = "", .errore = true, .destinatario = "",
         .mancano = "\n - Indir. Email a cui si invia (o Indir. temporaneo)"},
        {.nome = "no login", .login = "", .a = "cliente@esempio.it", .temp = "", .errore = true, .destinatario = "",
         .mancano = "\n - Login Email"},
        {.nome = "no password nor server", .login = "studio", .a = "cliente@esempio.it", .temp = "", .errore = true,
         .destinatario = "", .pwd = "", .server = "", .mancano = "\n - Pwd Email\n - Server SMTP"},
    };
    // Each case starts from fresh options, so an EmailTo or EmailPwd written by an earlier
    // successful case cannot hide a case that throws before writing anything.
    for (const auto& k : casi) {
        SCOPED_TRACE(k.nome);
        st.ogOpzSta = std::make_shared<OpzSta>();
        st.ogOpzSta->ImpOpzione("EmailInvia", 12, true);
        st.ogOpzSta->ImpOpzione("EmailToTemp", 12, QString::fromLatin1(k.temp));
        menu->ImpostaValore("EmailLogin", QString::fromLatin1(k.login));
        menu->ImpostaValore("EmailTo", QString::fromLatin1(k.a));
        menu->ImpostaValore("EmailPwd", QString::fromLatin1(k.pwd));
        menu->ImpostaValore("EmailServerSMTP", QString::fromLatin1(k.server));
        try {
            // For "no password nor server" both values are empty, so the message gains two lines
            // in this order, " - Pwd Email" then " - Server SMTP", under error number -123.
            PrepInvioEmail(QString());
            EXPECT_FALSE(k.errore);
        } catch (const ErroreRun& e) {
            EXPECT_TRUE(k.errore);
            EXPECT_EQ(e.numero(), -123);
            // Only what is missing is named: no value the user did fill in.
            EXPECT_EQ(e.descrizione(), QStringLiteral("Mancano dati necessari per l'invio dell'email:") +
                                           QString::fromUtf8(k.mancano));
            EXPECT_FALSE(e.descrizione().contains("Segreta"));
        }
        // On error nothing is copied: EmailTo stays empty and EmailPwd is never written, which is
        // why the password's emptiness matches k.errore.
        EXPECT_EQ(opzione("EmailTo"), k.destinatario);
        EXPECT_EQ(opzione("EmailPwd").isEmpty(), k.errore);
    }
    // The last case emptied password and server; they are restored so the check below turns only
    // on the missing "EmailInvia".
    menu->ImpostaValore("EmailPwd", QStringLiteral("Segreta!42"));
    menu->ImpostaValore("EmailServerSMTP", QStringLiteral("smtp.esempio.it"));
    // Not asked to send: nothing checked, nothing written.
    st.ogOpzSta = std::make_shared<OpzSta>();
    // Without "EmailInvia" the call neither checks nor throws, and the server option is left
    // unwritten.
    EXPECT_NO_THROW(PrepInvioEmail(QString()));
    EXPECT_EQ(opzione("EmailServerSMTP"), "");
}

// Who gave the log's name, as the menu tells it, goes with the options.
TEST_F(PostaStampaTest, WhoGaveTheLogsNameGoesWithTheOptions) {
    for (auto [chi, atteso] : {std::pair{"", ""}, {"60001", "60001"}}) {
        SCOPED_TRACE(chi);
        // The key is used as it stands; an empty owner yields an empty option and "60001" passes
        // through unchanged.
        menu->ImpostaValore("ProprietarioValore§~EmailFileLog", QString::fromUtf8(chi));
        PrepInvioEmail(QString());
        EXPECT_EQ(opzione("EmailFileLogProprietario"), QString::fromUtf8(atteso));
    }
}

TEST_F(PostaStampaTest, SenderCarriesItsNameUnlessSentBySendmailOrSee) {
    for (auto [tipo, atteso] : {std::pair{"S", "studio@esempio.it"}, {"E", "studio@esempio.it"},
                                {"C", "\"Studio Bianchi\" <studio@esempio.it>"}, {"", "\"Studio Bianchi\" <studio@esempio.it>"}}) {
        SCOPED_TRACE(tipo);
        menu->ImpostaValore("EmailTipoInvio", QString::fromLatin1(tipo));
        PrepInvioEmail(QString());
        EXPECT_EQ(opzione("EmailInd"), QString::fromLatin1(atteso));
        EXPECT_EQ(opzione("EmailServerSMTP"), "smtp.esempio.it");
        EXPECT_EQ(opzione("EmailNumPorta"), "587");
    }
}

// How long a silent mail server is waited for: the settings' "EmailAttesa"
// in seconds, else 30.
TEST_F(PostaStampaTest, TheWaitForASilentServerIsASettingWithADefault) {
    // "0" and a value that is no number both fall back to 30, as the empty one does.
    for (auto [valore, secondi] : {std::pair{"", 30}, {"5", 5}, {"0", 30}, {"mezzo minuto", 30}}) {
        SCOPED_TRACE(valore);
        // The empty case goes through ScriviValIni's longer form rather than writing a value;
        // either way 30 is expected.
        if (*valore)
            ASSERT_TRUE(ScriviValIni("Opzioni Stampa", "EmailAttesa", QString::fromLatin1(valore)));
        else
            ScriviValIni("Opzioni Stampa", "EmailAttesa", {}, false, false, 0, 0, 1);
        PrepInvioEmail(QString());
        EXPECT_EQ(st.ogOpzSta->LeggiOpzione("EmailAttesa").numero(), secondi);
    }
}

TEST_F(PostaStampaTest, PlaceholdersOfSubjectAndBody) {
    st.ogOpzSta->ImpOpzione("StampaCaption", 12, QStringLiteral("Liquidazione IVA"));
    st.ogOpzSta->Sezione = QStringLiteral("COMIVA01");
    menu->ImpostaValore("descazie", QStringLiteral("Rossi S.r.l."));
    // A fixed moment gives exact output: 16/04/2018, 09:05, 0905, 20180416 and 16/aprile/2018.
    const QDateTime adesso(QDate(2018, 4, 16), QTime(9, 5));
    EXPECT_EQ(SostituisciSegnapostiEmail("§Titolo§ §DescAzie§ del §Data§ ore §Ora§ (§CodSta§)", true, adesso),
              "Liquidazione IVA Rossi S.r.l. del 16/04/2018 ore 09:05 (COMIVA01)");
    // With the flag false §Ora§ is left as written, while §OraRid§ and the date forms are still
    // replaced.
    EXPECT_EQ(SostituisciSegnapostiEmail("§Ora§-§OraRid§ §DataRov§ §DataLong§", false, adesso),
              "§Ora§-0905 20180416 16/aprile/2018");
    // A text number outside 1 to 5: no subject and no body.
    menu->ImpostaValore("EmailNumTesto", "6");
    EXPECT_EQ(LeggiParEmail("EmailOggetto"), "");
    EXPECT_EQ(LeggiParEmail("EmailTesto"), "");
}

TEST_F(PostaStampaTest, LoginRequestConfirmedPreparesTheEmailAgain) {
    menu->ImpostaValore("EmailTipoNum", "");
    menu->ImpostaValore("EmailTo1", "cliente@esempio.it");
    // The hook stands in for the modal loop: it types a new password into text box 1015 and
    // presses the panel's OK as a user would.
    FrmSceltaStam::MostraModale() = [](FrmSceltaStam& f) {
        f.txt(1015)->setText("Nuova!7");
        f.PicPdfEmail->ComPEOk_Click();
    };
    // The answer 1 goes to the one box shown, whose text is checked below.
    dialoghi->risposte = {1};
    EXPECT_TRUE(RichiestaLoginEmail(true, true));
    // After OK the dialog is unloaded and the new password has reached the options, showing the
    // e-mail was prepared again.
    EXPECT_FALSE(FrmSceltaStam::Caricata());
    EXPECT_EQ(opzione("EmailPwd"), "Nuova!7");
    EXPECT_EQ(dialoghi->testi(), QStringList({"Login o password non valida per spedizione email"}));
}

}  // namespace
