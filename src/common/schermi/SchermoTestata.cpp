/*
 * Implements the header screen frame: a fixed 800×560 window whose toolbar actions each send their
 * key to ButtonComando, plus text boxes, check boxes and a read-only grid of detail rows.
 * Form_Load creates the page component, lets the derived screen give its table and fields, and
 * links a new list screen to the page. A command first runs the leave rules of the focused box,
 * then runs on the page, updates the operation label, and either opens the lines screen or starts
 * timComPag to restore that box's focus handling. PersPagPri and PersPagDop react to the page's
 * operations. GestDettaglio and DopoGestDettaglio hand control to the lines screen and back, and
 * Form_QueryUnload and Form_Unload close the lines screen first and the page last.
 */
#include "common/schermi/SchermoTestata.h"

#include "common/schermi/BarraComandi.h"

#include "common/FrmMsgCom.h"
#include "common/MsgErrori.h"
#include "common/form/Tastiera.h"
#include "common/form/UtilForm.h"
#include "components/core/ErroreRun.h"
#include "components/db/GestoreDb.h"
#include "components/pages/CampiTabella.h"
#include "components/util/UtilGenerali.h"
#include "common/schermi/CasellaSpunta.h"
#include "common/schermi/SchermoLinee.h"
#include "common/schermi/SchermoLista.h"
#include "contesto/Contesto.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolBar>

namespace {

// One toolbar button: the key sent to ButtonComando, which also becomes the action's object name;
// the tool tip, as a key letter in brackets followed by the caption; and whether a separator
// follows the button.
struct Bottone {
    const char* chiave;
    const char* suggerimento;
    bool separatoreDopo;
};
// Table order is toolbar order. Separators after Annulla, ListaAvanti, Fine and Menu split the
// buttons into groups. Duplica is built here too, but Form_Load hides it.
constexpr Bottone kBottoni[] = {
    {"Ricerca", "(R) Ricerca", false},         {"Salva", "(S) Salva", false},
    {"Cancella", "(C) Cancella", false},       {"Annulla", "(A) Annulla", true},
    {"Duplica", "(D) Duplica", false},         {"VarKey", "(V) Varia campi chiave", false},
    {"Lista", "(L) Lista", false},             {"ListaInd", "(-) Precedente nella lista", false},
    {"ListaAvanti", "(+) Successivo nella lista", true},
    {"Inizio", "(I) Inizio Archivio", false},  {"Precedente", "(P) Precedente", false},
    {"Successivo", "(U) Successivo", false},   {"Fine", "(F) Fine Archivio", true},
    {"Chiudi", "(H) Chiudi", false},           {"Menu", "(M) Menu", true},
    {"Dettaglio", "(E) Gestione dettaglio", false},
};

// Button captions of the toolbar: the tool tip without its key letter.
QString Didascalia(const char* suggerimento) { return QString::fromUtf8(suggerimento).section(QLatin1Char(' '), 1); }

// Shown by GestDettaglio when a save before opening the lines still leaves the page reporting
// changes.
const QString kDatiInVariazione = QStringLiteral("Dati in variazione\nImpossibile entrare nella gestione dettagli");

}  // namespace

// Builds only the widgets. The page component, the list screen and the anchors come in Form_Load.
SchermoTestata::SchermoTestata(const QString& nomeForm, const QString& caption) : FormBase(nomeForm) {
    costruisci(caption);
}

// lista_ and linee_ are QPointer, so each becomes null once its screen is destroyed. A screen
// already deleted elsewhere is therefore not deleted twice.
SchermoTestata::~SchermoTestata() {
    if (lista_) delete lista_.data();
    if (linee_) delete linee_.data();
}

// The anchors registered in Form_Load move or stretch their controls to the new size.
void SchermoTestata::resizeEvent(QResizeEvent* e) {
    FormBase::resizeEvent(e);
    ancore_.Applica(size());
}

