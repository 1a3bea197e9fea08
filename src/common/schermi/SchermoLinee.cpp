/*
 * A fixed-layout data screen that edits the lines of a table through a LinPag component. The
 * constructor builds the toolbar, row counter, frames, grid and status panels; Carica runs
 * Form_Load, which wires the component to the database, grid, boxes and colours, fixes the
 * anchors, and leaves the last steps to a zero-delay timer. Toolbar actions and keys go through
 * ButtonComando into comando, which may turn a command into an insertion before
 * LinPag::LanciaComando runs it, and the component calls back through PersLPaPri and PersLPaDop.
 * Each box keeps the value it was entered with, so leaving it can tell a change. Closing asks the
 * component first, and deletes it only after its current command has returned.
 */
#include "common/schermi/SchermoLinee.h"

#include "common/schermi/BarraComandi.h"

#include "common/FrmMsgCom.h"
#include "common/form/Tastiera.h"
#include "common/form/UtilForm.h"
#include "components/core/ErroreRun.h"
#include "components/platform/ServizioDialoghi.h"
#include "common/schermi/CasellaSpunta.h"
#include "common/schermi/TestataAperta.h"
#include "contesto/Contesto.h"
#include "contesto/ServizioOspite.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>
#include <QToolBar>

namespace {

// chiave becomes the action's object name, the whole suggerimento its tooltip, and the text after
// its first space its caption; separatoreDopo adds a separator after the action.
struct Bottone {
    const char* chiave;
    const char* suggerimento;
    bool separatoreDopo;
};
// Toolbar order; Posiz, with no tooltip, is the only action left disabled and unconnected.
constexpr Bottone kBottoni[] = {
    {"Nuovo", "(N) Nuovo", false},          {"Salva", "(S) Salva", false},
    {"Cancella", "(C) Cancella", false},    {"Annulla", "(A) Annulla", false},
    {"Duplica", "(D) Duplica", false},      {"VarKey", "(R) Varia campi chiave", true},
    {"Punta", "(P) Puntatore", false},      {"VaiA", "(V) Vai a", true},
    {"Inizio", "(I) Inizio Archivio", false}, {"Posiz", "", false},
    {"Fine", "(F) Fine Archivio", true},    {"Aggiorna", "(G) Aggiorna", false},
    {"Trova", "(T) Trova", false},          {"Chiudi", "(H) Chiudi", false},
    {"Menu", "(M) Menu", true},             {"EsciNoSalva", "(E) Esci Annullando", true},
    {"Taglia", "(X) Taglia", false},        {"Copia", "(O) Copia", false},
    {"Incolla", "(W) Incolla", false},      {"Inserisci", "(F10) Inserisci riga", false},
};

// Everything after the first space: "(N) Nuovo" gives "Nuovo", "(F10) Inserisci riga" gives
// "Inserisci riga", and an empty text gives an empty caption.
QString Didascalia(const char* suggerimento) { return QString::fromUtf8(suggerimento).section(QLatin1Char(' '), 1); }

}  // namespace

SchermoLinee::SchermoLinee(const QString& nomeForm, const QString& caption) : nomeForm_(nomeForm) {
    // The object name is what IndiceForm and FormCaricata look up.
    setObjectName(nomeForm);
    // Closing does not delete the screen: Form_Unload schedules the deletion itself once the close
    // is accepted.
    setAttribute(Qt::WA_DeleteOnClose, false);
    costruisci(caption);
}

SchermoLinee::~SchermoLinee() = default;

