#include "components/platform/Schermo.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QPointer>
#include <QWindow>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

int Schermo::AreaUtileSchermo() const {
    int bordo = -1;
    long cima = 0;
    const bool nascosta = PosBarraApp(bordo, cima);
    if (!nascosta && bordo == 3) return static_cast<int>(cima) * TwipsPerPixel;
    return AltezzaTwips();
}

QRect Schermo::AreaDisponibile() const {
    const QSize d = DimensioniPixel();
    int bordo = -1;
    long cima = 0;
    const bool nascosta = PosBarraApp(bordo, cima);
    return QRect(0, 0, d.width(), !nascosta && bordo == 3 ? static_cast<int>(cima) : d.height());
}

static QScreen* schermoPrincipale() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen()
                                                                          : nullptr;
}

QSize SchermoQt::DimensioniPixel() const {
    const QScreen* s = schermoPrincipale();
    return s ? s->geometry().size() : QSize();
}

bool SchermoQt::PosBarraApp(int& piBordo, long& plCima) const {
    const QScreen* s = schermoPrincipale();
    piBordo = -1;
    if (!s) return false;
    const QRect tutto = s->geometry();
    const QRect libero = s->availableGeometry();
    if (libero.bottom() < tutto.bottom()) {
        piBordo = 3;
        plCima = libero.bottom() + 1 - tutto.top();
    } else if (libero.top() > tutto.top()) {
        piBordo = 1;
        plCima = 0;
    } else if (libero.left() > tutto.left()) {
        piBordo = 0;
        plCima = 0;
    } else if (libero.right() < tutto.right()) {
        piBordo = 2;
        plCima = 0;
    }
    return false;
}

QRect SchermoQt::AreaDisponibile() const {
    const QScreen* s = schermoPrincipale();
    return s ? s->availableGeometry().translated(-s->geometry().topLeft()) : QRect();
}

namespace {

xcb_connection_t* ConnessioneX() {
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The window's inside as the X server holds it, in the screen's pixels;
// none elsewhere than on X.
std::optional<QRect> NelServer(const QWidget& finestra) {
    xcb_connection_t* c = ConnessioneX();
    if (!c || !finestra.testAttribute(Qt::WA_WState_Created)) return std::nullopt;
    const auto id = static_cast<xcb_window_t>(finestra.internalWinId());
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    if (!g) return std::nullopt;
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, g->root, 0, 0), nullptr);
    const QSize misura(g->width, g->height);
    free(g);
    if (!t) return std::nullopt;
    const QRect r(QPoint(t->dst_x, t->dst_y), misura);
    free(t);
    return r;
}

QRect InPixel(const QWidget& finestra) {
    const qreal scala = finestra.devicePixelRatioF();
    return QRect(finestra.geometry().topLeft() * scala, finestra.geometry().size() * scala);
}

// The frame the manager declares on the window (_NET_FRAME_EXTENTS); none
// where it declares none, or not yet.
std::optional<QMargins> CorniceDichiarata(const QWidget& w) {
    xcb_connection_t* c = ConnessioneX();
    if (!c || !w.testAttribute(Qt::WA_WState_Created)) return std::nullopt;
    static const xcb_atom_t estensioni = [c] {
        static const char nome[] = "_NET_FRAME_EXTENTS";
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof nome - 1, nome), nullptr);
        const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        free(r);
        return a;
    }();
    const auto id = static_cast<xcb_window_t>(w.internalWinId());
    xcb_get_property_reply_t* p =
        xcb_get_property_reply(c, xcb_get_property(c, 0, id, estensioni, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    std::optional<QMargins> m;
    if (p && p->format == 32 && xcb_get_property_value_length(p) == 16) {
        // Left, right, top, bottom.
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(p));
        const qreal scala = w.devicePixelRatioF();
        const auto px = [scala](uint32_t x) { return qRound(static_cast<int>(x) / scala); };
        m = QMargins(px(v[0]), px(v[2]), px(v[1]), px(v[3]));
    }
    free(p);
    return m;
}

