#pragma once
// The company a run is printing, when it is not the menu's own. The menu's
// named values "idazienda", "codiceazie" and "descazie" name the menu's
// company; a run over a range (or over another company) prints others, and
// the automatic PDF's name and the e-mail's subject and body must name the
// company printed. A run form sets it around each company it prints.
#include <QString>
#include <optional>

struct AziendaStampata {
    QString id;           // IdAzienda of the company list
    QString codice;       // Azienda
    QString descrizione;  // Descrizione
};

// Sets the company printed for its lifetime, and puts back what stood before.
class GuardiaAziendaInStampa {
public:
    explicit GuardiaAziendaInStampa(std::optional<AziendaStampata> azienda);
    ~GuardiaAziendaInStampa();
    GuardiaAziendaInStampa(const GuardiaAziendaInStampa&) = delete;
    GuardiaAziendaInStampa& operator=(const GuardiaAziendaInStampa&) = delete;

private:
    std::optional<AziendaStampata> prima_;
};

// The value of the menu's company placeholder `nome` ("idazienda",
// "codiceazie" or "descazie", any case) for the company printed; nullopt
// when the menu's own value stands.
std::optional<QString> valoreAziendaInStampa(const QString& nome);
