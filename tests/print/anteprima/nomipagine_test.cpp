// The preview's page files are named with a part nobody can guess: another
// user of the temporary folder cannot take a print's names before it makes
// them. Prints one after another, in the same second, get names of their own.
#include "print/anteprima/FrmVStampa.h"

#include "components/platform/DialoghiScriptati.h"
#include "components/stampa/Stampa.h"
#include "contesto/Contesto.h"
#include "support/AppTest.h"

#include <QApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class ChiamanteNomi : public ChiamanteStampa {};

}  // namespace

TEST(NomiPagineAnteprima, EveryPrintNamesItsPagesWithAPartNobodyCanGuess) {
    AppTest();
    QTemporaryDir dir;
    auto c = std::make_shared<Contesto>();
    c->ggDialoghi = std::make_shared<DialoghiScriptati>();
    ImpostaContesto(c);
    auto opz = std::make_shared<OpzSta>();
    opz->oiStaVid = OpzSta::Video;
    ChiamanteNomi chiamante;
    QPointer<FrmVStampa> f = FrmVStampa::Istanza();
    QSet<QString> radici;
    const int stampe = 16;
    for (int i = 0; i < stampe; ++i) {
        Stampa st;
        st.ogOpzSta = opz;
        st.ImpChiamante(&chiamante);
        st.ImpCartellaTemp(dir.path());
        st.ofrmVStampa = f;
        f->ogStampa(&st);
        const QString radice = f->RadiceFile();
        // The known part (folder, the print's root, the minute and second),
        // then eight letters or digits drawn by the system's generator.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("_[a-z0-9]{8}$")).match(radice).hasMatch()) << radice.toStdString();
        radici.insert(radice);
        f->ogStampa(nullptr);
    }
    EXPECT_EQ(radici.size(), stampe);
    if (f) f->Scarica();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ImpostaContesto(nullptr);
}
