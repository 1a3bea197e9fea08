/*
 * Keeps a report's print choices: destination descriptions, excluded routes, and named options in
 * a map keyed by the lower-cased name. RiservaNomePdf adds each name it settles on to pdfSerie_,
 * which NuovaSeriePdf empties. Later calls in the same series skip those names without touching
 * the disk.
 */
#include "components/stampa/OpzSta.h"

#include "components/db/AccessoFile.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <utility>
#include <cerrno>

QString OpzSta::DescrStampante(const QString& stampanteCorrente) const {
    switch (oiStaVid) {
    case Video:
        return QStringLiteral("Video");
    case File:
        return QStringLiteral("File: ") + NomeFilePerFormato(FileName, FileForm) + QStringLiteral(" (") + DescrFormatoFile(FileForm) +
               QStringLiteral(")");
    case LarghezzaFissa:
        return QStringLiteral("Larghezza fissa: ") + FisFileName;
    // Any route other than Video, File or LarghezzaFissa, including unknown values, is described
    // as a printer; the option's printer name wins over the program's current one.
    default: {
        const QString nome = osNomeStampante.isEmpty() ? stampanteCorrente : osNomeStampante;
        if (nome.isEmpty()) return QStringLiteral("Stampante: predefinita");
        return QStringLiteral("Stampante: ") + nome + (NomePorta.isEmpty() ? QString() : QStringLiteral(" su ") + NomePorta);
    }
    }
}

void OpzSta::ModoEscluso(int percorso, bool escluso) {
    if (escluso)
        esclusi_.insert(percorso);
    else
        esclusi_.remove(percorso);
}

QString OpzSta::DescrFormatoFile(int formato) {
    switch (formato) {
    case CompatibileExcel: return QStringLiteral("Compatibile Excel");
    case Testo: return QStringLiteral("Testo");
    case FormatoExcel: return QStringLiteral("Formato Excel");
    default: return QString();
    }
}

QString OpzSta::NomeFilePerFormato(const QString& nome, int formato) {
    static const QStringList altriTipi = {QStringLiteral("xlsx"), QStringLiteral("xlsm"), QStringLiteral("xls"),
                                          QStringLiteral("ods"),  QStringLiteral("csv"),  QStringLiteral("txt"),
                                          QStringLiteral("tsv"),  QStringLiteral("prn"),  QStringLiteral("pdf")};
    const QStringList proprie = formato == FormatoExcel ? QStringList{QStringLiteral("xlsx")}
                                : formato == Testo      ? QStringList{QStringLiteral("txt")}
                                                        : QStringList{QStringLiteral("csv"), QStringLiteral("txt")};
    // Names may still be written the Windows way ("C:\\out\\liq.xls").
    const qsizetype barra = std::max(nome.lastIndexOf(QLatin1Char('/')), nome.lastIndexOf(QLatin1Char('\\')));
    const QString file = nome.mid(barra + 1);
    // A name that is empty or ends in a folder separator or blanks comes back unchanged.
    if (file.trimmed().isEmpty()) return nome;
    const qsizetype punto = file.lastIndexOf(QLatin1Char('.'));
    const QString estensione = punto > 0 ? file.mid(punto + 1).trimmed() : QString();
    if (proprie.contains(estensione, Qt::CaseInsensitive)) return nome;
    // punto > 0 treats a leading dot as part of the name, so ".liq" gets ".csv" appended; "liq."
    // has an empty extension and becomes "liq.csv".
    if (punto > 0 && (estensione.isEmpty() || altriTipi.contains(estensione, Qt::CaseInsensitive)))
        return nome.left(barra + 1 + punto + 1) + proprie.first();
    return nome + QLatin1Char('.') + proprie.first();
}

// The type code is ignored; lower-casing makes "Copie" and "COPIE" the same option.
void OpzSta::ImpOpzione(const QString& nome, int, const Valore& valore) {
    opzioni_.insert(nome.toLower(), valore);
}

void OpzSta::LeggiOpzione(const QString& nome, int, Valore& valore) const {
    valore = LeggiOpzione(nome);
}

Valore OpzSta::LeggiOpzione(const QString& nome) const {
    return opzioni_.value(nome.toLower());
}

QString OpzSta::RiservaNomePdf(CartellaTenuta& posto, int& fd, int& errore, mode_t permessi) {
    fd = -1;
    errore = 0;
    if (!posto.Raggiunta()) {
        // The place was never reached: fd stays -1 and errore is the place's own error, or EBADF
        // when it has none.
        errore = posto.Errore() ? posto.Errore() : EBADF;
        return posto.Mostrato();
    }
    const QByteArray ultimo = posto.Ultimo();
    const bool pdf = ultimo.toLower().endsWith(".pdf");
    // "liq.PDF" gives radice "liq" and estensione ".PDF", so the second try is "liq_2.PDF"; a name
    // without ".pdf" is numbered at its end.
    const QByteArray radice = pdf ? ultimo.left(ultimo.size() - 4) : ultimo;
    const QByteArray estensione = pdf ? ultimo.right(4) : QByteArray();
    // Made, not looked for: between a look and a later making another process
    // may take the same name. Every name tried is in the folder held.
    CartellaTenuta qui = posto.Accanto(ultimo);
    for (int n = 2;; ++n) {
        if (!pdfSerie_.contains(qui.Mostrato())) {
            AccessoFile f = AccessoFile::Scrittura(qui, ModoScrittura::Nuovo, QStringLiteral("Stampa"), permessi);
            if (f.Aperto()) {
                fd = f.Cedi();
                break;
            }
            // Only EEXIST moves on to the next number, and only up to about 100000 tries.
            if (f.Errore() != EEXIST || n > 100000) {
                errore = f.Errore();
                break;
            }
        }
        qui = posto.Accanto(radice + '_' + QByteArray::number(n) + estensione);
    }
    // The last name tried is recorded and taken by posto even when the loop ended on a refusal.
    pdfSerie_.insert(qui.Mostrato());
    posto = std::move(qui);
    return posto.Mostrato();
}
