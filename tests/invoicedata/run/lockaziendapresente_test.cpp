// The lock of a run on a company whose file is there but does not open (a
// folder the user may not enter, a pipe, a folder, a link leading nowhere at
// its name) stays: only a company gone from the list, or whose file is
// absent from its folder, may have its lock removed without checking it.
#include "AmbienteLock.h"

#include "invoicedata/run/LockDatiFat.h"
#include "support/AltroUtente.h"

#include <QDir>
#include <QFile>
#include <optional>
#include <sys/stat.h>

namespace {

class LockAziendaPresente : public AmbienteLock {};

QByteArray Codifica(const QString& nome) { return QFile::encodeName(nome); }

}  // namespace

TEST_F(LockAziendaPresente, TheLockOfACompanyWhoseFileIsThereButDoesNotOpenStays) {
    // The user's own identity bars the folder: an administrator's would not.
    ASSERT_EQ(::chmod(Codifica(fx.Cartella()).constData(), 0755), 0);
    const QString chiusa = fx.Cartella() + "/chiusa";
    QDir().mkpath(chiusa);
    FixtureDb::CreaDatabase(chiusa + "/az.db", "azienda.sql");
    ASSERT_EQ(::chmod(Codifica(chiusa).constData(), 0), 0);
    const QString tubo = fx.Cartella() + "/tubo.db";
    ASSERT_EQ(::mkfifo(Codifica(tubo).constData(), 0666), 0);
    const QString cartella = fx.Cartella() + "/cartella.db";
    QDir().mkpath(cartella);
    const QString sospeso = fx.Cartella() + "/sospeso.db";
    ASSERT_TRUE(QFile::link(fx.Cartella() + "/non-esiste.db", sospeso));

    struct Caso {
        const char* nome;
        QString file, motivo;
    };
    const std::vector<Caso> casi = {
        {"a folder the user may not enter", chiusa + "/az.db",
         "l'utente non ha il permesso di entrare nella cartella \"" + chiusa + "\" del suo percorso"},
        {"a pipe", tubo, "al suo nome c'è una pipe (FIFO), non un file di database"},
        {"a folder", cartella,
         "è una cartella, non un file di database. Indicare il file del database nella configurazione"},
        {"a link leading nowhere", sospeso,
         "\"" + sospeso + "\" è un collegamento a un file o a una cartella che non esiste"},
    };
    int n = 20;
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        const QString id = QStringLiteral("0%1").arg(++n);
        Azienda(id, k.file);
        fx.Esegui(fx.idCondiviso, "DELETE FROM Appoggio");
        dialoghi->mostrati.clear();
        // Reset the previous run; (the removal's question, were it asked); give up.
        dialoghi->risposte = {1, 1, 3};
        RigaLock(id, "TERM01", "E", 2019, 2, 1);
        LockDatiFat lock;
        int numInvio = 0;
        bool esito;
        {
            const AltroUtente::Come come(AltroUtente::kA);
            esito = lock.LockElab(fx.idAzienda, true, "E", 2019, 2, numInvio, "001");
        }
        EXPECT_FALSE(esito);
        EXPECT_EQ(RigheLock(), id + " TERM01 E 2019 2 1");
        EXPECT_TRUE(Messaggi().filter("Togliere comunque il blocco").isEmpty()) << Messaggi().join(" | ").toStdString();
        EXPECT_TRUE(Messaggi().contains("Non si può togliere il blocco dell'elaborazione dell'azienda con id " + id +
                                        " (Ditta " + id + "): impossibile aprire il database \"" + k.file +
                                        "\": " + k.motivo +
                                        ".\r\nL'azienda è ancora nell'elenco e la sua elaborazione potrebbe essere "
                                        "ancora in corso: il blocco resta. Riprovare quando il database si apre, "
                                        "oppure rinunciare con \"Annulla\"."))
            << Messaggi().join(" | ").toStdString();
    }
    struct stat st {};
    ASSERT_EQ(::lstat(Codifica(tubo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ::chmod(Codifica(chiusa).constData(), 0700);
}
