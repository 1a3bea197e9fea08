// A terminal on a share whose lock another machine took over, a read that
// meets a page half written, a file replaced under an open terminal: two
// mounts of one folder stand for two machines.
#include "components/core/ErroreRun.h"
#include "components/db/BloccoTerminale.h"
#include "components/db/GenereFileSystem.h"
#include "components/db/GestoreDb.h"
#include "components/db/SqliteCondiviso.h"
#include "components/db/VerificaDb.h"
#include "support/MontaggioRete.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void creaDatabase(const QString& file) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode=TRUNCATE; CREATE TABLE Prova(Id INTEGER PRIMARY KEY, Chiave TEXT UNIQUE, "
                           "Testo TEXT);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

int descrittoriAperti() { return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size()); }

}  // namespace

// A repair on another machine puts a new file at the company's name while a
// terminal writes it: the terminal is told, and never dies of it.
TEST(SqliteCondiviso, AFileReplacedUnderAnOpenTerminalIsAnErrorNotACrash) {
    ImpostaCondivisioniConLockComuni({});
    QTemporaryDir dir;
    MontaggioRete m(dir.path(), TipoMontaggio::Bindfs, 2);
    SALTA_SENZA_RETE(m);
    creaDatabase(m.Disco() + "/ditta.db");
    int tubo[2];
    ASSERT_EQ(::pipe(tubo), 0);
    const pid_t figlio = ::fork();
    if (figlio == 0) {
        ::close(tubo[0]);
        ::alarm(60);
        // 3: told that the file was replaced; 4: any other error; 5: a
        // descriptor left open after the close; 0: no error.
        int uscita = 0;
        const int aperti = descrittoriAperti();
        try {
            GestoreDb g;
            g.ImpostaAttesaBlocco(200);
            const QString id = g.ApriDatabase(m.Rete(0) + "/ditta.db");
            for (int i = 0; i < 300; ++i) {
                try {
                    g.InTransazione(id, [&] {
                        g.EseguiSql(id, QStringLiteral("INSERT INTO Prova(Chiave, Testo) VALUES ('%1', '%2')")
                                            .arg(i)
                                            .arg(QString(300, QLatin1Char('x'))));
                    });
                } catch (const ErroreRun& e) {
                    if (uscita == 0) uscita = e.descrizione().contains(QStringLiteral("è stato sostituito")) ? 3 : 4;
                }
                if (i == 5) {
                    const char c = 'x';
                    [[maybe_unused]] const ssize_t n = ::write(tubo[1], &c, 1);
                }
            }
            g.ChiudiDatabase(id);
            if (uscita == 3 && descrittoriAperti() != aperti) uscita = 5;
        } catch (const ErroreRun&) {
            uscita = 4;
        }
        ::_exit(uscita);
    }
    ::close(tubo[1]);
    char c = 0;
    ASSERT_EQ(::read(tubo[0], &c, 1), 1);
    // The repair's way: a new file made beside, then renamed over the name.
    creaDatabase(m.Rete(1) + "/nuovo.db");
    ASSERT_EQ(::rename(QFile::encodeName(m.Rete(1) + "/nuovo.db").constData(),
                       QFile::encodeName(m.Rete(1) + "/ditta.db").constData()),
              0);
    int stato = 0;
    ASSERT_EQ(::waitpid(figlio, &stato, 0), figlio);
    ::close(tubo[0]);
    EXPECT_FALSE(WIFSIGNALED(stato)) << "segnale " << WTERMSIG(stato);
    EXPECT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == 3) << stato;
}
