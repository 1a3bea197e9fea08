#include "components/posta/ServizioPosta.h"

#include "components/platform/DialoghiScriptati.h"
#include "components/stampa/FormStampaInCorso.h"
#include "components/stampa/Stampa.h"
#include "contesto/Contesto.h"
#include "print/lavoro/FrmStampaInCorso.h"
#include "components/db/AccessoFile.h"
#include "components/db/ScrittoriPossibili.h"
#include "components/core/ErroreRun.h"
#include "support/AltroUtente.h"
#include "support/AppTest.h"
#include "support/DbInUso.h"
#include "support/ServerSmtp.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Utente = QStringLiteral("studio@esempio.it");
const QString Parola = QStringLiteral("Segreta!42");

QByteArray leggi(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The print-in-progress box asking the login again: each question puts the
// next password of its list into the options.
class BoxLogin : public FormStampaInCorso {
public:
    std::shared_ptr<OpzSta> opz;
    QStringList nuovePassword;
    int domande = 0;
    void MostraInCorso() override {}
    void ScaricaInCorso() override {}
    void ImpPaginaInCorso(int) override {}
    bool ChiediEmailLogPwd() override {
        ++domande;
        if (nuovePassword.isEmpty()) return false;
        opz->ImpOpzione(QStringLiteral("EmailPwd"), 12, nuovePassword.takeFirst());
        return true;
    }
};

class PostaTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::shared_ptr<Contesto> c = std::make_shared<Contesto>();
    std::shared_ptr<DialoghiScriptati> dialoghi = std::make_shared<DialoghiScriptati>();
    std::shared_ptr<OpzSta> opz = std::make_shared<OpzSta>();

    void SetUp() override {
        AppTest();
        c->ggDialoghi = dialoghi;
        ImpostaContesto(c);
    }
    void TearDown() override { ImpostaContesto(nullptr); }

    // The options of an automatic PDF sent by "See" through the test's server.
    void opzioniEmail(int porta, const QString& password) {
        opz->oiStaVid = OpzSta::Stampante;
        opz->osNomeStampante = QStringLiteral("PDFCreator");
        opz->PathDefault = dir.path();
        auto imp = [&](const char* n, const Valore& v) { opz->ImpOpzione(QString::fromLatin1(n), 12, v); };
        imp("PdfAutomAbil", true);
        imp("PdfNomeFile", QStringLiteral("liquidazione"));
        imp("EmailInvia", true);
        imp("EmailTipoInvio", QStringLiteral("E"));
        imp("EmailServerSMTP", QStringLiteral("127.0.0.1"));
        imp("EmailNumPorta", QString::number(porta));
        imp("EmailLogin", Utente);
        imp("EmailPwd", password);
        imp("EmailInd", QStringLiteral("\"Studio Bianchi\" <studio@esempio.it>"));
        imp("EmailReplay", QStringLiteral("segreteria@esempio.it"));
        imp("EmailTo", QStringLiteral("cliente@esempio.it"));
        imp("EmailOggetto", QStringLiteral("Liquidazione IVA 03/2018"));
        imp("EmailTesto", QStringLiteral("Buongiorno,\nin allegato la liquidazione.\nCordiali saluti"));
        imp("EmailFileLog", dir.filePath(QStringLiteral("posta.log")));
    }
    // Prints one page to the automatic PDF, which then goes by e-mail.
    void stampa(FormStampaInCorso* box) {
        Stampa st;
        st.ogOpzSta = opz;
        st.ofrmStampaInCorso = box;
        Valore attivo;
        ASSERT_TRUE(st.LanciaComandoSta(QStringLiteral("AttivaPdfAutom"), 12, attivo));
        st.AvviaDocumento();
        st.StampaTesto(0, QStringLiteral("Liquidazione periodica IVA"));
        st.FineStampa();
    }
};

TEST_F(PostaTest, AutomaticPdfReachesTheServerWithSubjectBodyAndAttachment) {
    ServerSmtp server(dir.filePath(QString()), Utente, Parola);
    ASSERT_GT(server.porta, 0) << server.errore.toStdString();
    opzioniEmail(server.porta, Parola);
    stampa(nullptr);

    // Told to the user, as a failure would be.
    ASSERT_EQ(dialoghi->mostrati.size(), 1) << dialoghi->testi().join("|").toStdString();
    EXPECT_EQ(dialoghi->mostrati[0].testo,
              QStringLiteral("Invio dell'email riuscito.\r\nIl file PDF \"%1\" è stato inviato a cliente@esempio.it.")
                  .arg(dir.filePath(QStringLiteral("liquidazione.pdf"))));
    EXPECT_EQ(dialoghi->mostrati[0].stile, StileMsg::SoloOk | StileMsg::Informazione);
    // Under the program's title, as every other box.
    EXPECT_EQ(dialoghi->mostrati[0].titolo, ctxComponenti().gsTitoloApp);
    EXPECT_EQ(server.busta(1), "studio@esempio.it\ncliente@esempio.it\n");
    const QByteArray m = server.messaggio(1);
    ASSERT_FALSE(m.isEmpty());
    EXPECT_TRUE(m.contains("\r\nSubject: Liquidazione IVA 03/2018\r\n"));
    EXPECT_TRUE(m.contains("\r\nTo: cliente@esempio.it\r\n"));
    EXPECT_TRUE(m.contains("\r\nReply-To: segreteria@esempio.it\r\n"));
    EXPECT_TRUE(m.startsWith("From: \"Studio Bianchi\" <studio@esempio.it>\r\n"));
    EXPECT_EQ(ParteMime(m, "text/plain"), "Buongiorno,\r\nin allegato la liquidazione.\r\nCordiali saluti");
    EXPECT_TRUE(m.contains("filename=\"liquidazione.pdf\""));
    EXPECT_TRUE(ParteMime(m, "application/pdf").startsWith("%PDF"));
    EXPECT_EQ(ParteMime(m, "application/pdf"), leggi(dir.filePath(QStringLiteral("liquidazione.pdf"))));
    EXPECT_FALSE(leggi(dir.filePath(QStringLiteral("posta.log"))).contains(Parola.toUtf8()));
}

