/*
 * Drives the message form frmMsgCom on real Qt widgets under AppTest, with a fake screen of 1280 x
 * 1024 pixels. Prepara lays the form out from a RichiestaMsgCom, and Layout exposes the computed
 * layout in twips. Esegui then shows the form modally and returns the chosen button number, or 0.
 * quandoAperta queues a callback that runs inside that modal loop; it finds the box as the active
 * modal widget, acts on it, and ends the loop by a click or a close. DialoghiQt reaches the same
 * form through msgCom.
 */
#include "common/FrmMsgCom.h"
#include "common/form/Aiuto.h"
#include "common/DialoghiQt.h"
#include "components/platform/Schermo.h"
#include "contesto/Contesto.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include "support/AppTest.h"

#include <cmath>

namespace {

// Converts a layout rectangle from twips to pixels at 15 twips a pixel, rounding each value: a
// button 1515 twips wide becomes 101 pixels.
QRect inPixel(const QRect& r) {
    const auto p = [](int t) { return static_cast<int>(std::lround(t / 15.0)); };
    return {p(r.x()), p(r.y()), p(r.width()), p(r.height())};
}

// Acts on the box on top once the event loop shows it.
void quandoAperta(std::function<void(frmMsgCom*)> azione) {
    // A zero delay runs the callback once control reaches an event loop, which is the modal loop
    // of the box opened just after this call. The ASSERT only ends the callback, so the box is
    // left open if no frmMsgCom is modal.
    QTimer::singleShot(0, [azione] {
        auto* f = qobject_cast<frmMsgCom*>(QApplication::activeModalWidget());
        ASSERT_NE(f, nullptr);
        azione(f);
    });
}

class FormMsgComTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppTest();
        auto c = std::make_shared<Contesto>();
        c->gsTitoloApp = QStringLiteral("Titolo App");
        ImpostaContesto(c);
        // 1280 pixels are 19200 twips, the width bound checked on every layout below.
        schermo->dimensioni = {1280, 1024};
        schermo->cima = 984;
    }
    void TearDown() override { ImpostaContesto(nullptr); }

    // predefinito is the 1-based number of the button that gets focus.
    RichiestaMsgCom richiesta(const QString& testo, const QStringList& bottoni, int predefinito = 1) {
        RichiestaMsgCom r;
        r.messaggio = testo;
        r.bottoni = bottoni;
        r.bottonePredefinito = predefinito;
        return r;
    }

    std::shared_ptr<SchermoFinto> schermo = std::make_shared<SchermoFinto>();
};
}  // namespace

TEST_F(FormMsgComTest, PlacesItsControlsWhereTheLayoutSays) {
    const QString lungo = QStringList(200, QStringLiteral("riga di testo")).join(QLatin1Char('\n'));
    struct Caso { QString testo; bool sempre; bool modoTesto; };
    // The cases are a short text, one unbroken word too wide for one line (wrapped in the label),
    // 200 lines (too tall, so a text box), and a short text forced into the text box by
    // sempreTesto.
    const Caso casi[] = {{"Operazione completata", false, false},
                         {QString(400, QLatin1Char('m')), false, false},
                         {lungo, false, true},
                         {"Breve", true, true}};
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.testo.left(30).toStdString());
        frmMsgCom f(*schermo);
        RichiestaMsgCom r = richiesta(c.testo, {"&Sì", "&No"});
        r.sempreTesto = c.sempre;
        f.Prepara(r);
        const LayoutMsgCom& l = f.Layout();
        EXPECT_EQ(l.modoTesto, c.modoTesto);
        // Right after Prepara, the form's pixel size is the layout's client size in twips divided
        // by 15 and rounded.
        EXPECT_EQ(f.size(), QSize(std::lround(l.larghezzaClient / 15.0), std::lround(l.altezzaClient / 15.0)));
        EXPECT_LE(l.larghezza, 1280 * 15);
        EXPECT_LE(l.altezza, schermo->AreaUtileSchermo());
        if (c.modoTesto) {
            EXPECT_TRUE(f.LabMessaggio()->isHidden());
            EXPECT_FALSE(f.TxtMessaggio()->isHidden());
            EXPECT_EQ(f.TxtMessaggio()->toPlainText(), c.testo);
            EXPECT_EQ(f.TxtMessaggio()->geometry(), inPixel(l.messaggio));
        } else {
            EXPECT_TRUE(f.TxtMessaggio()->isHidden());
            EXPECT_EQ(f.LabMessaggio()->text(), c.testo);
            EXPECT_EQ(f.LabMessaggio()->geometry(), inPixel(l.messaggio));
            // The label has room for its whole text.
            QLabel* lab = f.LabMessaggio();
            // A wrapped label must be as tall as heightForWidth at its width, and an unwrapped one
            // as tall as its size hint.
            EXPECT_GE(lab->height(), lab->wordWrap() ? lab->heightForWidth(lab->width()) : lab->sizeHint().height());
            EXPECT_EQ(lab->wordWrap(), l.aCapo);
        }
        ASSERT_EQ(f.ComEsegui().size(), 2);
        for (int i = 0; i < 2; ++i) EXPECT_EQ(f.ComEsegui()[i]->geometry(), inPixel(l.bottoni[i]));
        EXPECT_EQ(f.ComEsegui()[0]->text(), "&Sì");
    }
}

