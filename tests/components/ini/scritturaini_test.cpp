// What a save of a settings file does with what the user's set-up, or
// another member of the office, left at its name: links, second names, lock
// files, rights; and the reason it gives when it is refused.
#include "support/FileProva.h"
#include "components/core/ErroreRun.h"
#include "components/db/AccessoFile.h"
#include "components/ini/BloccoFile.h"
#include "components/ini/FileIni.h"
#include "support/AltroUtente.h"
#include "support/CartelleScambiate.h"
#include "support/MemoriaLimitata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string_view>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace AltroUtente;

const QByteArray kPrima = "[Base]\r\nDirDB=C:\\Dati\r\n";
const QByteArray kDopo = "[Base]\r\nDirDB=C:\\Nuova\r\n";


QByteArray B(const QString& s) { return QFile::encodeName(s); }

// A writer's turn on the settings file open for writing on `fd`, taken at once.
bool TurnoDiScrittore(int fd) {
    bool preso = false;
    return AttendiTurno(fd, ScadenzaTurno(0), {}, preso) && preso;
}

// An office: a shared folder of its group (set-group-id), a user's home, a
// folder where anyone may make a file but remove only their own (sticky).
struct Ufficio {
    QTemporaryDir dir;
    QString ufficio = dir.filePath("ufficio");
    QString casa = dir.filePath("casa");
    QString comune = dir.filePath("comune");
    QString ini = ufficio + "/qorwin.ini";

    Ufficio() {
        ::chmod(B(dir.path()), 0755);
        for (const auto& [cartella, padrone, gruppo, modo] :
             {std::tuple{ufficio, uid_t{0}, kUfficio, mode_t{02770}}, std::tuple{casa, kA, gid_t{kA}, mode_t{0700}},
              std::tuple{comune, uid_t{0}, gid_t{0}, mode_t{01777}}}) {
            QDir().mkdir(cartella);
            ::chown(B(cartella), padrone, gruppo);
            ::chmod(B(cartella), modo);
        }
    }
    // A file of `padrone`, with `modo`.
    static void Crea(const QString& nome, const QByteArray& dati, uid_t padrone, mode_t modo) {
        ASSERT_TRUE(Scrivi(nome, dati));
        ASSERT_EQ(::chown(B(nome), padrone, kUfficio), 0);
        ASSERT_EQ(::chmod(B(nome), modo), 0);
    }
    // A symbolic link made by `padrone`.
    static void Collega(const QString& dove, const QString& nome, uid_t padrone) {
        ASSERT_EQ(::symlink(B(dove), B(nome)), 0);
        ASSERT_EQ(::lchown(B(nome), padrone, padrone), 0);
    }
};

bool Collegamento(const QString& nome) {
    struct stat st {};
    return ::lstat(B(nome), &st) == 0 && S_ISLNK(st.st_mode);
}

