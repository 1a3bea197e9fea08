/*
 * A list screen with a toolbar of commands, selection boxes, a search frame and a grid, driven by
 * two components: a list (Comlin) that fills the grid and the row counter from an SQL recordset,
 * and a pager (LisPag) that holds the selections and the link to a header page. MostraLista loads
 * the screen on its first call; Form_Load connects both components to the toolbar, grid, counter,
 * search controls and the firm database, and then "Ricerca" runs. Each toolbar key goes to the
 * list first and then to the pager. A zero-interval single-shot timer runs a deferred step once
 * the event is over: selecting the clicked row, or giving focus back to the selection box that a
 * command left. Closing tells the header page, hides the screen and deletes the components once
 * the event loop is back.
 */
#include "common/schermi/SchermoLista.h"

#include "common/schermi/BarraComandi.h"

#include "common/FrmMsgCom.h"
#include "common/form/Tastiera.h"
#include "common/form/UtilForm.h"
#include "components/core/ErroreRun.h"
#include "components/platform/ServizioDialoghi.h"
#include "common/schermi/AnnoPredefinito.h"
#include "common/schermi/TestataAperta.h"
#include "contesto/Contesto.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QToolBar>

namespace {

// One toolbar button: its action key, the tooltip whose text after the first space becomes the
// caption, and whether a separator follows it.
struct Bottone {
    const char* chiave;
    const char* suggerimento;
    bool separatoreDopo;
};
// Toolbar order follows this array. "Posiz" stays disabled with no handler, and "Stampa" starts
// hidden until Form_Load shows it.
constexpr Bottone kBottoni[] = {
    {"Ricerca", "(R) Ricerca Dati", false},
    {"AzzSel", "(Z) Azzera Selezioni", false},
    {"Torna", "(O) Torna alla maschera chiamante", false},
    {"Seleziona", "(E) Seleziona il dato cercato", true},
    {"Punta", "(P) Puntatore", false},
    {"VaiA", "(V) Vai a", true},
    {"Inizio", "(I) Inizio Archivio", false},
    {"Posiz", "", false},
    {"Fine", "(F) Fine Archivio", true},
    {"Aggiorna", "(G) Aggiorna", false},
    {"Trova", "(T) Trova", false},
    {"Stampa", "(S) Stampa", true},
    {"Chiudi", "(H) Chiudi", false},
    {"Menu", "(M) Menu", false},
};

// Drops the first space-separated word: "(R) Ricerca Dati" gives "Ricerca Dati".
QString Didascalia(const char* suggerimento) { return QString::fromUtf8(suggerimento).section(QLatin1Char(' '), 1); }

// Function-local static holding the factory that ImpDialogoStampa sets; it stays empty until then.
std::function<DialogoStampaLista*()>& dialogoStampa() {
    static std::function<DialogoStampaLista*()> d;
    return d;
}

// Hands the list print to the program's dialog, made when first needed.
class DialogoDifferito : public DialogoStampaLista {
public:
    // The factory is called on every print request; while none is set, the request does nothing.
    void ApriStampaLista(Comlin& lista) override {
        if (dialogoStampa()) dialogoStampa()()->ApriStampaLista(lista);
    }
};

}  // namespace

// The holder is shared, so this replaces the factory for every list screen.
void SchermoLista::ImpDialogoStampa(std::function<DialogoStampaLista*()> dialogo) { dialogoStampa() = std::move(dialogo); }

SchermoLista::SchermoLista(const QString& nomeForm, const QString& caption) {
    setObjectName(nomeForm);
    costruisci(caption);
}

SchermoLista::~SchermoLista() = default;

