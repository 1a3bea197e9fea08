/*
 * Opens the output of a print and reads its pictures through AccessoFile's checked opening. Both
 * forms of ApriUscitaStampa build the write access and pass it to uscitaAperta, which either hands
 * over the open descriptor or turns the system's refusal into ErroreRun 75.
 */
#include "components/stampa/FileStampa.h"

#include "components/core/ErroreRun.h"

#include <QFile>
#include <QImageReader>
#include <cerrno>

namespace {

int uscitaAperta(AccessoFile f, const CartellaTenuta& posto, const QString& nome, const QString& cosa) {
    const QString origine = QStringLiteral("Stampa");
    if (f.Aperto()) return f.Cedi();
    const int errore = f.Errore();
    // A link at the name is not written through; where it leads says which
    // refusal the user reads.
    if (errore == ELOOP) VerificaDestinazione(posto, origine, true);
    throw ErroreRun(75, QStringLiteral("Impossibile scrivere il %1 \"%2\": %3").arg(cosa, nome, MotivoUscita(errore)),
                    origine);
}

}  // namespace

int ApriUscitaStampa(const QString& nome, ModoScrittura modo, const QString& cosa) {
    const CartellaTenuta posto = Raggiungi(nome, QStringLiteral("Stampa"));
    return uscitaAperta(AccessoFile::Scrittura(posto, modo, QStringLiteral("Stampa")), posto, nome, cosa);
}

int ApriUscitaStampa(const CartellaTenuta& posto, ModoScrittura modo, const QString& cosa) {
    return uscitaAperta(AccessoFile::Scrittura(posto, modo, QStringLiteral("Stampa")), posto, posto.Mostrato(), cosa);
}

QImage LeggiImmagineStampa(const QString& nome, const QString& origine) {
    AccessoFile f = AccessoFile::Lettura(nome, origine);
    // Failing to open, to hand the descriptor to QFile, or to decode the file all give the same
    // null QImage.
    if (!f.Aperto()) return {};
    QFile file;
    if (!f.Affida(file, QIODevice::ReadOnly)) return {};
    QImageReader lettore(&file);
    return lettore.read();
}
