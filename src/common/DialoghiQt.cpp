#include "common/DialoghiQt.h"

#include "common/FrmMsgCom.h"
#include "common/form/UtilForm.h"
#include "components/core/ErroreRun.h"
#include "components/menu/MenuClient.h"
#include "components/platform/Schermo.h"
#include "contesto/Contesto.h"
#include "contesto/ServizioOspite.h"

#include <algorithm>
#include <optional>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QThread>
#include <QVBoxLayout>
#include <QDir>
#include <QChildEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QTimer>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPointer>
#include <QPushButton>
#include <QTreeView>

DialoghiQt::DialoghiQt(std::shared_ptr<const Schermo> schermo)
    : schermo_(schermo ? std::move(schermo) : std::make_shared<SchermoQt>()) {}

QWidget* finestraCheChiede() {
    // Between the closing of one box and the next the window manager may not
    // have given the activation back yet: the last window found stands in.
    static QPointer<QWidget> ultima;
    if (QWidget* modale = QApplication::activeModalWidget()) return modale;
    if (QWidget* attiva = QApplication::activeWindow()) return ultima = attiva;
    if (ultima && ultima->isVisible()) return ultima;
    if (const auto& ospite = ctx().ggOspite) {
        const QList<QWidget*> forms = ospite->FormsCaricate();
        for (auto f = forms.crbegin(); f != forms.crend(); ++f)
            if ((*f)->isVisible()) return *f;
        if (!forms.isEmpty()) return forms.first();
    }
    return nullptr;
}

static QString titoloOApp(const QString& titolo) { return titolo.isEmpty() ? ctx().gsTitoloApp : titolo; }

