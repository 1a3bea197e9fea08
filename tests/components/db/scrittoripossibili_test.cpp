// Who could have written a file, read from real files with real modes and
// access lists; and whether a writer could reach something himself, checked
// against the kernel's own answer for a real process of that user.
#include "components/db/ScrittoriPossibili.h"
#include "support/AltroUtente.h"
#include "support/SenzaProc.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace AltroUtente;

// A group nobody of these tests is in, for a process that matches no entry.
constexpr gid_t kNessuno = 60099;

QByteArray C(const QString& s) { return QFile::encodeName(s); }

bool Setfacl(const QString& voci, const QString& file) {
    if (voci.isEmpty()) return true;
    QProcess p;
    p.start(QStringLiteral("setfacl"), {QStringLiteral("-m"), voci, file});
    return p.waitForFinished() && p.exitCode() == 0;
}

// A file with owner, group, mode and access list as a case says.
struct Caso {
    const char* nome;
    mode_t modo;
    uid_t proprietario = kA;
    gid_t gruppo = kUfficio;
    const char* lista = "";    // setfacl -m entries
    bool altroNome = false;    // a second hard name
    const char* scrittori;     // ScrittoriInTesto expected
};

const Caso kCasi[] = {
    {.nome = "solo il proprietario", .modo = 0644, .scrittori = "u60001"},
    {.nome = "il gruppo può scrivere", .modo = 0664, .scrittori = "u60001 g60010"},
    {.nome = "chiunque può scrivere", .modo = 0666, .scrittori = "*"},
    {.nome = "un altro nome", .modo = 0600, .altroNome = true, .scrittori = "*!"},
    {.nome = "un altro nome, anche dell'amministratore", .modo = 0644, .proprietario = 0, .gruppo = 0,
     .altroNome = true, .scrittori = "*!"},
    {.nome = "dell'amministratore", .modo = 0644, .proprietario = 0, .gruppo = 0, .scrittori = ""},
    {.nome = "dell'amministratore, il gruppo può scrivere", .modo = 0664, .proprietario = 0, .scrittori = "g60010"},
    // The mode's group bits show the mask, not the group's entry.
    {.nome = "lista: un utente scrive", .modo = 0644, .lista = "u:60002:rw", .scrittori = "u60001 u60002"},
    {.nome = "lista: un gruppo scrive, quello del file no", .modo = 0640, .lista = "g:60011:rw,g::r",
     .scrittori = "u60001 g60011"},
    {.nome = "lista: la maschera toglie la scrittura", .modo = 0644, .lista = "u:60002:rw,g:60011:rw,m::r",
     .scrittori = "u60001"},
    {.nome = "lista: la maschera lascia scrivere il gruppo del file", .modo = 0644, .lista = "g::rw,u:60003:r",
     .scrittori = "u60001 g60010"},
};

class ScrittoriPossibiliTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Root()) GTEST_SKIP() << "servono i permessi dell'amministratore per cambiare proprietario ai file";
        ASSERT_TRUE(dir_.isValid());
        ASSERT_EQ(::chmod(C(dir_.path()).constData(), 0755), 0);
    }

    QString Prepara(const Caso& c) {
        const QString file = dir_.filePath(QString::fromUtf8(c.nome).replace(QLatin1Char(' '), QLatin1Char('_')));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        EXPECT_EQ(::chown(C(file).constData(), c.proprietario, c.gruppo), 0);
        EXPECT_EQ(::chmod(C(file).constData(), c.modo), 0);
        EXPECT_TRUE(Setfacl(QString::fromUtf8(c.lista), file)) << c.lista;
        if (c.altroNome) EXPECT_EQ(::link(C(file).constData(), C(file + ".altro").constData()), 0);
        return file;
    }

    // The kernel's answer: `test -r/-w/-x` run by a process of `uid` whose
    // only group is `gid`.
    static bool Kernel(uid_t uid, gid_t gid, const QString& nome, int bit) {
        QProcess p;
        const char* prova = bit == 4 ? "-r" : bit == 2 ? "-w" : "-x";
        p.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(gid),
                                             QStringLiteral("--clear-groups"), QStringLiteral("test"),
                                             QString::fromLatin1(prova), nome});
        EXPECT_TRUE(p.waitForFinished());
        return p.exitCode() == 0;
    }

    QTemporaryDir dir_;
};

