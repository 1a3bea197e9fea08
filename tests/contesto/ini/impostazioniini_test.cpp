/*
 * Tests reading and writing settings, using a fixture that provides a temporary folder, the global
 * context with its main settings file, scripted dialogs and a fake menu client. Reads check the
 * main file first, then the database file. Writes choose a file by where the key already is and by
 * a choice argument, and a failed write is reported in one message box instead of being thrown.
 * Before each call the cases write the files' exact bytes, and afterwards they compare the bytes
 * again, so key order and line endings matter.
 */
#include "contesto/ImpostazioniIni.h"
#include "support/AltroUtente.h"
#include "support/AmbienteIni.h"
#include "components/core/ErroreRun.h"

#include "components/menu/MenuClientFinto.h"
#include "components/platform/DialoghiScriptati.h"
#include "contesto/Contesto.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class ImpostazioniIniTest : public AmbienteIni {
protected:
    // AmbienteIni::SetUp must run first, because c and dir only exist after it.
    void SetUp() override {
        AmbienteIni::SetUp();
        c->gsFileIniDb = dir.filePath("ditta.ini");
    }
};

TEST_F(ImpostazioniIniTest, LeggiValIniReadsMainThenDatabaseFile) {
    scrivi(c->gsFileIni, "[LiqIva]\nSpostaX=202,18\n");
    scrivi(c->gsFileIniDb, "[LiqIva]\nSpostaX=1\nSpostaY=-3\n");
    QString v;
    // The return value is the length of the value, as text: "202,18" gives "6" and "-3" gives "2".
    // A missing key gives "0" and puts the default in v. Section and key names ignore case, and
    // the main file's value is used ahead of the database file's.
    EXPECT_EQ(LeggiValIni("liqiva", "spostax", "0", v), "6");
    EXPECT_EQ(v, "202,18");
    EXPECT_EQ(LeggiValIni("LiqIva", "SpostaY", "0", v), "2");
    EXPECT_EQ(v, "-3");
    EXPECT_EQ(LeggiValIni("LiqIva", "Manca", "predef", v), "0");
    EXPECT_EQ(v, "predef");
}

// Which file a write goes to. Contents: m = main file, d = database file.
TEST_F(ImpostazioniIniTest, ScriviValIniChoosesTheFile) {
    // scelta matters only for a new key: 1 writes to the main file, 2 to the database file. An
    // existing key is written where it already has a value. If it has a value in both files, the
    // main file is written. If it is empty in the main file but has a value in the database file,
    // the database file is written.
    struct Caso {
        const char* nome;
        QByteArray m, d;
        bool conDb;
        int16_t scelta;
        QByteArray mDopo, dDopo;
    };
    const Caso casi[] = {
        {"key only in the database file, choice 1", "", "[B]\nk=1\n", true, 1, "", "[B]\nk=v\n"},
        {"key in both files: the main one", "[B]\nk=1\n", "[B]\nk=1\n", true, 2, "[B]\nk=v\n", "[B]\nk=1\n"},
        {"key empty in main, valued in db", "[B]\nk=\n", "[B]\nk=1\n", true, 1, "[B]\nk=\n", "[B]\nk=v\n"},
        {"new key, choice 2", "[B]\nj=1\n", "[B]\nj=1\n", true, 2, "[B]\nj=1\n", "[B]\nj=1\nk=v\n"},
        {"new key, choice 1", "[B]\nj=1\n", "[B]\nj=1\n", true, 1, "[B]\nj=1\nk=v\n", "[B]\nj=1\n"},
        {"new key, choice 2, no database file", "[B]\nj=1\n", "[B]\nk=1\n", false, 2, "[B]\nj=1\nk=v\n",
         "[B]\nk=1\n"},
    };
    for (const auto& k : casi) {
        scrivi(c->gsFileIni, k.m);
        scrivi(dir.filePath("ditta.ini"), k.d);
        // An empty database path means there is no database file, so choice 2 falls back to the
        // main file.
        c->gsFileIniDb = k.conDb ? dir.filePath("ditta.ini") : QString();
        EXPECT_TRUE(ScriviValIni("b", "k", "v", true, true, k.scelta)) << k.nome;
        EXPECT_EQ(leggi(c->gsFileIni), k.mDopo) << k.nome;
        EXPECT_EQ(leggi(dir.filePath("ditta.ini")), k.dDopo) << k.nome;
    }
    // None of these writes may show a dialog.
    EXPECT_TRUE(dialoghi->mostrati.isEmpty());
}

