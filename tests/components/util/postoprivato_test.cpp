// The user's private folder and the walk that judges a path: a folder is
// safe when only this user or the administrator can rename it. The other
// users are real (setfsuid to their numbers, as root).
#include "components/util/PostoPrivato.h"
#include "support/AltroUtente.h"
#include "support/VariabileAmbiente.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void cartella(const QString& nome, uid_t uid, mode_t modo) {
    ASSERT_TRUE(QDir().mkpath(nome));
    ASSERT_EQ(::chown(QFile::encodeName(nome).constData(), uid, uid), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(nome).constData(), modo), 0);
}

TEST(PostoPrivato, APathIsSafeOnlyWhenNobodyElseCanRenameAFolderOfIt) {
    if (!AltroUtente::Root()) GTEST_SKIP() << "other users' folders need root";
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const uid_t io = ::geteuid();
    const QString d = dir.path();
    cartella(d + "/mia", io, 0755);
    cartella(d + "/mia/dentro", io, 0700);
    cartella(d + "/gruppo", io, 0775);
    cartella(d + "/gruppo/dentro", io, 0700);
    cartella(d + "/tutti", io, 0777);
    cartella(d + "/tutti/dentro", io, 0700);
    cartella(d + "/sticky", io, 01777);
    cartella(d + "/sticky/mia", io, 0700);
    cartella(d + "/sticky/altrui", AltroUtente::kA, 0700);
    cartella(d + "/altrui", AltroUtente::kA, 0755);
    cartella(d + "/altrui/dentro", io, 0700);
    ASSERT_EQ(::symlink("mia/dentro", QFile::encodeName(d + "/collegamento").constData()), 0);
    ASSERT_EQ(::symlink("tutti/dentro", QFile::encodeName(d + "/verso-tutti").constData()), 0);
    // Another user's link in this user's folder (made before the folder
    // was closed to him): nobody else can rename it, but it is his.
    ASSERT_EQ(::symlink("dentro", QFile::encodeName(d + "/mia/suo").constData()), 0);
    ASSERT_EQ(::lchown(QFile::encodeName(d + "/mia/suo").constData(), AltroUtente::kA, AltroUtente::kA), 0);
    const QString a = QStringLiteral("con numero %1").arg(AltroUtente::kA);
    const struct {
        const char* nome;
        QString percorso;
        QString motivo;  // empty: safe
    } casi[] = {
        {"the root", "/", {}},
        {"own folders", d + "/mia/dentro", {}},
        {"in a group's folder", d + "/gruppo/dentro",
         "\"" + d + "/gruppo/dentro\" può essere rinominata o sostituita dagli utenti del gruppo"},
        {"in a folder open to all", d + "/tutti/dentro",
         "\"" + d + "/tutti/dentro\" può essere rinominata o sostituita da ogni utente"},
        {"own folder in a sticky folder", d + "/sticky/mia", {}},
        {"another's folder in a sticky folder", d + "/sticky/altrui",
         "\"" + d + "/sticky/altrui\" può essere rinominata o sostituita dall'utente " + a},
        {"in another user's folder", d + "/altrui/dentro",
         "\"" + d + "/altrui/dentro\" può essere rinominata o sostituita dall'utente " + a},
        {"through an own link", d + "/collegamento", {}},
        {"through an own link to an open place", d + "/verso-tutti",
         "\"" + d + "/tutti/dentro\" può essere rinominata o sostituita da ogni utente"},
        {"through another user's link", d + "/mia/suo/x",
         "\"" + d + "/mia/suo\" è un collegamento dell'utente " + a},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        EXPECT_EQ(PercorsoSicuro(caso.percorso), caso.motivo);
    }
}

// The names in `cartella` beginning with `prefisso`.
QStringList Nomi(const QString& cartella, const QString& prefisso) {
    return QDir(cartella).entryList({prefisso + "*"}, QDir::AllEntries | QDir::System | QDir::Hidden, QDir::Name);
}

