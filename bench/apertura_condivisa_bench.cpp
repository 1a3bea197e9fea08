// Several terminals opening one company at once on an office's share:
// bindfs, and sshfs over this machine's own sftp-server, each terminal a
// process with a mount of its own (a machine of its own). All of them are
// let go at one instant; each reports how long its opening took. Reports
// the mean and the longest opening, their ratio to one terminal opening
// alone ("rapporto", measured in the same process just before), and how
// many openings were refused.
//
// The terminals here share this machine's cores, as an office's machines
// do not: the same terminals opening a company each at once (nothing of
// the share's coordination in common) are measured as well, and the
// openings of one company are also given as a ratio to those
// ("rapporto_su_proprie"): what sharing one company costs by itself.
//
// The mounts are made by the benchmark and always unmounted
// (tests/support/MontaggioRete.h); where one cannot be made, its benchmark
// is skipped with the reason.
#include "components/core/ErroreRun.h"
#include "components/db/GenereFileSystem.h"
#include "components/db/GestoreDb.h"
#include "support/MontaggioRete.h"
#include "support/PercorsiTest.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace {

QByteArray leggi(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An empty company with the program's tables, at `file` on the disk beneath
// the share.
void creaAzienda(const QString& file) {
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    sqlite3_exec(db, leggi(CartellaSchema() + QStringLiteral("/azienda.sql")).constData(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=TRUNCATE", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

enum class Posto { Bindfs, Sshfs };

// The mean opening of one terminal alone, and the mean and longest of
// several opening a company each, for the ratios of several on one.
QHash<int, double> msDaSolo;
QHash<int, std::pair<double, double>> msProprie;

struct Esito {
    double ms = 0;
    bool aperto = false;
};

// One opening of `file` in a child of its own, let go when the pipe `via`
// closes; its time written to the pipe `risposta`.
pid_t terminale(const QString& file, const int via[2], const int risposta[2]) {
    const pid_t figlio = ::fork();
    if (figlio != 0) return figlio;
    ::alarm(120);
    // Only the parent holds the ends it closes.
    ::close(via[1]);
    ::close(risposta[0]);
    char c = 0;
    [[maybe_unused]] const ssize_t letto = ::read(via[0], &c, 1);
    Esito e;
    QElapsedTimer t;
    t.start();
    try {
        GestoreDb g;
        const QString id = g.ApriDatabase(file);
        e.ms = double(t.nsecsElapsed()) / 1e6;
        e.aperto = true;
        g.ChiudiDatabase(id);
    } catch (const ErroreRun&) {
        e.ms = double(t.nsecsElapsed()) / 1e6;
    }
    [[maybe_unused]] const ssize_t scritto = ::write(risposta[1], &e, sizeof e);
    ::_exit(0);
}

void Aperture(benchmark::State& state, Posto posto) {
    const int terminali = static_cast<int>(state.range(0));
    const bool unaCiascuno = state.range(1) != 0;
    ImpostaCondivisioniConLockComuni({});
    QTemporaryDir dir;
    MontaggioRete m(dir.path(), posto == Posto::Sshfs ? TipoMontaggio::Sshfs : TipoMontaggio::Bindfs, terminali);
    if (!m.Montato()) {
        state.SkipWithError(m.Motivo().toUtf8().constData());
        return;
    }
    const auto azienda = [&](int i) { return QStringLiteral("/azienda%1.db").arg(unaCiascuno ? i : 0); };
    for (int i = 0; i < (unaCiascuno ? terminali : 1); ++i) creaAzienda(m.Disco() + azienda(i));
    // The program is running when a company is opened: what its first
    // opening alone pays (libraries' symbols bound, SQLite set up) is paid
    // here, once, before the terminals are forked from this process.
    try {
        GestoreDb g;
        g.ChiudiDatabase(g.ApriDatabase(m.Rete(0) + azienda(0)));
    } catch (const ErroreRun& e) {
        state.SkipWithError(e.descrizione().toUtf8().constData());
        return;
    }
    double somma = 0, massimo = 0;
    long aperture = 0, rifiutate = 0;
    for (auto _ : state) {
        int via[2], risposta[2];
        if (::pipe(via) != 0 || ::pipe(risposta) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        std::vector<pid_t> figli;
        for (int i = 0; i < terminali; ++i)
            figli.push_back(terminale(m.Rete(i) + azienda(i), via, risposta));
        ::close(via[0]);
        ::close(risposta[1]);
        // Every child waits on the pipe: closing it lets them all go at once.
        ::close(via[1]);
        Esito e;
        double massimoGiro = 0;
        while (::read(risposta[0], &e, sizeof e) == ssize_t(sizeof e)) {
            ++aperture;
            if (!e.aperto) ++rifiutate;
            somma += e.ms;
            massimoGiro = std::max(massimoGiro, e.ms);
        }
        ::close(risposta[0]);
        for (const pid_t f : figli) ::waitpid(f, nullptr, 0);
        massimo = std::max(massimo, massimoGiro);
        state.SetIterationTime(massimoGiro / 1000);
    }
    const double media = aperture > 0 ? somma / double(aperture) : 0;
    const int chiave = int(posto);
    if (terminali == 1) msDaSolo[chiave] = media;
    state.counters["ms_media"] = media;
    state.counters["ms_massimo"] = massimo;
    state.counters["rifiutate"] = double(rifiutate);
    if (terminali > 1 && msDaSolo.value(chiave) > 0) {
        state.counters["rapporto_media"] = media / msDaSolo.value(chiave);
        state.counters["rapporto_massimo"] = massimo / msDaSolo.value(chiave);
    }
    if (terminali > 1 && unaCiascuno) msProprie[chiave] = {media, massimo};
    if (terminali > 1 && !unaCiascuno && msProprie.contains(chiave)) {
        state.counters["rapporto_su_proprie_media"] = media / msProprie.value(chiave).first;
        state.counters["rapporto_su_proprie_massimo"] = massimo / msProprie.value(chiave).second;
    }
}

void SuBindfs(benchmark::State& state) { Aperture(state, Posto::Bindfs); }
void SuSshfs(benchmark::State& state) { Aperture(state, Posto::Sshfs); }

}  // namespace

// {terminals, a company each}, in this order: the ratios are to what was
// just measured.
BENCHMARK(SuBindfs)->Args({1, 0})->Args({2, 1})->Args({2, 0})->Args({4, 1})->Args({4, 0})->Args({8, 1})->Args({8, 0})->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(SuSshfs)->Args({1, 0})->Args({2, 1})->Args({2, 0})->Args({4, 1})->Args({4, 0})->Args({8, 1})->Args({8, 0})->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
