// A repair through an office's share gives back every row the same repair
// gives back on a local disk. A mount keeps what it last saw of a file (its
// size among it) for a while, so the company is made small, looked at through
// the mount, then filled and damaged by another terminal (the disk beneath
// stands for it) a moment before the repair: read by the size the mount kept,
// the copy the repair works on would end early and lose every row past it.
#include "components/db/VerificaDb.h"
#include "components/util/RecuperoDb.h"
#include "support/DanniDb.h"
#include "support/Fixture.h"
#include "support/MontaggioRete.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using DanniDb::Valori;

constexpr int kRegistrazioni = 700;

QByteArray Registrazioni() {
    return QStringLiteral(
               "BEGIN; INSERT INTO Monete (Moneta, NumDec) VALUES ('Euro', 3);"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
               "INSERT INTO MovPnTes (Anno, NumReg, Causale, Descrizione) "
               "SELECT 2024, i, 'FV', 'Fattura di vendita numero ' || i FROM n;"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
               "INSERT INTO MovPnDett (Anno, NumReg, RigReg, Importo) SELECT 2024, i, 1, i + 0.5 FROM n;"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
               "INSERT INTO MovPnIva (Anno, NumReg, RigIva, Iva, Imponibile, Imposta) "
               "SELECT 2024, i, 1, '22', i * 10, i * 2.2 FROM n; COMMIT;")
        .arg(kRegistrazioni)
        .toUtf8();
}

// The bookkeeping rows of a file, table by table.
QStringList Righe(const QString& file) {
    QStringList r;
    for (const char* t : {"MovPnTes", "MovPnDett", "MovPnIva"})
        r << QStringLiteral("%1 %2").arg(t, Valori(file, QStringLiteral("SELECT count(*) FROM %1").arg(t)).value(0));
    return r;
}

TEST(RecuperoSuRete, EveryReadableRowComesBackAsOnALocalDisk) {
    QStringList saltati;
    for (const TipoMontaggio tipo : {TipoMontaggio::Bindfs, TipoMontaggio::Sshfs}) {
        const char* nomeTipo = tipo == TipoMontaggio::Sshfs ? "sshfs" : "bindfs";
        QTemporaryDir dir;
        MontaggioRete m(dir.path(), tipo);
        if (!m.Montato()) {
            saltati << m.Motivo();
            continue;
        }
        QTemporaryDir locale;
        for (int giro = 0; giro < 10; ++giro) {
            SCOPED_TRACE(std::string(nomeTipo) + ", giro " + std::to_string(giro));
            const QString caso = QStringLiteral("/caso%1").arg(giro);
            ASSERT_TRUE(QDir().mkpath(m.Disco() + caso));
            const QString disco = m.Disco() + caso + "/azienda.db", rete = m.Rete() + caso + "/azienda.db";
            FixtureDb::CreaDatabase(disco, QStringLiteral("azienda.sql"));
            // This terminal sees the company as it was made.
            struct stat visto {};
            ASSERT_EQ(::stat(QFile::encodeName(rete).constData(), &visto), 0);
            // Another terminal fills it; a page of its registrations goes bad.
            ASSERT_TRUE(DanniDb::Esegui(disco, Registrazioni()));
            const QList<qint64> foglie = DanniDb::Pagine(disco, "MovPnTes", "leaf");
            ASSERT_GT(foglie.size(), 4);
            DanniDb::Sovrascrivi(disco, foglie[foglie.size() / 2], 1024, 512, '\x5a');
            segnaDaVerificare(rete, QStringLiteral("pagina danneggiata"));

            EsitoRecupero esito;
            ASSERT_EQ(recuperaDatabase(rete, &esito), 0) << esito.motivo.toStdString();
            ASSERT_FALSE(esito.originale.isEmpty());
            EXPECT_EQ(Valori(disco, "PRAGMA integrity_check"), QStringList{"ok"});

            // The same repair of the same damaged file on a local disk.
            const QString controllo = locale.filePath(QStringLiteral("azienda%1.db").arg(giro));
            ASSERT_TRUE(QFile::copy(m.Disco() + caso + "/" + QFileInfo(esito.originale).fileName(), controllo));
            ASSERT_EQ(recuperaDatabase(controllo), 0);
            const QStringList attese = Righe(controllo);
            EXPECT_EQ(Righe(disco), attese);
            // A page of registrations lost, and no more.
            EXPECT_NE(attese.first(), QStringLiteral("MovPnTes %1").arg(kRegistrazioni));
            EXPECT_GT(Valori(controllo, "SELECT count(*) FROM MovPnTes").value(0).toInt(), kRegistrazioni - 100);
        }
    }
    if (saltati.size() == 2) GTEST_SKIP() << saltati.join("; ").toStdString();
}

}  // namespace