// The save as user A of the office, through the name each case gives: what
// it answers, why, and what every file holds afterwards.
TEST(ScritturaIni, WhatStandsAtTheNameOfASettingsFile) {
    if (!Root()) GTEST_SKIP() << "the files must be of several users";
    struct Caso {
        const char* nome;
        // Prepares the office; the name to save through.
        std::function<QString(Ufficio&)> prepara;
        bool salvato;
        const char* nelMotivo;  // what the reason holds, for a refused save
        std::function<void(Ufficio&)> verifica;
    };
    const Caso casi[] = {
        {.nome = "the user's own link, in the user's home, to the office's file",
         .prepara =
             [](Ufficio& u) {
                 Ufficio::Crea(u.ini, kPrima, kA, 0660);
                 Ufficio::Collega(u.ini, u.casa + "/qorwin.ini", kA);
                 return u.casa + "/qorwin.ini";
             },
         .salvato = true,
         .verifica =
             [](Ufficio& u) {
                 EXPECT_TRUE(Collegamento(u.casa + "/qorwin.ini"));
                 EXPECT_EQ(QFile::symLinkTarget(u.casa + "/qorwin.ini"), u.ini);
                 EXPECT_EQ(Contenuto(u.ini), kDopo);
                 EXPECT_EQ(QDir(u.casa).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                           QStringList{"qorwin.ini"});
                 EXPECT_EQ(QDir(u.ufficio).entryList(QDir::Files | QDir::Hidden), QStringList{"qorwin.ini"});
             }},
        {.nome = "the administrator's link, in a folder of everyone's, to the office's file",
         .prepara =
             [](Ufficio& u) {
                 Ufficio::Crea(u.ini, kPrima, kB, 0660);
                 Ufficio::Collega(u.ini, u.comune + "/qorwin.ini", 0);
                 return u.comune + "/qorwin.ini";
             },
         .salvato = true,
         .verifica =
             [](Ufficio& u) {
                 EXPECT_TRUE(Collegamento(u.comune + "/qorwin.ini"));
                 EXPECT_EQ(Contenuto(u.ini), kDopo);
                 struct stat st {};
                 ASSERT_EQ(::stat(B(u.ini), &st), 0);
                 EXPECT_EQ(st.st_mode & 07777, 0660u);  // the rights of the file it replaced
                 EXPECT_EQ(st.st_gid, kUfficio);
             }},
        {.nome = "another user's link, in a folder of everyone's",
         .prepara =
             [](Ufficio& u) {
                 Ufficio::Crea(u.ini, kPrima, kB, 0660);
                 Ufficio::Collega(u.ini, u.comune + "/qorwin.ini", kB);
                 return u.comune + "/qorwin.ini";
             },
         .salvato = false,
         .nelMotivo = "è un collegamento creato dall'utente con numero 60002",
         .verifica =
             [](Ufficio& u) {
                 EXPECT_TRUE(Collegamento(u.comune + "/qorwin.ini"));
                 EXPECT_EQ(Contenuto(u.ini), kPrima);
             }},
        {.nome = "a second name, another member's, of the settings file",
         .prepara =
             [](Ufficio& u) {
                 Ufficio::Crea(u.ini, kPrima, kA, 0660);
                 EXPECT_EQ(::link(B(u.ini), B(u.ufficio + "/copia-di-b.ini")), 0);
                 return u.ini;
             },
         .salvato = true,
         .verifica =
             [](Ufficio& u) {
                 EXPECT_EQ(Contenuto(u.ini), kDopo);
                 EXPECT_EQ(Contenuto(u.ufficio + "/copia-di-b.ini"), kPrima);  // the other name keeps its file
                 struct stat st {};
                 ASSERT_EQ(::stat(B(u.ini), &st), 0);
                 EXPECT_EQ(st.st_nlink, 1u);
             }},
        {.nome = "another user's lock file, that this user may not open, in a folder of everyone's",
         .prepara =
             [](Ufficio& u) {
                 Ufficio::Crea(u.comune + "/qorwin.ini", kPrima, kA, 0644);
                 Ufficio::Crea(u.comune + "/qorwin.ini.lock", "", kB, 0600);
                 return u.comune + "/qorwin.ini";
             },
         .salvato = true,
         .verifica =
             [](Ufficio& u) {
                 EXPECT_EQ(Contenuto(u.comune + "/qorwin.ini"), kDopo);
                 struct stat st {};
                 ASSERT_EQ(::stat(B(u.comune + "/qorwin.ini.lock"), &st), 0);
                 EXPECT_EQ(st.st_uid, kB);
             }},
        {.nome = "another user's link at the lock file's name, in a folder of everyone's",
         .prepara =
             [](Ufficio& u) {
                 Ufficio::Crea(u.comune + "/qorwin.ini", kPrima, kA, 0644);
                 Ufficio::Crea(u.casa + "/segreto.txt", "di A", kA, 0600);
                 Ufficio::Collega(u.casa + "/segreto.txt", u.comune + "/qorwin.ini.lock", kB);
                 return u.comune + "/qorwin.ini";
             },
         .salvato = true,
         .verifica =
             [](Ufficio& u) {
                 EXPECT_EQ(Contenuto(u.comune + "/qorwin.ini"), kDopo);
                 EXPECT_TRUE(Collegamento(u.comune + "/qorwin.ini.lock"));
                 EXPECT_EQ(Contenuto(u.casa + "/segreto.txt"), "di A");
             }},
        // Whatever else stands at the lock file's name, a member's folder or
        // pipe, serves no turn and stops no save: the lock on the settings
        // file itself gives the turn, and what stands there stays.
        {.nome = "another member's folder at the lock file's name, in the office",
         .prepara =
             [](Ufficio& u) {
                 Ufficio::Crea(u.ini, kPrima, kA, 0660);
                 EXPECT_EQ(::mkdir(B(u.ini + ".lock"), 0700), 0);
                 EXPECT_EQ(::chown(B(u.ini + ".lock"), kB, kUfficio), 0);
                 return u.ini;
             },
         .salvato = true,
         .verifica =
             [](Ufficio& u) {
                 EXPECT_EQ(Contenuto(u.ini), kDopo);
                 EXPECT_TRUE(QFileInfo(u.ini + ".lock").isDir());
             }},
        {.nome = "another member's pipe at the lock file's name, in a folder of everyone's",
         .prepara =
             [](Ufficio& u) {
                 Ufficio::Crea(u.comune + "/qorwin.ini", kPrima, kA, 0644);
                 EXPECT_EQ(::mkfifo(B(u.comune + "/qorwin.ini.lock"), 0666), 0);
                 EXPECT_EQ(::chown(B(u.comune + "/qorwin.ini.lock"), kB, kUfficio), 0);
                 return u.comune + "/qorwin.ini";
             },
         .salvato = true,
         .verifica =
             [](Ufficio& u) {
                 EXPECT_EQ(Contenuto(u.comune + "/qorwin.ini"), kDopo);
                 struct stat st {};
                 ASSERT_EQ(::lstat(B(u.comune + "/qorwin.ini.lock"), &st), 0);
                 EXPECT_TRUE(S_ISFIFO(st.st_mode));
             }},
        {.nome = "a file another user made read-only for this one",
         .prepara =
             [](Ufficio& u) {
                 Ufficio::Crea(u.ini, kPrima, kB, 0644);
                 return u.ini;
             },
         .salvato = false,
         .nelMotivo = "è in sola lettura per questo utente (il file è dell'utente con numero 60002)",
         .verifica =
             [](Ufficio& u) {
                 EXPECT_EQ(Contenuto(u.ini), kPrima);
                 struct stat st {};
                 ASSERT_EQ(::stat(B(u.ini), &st), 0);
                 EXPECT_EQ(st.st_uid, kB);
                 EXPECT_EQ(QDir(u.ufficio).entryList(QDir::Files | QDir::Hidden), QStringList{"qorwin.ini"});
             }},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        Ufficio u;
        const QString nome = k.prepara(u);
        bool salvato = false;
        QString motivo;
        {
            const Come a(kA, kUfficio);
            FileIni f(nome);
            salvato = f.scrivi("Base", "DirDB", "C:\\Nuova");
            motivo = f.motivo();
        }
        EXPECT_EQ(salvato, k.salvato) << motivo.toStdString();
        if (!k.salvato) {
            EXPECT_TRUE(motivo.contains(QString::fromUtf8(k.nelMotivo))) << motivo.toStdString();
            EXPECT_TRUE(motivo.contains(nome) || motivo.contains(u.ini)) << motivo.toStdString();
        } else {
            EXPECT_EQ(motivo, QString());
        }
        k.verifica(u);
    }
}

