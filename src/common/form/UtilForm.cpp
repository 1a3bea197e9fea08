/*
 * Shared form helpers built on Qt widgets. FormsCaricate merges three sources into one list: the
 * host's forms, the forms that ran the common set-up, and any other named top-level window.
 * FormAttiva, IndiceForm and NascondiFormAperte all search that list, and OrdineTab derives a tab
 * order from the focus chain for SpostaFuocoTab. The hourglass rests on QApplication's
 * override-cursor stack: CursoreAttesa keeps in cursoreSalvato whether its "on" pushed a cursor,
 * so its "off" pops only that one, and the two guard classes pop in their destructors only what
 * their constructors pushed. ConfrontaVal and FattoreSchermo round through the shared utility
 * object.
 */
#include "common/form/UtilForm.h"

#include "common/form/MembriForm.h"
#include "components/core/ErroreRun.h"
#include "components/platform/Schermo.h"
#include "components/platform/ServizioDialoghi.h"
#include "components/util/UtilGenerali.h"
#include "contesto/Contesto.h"
#include "contesto/ServizioOspite.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVariant>
#include <cmath>

namespace {

// Reads any box kind: line, rich and plain editors directly, any other widget through its "text"
// property; a null widget gives an empty string.
QString TestoCampo(const QWidget* w) {
    if (auto* l = qobject_cast<const QLineEdit*>(w)) return l->text();
    if (auto* t = qobject_cast<const QTextEdit*>(w)) return t->toPlainText();
    if (auto* p = qobject_cast<const QPlainTextEdit*>(w)) return p->toPlainText();
    return w ? w->property("text").toString() : QString();
}

// Writes the text back by the same kinds as TestoCampo; a widget with no "text" property, or a
// null one, is left as it is.
void ImpostaTestoCampo(QWidget* w, const QString& testo) {
    if (auto* l = qobject_cast<QLineEdit*>(w)) l->setText(testo);
    else if (auto* t = qobject_cast<QTextEdit*>(w)) t->setPlainText(testo);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) p->setPlainText(testo);
    else if (w && w->property("text").isValid()) w->setProperty("text", testo);
}

// Pointer saved by the first "on" of CursoreAttesa.
bool cursoreSalvato = false;

// The hourglass, unless one is shown already; true when this call put it.
bool mettiClessidra() {
    // Returning false means nothing was pushed, so the caller must not pop: an "on" over a
    // hourglass already shown leaves the stack as deep as it was.
    const QCursor* attuale = QApplication::overrideCursor();
    if (attuale && attuale->shape() == Qt::WaitCursor) return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    return true;
}

// The loaded forms in load order: the host's top-level forms, the forms that
// ran the common set-up, then any other named window.
QList<QWidget*> FormsCaricate() {
    // aggiungi drops nulls and duplicates, so a form in both the host's list and the set-up list
    // keeps its first place; FormAttiva reads the list from the end, so later entries win.
    QList<QWidget*> forms;
    auto aggiungi = [&forms](QWidget* w) {
        if (w && !forms.contains(w)) forms << w;
    };
    if (ctx().ggOspite)
        for (QWidget* w : ctx().ggOspite->FormsCaricate()) aggiungi(w);
    for (QWidget* w : FormsIniziate()) aggiungi(w);
    // Unnamed windows and menus are left out; only named top-level windows count as forms.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!w->objectName().isEmpty() && !w->inherits("QMenu")) aggiungi(w);
    return forms;
}

// The tab order of a form: its focusable controls in focus-chain order.
QList<QWidget*> OrdineTab(QWidget& form) {
    // Starts after the form itself and stops when the chain comes back to it or ends; each control
    // is taken once even if the chain passes it again.
    QList<QWidget*> ordine;
    const QList<QWidget*> controlli = ControlliForm(form);
    QWidget* w = form.nextInFocusChain();
    while (w && w != &form && ordine.size() <= controlli.size() * 2 + 1) {
        if (controlli.contains(w) && !ordine.contains(w)) ordine << w;
        w = w->nextInFocusChain();
    }
    // Controls outside the chain keep their collection order at the end.
    for (QWidget* c : controlli)
        if (!ordine.contains(c)) ordine << c;
    return ordine;
}

// True for any policy carrying the tab bit (TabFocus, StrongFocus, WheelFocus), false for
// ClickFocus or NoFocus.
bool TabStop(const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) != 0; }

}  // namespace

QWidget* FormAttiva() {
    // The active window comes first; without one the newest visible form in FormsCaricate order is
    // taken, nullptr when none is visible.
    if (QWidget* w = QApplication::activeWindow()) return w;
    const QList<QWidget*> forms = FormsCaricate();
    for (auto it = forms.crbegin(); it != forms.crend(); ++it)
        if ((*it)->isVisible()) return *it;
    return nullptr;
}

