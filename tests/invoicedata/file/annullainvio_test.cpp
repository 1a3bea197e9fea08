// A split definitive send whose second file is lost at its rename (another
// user put another file at its provisional name): the send is undone, and
// the first file, already at its final name, goes back to its provisional
// name only where nothing stands. A file another user put there meanwhile
// is never replaced; the user reads which file kept its final name. The files
// are made at their provisional names, as on a share.
#include "supporto_datifat.h"
#include "components/db/AccessoFile.h"
#include "common/FileProvvisorio.h"
#include "invoicedata/file/FileDatiFat.h"
#include "support/FileProva.h"

#include <QScopeGuard>
#include <cstring>
#include <unistd.h>

using namespace datifat;

TEST(AnnullaInvioDatiFat, TheUndoNeverReplacesWhatStandsAtAProvisionalName) {
    const struct Caso {
        const char* nome;
        bool occupato;  // another user's file at the first file's provisional name
    } casi[] = {{"the provisional name free", false}, {"another user's file at the provisional name", true}};
    ImpostaProvvisorioSempreConNome(true);
    const auto ripristina = qScopeGuard([] { ImpostaProvvisorioSempreConNome(false); });
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        AmbienteDatiFat a;
        a.Clienti(4);
        a.st.oiTipoSta = 1;
        a.st.obMolteAnag = true;
        a.st.oiMaxClie = 2;
        QStringList finali;
        ImpostaPassoProva([&](const char* passo, const QString& nome) {
            if (std::strcmp(passo, "prima-del-nome-finale") != 0) return;
            finali << nome;
            if (finali.size() != 2) return;
            const QString provvisorio = nome + kSuffissoIncompleto;
            ASSERT_EQ(::unlink(QFile::encodeName(provvisorio).constData()), 0);
            ASSERT_TRUE(Scrivi(provvisorio, "scambiato"));
            if (k.occupato) ASSERT_TRUE(Scrivi(finali[0] + kSuffissoIncompleto, "del collega"));
        });
        a.st.AvviaStampa();
        ImpostaPassoProva(nullptr);
        ASSERT_EQ(finali.size(), 2);
        EXPECT_NE(a.st.oiErrore, 0);
        const QString messaggi = a.Messaggi().join(QLatin1Char('|'));
        EXPECT_TRUE(messaggi.contains(QStringLiteral("le marcature di invio sono state annullate"))) << messaggi.toStdString();
        EXPECT_EQ(a.Colonna(1, QStringLiteral("NumInv")).testo(), QStringLiteral("0"));
        const QString primo = finali[0] + kSuffissoIncompleto;
        if (k.occupato) {
            EXPECT_EQ(leggi(primo), "del collega");
            EXPECT_TRUE(leggi(finali[0]).contains("DatiFattura")) << "the first file is lost";
            EXPECT_TRUE(messaggi.contains(QStringLiteral("Non è stato possibile riportare al nome provvisorio: ") + finali[0]))
                << messaggi.toStdString();
        } else {
            EXPECT_TRUE(leggi(primo).contains("DatiFattura"));
            EXPECT_FALSE(QFileInfo::exists(finali[0]));
        }
    }
}
