// A row of the shared list is judged and then opened: the company opened is
// the one in the folder judged. Member C names his own folder in the row,
// then exchanges it for this user's own link to a private folder of his: a
// range run that walked the name again after the judgement would open the
// user's private company, told as any other. Here it opens C's company or is
// refused, and the private company stays as it was.
#include "AmbienteLock.h"

#include "invoicedata/run/DbAltraAzienda.h"
#include "components/db/AccessoFile.h"
#include "support/AltroUtente.h"
#include "support/CartelleScambiate.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <string_view>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace AltroUtente;

QByteArray Impronta(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

void Versione(const QString& file, int v) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, ("PRAGMA user_version=" + QByteArray::number(v)).constData(), nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

class PostoScambiato : public AmbienteLock {
protected:
    void SetUp() override {
        if (!Root()) GTEST_SKIP() << "another user's folders and process need the administrator";
        AmbienteLock::SetUp();
        cartelle = std::make_unique<CartelleScambiate>(fx.Cartella() + "/scambio");
        ASSERT_EQ(::chmod(QFile::encodeName(fx.Cartella()).constData(), 0755), 0);
        // The list is the office's: its group may change it.
        const QByteArray comune = QFile::encodeName(c->ggGestDb->DatabaseDaId(fx.idCondiviso)->File());
        ASSERT_EQ(::chown(comune.constData(), 0, kUfficio), 0);
        ASSERT_EQ(::chmod(comune.constData(), 0664), 0);
        // C's company (version 2) and the user's private one (version 1).
        ufficio = cartelle->esca + "/ditta.db";
        privata = cartelle->privata + "/ditta.db";
        FixtureDb::CreaDatabase(ufficio, "azienda.sql");
        FixtureDb::CreaDatabase(privata, "azienda.sql");
        Versione(ufficio, 2);
        Versione(privata, 1);
        ASSERT_EQ(::chown(QFile::encodeName(ufficio).constData(), kC, kUfficio), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(ufficio).constData(), 0664), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(privata).constData(), 0600), 0);
        prima = Impronta(privata);
    }
    void TearDown() override {
        ImpostaPassoProva({});
        if (cartelle) cartelle->Rimetti();
        AmbienteLock::TearDown();
    }

    // The user_version of the company opened on `id`: which company it is.
    int VersioneDi(const QString& id) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(c->ggGestDb->DatabaseDaId(id)->Handle(), "PRAGMA user_version", -1, &st, nullptr);
        const int v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_finalize(st);
        return v;
    }

    std::unique_ptr<CartelleScambiate> cartelle;
    QString ufficio, privata;
    QByteArray prima;
};

// Both openings of another company (the range run's, with its outcome; the
// declarant's and the run lock's, telling a failure in a box), with C's
// exchange made exactly between the judgement and the opening. And, for
// comparison, the row naming the user's link outright: refused.
TEST_F(PostoScambiato, TheCompanyOpenedIsTheOneInTheFolderJudged) {
    struct Caso {
        const char* nome;
        std::function<QString(const QString& id)> apri;  // the id opened, "" when none
    };
    const std::vector<Caso> casi = {
        {"range run", [](const QString& id) { return ApriAltroDbConEsito(id).idDb; }},
        {"declarant and run lock",
         [](const QString& id) {
             QString idDb;
             return ApriAltroDb(idDb, id) ? idDb : QString();
         }},
    };
    Azienda("071", ufficio);
    Azienda("072", cartelle->verso + "/ditta.db");
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        // The user's link alone: the office's group could not enter where it leads.
        dialoghi->mostrati.clear();
        EXPECT_TRUE(k.apri("072").isEmpty());
        const AperturaAltroDb rifiutata = ApriAltroDbConEsito("072");
        EXPECT_TRUE(rifiutata.motivo.contains("non è in un posto dell'ufficio")) << rifiutata.motivo.toStdString();
        // C exchanges the folders once the row's file is judged.
        bool scambiato = false;
        ImpostaPassoProva([&](const char* passo, const QString&) {
            if (std::string_view(passo) == "posto-giudicato" && !scambiato) scambiato = cartelle->Scambia();
        });
        const QString id = k.apri("071");
        ImpostaPassoProva({});
        EXPECT_TRUE(scambiato);
        ASSERT_FALSE(id.isEmpty()) << Messaggi().join(" | ").toStdString();
        EXPECT_EQ(VersioneDi(id), 2) << "the private company was opened";
        c->ggGestDb->ChiudiDatabase(id);
        cartelle->Rimetti();
        EXPECT_EQ(Impronta(privata), prima);
    }
}

// A real race: C's process exchanges the folders again and again while the
// range run opens the row's company some hundred times. Each opening finds
// C's company or is refused; none reaches the private one.
TEST_F(PostoScambiato, AnExchangeLoopNeverOpensThePrivateCompany) {
    constexpr int kAperture = 250;
    Azienda("071", ufficio);
    const pid_t figlio = cartelle->InCiclo(20'000'000);
    ASSERT_GT(figlio, 0);
    int dellUfficio = 0, rifiutate = 0, private_ = 0;
    for (int i = 0; i < kAperture; ++i) {
        const AperturaAltroDb a = ApriAltroDbConEsito("071");
        if (a.esito != AperturaAltroDb::Esito::Aperto) {
            ++rifiutate;
            continue;
        }
        (VersioneDi(a.idDb) == 2 ? dellUfficio : private_) += 1;
        c->ggGestDb->ChiudiDatabase(a.idDb);
    }
    ASSERT_TRUE(CartelleScambiate::Ferma(figlio)) << "C's exchanges failed";
    std::printf("[ giro ] %d of %d opened the office's company, %d refused, %d the private one\n", dellUfficio,
                kAperture, rifiutate, private_);
    EXPECT_EQ(private_, 0);
    EXPECT_EQ(Impronta(privata), prima);
}

}  // namespace
