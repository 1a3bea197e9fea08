/*
 * Edits the PDF and email print parameters on a panel inside the print choice dialog, reading and
 * writing them as menu values. Apri shows the panel, marks every save box except the passwords,
 * and MostraIniPE fills the widgets; AggIniPE writes them back, and Ok, Salva and Cancella also
 * send the menu a code string from SalvaCancIniPE naming which items to store in, or remove from,
 * the settings files. The widgets are found by an index: for an item `voce` of configuration `c`
 * (0 to 2), the text box is 1000 + 100·c + voce, the value and save boxes are 100·c + voce, and
 * the send type button is 5·c + k. Three configurations share one place and only the current one
 * shows. When the dialog's oiRichDatiEmail is 1000 the panel is collecting the data for an email
 * about to be sent, and Ok or Annulla ends that request through FineRichiestaEmail.
 */
#include "print/opzioni/PannelloPdfEmail.h"

#include "common/FrmMsgCom.h"
#include "common/form/MembriForm.h"
#include "components/core/ErroreRun.h"
#include "components/platform/ServizioDialoghi.h"
#include "components/menu/VociPdfEmail.h"
#include "components/stampa/OpzSta.h"
#include "components/util/Percorsi.h"
#include "components/util/UtilGenerali.h"
#include "contesto/Contesto.h"
#include "contesto/ImpostazioniIni.h"
#include "print/opzioni/PostaStampa.h"
#include "print/opzioni/FrmSceltaStam.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Captions indexed by item number, 1 to 22; entry 0 is only a filler so that an item number can
// index the array directly.
const char* const DidascalieVoci[23] = {"",
                                        "Usa PdfCreator", "Usa Pdf995", "Percorso file per pdf",
                                        "Apertura automatica file pdf dopo la stampa", "Indir. Email a cui si invia",
                                        "Tipo Invio", "File di log email", "Indirizzo email di chi invia",
                                        "Descriz. email di invio(centro)", "Tipo server (Solo per CDO)", "Server SMTP",
                                        "Indirizzo di replay", "Richiedere notifica email ricevuta ", "Login Email",
                                        "Pwd Email", "Abilitare opzione richiesta invio email", "Numero testo da usare",
                                        "Descriz. per l'oggetto email", "Numero porta SMTP",
                                        "Usa SSL per l'invio dell'email", "Directory stunnel",
                                        "Configurazione di invio email Attiva"};
// Captions of the send type buttons, indexed by k. Configuration 0 gets only the first four, so it
// has no "Non usato" button.
const char* const Metodi[5] = {"Sendmail", "CDO", "Outlook", "See", "Non usato"};
// The letter stored for each send type k. "Non usato" stores an empty text, which MostraIniPE
// reads back as k = 4 for configurations 1 and 2, and as Sendmail (k = 0) for configuration 0.
const QString LettereMetodi[5] = {QStringLiteral("S"), QStringLiteral("C"), QStringLiteral("O"), QStringLiteral("E"), QString()};
constexpr int VociCasella[] = {1, 2, 4, 13, 16, 20};

// The menu name of an item, plus the configuration suffix: nomeVoce(6, "2") is the name of item 6
// followed by "2".
QString nomeVoce(int voce, const QString& suffisso = {}) { return QString::fromLatin1(VociPdfEmail::Nomi[voce]) + suffisso; }
QString par(const QString& nome) { return LeggiParEmail(nome); }
// Case-insensitive: "s" counts as yes too, and anything else counts as no.
bool si(const QString& v) { return v.compare(QStringLiteral("S"), Qt::CaseInsensitive) == 0; }
QString sn(bool b) { return b ? QStringLiteral("S") : QStringLiteral("N"); }
// Shows a value of 0 as an empty box; any other value is rounded by Arrotonda to no decimals, so
// the numeric boxes never show decimals.
QString interoOVuoto(const QString& v) {
    const double n = ggUtil().ValoreNumerico(Valore(v));
    return n == 0 ? QString() : QString::number(static_cast<long>(ggUtil().Arrotonda(n, 0)));
}
void messaggio(const QString& t) { frmMsgCom::msgCom(t); }
// A request to the menu that fails (a settings file it cannot write, a
// link gone) is told; false then, and the panel stays as it is.
template <typename F>
bool sulMenu(F&& azione) {
    try {
        azione();
        return true;
    } catch (const ErroreRun& e) {
        frmMsgCom::MsgErrfrm(e);
        return false;
    }
}
// Asks a yes/no question. The callers take a result of 1 as the first button, Sì.
int domanda(const QString& t) {
    RichiestaMsgCom r;
    r.messaggio = t;
    r.bottoni = {QStringLiteral("&Sì"), QStringLiteral("&No")};
    return ctx().ggDialoghi->msgCom(r);
}

}  // namespace