// The PDF goes as it was written: another member of the output folder who,
// between the writing and the sending, puts at the PDF's name a link to a
// private file of the user's gets nothing of that file mailed.
TEST_F(PostaTest, TheAttachmentIsThePdfWrittenWhateverItsNameLeadsToWhenSent) {
    ServerSmtp server(dir.filePath(QString()), Utente, Parola);
    ASSERT_GT(server.porta, 0) << server.errore.toStdString();
    opzioniEmail(server.porta, Parola);
    // The folder of the prints belongs to the other member, who may rename in it.
    const QString condivisa = dir.filePath(QStringLiteral("condivisa"));
    ASSERT_TRUE(QDir().mkpath(condivisa));
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chown(QFile::encodeName(condivisa).constData(), AltroUtente::kA, AltroUtente::kA), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(condivisa).constData(), 0777), 0);
    opz->PathDefault = condivisa;
    const QString privato = dir.filePath(QStringLiteral("privato.txt"));
    {
        QFile f(privato);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("estratto conto del titolare");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(privato).constData(), 0600), 0);
    QByteArray scritto;
    bool scambiato = false;
    ImpostaPassoProva([&](const char* passo, const QString& nome) {
        if (std::string_view(passo) != "prima-della-posta") return;
        scritto = leggi(nome);
        AltroUtente::Come altro(AltroUtente::kA);
        scambiato = ::rename(QFile::encodeName(nome).constData(), QFile::encodeName(nome + ".vecchio").constData()) == 0 &&
                    ::symlink(QFile::encodeName(privato).constData(), QFile::encodeName(nome).constData()) == 0;
    });
    stampa(nullptr);
    ImpostaPassoProva(nullptr);

    ASSERT_TRUE(scambiato);
    EXPECT_EQ(dialoghi->testi().join("|").left(27), "Invio dell'email riuscito.\r") << dialoghi->testi().join("|").toStdString();
    const QByteArray allegato = ParteMime(server.messaggio(1), "application/pdf");
    EXPECT_TRUE(allegato.startsWith("%PDF"));
    EXPECT_EQ(allegato, scritto);
}

TEST_F(PostaTest, RefusedLoginAsksAgainAndSendsWithTheNewData) {
    struct Caso {
        const char* nome;
        QStringList risposte;  // passwords the user gives at each question; none: gives up
        int domande;
        bool inviato;
    } casi[] = {
        {.nome = "corrected at the first question", .risposte = {Parola}, .domande = 1, .inviato = true},
        {.nome = "wrong again, then corrected", .risposte = {"ancora-sbagliata", Parola}, .domande = 2, .inviato = true},
        {.nome = "user gives up", .risposte = {}, .domande = 1, .inviato = false},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        QTemporaryDir ricevuti;
        ServerSmtp server(ricevuti.path(), Utente, Parola);
        ASSERT_GT(server.porta, 0) << server.errore.toStdString();
        opzioniEmail(server.porta, QStringLiteral("sbagliata"));
        dialoghi->mostrati.clear();
        BoxLogin box;
        box.opz = opz;
        box.nuovePassword = caso.risposte;
        stampa(&box);
        EXPECT_EQ(box.domande, caso.domande);
        EXPECT_EQ(!server.messaggio(1).isEmpty(), caso.inviato);
        if (caso.inviato) {
            ASSERT_EQ(dialoghi->mostrati.size(), 1);
            EXPECT_TRUE(dialoghi->mostrati[0].testo.startsWith(QStringLiteral("Invio dell'email riuscito.")));
        } else {
            // Told, never as a success, and without the password.
            ASSERT_EQ(dialoghi->mostrati.size(), 1);
            EXPECT_TRUE(dialoghi->mostrati[0].testo.startsWith(QStringLiteral("Invio dell'email non riuscito.")));
            EXPECT_FALSE(dialoghi->mostrati[0].testo.contains(QStringLiteral("sbagliata")));
        }
    }
}