// Every control has an absolute position: toolbar at the top, picTest as the header strip, PicDett
// holding the detail grid, and the status line at the bottom.
void SchermoTestata::costruisci(const QString& caption) {
    setWindowTitle(caption);
    setFixedSize(800, 560);
    tolComPag_ = new QToolBar(this);
    tolComPag_->setGeometry(0, 0, 800, 32);
    for (const Bottone& b : kBottoni) {
        QAction* a = tolComPag_->addAction(Didascalia(b.suggerimento));
        a->setObjectName(QString::fromLatin1(b.chiave));
        a->setToolTip(QString::fromUtf8(b.suggerimento));
        const QString chiave = a->objectName();
        // The key is captured by value, so each action sends its own key. ButtonComando catches
        // the errors, and nothing leaves the slot.
        connect(a, &QAction::triggered, this, [this, chiave] { ButtonComando(chiave); });
        if (b.separatoreDopo) tolComPag_->addSeparator();
    }
    // Starts as "Ricerca", matching an empty page. comando changes it after every command.
    lblTipOpe = new QLabel(QStringLiteral("Ricerca"), this);
    lblTipOpe->setGeometry(690, 36, 100, 20);

    picTest = new QFrame(this);
    picTest->setGeometry(0, 36, 684, 40);
    PicDett = new QFrame(this);
    PicDett->setGeometry(0, 78, 800, 450);

    labDescrCampo = new QLabel(this);
    labDescrCampo->setObjectName(QStringLiteral("DescrCampo"));
    labDescrCampo->setGeometry(4, 534, 300, 22);
    labMessaggio = new QLabel(this);
    labMessaggio->setObjectName(QStringLiteral("Messaggio"));
    labMessaggio->setGeometry(310, 534, 486, 22);
    oraData = AggiungiOraData(labMessaggio);

    dbgDett = new QTableView(PicDett);
    dbgDett->setGeometry(4, 290, 792, 156);
    dbgDett->setModel(&modelloDett_);
    dbgDett->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgDett->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgDett->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A double click picks the detail row and opens the lines screen through the "Dettaglio"
    // command.
    connect(dbgDett, &QTableView::doubleClicked, this, [this] { dbgDett_DblClick(); });

    auto* lab = new QLabel(QStringLiteral("Inizio/Fine Anno"), picTest);
    lab->setGeometry(560, 0, 110, 17);
    // ComAnno[0] ("<<") runs "Inizio" and ComAnno[1] (">>") runs "Fine", through ComAnno_Click.
    for (int i = 0; i < 2; ++i) {
        ComAnno[i] = new QPushButton(i == 0 ? QStringLiteral("<<") : QStringLiteral(">>"), picTest);
        ImpostaElemento(ComAnno[i], QStringLiteral("ComAnno"), i);
        ComAnno[i]->setGeometry(560 + i * 55, 18, 50, 20);
        connect(ComAnno[i], &QPushButton::clicked, this, [this, i] { ComAnno_Click(i); });
    }
    // Single shot with a zero interval: the timeout fires only after the current event has
    // finished, that is, after the command has returned.
    timComPag = new QTimer(this);
    timComPag->setSingleShot(true);
    timComPag->setInterval(0);
    connect(timComPag, &QTimer::timeout, this, [this] { timComPag_Timer(); });
}

void SchermoTestata::altezzaRigaDescrizione() {
    // A key box's description on an empty page has a second line: how to insert.
    constexpr int kRighe = 2;
    // The height needed is two line spacings plus the label's frame margin, the label's height
    // minus its contents height. Example: spacing 16 and a 22-pixel label with 20-pixel contents
    // need 34, so 12 are missing.
    const int serve = kRighe * labDescrCampo->fontMetrics().lineSpacing() +
                      (labDescrCampo->height() - labDescrCampo->contentsRect().height());
    const int manca = serve - labDescrCampo->height();
    // A label already tall enough changes nothing.
    if (manca <= 0) return;
    // With 12 missing, PicDett goes from 450 to 438. The grid's bottom (290+156−1=445) reaches
    // past 438, so the grid also loses 12. Each of the four status labels moves up 12 and grows by
    // 12, keeping its bottom edge where it was.
    PicDett->resize(PicDett->width(), PicDett->height() - manca);
    if (dbgDett->geometry().bottom() >= PicDett->height())
        dbgDett->resize(dbgDett->width(), dbgDett->height() - manca);
    for (QLabel* l : {labDescrCampo, labMessaggio, oraData.ora, oraData.data})
        l->setGeometry(l->x(), l->y() - manca, l->width(), l->height() + manca);
}

