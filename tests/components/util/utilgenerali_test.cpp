/*
 * Checks one shared UtilGenerali object across several jobs: telling whether a value is empty for
 * its data type, reading numbers and dates from Italian-style text, rounding, replacing and
 * searching text, padding, pulling switches out of a command line, building SQL literals, display
 * masks and error lookup. Most tests fill a table of cases and check every row. Each row's input
 * goes into the failure message, so a failing row can be found. Two tests use state from outside:
 * the date check installs a global context with scripted dialogs and clears it afterwards, and the
 * SQL test runs its literals against an in-memory SQLite database.
 */
#include "components/core/ErroreRun.h"
#include "components/platform/DialoghiScriptati.h"
#include "components/util/UtilGenerali.h"
#include "components/db/GestoreDb.h"
#include "contesto/Contesto.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>

namespace {
// One const instance serves every test, so each method under test must be callable on a const
// object.
const UtilGenerali u;
// Converts UTF-8 literals so that text with accented letters or section signs reaches the QString
// overloads unchanged.
QString Q(const char* s) { return QString::fromUtf8(s); }
}  // namespace

TEST(UtilGenerali, EVuotoByType) {
    // The empty date, QDate(100,1,1) or its text "01/01/100", counts as empty only for
    // TipoDato::Data. Checked as Testo, the same date is not empty. Blank text is empty for both
    // Testo and Intero, while a numeric zero is never empty.
    struct Caso { Valore v; int tipo; bool vuoto; };
    const Caso casi[] = {
        {Valore(), TipoDato::Testo, true},        {Valore::null(), TipoDato::Testo, true},
        {Valore(""), TipoDato::Testo, true},      {Valore("   "), TipoDato::Testo, true},
        {Valore(" a "), TipoDato::Testo, false},  {Valore(0), TipoDato::Intero, false},
        {Valore(0.0), TipoDato::Doppio, false},   {Valore("0"), TipoDato::Intero, false},
        {Valore("  "), TipoDato::Intero, true},   {Valore::null(), TipoDato::Doppio, true},
        {Valore(QDate(100, 1, 1)), TipoDato::Data, true}, {Valore("01/01/100"), TipoDato::Data, true},
        {Valore(QDate(2024, 1, 1)), TipoDato::Data, false}, {Valore(QDate(100, 1, 1)), TipoDato::Testo, false},
    };
    for (const auto& c : casi) EXPECT_EQ(u.EVuoto(c.v, c.tipo), c.vuoto) << c.v.testo().toStdString() << " tipo " << c.tipo;
}

TEST(UtilGenerali, NumbersFromTextWithDecimalComma) {
    // The dot groups thousands and the comma marks decimals, so "1.234,56" gives 1234.56. A lone
    // dot with a short tail, as in "1.2" or "1.25", is still read as a decimal point. Text that is
    // not wholly a number, such as "12a", gives 0, and boolean true gives -1.
    struct Caso { Valore v; double atteso; };
    const Caso casi[] = {
        {Valore("-1"), -1},     {Valore("1.234,56"), 1234.56}, {Valore("1.2"), 1.2},  {Valore("1.25"), 1.25},
        {Valore("-2"), -2},     {Valore("202,18"), 202.18},    {Valore(" 12 "), 12},  {Valore(""), 0},
        {Valore("abc"), 0},     {Valore("12a"), 0},            {Valore::null(), 0},   {Valore(true), -1},
        {Valore(3.5), 3.5},
    };
    for (const auto& c : casi) {
        EXPECT_DOUBLE_EQ(u.ValoreNumerico(c.v), c.atteso) << c.v.testo().toStdString();
        // ImportoDaTesto is checked only on text rows, and on each of them it must agree with
        // ValoreNumerico.
        if (c.v.eTesto()) EXPECT_DOUBLE_EQ(u.ImportoDaTesto(c.v.testo()), c.atteso) << c.v.testo().toStdString();
    }
}

