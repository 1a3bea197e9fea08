/*
 * Builds and runs the form that extracts invoice data for the communication. The constructor lays
 * out every control at a fixed position. Form_Load fills the controls from INI settings, personal
 * session values, the declarant record and a proposed year and number, and the click handlers keep
 * the visible boxes in step with the chosen options. Text boxes live in the txt map keyed by
 * number, with some labels in label1; the focus handlers mark bad values with the error colour,
 * which Dati() reads back. ComStampa_Click checks the gathered DatiRunDatiFat and then runs either
 * a cancellation or ElabDatiFat with the shared print options, while inElaborazione_ and the print
 * flag of stDatiFat block a second run and closing.
 */
#include "invoicedata/run/FrmDatiFatXml.h"

#include "common/FrmMsgCom.h"
#include "common/MsgErrori.h"
#include "common/form/CodiciTasti.h"
#include "common/form/Decodifica.h"
#include "common/form/Tastiera.h"
#include "common/form/UtilForm.h"
#include "components/core/ErroreRun.h"
#include "components/menu/MenuClient.h"
#include "components/platform/ServizioDialoghi.h"
#include "components/stampa/OpzSta.h"
#include "components/stampanti/ServizioStampanti.h"
#include "components/util/UtilGenerali.h"
#include "contesto/Contesto.h"
#include "contesto/ImpostazioniIni.h"
#include "invoicedata/file/FileDatiFat.h"
#include "invoicedata/file/StDatiFat.h"
#include "invoicedata/run/CancDatiFat.h"
#include "invoicedata/run/DichiaranteDatiFat.h"
#include "print/anteprima/FrmVStampa.h"
#include "print/opzioni/FrmSceltaStam.h"

#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>

namespace {

const QString kCaption = QStringLiteral("Estrazione file per Comunicazione Dati Fatture");
constexpr int kContestoHelp = 44097;

// Starts from an empty string, passes an empty default to LeggiValIni, and returns whatever that
// call left in v.
QString ValIni(const QString& sezione, const QString& chiave) {
    QString v;
    LeggiValIni(sezione, chiave, QString(), v);
    return v;
}

// A personal switch of section "DatiFat": on when it says "S", in either
// case, as every other.
bool ParPersAttivo(const QString& chiave, const QString& predefinito) {
    QString v = predefinito;
    if (ctx().ggMenuClient) {
        const QString letto =
            ctx().ggMenuClient->LeggiValoreSess(QStringLiteral("Personal.DatiFat.§") + chiave).testo();
        // A session value replaces the default only when it is non-empty and differs from
        // MarcatoreParPers. For example, " s " trims to "s" and turns the switch on, and a missing
        // menu client leaves the default.
        if (!letto.isEmpty() && letto != MarcatoreParPers) v = letto;
    }
    return v.trimmed().compare(QLatin1String("S"), Qt::CaseInsensitive) == 0;
}

// Trims the text, converts it through Valore and ValoreNumerico, and casts the result to int; the
// year, number and send checks all go through it.
int Intero(const QString& s) { return static_cast<int>(ggUtil().ValoreNumerico(Valore(s.trimmed()))); }

// The fixed height of 22 matches the line edits, so each label sits level with its box.
QLabel* Etichetta(QWidget* padre, const QString& testo, int x, int y, int w) {
    auto* l = new QLabel(testo, padre);
    l->setGeometry(x, y, w, 22);
    return l;
}

}  // namespace

// Proposes the year and number of the communication from a working date, returned through the two
// out strings. From 2020 on it counts groups of three months, from May 2019 it uses the month
// before, and earlier dates use two periods a year.
void PropostaComDatiFat(const QDate& data, QString& anno, QString& numero) {
    const int y = data.year(), m = data.month();
    int a = y, n = 0;
    if (y >= 2020) {
        // January to March point back to the year before: month 2 of 2021 gives 2020 and 4, while
        // month 2 of 2020 gives 2019 and 12.
        if (m <= 3) {
            a = y - 1;
            n = y == 2020 ? 12 : 4;
        } else {
            // Later months count the completed groups of three: month 8 gives (8 - 1) / 3 = 2, and
            // month 4 gives 1.
            n = (m - 1) / 3;
        }
    } else if (y == 2019 && m >= 5) {
        n = m - 1;
    } else if (m <= 4) {
        a = y - 1;
        n = 2;
    } else {
        // Otherwise, before 2020, months 5 to 10 give 1 and months 11 and 12 give 2, all in the
        // same year.
        n = m <= 10 ? 1 : 2;
    }
    anno = QString::number(a);
    numero = QString::number(n);
}

frmDatiFatXml::frmDatiFatXml() : FormBase(QStringLiteral("frmDatiFatXml")) {
    setWindowTitle(kCaption);
    setFixedSize(780, 560);
    setProperty("HelpContextID", kContestoHelp);

    // Top to bottom as the form shows them: each step builds one group of
    // controls, so the order of the steps is the order of the siblings.
    CreaTitolo();
    CreaOperazioneEPeriodo();
    CreaTipoComunicazione();
    CreaCosaEstrarre();
    CreaAziende();
    CreaDichiarante();
    CreaElaborazione();
    CreaCartellaEStampante();
    CreaBottoni();
    // Chains the tab order, so it must run after every control above exists.
    OrdinaTabulazione();
    // Runs last because it reaches into groups built by every earlier step and, through
    // AbilDisabCanc, shows and hides their boxes.
    ImpostaScelteIniziali();
}