TEST_F(ImpostazioniIniTest, ScriviValIniWithoutCreateFlagWritesNothingNew) {
    scrivi(c->gsFileIni, "[Base]\nDirDB=x\n");
    // Same path as the main file but for case: not searched a second time,
    // although on this file system it is another file holding the key.
    c->gsFileIniDb = dir.filePath("QORWIN.INI");
    scrivi(c->gsFileIniDb, "[Base]\nDirCaDi=C:\\Vecchia\n");

    // With the fourth argument false, a key that is missing is not created and nothing is shown.
    // Set to true, the same refusal is reported in one message box.
    EXPECT_FALSE(ScriviValIni("Base", "DirCaDi", "C:\\Nuova", false, false, 2));
    EXPECT_TRUE(dialoghi->mostrati.isEmpty());
    EXPECT_FALSE(ScriviValIni("Base", "DirCaDi", "C:\\Nuova", true, false, 2));
    EXPECT_EQ(leggi(c->gsFileIni), "[Base]\nDirDB=x\n");
    EXPECT_EQ(leggi(c->gsFileIniDb), "[Base]\nDirCaDi=C:\\Vecchia\n");
    ASSERT_EQ(dialoghi->mostrati.size(), 1);
    const auto& d = dialoghi->mostrati.first();
    EXPECT_EQ(d.tipo, "msgBox");
    EXPECT_EQ(d.stile, StileMsg::SoloOk);
    EXPECT_EQ(d.titolo, c->gsTitoloApp);
    EXPECT_EQ(d.testo, "Aggiornamento del valore : C:\\Nuova\nnella sezione : Base\nparametro : DirCaDi\n"
                       "NON RIUSCITO.\ndurante la ricerca");
}

TEST_F(ImpostazioniIniTest, ScriviValIniDeletesAndReportsFailedWrites) {
    scrivi(c->gsFileIni, "[A]\nk=1\nj=2\n[B]\nk=3\n");
    // The section flag wins over the value and the key flag.
    EXPECT_TRUE(ScriviValIni("A", "k", "valore", false, true, 1, 1, 1));
    EXPECT_EQ(leggi(c->gsFileIni), "[B]\nk=3\n");
    EXPECT_TRUE(ScriviValIni("B", "k", "", false, true, 1, 0, 1));
    EXPECT_EQ(leggi(c->gsFileIni), "[B]\n");

    // A given file is written without searching, even when another holds the key.
    scrivi(c->gsFileIni, "[A]\nk=1\n");
    const QString altro = dir.filePath("altro.ini");
    // The file given as the last argument is written directly, without searching. A new file gets
    // CRLF line endings.
    EXPECT_TRUE(ScriviValIni("A", "k", "2", false, false, 1, 0, 0, altro));
    EXPECT_EQ(leggi(altro), "[A]\r\nk=2\r\n");
    EXPECT_EQ(leggi(c->gsFileIni), "[A]\nk=1\n");

    // Written at once: the next read sees it.
    QString v;
    EXPECT_TRUE(ScriviValIni("A", "k", "§è"));
    // "2" is the length of the two-character value just written.
    EXPECT_EQ(LeggiValIni("A", "k", "", v), "2");
    EXPECT_EQ(v, "§è");

    // A missing folder makes the write fail. The message names the update step and ends with the
    // file's own reason.
    EXPECT_FALSE(ScriviValIni("A", "k", "v", true, true, 1, 0, 0, dir.filePath("manca/x.ini")));
    ASSERT_EQ(dialoghi->mostrati.size(), 1);
    // The file's own reason follows.
    EXPECT_TRUE(dialoghi->mostrati.first().testo.contains(
        "NON RIUSCITO.\ndurante l' aggiornamento(1)\nNon è stato possibile scrivere accanto al file \"" +
        dir.filePath("manca/x.ini") + "\": la cartella non esiste."))
        << dialoghi->mostrati.first().testo.toStdString();
}

