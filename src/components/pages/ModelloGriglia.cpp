/*
 * Implements the read-only grid model and its column sizing. Carica reads every row of a query at
 * once, and the display calls (data, headerData) turn stored values into texts through TestoCella
 * and Titolo. Captions, masks and widths live in hashes keyed by column position. Width fitting
 * goes ApplicaLarghezze → AllargaAlContenuto, which measures a sample of rows plus the
 * RigheEstreme of each column and records the result in misurate_ for RiapplicaLarghezze. Ordina
 * re-sorts the rows in place under a model reset.
 */
#include "components/pages/ModelloGriglia.h"

#include "components/core/ErroreRun.h"
#include "components/db/GestoreDb.h"
#include "components/db/Interroga.h"
#include "components/util/UtilGenerali.h"

#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <algorithm>

namespace {

// Nulls first, numbers before texts, texts without regard to case.
bool Minore(const Valore& a, const Valore& b) {
    // Two nulls are equal (false both ways); a null is less than any value. So ascending puts
    // nulls first.
    if (a.eVuotoONull() || b.eVuotoONull()) return a.eVuotoONull() && !b.eVuotoONull();
    if (a.eNumero() && b.eNumero()) return a.numero() < b.numero();
    // Mixed kinds: a number sorts before a text, whatever their values.
    if (a.eNumero() != b.eNumero()) return a.eNumero();
    return a.testo().compare(b.testo(), Qt::CaseInsensitive) < 0;
}

}  // namespace

void ModelloGriglia::Carica(GestoreDb& gestDb, const QString& idDb, const QString& sql) {
    // The rows are read before the reset begins, so a query that throws leaves the model and its
    // views untouched.
    RisultatoSql r = LeggiTutto(gestDb, idDb, sql, kOrigineGestRecordset);
    beginResetModel();
    // Captions, masks and widths are dropped only when the column list changes; reloading the same
    // query keeps them.
    if (r.colonne != colonne_) {
        titoli_.clear();
        formati_.clear();
        larghezze_.clear();
        misurate_.clear();
    }
    colonne_ = std::move(r.colonne);
    date_ = std::move(r.date);
    righe_ = std::move(r.righe);
    endResetModel();
}

void ModelloGriglia::Svuota() {
    beginResetModel();
    righe_.clear();
    endResetModel();
}

int ModelloGriglia::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(righe_.size()); }
int ModelloGriglia::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(colonne_.size()); }

