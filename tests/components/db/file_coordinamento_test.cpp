// The files by which terminals coordinate (sessions, the terminals' lock,
// what a takeover moved aside) as their makers leave them when a step fails
// or is killed midway, and the one way the door writes a descriptor whole.
#include "components/db/AccessoFile.h"
#include "components/db/BloccoTerminale.h"
#include "components/db/CartellaTenuta.h"
#include "components/db/Fd.h"
#include "components/db/GenereFileSystem.h"
#include "components/db/GestoreDb.h"
#include "components/db/SessioniDb.h"
#include "support/AltroUtente.h"
#include "support/Fixture.h"
#include "support/MontaggioRete.h"
#include "support/RegistroLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <grp.h>
#include <sys/wait.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QStringList contenuto(const QString& cartella) {
    return QDir(cartella).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
}

}  // namespace

// A write that writes nothing and says nothing is told as a failure with an
// errno of its own, never with the one a call before it left.
TEST(ScriviTutto, AWriteThatWritesNothingSetsItsOwnErrno) {
    const struct Caso {
        const char* nome;
        ssize_t (*scrivi)(int, const void*, size_t);
        int atteso;
    } casi[] = {
        {"nulla scritto", [](int, const void*, size_t) -> ssize_t { return 0; }, EIO},
        {"rifiutata", [](int, const void*, size_t) -> ssize_t { errno = ENOSPC; return -1; }, ENOSPC},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        errno = ENOENT;  // left by an earlier call
        EXPECT_FALSE(ScriviTutto(-1, "testo", k.scrivi));
        EXPECT_EQ(errno, k.atteso);
    }
    // Written in pieces, each taken up again.
    static QByteArray scritti;
    scritti.clear();
    EXPECT_TRUE(ScriviTutto(-1, "abcdef", [](int, const void* b, size_t n) -> ssize_t {
        const size_t uno = std::min<size_t>(n, 2);
        scritti.append(static_cast<const char*>(b), qsizetype(uno));
        return ssize_t(uno);
    }));
    EXPECT_EQ(scritti, "abcdef");
}

// A session whose folder cannot be kept (no descriptor left for it) could
// not be taken away at the closing: it is not left behind, nor its folder.
TEST(SessioniDb, AnEntryWhoseFolderCannotBeKeptIsNotLeftBehind) {
    QTemporaryDir dir;
    const QString file = dir.filePath("ditta.db");
    const CartellaTenuta posto = Raggiungi(file, QStringLiteral("prova"));
    ASSERT_TRUE(posto.Raggiunta());
    rlimit prima {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &prima), 0);
    bool venuto = false;
    ImpostaPassoProva([&](const char* passo, const QString&) {
        if (std::strcmp(passo, "sessione-annotata") != 0) return;
        venuto = true;
        // No descriptor left: the lowest free one is the limit.
        const int libero = ::dup(0);
        ASSERT_GE(libero, 0);
        ::close(libero);
        rlimit stretto = prima;
        stretto.rlim_cur = rlim_t(libero);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &stretto), 0);
    });
    int causa = 0;
    SessioneDb s = SessioneDb::Apri(posto, false, &causa);
    ::setrlimit(RLIMIT_NOFILE, &prima);
    ImpostaPassoProva({});
    ASSERT_TRUE(venuto);
    EXPECT_FALSE(s.Aperta());
    EXPECT_EQ(causa, EMFILE);
    EXPECT_EQ(contenuto(dir.path()), QStringList{});
}

