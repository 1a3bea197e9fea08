/*
 * Text helpers for the output files: reading XML numeric character references, resolving them back
 * into characters above a limit, turning line breaks into references, escaping text as element
 * content, and padding values to a width. CodificaTestoXml keeps each well-formed reference of its
 * input and escapes the markup characters. It turns control characters and characters that cannot
 * be represented into "_", and writes other characters beyond ASCII as decimal references.
 */
#include "common/TestiUscita.h"

#include "components/util/UtilGenerali.h"
#include "contesto/Contesto.h"

namespace {

const QString kRifCr = QStringLiteral("&#xD;");
const QString kRifLf = QStringLiteral("&#xA;");

QChar carattereRiempimento(const QString& riempimento) {
    // Only the first character of riempimento is used; an empty one means a blank.
    return riempimento.isEmpty() ? QLatin1Char(' ') : riempimento.at(0);
}

// Code points that a character reference may name in XML 1.0.
bool ammessoInXml(char32_t c) {
    return (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}
bool riferibileInXml(char32_t c) { return c == 0x9 || c == 0xA || c == 0xD || ammessoInXml(c); }

}  // namespace

RiferimentoXml RiferimentoCarattere(const QString& testo, qsizetype i) {
    // An empty result has length 0. Digits are read as decimal, or as hexadecimal after "x" or
    // "X".
    if (i + 1 >= testo.size() || testo.at(i) != QLatin1Char('&') || testo.at(i + 1) != QLatin1Char('#')) return {};
    qsizetype j = i + 2;
    const bool esa = j < testo.size() && (testo.at(j) == QLatin1Char('x') || testo.at(j) == QLatin1Char('X'));
    if (esa) ++j;
    const auto cifra = [esa](char16_t u) {
        if (u >= '0' && u <= '9') return u - '0';
        if (esa && u >= 'a' && u <= 'f') return u - 'a' + 10;
        if (esa && u >= 'A' && u <= 'F') return u - 'A' + 10;
        return -1;
    };
    const qsizetype inizioCifre = j;
    char32_t codice = 0;
    for (int v; j < testo.size() && (v = cifra(testo.at(j).unicode())) >= 0; ++j)
        if (codice <= 0x10FFFF) codice = codice * (esa ? 16 : 10) + static_cast<char32_t>(v);
    if (j == inizioCifre || j >= testo.size() || testo.at(j) != QLatin1Char(';') || !riferibileInXml(codice))
        return {};
    // The length covers everything from "&#" through ";". For example, "&#X41;" gives length 6,
    // code 0x41 and text "&#x41;", with the hexadecimal prefix written in lower case.
    return {j + 1 - i, codice,
            (esa ? QStringLiteral("&#x") : QStringLiteral("&#")) + testo.mid(inizioCifre, j - inizioCifre + 1)};
}

QString RiferimentiOltre(const QString& testo, char32_t oltre) {
    // Without "&#" the text cannot hold a reference.
    if (!testo.contains(QLatin1String("&#"))) return testo;
    QString r;
    r.reserve(testo.size());
    for (qsizetype i = 0; i < testo.size();) {
        // For example, with oltre 0x7E, "&#233;" becomes the character itself while "&#65;" stays
        // as written; a malformed reference is copied one character at a time.
        if (const RiferimentoXml rif = RiferimentoCarattere(testo, i); rif.lunghezza > 0 && rif.codice > oltre) {
            r += QString::fromUcs4(&rif.codice, 1);
            i += rif.lunghezza;
        } else {
            r += testo.at(i++);
        }
    }
    return r;
}

QString RiferimentiACapo(const QString& testo) {
    QString r;
    r.reserve(testo.size());
    for (qsizetype i = 0; i < testo.size(); ++i) {
        const QChar c = testo.at(i);
        // A CR LF pair becomes both references in one step; a lone CR or LF becomes only its own
        // reference.
        if (c == QLatin1Char('\r')) {
            r += kRifCr;
            if (i + 1 < testo.size() && testo.at(i + 1) == QLatin1Char('\n')) {
                r += kRifLf;
                ++i;
            }
        } else if (c == QLatin1Char('\n')) {
            r += kRifLf;
        } else {
            r += c;
        }
    }
    return r;
}

QString CodificaTestoXml(const QString& testo, bool altiComeTrattino) {
    QString r;
    r.reserve(testo.size() + testo.size() / 4);
    const qsizetype n = testo.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = testo.at(i);
        if (c == QLatin1Char('&')) {
            // An ampersand that begins a valid reference keeps that reference; any other ampersand
            // becomes "&amp;".
            if (const RiferimentoXml rif = RiferimentoCarattere(testo, i); rif.lunghezza > 0) {
                r += rif.testo;
                i += rif.lunghezza;
            } else {
                r += QLatin1String("&amp;");
                ++i;
            }
            continue;
        }
        // One code point: a surrogate pair counts as one character.
        char32_t cp = c.unicode();
        qsizetype lung = 1;
        if (c.isHighSurrogate() && i + 1 < n && testo.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(c, testo.at(i + 1));
            lung = 2;
        }
        i += lung;
        switch (cp) {
        case U'<': r += QLatin1String("&lt;"); continue;
        case U'>': r += QLatin1String("&gt;"); continue;
        case U'"': r += QLatin1String("&quot;"); continue;
        case U'\'': r += QLatin1String("&apos;"); continue;
        default: break;
        }
        // Controls below 32, tab and raw line breaks included, become "_". DEL falls to the next
        // branches and becomes "&#127;" unless altiComeTrattino is set.
        if (cp < 32) {
            r += QLatin1Char('_');
        } else if (cp < 127) {
            r += QChar(static_cast<char16_t>(cp));
        } else if (altiComeTrattino || !ammessoInXml(cp)) {
            // A lone surrogate half or a non-character has no reference.
            r += QLatin1Char('_');
        } else {
            // For example, "é" becomes "&#233;" without altiComeTrattino, and a character outside
            // the BMP becomes a single reference to its full code point.
            r += QLatin1String("&#") + QString::number(static_cast<uint>(cp)) + QLatin1Char(';');
        }
    }
    return r;
}

QString AllineaCampo(const QString& valore, int larghezza, const QString& allineamento,
                     const QString& riempimento, bool taglia) {
    // Without `taglia` a longer value stays whole; otherwise the utility's fill and cut.
    if (!taglia && valore.size() > qMax(larghezza, 0)) return valore;
    return ggUtil().Allinea(valore, larghezza, QString(carattereRiempimento(riempimento)), allineamento);
}

QString Riempitivo(int larghezza, const Valore& valore, const QString& riempimento) {
    // The count is taken against the trimmed text. For example, width 5 and value " AB " give
    // three fill characters, and a value at least as long as the width gives "".
    const qsizetype conta = larghezza - valore.testo().trimmed().size();
    return conta > 0 ? QString(conta, carattereRiempimento(riempimento)) : QString();
}
