/*
 * Builds the standard error text, either from a runtime error or from an explicit description and
 * number, and shows it in one of two places. One is the platform message box under the application
 * title, which returns the box's answer. The other is the menu program's box, after which a
 * registered callback unloads the connection splash. That callback lives in a function-local
 * static, so it stays empty until ImpostaScaricaFrmConn sets it and then lasts until it is
 * replaced.
 */
#include "common/MsgErrori.h"

#include "components/core/ErroreRun.h"
#include "components/core/ErroreSpiegato.h"
#include "components/platform/ServizioDialoghi.h"
#include "contesto/Contesto.h"

// The explained-error shortcut applies only when the caller supplies neither a description nor a
// number.
QString TestoErrore(const ErroreRun* errore, const std::optional<Valore>& pvError,
                    const std::optional<Valore>& pverr, const QString& psMsgAggPri,
                    const QString& psMsgAggDop, OrigineErrore origine) {
    // Already the user's words: a number would only hide them.
    if (!pvError && !pverr && dynamic_cast<const ErroreSpiegato*>(errore))
        return psMsgAggPri + errore->descrizione() + psMsgAggDop;
    QString descrizione;
    if (pvError) {
        descrizione = pvError->testo();
    } else if (errore) {
        const QString& d = errore->descrizione();
        const QString& o = errore->origine();
        // For example, with description "Timeout" and source "Conn", DopoDescrizione gives
        // "Timeout - Conn" and InveceDescrizione gives "Conn"; an empty source leaves "Timeout" in
        // both cases.
        if (o.isEmpty())
            descrizione = d;
        else
            descrizione = origine == OrigineErrore::DopoDescrizione ? d + QStringLiteral(" - ") + o : o;
    }
    // An explicit number wins over the error's own number; with neither a number nor an error the
    // text shows 0.
    const QString numero = pverr ? pverr->testo() : QString::number(errore ? errore->numero() : 0);
    return psMsgAggPri + QStringLiteral("Errore(") + numero + QStringLiteral("): ") + descrizione + psMsgAggDop;
}

static int mostraNelBox(const QString& testo) {
    return Dialoghi().msgBox(testo, StileMsg::SoloOk | StileMsg::Esclamativo, ctx().gsTitoloApp);
}

int MsgErrore(const ErroreRun& errore, const QString& prima, const QString& dopo) {
    return mostraNelBox(TestoErrore(&errore, std::nullopt, std::nullopt, prima, dopo));
}

int MsgErrore(const Valore& descrizione, const Valore& numero, const QString& prima, const QString& dopo) {
    return mostraNelBox(TestoErrore(nullptr, descrizione, numero, prima, dopo));
}

static std::function<void()>& scaricaFrmConn() {
    static std::function<void()> f;
    return f;
}

void ImpostaScaricaFrmConn(std::function<void()> scarica) { scaricaFrmConn() = std::move(scarica); }

static void mostraNelMenu(const QString& testo) {
    Dialoghi().msgMenu(testo);
    try {
        // An unset callback is skipped. Anything the callback throws is swallowed, so the message
        // already shown stands.
        if (scaricaFrmConn()) scaricaFrmConn()();
    } catch (...) {
        // The splash may be gone already.
    }
}

void MsgErroreMenu(const ErroreRun& errore, const QString& prima, const QString& dopo) {
    mostraNelMenu(TestoErrore(&errore, std::nullopt, std::nullopt, prima, dopo, OrigineErrore::InveceDescrizione));
}

void MsgErroreMenu(const Valore& descrizione, const Valore& numero, const QString& prima, const QString& dopo) {
    mostraNelMenu(TestoErrore(nullptr, descrizione, numero, prima, dopo, OrigineErrore::InveceDescrizione));
}
