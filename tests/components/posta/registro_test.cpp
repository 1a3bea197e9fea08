// The e-mail log: its name is an office value, which any member of the
// office may set. It is appended to only when it is new or already this
// program's log, only where the member who named it could write himself,
// and every line keeps its fields: nothing a value holds starts a new line
// or a new field. The sendings go to the desktop's mail program through the
// real xdg-email and its hook.
#include "components/core/MotivoUscita.h"
#include "components/posta/ServizioPosta.h"
#include "components/db/AccessoFile.h"
#include "support/AltroUtente.h"
#include "support/CartelleScambiate.h"
#include "support/FileProva.h"
#include "support/VariabileAmbiente.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Nothing where the file is missing: a log that must not be made reads as
// the empty one it was not given.
QByteArray leggi(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QByteArray kRigaVecchia = "2026-11-30T09:15:00\tcliente@esempio.it\tLiquidazione 10/2026\tinviata\r\n";

class RegistroTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString consegnato;
    std::unique_ptr<VariabileAmbiente> path, runtime;

    void SetUp() override {
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const QString bin = dir.filePath("bin"), sessione = dir.filePath("sessione");
        ASSERT_TRUE(QDir().mkpath(bin));
        ASSERT_TRUE(QDir().mkpath(sessione));
        ASSERT_EQ(::chmod(QFile::encodeName(sessione).constData(), 0700), 0);
        consegnato = dir.filePath("mailto");
        ASSERT_TRUE(Scrivi(bin + "/xdg-email-hook.sh",
                           ("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + consegnato + "'\n").toUtf8()));
        ASSERT_EQ(::chmod(QFile::encodeName(bin + "/xdg-email-hook.sh").constData(), 0755), 0);
        path = std::make_unique<VariabileAmbiente>("PATH", bin.toUtf8() + ":" + qgetenv("PATH"));
        runtime = std::make_unique<VariabileAmbiente>("XDG_RUNTIME_DIR", QFile::encodeName(sessione));
    }

    RisultatoPosta invia(const QString& log, long proprietario = -1, const QString& oggetto = "Liquidazione 11/2026",
                         const QString& destinatario = "cliente@esempio.it") {
        MessaggioPosta m;
        m.destinatario = destinatario;
        m.oggetto = oggetto;
        m.testo = QStringLiteral("In allegato.");
        ConfigPosta c;
        c.metodo = QStringLiteral("O");
        c.fileLog = log;
        c.proprietarioLog = proprietario;
        return ggPosta().Invia(m, c);
    }
};

// Where the log is appended, and where it is refused with nothing sent and
// the file's bytes kept.
TEST_F(RegistroTest, TheLogIsAppendedOnlyWhenNewOrAlreadyTheProgramsLog) {
    const QString privata = dir.filePath("privata"), ufficio = dir.filePath("ufficio");
    ASSERT_TRUE(QDir().mkpath(privata));
    ASSERT_TRUE(QDir().mkpath(ufficio));
    ASSERT_EQ(::chmod(QFile::encodeName(privata).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(ufficio).constData(), 0777), 0);
    const QByteArray bashrc = "# ~/.bashrc\nalias ll='ls -l'\n";
    const struct {
        const char* nome;
        QString log;
        QByteArray prima;  // null: no file there
        long proprietario;
        bool inviato;
        QString motivo;  // the refusal, after the log's name
    } casi[] = {
        {"a new log", privata + "/nuovo.log", {}, -1, true, {}},
        {"the program's own log", privata + "/posta.log", kRigaVecchia, -1, true, {}},
        {"an empty file", privata + "/vuoto.log", "", -1, true, {}},
        {"a shell's start-up file", privata + "/.bashrc", bashrc, -1, false,
         "il file esiste e non è un registro delle email del programma (la riga \"# ~/.bashrc\" non è di un invio); il "
         "file non è stato modificato. Indicare un altro nome"},
        {"named by a member who may not write there", privata + "/posta.log", kRigaVecchia,
         static_cast<long>(AltroUtente::kA), false,
         QStringLiteral("il nome viene da un file dei valori comuni dell'utente con numero %1, che non potrebbe "
                        "scrivere il registro lui stesso. Indicare un registro in una cartella dove quell'utente può "
                        "scrivere, oppure nei valori di questo terminale")
             .arg(AltroUtente::kA)},
        {"named by a member, new, where he may not write", privata + "/.profile", {}, static_cast<long>(AltroUtente::kA),
         false,
         QStringLiteral("il nome viene da un file dei valori comuni dell'utente con numero %1, che non potrebbe "
                        "scrivere il registro lui stesso. Indicare un registro in una cartella dove quell'utente può "
                        "scrivere, oppure nei valori di questo terminale")
             .arg(AltroUtente::kA)},
        {"named by a member, in the office's folder", ufficio + "/posta.log", {}, static_cast<long>(AltroUtente::kA),
         true, {}},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        if (!AltroUtente::Root() && caso.proprietario >= 0) continue;
        QFile::remove(caso.log);
        QFile::remove(consegnato);
        if (!caso.prima.isNull()) ASSERT_TRUE(Scrivi(caso.log, caso.prima));
        const RisultatoPosta r = invia(caso.log, caso.proprietario);
        if (caso.inviato) {
            EXPECT_EQ(r.esito, EsitoPosta::Inviato) << r.dettaglio.toStdString();
            const QByteArray dopo = leggi(caso.log);
            EXPECT_TRUE(dopo.startsWith(caso.prima));
            EXPECT_TRUE(dopo.mid(caso.prima.size()).endsWith("\tcliente@esempio.it\tLiquidazione 11/2026\tinviata\r\n"))
                << dopo.toStdString();
            EXPECT_EQ(dopo.count('\n'), caso.prima.count('\n') + 1);
        } else {
            EXPECT_EQ(r.esito, EsitoPosta::Errore);
            EXPECT_EQ(r.dettaglio, QStringLiteral("Il registro delle email \"%1\" non può essere scritto: ").arg(caso.log) +
                                       caso.motivo)
                << r.dettaglio.toStdString();
            EXPECT_FALSE(QFile::exists(consegnato)) << "sent unrecorded";
            EXPECT_EQ(QFile::exists(caso.log), !caso.prima.isNull());
            EXPECT_EQ(leggi(caso.log), caso.prima);
        }
    }
}

// A value with a tab, a CR or an LF (a subject of the shared texts, a
// recipient refused as no address) stays inside its field: each sending is
// one line of four or five fields, and no line begins with what a value
// held.
TEST_F(RegistroTest, EveryFieldOfALineIsInert) {
    const QString log = dir.filePath("posta.log");
    const struct {
        const char* nome;
        QString oggetto, destinatario;
        int campi;
    } casi[] = {
        {"tab in the subject", "Liquidazione\t$(touch /tmp/x)", "cliente@esempio.it", 4},
        {"line breaks in the subject", "Liquidazione\r\ntouch /tmp/x\rrm\n", "cliente@esempio.it", 4},
        {"line separator in the subject", QStringLiteral("Liquidazione\u2028touch /tmp/x"), "cliente@esempio.it", 4},
        {"breaks in a refused recipient", "Liquidazione", "cliente@esempio.it\r\ntouch /tmp/x\tvia", 5},
    };
    int righe = 0;
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        invia(log, -1, caso.oggetto, caso.destinatario);
        ++righe;
        const QByteArray tutto = leggi(log);
        ASSERT_EQ(tutto.count('\n'), righe) << tutto.toStdString();
        EXPECT_EQ(tutto.count('\r'), righe);
        const QList<QByteArray> linee = tutto.split('\n');
        const QByteArray ultima = linee[righe - 1];
        EXPECT_EQ(ultima.count('\t') + 1, caso.campi) << ultima.toStdString();
        EXPECT_TRUE(ultima.endsWith('\r'));
        EXPECT_TRUE(ultima.contains("touch /tmp/x")) << ultima.toStdString();
    }
    // And the log stays the program's own: the next sending appends to it.
    EXPECT_EQ(invia(log).esito, EsitoPosta::Inviato);
    EXPECT_EQ(leggi(log).count('\n'), righe + 1);
}

// A line that cannot be written after the sending (the file may grow no
// more) is told beside the sending's true outcome: sent.
TEST_F(RegistroTest, ALineThatCannotBeWrittenIsToldBesideTheTrueOutcome) {
    const QString log = dir.filePath("posta.log");
    QByteArray prima;
    for (int i = 0; i < 20; ++i) prima += kRigaVecchia;
    ASSERT_TRUE(Scrivi(log, prima));
    struct rlimit limite {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limite), 0);
    const struct rlimit ridotto = {static_cast<rlim_t>(prima.size() + 10), limite.rlim_max};
    const auto segnale = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &ridotto), 0);
    const RisultatoPosta r = invia(log);
    ::setrlimit(RLIMIT_FSIZE, &limite);
    ::signal(SIGXFSZ, segnale);
    EXPECT_EQ(r.esito, EsitoPosta::Inviato) << r.dettaglio.toStdString();
    EXPECT_TRUE(QFile::exists(consegnato));
    EXPECT_TRUE(r.avvisoLog.startsWith(
        QStringLiteral("La riga di questo invio non è stata scritta nel registro delle email \"%1\": ").arg(log)))
        << r.avvisoLog.toStdString();
    // The reason in Italian, as every text the user reads.
    EXPECT_TRUE(r.avvisoLog.endsWith(MotivoUscita(EFBIG))) << r.avvisoLog.toStdString();
}

