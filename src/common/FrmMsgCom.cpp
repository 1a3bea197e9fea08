/*
 * Lays out and runs the modal message box. CalcolaLayoutMsgCom turns measurements in twips into
 * the window size and the rectangles of the message and buttons, and touches no widget. Prepara
 * creates the buttons, fills MisureMsgCom from the screen, the style and the label's font, calls
 * the layout, then converts it to pixels and places the widgets. Esegui runs the dialog and
 * returns the number the clicked button stored. The static msgCom and MsgErrfrm pack their
 * arguments into a RichiestaMsgCom for the dialog service. Prepara must run once before Esegui,
 * since each call appends more buttons to comEsegui_.
 */
#include "common/FrmMsgCom.h"

#include "common/MsgErrori.h"
#include "common/form/Aiuto.h"
#include "common/form/Scala.h"
#include "common/form/Tastiera.h"
#include "common/form/UtilForm.h"
#include "components/core/ErroreRun.h"
#include "components/platform/ServizioDialoghi.h"
#include "components/platform/Schermo.h"
#include "contesto/Contesto.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <algorithm>
#include <cmath>

namespace {
constexpr int SpazioBottoni = 400;   // between buttons, and 200 at each side, when they decide the width
constexpr int SopraBottoni = 290;    // between message and buttons, and buttons and bottom in text-box mode
constexpr int SottoBottoni = 150;

// Pixel to twips is exact; twips to pixel rounds to the nearest pixel, so a twip value sent there
// and back may shift by the rounding.
int inTwips(int pixel) { return pixel * TwipsPerPixel; }
int inPixel(int twips) { return static_cast<int>(std::lround(twips / double(TwipsPerPixel))); }
QRect inPixel(const QRect& r) { return {inPixel(r.x()), inPixel(r.y()), inPixel(r.width()), inPixel(r.height())}; }
}  // namespace

LayoutMsgCom CalcolaLayoutMsgCom(const MisureMsgCom& m) {
    using namespace DisegnoMsgCom;
    // Design sizes are scaled and rounded, e.g. AltezzaBottone 435 at factor 1.2 gives 522.
    const auto scala = [&](int v) { return static_cast<int>(std::lround(v * m.odRisVidVal)); };
    const int topEtichetta = scala(TopEtichetta);
    const int topTesto = scala(TopTesto);
    // Button width is the given or scaled design width, raised to the widest caption so that no
    // caption is cut.
    const int lb = std::max(m.larghezzaBottone.value_or(scala(LarghezzaBottone)), m.larghezzaMinimaBottone);
    const int ab = scala(AltezzaBottone);
    // A count outside 1..3 still lays out between one and three button slots.
    const int n = std::clamp(m.numeroBottoni, 1, 3);
    const int B = m.corniceOrizzontale;
    const int V = m.corniceVerticale;

    LayoutMsgCom l;
    // Kept only when the message wraps; the other branches below replace it.
    l.larghezza = m.larghezzaSchermo * m.piLargForm / 100;
    const int totaleBottoni = n * (lb + SpazioBottoni);
    QSize etichetta = m.misuraTesto(0);
    const int L = etichetta.width() + m.piLatiForm;
    // Example with two buttons of 1515: totaleBottoni is 2 × (1515 + 400) = 3830. A 2000-wide
    // message plus a 600 margin gives L 2600, so the buttons decide and the width is 3830 + B.
    if (totaleBottoni > L) {
        l.larghezza = totaleBottoni + B;
        l.gapFisso = true;
    } else if (L > l.larghezza - B) {
        // Wrapped within the same margin a one-line message has, so that no
        // line touches the box's borders.
        l.aCapo = true;
        // At least 1, because width 0 would mean no wrapping to misuraTesto; a negative margin
        // counts as 0.
        const int riga = std::max(l.larghezza - B - std::max(m.piLatiForm, 0), 1);
        etichetta = QSize(riga, m.misuraTesto(riga).height());
    } else {
        l.larghezza = L + B;
    }
    // A wrapped message keeps the percent width even when the title is wider.
    const int titolo = std::min(m.larghezzaTitolo, m.larghezzaSchermo);
    if (!l.aCapo && l.larghezza < titolo) {
        // The title decides: the buttons share the wider box equally.
        l.larghezza = titolo;
        l.gapFisso = false;
    }
    l.larghezzaClient = l.larghezza - B;

    // A box taller than the free screen could not be shown whole: the text
    // goes into the scrolling box at the full usable height.
    const int altezzaEtichetta = V + topEtichetta + etichetta.height() + SopraBottoni + ab + SottoBottoni;
    // In text mode the label's measured height is no longer used: the box takes the whole usable
    // height.
    l.modoTesto = m.pbSempreTxt || altezzaEtichetta > m.altezzaUtile;

    int topBottoni;
    if (l.modoTesto) {
        l.altezza = m.altezzaUtile;
        l.altezzaClient = l.altezza - V;
        // Buttons sit at the bottom, and the text box fills the space from topTesto to
        // SopraBottoni above them.
        topBottoni = l.altezzaClient - ab - SopraBottoni;
        l.messaggio = QRect(0, topTesto, l.larghezzaClient, topBottoni - topTesto - SopraBottoni);
    } else {
        topBottoni = topEtichetta + etichetta.height() + SopraBottoni;
        l.altezza = V + topBottoni + ab + SottoBottoni;
        l.altezzaClient = l.altezza - V;
        // The label is centred horizontally in the client area.
        l.messaggio = QRect((l.larghezzaClient - etichetta.width()) / 2, topEtichetta, etichetta.width(),
                            etichetta.height());
    }

    // Example with client 6000, two buttons of 1515 and no fixed gap: (6000 − 3030) / 2 = 1485.
    // The buttons start at 742 and 3742, leaving about 743 at the right.
    const int gap = l.gapFisso ? SpazioBottoni : (l.larghezzaClient - n * lb) / n;
    int sinistra = gap / 2;
    for (int i = 0; i < n; ++i) {
        l.bottoni << QRect(sinistra, topBottoni, lb, ab);
        sinistra += lb + gap;
    }
    return l;
}

