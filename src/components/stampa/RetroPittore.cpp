/*
 * Paints one print's pages through a single QPainter onto a printer, a PDF file or in-memory page
 * images; the factory picks the route and Avvia opens the device for a page size in millimetres.
 * The calls run Avvia, then IniziaPagina, Testo and Immagine, and FinePagina for each page, then
 * Fine. Boxes arrive in millimetres and px scales them by dpi_, which Avvia resets to the
 * resolution of the PDF or printer. For page images each page is its own QImage, begun and ended
 * page by page; on the other routes the painter stays open and newPage separates the pages.
 */
#include "components/stampa/RetroPittore.h"

#include "components/core/ErroreRun.h"
#include "components/core/ErroreSpiegato.h"
#include "components/stampa/FileStampa.h"

#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <unistd.h>
#include <utility>

namespace {
// A size of zero or less falls back to 8 points, the same default Stampa uses for line height and
// text width.
QFont fontQt(const FontStd& f) {
    QFont q(FamigliaInstallata(f.Name));
    q.setPointSizeF(f.Size > 0 ? f.Size : 8);
    q.setBold(f.Bold);
    q.setItalic(f.Italic);
    q.setUnderline(f.Underline);
    q.setStrikeOut(f.Strikethrough);
    return q;
}
}  // namespace

QString TestoStampanteNonDisponibile(const QString& nome) {
    const QString file = QStringLiteral("\"Video\" per l'anteprima, oppure un file: \"File\", o il PDF automatico "
                                        "(\"Nome file Pdf autom.\") dove le opzioni lo offrono.");
    // With no printer at all there is no other printer to choose.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        const QString manca = nome.isEmpty()
                                  ? QStringLiteral("Su questo computer non è installata nessuna stampante: la stampa "
                                                   "non può andare su \"Stampante\".")
                                  : QStringLiteral("La stampante \"%1\" non è disponibile: su questo computer non è "
                                                   "installata nessuna stampante.")
                                        .arg(nome);
        return manca + QStringLiteral("\r\nNelle opzioni di stampa scegliere ") + file;
    }
    // Printers exist here, so only the named one, or the default when the name is empty, is
    // missing, and another printer is offered.
    const QString manca = nome.isEmpty()
                              ? QStringLiteral("Su questo computer non c'è una stampante predefinita.")
                              : QStringLiteral("La stampante \"%1\" non è disponibile su questo computer.").arg(nome);
    return manca + QStringLiteral("\r\nNelle opzioni di stampa scegliere ") +
           (nome.isEmpty() ? QStringLiteral("una stampante") : QStringLiteral("un'altra stampante")) +
           QStringLiteral(", oppure ") + file;
}

std::unique_ptr<RetroPittore> RetroPittore::PerStampante(const QString& nome) {
    std::unique_ptr<RetroPittore> r(new RetroPittore);
    r->tipo_ = Tipo::Stampante;
    r->nome_ = nome;
    return r;
}

std::unique_ptr<RetroPittore> RetroPittore::PerPdf(const QString& file, int fd) {
    std::unique_ptr<RetroPittore> r(new RetroPittore);
    r->tipo_ = Tipo::Pdf;
    r->nome_ = file;
    r->fd_ = fd;
    return r;
}

std::unique_ptr<RetroPittore> RetroPittore::PerImmagini(double dpi, bool tieniTutte) {
    std::unique_ptr<RetroPittore> r(new RetroPittore);
    r->tipo_ = Tipo::Immagini;
    // A dpi of zero or less falls back to 96, so px never collapses every box to zero size.
    r->dpi_ = dpi > 0 ? dpi : 96;
    r->tieniTutte_ = tieniTutte;
    return r;
}

// The painter ends before its device goes, and the descriptor is closed only if Avvia never took
// it, since Avvia leaves fd_ at -1.
RetroPittore::~RetroPittore() {
    if (pittore_.isActive()) pittore_.end();
    dispositivo_.reset();
    if (fd_ >= 0) ::close(fd_);
}

