// The damage mark beside a company file, in a folder other users write: what
// another user puts at its name is replaced as a name and never written
// through, and a mark written while a check runs outlives the check.
#include "components/core/ErroreRun.h"
#include "components/db/AccessoFile.h"
#include "components/db/GestoreDb.h"
#include "components/db/VerificaDb.h"
#include "support/AltroUtente.h"
#include "support/DanniDb.h"
#include "support/Fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Contenuto(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(illeggibile)");
}

struct stat Stato(const QString& nome) {
    struct stat st {};
    ::lstat(QFile::encodeName(nome).constData(), &st);
    return st;
}

}  // namespace

// An office folder (set-group-id, written by its group, no sticky bit): user
// B puts at the mark's name of A's company a link to a file of A's private
// folder while A's session is open; A's work then meets a damaged page. The mark takes the link's place
// as a file of A's, and the linked file keeps its content and its inode.
TEST(SegnoDiVerifica, ALinkAtTheMarksNameIsReplacedNeverWrittenThrough) {
    if (!AltroUtente::Root()) GTEST_SKIP() << "servono altri utenti";
    QTemporaryDir dir;
    if (!AltroUtente::CartellaTieneIProprietari(QFile::encodeName(dir.path()).constData()))
        GTEST_SKIP() << "questa cartella dà ogni file e collegamento a un solo utente (sshfs: quello del server "
                        "sftp): nessun collegamento di un altro utente vi si può fare";
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    const QString ufficio = dir.filePath("ufficio"), privata = dir.filePath("privata-di-a");
    ASSERT_TRUE(QDir().mkpath(ufficio) && QDir().mkpath(privata));
    ASSERT_EQ(::chown(QFile::encodeName(ufficio).constData(), 0, AltroUtente::kUfficio), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(ufficio).constData(), 02770), 0);
    const QString file = ufficio + "/azienda.db", conti = privata + "/conti.txt";
    FixtureDb::CreaDatabase(file, QStringLiteral("azienda.sql"));
    ASSERT_TRUE(DanniDb::Esegui(file, "INSERT INTO Monete (Moneta, NumDec) VALUES ('EUR', 2);"));
    DanniDb::DanneggiaRadice(file, "Monete");
    {
        QFile f(conti);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("solo di A");
    }
    for (const QString& p : {file, privata, conti})
        ASSERT_EQ(::chown(QFile::encodeName(p).constData(), AltroUtente::kA, AltroUtente::kUfficio), 0);
    ::chmod(QFile::encodeName(file).constData(), 0660);
    ::chmod(QFile::encodeName(privata).constData(), 0700);
    const struct stat prima = Stato(conti);
    {
        GestoreDb g;
        QString id;
        {
            const AltroUtente::Come a(AltroUtente::kA, AltroUtente::kUfficio);
            id = g.ApriDatabase(file);
        }
        {
            const AltroUtente::Come b(AltroUtente::kB, AltroUtente::kUfficio);
            ASSERT_EQ(::symlink(QFile::encodeName(conti).constData(),
                                QFile::encodeName(fileSegnoVerifica(file)).constData()),
                      0);
        }
        const AltroUtente::Come a(AltroUtente::kA, AltroUtente::kUfficio);
        EXPECT_THROW(g.EseguiSql(id, "UPDATE Monete SET NumDec = NumDec"), ErroreRun);
        g.ChiudiDatabase(id);
    }
    EXPECT_EQ(Contenuto(conti), "solo di A");
    EXPECT_EQ(Stato(conti).st_ino, prima.st_ino);
    const struct stat segno = Stato(fileSegnoVerifica(file));
    EXPECT_TRUE(S_ISREG(segno.st_mode));
    EXPECT_EQ(segno.st_uid, AltroUtente::kA);
    EXPECT_TRUE(Contenuto(fileSegnoVerifica(file)).contains("errore"));
    EXPECT_EQ(QDir(ufficio).entryList({"azienda.db-verifica*"}, QDir::AllEntries | QDir::System),
              QStringList{"azienda.db-verifica"});
    EXPECT_TRUE(QDir(privata).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) ==
                QStringList{"conti.txt"});
}

// A check passes while the mark is written again (damage met meanwhile by
// another process), and once more just after the check set the mark aside:
// the newest mark stays at the name, the one set aside does not take its
// place, and nothing is left under another name.
TEST(SegnoDiVerifica, AMarkWrittenMeanwhileIsPutBackWithoutReplacingANewerOne) {
    QTemporaryDir dir;
    const QString file = dir.filePath("azienda.db");
    FixtureDb::CreaDatabase(file, QStringLiteral("azienda.sql"));
    segnaDaVerificare(file, "pagina danneggiata");
    const QByteArray letto = segnoVerifica(file);
    ASSERT_FALSE(letto.isNull());
    segnaDaVerificare(file, "durante il controllo");
    ImpostaPassoProva([&](const char* passo, const QString&) {
        if (QByteArray(passo) == "segno-messo-da-parte") segnaDaVerificare(file, "dopo che il segno fu messo da parte");
    });
    verificato(file, letto);
    ImpostaPassoProva(nullptr);
    EXPECT_TRUE(Contenuto(fileSegnoVerifica(file)).contains("dopo che il segno fu messo da parte"))
        << Contenuto(fileSegnoVerifica(file)).toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList({"azienda.db-verifica*"}, QDir::AllEntries | QDir::Hidden | QDir::System),
              QStringList{"azienda.db-verifica"});
}
