// A link of another user is followed only to where its owner may go himself:
// to what he may read for a reader, to where he may write for a writer. Being
// the owner of the folder that holds the link is no reason. Each case is a
// link of an office member (or of a user the system lists in a group) and a
// place it leads to, tried by a reader and by a writer, in an office folder
// with and without the sticky bit.
#include "support/FileProva.h"
#include "components/db/AccessoFile.h"

#include "components/core/ErroreRun.h"
#include "support/AltroUtente.h"
#include "support/SenzaProc.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace AltroUtente;

QByteArray Codifica(const QString& nome) { return QFile::encodeName(nome); }


// The bytes, or none at all when the file cannot be read.
QByteArray Letto(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Di(const QString& nome, uid_t uid, gid_t gid, mode_t modo) {
    ASSERT_EQ(::chown(Codifica(nome).constData(), uid, gid), 0) << Codifica(nome).constData();
    ASSERT_EQ(::chmod(Codifica(nome).constData(), modo), 0);
}

void Collegamento(const QString& destinazione, const QString& nome, uid_t uid) {
    ASSERT_EQ(::symlink(Codifica(destinazione).constData(), Codifica(nome).constData()), 0);
    ASSERT_EQ(::lchown(Codifica(nome).constData(), uid, static_cast<gid_t>(-1)), 0);
}

enum class Atteso { Seguito, Rifiutato, NonAperto };

// What a reader and a writer got through `nome`: followed (the file read, or
// written and then found where the link leads) or refused with error 75
// naming the link and its owner.
struct Esito {
    Atteso lettura, scrittura;
    QString messaggio;
};

Esito Prova(const QString& nome, const QString& nuovo) {
    Esito e{Atteso::Rifiutato, Atteso::Rifiutato, {}};
    try {
        const AccessoFile f = AccessoFile::Lettura(nome, QStringLiteral("prova"));
        e.lettura = f.Aperto() ? Atteso::Seguito : Atteso::NonAperto;
    } catch (const ErroreRun& r) {
        EXPECT_EQ(r.numero(), 75);
        e.messaggio = r.descrizione();
    }
    try {
        const AccessoFile f =
            AccessoFile::Scrittura(Raggiungi(nuovo, QStringLiteral("prova")), ModoScrittura::Nuovo, QStringLiteral("prova"));
        e.scrittura = f.Aperto() ? Atteso::Seguito : Atteso::NonAperto;
    } catch (const ErroreRun& r) {
        EXPECT_EQ(r.numero(), 75);
        e.messaggio = r.descrizione();
    }
    return e;
}

}  // namespace

