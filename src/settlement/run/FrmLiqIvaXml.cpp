/*
 * Builds the form for the periodic VAT settlement file in code, proposes its starting values and
 * hands the user's choices to the run object `elab`. The constructor lays out the controls top to
 * bottom and registers `ControllaDatiLiq` as the run's check. `Form_Load` then fills the period,
 * the company range and a proposed file name, and reads print options that exclude the file
 * routes. The edit boxes live in `txt` under the keys 10 (year), 20 (number), 30 and 40 (company
 * range) and 60 (file name), and the focus and key handlers work on those keys. `ComStampa_Click`
 * collects the boxes with `Parametri` and calls `elab.Esegui`, which runs `ControllaDatiLiq`
 * before reading any company.
 */
#include "settlement/run/FrmLiqIvaXml.h"

#include "common/FileProvvisorio.h"
#include "common/FrmMsgCom.h"
#include "common/MsgErrori.h"
#include "common/form/CercaAzienda.h"
#include "common/form/Decodifica.h"
#include "common/form/Tastiera.h"
#include "common/form/UtilForm.h"
#include "components/core/ErroreRun.h"
#include "components/menu/MenuClient.h"
#include "components/platform/ServizioDialoghi.h"
#include "print/anteprima/FrmVStampa.h"
#include "components/stampa/OpzSta.h"
#include "components/stampanti/ServizioStampanti.h"
#include "components/util/Percorsi.h"
#include "components/util/UtilGenerali.h"
#include "print/opzioni/FrmSceltaStam.h"
#include "settlement/estrazione/FrmLiqIvaPre.h"
#include "settlement/run/NomiFileLiqIva.h"
#include "settlement/run/StLiqIva.h"
#include "contesto/Contesto.h"

#include <QFont>
#include <QScopeGuard>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

const QString kCaption = QStringLiteral("Preparazione file per Liquidazione Periodica Iva");
constexpr int kContestoHelp = 44018;

// Shows a box with only an Ok button, titled like the run's messages; the callers in this file
// ignore its result.
int Messaggio(const QString& testo) {
    return frmMsgCom::msgCom(testo, QStringLiteral("&Ok"), std::nullopt, std::nullopt, kTitoloLiqIvaXml);
}

QLabel* Etichetta(QWidget* padre, const QString& testo, int x, int y, int w) {
    auto* l = new QLabel(testo, padre);
    l->setGeometry(x, y, w, 22);
    return l;
}

// Returns true for an empty text, so an emptied year or number is not coloured here;
// `ControllaDatiLiq` refuses it later with its own message.
bool SoloCifre(const QString& testo) {
    for (QChar c : testo)
        if (!c.isDigit()) return false;
    return true;
}

}  // namespace

frmLiqIvaXml::frmLiqIvaXml() : FormBase(QStringLiteral("frmLiqIvaXml")) {
    setWindowTitle(kCaption);
    // Positions in pixels of an 800 x 600 screen; the common scaling enlarges them.
    setFixedSize(680, 400);
    setProperty("HelpContextID", kContestoHelp);

    // Top to bottom as the form shows them: each step builds one group of
    // controls, so the order of the steps is the order of the siblings.
    CreaTitolo();
    CreaPeriodo();
    CreaAziende();
    CreaTipoFileEElaborazione();
    CreaNomeFile();
    CreaStampante();
    CreaBottoni();
    OrdinaTabulazione();
    ImpostaScelteIniziali();
}

// Puts an edit box at x 230 with its label at x 20 on the same row, and stores the box in `txt`
// under `indice`. It returns the label rather than the box so the caller can name it. A `max` of
// zero or less leaves the length unlimited.
QLabel* frmLiqIvaXml::Campo(int indice, const QString& testo, int y, int largh, int max) {
    auto* e = new QLineEdit(this);
    ImpostaElemento(e, QStringLiteral("txt"), indice);
    e->setGeometry(230, y, largh, 22);
    if (max > 0) e->setMaxLength(max);
    QLabel* l = Etichetta(this, testo, 20, y, 200);
    l->setBuddy(e);
    txt[indice] = e;
    return l;
}

