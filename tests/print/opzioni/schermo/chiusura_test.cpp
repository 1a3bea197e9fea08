// The print options dialog closed, on a real desktop (1024 x 768, a window
// manager), after it has shown a window of its own: the file chooser of the
// file page, the boxes of the PDF and e-mail panel. Each step is pressed as a
// user presses it, with the real dialogs of the program; the process must
// still be there after "Chiudi", and the list print write its file.
#include "common/DialoghiQt.h"
#include "components/db/GestoreDb.h"
#include "components/menu/MenuClientFinto.h"
#include "components/platform/Schermo.h"
#include "components/stampa/OpzSta.h"
#include "components/stampanti/StampantiFinte.h"
#include "contesto/Contesto.h"
#include "print/lavoro/LavoroStampa.h"
#include "print/lista/FrmComlinStampa.h"
#include "print/opzioni/FrmSceltaStam.h"
#include "print/opzioni/PannelloPdfEmail.h"
#include "support/AppTest.h"
#include "support/Clic.h"
#include "support/Fixture.h"
#include "support/ListaMinima.h"
#include "support/SchermoVirtuale.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <cmath>
#include <functional>

namespace {

constexpr QSize kSchermo(1024, 768);

class ChiusuraSceltaStam : public ::testing::Test {
public:
    static void SetUpTestSuite() { SchermoVirtuale::Avvia(kSchermo); }

protected:
    void SetUp() override {
        if (!SchermoVirtuale::Avvia(kSchermo))
            GTEST_SKIP() << "Nessuno schermo X virtuale: " << SchermoVirtuale::Motivo().toStdString();
        AppTest();
        contesto = fx.InstallaContesto();
        // The program's own boxes and file chooser.
        contesto->ggDialoghi = std::make_shared<DialoghiQt>();
        contesto->ggMenuClient = menu;
        contesto->gsFileIni = dir.filePath(QStringLiteral("qorwin.ini"));
        contesto->gsFileIniDb = dir.filePath(QStringLiteral("comune.ini"));
        stampanti->stampanti = {{"Ufficio", "Ufficio"}, {"PDFCreator", "PDFCreator"}};
        stampanti->predefinita = "Ufficio";
        ImpostaServizioStampanti(stampanti);
        // The dialog run as the program runs it, noting whether it still
        // stands when its own exec returns.
        mostraPrima_ = FrmSceltaStam::MostraModale();
        FrmSceltaStam::MostraModale() = [this](FrmSceltaStam& f) {
            const QPointer<FrmSceltaStam> io(&f);
            mostraPrima_(f);
            ++esecuzioni;
            if (!io) ++distruttaNellExec;
        };
    }
    void TearDown() override {
        FrmSceltaStam::MostraModale() = mostraPrima_;
        if (FrmSceltaStam::Caricata()) delete &FrmSceltaStam::Istanza();
        ImpostaServizioStampanti(nullptr);
        RipristinaServiziLavoroStampa();
    }

    // The window on screen, framed, and the active one, as the user finds it.
    static bool Davanti(QWidget& w) {
        return SchermoVirtuale::Attendi([&] { return w.isVisible(); }, SchermoVirtuale::kAttesaMassima) &&
               SchermoVirtuale::AttendiCornice(w) &&
               SchermoVirtuale::Attendi([&] { return QApplication::activeWindow() == &w; },
                                        SchermoVirtuale::kAttesaMassima);
    }
    FixtureDb fx;
    std::shared_ptr<Contesto> contesto;
    std::shared_ptr<StampantiFinte> stampanti = std::make_shared<StampantiFinte>();
    std::shared_ptr<MenuClientFinto> menu = std::make_shared<MenuClientFinto>();
    QTemporaryDir dir;
    int esecuzioni = 0, distruttaNellExec = 0;

private:
    std::function<void(FrmSceltaStam&)> mostraPrima_;
};

// The user's steps, each taken once the window it needs stands in front, by
// events posted to the window as the window system delivers them: each is
// handled by whichever event loop runs then (the list print's, the options
// dialog's, the chooser's, a box's), never inside the test's own call.
// A step that is not ready within kAttesaMassima of the one before ends the
// walk: every dialog still shown is hidden, which ends its modal loop, so
// that the test fails at once naming that step instead of waiting for good.
class PassiUtente : public QObject {
public:
    struct Passo {
        const char* nome;
        std::function<bool()> pronto;
        std::function<void()> azione;
    };
    explicit PassiUtente(QList<Passo> passi) : passi_(std::move(passi)) {
        connect(&giro_, &QTimer::timeout, this, [this] { avanza(); });
        scadenza_.setRemainingTime(SchermoVirtuale::kAttesaMassima);
        giro_.start(20);
    }
    // The step that never became ready, or none when all were taken.
    QString Mancato() const { return prossimo_ < passi_.size() ? QString::fromUtf8(passi_[prossimo_].nome) : QString(); }
    bool Finiti() const { return prossimo_ >= passi_.size(); }
    bool Abbandonati() const { return abbandonati_; }

