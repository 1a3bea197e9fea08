// A row of the shared company list is any member's to change: the file it
// names is opened only where whoever may change the list reaches it himself
// (its group when the group may write the shared database, else its owner),
// whoever runs the program. Otherwise the run says which row names what, and
// nothing of that file is opened.
#include "AmbienteLock.h"

#include "invoicedata/run/DbAltraAzienda.h"
#include "support/AltroUtente.h"

#include <QDir>
#include <QFile>
#include <cstdlib>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace AltroUtente;

class PostoElenco : public AmbienteLock {};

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
