// The demo bookkeeping's program on a database in a folder the office
// shares: a link another member (a real second user) put at the database's
// name, or on its path, leads it nowhere: refused, naming the link, and the
// user's private company it leads to is left as it was. The user's own
// database there is written.
#include "support/AltroUtente.h"
#include "support/FileProva.h"
#include "support/Fixture.h"
#include "support/PercorsiTest.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs `comando` as the office's other member, a process of his own.
bool ComeMembro(const QStringList& comando) {
    QStringList argomenti{QStringLiteral("--reuid=%1").arg(AltroUtente::kB),
                          QStringLiteral("--regid=%1").arg(AltroUtente::kUfficio), QStringLiteral("--clear-groups")};
    argomenti << comando;
    return QProcess::execute(QStringLiteral("setpriv"), argomenti) == 0;
}

}  // namespace

TEST(GeneraContabilita, WritesNothingThroughAnotherMembersLink) {
    if (!AltroUtente::Root()) GTEST_SKIP() << "another user's links need root";
    struct Caso {
        const char* nome;
        QStringList link;  // what the member makes in the office's folder: {name, where it leads}
        const char* database;  // the name given, below the office's folder
        bool scritto;
    };
    const Caso casi[] = {
        {"a member's link at the database's name", {"ditta.db", "../privata/ditta.db"}, "ditta.db", false},
        {"a member's link on the database's path", {"sotto", "../privata"}, "sotto/ditta.db", false},
        {"the user's own database", {}, "propria.db", true},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const QString privata = dir.filePath("privata"), ufficio = dir.filePath("ufficio");
        ASSERT_TRUE(QDir().mkpath(privata));
        ASSERT_TRUE(QDir().mkpath(ufficio));
        ASSERT_EQ(::chown(QFile::encodeName(ufficio).constData(), 0, AltroUtente::kUfficio), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(ufficio).constData(), 02775), 0);
        FixtureDb::CreaDatabase(privata + "/ditta.db", QStringLiteral("azienda.sql"));
        FixtureDb::CreaDatabase(ufficio + "/propria.db", QStringLiteral("azienda.sql"));
        ASSERT_EQ(::chmod(QFile::encodeName(privata).constData(), 0700), 0);
        if (!c.link.isEmpty())
            ASSERT_TRUE(ComeMembro({QStringLiteral("ln"), QStringLiteral("-s"), c.link[1], ufficio + "/" + c.link[0]}));
        const QByteArray primaPrivata = Contenuto(privata + "/ditta.db");
        const QByteArray primaPropria = Contenuto(ufficio + "/propria.db");

        QProcess p;
        p.start(CartellaBin() + "/genera_contabilita",
                {ufficio + "/" + c.database, "--registrazioni", "5", "--fittizie", "1", "--seme", "3"});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString uscita = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(Contenuto(privata + "/ditta.db"), primaPrivata) << "the private company was written";
        if (c.scritto) {
            EXPECT_EQ(p.exitCode(), 0) << uscita.toStdString();
            EXPECT_NE(Contenuto(ufficio + "/propria.db"), primaPropria);
        } else {
            EXPECT_NE(p.exitCode(), 0);
            EXPECT_TRUE(uscita.contains(QStringLiteral("collegamento"))) << uscita.toStdString();
        }
    }
}
