// The preview's page files are named with a part nobody can guess: another
// user of the temporary folder cannot take a print's names before it makes
// them. Prints one after another, in the same second, get names of their own,
// and one print's names tell nothing of the next one's: their random parts
// differ in several places, and every place takes more than one value, which
// no count and no clock gives.
#include "print/anteprima/FrmVStampa.h"

#include "components/platform/DialoghiScriptati.h"
#include "components/stampa/Stampa.h"
#include "contesto/Contesto.h"
#include "support/AppTest.h"

#include <QApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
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
    QStringList casuali;  // the random part of each print's names, in order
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
        casuali << radice.right(8);
        f->ogStampa(nullptr);
    }
    EXPECT_EQ(radici.size(), stampe);
    // Two prints in a row share at most five of the eight places (more only
    // by chance, about once in five million runs); a count shares all but
    // the last one or two.
    for (int i = 1; i < casuali.size(); ++i) {
        int uguali = 0;
        for (int j = 0; j < 8; ++j) uguali += casuali[i][j] == casuali[i - 1][j];
        EXPECT_LE(uguali, 5) << casuali[i - 1].toStdString() << " " << casuali[i].toStdString();
    }
    for (int j = 0; j < 8; ++j) {
        QSet<QChar> valori;
        for (const QString& c : casuali) valori.insert(c[j]);
        EXPECT_GT(valori.size(), 1) << "place " << j << ": " << casuali.join(' ').toStdString();
    }
    if (f) f->Scarica();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ImpostaContesto(nullptr);
}
