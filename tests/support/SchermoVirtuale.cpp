#include "SchermoVirtuale.h"

#include "AppTest.h"

#include <QApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <sys/prctl.h>
#include <poll.h>
#include <algorithm>

namespace SchermoVirtuale {
namespace {

struct Stato {
    bool provato = false;
    bool pronto = false;
    QString motivo;
    QProcess* server = nullptr;
    QProcess* gestore = nullptr;
    QWidget* pannello = nullptr;
    QSize dimensioni;
};

Stato& stato() {
    static Stato s;
    return s;
}

// Children die with the test, even when it crashes.
QProcess* Figlio() {
    auto* p = new QProcess;
    p->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    return p;
}

// Reads the process's output until it holds a whole line, within the time.
QString PrimaRiga(QProcess& p, int ms) {
    QByteArray letto;
    while (!letto.contains('\n') && p.waitForReadyRead(ms)) letto += p.readAllStandardOutput();
    return QString::fromLocal8Bit(letto).trimmed();
}

bool Fallisci(const QString& motivo) {
    stato().motivo = motivo;
    return false;
}

bool AvviaServer() {
    Stato& s = stato();
    const QString schermo = QStringLiteral("%1x%2x24").arg(s.dimensioni.width()).arg(s.dimensioni.height());
    // -displayfd: the server takes a free display number and writes it once it listens.
    s.server = Figlio();
    s.server->start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                     schermo, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!s.server->waitForStarted(5000))
        return Fallisci(QStringLiteral("Xvfb non si avvia: ") + s.server->errorString());
    const QString numero = PrimaRiga(*s.server, 10000);
    bool ok = false;
    numero.toInt(&ok);
    if (!ok)
        return Fallisci(QStringLiteral("Xvfb non indica il display: ") +
                        QString::fromLocal8Bit(s.server->readAllStandardError()));
    qputenv("DISPLAY", (QStringLiteral(":") + numero).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

bool AvviaGestore() {
    Stato& s = stato();
    // The start-up command runs once the manager is in charge of the screen.
    s.gestore = Figlio();
    s.gestore->setProcessChannelMode(QProcess::SeparateChannels);
    s.gestore->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                                                 QStringLiteral("echo gestore-pronto")});
    if (!s.gestore->waitForStarted(5000))
        return Fallisci(QStringLiteral("openbox non si avvia: ") + s.gestore->errorString());
    QByteArray letto;
    while (!letto.contains("gestore-pronto") && s.gestore->waitForReadyRead(10000))
        letto += s.gestore->readAllStandardOutput();
    if (!letto.contains("gestore-pronto")) return Fallisci(QStringLiteral("openbox non risponde"));
    return true;
}

// A dock window across the top that reserves its height, as a desktop panel does.
bool AvviaPannello() {
    Stato& s = stato();
    QScreen* schermo = QGuiApplication::primaryScreen();
    s.pannello = new QWidget(nullptr, Qt::FramelessWindowHint);
    s.pannello->setWindowTitle(QStringLiteral("pannello"));
    s.pannello->setGeometry(0, 0, schermo->geometry().width(), kAltezzaPannello);
    const QString id = QString::number(s.pannello->winId());
    const QString strut =
        QStringLiteral("0,0,%1,0,0,0,0,0,0,%2,0,0").arg(kAltezzaPannello).arg(schermo->geometry().width() - 1);
    const QList<QStringList> proprieta = {
        {QStringLiteral("-f"), QStringLiteral("_NET_WM_WINDOW_TYPE"), QStringLiteral("32a"), QStringLiteral("-set"),
         QStringLiteral("_NET_WM_WINDOW_TYPE"), QStringLiteral("_NET_WM_WINDOW_TYPE_DOCK")},
        {QStringLiteral("-f"), QStringLiteral("_NET_WM_STRUT_PARTIAL"), QStringLiteral("32c"), QStringLiteral("-set"),
         QStringLiteral("_NET_WM_STRUT_PARTIAL"), strut},
        {QStringLiteral("-f"), QStringLiteral("_NET_WM_STRUT"), QStringLiteral("32c"), QStringLiteral("-set"),
         QStringLiteral("_NET_WM_STRUT"), QStringLiteral("0,0,%1,0").arg(kAltezzaPannello)},
    };
    for (QStringList argomenti : proprieta) {
        argomenti.prepend(id);
        argomenti.prepend(QStringLiteral("-id"));
        if (QProcess::execute(QStringLiteral("xprop"), argomenti) != 0)
            return Fallisci(QStringLiteral("xprop non imposta il pannello"));
    }
    s.pannello->show();
    if (!QTest::qWaitFor([schermo] { return schermo->availableGeometry().top() >= kAltezzaPannello; }, 10000))
        return Fallisci(QStringLiteral("il gestore non riserva lo spazio del pannello"));
    return true;
}

}  // namespace