// Folders made as another user, really: a process of his own (setpriv).
void CartelleDi(uid_t uid, const QStringList& nomi, const QString& modo) {
    QProcess p;
    p.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid),
                                                   QStringLiteral("--clear-groups"), QStringLiteral("mkdir"),
                                                   QStringLiteral("-m"), modo} +
                                           nomi);
    ASSERT_TRUE(p.waitForFinished());
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// Without a session folder the private folder is in the temporary folder,
// under a name nobody can take in advance: twenty folders another user made
// at the names a guess would try, and look-alikes of the wrong owner or
// mode, never stand for it nor keep the user from one, and the next call
// finds the same folder again.
TEST(PostoPrivato, FoldersOthersMadeInAdvanceNeverStandInTheWay) {
    if (!AltroUtente::Root()) GTEST_SKIP() << "another user's folders need root";
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString tmp = dir.filePath("tmp");
    cartella(tmp, 0, 01777);
    VariabileAmbiente sessione("XDG_RUNTIME_DIR", QByteArray());
    VariabileAmbiente temporanea("TMPDIR", QFile::encodeName(tmp));
    const QString prefisso = QStringLiteral("comiva-%1-").arg(::geteuid());
    // His, at the names a guess would try and first by name ("-" sorts
    // before any digit or letter).
    QStringList suoi{tmp + QStringLiteral("/comiva-%1").arg(::geteuid()), tmp + "/" + prefisso + "-"};
    for (int i = 0; i < 20; ++i) suoi << tmp + "/" + prefisso + QString::number(i);
    CartelleDi(AltroUtente::kA, suoi, "0700");
    CartelleDi(AltroUtente::kA, {tmp + "/" + prefisso + "00"}, "0777");
    // One of the user's own that others may enter, before any he could make.
    cartella(tmp + "/" + prefisso + "-aperta", ::geteuid(), 0755);
    const QStringList prima = Nomi(tmp, prefisso);
    ASSERT_EQ(prima.size(), 23);

    QString errore;
    const QString privata = CartellaPrivata(errore);
    ASSERT_TRUE(privata.startsWith(tmp + "/" + prefisso)) << errore.toStdString();
    EXPECT_FALSE(prima.contains(QFileInfo(privata).fileName()));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(privata).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(CartellaPrivata(errore), privata);
    EXPECT_EQ(Nomi(tmp, prefisso).size(), 24);
    const QString nuova = NuovaCartellaPrivata("prova-", errore);
    EXPECT_TRUE(nuova.startsWith(privata + "/prova-")) << errore.toStdString();

    // A temporary folder another user owns is no place for it.
    const QString suo = dir.filePath("suo");
    cartella(suo, AltroUtente::kA, 0755);
    VariabileAmbiente sua("TMPDIR", QFile::encodeName(suo));
    EXPECT_EQ(CartellaPrivata(errore), QString());
    EXPECT_EQ(errore, QStringLiteral("La cartella temporanea \"%1\" non è sicura: le cartelle create lì possono essere "
                                     "rinominate o sostituite dall'utente con numero %2. Impostare TMPDIR su una "
                                     "cartella che solo l'utente e l'amministratore possono modificare")
                          .arg(suo)
                          .arg(AltroUtente::kA));
}

// Who may write where, by the modes, for the log another user named.
TEST(PostoPrivato, WhetherAnotherUserCouldWriteAFile) {
    if (!AltroUtente::Root()) GTEST_SKIP() << "other users' files need root";
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString d = dir.path();
    cartella(d + "/privata", 0, 0700);
    cartella(d + "/aperta", 0, 0777);
    cartella(d + "/sua", AltroUtente::kA, 0700);
    cartella(d + "/leggibile", 0, 0755);
    cartella(d + "/privata/aperta", 0, 0777);
    {
        QFile f(d + "/leggibile/suo.log");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::chown(QFile::encodeName(d + "/leggibile/suo.log").constData(), AltroUtente::kA, AltroUtente::kA), 0);
    {
        QFile f(d + "/privata/suo.log");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::chown(QFile::encodeName(d + "/privata/suo.log").constData(), AltroUtente::kA, AltroUtente::kA), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(d + "/privata").constData(), QFile::encodeName(d + "/aperta/verso").constData()),
              0);
    const struct {
        const char* nome;
        QString file;
        bool puo;
    } casi[] = {
        {"in a private folder", d + "/privata/posta.log", false},
        {"in a folder open to all", d + "/aperta/posta.log", true},
        {"in his own folder", d + "/sua/posta.log", true},
        {"a file of his own in a folder he may not write", d + "/leggibile/suo.log", true},
        {"a new file in a folder he may not write", d + "/leggibile/nuovo.log", false},
        {"through a link to a private folder", d + "/aperta/verso/posta.log", false},
        {"a file of his own in a folder he may not enter", d + "/privata/suo.log", false},
        {"an open folder inside one he may not enter", d + "/privata/aperta/posta.log", false},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        EXPECT_EQ(UtentePuoScrivere(AltroUtente::kA, caso.file), caso.puo);
        EXPECT_TRUE(UtentePuoScrivere(0, caso.file));
    }
}

}  // namespace

// The program's private folder is this user's own and open to nobody else:
// a folder of its look that others may enter or read (made with a lax
// umask), or that is no folder, or a link to a private folder, is passed
// over; a private folder of the user's own is found again, whatever its name.
TEST(PostoPrivato, OnlyAFolderOfItsOwnThatNobodyElseMayEnterServes) {
    struct Caso {
        const char* che;
        std::function<void(const QString&)> metti;
        bool serve;
    };
    const Caso casi[] = {
        {"a folder others may enter", [](const QString& n) { cartella(n, ::geteuid(), 0755); }, false},
        {"a folder its group may read", [](const QString& n) { cartella(n, ::geteuid(), 0740); }, false},
        {"a file", [](const QString& n) {
             QFile f(n);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         }, false},
        {"a link to a private folder", [](const QString& n) {
             cartella(n + "-vera", ::geteuid(), 0700);
             ASSERT_EQ(::symlink(QFile::encodeName(n + "-vera").constData(), QFile::encodeName(n).constData()), 0);
         }, false},
        {"a private folder of its own", [](const QString& n) { cartella(n, ::geteuid(), 0700); }, true},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.che);
        QTemporaryDir dir;
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0700), 0);
        VariabileAmbiente sessione("XDG_RUNTIME_DIR", QByteArray());
        VariabileAmbiente temporanea("TMPDIR", QFile::encodeName(dir.path()));
        const QString nome = dir.filePath(QStringLiteral("comiva-%1-0").arg(::geteuid()));
        c.metti(nome);
        QString errore;
        const QString privata = CartellaPrivata(errore);
        ASSERT_FALSE(privata.isEmpty()) << errore.toStdString();
        EXPECT_EQ(privata == nome, c.serve);
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(privata).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
}
