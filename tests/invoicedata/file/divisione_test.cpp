// Split sends and send marks: every part a whole valid file, marks only in a
// definitive run and only when every file is complete.
#include "supporto_datifat.h"

#include <csignal>
#include <sys/resource.h>

using namespace datifat;

namespace {

void TuttiValidi(const AmbienteDatiFat& a, const QStringList& nomi) {
    for (const QString& n : nomi) {
        SCOPED_TRACE(n.toStdString());
        const QString f = a.Percorso(n);
        EXPECT_EQ(QString(), esito20(f));
        EXPECT_EQ(QString(), esito21(f));
        EXPECT_TRUE(leggi(f).endsWith("</ns2:DatiFattura>\r\n"));
    }
}

// Five clients at two per file with splitting on, in a definitive run (oiTipoSta 1), fill 2 + 2 +
// 1 counterparty blocks. That makes three files, lettered A, B and C after the send number 72E1,
// and their names carry no _Prova suffix.
TEST(DivisioneDatiFat, DefinitiveSplitSendWritesLetteredFilesAndMarks) {
    AmbienteDatiFat a;
    a.Clienti(5);
    a.st.oiTipoSta = 1;
    a.st.obMolteAnag = true;
    a.st.oiMaxClie = 2;
    a.st.AvviaStampa();
    // The order matters: FileInCartella must list exactly these three names and nothing else. No
    // .incompleto file may be left over from a successful run.
    const QStringList nomi = {QStringLiteral("IT01234567897_DF_72E1A.xml"), QStringLiteral("IT01234567897_DF_72E1B.xml"),
                              QStringLiteral("IT01234567897_DF_72E1C.xml")};
    EXPECT_EQ(nomi, a.FileInCartella());
    TuttiValidi(a, nomi);
    // The first file holds the first two counterparties. The last file holds only the fifth,
    // because the limit of oiMaxClie blocks per file is filled before a new letter starts.
    EXPECT_EQ(2, leggi(a.Percorso(nomi[0])).count("<CessionarioCommittenteDTE>"));
    EXPECT_EQ(1, leggi(a.Percorso(nomi[2])).count("<CessionarioCommittenteDTE>"));
    // Progr starts again from 1 in each file, and NomeFile records the file that holds each
    // registration. Registrations 1 and 2 go to A, 3 and 4 to B, and 5 to C.
    const char* progr[] = {"1", "2", "1", "2", "1"};
    const char* file[] = {"72E1A", "72E1A", "72E1B", "72E1B", "72E1C"};
    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        // NumInv 1 is the send mark a definitive run sets on every registration once all three
        // files are complete.
        EXPECT_EQ(QStringLiteral("1"), a.Colonna(i, QStringLiteral("NumInv")).testo());
        EXPECT_EQ(QString::fromLatin1(progr[i - 1]), a.Colonna(i, QStringLiteral("Progr")).testo());
        EXPECT_EQ(QString::fromLatin1(file[i - 1]), a.Colonna(i, QStringLiteral("NomeFile")).testo());
    }
    // A successful split send adds no message at all, not even the warning about the maximum that
    // a run without splitting gives.
    EXPECT_EQ(0, a.st.oiErrore);
    EXPECT_TRUE(a.Messaggi().isEmpty());
}

// Two clients plus a registration 9 of two lines give one definitive file, named 172E1 with no
// letter. Registration 9 comes after the two client registrations and so takes Progr 3.
TEST(DivisioneDatiFat, DefinitiveSingleFileMarksWithoutFileName) {
    AmbienteDatiFat a;
    a.Clienti(2);
    a.Registrazione(testata(QStringLiteral("E"), 9, QStringLiteral("000002")),
                    {riga(QStringLiteral("E"), 9, 1), riga(QStringLiteral("E"), 9, 2)});
    a.st.oiTipoSta = 1;
    a.st.AvviaStampa();
    EXPECT_EQ(QStringList{QStringLiteral("IT01234567897_DF_172E1.xml")}, a.FileInCartella());
    EXPECT_EQ(QStringLiteral("1"), a.Colonna(1, QStringLiteral("Progr")).testo());
    EXPECT_EQ(QStringLiteral("2"), a.Colonna(2, QStringLiteral("Progr")).testo());
    EXPECT_EQ(QStringLiteral("3"), a.Colonna(9, QStringLiteral("Progr")).testo());
    // Without a split no file letter is recorded, so NomeFile stays null instead of holding the
    // single file's name.
    EXPECT_TRUE(a.Colonna(9, QStringLiteral("NomeFile")).eNull());
}

