// The run lock of definitive invoice-data runs and the send numbering: the
// states of the lock row, the undo of an interrupted send, and two processes
// that take the lock at the same moment.
#include "AmbienteLock.h"

#include "components/db/ServerPg.h"
#include "invoicedata/run/LockDatiFat.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <functional>

namespace {

// The tests declared with TEST_F on this plain fixture run once, while the TEST_P cases of
// LockElabMotori are instantiated once for each engine that ValoriMotori yields.
class LockElabTest : public AmbienteLock {};

// The cases that the shared database on the server must keep as a file does.
using LockElabMotori = SuMotori<AmbienteLock>;

// Worked case: the R registrations of 2019 carry sends 1, 3 (cancelled, state C) and 2, so the
// highest is 3 and the run gets 4; the E send 6 and the 2018 send 8 do not count. A trial run
// returns true but leaves the number at 77 and writes no row. When the next number would be 10,
// the run is refused and also leaves 77 and no row.
TEST_P(LockElabMotori, SendNumberAndLockRowByState) {
    struct Caso {
        const char* nome;
        bool soloVer = false;
        QString tipo = QStringLiteral("R");
        std::vector<RegDatiFat> registrazioni;
        bool esito = true;
        int numInvio = 77;  // what the caller's variable holds afterwards
        QString righeLock;
        QString messaggio;
    };
    const std::vector<Caso> casi = {
        {.nome = "trial run: only looks, number untouched", .soloVer = true,
         .registrazioni = {{.numReg = 1, .tipo = "R", .numInv = 3}}},
        {.nome = "definitive: highest over every state plus one",
         .registrazioni = {{.numReg = 1, .tipo = "R", .numInv = 1},
                           {.numReg = 2, .tipo = "R", .stato = "C", .numInv = 3, .numCanc = 3},
                           {.numReg = 3, .tipo = "R", .numInv = 2},
                           {.numReg = 4, .tipo = "E", .numInv = 6},
                           {.anno = 2018, .numReg = 5, .tipo = "R", .numInv = 8}},
         .numInvio = 4, .righeLock = "001 TERM01 R 2019 2 4"},
        {.nome = "first send of the communication and kind",
         .tipo = "E", .numInvio = 1, .righeLock = "001 TERM01 E 2019 2 1"},
        {.nome = "tenth send refused: the file name has one digit for it",
         .registrazioni = {{.numReg = 1, .tipo = "R", .numInv = 9}},
         .esito = false,
         .messaggio = "Il numero di invio 10 supera il massimo di 9 che il nome del file può contenere: "
                      "elaborazione definitiva non eseguita"},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        // Each case starts with no registrations and no lock rows, so the number it gets depends
        // only on its own registrations.
        fx.Esegui(fx.idAzienda, "DELETE FROM DatiFatTest");
        fx.Esegui(fx.idCondiviso, "DELETE FROM Appoggio");
        dialoghi->mostrati.clear();
        for (const auto& r : k.registrazioni) Registrazione(fx.idAzienda, r);
        LockDatiFat lock;
        // 77 is a value that no case produces, so an expected 77 shows that LockElab did not touch
        // the caller's variable.
        int numInvio = 77;
        EXPECT_EQ(lock.LockElab(fx.idAzienda, k.soloVer, k.tipo, 2019, 2, numInvio, QStringLiteral("001")), k.esito);
        EXPECT_EQ(numInvio, k.numInvio);
        EXPECT_EQ(RigheLock(), k.righeLock);
        // Tenuto must be true exactly when a lock row was written: never on a trial run or a
        // refused send.
        EXPECT_EQ(lock.Tenuto(), !k.righeLock.isEmpty());
        EXPECT_EQ(Messaggi().join('|'), k.messaggio);
    }
}

// The lock row keeps the folder of the run's files as the run's own text,
// and a cancellation's row what it withdraws, so that a reset from another
// terminal can find those files and tell how far the run had got.
TEST_P(LockElabMotori, LockRowKeepsTheFolderAndWhatACancellationWithdraws) {
    // The folder is written with backslashes and a trailing separator, and the expected row text
    // repeats it character for character.
    const QString cartella = QStringLiteral("C:\\Dati Fatture\\outB\\");
    struct Caso {
        const char* nome;
        // Each case takes the lock in its own way: a definitive send through LockElab, or a
        // cancellation through LockCanc.
        std::function<bool(LockDatiFat&)> prendi;
        QString righeLock, oltre;
    };
    const std::vector<Caso> casi = {
        {"definitive send",
         [](LockDatiFat& l) {
             int n = 0;
             // The row text ends in "||": the folder is followed by empty cancellation fields.
             return l.LockElab(QString(), false, "R", 2019, 2, n, "001");
         },
         "001 TERM01 R 2019 2 1", cartella + "||"},
        {"single registration",
         [](LockDatiFat& l) {
             // A cancellation's row carries send number 0; its extra text is the folder, "E" and
             // annoReg/numReg, which gives "2019/15".
             return l.LockCanc({}, "E", 2019, 2, "001",
                               {.operazione = OperazioneRinomina::CancSingola, .annoReg = 2019, .numReg = 15});
         },
         "001 TERM01 E 2019 2 0", cartella + "|E|2019/15"},
        {"whole send of one file",
         [](LockDatiFat& l) {
             // Withdrawing a whole send records "C" and "3/" with nothing after the slash, since
             // no file name is given.
             return l.LockCanc({}, "R", 2019, 2, "001", {.operazione = OperazioneRinomina::CancInvio, .numInvio = 3});
         },
         "001 TERM01 R 2019 2 0", cartella + "|C|3/"},
        {"one file of a split send",
         [](LockDatiFat& l) {
             // With a file name, the name follows the slash, so another terminal can tell which
             // file of a split send was being withdrawn.
             return l.LockCanc({}, "R", 2019, 2, "001",
                               {.operazione = OperazioneRinomina::CancInvio, .numInvio = 3, .nomeFile = "92R3B"});
         },
         "001 TERM01 R 2019 2 0", cartella + "|C|3/92R3B"},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        // The folder comes from this callable, not from any configuration, so the expected text is
        // known in advance.
        LockDatiFat lock([&] { return cartella; });
        ASSERT_TRUE(k.prendi(lock)) << Messaggi().join('|').toStdString();
        EXPECT_EQ(RigheLock(), k.righeLock);
        EXPECT_EQ(OltreIlLock(), k.oltre);
        // The release passes kind E and send 0 even when the row is an R cancellation, and the row
        // must still go.
        lock.SbloccaElab(fx.idAzienda, 0, "E", 2019, 2, 0);
        EXPECT_EQ(RigheLock(), "");
    }
}

// Answers to the lock question are 1 for "Azzera", 2 for "Riprova" and 3 for "Annulla", following
// the button order checked below; 0 means the box was closed from its frame. In every case the
// found row must stay exactly as written and the caller's number must stay 0.
TEST_F(LockElabTest, LockFoundNamesItsRunAndOffersTheWayOut) {
    struct Caso {
        const char* nome;
        QString terminale;
        QString tipo;
        QList<int> risposte;
        QString messaggio;
        int domande;
        bool esito = false;
    };
    // An R row reads "Fatture emesse a fornitori" and an E row reads "Fatture emesse a clienti";
    // the terminal is named only when it is not this one.
    const QString altro = QStringLiteral("Estrazione XML in corso sul terminale PC-B per l'azienda 003\r\n Per l'anno "
                                         "2019, comunicato 2, Fatture emesse a fornitori");
    // "term01" in lower case still counts as this terminal TERM01, so the terminal is left out of
    // its message. In the case {1, 2, 3}, choosing a reset of another terminal's run brings a
    // confirmation; answering 2 declines it, the lock question comes back, and 3 gives up, so the
    // lock question is asked twice.
    const std::vector<Caso> casi = {
        {.nome = "another terminal's row, given up", .terminale = "PC-B", .tipo = "R", .risposte = {3},
         .messaggio = altro, .domande = 1},
        {.nome = "this terminal's row leaves the terminal out", .terminale = "term01", .tipo = "E",
         .risposte = {3},
         .messaggio = "Estrazione XML in corso per l'azienda 003\r\n Per l'anno 2019, comunicato 2, Fatture "
                      "emesse a clienti",
         .domande = 1},
        {.nome = "looking again finds it again", .terminale = "PC-B", .tipo = "R", .risposte = {2, 2, 3},
         .messaggio = altro, .domande = 3},
        {.nome = "box closed from its frame gives up", .terminale = "PC-B", .tipo = "R", .risposte = {0},
         .messaggio = altro, .domande = 1},
        {.nome = "undo of another terminal's run not confirmed: asked again", .terminale = "PC-B", .tipo = "R",
         .risposte = {1, 2, 3}, .messaggio = altro, .domande = 2},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        fx.Esegui(fx.idCondiviso, "DELETE FROM Appoggio");
        dialoghi->mostrati.clear();
        dialoghi->risposte = k.risposte;
        RigaLock("003", k.terminale, k.tipo, 2019, 2, 5);
        LockDatiFat lock;
        int numInvio = 0;
        EXPECT_EQ(lock.LockElab(fx.idAzienda, false, "E", 2019, 2, numInvio, "001"), k.esito);
        ASSERT_FALSE(dialoghi->mostrati.isEmpty());
        EXPECT_EQ(dialoghi->mostrati.first().testo, k.messaggio);
        EXPECT_EQ(dialoghi->mostrati.first().bottoni,
                  (QStringList{"Azzera &elab. prec.", "&Riprova", "&Annulla"}));
        int domandeLock = 0;
        // Only the lock question itself is counted, because confirmation boxes have other texts
        // and are also shown.
        for (const auto& d : dialoghi->mostrati) domandeLock += d.testo == k.messaggio;
        EXPECT_EQ(domandeLock, k.domande);
        EXPECT_EQ(RigheLock(), QString("003 " + k.terminale + " " + k.tipo + " 2019 2 5"));
        EXPECT_EQ(numInvio, 0);
    }
}

// Company 7's run was left behind while company 5 is run, neither of them
// the current company: its send 3 was never committed, so resetting the lock
// changes no registration of company 7, and the run then takes the lock and
// company 5's number.
TEST_P(LockElabMotori, ResetOfARunLeftBehindOnAnotherCompany) {
    // Company 7 has committed send 2 (its registrations carry the file name "00002") but nothing
    // numbered 3. So resetting its lock row for send 3 leaves all its registrations as they were.
    const QString file7 = AltraAzienda("007");
    const QString file5 = AltraAzienda("005");
    const QString id7 = fx.gestDb->ApriDatabase(file7);
    Registrazione(id7, {.numReg = 1, .tipo = "R", .numInv = 2, .progr = 1, .nomeFile = "00002"});
    Registrazione(id7, {.numReg = 2, .tipo = "R", .numInv = 2, .progr = 2, .nomeFile = "00002"});
    Registrazione(id7, {.numReg = 3, .tipo = "R", .numInv = 1, .progr = 1});
    Registrazione(id7, {.numReg = 4, .tipo = "R", .stato = "E", .numInv = 2, .progr = 3, .numCanc = 10});
    Registrazione(id7, {.numReg = 5, .tipo = "E", .numInv = 2, .progr = 1});
    fx.gestDb->ChiudiDatabase(id7);
    const QString id5 = fx.gestDb->ApriDatabase(file5);
    Registrazione(id5, {.numReg = 1, .tipo = "R", .numInv = 2, .progr = 1});
    // Company 5 has numReg 1 for both kinds; only the E one, with send 2, counts for this E run,
    // which therefore gets 3.
    Registrazione(id5, {.numReg = 1, .tipo = "E", .numInv = 2, .progr = 1});
    RigaLock("007", "TERM01", "R", 2019, 2, 3);

    // One answer is enough: the reset is chosen, and because the row's terminal is this one
    // (TERM01), no confirmation follows, which the size check below asserts.
    dialoghi->risposte = {1};
    LockDatiFat lock;
    int numInvio = 0;
    ASSERT_TRUE(lock.LockElab(id5, false, "E", 2019, 2, numInvio, "005")) << Messaggi().join('|').toStdString();
    EXPECT_EQ(numInvio, 3);
    EXPECT_EQ(RigheLock(), "005 TERM01 E 2019 2 3");
    EXPECT_EQ(dialoghi->mostrati.size(), 1);

    // Company 7's database was opened for the reset and closed again: only
    // the fixture's two and company 5's (the caller's) stay open.
    const QString riaperto = fx.gestDb->ApriDatabase(file7);
    // Invio gives numInv/progr/file name, with null when there is no file name; each of company
    // 7's registrations must read as it was written.
    EXPECT_EQ(Invio(riaperto, 1, "R"), "2/1/00002");
    EXPECT_EQ(Invio(riaperto, 2, "R"), "2/2/00002");
    EXPECT_EQ(Invio(riaperto, 3, "R"), "1/1/null");
    // The registration in state E with a cancellation number is also left as it was by the reset.
    EXPECT_EQ(Invio(riaperto, 4, "R"), "2/3/null");
    EXPECT_EQ(Invio(riaperto, 5, "E"), "2/1/null");
    EXPECT_EQ(Invio(id5, 1, "R"), "2/1/null");
    fx.gestDb->ChiudiDatabase(riaperto);
    fx.gestDb->ChiudiDatabase(id5);
}

// The row of a company whose database no longer opens: nothing of its run
// can be checked or put right, and the row blocks every run; the user may
// remove it once told so, or leave it and give up.
TEST_F(LockElabTest, LockOfACompanyThatNoLongerOpensCanBeRemoved) {
    // Company 008 is in the list but its file is missing, while 009 is not listed at all; each
    // case looks at how the removal question names the reason.
    Azienda("008", fx.Cartella() + "/manca.db");
    const QString fine = ", né rimettere a posto le sue registrazioni, che restano come sono.\r\n"
                         "Togliere comunque il blocco dell'elaborazione ?";
    struct Caso {
        const char* nome;
        QString azienda;
        int invio;
        QString canc, oggetto;
        QList<int> risposte;
        bool esito;
        QString righeLock, domanda;
    };
    // {1, 1} means reset and then agree to the removal, so the run takes its own row with send 1;
    // {1, 2, 3} refuses the removal, the lock question returns, and the run gives up, which leaves
    // the 009 row.
    const std::vector<Caso> casi = {
        {.nome = "a send, removed: the run takes the lock", .azienda = "009", .invio = 1, .risposte = {1, 1},
         .esito = true, .righeLock = "001 TERM01 E 2019 2 1",
         .domanda = "L'azienda con id 009 non è più disponibile: non è più nell'elenco delle aziende.\r\nNon si può "
                    "verificare se l'invio 1 dei dati fatture della comunicazione 2019/2 (clienti) sia stato completato e i suoi "
                    "file scritti" + fine},
        {.nome = "a send, kept: asked again, then given up", .azienda = "009", .invio = 1, .risposte = {1, 2, 3},
         .esito = false, .righeLock = "009 TERM01 E 2019 2 1"},
        {.nome = "a listed company whose file is gone is named", .azienda = "008", .invio = 3, .risposte = {1, 1},
         .esito = true, .righeLock = "001 TERM01 E 2019 2 1",
         .domanda = "L'azienda con id 008 (Ditta 008) non è più disponibile: impossibile trovare il file di database \"" +
                    fx.Cartella() + "/manca.db\".\r\nNon si "
                    "può verificare se l'invio 3 dei dati fatture della comunicazione 2019/2 (clienti) sia stato "
                    "completato e i suoi file scritti" + fine},
        {.nome = "a single cancellation", .azienda = "009", .canc = "E", .oggetto = "2019/15", .risposte = {1, 1},
         .esito = true, .righeLock = "001 TERM01 E 2019 2 1",
         .domanda = "L'azienda con id 009 non è più disponibile: non è più nell'elenco delle aziende.\r\nNon si può "
                    "verificare se la cancellazione della registrazione 2019/15 della comunicazione 2019/2 (clienti) sia stata "
                    "completata e il suo file scritto" + fine},
        {.nome = "a send's cancellation", .azienda = "009", .canc = "C", .oggetto = "4/", .risposte = {1, 1},
         .esito = true, .righeLock = "001 TERM01 E 2019 2 1",
         .domanda = "L'azienda con id 009 non è più disponibile: non è più nell'elenco delle aziende.\r\nNon si può "
                    "verificare se la cancellazione dell'invio 4 della comunicazione 2019/2 (clienti) sia stata completata e il "
                    "suo file scritto" + fine},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        fx.Esegui(fx.idCondiviso, "DELETE FROM Appoggio");
        fx.Esegui(fx.idAzienda, "DELETE FROM DatiFatTest");
        dialoghi->mostrati.clear();
        dialoghi->risposte = k.risposte;
        RigaLock(k.azienda, "TERM01", "E", 2019, 2, k.invio, {}, k.canc, k.oggetto);
        LockDatiFat lock;
        int numInvio = 0;
        EXPECT_EQ(lock.LockElab(fx.idAzienda, false, "E", 2019, 2, numInvio, "001"), k.esito);
        EXPECT_EQ(RigheLock(), k.righeLock);
        const QStringList domande = Messaggi().filter("Togliere comunque il blocco");
        // Whatever the answers, the removal question is shown exactly once in each case.
        ASSERT_EQ(domande.size(), 1) << Messaggi().join(" | ").toStdString();
        if (!k.domanda.isEmpty()) EXPECT_EQ(domande.first(), k.domanda);
        // A case that won the lock releases it through the normal path, so the next case begins
        // with the lock object and the table both free.
        if (lock.Tenuto()) lock.SbloccaElab(fx.idAzienda, 0, "E", 2019, 2, numInvio);
    }
}

// The run's own company no longer opens: the run stops, and says why.
TEST_F(LockElabTest, TheRunsCompanyThatNoLongerOpensStopsTheRun) {
    LockDatiFat lock;
    int numInvio = 0;
    // The company id is empty and idazienda 009 is not in the list, so the run stops before it
    // writes a row or sets a number, and the last message gives the reason.
    EXPECT_FALSE(lock.LockElab({}, false, "E", 2019, 2, numInvio, "009"));
    EXPECT_EQ(Messaggi().last(), "L'azienda con id 009 non è più disponibile");
    EXPECT_EQ(RigheLock(), "");
    EXPECT_EQ(numInvio, 0);
}

// The writer's outcome drives the undo. 0 keeps the send; -1 (interrupted) asks, where 1 zeroes
// the send and 2 keeps it; a positive count of errors, here 3, zeroes it without asking. Zeroing
// turns numInv/progr/file into "0/0/null".
TEST_P(LockElabMotori, ReleaseUndoesTheSendByTheWritersOutcome) {
    struct Caso {
        const char* nome;
        int errore;
        QList<int> risposte;
        QString invio;  // the registration's send fields afterwards
        QString domanda;
    };
    const QString interrotta =
        QStringLiteral("Stampa interrotta: azzerare numero di invio dalle registrazioni elaborate");
    const std::vector<Caso> casi = {
        {.nome = "written whole: kept", .errore = 0, .invio = "1/4/00001"},
        {.nome = "interrupted, numbers kept", .errore = -1, .risposte = {2}, .invio = "1/4/00001",
         .domanda = interrotta},
        {.nome = "interrupted, numbers zeroed", .errore = -1, .risposte = {1}, .invio = "0/0/null",
         .domanda = interrotta},
        {.nome = "run-time errors: zeroed without asking", .errore = 3, .invio = "0/0/null"},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        fx.Esegui(fx.idAzienda, "DELETE FROM DatiFatTest");
        dialoghi->mostrati.clear();
        dialoghi->risposte = k.risposte;
        LockDatiFat lock;
        int numInvio = 0;
        // With no earlier registrations this run gets send 1, and the registrations below are
        // written with that number.
        ASSERT_TRUE(lock.LockElab(fx.idAzienda, false, "E", 2019, 2, numInvio, "001"));
        // What the writer marks in a definitive run.
        Registrazione(fx.idAzienda, {.numReg = 1, .numInv = numInvio, .progr = 4, .nomeFile = "00001"});
        // A registration in state E with a cancellation number keeps "1/5/null" in every case, so
        // the undo must leave it alone.
        Registrazione(fx.idAzienda, {.numReg = 2, .stato = "E", .numInv = numInvio, .progr = 5, .numCanc = 10});
        lock.SbloccaElab(fx.idAzienda, k.errore, "E", 2019, 2, numInvio);
        EXPECT_EQ(Invio(fx.idAzienda, 1), k.invio);
        EXPECT_EQ(Invio(fx.idAzienda, 2), "1/5/null");
        EXPECT_EQ(Messaggi().join('|'), k.domanda);
        EXPECT_EQ(RigheLock(), "");
        EXPECT_FALSE(lock.Tenuto());
    }
}

// Send 1 exists, so the run gets 2 and marks a registration with it. Releasing with error 1 undoes
// that send, the highest send is 1 again, and the next run is given 2 once more.
TEST_F(LockElabTest, UndoneHighestSendIsNumberedAgain) {
    Registrazione(fx.idAzienda, {.numReg = 1, .numInv = 1, .progr = 1});
    LockDatiFat lock;
    int numInvio = 0;
    ASSERT_TRUE(lock.LockElab(fx.idAzienda, false, "E", 2019, 2, numInvio, "001"));
    ASSERT_EQ(numInvio, 2);
    Registrazione(fx.idAzienda, {.numReg = 2, .numInv = 2, .progr = 1});
    lock.SbloccaElab(fx.idAzienda, 1, "E", 2019, 2, numInvio);
    int ancora = 0;
    ASSERT_TRUE(lock.LockElab(fx.idAzienda, false, "E", 2019, 2, ancora, "001"));
    EXPECT_EQ(ancora, 2);
    lock.SbloccaElab(fx.idAzienda, 0, "E", 2019, 2, ancora);
}

// The row this run took was undone from another terminal, which then took
// the lock for its own run: releasing ours leaves theirs in place.
TEST_F(LockElabTest, ReleaseDeletesOnlyItsOwnRow) {
    LockDatiFat lock;
    int numInvio = 0;
    ASSERT_TRUE(lock.LockElab(fx.idAzienda, false, "E", 2019, 2, numInvio, "001"));
    // This imitates another terminal that reset our row and then took the lock for its own run.
    fx.Esegui(fx.idCondiviso, "DELETE FROM Appoggio");
    RigaLock("002", "PC-B", "R", 2019, 2, 1);
    lock.SbloccaElab(fx.idAzienda, 0, "E", 2019, 2, numInvio);
    EXPECT_EQ(RigheLock(), "002 PC-B R 2019 2 1");
}

// Other uses of the shared table are neither read nor removed.
TEST_F(LockElabTest, OtherRowsOfTheSharedTableAreLeftAlone) {
    // A row with another Codice must not be taken for a lock: the lock is taken with no message,
    // and the row survives the release.
    fx.Inserisci(fx.idCondiviso, "Appoggio", {{"Codice", "AltroUso"}, {"Descr1", "x"}});
    LockDatiFat lock;
    int numInvio = 0;
    ASSERT_TRUE(lock.LockElab(fx.idAzienda, false, "E", 2019, 2, numInvio, "001"));
    lock.SbloccaElab(fx.idAzienda, 0, "E", 2019, 2, numInvio);
    EXPECT_EQ(Leggi(fx.idCondiviso, "Select count(*) as V from Appoggio Where Codice = 'AltroUso'"), "1");
    EXPECT_TRUE(Messaggi().isEmpty());
}

// Child side of the race: with COMIVA_LOCK_CONDIVISO set, it opens the given
// shared and company databases, waits for the start file and tries once to
// take the lock, giving up on any lock it finds. It prints "VINTO" or
// "PERSO" and leaves the lock where it is.
TEST(LockDatiFatFiglio, PrendeIlLock) {
    // The child reads everything from the environment, because the parent passes the files and the
    // terminal that way.
    const QByteArray condiviso = qgetenv("COMIVA_LOCK_CONDIVISO");
    // A normal test run has no such variable, so this test is skipped unless it was started by the
    // race below.
    if (condiviso.isEmpty()) GTEST_SKIP() << "solo come processo figlio della gara";
    AppTest();
    // Being a separate process, the child has no fixture and builds its own context: its database
    // manager, the shared and company databases, the menu and the scripted dialogs.
    auto c = std::make_shared<Contesto>();
    c->ggGestDb = std::make_shared<GestoreDb>();
    c->gsIdDbMenu = c->ggGestDb->ApriDatabase(QString::fromLocal8Bit(condiviso));
    c->gsIdDbase = c->ggGestDb->ApriDatabase(QString::fromLocal8Bit(qgetenv("COMIVA_LOCK_AZIENDA")));
    auto menu = std::make_shared<MenuClientFinto>();
    menu->terminale = QString::fromLocal8Bit(qgetenv("COMIVA_LOCK_TERMINALE"));
    // Both children run as company 001, so the winner's row is expected as "001 PC-<n> E 2019 2
    // 1".
    menu->ImpostaValore("idazienda", "001");
    c->ggMenuClient = menu;
    auto dialoghi = std::make_shared<DialoghiScriptati>();
    // The single answer 3 makes the child give up on any lock it finds instead of waiting or
    // resetting.
    dialoghi->risposte = {3};
    c->ggDialoghi = dialoghi;
    ImpostaContesto(c);
    const QString via = QString::fromLocal8Bit(qgetenv("COMIVA_LOCK_VIA"));
    // The child spins until the start file appears, so both children try at nearly the same
    // moment; after 30 seconds it tries anyway.
    QDeadlineTimer scadenza(30000);
    while (!QFile::exists(via) && !scadenza.hasExpired()) QThread::yieldCurrentThread();
    LockDatiFat lock;
    int numInvio = 0;
    const bool vinto = lock.LockElab(c->gsIdDbase, false, "E", 2019, 2, numInvio, "001");
    printf("%s\n", vinto ? "VINTO" : "PERSO");
    // The dialog texts are printed as well, so the parent can check that the loser was told the
    // winner's terminal.
    for (const auto& m : dialoghi->mostrati) printf("%s\n", m.testo.toUtf8().constData());
    ImpostaContesto(nullptr);
}

// The shared table of an existing suite may lack the key on Codice: the
// lock must hold without it.
TEST_P(LockElabMotori, TwoProcessesAtOnceExactlyOneWins) {
    // Appoggio is rebuilt without a key on Codice, so two inserts of the same lock row are not
    // stopped by a constraint.
    const QString senzaChiave =
        "DROP TABLE Appoggio; CREATE TABLE Appoggio (Codice VARCHAR(20) COLLATE NOCASE, Descr1 VARCHAR(255), "
        "Memo1 TEXT, Descr2 VARCHAR(255), Descr3 VARCHAR(255), Descr4 VARCHAR(255), Descr5 VARCHAR(255), "
        "Long1 INTEGER, Long2 INTEGER, Long3 INTEGER)";
    // On the server engine the same schema goes through ServerPg::SchemaPerServer first.
    fx.Esegui(fx.idCondiviso, fx.motore == Motore::Server ? ServerPg::SchemaPerServer(senzaChiave) : senzaChiave);
    // The parent closes its own connection to the shared database while the children race, and
    // reopens it only to check the result.
    fx.gestDb->ChiudiDatabase(fx.idCondiviso);
    // The race is run six times.
    for (int giro = 0; giro < 6; ++giro) {
        SCOPED_TRACE(giro);
        // Each round has its own start file, so a file left by an earlier round cannot release the
        // new children too early.
        const QString via = fx.Cartella() + QStringLiteral("/via") + QString::number(giro);
        QProcess figli[2];
        for (int i = 0; i < 2; ++i) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("COMIVA_LOCK_CONDIVISO", NomePerAltroProcesso(fx.fileCondiviso));
            env.insert("COMIVA_LOCK_AZIENDA", NomePerAltroProcesso(fx.fileAzienda));
            // The children differ only in their terminal, PC-0 and PC-1, which is how the row and
            // the loser's message show who won.
            env.insert("COMIVA_LOCK_TERMINALE", QStringLiteral("PC-%1").arg(i));
            env.insert("COMIVA_LOCK_VIA", via);
            figli[i].setProcessEnvironment(env);
            // The child is this same test program, filtered to the child test.
            figli[i].start(QCoreApplication::applicationFilePath(),
                           {"--gtest_filter=LockDatiFatFiglio.PrendeIlLock", "--gtest_brief=1"});
            ASSERT_TRUE(figli[i].waitForStarted(30000));
        }
        // Creating the start file is what releases both waiting children.
        QFile f(via);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        QStringList esiti;
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(figli[i].waitForFinished(60000));
            const QString out = QString::fromUtf8(figli[i].readAllStandardOutput());
            // Output with neither word is kept as "?" plus its text, so a failed comparison shows
            // what the child printed.
            esiti << (out.contains("VINTO") ? "VINTO" : out.contains("PERSO") ? "PERSO" : "?" + out);
            // The loser is told which terminal holds the lock, whether it
            // found the row or lost the insert.
            if (out.contains("PERSO"))
                EXPECT_TRUE(out.contains(QStringLiteral("sul terminale PC-%1").arg(1 - i))) << out.toStdString();
        }
        // Sorting removes the order in which the children finished, leaving the single expected
        // pair of one winner and one loser.
        esiti.sort();
        EXPECT_EQ(esiti, (QStringList{"PERSO", "VINTO"}));
        // Exactly one lock row must exist, with the winner's terminal and send 1.
        fx.idCondiviso = fx.gestDb->ApriDatabase(fx.fileCondiviso);
        const QString righe = RigheLock();
        EXPECT_TRUE(righe == "001 PC-0 E 2019 2 1" || righe == "001 PC-1 E 2019 2 1") << righe.toStdString();
        // The row is cleared and the connection closed again, so the next round starts empty and
        // with no open connection.
        fx.Esegui(fx.idCondiviso, "DELETE FROM Appoggio");
        fx.gestDb->ChiudiDatabase(fx.idCondiviso);
    }
    // After the loop the fixture's shared connection is opened once more.
    fx.idCondiviso = fx.gestDb->ApriDatabase(fx.fileCondiviso);
}

// LockElabMotori runs once for each engine that ValoriMotori yields, and each run is named by
// NomeMotore.
INSTANTIATE_TEST_SUITE_P(Motori, LockElabMotori, ValoriMotori(), NomeMotore);

}  // namespace
