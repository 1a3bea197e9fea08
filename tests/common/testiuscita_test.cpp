/*
 * Tests the output text helpers: CodificaTestoXml, which escapes a value for XML element content,
 * RiferimentiACapo, which turns line breaks into character references, and the field fitters
 * AllineaCampo and Riempitivo. Each escaping case is compared with its expected text and then
 * parsed back by rilettura, so every expected result is also proved to be well-formed element
 * content. The cases fix the rules: code points above 126 become one decimal reference each,
 * unusable characters become "_", and well-formed numeric references pass through while broken
 * ones get their ampersand escaped.
 */
#include "common/TestiUscita.h"

#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

// The escaped text must stand inside an element and read back as the value.
QString rilettura(const QString& contenuto) {
    // Wrapping the text in one element makes it parse as content, so a raw "&" or "<" left in it
    // sets the reader's error.
    QXmlStreamReader x(QStringLiteral("<v>") + contenuto + QStringLiteral("</v>"));
    x.readNextStartElement();
    const QString t = x.readElementText();
    // Callers detect failure only by the "<<errore" prefix.
    return x.hasError() ? QStringLiteral("<<errore: %1>>").arg(x.errorString()) : t;
}

// One table row: the name for SCOPED_TRACE, the input and the expected escaped text.
struct CasoXml {
    const char* nome;
    QString ingresso;
    QString atteso;
};

TEST(CodificaTestoXml, EscapesAsTheFilesNeed) {
    // Built from code points, so the expectations do not depend on how this source file is
    // encoded.
    const QChar e(0x00E8), a(0x00E0), E(0x00C8), c(0x00E7);
    // A two-unit astral character gives one reference. "&#X" is lowered to "&#x". References with
    // no semicolon or digits, or to 0, a surrogate or past U+10FFFF, lose the reference form
    // through an escaped ampersand, as does a fragment cut at the end.
    const CasoXml casi[] = {
        {"plain ascii unchanged", "ROSSI SRL via Po 12/A", "ROSSI SRL via Po 12/A"},
        {"empty", "", ""},
        {"apostrophe", "D'AMICO & FIGLI", "D&apos;AMICO &amp; FIGLI"},
        {"brackets and quote", "<\"x\">", "&lt;&quot;x&quot;&gt;"},
        {"accented lower and upper", QStringLiteral("Citt") + a + " " + E, "Citt&#224; &#200;"},
        {"euro is its code point", QString(QChar(0x20AC)) + "5", "&#8364;5"},
        {"code 127 and 159", QString(QChar(0x7F)) + QChar(0x9F), "&#127;&#159;"},
        {"astral character is one reference", QString::fromUcs4(U"\U0001F600"), "&#128512;"},
        {"lone surrogate half", QString(QChar(0xD800)) + "x", "_x"},
        {"non-characters U+FFFE and U+FFFF", QString(QChar(0xFFFE)) + QChar(0xFFFF) + "x", "__x"},
        {"tab and bare line breaks", "a\tb\nc\rd", "a_b_c_d"},
        {"line-break references kept", "ABC&#xD;&#xA;12&#xA;", "ABC&#xD;&#xA;12&#xA;"},
        {"decimal reference kept", "CAF&#233;", "CAF&#233;"},
        {"apostrophe as a reference kept", "D&#39;AMICO", "D&#39;AMICO"},
        {"hexadecimal reference kept", "CAF&#xE9;", "CAF&#xE9;"},
        {"reference of a tab kept", "A&#9;B", "A&#9;B"},
        {"reference upper-cased with its value", "CAF&#XE9;", "CAF&#xE9;"},
        {"ampersand-hash with no reference", "R&#D", "R&amp;#D"},
        {"reference without its semicolon", "&#233 A", "&amp;#233 A"},
        {"reference without digits", "&#; &#x;", "&amp;#; &amp;#x;"},
        {"reference to no character", "&#0;", "&amp;#0;"},
        {"reference to a surrogate half", "&#xD800;", "&amp;#xD800;"},
        {"reference beyond the last code point", "&#x110000;&#99999999999999999999;",
         "&amp;#x110000;&amp;#99999999999999999999;"},
        {"reference cut by a length limit", "AB&#xD;&#x", "AB&#xD;&amp;#x"},
        {"five c-cedillas stay letters", QString(5, c), "&#231;&#231;&#231;&#231;&#231;"},
        {"word ending in a-grave", QStringLiteral("perch") + e, "perch&#232;"},
    };
    for (const auto& k : casi) {
        SCOPED_TRACE(k.nome);
        const QString r = CodificaTestoXml(k.ingresso);
        EXPECT_EQ(r, k.atteso);
        // Each expected result must also read back without a parse error.
        EXPECT_FALSE(rilettura(r).startsWith(QLatin1String("<<errore")));
    }
}

