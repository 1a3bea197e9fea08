// The grid's column widths on a list too long to be measured whole: a value
// outside the measured rows still decides its column by its width, not by
// its number of characters.
#include "components/pages/ModelloGriglia.h"

#include "support/AppTest.h"
#include "support/Fixture.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

// Far from both ends of the list and from the screen: outside the sample.
constexpr int kRighe = 2 * kRigheCampione + 1000;
constexpr int kRigaStretta = kRigheCampione + 300, kRigaLarga = kRigheCampione + 600;

TEST(LarghezzeGriglia, ATextOfFewerCharactersButWiderOutsideTheSampleDecidesItsColumn) {
    AppTest();
    FixtureDb fx;
    const QString stretta(40, QLatin1Char('i')), larga(20, QLatin1Char('W'));
    ModelloGriglia m;
    m.Carica(*fx.gestDb, fx.idAzienda,
             QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                            "SELECT CASE i - 1 WHEN %2 THEN '%4' WHEN %3 THEN '%5' ELSE 'a' END AS Nome FROM n")
                 .arg(kRighe)
                 .arg(kRigaStretta)
                 .arg(kRigaLarga)
                 .arg(stretta, larga));
    ASSERT_EQ(m.rowCount(), kRighe);
    QTableView vista;
    vista.resize(300, 200);
    vista.setModel(&m);
    const QFontMetrics metrica(vista.font());
    ASSERT_GT(metrica.horizontalAdvance(larga), metrica.horizontalAdvance(stretta))
        << "the font is not proportional: the case does not show";
    m.ApplicaLarghezze(vista);
    EXPECT_GE(vista.columnWidth(0), metrica.horizontalAdvance(larga));
}

}  // namespace
