/*
 * Checks CalcolaLayoutMsgCom, which computes the message form's layout in twips from a
 * MisureMsgCom, with no widgets involved. The layout asks misuraTesto for the text's size at a
 * wrapping width. Here that is misuraFinta, a fixed-pitch measure, so every expected number can be
 * worked by hand. The result decides between a label and a text box, whether the label wraps, and
 * where the message and each button stand inside the client area.
 */
#include "common/FrmMsgCom.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// A font of fixed pitch: 100 twips a character, 195 a line; wrapping cuts
// each line after as many characters as fit.
QSize misuraFinta(const QString& testo, int larghezza) {
    // Each line is 100 twips a character wide and 195 high. When a line is wider than a positive
    // wrapping width, it takes ceil(characters / per line) lines and the width becomes the
    // wrapping width. Example: 147 characters at 14640 are 14700 wide; 146 fit per line, (147 +
    // 145) / 146 gives 2 lines, so the result is 14640 x 390.
    int righe = 0, piuLunga = 0;
    for (const QString& riga : testo.split(QLatin1Char('\n'))) {
        const int w = riga.size() * 100;
        if (larghezza > 0 && w > larghezza) {
            // Keeps a wrapping width under 100 twips from dividing by zero on the next line.
            const int perRiga = std::max(1, larghezza / 100);
            righe += (riga.size() + perRiga - 1) / perRiga;
            piuLunga = larghezza;
        } else {
            righe += 1;
            piuLunga = std::max(piuLunga, w);
        }
    }
    return {piuLunga, righe * 195};
}

struct Caso {
    const char* nome;
    QString testo;
    int bottoni = 1;
    int perc = 80;
    bool sempreTxt = false;
    double fattore = 1.0;
    std::optional<int> larghezzaBottone;
    int altezzaUtile = 14760;
    // expected
    int larghezza, altezza;
    bool modoTesto, aCapo;
    QRect messaggio;
    QList<int> sinistre;
    int topBottoni;
};

// caratteri(n) is one line n * 100 twips wide; righe(n) is n lines, 400 wide and n * 195 high.
QString caratteri(int n) { return QString(n, QLatin1Char('x')); }
QString righe(int n) { return QStringList(n, QStringLiteral("riga")).join(QLatin1Char('\n')); }
}  // namespace