// Fixed pixel layout for an 800x560 window; only the grid follows later resizes.
void SchermoLista::costruisci(const QString& caption) {
    caption_ = caption;
    setWindowTitle(caption);
    resize(800, 560);
    setMinimumSize(400, 300);
    tolComlin_ = new QToolBar(this);
    tolComlin_->setGeometry(0, 0, 800, 32);
    for (const Bottone& b : kBottoni) {
        QAction* a = tolComlin_->addAction(Didascalia(b.suggerimento));
        a->setObjectName(QString::fromLatin1(b.chiave));
        a->setToolTip(QString::fromUtf8(b.suggerimento));
        const QString chiave = a->objectName();
        if (chiave == QLatin1String("Posiz")) a->setEnabled(false);
        else connect(a, &QAction::triggered, this, [this, chiave] { ButtonComando(chiave); });
        if (chiave == QLatin1String("Stampa")) a->setVisible(false);
        if (b.separatoreDopo) tolComlin_->addSeparator();
    }
    // Placeholder text until SettaRecordset writes the list's two counter values joined by " / ".
    txtRiga_ = new QLineEdit(QStringLiteral("99999 / 99999"), this);
    txtRiga_->setObjectName(QStringLiteral("txtRiga"));
    txtRiga_->setReadOnly(true);
    txtRiga_->setFocusPolicy(Qt::NoFocus);
    txtRiga_->setGeometry(680, 36, 110, 22);

    dbgRiga = new QTableView(this);
    dbgRiga->setGeometry(4, 162, 792, 394);
    // A click and a double click both only schedule the deferred "Seleziona" through
    // dbgRiga_Click.
    connect(dbgRiga, &QTableView::clicked, this, [this] { dbgRiga_Click(); });
    connect(dbgRiga, &QTableView::doubleClicked, this, [this] { dbgRiga_Click(); });
    // The filter goes on the view for Return and Enter, and on its viewport, which is the widget
    // that receives the mouse moves.
    dbgRiga->installEventFilter(this);
    dbgRiga->viewport()->installEventFilter(this);
    dbgRiga->setMouseTracking(true);
    connect(dbgRiga->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { dbgRiga_HeadClick(c); });
    // After a column resize the next deferred "Seleziona" is skipped, so resizing a column never
    // selects a row.
    connect(dbgRiga->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { saltaSelezione_ = true; });

    auto* fraCerca = new QGroupBox(this);
    fraCerca->setObjectName(QStringLiteral("FraCerca"));
    fraCerca->setGeometry(400, 62, 396, 96);
    ComCerca = new QPushButton(QStringLiteral("Cerca in:"), fraCerca);
    ComCerca->setGeometry(6, 8, 80, 24);
    connect(ComCerca, &QPushButton::clicked, this, [this] { ButtonComando(QStringLiteral("Cerca")); });
    CobCerca = new QComboBox(fraCerca);
    CobCerca->setGeometry(92, 8, 140, 24);
    txtCerca = new QLineEdit(fraCerca);
    txtCerca->setObjectName(QStringLiteral("txtCerca"));
    txtCerca->setGeometry(238, 8, 150, 24);
    // The search text is entered as a selection field is: all of it selected, the focus colour.
    txtCerca->installEventFilter(this);
    auto* labCerca = new QLabel(QStringLiteral("Direzione ricerca:"), fraCerca);
    labCerca->setObjectName(QStringLiteral("LabCerca"));
    labCerca->setGeometry(6, 40, 110, 22);
    fraCercaOpt = new QGroupBox(QStringLiteral("Direzione Ricerca"), fraCerca);
    fraCercaOpt->setObjectName(QStringLiteral("fraCercaOpt"));
    fraCercaOpt->setGeometry(118, 32, 272, 62);
    const char* direzioni[] = {"Primo", "Successivo", "Precedente", "Ultimo"};
    // Two rows of two: index 0 at (8,18), 1 at (140,18), 2 at (8,38), 3 at (140,38).
    for (int i = 0; i < 4; ++i) {
        optDirez[i] = new QRadioButton(QString::fromLatin1(direzioni[i]), fraCercaOpt);
        ImpostaElemento(optDirez[i], QStringLiteral("optDirez"), i);
        optDirez[i]->setGeometry(8 + (i % 2) * 132, 18 + (i / 2) * 20, 126, 20);
    }
    optDirez[0]->setChecked(true);

    // A single shot with interval 0 fires once the event loop is back, after the handlers of the
    // current event have finished.
    timVarie = new QTimer(this);
    timVarie->setSingleShot(true);
    timVarie->setInterval(0);
    connect(timVarie, &QTimer::timeout, this, [this] { timVarie_Timer(); });
}