QWidget* ControlloAttivo(QWidget* form) {
    if (!form) form = FormAttiva();
    // With no form given the active one is used; nullptr when there is none or it has no focus
    // widget.
    return form ? form->focusWidget() : nullptr;
}

void SelezTestoAttivo() {
    // Only line, rich and plain text editors are selected; any other control, or none, is left as
    // it is.
    QWidget* w = ControlloAttivo();
    if (auto* l = qobject_cast<QLineEdit*>(w)) l->selectAll();
    else if (auto* t = qobject_cast<QTextEdit*>(w)) t->selectAll();
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) p->selectAll();
}

bool SpostaFuocoTab(int step, std::optional<int> direzione, QWidget* form) {
    // A direction overrides the sign of step: 1 makes it negative (backwards), any other value
    // positive; without one the sign of step decides.
    if (direzione) step = *direzione == 1 ? -std::abs(step) : std::abs(step);
    if (!form) form = FormAttiva();
    if (!form) throw ErroreRun(NumErrore::OggettoNonImpostato, QStringLiteral("Nessuna maschera attiva"));
    const QList<QWidget*> ordine = OrdineTab(*form);
    QWidget* attivo = form->focusWidget();
    const int inizio = static_cast<int>(ordine.indexOf(attivo));
    // A focus widget outside the tab order, or no focus widget at all, is an error rather than a
    // no-op.
    if (inizio < 0) throw ErroreRun(438, QStringLiteral("Proprietà o metodo non supportati (TabIndex)"));
    // massimo is the position of the last tab stop; places after it are never targets.
    int massimo = -1;
    for (int i = 0; i < ordine.size(); ++i)
        if (TabStop(ordine[i])) massimo = i;
    if (massimo < 0 || step == 0) return false;
    // One wrap round the stops: with massimo 4, step 1 from 4 gives 5-4-1 = 0, step -1 from 0
    // gives 4-1+1 = 4, step 2 from 4 gives 1. A step past a full round (step 10 from 0 gives 5) is
    // still out of range and returns false.
    int obiettivo = inizio + step;
    if (obiettivo > massimo) obiettivo = obiettivo - massimo - 1;
    else if (obiettivo < 0) obiettivo = massimo + obiettivo + 1;
    if (obiettivo < 0 || obiettivo > massimo) return false;
    const int verso = step > 0 ? 1 : -1;
    // An active control past the last tab stop is never met again on the
    // way round: one full round is the most there is to look at.
    for (int giri = 0; giri <= massimo; ++giri) {
        if (obiettivo >= ordine.size()) return false;
        // A target that is not a tab stop, is disabled or is hidden within the form is refused;
        // the walk then goes on one place at a time in the step's direction, wrapping at massimo,
        // and gives up on reaching the starting control.
        QWidget* w = ordine[obiettivo];
        // A picture box (plain container) never takes the focus from here.
        const QMetaObject* mo = w->metaObject();
        // Only the exact QWidget and QFrame classes count as containers; subclasses such as QLabel
        // are judged on their focus policy.
        const bool contenitore = mo == &QWidget::staticMetaObject || mo == &QFrame::staticMetaObject;
        const bool accetta = TabStop(w) && !contenitore && w->isEnabled() && w->isVisibleTo(form);
        if (accetta) {
            // The reason tells Qt whether the focus arrived forwards or backwards.
            w->setFocus(verso > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
        obiettivo += verso;
        if (obiettivo > massimo) obiettivo = 0;
        else if (obiettivo < 0) obiettivo = massimo;
        if (obiettivo == inizio) return false;
    }
    return false;
}

long ControllaCampoData(QWidget* campo, int tipoData, int modo, std::optional<long> colNormale, QString* messaggio,
                        bool mostraBox) {
    const Contesto& c = ctx();
    const UtilGenerali& u = ggUtil();
    // Colour of a valid field: the caller's, else the context's normal colour.
    const long normale = colNormale.value_or(c.glColNormale);
    long risultato = 0;
    // modo 1 or 3 paints the error colour, modo 2 or 3 moves the focus to the field; modo 0 does
    // neither.
    auto segnala = [&] {
        if (modo == 1 || modo == 3) ImpostaBackColor(campo, c.glColErrore);
        if (modo > 1) campo->setFocus();
    };
    try {
        QString testo = TestoCampo(campo);
        // ControllaDataCtl takes the text by reference and may rewrite it; the box is written only
        // when the text changed. A run error it throws is swallowed, leaving risultato at 0 so the
        // minimum-date check still runs.
        risultato = u.ControllaDataCtl(testo, tipoData, mostraBox, messaggio);
        if (testo != TestoCampo(campo)) ImpostaTestoCampo(campo, testo);
    } catch (const ErroreRun&) {
    }
    if (risultato == DataNonValida || risultato == DataErrata) {
        segnala();
        return risultato;
    }
    const QString testo = TestoCampo(campo);
    // With an empty date or no minimum date set, the field is just repainted normal and the result
    // of ControllaDataCtl returned.
    if (!u.EVuoto(testo) && !u.EVuoto(c.gsDataMinima)) {
        // A date equal to the minimum is accepted.
        if (u.ValoreData(testo) >= u.ValoreData(c.gsDataMinima)) {
            ImpostaBackColor(campo, normale);
        } else {
            const QString avviso = QStringLiteral("Data troppo piccola");
            // The box appears only when asked for and a dialog service exists; the message text is
            // handed back either way.
            if (mostraBox && c.ggDialoghi) c.ggDialoghi->msgBox(avviso, StileMsg::SoloOk, c.gsTitoloApp);
            if (messaggio) *messaggio = avviso;
            risultato = DataNonValida;
            segnala();
        }
    } else {
        ImpostaBackColor(campo, normale);
    }
    return risultato;
}

bool FormCaricata(const QString& nome) { return IndiceForm(nome) >= 0; }

// Position, in FormsCaricate order, of the first form whose object name matches without regard to
// case and, with a caption, whose title contains it in any case; -1 when none.
int IndiceForm(const QString& nome, const std::optional<QString>& caption) {
    const QList<QWidget*> forms = FormsCaricate();
    for (int i = 0; i < forms.size(); ++i) {
        if (forms[i]->objectName().compare(nome, Qt::CaseInsensitive) != 0) continue;
        if (caption && !forms[i]->windowTitle().contains(*caption, Qt::CaseInsensitive)) continue;
        return i;
    }
    return -1;
}

void CursoreAttesa(int attiva) {
    // Example: on, on, off. The first on pushes the hourglass and sets the flag, the second sees
    // it shown and pushes nothing, and the off pops once. The flag is cleared even when nothing
    // was pushed, so a second off does nothing.
    if (attiva != 0) {
        if (mettiClessidra()) cursoreSalvato = true;
    } else {
        if (cursoreSalvato) QApplication::restoreOverrideCursor();
        cursoreSalvato = false;
    }
}

CursoreOccupato::CursoreOccupato() {
    // A tool without a screen has no pointer to change.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    // messo_ stays false when a hourglass is already up, so a nested guard leaves the outer one's
    // cursor alone.
    messo_ = mettiClessidra();
}

CursoreOccupato::~CursoreOccupato() {
    // Pops only the cursor this object pushed.
    if (messo_) QApplication::restoreOverrideCursor();
}

AttesaUtente::AttesaUtente() {
    const QCursor* attuale = QApplication::overrideCursor();
    // Only an override cursor other than the arrow is replaced; without any override the pointer
    // is already normal and nothing is pushed.
    freccia_ = attuale && attuale->shape() != Qt::ArrowCursor;
    if (freccia_) QApplication::setOverrideCursor(Qt::ArrowCursor);
}

AttesaUtente::~AttesaUtente() {
    if (freccia_) QApplication::restoreOverrideCursor();
}

void NascondiFormAperte() {
    const QList<QWidget*> forms = FormsCaricate();
    // Walks from the newest form back; forms without an oiNoHelp property are never touched, and
    // each form hidden here gets the property set to 2.
    for (auto it = forms.crbegin(); it != forms.crend(); ++it) {
        QWidget* f = *it;
        const QVariant v = f->property("oiNoHelp");
        if (!v.isValid()) continue;
        if (v.toInt() > 0 && f->isVisible()) {
            f->setProperty("oiNoHelp", 2);
            f->hide();
        }
    }
}

void StileDescrizione(QLabel* etichetta) {
    QPalette p = etichetta->palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    etichetta->setPalette(p);
    etichetta->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    etichetta->setLineWidth(1);
}

void ClicSenzaLasciareIlCampo(QAbstractButton* bottone) { bottone->setFocusPolicy(Qt::TabFocus); }

int LasciaCampoAttivo(QWidget& form) {
    QWidget* attivo = form.focusWidget();
    auto* membri = dynamic_cast<MembriForm*>(&form);
    // Needs a MembriForm and a focused "txt" box; hasFocus is also false while the window itself
    // is not active.
    if (!membri || !attivo || !attivo->hasFocus() || attivo->objectName() != QLatin1String("txt")) return -1;
    const int indice = IndiceElemento(attivo);
    // Runs the form's own leave handler for that element index, then returns the index.
    membri->txt_LostFocus(indice);
    return indice;
}

void AzzeraOpzione(QAbstractButton* bottone) {
    if (!bottone) return;
    // Exclusive buttons cannot be cleared one by one: the group lets go for a moment.
    const bool esclusivo = bottone->autoExclusive();
    bottone->setAutoExclusive(false);
    bottone->setChecked(false);
    bottone->setAutoExclusive(esclusivo);
}

Valore InviaKeyUp(QWidget& form, int indice, int& keyCode, int& appo) {
    auto* m = dynamic_cast<MembriForm*>(&form);
    if (!m) throw ErroreRun(438, QStringLiteral("Proprietà o metodo non supportati"));
    // appo 0 picks the txt array, any other value txtAppo.
    const QString nome = appo == 0 ? QStringLiteral("txt") : QStringLiteral("txtAppo");
    QWidget* campo = Elemento(form, nome, indice);
    if (!campo) throw ErroreRun(340, QStringLiteral("L'elemento della matrice di controllo non esiste"));
    campo->setFocus();
    // Pending events, those of the focus change among them, are handled before the key-up handler
    // runs. keyCode goes by reference, so the handler may change the caller's value, and the shift
    // state passed is always 0.
    QCoreApplication::processEvents();
    if (appo == 0) m->txt_KeyUp(indice, keyCode, 0);
    else m->txtAppo_KeyUp(indice, keyCode, 0);
    // Always an empty value; failures surface only as a thrown ErroreRun.
    return {};
}

int ConfrontaVal(const Valore& primo, const Valore& secondo, int precisione) {
    // A Null second value is never compared as a number.
    if (secondo.eNull()) return primo.testo().isEmpty() ? 0 : 1;
    const double x = primo.numero();
    const double y = secondo.numero();
    // Without rounding when it cannot change the answer: equal values stay
    // equal, and rounding moves a value below 10^14 units of the last place
    // kept by at most 0.55 of that unit (Arrotonda keeps 15 significant
    // digits, then rounds), so values more than two units apart keep their
    // order. Amounts compared at -8 almost always fall here.
    if (x == y) return 0;
    // Only precisions 0 to -12 have a unit in the table (index -precisione); positive precisions
    // and non-finite values always go through Arrotonda. Example at -2 (unit 0.01): 1.00 against
    // 1.05 differ by 0.05 > 0.02, giving -1 without rounding; 1.004 against 1.006 differ by only
    // 0.002, so they are rounded to 1.00 and 1.01, still -1.
    if (precisione <= 0 && precisione >= -12 && std::isfinite(x) && std::isfinite(y)) {
        static const double unita[13] = {1,    1e-1, 1e-2, 1e-3, 1e-4,  1e-5, 1e-6,
                                         1e-7, 1e-8, 1e-9, 1e-10, 1e-11, 1e-12};
        const double u = unita[-precisione];
        if (std::fabs(x) < 1e14 * u && std::fabs(y) < 1e14 * u && std::fabs(x - y) > 2 * u) return x < y ? -1 : 1;
    }
    const UtilGenerali& u = ggUtil();
    const double a = u.Arrotonda(x, precisione);
    const double b = u.Arrotonda(y, precisione);
    return a < b ? -1 : (a > b ? 1 : 0);
}

// -1 stays -1; any other value, 1 included, gives 0.
int BoolDaFlag(int flag) { return flag == -1 ? -1 : 0; }

double FattoreSchermo(int larghezza, int altezza) {
    const UtilGenerali& u = ggUtil();
    // Example: 1024×768 gives min(1.28, 1.28) = 1.28, and 1280×720 gives min(1.6, 1.2) = 1.2.
    const double f = u.Arrotonda(u.Minimo({static_cast<float>(larghezza) / 800.0f, static_cast<float>(altezza) / 600.0f}), -2);
    // A factor rounded to 0, from a zero or tiny size, falls back to 1.
    return f == 0 ? 1 : f;
}

double RisoluzioneSchermo(int& larghezza, int& altezza) {
    const Contesto& c = ctx();
    SchermoQt primario;
    // The context's screen service when set, else the primary screen through a local SchermoQt;
    // the size is written to both reference arguments.
    const Schermo& s = c.ggSchermo ? *c.ggSchermo : static_cast<const Schermo&>(primario);
    const QSize d = s.DimensioniPixel();
    larghezza = d.width();
    altezza = d.height();
    return FattoreSchermo(larghezza, altezza);
}
