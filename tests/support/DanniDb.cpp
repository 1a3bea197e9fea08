/*
 * Each helper opens the file afresh and lets go of it before returning, either through SQLite or
 * as raw bytes. The page writers first ask SQLite for the page size and, where needed, the target
 * page. They then write at offset (page − 1) × size + offset. A failed raw write throws
 * std::runtime_error, while the query helpers answer empty or false instead.
 */
#include "DanniDb.h"

#include <QFile>
#include <random>
#include <sqlite3.h>
#include <stdexcept>

namespace DanniDb {

// A NULL value comes back as an empty string. Rows read before a step fails are kept. Without
// SQLITE_OPEN_CREATE, a missing file is not created.
QStringList Valori(const QString& file, const QString& sql) {
    sqlite3* db = nullptr;
    QStringList v;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            v << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    // Finalizing and closing null handles do nothing, so this same cleanup also serves a failed
    // open or prepare.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return v;
}

bool Esegui(const QString& file, const char* sql, bool lasciaIlRegistro) {
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    // Set before any statement runs, so this connection's close leaves the -wal file unfolded.
    if (lasciaIlRegistro) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    const bool ok = sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

qint64 DimensionePagina(const QString& file) {
    return Valori(file, QStringLiteral("PRAGMA page_size")).value(0).toLongLong();
}

QList<qint64> Pagine(const QString& file, const QString& nome, const QString& tipo) {
    QList<qint64> pagine;
    // Where the dbstat table cannot be queried, Valori fails and the list comes back empty.
    for (const QString& p : Valori(file, QStringLiteral("SELECT pageno FROM dbstat WHERE name = '%1' AND pagetype = '%2' "
                                                        "ORDER BY pageno")
                                             .arg(nome, tipo)))
        pagine << p.toLongLong();
    return pagine;
}

void Sovrascrivi(const QString& file, qint64 pagina, qint64 da, qint64 quanti, char byte) {
    const qint64 dimensione = DimensionePagina(file);
    QFile f(file);
    // With a page size of 4096, page 3 and da 100, the write starts at byte 2×4096+100 = 8292. A
    // page below 1, a failed seek or a short write throws.
    if (pagina < 1 || !f.open(QIODevice::ReadWrite) || !f.seek((pagina - 1) * dimensione + da) ||
        f.write(QByteArray(quanti, byte)) != quanti)
        throw std::runtime_error("pagina non sovrascritta");
}

void SovrascriviCasuale(const QString& file, qint64 pagina, qint64 da, qint64 quanti, unsigned seme) {
    // mt19937's sequence is fixed by the standard, unlike the distributions'.
    std::mt19937 generatore(seme);
    QByteArray byte(quanti, '\0');
    // Only the low byte of each 32-bit draw is kept.
    for (char& b : byte) b = static_cast<char>(generatore() & 0xff);
    const qint64 dimensione = DimensionePagina(file);
    QFile f(file);
    if (pagina < 1 || !f.open(QIODevice::ReadWrite) || !f.seek((pagina - 1) * dimensione + da) || f.write(byte) != quanti)
        throw std::runtime_error("pagina non sovrascritta");
}

void DanneggiaRadice(const QString& file, const QString& oggetto) {
    // An unknown name yields no row, so value(0) is empty, the page is 0, and Sovrascrivi throws.
    const qint64 pagina =
        Valori(file, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = '%1'").arg(oggetto)).value(0).toLongLong();
    Sovrascrivi(file, pagina, 0, DimensionePagina(file), '\x5a');
}

void AlteraDefinizione(const QString& file, const QString& tabella) {
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite)) throw std::runtime_error("file non aperto");
    QByteArray dati = f.readAll();
    const QByteArray inizio = "CREATE TABLE " + tabella.toUtf8() + " (";
    const qsizetype dove = dati.indexOf(inizio);
    // Zero matches, or more than one, throws, so the edit cannot land on the wrong occurrence.
    if (dove < 0 || dati.indexOf(inizio, dove + 1) >= 0) throw std::runtime_error("definizione non trovata una volta sola");
    const QByteArray guasto = "#@!%&#@!%&#@";
    // It replaces exactly as many bytes as it inserts, so the file keeps its length and no later
    // offset moves.
    dati.replace(dove + inizio.size(), guasto.size(), guasto);
    f.seek(0);
    f.write(dati);
}

}  // namespace DanniDb