// The grid's left margin is used again on the right and at the bottom; with x = 4 and width 800
// the grid is 792 wide. std::max keeps the size from going negative in a small window.
void SchermoLista::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const int bordo = dbgRiga->x();
    dbgRiga->resize(std::max(0, width() - 2 * bordo), std::max(0, height() - dbgRiga->y() - bordo));
}

// The box sits 4 pixels right of its label. It is registered in txt under indice and tagged "txt"
// with that index, which ButtonComando and timVarie_Timer read back through IndiceElemento.
QLineEdit* SchermoLista::Campo(int indice, const QString& etichetta, int x, int y, int larghezza, int larghEtichetta) {
    auto* l = new QLabel(etichetta, this);
    l->setGeometry(x, y, larghEtichetta, 22);
    auto* e = new QLineEdit(this);
    ImpostaElemento(e, QStringLiteral("txt"), indice);
    e->setGeometry(x + larghEtichetta + 4, y, larghezza, 22);
    l->setBuddy(e);
    txt[indice] = e;
    return e;
}

// Back to design values: the title, every selection box empty and normal coloured, the search
// cleared, the direction set to "Primo", then the screen's own AzzAltro.
void SchermoLista::ValoriDiProgetto() {
    setWindowTitle(caption_);
    for (QLineEdit* box : std::as_const(txt)) {
        box->clear();
        ImpostaBackColor(box, ctx().glColNormale);
    }
    txtCerca->clear();
    ImpostaBackColor(txtCerca, ctx().glColNormale);
    CobCerca->clear();
    optDirez[0]->setChecked(true);
    AzzAltro();
}

QString SchermoLista::AnnoPredefinito() { return QString::number(::AnnoPredefinito(ctx().gtDataLavoro)); }

// The list and its adapter are made together on first use, and made anew on the next call after
// Form_Unload has released them.
Comlin& SchermoLista::Lista() {
    if (!ogComlin_) {
        ogComlin_ = std::make_unique<Comlin>();
        adattLista_ = std::make_unique<AdattatoreComponente<Comlin>>(*ogComlin_);
    }
    return *ogComlin_;
}

LisPag& SchermoLista::Pager() {
    if (!ogLisPag_) {
        ogLisPag_ = std::make_unique<LisPag>();
        adattPager_ = std::make_unique<AdattatoreComponente<LisPag>>(*ogLisPag_);
    }
    return *ogLisPag_;
}

// ---- Loading

