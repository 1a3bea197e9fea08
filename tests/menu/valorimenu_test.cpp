// The menu's settings files of the PDF and e-mail values: one that holds an
// e-mail password, or is about to, is nobody else's to read, whatever the
// umask or the rights the file had: its owner's only, or its group's too in
// a folder shared by the group.
#include "ValoriMenu.h"

#include "ConfigMenu.h"
#include "DbMenu.h"

#include "components/core/ErroreRun.h"
#include "components/db/ScrittoriPossibili.h"
#include "components/menu/VociPdfEmail.h"
#include "support/CartelleScambiate.h"
#include "support/DbInUso.h"
#include "support/FileProva.h"
#include "support/MemoriaLimitata.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "Salva su file Ini" of the panel, on this terminal's file, of one item of
// the first configuration (before numbered configurations).
QString SalvaVoce(int voce) {
    QString selezione = QStringLiteral("p");
    for (int c = 0; c < VociPdfEmail::NumConfigurazioni; ++c)
        for (int v = 1; v <= VociPdfEmail::NumVoci; ++v) selezione += (c == 0 && v == voce) ? 'S' : 'N';
    return QLatin1Char('+') + selezione + QLatin1Char('V');
}

mode_t Diritti(const QString& file) {
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class UmaskProva {
public:
    explicit UmaskProva(mode_t m) : prima_(::umask(m)) {}
    ~UmaskProva() { ::umask(prima_); }

private:
    mode_t prima_;
};

TEST(ValoriMenuFile, APasswordIsReadableOnlyByThoseWhoNeedIt) {
    constexpr int kLogin = 14;
    struct Caso {
        const char* nome;
        mode_t cartella;
        std::optional<mode_t> prima;  // the file already there, with these rights
        QByteArray contenuto;         // what it holds
        int voce;                     // the item saved
        mode_t attesi;
    } casi[] = {
        {.nome = "new file", .cartella = 0700, .voce = VociPdfEmail::VocePwd, .attesi = 0600},
        {.nome = "new file, folder shared by its group", .cartella = 02770, .voce = VociPdfEmail::VocePwd,
         .attesi = 0660},
        {.nome = "new file without a password", .cartella = 0700, .voce = kLogin, .attesi = 0644},
        // Outside a folder shared by a group, the owner's only: a primary
        // group such as "users" is the whole office.
        {.nome = "the group's rights taken", .cartella = 0700, .prima = 0640, .voce = VociPdfEmail::VocePwd,
         .attesi = 0600},
        {.nome = "the others' rights taken", .cartella = 0755, .prima = 0644, .voce = VociPdfEmail::VocePwd,
         .attesi = 0600},
        {.nome = "a password already there", .cartella = 0755, .prima = 0664,
         .contenuto = "[Valori]\r\nEmailPwd1=vecchia\r\n", .voce = kLogin, .attesi = 0600},
        {.nome = "group's rights kept in a folder shared by the group", .cartella = 02770, .prima = 0664,
         .voce = VociPdfEmail::VocePwd, .attesi = 0660},
        {.nome = "the others' rights taken in a folder shared by the group", .cartella = 02775, .prima = 0644,
         .voce = VociPdfEmail::VocePwd, .attesi = 0640},
        {.nome = "no password, rights kept", .cartella = 0755, .prima = 0644, .contenuto = "[Valori]\r\nEmailPwd=\r\n",
         .voce = kLogin, .attesi = 0644},
    };
    const UmaskProva umask(022);
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        QTemporaryDir radice;
        const QString cartella = radice.filePath("menu");
        ASSERT_TRUE(QDir().mkpath(cartella));
        ASSERT_EQ(::chmod(QFile::encodeName(cartella).constData(), k.cartella), 0);
        const QString file = cartella + "/menu_TERM01.ini";
        if (k.prima) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(k.contenuto);
            f.close();
            ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), *k.prima), 0);
        }
        ValoriMenu valori({}, TieniFileValori(cartella + "/menu_comune.ini"), TieniFileValori(file));
        valori.Scrivi("EmailPwd", Valore(QStringLiteral("Segreta!42")));
        valori.Scrivi("EmailLogin", Valore(QStringLiteral("studio@esempio.it")));
        valori.Scrivi("ScriviIniComuni", Valore(SalvaVoce(k.voce)));
        EXPECT_EQ(Diritti(file), k.attesi) << std::oct << Diritti(file);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll().contains(k.voce == kLogin ? "EmailLogin=studio@esempio.it" : "EmailPwd=Segreta!42"));
        // Nothing written aside is left behind.
        EXPECT_EQ(QDir(cartella).entryList(QDir::Files | QDir::Hidden), QStringList{"menu_TERM01.ini"});
    }
}

