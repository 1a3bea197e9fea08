// A small report that follows the job protocol prints two pages with the
// standard header to each route.
#include "FixtureLavoro.h"

#include "print/lavoro/FrmStampaInCorso.h"

#include <QPrinterInfo>

namespace {

// A writer that goes through the job protocol the way a report does: prepare the print object,
// check that the job may start, show the progress box, then print header, rows and end. It writes
// each outcome and each oiStaAtt write to esiti in order, so the tests can check the sequence.
class ReportProva : public ChiamanteStampa {
public:
    std::shared_ptr<OpzSta> ogOpzSta;
    bool obStampa = true;
    int righe = 6;
    // Rows count from 1, so the default of 0 never presses the button.
    int rigaStop = 0;  // the user presses "Interrompi la stampa" on this row
    std::unique_ptr<Stampa> mgStampa;
    FontSta mgFontSta;
    QStringList esiti;

    void AvviaStampa() {
        const QString sezione = ogOpzSta->Sezione;
        const QString titolo = QStringLiteral("Rapporto di prova ");
        // The guard is built before any other step, so every exit runs its destructor and clears
        // the flag. That includes the early return of a refused job and a writer with obStampa
        // false, which never touches mgStampa.
        GuardiaStaAtt guardia(this);
        if (obStampa) {
            mgStampa = std::make_unique<Stampa>();
            InizStampa(*mgStampa);
            mgStampa->ImpChiamante(this);
            mgStampa->ogOpzSta = ogOpzSta;
            // As in the other tests, ogOpzSta is set before IniParamStampa, which reads the page
            // parameters for that section.
            IniParamStampa(sezione, *mgStampa);
            mgStampa->ImpInterruzione(0);
            frmStampaInCorso* box = frmStampaInCorso::Istanza();
            box->Prepara(titolo, mgStampa.get());
            bool nonAvviare = false;
            // VerificaAvvio sets nonAvviare when the job cannot start, as with a missing printer.
            // The object is then ended and dropped, and giStaAtt is never set to 1.
            mgStampa->VerificaAvvio(1, nonAvviare);
            if (nonAvviare) {
                esiti << "rifiutata";
                mgStampa->FineStampa();
                mgStampa.reset();
                return;
            }
            mgStampa->ImpCodiceAvvio(6);
            box->MostraInCorso();
        }
        // The flag is set even when nothing is printed. For obStampa false, only the guard brings
        // it back to 0.
        ctx().giStaAtt = 1;
        if (obStampa) {
            ImpFontTesta(*mgStampa, mgFontSta);
            ImpFontCorpo(*mgStampa, mgFontSta);
            mgStampa->AvviaDocumento();
            StaIntest();
        }
        // Testing obStampa in the loop condition keeps a writer that does not print away from the
        // null mgStampa.
        for (int r = 1; r <= righe && obStampa; ++r) {
            // With righe = 6 the new page comes before row 6/2+1 = 4. Rows 1–3 land on page 1 and
            // rows 4–6 on page 2, each page with its own header, as the CSV in
            // TextFileGetsBothPagesWithTheirHeaders shows. The cancel check follows NuovaPagina
            // because the new page can cancel the job.
            if (r == righe / 2 + 1) {
                mgStampa->NuovaPagina();
                if (mgStampa->LeggiAnnullata()) break;
                StaIntest();
            }
            // Pressing ComStampa stands for the user's stop. With rigaStop = 2, the check on the
            // next line breaks before "Riga 2" is printed, so the file holds only Riga 1.
            if (r == rigaStop) frmStampaInCorso::Istanza()->ComStampa->click();
            if (mgStampa->LeggiAnnullata()) break;
            mgStampa->UsaFont(QStringLiteral("CorpoCampo"));
            mgStampa->ImpSinistra(0);
            mgStampa->ImpDestra(0);
            mgStampa->ImpAllineamento(QStringLiteral("S"));
            mgStampa->StampaTesto(0, QStringLiteral("Riga %1").arg(r));
            mgStampa->NuovaRiga();
        }
        if (obStampa) {
            // The outcome is read before FineStampa. The file path and page count are read after
            // it and before reset, because the object is gone after reset.
            esiti << (mgStampa->LeggiAnnullata() ? "interrotta" : "finita");
            mgStampa->FineStampa();
            fileUscita = mgStampa->LeggiAccessoFile();
            pagine = mgStampa->PagineProdotte();
            mgStampa.reset();
        }
    }
    // It records whether the progress box is visible while a header prints, then starts the header
    // at the top margin.
    void StaIntest() override {
        boxVisto = frmStampaInCorso::Istanza()->isVisible();
        mgStampa->ImpVert(mgStampa->LeggiMrAlt());
        StampaTestataPag(*mgStampa, QStringLiteral("Rapporto di prova "), 0, Valore(), false, QString(), QString(),
                         QStringLiteral("Ditta Prova srl"), true, 0);
    }
    // It logs each write and then forwards it. TextFileGetsBothPagesWithTheirHeaders expects two
    // writes of 0, both after "finita".
    void oiStaAtt(int v) override {
        esiti << QStringLiteral("oiStaAtt=%1").arg(v);
        ChiamanteStampa::oiStaAtt(v);
    }
    int oiStaAtt() const override { return ChiamanteStampa::oiStaAtt(); }