// True when `piCheck` is an item repeated in each configuration, that is, listed in maIndConfig.
bool PannelloPdfEmail::IndInVet(int piCheck) {
    return std::find(std::begin(maIndConfig), std::end(maIndConfig), piCheck) != std::end(maIndConfig);
}

// The dialog looks up its boxes named "txt" by their index, so the panel's boxes are reached
// through the dialog and not through a table of the panel.
QLineEdit* PannelloPdfEmail::txt(int indice) const { return dialogo_.txt(indice); }

// Names and tags the box as "txt" with its index, so that txt(), and the dialog's own checks, find
// it.
QLineEdit* PannelloPdfEmail::nuovoTxt(QWidget* padre, int indice) {
    auto* t = new QLineEdit(padre);
    ImpostaElemento(t, QStringLiteral("txt"), indice);
    return t;
}

// Builds all the widgets at once, three configurations included, and leaves the panel hidden until
// Apri. The common items come first, then the three configuration pages stacked in one cell, then
// the choice of where to save, then the buttons.
PannelloPdfEmail::PannelloPdfEmail(FrmSceltaStam& dialogo) : QWidget(&dialogo), dialogo_(dialogo) {
    setObjectName(QStringLiteral("PicPdfEmail"));
    setAutoFillBackground(true);
    auto* l = new QVBoxLayout(this);
    l->addWidget(new QLabel(QStringLiteral("Parametri per stampe pdf ed email"), this));
    auto* comuni = new QGridLayout;
    comuni->addWidget(new QLabel(QStringLiteral("Salvare"), this), 0, 0);
    int riga = 1;
    // Each row begins with a "save" box, stored under the same index as the row's value so that
    // SalvaCancIniPE can walk the item numbers.
    auto salva = [&](QGridLayout* g, int r, int indice, QWidget* padre) {
        auto* c = new QCheckBox(padre);
        ImpostaElemento(c, QStringLiteral("ChePdfEmailSalva"), indice);
        ChePdfEmailSalva[indice] = c;
        g->addWidget(c, r, 0);
    };
    auto casella = [&](QGridLayout* g, int r, int voce, int c, QWidget* padre) {
        auto* b = new QCheckBox(QString::fromUtf8(DidascalieVoci[voce]), padre);
        ImpostaElemento(b, QStringLiteral("ChePdfEmailVal"), 100 * c + voce);
        ChePdfEmailVal[100 * c + voce] = b;
        g->addWidget(b, r, 1, 1, 2);
    };
    // A caption and a text box, plus an optional "Cerca" button that passes the box's index to
    // ComCerca_Click.
    auto testo = [&](QGridLayout* g, int r, int voce, int c, QWidget* padre, bool cerca = false) {
        g->addWidget(new QLabel(QString::fromUtf8(DidascalieVoci[voce]), padre), r, 1);
        QLineEdit* t = nuovoTxt(padre, 1000 + 100 * c + voce);
        // Item 15 is the mail password and is never shown in clear.
        if (voce == 15) t->setEchoMode(QLineEdit::Password);
        g->addWidget(t, r, 2);
        if (cerca) {
            auto* b = new QPushButton(QStringLiteral("Cerca"), padre);
            ImpostaElemento(b, QStringLiteral("ComCerca"), 1000 + 100 * c + voce);
            b->setAutoDefault(false);
            const int indice = 1000 + 100 * c + voce;
            connect(b, &QPushButton::clicked, this, [this, indice] { ComCerca_Click(indice); });
            g->addWidget(b, r, 3);
        }
    };
    // The items that exist once, not per configuration. Items 3 and 7 are file names with a search
    // button, 5 is the recipient and 22 is the configuration choice; the rest are check boxes.
    for (int voce : {1, 2, 3, 4, 5, 7, 13, 16, 22}) {
        salva(comuni, riga, voce, this);
        if (voce == 3 || voce == 7) {
            testo(comuni, riga, voce, 0, this, true);
        } else if (voce == 5) {
            comuni->addWidget(new QLabel(QString::fromUtf8(DidascalieVoci[5]), this), riga, 1);
            auto* posto = new QWidget(this);
            auto* lp = new QGridLayout(posto);
            lp->setContentsMargins(0, 0, 0, 0);
            // The three recipients share one place; only the current shows.
            for (int i : {1005, 1505, 1515}) lp->addWidget(nuovoTxt(posto, i), 0, 0);
            comuni->addWidget(posto, riga, 2);
            CboEmailToNum = new QComboBox(this);
            CboEmailToNum->setObjectName(QStringLiteral("CboEmailToNum"));
            CboEmailToNum->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
            sceltaSottoFuoco(CboEmailToNum);
            comuni->addWidget(CboEmailToNum, riga, 3);
            // activated fires only on a user choice, so the combo is not updated back (false).
            connect(CboEmailToNum, &QComboBox::activated, this, [this](int i) {
                miEmailToCor = i + 1;
                MostraEmailToCor(false);
            });
        } else if (voce == 22) {
            comuni->addWidget(new QLabel(QString::fromUtf8(DidascalieVoci[22]), this), riga, 1);
            CboEmailTipoNum = new QComboBox(this);
            CboEmailTipoNum->setObjectName(QStringLiteral("CboEmailTipoNum"));
            CboEmailTipoNum->addItems({QStringLiteral("Scelta 1"), QStringLiteral("Scelta 2"), QStringLiteral("Scelta 3")});
            sceltaSottoFuoco(CboEmailTipoNum);
            comuni->addWidget(CboEmailTipoNum, riga, 2);
            connect(CboEmailTipoNum, &QComboBox::activated, this, [this](int i) {
                miEmailTipoCor = i + 1;
                // A second or third configuration exists only under its
                // numbered names: choosing one brings them into use.
                if (i > 0) mbPiuConfig = true;
                MostraEmailTipoCor(false);
            });
        } else {
            casella(comuni, riga, voce, 0, this);
        }
        ++riga;
    }
    // The temporary address 1520 is read from and written to the print options, not the menu; its
    // F2 to F5 keys are caught in eventFilter.
    comuni->addWidget(new QLabel(QStringLiteral("Indir. temporaneo"), this), riga, 1);
    QLineEdit* temporaneo = nuovoTxt(this, 1520);
    temporaneo->installEventFilter(this);
    comuni->addWidget(temporaneo, riga, 2);
    // "..." acts as F2 on the temporary address: key code 113 is what eventFilter sends for F2.
    ComHlp1520 = new QPushButton(QStringLiteral("..."), this);
    ImpostaElemento(ComHlp1520, QStringLiteral("ComHlp"), 1520);
    ComHlp1520->setFocusPolicy(Qt::NoFocus);
    connect(ComHlp1520, &QPushButton::clicked, this, [this] { txt1520_KeyUp(113, 0); });
    comuni->addWidget(ComHlp1520, riga, 3);
    l->addLayout(comuni);

    // The three configuration pages are stacked in the same grid cell, so only the one made
    // visible by MostraEmailTipoCor occupies it.
    auto* posto = new QWidget(this);
    auto* lPosto = new QGridLayout(posto);
    lPosto->setContentsMargins(0, 0, 0, 0);
    for (int c = 0; c < 3; ++c) {
        PicEmailAttiva[c] = new QWidget(posto);
        ImpostaElemento(PicEmailAttiva[c], QStringLiteral("PicEmailAttiva"), c);
        lPosto->addWidget(PicEmailAttiva[c], 0, 0);
        auto* g = new QGridLayout(PicEmailAttiva[c]);
        int r = 0;
        for (int voce : maIndConfig) {
            salva(g, r, 100 * c + voce, PicEmailAttiva[c]);
            if (voce == 6) {
                auto* fra = new QGroupBox(QStringLiteral("Tipo Invio"), PicEmailAttiva[c]);
                auto* lf = new QHBoxLayout(fra);
                // Configurations 1 and 2 get the fifth button, "Non usato"; configuration 0 always
                // has a send type.
                for (int k = 0; k < (c == 0 ? 4 : 5); ++k) {
                    auto* o = new QRadioButton(QString::fromLatin1(Metodi[k]), fra);
                    ImpostaElemento(o, QStringLiteral("OptPETipoInvio"), 5 * c + k);
                    OptPETipoInvio[5 * c + k] = o;
                    lf->addWidget(o);
                }
                g->addWidget(fra, r, 1, 1, 3);
            } else if (voce == 20) {
                casella(g, r, voce, c, PicEmailAttiva[c]);
            } else {
                testo(g, r, voce, c, PicEmailAttiva[c], voce == 21);
            }
            ++r;
        }
    }
    l->addWidget(posto);
    // Items 17 and 19 of each configuration are marked as numbers. They are the boxes MostraIniPE
    // fills through interoOVuoto and AggIniPE writes as integers.
    for (int i : {1017, 1019, 1117, 1119, 1217, 1219}) txt(i)->setProperty("NumeroPE", true);

    auto* fraDove = new QGroupBox(QStringLiteral("Dove salvare"), this);
    auto* ld = new QHBoxLayout(fraDove);
    OptPEDove[0] = new QRadioButton(QStringLiteral("Parametri di questo terminale"), fraDove);
    OptPEDove[1] = new QRadioButton(QStringLiteral("Parametri comuni a tutti i terminali"), fraDove);
    for (int i = 0; i < 2; ++i) {
        ImpostaElemento(OptPEDove[i], QStringLiteral("OptPEDove"), i);
        ld->addWidget(OptPEDove[i]);
    }
    // Saving to this terminal's parameters is the default; SalvaCancIniPE turns the choice into
    // the leading "p" or "g".
    OptPEDove[0]->setChecked(true);
    l->addWidget(fraDove);

    auto* bottoni = new QHBoxLayout;
    auto bottone = [&](QPushButton*& b, const char* nome, const char* didascalia, void (PannelloPdfEmail::*azione)()) {
        b = new QPushButton(QString::fromUtf8(didascalia), this);
        b->setObjectName(QString::fromLatin1(nome));
        b->setAutoDefault(false);
        bottoni->addWidget(b);
        connect(b, &QPushButton::clicked, this, azione);
    };
    bottone(ComPEOk, "ComPEOk", "&Ok", &PannelloPdfEmail::ComPEOk_Click);
    bottone(ComPEAnnulla, "ComPEAnnulla", "&Annulla", &PannelloPdfEmail::ComPEAnnulla_Click);
    bottone(ComPESalva, "ComPESalva", "&Salva su file Ini", &PannelloPdfEmail::ComPESalva_Click);
    bottone(ComPECanc, "ComPECanc", "&Cancella su file Ini", &PannelloPdfEmail::ComPECanc_Click);
    bottone(ComPERileggi, "ComPERileggi", "&Rileggi da file Ini", &PannelloPdfEmail::ComPERileggi_Click);
    bottone(ComPeDatiCor, "ComPeDatiCor", "Ri&leggi dati correnti", &PannelloPdfEmail::ComPeDatiCor_Click);
    // These two have no fixed handler; they only set the save boxes through PESelDeselSalOpz.
    ComPESel = new QPushButton(QStringLiteral("S&eleziona tutto"), this);
    ComPEDesel = new QPushButton(QStringLiteral("&Deseleziona tutto"), this);
    ComPESel->setObjectName(QStringLiteral("ComPESel"));
    ComPEDesel->setObjectName(QStringLiteral("ComPEDesel"));
    bottoni->addWidget(ComPESel);
    bottoni->addWidget(ComPEDesel);
    connect(ComPESel, &QPushButton::clicked, this, [this] { PESelDeselSalOpz(true); });
    connect(ComPEDesel, &QPushButton::clicked, this, [this] { PESelDeselSalOpz(false); });
    l->addLayout(bottoni);
    hide();
}

