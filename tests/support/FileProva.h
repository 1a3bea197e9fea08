#pragma once
// Reading and writing a test's own files whole, by name, as a user of the
// program would find them (the door is what the tests judge, not this).
#include <QByteArray>
#include <QFile>
#include <QString>

// The file's bytes, or "(assente)" when it cannot be read.
inline QByteArray Contenuto(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(assente)");
}

inline bool Scrivi(const QString& file, const QByteArray& dati) {
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(dati) == dati.size();
}

// A file of `misura` bytes that takes no room on the disk (a sparse one).
inline bool Sparso(const QString& file, qint64 misura) {
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.resize(misura);
}