namespace {
// A box opens centred on the window that asks (on the screen when none
// does), whatever the load: Qt's own placement reckons with a size and a
// frame the manager may not have drawn yet. A hidden window (the host's
// main form) has no place on screen to centre on.
void CentraSulPadre(QWidget& box) {
    QWidget* padre = box.parentWidget() ? box.parentWidget()->window() : nullptr;
    CentraSu(box, padre && padre->isVisible() ? padre : nullptr);
}

// A box of Qt's own at least as large as its laid-out contents (its text
// wrapped at the box's width, its buttons) and within the work area: Qt
// sizes a standard box from its text as it shows it, and a size taken in
// another moment, or a smaller one the window system gives it, would cut the
// text. Taken again whenever Qt lays the box out anew.
// What the box's plain-text labels that wrap their text lack, in width, for
// their widest word, measured from the text: past a width of its own Qt
// breaks a standard box's text anywhere, and its label then reports as its
// least width its widest word or a few letters, by whether it was measured
// before or after that (an order of events a loaded machine changes).
int MancaPerLaParola(const QWidget& box) {
    int manca = 0;
    for (const QLabel* e : box.findChildren<QLabel*>()) {
        if (!e->isVisibleTo(&box) || !e->wordWrap() || e->textFormat() == Qt::RichText ||
            (e->textFormat() == Qt::AutoText && Qt::mightBeRichText(e->text())))
            continue;
        const QMargins m = e->contentsMargins();
        const int parola = QFontMetrics(e->font())
                               .boundingRect(QRect(0, 0, 1, QWIDGETSIZE_MAX), Qt::TextWordWrap, e->text())
                               .width() +
                           m.left() + m.right() + 2 * e->margin();
        manca = std::max(manca, parola - e->minimumSizeHint().width());
    }
    return manca;
}

void AlmenoIlContenuto(QWidget& box) {
    QLayout* l = box.layout();
    if (!l) return;
    l->activate();
    const QSize minimo = l->totalMinimumSize();
    // A box of fixed size keeps its own: the size it has now may be one the
    // manager gave late (its answer to the window's first size), and taken
    // for the box's own it narrowed the box below the width Qt gave its text.
    const bool fissa = box.minimumSize() == box.maximumSize();
    const QSize propria = fissa ? box.minimumSize() : box.size();
    const int larghezza =
        LarghezzaNelloSchermo(box, std::max(propria.width(), minimo.width() + MancaPerLaParola(box)));
    int altezza = minimo.height();
    if (l->hasHeightForWidth()) altezza = std::max(altezza, l->totalHeightForWidth(larghezza));
    const QSize serve(std::max(larghezza, propria.width()), std::max(altezza, propria.height()));
    if (serve == propria) return;
    if (fissa)
        box.setFixedSize(serve);
    else
        box.resize(serve);
}

// A smaller size than the box asked for, given by the window system: asked again.
void RichiediDiNuovo(QWidget& box, QEvent* e) {
    if (e->type() != QEvent::Resize || !e->spontaneous()) return;
    if (box.width() >= box.minimumWidth() && box.height() >= box.minimumHeight()) return;
    QTimer::singleShot(0, &box, [b = &box] { b->resize(b->size().expandedTo(b->minimumSize())); });
}

// Qt sizes its own box anew on showing, on a layout request and on other
// events too (a change of style or theme rebuilds a standard box's layout
// and fixes it at a width of Qt's own): after any event in which Qt gave the
// visible box another size, the box is widened to its title and to its
// contents at once, since no later event may come to do it (the layout
// request Qt would send is one it has already withdrawn).
bool RidimensionataDaQt(const QWidget& box, QEvent* e, const QSize& prima) {
    return e->type() == QEvent::Show || e->type() == QEvent::LayoutRequest ||
           (box.isVisible() && !e->spontaneous() && box.size() != prima);
}

// Widens a box of Qt's own, raised inside one of the program's dialogs, to
// its whole title, after Qt has sized it at showing and whenever it sizes it
// anew, and centres it on that dialog.
class TitoloInteroDentro : public QObject {
public:
    using QObject::QObject;
    static void Segui(QWidget& box) {
        static const QString nome = QStringLiteral("TitoloInteroDentro");
        if (box.findChild<QObject*>(nome, Qt::FindDirectChildrenOnly)) return;
        auto* filtro = new TitoloInteroDentro(&box);
        filtro->setObjectName(nome);
        box.installEventFilter(filtro);
        CentraSulPadre(box);
    }
    bool eventFilter(QObject* oggetto, QEvent* e) override {
        auto* box = static_cast<QWidget*>(oggetto);
        RichiediDiNuovo(*box, e);
        if (e->type() != QEvent::Show && e->type() != QEvent::LayoutRequest) return false;
        // The box's own handling first: it sets its size there.
        oggetto->event(e);
        AllargaPerTitolo(*box);
        AlmenoIlContenuto(*box);
        return true;
    }
};

// A standard dialog sized by Qt to its text and buttons only, widened to show
// its whole title and kept as large as its contents: after Qt has sized it at
// showing, and again whenever it sizes it anew.
template <class Dialogo>
class ConTitoloIntero : public Dialogo {
public:
    explicit ConTitoloIntero(QWidget* padre) : Dialogo(padre) { CentraSulPadre(*this); }

protected:
    bool event(QEvent* e) override {
        const QSize prima = this->size();
        const bool fatto = Dialogo::event(e);
        RichiediDiNuovo(*this, e);
        if (RidimensionataDaQt(*this, e, prima)) {
            AllargaPerTitolo(*this);
            AlmenoIlContenuto(*this);
        }
        return fatto;
    }
};
}  // namespace

int DialoghiQt::msgCom(const RichiestaMsgCom& r) {
    frmMsgCom f(*schermo_, finestraCheChiede());
    f.Prepara(r);
    CentraSulPadre(f);
    return f.Esegui();
}