// StrongFocus keeps the wheel from giving the combo focus, and the filter then drops wheel turns
// while the combo has no focus.
void PannelloPdfEmail::sceltaSottoFuoco(QComboBox* scelta) {
    scelta->setFocusPolicy(Qt::StrongFocus);
    scelta->installEventFilter(this);
}

// Each opening marks every item for saving except the passwords, and reloads the values, so edits
// left by an earlier Annulla are lost.
void PannelloPdfEmail::Apri() {
    show();
    raise();
    PESelDeselSalOpz(true);
    MostraIniPE();
}

void PannelloPdfEmail::nascondi() { hide(); }

// Puts the menu's current values into every widget. It records in piuConfigNelMenu_ whether the
// menu uses numbered configurations, which AggIniPE needs.
void PannelloPdfEmail::MostraIniPE() {
    ChePdfEmailVal[1]->setChecked(si(par(nomeVoce(1))));
    ChePdfEmailVal[2]->setChecked(si(par(nomeVoce(2))));
    txt(1003)->setText(par(nomeVoce(3)));
    ChePdfEmailVal[4]->setChecked(si(par(nomeVoce(4))));
    txt(1005)->setText(par(QStringLiteral("EmailTo1")));
    txt(1505)->setText(par(QStringLiteral("EmailTo2")));
    txt(1515)->setText(par(QStringLiteral("EmailTo3")));
    // A stored recipient number outside 1 to 3 is brought into that range: 5 shows the third
    // recipient, 0 the first.
    miEmailToCor = std::clamp(static_cast<int>(ggUtil().ValoreNumerico(Valore(par(QStringLiteral("EmailToNum"))))), 1, 3);
    MostraEmailToCor(true);

    // No configuration number: the single configuration without digits. The
    // recipient number chosen by the user is left as it is.
    miEmailTipoCor = std::max(0, static_cast<int>(ggUtil().ValoreNumerico(Valore(par(nomeVoce(22))))));
    if (miEmailTipoCor == 0) {
        miEmailTipoCor = 1;
        mbPiuConfig = false;
    } else {
        mbPiuConfig = true;
    }
    // A stored number above 3, such as 4, still counts as numbered configurations and shows the
    // third one.
    miEmailTipoCor = std::min(miEmailTipoCor, 3);
    MostraEmailTipoCor(true);

    // The second and third configurations too, from their numbered names,
    // so that one chosen while numbered configurations are not in use shows
    // what it would send with.
    for (int c = 0; c < 3; ++c) {
        // Without numbered configurations the first one comes from the names without a digit, and
        // the others from names ending in "2" and "3". With them, the suffixes are "1", "2" and
        // "3".
        const QString suf = mbPiuConfig || c > 0 ? QString::number(c + 1) : QString();
        const QString tipo = par(nomeVoce(6, suf));
        int k = 0;
        if (tipo.compare(QStringLiteral("C"), Qt::CaseInsensitive) == 0) k = 1;
        else if (tipo.compare(QStringLiteral("O"), Qt::CaseInsensitive) == 0) k = 2;
        else if (tipo.compare(QStringLiteral("E"), Qt::CaseInsensitive) == 0) k = 3;
        else k = (c != 0 && tipo.isEmpty()) ? 4 : 0;
        // The buttons of one group are exclusive, so checking one clears the button left checked
        // by an earlier reading.
        OptPETipoInvio[5 * c + k]->setChecked(true);
        const int b = 1000 + 100 * c;
        // Items 8 and 12 are taken with LeggiValMenu, not with LeggiParEmail like their
        // neighbours.
        txt(b + 8)->setText(LeggiValMenu(nomeVoce(8, suf)).testo());
        txt(b + 9)->setText(par(nomeVoce(9, suf)));
        txt(b + 10)->setText(par(nomeVoce(10, suf)));
        txt(b + 11)->setText(par(nomeVoce(11, suf)));
        txt(b + 12)->setText(LeggiValMenu(nomeVoce(12, suf)).testo());
        txt(b + 14)->setText(par(nomeVoce(14, suf)));
        txt(b + 15)->setText(par(nomeVoce(15, suf)));
        txt(b + 17)->setText(interoOVuoto(par(nomeVoce(17, suf))));
        txt(b + 18)->setText(par(nomeVoce(18, suf)));
        txt(b + 19)->setText(interoOVuoto(par(nomeVoce(19, suf))));
        ChePdfEmailVal[100 * c + 20]->setChecked(si(par(nomeVoce(20, suf))));
        txt(b + 21)->setText(par(nomeVoce(21, suf)));
    }
    txt(1007)->setText(par(nomeVoce(7)));
    ChePdfEmailVal[13]->setChecked(LeggiValMenu(nomeVoce(13)).booleano());
    ChePdfEmailVal[16]->setChecked(si(par(nomeVoce(16))));
    ImpostaBackColor(txt(1017), ctx().glColNormale);
    // Without print options in the dialog, the temporary address shows empty.
    txt(1520)->setText(dialogo_.ogOpzSta ? dialogo_.ogOpzSta->LeggiOpzione(QStringLiteral("EmailToTemp")).testo() : QString());
    piuConfigNelMenu_ = mbPiuConfig;
}

