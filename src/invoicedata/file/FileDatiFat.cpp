/*
 * Names, opens, checks and completes the XML file of an invoice-data send. ApriXmlDatiFat builds
 * the send progressive and the file name, creates the file under a provisional name and writes the
 * declaration, root element and header; the rest is written through the same ScritturaXml.
 * ControllaSchemiDatiFat rereads the written bytes and validates them against both schema
 * versions, mapping an error line to a registration through documenti. Completa closes the file
 * and gives it its final name, after which the file is no longer held.
 */
#include "invoicedata/file/FileDatiFat.h"

#include "components/core/ErroreRun.h"
#include "common/FileProvvisorio.h"
#include "components/util/Percorsi.h"
#include "components/xml/SchemaXsd.h"

#include <QRegularExpression>

namespace {

constexpr long kErroreIo = 57;
constexpr long kErroreAccessoFile = 75;
const QString kOrigine = QStringLiteral("ApriXmlDatiFat");

// Only Basic Latin goes into the header: anything else becomes "_".
QString soloAscii(const QString& s) {
    QString r;
    r.reserve(s.size());
    // Control characters such as tab or line feed become "_" as well.
    for (const QChar c : s) r += (c.unicode() >= 32 && c.unicode() < 127) ? c : QLatin1Char('_');
    return r;
}

}  // namespace

// One base-36 digit: 0 to 9 stay as they are, 10 gives "A" and 12 gives "C".
QString CifraBase36(int n) {
    if (n > 9) return QString(QChar(static_cast<char16_t>(u'A' + n - 10)));
    return QString::number(n);
}

// A single file gives two year digits, the number's digit and the send code: 2021 with number 12
// gives "21C" followed by the code. A split send keeps one year digit and appends the file's
// letter, contaFile 0 giving "A", so the length stays the same.
QString ProgressivoDatiFat(const ArgomentiXmlDatiFat& a) {
    const QString anno = QString::number(a.annoCom);
    if (!a.molteFile) return anno.right(2) + CifraBase36(a.numComun) + a.codInvio;
    return anno.right(1) + CifraBase36(a.numComun) + a.codInvio + QChar(static_cast<char16_t>(u'A' + a.contaFile));
}

QString PrefissoDatiFat(const QString& codFisc) { return QStringLiteral("IT") + codFisc + QStringLiteral("_DF_"); }

QString NomeSoloDatiFat(const ArgomentiXmlDatiFat& a) { return PrefissoDatiFat(a.codFisc) + ProgressivoDatiFat(a); }

QString NomeDatiFat(const ArgomentiXmlDatiFat& a) {
    return NomeDatiFat(a.cartella, a.codFisc, ProgressivoDatiFat(a), a.prova);
}

// A blank folder stops the write with error 75. A backslash is added only when the folder ends in
// neither separator, so "C:\out" and "C:\out\" give the same path; a test file gets "_Prova"
// before ".xml".
QString NomeDatiFat(const QString& cartella, const QString& codFisc, const QString& progressivo, bool prova) {
    if (cartella.trimmed().isEmpty())
        throw ErroreRun(kErroreAccessoFile,
                        QStringLiteral("Cartella dei file dati fatture non indicata: il file non viene scritto."),
                        kOrigine);
    const bool conSeparatore = cartella.endsWith(QLatin1Char('\\')) || cartella.endsWith(QLatin1Char('/'));
    return cartella + (conSeparatore ? QString() : QStringLiteral("\\")) + PrefissoDatiFat(codFisc) + progressivo +
           (prova ? QStringLiteral("_Prova") : QString()) + QStringLiteral(".xml");
}

// The code must be 11 to 16 capital letters or digits; lower case fails, so ApriXmlDatiFat
// upper-cases the code first.
bool CodiceFiscaleValido(const QString& codice) {
    static const QRegularExpression re(QStringLiteral("^[A-Z0-9]{11,16}$"));
    return re.match(codice).hasMatch();
}

// One or two digits after trimming, from 1 to 15, given back without a leading zero: "07" gives
// "7", while "0" and "16" give empty.
QString CaricaValida(const QString& carica) {
    static const QRegularExpression re(QStringLiteral("^[0-9]{1,2}$"));
    const QString c = carica.trimmed();
    if (!re.match(c).hasMatch()) return {};
    const int n = c.toInt();
    return (n >= 1 && n <= 15) ? QString::number(n) : QString();
}

int FileXmlDatiFat::Descrittore() const { return file ? file->Descrittore() : -1; }

// With no file held there is nothing to close; a failed close throws error 57 naming the
// provisional file.
void FileXmlDatiFat::Chiudi() {
    QString errore;
    if (!file || file->ChiudiScrittura(errore)) return;
    throw ErroreRun(kErroreIo, QStringLiteral("Errore durante la chiusura del file %1: %2").arg(provvisorio, errore),
                    kOrigine);
}

int FileXmlDatiFat::Lascia() const { return file ? file->Lascia() : 0; }

// A nonzero code from Lascia stops with error 75, whose text tells the user that no marking was
// saved.
void FileXmlDatiFat::PrimaDelleMarche() const {
    if (const int errore = Lascia())
        throw ErroreRun(kErroreAccessoFile,
                        QStringLiteral("Il file %1 non ha potuto prendere il nome provvisorio %2 (%3): nessuna "
                                       "marcatura è stata salvata e il file non è stato scritto. Rimuovere la causa e "
                                       "ripetere l'elaborazione.")
                            .arg(percorso, provvisorio, MotivoUscita(errore)),
                        kOrigine);
}