void RetroPittore::Avvia(const QSizeF& paginaMm) {
    paginaMm_ = paginaMm;
    primaPagina_ = true;
    // Only the printer uses this layout; its orientation follows the shape, so 297 by 210 mm gives
    // Landscape.
    const QPageSize formato(paginaMm, QPageSize::Millimeter);
    const QPageLayout impaginazione(formato, paginaMm.width() > paginaMm.height() ? QPageLayout::Landscape
                                                                                   : QPageLayout::Portrait,
                                    QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    if (tipo_ == Tipo::Pdf) {
        // A descriptor given to PerPdf is taken once, leaving fd_ at -1. With AutoCloseHandle the
        // QFile owns it once open, so only a failed open closes it here.
        const int fd = fd_ >= 0 ? std::exchange(fd_, -1)
                                : ApriUscitaStampa(nome_, ModoScrittura::Sostituisci, QStringLiteral("file PDF"));
        file_ = std::make_unique<QFile>();
        if (!file_->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            throw ErroreRun(75, QStringLiteral("Impossibile creare il file PDF \"%1\"").arg(nome_),
                            QStringLiteral("Stampa"));
        }
        // The writer draws into file_, which Fine releases after the writer. At 300 dpi one
        // millimetre becomes about 11.81 pixels in px.
        auto w = std::make_unique<QPdfWriter>(file_.get());
        w->setResolution(300);
        w->setPageLayout(QPageLayout(formato, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        w->setCreator(QStringLiteral("Comunicazioni IVA"));
        dpi_ = 300;
        dispositivo_ = std::move(w);
        if (!pittore_.begin(dispositivo_.get()))
            throw ErroreRun(75, QStringLiteral("Impossibile creare il file PDF \"%1\"").arg(nome_),
                            QStringLiteral("Stampa"));
    } else if (tipo_ == Tipo::Stampante) {
        const QPrinterInfo info = nome_.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(nome_);
        if (info.isNull()) throw ErroreSpiegato(482, TestoStampanteNonDisponibile(nome_), QStringLiteral("Stampa"));
        auto p = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        p->setFullPage(true);
        p->setPageLayout(impaginazione);
        // The resolution is read back from the HighResolution printer, so px matches the real
        // device.
        dpi_ = p->resolution();
        dispositivo_ = std::move(p);
        if (!pittore_.begin(dispositivo_.get()))
            throw ErroreRun(482, QStringLiteral("Impossibile avviare la stampa su \"%1\"").arg(info.printerName()),
                            QStringLiteral("Stampa"));
    }
}

QRectF RetroPittore::px(const QRectF& mm) const {
    // At 96 dpi k is about 3.78, so a 10 mm wide box becomes about 37.8 pixels.
    const double k = dpi_ / 25.4;
    return QRectF(mm.x() * k, mm.y() * k, mm.width() * k, mm.height() * k);
}

void RetroPittore::IniziaPagina(int) {
    if (tipo_ == Tipo::Immagini) {
        const double k = dpi_ / 25.4;
        // At 96 dpi an A4 page of 210 by 297 mm gives 794 by 1123 pixels. qMax keeps at least one
        // pixel on each side.
        corrente_ = QImage(qMax(1, qRound(paginaMm_.width() * k)), qMax(1, qRound(paginaMm_.height() * k)),
                           QImage::Format_RGB32);
        // 96 dpi gives 3780 dots per metre, so the saved image carries its resolution.
        const int dpm = qRound(dpi_ / 0.0254);
        corrente_.setDotsPerMeterX(dpm);
        corrente_.setDotsPerMeterY(dpm);
        corrente_.fill(Qt::white);
        // The render hints below follow begin, because begin resets the painter's settings for
        // each new image.
        pittore_.begin(&corrente_);
    } else if (!primaPagina_) {
        dispositivo_->newPage();
    }
    primaPagina_ = false;
    pittore_.setRenderHint(QPainter::Antialiasing);
    pittore_.setRenderHint(QPainter::TextAntialiasing);
    pittore_.setRenderHint(QPainter::SmoothPixmapTransform);
    pittore_.setPen(Qt::black);
}

void RetroPittore::Testo(const QRectF& scatolaMm, const QString& allineamento, const FontStd& font,
                         const QString& testo) {
    // Text drawn before a page is open, or after a failed begin, is skipped without error.
    if (!pittore_.isActive()) return;
    pittore_.setFont(fontQt(font));
    // Top-aligned single lines are not clipped, so text wider than its box spills past it. "D"
    // aligns right, "C" centres, and any other value aligns left.
    int flag = Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine;
    if (allineamento == QLatin1String("D"))
        flag |= Qt::AlignRight;
    else if (allineamento == QLatin1String("C"))
        flag |= Qt::AlignHCenter;
    else
        flag |= Qt::AlignLeft;
    pittore_.drawText(px(scatolaMm), flag, testo);
}

void RetroPittore::Immagine(const QImage& immagine, const QRectF& rettangoloMm) {
    if (!pittore_.isActive() || immagine.isNull()) return;
    const QRectF r = px(rettangoloMm);
    // A picture shrunk onto a page image is first scaled by averaging, so its
    // thin box lines and small labels survive; sampling would drop most of
    // them. Printers and the PDF take the picture whole.
    const QSize dest(qRound(r.width()), qRound(r.height()));
    if (tipo_ == Tipo::Immagini && dest.width() > 0 && dest.height() > 0 &&
        (dest.width() < immagine.width() || dest.height() < immagine.height())) {
        pittore_.drawImage(QRectF(r.topLeft(), QSizeF(dest)),
                           immagine.scaled(dest, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        return;
    }
    pittore_.drawImage(r, immagine);
}

void RetroPittore::FinePagina(int) {
    // Pages are counted on every route. For images the painter ends first so the page is complete.
    // Without tieniTutte the list is emptied before the append, leaving only the last finished
    // page.
    ++pagine_;
    if (tipo_ != Tipo::Immagini) return;
    if (pittore_.isActive()) pittore_.end();
    if (!tieniTutte_) immagini_.clear();
    immagini_.append(corrente_);
}

void RetroPittore::Fine() {
    // The painter ends, then the device is reset so the PDF or printer job completes, and only
    // then is the file closed under it.
    if (pittore_.isActive()) pittore_.end();
    dispositivo_.reset();
    file_.reset();
}
