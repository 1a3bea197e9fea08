// The door's guards against what another user of a shared folder puts at a
// name while the program works, each shown by what it keeps: a companion's
// name refused whatever the file holds, a name taken meanwhile never written
// through, a file of two names never delivered, nothing replaced that came in
// the window before a rename, only the earlier file removed after an
// exchange, SQLite never opening through a link, and the lock never blocking
// on (nor locking) anything but a regular file.
//
// The windows between two system calls are opened by the door's own seam
// (ImpostaPassoProva) or, where it has none, by renameat2 itself: this test
// program carries its own renameat2, which runs a test's hook around the
// system's call, and its own open, which notes an open of a pipe that would
// wait rather than wait.
#include "support/FileProva.h"
#include "components/db/AccessoFile.h"
#include "components/db/UsoDb.h"
#include "components/db/RinominaSicura.h"
#include "components/db/StrategiaCartella.h"
#include "components/db/CartellaTenuta.h"

#include "components/core/ErroreRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstdarg>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Around the system's renameat2: `dopo` after it (with its result); a hook
// is cleared once it ran.
struct GancioRinomina {
    std::function<void(unsigned int flag, int esito)> dopo;
    bool opzioniRifiutate = false;          // a rename with a flag fails with EINVAL
    std::function<void()> dopoCollegamento;  // after a hard link that was made
};
GancioRinomina& Gancio() {
    static GancioRinomina g;
    return g;
}

}  // namespace

namespace {
// A name whose opening is watched: an open of it that would wait (a pipe
// opened without O_NONBLOCK) is noted, and made not to wait, so that a test
// sees the fault instead of hanging on it.
struct GuardiaApertura {
    QByteArray nome;
    bool attenderebbe = false;
};
GuardiaApertura& Apertura() {
    static GuardiaApertura g;
    return g;
}
}  // namespace

extern "C" int open(const char* percorso, int flag, ...) {
    using Vera = int (*)(const char*, int, ...);
    static const auto vera = reinterpret_cast<Vera>(::dlsym(RTLD_NEXT, "open"));
    mode_t modo = 0;
    if (flag & (O_CREAT | O_TMPFILE)) {
        va_list a;
        va_start(a, flag);
        modo = static_cast<mode_t>(va_arg(a, int));
        va_end(a);
    }
    struct stat st {};
    if (!Apertura().nome.isEmpty() && Apertura().nome == percorso && !(flag & O_NONBLOCK) &&
        ::stat(percorso, &st) == 0 && S_ISFIFO(st.st_mode)) {
        Apertura().attenderebbe = true;
        flag |= O_NONBLOCK;
    }
    return vera(percorso, flag, modo);
}

extern "C" int renameat2(int da, const char* vecchio, int a, const char* nuovo, unsigned int flag) {
    using Vera = int (*)(int, const char*, int, const char*, unsigned int);
    static const auto vera = reinterpret_cast<Vera>(::dlsym(RTLD_NEXT, "renameat2"));
    if (Gancio().opzioniRifiutate && flag != 0) {
        errno = EINVAL;
        return -1;
    }
    const int esito = vera(da, vecchio, a, nuovo, flag);
    const int errore = errno;
    if (auto d = std::exchange(Gancio().dopo, nullptr)) d(flag, esito);
    errno = errore;
    return esito;
}

extern "C" int linkat(int da, const char* vecchio, int a, const char* nuovo, int flag) {
    using Vera = int (*)(int, const char*, int, const char*, int);
    static const auto vera = reinterpret_cast<Vera>(::dlsym(RTLD_NEXT, "linkat"));
    const int esito = vera(da, vecchio, a, nuovo, flag);
    const int errore = errno;
    if (esito == 0)
        if (auto d = std::exchange(Gancio().dopoCollegamento, nullptr)) d();
    errno = errore;
    return esito;
}

namespace {

QByteArray Nome(const QString& s) { return QFile::encodeName(s); }

class Guardie : public ::testing::Test {
protected:
    void TearDown() override {
        ImpostaPassoProva(nullptr);
        Gancio() = {};
    }
    QString In(const char* nome) const { return dir_.filePath(QString::fromUtf8(nome)); }
    // The folder's way of writing, learnt before a test sets a hook: the
    // probe that learns it renames with each flag, and would meet the hook.
    StrategiaCartella ModoDellaCartella() const { return StrategiaDi(Raggiungi(In("x"), QStringLiteral("prova"))); }
    QTemporaryDir dir_;
};

// The writer opens `nome` as `modo`: whether it was refused (error 75) or
// failed with errno, else what it wrote ends up there.
struct Esito {
    bool rifiutato = false;
    int errore = 0;
};
Esito ScriviConPorta(const QString& nome, ModoScrittura modo, const QByteArray& dati = "programma") {
    try {
        AccessoFile f = AccessoFile::Scrittura(Raggiungi(nome, QStringLiteral("prova")), modo, QStringLiteral("prova"));
        if (!f.Aperto()) return {false, f.Errore()};
        (void)!::write(f.Descrittore(), dati.constData(), static_cast<size_t>(dati.size()));
        return {};
    } catch (const ErroreRun& e) {
        EXPECT_EQ(e.numero(), 75) << e.descrizione().toStdString();
        return {true, 0};
    }
}

}  // namespace