frmMsgCom::frmMsgCom(const Schermo& schermo, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      schermo_(schermo) {
    setWindowTitle(QStringLiteral("Richiesta Comando"));
    setModal(true);
    labMessaggio_ = new QLabel(this);
    labMessaggio_->setTextFormat(Qt::PlainText);
    labMessaggio_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    txtMessaggio_ = new QTextEdit(this);
    txtMessaggio_->setReadOnly(true);
    txtMessaggio_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtMessaggio_->hide();
    // Scaled at load like every form, by the message box's own factor.
    double fattore = ctx().gdRisVidMsg;
    RisVidForm(*this, 0, fattore);
}

// Uses the label's current text and font, so Prepara sets both before the layout asks. Width 0
// measures a single unwrapped line inside a bounding box of 1 << 20 pixels.
QSize frmMsgCom::misuraTesto(int larghezzaTwips) const {
    const QFontMetrics fm(labMessaggio_->font());
    const QString testo = labMessaggio_->text();
    const int flag = Qt::AlignHCenter | Qt::AlignTop | (larghezzaTwips > 0 ? Qt::TextWordWrap : 0);
    const int larghezza = larghezzaTwips > 0 ? inPixel(larghezzaTwips) : 1 << 20;
    const QSize px = fm.boundingRect(QRect(0, 0, larghezza, 1 << 20), flag, testo).size();
    return {inTwips(px.width()), inTwips(px.height())};
}

void frmMsgCom::Prepara(const RichiestaMsgCom& r, std::optional<int> pvWidthCom) {
    setWindowTitle(r.titolo.isEmpty() ? ctx().gsTitoloApp : r.titolo);

    // Captions past the third are dropped; a request with none gets a single "&Ok".
    const QStringList didascalie = r.bottoni.isEmpty() ? QStringList{QStringLiteral("&Ok")} : r.bottoni.mid(0, 3);
    for (const QString& d : didascalie) {
        auto* b = new QPushButton(d, this);
        // The number is the button's 1-based position, fixed when it is made, and is what Esegui
        // returns.
        const int numero = comEsegui_.size() + 1;
        connect(b, &QPushButton::clicked, this, [this, numero] {
            txtComRit_ = numero;
            accept();
        });
        comEsegui_ << b;
    }
    const int n = comEsegui_.size();
    // Enter presses button 1 and Esc button 2, except with three buttons.
    if (n < 3) comEsegui_[0]->setDefault(true);
    // With one or three buttons there is no cancel button, so Esc does nothing at all (see
    // keyPressEvent).
    bottoneAnnulla_ = n == 2 ? comEsegui_[1] : nullptr;

    if (r.dimensioneFont > 0) {
        QFont f = labMessaggio_->font();
        f.setPointSize(r.dimensioneFont);
        labMessaggio_->setFont(f);
        txtMessaggio_->setFont(f);
    }
    // Wrapping is set again from the layout once it is known.
    labMessaggio_->setWordWrap(false);
    labMessaggio_->setText(r.messaggio);

    // The frame as the style draws it; the window manager's may differ a little.
    const int bordo = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    MisureMsgCom m;
    m.larghezzaSchermo = schermo_.LarghezzaTwips();
    m.altezzaUtile = schermo_.AreaUtileSchermo();
    // The horizontal frame is two borders; the vertical frame adds the title bar.
    m.corniceOrizzontale = inTwips(2 * bordo);
    m.corniceVerticale = inTwips(style()->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * bordo);
    m.odRisVidVal = odRisVidVal;
    m.larghezzaBottone = pvWidthCom;
    // Each caption's size hint raises the minimum width of all the buttons.
    for (const QPushButton* b : comEsegui_)
        m.larghezzaMinimaBottone = std::max(m.larghezzaMinimaBottone, inTwips(b->sizeHint().width()));
    m.numeroBottoni = n;
    m.piLargForm = r.larghezzaPerc;
    m.piLatiForm = r.margine;
    m.pbSempreTxt = r.sempreTesto;
    m.larghezzaTitolo = inTwips(LarghezzaPerTitolo(*this));
    m.misuraTesto = [this](int larghezza) { return misuraTesto(larghezza); };
    layout_ = CalcolaLayoutMsgCom(m);

    // The fixed size is the client size: QDialog's size does not include the window frame.
    setFixedSize(inPixel(layout_.larghezzaClient), inPixel(layout_.altezzaClient));
    if (layout_.modoTesto) {
        labMessaggio_->hide();
        // Every paragraph of the text box is centred, like the label's text.
        txtMessaggio_->setPlainText(r.messaggio);
        QTextCursor c(txtMessaggio_->document());
        c.select(QTextCursor::Document);
        QTextBlockFormat centrato;
        centrato.setAlignment(Qt::AlignHCenter);
        c.mergeBlockFormat(centrato);
        txtMessaggio_->setGeometry(inPixel(layout_.messaggio));
        txtMessaggio_->show();
    } else {
        labMessaggio_->setWordWrap(layout_.aCapo);
        labMessaggio_->setGeometry(inPixel(layout_.messaggio));
    }
    for (int i = 0; i < n; ++i) comEsegui_[i]->setGeometry(inPixel(layout_.bottoni[i]));

    // The chosen button first in the tab order, so that it has the focus;
    // out of range, the design order (button 1 first) stays.
    const int primo = r.bottonePredefinito >= 1 && r.bottonePredefinito <= n ? r.bottonePredefinito - 1 : 0;
    // The tab chain starts at the chosen button and wraps around. With three buttons and button 2
    // chosen, the order is 2, 3, 1.
    for (int i = 1; i < n; ++i) setTabOrder(comEsegui_[(primo + i - 1) % n], comEsegui_[(primo + i) % n]);
    comEsegui_[primo]->setFocus();
}

// txtComRit_ is reset, so a box closed from its frame returns 0.
int frmMsgCom::Esegui() {
    // A busy pointer would hide that the box waits for the user.
    AttesaUtente attesa;
    txtComRit_ = 0;
    exec();
    return txtComRit_;
}

void frmMsgCom::keyPressEvent(QKeyEvent* e) {
    int codice = CodiceTasto(*e);
    // The help key is handled before any other key.
    if (TastoHelp(codice, StatoMaiusc(*e), *this)) return;
    // Esc with no modifiers is always consumed, so QDialog's default reject never closes the box
    // by Esc.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        if (bottoneAnnulla_) bottoneAnnulla_->click();
        return;
    }
    QDialog::keyPressEvent(e);
}