void frmLiqIvaXml::CreaTitolo() {
    auto* titolo = new QLabel(QStringLiteral("Creazione file per Liquidazione Periodica Iva"), this);
    ImpostaElemento(titolo, QStringLiteral("Label1"), 0);
    QFont grassetto = titolo->font();
    grassetto.setBold(true);
    grassetto.setPointSizeF(grassetto.pointSizeF() * 1.2);
    titolo->setFont(grassetto);
    titolo->setGeometry(20, 10, 580, 26);
}

void frmLiqIvaXml::CreaPeriodo() {
    // Four characters for the year, one for the communication number.
    Campo(10, QStringLiteral("Anno:"), 45, 60, 4);
    LabSelData = Campo(20, QStringLiteral("Comunicazione numero:"), 75, 30, 1);
    LabSelData->setObjectName(QStringLiteral("LabSelData"));
}

// The range of companies: two id boxes, their "..." lookups and the labels
// of their descriptions, then the note of a range.
void frmLiqIvaXml::CreaAziende() {
    // Builds the rows for keys 30 and 40. The event filter on each box sends key releases to
    // `txt_KeyUp`.
    for (const auto& [indice, testo, y] : {std::tuple{30, QStringLiteral("Identificativo azienda da:"), 105},
                                          std::tuple{40, QStringLiteral("a:"), 135}}) {
        Campo(indice, testo, y, 80);
        txt[indice]->installEventFilter(this);
        auto* b = new QPushButton(QStringLiteral("..."), this);
        ImpostaElemento(b, QStringLiteral("ComHlp"), indice);
        b->setGeometry(315, y, 26, 22);
        // The button takes no focus, so clicking it does not move focus out of the box, and
        // `txt_LostFocus` does not run before the lookup.
        b->setFocusPolicy(Qt::NoFocus);
        ComHlp[indice] = b;
        auto* d = new QLabel(this);
        ImpostaElemento(d, QStringLiteral("Lab"), indice);
        d->setGeometry(350, y, 250, 22);
        StileDescrizione(d);
        Lab[indice] = d;
        // In C++17 a lambda cannot capture a structured binding, so the key is copied into a plain
        // variable first.
        const int i = indice;
        connect(b, &QPushButton::clicked, this, [this, i] {
            // A click behaves exactly like pressing F2 in the box: `txt_KeyUp` runs the same
            // lookup.
            int tasto = Tasto::F2;
            txt_KeyUp(i, tasto, 0);
        });
    }
    LabSelPiuAziende = new QLabel(
        QStringLiteral("Selezionate più aziende: usare §CodFisc§ o il nome file sara' seguito dall'id azienda"), this);
    LabSelPiuAziende->setObjectName(QStringLiteral("LabSelPiuAziende"));
    LabSelPiuAziende->setGeometry(20, 160, 580, 22);
    // The note stays hidden until `AggiornaSelPiuAziende` finds that the two ends of the range
    // differ.
    LabSelPiuAziende->hide();
}

// "Formato txt" or "Formato XML", and what the run produces.
void frmLiqIvaXml::CreaTipoFileEElaborazione() {
    Frame1[1] = new QGroupBox(QStringLiteral("Tipo File:"), this);
    ImpostaElemento(Frame1[1], QStringLiteral("Frame1"), 1);
    Frame1[1]->setGeometry(20, 188, 270, 90);
    optTipoFile[0] = new QRadioButton(QStringLiteral("Formato txt"), Frame1[1]);
    optTipoFile[1] = new QRadioButton(QStringLiteral("Formato XML"), Frame1[1]);
    for (int i = 0; i < 2; ++i) {
        ImpostaElemento(optTipoFile[i], QStringLiteral("optTipoFile"), i);
        optTipoFile[i]->setGeometry(15, 25 + i * 26, 240, 22);
        // Changing the format proposes the file name again, which replaces a name typed by hand.
        connect(optTipoFile[i], &QRadioButton::clicked, this, [this] { optTipoFile_Click(); });
    }

    Frame1[0] = new QGroupBox(QStringLiteral("Tipo Elaborazione: "), this);
    ImpostaElemento(Frame1[0], QStringLiteral("Frame1"), 0);
    Frame1[0]->setGeometry(310, 188, 290, 90);
    const QString elab[] = {QStringLiteral("Prep.file e Stampa"), QStringLiteral("Preparazione file"),
                            QStringLiteral("Stampa")};
    // The buttons' order, 0 to 2, matches the `tipoElab` values that `Parametri` reads back from
    // them.
    for (int i = 0; i < 3; ++i) {
        optTipoElab[i] = new QRadioButton(elab[i], Frame1[0]);
        ImpostaElemento(optTipoElab[i], QStringLiteral("optTipoElab"), i);
        optTipoElab[i]->setGeometry(15, 20 + i * 22, 260, 22);
    }
}