int DialoghiQt::msgBox(const QString& testo, int stile, const QString& titolo) {
    struct Bottone { int risposta; QMessageBox::ButtonRole ruolo; const char* testo; };
    static const QList<QList<Bottone>> gruppi = {
        {{RispostaMsg::Ok, QMessageBox::AcceptRole, "Ok"}},
        {{RispostaMsg::Ok, QMessageBox::AcceptRole, "Ok"}, {RispostaMsg::Annulla, QMessageBox::RejectRole, "Annulla"}},
        {{RispostaMsg::Interrompi, QMessageBox::RejectRole, "Interrompi"},
         {RispostaMsg::Riprova, QMessageBox::AcceptRole, "Riprova"},
         {RispostaMsg::Ignora, QMessageBox::AcceptRole, "Ignora"}},
        {{RispostaMsg::Si, QMessageBox::YesRole, "Sì"}, {RispostaMsg::No, QMessageBox::NoRole, "No"},
         {RispostaMsg::Annulla, QMessageBox::RejectRole, "Annulla"}},
        {{RispostaMsg::Si, QMessageBox::YesRole, "Sì"}, {RispostaMsg::No, QMessageBox::NoRole, "No"}},
        {{RispostaMsg::Riprova, QMessageBox::AcceptRole, "Riprova"},
         {RispostaMsg::Annulla, QMessageBox::RejectRole, "Annulla"}},
    };
    const int gruppo = stile & 7;
    const QList<Bottone>& bottoni = gruppi[gruppo < gruppi.size() ? gruppo : 0];

    ConTitoloIntero<QMessageBox> box(finestraCheChiede());
    box.setWindowTitle(titoloOApp(titolo));
    box.setText(testo);
    box.setTextFormat(Qt::PlainText);
    switch (stile & 0x70) {
    case StileMsg::Critico: box.setIcon(QMessageBox::Critical); break;
    case StileMsg::Domanda: box.setIcon(QMessageBox::Question); break;
    case StileMsg::Esclamativo: box.setIcon(QMessageBox::Warning); break;
    case StileMsg::Informazione: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    QList<QPushButton*> creati;
    QPushButton* esc = nullptr;
    for (const Bottone& b : bottoni) {
        QPushButton* p = box.addButton(QString::fromUtf8(b.testo), b.ruolo);
        creati << p;
        if (b.risposta == RispostaMsg::Annulla) esc = p;
    }
    // Esc answers Annulla where there is one, and Ok when Ok is alone.
    if (!esc && bottoni.size() == 1) esc = creati[0];
    box.setEscapeButton(esc);
    const int predefinito = (stile >> 8) & 3;
    box.setDefaultButton(creati[std::min<int>(predefinito, creati.size() - 1)]);
    AttesaUtente attesa;
    box.exec();
    const int i = creati.indexOf(qobject_cast<QPushButton*>(box.clickedButton()));
    if (i >= 0) return bottoni[i].risposta;
    return esc ? bottoni[creati.indexOf(esc)].risposta : RispostaMsg::Annulla;
}

void DialoghiQt::msgMenu(const QString& testo) {
    if (MenuClient* menu = ctx().ggMenuClient.get()) {
        try {
            Valore parametro(testo);
            menu->ComandoMenu(QStringLiteral("MsgBox"), QStringLiteral("Tutti"), parametro);
            return;
        } catch (const ErroreRun&) {
            // The menu is gone: show the text here instead.
        }
    }
    msgBox(testo, StileMsg::SoloOk | StileMsg::Esclamativo, QString());
}

std::optional<QString> DialoghiQt::inputBox(const QString& domanda, const QString& titolo,
                                            const QString& predefinito) {
    AttesaUtente attesa;
    ConTitoloIntero<QInputDialog> d(finestraCheChiede());
    d.setWindowTitle(titoloOApp(titolo));
    d.setLabelText(domanda);
    d.setInputMode(QInputDialog::TextInput);
    d.setTextEchoMode(QLineEdit::Normal);
    d.setTextValue(predefinito);
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    return d.textValue();
}

namespace {

// The columns of the file list in Italian: headings, sizes, kinds and dates
// (Qt writes sizes and dates in the machine's language).
class ColonneItaliane : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant headerData(int sezione, Qt::Orientation verso, int ruolo) const override {
        static const char* const titoli[] = {"Nome", "Dimensione", "Tipo", "Data modifica"};
        if (verso == Qt::Horizontal && ruolo == Qt::DisplayRole && sezione >= 0 && sezione < 4)
            return QString::fromUtf8(titoli[sezione]);
        return QIdentityProxyModel::headerData(sezione, verso, ruolo);
    }

    QVariant data(const QModelIndex& indice, int ruolo) const override {
        const auto* file = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (ruolo != Qt::DisplayRole || !file || indice.column() == 0) return QIdentityProxyModel::data(indice, ruolo);
        const QModelIndex sorgente = mapToSource(indice);
        const QLocale italiano(QLocale::Italian, QLocale::Italy);
        const bool cartella = file->isDir(sorgente);
        switch (indice.column()) {
        case 1: return cartella ? QString() : italiano.formattedDataSize(file->size(sorgente));
        case 2:
            // A file's kind is the description of its type, read in the
            // language of the dialog (the default locale while it is open).
            return cartella ? QStringLiteral("Cartella") : QIdentityProxyModel::data(indice, ruolo);
        case 3: return italiano.toString(file->lastModified(sorgente), QLocale::ShortFormat);
        default: return QIdentityProxyModel::data(indice, ruolo);
        }
    }
};

// While the dialog is open the default locale is Italian: Qt describes the
// files' types in the default locale's language.
class LocaleItaliano {
public:
    LocaleItaliano() { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }
    ~LocaleItaliano() { QLocale::setDefault(prima_); }
    LocaleItaliano(const LocaleItaliano&) = delete;
    LocaleItaliano& operator=(const LocaleItaliano&) = delete;

private:
    QLocale prima_;
};

// Icons and kinds of the listed files from their names alone. Qt's own
// provider reads each file's first bytes to tell its type, and opening and
// closing a database file (or its "-wal", "-shm") drops every lock this
// process holds on it, SQLite's included: another program could then remove
// the log under the open connection.
class TipoDalNome : public QFileIconProvider {
public:
    QIcon icon(const QFileInfo& info) const override {
        return QFileIconProvider::icon(info.isDir() ? QFileIconProvider::Folder : QFileIconProvider::File);
    }
    QString type(const QFileInfo& info) const override {
        if (info.isDir()) return QStringLiteral("Cartella");
        const QMimeType tipo = QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
        return tipo.comment().isEmpty() ? tipo.name() : tipo.comment();
    }
};

// The provider outlives the dialog's list, which keeps a pointer to it.
struct ConTipoDalNome {
    TipoDalNome tipi;
};

// Qt's own file dialog, whatever the desktop offers, so that it speaks
// Italian: its labels and columns, with every column as wide as its contents
// and the dialog as wide as the columns, within the screen. It lists a folder
// without opening any file of it, and only picks a name: Qt's New Folder,
// Rename and Delete would act on a name past the door's checks (a company's
// database, a file another user put there), so they are off, and out of the
// button row and the context menu; the name picked is written by the door.
class DialogoFile : private LocaleItaliano, private ConTipoDalNome, public QFileDialog {
public:
    DialogoFile(QWidget* padre, const QString& titolo, const RichiestaFile& r)
        : QFileDialog(padre, titolo), richiesta_(r) {
        // Before the event loop gives the list its first files.
        setIconProvider(&tipi);
        setOption(QFileDialog::DontUseNativeDialog, true);
        setViewMode(QFileDialog::Detail);
        setProxyModel(new ColonneItaliane(this));
    }

    void SolaLettura() {
        setOption(QFileDialog::ReadOnly, true);
        if (auto* nuova = findChild<QWidget*>(QStringLiteral("newFolderButton"))) nuova->hide();
        for (const char* azione : {"qt_new_folder_action", "qt_rename_action", "qt_delete_action"})
            if (auto* a = findChild<QAction*>(QLatin1String(azione))) a->setVisible(false);
    }

    void Italiano(bool salvataggio) {
        setLabelText(QFileDialog::LookIn, QStringLiteral("Cerca in:"));
        setLabelText(QFileDialog::FileName, fileMode() == QFileDialog::Directory ? QStringLiteral("Cartella:")
                                                                                 : QStringLiteral("Nome file:"));
        setLabelText(QFileDialog::FileType, QStringLiteral("Tipo file:"));
        setLabelText(QFileDialog::Accept, fileMode() == QFileDialog::Directory ? QStringLiteral("&Scegli")
                                          : salvataggio                        ? QStringLiteral("&Salva")
                                                                               : QStringLiteral("&Apri"));
        setLabelText(QFileDialog::Reject, QStringLiteral("&Annulla"));
        if (auto* vista = findChild<QTreeView*>(QStringLiteral("treeView"))) {
            QHeaderView* testata = vista->header();
            testata->setStretchLastSection(false);
            for (int colonna = 0; colonna < testata->count(); ++colonna) {
                testata->showSection(colonna);
                testata->setSectionResizeMode(colonna, QHeaderView::ResizeToContents);
            }
            connect(testata, &QHeaderView::sectionResized, this, [this, vista] { allarga(*vista); },
                    Qt::QueuedConnection);
        }
    }

protected:
    // A name the program refuses is refused as it is picked, before Qt asks
    // whether to replace it: the dialog stays open for another name.
    void accept() override {
        const QStringList scelti = selectedFiles();
        if (!scelti.isEmpty() && !QFileInfo(scelti.first()).isDir())
            if (const auto rifiuto = RifiutoScelta(richiesta_, scelti.first())) {
                Dialoghi().msgCom(RichiestaMsgCom{.messaggio = *rifiuto, .titolo = windowTitle()});
                return;
            }
        QFileDialog::accept();
    }

    // Qt's own boxes of the dialog (the question before replacing a file)
    // show their title whole, as the program's do.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ChildPolished)
            if (auto* box = qobject_cast<QMessageBox*>(static_cast<QChildEvent*>(e)->child())) TitoloInteroDentro::Segui(*box);
        return QFileDialog::event(e);
    }

private:
    const RichiestaFile& richiesta_;

    // The dialog grows by what the columns lack, never beyond the work area.
    void allarga(QTreeView& vista) {
        const int manca = vista.header()->length() - vista.viewport()->width();
        if (manca <= 0) return;
        const int larghezza = LarghezzaNelloSchermo(*this, width() + manca);
        if (larghezza > width()) resize(larghezza, height());
    }
};

