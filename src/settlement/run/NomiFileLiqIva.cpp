/*
 * Builds the names a settlement run uses. The output folder comes from the ini settings, and the
 * proposed file name is made from it with the tax-code placeholder. A bare or relative name is
 * placed into that folder, and a path is split or extended at its last separator. InizioNomeFile
 * serves both the folder split and the id insertion, so both treat "\" and "/" alike and skip dots
 * in folder names.
 */
#include "settlement/run/NomiFileLiqIva.h"

#include "components/util/Percorsi.h"
#include "contesto/ImpostazioniIni.h"

#include <QDir>
#include <QFileInfo>

namespace {

// An empty default is passed, so a key that is not read gives "".
QString ValIni(const QString& sezione, const QString& chiave) {
    QString v;
    LeggiValIni(sezione, chiave, QString(), v);
    return v;
}

bool Separatore(QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char('/'); }

// Position just after the last separator: where the file name begins.
int InizioNomeFile(const QString& percorso) {
    for (int i = percorso.size() - 1; i >= 0; --i)
        if (Separatore(percorso[i])) return i + 1;
    // No separator at all: the whole string is the file name, so CartellaDelPercorso gives "".
    return 0;
}

}  // namespace

QString CartellaUscitaLiqIva() {
    const QString dirCaDi = ValIni(QStringLiteral("Base"), QStringLiteral("DirCaDi"));
    // Only the blankness test trims; the value itself is returned as read.
    if (!dirCaDi.trimmed().isEmpty()) return dirCaDi;
    const QString cartella = ValIni(QStringLiteral("Base"), QStringLiteral("DriveDB")) +
                             ValIni(QStringLiteral("Base"), QStringLiteral("DirDB"));
    if (!cartella.trimmed().isEmpty()) return cartella;
    return QDir::homePath();
}

QString NomeFileProposto(const QString& cartella, const QString& anno, const QString& numero, bool formatoTxt) {
    QString sep;
    // A separator is added only when the folder does not end in one; "/" is used only for a folder
    // that has "/" and no "\", so "/out" gives "/out/IT§CodFisc§_LI_...".
    if (cartella.isEmpty() || !Separatore(cartella.back()))
        sep = cartella.contains(QLatin1Char('/')) && !cartella.contains(QLatin1Char('\\')) ? QStringLiteral("/")
                                                                                          : QStringLiteral("\\");
    return cartella + sep + QStringLiteral("IT") + kSegnapostoCodFisc + QStringLiteral("_LI_") + anno.trimmed() +
           numero.trimmed() + (formatoTxt ? QStringLiteral(".txt") : QStringLiteral(".xml"));
}

QString NomeNellaCartellaUscita(const QString& nome, const QString& cartella) {
    const QString t = nome.trimmed();
    // A name that is already a full path comes back trimmed but otherwise unchanged.
    if (t.isEmpty() || !QFileInfo(PercorsoUscita(t)).isRelative()) return t;
    const QString base = PercorsoLocale(cartella.trimmed().isEmpty() ? CartellaUscitaLiqIva() : cartella.trimmed());
    if (base.isEmpty() || QFileInfo(base).isRelative()) return {};
    // Backslashes become "/" so that QDir joins "sub\a.xml" as a subfolder path.
    return QDir(base).filePath(QString(t).replace(QLatin1Char('\\'), QLatin1Char('/')));
}

QString CartellaDelPercorso(const QString& percorso) { return percorso.left(InizioNomeFile(percorso)); }

QString InserisciIdNelNome(const QString& nome, const QString& id) {
    const int inizio = InizioNomeFile(nome);
    const int punto = nome.lastIndexOf(QLatin1Char('.'));
    // With id "_7": in "C:\a.b\file" the dot at 3 lies before the name start 7, so the result is
    // "C:\a.b\file_7"; "x.xml" gives "x_7.xml".
    if (punto < inizio) return nome + id;
    return nome.left(punto) + id + nome.mid(punto);
}