// "Sendmail" pipes the whole message to `sendmail -t`; "Outlook" hands it to
// the desktop's mail program. Stand-ins of both keep what they were given.
TEST_F(PostaTest, SendmailAndTheDesktopMailProgram) {
    const QString bin = dir.filePath("bin");
    QDir().mkpath(bin);
    auto script = [&](const char* nome, const QByteArray& corpo) {
        QFile f(bin + "/" + nome);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + corpo);
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    };
    const QString uscita = dir.filePath("uscita");
    script("sendmail", ("echo \"$@\" > '" + uscita + ".arg'; cat > '" + uscita + "'\n").toUtf8());
    script("xdg-email", ("for a in \"$@\"; do echo \"$a\"; done > '" + uscita + ".tmp'; mv '" + uscita + ".tmp' '" +
                         uscita + ".xdg'\n").toUtf8());
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8() + ":" + path);
    QFile pdf(dir.filePath("stampa.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write("%PDF-1.4 prova");
    pdf.close();
    MessaggioPosta m;
    m.mittente = QStringLiteral("studio@esempio.it");
    m.destinatario = QStringLiteral("cliente@esempio.it");
    m.oggetto = QStringLiteral("Liquidazione");
    m.testo = QStringLiteral("In allegato.");
    m.allegato = pdf.fileName();
    ConfigPosta c;
    c.metodo = QStringLiteral("S");
    c.password = Parola;
    EXPECT_EQ(ggPosta().Invia(m, c).esito, EsitoPosta::Inviato);
    EXPECT_EQ(leggi(uscita + ".arg"), "-t -i\n");
    EXPECT_TRUE(leggi(uscita).startsWith("From: studio@esempio.it\r\nTo: cliente@esempio.it\r\n"));
    EXPECT_EQ(ParteMime(leggi(uscita), "application/pdf"), "%PDF-1.4 prova");
    EXPECT_FALSE(leggi(uscita).contains(Parola.toUtf8()));

    c.metodo = QStringLiteral("O");
    EXPECT_EQ(ggPosta().Invia(m, c).esito, EsitoPosta::Inviato);
    // The desktop's program runs on its own: its arguments are awaited, within a bound.
    const QDeadlineTimer limite(30000);
    while (!QFile::exists(uscita + ".xdg") && !limite.hasExpired()) QThread::yieldCurrentThread();
    // It reads the attachment by name, later: it gets a copy of the bytes, in
    // a folder of the user's own that nobody else may enter.
    const QStringList argomenti = QString::fromUtf8(leggi(uscita + ".xdg")).split('\n');
    ASSERT_EQ(argomenti.size(), 9) << argomenti.join('|').toStdString();
    EXPECT_EQ(argomenti.mid(0, 6), (QStringList{"--utf8", "--subject", "Liquidazione", "--body", "In allegato.", "--attach"}));
    EXPECT_EQ(argomenti.mid(7), (QStringList{"cliente@esempio.it", ""}));
    const QString copia = argomenti[6];
    EXPECT_NE(copia, pdf.fileName());
    EXPECT_EQ(QFileInfo(copia).fileName(), "stampa.pdf");
    EXPECT_EQ(leggi(copia), "%PDF-1.4 prova");
    struct stat cartella {};
    ASSERT_EQ(::lstat(QFile::encodeName(QFileInfo(copia).path()).constData(), &cartella), 0);
    EXPECT_TRUE(S_ISDIR(cartella.st_mode));
    EXPECT_EQ(cartella.st_mode & 07777, 0700u);
    EXPECT_EQ(cartella.st_uid, ::geteuid());
    QDir(QFileInfo(copia).path()).removeRecursively();

    // A missing attachment or recipient is a failure, never a sending.
    m.allegato = dir.filePath("manca.pdf");
    EXPECT_EQ(ggPosta().Invia(m, c).esito, EsitoPosta::Errore);
    m.allegato.clear();
    m.destinatario.clear();
    EXPECT_EQ(ggPosta().Invia(m, c).esito, EsitoPosta::Errore);
    qputenv("PATH", path);
}

// A server that takes the connection and never says a word: while it is
// waited for, the window loop runs (a timer keeps firing) and "Interrompi la
// stampa" on the print-in-progress box ends the wait. The PDF stays, named
// in the box, and nothing is counted as sent.
TEST_F(PostaTest, ASilentServerFreezesNothingAndTheStopEndsTheWait) {
    QTcpServer muto;
    ASSERT_TRUE(muto.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> collegati;
    QObject::connect(&muto, &QTcpServer::newConnection, [&] {
        while (muto.hasPendingConnections()) collegati << muto.nextPendingConnection();
    });
    opzioniEmail(muto.serverPort(), Parola);
    // Longer than the tests' time limit: only the stop ends this wait.
    opz->ImpOpzione(QStringLiteral("EmailAttesa"), 12, 600);

    frmStampaInCorso* box = frmStampaInCorso::Istanza();
    Stampa st;
    st.ogOpzSta = opz;
    st.ofrmStampaInCorso = box;
    box->Prepara(QStringLiteral("Liquidazione Iva Periodica"), &st);
    box->MostraInCorso();
    // Ticks counted once the server holds the connection; the fifth clicks the stop.
    int battiti = 0;
    QTimer orologio;
    orologio.setInterval(10);
    QObject::connect(&orologio, &QTimer::timeout, [&] {
        if (!collegati.isEmpty() && ++battiti == 5) QTest::mouseClick(box->ComStampa, Qt::LeftButton);
    });
    orologio.start();
    Valore attivo;
    ASSERT_TRUE(st.LanciaComandoSta(QStringLiteral("AttivaPdfAutom"), 12, attivo));
    st.AvviaDocumento();
    st.StampaTesto(0, QStringLiteral("Liquidazione periodica IVA"));
    st.FineStampa();
    orologio.stop();

    EXPECT_GE(battiti, 5);
    const QString pdf = dir.filePath(QStringLiteral("liquidazione.pdf"));
    EXPECT_TRUE(leggi(pdf).startsWith("%PDF"));
    ASSERT_EQ(dialoghi->mostrati.size(), 1) << dialoghi->testi().join("|").toStdString();
    EXPECT_EQ(dialoghi->mostrati[0].testo, QStringLiteral("Invio dell'email interrotto.\r\n"
                                                          "Il file PDF \"%1\" è stato creato ma non inviato.")
                                               .arg(pdf));
    EXPECT_TRUE(leggi(dir.filePath(QStringLiteral("posta.log"))).contains("\tnon inviata: interrotta"));
    EXPECT_FALSE(box->isVisible());
    qDeleteAll(collegati);
}

// How long a silent server is waited for is the options' "EmailAttesa": the
// print hands it to the sending, and a server that greets, answers and then
// falls silent is given up after it, told as a failure, not as a stop. The
// stop here is only the way out should the wait not end: well before the
// default wait, and far after the one of the options.
TEST_F(PostaTest, TheOptionsWaitGivesUpAServerSilentAfterItsGreeting) {
    class Registra : public ServizioPosta {
    public:
        QList<int> attese;
        RisultatoPosta Invia(const MessaggioPosta&, const ConfigPosta& c) override {
            attese << c.attesa;
            return {EsitoPosta::Inviato, {}};
        }
    };
    auto registra = std::make_shared<Registra>();
    ImpostaServizioPosta(registra);
    opzioniEmail(25, Parola);
    opz->ImpOpzione(QStringLiteral("EmailAttesa"), 12, 7);
    stampa(nullptr);
    ImpostaServizioPosta(nullptr);
    EXPECT_EQ(registra->attese, QList<int>{7}) << "the options' wait is not the sending's";

    // Greets, answers EHLO, and says nothing after that.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> collegati;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = server.nextPendingConnection()) {
            collegati << s;
            s->write("220 prova ESMTP\r\n");
            QObject::connect(s, &QTcpSocket::readyRead, [s] {
                while (s->canReadLine())
                    if (s->readLine().toUpper().startsWith("EHLO")) s->write("250 prova\r\n");
            });
        }
    });
    MessaggioPosta m;
    m.mittente = Utente;
    m.destinatario = QStringLiteral("cliente@esempio.it");
    m.oggetto = QStringLiteral("Liquidazione");
    ConfigPosta c;
    c.metodo = QStringLiteral("E");
    c.server = QStringLiteral("127.0.0.1");
    c.porta = server.serverPort();
    c.attesa = 1;
    const QDeadlineTimer uscita(20000);
    c.continua = [&] {
        QCoreApplication::processEvents();
        return !uscita.hasExpired();
    };
    const RisultatoPosta r = ggPosta().Invia(m, c);
    EXPECT_EQ(r.esito, EsitoPosta::Errore) << r.dettaglio.toStdString();
    EXPECT_TRUE(r.dettaglio.startsWith(QStringLiteral("Il server di posta non risponde (127.0.0.1:%1)").arg(c.porta)))
        << r.dettaglio.toStdString();
    EXPECT_FALSE(collegati.isEmpty());
    qDeleteAll(collegati);
}