bool SchermoLista::Form_Load() {
    try {
        // Both components exist before the toolbar is arranged and the design values are set.
        Lista();
        Pager();
        DisponiComandi(*tolComlin_, *this);
        ValoriDiProgetto();
        InizForm(*this, false, false, true, false);
        indiceCampo_ = -1;
        scaricamento_ = false;
        azioneDifferita_ = 0;
        saltaSelezione_ = false;
        LisPag& p = Pager();
        Comlin& c = Lista();
        p.ImpToolbar(tolComlin_);
        p.ImpComlin(&c);
        for (QAction* a : tolComlin_->actions())
            if (a->objectName() == QLatin1String("Stampa")) a->setVisible(true);
        // One static forwarder serves every list screen; it reaches the dialog through the shared
        // factory.
        static DialogoDifferito differito;
        p.LeggiComlin()->ofrmComlinSTampa = &differito;
        p.ImpForm(this);
        DefinisciSelezioni(p);
        c.ImpForm(this);
        c.ImpToolbar(tolComlin_);
        c.ImpContatore(txtRiga_);
        c.ImpGriglia(dbgRiga);
        // Throwing here skips the database hand-over. Form_Load then returns false, so MostraLista
        // stays unloaded and tries to load again on its next call.
        if (!ctx().ggGestDb) throw ErroreRun(NumErrore::OggettoNonImpostato, QStringLiteral("Database della ditta non aperto"), objectName());
        c.ImpDatabase(ctx().ggGestDb.get(), ctx().gsIdDbase);
        c.ImpCerca(txtCerca, CobCerca, {optDirez[0], optDirez[1], optDirez[2], optDirez[3]});
        p.ImpColErrore(ctx().glColErrore);
        p.ImpColSfondo(ctx().glColNormale);
        saltaSelezione_ = false;
        p.ConcludiIniz();
        // A header page given to impOggBase before loading is handed over here; one given after
        // loading goes straight to the pager there.
        if (pagina_) p.ImpPagTestata(pagina_);
        FineInizForm(*this, false, false, true);
        return true;
    } catch (const std::exception& e) {
        if (const auto* r = dynamic_cast<const ErroreRun*>(&e)) frmMsgCom::MsgErrfrm(*r);
        return false;
    }
}

void SchermoLista::impOggBase(ComPag* pagina) {
    pagina_ = pagina;
    if (ogLisPag_) ogLisPag_->ImpPagTestata(pagina);
}

// Loading happens once, and the first load also runs "Ricerca"; later calls only bring the window
// forward. After a failed load nothing is shown.
void SchermoLista::MostraLista() {
    if (!caricata_) {
        caricata_ = Form_Load();
        if (!caricata_) return;
        ButtonComando(QStringLiteral("Ricerca"));
    }
    show();
    raise();
    activateWindow();
}

// ---- Commands

void SchermoLista::ButtonComando(const QString& psKey) {
    // Before loading or after unloading the components are absent and every key is ignored.
    if (!ogComlin_ || !ogLisPag_) return;
    QWidget* attivo = focusWidget();
    controlloComando_ = attivo ? attivo->objectName() : QString();
    indiceCampo_ = -1;
    // A focused selection box is left as if focus had moved away, so its colour and format apply
    // before the command reads it. The deferred step 2 may enter it again afterwards.
    if (controlloComando_ == QLatin1String("txt")) {
        indiceCampo_ = IndiceElemento(attivo);
        txt_LostFocus(indiceCampo_);
    }
    // A failed print ends here: the pager never gets the key and no deferred step is queued.
    if (psKey.compare(QLatin1String("Stampa"), Qt::CaseInsensitive) == 0) {
        if (Lista().Modello().rowCount() == 0) return;  // an empty list is never printed
        try {
            Lista().LanciaComando(psKey);
        } catch (const std::exception& e) {
            if (const auto* r = dynamic_cast<const ErroreRun*>(&e)) frmMsgCom::MsgErrfrm(*r);
            else frmMsgCom::MsgErrfrm(ErroreRun(NumErrore::ErroreSql, QString::fromUtf8(e.what()), objectName()));
            return;
        }
    } else {
        try {
            Lista().LanciaComando(psKey);
        } catch (const std::exception& e) {
            // A command of the list failed; the pager still gets the key, as
            // the list would have gone on. The user sees why.
            if (const auto* r = dynamic_cast<const ErroreRun*>(&e)) frmMsgCom::MsgErrfrm(*r);
        }
    }
    if (!ogLisPag_) return;  // closed by the command
    try {
        Pager().LanciaComando(psKey);
        // After the pager has cleared its selections, AzzAltro also clears the screen's own
        // controls.
        if (psKey.compare(QLatin1String("AzzSel"), Qt::CaseInsensitive) == 0) AzzAltro();
    } catch (const std::exception& e) {
        if (const auto* r = dynamic_cast<const ErroreRun*>(&e)) frmMsgCom::MsgErrfrm(*r);
    }
    // While unloading nothing is queued; otherwise step 2 runs after this event.
    if (!scaricamento_) {
        azioneDifferita_ = 2;
        timVarie->start();
    }
}

