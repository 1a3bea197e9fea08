/*
 * Keeps the company being printed in one process-wide optional, shared by the guard and the
 * lookup. Guards may nest: each saves the value it replaces and puts it back when destroyed.
 */
#include "print/lavoro/AziendaInStampa.h"

namespace {
std::optional<AziendaStampata>& corrente() {
    static std::optional<AziendaStampata> a;
    return a;
}
}  // namespace

// The previous value is saved before the new one is stored, so an inner guard's destructor
// restores the outer company.
GuardiaAziendaInStampa::GuardiaAziendaInStampa(std::optional<AziendaStampata> azienda) : prima_(corrente()) {
    corrente() = std::move(azienda);
}

GuardiaAziendaInStampa::~GuardiaAziendaInStampa() { corrente() = std::move(prima_); }

std::optional<QString> valoreAziendaInStampa(const QString& nome) {
    const auto& a = corrente();
    if (!a) return std::nullopt;
    if (nome.compare(QLatin1String("idazienda"), Qt::CaseInsensitive) == 0) return a->id;
    if (nome.compare(QLatin1String("codiceazie"), Qt::CaseInsensitive) == 0) return a->codice;
    if (nome.compare(QLatin1String("descazie"), Qt::CaseInsensitive) == 0) return a->descrizione;
    return std::nullopt;
}