// Trial runs (0) and reprocessing runs (2) with oiIdentif 0 still split three clients into two
// files. They set no send mark, so NumInv stays 0 and NomeFile stays null on every registration.
TEST(DivisioneDatiFat, TrialAndReprocessingRunsMarkNothing) {
    for (int tipoSta : {0, 2}) {
        SCOPED_TRACE(tipoSta);
        AmbienteDatiFat a;
        a.Clienti(3);
        a.st.oiTipoSta = tipoSta;
        a.st.oiIdentif = 0;
        a.st.obMolteAnag = true;
        a.st.oiMaxClie = 2;
        a.st.AvviaStampa();
        EXPECT_EQ(2, a.FileInCartella().size());
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(QStringLiteral("0"), a.Colonna(i, QStringLiteral("NumInv")).testo());
            EXPECT_TRUE(a.Colonna(i, QStringLiteral("NomeFile")).eNull());
        }
    }
}

// With obMolteAnag off, passing oiMaxClie only warns. All five blocks stay in one file, the
// message quotes the limit of 2, and oiTipoSta is left at its default, which gives the _Prova
// name.
TEST(DivisioneDatiFat, OverTheMaximumWithoutSplitWarnsOnceAndKeepsOneFile) {
    AmbienteDatiFat a;
    a.Clienti(5);
    a.st.oiMaxClie = 2;
    a.st.AvviaStampa();
    const QString nome = QStringLiteral("IT01234567897_DF_172E1_Prova.xml");
    EXPECT_EQ(QStringList{nome}, a.FileInCartella());
    // All five counterparty blocks are counted in the one file, so nothing is dropped when the
    // limit is passed without splitting.
    EXPECT_EQ(5, leggi(a.Percorso(nome)).count("<CessionarioCommittenteDTE>"));
    EXPECT_EQ(QStringList{QStringLiteral("Superato il numero massimo di anagrafiche per file (2)\r\n"
                                         "Usare apposito flag per creare più file")},
              a.Messaggi());
    TuttiValidi(a, {nome});
}

// With a maximum of 0, the first counterparty already passes it. The warning still comes once,
// quoting 0, and the single file stays valid under both schemas.
TEST(DivisioneDatiFat, AMaximumOfZeroWithoutSplitWarnsAtTheFirstCounterparty) {
    AmbienteDatiFat a;
    a.Clienti(2);
    a.st.oiMaxClie = 0;
    a.st.AvviaStampa();
    EXPECT_EQ(QStringList{QStringLiteral("Superato il numero massimo di anagrafiche per file (0)\r\n"
                                         "Usare apposito flag per creare più file")},
              a.Messaggi());
    TuttiValidi(a, {QStringLiteral("IT01234567897_DF_172E1_Prova.xml")});
}

// Twenty-seven clients at one per file would need 27 letters, one more than A–Z. The run stops
// with oiErrore 1 before creating any file, even an incomplete one, and gives a single message.
TEST(DivisioneDatiFat, MoreThanTwentySixFilesAreRefusedBeforeWriting) {
    AmbienteDatiFat a;
    a.Clienti(27);
    a.st.obMolteAnag = true;
    a.st.oiMaxClie = 1;
    a.st.AvviaStampa();
    EXPECT_EQ(1, a.st.oiErrore);
    EXPECT_TRUE(a.FileInCartella().isEmpty());
    ASSERT_EQ(1, a.Messaggi().size());
    EXPECT_TRUE(a.Messaggi()[0].contains(QStringLiteral("più di 26 file")));
}

// A definitive run takes its transaction before it reads; one that writes no
// file (no rows, a refused split) gives it back, so that the next run, or any
// other work on the company, can write.
TEST(DivisioneDatiFat, ADefinitiveRunThatWritesNoFileLeavesNoTransactionOpen) {
    // The run finds no rows with 0 clients, and refuses the split with 27. In both cases the
    // company connection must be back in autocommit (sqlite3_get_autocommit non-zero). A new
    // transaction must then start without throwing, and it is rolled back at once.
    for (int clienti : {0, 27}) {
        SCOPED_TRACE(clienti);
        AmbienteDatiFat a;
        a.Clienti(clienti);
        a.st.oiTipoSta = 1;
        a.st.obMolteAnag = true;
        a.st.oiMaxClie = 1;
        a.st.AvviaStampa();
        EXPECT_TRUE(a.FileInCartella().isEmpty());
        EXPECT_NE(0, sqlite3_get_autocommit(a.db.gestDb->DatabaseDaId(a.db.idAzienda)->Handle()));
        EXPECT_NO_THROW(a.db.gestDb->IniziaTransazione(a.db.idAzienda));
        a.db.gestDb->AnnullaTransazione(a.db.idAzienda);
    }
}