// Registers the box as txt[indice]; a repeated index replaces the map entry. The label starts at
// xEtichetta, or at 8 when none is given, and ends 6 pixels before the box, with a width of at
// least 40 (x=120 gives width 106).
QLineEdit* SchermoTestata::Campo(QWidget* padre, int indice, const QString& etichetta, int x, int y, int larghezza,
                                 int xEtichetta) {
    auto* e = new QLineEdit(padre);
    ImpostaElemento(e, QStringLiteral("txt"), indice);
    e->setGeometry(x, y, larghezza, 22);
    e->setToolTip(etichetta);
    if (!etichetta.isEmpty()) {
        auto* l = new QLabel(etichetta, padre);
        const int xl = xEtichetta >= 0 ? xEtichetta : 8;
        l->setGeometry(xl, y, std::max(40, x - xl - 6), 22);
        l->setBuddy(e);
    }
    // Every edit made by the user marks the page as changed, once the page exists.
    connect(e, &QLineEdit::textEdited, this, [this] {
        if (ogComPag_) ogComPag_->CampoVariato();
    });
    txt[indice] = e;
    return e;
}

// The context menu is suppressed because eventFilter turns a right click into clearing the box.
CasellaSpunta* SchermoTestata::Spunta(QWidget* padre, int indice, const QString& testo, int x, int y, int larghezza) {
    auto* c = new CasellaSpunta(testo, padre);
    ImpostaElemento(c, QStringLiteral("Check"), indice);
    c->setGeometry(x, y, larghezza, 22);
    c->setContextMenuPolicy(Qt::PreventContextMenu);
    c->installEventFilter(this);
    Check[indice] = c;
    return c;
}

// A control is "red" when its background equals the error colour that Form_Load also gives the
// page.
bool SchermoTestata::Rosso(const QWidget* w) const { return w && BackColor(w) == ctx().glColErrore; }
void SchermoTestata::Colora(QWidget* w, long colore) { ImpostaBackColor(w, colore); }

SchermoLista* SchermoTestata::ListaForm() const { return lista_; }

// The lines screen counts only while it is loaded; otherwise the header is the active window.
QWidget* SchermoTestata::FinestraAttiva() {
    if (linee_ && linee_->Caricata()) return linee_;
    return this;
}
SchermoLinee* SchermoTestata::LineeAperte() const { return linee_; }

// Created on first call, together with the adapter that ogComPag() exposes. Form_Unload releases
// both.
ComPag& SchermoTestata::Pagina() {
    if (!ogComPag_) {
        ogComPag_ = std::make_unique<ComPag>();
        adattatore_ = std::make_unique<AdattatoreComponente<ComPag>>(*ogComPag_);
    }
    return *ogComPag_;
}

// The wait cursor goes first. Errors that are not ErroreRun are wrapped as ErroreSql with their
// text and this screen's name.
void SchermoTestata::mostraErrore(const std::exception& e) {
    CursoreAttesa(0);
    if (const auto* r = dynamic_cast<const ErroreRun*>(&e)) frmMsgCom::MsgErrfrm(*r);
    else frmMsgCom::MsgErrfrm(ErroreRun(NumErrore::ErroreSql, QString::fromUtf8(e.what()), objectName()));
}

// ---- Loading

