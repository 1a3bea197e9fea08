// A failing comparison of two texts shows them as text.
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

TEST(TestoLeggibile, AFailingComparisonShowsTheText) {
    struct Caso {
        const char* nome;
        QString testo;
        // The exact printed form, surrounding quotes included; a null QString must print as ""
        // like an empty one.
        std::string atteso;
    } casi[] = {
        {"plain", QStringLiteral("Anno non valido"), "\"Anno non valido\""},
        {"accents in UTF-8", QStringLiteral("Però è già così"), "\"Però è già così\""},
        {"line ends and tabs", QStringLiteral("Riga 1\r\nRiga\t2\n"), "\"Riga 1\\r\\nRiga\\t2\\n\""},
        {"quotes and backslashes", QStringLiteral("C:\\stampe\\\"a\""), "\"C:\\\\stampe\\\\\\\"a\\\"\""},
        {"characters that show nothing", QStringLiteral("12\u00a0345\u200b") + QChar(0) + QChar(0x7f),
         "\"12\\u00a0345\\u200b\\u0000\\u007f\""},
        {"empty", QString(), "\"\""},
    };
    for (const Caso& k : casi) {
        // Names the failing case in the message, since one loop checks them all.
        SCOPED_TRACE(k.nome);
        EXPECT_EQ(::testing::PrintToString(k.testo), k.atteso);
    }
    // A list prints its texts the same way.
    EXPECT_EQ(::testing::PrintToString(QStringList{QStringLiteral("a"), QStringLiteral("b\r")}), "{ \"a\", \"b\\r\" }");
}

}  // namespace
