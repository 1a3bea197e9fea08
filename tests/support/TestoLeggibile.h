#pragma once
// How a failing comparison shows the program's text: between quotes, in
// UTF-8, with line ends, tabs, quotes and characters that show nothing
// (controls, format marks, spaces other than the plain one) written as
// escapes, so that "\r\n" or a no-break space is seen where it differs.
// The build puts this header before every unit of the tests (the support
// library's compile options), so that gtest's printer for QString is this
// one everywhere: a unit without it would print the text as 2-byte objects,
// and the linker would keep either version for the whole binary.
#include <QString>
#include <ostream>

inline void PrintTo(const QString& testo, std::ostream* os) {
    QString visibile;
    visibile.reserve(testo.size() + 2);
    visibile += QLatin1Char('"');
    for (const QChar c : testo) {
        switch (c.unicode()) {
        case u'\\': visibile += QLatin1String("\\\\"); break;
        case u'"': visibile += QLatin1String("\\\""); break;
        case u'\r': visibile += QLatin1String("\\r"); break;
        case u'\n': visibile += QLatin1String("\\n"); break;
        case u'\t': visibile += QLatin1String("\\t"); break;
        default:
            if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
                (c.isSpace() && c != QLatin1Char(' ')))
                visibile += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                visibile += c;
        }
    }
    visibile += QLatin1Char('"');
    *os << visibile.toStdString();
}