bool Avvia(QSize dimensioni) {
    Stato& s = stato();
    if (s.provato && dimensioni != s.dimensioni) {
        s.motivo = QStringLiteral("lo schermo virtuale di questo processo è %1x%2")
                       .arg(s.dimensioni.width()).arg(s.dimensioni.height());
        return false;
    }
    if (!s.provato) {
        s.provato = true;
        s.dimensioni = dimensioni;
        s.pronto = AvviaServer() && AvviaGestore();
        // Without the server the application still comes up, off screen.
        if (!s.pronto) qputenv("QT_QPA_PLATFORM", "offscreen");
        AppTest();
        s.pronto = s.pronto && AvviaPannello();
    }
    return s.pronto;
}

QString Motivo() { return stato().motivo; }

bool Attendi(const std::function<bool()>& condizione, int millisecondi) {
    const QDeadlineTimer scadenza(millisecondi);
    while (!condizione()) {
        if (scadenza.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

namespace {

xcb_connection_t* Connessione() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atomo(xcb_connection_t* c, const char* nome) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(nome)), nome), nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    free(r);
    return a;
}

// flags: bits 8..11 say which of x, y, width, height count; gravity
// north-west (the frame's corner); source 2, the user's own request.
void MuoviRidimensiona(QWidget& finestra, uint32_t campi, QRect r) {
    xcb_connection_t* c = Connessione();
    if (!c) return;
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = static_cast<xcb_window_t>(finestra.winId());
    e.type = Atomo(c, "_NET_MOVERESIZE_WINDOW");
    e.data.data32[0] = 1u | (campi << 8) | (2u << 12);
    e.data.data32[1] = static_cast<uint32_t>(r.x());
    e.data.data32[2] = static_cast<uint32_t>(r.y());
    e.data.data32[3] = static_cast<uint32_t>(r.width());
    e.data.data32[4] = static_cast<uint32_t>(r.height());
    const xcb_window_t radice = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_send_event(c, 0, radice, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&e));
    xcb_flush(c);
}

}  // namespace

std::optional<QMargins> CorniceDichiarata(QWidget& finestra) {
    xcb_connection_t* c = Connessione();
    if (!c) return std::nullopt;
    static const xcb_atom_t estensioni = Atomo(c, "_NET_FRAME_EXTENTS");
    const auto id = static_cast<xcb_window_t>(finestra.winId());
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, id, estensioni, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    std::optional<QMargins> cornice;
    // Left, right, top, bottom.
    if (r && r->format == 32 && xcb_get_property_value_length(r) == 16) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
        cornice = QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                           static_cast<int>(v[3]));
    }
    free(r);
    return cornice;
}

void TogliCorniceDichiarata(QWidget& finestra) {
    xcb_connection_t* c = Connessione();
    if (!c) return;
    xcb_delete_property(c, static_cast<xcb_window_t>(finestra.winId()), Atomo(c, "_NET_FRAME_EXTENTS"));
    xcb_flush(c);
}

std::optional<int> GravitaDichiarata(QWidget& finestra) {
    xcb_connection_t* c = Connessione();
    if (!c) return std::nullopt;
    // flags, four unused, the least and greatest size, the steps, the
    // aspects, the base size, the gravity: 18 values.
    constexpr uint32_t kConGravita = 1u << 9;
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, static_cast<xcb_window_t>(finestra.winId()), XCB_ATOM_WM_NORMAL_HINTS,
                            XCB_ATOM_WM_SIZE_HINTS, 0, 18),
        nullptr);
    std::optional<int> gravita;
    if (r && r->format == 32 && xcb_get_property_value_length(r) >= 18 * 4) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
        if (v[0] & kConGravita) gravita = static_cast<int>(v[17]);
    }
    free(r);
    return gravita;
}

bool AttendiCornice(QWidget& finestra) {
    return Attendi([&finestra] {
        return finestra.windowHandle() && finestra.windowHandle()->isExposed() && CorniceDichiarata(finestra);
    }, kAttesaMassima);
}

