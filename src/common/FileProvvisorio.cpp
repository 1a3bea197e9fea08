#include "common/FileProvvisorio.h"

#include "components/core/ErroreRun.h"
#include "components/db/AccessoFile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr long kErroreAccessoFile = 75;

std::atomic<bool> sempreConNome{false};

[[noreturn]] void rifiutaAvanzo(const QString& nome, const QString& mostrato, const QString& origine) {
    throw ErroreRun(kErroreAccessoFile,
                    QStringLiteral("Impossibile creare il file %1: al suo nome provvisorio \"%2\" c'è già un "
                                   "collegamento o un file che non è stato lasciato da questo utente, e il file non "
                                   "viene scritto. Rimuovere \"%2\" o scegliere un altro nome.")
                        .arg(mostrato, nome),
                    origine);
}

// A file an earlier run of this user left at the provisional name (a plain
// file, not a database) is removed; anything else refuses. Only the name
// goes: a second name of some file leaves that file whole.
void togliAvanzo(const CartellaTenuta& posto, const QString& mostrato, const QString& origine) {
    struct stat st {};
    if (posto.Stat(st) != 0) return;
    const QString nome = posto.Mostrato();
    AccessoFile letto;
    try {
        // A held database, its companions or anything but a plain file
        // refuse; a link at the name is not opened at all.
        letto = AccessoFile::Lettura(posto, origine);
        // A database's second name is no leftover either.
        VerificaDestinazione(posto, origine);
    } catch (const ErroreRun&) {
        rifiutaAvanzo(nome, mostrato, origine);
    }
    if (!letto.Aperto() || ::fstat(letto.Descrittore(), &st) != 0 || st.st_uid != ::geteuid())
        rifiutaAvanzo(nome, mostrato, origine);
    if (!RimuoviSeStesso(posto, letto.Descrittore())) rifiutaAvanzo(nome, mostrato, origine);
}

}  // namespace

void VerificaNomeFinale(const CartellaTenuta& finale, const QString& origine) {
    VerificaDestinazione(finale, origine, true);
    for (const char* compagno : {"-wal", "-shm", "-journal"}) {
        if (!finale.Ultimo().endsWith(compagno)) continue;
        // The database's name in the same held folder.
        const CartellaTenuta base = finale.Accanto(finale.Ultimo().chopped(static_cast<int>(std::strlen(compagno))));
        try {
            VerificaDestinazione(base, origine, true);
        } catch (const ErroreRun&) {
            throw ErroreRun(kErroreAccessoFile,
                            QStringLiteral("Il file \"%1\" è un file che il database \"%2\" tiene accanto a sé: "
                                           "scegliere un altro nome")
                                .arg(finale.Mostrato(), base.Mostrato()),
                            origine);
        }
    }
}

CartellaTenuta PostoFinale(const QString& finale, const QString& origine) {
    CartellaTenuta posto = Raggiungi(finale, origine);
    // A folder that cannot be reached is told when the file is made there.
    VerificaNomeFinale(posto, origine);
    PassoProva("posto-giudicato", posto.Mostrato());
    return posto;
}

CartellaTenuta PostoProvvisorio(const CartellaTenuta& finale) { return finale.Accanto(finale.Ultimo() + ".incompleto"); }

namespace {
constexpr qsizetype kBlocco = qsizetype(1) << 18;
}

ScritturaABlocchi::~ScritturaABlocchi() { svuota(); }