// A settings file named as a database the menu holds (a second name of the
// file itself) is refused, not read: reading it would close a descriptor of
// the file, and with it SQLite's locks, while the connection goes on.
TEST(ValoriMenuFile, ADatabaseHeldIsNotReadAsASettingsFile) {
    QTemporaryDir dir;
    DbInUso db(dir.path());
    const QString file = dir.filePath("menu_TERM01.ini");
    ASSERT_EQ(::link(QFile::encodeName(db.File()).constData(), QFile::encodeName(file).constData()), 0);
    ValoriMenu valori({}, {}, TieniFileValori(file));
    try {
        valori.RileggiFile();
        ADD_FAILURE() << "letto";
    } catch (const ErroreRun& e) {
        EXPECT_TRUE(e.descrizione().contains(file)) << e.descrizione().toStdString();
    }
    EXPECT_EQ(db.AltroProcessoScrive(), "");
}

// A file far larger than a settings file can be (a sparse one of 3 GiB) at
// the name of the menu's own settings file, or of a file of its values, is
// refused with its size, nothing of it read into memory: the menu runs in a
// child whose memory cannot hold it.
TEST(ValoriMenuFile, AHugeFileIsRefusedUnread) {
    QTemporaryDir dir;
    const QString file = dir.filePath("menu_TERM01.ini");
    ASSERT_TRUE(Sparso(file, qint64{3} << 30));
    const auto motivi = InFiglioConMemoria(rlim_t{1} << 30, [&] {
        ConfigMenu cfg;
        QString errore;
        QByteArray risposta = ConfigMenu::Leggi(file, cfg, errore) ? "letto\n" : errore.toUtf8() + "\n";
        try {
            ValoriMenu({}, {}, TieniFileValori(file)).RileggiFile();
            risposta += "letto";
        } catch (const ErroreRun& e) {
            risposta += e.descrizione().toUtf8();
        }
        return risposta;
    });
    ASSERT_TRUE(motivi) << "the menu ended";
    const QString misura = QStringLiteral("Il file \"%1\" misura 3072.0 MB: un file di impostazioni non supera i 4 MB").arg(file);
    const QStringList righe = QString::fromUtf8(*motivi).split('\n');
    ASSERT_EQ(righe.size(), 2) << motivi->toStdString();
    for (const QString& r : righe) EXPECT_TRUE(r.contains(misura)) << r.toStdString();
}

}  // namespace

