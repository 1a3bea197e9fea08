/*
 * Builds print output one line at a time. Callers open an UscitaRighe with Apri, add fields with
 * Campo or Riempi, end each line with FineRiga, start pages with NuovaPagina and finish with
 * Chiudi. Fields collect in campi_ for delimited text or spreadsheet rows (FoglioXlsx), or are
 * laid into the fixed-width riga_ at their columns. Text written to the file goes through scrivi,
 * which encodes it as Windows-1252 and raises ErroreRun on a short write. A fixed-width print
 * aimed at a printer goes to a uniquely named file in the private folder, which Chiudi hands to lp
 * and then removes.
 */
#include "components/stampa/UscitaRighe.h"

#include "components/core/ErroreRun.h"
#include "components/stampa/FileStampa.h"
#include "components/stampa/FoglioXlsx.h"
#include "components/util/Percorsi.h"
#include "components/util/PostoPrivato.h"

#include "components/stampanti/ServizioStampanti.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUuid>
#include <unistd.h>

namespace {

const QString MarcatoreColonna = QStringLiteral("§ç^&£");

// Windows-1252 bytes 0x80-0x9F.
constexpr char16_t Alti1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                   0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

// Characters below 0x80 or from 0xA0 to 0xFF keep their value as the byte. Others are searched in
// Alti1252, where index i stands for byte 0x80 + i, so a match at index 2 writes byte 0x82.
// Anything else becomes '?'. The loop works per UTF-16 unit, so each half of a surrogate pair
// gives its own '?'.
QByteArray UscitaRighe::In1252(const QString& s) {
    QByteArray b;
    b.reserve(s.size());
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u < 0x100)) {
            b += static_cast<char>(u);
            continue;
        }
        int i = 0;
        while (i < 32 && Alti1252[i] != u) ++i;
        b += i < 32 ? static_cast<char>(0x80 + i) : '?';
    }
    return b;
}

// A width of zero or less returns the text uncut. Otherwise longer text keeps its left part. Any
// alignment but D or C pads on the right. Centring puts the odd space after: "abc" in width 6
// gives spazio 3 and prima 1, so one space before and two after.
QString UscitaRighe::Allinea(const QString& testo, int larghezza, const QString& allineamento) {
    if (larghezza <= 0) return testo;
    QString t = testo.left(larghezza);
    const int spazio = larghezza - t.size();
    if (allineamento == QLatin1String("D")) return QString(spazio, QLatin1Char(' ')) + t;
    if (allineamento == QLatin1String("C")) {
        const int prima = spazio / 2;
        return QString(prima, QLatin1Char(' ')) + t + QString(spazio - prima, QLatin1Char(' '));
    }
    return t + QString(spazio, QLatin1Char(' '));
}

QString UscitaRighe::SenzaMarcatore(const QString& testo) { return QString(testo).remove(MarcatoreColonna); }

UscitaRighe::UscitaRighe() = default;
UscitaRighe::~UscitaRighe() = default;