// Only the box of the current recipient is visible. `pbAggCob` also moves the combo, for when the
// change did not come from the combo itself.
void PannelloPdfEmail::MostraEmailToCor(bool pbAggCob) {
    const int caselle[3] = {1005, 1505, 1515};
    for (int i = 0; i < 3; ++i) txt(caselle[i])->setVisible(i == miEmailToCor - 1);
    if (pbAggCob) CboEmailToNum->setCurrentIndex(miEmailToCor - 1);
}

void PannelloPdfEmail::MostraEmailTipoCor(bool pbAggCob) {
    for (int c = 0; c < 3; ++c) PicEmailAttiva[c]->setVisible(c == miEmailTipoCor - 1);
    if (pbAggCob) CboEmailTipoNum->setCurrentIndex(miEmailTipoCor - 1);
}

// Writes every widget back as menu values, in memory only; SalvaCancIniPE and ScriviIniComuni
// decide what reaches the files.
void PannelloPdfEmail::AggIniPE() {
    auto scrivi = [](const QString& nome, const Valore& v) { ScriviValMenu(nome, v); };
    scrivi(nomeVoce(1), sn(ChePdfEmailVal[1]->isChecked()));
    scrivi(nomeVoce(2), sn(ChePdfEmailVal[2]->isChecked()));
    scrivi(nomeVoce(3), txt(1003)->text());
    scrivi(nomeVoce(4), sn(ChePdfEmailVal[4]->isChecked()));
    const int caselle[3] = {1005, 1505, 1515};
    for (int i = 0; i < 3; ++i) scrivi(QStringLiteral("EmailTo%1").arg(i + 1), txt(caselle[i])->text());
    scrivi(QStringLiteral("EmailToNum"), Valore(miEmailToCor));
    // The recipient under item 5's name is the current one: with recipient number 2 it is the text
    // of box 1505.
    scrivi(nomeVoce(5), txt(caselle[miEmailToCor - 1])->text());
    const auto configurazione = [&](int c, const QString& suf) {
        // Default Sendmail. The contains() check is there because configuration 0 has no button k
        // = 4; for configurations 1 and 2, "Non usato" writes the empty letter.
        QString tipo = LettereMetodi[0];
        for (int k = 1; k < 5; ++k)
            if (OptPETipoInvio.contains(5 * c + k) && OptPETipoInvio[5 * c + k]->isChecked()) tipo = LettereMetodi[k];
        scrivi(nomeVoce(6, suf), tipo);
        const int b = 1000 + 100 * c;
        for (int voce : {8, 9, 10, 11, 12, 14, 15}) scrivi(nomeVoce(voce, suf), txt(b + voce)->text());
        // Items 17 and 19 are written as whole numbers: the numeric value of the box, cut to an
        // integer.
        scrivi(nomeVoce(17, suf), Valore(static_cast<int64_t>(ggUtil().ValoreNumerico(Valore(txt(b + 17)->text())))));
        scrivi(nomeVoce(18, suf), txt(b + 18)->text());
        scrivi(nomeVoce(19, suf), Valore(static_cast<int64_t>(ggUtil().ValoreNumerico(Valore(txt(b + 19)->text())))));
        // Unchecked SSL is written as an empty text, not "N"; si() reads both as no.
        scrivi(nomeVoce(20, suf), ChePdfEmailVal[100 * c + 20]->isChecked() ? QStringLiteral("S") : QString());
        scrivi(nomeVoce(21, suf), txt(b + 21)->text());
    };
    // Numbered configurations brought into use on this panel: the menu still
    // holds the first under the names without digit, and takes it from there
    // as it moves to numbered names; it gets what was typed for it.
    if (!mbPiuConfig || !piuConfigNelMenu_) configurazione(0, QString());
    if (mbPiuConfig)
        for (int c = 0; c < 3; ++c) configurazione(c, QString::number(c + 1));
    scrivi(nomeVoce(7), txt(1007)->text());
    scrivi(nomeVoce(13), Valore(ChePdfEmailVal[13]->isChecked()));
    scrivi(nomeVoce(16), sn(ChePdfEmailVal[16]->isChecked()));
    // The temporary address goes into the print options, not the menu.
    if (dialogo_.ogOpzSta) dialogo_.ogOpzSta->ImpOpzione(QStringLiteral("EmailToTemp"), 12, txt(1520)->text());
    scrivi(nomeVoce(22), Valore(miEmailTipoCor));
    // Remembers that the menu now holds numbered configurations if they are in use, so a later
    // write skips the names without a digit.
    piuConfigNelMenu_ = mbPiuConfig;
}

