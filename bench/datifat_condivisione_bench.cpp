// The definitive invoice-data writer (its files and its marks) with the
// company on a local disk, then on an office's share: bindfs, and sshfs over
// this machine's own sftp-server. On a share every transaction of the
// company takes the lock every machine sees, and what the kernel kept of the
// file is dropped at each. Reports the run's elapsed time and, for a share,
// its ratio to the local disk's ("rapporto", measured in the same process).
// The mounts are made by the benchmark and always unmounted
// (tests/support/MontaggioRete.h); where one cannot be made, its benchmark
// is skipped with the reason.
#include "components/db/GenereFileSystem.h"
#include "components/db/GestoreDb.h"
#include "components/menu/MenuClientFinto.h"
#include "components/platform/DialoghiScriptati.h"
#include "contesto/Contesto.h"
#include "invoicedata/file/StDatiFat.h"
#include "support/MontaggioRete.h"
#include "support/PercorsiTest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <sqlite3.h>

namespace {

constexpr int kClienti = 500;

QByteArray leggi(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A company of `documenti` client invoices of one line each, made at `file`
// (on the disk beneath a share: the run alone goes through it).
void creaAzienda(const QString& file, int documenti) {
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    sqlite3_exec(db, leggi(CartellaSchema() + QStringLiteral("/azienda.sql")).constData(), nullptr, nullptr, nullptr);
    const QString sql =
        QStringLiteral(
            "BEGIN; INSERT INTO Stati VALUES ('ITA','Italia','IT','S');"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO PianoConti (Gruppo,Mastro,Conto,Descrizione,RagSoc,StatoGiurid,PartIva,Indirizzo,CAP,Comune,Pr,"
            "Stato) SELECT '04','10',substr('00000'||i,-6),'CLIENTE '||i,'Cliente '||i||' S.r.l.','G',10000000000+i,"
            "'Via Roma '||i,'20100','Milano','MI','ITA' FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
            "INSERT INTO DatiFatTest (AnnoCom,NumCom,AnnoReg,NumReg,NumCanc,Tipo,Stato,NumInv,Progr,GruppoPartita,"
            "MastroPartita,ContoPartita,TipoDocumento,DataDoc,NumDoc,DataReg,ImportoTotale,BollaDoganale) "
            "SELECT 2017,2,2017,i,0,'E','N',0,0,'04','10',substr('00000'||(i % %1 + 1),-6),'TD01','2017-03-05',i||'/A',"
            "'2017-03-06',122,'N' FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
            "INSERT INTO DatiFatDett (AnnoCom,NumCom,AnnoReg,NumReg,NumCanc,Tipo,Stato,NumDet,Aliquota,Natura,"
            "ImponibileImporto,Imposta,EsigibilitaIva) SELECT 2017,2,2017,i,0,'E','N',1,22,'',100,22,'I' FROM n;"
            "COMMIT;")
            .arg(kClienti)
            .arg(documenti);
    sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

enum class Posto { Disco, Bindfs, Sshfs };

// The local disk's mean time of a run, for the shares' ratio.
double msDisco = 0;

void Definitivo(benchmark::State& state, Posto posto) {
    const int documenti = static_cast<int>(state.range(0));
    ImpostaCondivisioniConLockComuni({});
    QTemporaryDir dir;
    std::unique_ptr<MontaggioRete> m;
    QString sotto = dir.path(), sopra = dir.path();
    if (posto != Posto::Disco) {
        m = std::make_unique<MontaggioRete>(dir.path(),
                                            posto == Posto::Sshfs ? TipoMontaggio::Sshfs : TipoMontaggio::Bindfs);
        if (!m->Montato()) {
            state.SkipWithError(m->Motivo().toUtf8().constData());
            return;
        }
        sotto = m->Disco();
        sopra = m->Rete();
    }
    creaAzienda(sotto + QStringLiteral("/azienda.db"), documenti);
    QDir().mkpath(sotto + QStringLiteral("/invio"));
    auto contesto = std::make_shared<Contesto>();
    contesto->ggGestDb = std::make_shared<GestoreDb>();
    contesto->ggMenuClient = std::make_shared<MenuClientFinto>();
    contesto->ggDialoghi = std::make_shared<DialoghiScriptati>();
    contesto->gsIdDbase = contesto->ggGestDb->ApriDatabase(sopra + QStringLiteral("/azienda.db"));
    ImpostaContesto(contesto);
    stDatiFat st;
    st.osIdDbase = contesto->gsIdDbase;
    st.oiAnno = 2017;
    st.oiNumCom = 2;
    st.oiNumInvio = 1;
    st.osCosaEstr = QStringLiteral("E");
    st.osDirInvio = sopra + QStringLiteral("/invio");
    st.osCodiceFiscaleDitta = st.osPartitaIvaDitta = QStringLiteral("01234567897");
    st.osDittaRagSoc = QStringLiteral("Ditta");
    st.osStatoGiurid = QStringLiteral("G");
    st.obMolteAnag = true;
    st.oiMaxClie = 1000;
    st.oiTipoSta = 1;
    qint64 ns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        contesto->ggGestDb->EseguiSql(contesto->gsIdDbase,
                                      QStringLiteral("UPDATE DatiFatTest SET NumInv = 0, Progr = 0, NomeFile = NULL"));
        for (const QString& f : QDir(sopra + QStringLiteral("/invio")).entryList(QDir::Files))
            QFile::remove(sopra + QStringLiteral("/invio/") + f);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        st.AvviaStampa();
        ns += t.nsecsElapsed();
        if (st.oiErrore != 0) state.SkipWithError("il run non è riuscito");
    }
    const double ms = ns / 1e6 / double(state.iterations());
    if (posto == Posto::Disco) msDisco = ms;
    else if (msDisco > 0) state.counters["rapporto"] = ms / msDisco;
    state.counters["doc/s"] = benchmark::Counter(documenti * state.iterations(), benchmark::Counter::kIsRate);
    contesto->ggGestDb->ChiudiDatabase(contesto->gsIdDbase);
    ImpostaContesto(nullptr);
}

void SuDisco(benchmark::State& state) { Definitivo(state, Posto::Disco); }
void SuBindfs(benchmark::State& state) { Definitivo(state, Posto::Bindfs); }
void SuSshfs(benchmark::State& state) { Definitivo(state, Posto::Sshfs); }

}  // namespace

// In this order: the shares' ratio is to the local disk's run just measured.
BENCHMARK(SuDisco)->Arg(5800)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(SuBindfs)->Arg(5800)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(SuSshfs)->Arg(5800)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