namespace {

// Who gave a value: the owner of the settings file it came from, when that
// is another user; the program's own writes and the menu user's files are
// the user's. The e-mail log is written only where that owner could write.
TEST(ValoriMenu, TheOwnerOfTheFileThatGaveAValueIsKept) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user's file needs root";
    QTemporaryDir dir;
    const QString comune = dir.filePath("menu_comune.ini"), terminale = dir.filePath("menu_TERM01.ini");
    const uid_t membro = 60001;
    {
        QFile f(comune);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Valori]\nPdfNomeFile=/home/utente/stampa.pdf\nEmailTo=a@esempio.it\n");
    }
    ASSERT_EQ(::chown(QFile::encodeName(comune).constData(), membro, membro), 0);
    ValoriMenu valori({}, TieniFileValori(comune), TieniFileValori(terminale));
    valori.RileggiFile();
    EXPECT_EQ(valori.Leggi("PdfNomeFile")->testo(), "/home/utente/stampa.pdf");
    EXPECT_EQ(valori.Proprietario("pdfnomefile"), std::optional<uid_t>(membro));
    EXPECT_EQ(valori.Proprietario("EmailTo"), std::optional<uid_t>(membro));
    // This terminal's file, the user's, wins over the common one.
    {
        QFile f(terminale);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Valori]\nEmailTo=b@esempio.it\n");
    }
    valori.RileggiFile();
    EXPECT_EQ(valori.Proprietario("EmailTo"), std::nullopt);
    EXPECT_EQ(valori.Proprietario("PdfNomeFile"), std::optional<uid_t>(membro));
    // The panel's "&Ok" writes the value the user sees: his own now.
    valori.Scrivi("PdfNomeFile", Valore(QStringLiteral("/home/utente/mia.pdf")));
    EXPECT_EQ(valori.Proprietario("PdfNomeFile"), std::nullopt);
}

}  // namespace

namespace {

// A value is trusted only as far as everyone who could have written the
// file it came from: the group when it may write, a writer by access list,
// anyone when the file has another name; the user's own private file and
// the administrator's are his. Such a file gives no sending value, its
// password with them or not, and no log.
TEST(ValoriMenu, AValueIsTrustedOnlyAsFarAsEveryoneWhoCouldHaveWrittenItsFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "other users' files need root";
    const struct {
        const char* nome;
        uid_t proprietario;
        gid_t gruppo;
        mode_t modo;
        const char* lista;   // setfacl -m
        bool altroNome;
        const char* righe;   // beyond the log's name and the server
        const char* scrittori;
        bool fidato;         // the file's server and log are the ones used
    } casi[] = {
        {"file privato dell'utente", 0, 0, 0600, "", false, "", "", true},
        {"file dell'amministratore", 0, 0, 0644, "", false, "", "", true},
        {"file dell'utente che il gruppo può scrivere", 0, 60010, 0664, "", false, "", "g60010", false},
        {"file di un altro utente", 60001, 60001, 0644, "", false, "", "u60001", false},
        {"file dell'utente con uno scrittore per lista", 0, 0, 0644, "u:60002:rw", false, "", "u60002", false},
        {"file dell'utente con un altro nome", 0, 0, 0600, "", true, "", "*!", false},
        // Not even with a password of its own, SSL or not.
        {"file del gruppo con la password", 0, 60010, 0660, "", false, "EmailPwd=altra\nEmailUsaSSL=S\n", "g60010",
         false},
        {"configurazione numerata del gruppo", 0, 60010, 0664, "", false,
         "EmailTipoNum=1\nEmailServerSMTP1=smtp.altrui.it\nEmailUsaSSL1=N\n", "g60010", false},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        QTemporaryDir dir;
        const QString comune = dir.filePath("menu_comune.ini"), terminale = dir.filePath("menu_TERM01.ini");
        {
            QFile f(comune);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("[Valori]\nEmailFileLog=/root/.bash_profile\nEmailServerSMTP=smtp.altrui.it\n"
                               "PdfNomeFile=/root/stampa.pdf\n") +
                    caso.righe);
        }
        ASSERT_EQ(::chown(QFile::encodeName(comune).constData(), caso.proprietario, caso.gruppo), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(comune).constData(), caso.modo), 0);
        if (*caso.lista) {
            QProcess p;
            p.start("setfacl", {"-m", caso.lista, comune});
            ASSERT_TRUE(p.waitForFinished() && p.exitCode() == 0);
        }
        if (caso.altroNome) ASSERT_EQ(::link(QFile::encodeName(comune).constData(), QFile::encodeName(dir.filePath("altro")).constData()), 0);
        QHash<QString, Valore> propri;
        propri.insert("emailserversmtp", Valore(QStringLiteral("smtp.proprio.it")));
        propri.insert("emailusassl", Valore(QStringLiteral("S")));
        ValoriMenu valori(propri, TieniFileValori(comune), TieniFileValori(terminale));
        valori.RileggiFile();
        EXPECT_EQ(valori.Scrittori("PdfNomeFile"), QString::fromLatin1(caso.scrittori));
        EXPECT_EQ(valori.Leggi("PdfNomeFile")->testo(), "/root/stampa.pdf");
        EXPECT_EQ(valori.Leggi("EmailFileLog").value_or(Valore()).testo(), caso.fidato ? "/root/.bash_profile" : "");
        EXPECT_EQ(valori.Leggi("EmailServerSMTP")->testo(), caso.fidato ? "smtp.altrui.it" : "smtp.proprio.it");
        // Its sending values come from one file: the user's own SSL goes with his own server only.
        EXPECT_EQ(valori.Leggi("EmailUsaSSL").value_or(Valore()).testo(), caso.fidato ? "" : "S");
        if (!caso.fidato) {
            ASSERT_FALSE(valori.Avvisi().isEmpty());
            EXPECT_TRUE(valori.Avvisi().join('\n').contains(QStringLiteral("del file \"%1\" non è usato: il file può essere "
                                                                           "scritto anche %2")
                                                                .arg(comune, NomiScrittoriDa(ScrittoriDaTesto(caso.scrittori)))))
                << valori.Avvisi().join('\n').toStdString();
        }
    }
}