// A file at a companion's name beside a company, with no header yet (a
// journal just made, or a file another user made to look like nothing):
// only its name says what it is, and it is never written.
TEST_F(Guardie, ACompanionsNameIsRefusedWhateverTheFileHolds) {
    ASSERT_TRUE(Scrivi(In("ditta.db"), "SQLite format 3"));
    for (const char* compagno : {"ditta.db-wal", "ditta.db-journal", "ditta.db-shm"}) {
        SCOPED_TRACE(compagno);
        ASSERT_TRUE(Scrivi(In(compagno), "testo qualunque"));
        for (ModoScrittura modo : {ModoScrittura::Sostituisci, ModoScrittura::Aggiungi}) {
            const Esito e = ScriviConPorta(In(compagno), modo);
            EXPECT_TRUE(e.rifiutato);
            EXPECT_EQ(Contenuto(In(compagno)), "testo qualunque");
        }
    }
}

// A company put beside a free name between the door's look and its create:
// the name became a companion's; what the door made there goes again.
TEST_F(Guardie, ACompanyPutBesideDuringTheCreateMakesTheNewFileGoAgain) {
    const QString nome = In("archivio-wal");
    ImpostaPassoProva([&](const char* passo, const QString& n) {
        if (std::strcmp(passo, "prima-della-creazione") == 0 && n == nome) ASSERT_TRUE(Scrivi(In("archivio"), "SQLite format 3"));
    });
    const Esito e = ScriviConPorta(nome, ModoScrittura::Sostituisci);
    EXPECT_TRUE(e.rifiutato);
    EXPECT_FALSE(QFileInfo::exists(nome)) << "the file made at a companion's name stays";
    EXPECT_EQ(Contenuto(In("archivio")), "SQLite format 3");
}

// Something put at a free name between the door's look and its create: a
// new file must be new, and anything found is judged as found, never
// written through.
TEST_F(Guardie, ANameTakenDuringTheCreateIsNeverWrittenThrough) {
    struct Caso {
        const char* nome;
        ModoScrittura modo;
        QByteArray messo;  // what another user puts at the name meanwhile
        bool rifiutato;
        int errore;
    } casi[] = {
        {"a new file, another's file put there", ModoScrittura::Nuovo, "del collega", false, EEXIST},
        {"a file replaced, a database put there", ModoScrittura::Sostituisci, QByteArray("SQLite format 3\0", 16), true, 0},
        {"a file appended to, a database put there", ModoScrittura::Aggiungi, QByteArray("SQLite format 3\0", 16), true, 0},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        const QString nome = In("preso.txt");
        QFile::remove(nome);
        ImpostaPassoProva([&](const char* passo, const QString& n) {
            if (std::strcmp(passo, "prima-della-creazione") == 0 && n == nome) ASSERT_TRUE(Scrivi(nome, k.messo));
        });
        const Esito e = ScriviConPorta(nome, k.modo);
        ImpostaPassoProva(nullptr);
        EXPECT_EQ(e.rifiutato, k.rifiutato);
        EXPECT_EQ(e.errore, k.errore);
        EXPECT_EQ(Contenuto(nome), k.messo);
    }
}

// A provisional file another user gave a second name (a hard link in the
// shared folder): delivered, it would stay his to read and change under
// that name. It does not take the final name.
TEST_F(Guardie, AProvisionalFileOfTwoNamesIsNotDelivered) {
    const QString provvisorio = In("IVP.xml.incompleto"), finale = In("IVP.xml");
    const CartellaTenuta daPosto = Raggiungi(provvisorio, QStringLiteral("prova")),
                         aPosto = Raggiungi(finale, QStringLiteral("prova"));
    AccessoFile f = AccessoFile::Scrittura(daPosto, ModoScrittura::Nuovo, QStringLiteral("prova"));
    ASSERT_TRUE(f.Aperto());
    ASSERT_EQ(::write(f.Descrittore(), "dati", 4), 4);
    ASSERT_EQ(::link(Nome(provvisorio).constData(), Nome(In("copia-del-collega")).constData()), 0);
    EXPECT_THROW(PonInFinale(f.Descrittore(), daPosto, aPosto, QStringLiteral("prova")), ErroreRun);
    EXPECT_FALSE(QFileInfo::exists(finale));
}

