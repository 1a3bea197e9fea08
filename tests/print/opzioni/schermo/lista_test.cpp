// The list print's own dialog «Stampa dati della lista» on a real desktop
// (1024 x 768, a window manager): opened from a list the user put aside of
// the screen's middle, it stands centred on that list, frames included, as
// every box of the program does, and at one size however often it opens.
#include "common/DialoghiQt.h"
#include "components/pages/Comlin.h"
#include "components/stampanti/StampantiFinte.h"
#include "contesto/Contesto.h"
#include "print/lavoro/LavoroStampa.h"
#include "print/lista/FrmComlinStampa.h"
#include "support/AppTest.h"
#include "support/Fixture.h"
#include "support/ListaMinima.h"
#include "support/SchermoVirtuale.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>
#include <cmath>
#include <functional>

namespace {

constexpr QSize kSchermo(1024, 768);

QString Testo(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

class SchermoStampaLista : public ::testing::Test {
public:
    static void SetUpTestSuite() { SchermoVirtuale::Avvia(kSchermo); }

protected:
    void SetUp() override {
        if (!SchermoVirtuale::Avvia(kSchermo))
            GTEST_SKIP() << "Nessuno schermo X virtuale: " << SchermoVirtuale::Motivo().toStdString();
        AppTest();
        contesto = fx.InstallaContesto();
        contesto->ggDialoghi = std::make_shared<DialoghiQt>();
        stampanti->stampanti = {{"Ufficio", "Ufficio"}};
        stampanti->predefinita = "Ufficio";
        ImpostaServizioStampanti(stampanti);
        mostraPrima_ = FrmComlinStampa::Mostra();
    }
    void TearDown() override {
        FrmComlinStampa::Mostra() = mostraPrima_;
        ImpostaServizioStampanti(nullptr);
        RipristinaServiziLavoroStampa();
    }

    // The window active, as the user has it once clicked.
    static bool Attiva(QWidget& w) {
        w.activateWindow();
        return SchermoVirtuale::Attendi([&] { return QApplication::activeWindow() == &w; },
                                        SchermoVirtuale::kAttesaMassima);
    }

    FixtureDb fx;
    std::shared_ptr<Contesto> contesto;
    std::shared_ptr<StampantiFinte> stampanti = std::make_shared<StampantiFinte>();

private:
    std::function<void(FrmComlinStampa&)> mostraPrima_;
};

TEST_F(SchermoStampaLista, OpensCentredOnTheListAtOneSize) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The list screen where the user put it: against the left edge, high.
    QWidget schermata;
    schermata.setWindowTitle(QStringLiteral("Lista Testate"));
    schermata.resize(560, 360);
    schermata.show();
    ASSERT_TRUE(SchermoVirtuale::AttendiCornice(schermata));
    const QPoint angolo = area.topLeft() + QPoint(0, area.height() / 12);
    SchermoVirtuale::SpostaComeUtente(schermata, angolo);
    ASSERT_TRUE(SchermoVirtuale::Attendi([&] { return SchermoVirtuale::FinestraConCornice(schermata).topLeft() == angolo; },
                                         SchermoVirtuale::kAttesaMassima))
        << "the list is at " << Testo(SchermoVirtuale::FinestraConCornice(schermata)).toStdString();
    ListaMinima ospite;
    Comlin lista;
    lista.ImpForm(&ospite);
    FrmComlinStampa dialogo;

    struct Apertura {
        QRect cornice;
        bool centrata = false;
    };
    QList<Apertura> aperture;
    QRect sotto;
    // The dialog as the program shows it; read once the manager has framed it
    // and carried out the program's last move, and closed with "&ESCI"
    // whatever was found.
    FrmComlinStampa::Mostra() = [&](FrmComlinStampa& d) {
        QTimer::singleShot(0, &d, [&] {
            const auto alCentro = [&] {
                const QPointF scarto = QRectF(SchermoVirtuale::FinestraConCornice(d)).center() - QRectF(sotto).center();
                return std::abs(scarto.x()) <= 1 && std::abs(scarto.y()) <= 1;
            };
            Apertura a;
            a.centrata = SchermoVirtuale::AttendiCornice(d) &&
                         SchermoVirtuale::Attendi(
                             [&] {
                                 SchermoVirtuale::Sincronizza();
                                 return alCentro() && SchermoVirtuale::AttendiGestore(d, 500) && alCentro();
                             },
                             SchermoVirtuale::kAttesaMassima);
            a.cornice = SchermoVirtuale::FinestraConCornice(d);
            aperture << a;
            d.CmdEsci->click();
        });
        d.exec();
    };
    for (int volta = 0; volta < 3; ++volta) {
        // "Stampa" pressed on the list, in front.
        ASSERT_TRUE(Attiva(schermata)) << "the list is not active, opening " << volta + 1;
        sotto = SchermoVirtuale::FinestraConCornice(schermata);
        dialogo.ApriStampaLista(lista);
    }
    ASSERT_EQ(aperture.size(), 3);
    for (qsizetype i = 0; i < aperture.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const QRect& r = aperture[i].cornice;
        EXPECT_TRUE(aperture[i].centrata) << "at " << Testo(r).toStdString() << ", the list at " << Testo(sotto).toStdString();
        EXPECT_TRUE(area.contains(r)) << Testo(r).toStdString();
        EXPECT_EQ(r.size(), aperture[0].cornice.size()) << "opened at " << Testo(r).toStdString() << ", first at "
                                                       << Testo(aperture[0].cornice).toStdString();
    }
}

}  // namespace
