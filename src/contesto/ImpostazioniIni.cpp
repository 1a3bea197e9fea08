/*
 * Reads and writes settings in the two ini files named in the context, the program's and the
 * database's, and reads and writes named session values through the menu link. ScriviValIni picks
 * its target: the file given; otherwise the file that already holds the key; otherwise, when
 * creation is allowed, the file chosen by sceltaFile. Personal parameters are session values named
 * "Personal.<section>.§<key>". In them a marker text means "not set", which sends the read to a
 * fallback key and then to the default.
 */
#include "contesto/ImpostazioniIni.h"

#include "components/core/ErroreRun.h"
#include "components/ini/FileIni.h"
#include "components/menu/MenuClient.h"
#include "components/platform/ServizioDialoghi.h"
#include "contesto/Contesto.h"

// The number LeggiIni returns is handed back as decimal text; the value read goes into valore.
QString LeggiValIni(const QString& sezione, const QString& chiave, const QString& predefinito,
                    QString& valore) {
    const int n = LeggiIni(sezione, chiave, predefinito, valore, ctx().gsFileIni, ctx().gsFileIniDb);
    return QString::number(n);
}

namespace {

// True when LeggiIniFile, given an empty default, returns more than 0 for the key in that one
// file.
bool haValore(const QString& sezione, const QString& chiave, const QString& file) {
    QString v;
    return LeggiIniFile(sezione, chiave, QString(), v, file) > 0;
}

}  // namespace

bool ScriviValIni(const QString& sezione, const QString& chiave, const QString& valore,
                  bool messaggio, bool crea, int16_t sceltaFile, int16_t flagSezione,
                  int16_t flagChiave, const std::optional<QString>& file) {
    // "\n" is the line break the message box shows.
    const QString testo = QStringLiteral("Aggiornamento del valore : ") + valore +
                          QStringLiteral("\nnella sezione : ") + sezione +
                          QStringLiteral("\nparametro : ") + chiave +
                          QStringLiteral("\nNON RIUSCITO.\n");
    auto avvisa = [&](const QString& quando) {
        if (messaggio) ctx().ggDialoghi->msgBox(testo + quando, StileMsg::SoloOk, ctx().gsTitoloApp);
    };

    const QString& fileIni = ctx().gsFileIni;
    const QString& fileIniDb = ctx().gsFileIniDb;
    QString scelto;
    if (file) {
        scelto = *file;
    } else if (haValore(sezione, chiave, fileIni)) {
        scelto = fileIni;
    } else if (!fileIniDb.isEmpty() && fileIniDb.compare(fileIni, Qt::CaseInsensitive) != 0 &&
               haValore(sezione, chiave, fileIniDb)) {
        scelto = fileIniDb;
    } else if (!crea) {
        avvisa(QStringLiteral("durante la ricerca"));
        return false;
    } else {
        // sceltaFile 2 or more picks the database's file when there is one. A lower value, or no
        // database file, picks the program's file.
        scelto = (!fileIniDb.isEmpty() && sceltaFile >= 2) ? fileIniDb : fileIni;
    }

    try {
        bool fatto;
        // A non-zero flagSezione writes the value with no key. Otherwise a non-zero flagChiave
        // writes the key with no value; what those two writes do is up to ScriviIniProfilo.
        if (flagSezione != 0)
            fatto = ScriviIniProfilo(sezione, std::nullopt, valore, scelto);
        else if (flagChiave != 0)
            fatto = ScriviIniProfilo(sezione, chiave, std::nullopt, scelto);
        else
            fatto = ScriviIniProfilo(sezione, chiave, valore, scelto);
        if (fatto) return true;
        // The file's own reason on a line of its own: the name, and what stands in the way.
        avvisa(QStringLiteral("durante l' aggiornamento(1)\n") + MotivoUltimaScritturaIni());
    } catch (...) {
        avvisa(QStringLiteral("durante l' aggiornamento(2)"));
    }
    return false;
}

namespace {

bool eMarcatore(const Valore& v) {
    return v.eTesto() && v.testo().compare(MarcatoreParPers, Qt::CaseInsensitive) == 0;
}

Valore parPers(const QString& sezione, const QString& chiave) {
    return LeggiValMenu(QStringLiteral("Personal.") + sezione + QStringLiteral(".§") + chiave);
}

}  // namespace

Valore LeggiParPers(const QString& sezione, const QString& chiave, const Valore& predefinito,
                    Valore* rispostaGrezza, const std::optional<QString>& sezioneRiserva,
                    const std::optional<QString>& chiaveRiserva) {
    Valore v = parPers(sezione, chiave);
    // The fallback is read only when both its section and its key are given. If it answers the
    // marker too, the default is returned.
    if (eMarcatore(v) && sezioneRiserva && chiaveRiserva) v = parPers(*sezioneRiserva, *chiaveRiserva);
    // Receives the value as read, marker included, so a caller can tell an unset parameter from
    // one that holds the default's text.
    if (rispostaGrezza) *rispostaGrezza = v;
    if (eMarcatore(v)) return predefinito;
    return v;
}

// Without the menu link the named values cannot be reached: an error the
// callers already handle, not a crash.
static MenuClient& collegamentoMenu() {
    // Every session read and write passes through here, so a missing link turns into ErroreRun
    // rather than a null dereference.
    if (!ctx().ggMenuClient)
        throw ErroreRun(NumErrore::OggettoNonImpostato, QStringLiteral("Collegamento col menù assente"));
    return *ctx().ggMenuClient;
}

Valore LeggiValMenu(const QString& nome) { return collegamentoMenu().LeggiValoreSess(nome); }

void ScriviValMenu(const QString& nome, const Valore& valore) { collegamentoMenu().ScriviValoreSess(nome, valore); }