// The log named in a values file the office's group could write, in C's
// folder of an office folder where C may exchange it for this user's own
// link to his private folder ("~"): the line goes to the folder judged,
// never into the private one. The sendings fail before any sending (no
// recipient), and their line is written all the same.
class RegistroScambiato : public ::testing::Test {
protected:
    void SetUp() override {
        if (!AltroUtente::Root()) GTEST_SKIP() << "another user's folders and process need the administrator";
        cartelle = std::make_unique<CartelleScambiate>(dir.path());
        profilo = cartelle->privata + "/.bash_profile";
    }
    void TearDown() override {
        ImpostaPassoProva({});
        if (cartelle) cartelle->Rimetti();
    }
    RisultatoPosta invia(const QString& log) {
        MessaggioPosta m;
        m.oggetto = QStringLiteral("Liquidazione 11/2026");
        ConfigPosta c;
        c.metodo = QStringLiteral("O");
        c.fileLog = log;
        c.scrittoriLog = QStringLiteral("g%1").arg(AltroUtente::kUfficio);
        return ggPosta().Invia(m, c);
    }

    QTemporaryDir dir;
    std::unique_ptr<CartelleScambiate> cartelle;
    QString profilo;
};

TEST_F(RegistroScambiato, TheLineGoesToTheFolderJudged) {
    // The user's link named outright: the group could not write where it leads.
    const RisultatoPosta rifiutato = invia(cartelle->verso + "/.bash_profile");
    EXPECT_TRUE(rifiutato.dettaglio.contains("non può essere scritto")) << rifiutato.dettaglio.toStdString();
    EXPECT_FALSE(QFile::exists(profilo));
    // C exchanges the folders once the log's place is judged.
    bool scambiato = false;
    ImpostaPassoProva([&](const char* passo, const QString&) {
        if (std::string_view(passo) == "posto-giudicato" && !scambiato) scambiato = cartelle->Scambia();
    });
    const RisultatoPosta r = invia(cartelle->esca + "/.bash_profile");
    ImpostaPassoProva({});
    EXPECT_TRUE(scambiato);
    EXPECT_TRUE(r.avvisoLog.isEmpty()) << r.avvisoLog.toStdString();
    EXPECT_FALSE(QFile::exists(profilo)) << leggi(profilo).toStdString();
    // The line is in C's folder, now at the other name.
    EXPECT_EQ(leggi(cartelle->verso + "/.bash_profile").count('\n'), 1);
}

