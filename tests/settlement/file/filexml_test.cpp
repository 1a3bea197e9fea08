// The settlement XML file written from the communication tables, judged by the
// tax authority's schema.
#include "settlement/file/FileLiqIva.h"

#include "supporto_file.h"
#include "components/core/ErroreRun.h"
#include "components/platform/DialoghiScriptati.h"
#include "contesto/Contesto.h"

#include "components/db/AccessoFile.h"
#include "components/db/GestRecordset.h"
#include "support/AltroUtente.h"
#include "support/BersagliDb.h"
#include "support/CartelleScambiate.h"
#include "common/FileProvvisorio.h"

#include <QScopeGuard>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <cstring>
#include <string_view>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace filetest;

namespace {

// Each list entry starts with CR LF.
QString elenco(const QStringList& voci) {
    // Builds the list in the form the writer returns, each entry led by CR LF, so an empty list
    // gives an empty text and the expected lists compare as whole strings, order included.
    QString s;
    for (const QString& v : voci) s += QStringLiteral("\r\n") + v;
    return s;
}

// The lines of the file without their indentation.
QStringList righe(const QByteArray& contenuto) {
    // Latin-1 decoding is exact for the ASCII the file must be. Splitting on CR LF and skipping
    // empty parts drops the piece after the last line break.
    QStringList r;
    for (const QString& l : QString::fromLatin1(contenuto).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        QString t = l;
        while (t.startsWith(QLatin1Char('\t'))) t.remove(0, 1);
        r << t;
    }
    return r;
}

// One file case. Header and module changes are merged onto testataBase and moduloBase for the
// year, so a row states only what it changes. mancanti and segnalazioni list, in the writer's
// order, what esito must report, and errori is the number of errors the run counts.
struct CasoXml {
    const char* nome;
    int anno;
    Colonne testata;        // changes to the base header
    QList<Colonne> moduli;  // changes to base modules 1, 2, ...
    bool valido;            // against the schema of the year
    QStringList presenti;   // lines that must be in the file
    QStringList assenti;    // elements (or "<iv:Element>text") that must not be
    QStringList mancanti;
    QStringList segnalazioni;
    int errori = 0;
};

// This report comes once for each module that has an advance but no valid method, so a case can
// expect it more than once.
const QString kMetodo = QStringLiteral(" Metodo Acconto obbligatorio in presenza di acconto");

// The year chooses the supply code written (IVP17 or IVP18) and the schema the file is judged by.
// A row with valido false expects the schema to refuse the file, for instance when a mandatory
// code is written whole though it falls outside its pattern.
const CasoXml kCasi[] = {
    {"IVP17: comma amounts; no module number, method or extraordinary operations",
     2017, {},
     {{{"TotaleOperazioniAttive", 1234.5}, {"IvaEsigibile", 271.59}, {"IvaDovuta", 271.59}, {"Acconto", 100.0},
       {"MetodoAcconto", "2"}, {"OpStraordinarie", "S"}, {"ImportoDaVersare", 371.59}, {"Subfornitura", "S"}}},
     true,
     {"<iv:CodiceFornitura>IVP17</iv:CodiceFornitura>", "<iv:AnnoImposta>2017</iv:AnnoImposta>",
      "<iv:Trimestre>1</iv:Trimestre>", "<iv:Subfornitura>1</iv:Subfornitura>",
      "<iv:TotaleOperazioniAttive>1234,50</iv:TotaleOperazioniAttive>", "<iv:IvaEsigibile>271,59</iv:IvaEsigibile>",
      "<iv:Acconto>100,00</iv:Acconto>", "<iv:ImportoDaVersare>371,59</iv:ImportoDaVersare>"},
     {"NumeroModulo", "Metodo", "OperazioniStraordinarie", "TotaleOperazioniPassive", "Mese"},
     {}, {}},
    {"IVP18: three monthly modules, VP10 as VersamentiAutoUE, the method",
     2018, {},
     {{{"Mese", 1}, {"Trimestre", Valore::null()}, {"IvaCredito", 12.0}},
      {{"Mese", 2}, {"Trimestre", Valore::null()}, {"VersamentiAutoUe", 10.0}},
      {{"Mese", 3}, {"Trimestre", Valore::null()}, {"Acconto", 50.0}, {"MetodoAcconto", "1"}, {"OpStraordinarie", "s"}}},
     true,
     {"<iv:CodiceFornitura>IVP18</iv:CodiceFornitura>", "<iv:NumeroModulo>1</iv:NumeroModulo>",
      "<iv:NumeroModulo>2</iv:NumeroModulo>", "<iv:NumeroModulo>3</iv:NumeroModulo>", "<iv:Mese>3</iv:Mese>",
      "<iv:VersamentiAutoUE>10,00</iv:VersamentiAutoUE>", "<iv:Metodo>1</iv:Metodo>",
      "<iv:OperazioniStraordinarie>1</iv:OperazioniStraordinarie>"},
     {"Trimestre", "VersamentiAutoUe"},
     {}, {}},
    {"negative amounts: signed fields written, unsigned ones listed and left out",
     2018, {},
     {{{"IvaDovuta", -5.0}, {"ImportoDaVersare", -1.0}, {"CreditoAnnoPrecedente", -7.5}, {"IvaDetratta", -2.0},
       {"VersamentiAutoUe", -3.0}}},
     true,
     {"<iv:CreditoAnnoPrecedente>-7,50</iv:CreditoAnnoPrecedente>", "<iv:IvaDetratta>-2,00</iv:IvaDetratta>"},
     {"IvaDovuta", "ImportoDaVersare", "VersamentiAutoUE"},
     {}, {"Modulo 1: IvaDovuta negativo", "Modulo 1: VersamentiAutoUE negativo", "Modulo 1: ImportoDaVersare negativo"},
     3},
    {"an amount too long for its field is an error of the run, never cut",
     2018, {},
     {{{"ImportoACredito", 12345678901234.5}, {"TotaleOperazioniAttive", 9999999999999.99},
       {"IvaEsigibile", -123456789012345.0}}},
     true,
     {"<iv:TotaleOperazioniAttive>9999999999999,99</iv:TotaleOperazioniAttive>"},
     {"ImportoACredito", "IvaEsigibile"},
     {}, {"Modulo 1: IvaEsigibile fuori formato", "Modulo 1: ImportoACredito fuori formato"}, 2},
    {"codes trimmed, upper-cased and judged by the schema's patterns",
     2018,
     {{"CodiceFiscale", " rssmra80a01h501u "}, {"PartitaIva", "01234567897 "}, {"CFDichiarante", "01234567897"},
      {"CodiceCaricaDichiarante", "05"}, {"CodiceFiscaleSocieta", "07654321098"},
      {"PartitaIvaControllante", "07654321098"}},
     {{}},
     true,
     {"<iv:CodiceFiscale>RSSMRA80A01H501U</iv:CodiceFiscale>", "<iv:PartitaIVA>01234567897</iv:PartitaIVA>",
      "<iv:CodiceFiscaleDichiarante>01234567897</iv:CodiceFiscaleDichiarante>",
      "<iv:CFDichiarante>01234567897</iv:CFDichiarante>", "<iv:CodiceCarica>5</iv:CodiceCarica>",
      "<iv:CodiceCaricaDichiarante>5</iv:CodiceCaricaDichiarante>",
      "<iv:CodiceFiscaleSocieta>07654321098</iv:CodiceFiscaleSocieta>",
      "<iv:PIVAControllante>07654321098</iv:PIVAControllante>"},
     {}, {}, {}},
    {"optional codes outside the schema are listed and left out, never cut",
     2017,
     {{"PartitaIvaControllante", "0123456789"}, {"CodiceFiscaleSocieta", "RSSMRA80A01H501U"},
      {"CFDichiarante", "RSSMRA80A01H50"}, {"CodiceCaricaDichiarante", "10"}, {"UltimoMese", 14}},
     {{}},
     true, {},
     {"PIVAControllante", "CodiceFiscaleSocieta", "CFDichiarante", "CodiceFiscaleDichiarante", "CodiceCarica",
      "CodiceCaricaDichiarante", "UltimoMese"},
     {},
     {"CodiceFiscaleDichiarante non valido", "CodiceCarica non valido", "PIVAControllante non valido",
      "UltimoMese non valido", "CFDichiarante non valido", "CodiceCaricaDichiarante non valido",
      "CodiceFiscaleSocieta non valido"}},
    {"mandatory codes outside the schema are written whole and listed",
     2017, {{"CodiceFiscale", "IT01234567897"}, {"PartitaIva", "IT01234567897"}}, {{}},
     false,
     {"<iv:CodiceFiscale>IT01234567897</iv:CodiceFiscale>", "<iv:PartitaIVA>IT01234567897</iv:PartitaIVA>"},
     {}, {}, {"CodiceFiscale non valido", "PartitaIVA non valido"}, 2},
    {"missing mandatory codes are listed",
     2018, {{"CodiceFiscale", ""}, {"PartitaIva", "   "}}, {{}},
     false, {}, {"CodiceFiscale", "PartitaIVA"}, {"CodiceFiscale ", "PartitaIVA "}, {}, 2},
    {"a value that reaches the file is escaped, accented letters as code points",
     2018, {{"CodiceFiscale", QStringLiteral("d'amico & c.\tcitt\u00E0")}}, {{}},
     false, {"<iv:CodiceFiscale>D&apos;AMICO &amp; C. CITT&#192;</iv:CodiceFiscale>"}, {},
     {}, {"CodiceFiscale non valido"}, 1},
    {"office code, last month and exceptional events within the schema's lists",
     2018, {{"CodiceCaricaDichiarante", "15"}, {"UltimoMese", 99}, {"CFDichiarante", "BNCGLI75D45F205B"}},
     {{{"EventiEccezionali", " 9 "}}},
     true,
     {"<iv:CodiceCarica>15</iv:CodiceCarica>", "<iv:UltimoMese>99</iv:UltimoMese>",
      "<iv:EventiEccezionali>9</iv:EventiEccezionali>", "<iv:CFDichiarante>BNCGLI75D45F205B</iv:CFDichiarante>"},
     {}, {}, {}},
    {"exceptional events and advance method outside the schema's lists",
     2018, {},
     {{{"EventiEccezionali", "A"}, {"Acconto", 10.0}, {"MetodoAcconto", "5"}},
      {{"Acconto", 20.0}, {"MetodoAcconto", Valore::null()}},
      {{"Mese", 13}, {"Trimestre", 6}}},
     true, {"<iv:Acconto>10,00</iv:Acconto>", "<iv:Acconto>20,00</iv:Acconto>"},
     {"EventiEccezionali", "Metodo", "Mese", "<iv:Trimestre>6"},
     {},
     {"EventiEccezionali non valido", kMetodo, kMetodo, "Mese non valido", "Trimestre non valido",
      "Modulo 3: Mese o Trimestre mancante"},
     1},
    {"an amount stored as text that is no number is an error, never a silent zero",
     2018, {}, {{{"IvaDovuta", "dodici"}, {"ImportoDaVersare", 12.0}}},
     true, {"<iv:ImportoDaVersare>12,00</iv:ImportoDaVersare>"}, {"IvaDovuta"},
     {}, {"Modulo 1: IvaDovuta non numerico"}, 1},
    {"a module with both month and quarter, another with neither",
     2018, {},
     {{{"Mese", 2}, {"Trimestre", 1}}, {{"Mese", Valore::null()}, {"Trimestre", Valore::null()}}},
     // The schema leaves both elements optional; the Agency's rules want exactly one.
     true, {"<iv:Mese>2</iv:Mese>"}, {},
     {}, {"Modulo 1: Mese e Trimestre indicati insieme", "Modulo 2: Mese o Trimestre mancante"}, 2},
    {"a header whose columns are all Null",
     2018,
     {{"CodiceFiscale", Valore::null()}, {"PartitaIva", Valore::null()}, {"PartitaIvaControllante", Valore::null()},
      {"UltimoMese", Valore::null()}, {"LiquidazioneGruppo", Valore::null()}, {"FirmaDichiarazione", Valore::null()},
      {"FirmaIntermediario", Valore::null()}},
     {{}},
     false, {"<iv:FirmaDichiarazione>0</iv:FirmaDichiarazione>"}, {"CodiceFiscale", "PartitaIVA"},
     {"CodiceFiscale ", "PartitaIVA ", "FirmaDichiarazione"}, {}, 2},
    {"an unsigned declaration says 0 and is listed",
     2017, {{"FirmaDichiarazione", "N"}}, {{}},
     true, {"<iv:FirmaDichiarazione>0</iv:FirmaDichiarazione>"}, {}, {"FirmaDichiarazione"}, {}},
    {"intermediary without commitment and signature",
     2018,
     {{"CFIntermediario", "bncgli75d45f205b"}, {"ImpegnoPresentazione", "0"}, {"DataImpegno", QDate(2018, 3, 15)},
      {"FirmaIntermediario", "N"}},
     {{}},
     true,
     {"<iv:CFIntermediario>BNCGLI75D45F205B</iv:CFIntermediario>", "<iv:DataImpegno>15032018</iv:DataImpegno>"},
     {"ImpegnoPresentazione", "FirmaIntermediario"}, {"ImpegnoPresentazione", "FirmaIntermediario"}, {}},
    {"intermediary complete, data confirmed",
     2018,
     {{"CFIntermediario", "01234567897"}, {"ImpegnoPresentazione", "2"}, {"DataImpegno", QDate(2018, 4, 30)},
      {"FirmaIntermediario", "s"}, {"FlagConferma", "1"}},
     {{}},
     true,
     {"<iv:ImpegnoPresentazione>2</iv:ImpegnoPresentazione>", "<iv:DataImpegno>30042018</iv:DataImpegno>",
      "<iv:FirmaIntermediario>1</iv:FirmaIntermediario>", "<iv:FlagConferma>1</iv:FlagConferma>"},
     {}, {}, {}},
    {"commitment outside the schema's list",
     2018, {{"CFIntermediario", "01234567897"}, {"ImpegnoPresentazione", "3"}, {"FirmaIntermediario", "S"}}, {{}},
     true, {}, {"ImpegnoPresentazione", "DataImpegno"}, {}, {"ImpegnoPresentazione non valido"}},
    {"no intermediary: its elements are neither written nor listed",
     2018, {{"ImpegnoPresentazione", "1"}, {"DataImpegno", QDate(2018, 3, 15)}, {"FirmaIntermediario", "N"}}, {{}},
     true, {}, {"CFIntermediario", "ImpegnoPresentazione", "DataImpegno", "FirmaIntermediario"}, {}, {}},
    {"a group settlement never writes extraordinary operations",
     2018, {{"LiquidazioneGruppo", "s"}}, {{{"OpStraordinarie", "S"}}},
     true, {"<iv:LiquidazioneGruppo>1</iv:LiquidazioneGruppo>"}, {"OperazioniStraordinarie"}, {}, {}},
};

// Gives each test a fresh database and a context whose dialogs are scripted, so any box the writer
// shows is recorded in dialoghi instead of opening.
class FileXml : public ::testing::Test {
protected:
    void SetUp() override {
        contesto = db.InstallaContesto();
        dialoghi = std::make_shared<DialoghiScriptati>();
        contesto->ggDialoghi = dialoghi;
    }
    // Files are made in the fixture's own folder, under IT_LI.xml unless a test needs another
    // name.
    QString percorso(const QString& nome = QStringLiteral("IT_LI.xml")) const { return db.Cartella() + "/" + nome; }

