// A new file the door writes and then names (a settings save, the damage
// mark) is seen at no name before it is whole where the folder's file system
// makes files with no name; elsewhere (a share, or the preloaded library
// that takes that away) it grows under a provisional name, as before.
#include "components/db/AccessoFile.h"
#include "components/db/CartellaTenuta.h"
#include "components/db/StrategiaCartella.h"
#include "components/db/VerificaDb.h"
#include "components/ini/FileIni.h"
#include "support/MontaggioRete.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace {

QStringList Nomi(const QString& cartella) {
    return QDir(cartella).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QByteArray Contenuto(const QString& nome) {
    QFile f(nome);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<nessun file>");
}

// What the folder showed at each of the door's steps of one write: every
// name that was not there before, with what it held then.
struct Osservazione {
    QMap<QString, QList<QByteArray>> visti;
    bool collegato = false;  // the step before a file with no name gets one
};

Osservazione Osserva(const QString& cartella, const std::function<void()>& scrittura) {
    Osservazione o;
    const QStringList prima = Nomi(cartella);
    ImpostaPassoProva([&](const char* passo, const QString&) {
        if (std::strcmp(passo, "prima-del-collegamento") == 0) o.collegato = true;
        for (const QString& n : Nomi(cartella))
            // The settings file's turn is taken on a lock file of its own.
            if (!prima.contains(n) && !n.endsWith(QLatin1String(".lock"))) o.visti[n] << Contenuto(cartella + '/' + n);
    });
    scrittura();
    ImpostaPassoProva(nullptr);
    return o;
}

}  // namespace

TEST(NuovoInvisibile, ANewFileIsSeenOnlyWholeWhereTheFolderAllows) {
    QTemporaryDir dir;
    MontaggioRete rete(dir.filePath(QStringLiteral("m")));
    const QString locale = dir.filePath(QStringLiteral("locale"));
    ASSERT_TRUE(QDir().mkpath(locale));
    QStringList cartelle{locale};
    if (rete.Montato()) cartelle << rete.Rete();
    struct Caso {
        const char* nome;
        const char* finale;
        bool precedente;  // an earlier file at the final name
        std::function<void(const QString&)> scrivi;
    };
    const auto salva = [](const QString& nome) {
        FileIni ini(nome);
        ASSERT_TRUE(ini.scrivi(QStringLiteral("Base"), QStringLiteral("Anno"), QStringLiteral("2018")))
            << ini.motivo().toStdString();
    };
    const Caso casi[] = {
        {"a settings file made", "nuovo.ini", false, salva},
        {"a settings file saved over", "vecchio.ini", true, salva},
        {"the damage mark", "ditta.db-verifica", false,
         [](const QString& finale) { segnaDaVerificare(finale.chopped(int(strlen("-verifica"))), QStringLiteral("prova")); }},
    };
    for (const QString& cartella : cartelle) {
        const StrategiaCartella s = StrategiaDi(Raggiungi(cartella + QStringLiteral("/qualunque"), QStringLiteral("prova")));
        for (const Caso& caso : casi) {
            SCOPED_TRACE(cartella.toStdString() + ": " + caso.nome);
            const QString finale = cartella + '/' + QString::fromLatin1(caso.finale);
            if (caso.precedente) {
                QFile f(finale);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("[Base]\r\nDirDB=/dati\r\n");
            }
            const Osservazione o = Osserva(cartella, [&] { caso.scrivi(finale); });
            const QByteArray intero = Contenuto(finale);
            ASSERT_FALSE(intero.isEmpty());
            // Whether some name showed the file before it was whole.
            bool parziale = false;
            for (auto i = o.visti.cbegin(); i != o.visti.cend(); ++i)
                for (const QByteArray& visto : i.value())
                    if (visto != intero && !(caso.precedente && i.key() == caso.finale)) parziale = true;
            if (s.anonimi) {
                EXPECT_TRUE(o.collegato) << "the file was made with a name";
                EXPECT_FALSE(parziale) << QStringList(o.visti.keys()).join(' ').toStdString();
            } else {
                // The fallback: the provisional name, seen while the file grows.
                EXPECT_FALSE(o.collegato);
                EXPECT_TRUE(parziale);
            }
        }
    }
}
