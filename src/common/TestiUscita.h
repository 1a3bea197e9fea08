#pragma once
// Text routines of the output files: XML escaping of a value, fixed-width
// alignment and fill.
#include "components/core/Valore.h"

#include <QString>

// Turns CR LF into "&#xD;&#xA;" and a lone CR or LF into "&#xD;" or "&#xA;".
// The writers call it before counting a value's length; CodificaTestoXml keeps
// exactly these references.
QString RiferimentiACapo(const QString& testo);

// A well-formed character reference ("&#233;", "&#xE9;") that begins at
// position i: its length in the text (0 when none begins there, or when it
// names no character XML allows), the code point it names, and its text as
// it goes into a file ("&#X" written "&#x": the writers upper-case a value
// before escaping it, and the reference was the value's own).
struct RiferimentoXml {
    qsizetype lunghezza = 0;
    char32_t codice = 0;
    QString testo;
};
RiferimentoXml RiferimentoCarattere(const QString& testo, qsizetype i);

// The text with every character reference (RiferimentoCarattere) that names
// a code point above `oltre` put back as the character itself, so that a
// field that cannot hold the character treats the reference as it would
// treat the character typed.
QString RiferimentiOltre(const QString& testo, char32_t oltre);

// Escapes a value so that it can stand inside an XML element: "&", "<", ">",
// the double quote and the apostrophe become entities; a character reference
// already in the value (RiferimentoCarattere; the line breaks of
// RiferimentiACapo among them) passes unchanged, any other "&" is escaped,
// so "R&#D" never makes the file ill-formed;
// a character from code point 127 up becomes "&#<code point>;" (or "_" with
// altiComeTrattino); a control character below 32 becomes "_".
QString CodificaTestoXml(const QString& testo, bool altiComeTrattino = false);

// Fits a value to a width: "D" (any case) aligns right, anything else left;
// the first character of riempimento fills (a blank when it is empty); with
// taglia a longer value keeps its first (left) or last (right) characters.
QString AllineaCampo(const QString& valore, int larghezza, const QString& allineamento,
                     const QString& riempimento, bool taglia);

// The fill that brings the trimmed value up to the width; nothing when the
// value is already as long or longer.
QString Riempitivo(int larghezza, const Valore& valore, const QString& riempimento);
