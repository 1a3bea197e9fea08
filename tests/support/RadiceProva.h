#pragma once
// The drive root that Windows paths are found under, pointed at a fresh
// folder for one test and put back as it was after it.
#include "components/util/Percorsi.h"
#include "support/VariabileAmbiente.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class RadiceProva : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    // A file at `relativo` under the root, with the folders above it.
    void creaFile(const QString& relativo, const QByteArray& contenuto = {}) {
        const QString p = dir_.path() + "/" + relativo;
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contenuto);
    }
    QTemporaryDir dir_;
    VariabileAmbiente radice_{VariabileRadiceUnita, dir_.path().toUtf8()};
};