// The frame as the window system reports it; none until the window is shown
// and the window manager has framed it. Asked of the native window: the
// widget's own frame geometry is refreshed only when the window system moves
// or resizes it, so a window framed just where the program put it would keep
// the frame it had before the manager took it (none) for good. Once Qt knows
// of a frame (its move() reckons with it), the one the manager declares.
// Where the manager declares none (or not yet), Qt reckons the right and
// bottom sides from the size it believes the window has against the frame's
// as the server holds it: while a late report of the manager's leaves Qt's
// size behind the server's, a side comes out hundreds of pixels wide, or
// below nothing: those sides are reckoned again from the server's size.
QMargins CorniceRiportata(const QWidget& w) {
    if (const QWindow* nativa = w.windowHandle(); nativa && w.testAttribute(Qt::WA_WState_Created)) {
        QMargins m = nativa->frameMargins();
        if (m.isNull()) return m;
        if (const std::optional<QMargins> dichiarata = CorniceDichiarata(w)) return *dichiarata;
        if (const std::optional<QRect> server = NelServer(w)) {
            const QSize differenza =
                (QSizeF(server->size()) / w.devicePixelRatioF()).toSize() - nativa->geometry().size();
            m.setRight(m.right() - differenza.width());
            m.setBottom(m.bottom() - differenza.height());
        }
        return m;
    }
    const QRect fuori = w.frameGeometry(), dentro = w.geometry();
    return QMargins(dentro.left() - fuori.left(), dentro.top() - fuori.top(), fuori.right() - dentro.right(),
                    fuori.bottom() - dentro.bottom());
}

// A manager's frame is thicker at the top, where its title bar is. Anything
// else is not yet the manager's frame (or one Qt reckoned in a race with the
// reparenting).
bool Incorniciata(const QMargins& m) { return m.top() > m.left() && m.top() > m.bottom(); }

// The looks, every 50 ms, for the manager's frame of a window just shown,
// until the frame comes: a minute at most by the clock, not by a count of
// looks, since on a busy machine a manager may take many seconds to frame a
// window (and the looks themselves come late), and a window framed after the
// watch gave up would never be centred or fitted to its frame.
constexpr int kGiro = 50;
constexpr int kAttesaCornice = 60000;

// Until the manager frames a window: a title bar and borders a little
// thicker than most, or the frame of a window already framed where that is
// thicker (side by side: a manager may frame a window that can be resized
// with a thicker bottom edge than a dialog).
QMargins CorniceStimata(const QWidget& finestra) {
    const int titolo = QApplication::style() ? QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight) : 0;
    constexpr int kBordo = 4;
    QMargins stima(kBordo, std::max(titolo, 24) + kBordo, kBordo, kBordo);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return stima;
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (w == &finestra || !w->isVisible() || w->windowFlags() & Qt::FramelessWindowHint) continue;
        const QMargins m = CorniceRiportata(*w);
        if (!Incorniciata(m)) continue;
        stima = QMargins(std::max(stima.left(), m.left()), std::max(stima.top(), m.top()),
                         std::max(stima.right(), m.right()), std::max(stima.bottom(), m.bottom()));
    }
    return stima;
}

bool SiCentra(const QWidget& w) { return qobject_cast<const QDialog*>(&w) && !w.testAttribute(Qt::WA_Moved); }

bool Ingrandita(const QWidget& w) {
    return w.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized);
}

