// The desktop's mail program through the real xdg-email: its documented
// hook (an executable xdg-email-hook.sh on PATH) receives the mailto that
// xdg-email built, instead of a mail program being started. The hook keeps
// it in a file; its exit code is the mail program's answer.
#include "components/db/AccessoFile.h"
#include "components/posta/ServizioPosta.h"
#include "support/AltroUtente.h"
#include "support/FileProva.h"
#include "support/VariabileAmbiente.h"

#include <QRegularExpression>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a mailto carries: its address and its fields, decoded, in order.
struct Mailto {
    QString indirizzo;
    QList<QPair<QString, QString>> campi;
    QStringList nomi() const {
        QStringList n;
        for (const auto& c : campi) n << c.first;
        return n;
    }
    QString campo(const QString& nome) const {
        for (const auto& c : campi)
            if (c.first == nome) return c.second;
        return {};
    }
};

Mailto leggiMailto(const QByteArray& testo) {
    Mailto m;
    const QByteArray t = testo.trimmed();
    if (!t.startsWith("mailto:")) return m;
    const qsizetype domanda = t.indexOf('?');
    m.indirizzo = QUrl::fromPercentEncoding(t.mid(7, domanda < 0 ? -1 : domanda - 7));
    if (domanda < 0) return m;
    for (const QByteArray& coppia : t.mid(domanda + 1).split('&')) {
        const qsizetype uguale = coppia.indexOf('=');
        m.campi.append({QString::fromUtf8(coppia.left(uguale)), QUrl::fromPercentEncoding(coppia.mid(uguale + 1))});
    }
    return m;
}

class DesktopTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString bin, consegnato, pdf, privato, sessione;
    std::unique_ptr<VariabileAmbiente> path, runtime;

    void SetUp() override {
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        bin = dir.filePath("bin");
        consegnato = dir.filePath("mailto");
        ASSERT_TRUE(QDir().mkpath(bin));
        hook(0);
        path = std::make_unique<VariabileAmbiente>("PATH", bin.toUtf8() + ":" + qgetenv("PATH"));
        // The session's private folder, where the copies go.
        sessione = dir.filePath("sessione");
        ASSERT_TRUE(QDir().mkpath(sessione));
        ASSERT_EQ(::chmod(QFile::encodeName(sessione).constData(), 0700), 0);
        runtime = std::make_unique<VariabileAmbiente>("XDG_RUNTIME_DIR", QFile::encodeName(sessione));
        pdf = dir.filePath("stampa.pdf");
        ASSERT_TRUE(Scrivi(pdf, "%PDF-1.4 liquidazione"));
        privato = dir.filePath("privato.txt");
        ASSERT_TRUE(Scrivi(privato, "estratto conto del titolare"));
        ASSERT_EQ(::chmod(QFile::encodeName(privato).constData(), 0600), 0);
    }
    void TearDown() override { ImpostaPassoProva(nullptr); }

    // The hook: keeps the mailto it is given and answers `codice`.
    void hook(int codice) {
        const QString h = bin + "/xdg-email-hook.sh";
        ASSERT_TRUE(Scrivi(
            h, ("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + consegnato + "'\nexit " + QString::number(codice) + "\n")
                   .toUtf8()));
        ASSERT_EQ(::chmod(QFile::encodeName(h).constData(), 0755), 0);
    }

    MessaggioPosta messaggio() const {
        MessaggioPosta m;
        m.mittente = QStringLiteral("studio@esempio.it");
        m.destinatario = QStringLiteral("cliente@esempio.it");
        m.oggetto = QStringLiteral("Liquidazione IVA 03/2018");
        m.testo = QStringLiteral("In allegato.");
        m.allegato = pdf;
        return m;
    }
    ConfigPosta desktop() const {
        ConfigPosta c;
        c.metodo = QStringLiteral("O");
        c.fileLog = dir.filePath("posta.log");
        return c;
    }
    QList<QByteArray> mailto() const {
        return Contenuto(consegnato).split('\n').mid(0, Contenuto(consegnato).count('\n'));
    }
};