// The name of the file with "Cambia".
void frmLiqIvaXml::CreaNomeFile() {
    auto* labNome = Etichetta(this, QStringLiteral("Nome File:"), 20, 292, 80);
    // The name's label takes slot 2 of `Lab`, apart from the description labels at 30 and 40.
    ImpostaElemento(labNome, QStringLiteral("Lab"), 2);
    Lab[2] = labNome;
    auto* nome = new QLineEdit(this);
    ImpostaElemento(nome, QStringLiteral("txt"), 60);
    nome->setGeometry(100, 292, 410, 22);
    labNome->setBuddy(nome);
    txt[60] = nome;
    ComOpz = new QPushButton(QStringLiteral("Cambia"), this);
    ComOpz->setObjectName(QStringLiteral("ComOpz"));
    ComOpz->setGeometry(520, 291, 80, 24);
    connect(ComOpz, &QPushButton::clicked, this, [this] { ComOpz_Click(); });
}

void frmLiqIvaXml::CreaStampante() {
    labStaAttuale = Etichetta(this, QStringLiteral("Stampante attuale:"), 20, 324, 580);
    labStaAttuale->setObjectName(QStringLiteral("labStaAttuale"));
}

void frmLiqIvaXml::CreaBottoni() {
    // Every bottom button sits on the same row, 30 pixels high; only its x position and width
    // vary.
    auto bottone = [this](const QString& nomeB, const QString& testo, int x, int w) {
        auto* b = new QPushButton(testo, this);
        b->setObjectName(nomeB);
        b->setGeometry(x, 356, w, 30);
        return b;
    };
    ComStampa = bottone(QStringLiteral("ComStampa"), QStringLiteral("&Elaborazione e Stampa"), 20, 160);
    cmdStaVid = bottone(QStringLiteral("cmdStaVid"), QStringLiteral("Elabora e &Stampa a Video"), 186, 170);
    comSceStam = bottone(QStringLiteral("comSceStam"), QStringLiteral("Seleziona Destinazione Stampa"), 362, 200);
    ComChiudi = bottone(QStringLiteral("ComChiudi"), QStringLiteral("&Chiudi"), 568, 90);
    connect(ComStampa, &QPushButton::clicked, this, [this] { ComStampa_Click(); });
    connect(cmdStaVid, &QPushButton::clicked, this, [this] { cmdStaVid_Click(); });
    connect(comSceStam, &QPushButton::clicked, this, [this] { comSceStam_Click(); });
    connect(ComChiudi, &QPushButton::clicked, this, [this] { Scarica(); });
}

// Period, companies, file kind, processing, file name, then the buttons;
// the "..." lookups take no focus.
void frmLiqIvaXml::OrdinaTabulazione() {
    const QList<QWidget*> ordine{txt[10],        txt[20],        txt[30],        txt[40],        optTipoFile[0],
                                 optTipoFile[1], optTipoElab[0], optTipoElab[1], optTipoElab[2], txt[60],
                                 ComOpz,         ComStampa,      cmdStaVid,      comSceStam,     ComChiudi};
    // Chains each control to the next, so Tab follows the list from the year box through to
    // "Chiudi".
    for (int i = 1; i < ordine.size(); ++i) setTabOrder(ordine[i - 1], ordine[i]);
}

// An XML file, written and printed; the run checks the boxes first.
void frmLiqIvaXml::ImpostaScelteIniziali() {
    optTipoFile[1]->setChecked(true);
    optTipoElab[0]->setChecked(true);
    // Through this hook the run refuses to start while the form's data are invalid, and the reason
    // has already been shown.
    elab.ControllaDati = [this] { return ControllaDatiLiq(); };
}