// Builds the save code: "p" (this terminal) or "g" (all terminals), then 22 letters for each of
// the three configurations, 67 in all. The letter is "S" or "N" from the item's save box, where a
// missing box counts as "N". For configurations 1 and 2, the items that are not per configuration,
// and item 22, get "X". Configuration 0's letters cover the common items too, since their save
// boxes share the same indexes 1 to 22.
QString PannelloPdfEmail::SalvaCancIniPE() const {
    QString s = OptPEDove[1]->isChecked() ? QStringLiteral("g") : QStringLiteral("p");
    for (int c = 0; c < 3; ++c)
        for (int voce = 1; voce <= 22; ++voce) {
            if (c > 0 && (!IndInVet(voce) || voce == 22)) {
                s += QLatin1Char('X');
                continue;
            }
            const QCheckBox* b = ChePdfEmailSalva.value(100 * c + voce);
            s += b && b->isChecked() ? QLatin1Char('S') : QLatin1Char('N');
        }
    return s;
}

// Refuses while any "txt" box of the whole dialog is marked in the error colour. Focus goes to
// that box only if it is visible, since the boxes of hidden configurations are marked too.
bool PannelloPdfEmail::CtrlTxtValidi() {
    for (QLineEdit* t : dialogo_.findChildren<QLineEdit*>(QStringLiteral("txt")))
        if (BackColor(t) == ctx().glColErrore) {
            messaggio(QStringLiteral("Ci sono dei dati non validi"));
            if (t->isVisible()) t->setFocus();
            return false;
        }
    // This program sends SSL mail itself, but the suite's other programs and
    // terminals read the same parameters and need the stunnel folder.
    for (int c = 0; c < 3; ++c) {
        if (!ChePdfEmailVal[100 * c + 20]->isChecked()) continue;
        // SSL requires send type "See", the button k = 3 of that configuration.
        if (!OptPETipoInvio[5 * c + 3]->isChecked()) {
            messaggio(QStringLiteral("L'uso di SSL è possibile solo usando tipo invio 'See'"));
            return false;
        }
        const QString cartella = txt(1021 + 100 * c)->text();
        if (ggUtil().EVuoto(Valore(cartella), TipoDato::Testo)) {
            messaggio(QStringLiteral("Con l'uso di SSL è obbligatorio inserire la directory stunnel"));
            return false;
        }
        // Named as the terminals store it ("C:\\stunnel" too), looked for here.
        if (!QFileInfo(PercorsoLocale(cartella.trimmed())).isDir()) {
            messaggio(QStringLiteral("La directory stunnel è inesistente"));
            return false;
        }
    }
    return true;
}