std::unique_ptr<UscitaRighe> UscitaRighe::Apri(const OpzSta& opz, bool fisso) {
    auto u = std::make_unique<UscitaRighe>();
    u->fisso_ = fisso;
    u->opz_ = opz;
    QString nome = PercorsoUscita((fisso ? opz.FisFileName : opz.FileName).trimmed());
    // The file is what its name says, whoever named it (the options dialog,
    // a settings file, the caller): the format sets the content, and the
    // name takes the format's extension.
    if (!fisso) nome = OpzSta::NomeFilePerFormato(nome, opz.FileForm);
    // Only relative names are joined. PathDefault is localised with PercorsoLocale, so all its
    // parts are resolved, while nome went through PercorsoUscita.
    if (!nome.isEmpty() && QFileInfo(nome).isRelative() && !opz.PathDefault.trimmed().isEmpty())
        nome = QDir(PercorsoLocale(opz.PathDefault.trimmed())).filePath(nome);
    if (fisso && opz.FisStampante && !opz.FisFileName.trimmed().isEmpty()) {
        // The lines go to a file of our own first; the queue gets them whole at the end.
        // `lp` reads it by name: it is made in the user's private folder,
        // where nobody else can put another file at that name.
        u->coda_ = CodaStampaFissa(opz.FisFileName.trimmed());
        QString motivo;
        const QString privata = CartellaPrivata(motivo);
        if (privata.isEmpty())
            throw ErroreRun(75, QStringLiteral("Impossibile preparare la stampa per la stampante \"%1\": %2")
                                    .arg(u->coda_, motivo),
                            QStringLiteral("Stampa"));
        // A fresh UUID name for each print keeps two prints from sharing a file. In this branch
        // FisFileName names the printer, not the file.
        nome = QDir(privata).filePath(QStringLiteral("comiva_fissa_") + QUuid::createUuid().toString(QUuid::Id128) +
                                      QStringLiteral(".txt"));
    }
    u->nome_ = nome;
    // The spreadsheet route returns before any file is opened here. FoglioXlsx writes nome itself,
    // and no page start or margin is written.
    if (!fisso && opz.FileForm == OpzSta::FormatoExcel && !nome.isEmpty()) {
        u->foglio_ = std::make_unique<FoglioXlsx>(nome, opz.NumNoForm);
        return u;
    }
    // The queue's own file is made new, never found: a name already there is
    // not written through.
    u->posto_ = Raggiungi(nome, QStringLiteral("Stampa"));
    const int fd = ApriUscitaStampa(u->posto_, u->coda_.isEmpty() ? ModoScrittura::Sostituisci : ModoScrittura::Nuovo,
                                    QStringLiteral("file di stampa"));
    if (!u->file_.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        if (!u->coda_.isEmpty()) RimuoviSeStesso(u->posto_, fd);  // made just now, for nothing
        ::close(fd);  // not taken by a file that did not open
        throw ErroreRun(75, QStringLiteral("Impossibile scrivere il file di stampa \"%1\"").arg(nome),
                        QStringLiteral("Stampa"));
    }
    // Start codes go before the first page's top margin. pagine_ is still 0, so no form feed comes
    // before them.
    if (fisso && opz.FisUtilComp) u->scrivi(opz.FisCodIniComp);
    u->iniziaPagina();
    return u;
}

void UscitaRighe::Campo(const QString& testo, int car0, int car, const QString& allineamento, bool colonna) {
    rigaAperta_ = true;
    if (!fisso_) {
        // Only the spreadsheet splits at the marker, one cell per part. Delimited text drops the
        // marker and stays one field.
        if (opz_.FileForm == OpzSta::FormatoExcel && testo.contains(MarcatoreColonna))
            campi_ << testo.split(MarcatoreColonna);
        else
            campi_ << SenzaMarcatore(testo);
        return;
    }
    const QString campo = Allinea(testo, car, allineamento);
    if (colonna) {
        // The line is padded up to car0 and the field overwrites only its own width. For example,
        // riga_ "AB" with car0 5 and campo "xyz" becomes "AB   " and then "AB   xyz".
        if (riga_.size() < car0) riga_ += QString(car0 - riga_.size(), QLatin1Char(' '));
        riga_ = riga_.left(car0) + campo + riga_.mid(car0 + campo.size());
    } else {
        // A field that is not a column follows the text with one space. FineRiga trims any
        // trailing one.
        riga_ += campo + QLatin1Char(' ');
    }
}

// Appends to riga_ on every route, but only the fixed-width FineRiga writes riga_ out.
void UscitaRighe::Riempi(int conta, QChar c) {
    riga_ += QString(conta, c);
    rigaAperta_ = true;
}

void UscitaRighe::scrivi(const QString& testo) {
    const QByteArray b = In1252(testo);
    if (file_.write(b) != b.size())
        throw ErroreRun(61, QStringLiteral("Errore di scrittura nel file \"%1\"").arg(nome_),
                        QStringLiteral("Stampa"));
}

// For example, with a double-quote qualifier and ';' as separator, the field a;"b is written
// "a;""b". Only the first character of SepCampi counts, the same one FineRiga joins with.
QString UscitaRighe::qualifica(QString campo) const {
    if (opz_.FileForm == OpzSta::Testo || opz_.DelimStr.isEmpty()) return campo;
    const QString q = opz_.DelimStr;
    // Only a field that holds the separator, the qualifier or a line break needs it.
    if (!campo.contains(opz_.SepCampi.left(1)) && !campo.contains(q) && !campo.contains(QLatin1Char('\n')))
        return campo;
    return q + campo.replace(q, q + q) + q;
}

