// The checks of a write where the file system cannot exchange two names,
// each at the instant another process could use: what another user of the
// folder puts at a name the door is about to remove stays, and a file gone
// meanwhile is no failure. The window is opened at the door's step seam.
#include "components/db/AccessoFile.h"

#include "components/db/CartellaTenuta.h"
#include "components/db/RinominaSicura.h"
#include "support/MontaggioRete.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kOrigine = QStringLiteral("prova");

QByteArray Contenuto(const QString& nome) {
    QFile f(nome);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<nessun file>");
}

void Metti(const QString& nome, const QByteArray& dati) {
    QFile f(nome);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(dati);
}

// `nome` replaced, in one rename, by a new file of `dati` (another user's).
void Sostituisci(const QString& nome, const QByteArray& dati) {
    Metti(nome + QStringLiteral(".altrui"), dati);
    ASSERT_EQ(::rename(QFile::encodeName(nome + QStringLiteral(".altrui")).constData(), QFile::encodeName(nome).constData()),
              0);
}

QString DaParte(const QString& cartella) {
    const QStringList n = QDir(cartella).entryList({QStringLiteral(".*.via")}, QDir::Files | QDir::Hidden);
    return n.isEmpty() ? QString() : cartella + QLatin1Char('/') + n.first();
}

}  // namespace

// Each case: the step, what another process does there, and what must stand
// afterwards. Run on a bindfs share (or with the rename flags taken away).
TEST(GuardieScrittura, WhatAnotherPutsAtANameTheDoorRemovesStays) {
    QTemporaryDir dir;
    MontaggioRete rete(dir.filePath(QStringLiteral("m")));
    const bool senzaOpzioni = qEnvironmentVariableIsSet("LD_PRELOAD");
    if (!rete.Montato() && !senzaOpzioni) GTEST_SKIP() << rete.Motivo().toStdString();
    const QString cartella = rete.Montato() ? rete.Rete() : dir.path();
    const QString finale = cartella + QStringLiteral("/uscita.xml");
    const QString provvisorio = cartella + QStringLiteral("/uscita.xml.parz");
    struct Caso {
        const char* passo;
        std::function<void()> mossa;
        int esito;               // PonInFinale's answer
        QString resta;           // a name that must hold "altrui" afterwards (empty: none)
    };
    QString daParte;
    const Caso casi[] = {
        // The provisional name, once linked at the final one, goes only while
        // it is still the file written.
        {"collegato-al-nuovo-nome", [&] { Sostituisci(provvisorio, "altrui"); }, 0, provvisorio},
        // The earlier file set aside goes only while it is the one moved.
        {"nuovo-al-nome",
         [&] {
             daParte = DaParte(cartella);
             Sostituisci(daParte, "altrui");
         },
         0, QStringLiteral("<da parte>")},
        // The earlier file removed before it is set aside: the name is free,
        // and the written file takes it.
        {"prima-di-mettere-da-parte", [&] { QFile::remove(finale); }, 0, QString()},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.passo);
        QFile::remove(provvisorio);
        daParte.clear();
        Metti(finale, "prima");
        const CartellaTenuta daPosto = Raggiungi(provvisorio, kOrigine), aPosto = Raggiungi(finale, kOrigine);
        AccessoFile f = AccessoFile::Scrittura(daPosto, ModoScrittura::Nuovo, kOrigine);
        ASSERT_TRUE(f.Aperto());
        ASSERT_EQ(::write(f.Descrittore(), "dopo", 4), 4);
        bool venuto = false;
        ImpostaPassoProva([&](const char* p, const QString&) {
            if (venuto || std::strcmp(p, c.passo) != 0) return;
            venuto = true;
            c.mossa();
        });
        const int esito = PonInFinale(f.Descrittore(), daPosto, aPosto, kOrigine);
        ImpostaPassoProva({});
        ASSERT_TRUE(venuto);
        EXPECT_EQ(esito, c.esito);
        EXPECT_EQ(Contenuto(finale), QByteArray("dopo"));
        const QString resta = c.resta == QStringLiteral("<da parte>") ? daParte : c.resta;
        if (!resta.isEmpty()) EXPECT_EQ(Contenuto(resta), QByteArray("altrui")) << resta.toStdString();
        if (!daParte.isEmpty()) QFile::remove(daParte);
    }
}

// What was judged is reopened by its name only while the name still holds
// that file: another put there since is not opened in its place.
TEST(GuardieScrittura, AReopeningKeepsOnlyTheFileJudged) {
    QTemporaryDir dir;
    const QString nome = dir.filePath(QStringLiteral("giudicato"));
    Metti(nome, "giudicato");
    const CartellaTenuta posto = Raggiungi(nome, kOrigine);
    struct stat visto {};
    ASSERT_EQ(posto.Stat(visto), 0);
    Sostituisci(nome, "altrui");
    errno = 0;
    const int fd = posto.Riapri(visto, O_RDONLY);
    EXPECT_LT(fd, 0);
    EXPECT_EQ(errno, ESTALE);
    if (fd >= 0) ::close(fd);
}