// A failure in the middle of a definitive split send: the files written stay
// under the name that says they are incomplete, an earlier complete file of
// the same name is untouched, and no registration is marked.
TEST(DivisioneDatiFat, AFailureRollsBackTheMarksAndKeepsTheEarlierFile) {
    // Three clients at two per file: file A is written whole, and file B fails at creation.
    AmbienteDatiFat a;
    a.Clienti(3);
    a.st.oiTipoSta = 1;
    a.st.obMolteAnag = true;
    a.st.oiMaxClie = 2;
    // A complete file from an earlier send already stands at A's final name. The run must leave it
    // as it is.
    const QString primo = a.Percorso(QStringLiteral("IT01234567897_DF_72E1A.xml"));
    {
        QFile f(primo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("invio precedente");
    }
    // The second file cannot be created: a folder stands where it would go.
    ASSERT_TRUE(QDir().mkpath(a.Percorso(QStringLiteral("IT01234567897_DF_72E1B.xml.incompleto"))));
    // The run writes A under its .incompleto name and then fails on B. None of the files written
    // may take a final name.
    a.st.AvviaStampa();
    EXPECT_EQ(1, a.st.oiErrore);
    // The earlier file keeps its bytes. The new A stays beside it under the .incompleto suffix and
    // is whole up to its closing root tag.
    EXPECT_EQ(QByteArray("invio precedente"), leggi(primo));
    EXPECT_TRUE(leggi(primo + QStringLiteral(".incompleto")).endsWith("</ns2:DatiFattura>\r\n"));
    // The failure undoes every send mark, so NumInv is 0 on all three registrations. The messages
    // say that nothing was marked and that the file must not be sent.
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(QStringLiteral("0"), a.Colonna(i, QStringLiteral("NumInv")).testo());
    const QString messaggi = a.Messaggi().join(QLatin1Char('|'));
    EXPECT_TRUE(messaggi.contains(QStringLiteral("Nessuna registrazione è stata marcata come inviata."))) << messaggi.toStdString();
    EXPECT_TRUE(messaggi.contains(QStringLiteral("non deve essere inviato")));
    // The context's giStaAtt must be back to 0 after the failed run as well.
    EXPECT_EQ(0, a.contesto->giStaAtt);
}

// osDirInvio points to a subfolder that does not exist. The run ends in error and marks nothing.
TEST(DivisioneDatiFat, AMissingFolderIsAnErrorOfTheRunAndMarksNothing) {
    AmbienteDatiFat a;
    a.Clienti(1);
    a.st.oiTipoSta = 1;
    a.st.osDirInvio = a.cartella + QStringLiteral("/manca");
    a.st.AvviaStampa();
    EXPECT_EQ(1, a.st.oiErrore);
    EXPECT_EQ(QStringLiteral("0"), a.Colonna(1, QStringLiteral("NumInv")).testo());
}

// An empty osDirInvio is refused with the message that no folder was given.
TEST(DivisioneDatiFat, AnEmptyFolderIsRefused) {
    AmbienteDatiFat a;
    a.Clienti(1);
    a.st.osDirInvio.clear();
    a.st.AvviaStampa();
    EXPECT_EQ(1, a.st.oiErrore);
    EXPECT_TRUE(a.Messaggi().join(QLatin1Char('|')).contains(QStringLiteral("Cartella dei file dati fatture non indicata")));
}

// The 1001 clients are inserted inside one BEGIN/COMMIT pair, so they commit together. 1001
// counterparties pass the fixed limit of 1000 per file, and the run splits into A and B even
// though obMolteAnag is off.
TEST(DivisioneDatiFat, ThousandAndOneCounterpartiesAreSplitEvenWithoutTheOption) {
    AmbienteDatiFat a;
    a.db.Esegui(a.db.idAzienda, QStringLiteral("BEGIN"));
    a.Clienti(1001);
    a.db.Esegui(a.db.idAzienda, QStringLiteral("COMMIT"));
    a.st.AvviaStampa();
    const QStringList nomi = {QStringLiteral("IT01234567897_DF_72E1A_Prova.xml"),
                              QStringLiteral("IT01234567897_DF_72E1B_Prova.xml")};
    EXPECT_EQ(nomi, a.FileInCartella());
    // The first file takes exactly 1000 counterparty blocks, so the second holds the one left
    // over. The single message tells of the split.
    EXPECT_EQ(1000, leggi(a.Percorso(nomi[0])).count("<CessionarioCommittenteDTE>"));
    TuttiValidi(a, nomi);
    ASSERT_EQ(1, a.Messaggi().size());
    EXPECT_TRUE(a.Messaggi()[0].contains(QStringLiteral("Il file viene diviso in più file")));
}

}  // namespace

