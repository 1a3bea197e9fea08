#pragma once
// A real desktop for the layout tests: a virtual X screen (1366 x 768 unless
// asked otherwise) on a display number of its own, a window manager that
// draws title bars and borders, and a 24-pixel panel at the top that the
// manager keeps free, so that QScreen::availableGeometry is smaller than the
// screen. Started once per process, before the QApplication, and ended with
// the process: a process has one screen size, so a test that asks for
// another size than the one running answers false (ctest runs each test in a
// process of its own).
// Avvia() must run before AppTest(): it points the application at the new
// display. When the X server cannot start it answers false and Motivo() says
// why; the caller skips.
#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <optional>

class QProcess;
class QWidget;

namespace SchermoVirtuale {

constexpr int kAltezzaPannello = 24;
// The longest a wait for the screen lasts: the way out when what is awaited
// never comes. A run that goes well never waits it out; on a busy machine a
// window manager may take seconds to frame a window.
constexpr int kAttesaMassima = 20000;

bool Avvia(QSize dimensioni = QSize(1366, 768));
QString Motivo();

// Handles the events until the condition holds, at most for the time given;
// true when it holds. Unlike QTest::qWaitFor it deletes no object left to
// deleteLater, so the windows a test walks stay in place meanwhile.
bool Attendi(const std::function<bool()>& condizione, int millisecondi);
// The frame the window manager states for the window (_NET_FRAME_EXTENTS);
// none until the manager has taken the window in charge.
std::optional<QMargins> CorniceDichiarata(QWidget& finestra);
// Takes the frame's statement off the window, as a manager that makes none:
// Qt then reckons the frame from the window tree.
void TogliCorniceDichiarata(QWidget& finestra);
// How the window tells its manager to read the places asked for it
// (WM_NORMAL_HINTS' gravity: 10, static, the inside's top left corner; 1,
// north-west, the frame's); none when it tells none.
std::optional<int> GravitaDichiarata(QWidget& finestra);
// Waits, on the events, until the window is on screen and the manager states
// its frame: what the program does once framed (the guard that keeps it
// inside the work area) comes after that. False when that never came.
bool AttendiCornice(QWidget& finestra);
// The title as the window manager drew it on the window's frame: the width
// in pixels from the first to the last column of the title bar's label that
// differs from the label's background. The label is the widest part of the
// title bar that carries no button; a title the manager had to cut is drawn
// narrower than the same title drawn whole. None when the manager drew no
// label for the window.
std::optional<int> TitoloDisegnato(QWidget& finestra);
// The window with its frame as the window manager states it; Qt's own frame
// geometry, else. Qt reckons the frame from the window tree, and a race with
// the manager's reparenting can leave that reckoning wrong.
QRect FinestraConCornice(QWidget& finestra);

// What a user does through the window manager, sent as a pager would send it
// (_NET_MOVERESIZE_WINDOW, source 2): the frame's top left corner to the
// point given; the window's inside to the size given.
void SpostaComeUtente(QWidget& finestra, QPoint angoloCornice);
void RidimensionaComeUtente(QWidget& finestra, QSize dentro);
// Waits until the X server has handled every request sent so far, then
// handles the events that came of them.
void Sincronizza();
// Holds the window manager back (stopped) while it lives: what the program
// asks of it meanwhile is answered once it ends, late, as a loaded manager
// answers. The manager is stopped only while it waits for its next event,
// never in the midst of handling one, and only where the X server then
// answers another client (a manager waiting for a reply with the server
// grabbed looks as idle, and would keep every client waiting for good);
// within kAttesaMassima, else not at all. A grab can still come after the
// stop (a request the manager sent just before, read by a loaded server
// after the test's own): while held, the server is asked for a reply now and
// then from a thread of its own, and a server that no longer answers in time
// has the manager let go, so that the grab ends and nothing waits for good.
class GestoreTrattenuto {
public:
    GestoreTrattenuto();
    ~GestoreTrattenuto();
    // Whether the manager was held.
    bool Trattiene() const { return pid_ > 0; }
    GestoreTrattenuto(const GestoreTrattenuto&) = delete;
    GestoreTrattenuto& operator=(const GestoreTrattenuto&) = delete;

private:
    long pid_ = 0;
    std::thread guardia_;
    std::mutex mutex_;
    std::condition_variable fine_;
    bool finito_ = false;
};
// Keeps the machine busy while it lives: as many processes as asked, each a
// busy loop, as parallel builds load a machine that runs the screen tests.
// Each is ended by its own id when the load ends, and dies with the test.
class CaricoOccupato {
public:
    explicit CaricoOccupato(int processi);
    ~CaricoOccupato();
    CaricoOccupato(const CaricoOccupato&) = delete;
    CaricoOccupato& operator=(const CaricoOccupato&) = delete;

private:
    QList<QProcess*> processi_;
};
// Tells the window, as its manager does (a synthetic ConfigureNotify), that
// its inside stands at the point given at its present size: a place the
// manager passes a window through on its way.
void AnnunciaComeGestore(QWidget& finestra, QPoint dentro);
// The same with a place and a size: the manager's late answer to an older
// request of the program's, carried out before the program's latest.
void AnnunciaComeGestore(QWidget& finestra, QRect dentro);
// Tells the window, as its manager does (a synthetic ConfigureNotify), that
// its inside has the size given where it stands on the server: a size the
// manager gives it whatever it asked for. The X window keeps its own size.
void DimensionaComeGestore(QWidget& finestra, QSize dentro);
// The window's inside as the X server holds it now, in screen coordinates:
// where the window manager has really put it, which Qt's own geometry shows
// only once the manager's answer has come back. Empty without a server.
QRect GeometriaNelServer(QWidget& finestra);
// Waits, on the events and at most for the time given, until the window
// manager has carried out the program's last move and resize of the window
// (the server's geometry and Qt's agree); true when they do.
bool AttendiGestore(QWidget& finestra, int millisecondi);
// The program's windows from the bottom of the stack to the top, as the
// manager states them (_NET_CLIENT_LIST_STACKING).
QList<unsigned long> Pila();

}  // namespace SchermoVirtuale