// The file dialog, on the filter asked for; the filter chosen comes back in
// filtroScelto.
std::optional<QString> dialogoFile(const RichiestaFile& r, QString* filtroScelto) {
    AttesaUtente attesa;
    DialogoFile d(finestraCheChiede(), titoloOApp(r.titolo), r);
    if (r.soloCartella) {
        d.setFileMode(QFileDialog::Directory);
        d.setOption(QFileDialog::ShowDirsOnly, true);
        d.setAcceptMode(QFileDialog::AcceptOpen);
        d.setDirectory(r.cartella);
    } else {
        const QString iniziale = r.nomeFile.isEmpty() ? r.cartella : QDir(r.cartella).filePath(r.nomeFile);
        d.setAcceptMode(r.salvataggio ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        d.setFileMode(r.salvataggio ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        d.setNameFilters(r.filtri);
        if (!r.filtroIniziale.isEmpty()) d.selectNameFilter(r.filtroIniziale);
        if (r.nomeFile.isEmpty()) {
            d.setDirectory(r.cartella);
        } else {
            d.setDirectory(QFileInfo(iniziale).absolutePath());
            d.selectFile(iniziale);
        }
    }
    d.Italiano(r.salvataggio && !r.soloCartella);
    d.SolaLettura();
    // Placed as the boxes are, by the frame the manager gives it: Qt's own
    // placement reckons with a frame and a size the dialog may not have yet.
    CentraSulPadre(d);
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return std::nullopt;
    if (filtroScelto) *filtroScelto = d.selectedNameFilter();
    const QString scelto = d.selectedFiles().first();
    if (scelto.isEmpty()) return std::nullopt;
    return scelto;
}

}  // namespace

std::optional<QString> DialoghiQt::sceltaFile(const RichiestaFile& r) { return dialogoFile(r, nullptr); }

std::optional<QString> DialoghiQt::sceltaFileFiltro(const RichiestaFile& r, int& filtro) {
    if (r.soloCartella || !r.salvataggio) {
        filtro = 1;
        return sceltaFile(r);
    }
    QString sceltoFiltro;
    const auto scelto = dialogoFile(r, &sceltoFiltro);
    filtro = std::max<int>(1, static_cast<int>(r.filtri.indexOf(sceltoFiltro)) + 1);
    return scelto;
}

namespace {

// The window of a wait. It is shown, not run: the waiting code looks at it
// between its tries and events are let through only then. Modal to the
// program, so no input reaches another window; the program's timers are
// held back meanwhile (a timer fires again at its next turn), so none
// starts work on a database while a statement waits below. Painting goes on.
class FinestraAttesaQt : public FinestraAttesa, private QObject {
public:
    FinestraAttesaQt(const RichiestaAttesa& r, const QString& titolo) {
        d_ = new ConTitoloIntero<QDialog>(finestraCheChiede());
        d_->setWindowTitle(titolo);
        d_->setWindowModality(Qt::ApplicationModal);
        d_->setObjectName(QStringLiteral("FinestraAttesa"));
        auto* layout = new QVBoxLayout(d_);
        testo_ = new QLabel(r.testo, d_);
        testo_->setTextFormat(Qt::PlainText);
        testo_->setWordWrap(true);
        layout->addWidget(testo_);
        auto* bottoni = new QDialogButtonBox(d_);
        QPushButton* interrompi = bottoni->addButton(r.bottone, QDialogButtonBox::RejectRole);
        interrompi->setObjectName(QStringLiteral("Interrompi"));
        layout->addWidget(bottoni);
        // The button, Esc and the window's closing all give the wait up.
        QObject::connect(bottoni, &QDialogButtonBox::rejected, d_, &QDialog::reject);
        QObject::connect(d_, &QDialog::finished, d_, [this] { interrotta_ = true; });
        qApp->installEventFilter(this);
        d_->show();
        freccia_.emplace();
        QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
    }
    ~FinestraAttesaQt() override {
        qApp->removeEventFilter(this);
        freccia_.reset();
        delete d_;
    }
    void Aggiorna(const QString& testo) override {
        if (d_) testo_->setText(testo);
    }
    bool Interrotta() override {
        // Another connection's messages (the menu's link) wait too.
        QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
        return interrotta_ || !d_;
    }

private:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Timer) return false;
        for (QObject* p = o; p; p = p->parent())
            if (p == d_) return false;
        return true;
    }

    QPointer<QDialog> d_;
    QLabel* testo_ = nullptr;
    bool interrotta_ = false;
    std::optional<AttesaUtente> freccia_;  // the arrow over the busy pointer, for the button
};

}  // namespace

std::unique_ptr<FinestraAttesa> DialoghiQt::attesa(const RichiestaAttesa& r) {
    // Only the screen's thread may show it; a tool has no screen.
    const auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) return nullptr;
    return std::make_unique<FinestraAttesaQt>(r, titoloOApp(r.titolo));
}

namespace {
// The real boxes serve wherever the program has not installed a service of its own.
ServizioDialoghi& reali() {
    static DialoghiQt d;
    return d;
}
[[maybe_unused]] const bool registrati = (ImpostaDialoghiPredefiniti(&reali), true);
}  // namespace