bool SchermoTestata::Form_Load() {
    setProperty("HelpContextID", ContestoHelp());
    captionCaricamento_ = windowTitle();
    // Stays -1 unless the load finishes; Form_QueryUnload then lets the screen close without any
    // question.
    oiLoadOk = -1;
    try {
        Pagina();
        DisponiComandi(*tolComPag_, *this);
        InizForm(*this, true, false, false, true);
        chiusuraRichiesta_ = 0;
        indiceComando_ = -1;
        olPosDett = -1;
        oiInDett = -1;
        scaricamento_ = 0;
        ComPag& p = Pagina();
        // Order: the table, the screen's own call, the page's hooks for the listed codes, then the
        // fields, and only then the first key box (txt 20) and the first data box. value() gives
        // null for a box the screen lacks.
        p.ImpTabella(Tabella());
        ImpostazionePropria(p);
        for (int codice : {16, 5, 7, 9, 4, 25, 12, 8, 1, 27, 3}) p.AttivaPers(codice, true);
        DefinisciCampi(p);
        p.ImpPrimoCampoChiave(txt.value(20));
        p.ImpPrimoCampoDati(txt.value(PrimoCampoDati()));
        p.ImpColErrore(ctx().glColErrore);
        p.ImpColSfondo(ctx().glColNormale);
        // The list screen is created and stored before the database check. If that check throws,
        // lista_ is still set and the destructor deletes it.
        SchermoLista* lista = CreaLista();
        lista->osKeySec = osKeySec;
        lista->osParam = osParam;
        lista->testata = this;
        lista_ = lista;
        // Without the company database the load fails through the catch below.
        if (!ctx().ggGestDb) throw ErroreRun(NumErrore::OggettoNonImpostato, QStringLiteral("Database della ditta non aperto"), objectName());
        p.ImpLista(this, ctx().ggGestDb.get(), ctx().gsIdDbase, lista);
        p.ImpImmagini(ctx().gsTipoPrg, tolComPag_);
        FineInizForm(*this, true, false, false);
        // Runs before the controls are anchored.
        altezzaRigaDescrizione();
        ancore_.Aggiungi(tolComPag_, Ancoraggi::Largo);
        ancore_.Aggiungi(PicDett, Ancoraggi::Largo | Ancoraggi::Alto);
        ancore_.Aggiungi(dbgDett, Ancoraggi::Largo | Ancoraggi::Alto);
        ancore_.Aggiungi(labDescrCampo, Ancoraggi::Giu);
        DisponiOraData(oraData, labMessaggio, width() - 4);
        ancore_.Aggiungi(labMessaggio, Ancoraggi::Largo | Ancoraggi::Giu);
        for (QLabel* l : {oraData.ora, oraData.data}) ancore_.Aggiungi(l, Ancoraggi::Destra | Ancoraggi::Giu);
        ancore_.Fissa(*this);
        for (QAction* a : tolComPag_->actions())
            if (a->objectName() == QLatin1String("Duplica")) a->setVisible(false);
        abilitaDettaglio(p.LeggiStato());
        grigliaVuota();
        if (txt.value(20)) txt[20]->setFocus();
        oiLoadOk = 1;
        return true;
    } catch (const std::exception& e) {
        if (const auto* r = dynamic_cast<const ErroreRun*>(&e)) MsgErroreMenu(*r, captionCaricamento_ + QLatin1Char('\n'), QString());
        else MsgErroreMenu(ErroreRun(NumErrore::ErroreSql, QString::fromUtf8(e.what())), captionCaricamento_ + QLatin1Char('\n'), QString());
        ctx().giChiusura = true;
        oiLoadOk = -1;
        return false;
    }
}

// ---- Commands

void SchermoTestata::ButtonComando(const QString& psKey) {
    try {
        comando(psKey);
    } catch (const std::exception& e) {
        // Resetting these keeps timComPag_Timer from re-entering a box after a failed command.
        indiceComando_ = -1;
        controlloComando_.clear();
        mostraErrore(e);
    }
}

