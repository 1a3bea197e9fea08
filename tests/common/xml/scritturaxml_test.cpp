// The shared XML line machinery: element lines, cutting, fillers, lists.
#include "common/ScritturaXml.h"

#include "components/core/ErroreRun.h"
#include "contesto/Contesto.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

class ScritturaXmlTest : public ::testing::Test {
protected:
    // Each test gets a new shared context, so no state set through it reaches the next test.
    void SetUp() override { ImpostaContesto(std::make_shared<Contesto>()); }
};

TEST_F(ScritturaXmlTest, ElementLines) {
    // obblig 0 is optional, 1 mandatory, 3 puts "Dato Assente" cut to max. A missing value adds
    // "\r\nE D" (element, descriptor) to CampiMancanti, a cut or a length under min adds a
    // warning. A null riga means 80 upper-case X, and "100-01-01" counts as no date.
    struct Caso {
        const char* nome;
        QString valore;
        int obblig;
        int max;
        int min;
        const char* riga;
        const char* mancanti;
        const char* segnalazioni;
    } casi[] = {
        {"escaped and upper case", QStringLiteral("a & b"), 1, 80, 0, "<E>A &amp; B</E>", "", ""},
        {"empty optional", QString(), 0, 0, 0, "", "", ""},
        {"empty mandatory", QString(), 1, 0, 0, "", "\r\nE D", ""},
        {"filler, mixed case", QString(), 3, 60, 0, "<E>Dato Assente</E>", "", ""},
        {"filler of two", QString(), 3, 2, 0, "<E>DA</E>", "", ""},
        {"filler without maximum counts as missing", QString(), 3, 0, 0, "", "\r\nE D", ""},
        {"85 characters cut to 80", QString(85, QLatin1Char('x')), 1, 80, 0, nullptr, "", "\r\nE D troncato"},
        {"exactly 80 characters", QString(80, QLatin1Char('x')), 1, 80, 0, nullptr, "", ""},
        {"line breaks become references", QStringLiteral("abc\r\n12"), 1, 0, 0, "<E>ABC&#xD;&#xA;12</E>", "", ""},
        {"a cut never splits a line-break reference", QStringLiteral("abcd\r\nefg"), 1, 5, 0, "<E>ABCD&#xD;</E>", "",
         "\r\nE D troncato"},
        {"empty date", QStringLiteral("100-01-01"), 1, 0, 0, "", "\r\nE D", ""},
        {"too short", QStringLiteral("123456789"), 1, 16, 11, "<E>123456789</E>", "", "\r\nE D troppo corto"},
        {"accented letter as its code point", QStringLiteral("è"), 1, 0, 0, "<E>&#200;</E>", "", ""},
        {"typographic characters in ASCII", QStringLiteral("l’a – b… €"), 1, 0, 0, "<E>L&apos;A - B... EUR</E>", "", ""},
        {"a tab becomes a blank", QStringLiteral("a\tb"), 1, 0, 0, "<E>A B</E>", "", ""},
        {"characters beyond Latin-1 become underscores", QStringLiteral("łódź 😀"), 1, 0, 0, "<E>_&#211;D_ _</E>", "", ""},
        {"references beyond Latin-1 as those characters typed", QStringLiteral("&#322;&#xF3;d&#378; &#128512; &#8364;"),
         1, 0, 0, "<E>_&#xF3;D_ _ EUR</E>", "", ""},
        {"a reference beyond Latin-1 counts as the character for the maximum", QStringLiteral("ab&#322;c"), 1, 4, 0,
         "<E>AB_C</E>", "", ""},
        {"the euro sign counts as three characters for the maximum", QStringLiteral("1234 €"), 1, 6, 0, "<E>1234 E</E>",
         "", "\r\nE D troncato"},
    };
    // Each case gets a new writer, so missing and warning lists don't pile up across rows.
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        ScritturaXml s;
        s.ImpostaDescrittore([] { return QStringLiteral("D"); });
        // A line-break reference counts as one character for max 5, so "ABCD&#xD;" keeps the
        // reference whole. The euro sign becomes "EUR", so "1234 €" at max 6 is cut to "1234 E".
        const QString r = s.PrepCampoXml(c.valore, QStringLiteral("E"), c.obblig, {}, c.max, c.min, true, false);
        if (c.riga) EXPECT_EQ(QString::fromUtf8(c.riga), r);
        else EXPECT_EQ(QStringLiteral("<E>") + QString(80, QLatin1Char('X')) + QStringLiteral("</E>"), r);
        EXPECT_EQ(QString::fromUtf8(c.mancanti), s.CampiMancanti());
        EXPECT_EQ(QString::fromUtf8(c.segnalazioni), s.Segnalazioni());
    }
}