// Who named the log (the owner of the common values file, as the menu
// tells it) reaches the sending; a value of the user's own names nobody.
TEST_F(PostaTest, WhoNamedTheLogReachesTheSending) {
    class Registra : public ServizioPosta {
    public:
        QList<long> chi;
        RisultatoPosta Invia(const MessaggioPosta&, const ConfigPosta& c) override {
            chi << c.proprietarioLog;
            return {EsitoPosta::Inviato};
        }
    };
    auto registra = std::make_shared<Registra>();
    ImpostaServizioPosta(registra);
    opzioniEmail(25, Parola);
    stampa(nullptr);
    opz->ImpOpzione(QStringLiteral("EmailFileLogProprietario"), 12, QStringLiteral("60001"));
    stampa(nullptr);
    ImpostaServizioPosta(nullptr);
    EXPECT_EQ(registra->chi, (QList<long>{-1, 60001}));
}

// A server that cannot be reached, or that never answers within the wait of
// the settings, is told in Italian; the mail library's words go to the log
// only.
TEST_F(PostaTest, AServerThatCannotBeReachedIsToldInItalian) {
    QTcpServer muto;
    ASSERT_TRUE(muto.listen(QHostAddress::LocalHost));
    QTcpServer chiuso;
    ASSERT_TRUE(chiuso.listen(QHostAddress::LocalHost));
    const quint16 portaChiusa = chiuso.serverPort();
    chiuso.close();
    const struct {
        const char* nome;
        quint16 porta;
        QString italiano;
    } casi[] = {
        {"nothing listens", portaChiusa,
         QStringLiteral("Impossibile collegarsi al server di posta 127.0.0.1:%1: il collegamento è stato rifiutato o il "
                        "server non è raggiungibile. Controllare il server, la porta e la rete")
             .arg(portaChiusa)},
        {"accepts and never answers", muto.serverPort(),
         QStringLiteral("Il server di posta non risponde (127.0.0.1:%1): il tempo di attesa è scaduto")
             .arg(muto.serverPort())},
    };
    MessaggioPosta m;
    m.mittente = Utente;
    m.destinatario = QStringLiteral("cliente@esempio.it");
    m.oggetto = QStringLiteral("Liquidazione");
    const QString registro = dir.filePath(QStringLiteral("posta.log"));
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        QFile::remove(registro);
        ConfigPosta c;
        c.metodo = QStringLiteral("E");
        c.server = QStringLiteral("127.0.0.1");
        c.porta = caso.porta;
        c.attesa = 1;
        c.fileLog = registro;
        const RisultatoPosta r = ggPosta().Invia(m, c);
        EXPECT_EQ(r.esito, EsitoPosta::Errore);
        EXPECT_EQ(r.dettaglio, caso.italiano);
        EXPECT_FALSE(r.libreria.trimmed().isEmpty());
        EXPECT_TRUE(leggi(registro).endsWith(("\tnon inviata\t" + caso.italiano + " - " + r.libreria + "\r\n").toUtf8()))
            << leggi(registro).toStdString();
    }
}

// The failed-send box of a print says what happened in Italian only.
TEST_F(PostaTest, TheFailedSendBoxIsItalianOnly) {
    QTcpServer chiuso;
    ASSERT_TRUE(chiuso.listen(QHostAddress::LocalHost));
    const quint16 porta = chiuso.serverPort();
    chiuso.close();
    opzioniEmail(porta, Parola);
    stampa(nullptr);
    ASSERT_EQ(dialoghi->mostrati.size(), 1);
    const QString box = dialoghi->mostrati[0].testo;
    EXPECT_TRUE(box.endsWith(QStringLiteral("Impossibile collegarsi al server di posta 127.0.0.1:%1: il collegamento è "
                                            "stato rifiutato o il server non è raggiungibile. Controllare il server, la "
                                            "porta e la rete")
                                 .arg(porta)))
        << box.toStdString();
    EXPECT_FALSE(box.contains(QStringLiteral("Couldn't")) || box.contains(QStringLiteral("Failed")) ||
                 box.contains(QStringLiteral("connect to")))
        << box.toStdString();
    EXPECT_TRUE(leggi(dir.filePath(QStringLiteral("posta.log"))).contains("\tnon inviata\tImpossibile collegarsi"));
}