// A file far larger than a settings file can be (a sparse one of 3 GiB at
// the settings file's name) is refused by its size, and nothing of it is read
// into memory: the save runs in a child whose memory cannot hold it.
TEST(ScritturaIni, AHugeFileIsRefusedUnread) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("qorwin.ini");
    ASSERT_TRUE(Sparso(ini, qint64{3} << 30));
    const auto motivo = InFiglioConMemoria(rlim_t{1} << 30, [&] {
        FileIni f(ini);
        const bool scritto = f.scrivi("Base", "DirDB", "C:\\Nuova");
        const bool letto = f.leggi("Base", "DirDB").has_value();
        return (scritto || letto ? QByteArray("scritto o letto: ") : QByteArray()) + f.motivo().toUtf8();
    });
    ASSERT_TRUE(motivo) << "the save ended the program";
    EXPECT_EQ(QString::fromUtf8(*motivo),
              QStringLiteral("Il file \"%1\" misura 3072.0 MB: un file di impostazioni non supera i 4 MB, e questo non "
                             "viene letto né scritto. Controllare il nome del file delle impostazioni.")
                  .arg(ini));
    struct stat st {};
    ASSERT_EQ(::stat(B(ini), &st), 0);
    EXPECT_EQ(st.st_size, off_t{3} << 30);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"qorwin.ini"});
}

