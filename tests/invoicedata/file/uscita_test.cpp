// What stands at the names of an invoice-data file: whatever another user of
// the folder puts at its final or provisional name, no database becomes the
// file and nothing is marked; an earlier run's leftover gives way; a file
// withheld beside an earlier complete one of its name says that one is not
// this run's.
#include "supporto_datifat.h"

#include "components/core/ErroreRun.h"
#include "components/db/AccessoFile.h"
#include "invoicedata/file/RinomineDatiFat.h"
#include "support/BersagliDb.h"
#include "common/FileProvvisorio.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace datifat;

namespace {

const QString kFinale = QStringLiteral("IT01234567897_DF_172E1.xml");

bool Scrivi(const QString& file, const QByteArray& dati) {
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(dati) == dati.size();
}

TEST(UscitaDatiFat, NothingAtEitherNameMakesADatabaseOfTheFile) {
    AmbienteDatiFat a;
    a.Conto(conto(QStringLiteral("000001")));
    a.Semplice(QStringLiteral("E"), 1, QStringLiteral("000001"));
    a.st.oiTipoSta = 1;
    BersagliDb b(a.db.Cartella() + QStringLiteral("/bersagli"));
    const QString finale = a.Percorso(kFinale);
    const QString provvisorio = finale + QStringLiteral(".incompleto");
    const char* tenuto = "è un database aperto dal programma";
    const char* database = "è un database: non può essere sostituito";
    const char* altrui = "al suo nome provvisorio";
    enum class Modo { Collegamento, SecondoNome };
    const struct Caso {
        const char* nome;
        Modo modo;
        QString bersaglio;
        bool alProvvisorio;
        const char* messaggio;
    } casi[] = {
        {"link to the held log", Modo::Collegamento, b.Tenuto("-wal"), false, tenuto},
        {"link to the held shared memory", Modo::Collegamento, b.Tenuto("-shm"), false, tenuto},
        {"second name of the held log", Modo::SecondoNome, b.Tenuto("-wal"), false, tenuto},
        {"second name of the held shared memory", Modo::SecondoNome, b.Tenuto("-shm"), false, tenuto},
        {"another company's database by its name", Modo::SecondoNome, b.Altra(), false, database},
        {"link to another company's database", Modo::Collegamento, b.Altra(), false, database},
        {"link at the provisional name to another company's database", Modo::Collegamento, b.Altra(), true, altrui},
        {"link at the provisional name to the held log", Modo::Collegamento, b.Tenuto("-wal"), true, altrui},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        a.dialoghi->mostrati.clear();
        const QString nome = k.alProvvisorio ? provvisorio : finale;
        const QByteArray da = QFile::encodeName(k.bersaglio), a_ = QFile::encodeName(nome);
        ASSERT_EQ(k.modo == Modo::Collegamento ? ::symlink(da.constData(), a_.constData())
                                               : ::link(da.constData(), a_.constData()),
                  0);
        a.st.AvviaStampa();
        EXPECT_EQ(a.st.oiErrore, 1);
        const QString messaggi = a.Messaggi().join(QLatin1Char('|'));
        EXPECT_TRUE(messaggi.contains(QString::fromUtf8(k.messaggio))) << messaggi.toStdString();
        EXPECT_EQ(a.Colonna(1, QStringLiteral("NumInv")).testo(), QStringLiteral("0"));
        // Refused before a byte was written: no provisional file of the writer's.
        if (!k.alProvvisorio) EXPECT_FALSE(QFileInfo::exists(provvisorio));
        EXPECT_EQ(b.Cambiati(), "");
        ASSERT_EQ(::unlink(a_.constData()), 0);
    }
    EXPECT_EQ(b.TenutoIntegro(), "");
}

// The record of a send names a final name that has meanwhile become a
// database's second name: the rename is refused, the database stays.
TEST(UscitaDatiFat, TheFinalNameIsCheckedAgainAtTheRename) {
    QTemporaryDir dir;
    BersagliDb b(dir.path());
    RinominaDatiFat r;
    r.provvisorio = dir.filePath(kFinale + QStringLiteral(".incompleto"));
    r.definitivo = dir.filePath(kFinale);
    ASSERT_TRUE(Scrivi(r.provvisorio, "<xml/>"));
    ASSERT_EQ(::link(QFile::encodeName(b.Altra()).constData(), QFile::encodeName(r.definitivo).constData()), 0);
    try {
        DaiNomeDefinitivo(r);
        ADD_FAILURE() << "rinominato";
    } catch (const ErroreRun& e) {
        EXPECT_EQ(e.numero(), 75);
        EXPECT_TRUE(e.descrizione().contains(QStringLiteral("è un database"))) << e.descrizione().toStdString();
    }
    EXPECT_EQ(b.Cambiati(), "");
    EXPECT_EQ(leggi(r.provvisorio), "<xml/>");
}

// The same when the writer gives the file its final name itself.
TEST(UscitaDatiFat, TheWritersRenameChecksTheFinalNameToo) {
    AmbienteDatiFat a;
    BersagliDb b(a.db.Cartella() + QStringLiteral("/bersagli"));
    ArgomentiXmlDatiFat argomenti;
    argomenti.cartella = a.cartella;
    argomenti.codFisc = QStringLiteral("01234567897");
    argomenti.annoCom = 2017;
    argomenti.numComun = 2;
    argomenti.codInvio = QStringLiteral("E1");
    FileXmlDatiFat f;
    ScritturaXml scrittura;
    ApriXmlDatiFat(argomenti, f, scrittura);
    scrittura.Stacca();
    ASSERT_EQ(f.percorso, a.Percorso(kFinale));
    ASSERT_EQ(::link(QFile::encodeName(b.Altra()).constData(), QFile::encodeName(f.percorso).constData()), 0);
    try {
        f.Completa();
        ADD_FAILURE() << "rinominato";
    } catch (const ErroreRun& e) {
        EXPECT_EQ(e.numero(), 75);
        EXPECT_TRUE(e.descrizione().contains(QStringLiteral("è un database"))) << e.descrizione().toStdString();
    }
    EXPECT_EQ(b.Cambiati(), "");
    // Withheld, the whole file takes its temporary name (on a local disk it
    // had none yet).
    EXPECT_EQ(f.Lascia(), 0);
    EXPECT_TRUE(QFileInfo::exists(f.provvisorio));
}

TEST(UscitaDatiFat, AnEarlierRunsLeftoverGivesWayAndAnEarlierFileIsNamedWhenWithheld) {
    AmbienteDatiFat a;
    a.Conto(conto(QStringLiteral("000001")));
    a.Semplice(QStringLiteral("E"), 1, QStringLiteral("000001"));
    a.st.oiTipoSta = 1;
    const QString finale = a.Percorso(kFinale);
    const QString provvisorio = finale + QStringLiteral(".incompleto");
    ASSERT_TRUE(Scrivi(finale, "invio precedente"));
    // A value the schema refuses: the file is withheld under its provisional
    // name, over the leftover of an earlier run.
    a.Registrazione(testata(QStringLiteral("E"), 2, QStringLiteral("000001")),
                    {riga(QStringLiteral("E"), 2, 1, {{"ImponibileImporto", 123456789012.0}})});
    ASSERT_TRUE(Scrivi(provvisorio, "avanzo"));
    a.st.AvviaStampa();
    EXPECT_EQ(a.st.oiErrore, 1);
    EXPECT_TRUE(leggi(provvisorio).endsWith("</ns2:DatiFattura>\r\n"));
    EXPECT_EQ(leggi(finale), "invio precedente");
    const QString messaggi = a.Messaggi().join(QLatin1Char('|'));
    EXPECT_TRUE(messaggi.contains(QStringLiteral("non deve essere inviato e resta con l'estensione \".incompleto\".\r\n"
                                                 "Nella cartella c'è ancora il file ") +
                                  finale +
                                  QStringLiteral(" di un'elaborazione precedente: non è il file di questa "
                                                 "elaborazione e non deve essere trasmesso al suo posto.")))
        << messaggi.toStdString();
    EXPECT_EQ(a.Colonna(1, QStringLiteral("NumInv")).testo(), QStringLiteral("0"));

    // Without the withheld registration the run gives the file its name.
    a.db.Esegui(a.db.idAzienda, QStringLiteral("DELETE FROM DatiFatDett WHERE NumReg = 2"));
    a.db.Esegui(a.db.idAzienda, QStringLiteral("DELETE FROM DatiFatTest WHERE NumReg = 2"));
    a.st.AvviaStampa();
    EXPECT_EQ(a.st.oiErrore, 0) << a.Messaggi().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(QFileInfo::exists(provvisorio));
    EXPECT_TRUE(leggi(finale).endsWith("</ns2:DatiFattura>\r\n"));
}

// Just before the rename of a definitive send another user of the folder puts
// another file at the provisional name, or a database at the final name: the
// run fails and says nothing was written, the marks are undone (no later run
// could complete that send, and none may be left blocked by it), and the
// database keeps its name. The files are made at their provisional names, as
// on a share: on a local disk they have none until named.
TEST(UscitaDatiFat, OnlyTheFileWrittenIsDeliveredWhateverComesInTheWindow) {
    ImpostaProvvisorioSempreConNome(true);
    const auto ripristina = qScopeGuard([] { ImpostaProvvisorioSempreConNome(false); });
    const struct Caso {
        const char* nome;
        bool database;  // else another file at the provisional name
    } casi[] = {{"another file swapped in", false}, {"a database at the final name", true}};
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        AmbienteDatiFat a;
        a.Conto(conto(QStringLiteral("000001")));
        a.Semplice(QStringLiteral("E"), 1, QStringLiteral("000001"));
        a.st.oiTipoSta = 1;
        BersagliDb b(a.db.Cartella() + QStringLiteral("/bersagli"));
        const QString finale = a.Percorso(kFinale);
        const QString provvisorio = finale + QStringLiteral(".incompleto");
        ImpostaPassoProva([&](const char* passo, const QString& nome) {
            if (std::strcmp(passo, "prima-del-nome-finale") != 0 || nome != finale) return;
            if (k.database) {
                ASSERT_EQ(::link(QFile::encodeName(b.Altra()).constData(), QFile::encodeName(finale).constData()), 0);
            } else {
                ASSERT_EQ(::unlink(QFile::encodeName(provvisorio).constData()), 0);
                ASSERT_TRUE(Scrivi(provvisorio, "scambiato"));
            }
        });
        a.st.AvviaStampa();
        ImpostaPassoProva(nullptr);
        EXPECT_NE(a.st.oiErrore, 0);
        EXPECT_TRUE(a.st.FileScritti().isEmpty()) << a.st.FileScritti().join(' ').toStdString();
        EXPECT_FALSE(leggi(finale).contains("DatiFattura")) << "the file written has the final name";
        const QString messaggi = a.Messaggi().join(QLatin1Char('|'));
        EXPECT_TRUE(messaggi.contains(QStringLiteral("le marcature di invio sono state annullate")))
            << messaggi.toStdString();
        EXPECT_EQ(a.Colonna(1, QStringLiteral("NumInv")).testo(), QStringLiteral("0"));
        EXPECT_TRUE(LeggiRinomine(a.db.idAzienda).empty());
        EXPECT_FALSE(a.st.InvioConfermato());
        if (!k.database) {
            EXPECT_TRUE(messaggi.contains(QStringLiteral("non c'è più il file scritto dal programma")))
                << messaggi.toStdString();
        } else {
            EXPECT_TRUE(messaggi.contains(QStringLiteral("è stato messo un database"))) << messaggi.toStdString();
            EXPECT_TRUE(leggi(provvisorio).endsWith("</ns2:DatiFattura>\r\n"));
            struct stat suo {}, alNome {};
            ASSERT_EQ(::stat(QFile::encodeName(b.Altra()).constData(), &suo), 0);
            ASSERT_EQ(::lstat(QFile::encodeName(finale).constData(), &alNome), 0);
            EXPECT_EQ(alNome.st_ino, suo.st_ino);
        }
        EXPECT_EQ(b.Cambiati(), "");
    }
}

