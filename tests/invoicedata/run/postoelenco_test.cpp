// A row of the shared company list is any member's to change: the file it
// names is opened only where whoever may change the list reaches it himself
// (its group when the group may write the shared database, else its owner),
// whoever runs the program. Otherwise the run says which row names what, and
// nothing of that file is opened.
#include "AmbienteLock.h"

#include "invoicedata/run/DbAltraAzienda.h"
#include "support/AltroUtente.h"
#include "support/DatabasePg.h"

#include <QDir>
#include <QFile>
#include <cstdlib>
#include <functional>
#include <libpq-fe.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace AltroUtente;

class PostoElenco : public AmbienteLock {
protected:
    explicit PostoElenco(Motore motore = Motore::File) : AmbienteLock(motore) {}
};

// The list kept on the tests' cluster (built as files where none runs, and
// then skipped).
class PostoElencoSulServer : public PostoElenco {
protected:
    PostoElencoSulServer() : PostoElenco(DatabasePg::Disponibile() ? Motore::Server : Motore::File) {}
    void SetUp() override {
        SALTA_SENZA_PG();
        PostoElenco::SetUp();
    }
};

QByteArray Codifica(const QString& nome) { return QFile::encodeName(nome); }

void Di(const QString& nome, uid_t uid, gid_t gid, mode_t modo) {
    ASSERT_EQ(::chown(Codifica(nome).constData(), uid, gid), 0) << Codifica(nome).constData();
    ASSERT_EQ(::chmod(Codifica(nome).constData(), modo), 0);
}

}  // namespace

TEST_F(PostoElenco, ARowIsOpenedOnlyWhereWhoeverMayChangeTheListReaches) {
    if (!Root()) GTEST_SKIP() << "needs the administrator to make several users' folders";
    ASSERT_EQ(::chmod(Codifica(fx.Cartella()).constData(), 0755), 0);
    const QString comune = c->ggGestDb->DatabaseDaId(fx.idCondiviso)->File();
    struct Posto {
        uid_t cartella;
        gid_t gruppoCartella;
        mode_t modoCartella;
        uid_t file;
        gid_t gruppoFile;
        mode_t modoFile;
        const char* listaCartella = "";  // setfacl -m on the folder
    };
    struct Caso {
        const char* nome;
        uid_t elenco;  // the shared database's owner, of the office's group
        mode_t modoElenco;
        Posto posto;
        QString ostacolo;  // empty: the company opens
        const char* listaElenco = "";  // setfacl -m on the shared database
    };
    const Posto ufficio{0, kUfficio, 02770, kA, kUfficio, 0660};
    const Posto privataDiA{kA, kA, 0700, kA, kA, 0600};
    const Posto soloADelGruppo{0, kUfficio, 02770, kA, kA, 0644};
    const Posto privataDiB{kB, kB, 0700, kB, kB, 0600};
    // Its modes show the group's bits, but the access list keeps the office out.
    const Posto ufficioConA{0, kUfficio, 02770, kA, kUfficio, 0660, "u:60001:rwx"};
    const Posto chiusaPerLista{kA, kUfficio, 02770, kA, kUfficio, 0660, "g::---,m::rwx"};
    const QString gruppo = QStringLiteral("dal gruppo con numero %1 del database comune").arg(kUfficio);
    const QString proprietario =
        QStringLiteral("dall'utente %1, proprietario del database comune").arg(kB);
    const std::vector<Caso> casi = {
        {"the office's folder, a list the group writes", 0, 0664, ufficio, {}},
        {"A's private folder, a list the group writes", 0, 0664, privataDiA, "non si può entrare " + gruppo},
        {"A's file the group may only read", 0, 0664, soloADelGruppo,
         "il file non si può leggere e scrivere " + gruppo},
        {"B's private folder, a list only B writes", kB, 0644, privataDiB, {}},
        {"A's private folder, a list only B writes", kB, 0644, privataDiA, "non si può entrare " + proprietario},
        {"a folder an access list keeps from the office", 0, 0664, chiusaPerLista, "non si può entrare " + gruppo},
        {"B's private folder, a list B writes and A by access list", kB, 0644, privataDiB,
         QStringLiteral("non si può entrare dall'utente %1, che la lista d'accesso del database comune lascia scrivere")
             .arg(kA),
         "u:60001:rw"},
        {"the office's folder A may enter, a list the group writes and A by access list", 0, 0664, ufficioConA, {},
         "u:60001:rw"},
    };
    int n = 0;
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        const QString id = QStringLiteral("0%1").arg(50 + n);
        const QString cartella = fx.Cartella() + QStringLiteral("/posto%1").arg(n++);
        QDir().mkpath(cartella);
        const QString file = cartella + "/az.db";
        FixtureDb::CreaDatabase(file, "azienda.sql");
        Di(file, k.posto.file, k.posto.gruppoFile, k.posto.modoFile);
        Di(cartella, k.posto.cartella, k.posto.gruppoCartella, k.posto.modoCartella);
        Di(comune, k.elenco, kUfficio, k.modoElenco);
        ASSERT_EQ(::system(("setfacl -b '" + comune + "'").toUtf8().constData()), 0);
        for (const auto& [lista, nome] : {std::pair{k.posto.listaCartella, cartella}, std::pair{k.listaElenco, comune}})
            if (*lista) ASSERT_EQ(::system(QStringLiteral("setfacl -m '%1' '%2'").arg(lista, nome).toUtf8().constData()), 0);
        Azienda(id, file);
        dialoghi->mostrati.clear();

        const AperturaAltroDb a = ApriAltroDbConEsito(id);
        QString idDb;
        const bool aperto = ApriAltroDb(idDb, id);
        for (const QString& i : {a.idDb, idDb})
            if (!i.isEmpty()) c->ggGestDb->ChiudiDatabase(i);
        if (k.ostacolo.isEmpty()) {
            EXPECT_EQ(a.esito, AperturaAltroDb::Esito::Aperto) << a.motivo.toStdString();
            EXPECT_TRUE(aperto) << Messaggi().join(" | ").toStdString();
            continue;
        }
        const QString atteso = "la riga dell'azienda \"" + id + "\" nell'elenco delle aziende indica il file \"" + file +
                               "\", che non è in un posto dell'ufficio: ";
        EXPECT_EQ(a.esito, AperturaAltroDb::Esito::NonAperto);
        EXPECT_TRUE(a.motivo.startsWith(atteso)) << a.motivo.toStdString();
        EXPECT_TRUE(a.motivo.contains(k.ostacolo)) << a.motivo.toStdString();
        EXPECT_FALSE(aperto);
        EXPECT_EQ(Messaggi().filter(atteso).size(), 1) << Messaggi().join(" | ").toStdString();
    }
    ASSERT_EQ(::system(("setfacl -b '" + comune + "'").toUtf8().constData()), 0);
    Di(comune, 0, 0, 0644);
}

