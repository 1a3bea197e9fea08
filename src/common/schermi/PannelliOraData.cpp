/*
 * Two sunken labels are placed at the right end of a status label and refreshed from the clock. A
 * single-shot timer owned by the time label restarts itself after each refresh, so the updates
 * stop when that label is destroyed.
 */
#include "common/schermi/PannelliOraData.h"

#include <QDateTime>
#include <QLabel>
#include <QTimer>

#include <algorithm>

namespace {

void aggiorna(const PannelliOraData& p) {
    const QDateTime adesso = QDateTime::currentDateTime();
    p.ora->setText(adesso.toString(QStringLiteral("HH:mm")));
    p.data->setText(adesso.toString(QStringLiteral("dd/MM/yyyy")));
}

QLabel* pannello(QWidget* padre, const char* nome, const QString& campione) {
    auto* l = new QLabel(padre);
    l->setObjectName(QString::fromLatin1(nome));
    l->setAlignment(Qt::AlignCenter);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    // Wide enough for the sample text, plus the frame on both sides and 8 pixels.
    l->resize(l->fontMetrics().horizontalAdvance(campione) + 2 * l->frameWidth() + 8, l->height());
    return l;
}

}  // namespace

void DisponiOraData(const PannelliOraData& p, QLabel* precedente, int destra) {
    const QRect r = precedente->geometry();
    // The date ends at destra and the time sits 2 pixels to its left; the previous label ends 4
    // pixels before the time, and never becomes narrower than 0.
    p.data->setGeometry(destra - p.data->width(), r.y(), p.data->width(), r.height());
    p.ora->setGeometry(p.data->x() - 2 - p.ora->width(), r.y(), p.ora->width(), r.height());
    precedente->resize(std::max(0, p.ora->x() - 4 - r.x()), r.height());
}

PannelliOraData AggiungiOraData(QLabel* precedente) {
    QWidget* padre = precedente->parentWidget();
    PannelliOraData p;
    p.data = pannello(padre, "Data", QStringLiteral("00/00/0000"));
    p.ora = pannello(padre, "Ora", QStringLiteral("00:00"));
    DisponiOraData(p, precedente, precedente->geometry().right() + 1);
    aggiorna(p);
    // Once a minute, at the turn of the minute.
    auto* orologio = new QTimer(p.ora);
    orologio->setSingleShot(true);
    const auto prossimo = [orologio] {
        // Delay to the next whole minute: at 10:15:42.300 the remainder is 42300 ms, so the timer
        // waits 17700.
        orologio->start(60000 - QTime::currentTime().msecsSinceStartOfDay() % 60000);
    };
    QObject::connect(orologio, &QTimer::timeout, p.ora, [p, prossimo] {
        aggiorna(p);
        prossimo();
    });
    prossimo();
    return p;
}