// What the mail program is handed is the message and nothing else: the
// address, the subject (the attachment's name when empty, which xdg-email
// would refuse), the body only when there is one, and the attachment as a
// copy of the printed bytes in the user's private folder.
TEST_F(DesktopTest, TheMailtoHoldsOnlyWhatItShould) {
    const struct {
        const char* nome;
        QString oggetto, testo, destinatario;
        QString indirizzo;
        QStringList campi;
        QString oggettoInviato;
    } casi[] = {
        {"a whole message", "Liquidazione IVA 03/2018", "In allegato.", "cliente@esempio.it", "cliente@esempio.it",
         {"subject", "body", "attach"}, "Liquidazione IVA 03/2018"},
        {"an empty subject", "", "In allegato.", "cliente@esempio.it", "cliente@esempio.it",
         {"subject", "body", "attach"}, "stampa.pdf"},
        {"a subject of blanks", "   ", "In allegato.", "cliente@esempio.it", "cliente@esempio.it",
         {"subject", "body", "attach"}, "stampa.pdf"},
        {"an empty body", "Liquidazione", "", "cliente@esempio.it", "cliente@esempio.it", {"subject", "attach"},
         "Liquidazione"},
        {"two recipients", "Liquidazione", "In allegato.", "cliente@esempio.it; \"Socio\" <socio@esempio.it>",
         "cliente@esempio.it", {"subject", "body", "attach", "to"}, "Liquidazione"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        QFile::remove(consegnato);
        MessaggioPosta m = messaggio();
        m.oggetto = caso.oggetto;
        m.testo = caso.testo;
        m.destinatario = caso.destinatario;
        const RisultatoPosta r = ggPosta().Invia(m, desktop());
        EXPECT_EQ(r.esito, EsitoPosta::Inviato) << r.dettaglio.toStdString() << " " << r.libreria.toStdString();
        const QList<QByteArray> dati = mailto();
        ASSERT_EQ(dati.size(), 1);
        const Mailto mt = leggiMailto(dati[0]);
        EXPECT_EQ(mt.indirizzo, caso.indirizzo);
        EXPECT_EQ(mt.nomi(), caso.campi) << dati[0].toStdString();
        EXPECT_EQ(mt.campo("subject"), caso.oggettoInviato);
        EXPECT_EQ(mt.campo("body"), caso.testo);
        if (caso.campi.contains("to")) EXPECT_EQ(mt.campo("to"), "socio@esempio.it");
        const QString copia = mt.campo("attach");
        EXPECT_TRUE(copia.startsWith(sessione + "/comiva-posta-")) << copia.toStdString();
        EXPECT_EQ(QFileInfo(copia).fileName(), "stampa.pdf");
        EXPECT_EQ(Contenuto(copia), "%PDF-1.4 liquidazione");
        EXPECT_TRUE(
            Contenuto(dir.filePath("posta.log")).endsWith("\t" + caso.oggettoInviato.toUtf8() + "\tinviata\r\n"));
    }
}

// A recipient value that would be options of xdg-email (attach a private
// file, copy an outside address) is refused before anything runs, naming
// it; so is any value that is not an address.
TEST_F(DesktopTest, ARecipientThatIsNoAddressIsRefusedNamingIt) {
    const struct {
        const char* nome;
        QString destinatario;
        QString rifiutato;
    } casi[] = {
        {"options after an address", "cliente@esempio.it;--attach;" + privato + ";--bcc;spia@x.it", "--attach"},
        {"an option first", "--bcc=spia@x.it", "--bcc=spia@x.it"},
        {"a mailto of its own", "mailto:spia@x.it?attach=" + privato, "mailto:spia@x.it?attach=" + privato},
        {"no address at all", "Rossi Mario", "Rossi Mario"},
        {"a dash before the address", "-cliente@esempio.it", "-cliente@esempio.it"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        QFile::remove(consegnato);
        QFile::remove(dir.filePath("posta.log"));
        MessaggioPosta m = messaggio();
        m.destinatario = caso.destinatario;
        const RisultatoPosta r = ggPosta().Invia(m, desktop());
        EXPECT_EQ(r.esito, EsitoPosta::Errore);
        EXPECT_EQ(r.dettaglio, QStringLiteral("Il destinatario \"%1\" non è un indirizzo email valido: l'email non è "
                                              "stata inviata")
                                   .arg(caso.rifiutato));
        EXPECT_FALSE(QFile::exists(consegnato)) << Contenuto(consegnato).toStdString();
        EXPECT_TRUE(Contenuto(dir.filePath("posta.log")).contains("\tnon inviata\tIl destinatario"));
    }
}

// A refusal of xdg-email or of the mail program fails the sending: the user
// reads it in Italian, the log has the program's own words, and the log
// says "non inviata".
TEST_F(DesktopTest, ARefusalOfTheMailProgramFailsTheSending) {
    // The copy gone before xdg-email looks at it: xdg-email refuses the
    // argument --attach (its exit code 2).
    ImpostaPassoProva([](const char* passo, const QString& nome) {
        if (std::string_view(passo) == "prima-del-programma-di-posta") QFile::remove(nome);
    });
    RisultatoPosta r = ggPosta().Invia(messaggio(), desktop());
    ImpostaPassoProva(nullptr);
    EXPECT_EQ(r.esito, EsitoPosta::Errore);
    EXPECT_EQ(r.dettaglio, "Il programma di posta del desktop non trova l'allegato");
    EXPECT_TRUE(r.libreria.contains("does not exist")) << r.libreria.toStdString();
    EXPECT_FALSE(QFile::exists(consegnato));
    QByteArray log = Contenuto(dir.filePath("posta.log"));
    EXPECT_TRUE(log.contains("\tnon inviata\tIl programma di posta del desktop non trova l'allegato - xdg-email: file"))
        << log.toStdString();

    // The mail program refuses the message.
    hook(1);
    r = ggPosta().Invia(messaggio(), desktop());
    EXPECT_EQ(r.esito, EsitoPosta::Errore);
    EXPECT_EQ(r.dettaglio, "Il programma di posta del desktop non è riuscito ad aprire il messaggio");
    EXPECT_EQ(mailto().size(), 1);
    log = Contenuto(dir.filePath("posta.log"));
    EXPECT_TRUE(log.endsWith("\tnon inviata\tIl programma di posta del desktop non è riuscito ad aprire il messaggio\r\n"))
        << log.toStdString();
    EXPECT_FALSE(log.contains("\tinviata"));
}

// The copy the mail program reads by name is made where no other user can
// rename a folder of its path. A temporary folder inside another member's
// folder is refused before anything is copied; in a shared sticky folder
// the member cannot swap the user's private folder, so what is attached is
// the print.
TEST_F(DesktopTest, TheCopyIsMadeWhereNoOtherUserCanSwapItsFolder) {
    if (!AltroUtente::Root()) GTEST_SKIP() << "another user's folder needs root";
    runtime.reset();
    VariabileAmbiente senzaSessione("XDG_RUNTIME_DIR", QByteArray());
    const QString delMembro = dir.filePath("membro"), condivisa = dir.filePath("tmp");
    ASSERT_TRUE(QDir().mkpath(delMembro));
    ASSERT_TRUE(QDir().mkpath(condivisa));
    ASSERT_EQ(::chown(QFile::encodeName(delMembro).constData(), AltroUtente::kA, AltroUtente::kA), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(delMembro).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(condivisa).constData(), 01777), 0);
    // Before the mail program reads the copy, the member renames its folder
    // and puts his own there, with a link at the copy's name to the user's
    // private file.
    bool scambiato = false;
    ImpostaPassoProva([&](const char* passo, const QString& copia) {
        if (std::string_view(passo) != "prima-del-programma-di-posta") return;
        const QByteArray cartella = QFile::encodeName(QFileInfo(copia).path());
        AltroUtente::Come membro(AltroUtente::kA);
        scambiato = ::rename(cartella.constData(), (cartella + ".vecchia").constData()) == 0 &&
                    ::mkdir(cartella.constData(), 0755) == 0 &&
                    ::symlink(QFile::encodeName(privato).constData(), QFile::encodeName(copia).constData()) == 0;
    });
    const struct {
        const char* nome;
        QString tmpdir;
        bool inviato;
        QString messaggio;
    } casi[] = {
        {"in the member's folder", delMembro, false,
         QStringLiteral("Impossibile preparare l'allegato per il programma di posta: La cartella temporanea \"%1\" "
                        "non è sicura: le cartelle create lì possono essere rinominate o sostituite dall'utente con "
                        "numero %2")
             .arg(delMembro)
             .arg(AltroUtente::kA)},
        {"in a shared sticky folder", condivisa, true, QString()},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        QFile::remove(consegnato);
        scambiato = false;
        VariabileAmbiente tmp("TMPDIR", QFile::encodeName(caso.tmpdir));
        const RisultatoPosta r = ggPosta().Invia(messaggio(), desktop());
        EXPECT_EQ(r.esito == EsitoPosta::Inviato, caso.inviato) << r.dettaglio.toStdString();
        EXPECT_FALSE(scambiato);
        if (!caso.inviato) {
            EXPECT_TRUE(r.dettaglio.startsWith(caso.messaggio)) << r.dettaglio.toStdString();
            EXPECT_FALSE(QFile::exists(consegnato));
            continue;
        }
        const QList<QByteArray> dati = mailto();
        ASSERT_EQ(dati.size(), 1);
        const QString copia = leggiMailto(dati[0]).campo("attach");
        EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(condivisa) + "/comiva-0-[0-9a-f]{32}/comiva-posta-")
                        .match(copia)
                        .hasMatch())
            << copia.toStdString();
        EXPECT_EQ(Contenuto(copia), "%PDF-1.4 liquidazione");
    }
}

}  // namespace