void UscitaRighe::FineRiga() {
    if (fisso_) {
        QString r = riga_;
        while (r.endsWith(QLatin1Char(' '))) r.chop(1);
        scrivi(r + QStringLiteral("\r\n"));
        riga_.clear();
        // Only fixed-width lines are counted; the caller reads the count through RighePagina for
        // its own paging.
        ++righePagina_;
    } else if (foglio_) {
        foglio_->Riga(campi_);
        campi_.clear();
    } else {
        QStringList q;
        for (const QString& c : std::as_const(campi_)) q << qualifica(c);
        // An empty SepCampi falls back to ';', and a longer one is cut to its first character.
        scrivi(q.join(opz_.SepCampi.isEmpty() ? QStringLiteral(";") : opz_.SepCampi.left(1)) + QStringLiteral("\r\n"));
        campi_.clear();
    }
    rigaAperta_ = false;
}

void UscitaRighe::NuovaPagina() {
    // A half-built line is ended first, so it lands on the page where it was started.
    if (rigaAperta_) FineRiga();
    iniziaPagina();
}

void UscitaRighe::iniziaPagina() {
    if (!fisso_) return;
    // A form feed separates pages and never comes before the first one.
    if (pagine_ > 0) scrivi(QStringLiteral("\f"));
    ++pagine_;
    righePagina_ = 0;
    // FisMrAlt blank lines form the top margin and count toward righePagina_.
    for (int i = 0; i < opz_.FisMrAlt; ++i) {
        scrivi(QStringLiteral("\r\n"));
        ++righePagina_;
    }
}

void UscitaRighe::Chiudi(bool completa) {
    if (foglio_) {
        if (completa && rigaAperta_) FineRiga();
        // foglio_ is moved out before closing, so a later Chiudi finds no sheet and stops at the
        // file_ check.
        auto foglio = std::move(foglio_);
        foglio->Chiudi();
        return;
    }
    if (!file_.isOpen()) return;
    if (completa) {
        if (rigaAperta_) FineRiga();
        if (fisso_ && opz_.FisUtilComp) scrivi(opz_.FisCodFinComp);
    }
    if (coda_.isEmpty()) {
        file_.close();
        return;
    }
    // Flushed so that lp, which reads the file by name, sees every byte.
    file_.flush();
    const QString file = nome_;
    // The queue's file goes whatever happens, and only while its name is still ours.
    struct Rimuovi {
        QFile& f;
        const CartellaTenuta& posto;
        ~Rimuovi() {
            RimuoviSeStesso(posto, f.handle());
            f.close();
        }
    } rimuovi{file_, posto_};
    if (!completa) return;  // a print that did not end sends nothing
    QProcess lp;
    // The raw option makes CUPS send the Windows-1252 bytes and control codes unfiltered.
    lp.start(QStringLiteral("lp"), {QStringLiteral("-d"), coda_, QStringLiteral("-o"), QStringLiteral("raw"), file});
    // lp gets 30 s to start and 120 s to finish. A hung lp is killed and given 5 s to be reaped
    // before the error.
    if (!lp.waitForStarted(30000))
        throw ErroreRun(75, QStringLiteral("Invio alla stampante \"%1\" non riuscito: il comando lp di CUPS non è disponibile").arg(coda_),
                        QStringLiteral("Stampa"));
    const bool finito = lp.waitForFinished(120000);
    if (!finito) {
        lp.kill();
        lp.waitForFinished(5000);
    }
    if (!finito || lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0)
        throw ErroreRun(75, QStringLiteral("Invio alla stampante \"%1\" non riuscito: %2")
                                .arg(coda_, QString::fromLocal8Bit(lp.readAllStandardError()).trimmed()),
                        QStringLiteral("Stampa"));
}

// Matches the name or the port without regard to case and returns the installed printer's name;
// the first match in Installate's order wins. With no match the target itself is used as the queue
// name.
QString CodaStampaFissa(const QString& destinazione) {
    for (const auto& s : ggStampanti().Installate())
        if (s.nome.compare(destinazione, Qt::CaseInsensitive) == 0 || s.porta.compare(destinazione, Qt::CaseInsensitive) == 0)
            return s.nome;
    return destinazione;
}