// What a file others could write may not give (the current company and its
// record, the sending values, the log, what sets the files' content) is
// passed over, each value named with the file and who could write it; the
// recipients, texts and choices of layout stay. The user's password and
// login, in his own file, never go with a server of the shared file, nor
// with one of another file of his: a configuration is sent as one file
// gives it.
TEST(ValoriMenu, AFileOthersCouldWriteGivesOnlyWhatCannotHarmTheUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "other users' files need root";
    QTemporaryDir dir;
    const QString comune = dir.filePath("menu_comune.ini"), terminale = dir.filePath("menu_TERM01.ini");
    const QString menu = dir.filePath("menu.ini");
    const struct {
        const char* nome;
        const char* valore;
        const char* usato;  // null: passed over and named
    } casi[] = {
        {"idazienda", "2", nullptr},
        {"DescAzie", "Bianchi Mario", nullptr},
        {"codiceazie", "02", nullptr},
        {"Ditta.Moneta", "Lire", nullptr},
        {"Ditta.CodEuro", "EUR", nullptr},
        {"EmailFileLog", "/tmp/registro.log", nullptr},
        {"EmailServerSMTP", "127.0.0.1", nullptr},
        {"EmailNumPorta", "2525", nullptr},
        {"EmailUsaSSL", "S", nullptr},
        {"EmailTipoInvio", "E", nullptr},
        {"EmailDirStunnel", "/tmp", nullptr},
        {"EmailTipoNum", "2", nullptr},
        {"EmailServerSMTP2", "127.0.0.1", nullptr},
        {"CauCon.GruppoIvaSplit", "X", nullptr},
        {"EmailTo", "a@esempio.it", "a@esempio.it"},
        {"EmailOggetto", "Stampa", "Stampa"},
        {"UsaPdfCreator", "S", "S"},
        {"PdfNomeFile", "stampa.pdf", "stampa.pdf"},
    };
    QByteArray righe = "[Valori]\nEmailPwd=x\nEmailLogin=membro\n";
    for (const auto& caso : casi) righe += QByteArray(caso.nome) + '=' + caso.valore + '\n';
    for (const QString& f : {comune, menu}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(righe);
        file.close();
        // The administrator's, which every member of the office may edit.
        ASSERT_EQ(::chown(QFile::encodeName(f).constData(), 0, 60010), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0664), 0);
    }
    {
        QFile f(terminale);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Valori]\nEmailLogin=utente\nEmailPwd=vera\n");
        f.close();
        ASSERT_EQ(::chmod(QFile::encodeName(terminale).constData(), 0600), 0);
    }
    // The settings file common to all terminals, and the menu's own file.
    for (const bool proprio : {false, true}) {
        SCOPED_TRACE(proprio ? "file del menu" : "file comune");
        QHash<QString, Valore> propri;
        if (proprio) {
            QFile f(menu);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            for (const auto& [sezione, chiavi] : LeggiSezioniIni(f.readAll()))
                for (const auto& [k, v] : chiavi) propri.insert(k.toLower(), Valore(v));
        } else {
            // The user's own server, in the menu's own file.
            propri.insert("emailserversmtp", Valore(QStringLiteral("smtp.proprio.it")));
        }
        ValoriMenu valori(propri, proprio ? FileValori{} : TieniFileValori(comune), TieniFileValori(terminale),
                          proprio ? QStringLiteral("g60010") : QString(), menu);
        valori.RileggiFile();
        const QString avvisi = valori.Avvisi().join('\n');
        const QString file = proprio ? menu : comune;
        for (const auto& caso : casi) {
            SCOPED_TRACE(caso.nome);
            EXPECT_EQ(valori.Leggi(caso.nome).value_or(Valore(QStringLiteral("(nessuno)"))).testo(),
                      caso.usato ? caso.usato : "(nessuno)");
            EXPECT_EQ(avvisi.contains(QStringLiteral("Il valore %1 del file \"%2\" non è usato: il file può essere "
                                                     "scritto anche %3")
                                          .arg(QString::fromLatin1(caso.nome).toLower(), file,
                                               NomiScrittoriDa(ScrittoriDaTesto("g60010")))),
                      !caso.usato)
                << avvisi.toStdString();
        }
        // The user's login and password go only with the server of their
        // own file, which names none: never the member's, nor another's.
        EXPECT_EQ(valori.Leggi("EmailLogin")->testo(), "utente");
        EXPECT_EQ(valori.Leggi("EmailPwd")->testo(), "vera");
        EXPECT_EQ(valori.Leggi("EmailServerSMTP"), std::nullopt);
    }
}

