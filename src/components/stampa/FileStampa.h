#pragma once
// The files of a print: its output (a print file, a spreadsheet, a PDF) and
// the pictures it draws, opened through the database layer's checked opening
// (AccessoFile), so that no name, link or second name makes a print write
// over a database or one of its companions, nor read one this process holds.
#include "components/db/AccessoFile.h"

#include <QImage>
#include <QString>

// Opens `nome`, walked once, as the output of a print in `modo`: the checked descriptor,
// the caller's to close. Raises ErroreRun 75 (source "Stampa") with
// "Impossibile scrivere il <cosa> "nome": <reason>" when the system refuses,
// and the layer's own 75 for a database or one of its companions. A link at
// the name is never written through: when it leads to a database it is
// refused as one, otherwise as a link.
int ApriUscitaStampa(const QString& nome, ModoScrittura modo, const QString& cosa);
// The same at the held place `posto` a caller judged (AccessoFile::Scrittura
// given the CartellaTenuta): nothing is walked again; messages name it as
// walked.
int ApriUscitaStampa(const CartellaTenuta& posto, ModoScrittura modo, const QString& cosa);

// The picture in `nome`, read through the checked opening (a database this
// process holds, or a companion of it, raises 75 from `origine`); a null
// image when the file cannot be opened or read as a picture.
QImage LeggiImmagineStampa(const QString& nome, const QString& origine);