// A file another program made at a new settings file's name while this one
// was written is never replaced: the save fails and says so.
TEST(ScritturaIni, ANewFileTakesTheNameOnlyWhileItIsFree) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("qorwin.ini");
    bool messo = false;
    ImpostaPassoProva([&](const char* passo, const QString&) {
        if (std::strcmp(passo, "file-provvisorio") != 0 || messo) return;
        messo = true;
        ASSERT_TRUE(Scrivi(ini, "[Altro]\r\nk=1\r\n"));
    });
    FileIni f(ini);
    const bool scritto = f.scrivi("Base", "DirDB", "C:\\Nuova");
    ImpostaPassoProva(nullptr);
    ASSERT_TRUE(messo);
    EXPECT_FALSE(scritto);
    EXPECT_EQ(f.motivo(), QStringLiteral("Il file \"%1\" è stato creato da un altro programma mentre veniva salvato: le "
                                         "impostazioni non sono state salvate. Ripetere il salvataggio.")
                              .arg(ini));
    EXPECT_EQ(Contenuto(ini), "[Altro]\r\nk=1\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"qorwin.ini"});
}

// A writer whose lock file cannot serve takes its turn by a lock on the
// settings file itself; so every writer takes that lock too, and waits for
// such a writer: what it wrote meanwhile stays.
TEST(ScritturaIni, EveryWriterWaitsForTheLockOnTheFileItself) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("qorwin.ini");
    ASSERT_TRUE(Scrivi(ini, kPrima));
    int tenuto = ::open(B(ini), O_RDWR | O_CLOEXEC);
    ASSERT_GE(tenuto, 0);
    ASSERT_TRUE(TurnoDiScrittore(tenuto));
    ImpostaPassoProva([&](const char* passo, const QString& nome) {
        if (std::strcmp(passo, "attesa-turno") != 0 || nome != ini || tenuto < 0) return;
        // The other writer ends its write, in place, and gives the turn back.
        ASSERT_EQ(::pwrite(tenuto, "[Base]\r\nDirDB=C:\\Dati\r\nAltro=1\r\n", 32, 0), 32);
        ::close(tenuto);
        tenuto = -1;
    });
    const bool scritto = FileIni(ini).scrivi("Base", "DirDB", "C:\\Nuova");
    ImpostaPassoProva(nullptr);
    EXPECT_EQ(tenuto, -1) << "the write did not wait";
    EXPECT_TRUE(scritto);
    EXPECT_EQ(Contenuto(ini), "[Base]\r\nDirDB=C:\\Nuova\r\nAltro=1\r\n");
}