// Creates line edit number indice and registers it in txt for the handlers and Dati(), with a
// label of width larghEtichetta - 6 to its left. For "Anno:" at x 370 with 50, the label spans 44
// pixels from 370 and the box starts at 420. The label is returned so the caller can name it or
// keep it in label1.
QLabel* frmDatiFatXml::Campo(QWidget* padre, int indice, const QString& testo, int x, int y, int larghEtichetta,
                             int largh) {
    auto* e = new QLineEdit(padre);
    ImpostaElemento(e, QStringLiteral("txt"), indice);
    e->setGeometry(x + larghEtichetta, y, largh, 22);
    QLabel* l = Etichetta(padre, testo, x, y, larghEtichetta - 6);
    l->setBuddy(e);
    txt[indice] = e;
    return l;
}

void frmDatiFatXml::CreaTitolo() {
    auto* titolo = new QLabel(QStringLiteral("Creazione file per Comunicazione Dati Fatture"), this);
    ImpostaElemento(titolo, QStringLiteral("Label1"), 0);
    QFont grassetto = titolo->font();
    grassetto.setBold(true);
    titolo->setFont(grassetto);
    titolo->setGeometry(20, 8, 600, 24);
}

// "Prova", "Definitiva", "Rielabora", then the year and number of the
// communication beside them.
void frmDatiFatXml::CreaOperazioneEPeriodo() {
    auto* frame2 = new QGroupBox(QStringLiteral("Tipo operazione"), this);
    frame2->setObjectName(QStringLiteral("Frame2"));
    frame2->setGeometry(20, 36, 330, 50);
    const QString sta[] = {QStringLiteral("Prova"), QStringLiteral("Definitiva"), QStringLiteral("Rielabora")};
    for (int i = 0; i < 3; ++i) {
        OptTipoSta[i] = new QRadioButton(sta[i], frame2);
        ImpostaElemento(OptTipoSta[i], QStringLiteral("OptTipoSta"), i);
        OptTipoSta[i]->setGeometry(10 + i * 105, 20, 100, 22);
        // Every option runs OptTipoSta_Click, which shows the send number only for Rielabora.
        connect(OptTipoSta[i], &QRadioButton::clicked, this, [this] { OptTipoSta_Click(); });
    }
    // Boxes 10 and 20 hold the year and number that Form_Load proposes and that txt_LostFocus
    // checks as a pair.
    Campo(this, 10, QStringLiteral("Anno:"), 370, 44, 50, 60)->setObjectName(QStringLiteral("LabAnno"));
    Campo(this, 20, QStringLiteral("Comunicazione numero:"), 490, 44, 160, 40);
}

// "Normale" or "Cancellazione", with the send number to write again and the
// boxes of a cancellation: identifier, whole send, base file, one registration.
void frmDatiFatXml::CreaTipoComunicazione() {
    auto* fraTipoCom = new QGroupBox(QStringLiteral("Tipo comunicazione"), this);
    fraTipoCom->setObjectName(QStringLiteral("FraTipoCom"));
    fraTipoCom->setGeometry(20, 92, 680, 120);
    optTipoCom[0] = new QRadioButton(QStringLiteral("Normale"), fraTipoCom);
    optTipoCom[1] = new QRadioButton(QStringLiteral("Cancellazione"), fraTipoCom);
    for (int i = 0; i < 2; ++i) {
        ImpostaElemento(optTipoCom[i], QStringLiteral("optTipoCom"), i);
        optTipoCom[i]->setGeometry(10, 20 + i * 26, 120, 22);
        connect(optTipoCom[i], &QRadioButton::clicked, this, [this] { optTipoCom_Click(); });
    }
    // The labels of 100, 140, 110 and 115 are kept in label1 because AbilDisabCanc and
    // OptTipoSta_Click show and hide them with their boxes; the labels of 120 and 130 follow
    // fraSingola.
    label1[100] = Campo(fraTipoCom, 100, QStringLiteral("Num. Invio:"), 140, 20, 90, 40);
    label1[140] = Campo(fraTipoCom, 140, QStringLiteral("Identificativo:"), 140, 46, 90, 180);
    label1[110] = Campo(fraTipoCom, 110, QStringLiteral("Invio da cancellare:"), 140, 72, 130, 40);
    label1[115] = Campo(fraTipoCom, 115, QStringLiteral("Base File:"), 330, 72, 70, 70);
    fraSingola = new QGroupBox(QStringLiteral("Singola registrazione"), fraTipoCom);
    fraSingola->setObjectName(QStringLiteral("fraSingola"));
    fraSingola->setGeometry(440, 14, 230, 56);
    Campo(fraSingola, 120, QStringLiteral("Anno:"), 8, 24, 40, 50);
    Campo(fraSingola, 130, QStringLiteral("Numero:"), 104, 24, 56, 60);
}

