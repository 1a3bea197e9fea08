#pragma once
// A host that only records the requests to close the program when no form
// is left (ChiudiRichiesto), for the forms that must ask for it as they close.
#include "contesto/ServizioOspite.h"

#include <QList>

class OspiteChiusure : public ServizioOspite {
public:
    QList<int> chiusure;
    QList<QWidget*> FormsCaricate() const override { return {}; }
    void RegistraCaricata(FormBase*) override {}
    void RimuoviCaricata(FormBase*) override {}
    void FormScaricata(FormBase*, bool) override {}
    void RitornaMenu() override {}
    void ChiudiRichiesto(int flag) override { chiusure << flag; }
};
