/*
 * Checks how an error becomes the standard text and how the message helpers show it. TestoErrore
 * is a pure function, tested without any context. The fixture tests install a Contesto whose
 * dialog service is a DialoghiScriptati, which records each dialog in mostrati and answers from
 * risposte, so the asserts read exactly what would have been shown. TearDown clears both the
 * context and the splash-unload hook, so no test sees another's.
 */
#include "common/FrmMsgCom.h"
#include "common/MsgErrori.h"
#include "components/core/ErroreRun.h"
#include "components/core/ErroreSpiegato.h"
#include "components/platform/DialoghiScriptati.h"
#include "contesto/Contesto.h"

#include <gtest/gtest.h>

namespace {
class ErroriTest : public ::testing::Test {
protected:
    // The title set here is what the dialogs show when the caller gives none.
    void SetUp() override {
        auto c = std::make_shared<Contesto>();
        c->ggDialoghi = dialoghi;
        c->gsTitoloApp = QStringLiteral("Titolo App");
        ImpostaContesto(c);
    }
    void TearDown() override {
        ImpostaContesto(nullptr);
        ImpostaScaricaFrmConn(nullptr);
    }
    // Shared with the context, so every dialog the helpers open lands in its mostrati; each test
    // gets a fresh instance.
    std::shared_ptr<DialoghiScriptati> dialoghi = std::make_shared<DialoghiScriptati>();
};

// The error number shows as 91 in every text, and "modStampa" is the source, placed according to
// OrigineErrore.
const ErroreRun conOrigine(NumErrore::OggettoNonImpostato, QStringLiteral("Variabile oggetto non impostata"),
                           QStringLiteral("modStampa"));
const ErroreRun senzaOrigine(NumErrore::OggettoNonImpostato, QStringLiteral("Variabile oggetto non impostata"));
// Already in the user's words.
const ErroreSpiegato spiegato(482, QStringLiteral("Non è installata nessuna stampante."), QStringLiteral("Stampa"));
}  // namespace