namespace {

struct Figli {
    xcb_window_t padre = XCB_WINDOW_NONE;
    QList<xcb_window_t> figli;
};

Figli Albero(xcb_connection_t* c, xcb_window_t w) {
    Figli f;
    xcb_query_tree_reply_t* r = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    if (!r) return f;
    f.padre = r->parent;
    const xcb_window_t* v = xcb_query_tree_children(r);
    for (int i = 0; i < xcb_query_tree_children_length(r); ++i) f.figli << v[i];
    free(r);
    return f;
}

bool Visibile(xcb_connection_t* c, xcb_window_t w) {
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    const bool si = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    free(a);
    return si;
}

QRect Geometria(xcb_connection_t* c, xcb_window_t w) {
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    const QRect r = g ? QRect(g->x, g->y, g->width, g->height) : QRect();
    free(g);
    return r;
}

// The label of the title bar: among the parts of the frame above the
// window, the widest shown part that is at least half as high as the part
// holding it (buttons and icon are square, the edges thin).
xcb_window_t Etichetta(xcb_connection_t* c, xcb_window_t cliente) {
    xcb_window_t cornice = cliente;
    for (Figli f = Albero(c, cornice); f.padre != XCB_WINDOW_NONE;) {
        const Figli su = Albero(c, f.padre);
        if (su.padre == XCB_WINDOW_NONE) break;  // f.padre is the root
        cornice = f.padre;
        f = su;
    }
    if (cornice == cliente) return XCB_WINDOW_NONE;
    const int cimaCliente = Geometria(c, cliente).y();
    xcb_window_t scelta = XCB_WINDOW_NONE;
    int larghezza = 0;
    for (xcb_window_t parte : Albero(c, cornice).figli) {
        const QRect gp = Geometria(c, parte);
        if (!Visibile(c, parte) || gp.bottom() >= cimaCliente) continue;
        for (xcb_window_t dentro : Albero(c, parte).figli) {
            const QRect g = Geometria(c, dentro);
            if (Visibile(c, dentro) && 2 * g.height() >= gp.height() && g.width() > g.height() && g.width() > larghezza) {
                larghezza = g.width();
                scelta = dentro;
            }
        }
    }
    return scelta;
}

}  // namespace

std::optional<int> TitoloDisegnato(QWidget& finestra) {
    xcb_connection_t* c = Connessione();
    if (!c) return std::nullopt;
    const xcb_window_t etichetta = Etichetta(c, static_cast<xcb_window_t>(finestra.winId()));
    if (etichetta == XCB_WINDOW_NONE) return std::nullopt;
    // Read off the screen where the label stands: the window's own contents
    // cannot be read while the manager is laying its frame out anew.
    const xcb_window_t radice = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, etichetta, radice, 0, 0), nullptr);
    if (!t) return std::nullopt;
    const QRect schermo = Geometria(c, radice);
    const QRect g = QRect(QPoint(t->dst_x, t->dst_y), Geometria(c, etichetta).size()).intersected(schermo);
    free(t);
    if (g.isEmpty()) return std::nullopt;
    xcb_get_image_reply_t* img = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, radice, g.x(), g.y(), g.width(), g.height(), ~0u), nullptr);
    if (!img || xcb_get_image_data_length(img) < g.width() * g.height() * 4) {
        free(img);
        return std::nullopt;
    }
    const auto* pixel = reinterpret_cast<const uint32_t*>(xcb_get_image_data(img));
    const auto distanza = [](uint32_t a, uint32_t b) {
        int d = 0;
        for (int s = 0; s < 24; s += 8) d += std::abs(static_cast<int>((a >> s) & 0xff) - static_cast<int>((b >> s) & 0xff));
        return d;
    };
    // Ink is where a pixel stands out from the one beside it: the bar's
    // gradient changes slowly, across or along it; a letter's edge does not.
    // The outermost columns may carry the bar's bevel.
    int prima = -1, ultima = -1;
    for (int y = 0; y < g.height(); ++y) {
        const uint32_t* riga = pixel + y * g.width();
        for (int x = 3; x < g.width() - 3; ++x)
            if (distanza(riga[x], riga[x - 1]) > 90) {
                const int colonna = distanza(riga[x], riga[x - 2]) > distanza(riga[x - 1], riga[x - 2]) ? x : x - 1;
                if (prima < 0 || colonna < prima) prima = colonna;
                ultima = std::max(ultima, colonna);
            }
    }
    free(img);
    if (prima < 0) return 0;
    return ultima - prima + 1;
}