// A character the element cannot hold becomes "_", typed or given by its
// reference; PerdeInBasicLatin says when, for the writer's note.
TEST_F(ScritturaXmlTest, BasicLatinElementsTurnOtherCharactersIntoUnderscores) {
    // The ninth argument true restricts the element to Basic Latin. A typographic apostrophe maps
    // to &apos; and loses nothing, while a named entity such as &egrave; is not a reference and
    // has its ampersand escaped.
    struct Caso {
        const char* valore;
        const char* riga;
        bool perde;
    } casi[] = {
        {"n° 12", "<Numero>N_ 12</Numero>", true},
        {"FA&#232;1", "<Numero>FA_1</Numero>", true},
        {"fa&#xe8;1", "<Numero>FA_1</Numero>", true},
        {"FA&#127;1", "<Numero>FA_1</Numero>", true},
        {"FA&#128512;", "<Numero>FA_</Numero>", true},
        {"N’1", "<Numero>N&apos;1</Numero>", false},
        {"N&#8217;1", "<Numero>N&apos;1</Numero>", false},
        {"FA&#47;1", "<Numero>FA&#47;1</Numero>", false},
        {"FA&egrave;1", "<Numero>FA&amp;EGRAVE;1</Numero>", false},
        {"FA&#0;1", "<Numero>FA&amp;#0;1</Numero>", false},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.valore);
        ScritturaXml s;
        const QString valore = QString::fromUtf8(c.valore);
        EXPECT_EQ(QString::fromUtf8(c.riga),
                  s.PrepCampoXml(valore, QStringLiteral("Numero"), 1, {}, 20, 0, true, false, true));
        EXPECT_EQ(c.perde, PerdeInBasicLatin(valore));
    }
}

// Apri writes the tag and raises the level, so the child line is indented by a tab. Every line
// ends in CRLF. Extra SottraimiTabXml steps after closing leave the level at 0, not below.
TEST_F(ScritturaXmlTest, LinesIndentationAndCompanyPrefix) {
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    ScritturaXml s;
    s.ApriSu(&b);
    s.ImpostaPrefisso(QStringLiteral("Azienda 7: "));
    s.Apri(QStringLiteral("A"));
    s.ScriviCampo(RegolaXml{"B", "", 1, 0, 0}, QStringLiteral("x"));
    s.ScriviCampo(RegolaXml{"C", "", 1, 0, 0}, QString());
    s.Chiudi(QStringLiteral("A"));
    s.SottraimiTabXml(3);
    EXPECT_EQ(0, s.Livello());
    EXPECT_EQ(QByteArray("<A>\r\n\t<B>X</B>\r\n</A>\r\n"), b.data());
    // The empty mandatory C writes nothing but is listed after the prefix; no descriptor was set,
    // hence the trailing blank.
    EXPECT_EQ(QStringLiteral("\r\nAzienda 7: C "), s.CampiMancanti());
}

// The tag prefix goes into the element's tags only; the missing list shows the bare name followed
// by the given "x".
TEST_F(ScritturaXmlTest, ATagPrefixMarksTheElementsNotTheListEntries) {
    ScritturaXml s;
    s.ImpostaPrefissoTag(QStringLiteral("iv:"));
    EXPECT_EQ(QStringLiteral("<iv:Mese>3</iv:Mese>"), s.PrepCampoXml(QStringLiteral("3"), QStringLiteral("Mese"), 1, {}, 0, 0, true, false));
    s.PrepCampoXml(QString(), QStringLiteral("Trimestre"), 1, QStringLiteral("x"), 0, 0, true, false);
    EXPECT_EQ(QStringLiteral("\r\nTrimestre x"), s.CampiMancanti());
}

TEST_F(ScritturaXmlTest, AWriteWithoutAnOpenDeviceIsARunTimeError) {
    ScritturaXml s;
    // No device was opened with ApriSu, so writing a line throws ErroreRun.
    EXPECT_THROW(s.ScriviRigaXml(QStringLiteral("<A/>")), ErroreRun);
}

TEST_F(ScritturaXmlTest, AmountsWithPointOrComma) {
    EXPECT_EQ(QStringLiteral("234.50"), ScritturaXml::NumeroPA(234.5, 2, false, true));
    EXPECT_EQ(QStringLiteral("0.00"), ScritturaXml::NumeroPA(0, 2, false, true));
    // With the third argument true, zero gives an empty string. -7.126 rounds to -7.13, and the
    // fourth false puts a comma as the separator.
    EXPECT_EQ(QString(), ScritturaXml::NumeroPA(0, 2, true, true));
    EXPECT_EQ(QStringLiteral("-7.13"), ScritturaXml::NumeroPA(-7.126, 2, false, true));
    EXPECT_EQ(QStringLiteral("2,68"), ScritturaXml::NumeroPA(2.675, 2, false, false));
}

}  // namespace