// Where ValoreNumerico falls back to 0, NumeroDaStringa instead raises ErroreRun with
// TipoNonCorrispondente for empty, blank or partly numeric text.
TEST(UtilGenerali, NumeroDaStringaRaisesOnTextThatIsNotANumber) {
    EXPECT_DOUBLE_EQ(u.NumeroDaStringa("202,18"), 202.18);
    EXPECT_DOUBLE_EQ(u.NumeroDaStringa("286,26"), 286.26);
    EXPECT_DOUBLE_EQ(u.NumeroDaStringa("-1"), -1);
    for (const char* t : {"abc", "", "   ", "1,2x"}) {
        try {
            u.NumeroDaStringa(Q(t));
            // Reached only when nothing was thrown, so a silent success counts as a failure.
            ADD_FAILURE() << "no error for \"" << t << "\"";
        } catch (const ErroreRun& e) {
            EXPECT_EQ(e.numero(), NumErrore::TipoNonCorrispondente);
        }
    }
}

// The result is the leading number before a dash, with leading spaces skipped. Text with no
// leading number, and empty text, give 0.
TEST(UtilGenerali, InteroDaTestoReadsTheCodeBeforeTheDash) {
    EXPECT_EQ(u.InteroDaTesto("3 - Vassoio superiore"), 3);
    EXPECT_EQ(u.InteroDaTesto(" 15-A4"), 15);
    EXPECT_EQ(u.InteroDaTesto("Automatico"), 0);
    EXPECT_EQ(u.InteroDaTesto(""), 0);
    EXPECT_EQ(u.InteroDaTesto("7"), 7);
}

TEST(UtilGenerali, DatesAndTheEmptyDate) {
    // Any text that is not a real date, including 30/02/2024, maps to the empty date 01/01/100,
    // just as null does. Two-digit years are expanded: "24" becomes 2024 and "85" becomes 1985.
    // Accepted forms are day/month/year with slashes or dots, ISO with or without a time, and
    // eight digits as ddmmyyyy. The integer 2 maps to 1900-01-01.
    struct Caso { Valore v; QDate atteso; };
    const Caso casi[] = {
        {Valore("01/01/100"), QDate(100, 1, 1)}, {Valore(""), QDate(100, 1, 1)},
        {Valore::null(), QDate(100, 1, 1)},      {Valore("abc"), QDate(100, 1, 1)},
        {Valore("30/02/2024"), QDate(100, 1, 1)}, {Valore("31/12/2024"), QDate(2024, 12, 31)},
        {Valore("1/2/24"), QDate(2024, 2, 1)},   {Valore("1.2.85"), QDate(1985, 2, 1)},
        {Valore("2024-02-29"), QDate(2024, 2, 29)}, {Valore("2024-02-29 00:00:00"), QDate(2024, 2, 29)},
        {Valore("29022024"), QDate(2024, 2, 29)}, {Valore(QDate(2018, 3, 1)), QDate(2018, 3, 1)},
        {Valore(2), QDate(1900, 1, 1)},
    };
    for (const auto& c : casi) EXPECT_EQ(u.ValoreData(c.v), c.atteso) << c.v.testo().toStdString();
    // The empty-date text and null give the same result, so a caller may compare against either
    // one.
    EXPECT_EQ(u.ValoreData(Valore("01/01/100")), u.ValoreData(Valore::null()));
}

TEST(UtilGenerali, ControllaDataCtlNormalisesOrRejects) {
    // When the date is valid, the text is rewritten in place as dd/MM/yyyy, trimmed and
    // zero-padded: " 1/2/2024 " becomes "01/02/2024".
    QString t = " 1/2/2024 ";
    EXPECT_EQ(u.ControllaDataCtl(t), 45323);
    EXPECT_EQ(t, "01/02/2024");

    QString vuoto = "  ", msg = "vecchio";
    // Blank text returns 0 and leaves the text untouched. The message out-parameter is cleared
    // even though it held a value before the call.
    EXPECT_EQ(u.ControllaDataCtl(vuoto, -2, false, &msg), 0);
    EXPECT_EQ(vuoto, "  ");
    EXPECT_TRUE(msg.isEmpty());

    QString dataVuota = "01/01/100";
    // The empty date is accepted as a date and gives a negative number rather than 0, so a caller
    // can tell it apart from blank input.
    EXPECT_EQ(u.ControllaDataCtl(dataVuota), -657434);

    // With the show flag set, a bad date needs a global context whose dialogs are scripted, so
    // that the message box is recorded rather than shown.
    auto c = std::make_shared<Contesto>();
    auto dialoghi = std::make_shared<DialoghiScriptati>();
    c->ggDialoghi = dialoghi;
    ImpostaContesto(c);
    QString errata = "32/01/2024";
    // An invalid date returns -2 here even though the second argument is -4, and the text stays as
    // typed. The message goes both to the out-parameter and into exactly one dialog.
    EXPECT_EQ(u.ControllaDataCtl(errata, -4, true, &msg), -2);
    EXPECT_EQ(errata, "32/01/2024");
    EXPECT_EQ(msg, "Data non valida");
    EXPECT_EQ(dialoghi->testi(), QStringList{"Data non valida"});
    // Clears the global context so that later tests do not inherit these scripted dialogs.
    ImpostaContesto(nullptr);
}