    FixtureDb db;
    std::shared_ptr<Contesto> contesto;
    std::shared_ptr<DialoghiScriptati> dialoghi;
};

// Each case gets its own FixtureDb, so it sees no rows or files from an earlier case. Module i of
// the table is merged onto base module i+1, so a table holding {{}} still has one module, built
// entirely from the base.
TEST(FileXmlCasi, EachRuleOfTheSchema) {
    for (const CasoXml& c : kCasi) {
        SCOPED_TRACE(c.nome);
        FixtureDb db;
        db.InstallaContesto();
        QList<Colonne> moduli;
        for (int i = 0; i < c.moduli.size(); ++i) moduli << unisci(moduloBase(c.anno, i + 1), c.moduli[i]);
        inserisciComunicazione(db, unisci(testataBase(c.anno), c.testata), moduli);
        const QString file = db.Cartella() + "/comunicazione.xml";

        // The 1 selects the communication that the base rows belong to when no number is given to
        // them; WholeFileLayout passes 2 both to the rows and here.
        const EsitoFileLiqIva esito = ScriviFileLiqIva(*db.gestDb, db.idAzienda, c.anno, 1, true, file);

        EXPECT_TRUE(esito.trovato);
        // No case breaks the module rules, so none is refused before writing; every fault shows up
        // in the lists and the error count.
        EXPECT_EQ(esito.rifiuto, "");
        EXPECT_EQ(esito.moduli, c.moduli.size());
        EXPECT_EQ(esito.campiMancanti, elenco(c.mancanti));
        EXPECT_EQ(esito.segnalazioni, elenco(c.segnalazioni));
        EXPECT_EQ(esito.errori, c.errori);
        // Year 0 asks only whether the file is well formed; with the case's year, the file is
        // judged by that year's schema.
        EXPECT_EQ(esitoXmllint(file, 0), "") << "not well-formed";
        const QString schema = esitoXmllint(file, c.anno);
        if (c.valido)
            EXPECT_EQ(schema, "");
        else
            EXPECT_NE(schema, "") << "the schema was expected to refuse this file";
        const QByteArray contenuto = leggiFile(file);
        // Every byte must be ASCII, which is why accented letters and the euro sign must come out
        // as numeric character references.
        for (const char b : contenuto) EXPECT_LT(static_cast<unsigned char>(b), 127u) << "byte outside ASCII";
        const QStringList linee = righe(contenuto);
        for (const QString& p : c.presenti) EXPECT_TRUE(linee.contains(p)) << p.toStdString();
        // An entry starting with "<", such as "<iv:Trimestre>6", is matched as given, so an
        // element can be absent with one value and present with others; a bare name stands for its
        // start tag.
        for (const QString& a : c.assenti)
            EXPECT_FALSE(contenuto.contains((a.startsWith('<') ? a : "<iv:" + a + ">").toLatin1())) << a.toStdString();
    }
}

// Communication 2 with two modules. The exact bytes fix the declaration, the CR LF line ends, one
// tab per level, the header, the communication's identificativo and the module order. The office
// code "01" comes out as 1, and no intermediary element appears because none is given.
TEST_F(FileXml, WholeFileLayout) {
    inserisciComunicazione(db, unisci(testataBase(2018, 2), {{"CFDichiarante", "BNCGLI75D45F205B"},
                                                            {"CodiceCaricaDichiarante", "01"}}),
                           {unisci(moduloBase(2018, 1, 2), {{"IvaEsigibile", 1500.0}, {"IvaDetratta", 400.25},
                                                            {"IvaDovuta", 1099.75}, {"ImportoDaVersare", 1099.75}}),
                            unisci(moduloBase(2018, 2, 2), {{"Trimestre", 2}, {"IvaCredito", 3.0}})});
    const EsitoFileLiqIva esito = ScriviFileLiqIva(*db.gestDb, db.idAzienda, 2018, 2, true, percorso());
    ASSERT_TRUE(esito.trovato);
    const QByteArray atteso =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<iv:Fornitura xmlns:iv=\"urn:www.agenziaentrate.gov.it:specificheTecniche:sco:ivp\" "
        "xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\">\r\n"
        "\t<iv:Intestazione>\r\n"
        "\t\t<iv:CodiceFornitura>IVP18</iv:CodiceFornitura>\r\n"
        "\t\t<iv:CodiceFiscaleDichiarante>BNCGLI75D45F205B</iv:CodiceFiscaleDichiarante>\r\n"
        "\t\t<iv:CodiceCarica>1</iv:CodiceCarica>\r\n"
        "\t</iv:Intestazione>\r\n"
        "\t<iv:Comunicazione identificativo=\"00001\">\r\n"
        "\t\t<iv:Frontespizio>\r\n"
        "\t\t\t<iv:CodiceFiscale>RSSMRA80A01H501U</iv:CodiceFiscale>\r\n"
        "\t\t\t<iv:AnnoImposta>2018</iv:AnnoImposta>\r\n"
        "\t\t\t<iv:PartitaIVA>01234567897</iv:PartitaIVA>\r\n"
        "\t\t\t<iv:CFDichiarante>BNCGLI75D45F205B</iv:CFDichiarante>\r\n"
        "\t\t\t<iv:CodiceCaricaDichiarante>1</iv:CodiceCaricaDichiarante>\r\n"
        "\t\t\t<iv:FirmaDichiarazione>1</iv:FirmaDichiarazione>\r\n"
        "\t\t</iv:Frontespizio>\r\n"
        "\t\t<iv:DatiContabili>\r\n"
        "\t\t\t<iv:Modulo>\r\n"
        "\t\t\t\t<iv:NumeroModulo>1</iv:NumeroModulo>\r\n"
        "\t\t\t\t<iv:Trimestre>2</iv:Trimestre>\r\n"
        "\t\t\t\t<iv:IvaEsigibile>1500,00</iv:IvaEsigibile>\r\n"
        "\t\t\t\t<iv:IvaDetratta>400,25</iv:IvaDetratta>\r\n"
        "\t\t\t\t<iv:IvaDovuta>1099,75</iv:IvaDovuta>\r\n"
        "\t\t\t\t<iv:ImportoDaVersare>1099,75</iv:ImportoDaVersare>\r\n"
        "\t\t\t</iv:Modulo>\r\n"
        "\t\t\t<iv:Modulo>\r\n"
        "\t\t\t\t<iv:NumeroModulo>2</iv:NumeroModulo>\r\n"
        "\t\t\t\t<iv:Trimestre>2</iv:Trimestre>\r\n"
        "\t\t\t\t<iv:IvaCredito>3,00</iv:IvaCredito>\r\n"
        "\t\t\t</iv:Modulo>\r\n"
        "\t\t</iv:DatiContabili>\r\n"
        "\t</iv:Comunicazione>\r\n"
        "</iv:Fornitura>\r\n";
    EXPECT_EQ(leggiFile(percorso()), atteso);
    EXPECT_EQ(esitoXmllint(percorso(), 2018), "");
}

// Communication 1 has six modules, and communication 2 has modules numbered 1 and 7. Each run is
// refused before writing, and no file appears at the path.
TEST_F(FileXml, TooManyModulesOrAModuleOutsideOneToFiveWriteNothing) {
    QList<Colonne> sei;
    for (int m = 1; m <= 6; ++m) sei << moduloBase(2018, m);
    inserisciComunicazione(db, testataBase(2018), sei);
    inserisciComunicazione(db, testataBase(2018, 2), {moduloBase(2018, 1, 2), moduloBase(2018, 7, 2)});

    EsitoFileLiqIva esito = ScriviFileLiqIva(*db.gestDb, db.idAzienda, 2018, 1, true, percorso());
    EXPECT_TRUE(esito.trovato);
    EXPECT_EQ(esito.rifiuto,
              "La comunicazione ha 6 moduli: il file ne può contenere al massimo 5.\r\nIl file non viene scritto.");
    EXPECT_FALSE(QFileInfo::exists(percorso()));

    esito = ScriviFileLiqIva(*db.gestDb, db.idAzienda, 2018, 2, false, percorso());
    EXPECT_EQ(esito.rifiuto,
              "Numero di modulo non valido: 7. I moduli vanno numerati da 1 a 5.\r\nIl file non viene scritto.");
    EXPECT_FALSE(QFileInfo::exists(percorso()));
}

// A header with no module rows is not found: trovato is false and no file is made.
TEST_F(FileXml, ACommunicationWithoutModulesMakesNoFile) {
    db.Inserisci(db.idAzienda, "LiqIvaTest", coppie(testataBase(2018)));
    const EsitoFileLiqIva esito = ScriviFileLiqIva(*db.gestDb, db.idAzienda, 2018, 1, true, percorso());
    EXPECT_FALSE(esito.trovato);
    EXPECT_FALSE(QFileInfo::exists(percorso()));
}

TEST_F(FileXml, AnExistingFileIsReplaced) {
    // The old file holds 5000 bytes of "~". If the new file were written over it without
    // truncation, its tail would still contain "~".
    QFile vecchio(percorso());
    ASSERT_TRUE(vecchio.open(QIODevice::WriteOnly));
    vecchio.write(QByteArray(5000, '~'));
    vecchio.close();
    inserisciComunicazione(db, testataBase(2018), {moduloBase(2018, 1)});
    ScriviFileLiqIva(*db.gestDb, db.idAzienda, 2018, 1, true, percorso());
    EXPECT_FALSE(leggiFile(percorso()).contains('~'));
    EXPECT_EQ(esitoXmllint(percorso(), 2018), "");
}

// Writes through the low-level calls so that module number 7, which ScriviFileLiqIva refuses,
// reaches the file. The schema check must then name the module and the line in the XML file.
// NomeSchemaFile stays "IVP 2018" even for year 2100.
TEST_F(FileXml, TheSchemaCheckNamesTheModuleOfTheFault) {
    // Rows as a reader gives them, so that a module number outside the
    // schema's list reaches the file (the run refuses it before writing).
    struct Caso {
        const char* nome;
        int anno;
        Valore secondoModulo;
        QString errore;  // "" valid
        bool scambiato = false;  // another file put at the name once written: what was written is judged
    };
    const Caso casi[] = {
        {"valid", 2018, 2, ""},
        {"fault inside the second block", 2018, 7, "Modulo 7: elemento <NumeroModulo> non valido (valore \"7\") alla riga 19"},
        {"fault in the header", 2100, 2, "elemento <AnnoImposta> non valido (valore \"2100\") alla riga 9"},
        {"fault inside the second block, another file at the name", 2018, 7,
         "Modulo 7: elemento <NumeroModulo> non valido (valore \"7\") alla riga 19", true},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        const Colonne testata = testataBase(k.anno);
        QList<Colonne> moduli = {moduloBase(k.anno, 1), moduloBase(k.anno, 2)};
        // Colonne is indexed by column name; only the second module's number changes.
        moduli[1]["Modulo"] = k.secondoModulo;
        FileLiqIva f(true);
        f.ApriFile(percorso());
        int corrente = 0;
        // The reader looks in the current module first and falls back to the header. corrente,
        // captured by reference, picks the module, and it is 0 while the header is written.
        const LettoreRiga riga = [&](const QString& colonna) {
            return moduli[corrente].contains(colonna) ? moduli[corrente][colonna] : testata.value(colonna);
        };
        f.ScriviTestata(riga);
        for (corrente = 0; corrente < moduli.size(); ++corrente) f.ScriviRecDett(riga);
        f.ScriRecCoda();
        f.ChiudiFile();
        // Writing itself counts no error; the fault is found only by the schema check below.
        ASSERT_EQ(f.Errori(), 0);
        // The written file is taken off its name and a file with other content is put there. The
        // expected error is unchanged, so the check judges what was written, not what the name now
        // holds.
        if (k.scambiato) {
            // On a share the file written stands there; on a local disk it has no name yet.
            ::unlink(QFile::encodeName(f.PercorsoAttuale()).constData());
            ASSERT_TRUE(scriviFile(f.PercorsoAttuale(), "<iv:Fornitura>\n<iv:Altro>\n"));
        }
        EXPECT_EQ(f.VerificaSchema(), k.errore.isEmpty());
        EXPECT_EQ(f.ErroreSchema().toStdString(), k.errore.toStdString());
        // A failed schema check adds one to the error count.
        EXPECT_EQ(f.Errori(), k.errore.isEmpty() ? 0 : 1);
        EXPECT_EQ(f.NomeSchemaFile(), "IVP 2018");
    }
}

// The folder in the path does not exist, so creating the file fails and the writer throws
// ErroreRun.
TEST_F(FileXml, AFileThatCannotBeCreatedIsARunTimeError) {
    inserisciComunicazione(db, testataBase(2018), {moduloBase(2018, 1)});
    EXPECT_THROW(ScriviFileLiqIva(*db.gestDb, db.idAzienda, 2018, 1, true, db.Cartella() + "/manca/IT_LI.xml"),
                 ErroreRun);
}

// No name given for the file, however it leads there, makes a database of it:
// a held database's own names, links and second names of its log and shared
// memory, this process's descriptor paths to them, another company's database
// by its name or a link, the name of a companion beside either, and a link or
// another user's file at the provisional name. Each is refused before a byte
// is written, with a message naming what was given, and every database stays
// byte for byte as it was, the held one with its rows and locks.
TEST_F(FileXml, NoNameGivenMakesADatabaseOfTheFile) {
    inserisciComunicazione(db, testataBase(2018), {moduloBase(2018, 1)});
    // BersagliDb provides the held database (Tenuto, with its suffixed companions and its Proc
    // descriptor paths) and a second database (Altra). Cambiati reports any of them that changed.
    BersagliDb b(db.Cartella() + "/bersagli");
    // collega makes a symbolic link at a name in the fixture folder; secondoNome makes a hard
    // link, a second name for the same file.
    const auto collega = [&](const QString& a, const char* nome) { EXPECT_TRUE(QFile::link(a, percorso(nome))); };
    const auto secondoNome = [&](const QString& a, const char* nome) {
        EXPECT_EQ(::link(QFile::encodeName(a).constData(), QFile::encodeName(percorso(nome)).constData()), 0);
    };
    collega(b.Tenuto("-wal"), "link-wal.xml");
    collega(b.Tenuto("-shm"), "link-shm.xml");
    secondoNome(b.Tenuto("-wal"), "fisico-wal.xml");
    secondoNome(b.Tenuto("-shm"), "fisico-shm.xml");
    collega(b.Altra(), "link-altra.xml");
    // Entries ending in .incompleto sit at the provisional names NomeIncompleto gives for the
    // final names in the cases below, so those runs meet them there.
    collega(b.Altra(), "prov-altra.xml.incompleto");
    collega(b.Tenuto("-wal"), "prov-wal.xml.incompleto");
    secondoNome(b.Tenuto(), "fisico-db-prov.xml.incompleto");
    secondoNome(b.Tenuto("-shm"), "fisico-shm-prov.xml.incompleto");
    secondoNome(b.Altra(), "fisico-altra-prov.xml.incompleto");
    ASSERT_TRUE(filetest::scriviFile(percorso("altrui.xml.incompleto"), "altrui"));
    // A folder of the output path replaced by another user's link to this
    // user's private folder.
    QDir().mkpath(percorso("privata"));
    ASSERT_TRUE(filetest::scriviFile(percorso("privata/liq.xml"), "privato"));
    // A folder every user may add to, as /tmp is.
    QDir().mkpath(percorso("condivisa"));
    ASSERT_EQ(::chmod(QFile::encodeName(db.Cartella()).constData(), 0755), 0);
    // Mode 01777 lets every user add entries, and the sticky bit lets only an entry's owner remove
    // it.
    ASSERT_EQ(::chmod(QFile::encodeName(percorso("condivisa")).constData(), 01777), 0);
    {
        // The link in condivisa is made inside this scope as AltroUtente::kA, so it belongs to
        // another user although it points at this user's private folder.
        AltroUtente::Come altro(AltroUtente::kA);
        ASSERT_EQ(::symlink(QFile::encodeName(percorso("privata")).constData(),
                            QFile::encodeName(percorso("condivisa/cartella-altrui")).constData()),
                  0);
    }
    // The leftover provisional file is given another owner, so it is not this user's to replace.
    ASSERT_EQ(::chown(QFile::encodeName(percorso("altrui.xml.incompleto")).constData(), 4242, 4242), 0);

    // Fragments the refusals must contain: a held database, another database, a companion file
    // beside a database, and something standing at the provisional name.
    const char* tenuto = "è un database aperto dal programma";
    const char* database = "è un database: non può essere sostituito";
    const char* compagno = "tiene accanto a sé";
    const char* provvisorio = "al suo nome provvisorio";
    // provvisorioAltrui marks the cases where an entry already stands at the provisional name, so
    // for them the check that nothing was made is skipped.
    const struct Caso {
        QString nome;
        const char* messaggio;
        bool provvisorioAltrui = false;  // something not the writer's stands at the provisional name
    } casi[] = {
        {b.Tenuto(), tenuto},
        {b.Tenuto("-wal"), tenuto},
        {b.Tenuto("-shm"), tenuto},
        {b.Tenuto("-journal"), compagno},
        {percorso("link-wal.xml"), tenuto},
        {percorso("link-shm.xml"), tenuto},
        {percorso("fisico-wal.xml"), tenuto},
        {percorso("fisico-shm.xml"), tenuto},
        {b.Proc("-wal"), tenuto},
        {b.Proc("-shm"), tenuto},
        {b.Altra(), database},
        {percorso("link-altra.xml"), database},
        {b.Altra() + "-wal", compagno},
        {percorso("prov-altra.xml"), provvisorio, true},
        {percorso("prov-wal.xml"), provvisorio, true},
        {percorso("fisico-db-prov.xml"), provvisorio, true},
        {percorso("fisico-shm-prov.xml"), provvisorio, true},
        {percorso("fisico-altra-prov.xml"), provvisorio, true},
        {percorso("altrui.xml"), provvisorio, true},
        {percorso("condivisa/cartella-altrui/liq.xml"), "cartella-altrui", true},
    };
    // Every case must throw ErroreRun with number 75 and the expected fragment; a run that returns
    // normally is a failure.
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome.toStdString());
        try {
            ScriviFileLiqIva(*db.gestDb, db.idAzienda, 2018, 1, true, k.nome);
            ADD_FAILURE() << "scritto";
        } catch (const ErroreRun& e) {
            EXPECT_EQ(e.numero(), 75);
            EXPECT_TRUE(e.descrizione().contains(k.messaggio)) << e.descrizione().toStdString();
            // Named as walked: /proc/self is this process's own folder there.
            const QString mostrato =
                QString(k.nome).replace(QStringLiteral("/proc/self/"), QStringLiteral("/proc/%1/").arg(::getpid()));
            // The link in condivisa is refused by naming its folder, so the message need not hold
            // the full path given.
            if (!k.nome.contains("cartella-altrui"))
                EXPECT_TRUE(e.descrizione().contains(mostrato)) << e.descrizione().toStdString();
        }
        // Refused before anything was made.
        if (!k.provvisorioAltrui) EXPECT_FALSE(QFileInfo::exists(FileLiqIva::NomeIncompleto(k.nome)));
        // After every case, no target database has changed.
        EXPECT_EQ(b.Cambiati(), "");
    }
    // The link and the other owner's file at provisional names are left as they were, and nothing
    // reached the private folder through the link in condivisa.
    EXPECT_TRUE(QFileInfo(percorso("prov-altra.xml.incompleto")).isSymLink());
    EXPECT_EQ(leggiFile(percorso("altrui.xml.incompleto")), "altrui");
    EXPECT_EQ(leggiFile(percorso("privata/liq.xml")), "privato");
    EXPECT_FALSE(QFileInfo::exists(percorso("privata/liq.xml.incompleto")));
    // What stood at a provisional name keeps that name.
    for (const char* n : {"prov-wal.xml.incompleto", "fisico-db-prov.xml.incompleto", "fisico-shm-prov.xml.incompleto", "fisico-altra-prov.xml.incompleto"})
        EXPECT_TRUE(QFileInfo(percorso(n)).isSymLink() || QFileInfo(percorso(n)).isFile()) << n;
    // The held database still has its rows and locks.
    EXPECT_EQ(b.TenutoIntegro(), "");
}