namespace {

// Statements run as the cluster's superuser on one of its databases.
class Superutente {
public:
    explicit Superutente(const QString& database) : c_(ConnettiSuperutente(database)) {}
    ~Superutente() { PQfinish(c_); }
    Superutente(const Superutente&) = delete;
    Superutente& operator=(const Superutente&) = delete;
    QString Esegui(const QString& sql) const {
        PGresult* r = PQexec(c_, sql.toUtf8().constData());
        const ExecStatusType s = PQresultStatus(r);
        PQclear(r);
        return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK ? QString() : QString::fromUtf8(PQerrorMessage(c_));
    }

private:
    pg_conn* c_;
};

}  // namespace

// On the server the list's rows are changed by the logins the server lets
// change its table: each is judged as the user of this machine of the same
// name (one that names nobody here, as anyone), and the row's file opens
// only where each of them reaches it. Beside each refusal, the office's own
// way: the list kept by a member, a member let in by an access list, a
// superuser (the server's administrator).
TEST_F(PostoElencoSulServer, ARowIsOpenedOnlyWhereEveryLoginThatMayChangeTheListReaches) {
    if (!Root()) GTEST_SKIP() << "needs the administrator to make several users' folders";
    for (const char* utente : {"daemon", "sys"}) ASSERT_NE(::getpwnam(utente), nullptr) << utente;
    const passwd* nessuno = ::getpwnam("nobody");
    ASSERT_NE(nessuno, nullptr);
    const gid_t ufficio = nessuno->pw_gid;
    ASSERT_EQ(::chmod(Codifica(fx.Cartella()).constData(), 0755), 0);
    // Roles are the cluster's: named for this run, and dropped whatever the outcome.
    const QString gruppo = QStringLiteral("ufficio_%1").arg(::getpid());
    const QString estraneo = QStringLiteral("estraneo_%1").arg(::getpid());
    const Superutente su(fx.fileCondiviso);
    const Superutente cluster({});
    struct Ruoli {
        const Superutente& su;
        const Superutente& cluster;
        QStringList nomi;
        ~Ruoli() {
            for (const QString& r : nomi) su.Esegui("DROP OWNED BY " + r);
            for (const QString& r : nomi) cluster.Esegui("DROP ROLE IF EXISTS " + r);
        }
    } ruoli{su, cluster, {}};
    for (const auto& [ruolo, come] : std::vector<std::pair<QString, QString>>{
             {"nobody", "LOGIN"}, {"daemon", "LOGIN NOINHERIT"}, {"sys", "LOGIN SUPERUSER"}, {gruppo, "NOLOGIN"},
             {estraneo, "LOGIN"}}) {
        ASSERT_EQ(cluster.Esegui(QStringLiteral("CREATE ROLE %1 %2").arg(ruolo, come)), "") << ruolo.toStdString();
        ruoli.nomi << ruolo;
    }
    struct Caso {
        const char* nome;
        QString diritti;  // as the superuser, over the list kept by nobody
        bool privata;     // the file in A's private folder, else in the office's
        const char* lista = "";  // setfacl -m on the office's folder and file
        QString ostacolo;  // empty: the company opens
    };
    const QString perNessuno = QStringLiteral("dall'utente nobody, che con l'accesso \"nobody\" al server può "
                                              "modificare l'elenco");
    const QString perDemone = QStringLiteral("dall'utente daemon, che con l'accesso \"daemon\" al server può "
                                             "modificare l'elenco");
    const std::vector<Caso> casi = {
        {"the office's folder, the list kept by a member", {}, false},
        {"A's private folder, the list kept by a member", {}, true, "", "non si può entrare " + perNessuno},
        {"another user may change one column", "GRANT UPDATE (File) ON aziende TO daemon", false, "",
         "non si può entrare " + perDemone},
        {"another user may switch to a role that may add rows",
         QStringLiteral("GRANT INSERT ON aziende TO %1; GRANT %1 TO daemon").arg(gruppo), false, "",
         "non si può entrare " + perDemone},
        {"another user owns the list's schema", "ALTER SCHEMA public OWNER TO daemon", false, "",
         "non si può entrare " + perDemone},
        {"a login that is no user of this machine", "GRANT INSERT ON aziende TO " + estraneo, false, "",
         QStringLiteral("non si può entrare da chi usa l'accesso \"%1\" al server").arg(estraneo)},
        {"another user whom an access list lets in", "GRANT UPDATE (File) ON aziende TO daemon", false,
         "u:daemon:rwx", {}},
        {"a superuser, the server's administrator", {}, false},
    };
    // Every case's row first, while the fixture's login may still add them.
    for (size_t i = 0; i < casi.size(); ++i)
        Azienda(QStringLiteral("0%1").arg(60 + i), fx.Cartella() + QStringLiteral("/server%1/az.db").arg(i));
    for (size_t i = 0; i < casi.size(); ++i) {
        const Caso& k = casi[i];
        SCOPED_TRACE(k.nome);
        const QString id = QStringLiteral("0%1").arg(60 + i);
        const QString cartella = fx.Cartella() + QStringLiteral("/server%1").arg(i);
        QDir().mkpath(cartella);
        const QString file = cartella + "/az.db";
        FixtureDb::CreaDatabase(file, "azienda.sql");
        if (k.privata) {
            Di(file, kA, kA, 0600);
            Di(cartella, kA, kA, 0700);
        } else {
            Di(file, kA, ufficio, 0660);
            Di(cartella, 0, ufficio, 02770);
        }
        if (*k.lista)
            for (const QString& nome : {cartella, file})
                ASSERT_EQ(::system(QStringLiteral("setfacl -m '%1' '%2'").arg(k.lista, nome).toUtf8().constData()), 0);
        // The list and its schema kept by nobody; the program's login reads it.
        ASSERT_EQ(su.Esegui(QStringLiteral("ALTER SCHEMA public OWNER TO nobody; ALTER TABLE aziende OWNER TO nobody; "
                                           "REVOKE ALL ON aziende FROM PUBLIC, comiva, daemon, %1, %2; "
                                           "REVOKE %1 FROM daemon; GRANT SELECT ON aziende TO comiva")
                                .arg(gruppo, estraneo)),
                  "");
        if (!k.diritti.isEmpty()) ASSERT_EQ(su.Esegui(k.diritti), "");
        dialoghi->mostrati.clear();

        const AperturaAltroDb a = ApriAltroDbConEsito(id);
        if (!a.idDb.isEmpty()) c->ggGestDb->ChiudiDatabase(a.idDb);
        if (k.ostacolo.isEmpty()) {
            EXPECT_EQ(a.esito, AperturaAltroDb::Esito::Aperto) << a.motivo.toStdString();
            continue;
        }
        const QString atteso = "la riga dell'azienda \"" + id + "\" nell'elenco delle aziende indica il file \"" + file +
                               "\", che non è in un posto dell'ufficio: ";
        EXPECT_EQ(a.esito, AperturaAltroDb::Esito::NonAperto);
        EXPECT_TRUE(a.motivo.startsWith(atteso)) << a.motivo.toStdString();
        EXPECT_TRUE(a.motivo.contains(k.ostacolo)) << a.motivo.toStdString();
    }
    ASSERT_EQ(su.Esegui("ALTER SCHEMA public OWNER TO pg_database_owner; ALTER TABLE aziende OWNER TO comiva"), "");
}