// An X window manager answers a move or resize of the program's with a
// ConfigureNotify: one it sends itself (synthetic) in screen coordinates,
// which a move needs; the server's own, in the frame's coordinates, for a
// resize. Elsewhere nothing tells the answer.
bool GestoreRisponde() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// Fits a window when the program shows it or makes it grow, never when the
// user (through the window manager) moves or resizes it: those events come
// from the window system (spontaneous), the program's own do not.
class GuardiaSchermo : public QObject, public QAbstractNativeEventFilter {
public:
    explicit GuardiaSchermo(QWidget* finestra) : QObject(finestra), finestra_(finestra) {
        // The manager frames a shown window a little later and tells no
        // event of it: look again until the frame is known.
        attesa_->setObjectName(QStringLiteral("sguardoSchermo"));
        attesa_->setInterval(kGiro);
        connect(attesa_, &QTimer::timeout, this, [this] { controlla(); });
        if (GestoreRisponde()) QCoreApplication::instance()->installNativeEventFilter(this);
    }
    // The manager's answer to the program's last move or resize: a report
    // of its place and size (its size, for a resize).
    bool nativeEventFilter(const QByteArray& tipo, void* messaggio, qintptr*) override {
        if (!richiesta_ || tipo != "xcb_generic_event_t") return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(messaggio);
        if ((e->response_type & 0x7f) != XCB_CONFIGURE_NOTIFY) return false;
        const auto* c = reinterpret_cast<const xcb_configure_notify_event_t*>(e);
        if (c->window != static_cast<xcb_window_t>(finestra_->internalWinId())) return false;
        const qreal scala = finestra_->devicePixelRatioF();
        const QRect chiesta(richiesta_->topLeft() * scala, richiesta_->size() * scala);
        const bool dalGestore = e->response_type & 0x80;
        if (QSize(c->width, c->height) == chiesta.size() &&
            (dalGestore ? QPoint(c->x, c->y) == chiesta.topLeft() : cambiaMisura_))
            richiesta_.reset();
        return false;
    }
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        // A dialog not yet placed centres itself on its parent while shown:
        // fitted after that.
        case QEvent::Show:
            utente_ = false;
            if (!SiCentra(*finestra_)) segui();
            break;
        case QEvent::ShowToParent:
            if (SiCentra(*finestra_)) segui();
            break;
        case QEvent::Resize:
            if (!e->spontaneous()) {
                ricorda();
                if (cresciuta(*static_cast<const QResizeEvent*>(e))) segui();
            } else {
                dellUtente_ = false;
                if (!eco([](const QRect& a, const QRect& b) { return a.size() == b.size(); })) daFuori();
            }
            break;
        case QEvent::Move:
            if (!e->spontaneous()) {
                ricorda();
            } else {
                dellUtente_ = false;
                if (!eco([](const QRect& a, const QRect& b) { return a.topLeft() == b.topLeft(); })) daFuori();
            }
            break;
        case QEvent::Hide: ferma(); break;
        case QEvent::WindowStateChange:
            if (Ingrandita(*finestra_)) ferma();
            break;
        default: break;
        }
        return false;
    }

private:
    void segui() {
        incorniciata_ = false;
        adatta();
        scadenza_.setRemainingTime(kAttesaCornice);
        attesa_->start();
    }
    void ferma() {
        attesa_->stop();
        richiesta_.reset();
    }
    void adatta() {
        if (!finestra_->isVisible() || Ingrandita(*finestra_)) return;
        usata_ = CorniceFinestra(*finestra_);
        RientraNelloSchermo(*finestra_);
    }
    // Once the manager's frame is known, fitting again when that frame is
    // not the one the fit assumed, and the manager has answered the
    // program's last move or resize, the watch ends: a move seen after that
    // is the user's. A loaded manager answers late, passing the window
    // through places of its own on the way.
    void controlla() {
        if (!finestra_->isVisible() || Ingrandita(*finestra_)) {
            ferma();
            return;
        }
        if (!incorniciata_) {
            const QMargins riportata = CorniceRiportata(*finestra_);
            const QScreen* schermo = finestra_->screen();
            const QRect g = finestra_->geometry();
            const bool dentro = schermo && schermo->availableGeometry().contains(g.marginsAdded(usata_));
            // Out of the area with the frame the fit assumed, where the program
            // put it: too large to fit. Elsewhere out of it, a place the manager
            // passes the window through as it frames it (the frame's corner):
            // judged at a later look.
            if (Incorniciata(riportata) && (dentro || fatte_.isEmpty() || g.topLeft() == fatte_.last().topLeft())) {
                incorniciata_ = true;
                if (riportata != usata_ && dentro) adatta();
            }
        }
        if ((incorniciata_ && !richiesta_) || scadenza_.hasExpired()) ferma();
    }
    // The manager answers each of the program's own moves and resizes later,
    // maybe after the next one: an answer is no one else's doing, and the
    // watch lasts until the last one is answered. Before the manager frames
    // the window the framing answers them (the watch waits for it), maybe
    // with no report of its own.
    void ricorda() {
        const QRect g = finestra_->geometry();
        if (finestra_->isVisible() && GestoreRisponde() && Incorniciata(CorniceRiportata(*finestra_))) {
            cambiaMisura_ = fatte_.isEmpty() || fatte_.last().size() != g.size();
            richiesta_ = g;
            if (!attesa_->isActive()) {
                scadenza_.setRemainingTime(kAttesaCornice);
                attesa_->start();
            }
        }
        fatte_.append(g);
        if (fatte_.size() > 16) fatte_.removeFirst();
    }
    template <class Uguale>
    bool eco(Uguale uguale) const {
        const QRect g = finestra_->geometry();
        return std::any_of(fatte_.cbegin(), fatte_.cend(), [&](const QRect& f) { return uguale(f, g); });
    }
    // From the window system: the manager framing the window while watched,
    // the user's own move or resize after that. While it frames the window
    // the manager may pass it through places of its own (the frame's corner
    // as it reparents it): the watch's next look judges where it ended.
    void daFuori() {
        if (!attesa_->isActive()) utente_ = dellUtente_ = true;
    }
    // Grown by the program; a window the user moved or resized stays where
    // the user put it.
    bool cresciuta(const QResizeEvent& r) const {
        if ((utente_ && !ogniCrescita_) || !finestra_->isVisible() || !r.oldSize().isValid()) return false;
        return r.size().width() > r.oldSize().width() || r.size().height() > r.oldSize().height();
    }