TEST(CodificaTestoXml, ReadsBackAsTheValueWithLineBreaks) {
    // XML readers normalize raw CR and CRLF to LF, so only references let the lone CR and the CRLF
    // survive the round trip.
    const QString valore = QStringLiteral("Societ\u00E0 D'Arco & C. <\u20AC>\r\nsecondo \"rigo\"\rfine\n");
    const QString r = CodificaTestoXml(RiferimentiACapo(valore));
    EXPECT_EQ(rilettura(r), valore);
    // The combined output must hold no character of code 127 or above.
    for (QChar ch : r) EXPECT_LT(ch.unicode(), 127);
}

// With the flag true, anything above ASCII, an astral pair included, becomes a single "_" instead
// of a reference; the tab still becomes "_" and the existing reference is kept.
TEST(CodificaTestoXml, HighCharactersAsUnderscoreWithFlag) {
    EXPECT_EQ(CodificaTestoXml(QStringLiteral("Citt\u00E0 \u20AC&#xA;\t"), true), "Citt_ _&#xA;_");
    EXPECT_EQ(CodificaTestoXml(QString::fromUcs4(U"x\U0001F600"), true), "x_");
}

// Expected size: 40000 letters, plus 6 for "&#224;", plus 5 for "&amp;", is 40011. AllineaCampo
// then cuts the raw value to exactly 40010.
TEST(CodificaTestoXml, LongTextHasNoLengthLimit) {
    const QString lungo = QString(40000, QLatin1Char('a')) + QChar(0x00E0) + QLatin1Char('&');
    const QString r = CodificaTestoXml(lungo);
    EXPECT_EQ(r.size(), 40000 + 6 + 5);
    EXPECT_TRUE(r.endsWith(QLatin1String("a&#224;&amp;")));
    EXPECT_EQ(AllineaCampo(lungo, 40010, "S", " ", true).size(), 40010);
}

TEST(RiferimentiACapo, EachKindOfLineBreak) {
    // Length 15: "abc" (3) + "&#xD;" (5) + "&#xA;" (5) + "12" (2). A tab is left alone.
    EXPECT_EQ(RiferimentiACapo("abc\r\n12"), "abc&#xD;&#xA;12");
    EXPECT_EQ(RiferimentiACapo("abc\r\n12").size(), 15);
    EXPECT_EQ(RiferimentiACapo("a\rb\nc\n\r"), "a&#xD;b&#xA;c&#xA;&#xD;");
    EXPECT_EQ(RiferimentiACapo("a\tb"), "a\tb");
}

// One AllineaCampo call and its expected result.
struct CasoAllinea {
    QString valore;
    int larghezza;
    QString allineamento;
    QString riempimento;
    bool taglia;
    QString atteso;
};

TEST(AllineaCampo, FitsToWidth) {
    // "D" pads on the left and a cut keeps the rightmost characters ("123" to "23"). "S" pads on
    // the right and a cut keeps the leftmost. taglia false leaves a longer value whole. A fill of
    // several characters uses its first, an empty alignment pads right, an empty fill pads with a
    // blank, and a negative width gives "".
    const CasoAllinea casi[] = {
        {"1", 2, "D", "0", true, "01"},
        {"123", 2, "D", "0", true, "23"},
        {"", 2, "D", "0", true, "00"},
        {"12", 2, "d", "0", true, "12"},
        {"12345678901", 16, "S", " ", true, "12345678901     "},
        {"RSSMRA80A01H501UXY", 16, "S", " ", true, "RSSMRA80A01H501U"},
        {"RSSMRA80A01H501UXY", 16, "S", " ", false, "RSSMRA80A01H501UXY"},
        {"RSSMRA80A01H501U", 16, "S", " ", true, "RSSMRA80A01H501U"},
        {"ab", 4, "", "xyz", true, "abxx"},
        {"ab", 4, "D", "", true, "  ab"},
        {"ab", -1, "S", " ", true, ""},
    };
    for (const auto& k : casi) {
        SCOPED_TRACE(k.valore.toStdString() + "/" + std::to_string(k.larghezza));
        EXPECT_EQ(AllineaCampo(k.valore, k.larghezza, k.allineamento, k.riempimento, k.taglia), k.atteso);
    }
}

// The fill count is the width less the trimmed length: "   " trims to nothing, so 1 blank; " S "
// to "S", so none; 12 to "12", so two zeros for width 4; null counts as 0, so "***".
TEST(Riempitivo, FillsUpToWidthOfTrimmedValue) {
    EXPECT_EQ(Riempitivo(1, Valore(QStringLiteral("   ")), " "), " ");
    EXPECT_EQ(Riempitivo(1, Valore(QStringLiteral(" S ")), " "), "");
    EXPECT_EQ(Riempitivo(4, Valore(12), "0"), "00");
    EXPECT_EQ(Riempitivo(3, Valore::null(), "*x"), "***");
    // Longer than the width: no fill rather than a failure.
    EXPECT_EQ(Riempitivo(1, Valore(QStringLiteral("SN")), " "), "");
}

}  // namespace