// An address the server refuses is named in the box, recipient or sender as
// the exchange shows; nothing is sent, and the log says why.
TEST_F(PostaTest, TheAddressTheServerRefusedIsNamed) {
    const struct {
        const char* nome;
        QString destinatari;
        QString rifiutato;
        QString italiano;  // after the server's name and port
    } casi[] = {
        {"the only recipient", "sconosciuto@esempio.it", "sconosciuto@esempio.it",
         "ha rifiutato il destinatario \"sconosciuto@esempio.it\" del messaggio"},
        {"the second of two recipients", "cliente@esempio.it; sconosciuto@esempio.it", "sconosciuto@esempio.it",
         "ha rifiutato il destinatario \"sconosciuto@esempio.it\" del messaggio"},
        {"the sender", "cliente@esempio.it", Utente,
         "ha rifiutato il mittente \"studio@esempio.it\" del messaggio (l'indirizzo email di chi invia)"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        QTemporaryDir ricevuti;
        ServerSmtp server(ricevuti.path(), Utente, Parola, {caso.rifiutato});
        ASSERT_GT(server.porta, 0) << server.errore.toStdString();
        opzioniEmail(server.porta, Parola);
        opz->ImpOpzione(QStringLiteral("EmailTo"), 12, caso.destinatari);
        dialoghi->mostrati.clear();
        stampa(nullptr);
        const QString atteso = QStringLiteral("Il server di posta 127.0.0.1:%1 ").arg(server.porta) + caso.italiano;
        ASSERT_EQ(dialoghi->mostrati.size(), 1);
        EXPECT_TRUE(dialoghi->mostrati[0].testo.startsWith(QStringLiteral("Invio dell'email non riuscito.")));
        EXPECT_TRUE(dialoghi->mostrati[0].testo.endsWith(atteso)) << dialoghi->mostrati[0].testo.toStdString();
        EXPECT_TRUE(server.messaggio(1).isEmpty());
        EXPECT_TRUE(leggi(dir.filePath(QStringLiteral("posta.log"))).contains(("\tnon inviata\t" + atteso).toUtf8()));
    }
}

// An attachment that cannot be read, or that is a database the program
// holds (or its log), and a log that cannot be written (such a database, a
// link, a missing folder), fail the sending with a message naming the file:
// nothing reaches the server, the database's log keeps its bytes, and the
// e-mail log, when there is one, says "non inviata".
TEST_F(PostaTest, AnAttachmentOrALogThatCannotBeUsedFailsTheSending) {
    ServerSmtp server(dir.filePath(QString()), Utente, Parola);
    ASSERT_GT(server.porta, 0) << server.errore.toStdString();
    QTemporaryDir cartellaDb;
    DbInUso db(cartellaDb.path());
    const QString wal = db.File() + QStringLiteral("-wal");
    ASSERT_TRUE(QFile::link(wal, dir.filePath(QStringLiteral("collegamento-wal"))));
    const QByteArray walPrima = leggi(wal);
    ASSERT_FALSE(walPrima.isEmpty());
    const QString registro = dir.filePath(QStringLiteral("posta.log"));
    const struct {
        const char* nome;
        QString allegato, log;
        QString messaggio;
    } casi[] = {
        {"missing attachment", dir.filePath(QStringLiteral("manca.pdf")), registro,
         QStringLiteral("Impossibile leggere l'allegato \"%1\": il file non esiste").arg(dir.filePath(QStringLiteral("manca.pdf")))},
        {"a folder as attachment", cartellaDb.path(), registro,
         QStringLiteral("L'allegato non può essere inviato: \"%1\" non è un file ordinario").arg(cartellaDb.path())},
        {"the held database's log as attachment", wal, registro,
         QStringLiteral("L'allegato non può essere inviato: Il file \"%1\" è un database aperto dal programma").arg(wal)},
        {"a link to it as attachment", dir.filePath(QStringLiteral("collegamento-wal")), registro,
         QStringLiteral("L'allegato non può essere inviato: Il file \"%1\" è un database aperto dal programma")
             .arg(dir.filePath(QStringLiteral("collegamento-wal")))},
        {"the held database's log as e-mail log", QString(), wal,
         QStringLiteral("Il registro delle email \"%1\" non può essere scritto: Il file \"%1\" è un database aperto dal "
                        "programma")
             .arg(wal)},
        // A log that cannot be written is no reason to send unlogged: nothing goes.
        {"a link to it as e-mail log", QString(), dir.filePath(QStringLiteral("collegamento-wal")),
         QStringLiteral("Il registro delle email \"%1\" non può essere scritto: il nome è un collegamento simbolico")
             .arg(dir.filePath(QStringLiteral("collegamento-wal")))},
        {"a log in a missing folder", QString(), dir.filePath(QStringLiteral("manca/posta.log")),
         QStringLiteral("Il registro delle email \"%1\" non può essere scritto: la cartella non esiste")
             .arg(dir.filePath(QStringLiteral("manca/posta.log")))},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        QFile::remove(registro);
        MessaggioPosta m;
        m.mittente = Utente;
        m.destinatario = QStringLiteral("cliente@esempio.it");
        m.oggetto = QString::fromUtf8(caso.nome);
        m.allegato = caso.allegato;
        ConfigPosta c;
        c.metodo = QStringLiteral("E");
        c.server = QStringLiteral("127.0.0.1");
        c.porta = server.porta;
        c.login = Utente;
        c.password = Parola;
        c.fileLog = caso.log;
        const RisultatoPosta r = ggPosta().Invia(m, c);
        EXPECT_EQ(leggi(wal), walPrima);
        EXPECT_EQ(r.esito, EsitoPosta::Errore);
        EXPECT_TRUE(r.dettaglio.startsWith(caso.messaggio)) << r.dettaglio.toStdString();
        EXPECT_TRUE(server.messaggio(1).isEmpty());
        if (caso.log == registro) EXPECT_TRUE(leggi(registro).contains("\tnon inviata\t")) << leggi(registro).toStdString();
    }
    EXPECT_EQ(db.AltroProcessoScrive(), QString());
}

TEST_F(PostaTest, AddressesAndMimeHeaders) {
    EXPECT_EQ(IndirizzoNudo(QStringLiteral("\"Studio\" <a@b.it>")), "a@b.it");
    EXPECT_EQ(IndirizzoNudo(QStringLiteral(" a@b.it ")), "a@b.it");
    EXPECT_EQ(Destinatari(QStringLiteral("a@b.it; \"C\" <c@d.it>,,e@f.it")), QStringList({"a@b.it", "c@d.it", "e@f.it"}));
    MessaggioPosta m;
    m.mittente = QStringLiteral("\"Società Rossi\" <a@b.it>");
    m.destinatario = QStringLiteral("c@d.it");
    m.oggetto = QStringLiteral("Liquidazione è pronta");
    m.notifica = true;
    const QByteArray mime = ComponiMime(m, QDateTime(QDate(2018, 4, 16), QTime(9, 30), QTimeZone::utc()));
    EXPECT_TRUE(mime.startsWith("From: =?UTF-8?B?" + QStringLiteral("Società Rossi").toUtf8().toBase64() + "?= <a@b.it>\r\n"));
    EXPECT_TRUE(mime.contains("\r\nSubject: =?UTF-8?B?" + m.oggetto.toUtf8().toBase64() + "?=\r\n"));
    EXPECT_TRUE(mime.contains("\r\nDisposition-Notification-To: "));
    EXPECT_TRUE(mime.contains("\r\nDate: Mon, 16 Apr 2018 09:30:00 +0000\r\n"));
    EXPECT_FALSE(mime.contains("application/pdf"));
    // A sender's name holding a line break goes encoded: it adds no header.
    m.mittente = QStringLiteral("\"Studio\r\nBcc: spia@x.it\" <a@b.it>");
    const QByteArray iniettato = ComponiMime(m, QDateTime(QDate(2018, 4, 16), QTime(9, 30), QTimeZone::utc()));
    EXPECT_FALSE(iniettato.contains("\r\nBcc:")) << iniettato.left(200).toStdString();
    EXPECT_TRUE(iniettato.startsWith("From: =?UTF-8?B?")) << iniettato.left(200).toStdString();
}

}  // namespace