public:
    bool ogniCrescita_ = false;
    bool inAttesa() const { return attesa_->isActive(); }
    bool dellUtente() const { return dellUtente_; }

private:
    QWidget* finestra_;
    QTimer* attesa_ = new QTimer(this);
    QMargins usata_;
    QDeadlineTimer scadenza_;
    bool incorniciata_ = true;  // the watch's frame is known (none asked for)
    // The program's last move or resize the manager has not answered yet,
    // and whether it changed the size.
    std::optional<QRect> richiesta_;
    bool cambiaMisura_ = false;
    bool utente_ = false;
    bool dellUtente_ = false;  // the last move or resize from outside was the user's
    QList<QRect> fatte_;
};

}  // namespace

QMargins CorniceFinestra(const QWidget& finestra) {
    const QMargins riportata = CorniceRiportata(finestra);
    return Incorniciata(riportata) ? riportata : CorniceStimata(finestra);
}

namespace {

// How far the window with its frame moves to lie inside the area: back inside
// on the far edge first, so that the near edge wins when the window is larger.
QPoint Rientro(const QRect& fuori, const QRect& area) {
    auto rientro = [](int inizio, int fine, int areaInizio, int areaFine) {
        int d = fine > areaFine ? areaFine - fine : 0;
        if (inizio + d < areaInizio) d = areaInizio - inizio;
        return d;
    };
    return QPoint(rientro(fuori.left(), fuori.right(), area.left(), area.right()),
                  rientro(fuori.top(), fuori.bottom(), area.top(), area.bottom()));
}

}  // namespace

void RientraNelloSchermo(QWidget& finestra) {
    const QScreen* schermo = finestra.screen();
    if (!finestra.isWindow() || !schermo) return;
    const QPoint spostamento =
        Rientro(finestra.geometry().marginsAdded(CorniceFinestra(finestra)), schermo->availableGeometry());
    if (!spostamento.isNull()) finestra.move(finestra.pos() + spostamento);
}

namespace {

// The frame a title's room is reckoned with: the same before the manager
// frames the window and after, the estimate or, side by side, the frame
// reported where thicker. With whichever frame was known when Qt last sized
// a box (before its framing or after, by the load), one box for one text
// came at two widths.
QMargins CorniceDelTitolo(const QWidget& finestra) {
    const QMargins stimata = CorniceStimata(finestra), nota = CorniceFinestra(finestra);
    return QMargins(std::max(stimata.left(), nota.left()), std::max(stimata.top(), nota.top()),
                    std::max(stimata.right(), nota.right()), std::max(stimata.bottom(), nota.bottom()));
}

}  // namespace

int LarghezzaPerTitolo(const QWidget& finestra) {
    QFont titolo = QApplication::font();
    titolo.setBold(true);
    const QMargins cornice = CorniceDelTitolo(finestra);
    // The manager centres the title on the bar: the three buttons on its
    // right leave it as much room on its left, where the icon is.
    return QFontMetrics(titolo).horizontalAdvance(finestra.windowTitle()) + 6 * cornice.top() + cornice.left() +
           cornice.right();
}

int LarghezzaNelloSchermo(const QWidget& finestra, int dentro) {
    const QScreen* schermo = finestra.screen();
    if (!schermo) return dentro;
    const QMargins cornice = CorniceFinestra(finestra);
    return std::min(dentro, schermo->availableGeometry().width() - cornice.left() - cornice.right());
}