// Screen 1280 x 1024 pixels (19200 x 15360 twips), frame 120 wide and 450
// high: an 80 % window is 15360 wide with a client width of 15240.
TEST(LayoutMsgCom, SizesTheBoxToItsTextAndButtons) {
    // First row: one 1515-twip button with 200 on each side makes a client width of 1915 and a
    // window of 2035. The 400-wide label is centred at (1915 - 400) / 2 = 757. Its top is 180, and
    // the buttons sit at 180 + 195 + 290 = 665.
    const Caso casi[] = {
        {"short text: the buttons decide, 200 each side", caratteri(4), 1, 80, false, 1.0, {}, 14760,
         2035, 1700, false, false, {757, 180, 400, 195}, {200}, 665},
        {"two buttons at the fixed gap of 400", caratteri(3), 2, 80, false, 1.0, {}, 14760,
         3950, 1700, false, false, {1765, 180, 300, 195}, {200, 2115}, 665},
        {"one line wider than the buttons: label + margin", caratteri(50), 1, 80, false, 1.0, {}, 14760,
         5720, 1700, false, false, {300, 180, 5000, 195}, {2042}, 665},
        {"three buttons share the width equally", caratteri(100), 3, 80, false, 1.0, {}, 14760,
         10720, 1700, false, false, {300, 180, 10000, 195}, {1009, 4542, 8075}, 665},
        {"too wide: wraps within the side margin", caratteri(200), 1, 80, false, 1.0, {}, 14760,
         15360, 1895, false, true, {300, 180, 14640, 390}, {6862}, 860},
        {"narrower window wraps sooner", caratteri(100), 1, 50, false, 1.0, {}, 14760,
         9600, 1895, false, true, {300, 180, 8880, 390}, {3982}, 860},
        {"one character more than a margined line takes a second line", caratteri(147), 1, 80, false, 1.0, {},
         14760, 15360, 1895, false, true, {300, 180, 14640, 390}, {6862}, 860},
        {"exactly the usable height keeps the label", righe(10), 1, 80, false, 1.0, {}, 3455,
         2035, 3455, false, false, {757, 180, 400, 1950}, {200}, 2420},
        {"one twip too tall: text box at the usable height", righe(10), 1, 80, false, 1.0, {}, 3454,
         2035, 3454, true, false, {0, 120, 1915, 1869}, {200}, 2279},
        {"forced text box with a short text", caratteri(4), 1, 80, true, 1.0, {}, 14760,
         2035, 14760, true, false, {0, 120, 1915, 13585 - 410}, {200}, 13585},
        {"given button width", caratteri(4), 1, 80, false, 1.0, 2000, 14760,
         2520, 1700, false, false, {1000, 180, 400, 195}, {200}, 665},
        {"resolution factor scales the design sizes", caratteri(4), 1, 80, false, 1.2, {}, 14760,
         2338, 450 + 216 + 195 + 290 + 522 + 150, false, false, {909, 216, 400, 195}, {200}, 701},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        MisureMsgCom m;
        m.larghezzaSchermo = 19200;
        // Each extra line adds 195, so ten lines need 1700 + 9 * 195 = 3455 and fit exactly. At
        // 3454 the window is capped at that height, and a text box takes the whole client width
        // from 120 down to 290 above the buttons: 120 + 1869 + 290 = 2279.
        m.altezzaUtile = c.altezzaUtile;
        m.corniceOrizzontale = 120;
        m.corniceVerticale = 450;
        // Design sizes scale by this factor: top 180 becomes 216 and the button 1515 becomes 1818.
        // The 200 side margins and the 290 gap do not scale here, so the window is 1818 + 400 +
        // 120 = 2338.
        m.odRisVidVal = c.fattore;
        m.larghezzaBottone = c.larghezzaBottone;
        m.numeroBottoni = c.bottoni;
        // 80 % of 19200 gives a window of 15360 and a client width of 15240. Less 300 on each
        // side, the label wraps at 14640, so 200 characters take two lines and the box grows by
        // 195. At 50 % it wraps at 9600 - 120 - 600 = 8880.
        m.piLargForm = c.perc;
        m.pbSempreTxt = c.sempreTxt;
        const QString testo = c.testo;
        m.misuraTesto = [testo](int w) { return misuraFinta(testo, w); };

        const LayoutMsgCom l = CalcolaLayoutMsgCom(m);
        EXPECT_EQ(l.larghezza, c.larghezza);
        EXPECT_EQ(l.altezza, c.altezza);
        EXPECT_EQ(l.larghezzaClient, l.larghezza - 120);
        EXPECT_EQ(l.altezzaClient, l.altezza - 450);
        EXPECT_EQ(l.modoTesto, c.modoTesto);
        EXPECT_EQ(l.aCapo, c.aCapo);
        EXPECT_EQ(l.messaggio, c.messaggio);
        ASSERT_EQ(l.bottoni.size(), c.sinistre.size());
        for (int i = 0; i < l.bottoni.size(); ++i) {
            // Each button is centred in its share of the client width, truncated. With three
            // buttons in 10600, the centres 1766, 5300 and 8833, less 757.5, give 1009, 4542 and
            // 8075.
            EXPECT_EQ(l.bottoni[i].left(), c.sinistre[i]) << "button " << i + 1;
            EXPECT_EQ(l.bottoni[i].top(), c.topBottoni) << "button " << i + 1;
            EXPECT_EQ(l.bottoni[i].width(), c.larghezzaBottone.value_or(std::lround(1515 * c.fattore)));
        }
    }
}

// A caption wider than the button widens every button, and the box with them
// when the buttons decide its width; a caption that fits changes nothing.
TEST(LayoutMsgCom, ButtonsWidenToTheWidestCaption) {
    struct CasoBottoni {
        const char* nome;
        std::optional<int> larghezzaBottone;
        int minima;
        int larghezzaAttesa;   // of each button
        int finestraAttesa;
        QList<int> sinistre;
    } casi[] = {
        {"a caption wider than the design width", {}, 2500, 2500, 3 * 2900 + 120, {200, 3100, 6000}},
        {"a caption wider than the width asked for", 1000, 1600, 1600, 3 * 2000 + 120, {200, 2200, 4200}},
        {"captions that fit keep the design width", {}, 900, 1515, 3 * 1915 + 120, {200, 2115, 4030}},
    };
    // A minimum of 2500 raises every button to 2500, so the client is 200 + 3 * 2500 + 2 * 400 +
    // 200 = 8700 and the window 8820, with buttons at 200, 3100 and 6000. A width of 1000 asked
    // for is raised the same way, and a minimum of 900 leaves 1515.
    for (const CasoBottoni& c : casi) {
        SCOPED_TRACE(c.nome);
        MisureMsgCom m;
        m.larghezzaSchermo = 19200;
        m.altezzaUtile = 14760;
        m.corniceOrizzontale = 120;
        m.corniceVerticale = 450;
        m.larghezzaBottone = c.larghezzaBottone;
        m.larghezzaMinimaBottone = c.minima;
        m.numeroBottoni = 3;
        m.misuraTesto = [](int w) { return misuraFinta(caratteri(4), w); };
        const LayoutMsgCom l = CalcolaLayoutMsgCom(m);
        EXPECT_EQ(l.larghezza, c.finestraAttesa);
        ASSERT_EQ(l.bottoni.size(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(l.bottoni[i].width(), c.larghezzaAttesa) << "button " << i + 1;
            EXPECT_EQ(l.bottoni[i].left(), c.sinistre[i]) << "button " << i + 1;
        }
    }
}