namespace {

// The login and password go only to a server the user chose himself: a
// server, port or choice of SSL from a values file others could write sends
// nothing of them, also over TLS under a certificate the system trusts (a
// member may run a server under a name of his own); a server that asks for
// no login still gets the message. The administrator's file and the user's
// own are his choice. Over TLS the sending runs in a process of its own, in
// a mount namespace where the system's certificates are the test's.
TEST_F(PostaTest, APasswordGoesOnlyToAServerTheUserChose) {
    if (const QByteArray figlio = qgetenv("COMIVA_INVIO_FIGLIO"); !figlio.isEmpty()) {
        const QList<QByteArray> p = figlio.split(' ');
        MessaggioPosta m;
        m.mittente = Utente;
        m.destinatario = QStringLiteral("cliente@esempio.it");
        m.oggetto = QStringLiteral("Stampa");
        ConfigPosta c;
        c.metodo = QStringLiteral("E");
        c.server = QStringLiteral("127.0.0.1");
        c.porta = p.at(0).toInt();
        c.ssl = true;
        c.login = Utente;
        c.password = Parola;
        c.scrittoriInvio = p.size() > 1 ? QString::fromUtf8(p.at(1)) : QString();
        const RisultatoPosta r = ggPosta().Invia(m, c);
        std::printf("ESITO %d\n%s\n", static_cast<int>(r.esito), r.dettaglio.toUtf8().constData());
        return;
    }
    QTemporaryDir tls;
    const QString certificato = tls.filePath("c.pem"), chiave = tls.filePath("k.pem");
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", chiave, "-out", certificato,
                              "-days", "1", "-subj", "/CN=posta.membro", "-addext", "subjectAltName=IP:127.0.0.1"});
    ASSERT_TRUE(openssl.waitForFinished(60000) && openssl.exitCode() == 0) << openssl.readAllStandardError().toStdString();
    const struct {
        const char* nome;
        QString scrittori;
        bool ssl;
        bool inviata;
    } casi[] = {
        {"server dell'utente", QString(), false, true},
        {"server del file dell'amministratore", QStringLiteral("u0"), false, true},
        {"server di un file che il gruppo può scrivere", QStringLiteral("g60010"), false, false},
        {"server di un file di un altro utente", QStringLiteral("u60001"), false, false},
        {"server di un file con un altro nome", QStringLiteral("*!"), false, false},
        {"server dell'utente con TLS", QString(), true, true},
        {"server con TLS di un file che il gruppo può scrivere", QStringLiteral("g60010"), true, false},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        QTemporaryDir ricevuti;
        ServerSmtp server(ricevuti.path(), Utente, Parola, {}, caso.ssl ? certificato : QString(),
                          caso.ssl ? chiave : QString());
        ASSERT_GT(server.porta, 0) << server.errore.toStdString();
        RisultatoPosta r;
        if (caso.ssl) {
            QProcess figlio;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("COMIVA_INVIO_FIGLIO", QString::number(server.porta) + ' ' + caso.scrittori);
            figlio.setProcessEnvironment(env);
            const char* sistema = "/etc/ssl/certs/ca-certificates.crt";
            figlio.start("unshare", {"-m", "--propagation", "private", "sh", "-c",
                                     QStringLiteral("mount --bind \"$1\" %1 || exit 9; \"$2\" "
                                                    "--gtest_filter=PostaTest.APasswordGoesOnlyToAServerTheUserChose; "
                                                    "r=$?; umount %1; exit $r")
                                         .arg(sistema),
                                     "sh", certificato, QCoreApplication::applicationFilePath()});
            ASSERT_TRUE(figlio.waitForFinished(120000) && figlio.exitCode() == 0)
                << figlio.readAllStandardError().toStdString();
            const QString uscita = QString::fromUtf8(figlio.readAllStandardOutput());
            const qsizetype i = uscita.indexOf("ESITO ");
            ASSERT_GE(i, 0) << uscita.toStdString();
            r.esito = static_cast<EsitoPosta>(uscita.mid(i + 6, 1).toInt());
            r.dettaglio = uscita.mid(i + 8).section('\n', 0, 0);
        } else {
            MessaggioPosta m;
            m.mittente = Utente;
            m.destinatario = QStringLiteral("cliente@esempio.it");
            m.oggetto = QString::fromUtf8(caso.nome);
            ConfigPosta c;
            c.metodo = QStringLiteral("E");
            c.server = QStringLiteral("127.0.0.1");
            c.porta = server.porta;
            c.login = Utente;
            c.password = Parola;
            c.scrittoriInvio = caso.scrittori;
            r = ggPosta().Invia(m, c);
        }
        if (caso.inviata) {
            EXPECT_EQ(r.esito, EsitoPosta::Inviato) << r.dettaglio.toStdString();
            EXPECT_TRUE(server.autenticazioni().contains(Parola.toUtf8()));
            continue;
        }
        EXPECT_EQ(r.esito, EsitoPosta::Errore);
        EXPECT_TRUE(server.autenticazioni().isEmpty()) << server.autenticazioni().toStdString();
        EXPECT_TRUE(server.messaggio(1).isEmpty());
        EXPECT_TRUE(r.dettaglio.startsWith(QStringLiteral("Login e password non sono stati inviati al server di posta "
                                                          "127.0.0.1:%1: il server, la porta o la scelta SSL vengono da "
                                                          "un file dei valori che può essere scritto anche %2")
                                               .arg(server.porta)
                                               .arg(NomiScrittoriDa(ScrittoriDaTesto(caso.scrittori)))))
            << r.dettaglio.toStdString();
    }
}