bool ScritturaABlocchi::Apri(int fd) {
    if (!file_.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        setErrorString(file_.errorString());
        return false;
    }
    return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

bool ScritturaABlocchi::flush() {
    if (!svuota()) return false;
    if (file_.flush()) return true;
    setErrorString(file_.errorString());
    return false;
}

void ScritturaABlocchi::close() {
    svuota();
    file_.close();
    QIODevice::close();
}

qint64 ScritturaABlocchi::writeData(const char* dati, qint64 n) {
    blocco_.append(dati, n);
    if (blocco_.size() >= kBlocco && !svuota()) return -1;
    return n;
}

bool ScritturaABlocchi::svuota() {
    if (blocco_.isEmpty()) return true;
    // Larger than QFile's buffer: written as it is, in one call.
    const bool scritto = file_.write(blocco_) == blocco_.size();
    if (!scritto) setErrorString(file_.errorString());
    blocco_.resize(0);
    return scritto;
}

bool FileProvvisorio::ChiudiScrittura(QString& errore) {
    if (!scrittura) return true;
    const bool ok = scrittura->flush() && scrittura->error() == QFileDevice::NoError;
    errore = scrittura->errorString();
    scrittura->close();
    scrittura.reset();
    return ok;
}

FileProvvisorio::~FileProvvisorio() {
    // Never an exception out of here: a step hook may raise one.
    try {
        Lascia();
    } catch (...) {
    }
}

bool FileProvvisorio::SenzaNome() const {
    struct stat st {};
    return fattoSenzaNome && descrittore.Aperto() && ::fstat(Descrittore(), &st) == 0 && st.st_nlink == 0;
}

int FileProvvisorio::Lascia() {
    if (!SenzaNome()) return 0;
    // What the writer still holds belongs to the file named.
    if (scrittura) scrittura->flush();
    // The door links only a file it made with no name; one linked since
    // (its final name) is no longer such a file.
    const int errore = SpostaSeStesso(Descrittore(), posto, posto);
    if (errore == 0) fattoSenzaNome = false;
    return errore;
}

bool FileProvvisorio::Contenuto(QByteArray& contenuto, QString& errore) const {
    if (LeggiDaDescrittore(Descrittore(), contenuto)) return true;
    errore = MotivoUscita(errno);
    return false;
}

std::unique_ptr<FileProvvisorio> CreaProvvisorio(const CartellaTenuta& provvisorio, const QString& mostrato,
                                                 const QString& origine) {
    const QString nome = provvisorio.Mostrato();
    // An earlier output a cut write left aside in this folder goes back to
    // its name now: it is this one's, or a numbered one nothing writes again.
    RiprendiCartellaDi(provvisorio);
    togliAvanzo(provvisorio, mostrato, origine);
    PassoProva("prima-del-provvisorio", nome);
    // Made now or not at all: whatever stands at the name since the leftover
    // went (another user's file, a link) is never written.
    AccessoFile f = AccessoFile::Scrittura(
        provvisorio, sempreConNome.load() ? ModoScrittura::Nuovo : ModoScrittura::NuovoInvisibile, origine);
    if (!f.Aperto()) {
        if (f.Errore() == EEXIST) rifiutaAvanzo(nome, mostrato, origine);
        throw ErroreRun(kErroreAccessoFile,
                        QStringLiteral("Impossibile creare il file %1: %2").arg(mostrato, MotivoUscita(f.Errore())),
                        origine);
    }
    auto file = std::make_unique<FileProvvisorio>();
    file->nome = nome;
    file->posto = provvisorio.Accanto(provvisorio.Ultimo());
    struct stat st {};
    file->fattoSenzaNome = ::fstat(f.Descrittore(), &st) == 0 && st.st_nlink == 0;
    file->scrittura = std::make_unique<ScritturaABlocchi>();
    if (!file->scrittura->Apri(f.Descrittore()))
        throw ErroreRun(kErroreAccessoFile,
                        QStringLiteral("Impossibile creare il file %1: %2").arg(mostrato, file->scrittura->errorString()),
                        origine);
    file->descrittore = std::move(f);
    return file;
}

int RinominaInFinale(int fd, const CartellaTenuta& provvisorio, const CartellaTenuta& finale, const QString& origine) {
    VerificaNomeFinale(finale, origine);
    PassoProva("posto-giudicato", finale.Mostrato());
    // Since the writing ended another user of the folder may have put a link,
    // a database or another file at the provisional name: only the file of
    // the descriptor may get the final name.
    const int errore = PonInFinale(fd, provvisorio, finale, origine);
    if (errore == ESTALE)
        throw ErroreRun(kErroreAccessoFile,
                        QStringLiteral("Al nome provvisorio \"%1\" non c'è più il file scritto dal programma (ora c'è "
                                       "un collegamento, un database o un altro file): il file \"%2\" non è stato "
                                       "scritto. Un file che si trovi ora con il nome \"%2\" non è di questa "
                                       "elaborazione e non deve essere trasmesso. Ripetere l'elaborazione.")
                            .arg(provvisorio.Mostrato(), finale.Mostrato()),
                        origine);
    return errore;
}

void ImpostaProvvisorioSempreConNome(bool sempre) { sempreConNome = sempre; }

QString AvvisoFilePrecedente(const CartellaTenuta& finale) {
    if (!finale.Raggiunta()) return {};
    // A write cut between setting the earlier file aside and giving the new
    // one its name left the name empty: the earlier file goes back first,
    // and the user is told where it was.
    QString ripreso;
    try {
        ripreso = RiprendiNome(finale);
    } catch (const ErroreRun&) {
    }
    if (!ripreso.isEmpty()) ripreso = QStringLiteral("\r\n") + ripreso;
    struct stat st {};
    if (finale.Stat(st) != 0) return ripreso;
    // A database there (refused at the rename) is no earlier run's file.
    try {
        VerificaNomeFinale(finale, {});
    } catch (const ErroreRun&) {
        return {};
    }
    return ripreso + QStringLiteral("\r\nNella cartella c'è ancora il file %1 di un'elaborazione precedente: non è il "
                                    "file di questa elaborazione e non deve essere trasmesso al suo posto.")
                         .arg(finale.Mostrato());
}

QString TestoFileScritti(const QStringList& file) {
    if (file.isEmpty()) return {};
    return (file.size() == 1 ? QStringLiteral("\r\nFile scritto: ") : QStringLiteral("\r\nFile scritti:\r\n")) +
           file.join(QStringLiteral("\r\n"));
}

QString TestoStampeScritte(const QStringList& file) {
    if (file.isEmpty()) return {};
    return (file.size() == 1 ? QStringLiteral("\r\nStampa scritta nel file: ")
                             : QStringLiteral("\r\nStampa scritta nei file:\r\n")) +
           file.join(QStringLiteral("\r\n"));
}