// Passwords (item 15 of each configuration: indexes 15, 115, 215) are left out of "select all", so
// they are saved only when the user marks them.
void PannelloPdfEmail::PESelDeselSalOpz(bool pbSelez) {
    for (QCheckBox* b : std::as_const(ChePdfEmailSalva)) b->setChecked(pbSelez);
    if (pbSelez)
        for (int i : {15, 115, 215}) ChePdfEmailSalva[i]->setChecked(false);
}

// Outside an email request, Ok writes the values and closes. During a request it also requires,
// for the current configuration, login, password and SMTP server, plus a recipient (the menu's
// EmailTo or the temporary address); otherwise the panel stays open.
void PannelloPdfEmail::ComPEOk_Click() {
    if (!CtrlTxtValidi()) return;
    if (!sulMenu([this] { AggIniPE(); })) return;
    if (dialogo_.oiRichDatiEmail != 1000) {
        nascondi();
        return;
    }
    // Offset of the current configuration's boxes: with numbered configurations and the second one
    // current, a = 100, so boxes 1114, 1115 and 1111 are checked.
    const int a = mbPiuConfig ? 100 * (miEmailTipoCor - 1) : 0;
    const bool manca = txt(1014 + a)->text().isEmpty() || txt(1015 + a)->text().isEmpty() ||
                       txt(1011 + a)->text().isEmpty() ||
                       (LeggiValMenu(QStringLiteral("EmailTo")).testo().isEmpty() && txt(1520)->text().isEmpty());
    if (manca) {
        messaggio(QStringLiteral("mancano dati obbligatori per l'invio dell'email"));
        return;
    }
    dialogo_.FineRichiestaEmail(true);
}