TEST(UtilGenerali, ArrotondaHalfAwayFromZeroOnTheDecimalValue) {
    // The second field is a power of ten: -2 rounds to hundredths, 0 to units and 2 to hundreds,
    // so 1250 gives 1300. Halves round away from zero on the decimal value as written. For
    // example, 2.675 gives 2.68 even though its nearest double lies slightly below 2.675.
    struct Caso { double v; int p; double atteso; };
    const Caso casi[] = {
        {2.675, -2, 2.68}, {-0.005, -2, -0.01}, {1.005, -2, 1.01},   {2.665, -2, 2.67},
        {0.285, -2, 0.29}, {-2.675, -2, -2.68}, {2.5, 0, 3},         {-2.5, 0, -3},
        {2.4999, 0, 2},    {1.234567891, -8, 1.23456789},            {1e-9, -8, 0},
        {1234.5, 2, 1200}, {1250, 2, 1300},     {1.3333, -2, 1.33},  {0.1 + 0.2, -8, 0.3},
        // A half at the fifteenth digit, after an even digit: still away from zero.
        {123456789012344.5, 0, 123456789012345}, {-123456789012344.5, 0, -123456789012345},
        {1234567890123.445, -2, 1234567890123.45},
    };
    for (const auto& c : casi) EXPECT_DOUBLE_EQ(u.Arrotonda(c.v, c.p), c.atteso) << c.v << " at " << c.p;
    // A negative value that rounds to zero must come back as positive zero, so it never prints as
    // "-0".
    EXPECT_FALSE(std::signbit(u.Arrotonda(-0.004, -2)));
}

TEST(UtilGenerali, MinimoMassimo) {
    // 1920/800 is 2.4 and 1080/600 is 1.8, so the minimum is 1.8. An empty list gives 0.
    EXPECT_DOUBLE_EQ(u.Minimo({1920.0 / 800, 1080.0 / 600}), 1.8);
    EXPECT_DOUBLE_EQ(u.Massimo({0, -3}), 0);
    EXPECT_DOUBLE_EQ(u.Massimo({3, -1, 7.5}), 7.5);
    EXPECT_DOUBLE_EQ(u.Minimo({}), 0);
}