void SchermoLinee::costruisci(const QString& caption) {
    setWindowTitle(caption);
    // The size stays fixed until Fissa in Form_Load turns 800×600 into the minimum and lifts the
    // maximum.
    setFixedSize(800, 600);
    tolLinPag_ = new QToolBar(this);
    tolLinPag_->setGeometry(0, 0, 800, 32);
    for (const Bottone& b : kBottoni) {
        QAction* a = tolLinPag_->addAction(Didascalia(b.suggerimento));
        a->setObjectName(QString::fromLatin1(b.chiave));
        a->setToolTip(QString::fromUtf8(b.suggerimento));
        const QString chiave = a->objectName();
        if (chiave == QLatin1String("Posiz")) a->setEnabled(false);
        else connect(a, &QAction::triggered, this, [this, chiave] { ButtonComando(chiave, true); });
        if (b.separatoreDopo) tolLinPag_->addSeparator();
    }
    txtRiga_ = new QLineEdit(QStringLiteral("99999 / 99999"), this);
    txtRiga_->setObjectName(QStringLiteral("txtRiga"));
    txtRiga_->setReadOnly(true);
    // The row counter is read-only and takes no focus; ImpAbilRW and the component write it.
    txtRiga_->setFocusPolicy(Qt::NoFocus);
    txtRiga_->setGeometry(680, 36, 110, 22);
    picFisso = new QFrame(this);
    picFisso->setGeometry(0, 36, 670, 30);
    PicDett = new QFrame(this);
    PicDett->setGeometry(0, 68, 800, 360);
    dbgRiga = new QTableView(this);
    dbgRiga->setGeometry(4, 432, 792, 140);
    labTipOpe = new QLabel(this);
    labTipOpe->setObjectName(QStringLiteral("TipOpe"));
    labTipOpe->setGeometry(4, 576, 150, 22);
    labMessaggio = new QLabel(this);
    labMessaggio->setObjectName(QStringLiteral("Messaggio"));
    labMessaggio->setGeometry(160, 576, 636, 22);
    oraData = AggiungiOraData(labMessaggio);
    // A single-shot timer of 0 ms: started at the end of Form_Load, it fires once the event loop
    // runs again and does the deferred step.
    timLinPag = new QTimer(this);
    timLinPag->setSingleShot(true);
    timLinPag->setInterval(0);
    connect(timLinPag, &QTimer::timeout, this, [this] { timLinPag_Timer(); });
}

void SchermoLinee::resizeEvent(QResizeEvent* e) {
    // Before Fissa the anchors have no base, so Applica does nothing.
    QWidget::resizeEvent(e);
    ancore_.Applica(size());
}

QLineEdit* SchermoLinee::Box(QWidget* padre, int indice, const QString& etichetta, int x, int y, int larghezza,
                             int xEtichetta) {
    auto* e = new QLineEdit(padre);
    // The box becomes element indice of the txt array, and in txt it replaces any box made earlier
    // at that index.
    ImpostaElemento(e, QStringLiteral("txt"), indice);
    e->setGeometry(x, y, larghezza, 22);
    e->setToolTip(etichetta);
    if (!etichetta.isEmpty()) {
        auto* l = new QLabel(etichetta, padre);
        // The label runs from xEtichetta to 6 pixels before the box and is at least 40 wide; with
        // an empty label text only the box is made.
        l->setGeometry(xEtichetta, y, std::max(40, x - xEtichetta - 6), 22);
        l->setBuddy(e);
    }
    txt[indice] = e;
    return e;
}

// A box counts as in error when its background is exactly the context's error colour.
bool SchermoLinee::Rosso(const QWidget* w) const { return w && BackColor(w) == ctx().glColErrore; }
void SchermoLinee::Colora(QWidget* w, long colore) { ImpostaBackColor(w, colore); }

LinPag& SchermoLinee::Linee() {
    // The component and its adapter are made together on first use and released together in
    // Form_Unload; later calls return the same component.
    if (!ogLinPag_) {
        ogLinPag_ = std::make_unique<LinPag>();
        adattatore_ = std::make_unique<AdattatoreComponente<LinPag>>(*ogLinPag_);
    }
    return *ogLinPag_;
}

void SchermoLinee::Campo(LinPag& linee, const QString& colonna, int indice, const OpzioniCampoLinee& opz) {
    // txt.value gives nullptr for an index where Box made no box.
    nomiCampo_[indice] = colonna;
    linee.AggiungiCampo(colonna, txt.value(indice), opz);
}

void SchermoLinee::mostraErrore(const std::exception& e) {
    // The hourglass is cleared first, so the pointer is normal during the message; an error other
    // than ErroreRun is reported as an SQL error carrying the form's name.
    CursoreAttesa(0);
    if (const auto* r = dynamic_cast<const ErroreRun*>(&e)) frmMsgCom::MsgErrfrm(*r);
    else frmMsgCom::MsgErrfrm(ErroreRun(NumErrore::ErroreSql, QString::fromUtf8(e.what()), objectName()));
}

// ---- Loading

bool SchermoLinee::Carica() {
    // caricata_ stays false after a failed load, which makes Form_Unload close without asking the
    // component.
    caricata_ = Form_Load();
    return caricata_;
}