// The sender and the reply address come from values files that others of
// the office may write: one that is no plain address (an option for the mail
// program, a second header, a second address) sends nothing, and the
// sending names the value.
TEST_F(PostaTest, ASenderOrReplyThatIsNoAddressSendsNothing) {
    const struct {
        const char* nome;
        QString mittente;
        QString rispondiA;
        const char* cosa;
    } casi[] = {
        {"an option as the sender", QStringLiteral("-oQ/tmp/coda@esempio.it"), QString(), "L'indirizzo di chi invia"},
        {"a header after the sender", QStringLiteral("studio@esempio.it\r\nBcc: spia@esempio.it"), QString(),
         "L'indirizzo di chi invia"},
        {"two reply addresses", QStringLiteral("studio@esempio.it"), QStringLiteral("a@esempio.it, spia@esempio.it"),
         "L'indirizzo di risposta"},
        {"a header after the reply", QStringLiteral("studio@esempio.it"),
         QStringLiteral("a@esempio.it\nBcc: spia@esempio.it"), "L'indirizzo di risposta"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        QTemporaryDir ricevuti;
        ServerSmtp server(ricevuti.path(), Utente, Parola);
        ASSERT_GT(server.porta, 0) << server.errore.toStdString();
        MessaggioPosta m;
        m.mittente = caso.mittente;
        m.rispondiA = caso.rispondiA;
        m.destinatario = QStringLiteral("cliente@esempio.it");
        m.oggetto = QStringLiteral("Liquidazione");
        ConfigPosta c;
        c.metodo = QStringLiteral("E");
        c.server = QStringLiteral("127.0.0.1");
        c.porta = server.porta;
        const RisultatoPosta r = ggPosta().Invia(m, c);
        EXPECT_EQ(r.esito, EsitoPosta::Errore);
        EXPECT_TRUE(r.dettaglio.startsWith(QString::fromUtf8(caso.cosa))) << r.dettaglio.toStdString();
        EXPECT_TRUE(r.dettaglio.endsWith(QStringLiteral("non è un indirizzo email valido: l'email non è stata inviata")))
            << r.dettaglio.toStdString();
        EXPECT_TRUE(server.messaggio(1).isEmpty());
    }
}

// The e-mail log named by a values file others could write gets the line
// only where each of them could write it himself: a member's name for a new
// file in the user's private folder (a shell's start-up file, say) makes
// nothing and sends nothing; the office's folder, a writer the folder's access
// list lets in, and the user's own name keep the log.
TEST_F(PostaTest, ALogNamedByOthersIsWrittenOnlyWhereEachOfThemCouldWriteIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "a folder of the office's group needs root";
    ServerSmtp server(dir.filePath(QString()), Utente, Parola);
    ASSERT_GT(server.porta, 0) << server.errore.toStdString();
    const QString privata = dir.filePath(QStringLiteral("privata")), ufficio = dir.filePath(QStringLiteral("ufficio")),
                  condivisa = dir.filePath(QStringLiteral("condivisa"));
    for (const QString& d : {privata, ufficio, condivisa}) ASSERT_TRUE(QDir().mkdir(d));
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(privata).constData(), 0700), 0);
    ASSERT_EQ(::chown(QFile::encodeName(ufficio).constData(), 0, 60010), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(ufficio).constData(), 02770), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(condivisa).constData(), 0700), 0);
    ASSERT_EQ(QProcess::execute(QStringLiteral("setfacl"), {QStringLiteral("-m"), QStringLiteral("u:60001:rwx"), condivisa}), 0);
    const struct {
        const char* nome;
        QString cartella, scrittori;
        bool scritto;
    } casi[] = {
        {"nome dell'utente, cartella privata", privata, QString(), true},
        {"nome del gruppo, cartella del gruppo", ufficio, QStringLiteral("g60010"), true},
        {"nome di un collega, cartella che la sua lista d'accesso lascia scrivere", condivisa, QStringLiteral("u60001"), true},
        {"nome del gruppo, cartella privata", privata, QStringLiteral("g60010"), false},
        {"nome di un collega, cartella privata", privata, QStringLiteral("u60001 g60010"), false},
    };
    int inviati = 0;
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        const QString registro = caso.cartella + QStringLiteral("/.bash_profile");
        QFile::remove(registro);
        MessaggioPosta m;
        m.mittente = Utente;
        m.destinatario = QStringLiteral("cliente@esempio.it");
        m.oggetto = QString::fromUtf8(caso.nome);
        ConfigPosta c;
        c.metodo = QStringLiteral("E");
        c.server = QStringLiteral("127.0.0.1");
        c.porta = server.porta;
        c.login = Utente;
        c.password = Parola;
        c.fileLog = registro;
        c.scrittoriLog = caso.scrittori;
        const RisultatoPosta r = ggPosta().Invia(m, c);
        if (caso.scritto) {
            EXPECT_EQ(r.esito, EsitoPosta::Inviato) << r.dettaglio.toStdString();
            EXPECT_TRUE(leggi(registro).contains(caso.nome)) << leggi(registro).toStdString();
            EXPECT_FALSE(server.messaggio(++inviati).isEmpty());
            continue;
        }
        EXPECT_EQ(r.esito, EsitoPosta::Errore);
        EXPECT_FALSE(QFile::exists(registro));
        EXPECT_TRUE(server.messaggio(inviati + 1).isEmpty());
        EXPECT_TRUE(r.dettaglio.startsWith(QStringLiteral("Il registro delle email \"%1\" non può essere scritto: il "
                                                          "nome viene da un file dei valori che può essere scritto "
                                                          "anche %2")
                                               .arg(registro, NomiScrittoriDa(ScrittoriDaTesto(caso.scrittori)))))
            << r.dettaglio.toStdString();
        EXPECT_TRUE(r.dettaglio.contains(QStringLiteral("non può entrare nella cartella \"%1\"").arg(privata)))
            << r.dettaglio.toStdString();
    }
}