    QString fileUscita;
    int pagine = 0;
    bool boxVisto = false;
};

// The version set here shows up in the header as "Qorvane 5.1.0". The report shares the fixture's
// opz, so each test's route settings reach the report.
class ProtocolloTest : public LavoroTest {
protected:
    ReportProva report;
    void SetUp() override {
        LavoroTest::SetUp();
        menu->ImpostaValore("versione", QStringLiteral("5.1.0"));
        report.ogOpzSta = opz;
    }
};

TEST_F(ProtocolloTest, TextFileGetsBothPagesWithTheirHeaders) {
    opz->oiStaVid = OpzSta::File;
    opz->FileForm = OpzSta::CompatibileExcel;
    opz->FileName = dir.filePath("rapporto.csv");
    report.AvviaStampa();
    EXPECT_EQ(report.esiti, (QStringList{"finita", "oiStaAtt=0", "oiStaAtt=0"}));
    EXPECT_EQ(c->giStaAtt, 0);
    // The progress box stood while the pages printed and went with the end.
    EXPECT_TRUE(report.boxVisto);
    EXPECT_FALSE(frmStampaInCorso::Istanza()->isVisible());
    EXPECT_EQ(leggi(opz->FileName),
              "Qorvane 5.1.0;Ditta: Ditta Prova srl\r\n\r\n10/12/2026;Rapporto di prova ;Pag. 1\r\n"
              "Riga 1\r\nRiga 2\r\nRiga 3\r\n"
              "Qorvane 5.1.0;Ditta: Ditta Prova srl\r\n\r\n10/12/2026;Rapporto di prova ;Pag. 2\r\n"
              "Riga 4\r\nRiga 5\r\nRiga 6\r\n");
}

TEST_F(ProtocolloTest, FixedWidthStartsTheSecondPageWithAFormFeed) {
    opz->oiStaVid = OpzSta::LarghezzaFissa;
    opz->FisColonne = 60;
    opz->FisFileName = dir.filePath("rapporto.txt");
    report.AvviaStampa();
    const QByteArray dati = leggi(opz->FisFileName);
    EXPECT_EQ(dati.count('\f'), 1);
    EXPECT_EQ(dati.count("Pag. 1"), 1);
    EXPECT_EQ(dati.count("Pag. 2"), 1);
    EXPECT_TRUE(dati.contains("\r\nRiga 6 \r\n") || dati.contains("\r\nRiga 6\r\n"));
    EXPECT_EQ(c->giStaAtt, 0);
}

TEST_F(ProtocolloTest, AutomaticPdfGetsTwoPages) {
    menu->ImpostaValore("PdfNomeFile", QStringLiteral("Rapporto_§DataRov§"));
    opz->oiStaVid = OpzSta::Stampante;
    opz->osNomeStampante = QStringLiteral("PDF995");
    opz->PathDefault = dir.path();
    opz->ImpOpzione("PdfAutomAbil", 12, Valore(true));
    report.AvviaStampa();
    EXPECT_EQ(report.fileUscita, dir.filePath("Rapporto_20261210.pdf"));
    const QByteArray pdf = leggi(report.fileUscita);
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_EQ(report.pagine, 2);
    EXPECT_EQ(c->giStaAtt, 0);
}

TEST_F(ProtocolloTest, PreviewShowsBothPagesUntilTheUserLeaves) {
    opz->oiStaVid = OpzSta::Video;
    opz->MemVid = 1;
    FrmVStampa* f = FrmVStampa::Istanza();
    QStringList visti;
    // This runs in place of the user's wait in the preview, with the flag still 1. While the
    // message label is empty it calls imaMuovi_Click(3), and the next stop shows "Pag.002"; once
    // "Stampa Terminata" shows, it leaves.
    f->attesaScriptata = [&](FrmVStampa& form) {
        visti << form.labPage->text() + (form.LabMsg->text().isEmpty() ? "" : " " + form.LabMsg->text());
        EXPECT_EQ(c->giStaAtt, 1);
        if (form.LabMsg->text().isEmpty())
            form.imaMuovi_Click(3);
        else
            form.ComEsci_Click();
    };
    report.AvviaStampa();
    EXPECT_EQ(visti, (QStringList{"Pag.001", "Pag.002 Stampa Terminata"}));
    EXPECT_EQ(report.pagine, 2);
    EXPECT_EQ(c->giStaAtt, 0);
    // Leaving the preview also destroys its form.
    EXPECT_FALSE(FrmVStampa::EsisteIstanza());
}

TEST_F(ProtocolloTest, RecordingShowsTheHeaderOnEachPage) {
    RegistroInstallato reg;
    opz->oiStaVid = OpzSta::Video;
    report.AvviaStampa();
    QStringList pagine;
    for (const auto& v : reg->DiTipo("StampaTesto"))
        if (v.testo.startsWith("Pag. ")) pagine << QString::number(v.pagina) + ":" + v.testo + ":" + v.slot;
    EXPECT_EQ(pagine, (QStringList{"1:Pag. 1:TestaData", "2:Pag. 2:TestaData"}));
    // There is one NuovaPagina for two pages, because AvviaDocumento opens the first page.
    EXPECT_EQ(reg->DiTipo("NuovaPagina").size(), 1);
    EXPECT_EQ(c->giStaAtt, 0);
}

TEST_F(ProtocolloTest, TheStopButtonEndsThePrintAndFreesTheFlag) {
    opz->oiStaVid = OpzSta::File;
    opz->FileName = dir.filePath("rapporto.csv");
    report.rigaStop = 2;
    report.AvviaStampa();
    EXPECT_TRUE(report.esiti.contains("interrotta"));
    EXPECT_EQ(c->giStaAtt, 0);
    EXPECT_FALSE(frmStampaInCorso::Istanza()->isVisible());
    const QByteArray dati = leggi(opz->FileName);
    EXPECT_TRUE(dati.contains("Riga 1"));
    EXPECT_FALSE(dati.contains("Riga 2"));
    // The next print is not refused.
    report.rigaStop = 0;
    report.esiti.clear();
    report.AvviaStampa();
    EXPECT_TRUE(report.esiti.contains("finita"));
}

TEST_F(ProtocolloTest, APrinterThatIsNotThereRefusesTheJobWithAMessage) {
    opz->oiStaVid = OpzSta::Stampante;
    opz->osNomeStampante = QStringLiteral("StampanteInesistente");
    // The flag is cleared first, so the last check shows that a refused job leaves it at 0.
    c->giStaAtt = 0;
    report.AvviaStampa();
    EXPECT_EQ(report.esiti.first(), "rifiutata");
    ASSERT_EQ(dialoghi->mostrati.size(), 1);
    EXPECT_TRUE(dialoghi->mostrati[0].testo.startsWith("La stampante \"StampanteInesistente\" non è disponibile"));
    EXPECT_EQ(c->giStaAtt, 0);
}

TEST_F(ProtocolloTest, AWriterThatDoesNotPrintClearsTheFlagItself) {
    report.obStampa = false;
    report.AvviaStampa();
    EXPECT_EQ(c->giStaAtt, 0);
}

}  // namespace