void AllargaPerTitolo(QWidget& finestra) {
    const QMargins cornice = CorniceDelTitolo(finestra);
    const int dentro = LarghezzaNelloSchermo(finestra, LarghezzaPerTitolo(finestra) - cornice.left() - cornice.right());
    if (finestra.minimumWidth() == finestra.maximumWidth()) {
        // Against its own width, not the one it has now: a size the manager
        // gave late may stand below it, and the window is never narrowed.
        if (finestra.maximumWidth() < dentro) finestra.setFixedWidth(dentro);
    } else if (finestra.minimumWidth() < dentro) {
        finestra.setMinimumWidth(dentro);
    }
}

void davantiA(QWidget& finestra, const QWidget& altra) {
    QWidget* sotto = altra.window();
    if (!finestra.isWindow() || sotto == &finestra) return;
    finestra.winId();
    sotto->winId();
    QWindow* propria = finestra.windowHandle();
    QWindow* dietro = sotto->windowHandle();
    if (!propria || !dietro) return;
    // The manager reads whose transient a window is when it is mapped.
    const bool visibile = finestra.isVisible();
    const bool nuova = propria->transientParent() != dietro;
    if (nuova && visibile) finestra.hide();
    propria->setTransientParent(dietro);
    CentraSu(finestra, sotto);
    if (visibile) {
        finestra.show();
        finestra.raise();
    }
}