QRect FinestraConCornice(QWidget& finestra) {
    if (const std::optional<QMargins> cornice = CorniceDichiarata(finestra))
        return finestra.geometry().marginsAdded(*cornice);
    return finestra.frameGeometry();
}

void SpostaComeUtente(QWidget& finestra, QPoint angoloCornice) {
    MuoviRidimensiona(finestra, 1 | 2, QRect(angoloCornice, QSize()));
}

void RidimensionaComeUtente(QWidget& finestra, QSize dentro) {
    MuoviRidimensiona(finestra, 4 | 8, QRect(QPoint(), dentro));
}

void Sincronizza() {
    if (xcb_connection_t* c = Connessione()) free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    QCoreApplication::processEvents();
}

namespace {

// A field of /proc/<pid>/<file>: the first is 0.
QByteArray CampoProc(long pid, const char* file, int campo) {
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QByteArray testo = f.readAll();
    // The name in stat, in brackets, may hold spaces: count after it.
    if (qstrcmp(file, "stat") == 0) testo = testo.mid(testo.lastIndexOf(')') + 2), campo -= 2;
    const QList<QByteArray> campi = testo.simplified().split(' ');
    return campo >= 0 && campo < campi.size() ? campi[campo] : QByteArray();
}

// In the state given ("T" stopped, "S" asleep) while waiting for its next
// event (in poll, select or epoll): a manager stopped in the midst of
// handling one may hold the X server grabbed, and every client of the
// screen, the test too, would wait on it for good.
bool InAttesa(long pid, const char* stato) {
    static const QList<QByteArray> attese = {"7", "23", "232", "270", "271", "281"};  // x86-64
    return CampoProc(pid, "stat", 2) == stato && attese.contains(CampoProc(pid, "syscall", 0));
}

// How long a free server takes at most to answer the probe, on a machine
// loaded by other work.
constexpr int kAttesaRisposta = 2000;

// A connection of the test's own beside Qt's, opened while the manager runs:
// a reply on it, asked for once the manager is stopped, tells that no grab
// of the manager's holds the server. A manager waits in poll for its event
// and for a reply alike, and asks for replies with the server grabbed (as it
// takes a window in charge or lets one go): stopped there, it kept the
// server from every other client, and the test waited on Qt's next request
// for good.
xcb_connection_t* Sonda() {
    static xcb_connection_t* c = [] {
        xcb_connection_t* nuova = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(nuova)) {
            xcb_disconnect(nuova);
            return static_cast<xcb_connection_t*>(nullptr);
        }
        return nuova;
    }();
    return c;
}

// True when the server answers the probe's request within the time: it
// serves clients other than the manager. An answer that does not come is
// left to come later, unread.
bool ServerLibero(int millisecondi) {
    xcb_connection_t* c = Sonda();
    if (!c) return false;
    const unsigned int richiesta = xcb_get_input_focus(c).sequence;
    xcb_flush(c);
    const QDeadlineTimer scadenza(millisecondi);
    for (;;) {
        void* risposta = nullptr;
        xcb_generic_error_t* errore = nullptr;
        if (xcb_poll_for_reply(c, richiesta, &risposta, &errore)) {
            const bool ok = risposta != nullptr;
            free(risposta);
            free(errore);
            return ok;
        }
        if (xcb_connection_has_error(c) || scadenza.hasExpired()) {
            xcb_discard_reply(c, richiesta);
            return false;
        }
        pollfd attesa{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&attesa, 1, static_cast<int>(std::max<qint64>(1, scadenza.remainingTime())));
    }
}

}  // namespace