TEST(UtilGenerali, SostituisciTestoForms) {
    // Matches are replaced from left to right, never overlap, and the inserted text is not
    // searched again. So "aaa" with "aa"→"b" gives "ba", and "a"→"aa" ends after one pass. An
    // empty search string leaves the text as it is.
    EXPECT_EQ(u.SostituisciTesto("Dell'Acqua d'Ovidio", "'", "''"), "Dell''Acqua d''Ovidio");
    EXPECT_EQ(u.SostituisciTesto("aaa", "aa", "b"), "ba");
    EXPECT_EQ(u.SostituisciTesto("a", "a", "aa"), "aa");
    EXPECT_EQ(u.SostituisciTesto("abc", "", "x"), "abc");
    EXPECT_EQ(u.SostituisciTesto("Update DatiFatTest Set X WHERE DatiFatTest.A = 1", "DatiFatTest", "DatiFatDett"),
              "Update DatiFatDett Set X WHERE DatiFatDett.A = 1");
    // Start first, compare mode last: placeholders matched in any case.
    EXPECT_EQ(u.SostituisciTesto(1, Q("Stampa §DATA§ e §data§"), Q("§Data§"), "01/03", Confronto::IgnoraMaiuscole),
              "Stampa 01/03 e 01/03");
    // In this overload the start position comes first and the compare mode last. Esatto keeps
    // case, so "a" does not match the capital "A".
    EXPECT_EQ(u.SostituisciTesto(1, "Abc", "a", "x", Confronto::Esatto), "Abc");
    // Pairs one after another, each on the result of the one before.
    EXPECT_EQ(u.SostituisciTesto("a\tb\r\nc\rd\ne",
                                 {{"\t", " "}, {"\r\n", "&#xD;&#xA;"}, {"\r", "&#xD;"}, {"\n", "&#xA;"}}),
              "a b&#xD;&#xA;c&#xD;d&#xA;e");
    // The second pair acts on the "." that the first pair inserted, so the result is "1;5".
    EXPECT_EQ(u.SostituisciTesto("1,5", {{",", "."}, {".", ";"}}), "1;5");
    // A later start keeps the head as it is.
    EXPECT_EQ(u.SostituisciTesto("abab", {{"a", "x"}}, 3), "abxb");
    EXPECT_EQ(u.SostituisciTesto("ab", {{"a", "x"}}, 9), "ab");
}

TEST(UtilGenerali, CercaDaDestra) {
    // Results are 1-based positions, and 0 means not found, which is also the result for empty
    // text or an empty search string. inizio is the last position a match may end on, and -1 means
    // the whole text. For example, in "abcabc" with start 5, the match at 5–6 ends too late, so
    // the result is 2. Confronto 1 ignores case, a start past the length means the whole text, and
    // start 0 gives 0.
    struct Caso { const char* testo; const char* cercato; int inizio; int confronto; int atteso; };
    const Caso casi[] = {
        {"stampa.ris.txt", ".", -1, 0, 11}, {"stampa", ".", -1, 0, 0},   {"", ".", -1, 0, 0},
        {"abc", "", -1, 0, 0},              {"abcabc", "bc", 5, 0, 2},  {"abcabc", "bc", 6, 0, 5},
        {"abcABC", "bc", 6, 0, 2},          {"abcABC", "bc", 6, 1, 5},  {"abc", "abc", 99, 0, 1},
        {"abc", "b", 0, 0, 0},
    };
    for (const auto& c : casi)
        EXPECT_EQ(u.CercaDaDestra(Q(c.testo), Q(c.cercato), c.inizio, c.confronto), c.atteso)
            << c.testo << " / " << c.cercato << " / " << c.inizio;
    // The overload that takes the start first behaves the same way, finding "BC" at 5 when case is
    // ignored.
    EXPECT_EQ(u.CercaDaDestra(6, "abcABC", "BC", Confronto::IgnoraMaiuscole), 5);
}

TEST(UtilGenerali, AllineaFillsAndCutsToTheWidth) {
    // Side "S" keeps the left part and pads or cuts on the right, so "abcdef" at width 4 gives
    // "abcd". Side "D" keeps the right part, giving "cdef". Only the first character of the fill
    // is used, an empty fill means a space, and the side letter ignores case.
    struct Caso { const char* testo; int w; const char* fill; const char* lato; const char* atteso; };
    const Caso casi[] = {
        {"ab", 5, " ", "S", "ab   "},     {"ab", 5, "0", "D", "000ab"},    {"abcdef", 4, " ", "S", "abcd"},
        {"abcdef", 4, " ", "D", "cdef"},  {"", 3, " ", "S", "   "},        {"abc", 3, "*", "D", "abc"},
        {"ab", 4, "", "d", "  ab"},       {"ab", 4, "xy", "S", "abxx"},    {"ab", 0, " ", "S", ""},
    };
    for (const auto& c : casi) EXPECT_EQ(u.Allinea(Q(c.testo), c.w, Q(c.fill), Q(c.lato)), Q(c.atteso)) << c.testo;
}