// Step 1 comes from a grid click or Enter, step 2 from a finished command. Either way the step
// goes back to 0 at the end.
void SchermoLista::timVarie_Timer() {
    timVarie->stop();
    if (azioneDifferita_ == 1) {
        // "Seleziona" passes through ButtonComando, which queues step 2 again; with the focus on
        // the grid, indiceCampo_ is -1 and that step does nothing.
        if (!saltaSelezione_) ButtonComando(QStringLiteral("Seleziona"));
        saltaSelezione_ = false;
    } else if (azioneDifferita_ == 2 && indiceCampo_ >= 0) {
        QWidget* attivo = focusWidget();
        // The box is entered again only while focus is still on the same selection box, by name
        // and index; if the command moved focus elsewhere, nothing happens.
        if (attivo && attivo->objectName() == controlloComando_ && controlloComando_ == QLatin1String("txt") &&
            IndiceElemento(attivo) == indiceCampo_)
            txt_GotFocus(indiceCampo_);
        controlloComando_.clear();
        indiceCampo_ = -1;
    }
    azioneDifferita_ = 0;
}

void SchermoLista::dbgRiga_Click() {
    azioneDifferita_ = 1;
    timVarie->start();
}

// saltaSelezione_ is set so that a deferred selection arriving with the header click is skipped. A
// result of 1 or an ErroreRun means failure, and the message shows only when the dialog service
// exists.
void SchermoLista::dbgRiga_HeadClick(int ColIndex) {
    saltaSelezione_ = true;
    int esito = 1;
    try {
        esito = Lista().Ordina(ColIndex);
    } catch (const ErroreRun&) {
        esito = 1;
    }
    if (esito == 1 && ctx().ggDialoghi)
        ctx().ggDialoghi->msgBox(QStringLiteral("Impossibile ordinare su questo campo"), StileMsg::SoloOk, ctx().gsTitoloApp);
}

bool SchermoLista::eventFilter(QObject* o, QEvent* e) {
    if (o == txtCerca && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)) {
        // Another window coming forward and going back moves no focus inside the list.
        const Qt::FocusReason motivo = static_cast<QFocusEvent*>(e)->reason();
        if (motivo != Qt::ActiveWindowFocusReason && motivo != Qt::PopupFocusReason) {
            // The whole search text is selected on entry, so typing replaces it.
            if (e->type() == QEvent::FocusIn) {
                txtCerca->selectAll();
                ColoreFocus(txtCerca);
            } else {
                ColorePerdeFocus(txtCerca);
            }
        }
    }
    if (o == dbgRiga && e->type() == QEvent::KeyPress) {
        // This flag makes dbgRiga_MouseMove ignore the first mouse move after a key press in the
        // grid.
        tastoPremuto_ = true;
        const int tasto = static_cast<QKeyEvent*>(e)->key();
        if (tasto == Qt::Key_Return || tasto == Qt::Key_Enter) dbgRiga_Click();
    } else if (o == dbgRiga->viewport() && e->type() == QEvent::MouseMove) {
        dbgRiga_MouseMove(static_cast<QMouseEvent*>(e)->position().toPoint().y());
    }
    // Events are only watched, never consumed, so the widgets still handle them as usual.
    return QWidget::eventFilter(o, e);
}

// The current row follows the pointer only while the context flag gbLisSpostaCurs is set and the
// list exists.
void SchermoLista::dbgRiga_MouseMove(int y) {
    if (!ctx().gbLisSpostaCurs || !ogComlin_) return;
    if (tastoPremuto_) {
        tastoPremuto_ = false;
        return;
    }
    // rowAt gives -1 below the last row, which is ignored, and the row already current is not
    // moved to again.
    const int riga = dbgRiga->rowAt(y);
    if (riga >= 0 && riga != Lista().RigaCorrente()) Lista().VaiARiga(riga);
}

