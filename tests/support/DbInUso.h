#pragma once
// A database this process holds open in write-ahead-log mode, in a folder a
// real file dialog lists, and the proof that the process still holds SQLite's
// locks on it afterwards: another process writes a row and closes, which
// folds the log into the file and removes it only when it finds itself the
// file's last user. Closing any descriptor of the file or of its "-shm" in
// this process (a dialog that opens each file to tell its type) drops the
// locks, and the other process's close then takes the log from under the
// connection kept here.
#include "components/db/GestoreDb.h"
#include "support/Fixture.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <fcntl.h>
#include <functional>
#include <initializer_list>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// SQLite's shell run on `file` with `comandi`, its own words on a locked
// file kept out of the test's output: its exit status, 127 without the
// shell, -1 when it did not end by itself. A new program, since a forked
// copy of this one would carry this process's idea of the locks it holds.
inline int ShellSqlite(const QString& file, std::initializer_list<const char*> comandi) {
    const QByteArray f = QFile::encodeName(file);
    std::vector<const char*> argomenti{"sqlite3", f.constData()};
    argomenti.insert(argomenti.end(), comandi);
    argomenti.push_back(nullptr);
    const pid_t figlio = ::fork();
    if (figlio == 0) {
        if (const int nulla = ::open("/dev/null", O_WRONLY); nulla >= 0) ::dup2(nulla, 2);
        ::execvp("sqlite3", const_cast<char* const*>(argomenti.data()));
        ::_exit(127);
    }
    int stato = 0;
    ::waitpid(figlio, &stato, 0);
    return WIFEXITED(stato) ? WEXITSTATUS(stato) : -1;
}

class DbInUso {
public:
    // "inuso.db" in `cartella`, with its log and shared memory beside it, and
    // a subfolder whose listing tells that the dialog has read the folder.
    explicit DbInUso(const QString& cartella) : file_(QDir(cartella).filePath(QStringLiteral("inuso.db"))) {
        QDir().mkpath(QDir(cartella).filePath(kSegno));
        FixtureDb::CreaDatabase(file_, QStringLiteral("azienda.sql"));
        id_ = gestDb_.ApriDatabase(file_);
        gestDb_.EseguiSql(id_, QStringLiteral("PRAGMA journal_mode=WAL"));
        gestDb_.EseguiSql(id_, QStringLiteral("INSERT INTO Monete (Moneta, NumDec) VALUES ('Euro', 2)"));
    }

    const QString& File() const { return file_; }

    // Opens the real file dialog through `apri` (a click on the caller's
    // button), waits until the dialog has listed the folder whole, and closes
    // it with "Annulla". False when no dialog listed the folder.
    static bool ElencataDalDialogo(const std::function<void()>& apri) {
        bool elencata = false;
        QTimer::singleShot(0, [&] {
            QFileDialog* d = nullptr;
            const auto aperto = [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* fd = qobject_cast<QFileDialog*>(w); fd && fd->isVisible()) return (d = fd) != nullptr;
                return false;
            };
            if (!QTest::qWaitFor(aperto, 10000)) return;
            // The folder's entries come to the list in one batch, each file's
            // type and icon with it: the subfolder listed, every file was seen.
            auto* vista = d->findChild<QTreeView*>(QStringLiteral("treeView"));
            elencata = vista && QTest::qWaitFor(
                                    [&] {
                                        const QAbstractItemModel* m = vista->model();
                                        for (int r = 0; r < m->rowCount(vista->rootIndex()); ++r)
                                            if (m->index(r, 0, vista->rootIndex()).data().toString() == kSegno)
                                                return true;
                                        return false;
                                    },
                                    10000);
            QTest::keyClick(d, Qt::Key_Escape);
            // Whatever went wrong, the dialog does not stay open.
            if (d->isVisible()) d->reject();
        });
        apri();
        return elencata;
    }

    // Another process writes a row and closes; "" when the log is still
    // there afterwards and the connection kept here reads the row, else what
    // went wrong.
    QString AltroProcessoScrive() {
        if (const int esito = ShellSqlite(file_, {"INSERT INTO Monete (Moneta, NumDec) VALUES ('Dollaro', 2);"}))
            return QStringLiteral("l'altro processo non ha scritto (%1)").arg(esito);
        QString errori;
        if (!QFileInfo::exists(file_ + QStringLiteral("-wal")))
            errori += QStringLiteral("il log è stato tolto da chi ha chiuso dopo; ");
        int righe = -1;
        sqlite3_exec(
            gestDb_.DatabaseDaId(id_)->Handle(), "SELECT count(*) FROM Monete WHERE Moneta = 'Dollaro'",
            [](void* n, int, char** valori, char**) {
                *static_cast<int*>(n) = valori[0] ? std::atoi(valori[0]) : 0;
                return 0;
            },
            &righe, nullptr);
        if (righe != 1) errori += QStringLiteral("righe dell'altro processo viste qui: %1").arg(righe);
        return errori;
    }

    // The rows of Monete as the connection kept here reads them; -1 when it cannot.
    int Righe() {
        int righe = -1;
        sqlite3_exec(
            gestDb_.DatabaseDaId(id_)->Handle(), "SELECT count(*) FROM Monete",
            [](void* n, int, char** valori, char**) {
                *static_cast<int*>(n) = valori[0] ? std::atoi(valori[0]) : 0;
                return 0;
            },
            &righe, nullptr);
        return righe;
    }
    // `n` more rows, committed: they live in the log until it is folded in.
    void AggiungiRighe(int n) {
        for (int i = 0; i < n; ++i)
            gestDb_.EseguiSql(id_, QStringLiteral("INSERT INTO Monete (Moneta, NumDec) VALUES ('M%1', 2)").arg(i));
    }

private:
    static inline const QString kSegno = QStringLiteral("elencata");
    QString file_;
    GestoreDb gestDb_;
    QString id_;
};