// The menu's own file, when others could write it: the program it starts
// must be one only the user or the administrator could have put there, and
// the files it names places each of its writers could reach.
TEST(ConfigMenuFile, AMenuFileOthersCouldWriteStartsOnlyTheUsersProgram) {
    if (::geteuid() != 0) GTEST_SKIP() << "other users' files need root";
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString ufficio = dir.filePath("ufficio"), privata = dir.filePath("privata");
    ASSERT_TRUE(QDir().mkdir(ufficio));
    ASSERT_TRUE(QDir().mkdir(privata));
    ASSERT_EQ(::chown(QFile::encodeName(ufficio).constData(), 0, 60010), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(ufficio).constData(), 02775), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(privata).constData(), 0700), 0);
    const QString suo = ufficio + "/script.sh";
    {
        QFile f(suo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::chown(QFile::encodeName(suo).constData(), 60001, 60010), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(suo).constData(), 0755), 0);
    const QString programma = QStringLiteral("/bin/true");
    // The administrator's script in a folder of his, which the group may write.
    const QString delGruppo = dir.filePath("comune.sh");
    {
        QFile f(delGruppo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::chown(QFile::encodeName(delGruppo).constData(), 0, 60010), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(delGruppo).constData(), 0775), 0);
    const struct {
        const char* nome;
        mode_t modo;
        QString righe;
        QString errore;  // a part of it; empty: read
    } casi[] = {
        {"file privato, programma di un altro", 0644, "Programma=" + suo + "\n", {}},
        {"file del gruppo, programma del sistema", 0664, "Programma=" + programma + "\nIniComune=" + ufficio + "/c.ini\n", {}},
        {"file del gruppo, programma di un altro", 0664, "Programma=" + suo + "\n",
         "il valore Programma non è usato, perché \"" + suo + "\" può essere rinominata o sostituita dagli utenti del gruppo"},
        {"file del gruppo, programma che il gruppo può scrivere", 0664, "Programma=" + delGruppo + "\n",
         "il valore Programma non è usato, perché tra chi può scrivere il programma \"" + delGruppo +
             "\" c'è un membro del gruppo con numero 60010"},
        {"file del gruppo, valori nella cartella privata", 0664,
         "Programma=" + programma + "\nIniTerminale=" + privata + "/t.ini\n",
         "il valore IniTerminale non è usato, perché un membro del gruppo con numero 60010 non può entrare nella cartella \"" +
             privata + "\""},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        const QString file = ufficio + "/menu.ini";
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(("[Menu]\n" + caso.righe).toUtf8());
        }
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 0, 60010), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), caso.modo), 0);
        ConfigMenu cfg;
        QString errore;
        const bool letto = ConfigMenu::Leggi(file, cfg, errore);
        EXPECT_EQ(letto, caso.errore.isEmpty()) << errore.toStdString();
        if (!caso.errore.isEmpty()) EXPECT_TRUE(errore.contains(caso.errore)) << errore.toStdString();
    }
}

}  // namespace