    static void Clic(QWidget* w, QPoint dove = {}) {
        if (dove.isNull()) dove = w->rect().center();
        const QPointF globale = w->mapToGlobal(QPointF(dove));
        for (const QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(w, new QMouseEvent(t, QPointF(dove), globale, Qt::LeftButton,
                                                           t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                           Qt::NoModifier));
    }
    // A click that brings its window forward (the manager gives a window
    // back its focus on the user's click, after a window of the program's
    // own closed): the activation and the click come in one batch.
    static void ClicCheAttiva(QWidget* w) {
        QCoreApplication::postEvent(w->window(), new QEvent(QEvent::WindowActivate));
        Clic(w);
    }
    static void Tasto(QWidget* w, int tasto, const QString& testo = {}) {
        for (const QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease})
            QCoreApplication::postEvent(w, new QKeyEvent(t, tasto, Qt::NoModifier, testo));
    }
    // The button of the box whose caption is `testo` (accelerators aside).
    static QPushButton* Bottone(QWidget* box, const QString& testo) {
        if (box)
            for (QPushButton* b : box->findChildren<QPushButton*>())
                if (b->text().remove(QLatin1Char('&')) == testo) return b;
        return nullptr;
    }
    // The events a click posted are handled here, at once, and then the
    // deletions they asked for are carried out: what a handler's
    // processEvents or another window's activation does while the dialog's
    // own exec still runs. A dialog that asked for its deletion as it closed
    // is gone after this, still inside its exec.
    static void GiroDelCiclo(QWidget* w) {
        const QPointer<QWidget> finestra(w->window()), bottone(w);
        QCoreApplication::sendPostedEvents(finestra, 0);
        if (bottone) QCoreApplication::sendPostedEvents(bottone, 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    void avanza() {
        if (prossimo_ >= passi_.size()) {
            giro_.stop();
            return;
        }
        const Passo& p = passi_[prossimo_];
        if (!p.pronto()) {
            if (scadenza_.hasExpired()) abbandona();
            return;
        }
        ++prossimo_;
        scadenza_.setRemainingTime(SchermoVirtuale::kAttesaMassima);
        p.azione();
    }
    void abbandona() {
        giro_.stop();
        abbandonati_ = true;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->hide();
    }
    QList<Passo> passi_;
    qsizetype prossimo_ = 0;
    QTimer giro_;
    QDeadlineTimer scadenza_;
    bool abbandonati_ = false;
};

// The list print: "Seleziona Stampante", "File", "Cambia", a name typed and
// saved in the chooser, "Chiudi", then "STAMPA".
TEST_F(ChiusuraSceltaStam, TheListPrintsOptionsClosedAfterTheFileChooserThenPrints) {
    fx.Inserisci(fx.idAzienda, "LiqIvaTest", {{"Anno", 2018}, {"NumCom", 1}, {"CodiceFiscale", "RSSMRA80A01H501U"}});
    QTableView griglia;
    ListaMinima ospite;
    Comlin lista;
    lista.ImpForm(&ospite);
    lista.ImpGriglia(&griglia);
    lista.ImpDatabase(fx.gestDb.get(), fx.idAzienda);
    lista.ImpostaRecordset("SELECT Anno, NumCom, CodiceFiscale FROM LiqIvaTest ORDER BY NumCom");
    FrmComlinStampa dialogo;
    dialogo.ogComlin = &lista;
    dialogo.Opzioni()->oiStaVid = OpzSta::Video;
    dialogo.Opzioni()->FileForm = OpzSta::CompatibileExcel;

    const QString nome = dir.filePath(QStringLiteral("lista.csv"));
    QRect posto, sotto;
    QPointer<FrmSceltaStam> f;
    QPointer<QFileDialog> scelta;
    QString nomeScelto;
    const auto inFronte = [](QWidget* w) { return w && w->isVisible() && QApplication::activeWindow() == w; };
    PassiUtente passi({
        {"the list print in front", [&] { return inFronte(&dialogo); },
         [&] { PassiUtente::Clic(dialogo.comSceStam); }},
        {"the options dialog in front, settled",
         [&] {
             if (!FrmSceltaStam::Caricata()) return false;
             f = &FrmSceltaStam::Istanza();
             return inFronte(f) && SchermoVirtuale::CorniceDichiarata(*f) && !GuardiaInAttesa(*f);
         },
         [&] {
             posto = SchermoVirtuale::FinestraConCornice(*f);
             sotto = SchermoVirtuale::FinestraConCornice(dialogo);
             // On its circle: a radio button takes a click on its circle and caption only.
             PassiUtente::Clic(f->OptStampaSu[OpzSta::File], QPoint(6, f->OptStampaSu[OpzSta::File]->height() / 2));
         }},
        {"the file page", [&] { return f && f->ComOpz[2]->isVisible() && f->ComOpz[2]->isEnabled(); },
         [&] { PassiUtente::Clic(f->ComOpz[2]); }},
        {"the chooser in front",
         [&] { return inFronte(scelta = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())); },
         [&] {
             auto* campo = scelta->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
             campo->setFocus();
             campo->selectAll();
             PassiUtente::Tasto(campo, Qt::Key_Backspace);
             for (const QChar c : nome) PassiUtente::Tasto(campo, 0, c);
             PassiUtente::Tasto(campo, Qt::Key_Return);
         }},
        {"the chooser gone", [&] { return !scelta && f && f->isVisible(); },
         [&] {
             nomeScelto = f->ogOpzSta->FileName;
             PassiUtente::ClicCheAttiva(f->ComChiudi);
             PassiUtente::GiroDelCiclo(f->ComChiudi);
         }},
        {"the list print back in front", [&] { return !FrmSceltaStam::Caricata() && inFronte(&dialogo); },
         [&] { PassiUtente::Clic(dialogo.CmdStampa); }},
        {"the print done", [&] { return QFile::exists(nome) && ctx().giStaAtt == 0 && inFronte(&dialogo); },
         [&] { PassiUtente::Clic(dialogo.CmdEsci); }},
    });
    dialogo.exec();
    ASSERT_TRUE(passi.Finiti()) << "stopped before: " << passi.Mancato().toStdString();
    // Closed from inside its own exec, it was not deleted there, though the
    // loop turned before the exec returned: a deletion carried out while its
    // exec and its handlers still run on it is what took the program down.
    EXPECT_EQ(esecuzioni, 1);
    EXPECT_EQ(distruttaNellExec, 0) << "the options dialog was deleted while its own exec ran";
    // Deleted once the caller's loop has turned.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(f.isNull()) << "the closed options dialog was never deleted";
    // It opened centred on the list print, frames included (Qt's own placing
    // stood 19.5 px high), within the few pixels a size given after the
    // showing moves it.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_TRUE(area.contains(posto));
    const QPointF scarto = QRectF(posto).center() - QRectF(sotto).center();
    EXPECT_LE(std::abs(scarto.x()), 4) << "centred " << scarto.x() << " px aside of the list print";
    EXPECT_LE(std::abs(scarto.y()), 4) << "centred " << scarto.y() << " px below the list print";
    EXPECT_EQ(nomeScelto, nome);
    QFile scritto(nome);
    ASSERT_TRUE(scritto.open(QIODevice::ReadOnly)) << "nothing written at " << nome.toStdString();
    EXPECT_TRUE(scritto.readAll().contains("RSSMRA80A01H501U"));
}

// The settlement's options: "Par ini Pdf/Email", a port that is no number,
// "Salva" («Ci sono dei dati non validi»), "Annulla", "Sì", "Chiudi". After
// each box the user clicks the dialog, which brings it forward again.
TEST_F(ChiusuraSceltaStam, OptionsClosedAfterTheEmailPanelsBoxes) {
    QDialog form;
    form.setWindowTitle(QStringLiteral("Liquidazione IVA periodica"));
    form.resize(480, 320);
    form.show();
    ASSERT_TRUE(Davanti(form));
    auto opz = std::make_shared<OpzSta>();
    QPointer<FrmSceltaStam> f;
    QPointer<QLineEdit> porta;
    QPointer<QDialog> box;
    bool vivaDopoLaChiusura = false;
    // A box of the program's on screen, framed, with the caption asked for.
    const auto boxConBottone = [&](const char* bottone) {
        box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        return box && box != f && box->isVisible() && SchermoVirtuale::CorniceDichiarata(*box) &&
               PassiUtente::Bottone(box, QString::fromUtf8(bottone));
    };
    const auto tornataDavanti = [&] { return !box && f && f->isVisible() && QApplication::activeModalWidget() == f; };
    PassiUtente passi({
        {"the options dialog in front, settled",
         [&] {
             if (!FrmSceltaStam::Caricata()) return false;
             f = &FrmSceltaStam::Istanza();
             return f->isVisible() && QApplication::activeWindow() == f && SchermoVirtuale::CorniceDichiarata(*f) &&
                    !GuardiaInAttesa(*f);
         },
         [&] { PassiUtente::Clic(f->ComParIniPE); }},
        {"a number box on the e-mail panel",
         [&] {
             for (QLineEdit* t : f->findChildren<QLineEdit*>(QStringLiteral("txt")))
                 if (t->property("NumeroPE").toBool() && t->isVisible()) porta = t;
             return porta && QApplication::activeWindow() == f;
         },
         [&] {
             DigitaSopra(porta, QStringLiteral("venticinque"));
             // The click on "Salva" takes the focus from the box, which checks it.
             f->PicPdfEmail->ComPESalva->setFocus(Qt::MouseFocusReason);
             PassiUtente::Clic(f->PicPdfEmail->ComPESalva);
         }},
        {"«Ci sono dei dati non validi»", [&] { return boxConBottone("Ok"); },
         [&] { PassiUtente::Clic(PassiUtente::Bottone(box, QStringLiteral("Ok"))); }},
        {"the dialog back, after the box", tornataDavanti,
         [&] { PassiUtente::ClicCheAttiva(f->PicPdfEmail->ComPEAnnulla); }},
        {"the question on leaving", [&] { return boxConBottone("Sì"); },
         [&] { PassiUtente::Clic(PassiUtente::Bottone(box, QStringLiteral("Sì"))); }},
        {"the dialog back, after the question", [&] { return tornataDavanti() && !f->PicPdfEmail->isVisible(); },
         [&] {
             PassiUtente::ClicCheAttiva(f->ComChiudi);
             PassiUtente::GiroDelCiclo(f->ComChiudi);
             vivaDopoLaChiusura = !f.isNull();
         }},
    });
    EXPECT_TRUE(FrmSceltaStam::Apri(opz));
    ASSERT_TRUE(passi.Finiti()) << "stopped before: " << passi.Mancato().toStdString();
    EXPECT_FALSE(passi.Abbandonati());
    EXPECT_EQ(esecuzioni, 1);
    EXPECT_TRUE(vivaDopoLaChiusura) << "the options dialog was deleted while its own exec ran";
    EXPECT_EQ(distruttaNellExec, 0) << "the options dialog was deleted while its own exec ran";
    // Alive once the closing's events are handled, and the dialog gone with it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(f.isNull()) << "the closed dialog was never deleted";
    EXPECT_TRUE(form.isVisible());
}

}  // namespace
