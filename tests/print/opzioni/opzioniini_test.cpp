/*
 * Tests for IniOpzSta and the helpers around it, which fill an OpzSta from the settings file. The
 * reader looks first in the report's own section, named COMIVA plus the code and an optional
 * suffix, and then in the general "Opzioni Stampa" section for keys the report section lacks. Each
 * test writes the file with scrivi, calls IniOpzSta and checks the fields and the messages
 * recorded by dialoghi. The fixture also supplies the menu values, the printer list and the
 * session variable that several paths read. Other tests cover the menu title, the port lookup by
 * printer name, the preview from a form and the printer margin corrections.
 */
#include "print/opzioni/OpzioniIni.h"

#include "Ambiente.h"
#include "components/core/ErroreRun.h"
#include "components/stampa/OpzSta.h"
#include "components/stampa/Stampa.h"
#include "print/opzioni/CorrMargini.h"
#include "print/opzioni/Stampanti.h"
#include "print/opzioni/TitoloPorta.h"
#include "components/platform/Sessioni.h"

namespace {

// The message IniOpzSta shows when a value cannot be read. BadValueStopsTheReadingWithAMessage
// compares the whole text, so any change to the wording must be made in both places.
const QString ErroreIni = QStringLiteral("(IniOpzSta) Problemi nei parametri \nnel file di inizializzazione. \n"
                                         "Uso i valori di default");

// Fixture for every test here. The single opz starts as a default OpzSta in each test; cases that
// need a fresh object create their own.
class IniOpzStaTest : public AmbienteStampa {
protected:
    OpzSta opz;
    // Clears the session variable that some tests set with qputenv, so that a session number
    // cannot reach the tests that run after them.
    void TearDown() override {
        qunsetenv(VariabileSessione);
        AmbienteStampa::TearDown();
    }
};

// Keys found in both sections take the report section's value; keys only in "Opzioni Stampa" fill
// the rest. Spaces around FileName, PathDefault and NomePorta are trimmed. Cassetto lands in the
// option NumCassetto and TipoCarta in NumTipoCarta.
TEST_F(IniOpzStaTest, ReportSectionFirstThenGeneralSection) {
    scrivi(c->gsFileIni,
           "[COMIVA01]\nStaVid=2\nFileName= C:\\Dati\\liq.csv \nFileForm=1\nNumNoForm=-1\nMemVid=0\n"
           "FisStampante=s\nCassetto=4\n"
           "[Opzioni Stampa]\nStaVid=3\nForzaVert=-1\nFisColonne=132\nFisRighe=72\nPathDefault= /tmp/out \n"
           "FisCodIniComp=\\x0F\nFisUtilComp=1\nTipoCarta=9\nNomePorta= lpt1 \n");
    IniOpzSta(opz, "01");

    EXPECT_EQ(opz.Sezione, "COMIVA01");
    EXPECT_EQ(opz.oiStaVid, 2);                  // the report's own value wins
    EXPECT_EQ(opz.FileName, "C:\\Dati\\liq.csv");
    EXPECT_EQ(opz.FileForm, 1);
    // NumNoForm=-1 in the file reads as true.
    EXPECT_TRUE(opz.NumNoForm);
    EXPECT_EQ(opz.MemVid, 0);
    EXPECT_TRUE(opz.FisStampante);
    EXPECT_EQ(opz.LeggiOpzione("NumCassetto").numero(), 4);
    EXPECT_EQ(opz.ForzaVert, -1);                // from "Opzioni Stampa"
    EXPECT_EQ(opz.FisColonne, 132);
    EXPECT_EQ(opz.FisRighe, 72);
    EXPECT_EQ(opz.PathDefault, "/tmp/out");
    // The escape text is stored exactly as written, with its backslash, and is not turned into a
    // control character.
    EXPECT_EQ(opz.FisCodIniComp, "\\x0F");
    EXPECT_TRUE(opz.FisUtilComp);
    EXPECT_EQ(opz.LeggiOpzione("NumTipoCarta").numero(), 9);
    EXPECT_EQ(opz.NomePorta, "lpt1");
    EXPECT_EQ(opz.NumAzzerato, 0);
    // The recorded texts are joined into the failure message, so an unexpected dialog shows what
    // it said.
    EXPECT_TRUE(dialoghi->mostrati.isEmpty()) << dialoghi->testi().join("|").toStdString();
}

// This test writes no keys. Each preset value survives except the printer name and its port, which
// the reader empties.
TEST_F(IniOpzStaTest, AbsentKeysKeepTheOptionButThePrinterIsEmptied) {
    opz.oiStaVid = 1;
    opz.FileName = "prima.txt";
    opz.FisMrAlt = 3;
    opz.Fatt = 0.8;
    opz.SepCampi = "\t";
    opz.DelimStr = "'";
    opz.osNomeStampante = "Laser";
    opz.NomePorta = "lpt1";
    IniOpzSta(opz, "01");
    EXPECT_EQ(opz.oiStaVid, 1);
    EXPECT_EQ(opz.FileName, "prima.txt");
    EXPECT_EQ(opz.FisMrAlt, 3);
    EXPECT_DOUBLE_EQ(opz.Fatt, 0.8);
    EXPECT_EQ(opz.SepCampi, "\t");
    EXPECT_EQ(opz.DelimStr, "'");
    EXPECT_EQ(opz.osNomeStampante, "");
    EXPECT_EQ(opz.NomePorta, "");
}

// SepCampi and DelimStr hold character codes: 59 gives ";", 34 gives a double quote, 9 a tab, 44
// ",", 32 a space and 39 "'". DelimStr=-1 means no qualifier, and a non-numeric DelimStr is kept
// as the character itself. In the report section "S" and -1 both make FisStampante true.
TEST_F(IniOpzStaTest, SeparatorQualifierAndFlagConversions) {
    struct Caso {
        const char* ini;
        QString sep, delim;
        bool fisStampante;
    };
    const Caso casi[] = {
        {"[COMIVA01]\nSepCampi=59\nDelimStr=34\nFisStampante=S\n", ";", "\"", true},
        {"[COMIVA01]\nSepCampi=9\nDelimStr=-1\nFisStampante=-1\n", "\t", "", true},
        {"[COMIVA01]\nSepCampi=44\nDelimStr='\nFisStampante=0\n", ",", "'", false},
        // In the general section only a number counts for FisStampante.
        {"[Opzioni Stampa]\nSepCampi=32\nDelimStr=39\nFisStampante=s\n", " ", "'", false},
        {"[Opzioni Stampa]\nFisStampante=1\n", ";", "\"", true},
    };
    // A fresh OpzSta for each case stops one case's values from carrying into the next. That is
    // why the last case, which sets neither key, expects the defaults ";" and double quote.
    for (const auto& k : casi) {
        scrivi(c->gsFileIni, k.ini);
        OpzSta o;
        IniOpzSta(o, "01");
        EXPECT_EQ(o.SepCampi, k.sep) << k.ini;
        EXPECT_EQ(o.DelimStr, k.delim) << k.ini;
        EXPECT_EQ(o.FisStampante, k.fisStampante) << k.ini;
    }
    EXPECT_TRUE(dialoghi->mostrati.isEmpty());
}

// The fifth argument is a comma-separated list of keys that are skipped in the general section
// only. Matching ignores case, since "nomestampante" blocks NomeStampante. Unlike an absent key,
// an excluded printer name leaves the preset "PDFCreator" in place.
TEST_F(IniOpzStaTest, ExcludedKeysAreNotTakenFromTheGeneralSection) {
    scrivi(c->gsFileIni, "[COMIVA01]\nMemVid=0\n[Opzioni Stampa]\nStaVid=3\nNomeStampante=Laser\nMemVid=1\nFisRighe=10\n");
    opz.osNomeStampante = "PDFCreator";
    IniOpzSta(opz, "01", {}, {}, ",StaVid,nomestampante,MemVid");
    EXPECT_EQ(opz.oiStaVid, 0);
    EXPECT_EQ(opz.osNomeStampante, "PDFCreator");
    EXPECT_EQ(opz.MemVid, 0);       // excluded only from the general section
    EXPECT_EQ(opz.FisRighe, 10);
}

// The third argument is appended to the computed section name. A non-empty second argument
// replaces the section name entirely, and the suffix is then ignored.
TEST_F(IniOpzStaTest, SectionFromTheCallerOrFromTheKeys) {
    scrivi(c->gsFileIni, "[COMIVA01Lis]\nStaVid=2\n[Mia]\nStaVid=3\n");
    IniOpzSta(opz, "01", {}, "Lis");
    EXPECT_EQ(opz.Sezione, "COMIVA01Lis");
    EXPECT_EQ(opz.oiStaVid, 2);
    IniOpzSta(opz, "01", "Mia", "Lis");
    EXPECT_EQ(opz.Sezione, "Mia");
    EXPECT_EQ(opz.oiStaVid, 3);
}

// PdfAutomAbil and EmailInvia are read only while the menu enables a PDF driver. With
// UsaPdfCreator the printer and the port both become PDFCreator and the bin resets to 0.
TEST_F(IniOpzStaTest, AutomaticPdfNeedsAPdfPrinterOfTheMenu) {
    scrivi(c->gsFileIni, "[COMIVA01]\nNomeStampante=Laser\nPdfNomeAutom=S\nInviaEmail=S\nCassetto=2\n");
    IniOpzSta(opz, "01");
    EXPECT_FALSE(opz.LeggiOpzione("PdfAutomAbil").booleano());
    EXPECT_FALSE(opz.LeggiOpzione("EmailInvia").booleano());  // not read at all
    EXPECT_EQ(opz.osNomeStampante, "Laser");

    menu->ImpostaValore("UsaPdfCreator", "s");
    OpzSta pdf;
    IniOpzSta(pdf, "01");
    EXPECT_TRUE(pdf.LeggiOpzione("PdfAutomAbil").booleano());
    EXPECT_TRUE(pdf.LeggiOpzione("EmailInvia").booleano());
    EXPECT_EQ(pdf.osNomeStampante, "PDFCreator");
    EXPECT_EQ(pdf.NomePorta, "PDFCreator");
    EXPECT_EQ(pdf.LeggiOpzione("NumCassetto").numero(), 0);

    // PDF995 is not installed: named all the same, bin and port as read.
    menu->ImpostaValore("UsaPdfCreator", "N");
    // The menu values persist within this test. The default case below therefore still runs with
    // UsaPdf995 set to "S".
    menu->ImpostaValore("UsaPdf995", "S");
    OpzSta p995;
    IniOpzSta(p995, "01");
    EXPECT_EQ(p995.osNomeStampante, "PDF995");
    EXPECT_EQ(p995.LeggiOpzione("NumCassetto").numero(), 2);

    // The caller's default when the settings say nothing.
    scrivi(c->gsFileIni, "");
    OpzSta predef;
    // The sixth argument is the default for PdfAutomAbil when the file is empty.
    IniOpzSta(predef, "01", {}, {}, {}, "S");
    EXPECT_TRUE(predef.LeggiOpzione("PdfAutomAbil").booleano());
}

// A non-zero screen factor gdRisVidStaVid overrides the file's Fatt. At 0 the file value is used,
// and it is written with a decimal comma: "0,75" gives 0.75.
TEST_F(IniOpzStaTest, DisplayFactorFollowsTheScreen) {
    scrivi(c->gsFileIni, "[COMIVA01]\nFatt=1\n");
    c->gdRisVidStaVid = 1.25;
    IniOpzSta(opz, "01");
    EXPECT_DOUBLE_EQ(opz.Fatt, 1.25);
    c->gdRisVidStaVid = 0;
    scrivi(c->gsFileIni, "[COMIVA01]\nFatt=0,75\n");
    IniOpzSta(opz, "01");
    EXPECT_DOUBLE_EQ(opz.Fatt, 0.75);
}

// FileForm=70000 is rejected, so reading stops there. StaVid and ForzaVert, which come before it,
// are kept, and FileName, which comes after, is never reached. Even so, Fatt still takes the
// screen factor 2.
TEST_F(IniOpzStaTest, BadValueStopsTheReadingWithAMessage) {
    scrivi(c->gsFileIni, "[COMIVA01]\nStaVid=2\nForzaVert=-1\nFileForm=70000\nFileName=dopo.txt\nFatt=1\n");
    c->gdRisVidStaVid = 2;
    opz.FileName = "prima.txt";
    IniOpzSta(opz, "01");
    ASSERT_EQ(dialoghi->mostrati.size(), 1);
    EXPECT_EQ(dialoghi->mostrati[0].testo, ErroreIni);
    EXPECT_EQ(dialoghi->mostrati[0].titolo, "Errore file ini");
    EXPECT_EQ(dialoghi->mostrati[0].stile, StileMsg::Critico);
    EXPECT_EQ(opz.oiStaVid, 2);           // read before the fault
    EXPECT_EQ(opz.ForzaVert, -1);
    EXPECT_EQ(opz.FileName, "prima.txt");  // not reached
    EXPECT_DOUBLE_EQ(opz.Fatt, 2);         // the screen factor still applies

    // An out-of-range SepCampi and a non-numeric Fatt each produce exactly the same single
    // message.
    for (const char* ini : {"[COMIVA01]\nSepCampi=300\n", "[COMIVA01]\nFatt=largo\n"}) {
        dialoghi->mostrati.clear();
        scrivi(c->gsFileIni, ini);
        OpzSta o;
        IniOpzSta(o, "01");
        EXPECT_EQ(dialoghi->testi(), QStringList({ErroreIni})) << ini;
    }
}

// The personal parameter TermSessAggNome marks a session-dependent name. With session 3, "
// Ufficio_TS%§ " is trimmed and becomes "Ufficio_TS3", and stampanti records both the session
// number and the pattern.
TEST_F(IniOpzStaTest, SavedPrinterTakesThisSessionsName) {
    menu->ImpostaParPers("Stampanti", "TermSessAggNome", "_TS%§");
    qputenv(VariabileSessione, "3");
    scrivi(c->gsFileIni, "[COMIVA01]\nNomeStampante= Ufficio_TS%§ \n");
    IniOpzSta(opz, "01");
    EXPECT_EQ(opz.osNomeStampante, "Ufficio_TS3");
    EXPECT_EQ(stampanti->giSessioneTerm, 3);
    EXPECT_EQ(stampanti->gsTermSessAggNome, "_TS%§");
    EXPECT_TRUE(dialoghi->mostrati.isEmpty());
}

// In session 4, a saved printer carrying session 3's tag is reported only on the printer route,
// StaVid=0; the preview route, StaVid=1, stays silent.
TEST_F(IniOpzStaTest, PrinterOfAnotherSessionIsReportedOnlyForThePrinterRoute) {
    menu->ImpostaParPers("Stampanti", "TermSessAggNome", "_TS%§");
    qputenv(VariabileSessione, "4");
    const QString altra = "Stampante di default di altra sessione (Ufficio_TS3)\n"
                          "Andare in selezione stampanti per scegliere quella del computer in uso";
    scrivi(c->gsFileIni, "[COMIVA01]\nNomeStampante=Ufficio_TS3\nStaVid=0\n");
    IniOpzSta(opz, "01");
    EXPECT_EQ(dialoghi->testi(), QStringList({altra}));

    dialoghi->mostrati.clear();
    scrivi(c->gsFileIni, "[COMIVA01]\nNomeStampante=Ufficio_TS3\nStaVid=1\n");
    IniOpzSta(opz, "01");
    EXPECT_TRUE(dialoghi->mostrati.isEmpty());

    // No printer in the options and none on the system.
    stampanti->predefinita.clear();
    // With no printer in the options and no system default, a different message asks the user to
    // choose a printer.
    scrivi(c->gsFileIni, "[COMIVA01]\nStaVid=0\n");
    IniOpzSta(opz, "01");
    EXPECT_EQ(dialoghi->testi(), QStringList({"Stampante di default non disponibile\nAndare in selezione stampanti "
                                              "per scegliere una o impostare la stampante di default da windows"}));
}

// Once a job has moved the current printer, loading options puts it back on
// the default and checks it; a default of another session empties the
// printer saved in this report's own section.
TEST_F(IniOpzStaTest, DefaultPrinterCheckAfterAJobChoseAPrinter) {
    menu->ImpostaParPers("Stampanti", "TermSessAggNome", "_TS%§");
    qputenv(VariabileSessione, "4");
    scrivi(c->gsFileIni, "[COMIVA01]\nNomeStampante=Laser\nStaVid=1\n[Altra]\nNomeStampante=Laser\n");

    // Not yet moved: no check at all.
    stampanti->predefinita = "Ufficio_TS3";
    // The default belongs to session 3, but no job has moved the current printer yet, so no check
    // runs.
    IniOpzSta(opz, "01");
    EXPECT_TRUE(dialoghi->mostrati.isEmpty());

    // Assegna moves the current printer. The next load returns it to the default, as NomeCorrente
    // shows, and reports that the default belongs to another session.
    stampanti->Assegna("PDFCreator");
    OpzSta o1;
    IniOpzSta(o1, "01");
    EXPECT_EQ(stampanti->NomeCorrente(), "Ufficio_TS3");
    EXPECT_EQ(dialoghi->testi(), QStringList({"La stampante (Ufficio_TS3) predefinita appartiene ad un'altra sessione\n"
                                              "Scegliere una stampante o cambiare la stampante predefinita"}));

    dialoghi->mostrati.clear();
    // A default tagged for session 7 and not installed here gives two messages. The preset Sezione
    // "Altra" does not decide what is emptied: only [COMIVA01] loses its NomeStampante, and
    // [Altra] stays intact.
    stampanti->predefinita = "Remota_TS7";  // not installed here
    OpzSta o2;
    o2.Sezione = "Altra";
    IniOpzSta(o2, "01");
    EXPECT_EQ(dialoghi->mostrati.size(), 2);
    EXPECT_EQ(leggi(c->gsFileIni), "[COMIVA01]\nNomeStampante=\nStaVid=1\n[Altra]\nNomeStampante=Laser\n");
    EXPECT_EQ(o2.osNomeStampante, "");
}

// The menu row supplies a caption and a description. An empty description falls back to the
// caption, and a code with no row, "02", leaves both empty.
TEST_F(IniOpzStaTest, TitleFromTheMenuEntry) {
    const QString sql = "SELECT * From MenuDett WHERE Chiave='COMIVA' AND ChiaveSec='01'";
    menu->ImpostaParamDbMenu(sql, {"Liquidazione IVA", ""});
    IniOpzSta(opz, "01");
    EXPECT_EQ(opz.LeggiOpzione("StampaCaption").testo(), "Liquidazione IVA");
    EXPECT_EQ(opz.LeggiOpzione("StampaDescPrg").testo(), "Liquidazione IVA");

    menu->ImpostaParamDbMenu(sql, {"Liquidazione IVA", "Comunicazione trimestrale"});
    LeggiTitoloMenuStampa(opz, "01");
    EXPECT_EQ(opz.LeggiOpzione("StampaDescPrg").testo(), "Comunicazione trimestrale");

    LeggiTitoloMenuStampa(opz, "02");
    EXPECT_EQ(opz.LeggiOpzione("StampaCaption").testo(), "");
    EXPECT_EQ(opz.LeggiOpzione("StampaDescPrg").testo(), "");
}

// The name is matched without regard to case. An unknown name returns false and leaves the port
// and bin as they were. A match takes the port of the first installed printer with that name,
// "PDFCreator" rather than the appended "seconda", and resets bin and paper size to 0.
TEST_F(IniOpzStaTest, PortOfAPrinterChosenByName) {
    stampanti->stampanti.append(StampanteInstallata{"pdfcreator", "seconda"});
    opz.NomePorta = "prima";
    opz.ImpOpzione("NumCassetto", 2, 5);
    EXPECT_FALSE(ImpostaPortaStampanteOpz(opz, "PDF995"));
    EXPECT_EQ(opz.NomePorta, "prima");
    EXPECT_EQ(opz.LeggiOpzione("NumCassetto").numero(), 5);
    EXPECT_TRUE(ImpostaPortaStampanteOpz(opz, "PDFCREATOR"));
    EXPECT_EQ(opz.NomePorta, "PDFCreator");  // the first of that name
    EXPECT_EQ(opz.LeggiOpzione("NumCassetto").numero(), 0);
    EXPECT_EQ(opz.LeggiOpzione("NumTipoCarta").numero(), 0);
}

// A preview form that records each call together with the route oiStaVid holds at the moment of
// the call. This lets the test see the order in which StampaVideoDaForm switches routes.
class FormRegistra : public FormStampaVideo {
public:
    OpzSta* opz = nullptr;
    QStringList chiamate;
    void VisStaAttuale() override { chiamate << QString("Vis %1").arg(opz->oiStaVid); }
    void ComStampa_Click() override { chiamate << QString("Stampa %1").arg(opz->oiStaVid); }
    bool rifiuta = false;  // a print is in progress
    // Returning true simulates a print that is already running.
    bool SecondaStampaRifiutata() override { return rifiuta; }
};

// With true, the call shows and prints on route 1, restores route 2 and shows again. It returns
// the original route, 2, and sets VideoScelto.
TEST_F(IniOpzStaTest, PrintToThePreviewFromAForm) {
    FormRegistra f;
    f.opz = &opz;
    opz.oiStaVid = 2;
    EXPECT_EQ(StampaVideoDaForm(f, opz, true), 2);
    EXPECT_EQ(f.chiamate, QStringList({"Vis 1", "Stampa 1", "Vis 2"}));
    EXPECT_EQ(opz.oiStaVid, 2);
    EXPECT_TRUE(opz.VideoScelto);

    f.chiamate.clear();
    // With false there is no final Vis call and the route is left at 1, yet the return value is
    // still the route held before the call.
    EXPECT_EQ(StampaVideoDaForm(f, opz, false), 2);
    EXPECT_EQ(f.chiamate, QStringList({"Vis 1", "Stampa 1"}));
    EXPECT_EQ(opz.oiStaVid, 1);

    // While a print runs its options are its own: the refusal touches none.
    f.chiamate.clear();
    f.rifiuta = true;
    opz.oiStaVid = 0;
    opz.VideoScelto = false;
    // On refusal it returns the current route, 0, and makes no calls.
    EXPECT_EQ(StampaVideoDaForm(f, opz, true), 0);
    EXPECT_TRUE(f.chiamate.isEmpty());
    EXPECT_EQ(opz.oiStaVid, 0);
    EXPECT_FALSE(opz.VideoScelto);
}

// Every margin starts at 10, and the corrections come from the section named after the printer.
// With [Laser], MrSin=2 gives 12 and MrAlt=-1,5 gives 8.5.
TEST_F(IniOpzStaTest, MarginCorrectionsOfThePrinter) {
    scrivi(c->gsFileIni, "[Laser]\nMrSin=2\nMrAlt=-1,5\n[PDFCreator]\nMrBas=3\n[Vuota]\nAltro=1\n");
    Stampa st;
    st.ogOpzSta = std::make_shared<OpzSta>();
    auto imposta = [&] {
        st.ImpMrSin(10);
        st.ImpMrDes(10);
        st.ImpMrAlt(10);
        st.ImpMrBas(10);
    };
    auto margini = [&] {
        return QList<double>{st.LeggiMrSin(), st.LeggiMrDes(), st.LeggiMrAlt(), st.LeggiMrBas()};
    };
    // No printer in the options: the current printer's section.
    imposta();
    CorrMarginiStampante(st);
    EXPECT_EQ(margini(), QList<double>({12, 10, 8.5, 10}));
    // Each job gets the corrections once, from its own margins.
    imposta();
    CorrMarginiStampante(st);
    EXPECT_EQ(margini(), QList<double>({12, 10, 8.5, 10}));

    st.ogOpzSta->osNomeStampante = "PDFCreator";
    imposta();
    CorrMarginiStampante(st);
    // In [PDFCreator] only MrBas=3 applies, giving 13.
    EXPECT_EQ(margini(), QList<double>({10, 10, 10, 13}));

    // A section without margin keys and a missing section both leave all four margins at 10.
    for (const char* nome : {"Vuota", "Assente"}) {
        st.ogOpzSta->osNomeStampante = nome;
        imposta();
        CorrMarginiStampante(st);
        EXPECT_EQ(margini(), QList<double>({10, 10, 10, 10})) << nome;
    }

    scrivi(c->gsFileIni, "[Laser]\nMrSin=1\nMrDes=x\n");
    st.ogOpzSta->osNomeStampante = "Laser";
    imposta();
    // MrDes=x throws ErroreRun. MrSin, read before it, has already become 11.
    EXPECT_THROW(CorrMarginiStampante(st), ErroreRun);
    EXPECT_EQ(margini(), QList<double>({11, 10, 10, 10}));
}

}  // namespace