// A real race: C's process exchanges the folders while some hundred
// sendings write their line. The log is C's own, which the office may
// write, so that every sending is judged, written and raced: a log the
// first sending made would be the user's, which the office could not
// write, and every later sending would be refused before the race.
TEST_F(RegistroScambiato, AnExchangeLoopNeverWritesInThePrivateFolder) {
    constexpr int kInvii = 300;
    {
        const AltroUtente::Come comeC(AltroUtente::kC, AltroUtente::kUfficio);
        const int fd = ::open(QFile::encodeName(cartelle->esca + "/.bash_profile").constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::fchmod(fd, 0660), 0);
        ::close(fd);
    }
    const pid_t figlio = cartelle->InCiclo(20'000'000);
    ASSERT_GT(figlio, 0);
    int rifiutati = 0;
    for (int i = 0; i < kInvii; ++i)
        rifiutati += invia(cartelle->esca + "/.bash_profile").dettaglio.startsWith("Il registro delle email");
    ASSERT_TRUE(CartelleScambiate::Ferma(figlio)) << "C's exchanges failed";
    cartelle->Rimetti();
    std::printf("[ registro ] %d of %d lines written in C's folder, %d logs refused\n", kInvii - rifiutati, kInvii,
                rifiutati);
    EXPECT_FALSE(QFile::exists(profilo)) << leggi(profilo).toStdString();
    // Every line not refused is in C's folder.
    EXPECT_EQ(leggi(cartelle->esca + "/.bash_profile").count('\n'), kInvii - rifiutati);
    // The race was run: many sendings were judged and wrote their line.
    EXPECT_GE(kInvii - rifiutati, kInvii / 10) << "too few sendings reached the log to race the exchanges";
}

}  // namespace