bool SchermoLinee::Form_Load() {
    try {
        Linee();
        DisponiComandi(*tolLinPag_, *this);
        InizForm(*this, false, true, false, true);
        setProperty("HelpContextID", ContestoHelp());
        nomiCampo_.clear();
        valoriIngresso_.clear();
        // Per-screen state starts clear: no close request, no unload, no key flag, the exit check
        // on (-1) and no positioned insertion.
        chiusuraRichiesta_ = 0;
        scaricamento_ = 0;
        flagTasto_ = 0;
        controlloUscita_ = -1;
        richiestaPosiz_ = 0;
        insPosizionato_ = 0;
        passoDifferito_ = 0;
        // An empty bookmark leaves Vai a disabled.
        ovfrmBookmark(QString());
        ImpostaChiave();
        LinPag& l = Linee();
        l.ImpForm(this);
        l.ImpToolbar(tolLinPag_);
        // Without the company database open, the load fails and the error is shown.
        if (!ctx().ggGestDb) throw ErroreRun(NumErrore::OggettoNonImpostato, QStringLiteral("Database della ditta non aperto"), objectName());
        l.ImpDbServer(ctx().ggGestDb.get());
        l.ImpIdDbase(ctx().gsIdDbase);
        l.ImpContatore(txtRiga_);
        l.ImpGriglia(dbgRiga);
        l.ImpTabella(Tabella());
        sqlGriglia_ = PrepSql();
        l.ImpFormatoData(ctx().gsFormatoData);
        DefinisciCampi(l);
        l.ImpPrimoCampoChiave(txt.value(10));
        l.ImpPrimoCampoDati(txt.value(20));
        l.ImpColErrore(ctx().glColErrore);
        l.ImpColSfondo(ctx().glColNormale);
        for (int codice : {16, 4, 10, 13, 7, 17, 8, 6, 19, 3, 20}) l.AttivaPers(codice, true);
        for (QAction* a : tolLinPag_->actions()) {
            const QString k = a->objectName();
            // EsciNoSalva is both hidden and disabled; the edit actions are only hidden.
            if (k == QLatin1String("EsciNoSalva")) {
                a->setEnabled(false);
                a->setVisible(false);
            } else if (k == QLatin1String("Inserisci") || k == QLatin1String("Copia") || k == QLatin1String("Taglia") ||
                       k == QLatin1String("Incolla")) {
                a->setVisible(false);
            }
        }
        l.ConcludiIniz(sqlGriglia_);
        FineInizForm(*this, false, true, false);
        ancore_.Aggiungi(tolLinPag_, Ancoraggi::Largo);
        ancore_.Aggiungi(PicDett, Ancoraggi::Largo);
        ancore_.Aggiungi(dbgRiga, Ancoraggi::Largo | Ancoraggi::Alto);
        ancore_.Aggiungi(labTipOpe, Ancoraggi::Giu);
        // The panels are laid out up to the right edge before being anchored, so their base
        // geometry is the final one.
        DisponiOraData(oraData, labMessaggio, width() - 4);
        ancore_.Aggiungi(labMessaggio, Ancoraggi::Largo | Ancoraggi::Giu);
        for (QLabel* l : {oraData.ora, oraData.data}) ancore_.Aggiungi(l, Ancoraggi::Destra | Ancoraggi::Giu);
        // Fissa comes last, after every anchored widget has its place.
        ancore_.Fissa(*this);
        // Step 3 is the only one the timer acts on; it makes the remaining steps run once loading
        // has returned.
        passoDifferito_ = 3;
        timLinPag->start();
        return true;
    } catch (const std::exception& e) {
        mostraErrore(e);
        return false;
    }
}

void SchermoLinee::timLinPag_Timer() {
    timLinPag->stop();
    // Does nothing unless Form_Load has just set step 3 and the component exists.
    if (passoDifferito_ != 3 || !ogLinPag_) return;
    try {
        for (QAction* a : tolLinPag_->actions())
            if (a->objectName() == QLatin1String("Duplica")) a->setVisible(false);
        Linee().AttivaLinee();
        PosDoppioClick();
        // The first box gets the focus only when PrimoCampo names a box that was made.
        if (QLineEdit* primo = txt.value(PrimoCampo())) primo->setFocus();
    } catch (const std::exception& e) {
        mostraErrore(e);
    }
    // Reset even after an error, so a second firing does nothing.
    passoDifferito_ = 0;
}

