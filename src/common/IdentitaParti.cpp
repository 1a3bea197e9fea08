/*
 * Derives a party's identification fields from its record fields: the effective country (a blank
 * one means Italy), the VAT number joined with a tax-code continuation, whether that number counts
 * as a VAT number, which tax code to report, and how the name is laid out. DividiNominativo first
 * decides whether the party is a company or a person. A company keeps the joined name whole. A
 * person's name is either split by DividiCognomeNome, which tries its separators in a fixed order,
 * or taken straight from the two name fields.
 */
#include "common/IdentitaParti.h"

namespace {

bool vuoto(const QString& t) { return t.trimmed().isEmpty(); }

bool uguale(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

// Callers always pass the position of a separator, and that separator goes into neither part.
void dividiA(const QString& testo, qsizetype pos, QString& cognome, QString& nome) {
    cognome = testo.left(pos).trimmed();
    nome = testo.mid(pos + 1).trimmed();
}

}  // namespace

QString IsoPaese(const QString& codPaese) { return vuoto(codPaese) ? QStringLiteral("IT") : codPaese; }

bool CodFiscNumerico(const QString& codice) {
    return codice.startsWith(QLatin1Char('8')) || codice.startsWith(QLatin1Char('9'));
}

QString PartIvaCompleta(const QString& partIva, const QString& codFisc) {
    // For example, partIva "IT12345" with codFisc "-678" gives "IT12345678".
    return codFisc.startsWith(QLatin1Char('-')) ? partIva + codFisc.mid(1) : partIva;
}

bool HaPartIva(const QString& partIva, const QString& codFisc, const QString& codPaese) {
    const QString completa = PartIvaCompleta(partIva, codFisc);
    if (vuoto(completa)) return false;
    // For example, a joined value starting with "8" under a blank or "it" country is a numeric tax
    // code, so the result is false; the same value under country "FR" gives true.
    return !(CodFiscNumerico(completa) && uguale(IsoPaese(codPaese), "IT"));
}

QString CodFiscDaUsare(const QString& codFisc, const QString& partIva) {
    if (!vuoto(codFisc)) return codFisc;
    return CodFiscNumerico(partIva) ? partIva : QString();
}

void DividiNominativo(const QString& ragSoc, const QString& ragSoc2, const QString& descrizione,
                      const QString& statoGiurid, const QString& partIva, const QString& codFisc,
                      QString& ragSocFile, QString& cognome, QString& nome, bool giuridicaDaPartIva) {
    ragSocFile.clear();
    cognome.clear();
    nome.clear();
    // The description is used only when ragSoc is blank; a blank ragSoc2 adds just a trailing
    // blank, which the trim removes.
    const QString base = vuoto(ragSoc) ? descrizione : ragSoc;
    const QString completo = (base + QLatin1Char(' ') + ragSoc2).trimmed();

    bool societa;
    // With both codes not starting with 8 or 9, a blank partIva means a person, and a non-blank
    // one means a company unless the name holds "_". Any remaining combination involves a code
    // starting with 8 or 9 and means a company.
    if (giuridicaDaPartIva) {
        if (vuoto(partIva) && !CodFiscNumerico(codFisc))
            societa = false;
        else if (!CodFiscNumerico(partIva) && !CodFiscNumerico(codFisc))
            societa = !completo.contains(QLatin1Char('_'));
        else
            societa = true;
    } else {
        societa = uguale(statoGiurid, "G");
    }

    // A person's name is split from the joined text, at a blank too, when it holds a separator or
    // either name field is blank.
    if (societa) {
        ragSocFile = completo;
    } else if (completo.contains(QLatin1Char('-')) || completo.contains(QLatin1Char('_')) || vuoto(ragSoc) ||
               vuoto(ragSoc2)) {
        DividiCognomeNome(completo, cognome, nome, false, true);
    } else {
        cognome = ragSoc;
        nome = ragSoc2;
    }
}

void DividiCognomeNome(const QString& testo, QString& cognome, QString& nome, bool tuttoInCognome,
                       bool dividiAlBlank) {
    nome.clear();
    // The parts go into the files as they are: none keeps an outer blank.
    const QString pulito = testo.trimmed();
    if (tuttoInCognome) {
        cognome = pulito;
        return;
    }
    // For example, "X_Rossi_Mario" drops "X" and gives "Rossi" and "Mario", while "Rossi_Mario" is
    // split as it stands.
    const qsizetype primo = testo.indexOf(QLatin1Char('_'));
    if (primo >= 0) {
        const bool secondo = testo.indexOf(QLatin1Char('_'), primo + 1) >= 0;
        const QString usato = secondo ? testo.mid(primo + 1).trimmed() : testo;
        dividiA(usato, usato.indexOf(QLatin1Char('_')), cognome, nome);
        return;
    }
    // Working on the untrimmed text is harmless here because dividiA trims both parts.
    if (const qsizetype trattino = testo.indexOf(QLatin1Char('-')); trattino >= 0) {
        dividiA(testo, trattino, cognome, nome);
        return;
    }
    // A leading blank is not a separator: it would leave the surname empty.
    if (const qsizetype blank = pulito.indexOf(QLatin1Char(' ')); blank >= 0 && dividiAlBlank) {
        dividiA(pulito, blank, cognome, nome);
        return;
    }
    cognome = pulito;
}