frmLiqIvaXml::~frmLiqIvaXml() = default;

bool frmLiqIvaXml::Form_Load() {
    captionIniziale_ = windowTitle();
    // The query and unload handlers act only when this is 1; a failed load leaves them with
    // nothing to do.
    oiLoadOk = -1;
    try {
        Contesto& c = ctx();
        InizForm(*this);
        elab.obAnteprima = false;

        // Each load reads fresh print options from this form's ini section, then drops the file
        // routes the printed form cannot use.
        elab.ogOpzSta = std::make_shared<OpzSta>();
        IniOpzSta(*elab.ogOpzSta, osKeySec);
        EscludiRotteSuFile(*elab.ogOpzSta);
        VisStaAttuale();

        cartellaUscita_ = CartellaUscitaLiqIva();
        QString anno, numero;
        // Year and number are proposed from the working date.
        FrmLiqIvaPre::PropostaPeriodo(c.gtDataLavoro, anno, numero);
        txt[10]->setText(anno);
        txt[20]->setText(numero);

        // The range starts as the session's company at both ends, with its description copied
        // across. One company means the multi-company note stays hidden.
        txt[30]->setText(c.ggMenuClient ? c.ggMenuClient->LeggiValoreSess(QStringLiteral("idazienda")).testo() : QString());
        DecodAzienda(30, false);
        txt[40]->setText(txt[30]->text());
        Lab[40]->setText(Lab[30]->text());
        LabSelPiuAziende->hide();

        cartellaScelta_.clear();
        // Needs `cartellaUscita_` and the proposed period set above.
        PrepNomeFile();
        FineInizForm(*this);
    } catch (const ErroreRun& e) {
        MsgErroreMenu(e, captionIniziale_ + QLatin1Char('\n'), QString());
        // The error box has already been shown; `giChiusura` is set and the false result reports
        // that the load failed.
        ctx().giChiusura = true;
        return false;
    }
    return true;
}

bool frmLiqIvaXml::Form_QueryUnload() {
    if (oiLoadOk != 1) return true;
    // The run holds the preview and the writer: the form goes once it has returned.
    if (ElaborazioneAttiva()) {
        Messaggio(QStringLiteral("Stampa ancora attiva, non è possibile uscire dal programma"));
        return false;
    }
    return true;
}

void frmLiqIvaXml::Form_Unload() {
    if (oiLoadOk != 1) return;
    // The preview is closed only when this form's run opened it, that is, when a print went to the
    // screen.
    if (elab.obAnteprima && FrmVStampa::EsisteIstanza()) FrmVStampa::Istanza()->Scarica();
}

void frmLiqIvaXml::PassaA() {
    if (ctx().ggMenuClient) ctx().ggMenuClient->RegistraForm(kTitoloLiqIvaXml, NomeForm(), osKeySec);
}

ParametriLiqIva frmLiqIvaXml::Parametri() const {
    ParametriLiqIva p;
    p.anno = txt[10]->text();
    p.numero = txt[20]->text();
    p.aziendaDa = txt[30]->text();
    p.aziendaA = txt[40]->text();
    p.nomeFile = txt[60]->text();
    p.formatoTxt = optTipoFile[0]->isChecked();
    // Option 1 gives 1 (file only) and option 2 gives 2 (print only); anything else gives 0 (file
    // and print).
    p.tipoElab = optTipoElab[1]->isChecked() ? 1 : optTipoElab[2]->isChecked() ? 2 : 0;
    p.cartellaScelta = cartellaScelta_;
    p.cartellaUscita = cartellaUscita_;
    p.captionForm = windowTitle();
    return p;
}

bool frmLiqIvaXml::SecondaStampaRifiutata() { return StampaInCorsoRifiutata(ElaborazioneAttiva(), kTitoloLiqIvaXml); }

void frmLiqIvaXml::ComStampa_Click() {
    // A click let through by the running run's preview leaves that run alone:
    // its PDF names, its pointer and the guard that keeps the form open.
    if (SecondaStampaRifiutata()) return;
    // Each run names its automatic PDFs afresh; within it no two collide.
    if (elab.ogOpzSta) elab.ogOpzSta->NuovaSeriePdf();
    CursoreAttesa(1);
    inElaborazione_ = true;
    // The guard clears the flag on any way out of `Esegui`, including an exception.
    const auto fine = qScopeGuard([this] { inElaborazione_ = false; });
    elab.Esegui(Parametri());
    CursoreAttesa(0);
}

