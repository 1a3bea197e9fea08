// A link at the name of an output, in an office folder every member may
// write: a colleague's is refused alike where a file is picked, where a
// print is written and where a communication takes its final name, naming
// him and where it leads; nothing is written through it and it stays. The
// user's own link and the administrator's keep their behaviour: picked,
// refused by the print as a link, replaced by the run's file.
#include "common/FileProvvisorio.h"

#include "components/core/ErroreRun.h"
#include "components/core/UtentiSistema.h"
#include "components/db/AccessoFile.h"
#include "components/stampa/FileStampa.h"
#include "support/AltroUtente.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using AltroUtente::kA;
using AltroUtente::kB;
using AltroUtente::kUfficio;

QByteArray leggi(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(CollegamentoAllUscita, AColleaguesLinkIsRefusedAlikeWhereverAFileIsWritten) {
    if (!AltroUtente::Root()) GTEST_SKIP() << "needs the administrator to act as several users";
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString ufficio = dir.filePath(QStringLiteral("ufficio"));
    ASSERT_TRUE(QDir().mkdir(ufficio));
    ASSERT_EQ(::chown(QFile::encodeName(ufficio).constData(), 0, kUfficio), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(ufficio).constData(), 0777), 0);
    // Where each link leads: a file anybody may write, so that its owner
    // could write there himself.
    const QString destinazione = ufficio + QStringLiteral("/destinazione.txt");
    {
        QFile f(destinazione);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("di chi ha fatto il collegamento");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(destinazione).constData(), 0666), 0);

    // What each place does with the name; it raises its refusal.
    struct Posto {
        const char* nome;
        std::function<void(const QString&)> scrivi;
        const char* rifiutoDelProprio;  // how the user's own link fares: "" passes
    };
    const Posto posti[] = {
        {"scelta del file della lista",
         [](const QString& nome) {
             const QString origine = QStringLiteral("FrmSceltaStam");
             VerificaDestinazione(Raggiungi(nome, origine), origine, true);
         },
         ""},
        {"STAMPA",
         [](const QString& nome) {
             const int fd = ApriUscitaStampa(nome, ModoScrittura::Sostituisci, QStringLiteral("file di stampa"));
             (void)!::write(fd, "stampa", 6);
             ::close(fd);
         },
         "il nome è un collegamento simbolico"},
        {"nome finale di un'elaborazione",
         [](const QString& nome) {
             const CartellaTenuta finale = Raggiungi(nome, QStringLiteral("stLiqIva"));
             const CartellaTenuta provvisorio = finale.Accanto(finale.Ultimo() + ".tmp");
             auto f = CreaProvvisorio(provvisorio, provvisorio.Mostrato(), QStringLiteral("stLiqIva"));
             f->scrittura->write("comunicazione");
             QString errore;
             ASSERT_TRUE(f->ChiudiScrittura(errore)) << errore.toStdString();
             ASSERT_EQ(RinominaInFinale(f->Descrittore(), provvisorio, finale, QStringLiteral("stLiqIva")), 0);
         },
         ""},
    };
    const struct {
        const char* nome;
        uid_t proprietario;
        bool altrui;
    } proprietari[] = {
        {"collegamento di un collega", kB, true},
        {"collegamento dell'utente", kA, false},
        {"collegamento dell'amministratore", 0, false},
    };
    for (const Posto& posto : posti) {
        for (const auto& chi : proprietari) {
            SCOPED_TRACE(std::string(posto.nome) + ", " + chi.nome);
            const QString nome = ufficio + QStringLiteral("/uscita.txt");
            QFile::remove(nome);
            QFile::remove(nome + QStringLiteral(".tmp"));
            {
                AltroUtente::Come come(chi.proprietario, chi.proprietario ? kUfficio : 0);
                ASSERT_TRUE(QFile::link(destinazione, nome));
            }
            QString rifiuto;
            {
                AltroUtente::Come io(kA, kUfficio);
                try {
                    posto.scrivi(nome);
                } catch (const ErroreRun& e) {
                    rifiuto = e.descrizione();
                }
            }
            EXPECT_EQ(leggi(destinazione), "di chi ha fatto il collegamento");
            if (chi.altrui) {
                EXPECT_EQ(rifiuto, QStringLiteral("\"%1\" è un collegamento creato dall'utente %2, che conduce a "
                                                  "\"%3\": il programma non scrive attraverso il collegamento di un "
                                                  "altro utente e non lo sostituisce, e nessun file è stato scritto. "
                                                  "Indicare il percorso vero del file")
                                       .arg(nome, NomeUtenteSistema(kB), destinazione));
                EXPECT_EQ(QFileInfo(nome).symLinkTarget(), destinazione);
                continue;
            }
            if (*posto.rifiutoDelProprio) {
                EXPECT_TRUE(rifiuto.contains(QString::fromUtf8(posto.rifiutoDelProprio))) << rifiuto.toStdString();
                EXPECT_EQ(QFileInfo(nome).symLinkTarget(), destinazione);
                continue;
            }
            EXPECT_TRUE(rifiuto.isEmpty()) << rifiuto.toStdString();
            // The run's file takes the name in place of the link; a pick
            // leaves the name to what follows it.
            if (QFileInfo(nome).isSymLink()) EXPECT_EQ(std::string(posto.nome), "scelta del file della lista");
            else EXPECT_EQ(leggi(nome), "comunicazione");
        }
    }
}

}  // namespace