void SchermoLinee::PosDoppioClick() {
    // A negative position from the header means no row was asked for.
    if (!testata || testata->PosDettaglio() < 0) return;
    LinPag& l = Linee();
    const int n = l.Modello().rowCount();
    // The row is clamped to the last one: with 5 rows, position 7 goes to row 4, while position 2
    // stays 2.
    l.VaiARiga(n - 1 >= testata->PosDettaglio() ? int(testata->PosDettaglio()) : n - 1);
}

void SchermoLinee::ImpAbilRW(int valore) {
    // The value is kept even before the component exists; once it does, the counter shows current
    // over total as "a / b".
    abilRW_ = valore;
    if (!ogLinPag_) return;
    ogLinPag_->ImpostaAbilRW(valore);
    QString a, b;
    ogLinPag_->RecCorrSuTot(a, b);
    txtRiga_->setText(a + QStringLiteral(" / ") + b);
}

// ---- Commands

QVariant SchermoLinee::ButtonComando(const QString& psKey, bool) {
    try {
        // On any error richiestaPosiz_ is cleared, the error shown and its text returned as the
        // result; the second argument is not used.
        return comando(psKey);
    } catch (const std::exception& e) {
        richiestaPosiz_ = 0;
        mostraErrore(e);
        return QString::fromUtf8(e.what());
    }
}

QString SchermoLinee::comando(const QString& psKey) {
    if (!ogLinPag_) return {};
    LinPag& l = Linee();
    QString chiave = psKey;
    // Save on a new line is handled as an insertion.
    if (chiave == QLatin1String("Salva") && l.LeggiStato() == LinPag::Nuova) chiave = QStringLiteral("Inserisci");
    richiestaPosiz_ = 0;
    QString risultato;
    QWidget* attivo = focusWidget();
    controlloAttivo_ = attivo ? attivo->objectName() : QString();
    // The focused box's leave rules run before the command, as if the focus had left it.
    if (controlloAttivo_ == QLatin1String("txt")) txt_LostFocus(IndiceElemento(attivo));
    if (chiave == QLatin1String("EsciNoSalva")) {
        // controlloUscita_ 0 makes Form_Unload skip ControllaDati and ask instead whether to leave
        // without saving.
        controlloUscita_ = 0;
        chiave = QStringLiteral("Chiudi");
    }
    if (chiave == QLatin1String("Inserisci")) {
        const int stato = l.LeggiStato();
        // While scrolling, a text from VerificaPrimaInserire other than "-1", "-2" or empty goes
        // to ConfermaPrimaInserire, whose non-empty answer stops the command; any other text
        // prepares the insertion. Either way the new line is positioned (-1).
        if (stato == LinPag::Scorrimento) {
            const QString t = l.VerificaPrimaInserire();
            if (t != QLatin1String("-1") && t != QLatin1String("-2") && !t.isEmpty()) {
                const QString t2 = l.ConfermaPrimaInserire(t);
                if (!t2.isEmpty()) return t2;
            } else {
                l.PreparaInserimento();
            }
            insPosizionato_ = -1;
            richiestaPosiz_ = -1;
        } else if (stato == LinPag::Nuova) {
            // On a new line, the line typed is saved first with the earlier positioning; a
            // non-empty result stops the command before another line is started.
            richiestaPosiz_ = insPosizionato_;
            l.LanciaComando(QStringLiteral("Salva"), risultato);
            if (!risultato.isEmpty()) return risultato;
            CompletaInserisci(chiave);
        } else {
            insPosizionato_ = -1;
            richiestaPosiz_ = -1;
        }
        // CompletaInserisci turns the key into Nuovo, so the component starts a new line.
        CompletaInserisci(chiave);
    }
    // A close during the save may have released the component.
    if (!ogLinPag_) return risultato;
    l.LanciaComando(chiave, risultato);
    // insPosizionato_ keeps the request, so a later save on the new line (the Nuova branch) starts
    // the next line positioned the same way.
    insPosizionato_ = richiestaPosiz_;
    return risultato;
}

void SchermoLinee::CompletaInserisci(QString& psKey) {
    // Only with a positioned request does the new line go after the current row: row 3 gives
    // position 4 and insertion row 3, while no row (-1) gives -1 for both.
    if (richiestaPosiz_ != 0 && ogLinPag_) {
        LinPag& l = Linee();
        const int riga = l.RigaCorrente();
        l.ImpPosInserimento(riga >= 0 ? riga + 1 : -1);
        l.ImpRigaInserimento(riga);
        l.ImpModoInserimento(1);
    }
    // The key becomes Nuovo in every case.
    psKey = QStringLiteral("Nuovo");
}