namespace {

// The frame's centre put on the other window's frame's centre, with the
// frames as the window system reports them (estimated before the framing).
void Centra(QWidget& finestra, const QWidget* altra) {
    const QScreen* schermo = finestra.screen();
    const QRect suo = altra     ? altra->geometry().marginsAdded(CorniceFinestra(*altra))
                      : schermo ? schermo->availableGeometry()
                                : QRect();
    if (suo.isEmpty()) return;
    // Qt takes a move made before the native window exists for the frame's
    // place, and makes the window tell the manager so (north-west gravity)
    // until a later move changes the place: a place asked again of a loaded
    // manager, or the one it maps the window at, then puts the frame where
    // the inside belongs, one title bar low. Made first, the window tells
    // the manager every place as the inside's.
    if (!finestra.testAttribute(Qt::WA_WState_Created)) finestra.winId();
    const QMargins cornice = CorniceFinestra(finestra);
    // A window not shown yet takes the size it will show with.
    const QSize dentro = finestra.isVisible() || finestra.testAttribute(Qt::WA_Resized)
                             ? finestra.size()
                             : finestra.sizeHint().expandedTo(finestra.minimumSize());
    const QSize fuori = dentro.grownBy(cornice);
    QPoint angolo = suo.center() - QPoint(fuori.width() / 2, fuori.height() / 2);
    // Inside the work area in the same request: a window taller than the one
    // it is centred on (the file dialog over a form at the top of the screen)
    // was asked for at the centred place first, its title bar off the area,
    // and a manager that took that request last, or lost the next, left it
    // there.
    if (schermo) angolo += Rientro(QRect(angolo, fuori), schermo->availableGeometry());
    // move() places the frame that Qt knows of (none before the window system
    // told one, the manager's after): the inside goes where it should whichever
    // frame Qt knows, one title bar lower were the frame counted twice.
    const QPoint qtCornice = finestra.geometry().topLeft() - finestra.pos();
    finestra.move(angolo + QPoint(cornice.left(), cornice.top()) - qtCornice);
    // Where Qt holds it after the move, which asks nothing more once inside.
    if (finestra.isVisible()) RientraNelloSchermo(finestra);
}

// A request made while the manager was taking the window in charge may be
// lost there, the window staying where an earlier one put it while Qt
// believes it moved (Qt asks again only for another place): where the X
// server holds the window elsewhere than Qt believes, the place Qt holds is
// asked for again, and its size too when asked. Nothing elsewhere than on X.
void RichiediDiNuovoIlPosto(QWidget& finestra, bool ancheMisura = false) {
    const std::optional<QRect> server = NelServer(finestra);
    const QRect voluto = InPixel(finestra);
    if (!server || *server == voluto || (!ancheMisura && server->topLeft() == voluto.topLeft())) return;
    xcb_connection_t* c = ConnessioneX();
    const auto id = static_cast<xcb_window_t>(finestra.internalWinId());
    const uint32_t posto[] = {static_cast<uint32_t>(voluto.x()), static_cast<uint32_t>(voluto.y()),
                              static_cast<uint32_t>(voluto.width()), static_cast<uint32_t>(voluto.height())};
    uint16_t cosa = XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y;
    if (ancheMisura) cosa |= XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
    xcb_configure_window(c, id, cosa, posto);
    xcb_flush(c);
}

// Centres its window on another each time the window is shown, then once
// more when the manager has framed it and shown it, asking the manager for
// that place even where Qt believes the window stands; any move from outside meanwhile
// (the manager placing it) is undone by that last centring, one after it is
// the user's, save a late answer of the manager's to an older request of
// the program's, which is centred again. A window the program sizes while
// it stands where the last centring put it is centred again (a box's room
// for its title depends on the frame, which may come before the box has
// taken its last size).
class CentraturaSu : public QObject {
public:
    explicit CentraturaSu(QWidget* finestra) : QObject(finestra), finestra_(finestra) {
        attesa_.setInterval(kGiro);
        connect(&attesa_, &QTimer::timeout, this, [this] { controlla(); });
        accordo_.setInterval(kGiro);
        connect(&accordo_, &QTimer::timeout, this, [this] { accorda(); });
        finestra->installEventFilter(this);
    }
    // The window to centre on; none: the work area.
    QPointer<const QWidget> altra;
    void Centra() {
        ::Centra(*finestra_, altra.data());
        centrata_ = finestra_->geometry();
    }
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::Show:
            // After Qt has placed a dialog on its own reckoning.
            Centra();
            scadenza_.setRemainingTime(kAttesaCornice);
            attesa_.start();
            break;
        case QEvent::Resize:
            if (e->spontaneous()) seguiIlServer();
            // Sized by the program while being shown, before its window is
            // mapped (Qt sizes a box in its own show handling, after the
            // centring above): centred at once, so that the window is mapped
            // centred at its size. Mapped where a smaller size was centred, a
            // widened box crossed the screen's edge, the manager moved it
            // back inside at a place of its own, and the program's next
            // requests carried that place.
            if (!e->spontaneous() && finestra_->isVisible() && finestra_->windowHandle() &&
                !finestra_->windowHandle()->isVisible()) {
                Centra();
                break;
            }
            // Another size given by the program, once framed, where the last
            // centring put it (not a size the manager cut, given back). Centred
            // once the event that sized it is handled: Qt may size a box
            // several times on the way (a new theme, then its title), and each
            // move asked for on the way is one more answer the manager may
            // give late, over the last.
            if (!e->spontaneous() && !attesa_.isActive() && finestra_->isVisible() && daRicentrare() &&
                !ricentraturaChiesta_) {
                ricentraturaChiesta_ = true;
                QTimer::singleShot(0, this, [this] {
                    ricentraturaChiesta_ = false;
                    if (!attesa_.isActive() && finestra_->isVisible() && daRicentrare()) Centra();
                });
            }
            break;
        case QEvent::Move:
            if (!e->spontaneous()) {
                posti_.removeAll(finestra_->geometry().topLeft());
                posti_.append(finestra_->geometry().topLeft());
                break;
            }
            seguiIlServer();
            if (rispostaAttesa_ && centrata_) {
                // The manager's report after the last centring: its place ends
                // the wait; an earlier place of the program's is a late answer
                // that stood over it, and the window is centred again.
                const QPoint qui = finestra_->geometry().topLeft();
                rispostaAttesa_ = !scadenza_.hasExpired() && qui != centrata_->topLeft();
                if (rispostaAttesa_ && posti_.contains(qui)) {
                    Centra();
                    // Qt asks for a new place together with the size its
                    // native window last heard of: this late answer's, not
                    // the one the program gave the box since. The manager
                    // would carry it out over the program's, and the box
                    // stay at it, centred for another: the whole is asked.
                    if (QWindow* nativa = finestra_->windowHandle(); nativa && nativa->geometry() != finestra_->geometry())
                        nativa->setGeometry(finestra_->geometry());
                }
            }
            break;
        case QEvent::Hide:
            attesa_.stop();
            accordo_.stop();
            rispostaAttesa_ = false;
            posti_.clear();
            break;
        default: break;
        }
        return false;
    }