// The final name free when the door looked, another user's file there by the
// time of the step that gives it, whichever step the folder's way of writing
// names (a rename that replaces nothing, a hard link, or a look and a plain
// rename; the network ones under the preloaded shims): it is not replaced,
// and the delivery says so.
TEST_F(Guardie, AFileThatComesAtAFreeFinalNameIsNotReplaced) {
    const QString provvisorio = In("IVP.xml.incompleto"), finale = In("IVP.xml");
    SCOPED_TRACE(NomeVia(ModoDellaCartella().via()));
    const CartellaTenuta daPosto = Raggiungi(provvisorio, QStringLiteral("prova")),
                         aPosto = Raggiungi(finale, QStringLiteral("prova"));
    AccessoFile f = AccessoFile::Scrittura(daPosto, ModoScrittura::Nuovo, QStringLiteral("prova"));
    ASSERT_TRUE(f.Aperto());
    ASSERT_EQ(::write(f.Descrittore(), "dati", 4), 4);
    bool finestra = false;
    ImpostaPassoProva([&](const char* passo, const QString& nome) {
        if (std::strcmp(passo, "prima-del-nuovo-nome") != 0 || nome != QLatin1String("IVP.xml")) return;
        finestra = true;
        ASSERT_TRUE(Scrivi(finale, "del collega"));
    });
    const int esito = PonInFinale(f.Descrittore(), daPosto, aPosto, QStringLiteral("prova"));
    ImpostaPassoProva(nullptr);
    ASSERT_TRUE(finestra) << "the step that gives the final name was never reached";
    EXPECT_EQ(esito, EEXIST);
    EXPECT_EQ(Contenuto(finale), "del collega");
    EXPECT_EQ(Contenuto(provvisorio), "dati");
}

// After the exchange with an earlier file of the final name, that file (now
// at the provisional name) goes; another user's file put at the provisional
// name in between stays.
TEST_F(Guardie, OnlyTheEarlierFileExchangedIsRemoved) {
    const QString provvisorio = In("IVP.xml.incompleto"), finale = In("IVP.xml");
    (void)ModoDellaCartella();
    const CartellaTenuta daPosto = Raggiungi(provvisorio, QStringLiteral("prova")),
                         aPosto = Raggiungi(finale, QStringLiteral("prova"));
    ASSERT_TRUE(Scrivi(finale, "precedente"));
    AccessoFile f = AccessoFile::Scrittura(daPosto, ModoScrittura::Nuovo, QStringLiteral("prova"));
    ASSERT_TRUE(f.Aperto());
    ASSERT_EQ(::write(f.Descrittore(), "dati", 4), 4);
    bool scambiato = false;
    Gancio().dopo = [&](unsigned int flag, int esito) {
        if (esito != 0 || !(flag & RENAME_EXCHANGE)) return;
        scambiato = true;
        ASSERT_TRUE(Scrivi(In("del-collega"), "del collega"));
        ASSERT_EQ(::rename(Nome(In("del-collega")).constData(), Nome(provvisorio).constData()), 0);
    };
    EXPECT_EQ(PonInFinale(f.Descrittore(), daPosto, aPosto, QStringLiteral("prova")), 0);
    ASSERT_TRUE(scambiato);
    EXPECT_EQ(Contenuto(finale), "dati");
    EXPECT_EQ(Contenuto(provvisorio), "del collega");
}

// SQLite names a company by its real path: a link at it, or at a companion's
// name, was put there by someone else since, and is never opened through.
TEST_F(Guardie, SqliteNeverOpensThroughALink) {
    ASSERT_TRUE(Scrivi(In("privato"), "riservato"));
    ASSERT_EQ(::symlink(Nome(In("privato")).constData(), Nome(In("ditta.db-journal")).constData()), 0);
    for (int flag : {O_RDWR, O_RDWR | O_CREAT, O_RDONLY}) {
        SCOPED_TRACE(flag);
        const int fd = AperturaPerSqlite(Nome(In("ditta.db-journal")).constData(), flag, 0644);
        EXPECT_LT(fd, 0);
        if (fd >= 0) ::close(fd);
    }
    EXPECT_EQ(Contenuto(In("privato")), "riservato");
}