QVariant ModelloGriglia::data(const QModelIndex& indice, int ruolo) const {
    if (!indice.isValid()) return {};
    if (ruolo == Qt::DisplayRole) {
        // Counted on every display request, including repaints; mutable because data() is const.
        ++testiLetti_;
        return TestoCella(indice.row(), indice.column());
    }
    // Number cells are right-aligned; every other role gets an empty QVariant.
    if (ruolo == Qt::TextAlignmentRole && Cella(indice.row(), indice.column()).eNumero())
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant ModelloGriglia::headerData(int sezione, Qt::Orientation orientamento, int ruolo) const {
    // Vertical headers and non-display roles fall back to the base class.
    if (orientamento != Qt::Horizontal || ruolo != Qt::DisplayRole) return QAbstractTableModel::headerData(sezione, orientamento, ruolo);
    return Titolo(sezione);
}

int ModelloGriglia::IndiceColonna(const QString& nome) const {
    // An exact case-insensitive match is tried first, so a full "Table.Column" name beats a
    // bare-name match on another column.
    for (int i = 0; i < colonne_.size(); ++i)
        if (colonne_[i].compare(nome, Qt::CaseInsensitive) == 0) return i;
    // "Table.Column" against a bare column name, and the other way round.
    const QString nudo = nome.section(QLatin1Char('.'), -1);
    // Second pass on bare names: "Ordini.Totale" finds a column "Totale", and "Totale" finds
    // "Ordini.Totale". The first column in order wins.
    for (int i = 0; i < colonne_.size(); ++i)
        if (colonne_[i].section(QLatin1Char('.'), -1).compare(nudo, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int ModelloGriglia::colonnaRichiesta(const QString& nome) const {
    const int i = IndiceColonna(nome);
    if (i < 0) throw ErroreRun(NumErrore::OggettoInesistente, QStringLiteral("Colonna inesistente: ") + nome, QStringLiteral("Griglia"));
    return i;
}

Valore ModelloGriglia::Cella(int riga, int colonna) const {
    // Out of range, including the -1 IndiceColonna gives for an unknown name, yields an empty
    // Valore rather than an error.
    if (riga < 0 || riga >= righe_.size() || colonna < 0 || colonna >= colonne_.size()) return {};
    return righe_[riga][colonna];
}

Valore ModelloGriglia::Cella(int riga, const QString& colonna) const { return Cella(riga, IndiceColonna(colonna)); }

QString ModelloGriglia::TestoCella(int riga, int colonna) const {
    Valore v = Cella(riga, colonna);
    // Date columns read as text are converted through Valore::DaTestoDb before display.
    if (date_.value(colonna) && v.eTesto()) v = Valore::DaTestoDb(v.testo(), true);
    const QString maschera = formati_.value(colonna);
    // A mask applies only to numbers; a text cell in a masked column shows its raw text.
    if (maschera.isEmpty() || !v.eNumero()) return v.eNumero() ? numeroInTesto(v.numero()) : v.testo();
    return UtilGenerali().FormattaValore(v, maschera);
}

void ModelloGriglia::ImpTitolo(int colonna, const QString& titolo) {
    if (colonna < 0 || colonna >= colonne_.size())
        throw ErroreRun(NumErrore::OggettoInesistente, QStringLiteral("Colonna inesistente: %1").arg(colonna), QStringLiteral("Griglia"));
    titoli_[colonna] = titolo;
    emit headerDataChanged(Qt::Horizontal, colonna, colonna);
}

void ModelloGriglia::ImpLarghezza(const QString& colonna, int twips) { larghezze_[colonnaRichiesta(colonna)] = twips; }

void ModelloGriglia::ImpFormato(const QString& colonna, const QString& maschera) {
    const int i = colonnaRichiesta(colonna);
    formati_[i] = maschera;
    // Repaints the whole column, since the mask changes every cell's text.
    if (!righe_.isEmpty()) emit dataChanged(index(0, i), index(int(righe_.size()) - 1, i));
}

QString ModelloGriglia::Titolo(int colonna) const {
    // Without a caption, the bare column name is shown: "Ordini.Totale" → "Totale".
    if (titoli_.contains(colonna)) return titoli_.value(colonna);
    return colonne_.value(colonna).section(QLatin1Char('.'), -1);
}

void ModelloGriglia::ApplicaLarghezze(QTableView& vista, int colonna) {
    for (auto it = larghezze_.begin(); it != larghezze_.end(); ++it)
        if (it.value() > 0 && (colonna < 0 || it.key() == colonna)) vista.setColumnWidth(it.key(), it.value() / 15);
    AllargaAlContenuto(vista, colonna);
}

void ModelloGriglia::RiapplicaLarghezze(QTableView& vista, int colonna) const {
    const int prima = colonna < 0 ? 0 : colonna, ultima = colonna < 0 ? columnCount() - 1 : colonna;
    for (int c = prima; c <= ultima && c < columnCount(); ++c) {
        const int impostata = larghezze_.value(c, 0);
        // The measured width is a floor: a set width of 1500 twips (100 px) against a measurement
        // of 130 gives 130.
        const int larghezza = std::max(impostata > 0 ? impostata / 15 : vista.columnWidth(c), misurate_.value(c, 0));
        if (larghezza != vista.columnWidth(c)) vista.setColumnWidth(c, larghezza);
    }
}

namespace {

// At most this many rows on screen are measured besides the two ends.
constexpr int kRigheSchermoMassime = 200;

// The rows whose cells decide the widths: every row of a small grid; of a
// large one the first and last kRigheCampione and those on screen, each once
// and in order.
QList<int> RigheCampione(const QTableView& vista, int righe) {
    QList<int> scelte;
    // With kRigheCampione 250, grids up to 700 rows (250 + 250 + 200) are measured whole.
    if (righe <= 2 * kRigheCampione + kRigheSchermoMassime) {
        for (int r = 0; r < righe; ++r) scelte << r;
        return scelte;
    }
    for (int r = 0; r < kRigheCampione; ++r) scelte << r;
    const int primaVista = vista.rowAt(0);
    if (primaVista >= 0) {
        int ultimaVista = vista.rowAt(vista.viewport()->height() - 1);
        // Past the last row rowAt gives -1, taken as the last row.
        if (ultimaVista < 0) ultimaVista = righe - 1;
        // Capped at 200 screen rows and stopped before the tail block. Starting from at least
        // kRigheCampione avoids repeating the head block, so indices stay unique and increasing.
        ultimaVista = std::min({ultimaVista, primaVista + kRigheSchermoMassime - 1, righe - kRigheCampione - 1});
        for (int r = std::max(primaVista, kRigheCampione); r <= ultimaVista; ++r) scelte << r;
    }
    for (int r = righe - kRigheCampione; r < righe; ++r) scelte << r;
    return scelte;
}

}  // namespace

QList<int> ModelloGriglia::RigheEstreme(int colonna) const {
    int massimo = -1, minimo = -1;
    // The longest texts, longest first: in a proportional font a text of
    // fewer characters can be the wider, so each is measured.
    QList<std::pair<qsizetype, int>> lunghe;
    for (int r = 0; r < righe_.size(); ++r) {
        const Valore& v = righe_[r][colonna];
        if (v.eNumero()) {
            const double n = v.numero();
            // massimo and minimo are row indices; -1 means no number seen yet.
            if (massimo < 0 || n > righe_[massimo][colonna].numero()) massimo = r;
            if (minimo < 0 || n < righe_[minimo][colonna].numero()) minimo = r;
        } else if (v.eTesto()) {
            const qsizetype caratteri = v.testo().size();
            // Once 16 texts are kept, a text no longer than the shortest kept is skipped.
            if (lunghe.size() == kTestiPiuLunghi && caratteri <= lunghe.last().first) continue;
            // Inserted before the first strictly shorter entry, so among equal lengths the earlier
            // row stays first.
            auto dove = std::find_if(lunghe.begin(), lunghe.end(), [&](const auto& l) { return caratteri > l.first; });
            lunghe.insert(dove, {caratteri, r});
            if (lunghe.size() > kTestiPiuLunghi) lunghe.removeLast();
        }
    }
    QList<int> righe;
    for (const auto& l : lunghe) righe << l.second;
    // The largest and smallest numbers join the list only if not already there as a long text.
    for (int r : {massimo, minimo})
        if (r >= 0 && !righe.contains(r)) righe << r;
    return righe;
}

void AllargaAlContenuto(QTableView& vista, int colonna) {
    QAbstractItemModel* m = vista.model();
    if (!m) return;
    // A single column past the end is clamped to the last one.
    const int prima = colonna < 0 ? 0 : colonna, ultima = colonna < 0 ? m->columnCount() - 1 : std::min(colonna, m->columnCount() - 1);
    QList<int> mostrate;
    for (int c = prima; c <= ultima; ++c)
        if (!vista.isColumnHidden(c)) mostrate << c;
    if (mostrate.isEmpty()) return;
    const QHeaderView* testata = vista.horizontalHeader();
    const QFontMetrics metrica(vista.font());
    // The widest text of each column decides; one pass over the sample's rows.
    QList<int> testoLargo(mostrate.size(), -1), rigaLarga(mostrate.size(), -1);
    const auto misura = [&](int r, int i) {
        const int l = metrica.horizontalAdvance(m->data(m->index(r, mostrate[i]), Qt::DisplayRole).toString());
        if (l > testoLargo[i]) {
            testoLargo[i] = l;
            rigaLarga[i] = r;
        }
    };
    const QList<int> campione = RigheCampione(vista, m->rowCount());
    for (int r : campione)
        for (int i = 0; i < mostrate.size(); ++i) misura(r, i);
    // Outside the sample, the cell with each column's widest text still
    // decides: an amount or a name shown cut reads as another.
    auto* griglia = qobject_cast<ModelloGriglia*>(m);
    // The extremes are added only when the sample skips rows; a grid measured whole already covers
    // them.
    if (griglia && campione.size() < m->rowCount())
        for (int i = 0; i < mostrate.size(); ++i)
            for (int r : griglia->RigheEstreme(mostrate[i])) misura(r, i);
    QStyleOptionViewItem opzione;
    opzione.initFrom(&vista);
    opzione.font = vista.font();
    opzione.fontMetrics = metrica;
    opzione.widget = &vista;
    // The grid line takes one pixel of the cell.
    const int linea = vista.showGrid() ? 1 : 0;
    ModelloGriglia* modello = griglia;
    for (int i = 0; i < mostrate.size(); ++i) {
        const int c = mostrate[i];
        // The heading's size hint is the starting need, unless the header is hidden.
        int serve = testata->isHidden() ? 0 : testata->sectionSizeHint(c);
        // Its delegate adds the cell's margins.
        if (rigaLarga[i] >= 0) {
            const QModelIndex cella = m->index(rigaLarga[i], c);
            // Only the cell with the widest measured text goes through the delegate, which adds
            // its margins.
            serve = std::max(serve, vista.itemDelegateForIndex(cella)->sizeHint(opzione, cella).width() + linea);
        }
        if (modello) modello->misurate_[c] = serve;
        // Columns are only widened, never narrowed below their current width.
        if (vista.columnWidth(c) < serve) vista.setColumnWidth(c, serve);
    }
}

void ModelloGriglia::Ordina(int colonna, bool crescente) {
    if (colonna < 0 || colonna >= colonne_.size()) return;
    beginResetModel();
    // stable_sort keeps equal rows in their previous order. Descending swaps the arguments, so
    // nulls end up last.
    std::stable_sort(righe_.begin(), righe_.end(), [&](const QList<Valore>& a, const QList<Valore>& b) {
        return crescente ? Minore(a[colonna], b[colonna]) : Minore(b[colonna], a[colonna]);
    });
    endResetModel();
}