TEST_F(ScrittoriPossibiliTest, WritersOfAFileAreEveryoneItsModesAccessListAndNamesLetWrite) {
    for (const Caso& c : kCasi) {
        SCOPED_TRACE(c.nome);
        const QString file = Prepara(c);
        const int fd = ::open(C(file).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const auto d = DirittiDi(fd);
        ::close(fd);
        ASSERT_TRUE(d);
        EXPECT_EQ(ScrittoriInTesto(ScrittoriPossibili(*d)), QString::fromUtf8(c.scrittori));
        // By name it reads the same list.
        EXPECT_EQ(ScrittoriInTesto(ScrittoriPossibili(*DirittiDiNome(file))), QString::fromUtf8(c.scrittori));
        EXPECT_EQ(SoloDi(ScrittoriPossibili(*d), kA), QByteArray(c.scrittori) == "u60001" || QByteArray(c.scrittori).isEmpty());
    }
}

TEST_F(ScrittoriPossibiliTest, EachWriterCanDoWhatTheKernelLetsARealProcessOfHisDo) {
    // A user named by the list, a member of the file's group or of a listed
    // group, and a stranger: the predicate agrees with the kernel, for the
    // real process of each, on every case's file.
    const struct {
        const char* nome;
        Scrittore chi;
        uid_t uid;
        gid_t gid;
    } kChi[] = {
        {"un utente senza gruppi", {.tipo = Scrittore::Tipo::Utente, .utente = kB}, kB, kNessuno},
        {"il proprietario", {.tipo = Scrittore::Tipo::Utente, .utente = kA}, kA, kNessuno},
        {"un membro del gruppo del file", {.tipo = Scrittore::Tipo::Gruppo, .gruppo = kUfficio}, 60097, kUfficio},
        {"un membro di un gruppo della lista", {.tipo = Scrittore::Tipo::Gruppo, .gruppo = 60011}, 60097, 60011},
    };
    for (const Caso& c : kCasi) {
        const QString file = Prepara(c);
        const auto d = DirittiDiNome(file);
        ASSERT_TRUE(d);
        for (const auto& k : kChi)
            for (const int bit : {4, 2}) {
                SCOPED_TRACE(QStringLiteral("%1, %2, bit %3").arg(QString::fromUtf8(c.nome), QString::fromUtf8(k.nome)).arg(bit).toStdString());
                EXPECT_EQ(Puo(k.chi, *d, bit), Kernel(k.uid, k.gid, file, bit));
            }
        // Anyone could only where a stranger, and everyone the list names, could.
        const bool chiunque = Puo({.tipo = Scrittore::Tipo::Chiunque}, *d, 2);
        if (chiunque) EXPECT_TRUE(Kernel(60098, kNessuno, file, 2)) << c.nome;
        EXPECT_EQ(chiunque, QByteArray(c.nome) == "chiunque può scrivere") << c.nome;
    }
}

TEST_F(ScrittoriPossibiliTest, AWalkNamesTheWriterWhoCannotReachAPathAndWhere) {
    // /d/privata 0700 of A; /d/ufficio 2770 A:ufficio; /d/lista 0700 of A
    // with an entry letting B in; a file of the office's 0660 and one 0640.
    const QString privata = dir_.filePath("privata"), ufficio = dir_.filePath("ufficio"),
                  lista = dir_.filePath("lista");
    for (const QString& c : {privata, ufficio, lista}) ASSERT_TRUE(QDir().mkdir(c));
    ASSERT_EQ(::chown(C(privata).constData(), kA, kA), 0);
    ASSERT_EQ(::chmod(C(privata).constData(), 0700), 0);
    ASSERT_EQ(::chown(C(ufficio).constData(), kA, kUfficio), 0);
    ASSERT_EQ(::chmod(C(ufficio).constData(), 02770), 0);
    ASSERT_EQ(::chown(C(lista).constData(), kA, kA), 0);
    ASSERT_EQ(::chmod(C(lista).constData(), 0700), 0);
    ASSERT_TRUE(Setfacl(QStringLiteral("u:60002:rwx"), lista));
    for (const char* n : {"comune.txt", "sola.txt"}) {
        const QString f = ufficio + QLatin1Char('/') + QLatin1String(n);
        QFile(f).open(QIODevice::WriteOnly);
        ASSERT_EQ(::chown(C(f).constData(), kA, kUfficio), 0);
        ASSERT_EQ(::chmod(C(f).constData(), QByteArray(n) == "comune.txt" ? 0660 : 0640), 0);
    }
    // A link of B's in the office leading into A's private folder.
    ASSERT_EQ(::symlink(C(privata).constData(), C(ufficio + "/via").constData()), 0);
    ASSERT_EQ(::lchown(C(ufficio + "/via").constData(), kB, kUfficio), 0);

    const Scrittore membro{.tipo = Scrittore::Tipo::Gruppo, .gruppo = kUfficio};
    const Scrittore b{.tipo = Scrittore::Tipo::Utente, .utente = kB};
    const Scrittore a{.tipo = Scrittore::Tipo::Utente, .utente = kA};
    const struct {
        const char* nome;
        std::vector<Scrittore> chi;
        QString percorso;
        int bit;
        QString atteso;  // a part of the answer; empty: all could
    } kPercorsi[] = {
        {"un membro scrive il file dell'ufficio", {membro}, ufficio + "/comune.txt", 2, {}},
        {"un membro non scrive quello di sola lettura", {a, membro}, ufficio + "/sola.txt", 2,
         "un membro del gruppo con numero 60010 non può scrivere il file \"" + ufficio + "/sola.txt\""},
        {"un membro crea un file nell'ufficio", {membro}, ufficio + "/nuovo.log", 2, {}},
        {"un membro non entra nella cartella privata", {membro}, privata + "/log", 2,
         "un membro del gruppo con numero 60010 non può entrare nella cartella \"" + privata + "\""},
        {"neanche attraverso il collegamento", {membro}, ufficio + "/via/log", 2,
         "non può entrare nella cartella \"" + privata + "\""},
        {"il proprietario sì", {a}, ufficio + "/via/log", 2, {}},
        {"un utente della lista entra e crea", {b}, lista + "/log", 2, {}},
        {"un membro non è nella lista", {membro}, lista + "/log", 2, "non può entrare nella cartella \"" + lista + "\""},
        {"chiunque non entra nell'ufficio", {Scrittore{}}, ufficio + "/comune.txt", 4,
         "un utente qualsiasi non può entrare nella cartella \"" + ufficio + "\""},
    };
    for (const auto& k : kPercorsi) {
        SCOPED_TRACE(k.nome);
        const QString no = ChiNonRaggiunge(k.chi, k.percorso, k.bit);
        if (k.atteso.isEmpty()) EXPECT_TRUE(no.isEmpty()) << no.toStdString();
        else EXPECT_TRUE(no.contains(k.atteso)) << no.toStdString();
    }
}

TEST_F(ScrittoriPossibiliTest, AnAccessListIsReadOnAFileHeldByPathAloneWithoutProc) {
    // Held by O_PATH, where /proc is hidden: read through its folder, the
    // list's writer is still seen; nothing is guessed from the modes.
    const Caso c{.nome = "lista senza proc", .modo = 0644, .lista = "u:60002:rw", .scrittori = "u60001 u60002"};
    const QString file = Prepara(c);
    QString motivo;
    const int esito = SenzaProc(
        [&] {
            const int cartella = ::open(C(dir_.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            const int fd = ::openat(cartella, "lista_senza_proc", O_PATH | O_NOFOLLOW | O_CLOEXEC);
            const auto senzaCartella = DirittiDi(fd);
            const auto conCartella = DirittiDi(fd, cartella, "lista_senza_proc");
            if (!senzaCartella || !conCartella) return 1;
            // Without the folder the list is unread: anyone is a writer.
            if (ScrittoriInTesto(ScrittoriPossibili(*senzaCartella)) != QLatin1String("*")) return 2;
            return ScrittoriInTesto(ScrittoriPossibili(*conCartella)) == QLatin1String("u60001 u60002") ? 0 : 3;
        },
        motivo);
    if (esito == kSenzaProcNonPermesso) GTEST_SKIP() << motivo.toStdString();
    EXPECT_EQ(esito, 0);
}

TEST(ScrittoriInTesto, GoesAndComesBackAndReadsAnythingElseAsAnyone) {
    const std::vector<Scrittore> chi = {{.tipo = Scrittore::Tipo::Utente, .utente = 1001},
                                        {.tipo = Scrittore::Tipo::Gruppo, .gruppo = 60010},
                                        {.tipo = Scrittore::Tipo::Chiunque, .altroNome = true}};
    EXPECT_EQ(ScrittoriDaTesto(ScrittoriInTesto(chi)), chi);
    EXPECT_EQ(ScrittoriDaTesto(QStringLiteral("x12")), (std::vector<Scrittore>{Scrittore{}}));
    EXPECT_TRUE(ScrittoriDaTesto(QString()).empty());
}

TEST(NomiScrittoriDa, JoinTheArticleAfterDa) {
    const std::vector<Scrittore> chi = {{.tipo = Scrittore::Tipo::Utente, .utente = 0},
                                        {.tipo = Scrittore::Tipo::Gruppo, .gruppo = 0},
                                        {.tipo = Scrittore::Tipo::Chiunque}};
    EXPECT_EQ(NomiScrittoriDa(chi), QStringLiteral("dall'utente root o da un membro del gruppo root o da un utente qualsiasi"));
}

}  // namespace
