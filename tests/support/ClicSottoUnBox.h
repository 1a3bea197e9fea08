#pragma once
// A click on a button as the user makes it while a box may open under it.
// A box that a check opens between the press and the release (the check of
// the box the focus leaves for the button) is modal: the release lands on
// the window it blocks and is lost, and the button never gets its click.
// The scripted dialogs answer at once, so such a box is told by the texts
// shown during the press.
#include "components/platform/DialoghiScriptati.h"

#include <QAbstractButton>
#include <QTest>

inline void ClicSottoUnBox(QAbstractButton* bottone, const DialoghiScriptati& dialoghi) {
    const auto prima = dialoghi.mostrati.size();
    QTest::mousePress(bottone, Qt::LeftButton);
    // The release on the blocked window: the button never sees it.
    QTest::mouseRelease(dialoghi.mostrati.size() == prima ? bottone : bottone->window(), Qt::LeftButton, {},
                        dialoghi.mostrati.size() == prima ? QPoint() : QPoint(1, 1));
}