TEST(CollegamentiAltrui, FollowedOnlyToWhereTheirOwnerMayGo) {
    if (!Root()) GTEST_SKIP() << "needs the administrator to act as several users";
    const passwd* nessuno = ::getpwnam("nobody");
    ASSERT_NE(nessuno, nullptr);
    const uid_t uidNessuno = nessuno->pw_uid;
    const gid_t gruppoNessuno = nessuno->pw_gid;

    struct Luogo {
        QString cartella;  // where the link leads
        QString file;      // the file read there
    };
    struct Caso {
        const char* nome;
        uid_t proprietario;     // of the link
        bool nellaSuaCartella;  // the link stands in a folder its owner made
        std::function<Luogo(const QString& radice)> luogo;
        Atteso lettura, scrittura;
        uid_t chi = kA;  // who follows the link
    };
    // A folder `c` holding one file, `nome`, with `testo`: the file, then
    // the folder, given their owner, group and mode.
    struct Diritti {
        uid_t uid;
        gid_t gid;
        mode_t modo;
    };
    const auto cartellaCon = [](const QString& c, const QString& nome, const QByteArray& testo, Diritti diFile,
                                Diritti diCartella) {
        QDir().mkdir(c);
        Scrivi(c + "/" + nome, testo);
        Di(c + "/" + nome, diFile.uid, diFile.gid, diFile.modo);
        Di(c, diCartella.uid, diCartella.gid, diCartella.modo);
        return Luogo{c, c + "/" + nome};
    };
    // The places a link may lead to, made under `radice`.
    const auto privataDiA = [&](const QString& r) {
        return cartellaCon(r + "/privataA", "segreto", "di A", {kA, kA, 0600}, {kA, kA, 0700});
    };
    const auto cartellaDiB = [&](const QString& r) {
        return cartellaCon(r + "/cartellaB", "suo", "di B", {kB, kUfficio, 0644}, {kB, kUfficio, 02775});
    };
    // A folder of B's where A keeps a file B may not read.
    const auto fileDiANellaCartellaDiB = [&](const QString& r) {
        return cartellaCon(r + "/daB", "di-a", "di A", {kA, kA, 0600}, {kB, kUfficio, 02775});
    };
    // A folder of the group nobody's own group is, which the group may write, or only read.
    const auto delGruppo = [&](mode_t modo) {
        return [&, modo](const QString& r) {
            return cartellaCon(r + QStringLiteral("/gruppo%1").arg(modo, 0, 8), "comune", "del gruppo",
                               {0, gruppoNessuno, 0640}, {0, gruppoNessuno, modo});
        };
    };
    const std::vector<Caso> casi = {
        {"B's link to A's private folder", kB, false, privataDiA, Atteso::Rifiutato, Atteso::Rifiutato},
        {"B's link, in B's own folder, to A's private folder", kB, true, privataDiA, Atteso::Rifiutato,
         Atteso::Rifiutato},
        {"B's link to B's own folder", kB, false, cartellaDiB, Atteso::Seguito, Atteso::Seguito},
        {"B's link to his folder, to a file of A's he may not read", kB, false, fileDiANellaCartellaDiB,
         Atteso::Rifiutato, Atteso::Seguito},
        {"a link of a user of the group that may write there", uidNessuno, false, delGruppo(02770), Atteso::Seguito,
         Atteso::Seguito, 0},
        {"a link of a user of the group that may only read there", uidNessuno, false, delGruppo(02750),
         Atteso::Seguito, Atteso::Rifiutato, 0},
        {"the administrator's link to A's private folder", 0, false, privataDiA, Atteso::Seguito, Atteso::Seguito},
        {"A's own link to A's private folder", kA, false, privataDiA, Atteso::Seguito, Atteso::Seguito},
    };
    int n = 0;
    for (const mode_t ufficioModo : {mode_t(02775), mode_t(03775)}) {
        for (const Caso& c : casi) {
            SCOPED_TRACE(std::string(c.nome) + (ufficioModo & S_ISVTX ? ", sticky office" : ", office"));
            QTemporaryDir dir;
            const QString radice = dir.filePath(QString::number(n++));
            QDir().mkdir(radice);
            ASSERT_EQ(::chmod(Codifica(dir.path()).constData(), 0755), 0);
            ASSERT_EQ(::chmod(Codifica(radice).constData(), 0755), 0);
            const QString ufficio = radice + "/ufficio";
            QDir().mkdir(ufficio);
            const Luogo l = c.luogo(radice);
            QString contiene = ufficio;
            if (c.nellaSuaCartella) {
                contiene = ufficio + "/suacartella";
                QDir().mkdir(contiene);
                Di(contiene, c.proprietario, kUfficio, 02775);
            }
            Di(ufficio, 0, kUfficio, ufficioModo);
            const QString via = contiene + "/via";
            Collegamento(l.cartella, via, c.proprietario);
            const QByteArray prima = Letto(l.file);
            const QStringList primaNomi = QDir(l.cartella).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);

            Esito e;
            {
                const Come a(c.chi, kUfficio);
                e = Prova(via + "/" + QFileInfo(l.file).fileName(), via + "/nuovo.txt");
            }
            EXPECT_EQ(e.lettura, c.lettura) << e.messaggio.toStdString();
            EXPECT_EQ(e.scrittura, c.scrittura) << e.messaggio.toStdString();
            if (c.lettura == Atteso::Rifiutato || c.scrittura == Atteso::Rifiutato) {
                EXPECT_TRUE(e.messaggio.contains("\"" + via + "\" è un collegamento creato dall'utente "))
                    << e.messaggio.toStdString();
                EXPECT_TRUE(e.messaggio.contains(c.proprietario == uidNessuno ? QString::fromLocal8Bit(nessuno->pw_name)
                                                                              : QString::number(c.proprietario)))
                    << e.messaggio.toStdString();
                EXPECT_TRUE(e.messaggio.contains("il programma non lo segue")) << e.messaggio.toStdString();
            }
            EXPECT_EQ(Letto(l.file), prima);
            if (c.scrittura == Atteso::Rifiutato)
                EXPECT_EQ(QDir(l.cartella).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), primaNomi);
            else
                EXPECT_TRUE(QFileInfo::exists(l.cartella + "/nuovo.txt"));
        }
    }
}

