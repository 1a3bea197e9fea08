#include "FixtureLavoro.h"

#include "components/platform/Schermo.h"
#include "print/lavoro/FrmStampaInCorso.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QMetaObject>

namespace {

TEST_F(LavoroTest, ProgressBoxShowsTheJobAndOnlyAsksTheStop) {
    frmStampaInCorso* box = frmStampaInCorso::Istanza();
    EXPECT_EQ(box->ComStampa->text(), "Interrompi la stampa");
    EXPECT_EQ(box->osRisVidKey, "StaVid");
    auto st = std::make_unique<Stampa>();
    box->Prepara("Liquidazione Iva Periodica ", st.get());
    EXPECT_EQ(box->windowTitle(), "Liquidazione Iva Periodica ");
    EXPECT_EQ(box->lblStamp->text(), "Liquidazione Iva Periodica ");
    EXPECT_EQ(box->LblPag->text(), "000");
    box->ImpPaginaInCorso(7);
    EXPECT_EQ(box->LblPag->text(), "007");
    box->ComStampa->click();
    box->ComStampa->click();
    EXPECT_EQ(st->LeggiInterruzione(), 1);
    EXPECT_TRUE(st->LeggiAnnullata());
    st.reset();
    box->ComStampa->click();  // the print object is gone: nothing happens
    EXPECT_TRUE(box->ogStampa.isNull());

    EXPECT_FALSE(box->ChiediEmailLogPwd());
    serviziLavoroStampa().RichiestaLoginEmail = [] { return true; };
    EXPECT_TRUE(box->ChiediEmailLogPwd());
}

}  // namespace

namespace {

// The box's picture keeps its own size when the form is scaled for the screen.
TEST_F(LavoroTest, ProgressBoxPictureIsNotScaled) {
    c->gdRisVidGen = -1;
    auto normale = std::make_unique<frmStampaInCorso>();
    c->gdRisVidGen = 1.25;
    auto grande = std::make_unique<frmStampaInCorso>();
    ASSERT_DOUBLE_EQ(grande->odRisVidVal, 1.25);
    auto* pic = normale->findChild<QLabel*>("PicVelt");
    auto* picGrande = grande->findChild<QLabel*>("PicVelt");
    ASSERT_NE(pic, nullptr);
    ASSERT_NE(picGrande, nullptr);
    EXPECT_FALSE(pic->pixmap().isNull());
    grande->show();
    normale->show();
    EXPECT_GT(grande->ComStampa->font().pointSizeF(), normale->ComStampa->font().pointSizeF());
    EXPECT_EQ(picGrande->size(), pic->pixmap().deviceIndependentSize().toSize());
    EXPECT_EQ(picGrande->pixmap().size(), pic->pixmap().size());
}

}  // namespace

namespace {

// The title bar shows the report's title whole: the box is as wide as the
// title in the bold title font beside the frame's buttons.
TEST_F(LavoroTest, ProgressBoxIsAsWideAsItsTitle) {
    const char* titoli[] = {"Lista Testate", "Liquidazione Iva Periodica - Rossi Forniture S.r.l. (esercizio 2018)"};
    frmStampaInCorso* box = frmStampaInCorso::Istanza();
    for (const char* titolo : titoli) {
        SCOPED_TRACE(titolo);
        box->Prepara(QString::fromUtf8(titolo), nullptr);
        box->show();
        QApplication::sendPostedEvents();
        QFont grassetto = QApplication::font();
        grassetto.setBold(true);
        const QMargins cornice = CorniceFinestra(*box);
        EXPECT_GE(box->width() + cornice.left() + cornice.right(),
                  QFontMetrics(grassetto).horizontalAdvance(box->windowTitle()) + 4 * cornice.top())
            << "box " << box->width() << " wide";
        box->hide();
    }
}

}  // namespace

namespace {

// A report of `pagine` pages of `righe` rows each, during which the user
// presses "Interrompi la stampa" after row `premiDopo` of the whole report.
struct ReportInterrotto {
    const char* nome;
    int pagine, righe, premiDopo;
};

// Draws the report as a writer that looks for the stop only at its end
// would: whether the drawing goes on after the press is the print object's
// business. The press is queued, as a user's press waits while the program
// is busy, until the print lets events pass.
void disegnaReport(Stampa& st, frmStampaInCorso& box, const ReportInterrotto& r) {
    st.AvviaDocumento();
    int riga = 0;
    for (int p = 1; p <= r.pagine; ++p) {
        if (p > 1) st.NuovaPagina();
        for (int i = 1; i <= r.righe; ++i) {
            st.StampaTesto(0, QStringLiteral("Pagina %1 riga %2").arg(p).arg(i));
            st.NuovaRiga();
            if (++riga == r.premiDopo)
                QMetaObject::invokeMethod(box.ComStampa, &QPushButton::click, Qt::QueuedConnection);
        }
    }
    st.FineStampa();
}

// The stop pressed while a PDF is drawn ends the drawing within a page, or
// within a few rows of a long page, and gives the PDF up: nothing stands at
// its name that could pass for the print, and the print reads as stopped,
// which is what every writer tells the user.
TEST_F(LavoroTest, StopPressedWhileAPdfIsDrawnEndsTheDrawingAndLeavesNoPdf) {
    const ReportInterrotto casi[] = {
        {.nome = "after the first page", .pagine = 40, .righe = 30, .premiDopo = 30},
        {.nome = "inside a long page", .pagine = 3, .righe = 400, .premiDopo = 10},
    };
    opz->oiStaVid = OpzSta::Stampante;
    opz->osNomeStampante = QStringLiteral("PDFCreator");
    opz->ImpOpzione(QStringLiteral("PdfAutomAbil"), 12, Valore(true));
    frmStampaInCorso* box = frmStampaInCorso::Istanza();
    int n = 0;
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        dialoghi->mostrati.clear();
        const QString pdf = dir.filePath(QStringLiteral("interrotta_%1.pdf").arg(++n));
        opz->ImpOpzione(QStringLiteral("PdfNomeFile"), 12, Valore(pdf));
        {
            Stampa st;
            st.ogOpzSta = opz;
            st.ofrmStampaInCorso = box;
            box->Prepara(QStringLiteral("Stampa di prova"), &st);
            box->show();
            Valore attiva;
            ASSERT_TRUE(st.LanciaComandoSta(QStringLiteral("AttivaPdfAutom"), 12, attiva));
            ASSERT_EQ(st.LeggiFilePdf(), pdf);
            disegnaReport(st, *box, caso);
            EXPECT_LE(st.PagineProdotte(), caso.premiDopo / caso.righe + 2);
            EXPECT_TRUE(st.LeggiAnnullata());
            EXPECT_TRUE(st.LeggiAccessoFile().isEmpty());
        }
        EXPECT_FALSE(QFileInfo::exists(pdf)) << "a PDF of the pages drawn before the stop stands at " << pdf.toStdString();
        EXPECT_TRUE(dialoghi->mostrati.isEmpty());

        // The rows drawn after the press, as the recording keeps them.
        RegistroInstallato registro;
        Stampa st;
        st.ogOpzSta = opz;
        st.ofrmStampaInCorso = box;
        box->Prepara(QStringLiteral("Stampa di prova"), &st);
        Valore attiva;
        st.LanciaComandoSta(QStringLiteral("AttivaPdfAutom"), 12, attiva);
        disegnaReport(st, *box, caso);
        EXPECT_LE(registro->Testi().size(), caso.premiDopo + 2);
    }
}

}  // namespace