// Gives the registration of the last document whose first line lies before riga, with documenti in
// ascending line order. With entries at 10 and 40, riga 41 gives the second, riga 40 the first and
// riga 5 empty.
QString FileXmlDatiFat::Registrazione(int riga) const {
    QString r;
    for (const auto& [prima, reg] : documenti) {
        if (prima >= riga) break;
        r = reg;
    }
    return r;
}

// Empty when both schema versions accept the bytes. Otherwise it returns the first failure, or why
// the file cannot be reread, plus the failing line's registration when one is found.
QString ControllaSchemiDatiFat(const FileXmlDatiFat& f) {
    // What was written, whatever stands at its name now.
    QByteArray contenuto;
    QString errore;
    if (!f.file || !f.file->Contenuto(contenuto, errore))
        return QStringLiteral("Il file ") + f.percorso + QStringLiteral(" non può essere riletto per il controllo: ") +
               (f.file ? errore : QStringLiteral("il file non è più aperto"));
    for (const auto schema : {comiva::SchemaTrasmissione::DatiFattura20, comiva::SchemaTrasmissione::DatiFattura21}) {
        const comiva::EsitoSchema esito = comiva::ValidaSchema(contenuto, f.provvisorio, schema);
        if (esito.valido) continue;
        QString testo = QStringLiteral("Il file ") + f.percorso + QStringLiteral(" non rispetta lo schema ") +
                        comiva::NomeSchema(schema) + QStringLiteral(": ") + esito.descrizione();
        const QString reg = f.Registrazione(esito.riga);
        if (!reg.isEmpty()) testo += QStringLiteral(", registrazione ") + reg;
        return testo;
    }
    return {};
}

void FileXmlDatiFat::Completa() {
    Chiudi();
    if (!file) return;
    if (const int errore = RinominaInFinale(file->Descrittore(), postoProvvisorio, posto, kOrigine))
        throw ErroreRun(kErroreAccessoFile,
                        QStringLiteral("Impossibile dare al file il nome %1: resta come %2 (%3)")
                            .arg(percorso, provvisorio, MotivoUscita(errore)),
                        kOrigine);
    // The reset comes only after a successful rename: a second call does nothing, and a failed
    // rename leaves the file held under its provisional name.
    file.reset();
}

void ApriXmlDatiFat(const ArgomentiXmlDatiFat& a, FileXmlDatiFat& uscita, ScritturaXml& scrittura) {
    // A contaFile outside 0 to kMaxFileDivisi-1 stops the write before anything is created.
    if (a.molteFile && (a.contaFile < 0 || a.contaFile >= kMaxFileDivisi))
        throw ErroreRun(kErroreAccessoFile,
                        QStringLiteral("Superato il numero massimo di %1 file per invio (da A a Z).").arg(kMaxFileDivisi),
                        kOrigine);
    uscita.progressivo = ProgressivoDatiFat(a);
    uscita.percorso = PercorsoUscita(NomeDatiFat(a));
    // Neither name may stand for a database: checked before a byte is written,
    // on the place the file is then written in.
    uscita.posto = PostoFinale(uscita.percorso, kOrigine);
    // The file is written under this provisional name and takes its final name only in Completa.
    uscita.provvisorio = uscita.percorso + kSuffissoIncompleto;
    uscita.postoProvvisorio = PostoProvvisorio(uscita.posto);
    uscita.file = CreaProvvisorio(uscita.postoProvvisorio, uscita.percorso, kOrigine);
    scrittura.ApriSu(uscita.file->scrittura.get());
    scrittura.ScriviRigaGrezza("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    scrittura.ScriviRigaGrezza("<ns2:DatiFattura versione=\"DAT20\" xmlns:ns2=\"" + kNamespaceDatiFat.toLatin1() +
                               "\">");
    scrittura.ScriviRigaGrezza("<DatiFatturaHeader>");
    scrittura.ScriviRigaGrezza("\t<ProgressivoInvio>" + soloAscii(uscita.progressivo).toLatin1() +
                               "</ProgressivoInvio>");
    // The declarant is written only with a valid fiscal code and role; an invalid one is reported
    // and left out, and a blank one is left out silently.
    const QString cfDich = a.cfDich.trimmed().toUpper();
    if (!cfDich.isEmpty()) {
        const QString carica = CaricaValida(a.carica);
        if (CodiceFiscaleValido(cfDich) && !carica.isEmpty()) {
            scrittura.ScriviRigaGrezza("\t<Dichiarante>");
            scrittura.ScriviRigaGrezza("\t\t<CodiceFiscale>" + cfDich.toLatin1() + "</CodiceFiscale>");
            scrittura.ScriviRigaGrezza("\t\t<Carica>" + carica.toLatin1() + "</Carica>");
            scrittura.ScriviRigaGrezza("\t</Dichiarante>");
        } else {
            scrittura.Segnala(QStringLiteral("Dichiarante non valido"));
        }
    }
    scrittura.ScriviRigaGrezza("</DatiFatturaHeader>");
}