TEST_F(FormMsgComTest, KeysAndCloseGiveTheButtonNumberOrZero) {
    struct Caso { QStringList bottoni; int predefinito; int tasto; int atteso; };
    const Caso casi[] = {
        {{"&Ok"}, 1, Qt::Key_Return, 1},
        {{"&Ok"}, 1, Qt::Key_Escape, 0},              // no cancel button: Esc does nothing
        {{"&Ok", "&Annulla"}, 1, Qt::Key_Return, 1},
        {{"&Ok", "&Annulla"}, 1, Qt::Key_Escape, 2},  // button 2 is the cancel button
        {{"&Ok", "&Annulla"}, 2, Qt::Key_Return, 2},  // the focused button takes Enter
        {{"&Sì", "&No", "&Annulla"}, 3, Qt::Key_Escape, 0},
        {{"&Sì", "&No", "&Annulla"}, 3, Qt::Key_Return, 3},
        {{"&Sì", "&No", "&Annulla"}, 9, Qt::Key_Return, 1},  // out of range: ignored
        {{"&Ok", "&Annulla"}, 1, Qt::Key_unknown, 0},  // closed from the frame
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.bottoni.join(",").toStdString() + " key " + std::to_string(c.tasto));
        frmMsgCom f(*schermo);
        f.Prepara(richiesta("Proseguire?", c.bottoni, c.predefinito));
        bool apertaDopoIlTasto = false;
        quandoAperta([&](frmMsgCom* a) {
            // The default button has focus when its number is within the count, else the first
            // does: 9 of 3 focuses button 1.
            const int conFuoco = c.predefinito <= c.bottoni.size() ? c.predefinito - 1 : 0;
            EXPECT_EQ(a->focusWidget(), a->ComEsegui()[conFuoco]);
            if (c.tasto == Qt::Key_unknown) {
                a->close();
                return;
            }
            QTest::keyClick(a->focusWidget() ? a->focusWidget() : a, static_cast<Qt::Key>(c.tasto));
            // A key that gives no answer leaves the box open; the callback then closes it, so
            // Esegui returns 0.
            apertaDopoIlTasto = a->isVisible();
            if (apertaDopoIlTasto) a->close();
        });
        EXPECT_EQ(f.Esegui(), c.atteso);
        // The box stays open exactly when a key was pressed and the answer is 0.
        EXPECT_EQ(apertaDopoIlTasto, c.atteso == 0 && c.tasto != Qt::Key_unknown);
    }
}

TEST_F(FormMsgComTest, ButtonClickGivesItsNumberAndTheTitleIsTheRequestsOrTheApplications) {
    // An empty request title falls back to the context's application title.
    for (const QString& titolo : {QString(), QStringLiteral("Estrazione")}) {
        DialoghiQt d(schermo);
        RichiestaMsgCom r = richiesta("Scegliere", {"&Uno", "&Due", "&Tre"});
        r.titolo = titolo;
        QString visto;
        quandoAperta([&](frmMsgCom* a) {
            visto = a->windowTitle();
            // Clicking the third button returns its 1-based number, 3.
            a->ComEsegui()[2]->click();
        });
        EXPECT_EQ(d.msgCom(r), 3);
        EXPECT_EQ(visto, titolo.isEmpty() ? "Titolo App" : titolo);
    }
}