// Whatever keeps a file of a definitive send from its final name (here the
// seam refuses the rename of one file, as a share or a name that is a folder
// would): the send is undone at once. The files already named go back to
// their temporary names, the marks and the record of the renames go, and the
// message says so and what to do; no later run is left to finish it.
TEST(UscitaDatiFat, AFileThatCannotTakeItsNameUndoesTheSend) {
    const struct Caso {
        const char* nome;
        int rifiutato;  // the file whose rename fails, 0-based
    } casi[] = {{"the only file", 0}, {"the second file of a split send", 1}};
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        AmbienteDatiFat a;
        a.Clienti(3);
        a.st.oiTipoSta = 1;
        a.st.obMolteAnag = k.rifiutato > 0;
        a.st.oiMaxClie = k.rifiutato > 0 ? 2 : 1000;
        const QStringList nomi = k.rifiutato > 0
                                     ? QStringList{QStringLiteral("IT01234567897_DF_72E1A.xml"),
                                                   QStringLiteral("IT01234567897_DF_72E1B.xml")}
                                     : QStringList{kFinale};
        const QString rifiutato = a.Percorso(nomi[k.rifiutato]);
        QStringList finali;
        for (const QString& n : nomi) finali << a.Percorso(n);
        int nomiDati = 0;
        // The last step before a file takes its final name: its link there
        // where it has no name yet (a local disk), else its rename.
        ImpostaPassoProva([&](const char* passo, const QString& nome) {
            if (std::strcmp(passo, "prima-del-nome-finale") != 0 && std::strcmp(passo, "prima-del-collegamento") != 0)
                return;
            if (!finali.contains(nome)) return;
            ++nomiDati;
            if (nome == rifiutato)
                throw ErroreRun(75, QStringLiteral("rinomina rifiutata dal file system"), QStringLiteral("prova"));
        });
        a.st.AvviaStampa();
        ImpostaPassoProva(nullptr);
        EXPECT_EQ(nomiDati, k.rifiutato + 1);
        EXPECT_EQ(a.st.oiErrore, 1);
        EXPECT_FALSE(a.st.InvioConfermato());
        EXPECT_TRUE(a.st.FileScritti().isEmpty());
        QStringList incompleti;
        for (const QString& n : nomi) incompleti << n + QStringLiteral(".incompleto");
        EXPECT_EQ(a.FileInCartella(), incompleti);
        for (const QString& n : incompleti) EXPECT_EQ(esito20(a.Percorso(n)), "") << n.toStdString();
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(a.Colonna(i, QStringLiteral("NumInv")).testo(), QStringLiteral("0")) << i;
            EXPECT_TRUE(a.Colonna(i, QStringLiteral("NomeFile")).eNull()) << i;
        }
        EXPECT_TRUE(LeggiRinomine(a.db.idAzienda).empty());
        EXPECT_EQ(a.Messaggi(),
                  QStringList{QStringLiteral("Il file dei dati fatture non ha potuto prendere il nome definitivo: le "
                                             "marcature di invio sono state annullate, le registrazioni restano da "
                                             "inviare e nessun file di questo invio deve essere inviato (restano con "
                                             "l'estensione \".incompleto\"). Rimuovere la causa indicata qui sotto e "
                                             "ripetere l'elaborazione definitiva.\r\nErrore(75): rinomina rifiutata "
                                             "dal file system - prova")});
    }
}

}  // namespace

