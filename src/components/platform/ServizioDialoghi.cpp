/*
 * Finds the dialog service for the program and provides the defaults shared by every service.
 * Dialoghi() picks the context's installed service first, then a factory registered through
 * ImpostaDialoghiPredefiniti, and otherwise a static screenless service that prints each text to
 * stderr. FiltroDelFile and RifiutoScelta are plain helpers that file-dialog implementations can
 * build on.
 */
#include "components/platform/ServizioDialoghi.h"

#include <QDir>
#include <QFileInfo>

#include "components/core/ContestoComponenti.h"
#include "components/core/ErroreRun.h"

#include <cstdio>

namespace {

class DialoghiSenzaSchermo : public ServizioDialoghi {
public:
    int msgCom(const RichiestaMsgCom& r) override {
        scrivi(r.messaggio);
        return r.bottonePredefinito;
    }
    int msgBox(const QString& testo, int, const QString&) override {
        scrivi(testo);
        return RispostaMsg::Ok;
    }
    void msgMenu(const QString& testo) override { scrivi(testo); }
    std::optional<QString> inputBox(const QString& domanda, const QString&, const QString&) override {
        scrivi(domanda);
        return std::nullopt;
    }
    std::optional<QString> sceltaFile(const RichiestaFile&) override { return std::nullopt; }

private:
    static void scrivi(const QString& testo) { std::fprintf(stderr, "%s\n", qUtf8Printable(testo)); }
};

using Fabbrica = ServizioDialoghi& (*)();
Fabbrica& predefiniti() {
    // A function-local static, so the pointer exists before any registration runs; it stays null
    // until ImpostaDialoghiPredefiniti is called.
    static Fabbrica f = nullptr;
    return f;
}

}  // namespace

void ImpostaDialoghiPredefiniti(Fabbrica f) { predefiniti() = f; }

ServizioDialoghi& Dialoghi() {
    if (ctxComponenti().ggDialoghi) return *ctxComponenti().ggDialoghi;
    if (predefiniti()) return predefiniti()();
    static DialoghiSenzaSchermo quieto;
    return quieto;
}

std::optional<QString> ServizioDialoghi::sceltaFileFiltro(const RichiestaFile& r, int& filtro) {
    const auto scelto = sceltaFile(r);
    // The filter is matched only for a picked name; a cancelled dialog reports filter 1.
    filtro = scelto ? FiltroDelFile(r.filtri, *scelto) : 1;
    return scelto;
}

std::unique_ptr<FinestraAttesa> ServizioDialoghi::attesa(const RichiestaAttesa&) { return nullptr; }

int FiltroDelFile(const QStringList& filtri, const QString& file) {
    for (int i = 0; i < filtri.size(); ++i) {
        const QString& f = filtri[i];
        // For "Testo (*.txt *.log)", a=6 and b=18, so the patterns are "*.txt" and "*.log".
        // Filters without parentheses are skipped.
        const int a = f.indexOf(QLatin1Char('(')), b = f.lastIndexOf(QLatin1Char(')'));
        if (a < 0 || b < a) continue;
        for (const QString& schema : f.mid(a + 1, b - a - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (QDir::match(schema, QFileInfo(file).fileName())) return i + 1;
    }
    return 1;
}

std::optional<QString> RifiutoScelta(const RichiestaFile& r, const QString& nome) {
    if (!r.verifica) return std::nullopt;
    try {
        // Only ErroreRun becomes a refusal text; any other exception reaches the caller.
        r.verifica(nome);
    } catch (const ErroreRun& e) {
        return e.descrizione();
    }
    return std::nullopt;
}