void SchermoTestata::comando(const QString& psKey) {
    QWidget* attivo = focusWidget();
    controlloComando_ = attivo ? attivo->objectName() : QString();
    // The focused box's leave rules run before the command. Storing its index afterwards makes
    // txt_LostFocus skip that box until the timer clears the index, so its rules do not run twice.
    if (controlloComando_ == QLatin1String("txt")) {
        const int indice = IndiceElemento(attivo);
        txt_LostFocus(indice);
        indiceComando_ = indice;
    } else {
        indiceComando_ = -1;
    }
    ComPag& p = Pagina();
    const int s1 = p.LeggiStato();
    QString risultato;
    p.LanciaComando(psKey, risultato);
    // Form_Unload releases the page when the command has closed the screen. Nothing more may touch
    // it.
    if (!ogComPag_) return;  // the screen closed meanwhile
    const int s2 = p.LeggiStato();
    lblTipOpe->setText(s2 == ComPag::Vuota ? QStringLiteral("Ricerca") : s2 == ComPag::Nuova ? QStringLiteral("Inserimento")
                                                                                              : QStringLiteral("Variazione"));
    // Lines open on "Dettaglio", or when a save turns a new record (Nuova) into a shown one
    // (Mostrata). The timer is not started while unloading.
    if (psKey.compare(QLatin1String("Dettaglio"), Qt::CaseInsensitive) == 0 || (s1 == ComPag::Nuova && s2 == ComPag::Mostrata)) {
        GestDettaglio();
    } else {
        CursoreAttesa(0);
        if (scaricamento_ == 0) timComPag->start();
    }
}

void SchermoTestata::timComPag_Timer() {
    timComPag->stop();
    // If focus is still on the same box in this active window, entry handling runs again, which
    // refreshes the description, selection and colour.
    if (indiceComando_ >= 0) {
        QWidget* attivo = focusWidget();
        if (attivo && attivo->objectName() == controlloComando_ && controlloComando_ == QLatin1String("txt") &&
            QApplication::activeWindow() == this && IndiceElemento(attivo) == indiceComando_)
            txt_GotFocus(indiceComando_);
    }
    controlloComando_.clear();
    indiceComando_ = -1;
}

QString SchermoTestata::ComandoProprio(int keyCode, int shift) const {
    // Alt+E maps to "Dettaglio"; any other key gives an empty string.
    return shift == Maiusc::Alt && keyCode == 'E' ? QStringLiteral("Dettaglio") : QString();
}

void SchermoTestata::Form_KeyPress(int& KeyAscii) { KeyAscii = FiltraTasto(KeyAscii); }

// ---- Hooks

int SchermoTestata::PersPagPri(int piOper, int& pvRit, QList<Valore>&) {
    // Runs only before a delete: the detail rows go first. On failure, pvRit=1 and the return
    // value 1 are what the page uses to undo the delete.
    if (piOper != OperPag::Cancella) return 0;
    try {
        CancellaDettagli();
        return 0;
    } catch (const std::exception& e) {
        // The page undoes the whole delete when the details cannot go.
        mostraErrore(e);
        pvRit = 1;
        return 1;
    }
}

