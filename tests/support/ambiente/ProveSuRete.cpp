// Linked into the executables whose tests also run on a network share. With
// COMIVA_PROVE_SU=sshfs (or bindfs) in the environment, every test of the
// executable makes its folders on such a mount: one is made for the process
// before the first test (MontaggioRete) and the temporary folder (TMPDIR)
// points into it, so each QTemporaryDir of a test stands on the share. Where
// the mount cannot be made, every test is skipped with the reason. Without
// the variable nothing changes.
#include "support/MontaggioRete.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

class ProveSuRete : public ::testing::Environment {
public:
    void SetUp() override {
        const QByteArray su = qgetenv("COMIVA_PROVE_SU");
        if (su.isEmpty()) return;
        if (su != "sshfs" && su != "bindfs") {
            ADD_FAILURE() << "COMIVA_PROVE_SU: né sshfs né bindfs: " << su.constData();
            return;
        }
        base_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(base_->isValid());
        // The tests acting as another user pass through it, as through /tmp.
        QFile::setPermissions(base_->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                 QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                                 QFileDevice::ReadOther | QFileDevice::ExeOther);
        montaggio_.emplace(base_->path(), su == "sshfs" ? TipoMontaggio::Sshfs : TipoMontaggio::Bindfs);
        if (!montaggio_->Montato()) {
            // gtest counts the tests of a skipped environment as passed:
            // the line ctest reads as a skip is printed here.
            std::printf("[  SKIPPED ] %s\n", montaggio_->Motivo().toUtf8().constData());
            std::fflush(stdout);
            GTEST_SKIP() << montaggio_->Motivo().toStdString();
        }
        prima_ = qgetenv("TMPDIR");
        eraImpostata_ = qEnvironmentVariableIsSet("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(montaggio_->Rete()));
    }

    void TearDown() override {
        if (!montaggio_) return;
        if (eraImpostata_) qputenv("TMPDIR", prima_);
        else qunsetenv("TMPDIR");
        montaggio_.reset();
        base_.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> base_;
    std::optional<MontaggioRete> montaggio_;
    QByteArray prima_;
    bool eraImpostata_ = false;
};

[[maybe_unused]] ::testing::Environment* const kRegistrata = ::testing::AddGlobalTestEnvironment(new ProveSuRete);

}  // namespace