void frmDatiFatXml::CreaCosaEstrarre() {
    auto* frame3 = new QGroupBox(QStringLiteral("Cosa Estrarre"), this);
    frame3->setObjectName(QStringLiteral("Frame3"));
    frame3->setGeometry(20, 218, 330, 74);
    cheCosaEstr[0] = new QCheckBox(QStringLiteral("Clienti (fatture di vendita)"), frame3);
    cheCosaEstr[1] = new QCheckBox(QStringLiteral("Fornitori (fatture di acquisto)"), frame3);
    for (int i = 0; i < 2; ++i) {
        ImpostaElemento(cheCosaEstr[i], QStringLiteral("cheCosaEstr"), i);
        cheCosaEstr[i]->setGeometry(10, 20 + i * 24, 300, 22);
        // Both kinds start checked; Dati() passes them on as clienti and fornitori.
        cheCosaEstr[i]->setChecked(true);
    }
}

// The range of companies: two id boxes, their hidden "..." buttons and the
// labels of their descriptions.
void frmDatiFatXml::CreaAziende() {
    fraAziende = new QGroupBox(this);
    fraAziende->setObjectName(QStringLiteral("fraAziende"));
    fraAziende->setFlat(true);
    // To the form's right edge: the company names beside the range show whole.
    fraAziende->setGeometry(360, 218, 412, 74);
    // One pass for each end of the range, 30 for "from" and 40 for "to", each with its box, button
    // and description label on the same row.
    for (const auto& [indice, testo, y] : {std::tuple{30, QStringLiteral("Identificativo azienda da:"), 8},
                                          std::tuple{40, QStringLiteral("a:"), 38}}) {
        Campo(fraAziende, indice, testo, 0, y, 172, 50);
        auto* hlp = new QPushButton(QStringLiteral("..."), fraAziende);
        ImpostaElemento(hlp, QStringLiteral("ComHlp"), indice);
        hlp->setGeometry(224, y, 22, 22);
        // The button starts hidden; its click sends F2 for the same box to txt_KeyUp.
        hlp->hide();
        connect(hlp, &QPushButton::clicked, this, [this, indice] { ComHlp_Click(indice); });
        ComHlp[indice] = hlp;
        auto* d = new QLabel(fraAziende);
        ImpostaElemento(d, QStringLiteral("Lab"), indice);
        d->setGeometry(226, y, 184, 22);
        // Lab 30 and 40 receive the company description from DecodAzienda.
        StileDescrizione(d);
        Lab[indice] = d;
    }
}

void frmDatiFatXml::CreaDichiarante() {
    FraDichiarante =
        new QGroupBox(QStringLiteral("DICHIARANTE (Compilare se diverso dal contribuente):"), this);
    FraDichiarante->setObjectName(QStringLiteral("FraDichiarante"));
    FraDichiarante->setGeometry(20, 298, 680, 52);
    // Box 80 holds the declarant's fiscal code and box 90 the office code; DichiaranteDaAziende
    // disables the whole group when the range spans several companies.
    Campo(FraDichiarante, 80, QStringLiteral("Codice Fiscale:"), 10, 22, 110, 180);
    Campo(FraDichiarante, 90, QStringLiteral("Codice carica:"), 330, 22, 100, 40);
}

// What the run produces and how: the hidden file kind, file and report, the
// report's order, the split of the file and the counterparties' data.
void frmDatiFatXml::CreaElaborazione() {
    // The file-kind group stays hidden with "Formato txt" checked, and ComStampa_Click derives
    // fileXml from that option.
    Frame1[1] = new QGroupBox(QStringLiteral("Tipo File:"), this);
    ImpostaElemento(Frame1[1], QStringLiteral("Frame1"), 1);
    Frame1[1]->setGeometry(250, 356, 150, 70);
    optTipoFile[0] = new QRadioButton(QStringLiteral("Formato txt"), Frame1[1]);
    optTipoFile[1] = new QRadioButton(QStringLiteral("Formato XML"), Frame1[1]);
    for (int i = 0; i < 2; ++i) {
        ImpostaElemento(optTipoFile[i], QStringLiteral("optTipoFile"), i);
        optTipoFile[i]->setGeometry(10, 20 + i * 22, 130, 22);
    }
    optTipoFile[0]->setChecked(true);
    Frame1[1]->hide();

    // Each option passes its index to optTipoElab_Click, which shows the ordering only for
    // "Stampa", index 2.
    Frame1[0] = new QGroupBox(QStringLiteral("Tipo Elaborazione: "), this);
    ImpostaElemento(Frame1[0], QStringLiteral("Frame1"), 0);
    Frame1[0]->setGeometry(20, 356, 220, 90);
    const QString elab[] = {QStringLiteral("Prep.file e Stampa"), QStringLiteral("Preparazione file"),
                            QStringLiteral("Stampa")};
    for (int i = 0; i < 3; ++i) {
        optTipoElab[i] = new QRadioButton(elab[i], Frame1[0]);
        ImpostaElemento(optTipoElab[i], QStringLiteral("optTipoElab"), i);
        optTipoElab[i]->setGeometry(10, 20 + i * 22, 200, 22);
        connect(optTipoElab[i], &QRadioButton::clicked, this, [this, i] { optTipoElab_Click(i); });
    }
    // The ordering group shares the rectangle of Frame1[1]; since that group is hidden, only
    // FraOrd can show there.
    FraOrd = new QGroupBox(QStringLiteral("Ordinamento stampa"), this);
    FraOrd->setObjectName(QStringLiteral("FraOrd"));
    FraOrd->setGeometry(250, 356, 150, 70);
    optOrdin[0] = new QRadioButton(QStringLiteral("Come XML"), FraOrd);
    optOrdin[1] = new QRadioButton(QStringLiteral("Per Data"), FraOrd);
    for (int i = 0; i < 2; ++i) {
        ImpostaElemento(optOrdin[i], QStringLiteral("optOrdin"), i);
        optOrdin[i]->setGeometry(10, 20 + i * 22, 130, 22);
    }
    CheMolteAnag = new QCheckBox(QStringLiteral("Suddividere files se supera numero massimo anagrafiche"), this);
    CheMolteAnag->setObjectName(QStringLiteral("CheMolteAnag"));
    CheMolteAnag->setGeometry(410, 360, 364, 22);
    // Box 150 gets 999 in ImpostaScelteIniziali and is read as maxAnagrafiche.
    Campo(this, 150, QStringLiteral("Num. massimo anagrafiche:"), 410, 386, 180, 60);
    CheEstraiAnag = new QCheckBox(QStringLiteral("Estrai anagrafiche"), this);
    CheEstraiAnag->setObjectName(QStringLiteral("CheEstraiAnag"));
    CheEstraiAnag->setGeometry(410, 414, 200, 22);
}