// The automatic PDF's name from a values file others could write puts the
// file only where each of them could put one himself.
TEST_F(PostaTest, APdfNameOthersCouldHaveWrittenLeadsOnlyWhereEachOfThemCouldWrite) {
    if (::geteuid() != 0) GTEST_SKIP() << "a folder of the office's group needs root";
    const QString privata = dir.filePath(QStringLiteral("privata")), ufficio = dir.filePath(QStringLiteral("ufficio"));
    ASSERT_TRUE(QDir().mkdir(privata));
    ASSERT_TRUE(QDir().mkdir(ufficio));
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(privata).constData(), 0700), 0);
    ASSERT_EQ(::chown(QFile::encodeName(ufficio).constData(), 0, 60010), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(ufficio).constData(), 02770), 0);
    const struct {
        const char* nome;
        QString cartella, scrittori;
        bool creato;
    } casi[] = {
        {"nome dell'utente, cartella privata", privata, QString(), true},
        {"nome del gruppo, cartella del gruppo", ufficio, QStringLiteral("g60010"), true},
        {"nome del gruppo, cartella privata", privata, QStringLiteral("g60010"), false},
        {"nome di un altro utente, cartella privata", privata, QStringLiteral("u60001"), false},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        opz->oiStaVid = OpzSta::Stampante;
        opz->osNomeStampante = QStringLiteral("PDFCreator");
        opz->PathDefault = caso.cartella;
        opz->ImpOpzione(QStringLiteral("PdfAutomAbil"), 12, true);
        const QString nome = QString::fromUtf8(caso.nome).replace(QLatin1Char(' '), QLatin1Char('_'));
        opz->ImpOpzione(QStringLiteral("PdfNomeFile"), 12, nome);
        opz->ImpOpzione(QStringLiteral("PdfNomeFileScrittori"), 12, caso.scrittori);
        QString errore;
        try {
            Stampa st;
            st.ogOpzSta = opz;
            Valore attivo;
            st.LanciaComandoSta(QStringLiteral("AttivaPdfAutom"), 12, attivo);
            st.AvviaDocumento();
            st.StampaTesto(0, QStringLiteral("Liquidazione periodica IVA"));
            st.FineStampa();
        } catch (const ErroreRun& e) {
            errore = e.descrizione();
        }
        const QString pdf = caso.cartella + QLatin1Char('/') + nome + QStringLiteral(".pdf");
        EXPECT_EQ(QFile::exists(pdf), caso.creato) << errore.toStdString();
        if (caso.creato) continue;
        EXPECT_TRUE(errore.startsWith(QStringLiteral("Il file PDF \"%1\" non è stato creato: il suo nome (PdfNomeFile) "
                                                     "viene da un file dei valori che può essere scritto anche")
                                          .arg(pdf)))
            << errore.toStdString();
        EXPECT_TRUE(errore.contains(QStringLiteral("non può entrare nella cartella \"%1\"").arg(privata)))
            << errore.toStdString();
    }
}

}  // namespace