namespace {

// The schema's limit of 1000 documents under one counterparty block: the
// same client goes on in a new block, counted as a further counterparty.
TEST(DivisioneDatiFat, AThousandAndFirstDocumentOpensANewBlockOfTheSameClient) {
    // One client with 1001 single-line registrations. A counterparty block takes at most 1000
    // documents, so the 1001st opens a second block for the same client. The file then holds 2
    // blocks and 1001 bodies.
    AmbienteDatiFat a;
    a.Conto(conto(QStringLiteral("000001")));
    a.db.Esegui(a.db.idAzienda, QStringLiteral("BEGIN"));
    for (int n = 1; n <= 1001; ++n) a.Semplice(QStringLiteral("E"), n, QStringLiteral("000001"));
    a.db.Esegui(a.db.idAzienda, QStringLiteral("COMMIT"));
    a.st.oiTipoSta = 1;
    a.st.AvviaStampa();
    const QString nome = QStringLiteral("IT01234567897_DF_172E1.xml");
    EXPECT_EQ(QStringList{nome}, a.FileInCartella());
    const QByteArray testo = leggi(a.Percorso(nome));
    EXPECT_EQ(2, testo.count("<CessionarioCommittenteDTE>"));
    EXPECT_EQ(1001, testo.count("<DatiFatturaBodyDTE>"));
    EXPECT_EQ(QString(), esito20(a.Percorso(nome)));
    EXPECT_EQ(QString(), esito21(a.Percorso(nome)));
    // Progr keeps counting across the two blocks of the same client, reaching 1001 on the last
    // registration.
    EXPECT_EQ(QStringLiteral("1001"), a.Colonna(1001, QStringLiteral("Progr")).testo());
}

}  // namespace

namespace {

// The data cannot be written out when the file is closed (a full disk): an
// error of the run, told once with the closing text, and nothing is marked.
TEST(DivisioneDatiFat, AFileThatCannotBeClosedIsAnErrorOfTheRun) {
    AmbienteDatiFat a;
    a.Clienti(1);
    a.st.oiTipoSta = 1;
    {
        // A disk that fills up while the file is written: no file may grow
        // past 512 bytes for the run.
        struct rlimit prima {};
        // The current limits are saved so that they can be restored after the run.
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &prima), 0);
        struct rlimit limite = prima;
        // Only the soft limit is lowered, so setrlimit can raise it back to the saved value
        // without privileges.
        limite.rlim_cur = 512;
        // SIGXFSZ terminates the process by default when a file passes RLIMIT_FSIZE. Ignoring it
        // makes the write fail with EFBIG instead, which the run must report. The previous handler
        // is kept to be restored.
        const auto segnale = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limite), 0);
        // The limit and the handler are restored right after the run, before any assertion could
        // leave the test early with them still in force.
        a.st.AvviaStampa();
        ::setrlimit(RLIMIT_FSIZE, &prima);
        std::signal(SIGXFSZ, segnale);
    }
    EXPECT_EQ(1, a.st.oiErrore);
    // The file never takes its final name. The run reports two messages: the closing error,
    // prefixed with the run's title and company, and the note that no registration was marked.
    EXPECT_FALSE(QFile::exists(a.Percorso(QStringLiteral("IT01234567897_DF_172E1.xml"))));
    EXPECT_EQ(QStringLiteral("0"), a.Colonna(1, QStringLiteral("NumInv")).testo());
    const QStringList m = a.Messaggi();
    ASSERT_EQ(2, m.size()) << m.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(m[0].startsWith(QStringLiteral("(Estrazione Dati: Comunicazione Fatture  - Ditta di prova) Errore durante "
                                               "la chiusura del file di scarico")))
        << m[0].toStdString();
    EXPECT_TRUE(m[1].contains(QStringLiteral("Nessuna registrazione è stata marcata come inviata.")));
}

}  // namespace