// The hidden file-name box, the folder of the files with "Cambia", the print
// destination and the hidden note of a range.
void frmDatiFatXml::CreaCartellaEStampante() {
    // Box 60 stays hidden: its text goes to the run as nomeFile, and because it is hidden Dati()
    // never reports it as inErrore.
    auto* nome = new QLineEdit(this);
    ImpostaElemento(nome, QStringLiteral("txt"), 60);
    nome->hide();
    txt[60] = nome;

    Etichetta(this, QStringLiteral("File estratti nella cartella:"), 20, 456, 170);
    // Shows msDirInvio, which Form_Load sets and ComOpz_Click replaces.
    LabDirInvio = Etichetta(this, QString(), 194, 456, 416);
    LabDirInvio->setObjectName(QStringLiteral("LabDirInvio"));
    ComOpz = new QPushButton(QStringLiteral("Cambia"), this);
    ComOpz->setObjectName(QStringLiteral("ComOpz"));
    ComOpz->setGeometry(620, 455, 80, 24);
    connect(ComOpz, &QPushButton::clicked, this, [this] { ComOpz_Click(); });
    // VisStaAttuale replaces this text with the description of the current printer.
    labStaAttuale = Etichetta(this, QStringLiteral("Stampante attuale:"), 20, 484, 680);
    labStaAttuale->setObjectName(QStringLiteral("labStaAttuale"));
    LabSelPiuAziende = new QLabel(this);
    LabSelPiuAziende->setObjectName(QStringLiteral("LabSelPiuAziende"));
    LabSelPiuAziende->setGeometry(20, 430, 380, 22);
    LabSelPiuAziende->hide();
}

void frmDatiFatXml::CreaBottoni() {
    // Every button sits on the same row at y 516 with height 30; only x and width differ.
    auto bottone = [this](const QString& nomeB, const QString& testo, int x, int w) {
        auto* b = new QPushButton(testo, this);
        b->setObjectName(nomeB);
        b->setGeometry(x, 516, w, 30);
        return b;
    };
    ComStampa = bottone(QStringLiteral("ComStampa"), QStringLiteral("&Elaborazione e Stampa"), 20, 170);
    cmdStaVid = bottone(QStringLiteral("cmdStaVid"), QStringLiteral("Elabora e &Stampa a Video"), 196, 180);
    comSceStam = bottone(QStringLiteral("comSceStam"), QStringLiteral("Seleziona Destinazione Stampa"), 382, 210);
    ComChiudi = bottone(QStringLiteral("ComChiudi"), QStringLiteral("&Chiudi"), 610, 90);
    connect(ComStampa, &QPushButton::clicked, this, [this] { ComStampa_Click(); });
    connect(cmdStaVid, &QPushButton::clicked, this, [this] { cmdStaVid_Click(); });
    connect(comSceStam, &QPushButton::clicked, this, [this] { comSceStam_Click(); });
    connect(ComChiudi, &QPushButton::clicked, this, [this] { Scarica(); });
}

// Operation, period, kind of communication and its boxes, kinds, companies,
// declarant, output choices, then the buttons; the hidden "..." last.
void frmDatiFatXml::OrdinaTabulazione() {
    const QList<QWidget*> ordine{OptTipoSta[0],  OptTipoSta[1],  OptTipoSta[2],  txt[10],        txt[20],
                                 optTipoCom[0],  txt[100],       optTipoCom[1],  txt[140],       txt[110],
                                 txt[115],       txt[120],       txt[130],       cheCosaEstr[0], cheCosaEstr[1],
                                 txt[30],        txt[40],        txt[80],        txt[90],        optTipoFile[0],
                                 optTipoFile[1], optTipoElab[0], optTipoElab[1], optTipoElab[2], optOrdin[0],
                                 optOrdin[1],    CheMolteAnag,   txt[150],       CheEstraiAnag,  txt[60],
                                 ComOpz,         ComStampa,      cmdStaVid,      comSceStam,     ComChiudi,
                                 ComHlp[30],     ComHlp[40]};
    // Pair by pair, entry i follows entry i - 1, from OptTipoSta[0] through to ComHlp[40].
    for (int i = 1; i < ordine.size(); ++i) setTabOrder(ordine[i - 1], ordine[i]);
}