TEST(TestoErrore, BuildsTheStandardText) {
    struct Caso {
        const ErroreRun* errore;
        std::optional<Valore> descrizione, numero;
        QString prima, dopo;
        OrigineErrore origine;
        QString atteso;
    };
    // The rows give "Errore(N): D", with " - source" added only when the description is the
    // error's own and the mode is DopoDescrizione. InveceDescrizione shows the source in the
    // description's place, or the description when there is no source. A description from the
    // caller drops the source, and a null error gives number 0 with an empty description. prima
    // and dopo are joined as they stand.
    const Caso casi[] = {
        {&conOrigine, {}, {}, {}, {}, OrigineErrore::DopoDescrizione,
         "Errore(91): Variabile oggetto non impostata - modStampa"},
        {&senzaOrigine, {}, {}, {}, {}, OrigineErrore::DopoDescrizione, "Errore(91): Variabile oggetto non impostata"},
        {&conOrigine, {}, {}, {}, {}, OrigineErrore::InveceDescrizione, "Errore(91): modStampa"},
        {&senzaOrigine, {}, {}, {}, {}, OrigineErrore::InveceDescrizione,
         "Errore(91): Variabile oggetto non impostata"},
        // No blank is added between the parts.
        {&conOrigine, Valore("Disco pieno"), Valore(61), "Prima ", ".Dopo", OrigineErrore::DopoDescrizione,
         "Prima Errore(61): Disco pieno.Dopo"},
        // Description given, number from the error.
        {&conOrigine, Valore("Altro"), {}, {}, {}, OrigineErrore::DopoDescrizione, "Errore(91): Altro"},
        // The menu's failure report swaps the two places on purpose.
        {nullptr, Valore(-5), Valore("Impossibile aprire il programma richiesto"), {}, {},
         OrigineErrore::InveceDescrizione, "Errore(Impossibile aprire il programma richiesto): -5"},
        {nullptr, {}, {}, {}, {}, OrigineErrore::DopoDescrizione, "Errore(0): "},
        // An error told in the user's words: neither number nor source.
        {&spiegato, {}, {}, "Prima ", " Dopo", OrigineErrore::DopoDescrizione,
         "Prima Non è installata nessuna stampante. Dopo"},
        {&spiegato, {}, {}, {}, {}, OrigineErrore::InveceDescrizione, "Non è installata nessuna stampante."},
        // A description or number given by the caller is the standard text still.
        {&spiegato, {}, Valore(7), {}, {}, OrigineErrore::DopoDescrizione,
         "Errore(7): Non è installata nessuna stampante. - Stampa"},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(TestoErrore(c.errore, c.descrizione, c.numero, c.prima, c.dopo, c.origine), c.atteso);
}

TEST_F(ErroriTest, MsgErrfrmShowsOneOkButtonInTheMessageForm) {
    // One scripted answer for each of the two calls, taken in order.
    dialoghi->risposte = {1, 1};
    EXPECT_EQ(frmMsgCom::MsgErrfrm(conOrigine, QStringLiteral("Stampa: ")), 1);
    EXPECT_EQ(frmMsgCom::MsgErrfrm(Valore("Manca il file"), Valore(53), {}, {}, QStringLiteral("Archivio")), 1);
    ASSERT_EQ(dialoghi->mostrati.size(), 2);
    const DialogoMostrato& a = dialoghi->mostrati[0];
    EXPECT_EQ(a.tipo, "msgCom");
    EXPECT_EQ(a.testo, "Stampa: Errore(91): Variabile oggetto non impostata - modStampa");
    EXPECT_EQ(a.titolo, "Titolo App");
    EXPECT_EQ(a.bottoni, QStringList{"&Ok"});
    EXPECT_EQ(dialoghi->mostrati[1].testo, "Errore(53): Manca il file");
    EXPECT_EQ(dialoghi->mostrati[1].titolo, "Archivio");
}

TEST_F(ErroriTest, MsgComTakesTheThirdButtonOnlyWithTheSecond) {
    dialoghi->risposte = {2, 1};
    EXPECT_EQ(frmMsgCom::msgCom("Domanda", "&Sì", QStringLiteral("&No"), QStringLiteral("&Annulla")), 2);
    // With no second button the third is dropped too, so only "&Ok" shows.
    EXPECT_EQ(frmMsgCom::msgCom("Avviso", "&Ok", std::nullopt, QStringLiteral("&Annulla")), 1);
    EXPECT_EQ(dialoghi->mostrati[0].bottoni, (QStringList{"&Sì", "&No", "&Annulla"}));
    EXPECT_EQ(dialoghi->mostrati[1].bottoni, QStringList{"&Ok"});
    EXPECT_EQ(dialoghi->mostrati[1].titolo, "Titolo App");
}

TEST_F(ErroriTest, MsgErroreUsesTheStandardBoxWithExclamation) {
    // The third argument follows the text with no separator, and no source shows since
    // senzaOrigine has none.
    EXPECT_EQ(MsgErrore(senzaOrigine, {}, QStringLiteral(" in chiusura")), RispostaMsg::Ok);
    ASSERT_EQ(dialoghi->mostrati.size(), 1);
    EXPECT_EQ(dialoghi->mostrati[0].tipo, "msgBox");
    EXPECT_EQ(dialoghi->mostrati[0].testo, "Errore(91): Variabile oggetto non impostata in chiusura");
    EXPECT_EQ(dialoghi->mostrati[0].stile, StileMsg::SoloOk | StileMsg::Esclamativo);
    EXPECT_EQ(dialoghi->mostrati[0].titolo, "Titolo App");
}

TEST_F(ErroriTest, MsgErroreMenuSendsTheSourceAndUnloadsTheSplashEvenIfThatFails) {
    int scaricamenti = 0;
    // The unload hook counts its calls and throws. The asserts then show it ran once, its failure
    // did not escape, and the box was still shown.
    ImpostaScaricaFrmConn([&] {
        ++scaricamenti;
        throw ErroreRun(NumErrore::OggettoNonImpostato, "già scaricata");
    });
    EXPECT_NO_THROW(MsgErroreMenu(conOrigine));
    EXPECT_EQ(scaricamenti, 1);
    ASSERT_EQ(dialoghi->mostrati.size(), 1);
    EXPECT_EQ(dialoghi->mostrati[0].tipo, "msgMenu");
    // The source replaces the description here, as OrigineErrore::InveceDescrizione does in
    // TestoErrore.
    EXPECT_EQ(dialoghi->mostrati[0].testo, "Errore(91): modStampa");
}