void PannelloPdfEmail::ComPEAnnulla_Click() {
    // Cancelling a request sets oiRichDatiEmail to 200 before ending it with false. Declining the
    // question leaves the request open.
    if (dialogo_.oiRichDatiEmail == 1000) {
        if (domanda(QStringLiteral("Confermi annullamento invio email")) != 1) return;
        dialogo_.oiRichDatiEmail = 200;
        dialogo_.FineRichiestaEmail(false);
        return;
    }
    if (domanda(QStringLiteral("Confermi uscita senza salvataggio")) == 1) nascondi();
}

// Writes the values, then asks the menu to store the marked items ("+" code string) in the files
// chosen by "Dove salvare". During an email request the panel stays open so that Ok can still
// send.
void PannelloPdfEmail::ComPESalva_Click() {
    if (!CtrlTxtValidi()) return;
    if (!sulMenu([this] {
            AggIniPE();
            ScriviValMenu(QStringLiteral("ScriviIniComuni"), QStringLiteral("+") + SalvaCancIniPE() + QStringLiteral("V"));
        }))
        return;
    if (dialogo_.oiRichDatiEmail != 1000) nascondi();
}

// Removes the marked items from the files ("-" code), then has the menu reread the files. The
// panel's boxes are not refreshed.
void PannelloPdfEmail::ComPECanc_Click() {
    if (!sulMenu([this] {
            ScriviValMenu(QStringLiteral("ScriviIniComuni"), QStringLiteral("-") + SalvaCancIniPE() + QStringLiteral("V"));
            ScriviValMenu(QStringLiteral("LeggiIniComuni"), Valore(1));
        }))
        return;
    if (dialogo_.oiRichDatiEmail != 1000) nascondi();
}