// The first option of every group; a normal communication, so the
// cancellation's boxes hidden, and the send number hidden until "Rielabora".
void frmDatiFatXml::ImpostaScelteIniziali() {
    OptTipoSta[0]->setChecked(true);
    optTipoCom[0]->setChecked(true);
    optTipoElab[0]->setChecked(true);
    optOrdin[0]->setChecked(true);
    FraOrd->hide();
    // AbilDisabCanc(false) hides the cancellation boxes but shows the send number, so the two
    // lines after it must come after it to hide that number again.
    AbilDisabCanc(false);
    label1[100]->hide();
    txt[100]->hide();
    // Default for "Num. massimo anagrafiche", which Dati() reads as maxAnagrafiche.
    txt[150]->setText(QStringLiteral("999"));
}

frmDatiFatXml::~frmDatiFatXml() = default;

// Fills the form from settings and context. Any ErroreRun along the way is shown, closing is
// requested through giChiusura, and false is returned. oiLoadOk starts at -1 here, and the query
// and unload handlers act only when it is 1.
bool frmDatiFatXml::Form_Load() {
    captionIniziale_ = windowTitle();
    oiLoadOk = -1;
    try {
        Contesto& c = ctx();
        CheMolteAnag->setChecked(ParPersAttivo(QStringLiteral("Anag1000"), QStringLiteral("N")));
        CaricaDichiarante(mrDichiarante, c.gsIdDbase, true);
        // The declarant's own fiscal code wins; when it is blank, the company's fiscal code is
        // shown instead, the same choice DichiaranteDaAziende makes for the current company.
        txt[80]->setText(mrDichiarante.CFDichiarante.trimmed().isEmpty() ? mrDichiarante.CodiceFiscaleSocieta.trimmed()
                                                                          : mrDichiarante.CFDichiarante.trimmed());
        txt[90]->setText(mrDichiarante.CodiceCaricaDichiarante.trimmed());
        CheEstraiAnag->setChecked(ParPersAttivo(QStringLiteral("EstraiAnag"), QStringLiteral("S")));
        InizForm(*this);
        mbStaVideo = false;
        mgOpzSta = std::make_shared<OpzSta>();
        // The print options are created fresh and read under osKeySec before the printer label is
        // drawn from them.
        IniOpzSta(*mgOpzSta, osKeySec);
        VisStaAttuale();

        msDirInvio = ValIni(QStringLiteral("Base"), QStringLiteral("DirDatiFat"));
        // Without DirDatiFat, the folder is DriveDB followed directly by DirDB, with no separator
        // added between them.
        if (msDirInvio.trimmed().isEmpty())
            msDirInvio = ValIni(QStringLiteral("Base"), QStringLiteral("DriveDB")) +
                         ValIni(QStringLiteral("Base"), QStringLiteral("DirDB"));
        LabDirInvio->setText(msDirInvio);
        // The number box is limited to two characters before the proposal is written; the year box
        // is limited to four afterwards.
        txt[20]->setMaxLength(2);
        QString anno, numero;
        // An invalid working date falls back to today.
        PropostaComDatiFat(c.gtDataLavoro.isValid() ? c.gtDataLavoro : QDate::currentDate(), anno, numero);
        txt[10]->setText(anno);
        txt[20]->setText(numero);
        txt[10]->setMaxLength(4);
        txt[30]->setText(c.ggMenuClient ? c.ggMenuClient->LeggiValoreSess(QStringLiteral("idazienda")).testo()
                                        : QString());
        // Both ends start at the session's company; only the "from" end is decoded, and the "to"
        // end copies its text and description.
        DecodAzienda(30, false);
        txt[40]->setText(txt[30]->text());
        Lab[40]->setText(Lab[30]->text());
        LabSelPiuAziende->hide();
        msDirNuova.clear();
        FineInizForm(*this);
        int numInvio = 0;
        // Takes the run lock through lock_, the same object ElabDatiFat later receives.
        lock_.LockElab({}, true, {}, 0, 0, numInvio, {});
    } catch (const ErroreRun& e) {
        MsgErroreMenu(e, captionIniziale_ + QLatin1Char('\n'), QString());
        ctx().giChiusura = true;
        return false;
    }
    return true;
}

// Returning false keeps the form open; before a complete load, nothing blocks closing.
bool frmDatiFatXml::Form_QueryUnload() {
    if (oiLoadOk != 1) return true;
    // The run holds the preview and the writer: the form goes once it has returned.
    if (ElaborazioneAttiva()) {
        frmMsgCom::msgCom(QStringLiteral("Stampa ancora attiva, non è possibile uscire dal programma"),
                          QStringLiteral("&Ok"), std::nullopt, std::nullopt, kTitoloDatiFatXml);
        return false;
    }
    return true;
}

void frmDatiFatXml::Form_Unload() {
    if (oiLoadOk != 1) return;
    // The preview is unloaded only when a run from this form printed to screen.
    if (mbStaVideo && FrmVStampa::EsisteIstanza()) FrmVStampa::Istanza()->Scarica();
}

void frmDatiFatXml::PassaA() {
    // Registers the form with the menu client under kTitoloDatiFatXml and osKeySec, when a client
    // exists.
    if (ctx().ggMenuClient) ctx().ggMenuClient->RegistraForm(kTitoloDatiFatXml, NomeForm(), osKeySec);
}

