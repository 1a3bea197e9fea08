// The program's file dialog only picks a name: whatever a user tries in it
// (Qt's New Folder button, the context menu's New Folder, Rename and Delete,
// the Delete key), the folder it shows keeps every file as it was.
#include "common/DialoghiQt.h"
#include "components/platform/DialoghiScriptati.h"
#include "components/platform/Schermo.h"
#include "contesto/Contesto.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <gtest/gtest.h>

#include "support/AppTest.h"

namespace {

// Opens the list's context menu on the file and picks the entry of that
// object name, if offered.
using Menu = std::function<void(const char* azione)>;

class DialogoSolaLettura : public ::testing::Test {
protected:
    void SetUp() override {
        AppTest();
        auto c = std::make_shared<Contesto>();
        c->gsTitoloApp = QStringLiteral("Titolo App");
        c->ggDialoghi = std::make_shared<DialoghiScriptati>();
        ImpostaContesto(c);
    }
    void TearDown() override { ImpostaContesto(nullptr); }
    DialoghiQt dialoghi{std::make_shared<SchermoFinto>()};
};

// Every question Qt asks on the way ("Eliminare ...?") is answered yes, as
// a user who goes ahead would.
class RispondeSi : public QObject {
public:
    RispondeSi() { qApp->installEventFilter(this); }
    ~RispondeSi() override { qApp->removeEventFilter(this); }
    int domande = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show)
            if (auto* box = qobject_cast<QMessageBox*>(o)) {
                ++domande;
                QTimer::singleShot(0, box, [box] {
                    if (QAbstractButton* si = box->button(QMessageBox::Yes)) si->click();
                    else box->accept();
                });
            }
        return false;
    }
};

QStringList Contenuto(const QString& cartella) {
    QStringList righe;
    for (const QString& nome : QDir(cartella).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        QFile f(QDir(cartella).filePath(nome));
        righe << nome + QStringLiteral(": ") + (f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString());
    }
    return righe;
}

}  // namespace

TEST_F(DialogoSolaLettura, NothingTriedInTheDialogChangesTheFolder) {
    struct Caso {
        const char* nome;
        bool salvataggio;
        // What the user does once the dialog shows the file selected; `menu`
        // opens the list's context menu on that file and picks the entry of
        // that name, when it offers one.
        std::function<void(QFileDialog&, QTreeView&, const Menu& menu)> prova;
    };
    const auto dalMenu = [](const char* azione) {
        return [azione](QFileDialog&, QTreeView&, const Menu& menu) { menu(azione); };
    };
    const Caso casi[] = {
        {"the New Folder button", true,
         [](QFileDialog& d, QTreeView&, const Menu&) {
             auto* nuova = d.findChild<QAbstractButton*>(QStringLiteral("newFolderButton"));
             if (nuova && nuova->isVisible() && nuova->isEnabled()) nuova->click();
         }},
        {"New Folder in the context menu", true, dalMenu("qt_new_folder_action")},
        {"Delete in the context menu", true, dalMenu("qt_delete_action")},
        {"Delete in the context menu, open dialog", false, dalMenu("qt_delete_action")},
        {"Rename in the context menu", true,
         [&](QFileDialog& d, QTreeView& vista, const Menu& menu) {
             dalMenu("qt_rename_action")(d, vista, menu);
             // An editor in the list, should one open, gets another name.
             for (auto* editor : vista.viewport()->findChildren<QLineEdit*>()) {
                 editor->setText(QStringLiteral("rinominato.db"));
                 QTest::keyClick(editor, Qt::Key_Return);
             }
         }},
        {"the Delete key", true,
         [](QFileDialog&, QTreeView& vista, const Menu&) { QTest::keyClick(&vista, Qt::Key_Delete); }},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);

        QTemporaryDir dir;
        const QString ditta = dir.filePath(QStringLiteral("ditta01.db"));
        {
            QFile f(ditta);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("SQLite format 3");
        }
        const QStringList prima = Contenuto(dir.path());
        RispondeSi si;
        bool selezionato = false;
        QStringList offerte;
        QTimer::singleShot(0, [&] {
            QFileDialog* d = nullptr;
            if (!QTest::qWaitFor([&] { return (d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())); }, 10000))
                return;
            auto* vista = d->findChild<QTreeView*>(QStringLiteral("treeView"));
            const auto indice = [&] {
                for (int r = 0; vista && r < vista->model()->rowCount(vista->rootIndex()); ++r) {
                    const QModelIndex i = vista->model()->index(r, 0, vista->rootIndex());
                    if (i.data().toString() == QLatin1String("ditta01.db")) return i;
                }
                return QModelIndex();
            };
            if (vista && QTest::qWaitFor([&] { return indice().isValid(); }, 10000)) {
                selezionato = true;
                vista->setFocus();
                vista->setCurrentIndex(indice());
                vista->selectionModel()->select(indice(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                // Qt runs the context menu in a loop of its own: what is
                // picked is picked from inside it.
                const Menu menu = [&](const char* azione) {
                    QTimer::singleShot(0, vista, [&, azione] {
                        QMenu* m = nullptr;
                        if (!QTest::qWaitFor(
                                [&] { return (m = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; },
                                10000))
                            return;
                        QAction* scelta = nullptr;
                        for (QAction* a : m->actions())
                            if (a->isVisible() && a->isEnabled() && !a->isSeparator()) {
                                offerte << a->objectName();
                                if (a->objectName() == QLatin1String(azione)) scelta = a;
                            }
                        m->close();
                        if (scelta) QTimer::singleShot(0, scelta, &QAction::trigger);
                    });
                    emit vista->customContextMenuRequested(vista->visualRect(indice()).center());
                    QCoreApplication::processEvents();
                };
                k.prova(*d, *vista, menu);
                // What a question or a model's work left pending runs now.
                QCoreApplication::processEvents();
            }
            if (d->isVisible()) d->reject();
        });
        dialoghi.sceltaFile(RichiestaFile{.titolo = QStringLiteral("Nome del file di stampa"), .cartella = dir.path(),
                                          .filtri = {QStringLiteral("Tutti i file (*)")}, .salvataggio = k.salvataggio});
        ASSERT_TRUE(selezionato);
        EXPECT_EQ(Contenuto(dir.path()), prima);
        EXPECT_EQ(si.domande, 0) << "Qt asked about changing the folder";
        offerte.removeAll(QStringLiteral("qt_show_hidden_action"));
        EXPECT_TRUE(offerte.isEmpty()) << offerte.join(QLatin1Char(' ')).toStdString();
    }
}
