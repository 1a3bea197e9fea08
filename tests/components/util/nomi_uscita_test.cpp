// A file the program writes is the one whose name was typed: another file
// whose name differs only in capitals (another member's, in a shared folder)
// is another file, left as it is. The folders of the path, and the names the
// program looks up (a company's file, a picture), are still found whatever
// their capitals, as Windows found them.
#include "components/stampa/OpzSta.h"
#include "components/stampa/UscitaRighe.h"
#include "components/util/Percorsi.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/AltroUtente.h"
#include "support/RadiceProva.h"

namespace {

class NomiUscita : public RadiceProva {};

QByteArray Contenuto(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(manca)");
}

}  // namespace

TEST_F(NomiUscita, AWrittenFileKeepsItsNameAsTypedAndItsFoldersAreFound) {
    creaFile("c/Dati/Stampe/Stampa.csv");
    creaFile("c/Dati/Immagini/LiqIvaTest.png");
    const QString r = dir_.path();
    struct Caso {
        const char* scritto;
        QString uscita, lettura;  // PercorsoUscita, PercorsoLocale
    } casi[] = {
        // Another file of the name in other capitals: the name typed is a new file.
        {"C:\\DATI\\STAMPE\\stampa.csv", r + "/c/Dati/Stampe/stampa.csv", r + "/c/Dati/Stampe/Stampa.csv"},
        {"c:\\dati\\stampe\\STAMPA.CSV", r + "/c/Dati/Stampe/STAMPA.CSV", r + "/c/Dati/Stampe/Stampa.csv"},
        // The very name: the same file either way.
        {"C:\\Dati\\Stampe\\Stampa.csv", r + "/c/Dati/Stampe/Stampa.csv", r + "/c/Dati/Stampe/Stampa.csv"},
        // A picture looked up: found whatever its capitals.
        {"C:\\dati\\immagini\\liqivatest.PNG", r + "/c/Dati/Immagini/liqivatest.PNG",
         r + "/c/Dati/Immagini/LiqIvaTest.png"},
        // A folder that does not exist: everything as written.
        {"C:\\Nuova\\Stampa.csv", r + "/c/Nuova/Stampa.csv", r + "/c/Nuova/Stampa.csv"},
        // A folder is a folder: found, as before.
        {"C:\\DATI\\STAMPE\\", r + "/c/Dati/Stampe/", r + "/c/Dati/Stampe/"},
        {"x.csv", "x.csv", "x.csv"},
        {"", "", ""},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.scritto);
        EXPECT_EQ(PercorsoUscita(QString::fromUtf8(k.scritto)), k.uscita);
        EXPECT_EQ(PercorsoLocale(QString::fromUtf8(k.scritto)), k.lettura);
    }
}

// A print to a file, in an office's shared folder where another member keeps
// a file of that name in other capitals: the print is a file of its own.
TEST_F(NomiUscita, APrintTypedInOtherCapitalsLeavesAnotherMembersFile) {
    creaFile("c/Ufficio/Elenco.csv", "del collega");
    const QString cartella = dir_.path() + "/c/Ufficio";
    if (AltroUtente::Root()) {
        ASSERT_EQ(::chown((cartella + "/Elenco.csv").toLocal8Bit().constData(), AltroUtente::kB, AltroUtente::kUfficio), 0);
        ASSERT_EQ(::chown(cartella.toLocal8Bit().constData(), 0, AltroUtente::kUfficio), 0);
        ASSERT_EQ(::chmod(cartella.toLocal8Bit().constData(), 02775), 0);
        ASSERT_EQ(::chmod((cartella + "/Elenco.csv").toLocal8Bit().constData(), 0664), 0);
    }
    struct Caso {
        const char* nome;
        bool fisso;
    } casi[] = {{"a text file", false}, {"a fixed-width file", true}};
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        OpzSta opz;
        (k.fisso ? opz.FisFileName : opz.FileName) = QStringLiteral("C:\\UFFICIO\\elenco.csv");
        opz.FisStampante = false;
        {
            auto u = UscitaRighe::Apri(opz, k.fisso);
            u->Campo(QStringLiteral("mia"), 0, 3, QStringLiteral("S"), true);
            u->FineRiga();
            u->Chiudi();
            EXPECT_EQ(u->NomeFile(), cartella + "/elenco.csv");
        }
        EXPECT_EQ(Contenuto(cartella + "/Elenco.csv"), "del collega");
        EXPECT_TRUE(Contenuto(cartella + "/elenco.csv").contains("mia"));
        QFile::remove(cartella + "/elenco.csv");
    }
}