// Copies every box and option into a DatiRunDatiFat without judging them; ControllaDatiElab does
// the checking afterwards.
DatiRunDatiFat frmDatiFatXml::Dati() const {
    DatiRunDatiFat d;
    d.anno = txt[10]->text();
    d.numero = txt[20]->text();
    d.daAzienda = txt[30]->text();
    d.aAzienda = txt[40]->text();
    d.cfDichiarante = txt[80]->text();
    d.caricaDichiarante = txt[90]->text();
    d.numInvio = txt[100]->text();
    d.invioCanc = txt[110]->text();
    d.baseFile = txt[115]->text();
    d.annoReg = txt[120]->text();
    d.numReg = txt[130]->text();
    d.identificativo = txt[140]->text();
    d.maxAnagrafiche = txt[150]->text();
    d.molteAnag = CheMolteAnag->isChecked();
    // When neither the second nor the third option is checked, the operation is Prova; in the same
    // way, FileEStampa is the fallback for the processing kind.
    d.tipoSta = OptTipoSta[1]->isChecked()   ? TipoSta::Definitiva
                : OptTipoSta[2]->isChecked() ? TipoSta::Rielabora
                                             : TipoSta::Prova;
    d.tipoCom = optTipoCom[1]->isChecked() ? TipoCom::Cancellazione : TipoCom::Normale;
    d.tipoElab = optTipoElab[1]->isChecked()   ? TipoElab::File
                 : optTipoElab[2]->isChecked() ? TipoElab::Stampa
                                               : TipoElab::FileEStampa;
    d.clienti = cheCosaEstr[0]->isChecked();
    d.fornitori = cheCosaEstr[1]->isChecked();
    // A box an option has hidden holds nothing the run reads: its mark counts
    // again once it is shown.
    for (auto it = txt.cbegin(); it != txt.cend(); ++it)
        if (it.value()->isVisibleTo(this) && BackColor(it.value()) == ctx().glColErrore) {
            // Only the first marked visible box, in the map's iteration order, is reported.
            d.inErrore = it.key();
            break;
        }
    return d;
}

// Shows the refusal while a run or its print is still active and tells the caller to stop.
bool frmDatiFatXml::SecondaStampaRifiutata() { return StampaInCorsoRifiutata(ElaborazioneAttiva(), kTitoloDatiFatXml); }

void frmDatiFatXml::ComStampa_Click() {
    // Refused before anything is read from the boxes: the running run's
    // declarant, PDF names and guard stay as they are.
    if (SecondaStampaRifiutata()) return;
    DatiRunDatiFat d = Dati();
    const EsitoControllo esito = ControllaDatiElab(d);
    // The check may rewrite the declarant's fiscal code, so the box shows the value the run uses
    // even when the check fails.
    txt[80]->setText(d.cfDichiarante);
    if (!esito.ok) {
        // Focus moves only to an existing, visible box; a focus of 0 or less names no box.
        if (esito.focus > 0 && txt.contains(esito.focus) && txt[esito.focus]->isVisible()) txt[esito.focus]->setFocus();
        return;
    }
    // Cleared first so that a cancellation, which sets no outcome, leaves none from an earlier
    // run.
    ultimoEsito_.reset();
    inElaborazione_ = true;
    // The guard clears the flag on every exit from this point, including an exception out of the
    // run.
    const auto fine = qScopeGuard([this] { inElaborazione_ = false; });
    // Each run names its automatic PDFs afresh; within it no two collide.
    if (mgOpzSta) mgOpzSta->NuovaSeriePdf();
    CursoreAttesa(1);
    if (d.tipoCom == TipoCom::Cancellazione) {
        // A cancellation stores no setting.
        CancXml(d, {.dirInvio = msDirInvio, .codFiscDitta = mrDichiarante.CodiceFiscale});
    } else {
        // Created on the first normal run and kept, because ElaborazioneAttiva reads its print
        // flag after the run returns.
        if (!mgStDatiFat) mgStDatiFat = std::make_unique<stDatiFat>();
        OpzioniElabDatiFat o;
        // With the file-kind group hidden and "Formato txt" checked, this is false unless that
        // option changes.
        o.fileXml = !optTipoFile[0]->isChecked();
        // 1 orders the report by date; 0 keeps the XML order.
        o.ordin = optOrdin[1]->isChecked() ? 1 : 0;
        o.estraiAnag = CheEstraiAnag->isChecked();
        o.dirInvio = msDirInvio;
        o.nomeFile = txt[60]->text();
        o.dichiarante = mrDichiarante;
        o.opzSta = mgOpzSta;
        o.titolo = windowTitle();
        ElabDatiFat elab(*mgStDatiFat, lock_);
        ultimoEsito_ = elab.Esegui(d, o);
        // Remembered so that Form_Unload closes the preview this run opened.
        if (elab.StampaVideo()) mbStaVideo = true;
        // Only a run that reached its end keeps the folder as the new default;
        // a stopped or failed one leaves the settings as they were.
        const bool finita = ultimoEsito_ == EsitoElabDatiFat::Terminato || ultimoEsito_ == EsitoElabDatiFat::NessunDato;
        // A new key belongs with the databases' settings, where there is a file of them.
        if (finita && !msDirNuova.trimmed().isEmpty())
            ScriviValIni(QStringLiteral("Base"), QStringLiteral("DirDatiFat"), msDirNuova, false, true, 2);
    }
    CursoreAttesa(0);
}

