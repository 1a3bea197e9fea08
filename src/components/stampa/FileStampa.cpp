#include "components/stampa/FileStampa.h"

#include "components/core/ErroreRun.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <cerrno>
#include <sys/stat.h>

int ApriUscitaStampa(const QString& nome, ModoScrittura modo, const QString& cosa) {
    const QString origine = QStringLiteral("Stampa");
    AccessoFile f = AccessoFile::Scrittura(nome, modo, origine);
    if (f.Aperto()) return f.Cedi();
    int errore = f.Errore();
    struct stat st {};
    if (!nome.isEmpty() && ::lstat(QFile::encodeName(nome).constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // The link is not followed; where it leads says which refusal the user reads.
        const QString meta = QFileInfo(nome).canonicalFilePath();
        if (!meta.isEmpty()) VerificaDestinazione(meta, origine);
        errore = ELOOP;
    }
    throw ErroreRun(75, QStringLiteral("Impossibile scrivere il %1 \"%2\": %3").arg(cosa, nome, MotivoUscita(errore)),
                    origine);
}

QImage LeggiImmagineStampa(const QString& nome, const QString& origine) {
    AccessoFile f = AccessoFile::Lettura(nome, origine);
    if (!f.Aperto()) return {};
    QFile file;
    if (!file.open(f.Cedi(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return {};
    QImageReader lettore(&file);
    return lettore.read();
}