// A writer replacing a file through another user's link: only a file its
// owner may write, or replace (a folder of his that is not sticky, or his
// own file in a sticky one).
TEST(CollegamentiAltrui, AWriterReplacesOnlyWhatTheLinksOwnerMayReplace) {
    if (!Root()) GTEST_SKIP() << "needs the administrator to act as several users";
    struct Caso {
        const char* nome;
        uid_t cartella;
        mode_t modoCartella;
        uid_t file;
        mode_t modoFile;
        Atteso atteso;
    };
    const std::vector<Caso> casi = {
        {"B's folder, A's file", kB, 02775, kA, 0644, Atteso::Seguito},
        {"a sticky folder of everyone's, A's file", 0, 01777, kA, 0644, Atteso::Rifiutato},
        {"a sticky folder of everyone's, B's own file", 0, 01777, kB, 0666, Atteso::Seguito},
        {"the administrator's folder, a file B may write", 0, 0755, 0, 0666, Atteso::Seguito},
        {"the administrator's folder, a file B may not write", 0, 0755, kA, 0666 & ~0002, Atteso::Rifiutato},
    };
    int n = 0;
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        QTemporaryDir dir;
        ASSERT_EQ(::chmod(Codifica(dir.path()).constData(), 0755), 0);
        const QString dove = dir.filePath(QStringLiteral("dove%1").arg(n++));
        QDir().mkdir(dove);
        const QString file = dove + "/stampa.txt";
        ASSERT_TRUE(Scrivi(file, "com'era"));
        Di(file, c.file, c.file, c.modoFile);
        Di(dove, c.cartella, c.cartella, c.modoCartella);
        const QString via = dir.filePath("via");
        Collegamento(dove, via, kB);
        Atteso a = Atteso::Rifiutato;
        // As the administrator, who may write all those files himself.
        try {
            a = AccessoFile::Scrittura(Raggiungi(via + "/stampa.txt", QStringLiteral("prova")), ModoScrittura::Sostituisci,
                                       QStringLiteral("prova"))
                        .Aperto()
                    ? Atteso::Seguito
                    : Atteso::Rifiutato;
        } catch (const ErroreRun& e) {
            EXPECT_TRUE(e.descrizione().contains("scrivere in \"" + dove + "/stampa.txt\"")) << e.descrizione().toStdString();
        }
        EXPECT_EQ(a, c.atteso);
        EXPECT_EQ(Letto(file), c.atteso == Atteso::Seguito ? QByteArray() : QByteArray("com'era"));
    }
}

// Where /proc is not mounted (a sandbox, a container) a member's link is
// judged as with it: each folder on the way by its own modes and access
// list, read through the folder that holds it. A link that leads where he
// may go is followed; one that leads where he may not is refused naming
// that folder, not the first one on the way.
TEST(CollegamentiAltrui, WithoutProcAMembersLinkIsJudgedByTheFoldersItReallyCrosses) {
    if (!Root()) GTEST_SKIP() << "needs the administrator to act as several users";
    const passwd* nessuno = ::getpwnam("nobody");
    ASSERT_NE(nessuno, nullptr);
    const uid_t membro = nessuno->pw_uid;
    const gid_t gruppo = nessuno->pw_gid;
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(Codifica(dir.path()).constData(), 0755), 0);
    const QString ufficio = dir.filePath("ufficio");
    struct Caso {
        const char* nome;
        QString cartella;  // where the link leads, in the office
        mode_t modo;
        bool seguito;
    };
    const std::vector<Caso> casi = {
        {"a folder the member may enter", ufficio + "/aperta", 0755, true},
        {"a folder only the administrator may enter", ufficio + "/chiusa", 0700, false},
    };
    QDir().mkdir(ufficio);
    Di(ufficio, 0, gruppo, 02775);
    for (const Caso& c : casi) {
        QDir().mkdir(c.cartella);
        QFile f(c.cartella + "/dati.txt");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("dati") == 4);
        f.close();
        Di(c.cartella, 0, 0, c.modo);
        Di(c.cartella + "/dati.txt", 0, 0, 0644);
        Collegamento(c.cartella + "/dati.txt", c.cartella + ".txt", membro);
    }
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        QString motivo;
        const int esito = SenzaProc(
            [&]() -> int {
                try {
                    const AccessoFile f = AccessoFile::Lettura(c.cartella + ".txt", QStringLiteral("prova"));
                    return f.Aperto() ? 0 : 1;
                } catch (const ErroreRun& e) {
                    // 2: refused naming the folder the link really leads into.
                    return e.descrizione().contains("\"" + c.cartella + "\", dove il collegamento conduce") ? 2 : 3;
                }
            },
            motivo);
        if (esito == kSenzaProcNonPermesso) GTEST_SKIP() << motivo.toStdString();
        EXPECT_EQ(esito, c.seguito ? 0 : 2);
    }
}