// A box asked for while another waits for the user opens on top of it and
// gives its own answer; the first box then answers as usual.
TEST_F(FormMsgComTest, SecondBoxWhileOneIsShownIsNotLost) {
    DialoghiQt d(schermo);
    int rispostaInterna = -1;
    QString testoInterno;
    QWidget* padreInterno = nullptr;
    quandoAperta([&](frmMsgCom* esterna) {
        // Queued before the nested msgCom call, this callback runs inside the second box's own
        // loop while the first box is still waiting.
        quandoAperta([&, esterna](frmMsgCom* interna) {
            EXPECT_NE(interna, esterna);
            testoInterno = interna->LabMessaggio()->text();
            padreInterno = interna->parentWidget();
            interna->ComEsegui()[1]->click();
        });
        rispostaInterna = d.msgCom(richiesta("Errore(91): secondo messaggio", {"&Ok", "&Annulla"}));
        EXPECT_TRUE(esterna->isVisible());
        // The first box is clicked only after the second has returned, which shows it stayed open
        // and still answers normally.
        esterna->ComEsegui()[0]->click();
    });
    EXPECT_EQ(d.msgCom(richiesta("Primo messaggio", {"&Ok"})), 1);
    EXPECT_EQ(rispostaInterna, 2);
    EXPECT_EQ(testoInterno, "Errore(91): secondo messaggio");
    EXPECT_NE(padreInterno, nullptr);
}

TEST_F(FormMsgComTest, BusyPointerGivesWayWhileTheBoxIsShown) {
    // The busy pointer is set before the box opens. While the box is shown the arrow replaces it,
    // and it comes back afterwards.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    frmMsgCom f(*schermo);
    f.Prepara(richiesta("Attendere", {"&Ok"}));
    Qt::CursorShape durante = Qt::WaitCursor;
    quandoAperta([&](frmMsgCom* a) {
        durante = QGuiApplication::overrideCursor()->shape();
        a->ComEsegui()[0]->click();
    });
    EXPECT_EQ(f.Esegui(), 1);
    EXPECT_EQ(durante, Qt::ArrowCursor);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Pops the override set here, so later tests start without it.
    QGuiApplication::restoreOverrideCursor();
}

TEST_F(FormMsgComTest, F1OnTheBoxAsksForHelpAndLeavesTheBoxOpen) {
    QTemporaryDir dir;
    const QString chm = dir.filePath(QStringLiteral("guida.chm"));
    // Creates an empty file at the help path; the fake help service records each call it receives.
    QFile(chm).open(QIODevice::WriteOnly);
    auto help = std::make_shared<ServizioHelpFinto>();
    ctx().ggHelp = help;
    ctx().gsFileHelp = chm;
    frmMsgCom f(*schermo);
    f.Prepara(richiesta("Proseguire?", {"&Ok", "&Annulla"}));
    bool aperta = false;
    quandoAperta([&](frmMsgCom* a) {
        QTest::keyClick(a->focusWidget() ? a->focusWidget() : a, Qt::Key_F1);
        // F1 does not close the box, so the callback closes it itself.
        aperta = a->isVisible();
        a->close();
    });
    f.Esegui();
    EXPECT_TRUE(aperta);
    ASSERT_EQ(help->chiamate.size(), 2);  // contents, then the topic
    EXPECT_EQ(help->chiamate[1].comando, ComandoHelp::Contesto);
    EXPECT_EQ(help->chiamate[1].file, chm);
}

// Each button shows its whole caption: a caption wider than the design width
// widens every button, and the box with them; with the design width, or a
// width asked for, too narrow, the caption still fits.
TEST_F(FormMsgComTest, ButtonsAreWideEnoughForTheirCaptions) {
    struct Caso {
        QStringList bottoni;
        std::optional<int> larghezza;  // asked for, in twips
    } casi[] = {
        {{"Azzera &elab. prec.", "&Riprova", "&Annulla"}, std::nullopt},
        {{"&Ok", "Stampa tutte le pagine della comunicazione"}, std::nullopt},
        {{"&Sì", "&No"}, 600},
        {{"&Ok"}, std::nullopt},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.bottoni.join(",").toStdString());
        frmMsgCom f(*schermo);
        // The width asked for is in twips: 600 is 40 pixels, narrower than the captions, which
        // must still fit.
        f.Prepara(richiesta("Elaborazione precedente non terminata", c.bottoni), c.larghezza);
        bool vista = false;
        quandoAperta([&](frmMsgCom* a) {
            vista = true;
            ASSERT_EQ(a->ComEsegui().size(), c.bottoni.size());
            for (QPushButton* b : a->ComEsegui()) {
                // Each button is at least as wide as its size hint and lies wholly inside the
                // form.
                EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
                EXPECT_TRUE(a->rect().contains(b->geometry())) << b->text().toStdString();
            }
            // The buttons do not overlap.
            for (int i = 1; i < a->ComEsegui().size(); ++i)
                EXPECT_GT(a->ComEsegui()[i]->x(), a->ComEsegui()[i - 1]->geometry().right());
            // Clicking the last button makes Esegui return the button count.
            a->ComEsegui().last()->click();
        });
        EXPECT_EQ(f.Esegui(), c.bottoni.size());
        EXPECT_TRUE(vista);
    }
}
