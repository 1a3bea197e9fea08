#include "common/FileProvvisorio.h"

#include "components/core/ErroreRun.h"
#include "components/db/AccessoFile.h"

#include <atomic>
#include <cerrno>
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
void togliAvanzo(const QString& nome, const QString& mostrato, const QString& origine) {
    struct stat st {};
    if (::lstat(QFile::encodeName(nome).constData(), &st) != 0) return;
    AccessoFile letto;
    try {
        // A held database, its companions or anything but a plain file refuse.
        letto = AccessoFile::Lettura(nome, origine);
        // A database's second name is no leftover either.
        VerificaDestinazione(nome, origine);
    } catch (const ErroreRun&) {
        rifiutaAvanzo(nome, mostrato, origine);
    }
    if (!letto.Aperto() || ::fstat(letto.Descrittore(), &st) != 0 || st.st_uid != ::geteuid())
        rifiutaAvanzo(nome, mostrato, origine);
    // A link at the name is not the file opened through it: the name stays.
    if (!RimuoviSeStesso(nome, letto.Descrittore())) rifiutaAvanzo(nome, mostrato, origine);
}

}  // namespace

void VerificaNomeFinale(const QString& finale, const QString& origine) {
    VerificaDestinazione(finale, origine, true);
    for (const QLatin1String compagno : {QLatin1String("-wal"), QLatin1String("-shm"), QLatin1String("-journal")}) {
        if (!finale.endsWith(compagno)) continue;
        const QString base = finale.chopped(compagno.size());
        try {
            VerificaDestinazione(base, origine, true);
        } catch (const ErroreRun&) {
            throw ErroreRun(kErroreAccessoFile,
                            QStringLiteral("Il file \"%1\" è un file che il database \"%2\" tiene accanto a sé: "
                                           "scegliere un altro nome")
                                .arg(finale, base),
                            origine);
        }
    }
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
    const int errore = SpostaSeStesso(Descrittore(), nome, nome);
    if (errore == 0) fattoSenzaNome = false;
    return errore;
}

bool FileProvvisorio::Contenuto(QByteArray& contenuto, QString& errore) const {
    if (LeggiDaDescrittore(Descrittore(), contenuto)) return true;
    errore = MotivoUscita(errno);
    return false;
}

std::unique_ptr<FileProvvisorio> CreaProvvisorio(const QString& nome, const QString& mostrato, const QString& origine) {
    // An earlier output a cut write left aside in this folder goes back to
    // its name now: it is this one's, or a numbered one nothing writes again.
    RiprendiCartellaDi(nome, origine);
    togliAvanzo(nome, mostrato, origine);
    PassoProva("prima-del-provvisorio", nome);
    // Made now or not at all: whatever stands at the name since the leftover
    // went (another user's file, a link) is never written.
    AccessoFile f = AccessoFile::Scrittura(
        nome, sempreConNome.load() ? ModoScrittura::Nuovo : ModoScrittura::NuovoInvisibile, origine);
    if (!f.Aperto()) {
        if (f.Errore() == EEXIST) rifiutaAvanzo(nome, mostrato, origine);
        throw ErroreRun(kErroreAccessoFile,
                        QStringLiteral("Impossibile creare il file %1: %2").arg(mostrato, MotivoUscita(f.Errore())),
                        origine);
    }
    auto file = std::make_unique<FileProvvisorio>();
    file->nome = nome;
    struct stat st {};
    file->fattoSenzaNome = ::fstat(f.Descrittore(), &st) == 0 && st.st_nlink == 0;
    file->scrittura = std::make_unique<QFile>();
    if (!file->scrittura->open(f.Descrittore(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        throw ErroreRun(kErroreAccessoFile,
                        QStringLiteral("Impossibile creare il file %1: %2").arg(mostrato, file->scrittura->errorString()),
                        origine);
    file->descrittore = std::move(f);
    return file;
}

int RinominaInFinale(int fd, const QString& provvisorio, const QString& finale, const QString& origine) {
    VerificaNomeFinale(finale, origine);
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
                            .arg(provvisorio, finale),
                        origine);
    return errore;
}

void ImpostaProvvisorioSempreConNome(bool sempre) { sempreConNome = sempre; }

QString AvvisoFilePrecedente(const QString& finale) {
    if (finale.isEmpty()) return {};
    // A write cut between setting the earlier file aside and giving the new
    // one its name left the name empty: the earlier file goes back first,
    // and the user is told where it was.
    QString ripreso;
    try {
        ripreso = RiprendiNome(finale, {});
    } catch (const ErroreRun&) {
    }
    if (!ripreso.isEmpty()) ripreso = QStringLiteral("\r\n") + ripreso;
    struct stat st {};
    if (::lstat(QFile::encodeName(finale).constData(), &st) != 0) return ripreso;
    // A database there (refused at the rename) is no earlier run's file.
    try {
        VerificaNomeFinale(finale, {});
    } catch (const ErroreRun&) {
        return {};
    }
    return ripreso + QStringLiteral("\r\nNella cartella c'è ancora il file %1 di un'elaborazione precedente: non è il "
                                    "file di questa elaborazione e non deve essere trasmesso al suo posto.")
                         .arg(finale);
}

QString TestoFileScritti(const QStringList& file) {
    if (file.isEmpty()) return {};
    return (file.size() == 1 ? QStringLiteral("\r\nFile scritto: ") : QStringLiteral("\r\nFile scritti:\r\n")) +
           file.join(QStringLiteral("\r\n"));
}