GestoreTrattenuto::GestoreTrattenuto() {
    QProcess* gestore = stato().gestore;
    if (!gestore || gestore->state() != QProcess::Running || !Sonda()) return;
    const long pid = static_cast<long>(gestore->processId());
    const QDeadlineTimer scadenza(kAttesaMassima);
    while (!scadenza.hasExpired()) {
        // Stopped once back at its wait: the signal that lets it go wakes it
        // from there, and stopped again at once it was found busy with that
        // waking every time (tens of thousands of times in the limit, on a
        // loaded machine) and never held. Each look waits for a reply of the
        // server's, which leaves the machine to the manager meanwhile.
        while (!InAttesa(pid, "S") && !scadenza.hasExpired()) ServerLibero(kAttesaRisposta);
        ::kill(static_cast<pid_t>(pid), SIGSTOP);
        while (CampoProc(pid, "stat", 2) != "T" && !scadenza.hasExpired()) {
        }
        // A server loaded by other work answers late, not never: a probe
        // unanswered in this time is taken for a grab, and the manager let
        // go to end it.
        if (InAttesa(pid, "T") && ServerLibero(kAttesaRisposta)) {
            pid_ = pid;
            guardia_ = std::thread([this] {
                for (;;) {
                    {
                        std::unique_lock<std::mutex> lock(mutex_);
                        if (fine_.wait_for(lock, std::chrono::milliseconds(100), [this] { return finito_; })) return;
                    }
                    if (!ServerLibero(kAttesaRisposta)) {
                        ::kill(static_cast<pid_t>(pid_), SIGCONT);
                        return;
                    }
                }
            });
            return;
        }
        ::kill(static_cast<pid_t>(pid), SIGCONT);
    }
}

GestoreTrattenuto::~GestoreTrattenuto() {
    if (guardia_.joinable()) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            finito_ = true;
        }
        fine_.notify_all();
        guardia_.join();
    }
    if (pid_ > 0) ::kill(static_cast<pid_t>(pid_), SIGCONT);
}

CaricoOccupato::CaricoOccupato(int processi) {
    for (int i = 0; i < processi; ++i) {
        QProcess* p = Figlio();
        p->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        if (p->waitForStarted(5000)) processi_ << p;
        else delete p;
    }
}

CaricoOccupato::~CaricoOccupato() {
    for (QProcess* p : processi_) {
        p->kill();
        p->waitForFinished(5000);
        delete p;
    }
}

void AnnunciaComeGestore(QWidget& finestra, QPoint dentro) {
    AnnunciaComeGestore(finestra, QRect(dentro, finestra.size()));
}

void AnnunciaComeGestore(QWidget& finestra, QRect dentro) {
    xcb_connection_t* c = Connessione();
    if (!c) return;
    xcb_configure_notify_event_t e{};
    e.response_type = XCB_CONFIGURE_NOTIFY;
    e.event = e.window = static_cast<xcb_window_t>(finestra.winId());
    e.x = static_cast<int16_t>(dentro.x());
    e.y = static_cast<int16_t>(dentro.y());
    e.width = static_cast<uint16_t>(dentro.width());
    e.height = static_cast<uint16_t>(dentro.height());
    xcb_send_event(c, 0, e.window, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&e));
    xcb_flush(c);
}

void DimensionaComeGestore(QWidget& finestra, QSize dentro) {
    xcb_connection_t* c = Connessione();
    if (!c) return;
    const QPoint dove = GeometriaNelServer(finestra).topLeft();
    xcb_configure_notify_event_t e{};
    e.response_type = XCB_CONFIGURE_NOTIFY;
    e.event = e.window = static_cast<xcb_window_t>(finestra.winId());
    e.x = static_cast<int16_t>(dove.x());
    e.y = static_cast<int16_t>(dove.y());
    e.width = static_cast<uint16_t>(dentro.width());
    e.height = static_cast<uint16_t>(dentro.height());
    xcb_send_event(c, 0, e.window, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&e));
    xcb_flush(c);
}

QRect GeometriaNelServer(QWidget& finestra) {
    xcb_connection_t* c = Connessione();
    if (!c) return {};
    const auto w = static_cast<xcb_window_t>(finestra.winId());
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    if (!g) return {};
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, g->root, 0, 0), nullptr);
    const QRect r = t ? QRect(t->dst_x, t->dst_y, g->width, g->height) : QRect();
    free(t);
    free(g);
    return r;
}

bool AttendiGestore(QWidget& finestra, int millisecondi) {
    return Attendi(
        [&finestra] {
            Sincronizza();
            return GeometriaNelServer(finestra) == finestra.geometry();
        },
        millisecondi);
}

QList<unsigned long> Pila() {
    QList<unsigned long> pila;
    QProcess p;
    p.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    // "_NET_CLIENT_LIST_STACKING(WINDOW): window id # 0x..., 0x..."
    if (!p.waitForFinished(5000) || p.exitCode() != 0) return pila;
    const QString riga = QString::fromLocal8Bit(p.readAllStandardOutput()).section(QLatin1Char('#'), 1).trimmed();
    for (const QString& id : riga.split(QLatin1Char(','), Qt::SkipEmptyParts))
        pila << id.trimmed().toULong(nullptr, 16);
    return pila;
}

}  // namespace SchermoVirtuale