TEST(UtilGenerali, EstraiParametroSwitches) {
    // A switch's value runs up to the next switch or the end of the line, so it may hold spaces.
    // Switch names ignore case and must match whole: "R" does not match "/ro". A name that appears
    // only inside a value, such as the "F" in FrmLiqIvaPre, gives "". A switch at the end with no
    // value returns its own text, "/ro".
    const QString riga = "/M MENU01 /P LIQIVA FrmLiqIvaPre /I C:\\Qor\\main ini.ini";
    const QString lancio = "/H guida.chm /F frmLiqIvaTest /ro";
    struct Caso { const QString* testo; const char* nome; const char* atteso; };
    const Caso casi[] = {
        {&riga, "M", "MENU01"},         {&riga, "P", "LIQIVA FrmLiqIvaPre"}, {&riga, "i", "C:\\Qor\\main ini.ini"},
        {&riga, "F", ""},               {&riga, "RO", ""},                   {&lancio, "H", "guida.chm"},
        {&lancio, "F", "frmLiqIvaTest"}, {&lancio, "RO", "/ro"},             {&lancio, "R", ""},
    };
    for (const auto& c : casi) EXPECT_EQ(u.EstraiParametro(*c.testo, Q(c.nome)), Q(c.atteso)) << c.nome;
    // A value that starts with a slash, such as a Unix path, is still taken as the value of /I.
    EXPECT_EQ(u.EstraiParametro("/I /home/u/main.ini /M X", "I"), "/home/u/main.ini");
    // A switch stuck to the text before it, with no space, is not recognised.
    EXPECT_EQ(u.EstraiParametro("a/RO", "RO"), "");
    EXPECT_EQ(u.EstraiParametro("", "M"), "");
}

TEST(UtilGenerali, FormatoSqlLiterals) {
    struct Caso { Valore v; int tipo; const char* atteso; };
    // In the numeric rows, null and blank text give Null, text numbers are normalised to a dot
    // decimal, and with type 2 the value 2.5 is rounded to 3. Dates come out quoted in ISO form.
    // Text rows are quoted with apostrophes doubled, and there null or empty gives ''.
    const Caso casi[] = {
        {Valore(12), 2, "12"},               {Valore("2024"), 3, "2024"},       {Valore::null(), 2, "Null"},
        {Valore(), 5, "Null"},               {Valore(""), 7, "Null"},           {Valore("  "), 3, "Null"},
        {Valore(0), 2, "0"},                 {Valore(1234.56), 5, "1234.56"},   {Valore("1.234,56"), 5, "1234.56"},
        {Valore(-0.5), 5, "-0.5"},           {Valore(0.1 + 0.2), 5, "0.3"},     {Valore(2.5), 2, "3"},
        {Valore(QDate(2024, 3, 1)), 7, "'2024-03-01'"}, {Valore("01/03/2024"), 7, "'2024-03-01'"},
        {Valore(QDate(100, 1, 1)), 7, "'0100-01-01'"},  {Valore("Dell'Acqua"), 8, "'Dell''Acqua'"},
        {Valore::null(), 8, "''"},           {Valore(""), 8, "''"},             {Valore("N"), 8, "'N'"},
    };
    for (const auto& c : casi) EXPECT_EQ(u.FormatoSql(c.v, c.tipo), Q(c.atteso)) << c.v.testo().toStdString();
    // Text that does not parse for its type throws ErroreRun instead of being written into the
    // SQL. This includes "1 OR 1=1" for a number and an impossible date.
    for (const auto& [v, tipo] : {std::pair{Valore("abc"), 2}, {Valore("1 OR 1=1"), 5}, {Valore("31/02/2024"), 7}})
        EXPECT_THROW(u.FormatoSql(v, tipo), ErroreRun) << v.testo().toStdString();
}

TEST(UtilGenerali, FormatoSqlRoundTripsThroughSqlite) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t (i INTEGER, d REAL, g TEXT, s TEXT)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The name holds an apostrophe, a statement end and a comment marker. It must come back
    // intact, and the table must still exist for the later read.
    const QString nome = "Dell'Acqua '); DROP TABLE t; --";
    const QString sql = "INSERT INTO t VALUES (" + u.FormatoSql(Valore(2024), 2) + ", " +
                        u.FormatoSql(Valore("-1.234,56"), 5) + ", " + u.FormatoSql(Valore("29/02/2024"), 7) +
                        ", " + u.FormatoSql(Valore(nome), 8) + ")";
    // sqlite3_exec runs every statement in the string. Success here, followed by the row read
    // below, shows that the whole name stayed inside one literal.
    ASSERT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sql.toStdString();
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT i, d, g, s FROM t", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 2024);
    EXPECT_DOUBLE_EQ(sqlite3_column_double(st, 1), -1234.56);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)), "2024-02-29");
    EXPECT_EQ(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3))), nome);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