void SchermoLinee::AnnullaIns() {
    // Only an empty new row is dropped this way.
    if (!RigaVuota() || !ogLinPag_) return;
    LinPag& l = Linee();
    const Valore prima = l.LeggiParLinee(QStringLiteral("MsgAnn"));
    // MsgAnn is set to "N" for the cancel, and its earlier value is put back afterwards unless the
    // cancel released the component.
    l.ImpParLinee(QStringLiteral("MsgAnn"), Valore(QStringLiteral("N")));
    ButtonComando(QStringLiteral("Annulla"), true);
    if (ogLinPag_) l.ImpParLinee(QStringLiteral("MsgAnn"), prima);
}

void SchermoLinee::DatRefresh() {
    try {
        Linee().RinfrescaDati();
    } catch (const std::exception& e) {
        mostraErrore(e);
    }
}

void SchermoLinee::MenuFrm() {
    if (testata) testata->MenuTestata();
}

void SchermoLinee::ChiudiFrm() {
    // chiusuraRichiesta_ 1 keeps Form_Unload from running the focused box's leave handler; it is
    // cleared afterwards whatever Scarica returns.
    chiusuraRichiesta_ = 1;
    Scarica();
    chiusuraRichiesta_ = 0;
}

// ---- Hooks

int SchermoLinee::PersLPaPri(int piOper, Valore& pvRit, QList<Valore>&) {
    try {
        // A new line starts with no remembered entry values; on error the text goes back in pvRit
        // and the method returns 1.
        if (piOper == OperLin::NuovaRiga) valoriIngresso_.clear();
        return HookPrimaSchermo(piOper, pvRit);
    } catch (const std::exception& e) {
        mostraErrore(e);
        pvRit = Valore(QString::fromUtf8(e.what()));
        return 1;
    }
}

