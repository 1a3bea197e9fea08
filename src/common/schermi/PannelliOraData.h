#pragma once
// The time and date panels at the right end of a data screen's status bar:
// the machine's time to the minute and its date, kept current while the
// screen lives. They take their room from the end of the panel before them.
class QLabel;

struct PannelliOraData {
    QLabel* ora = nullptr;   // "hh:mm"
    QLabel* data = nullptr;  // "dd/mm/yyyy"
};

// Puts the two panels in the last part of `precedente`'s place, which
// shrinks by their width.
PannelliOraData AggiungiOraData(QLabel* precedente);

// Lays the status bar out again once the screen has its width: the panels
// end at `destra` and `precedente` reaches up to them.
void DisponiOraData(const PannelliOraData& p, QLabel* precedente, int destra);