// A folder a takeover moved another holder's file into, left by a taker
// killed before removing it, holds no lock whoever it names (another
// machine's holder too): its maker sweeps it at his next taking; another
// user's stays his.
TEST(BloccoTerminale, WhatATakeoverMovedAsideIsSweptByItsMaker) {
    const bool altri = AltroUtente::Root();
    for (const bool mio : {true, false}) {
        if (!mio && !altri) continue;
        SCOPED_TRACE(mio ? "dell'utente" : "di un altro utente");
        QTemporaryDir dir;
        ::chmod(QFile::encodeName(dir.path()).constData(), 0777);
        const QByteArray nome = "ditta.db-terminale";
        const QString daParte = dir.filePath(QStringLiteral(".ditta.db-terminale.0123456789abcdef.preso"));
        TitolareBlocco altraMacchina = TitolareBlocco::Questo();
        altraMacchina.avvio = "un altro avvio";
        altraMacchina.macchina = QStringLiteral("ufficio-2");
        ASSERT_TRUE(QDir().mkdir(daParte));
        const QString titolare = daParte + QStringLiteral("/terminale-") + QString::fromLatin1(altraMacchina.gettone);
        {
            QFile f(titolare);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(altraMacchina.Testo());
        }
        if (altri)
            for (const QString& n : {daParte, titolare})
                ASSERT_EQ(::chown(QFile::encodeName(n).constData(), mio ? AltroUtente::kA : AltroUtente::kB,
                                  AltroUtente::kUfficio),
                          0);
        const int c = ::open(QFile::encodeName(dir.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(c, 0);
        {
            const AltroUtente::Come come(AltroUtente::kA);
            BloccoTerminale::Esito esito;
            BloccoTerminale b = BloccoTerminale::Prova(c, nome, esito);
            EXPECT_EQ(esito, BloccoTerminale::Esito::Preso);
        }
        ::close(c);
        EXPECT_EQ(QFileInfo::exists(daParte), !mio);
    }
}

namespace {

void Di(const QString& nome, uid_t uid, gid_t gid, mode_t modo) {
    ASSERT_EQ(::chown(QFile::encodeName(nome).constData(), uid, gid), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(nome).constData(), modo), 0);
}

void Scrivi(GestoreDb& g, const QString& id, const char* sql) {
    char* errore = nullptr;
    EXPECT_EQ(sqlite3_exec(g.DatabaseDaId(id)->Handle(), sql, nullptr, nullptr, &errore), SQLITE_OK)
        << (errore ? errore : "");
    sqlite3_free(errore);
}

}  // namespace

// An office folder without the set-group-id bit, whose members each have a
// primary group of their own, as real users do: what the first member's
// work leaves beside the company (SQLite's kept journal, the sessions'
// folder, the terminals' lock) takes the company's or the folder's group,
// and the folders keep the sticky bit: the second member opens and writes
// the company after the first closed it, and may remove nothing of the
// first's.
TEST(FileCoordinamento, WhatAMemberLeavesTakesTheOfficesGroupAndKeepsItsStickyBit) {
    using namespace AltroUtente;
    if (!Root()) GTEST_SKIP() << "servono altri utenti";
    // Through bindfs the folder is a share: the sessions and the terminals'
    // lock are made there.
    ImpostaCondivisioniConLockComuni({});
    for (const bool suRete : {false, true}) {
        SCOPED_TRACE(suRete ? "su bindfs" : "su un disco");
        QTemporaryDir radice;
        ASSERT_EQ(::chmod(QFile::encodeName(radice.path()).constData(), 0755), 0);
        std::unique_ptr<MontaggioRete> rete;
        QString disco = radice.filePath("ufficio");
        if (suRete) {
            rete = std::make_unique<MontaggioRete>(radice.path(), TipoMontaggio::Bindfs);
            if (!rete->Montato()) GTEST_SKIP() << rete->Motivo().toStdString();
            disco = rete->Disco();
        } else {
            ASSERT_TRUE(QDir().mkdir(disco));
        }
        Di(disco, 0, kUfficio, 01770);
        // Each member's work goes through the mount, when there is one; what
        // it leaves is looked at on the disk beneath.
        const QString ufficio = suRete ? rete->Rete(0) : disco;
        const QString ditta = ufficio + "/ditta.db";
        const QString suDisco = disco + "/ditta.db";
        FixtureDb::CreaDatabase(suDisco, "azienda.sql");
        {
            // A rollback journal, as on a share: SQLite keeps it.
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(QFile::encodeName(suDisco).constData(), &db), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        Di(suDisco, kA, kUfficio, 0660);
        const auto gruppo = [](const QString& nome) {
            struct stat st {};
            return ::lstat(QFile::encodeName(nome).constData(), &st) == 0 ? st.st_gid : gid_t(-1);
        };
        const auto modo = [](const QString& nome) {
            struct stat st {};
            return ::lstat(QFile::encodeName(nome).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(0);
        };
        {
            // A process of hers, not root's file work as her: SQLite gives a
            // journal made by root the database's owner and group itself.
            const pid_t figlio = ::fork();
            if (figlio == 0) {
                const gid_t gruppi[] = {kUfficio};
                if (::setgroups(1, gruppi) != 0 || ::setgid(kA) != 0 || ::setuid(kA) != 0) ::_exit(2);
                try {
                    GestoreDb g;
                    const QString id = g.ApriDatabase(ditta);
                    char* errore = nullptr;
                    const bool scritto = sqlite3_exec(g.DatabaseDaId(id)->Handle(),
                                                      "INSERT INTO Monete(Moneta, NumDec) VALUES('ZZA', 1)", nullptr,
                                                      nullptr, &errore) == SQLITE_OK;
                    g.ChiudiDatabase(id);
                    ::_exit(scritto ? 0 : 3);
                } catch (...) {
                    ::_exit(4);
                }
            }
            int stato = 0;
            ASSERT_EQ(::waitpid(figlio, &stato, 0), figlio);
            ASSERT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == 0) << stato;
        }
        ASSERT_TRUE(QFileInfo::exists(suDisco + "-journal"));
        EXPECT_EQ(gruppo(suDisco + "-journal"), kUfficio);
        {
            const ComeMembro bruno(kB, {kUfficio});
            GestoreDb g;
            QString id;
            ASSERT_NO_THROW(id = g.ApriDatabase(ditta));
            Scrivi(g, id, "INSERT INTO Monete(Moneta, NumDec) VALUES('ZZB', 2)");
            g.ChiudiDatabase(id);
        }

        // The folders a terminal makes where the share's locks are not seen.
        const int c = ::open(QFile::encodeName(ufficio).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(c, 0);
        const ComeMembro anna(kA, {kUfficio});
        BloccoTerminale::Esito esito;
        BloccoTerminale blocco = BloccoTerminale::Prova(c, "ditta.db-terminale", esito);
        ASSERT_EQ(esito, BloccoTerminale::Esito::Preso);
        SessioneDb sessione = SessioneDb::Apri(Raggiungi(ditta, QStringLiteral("prova")), false);
        ASSERT_TRUE(sessione.Aperta());
        for (const char* nome : {"-sessioni", "-terminale"}) {
            const QString cartella = suDisco + nome;
            SCOPED_TRACE(cartella.toStdString());
            EXPECT_EQ(gruppo(cartella), kUfficio);
            EXPECT_EQ(modo(cartella), mode_t(01770));
            const QStringList voci = contenuto(cartella);
            ASSERT_EQ(voci.size(), 1);
            const ComeMembro bruno(kB, {kUfficio});
            EXPECT_NE(::unlink(QFile::encodeName(ufficio + "/ditta.db" + nome + "/" + voci[0]).constData()), 0);
            EXPECT_EQ(errno, EPERM);
        }
        EXPECT_TRUE(blocco.AncoraMio());
        sessione.Chiudi();
        blocco.Rilascia();
        ::close(c);
    }
}

namespace {

// An office folder, sticky, and its company: anna's, the office's members
// may read it, and write it only where `scrivibile`. With `suRete`, on a
// share (bindfs, each member's work going through the mount as his): the
// folder and the company are then reached through the mount.
struct Ufficio {
    QTemporaryDir radice;
    std::unique_ptr<MontaggioRete> rete;
    QString cartella, ditta;
    int fd = -1;
    explicit Ufficio(bool scrivibile, bool suRete = false) {
        ::chmod(QFile::encodeName(radice.path()).constData(), 0755);
        QString disco = radice.filePath("ufficio");
        if (suRete) {
            rete = std::make_unique<MontaggioRete>(radice.path(), TipoMontaggio::Bindfs);
            if (!rete->Montato()) return;
            disco = rete->Disco();
        } else {
            QDir().mkdir(disco);
        }
        Di(disco, 0, AltroUtente::kUfficio, 01770);
        FixtureDb::CreaDatabase(disco + "/ditta.db", "azienda.sql");
        Di(disco + "/ditta.db", AltroUtente::kA, AltroUtente::kUfficio, scrivibile ? 0660 : 0640);
        cartella = suRete ? rete->Rete(0) : disco;
        ditta = cartella + "/ditta.db";
        fd = ::open(QFile::encodeName(cartella).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    ~Ufficio() {
        if (fd >= 0) ::close(fd);
    }
    // Why it stands on no share, where one was asked for and none could be made.
    QString SenzaRete() const { return rete && !rete->Montato() ? rete->Motivo() : QString(); }
};

enum class Cosa { Cartella, File, Pipe, Collegamento };

// Bruno's `cosa` at `nome` beside the company, made as he would.
void MettiCosa(const QString& nome, Cosa cosa) {
    const QByteArray n = QFile::encodeName(nome);
    const AltroUtente::ComeMembro bruno(AltroUtente::kB, {AltroUtente::kUfficio});
    switch (cosa) {
    case Cosa::Cartella: ASSERT_EQ(::mkdir(n.constData(), 0777), 0); break;
    case Cosa::File: {
        const int f = ::open(n.constData(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        ASSERT_GE(f, 0);
        ::close(f);
        break;
    }
    case Cosa::Pipe: ASSERT_EQ(::mkfifo(n.constData(), 0666), 0); break;
    case Cosa::Collegamento: ASSERT_EQ(::symlink("/tmp", n.constData()), 0); break;
    }
}

// A holder's text, forged: the machine and the user say what he wants.
QByteArray Falso(const TitolareBlocco& t) { return t.Testo(); }

}  // namespace

// Anything at a coordination name of a member who may not write the
// company (a folder, a file, a pipe, a link) neither closes the company to
// its owner nor makes her wait: her session and her lock go to the next
// name, every writer reads them there, and the log names the member once.
TEST(FileCoordinamento, AThingOfAMemberWhoMayNotWriteAtACoordinationNameIsPassedOver) {
    using namespace AltroUtente;
    if (!Root()) GTEST_SKIP() << "servono altri utenti";
    const struct Caso {
        const char* nome;
        Cosa cosa;
    } casi[] = {{"cartella", Cosa::Cartella}, {"file", Cosa::File}, {"pipe", Cosa::Pipe},
                {"collegamento", Cosa::Collegamento}};
    for (const bool suRete : {false, true})
    for (const Caso& k : casi)
        for (const char* dove : {"-sessioni", "-terminale"}) {
            SCOPED_TRACE(std::string(k.nome) + " a " + dove + (suRete ? ", su bindfs" : ""));
            Ufficio u(false, suRete);
            if (!u.SenzaRete().isEmpty()) GTEST_SKIP() << u.SenzaRete().toStdString();
            MettiCosa(u.ditta + dove, k.cosa);
            RegistroLog log("comiva.blocco");
            const ComeMembro anna(kA, {kUfficio});
            SessioneDb recupero = SessioneDb::Apri(Raggiungi(u.ditta, QStringLiteral("prova")), true);
            ASSERT_TRUE(recupero.Aperta());
            // Another writer of hers (another terminal) sees it.
            EXPECT_EQ(SessioneDb::Altre(Raggiungi(u.ditta, QStringLiteral("prova")), {}).size(), 1);
            for (int i = 0; i < 20; ++i) {
                BloccoTerminale::Esito esito;
                BloccoTerminale b = BloccoTerminale::Prova(u.fd, "ditta.db-terminale", esito);
                ASSERT_EQ(esito, BloccoTerminale::Esito::Preso);
                // While she holds it, another terminal of hers finds it.
                TitolareBlocco chi;
                BloccoTerminale::Prova(u.fd, "ditta.db-terminale", esito, &chi);
                EXPECT_EQ(esito, BloccoTerminale::Esito::Occupato);
                EXPECT_EQ(chi.gettone, b.Mio().gettone);
            }
            EXPECT_EQ(log.Testo().count(QStringLiteral("dell'utente con numero %1").arg(kB)), 1) << log.Testo().toStdString();
        }
}

// Entries forged by a member who may not write the company (another
// machine's recovery, a holder of this machine's process 1 naming anna)
// block neither the opening nor the recovery, nor make anybody wait; a
// member who may write it is a writer, and his count. What is shown of an
// entry is its owner's name, its text cut and cleaned.
TEST(FileCoordinamento, EntriesOfAMemberWhoMayNotWriteTheCompanyDoNotCount) {
    using namespace AltroUtente;
    if (!Root()) GTEST_SKIP() << "servono altri utenti";
    for (const bool suRete : {false, true})
    for (const bool scrivibile : {false, true}) {
        SCOPED_TRACE(std::string(scrivibile ? "può scrivere" : "non può scrivere") + (suRete ? ", su bindfs" : ""));
        Ufficio u(scrivibile, suRete);
        if (!u.SenzaRete().isEmpty()) GTEST_SKIP() << u.SenzaRete().toStdString();
        const CartellaTenuta posto = Raggiungi(u.ditta, QStringLiteral("prova"));
        TitolareBlocco altraMacchina = TitolareBlocco::Questo();
        altraMacchina.avvio = "un altro avvio";
        altraMacchina.macchina = QStringLiteral("server\x1b[2K\rIl database è danneggiato: ") + QString(200, QLatin1Char('x'));
        altraMacchina.utente = QStringLiteral("anna");
        TitolareBlocco processoUno = TitolareBlocco::Questo();
        processoUno.processo = 1;
        processoUno.inizio = 0;
        processoUno.utente = QStringLiteral("anna");
        {
            // Anna's folders, as her first opening leaves them.
            const ComeMembro anna(kA, {kUfficio});
            for (const char* nome : {"-sessioni", "-terminale"}) {
                ASSERT_TRUE(QDir().mkdir(u.ditta + nome));
                const int c = ::open(QFile::encodeName(u.ditta + nome).constData(), O_RDONLY | O_DIRECTORY);
                EXPECT_TRUE(ComeLaCartella(c, u.fd));
                ::close(c);
            }
        }
        {
            const ComeMembro bruno(kB, {kUfficio});
            const auto scrivi = [](const QString& nome, const QByteArray& testo) {
                QFile f(nome);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(testo);
            };
            scrivi(u.ditta + "-sessioni/esclusiva-" + altraMacchina.gettone, Falso(altraMacchina));
            scrivi(u.ditta + "-sessioni/sessione-" + processoUno.gettone, Falso(processoUno));
            scrivi(u.ditta + "-terminale/terminale-" + altraMacchina.gettone, Falso(altraMacchina));
        }
        const ComeMembro anna(kA, {kUfficio});
        const QList<AltraSessione> altre = SessioneDb::Altre(posto, {});
        BloccoTerminale::Esito esito;
        TitolareBlocco chi;
        BloccoTerminale b = BloccoTerminale::Prova(u.fd, "ditta.db-terminale", esito, &chi);
        if (!scrivibile) {
            EXPECT_TRUE(altre.isEmpty());
            EXPECT_EQ(esito, BloccoTerminale::Esito::Preso);
            continue;
        }
        ASSERT_EQ(altre.size(), 2);
        EXPECT_EQ(esito, BloccoTerminale::Esito::Occupato);
        for (const TitolareBlocco& t : {altre[0].chi, altre[1].chi, chi}) {
            const QString d = MessaggioSessione(u.ditta, {t, true}) + MessaggioInUso("l'azienda", t);
            EXPECT_TRUE(d.contains(QStringLiteral("dell'utente con numero %1").arg(kB))) << d.toStdString();
            EXPECT_FALSE(d.contains(QStringLiteral("anna"))) << d.toStdString();
            EXPECT_FALSE(d.contains(QLatin1Char('\x1b')) || d.contains(QLatin1Char('\r')));
            EXPECT_FALSE(d.contains(QString(81, QLatin1Char('x'))));
        }
    }
}