void frmLiqIvaXml::VisStaAttuale() {
    if (elab.ogOpzSta) labStaAttuale->setText(elab.ogOpzSta->DescrStampante(ggStampanti().NomeCorrente()));
}

void frmLiqIvaXml::cmdStaVid_Click() {
    if (elab.ogOpzSta) StampaVideoDaForm(*this, *elab.ogOpzSta, true);
}

void frmLiqIvaXml::comSceStam_Click() {
    // The printer label is refreshed after the selection dialog, whatever was chosen there.
    if (elab.ogOpzSta) FrmSceltaStam::Apri(elab.ogOpzSta);
    VisStaAttuale();
}

// Opens a save dialog at the output folder. Cancelling, or an empty answer, leaves the name as it
// was. A chosen path with a folder also records that folder in `cartellaScelta_`, which the run
// saves at its end.
void frmLiqIvaXml::ComOpz_Click() {
    RichiestaFile r;
    r.titolo = QStringLiteral("Nome del file");
    r.cartella = cartellaUscita_;
    r.nomeFile = txt[60]->text();
    r.filtri = {QStringLiteral("Testo (*.txt)"), QStringLiteral("XML (*.xml)")};
    // The dialog lists the files of the format chosen on the form.
    r.filtroIniziale = r.filtri[optTipoFile[0]->isChecked() ? 0 : 1];
    r.salvataggio = true;
    const auto scelto = ctx().ggDialoghi->sceltaFile(r);
    if (!scelto || scelto->isEmpty()) return;
    txt[60]->setText(*scelto);
    const QString cartella = CartellaDelPercorso(*scelto);
    if (!cartella.isEmpty()) cartellaScelta_ = cartella;
}

void frmLiqIvaXml::optTipoFile_Click() { PrepNomeFile(); }

void frmLiqIvaXml::PrepNomeFile() {
    txt[60]->setText(NomeFileProposto(cartellaUscita_, txt[10]->text(), txt[20]->text(), optTipoFile[0]->isChecked()));
}

// An index that is not a key of `txt` is ignored.
void frmLiqIvaXml::Fuoco(int indice) {
    if (txt.contains(indice)) txt[indice]->setFocus();
}

// The checks run in a fixed order and stop at the first failure, which shows its message and puts
// focus on the box at fault.
bool frmLiqIvaXml::ControllaDatiLiq() {
    const UtilGenerali& u = ggUtil();
    auto rifiuta = [this](const QString& testo, int fuoco) {
        Messaggio(testo);
        if (fuoco >= 0) Fuoco(fuoco);
        return false;
    };
    // Any box still coloured as an error by `txt_LostFocus` blocks the run, and focus goes to that
    // box.
    for (auto it = txt.cbegin(); it != txt.cend(); ++it)
        if (BackColor(it.value()) == ctx().glColErrore) return rifiuta(QStringLiteral("Ci sono dei dati non validi"), it.key());
    if (u.EVuoto(txt[30]->text(), TipoDato::Testo) || u.EVuoto(txt[40]->text(), TipoDato::Testo))
        return rifiuta(QStringLiteral("Si prega di inserire entrambe le ditte da elaborare"), 30);
    // The range is compared trimmed and without case: from "B01" to "a05" compares "b01" with
    // "a05" and is refused.
    if (txt[30]->text().trimmed().compare(txt[40]->text().trimmed(), Qt::CaseInsensitive) > 0)
        return rifiuta(QStringLiteral("Si prega di inserire le ditte da elaborare in ordine crescente"), 30);
    if (u.EVuoto(txt[10]->text(), TipoDato::Intero)) return rifiuta(QStringLiteral("Si prega di inserire l'anno"), 10);
    const double anno = u.ValoreNumerico(txt[10]->text());
    // Both limits are allowed: 2017 and 2049 pass, 2016 is refused.
    if (anno < 2017 || anno > 2049) return rifiuta(QStringLiteral("Anno non valido"), 10);
    if (u.EVuoto(txt[20]->text(), TipoDato::Intero))
        return rifiuta(QStringLiteral("Si prega di inserire il numero comunicazione"), 20);
    if (u.EVuoto(txt[60]->text(), TipoDato::Testo))
        return rifiuta(QStringLiteral("Si prega di indicare il nome del file"), 60);
    // A name that stands for a database (another company's, maybe open on
    // another terminal) is refused before any company is read.
    if (!optTipoElab[2]->isChecked()) {
        try {
            PostoFinale(PercorsoUscita(NomeNellaCartellaUscita(txt[60]->text(), cartellaUscita_)), kTitoloLiqIvaXml);
        } catch (const ErroreRun& e) {
            return rifiuta(e.descrizione(), 60);
        }
    }
    return true;
}

