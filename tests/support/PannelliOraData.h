#pragma once
// The check of a data screen's time and date panels: the clock's time and
// date, at the right end of the status bar after the message panel, and still
// there when the window grows.
#include <QDateTime>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

// `prima` is taken before the screen was made: the panels show its minute
// or a later one read now.
inline void VerificaOraData(QWidget& form, const QLabel* messaggio, const QDateTime& prima) {
    const auto* ora = form.findChild<QLabel*>(QStringLiteral("Ora"));
    const auto* data = form.findChild<QLabel*>(QStringLiteral("Data"));
    ASSERT_NE(ora, nullptr);
    ASSERT_NE(data, nullptr);
    const QDateTime dopo = QDateTime::currentDateTime();
    EXPECT_TRUE(ora->text() == prima.toString(QStringLiteral("HH:mm")) ||
                ora->text() == dopo.toString(QStringLiteral("HH:mm")))
        << ora->text().toStdString();
    EXPECT_TRUE(data->text() == prima.toString(QStringLiteral("dd/MM/yyyy")) ||
                data->text() == dopo.toString(QStringLiteral("dd/MM/yyyy")))
        << data->text().toStdString();
    const auto alFondo = [&](const char* quando) {
        SCOPED_TRACE(quando);
        for (const QLabel* l : {ora, data}) {
            EXPECT_TRUE(l->isVisibleTo(&form));
            EXPECT_TRUE(form.rect().contains(l->geometry()));
            EXPECT_GE(l->contentsRect().width(), l->fontMetrics().horizontalAdvance(l->text()));
            EXPECT_FALSE(l->geometry().intersects(messaggio->geometry()));
            EXPECT_EQ(l->y(), messaggio->y());
        }
        EXPECT_LT(messaggio->geometry().right(), ora->x());
        EXPECT_LT(ora->geometry().right(), data->x());
        EXPECT_LE(form.width() - data->geometry().right(), 8);
    };
    alFondo("as loaded");
    const int larghezzaMessaggio = messaggio->width();
    form.resize(form.width() + 200, form.height() + 40);
    EXPECT_EQ(messaggio->width(), larghezzaMessaggio + 200);
    alFondo("window grown");
}