// A file an earlier run of this user left under the provisional name gives
// way to the new one.
TEST_F(FileXml, AnEarlierRunsIncompleteFileGivesWay) {
    // An incomplete file of this same user at the provisional name is replaced by the new run, and
    // it is gone once the file is delivered.
    ASSERT_TRUE(filetest::scriviFile(FileLiqIva::NomeIncompleto(percorso()), QByteArray(5000, '~')));
    inserisciComunicazione(db, testataBase(2018), {moduloBase(2018, 1)});
    ScriviFileLiqIva(*db.gestDb, db.idAzienda, 2018, 1, true, percorso());
    EXPECT_EQ(esitoXmllint(percorso(), 2018), "");
    EXPECT_FALSE(QFileInfo::exists(FileLiqIva::NomeIncompleto(percorso())));
}

// A database put at the final name while the file is written (another user
// of the folder) is not replaced by the file: the file stays incomplete.
TEST_F(FileXml, ADatabasePutAtTheFinalNameMeanwhileStays) {
    // The file is opened at its final name. Before delivery, a hard link to the other database is
    // put at that name; Consegna must then refuse with 75 and leave the database's name alone.
    BersagliDb b(db.Cartella() + "/bersagli");
    inserisciComunicazione(db, testataBase(2018), {moduloBase(2018, 1)});
    FileLiqIva f(true);
    f.ApriFile(percorso());
    ASSERT_EQ(::link(QFile::encodeName(b.Altra()).constData(), QFile::encodeName(percorso()).constData()), 0);
    try {
        f.Consegna();
        ADD_FAILURE() << "consegnato";
    } catch (const ErroreRun& e) {
        EXPECT_EQ(e.numero(), 75);
        EXPECT_TRUE(e.descrizione().contains("è un database")) << e.descrizione().toStdString();
    }
    EXPECT_EQ(b.Cambiati(), "");
    // Withheld, the file takes its incomplete name (on a local disk it had none yet).
    EXPECT_EQ(f.Lascia(), 0);
    EXPECT_TRUE(QFileInfo::exists(FileLiqIva::NomeIncompleto(percorso())));
}

