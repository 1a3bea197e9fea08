#include "common/FileProvvisorio.h"

#include "components/core/ErroreRun.h"
#include "components/db/AccessoFile.h"
#include "components/db/UsoDb.h"

#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr long kErroreAccessoFile = 75;

bool eCollegamento(const QString& nome) {
    struct stat st {};
    return ::lstat(QFile::encodeName(nome).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The name itself, and the file a link there leads to: a rename would only
// replace the link, but a name that stands for a database is a mistake the
// user must hear of, and the link may be how a company reaches its file.
void verificaConCollegamento(const QString& nome, const QString& origine) {
    VerificaDestinazione(nome, origine);
    if (!eCollegamento(nome)) return;
    const QString reale = QFileInfo(nome).canonicalFilePath();
    if (reale.isEmpty()) return;  // a link to nothing: the rename replaces only the link
    try {
        VerificaDestinazione(reale, origine);
    } catch (const ErroreRun& e) {
        throw ErroreRun(kErroreAccessoFile,
                        QStringLiteral("\"%1\" è un collegamento a un file che non può essere sostituito. ").arg(nome) +
                            e.descrizione(),
                        origine);
    }
}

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
    const QByteArray percorso = QFile::encodeName(nome);
    struct stat st {};
    if (::lstat(percorso.constData(), &st) != 0) return;
    const int fd = ::open(percorso.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) rifiutaAvanzo(nome, mostrato, origine);
    // A held database's file: kept open, since closing it would drop its locks.
    if (TrattieniSeDatabaseInUso(fd)) rifiutaAvanzo(nome, mostrato, origine);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        rifiutaAvanzo(nome, mostrato, origine);
    }
    try {
        // A database's second name is no leftover either.
        VerificaDestinazione(nome, origine);
    } catch (const ErroreRun&) {
        ::close(fd);
        rifiutaAvanzo(nome, mostrato, origine);
    }
    const bool tolto = RimuoviSeStesso(nome, fd);
    ::close(fd);
    if (!tolto) rifiutaAvanzo(nome, mostrato, origine);
}

}  // namespace

void VerificaNomeFinale(const QString& finale, const QString& origine) {
    verificaConCollegamento(finale, origine);
    for (const QLatin1String compagno : {QLatin1String("-wal"), QLatin1String("-shm"), QLatin1String("-journal")}) {
        if (!finale.endsWith(compagno)) continue;
        const QString base = finale.chopped(compagno.size());
        try {
            verificaConCollegamento(base, origine);
        } catch (const ErroreRun&) {
            throw ErroreRun(kErroreAccessoFile,
                            QStringLiteral("Il file \"%1\" è un file che il database \"%2\" tiene accanto a sé: "
                                           "scegliere un altro nome")
                                .arg(finale, base),
                            origine);
        }
    }
}

std::unique_ptr<QFile> CreaProvvisorio(const QString& nome, const QString& mostrato, const QString& origine) {
    togliAvanzo(nome, mostrato, origine);
    AccessoFile f = AccessoFile::Scrittura(nome, ModoScrittura::Nuovo, origine);
    if (!f.Aperto()) {
        if (f.Errore() == EEXIST) rifiutaAvanzo(nome, mostrato, origine);
        throw ErroreRun(kErroreAccessoFile,
                        QStringLiteral("Impossibile creare il file %1: %2").arg(mostrato, MotivoUscita(f.Errore())),
                        origine);
    }
    auto file = std::make_unique<QFile>();
    const int fd = f.Cedi();
    if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw ErroreRun(kErroreAccessoFile,
                        QStringLiteral("Impossibile creare il file %1: %2").arg(mostrato, file->errorString()), origine);
    }
    return file;
}

int RinominaInFinale(const QString& provvisorio, const QString& finale, const QString& origine) {
    VerificaNomeFinale(finale, origine);
    // What gets the final name is the file written: since it was closed,
    // another user of the folder may have put a link, a second name of some
    // file or a database at the provisional name.
    struct stat st {};
    if (::lstat(QFile::encodeName(provvisorio).constData(), &st) != 0) return errno;
    bool estraneo = !S_ISREG(st.st_mode) || st.st_nlink != 1;
    if (!estraneo) {
        try {
            VerificaDestinazione(provvisorio, origine);
        } catch (const ErroreRun&) {
            estraneo = true;
        }
    }
    if (estraneo)
        throw ErroreRun(kErroreAccessoFile,
                        QStringLiteral("Al nome provvisorio \"%1\" non c'è più il file scritto dal programma (ora c'è "
                                       "un collegamento, un database o un file con un altro nome): non riceve il nome "
                                       "\"%2\". Ripetere l'elaborazione.")
                            .arg(provvisorio, finale),
                        origine);
    // rename() replaces an earlier file of the final name in one step.
    return ::rename(QFile::encodeName(provvisorio).constData(), QFile::encodeName(finale).constData()) == 0 ? 0 : errno;
}

QString AvvisoFilePrecedente(const QString& finale) {
    struct stat st {};
    if (finale.isEmpty() || ::lstat(QFile::encodeName(finale).constData(), &st) != 0) return {};
    // A database there (refused at the rename) is no earlier run's file.
    try {
        VerificaNomeFinale(finale, {});
    } catch (const ErroreRun&) {
        return {};
    }
    return QStringLiteral("\r\nNella cartella c'è ancora il file %1 di un'elaborazione precedente: non è il file di "
                          "questa elaborazione e non deve essere trasmesso al suo posto.")
        .arg(finale);
}