int SchermoLinee::PersLPaDop(int piOper, Valore&, QList<Valore>& pvArray) {
    try {
        switch (piOper) {
        case OperLin::Annulla:
            // On cancel, the box at index 10, the first key field given to the component, goes
            // back to the normal colour.
            if (QLineEdit* b = txt.value(10)) Colora(b, ctx().glColNormale);
            break;
        case OperLin::CambioStato:
            // Leaving the new-line state drops any positioned insertion, both here and in the
            // component.
            if (pvArray.value(0).intero() != LinPag::Nuova) {
                insPosizionato_ = 0;
                Linee().ImpModoInserimento(0);
                Linee().ImpPosInserimento(-1);
                Linee().ImpRigaInserimento(-1);
            }
            // The operation label reads Inserimento on a new line and Variazione otherwise.
            labTipOpe->setText(pvArray.value(0).intero() == LinPag::Nuova ? QStringLiteral("Inserimento") : QStringLiteral("Variazione"));
            break;
        case OperLin::NuovaRiga:
            // NuovaRiga and Mostrata both refresh the non-text controls and the focused box's
            // entry value.
            AggNonText();
            ricordaIngresso();
            break;
        case OperLin::Mostrata:
            AggNonText();
            ricordaIngresso();
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        mostraErrore(e);
    }
    // Always 0, errors included.
    return 0;
}

void SchermoLinee::ricordaIngresso() {
    // A row just shown (loaded, new, cancelled, saved, moved to) is what the
    // box holding the cursor was entered with: a value kept from before would
    // make leaving it run the box's rules on a line nobody changed (and count
    // it as changed), and none at all would hide what is typed next.
    valoriIngresso_.clear();
    QWidget* attivo = focusWidget();
    if (!attivo || attivo->objectName() != QLatin1String("txt")) return;
    const int indice = IndiceElemento(attivo);
    // Only a focused widget that is the very box stored at its index counts.
    if (QLineEdit* box = txt.value(indice); box == attivo) valoriIngresso_[indice] = box->text();
}

int SchermoLinee::Domanda(const RichiestaMsgCom& r) {
    // The first button defaults to &Ok; a second and third are passed when given, and any further
    // ones are ignored.
    return frmMsgCom::msgCom(r.messaggio, r.bottoni.value(0, QStringLiteral("&Ok")),
                             r.bottoni.size() > 1 ? std::optional<QString>(r.bottoni[1]) : std::nullopt,
                             r.bottoni.size() > 2 ? std::optional<QString>(r.bottoni[2]) : std::nullopt, std::nullopt,
                             r.larghezzaPerc, r.margine, 0, r.bottonePredefinito);
}

void SchermoLinee::MostraMessaggio(const QString& testo) { labMessaggio->setText(testo); }

void SchermoLinee::ovfrmBookmark(const QString& segnalibro) {
    segnalibro_ = segnalibro;
    // Vai a is enabled only with a non-empty bookmark.
    for (QAction* a : tolLinPag_->actions())
        if (a->objectName() == QLatin1String("VaiA")) a->setEnabled(!segnalibro_.isEmpty());
}

std::optional<QString> SchermoLinee::ChiediTesto(const QString& domanda) {
    // nullopt when there is no dialog service.
    if (!ctx().ggDialoghi) return std::nullopt;
    return ctx().ggDialoghi->inputBox(domanda, windowTitle(), QString());
}

// ---- Keys and boxes

void SchermoLinee::Form_KeyDown(int& KeyCode, int Shift) {
    if (!ogLinPag_) return;
    try {
        LinPag& l = Linee();
        // Esc on a new line drops an empty line silently and a typed one through Annulla.
        // flagTasto_ 1, set by F10 below, makes the first Esc after it do neither, and the flag is
        // cleared either way.
        if (KeyCode == Tasto::Esc && Shift == 0 && l.LeggiStato() == LinPag::Nuova) {
            // Only an untouched new line goes silently; the component asks
            // before dropping what was typed.
            if (flagTasto_ != 1) {
                if (RigaVuota()) AnnullaIns();
                else ButtonComando(QStringLiteral("Annulla"), true);
            }
            flagTasto_ = 0;
        }
        // A key taken by the shared form handler goes no further.
        if (GestTastiForm(KeyCode, Shift, *this) > 0) return;
        QString scelto;
        // F10 on an empty new line drops it and closes the screen, setting flagTasto_ and changing
        // the caller's KeyCode.
        if (ogLinPag_ && KeyCode == Tasto::F10 && Shift == 0 && l.LeggiStato() == LinPag::Nuova && RigaVuota()) {
            flagTasto_ = 1;
            AnnullaIns();
            KeyCode = 72;
            scelto = QStringLiteral("Chiudi");
        } else if (Shift == Maiusc::Alt && KeyCode == 'E') {
            scelto = QStringLiteral("EsciNoSalva");
        }
        QWidget* attivo = focusWidget();
        const bool combo = !attivo || attivo->objectName().compare(QLatin1String("cob"), Qt::CaseInsensitive) == 0;
        const bool navigazione = KeyCode == Tasto::PagSu || KeyCode == Tasto::PagGiu || KeyCode == Tasto::Su || KeyCode == Tasto::Giu;
        // With a combo focused, or nothing focused, paging and arrow keys go no further here.
        if (combo && navigazione) return;
        if (!scelto.isEmpty()) {
            QAction* bottone = nullptr;
            for (QAction* a : tolLinPag_->actions())
                if (a->objectName() == scelto) bottone = a;
            // "Chiudi" after F10 on an empty new line closes whatever the toolbar shows.
            if (scelto == QLatin1String("Chiudi") || (bottone && bottone->isVisible() && bottone->isEnabled()))
                ButtonComando(scelto, true);
            return;
        }
        // Any other key goes to the shared command keys.
        if (ogLinPag_) TastiComandi(KeyCode, Shift, *this, false, true, false);
    } catch (const std::exception& e) {
        mostraErrore(e);
    }
}

void SchermoLinee::txt_GotFocus(int Index) {
    QLineEdit* box = txt.value(Index);
    if (!box || !ogLinPag_) return;
    // Excluded boxes get no description from the component; the entry value is recorded for
    // txt_LostFocus to compare.
    if (!Escluso(Index)) Linee().LeggiDescrCampo(NomeCampo(Index));
    valoriIngresso_[Index] = box->text();
    SelezTestoAttivo();
    ColoreFocus(box);
}

void SchermoLinee::txt_LostFocus(int Index) {
    QLineEdit* box = txt.value(Index);
    // Nothing runs once unloading has begun (scaricamento_ -1) or when there is no component.
    if (!box || scaricamento_ == -1 || !ogLinPag_) return;
    try {
        ColorePerdeFocus(box);
        labMessaggio->clear();
        if (!Escluso(Index)) Linee().ControllaCampo(NomeCampo(Index), Linee().LeggiValoreCampo(NomeCampo(Index)));
        // The comparison ignores case, and a box with no entry value counts as unchanged. Example:
        // entered as "abc" and left as "ABC" is not a change.
        const bool variato = box->text().compare(valoriIngresso_.value(Index, box->text()), Qt::CaseInsensitive) != 0;
        // A box left red gets the numeric message only when it changed and no other message is
        // shown. Its rules do not run and its entry value stays, so leaving it again still counts
        // as a change.
        if (Rosso(box)) {
            if (variato && labMessaggio->text().isEmpty()) labMessaggio->setText(QStringLiteral("Campo numerico: valore non valido"));
            return;
        }
        // The box's rules get the change flag, then the value left becomes the new entry value.
        RegoleCampo(Index, variato);
        valoriIngresso_[Index] = box->text();
    } catch (const std::exception& e) {
        mostraErrore(e);
    }
}

// ---- Closing

void SchermoLinee::closeEvent(QCloseEvent* e) {
    // Accepted once the screen is already closed or when the unload goes through; otherwise the
    // window stays open.
    if (chiuso_ || Form_Unload()) e->accept();
    else e->ignore();
}

bool SchermoLinee::Scarica() {
    if (chiuso_) return true;
    if (!Form_Unload()) return false;
    // Hidden, not closed; Form_Unload has already scheduled the deletion.
    hide();
    return true;
}

bool SchermoLinee::Form_Unload() {
    if (chiuso_) return true;
    // A screen that never finished loading closes with no questions.
    if (!caricata_ || !ogLinPag_) {
        chiuso_ = true;
        return true;
    }
    QString nome;
    QWidget* attivo = focusWidget();
    try {
        // Unless ChiudiFrm asked for the close, the focused box is left first so its value is
        // checked.
        if (chiusuraRichiesta_ == 0) {
            nome = attivo ? attivo->objectName() : QString();
            if (nome == QLatin1String("txt")) txt_LostFocus(IndiceElemento(attivo));
        }
        LinPag& l = Linee();
        // The component may refuse outright. Otherwise state 1 either runs ControllaDati (normal
        // close) or, after EsciNoSalva, asks whether to leave without saving and cancels on any
        // answer but Ok. Without a dialog service no question is asked and the close goes on.
        bool annulla = !l.PuoChiudere();
        if (!annulla) {
            int s = l.LeggiStatoChiusura();
            if (s == 1 && controlloUscita_ != 0) {
                annulla = !ControllaDati();
            } else {
                controlloUscita_ = -1;
                s = l.LeggiStatoChiusura();
                if (s == 1)
                    annulla = ctx().ggDialoghi &&
                              ctx().ggDialoghi->msgBox(QStringLiteral("Confermi Uscita SENZA SALVATAGGIO dei Dettagli"),
                                                       StileMsg::OkAnnulla | StileMsg::Domanda | StileMsg::SecondoPredefinito,
                                                       ctx().gsTitoloApp) != RispostaMsg::Ok;
            }
        }
        if (annulla) {
            // A cancelled close re-enters the box it left, which records its entry value again.
            if (nome == QLatin1String("txt")) txt_GotFocus(IndiceElemento(attivo));
            chiusuraRichiesta_ = 0;
            return false;
        }
        timLinPag->stop();
        // The lines component may be closing the screen from inside one of its
        // commands: it goes once that command has returned.
        QTimer::singleShot(0, [p = ogLinPag_.release(), a = adattatore_.release()] {
            delete a;
            delete p;
        });
        // scaricamento_ -1 stops any later leave handler of the boxes.
        scaricamento_ = -1;
        chiuso_ = true;
        caricata_ = false;
        // The program ends once no form is left: the host checks again.
        if (ctx().ggOspite) ctx().ggOspite->ChiudiRichiesto(0);
        if (testata) testata->DopoGestDettaglio();
        chiusuraRichiesta_ = 0;
        // The screen deletes itself once control returns to the event loop.
        deleteLater();
        return true;
    } catch (const std::exception& e) {
        mostraErrore(e);
        chiusuraRichiesta_ = 0;
        return false;
    }
}