// Just before the rename another user of the folder puts another file at the
// provisional name, or a database at the final name: the file written is not
// delivered, the run is told so, and the database keeps its name. The file is
// made at its provisional name, as on a share.
TEST_F(FileXml, OnlyTheFileWrittenIsDeliveredWhateverComesInTheWindow) {
    // Provisional files always get a name in this test, and the scope guard turns that off again
    // even when an assertion ends the test early.
    ImpostaProvvisorioSempreConNome(true);
    const auto ripristina = qScopeGuard([] { ImpostaProvvisorioSempreConNome(false); });
    BersagliDb b(db.Cartella() + "/bersagli");
    inserisciComunicazione(db, testataBase(2018), {moduloBase(2018, 1)});
    const struct Caso {
        const char* nome;
        bool database;  // else another file at the provisional name
    } casi[] = {{"another file swapped in", false}, {"a database at the final name", true}};
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        const QString finale = percorso(k.database ? "db.xml" : "scambio.xml");
        const QString provvisorio = FileLiqIva::NomeIncompleto(finale);
        // The hook runs at the writer's named steps. It acts only at "prima-del-nome-finale" for
        // this case's final name, just before the file would take that name.
        ImpostaPassoProva([&](const char* passo, const QString& nome) {
            if (std::strcmp(passo, "prima-del-nome-finale") != 0 || nome != finale) return;
            if (k.database) {
                ASSERT_EQ(::link(QFile::encodeName(b.Altra()).constData(), QFile::encodeName(finale).constData()), 0);
            } else {
                // The provisional file is removed and a new one written under the same name, so
                // what stands there is no longer the file the writer made.
                ASSERT_EQ(::unlink(QFile::encodeName(provvisorio).constData()), 0);
                ASSERT_TRUE(scriviFile(provvisorio, "scambiato"));
            }
        });
        try {
            ScriviFileLiqIva(*db.gestDb, db.idAzienda, 2018, 1, true, finale);
            ADD_FAILURE() << "consegnato";
        } catch (const ErroreRun& e) {
            EXPECT_EQ(e.numero(), 75);
            if (!k.database) {
                EXPECT_TRUE(e.descrizione().contains(QStringLiteral("non c'è più il file scritto dal programma")))
                    << e.descrizione().toStdString();
                EXPECT_TRUE(e.descrizione().contains(QStringLiteral("non è stato scritto")));
            }
        }
        // The hook is cleared before the case ends, because it captures the loop's case by
        // reference.
        ImpostaPassoProva(nullptr);
        // In neither case does the final name hold the written file.
        EXPECT_FALSE(leggiFile(finale).contains("<iv:Fornitura")) << "the file written has the final name";
        if (k.database) {
            // The final name must still be the other database: lstat of the name and stat of the
            // database give the same inode.
            struct stat suo {}, alNome {};
            ASSERT_EQ(::stat(QFile::encodeName(b.Altra()).constData(), &suo), 0);
            ASSERT_EQ(::lstat(QFile::encodeName(finale).constData(), &alNome), 0);
            EXPECT_EQ(alNome.st_ino, suo.st_ino);
        }
    }
    EXPECT_EQ(b.Cambiati(), "");
}