// The lock on the file is taken on the file at the name: a writer that
// replaced the file meanwhile gives its turn back on the file it replaced,
// and whoever waited on that one starts again on the new file, waiting for
// whoever holds it now.
TEST(ScritturaIni, TheLockOnTheFileIsTakenOnTheFileStillAtTheName) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("qorwin.ini");
    ASSERT_TRUE(Scrivi(ini, kPrima));
    int primo = ::open(B(ini), O_RDWR | O_CLOEXEC);
    ASSERT_GE(primo, 0);
    ASSERT_TRUE(TurnoDiScrittore(primo));
    int secondo = -1;
    std::optional<QByteArray> vistoDalSecondo;
    ImpostaPassoProva([&](const char* passo, const QString& nome) {
        if (std::strcmp(passo, "attesa-turno") != 0 || nome != ini) return;
        if (primo >= 0) {
            // The first writer puts its file at the name and ends; a second
            // takes the new file's lock.
            ASSERT_TRUE(Scrivi(ini + ".nuovo", "[Base]\r\nDirDB=C:\\Dati\r\nPrimo=1\r\n"));
            secondo = ::open(B(ini + ".nuovo"), O_RDWR | O_CLOEXEC);
            ASSERT_GE(secondo, 0);
            ASSERT_TRUE(TurnoDiScrittore(secondo));
            ASSERT_EQ(::rename(B(ini + ".nuovo"), B(ini)), 0);
            ::close(primo);
            primo = -1;
        } else if (secondo >= 0) {
            vistoDalSecondo = Contenuto(ini);
            ::close(secondo);
            secondo = -1;
        }
    });
    const bool scritto = FileIni(ini).scrivi("Base", "DirDB", "C:\\Nuova");
    ImpostaPassoProva(nullptr);
    EXPECT_TRUE(scritto);
    EXPECT_EQ(vistoDalSecondo, std::optional<QByteArray>("[Base]\r\nDirDB=C:\\Dati\r\nPrimo=1\r\n"))
        << "the write did not wait for the second holder";
    EXPECT_EQ(Contenuto(ini), "[Base]\r\nDirDB=C:\\Nuova\r\nPrimo=1\r\n");
}

// A writer in place (a print to a file) refuses a file of two names, and
// says why and what to do.
TEST(ScritturaIni, AWriterInPlaceRefusesASecondNameSayingWhy) {
    QTemporaryDir dir;
    const QString file = dir.filePath("stampa.txt");
    ASSERT_TRUE(Scrivi(file, "di prima"));
    ASSERT_EQ(::link(B(file), B(dir.filePath("istantanea.txt"))), 0);
    try {
        AccessoFile::Scrittura(Raggiungi(file, "prova"), ModoScrittura::Sostituisci, "prova");
        ADD_FAILURE() << "written";
    } catch (const ErroreRun& e) {
        EXPECT_EQ(e.descrizione(),
                  QStringLiteral("Il file \"%1\" ha anche un altro nome (un collegamento fisico, come quelli che "
                                 "lasciano certe copie di sicurezza o un altro utente): scriverlo qui cambierebbe "
                                 "anche il file dell'altro nome, che potrebbe essere un database o un file che un "
                                 "database tiene accanto a sé, e non viene scritto. Scegliere un altro nome, oppure "
                                 "togliere il file (o l'altro suo nome) e ripetere")
                      .arg(file));
    }
    EXPECT_EQ(Contenuto(file), "di prima");
    EXPECT_EQ(Contenuto(dir.filePath("istantanea.txt")), "di prima");
}

}  // namespace

namespace {

// A save whose folder is exchanged for this user's link to a private folder
// once its turn is judged: the file is written in the folder judged (C's,
// now at the other name), and nothing where the link leads.
TEST(ScritturaIni, ASaveWritesInTheFolderItJudged) {
    if (!Root()) GTEST_SKIP() << "another user's folders need the administrator";
    QTemporaryDir dir;
    const CartelleScambiate cartelle(dir.path());
    const QString privato = cartelle.privata + "/qorwin.ini";
    ASSERT_TRUE(Scrivi(cartelle.esca + "/qorwin.ini", kPrima));
    ASSERT_TRUE(Scrivi(privato, "[Privato]\r\nSegreto=1\r\n"));
    bool scambiato = false;
    ImpostaPassoProva([&](const char* passo, const QString&) {
        if (std::string_view(passo) == "posto-giudicato" && !scambiato) scambiato = cartelle.Scambia();
    });
    FileIni ini(cartelle.esca + "/qorwin.ini");
    const bool scritto = ini.scrivi("Base", "DirDB", "C:\\Nuova");
    ImpostaPassoProva({});
    cartelle.Rimetti();
    EXPECT_TRUE(scambiato);
    EXPECT_TRUE(scritto) << ini.motivo().toStdString();
    EXPECT_EQ(Contenuto(cartelle.esca + "/qorwin.ini"), kDopo);
    EXPECT_EQ(Contenuto(privato), "[Privato]\r\nSegreto=1\r\n");
    EXPECT_EQ(QDir(cartelle.privata).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"qorwin.ini"});
}

}  // namespace