// A settings file its owner made read-only, in a folder the owner may
// write: the write is refused as the platform's would be, with the message,
// and the file stays as it was, read-only.
TEST_F(ImpostazioniIniTest, AReadOnlySettingsFileIsNotRewritten) {
    const QString cartella = dir.filePath("propria"), file = cartella + "/qorwin.ini";
    ASSERT_TRUE(QDir().mkdir(cartella));
    scrivi(file, "[Base]\r\nDirDB=C:\\Dati\r\n");
    // The file is made read-only for everyone, mode 0444.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
    // The administrator writes any file: the work goes as the file's owner.
    if (AltroUtente::Root()) {
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        for (const QString& n : {cartella, file})
            ASSERT_EQ(::chown(QFile::encodeName(n).constData(), AltroUtente::kA, AltroUtente::kA), 0);
    }
    bool scritto = true;
    {
        // The user switch lasts only to the end of this block, so the checks below run as before.
        const AltroUtente::Come utente(AltroUtente::kA);
        scritto = ScriviValIni("Base", "DirDB", "C:\\Nuova", true, true, 1, 0, 0, file);
    }
    EXPECT_FALSE(scritto);
    EXPECT_EQ(leggi(file), "[Base]\r\nDirDB=C:\\Dati\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    // The mode is left as it was, and no temporary or backup file remains in the folder.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(QDir(cartella).entryList(QDir::Files | QDir::Hidden), QStringList{"qorwin.ini"});
    ASSERT_EQ(dialoghi->mostrati.size(), 1);
    const QString testo = dialoghi->mostrati.first().testo;
    EXPECT_TRUE(testo.startsWith("Aggiornamento del valore : C:\\Nuova\nnella sezione : Base\n"
                                 "parametro : DirDB\nNON RIUSCITO.\ndurante l' aggiornamento(1)\nIl file \"" +
                                 file + "\" è in sola lettura per questo utente"))
        << testo.toStdString();
}

TEST_F(ImpostazioniIniTest, LeggiParPers) {
    // The third value is the marker in a different case. Reading it still yields the default,
    // which shows that the marker comparison ignores case.
    menu->ImpostaParPers("Tutti", "DataMinima", "01/01/2000");
    menu->ImpostaParPers("Riserva", "Chiave", "dalla riserva");
    menu->ImpostaParPers("Tutti", "Marcata", QStringLiteral("§Ç~$!^"));  // the marker in another case
    const Valore marcatore(MarcatoreParPers);
    using Opz = std::optional<QString>;
    struct Caso {
        const char* chiave;
        Valore predefinito;
        Opz sezRis, chiaveRis;
        Valore atteso, grezzo;
    };
    // grezzo receives the stored text, or the marker when nothing is stored. The fallback section
    // and key are used only when both are given.
    const Caso casi[] = {
        {"DataMinima", Valore("x"), {}, {}, Valore("01/01/2000"), Valore("01/01/2000")},
        {"Manca", Valore("x"), {}, {}, Valore("x"), marcatore},
        {"Manca", Valore(""), {}, {}, Valore(""), marcatore},
        {"Marcata", Valore(5), {}, {}, Valore(5), Valore(QStringLiteral("§Ç~$!^"))},
        {"Manca", Valore("x"), Opz("Riserva"), Opz("Chiave"), Valore("dalla riserva"), Valore("dalla riserva")},
        {"Manca", Valore("x"), Opz("Riserva"), {}, Valore("x"), marcatore},
        {"Manca", Valore("x"), {}, Opz("Chiave"), Valore("x"), marcatore},
    };
    for (const auto& k : casi) {
        Valore grezzo;
        EXPECT_EQ(LeggiParPers("Tutti", k.chiave, k.predefinito, &grezzo, k.sezRis, k.chiaveRis), k.atteso)
            << k.chiave;
        EXPECT_EQ(grezzo, k.grezzo) << k.chiave;
    }
}

TEST_F(ImpostazioniIniTest, MenuValues) {
    // Menu values go through the menu client. A missing name reads as an empty string, names
    // ignore case, and a write reaches the client as a ScriviValoreSess call.
    EXPECT_EQ(LeggiValMenu("NomeDB"), Valore(QString()));
    ScriviValMenu("NomeDB", "ditta.db");
    EXPECT_EQ(LeggiValMenu("nomedb"), Valore("ditta.db"));
    EXPECT_EQ(menu->chiamate.last(), "ScriviValoreSess|NomeDB|ditta.db");

    // No menu link: an error the callers handle, never a crash.
    ctx().ggMenuClient.reset();
    EXPECT_THROW(LeggiValMenu("NomeDB"), ErroreRun);
    EXPECT_THROW(ScriviValMenu("NomeDB", "x"), ErroreRun);
}

}  // namespace