private:
    bool daRicentrare() const {
        return centrata_ && centrata_->topLeft() == finestra_->geometry().topLeft() &&
               centrata_->size() != finestra_->size();
    }
    // A report from the window system: the manager's answers may cross the
    // program's next requests, and Qt keeps only the last report of several
    // come together, which may not be the last the server carried out. The
    // place and size Qt holds are looked at against the server's until the
    // two agree. Where they still differ, alike, at the next look (Qt has
    // had time to read any report on its way):
    // - a size: the program's, which Qt holds, is asked for again;
    // - the server at an earlier place of the program's: a late answer to an
    //   older request carried out over the newer one, which is asked again;
    // - the server anywhere else (the program's last place, the manager's,
    //   the user's): Qt is told that place, and never moves the window.
    void seguiIlServer() {
        if (!finestra_->isVisible()) return;
        vistaPrima_.reset();
        accordoFino_.setRemainingTime(kAttesaCornice);
        accordo_.start();
    }
    void accorda() {
        const std::optional<QRect> server = NelServer(*finestra_);
        if (!finestra_->isVisible() || accordoFino_.hasExpired() || !server || *server == InPixel(*finestra_)) {
            accordo_.stop();
            return;
        }
        const std::pair<QRect, QRect> vista(*server, InPixel(*finestra_));
        if (vistaPrima_ == vista) {
            const QPoint nelServer = (QPointF(server->topLeft()) / finestra_->devicePixelRatioF()).toPoint();
            if (server->size() != vista.second.size())
                RichiediDiNuovoIlPosto(*finestra_, true);
            else if (posti_.contains(nelServer) && nelServer != posti_.last())
                RichiediDiNuovoIlPosto(*finestra_);
            else
                finestra_->setGeometry(QRect(nelServer, finestra_->size()));
        }
        vistaPrima_ = vista;
    }
    void controlla() {
        if (!finestra_->isVisible() || scadenza_.hasExpired()) {
            attesa_.stop();
        } else if (Incorniciata(CorniceRiportata(*finestra_)) && finestra_->windowHandle()->isExposed()) {
            // Framed and shown: the manager has taken the window in charge,
            // and answers a request made now.
            attesa_.stop();
            const QRect prima = finestra_->geometry();
            Centra();
            if (finestra_->geometry() == prima) RichiediDiNuovoIlPosto(*finestra_);
            rispostaAttesa_ = true;
        }
    }
    QWidget* finestra_;
    QTimer attesa_;
    QDeadlineTimer scadenza_;
    std::optional<QRect> centrata_;  // the inside as the last centring left it
    // The places the program gave the inside since it was shown; whether the
    // manager's report of the last centring is awaited.
    QList<QPoint> posti_;
    bool rispostaAttesa_ = false;
    bool ricentraturaChiesta_ = false;
    // The watch that Qt and the server agree, and its last look.
    QTimer accordo_;
    QDeadlineTimer accordoFino_;
    std::optional<std::pair<QRect, QRect>> vistaPrima_;
};

const QString kCentratura = QStringLiteral("CentraturaSu");

}  // namespace

void CentraUnaVolta(QWidget& finestra, const QWidget* altra) {
    if (finestra.isWindow() && altra != &finestra) Centra(finestra, altra ? altra->window() : nullptr);
}

void CentraSu(QWidget& finestra, const QWidget* altra) {
    if (!finestra.isWindow() || altra == &finestra) return;
    auto* c = static_cast<CentraturaSu*>(finestra.findChild<QObject*>(kCentratura, Qt::FindDirectChildrenOnly));
    if (!c) {
        c = new CentraturaSu(&finestra);
        c->setObjectName(kCentratura);
    }
    c->altra = altra ? altra->window() : nullptr;
    c->Centra();
}

namespace {

const QString kGuardia = QStringLiteral("GuardiaSchermo");

GuardiaSchermo* Guardia(const QWidget& finestra) {
    return static_cast<GuardiaSchermo*>(finestra.findChild<QObject*>(kGuardia, Qt::FindDirectChildrenOnly));
}

}  // namespace

void TieniNelloSchermo(QWidget& finestra, bool ogniCrescita) {
    GuardiaSchermo* guardia = Guardia(finestra);
    if (!guardia) {
        guardia = new GuardiaSchermo(&finestra);
        guardia->setObjectName(kGuardia);
        finestra.installEventFilter(guardia);
    }
    if (ogniCrescita) guardia->ogniCrescita_ = true;
}

bool GuardiaInAttesa(const QWidget& finestra) {
    const GuardiaSchermo* g = Guardia(finestra);
    return g && g->inAttesa();
}

bool MossaDellUtente(const QWidget& finestra) {
    const GuardiaSchermo* g = Guardia(finestra);
    return g && g->dellUtente();
}