int frmMsgCom::msgCom(const QString& psLabel, const QString& psCom1, const std::optional<QString>& pvCom2,
                      const std::optional<QString>& pvCom3, const std::optional<QString>& pvTitolo,
                      int piLargForm, int piLatiForm, int pvFontSize, int piComDefault, bool pbSempreTxt) {
    RichiestaMsgCom r;
    r.messaggio = psLabel;
    r.bottoni = {psCom1};
    // pvCom3 is ignored unless pvCom2 is given.
    if (pvCom2) {
        r.bottoni << *pvCom2;
        if (pvCom3) r.bottoni << *pvCom3;
    }
    // Prepara also replaces an empty title with the application's title.
    r.titolo = pvTitolo.value_or(ctx().gsTitoloApp);
    r.larghezzaPerc = piLargForm;
    r.margine = piLatiForm;
    r.dimensioneFont = pvFontSize;
    r.bottonePredefinito = piComDefault;
    r.sempreTesto = pbSempreTxt;
    return Dialoghi().msgCom(r);
}

int frmMsgCom::MsgErrfrm(const ErroreRun& errore, const QString& psMsgAggPri, const QString& psMsgAggDop,
                         const std::optional<QString>& pvTitolo) {
    // The error text comes from the ErroreRun itself; the box has one "&Ok" button and the default
    // width, margin and font.
    return msgCom(TestoErrore(&errore, std::nullopt, std::nullopt, psMsgAggPri, psMsgAggDop), QStringLiteral("&Ok"),
                  std::nullopt, std::nullopt, pvTitolo);
}

int frmMsgCom::MsgErrfrm(const Valore& pvError, const Valore& pverr, const QString& psMsgAggPri,
                         const QString& psMsgAggDop, const std::optional<QString>& pvTitolo) {
    // The same box, with the error text built from the two values instead of an ErroreRun.
    return msgCom(TestoErrore(nullptr, pvError, pverr, psMsgAggPri, psMsgAggDop), QStringLiteral("&Ok"),
                  std::nullopt, std::nullopt, pvTitolo);
}