int SchermoTestata::PersPagDop(int piOper, int&, QList<Valore>& pvArray) {
    try {
        switch (piOper) {
        case OperPag::CambioStato: {
            // The first element is the new state; an empty list gives a default Valore.
            const int s = static_cast<int>(pvArray.value(0).intero());
            abilitaDettaglio(s);
            if (s == ComPag::Vuota) grigliaVuota();
            // The controls behind the mirrors follow the read-only switch.
            const bool scrivibile = Pagina().AbilRW() != 0;
            for (CasellaSpunta* c : Check) c->setEnabled(scrivibile);
            for (QComboBox* c : cob) c->setEnabled(scrivibile);
            break;
        }
        case OperPag::Mostrato:
            AggNonText();
            if (Pagina().LeggiStato() == ComPag::Mostrata) MostraDett();
            break;
        case OperPag::NuovoRec:
            AggNonText();
            grigliaVuota();
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        mostraErrore(e);
    }
    return 0;
}

void SchermoTestata::abilitaDettaglio(int s) {
    for (QAction* a : tolComPag_->actions())
        if (a->objectName() == QLatin1String("Dettaglio")) a->setEnabled(s == 1 || s == 2 || s == 7);
}

void SchermoTestata::VariaChiaveDettagli(const QList<Valore>& vecchia, const QList<Valore>& nuova) {
    // The detail table names its header's key parts as the header does.
    ComPag& p = Pagina();
    const QStringList colonne = p.ColonneChiave();
    QStringList valori, condizioni;
    // Builds the update column by column. Each type comes from the page field, or Testo when the
    // column has no field. Example: key Anno,Numero, old {5,10}, new {5,11} gives "UPDATE <detail
    // table> SET Anno = 5, Numero = 11 WHERE Anno = 5 AND Numero = 10", with literals as
    // LetteraleValore writes them.
    for (int i = 0; i < colonne.size(); ++i) {
        const CampoPagina* c = p.Campo(colonne[i]);
        const int tipo = c ? c->tipo : TipoDato::Testo;
        valori << colonne[i] + QStringLiteral(" = ") + LetteraleValore(nuova.value(i), tipo);
        condizioni << colonne[i] + QStringLiteral(" = ") + LetteraleValore(vecchia.value(i), tipo);
    }
    ctx().ggGestDb->EseguiSql(ctx().gsIdDbase, QStringLiteral("UPDATE ") + TabellaDett() + QStringLiteral(" SET ") +
                                                   valori.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") +
                                                   condizioni.join(QStringLiteral(" AND ")));
}

int SchermoTestata::Domanda(const RichiestaMsgCom& r) {
    // Up to three buttons are passed. With none given, the first is "&Ok".
    return frmMsgCom::msgCom(r.messaggio, r.bottoni.value(0, QStringLiteral("&Ok")),
                             r.bottoni.size() > 1 ? std::optional<QString>(r.bottoni[1]) : std::nullopt,
                             r.bottoni.size() > 2 ? std::optional<QString>(r.bottoni[2]) : std::nullopt, std::nullopt,
                             r.larghezzaPerc, r.margine, 0, r.bottonePredefinito);
}

void SchermoTestata::MostraMessaggio(const QString& testo) {
    labMessaggio->setText(testo);
    // The message is tied to the box whose leave rules are running, or to none (-1) when written
    // elsewhere or cleared. txt_LostFocus clears it when that box is left again.
    boxMessaggio_ = testo.isEmpty() ? -1 : boxInUscita_;
}
void SchermoTestata::MostraDescrizione(const QString& testo) { labDescrCampo->setText(testo); }

// ---- Detail grid

void SchermoTestata::legaGriglia(const QString& sql) {
    modelloDett_.Carica(*ctx().ggGestDb, ctx().gsIdDbase, sql);
}

// The empty grid still shows its heading whole, in the font in use.
void SchermoTestata::grigliaVuota() {
    legaGriglia(QueryDettVuota());
    AllargaAlContenuto(*dbgDett);
}

void SchermoTestata::MostraDett() {
    // An ErroreRun from FormatColDett is swallowed, so the column widths are still applied
    // afterwards.
    legaGriglia(QueryDett());
    try {
        FormatColDett();
    } catch (const ErroreRun&) {
        // A column the query lacks keeps its default look; the others are set.
    }
    modelloDett_.ApplicaLarghezze(*dbgDett);
}

void SchermoTestata::dbgDett_DblClick() {
    try {
        // The row under the pointer, not the count of rows.
        const QModelIndex corrente = dbgDett->currentIndex();
        // Only a valid row inside the model is taken. Otherwise olPosDett keeps its value (-1
        // after DopoGestDettaglio).
        if (corrente.isValid() && corrente.row() < modelloDett_.rowCount()) olPosDett = corrente.row();
        ButtonComando(QStringLiteral("Dettaglio"));
    } catch (const std::exception& e) {
        mostraErrore(e);
    }
}

bool SchermoTestata::InVar() {
    ComPag& p = Pagina();
    // Any state other than Mostrata counts as changing. In Mostrata, it counts only when the page
    // reports a change with text.
    if (p.LeggiStato() != ComPag::Mostrata) return true;
    QString testo;
    return p.InVariazione(testo) && !testo.isEmpty();
}

void SchermoTestata::GestDettaglio() {
    if (InVar()) {
        const int s = Pagina().LeggiStato();
        // An empty page has nothing to detail.
        if (s == ComPag::Vuota) return;
        ButtonComando(QStringLiteral("Salva"));
        // For a new header, the save went through comando, whose Nuova→Mostrata case has already
        // called GestDettaglio.
        if (s == ComPag::Nuova) return;  // the save itself opened the lines
        if (InVar()) {
            frmMsgCom::msgCom(kDatiInVariazione, QStringLiteral("&Ok"));
            return;
        }
    }
    SchermoLinee* linee = CreaLinee();
    linee->osKeySec = osKeySec;
    linee->osParam = osParam;
    linee->testata = this;
    linee_ = linee;
    oiInDett = 1;
    // A failed load deletes the screen, and linee_ becomes null by itself.
    if (!linee->Carica()) {
        oiInDett = -1;
        delete linee;
        return;
    }
    // The header stays disabled while the lines are shown; DopoGestDettaglio enables it again.
    setEnabled(false);
    linee->show();
}

// Called when the lines screen is done. The flags and linee_ are reset even if redisplaying fails.
void SchermoTestata::DopoGestDettaglio() {
    try {
        setEnabled(true);
        show();
        olPosDett = -1;
        if (Pagina().LeggiStato() == ComPag::Mostrata) MostraDett();
        CursoreAttesa(0);
        if (scaricamento_ == 0) timComPag->start();
    } catch (const std::exception& e) {
        mostraErrore(e);
    }
    oiInDett = -1;
    linee_ = nullptr;
}

void SchermoTestata::AggNonText() {
    const int prima = indiceComando_;
    // During the screen's update, indiceComando_ is at least 1 and aggiornaControlli_ is true.
    // Afterwards, a previous value below 1 becomes -1 and any other is restored. Example: 0
    // becomes 1 during the update and -1 after.
    if (indiceComando_ < 1) indiceComando_ = 1;
    aggiornaControlli_ = true;
    AggNonTextSchermo();
    aggiornaControlli_ = false;
    indiceComando_ = prima < 1 ? -1 : prima;
}

// ---- Boxes

void SchermoTestata::txt_GotFocus(int Index) {
    QLineEdit* box = txt.value(Index);
    if (!box) return;
    // Box 10 showing "0" is emptied on entry.
    if (Index == 10 && box->text() == QLatin1String("0")) box->clear();
    labDescrCampo->setText(box->toolTip());
    try {
        Pagina().LeggiDescrCampo(Pagina().CampoDiControllo(box));
    } catch (const ErroreRun&) {
        // A box that is no page field has no description to show.
    }
    SelezTestoAttivo();
    ColoreFocus(box);
}

void SchermoTestata::txt_LostFocus(int Index) {
    // Skips the box a command has already validated, and any index with no box.
    if (Index == indiceComando_ || !txt.contains(Index)) return;
    // What this box said when last left goes: its rules say it again while
    // the value is still wrong.
    if (boxMessaggio_ == Index) MostraMessaggio(QString());
    boxInUscita_ = Index;
    try {
        ColorePerdeFocus(txt[Index]);
        // The screen's own rule replaces the page check whenever it returns true. RegoleDopoCampo
        // always runs.
        if (!RegolaCampo(Index)) regolaComune(Index);
        RegoleDopoCampo(Index);
    } catch (const std::exception& e) {
        mostraErrore(e);
    }
    boxInUscita_ = -1;
}

void SchermoTestata::regolaComune(int Index) {
    try {
        Pagina().ControllaCampo(Pagina().CampoDiControllo(txt[Index]));
    } catch (const ErroreRun&) {
        // A box that is no page field has no check of the page.
    }
}

void SchermoTestata::ComAnno_Click(int Index) {
    try {
        QLineEdit* anno = txt.value(20);
        // The year box (txt 20) must be filled and not red; otherwise it takes focus and nothing
        // runs.
        if (!anno || anno->text().trimmed().isEmpty() || Rosso(anno)) {
            if (anno) anno->setFocus();
            return;
        }
        CampoPagina* campo = Pagina().Campo(QStringLiteral("Anno"));
        // Anno gets oiKeyFisso 2 for the duration of the command and 0 afterwards, if the page
        // still exists.
        if (campo) campo->oiKeyFisso = 2;
        ButtonComando(Index == 0 ? QStringLiteral("Inizio") : QStringLiteral("Fine"));
        if (ogComPag_ && (campo = Pagina().Campo(QStringLiteral("Anno")))) campo->oiKeyFisso = 0;
    } catch (const std::exception& e) {
        mostraErrore(e);
    }
}

void SchermoTestata::Check_KeyUp(int Index, int KeyCode) {
    // Delete (46) on an empty page (state 0) puts the check into its third, partial state and
    // clears the text box with the same index.
    if (KeyCode == 46 && Pagina().LeggiStato() == 0 && Check.contains(Index)) {
        Check[Index]->setCheckState(Qt::PartiallyChecked);
        if (txt.contains(Index)) txt[Index]->clear();
    }
}

void SchermoTestata::Check_MouseDown(int Index, int Button) {
    // A right click acts as Delete.
    if (Button == 2) Check_KeyUp(Index, 46);
}

// ---- Closing

void SchermoTestata::ChiudiFrm() {
    // While set, Form_QueryUnload does not run the focused box's leave rules.
    chiusuraRichiesta_ = 1;
    Scarica();
    chiusuraRichiesta_ = 0;
}

bool SchermoTestata::Form_QueryUnload() {
    // A screen that never finished loading closes with no question.
    if (oiLoadOk != 1) return true;
    try {
        QWidget* attivo = focusWidget();
        const QString nome = attivo ? attivo->objectName() : QString();
        if (chiusuraRichiesta_ == 0) {
            if (nome == QLatin1String("txt")) txt_LostFocus(IndiceElemento(attivo));
            else indiceComando_ = -1;
        }
        // The lines screen goes first, with its own question: a refusal there
        // keeps both screens.
        if (linee_ && linee_->Caricata() && !linee_->Scarica()) {
            linee_->raise();
            linee_->activateWindow();
            return false;
        }
        const bool puo = Pagina().PuoChiudere();
        // If the page refuses to close, the focused box gets its entry handling back.
        if (!puo && nome == QLatin1String("txt") && attivo) txt_GotFocus(IndiceElemento(attivo));
        return puo;
    } catch (const std::exception& e) {
        mostraErrore(e);
        chiusuraRichiesta_ = 0;
        return false;
    }
}

void SchermoTestata::Form_Unload() {
    // Non-zero scaricamento_ stops comando and DopoGestDettaglio from restarting the timer.
    scaricamento_ = -1;
    timComPag->stop();
    if (linee_) {
        // The lines screen is unlinked before its deferred deletion.
        linee_->testata = nullptr;
        linee_->deleteLater();
    }
    if (lista_) lista_->deleteLater();
    // The page may be closing the screen from inside one of its commands: it
    // goes once that command has returned.
    QTimer::singleShot(0, [p = ogComPag_.release(), a = adattatore_.release()] {
        delete a;
        delete p;
    });
}

bool SchermoTestata::eventFilter(QObject* o, QEvent* e) {
    const int indice = IndiceElemento(o);
    // Only check boxes that are the current map entry for their index react. Every event still
    // reaches FormBase.
    if (o->objectName() == QLatin1String("Check") && Check.value(indice) == o) {
        if (e->type() == QEvent::KeyRelease) Check_KeyUp(indice, CodiceTasto(*static_cast<QKeyEvent*>(e)));
        else if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::RightButton)
            Check_MouseDown(indice, 2);
    }
    return FormBase::eventFilter(o, e);
}