// True while ComStampa_Click runs, or while the kept stDatiFat says its print is active.
bool frmDatiFatXml::ElaborazioneAttiva() const { return inElaborazione_ || (mgStDatiFat && mgStDatiFat->obStaAtt); }

void frmDatiFatXml::VisStaAttuale() {
    // Without print options, the label keeps its current text.
    if (mgOpzSta) labStaAttuale->setText(mgOpzSta->DescrStampante(ggStampanti().NomeCorrente()));
}

void frmDatiFatXml::cmdStaVid_Click() {
    // Print options are created on demand when none exist yet.
    if (!mgOpzSta) mgOpzSta = std::make_shared<OpzSta>();
    StampaVideoDaForm(*this, *mgOpzSta, true);
}

void frmDatiFatXml::comSceStam_Click() {
    if (!mgOpzSta) mgOpzSta = std::make_shared<OpzSta>();
    FrmSceltaStam::Apri(mgOpzSta);
    // The label is refreshed after the choice dialog, which works on the shared options.
    VisStaAttuale();
}

// Proposes a file name built by NomeSoloDatiFat from the folder, the declarant's fiscal code, the
// year and number in boxes 10 and 20, and send code 1, then keeps only the folder of the chosen
// path.
void frmDatiFatXml::ComOpz_Click() {
    ArgomentiXmlDatiFat a;
    a.cartella = msDirInvio;
    a.codFisc = mrDichiarante.CodiceFiscale.trimmed();
    a.annoCom = Intero(txt[10]->text());
    a.numComun = Intero(txt[20]->text());
    a.codInvio = QStringLiteral("1");
    RichiestaFile r;
    r.titolo = QStringLiteral("Nome del file");
    r.cartella = msDirInvio;
    r.nomeFile = NomeSoloDatiFat(a);
    r.filtri = {QStringLiteral("XML (*.xml)")};
    r.salvataggio = true;
    const auto scelto = ctx().ggDialoghi->sceltaFile(r);
    // A dialog given up changes nothing.
    if (!scelto || scelto->trimmed().isEmpty()) return;
    // Either kind of slash counts as a separator: for /data/invii/f.xml the last one is at index
    // 11, so the folder is /data/invii/ with its trailing slash.
    const int sep = std::max(scelto->lastIndexOf(QLatin1Char('/')), scelto->lastIndexOf(QLatin1Char('\\')));
    // A bare name with no separator leaves the folder unchanged.
    if (sep < 0) return;
    const QString cartella = scelto->left(sep + 1);
    // A different folder, ignoring case, is kept in msDirNuova and written to the INI file after a
    // finished run; choosing the same folder keeps any earlier choice.
    if (cartella.compare(msDirInvio, Qt::CaseInsensitive) != 0) msDirNuova = cartella;
    msDirInvio = cartella;
    LabDirInvio->setText(msDirInvio);
}

void frmDatiFatXml::optTipoCom_Click() {
    const bool canc = optTipoCom[1]->isChecked();
    fraAziende->setVisible(!canc);
    // A cancellation works on the current company and its declarant; when the
    // boxes already name it, the declarant the user typed stays.
    const QString corrente = canc && ctx().ggMenuClient
                                 ? ctx().ggMenuClient->LeggiValoreSess(QStringLiteral("idazienda")).testo()
                                 : QString();
    const auto giaCorrente = [&](int i) {
        return txt[i]->text().trimmed().compare(corrente, Qt::CaseInsensitive) == 0;
    };
    // For example, a range A01 to B07 with session company A01 is rewritten to A01 and A01 and the
    // declarant is reloaded, while a range already A01 to a01 keeps the declarant as typed.
    if (canc && !(giaCorrente(30) && giaCorrente(40))) {
        txt[30]->setText(corrente);
        txt[40]->setText(corrente);
        DecodAzienda(30, false);
        Lab[40]->setText(Lab[30]->text());
        DichiaranteDaAziende();
    }
    AbilDisabCanc(canc);
}

// Index 2 is "Stampa": only then may the user pick an order, and any other choice goes back to
// "Come XML" so the hidden group carries no old order.
void frmDatiFatXml::optTipoElab_Click(int Index) {
    FraOrd->setVisible(Index == 2);
    if (Index != 2) optOrdin[0]->setChecked(true);
}

void frmDatiFatXml::OptTipoSta_Click() {
    // Only Rielabora shows the send-number box and its label.
    const bool rielabora = OptTipoSta[2]->isChecked();
    label1[100]->setVisible(rielabora);
    txt[100]->setVisible(rielabora);
}

// true sets up a cancellation: it shows boxes 110, 115 and 140 and fraSingola, and hides the send
// number. false hides them and empties 110, 115, 120 and 130, while 140 keeps its text.
void frmDatiFatXml::AbilDisabCanc(bool pbAbilDisab) {
    // A box emptied here loses its mark too: an empty box is no bad value.
    const auto svuota = [this](int i) {
        txt[i]->clear();
        ImpostaBackColor(txt[i], ctx().glColNormale);
    };
    for (int i : {110, 115}) {
        label1[i]->setVisible(pbAbilDisab);
        txt[i]->setVisible(pbAbilDisab);
        if (!pbAbilDisab) svuota(i);
    }
    fraSingola->setVisible(pbAbilDisab);
    if (!pbAbilDisab) {
        svuota(120);
        svuota(130);
    }
    label1[140]->setVisible(pbAbilDisab);
    txt[140]->setVisible(pbAbilDisab);
    label1[100]->setVisible(!pbAbilDisab);
    txt[100]->setVisible(!pbAbilDisab);
}