namespace {

// The menu's file of this terminal, walked when the menu's file was read;
// its folder then exchanged for this user's link to a private folder: the
// password is saved in the folder walked (C's, now at the other name), and
// nothing where the link leads.
TEST(ValoriMenuFile, TheValuesAreSavedWhereTheFileWasWalked) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user's folders need root";
    QTemporaryDir dir;
    const CartelleScambiate cartelle(dir.path());
    ValoriMenu valori({}, {}, TieniFileValori(cartelle.esca + "/menu_TERM01.ini"));
    ASSERT_TRUE(cartelle.Scambia());
    valori.Scrivi("EmailPwd", Valore(QStringLiteral("Segreta!42")));
    QString errore;
    try {
        valori.Scrivi("ScriviIniComuni", Valore(SalvaVoce(VociPdfEmail::VocePwd)));
    } catch (const ErroreRun& e) {
        errore = e.descrizione();
    }
    cartelle.Rimetti();
    EXPECT_EQ(errore, "");
    EXPECT_TRUE(Contenuto(cartelle.esca + "/menu_TERM01.ini").contains("EmailPwd=Segreta!42"));
    EXPECT_EQ(QDir(cartelle.privata).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{});
}

// The shared database walked when the menu's file was read; its folder then
// exchanged for this user's link to a private folder holding a database of
// the same name: the menu reads the one in the folder walked.
TEST(ValoriMenuFile, TheSharedDatabaseIsReadWhereItWasWalked) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user's folders need root";
    QTemporaryDir dir;
    const CartelleScambiate cartelle(dir.path());
    for (const auto& [cartella, didascalia] : {std::pair{cartelle.esca, "ufficio"}, {cartelle.privata, "privata"}}) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(cartella + "/comune.db").constData(), &db), SQLITE_OK);
        const QByteArray sql = QByteArray("CREATE TABLE MenuDett (Chiave TEXT, ChiaveSec TEXT, Caption TEXT);"
                                          "INSERT INTO MenuDett VALUES ('K','F','") + didascalia + "');";
        ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    const DbMenu comune(GestoreDb::Raggiungi(cartelle.esca + "/comune.db"));
    ASSERT_TRUE(cartelle.Scambia());
    const QHash<QString, QString> didascalie = comune.Didascalie("K");
    cartelle.Rimetti();
    EXPECT_EQ(didascalie.value("f"), "ufficio");
}

}  // namespace