// A pipe put at a company's name: the lock neither waits for a writer that
// never comes nor locks it as if it were the company.
TEST_F(Guardie, TheLockNeverBlocksOnNorHoldsAnythingButARegularFile) {
    const QString nome = In("ditta.db");
    ASSERT_EQ(::mkfifo(Nome(nome).constData(), 0666), 0);
    Apertura().nome = Nome(QFileInfo(nome).canonicalFilePath());
    for (bool esclusivo : {false, true}) {
        SCOPED_TRACE(esclusivo);
        Apertura().attenderebbe = false;
        UsoDb::Esito esito = UsoDb::Esito::Preso;
        int causa = 0;
        UsoDb uso = esclusivo ? UsoDb::Esclusivo(nome, esito, &causa) : UsoDb::Condiviso(nome, 0, esito, &causa);
        EXPECT_FALSE(Apertura().attenderebbe) << "the lock waits for a writer to the pipe";
        EXPECT_EQ(esito, UsoDb::Esito::Impossibile);
        EXPECT_EQ(causa, ENXIO);
        EXPECT_FALSE(uso.Preso());
    }
    Apertura() = {};
}

// Where a name is given by a hard link (no rename flags), the old name goes
// afterwards (the repair's swap and RimuoviSeStesso name files so), and only
// while it is still the file linked: another user's file put at the old name
// in between stays.
TEST_F(Guardie, AfterALinkTheOldNameGoesOnlyWhileItIsTheFileLinked) {
    const QString da = In("provvisorio"), a = In("finale");
    // A share's way of writing: no rename flags, hard links.
    StrategiaCartella condivisa;
    condivisa.esclusiva = condivisa.scambio = false;
    ASSERT_TRUE(Scrivi(da, "del programma"));
    bool messo = false;
    Gancio().dopoCollegamento = [&] {
        ASSERT_EQ(::unlink(Nome(da).constData()), 0);
        ASSERT_TRUE(Scrivi(da, "del collega"));
        messo = true;
    };
    const int cartella = ::open(Nome(dir_.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(cartella, 0);
    EXPECT_EQ(RinominaSenzaSostituire(condivisa, cartella, "provvisorio", cartella, "finale"), 0);
    ::close(cartella);
    Gancio() = {};
    ASSERT_TRUE(messo) << "no hard link gave the name";
    EXPECT_EQ(Contenuto(a), "del programma");
    EXPECT_EQ(Contenuto(da), "del collega");
}

// The folder's way of writing names the step; a step it names that then
// fails (here every rename flag answers EINVAL once a local disk's way was
// learnt) is that step's failure, told as such: no weaker step (a look and
// a plain rename, a link, a move aside) stands in, and nothing moves.
TEST_F(Guardie, AStepTheWayOfWritingNamesIsNeverSwappedForAWeakerOne) {
    const QString provvisorio = In("IVP.xml.incompleto"), finale = In("IVP.xml");
    const StrategiaCartella s = ModoDellaCartella();
    if (!s.esclusiva || !s.scambio) GTEST_SKIP() << "this folder has no rename flags to refuse";
    struct Caso {
        const char* nome;
        const char* precedente;  // at the final name before; nullptr: free
        bool rimozione;          // RimuoviSeStesso of the written file instead of its delivery
    };
    const Caso casi[] = {
        {"delivery over an earlier file (exchange)", "precedente", false},
        {"delivery to a free name (rename that replaces nothing)", nullptr, false},
        {"removal (the name taken aside)", nullptr, true},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        QFile::remove(finale);
        QFile::remove(provvisorio);
        if (c.precedente) ASSERT_TRUE(Scrivi(finale, c.precedente));
        const CartellaTenuta daPosto = Raggiungi(provvisorio, QStringLiteral("prova")),
                             aPosto = Raggiungi(finale, QStringLiteral("prova"));
        AccessoFile f = AccessoFile::Scrittura(daPosto, ModoScrittura::Nuovo, QStringLiteral("prova"));
        ASSERT_TRUE(f.Aperto());
        ASSERT_EQ(::write(f.Descrittore(), "dati", 4), 4);
        Gancio().opzioniRifiutate = true;
        if (c.rimozione) {
            errno = 0;
            EXPECT_FALSE(RimuoviSeStesso(daPosto, f.Descrittore()));
            EXPECT_EQ(errno, EINVAL);
        } else {
            EXPECT_EQ(PonInFinale(f.Descrittore(), daPosto, aPosto, QStringLiteral("prova")), EINVAL);
        }
        Gancio().opzioniRifiutate = false;
        EXPECT_EQ(Contenuto(provvisorio), "dati");
        if (c.precedente) EXPECT_EQ(Contenuto(finale), c.precedente);
        else EXPECT_FALSE(QFileInfo::exists(finale));
        const QStringList nomi = QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(nomi.size(), c.precedente ? 2 : 1) << nomi.join(' ').toStdString();
    }
}
