// Taking over a terminal's lock that is judged free to take (its holder's
// process is dead, or another machine's lease lapsed) while
// another terminal is quicker: the lock is moved aside before it is removed,
// and a lock that turns out to be a new holder's goes back to its name.
#include "components/db/AccessoFile.h"
#include "components/db/BloccoTerminale.h"
#include "support/AltroUtente.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QByteArray kNome = "ditta.db-terminale";

// A lock folder as a terminal leaves it, naming `chi`.
void bloccoLasciato(const QString& dir, const TitolareBlocco& chi) {
    const QString blocco = dir + QLatin1Char('/') + QString::fromUtf8(kNome);
    ASSERT_TRUE(QDir().mkpath(blocco));
    QFile f(blocco + QStringLiteral("/terminale-") + QString::fromUtf8(chi.gettone));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(chi.Testo());
}

// The number of a process of this machine that is no more.
pid_t processoFinito() {
    const pid_t figlio = ::fork();
    if (figlio == 0) ::_exit(0);
    ::waitpid(figlio, nullptr, 0);
    return figlio;
}

}  // namespace

// Between the look at the lock and its move aside, its holder goes and a
// new terminal takes the name: the new holder's lock stays at the name, and
// the one taking over neither removes it nor believes the name freed; it is
// told the new holder.
TEST(SubentroBlocco, ANewHolderWhoTookTheNameMeanwhileKeepsIt) {
    const struct Caso {
        const char* nome;
        bool diAltraMacchina;
    } casi[] = {
        {"un processo terminato di questa macchina", false},
        {"un'altra macchina, la cui locazione è scaduta", true},
    };
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.nome);
        QTemporaryDir dir;
        const int c = ::open(QFile::encodeName(dir.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(c, 0);
        // Another machine's as an older version writes it, naming no identity.
        TitolareBlocco vecchio = caso.diAltraMacchina ? TitolareBlocco() : TitolareBlocco::Questo();
        if (caso.diAltraMacchina) vecchio.macchina = QStringLiteral("ufficio-2");
        vecchio.processo = caso.diAltraMacchina ? 4242 : processoFinito();
        vecchio.gettone = "00aa11bb22cc33dd";
        ASSERT_NO_FATAL_FAILURE(bloccoLasciato(dir.path(), vecchio));
        if (caso.diAltraMacchina) {
            const struct timespec ora[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD,
                                  QFile::encodeName(dir.filePath(QString::fromUtf8(kNome + "/terminale-" + vecchio.gettone)))
                                      .constData(),
                                  ora, 0),
                      0);
        }

        BloccoTerminale nuovo;
        bool venuto = false;
        ImpostaPassoProva([&](const char* passo, const QString&) {
            if (std::strcmp(passo, "prima-di-togliere-blocco") != 0 || venuto) return;
            venuto = true;
            QDir(dir.filePath(QString::fromUtf8(kNome))).removeRecursively();
            BloccoTerminale::Esito e;
            nuovo = BloccoTerminale::Prova(c, kNome, e);
        });
        BloccoTerminale::Esito esito;
        TitolareBlocco chi;
        const BloccoTerminale preso = BloccoTerminale::Prova(c, kNome, esito, &chi);
        ImpostaPassoProva({});
        ASSERT_TRUE(venuto);
        ASSERT_TRUE(nuovo.Preso());
        EXPECT_FALSE(preso.Preso());
        EXPECT_EQ(esito, BloccoTerminale::Esito::Occupato);
        const QString suo = QString::fromLatin1(nuovo.Mio().gettone);
        EXPECT_EQ(QString::fromLatin1(chi.gettone), suo);
        EXPECT_EQ(QString::fromLatin1(BloccoTerminale::Titolare(c, kNome).gettone), suo);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QString::fromUtf8(kNome)});
        nuovo.Rilascia();
        ::close(c);
    }
}

// A member of an office killed while holding the lock in the office's
// sticky folder, where only he may move or remove the lock's folder, and the
// lock keeps the sticky bit: another member passes his holder over at once,
// taking the lock inside his folder, and again later, and never removes
// what is his; once its maker takes and gives it back, the folder is bare.
TEST(SubentroBlocco, ADeadMembersLockInAStickyFolderIsTakenOverAndNothingStays) {
    using namespace AltroUtente;
    if (!Root()) GTEST_SKIP() << "servono altri utenti";
    QTemporaryDir radice;
    ASSERT_EQ(::chmod(QFile::encodeName(radice.path()).constData(), 0755), 0);
    const QString ufficio = radice.filePath("ufficio");
    ASSERT_TRUE(QDir().mkdir(ufficio));
    ASSERT_EQ(::chown(QFile::encodeName(ufficio).constData(), 0, kUfficio), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(ufficio).constData(), 03770), 0);
    const int c = ::open(QFile::encodeName(ufficio).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(c, 0);
    const pid_t morto = ::fork();
    if (morto == 0) {
        const Come a(kA, kUfficio);
        BloccoTerminale::Esito e;
        BloccoTerminale b = BloccoTerminale::Prova(c, kNome, e);
        ::_exit(e == BloccoTerminale::Esito::Preso ? 0 : 1);
    }
    int stato = 0;
    ::waitpid(morto, &stato, 0);
    ASSERT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == 0);
    const TitolareBlocco lasciato = BloccoTerminale::Titolare(c, kNome);
    ASSERT_EQ(lasciato.processo, morto);
    // The lock keeps the office folder's sticky bit and group.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(ufficio + "/" + QString::fromUtf8(kNome)).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode_t(03770));
    EXPECT_EQ(st.st_gid, kUfficio);
    const auto resto = [&] { return QDir(ufficio).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); };
    for (const uid_t chi : {kB, kC, kA}) {
        SCOPED_TRACE(chi);
        const Come come(chi, kUfficio);
        BloccoTerminale::Esito esito;
        BloccoTerminale preso = BloccoTerminale::Prova(c, kNome, esito);
        ASSERT_EQ(esito, BloccoTerminale::Esito::Preso);
        EXPECT_EQ(BloccoTerminale::Titolare(c, kNome).gettone, preso.Mio().gettone);
        preso.Rilascia();
        // The dead member's folder and his holder's file are all that may
        // stay until he comes again.
        if (chi != kA) {
            EXPECT_EQ(resto(), QStringList{QString::fromUtf8(kNome)});
            EXPECT_FALSE(BloccoTerminale::Titolare(c, kNome).Vivo());
            EXPECT_TRUE(QFileInfo::exists(ufficio + "/" + QString::fromUtf8(kNome) + "/terminale-" +
                                          QString::fromLatin1(lasciato.gettone)));
        }
    }
    EXPECT_EQ(resto(), QStringList{});
    ::close(c);
}