void frmDatiFatXml::ComHlp_Click(int Index) {
    // Forwards F2 for its box to txt_KeyUp, as if the key had been pressed in that box.
    int tasto = Tasto::F2;
    txt_KeyUp(Index, tasto, 0);
}

void frmDatiFatXml::DecodAzienda(int indice, bool verifica) {
    // Looks the id up in table Aziende by IdAzienda and passes Descrizione for Lab[indice];
    // verifica only chooses 0 instead of -1 as DecodValore's fifth argument.
    DecodValore(QStringLiteral("Aziende"), QStringLiteral("IdAzienda"), txt[indice], Lab[indice], verifica ? 0 : -1, 0,
                TipoDato::Testo, QStringLiteral("Descrizione"));
}

// Keeps the declarant boxes in step with the company range: a range over several companies
// disables and clears them, while a single company gets its own declarant.
void frmDatiFatXml::DichiaranteDaAziende() {
    // Case is ignored, so A01 to a01 counts as one company.
    const bool unica = txt[30]->text().compare(txt[40]->text(), Qt::CaseInsensitive) == 0;
    FraDichiarante->setEnabled(unica);
    if (!unica) {
        txt[80]->clear();
        txt[90]->clear();
        // A cancellation needs one company, so a wider range turns the form back into a normal
        // communication.
        if (optTipoCom[1]->isChecked()) {
            optTipoCom[0]->setChecked(true);
            fraAziende->setVisible(true);
            AbilDisabCanc(false);
        }
        return;
    }
    const QString corrente =
        ctx().ggMenuClient ? ctx().ggMenuClient->LeggiValoreSess(QStringLiteral("idazienda")).testo() : QString();
    // For another company, its declarant is read by its id; the current company's declarant comes
    // from mrDichiarante, loaded in Form_Load.
    if (txt[30]->text().compare(corrente, Qt::CaseInsensitive) != 0) {
        QString cf, carica;
        LeggiDichiarante({}, txt[30]->text(), cf, carica);
        txt[80]->setText(cf.trimmed());
        txt[90]->setText(carica.trimmed());
    } else {
        txt[80]->setText(mrDichiarante.CFDichiarante.trimmed().isEmpty() ? mrDichiarante.CodiceFiscaleSocieta.trimmed()
                                                                          : mrDichiarante.CFDichiarante.trimmed());
        txt[90]->setText(mrDichiarante.CodiceCaricaDichiarante.trimmed());
    }
}

void frmDatiFatXml::Segna(int indice, const QString& messaggio) {
    // The error colour set here is what Dati() finds when it reports inErrore, and txt_LostFocus
    // resets it before checking again.
    ImpostaBackColor(txt[indice], ctx().glColErrore);
    frmMsgCom::msgCom(messaggio);
}

void frmDatiFatXml::txt_GotFocus(int Index) {
    SelezTestoAttivo();
    QLineEdit* e = txt.value(Index);
    if (!e) return;
    // The text on entry is kept in the Tag property, and txt_LostFocus compares against it to skip
    // the checks when nothing changed.
    e->setProperty("Tag", e->text());
    ColoreFocus(e);
}

void frmDatiFatXml::txt_LostFocus(int Index) {
    QLineEdit* e = txt.value(Index);
    if (!e) return;
    ColorePerdeFocus(e);
    // The comparison ignores case, so retyping a value in another case counts as no change.
    const bool cambiato = e->text().compare(e->property("Tag").toString(), Qt::CaseInsensitive) != 0;
    switch (Index) {
    case 10: case 20: case 90: case 100: case 110: case 120: case 130:
        // The old mark is cleared and the text trimmed before any check, so a box left unchanged
        // loses its mark.
        ImpostaBackColor(e, ctx().glColNormale);
        e->setText(e->text().trimmed());
        if (!cambiato) break;
        if (Index == 10 || Index == 20) {
            // Year and number are checked as a pair whichever one changed, and the rule says which
            // box to mark.
            if (auto err = RegolaAnnoNumero(Intero(txt[10]->text()), Intero(txt[20]->text())))
                Segna(err->indice, err->messaggio);
        } else if (Index == 90) {
            if (auto err = RegolaCodiceCarica(e->text())) Segna(err->indice, err->messaggio);
        } else if (Index == 100 || Index == 110) {
            // Both send-number boxes share one rule, which Index tells which box it is checking.
            if (auto err = RegolaNumeroInvio(Index, Intero(e->text()))) Segna(err->indice, err->messaggio);
        }
        break;
    case 30: case 40:
        // The same id with blanks around it is no change of company.
        e->setText(e->text().trimmed());
        if (e->text().compare(e->property("Tag").toString().trimmed(), Qt::CaseInsensitive) == 0) break;
        DecodAzienda(Index, false);
        DichiaranteDaAziende();
        break;
    // Other boxes, such as 80, 115, 140 and 150, get no check when they lose focus.
    default:
        break;
    }
}

void frmDatiFatXml::txt_KeyUp(int, int&, int) {}