TEST(UtilGenerali, MasksAndFormattedValues) {
    // With the third argument true, fixed zero decimals are added to the integer mask. With it
    // false and "^" as the last argument, trailing zeros are dropped, so 5.5 shows "5,5" and 22
    // shows "22". With "0" instead, two decimals are kept: "10,00".
    EXPECT_EQ(u.CreaMaschera(0, 2, true, "#,##0", "0"), "#,##0.00");
    EXPECT_EQ(u.CreaMaschera(0, 0), "#,##0");
    struct Aliquota { double v; const char* atteso; };
    for (const auto& a : {Aliquota{22, "22"}, {5.5, "5,5"}, {0, "0"}, {4.25, "4,25"}})
        EXPECT_EQ(u.CreaMaschera(a.v, 2, false, "0", Q("^")), Q(a.atteso)) << a.v;
    EXPECT_EQ(u.CreaMaschera(10, 2, false, "0", "0"), "10,00");

    struct Caso { Valore v; const char* maschera; const char* atteso; };
    // Masks are written with "," for grouping and "." for decimals, but the output uses dot
    // grouping and a comma decimal. Rounding matches Arrotonda: 999.999 becomes "1.000,00", and
    // -0.004 shows "0,00" with no sign. Null and default values format as empty strings.
    const Caso casi[] = {
        {Valore(1234.56), "#,##0.00", "1.234,56"}, {Valore(-1234.5), "#,##0.00", "-1.234,50"},
        {Valore(2.675), "#,##0.00", "2,68"},       {Valore(-0.004), "#,##0.00", "0,00"},
        {Valore(1234567), "#,##0", "1.234.567"},   {Valore(0), "#,##0.00", "0,00"},
        {Valore(999.999), "#,##0.00", "1.000,00"}, {Valore("1.234,56"), "#,##0.00", "1.234,56"},
        {Valore::null(), "#,##0.00", ""},          {Valore(), "#,##0", ""},
        {Valore(7), "0.00", "7,00"},               {Valore(1234.5), "0", "1235"},
    };
    for (const auto& c : casi) EXPECT_EQ(u.FormattaValore(c.v, Q(c.maschera)), Q(c.atteso)) << c.maschera;
}

TEST(UtilGenerali, AccountCodeMask) {
    struct Caso { const char* nudo; const char* mascherato; };
    // The "conto" mask, which ignores case, splits the bare code into 2, 2 and the rest, so
    // "0101000123" becomes "01-01-000123". A shorter code gets only the groups it fills, and
    // TogliMaschera reverses each case.
    for (const auto& c : {Caso{"0101000123", "01-01-000123"}, {"01", "01"}, {"0102", "01-02"}, {"", ""}}) {
        EXPECT_EQ(u.FormattaValore(Valore(Q(c.nudo)), "conto"), Q(c.mascherato));
        EXPECT_EQ(u.TogliMaschera(Q(c.mascherato), "Conto"), Q(c.nudo));
    }
    // A code that is already masked is returned unchanged.
    EXPECT_EQ(u.FormattaValore(Valore("01-01-000123"), "Conto"), "01-01-000123");
}

TEST(UtilGenerali, ErrorsAndSystemValues) {
    // NumeroErrore accepts either an ErroreRun or a plain number. For an unknown number,
    // TestoErrore still returns text that contains that number.
    EXPECT_EQ(u.NumeroErrore(ErroreRun(3343, "x")), 3343);
    EXPECT_EQ(u.NumeroErrore(7), 7);
    EXPECT_FALSE(u.TestoErrore(3343).isEmpty());
    EXPECT_TRUE(u.TestoErrore(424242).contains("424242"));
    EXPECT_NE(u.RiparaDb(GestoreDb::Raggiungi("x.db", {})), 0);
    // A comma decimal separator, matching the formatted output above.
    EXPECT_EQ(u.SepDecimali(), ",");
}