namespace {

// The scripted dialogs, which also note, as each box is shown, the files of
// the output folder at that moment.
class DialoghiCheGuardano : public DialoghiScriptati {
public:
    explicit DialoghiCheGuardano(QString cartella) : cartella_(std::move(cartella)) {}
    int msgCom(const RichiestaMsgCom& r) override {
        visti << QDir(cartella_).entryList(QDir::Files, QDir::Name);
        return DialoghiScriptati::msgCom(r);
    }
    QList<QStringList> visti;

private:
    QString cartella_;
};

}  // namespace

// A box that says the file stays with the ".incompleto" extension is shown
// with the file there already: on a local disk the file had no name while it
// was written, and the run gives it that name before it says so.
TEST(UscitaDatiFat, TheFileABoxSaysStaysIncompleteIsThereWhenTheBoxIsShown) {
    const struct Caso {
        const char* nome;
        bool valoreRifiutato;  // else its final name refused, in a trial run
    } casi[] = {{"withheld for a value the schema refuses", true}, {"its final name refused", false}};
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        AmbienteDatiFat a;
        a.Conto(conto(QStringLiteral("000001")));
        a.Semplice(QStringLiteral("E"), 1, QStringLiteral("000001"));
        if (k.valoreRifiutato) {
            a.st.oiTipoSta = 1;
            a.Registrazione(testata(QStringLiteral("E"), 2, QStringLiteral("000001")),
                            {riga(QStringLiteral("E"), 2, 1, {{"ImponibileImporto", 123456789012.0}})});
        }
        auto dialoghi = std::make_shared<DialoghiCheGuardano>(a.cartella);
        a.contesto->ggDialoghi = dialoghi;
        // Any final name (a trial run's has its own) is refused.
        ImpostaPassoProva([&](const char* passo, const QString& nome) {
            if ((std::strcmp(passo, "prima-del-nome-finale") == 0 || std::strcmp(passo, "prima-del-collegamento") == 0) &&
                !nome.endsWith(kSuffissoIncompleto))
                throw ErroreRun(75, QStringLiteral("rinomina rifiutata dal file system"), QStringLiteral("prova"));
        });
        a.st.AvviaStampa();
        ImpostaPassoProva(nullptr);
        EXPECT_NE(a.st.oiErrore, 0);
        const QStringList testi = dialoghi->testi();
        ASSERT_EQ(testi.size(), dialoghi->visti.size());
        bool detto = false;
        for (qsizetype i = 0; i < testi.size(); ++i) {
            if (!testi[i].contains(QStringLiteral("resta con l'estensione \".incompleto\""))) continue;
            detto = true;
            const QStringList& visti = dialoghi->visti[i];
            EXPECT_TRUE(visti.size() == 1 && visti[0].endsWith(kSuffissoIncompleto))
                << visti.join(' ').toStdString() << " | " << testi[i].toStdString();
        }
        EXPECT_TRUE(detto) << testi.join(QLatin1Char('|')).toStdString();
        const QStringList lasciati = a.FileInCartella();
        ASSERT_EQ(lasciati.size(), 1);
        EXPECT_TRUE(leggi(a.Percorso(lasciati[0])).endsWith("</ns2:DatiFattura>\r\n"));
    }
}