void SchermoLista::txt_LostFocus(int Index) {
    // An index with no box gives null, and nothing is done.
    if (QLineEdit* box = txt.value(Index)) {
        ColorePerdeFocus(box);
        FormattaSelezione(Index);
    }
}

// ---- Call-backs

bool SchermoLista::VerSelez() { return !Pager().SelezioneNonValida(); }

// Keeps the SQL, hands it to the list, then refreshes the counter box from the list's two counter
// values.
void SchermoLista::SettaRecordset(const QString& psSql) {
    sql_ = psSql;
    Lista().ImpostaRecordset(psSql);
    QString a, b;
    Lista().LeggiContatore(a, b);
    txtRiga_->setText(a + QStringLiteral(" / ") + b);
}

// "VaiA" is enabled exactly while a non-empty bookmark is kept.
void SchermoLista::ovfrmBookmark(const QString& segnalibro) {
    segnalibro_ = segnalibro;
    for (QAction* a : tolComlin_->actions())
        if (a->objectName() == QLatin1String("VaiA")) a->setEnabled(!segnalibro.isEmpty());
}

int SchermoLista::Domanda(const RichiestaMsgCom& r) {
    // With no buttons given, the first is "&Ok"; a second and third are passed only when present,
    // and any beyond three are dropped.
    return frmMsgCom::msgCom(r.messaggio, r.bottoni.value(0, QStringLiteral("&Ok")),
                             r.bottoni.size() > 1 ? std::optional<QString>(r.bottoni[1]) : std::nullopt,
                             r.bottoni.size() > 2 ? std::optional<QString>(r.bottoni[2]) : std::nullopt);
}

// The value lives in the shared context, so all screens read and write the same state.
void SchermoLista::oiStaAtt(int valore) { ctx().giStaAtt = valore; }
int SchermoLista::oiStaAtt() const { return ctx().giStaAtt; }

// False without a pager, that is before loading or after unloading.
bool SchermoLista::ListaAvanti() { return ogLisPag_ && Pager().PaginaAvanti(); }
bool SchermoLista::ListaIndietro() { return ogLisPag_ && Pager().PaginaIndietro(); }

// The screen is only hidden and stays loaded, so a later MostraLista shows it again without a new
// load or "Ricerca".
void SchermoLista::TornaTestata() {
    hide();
    if (testata) {
        QWidget* w = testata->FinestraTestata();
        w->show();
        w->raise();
        w->activateWindow();
    }
}

void SchermoLista::MenuFrm() {
    if (testata) testata->MenuTestata();
}

void SchermoLista::ChiudiFrm() { close(); }

void SchermoLista::closeEvent(QCloseEvent* e) {
    Form_Unload();
    e->accept();
}

void SchermoLista::Form_Unload() {
    // The flag is set first so that a ButtonComando still running queues nothing. Stopping the
    // timer keeps a pending step from touching the components, and clearing caricata_ makes the
    // next MostraLista load again.
    scaricamento_ = true;
    timVarie->stop();
    if (ogLisPag_ && ogLisPag_->LeggiPagTestata()) ogLisPag_->LeggiPagTestata()->ChiusaLista(0);
    caricata_ = false;
    // The components may be on the call stack of the command that closed the
    // list: they go once the event loop is back.
    auto* lista = ogComlin_.release();
    auto* pager = ogLisPag_.release();
    auto* a1 = adattLista_.release();
    auto* a2 = adattPager_.release();
    // The adapters go before the components they wrap. The lambda has no context object, so it
    // runs even if the screen is gone by then.
    QTimer::singleShot(0, [lista, pager, a1, a2] {
        delete a1;
        delete a2;
        delete pager;
        delete lista;
    });
    hide();
}