// The final name is judged, then the file is made beside it and named, all
// in the folder that one walk holds: member C exchanges his folder of the
// path for this user's own link to a private folder right after the
// judgement. A writer that walked the name again would put the file, or its
// provisional one, in the private folder; here nothing ever stands there
// and the file is delivered in C's folder, where it was judged. The
// provisional file has a name, as on a share, so that it can be seen.
TEST_F(FileXml, TheFileGoesWhereItsNameWasJudged) {
    // Skipped without administrator rights, which the other user's folder and its exchange
    // require.
    if (!AltroUtente::Root()) GTEST_SKIP() << "another user's folder and his exchange need the administrator";
    ImpostaProvvisorioSempreConNome(true);
    ASSERT_EQ(::chmod(QFile::encodeName(db.Cartella()).constData(), 0755), 0);
    // esca is the path given to the writer, and verso is the name C's folder has after the
    // exchange; privata is this user's private folder, and Rimetti puts the folders back.
    const CartelleScambiate cartelle(db.Cartella() + "/scambio");
    // Restores the hook, the provisional-name mode and the folders even when an assertion ends the
    // test early.
    const auto rimetti = qScopeGuard([&] {
        ImpostaPassoProva(nullptr);
        ImpostaProvvisorioSempreConNome(false);
        cartelle.Rimetti();
    });
    inserisciComunicazione(db, testataBase(2018), {moduloBase(2018, 1)});
    const auto nellaPrivata = [&] {
        return QDir(cartelle.privata).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    bool scambiato = false;
    QStringList visti;  // what stood in the private folder at any later step
    // At "posto-giudicato", the step after the final name is judged, the exchange happens once.
    // Every step after it records what the private folder holds, and that must stay empty.
    ImpostaPassoProva([&](const char* passo, const QString&) {
        if (scambiato) visti << nellaPrivata();
        if (std::string_view(passo) == "posto-giudicato" && !scambiato) scambiato = cartelle.Scambia();
    });
    // A refusal is caught instead of failing the test, and it is printed if the file is not where
    // expected.
    QString rifiuto;
    try {
        ScriviFileLiqIva(*db.gestDb, db.idAzienda, 2018, 1, true, cartelle.esca + "/IT_LI.xml");
    } catch (const ErroreRun& e) {
        rifiuto = e.descrizione();
    }
    ImpostaPassoProva(nullptr);
    // The exchange must really have happened for the checks below to mean anything.
    ASSERT_TRUE(scambiato);
    EXPECT_EQ(visti, QStringList());
    EXPECT_EQ(nellaPrivata(), QStringList());
    // C's folder is at the other name now: the file is there, whole.
    EXPECT_TRUE(leggiFile(cartelle.verso + "/IT_LI.xml").contains("<iv:Fornitura")) << rifiuto.toStdString();
    // No provisional file is left beside the delivered one.
    EXPECT_FALSE(QFileInfo::exists(cartelle.verso + "/IT_LI.xml.incompleto"));
}

TEST_F(FileXml, TheTwoListsAreShownOnceEachAtTheEnd) {
    // The header lacks the signature flag and the VAT number, and the module has a negative
    // amount, so each of the two lists gets content.
    inserisciComunicazione(db, unisci(testataBase(2018), {{"FirmaDichiarazione", "N"}, {"PartitaIva", ""}}),
                           {unisci(moduloBase(2018, 1), {{"IvaDovuta", -5.0}})});
    FileLiqIva f(true);
    // With both lists empty, MostraElenchi shows nothing.
    f.MostraElenchi();
    EXPECT_TRUE(dialoghi->mostrati.isEmpty()) << "nothing to show, no box";

    const EsitoFileLiqIva esito = ScriviFileLiqIva(*db.gestDb, db.idAzienda, 2018, 1, true, percorso());
    // ScriviFileLiqIva only returns the lists in esito; showing them is left to the caller.
    EXPECT_TRUE(dialoghi->mostrati.isEmpty()) << "the whole-file call leaves the showing to its caller";
    EXPECT_EQ(esito.campiMancanti, "\r\nPartitaIVA \r\nFirmaDichiarazione");

    // The same communication is written by hand into a QBuffer, and the query's single row is read
    // for both the header and the one module.
    GestRecordset rs;
    const QString chiave = rs.ApriRecordset(*db.gestDb, db.idAzienda, {}, FileLiqIva::PrepSql(2018, 1));
    FileLiqIva file(true);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    file.ApriSu(&buffer);
    file.ScriviTestata(RigaDaRecordset(rs, chiave));
    file.ScriviRecDett(RigaDaRecordset(rs, chiave));
    file.ScriRecCoda();
    file.ChiudiFile();
    rs.ChiudiRecordset(chiave);
    // MostraElenchi now shows one box per list, missing fields first. Each box starts with its
    // title followed by the entries, each led by CR LF, and the report box offers only "&Ok".
    file.MostraElenchi();
    ASSERT_EQ(dialoghi->mostrati.size(), 2);
    EXPECT_EQ(dialoghi->mostrati[0].testo, "Campi obbligatori mancanti \r\nPartitaIVA \r\nFirmaDichiarazione");
    EXPECT_EQ(dialoghi->mostrati[1].testo, "Segnalazioni di errore \r\nModulo 1: IvaDovuta negativo");
    EXPECT_EQ(dialoghi->mostrati[1].bottoni, QStringList{"&Ok"});
}

}  // namespace