void frmLiqIvaXml::DecodAzienda(int indice, bool verifica) {
    // Looks up `IdAzienda` in `Aziende` and writes the matching `Descrizione` into the box's
    // label.
    DecodValore(QStringLiteral("Aziende"), QStringLiteral("IdAzienda"), txt[indice], Lab[indice], verifica ? 0 : -1, 0,
                TipoDato::Testo, QStringLiteral("Descrizione"));
}

void frmLiqIvaXml::AggiornaSelPiuAziende() {
    // Compared without case, so "a01" and "A01" count as one company. `txt_LostFocus` trims both
    // boxes before calling this.
    LabSelPiuAziende->setVisible(txt[30]->text().compare(txt[40]->text(), Qt::CaseInsensitive) != 0);
}

void frmLiqIvaXml::txt_GotFocus(int Index) {
    SelezTestoAttivo();
    QLineEdit* e = txt.value(Index);
    if (!e) return;
    // The text on entry is kept in "Tag" so that `txt_LostFocus` can tell whether the year or
    // number changed.
    e->setProperty("Tag", e->text());
    ColoreFocus(e);
}

void frmLiqIvaXml::txt_LostFocus(int Index) {
    QLineEdit* e = txt.value(Index);
    if (!e) return;
    ColorePerdeFocus(e);
    const Contesto& c = ctx();
    // Year and number are first set back to the normal colour, then coloured as errors if they
    // hold anything but digits. The file name is proposed again only for a valid change: "2024"
    // changed to "2025" updates the name, while "20a5" turns red and leaves the name alone.
    if (Index == 10 || Index == 20) {
        ImpostaBackColor(e, c.glColNormale);
        e->setText(e->text().trimmed());
        if (!SoloCifre(e->text())) ImpostaBackColor(e, c.glColErrore);
        if (e->text() != e->property("Tag").toString() && BackColor(e) != c.glColErrore) PrepNomeFile();
    } else if (Index == 30 || Index == 40) {
        e->setText(e->text().trimmed());
        DecodAzienda(Index, false);
        AggiornaSelPiuAziende();
    }
}

bool frmLiqIvaXml::eventFilter(QObject* o, QEvent* e) {
    // Only the two company boxes have this filter installed. The event is passed on afterwards, so
    // the boxes still handle the key themselves.
    if (e->type() == QEvent::KeyRelease && o->objectName() == QLatin1String("txt")) {
        const auto* k = static_cast<QKeyEvent*>(e);
        int codice = CodiceTasto(*k);
        txt_KeyUp(IndiceElemento(o), codice, StatoMaiusc(*k));
    }
    return FormBase::eventFilter(o, e);
}

void frmLiqIvaXml::txt_KeyUp(int Index, int& KeyCode, int Shift) {
    // Acts only on the company boxes, with no modifier held, and only for key codes from F2 to F5.
    if ((Index != 30 && Index != 40) || Shift != 0) return;
    if (KeyCode < Tasto::F2 || KeyCode > Tasto::F5) return;
    int trovato = 0;
    try {
        // A lookup that fails shows its error, and the range note is still brought up to date
        // afterwards.
        DecodCampoTasto(QStringLiteral("aziende"), QStringLiteral("IdAzienda"), txt[Index], Lab[Index], KeyCode,
                        QStringLiteral("Descrizione"), trovato);
    } catch (const ErroreRun& e) {
        frmMsgCom::MsgErrfrm(e);
    }
    AggiornaSelPiuAziende();
}
