#pragma once
// A list screen closed by its "Chiudi" and opened again by its header's
// "Lista", as the user does; the caption it then shows, which the list's
// print and e-mail take as their title too.
#include "common/schermi/SchermoLista.h"
#include "support/Clic.h"

#include <gtest/gtest.h>

inline void RiapriLista(SchermoLista& lista, QToolBar* barraTestata, const QString& titolo) {
    CliccaComando(lista.tolComlin_, "Chiudi");
    ASSERT_FALSE(lista.Caricata());
    CliccaComando(barraTestata, "Lista");
    ASSERT_TRUE(lista.Caricata());
    EXPECT_EQ(lista.windowTitle(), titolo);
    EXPECT_EQ(lista.TitoloLista(), titolo);
}