// Rereads the files into the menu and shows them only if the reading did not fail.
void PannelloPdfEmail::ComPERileggi_Click() {
    if (sulMenu([] { ScriviValMenu(QStringLiteral("LeggiIniComuni"), Valore(1)); })) MostraIniPE();
}

// Shows the menu's values again without rereading the files, undoing edits not yet written.
void PannelloPdfEmail::ComPeDatiCor_Click() { MostraIniPE(); }

// The stunnel folder item of any configuration (1021, 1121, 1221: index % 100 == 21) asks for a
// folder and stores it with a trailing "/" passed through SistemaPercorso. Box 1003 asks for the
// PDF file, any other box for a .txt log file. A cancelled choice leaves the box as it is.
void PannelloPdfEmail::ComCerca_Click(int indice) {
    QLineEdit* t = txt(indice);
    RichiestaFile r;
    if (indice % 100 == 21) {
        r.titolo = QStringLiteral("Directory per stunnel");
        r.cartella = t->text();
        r.soloCartella = true;
        r.salvataggio = false;
        if (const auto s = ctx().ggDialoghi->sceltaFile(r)) t->setText(ggUtil().SistemaPercorso(*s + QStringLiteral("/")));
        return;
    }
    r.nomeFile = t->text();
    if (indice == 1003) {
        r.titolo = QStringLiteral("Nome del file per pdf");
    } else {
        r.titolo = QStringLiteral("Nome del file per log");
        r.filtri = {QStringLiteral("Testo (*.txt)")};
    }
    if (const auto s = ctx().ggDialoghi->sceltaFile(r)) t->setText(*s);
}

// Run when a numeric box is left. A text equal to its "Tag" property, ignoring case, is left as it
// is. One that leggiNumeroItaliano cannot read is kept but marked in the error colour, which
// blocks CtrlTxtValidi. Empty stays empty; otherwise the number is rewritten rounded to no
// decimals and the colour is reset.
void PannelloPdfEmail::NumeroLasciato(int indice) {
    QLineEdit* t = txt(indice);
    if (!t || t->text().compare(t->property("Tag").toString(), Qt::CaseInsensitive) == 0) return;
    double n = 0;
    const QString v = t->text().trimmed();
    if (!v.isEmpty() && !leggiNumeroItaliano(v, n)) {
        ImpostaBackColor(t, ctx().glColErrore);
        return;
    }
    t->setText(v.isEmpty() ? QString() : QString::number(static_cast<long>(ggUtil().Arrotonda(n, 0))));
    ImpostaBackColor(t, ctx().glColNormale);
}

bool PannelloPdfEmail::eventFilter(QObject* o, QEvent* e) {
    // A wheel turned to scroll the panel passes over a choice the user is not in.
    if (e->type() == QEvent::Wheel && (o == CboEmailToNum || o == CboEmailTipoNum) &&
        !static_cast<QWidget*>(o)->hasFocus()) {
        e->ignore();
        return true;
    }
    // F2 to F5 without modifiers on the temporary address become key codes 113 to 116: F4 gives
    // 113 + 2 = 115. The event still goes on to the base filter.
    if (e->type() == QEvent::KeyRelease && o == txt(1520)) {
        const auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() >= Qt::Key_F2 && k->key() <= Qt::Key_F5 && k->modifiers() == Qt::NoModifier)
            txt1520_KeyUp(113 + (k->key() - Qt::Key_F2), 0);
    }
    return QWidget::eventFilter(o, e);
}

// Lets CercaEmailCliente fill the temporary address 1520 from the key pressed. Its errors are
// shown and do not propagate out of the key handler.
void PannelloPdfEmail::txt1520_KeyUp(int keyCode, int shift) {
    int scelta = 0;
    try {
        CercaEmailCliente(dialogo_, 1520, keyCode, shift, QStringLiteral("x1"), false, scelta);
    } catch (const ErroreRun& e) {
        frmMsgCom::MsgErrfrm(e);
    }
}
