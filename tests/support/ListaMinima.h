/*
 * Every hook answers empty, true, zero or does nothing, except the title and the status. The
 * status reads and writes the context's giStaAtt, so a list print sees a fixed title and may
 * change that shared status.
 */
#pragma once
// A list screen reduced to what the list print asks of it.
#include "components/pages/Comlin.h"
#include "contesto/Contesto.h"

class ListaMinima : public OspiteLista {
public:
    QString PrepSql(const QString&) override { return {}; }
    bool VerSelez() override { return true; }
    QString PersListaVarie(int, LisCampo&, QList<Valore>&) override { return {}; }
    void SettaRecordset(const QString&) override {}
    void PersColonne() override {}
    void ovfrmBookmark(const QString&) override {}
    void ChiudiFrm() override {}
    void MenuFrm() override {}
    void TornaTestata() override {}
    int Domanda(const RichiestaMsgCom&) override { return 0; }
    QString TitoloLista() const override { return QStringLiteral("Lista Testate"); }
    void oiStaAtt(int v) override { ctx().giStaAtt = v; }
    int oiStaAtt() const override { return ctx().giStaAtt; }
};
