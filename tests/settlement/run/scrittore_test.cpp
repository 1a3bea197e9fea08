// The writer and the run over real company databases: the files written,
// the printed pages as the recording keeps them, the stops of the print.
#include "AmbienteRun.h"
#include "common/FileProvvisorio.h"
#include "components/core/ErroreRun.h"
#include "components/db/AccessoFile.h"
#include "components/stampa/OpzSta.h"
#include "components/stampa/RetroStampa.h"
#include "components/stampa/Stampa.h"
#include "support/AnteprimaScriptata.h"
#include "support/DbInUso.h"
#include "support/MontaggioRete.h"
#include "settlement/run/ElabLiqIva.h"
#include "settlement/run/FrmLiqIvaXml.h"
#include "settlement/run/StLiqIva.h"

#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <cstring>
#include <functional>
#include <optional>
#include <unistd.h>

namespace {

// A drawing device that stops the print on a given page, as the user
// pressing "Interrompi la stampa" would: when the page begins, or while its
// fields are drawn. When the page begins (the modules before it are then in
// the file, its closing part is not) it first calls `guarda`, if given, and
// stops only when `ferma` says so.
class RetroCheFerma : public RetroGrafico {
public:
    enum Momento { InizioPagina, DuranteLaPagina };
    RetroCheFerma(Stampa& st, int pagina, Momento momento = InizioPagina, std::function<void()> guarda = {},
                  bool ferma = true)
        : st_(st), pagina_(pagina), momento_(momento), guarda_(std::move(guarda)), ferma_(ferma) {}
    void Avvia(const QSizeF&) override {}
    void IniziaPagina(int numero) override {
        corrente_ = numero;
        if (numero != pagina_ || momento_ != InizioPagina) return;
        if (guarda_) guarda_();
        if (ferma_) st_.ImpInterruzione(1);
    }
    void Testo(const QRectF&, const QString&, const FontStd&, const QString&) override {
        if (corrente_ == pagina_ && momento_ == DuranteLaPagina) st_.ImpInterruzione(1);
    }
    void Immagine(const QImage&, const QRectF&) override {}
    void FinePagina(int) override { ++pagine_; }
    void Fine() override {}
    int Pagine() const override { return pagine_; }

private:
    Stampa& st_;
    int pagina_;
    Momento momento_;
    std::function<void()> guarda_;
    bool ferma_;
    int corrente_ = 0;
    int pagine_ = 0;
};

QByteArray Leggi(const QString& percorso) {
    QFile f(percorso);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ScrittoreTest : public AmbienteRun {
protected:
    explicit ScrittoreTest(Motore motore = Motore::File) : AmbienteRun(motore) {}
    void SetUp() override {
        AmbienteRun::SetUp();
        cartella = fx.Cartella() + QStringLiteral("/uscita");
        ASSERT_TRUE(QDir().mkpath(cartella));
        // Background pictures of the two pages, as [LiqIva] names them.
        QImage img(40, 56, QImage::Format_RGB32);
        img.fill(Qt::white);
        ASSERT_TRUE(img.save(fx.Cartella() + QStringLiteral("/fronte.png")));
        ASSERT_TRUE(img.save(fx.Cartella() + QStringLiteral("/moduli.png")));
        Ini(QStringLiteral("LiqIva"), QStringLiteral("DirImg"), fx.Cartella());
        Ini(QStringLiteral("LiqIva"), QStringLiteral("ImgTest"), QStringLiteral("fronte.png"));
        Ini(QStringLiteral("LiqIva"), QStringLiteral("ImgDett"), QStringLiteral("moduli.png"));

        run.ogOpzSta = std::make_shared<OpzSta>();
        run.ogOpzSta->oiStaVid = OpzSta::Stampante;
        par = ParametriSoloFile(cartella, QStringLiteral("4"), QStringLiteral("001"));
    }
    void Ini(const QString& sezione, const QString& chiave, const QString& valore) {
        ASSERT_TRUE(FileIni(c->gsFileIni).scrivi(sezione, chiave, valore));
    }
    // One communication with `moduli` modules in the company database idDb.
    void Comunicazione(const QString& idDb, const QString& codFisc, int anno, int moduli) {
        fx.Inserisci(idDb, QStringLiteral("LiqIvaTest"),
                     {{"Anno", anno}, {"NumCom", 4}, {"CodiceFiscale", codFisc}, {"PartitaIva", codFisc},
                      {"LiquidazioneGruppo", "N"}, {"FirmaDichiarazione", "S"}, {"FlagConferma", "0"}});
        for (int m = 1; m <= moduli; ++m)
            fx.Inserisci(idDb, QStringLiteral("LiqIvaDett"),
                         {{"Anno", anno}, {"NumCom", 4}, {"Modulo", m}, {"Trimestre", 4}, {"Subfornitura", "N"},
                          {"OpStraordinarie", "N"}, {"TotaleOperazioniAttive", 12500.5 * m},
                          {"TotaleOperazioniPassive", 8000.0}, {"IvaEsigibile", 2750.11}, {"IvaDetratta", 1760.0},
                          {"IvaDovuta", 990.11}, {"ImportoDaVersare", 990.11}});
    }
    QString NomeFile(const QString& codFisc) const {
        return cartella + QStringLiteral("/IT") + codFisc + QStringLiteral("_LI_20244.xml");
    }
    // The run form, loaded and shown, over the companies up to `aziendaA`,
    // each to its own file in the output folder.
    QPointer<frmLiqIvaXml> FormFinoA(const char* aziendaA) {
        QPointer<frmLiqIvaXml> form = new frmLiqIvaXml;
        form->osKeySec = QStringLiteral("SEC");
        form->Carica();
        if (form->oiLoadOk != 1) return form;
        form->show();
        form->txt[40]->setText(QString::fromLatin1(aziendaA));
        form->txt[60]->setText(cartella + QStringLiteral("/IT§CodFisc§_LI_20244.xml"));
        return form;
    }

    QString cartella;
    ElabLiqIva run;
    ParametriLiqIva par;
};

// The file runs below read their data from a database file and from the server alike.
using ScrittoreMotori = SuMotori<ScrittoreTest>;

TEST_P(ScrittoreMotori, DueAziendeDueFileValidi) {
    Comunicazione(fx.idAzienda, QStringLiteral("01234567897"), 2024, 2);
    AltraAzienda(QStringLiteral("002"), QStringLiteral("B2"), [this](const QString& idDb) {
        Comunicazione(idDb, QStringLiteral("07654321096"), 2024, 1);
    });
    par.aziendaA = QStringLiteral("002");
    run.Esegui(par);

    EXPECT_EQ(dialoghi->testi(), QStringList{"Elaborazione terminata\r\nFile scritti:\r\n" +
                                             NomeFile(QStringLiteral("01234567897")) + "\r\n" +
                                             NomeFile(QStringLiteral("07654321096"))});
    for (const QString& cf : {QStringLiteral("01234567897"), QStringLiteral("07654321096")}) {
        const QString file = NomeFile(cf);
        ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
        EXPECT_EQ(ErroriSchema(file, QStringLiteral("ivp18")).toStdString(), "") << file.toStdString();
    }
    const QByteArray primo = Leggi(NomeFile(QStringLiteral("01234567897")));
    EXPECT_EQ(primo.count("<iv:Modulo>"), 2);
    EXPECT_TRUE(primo.contains("<iv:TotaleOperazioniAttive>25001,00</iv:TotaleOperazioniAttive>"));
    EXPECT_TRUE(primo.endsWith("</iv:Fornitura>\r\n"));
    EXPECT_EQ(run.Scrittore()->oiErrore, 0);
    EXPECT_FALSE(run.Scrittore()->obStaAtt);
    EXPECT_EQ(c->giStaAtt, 0);
}

TEST_P(ScrittoreMotori, FileDiTestoEAnno2017) {
    Comunicazione(fx.idAzienda, QStringLiteral("01234567897"), 2017, 1);
    par.anno = QStringLiteral("2017");
    run.Esegui(par);
    const QString xml = NomeFile(QStringLiteral("01234567897"));
    EXPECT_EQ(ErroriSchema(xml, QStringLiteral("ivp17")).toStdString(), "");
    EXPECT_FALSE(Leggi(xml).contains("NumeroModulo"));

    par.formatoTxt = true;
    par.nomeFile = cartella + QStringLiteral("/liq.txt");
    run.Esegui(par);
    const QByteArray testo = Leggi(cartella + QStringLiteral("/liq.txt"));
    ASSERT_TRUE(testo.endsWith("LI \r\n")) << testo.constData();
    EXPECT_EQ(testo.size(), 409 + 2);
    EXPECT_TRUE(testo.startsWith("20174-"));
}

TEST_F(ScrittoreTest, NessunaRigaNessunFile) {
    run.Esegui(par);
    EXPECT_EQ(dialoghi->testi(), QStringList{"Non c'è nessun dato da trasmettere"});
    EXPECT_TRUE(QDir(cartella).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(run.Scrittore()->obStampato);
    EXPECT_EQ(run.Scrittore()->oiErrore, 0);
}

TEST_F(ScrittoreTest, StatoAzzeratoAOgniCorsa) {
    RegistroInstallato registro;
    Comunicazione(fx.idAzienda, QStringLiteral("01234567897"), 2024, 1);
    run.Esegui(par);
    ASSERT_TRUE(run.Scrittore()->obStampato);
    EXPECT_EQ(ErroriSchema(NomeFile(QStringLiteral("01234567897")), QStringLiteral("ivp18")), "");
    // The next run stops before its data for a picture not configured (the
    // picture folder is still set): nothing of the earlier run survives into it.
    Ini(QStringLiteral("LiqIva"), QStringLiteral("ImgTest"), QString());
    par.tipoElab = 0;
    dialoghi->mostrati.clear();
    run.Esegui(par);
    EXPECT_FALSE(run.Scrittore()->obStampato);
    EXPECT_EQ(dialoghi->testi(),
              (QStringList{"Manca file immagine di stampa intestazione",
                           "Stampa non eseguita: non è stato stampato nulla e nessun file è stato scritto."}));
    EXPECT_EQ(c->giStaAtt, 0);
}

TEST_P(ScrittoreMotori, ErroreDiUnAziendaEDomanda) {
    // The second company has no settlement tables: its query fails.
    Comunicazione(fx.idAzienda, QStringLiteral("01234567897"), 2024, 1);
    AltraAzienda(QStringLiteral("002"), QStringLiteral("B2"), [this](const QString& idDb) {
        fx.Esegui(idDb, "DROP TABLE LiqIvaDett");
    });
    AltraAzienda(QStringLiteral("003"), QStringLiteral("C3"), [this](const QString& idDb) {
        Comunicazione(idDb, QStringLiteral("07654321096"), 2024, 1);
    });
    par.aziendaA = QStringLiteral("003");
    dialoghi->risposte = {1, 1};  // the error box, then "&Sì"
    run.Esegui(par);
    const QStringList t = dialoghi->testi();
    ASSERT_EQ(t.size(), 3) << t.join("\n").toStdString();
    // Either engine's own text stays in the log; the user reads which table
    // the database lacks (the server folds its name to lower case).
    EXPECT_TRUE(t[0].contains("La tabella LiqIvaDett non esiste", Qt::CaseInsensitive)) << t[0].toStdString();
    EXPECT_EQ(dialoghi->mostrati[0].titolo, "Liquidazione Iva Periodica  - Ditta 002");
    EXPECT_EQ(t[1], "Proseguire l'elaborazione");
    EXPECT_EQ(t[2], "Elaborazione terminata con errori.\r\nFile scritti:\r\n" + NomeFile(QStringLiteral("01234567897")) +
                        "\r\n" + NomeFile(QStringLiteral("07654321096")));
    EXPECT_EQ(ErroriSchema(NomeFile(QStringLiteral("07654321096")), QStringLiteral("ivp18")), "");
}

TEST_P(ScrittoreMotori, StampaNellaStessaPassata) {
    RegistroInstallato registro;
    Comunicazione(fx.idAzienda, QStringLiteral("01234567897"), 2024, 2);
    par.tipoElab = 0;
    run.Esegui(par);
    // Printed and written, the run names the file it wrote.
    EXPECT_EQ(dialoghi->testi(),
              QStringList{"Elaborazione terminata\r\nFile scritto: " + NomeFile(QStringLiteral("01234567897"))});
    EXPECT_EQ(ErroriSchema(NomeFile(QStringLiteral("01234567897")), QStringLiteral("ivp18")), "");
    // Front page and one page per module, each over its picture.
    EXPECT_EQ(registro->DiTipo("NuovaPagina").size(), 2);
    EXPECT_EQ(registro->DiTipo("StampaImmagine").size(), 3);
    EXPECT_EQ(registro->DiTipo("FineStampa").size(), 1);
    EXPECT_EQ(c->giStaAtt, 0);
}

TEST_F(ScrittoreTest, IlModelloNonVaSuFile) {
    // The file routes would give a line a page and a character a box: they are
    // refused before anything is written, and the options dialog shows them off.
    Comunicazione(fx.idAzienda, QStringLiteral("01234567897"), 2024, 1);
    struct Caso {
        const char* nome;
        int rotta;
    };
    for (const Caso& k : {Caso{"delimited text", OpzSta::File}, Caso{"fixed width", OpzSta::LarghezzaFissa}}) {
        SCOPED_TRACE(k.nome);
        dialoghi->mostrati.clear();
        par.tipoElab = 0;
        run.ogOpzSta->oiStaVid = k.rotta;
        run.ogOpzSta->FileForm = OpzSta::Testo;
        run.ogOpzSta->FileName = cartella + QStringLiteral("/stampa.txt");
        run.ogOpzSta->FisFileName = cartella + QStringLiteral("/stampa.prn");
        run.Esegui(par);
        EXPECT_EQ(dialoghi->testi(),
                  QStringList{"Il modello di liquidazione non può essere stampato su file.\r\n"
                              "Scegliere la stampante o il video nelle opzioni di stampa."});
        EXPECT_TRUE(run.ogOpzSta->ModoEscluso(k.rotta));
        EXPECT_FALSE(run.ogOpzSta->ModoEscluso(OpzSta::Video));
        EXPECT_TRUE(QDir(cartella).entryList(QDir::Files).isEmpty());
        EXPECT_EQ(c->giStaAtt, 0);
    }
    // The file-only run prints nothing, so the route does not matter to it.
    dialoghi->mostrati.clear();
    par.tipoElab = 1;
    run.Esegui(par);
    EXPECT_EQ(dialoghi->testi(),
              QStringList{"Elaborazione terminata\r\nFile scritto: " + NomeFile(QStringLiteral("01234567897"))});
    EXPECT_EQ(ErroriSchema(NomeFile(QStringLiteral("01234567897")), QStringLiteral("ivp18")), "");
}

TEST_F(ScrittoreTest, StampaRifiutataNonDiceCheMancanoIDati) {
    // The printer is not there: the print object refuses the job before the data.
    Comunicazione(fx.idAzienda, QStringLiteral("01234567897"), 2024, 1);
    par.tipoElab = 2;
    run.ogOpzSta->osNomeStampante = QStringLiteral("Stampante che non esiste");
    run.Esegui(par);
    const QStringList t = dialoghi->testi();
    ASSERT_EQ(t.size(), 2) << t.join("\n").toStdString();
    EXPECT_TRUE(t[0].startsWith("La stampante \"Stampante che non esiste\" non è disponibile")) << t[0].toStdString();
    EXPECT_EQ(t[1], "Stampa non eseguita: non è stato stampato nulla.");
}

TEST_P(ScrittoreMotori, ImportoTroppoLungoEUnErroreDellaCorsa) {
    Comunicazione(fx.idAzienda, QStringLiteral("01234567897"), 2024, 1);
    fx.Esegui(fx.idAzienda, "UPDATE LiqIvaDett SET ImportoDaVersare = 123456789012345");
    dialoghi->risposte = {1, 1, 2};  // the list, the warning, then "&no"
    run.Esegui(par);
    const QString file = NomeFile(QStringLiteral("01234567897"));
    const QStringList t = dialoghi->testi();
    ASSERT_EQ(t.size(), 4) << t.join("\n").toStdString();
    EXPECT_EQ(t[0], "Segnalazioni di errore \r\nModulo 1: ImportoDaVersare fuori formato");
    EXPECT_EQ(t[1], "Il file " + file + ".incompleto contiene valori errati e non deve essere trasmesso.");
    EXPECT_EQ(t[2], "Proseguire l'elaborazione");
    EXPECT_EQ(t[3], "Elaborazione non riuscita: nessun file è stato scritto.");
    EXPECT_EQ(run.Scrittore()->oiErrore, 1);
    // The figure is left out, never cut, and the file never takes its final name.
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(Leggi(file + ".incompleto").endsWith("</iv:Fornitura>\r\n"));
    EXPECT_FALSE(Leggi(file + ".incompleto").contains("ImportoDaVersare"));
}

// A withheld file beside a complete one of its name from an earlier run:
// the box names the incomplete file as the one with wrong values, and the
// earlier one as not this run's; that one stays as it was.
TEST_F(ScrittoreTest, UnFileTrattenutoNominaQuelloPrecedente) {
    Comunicazione(fx.idAzienda, QStringLiteral("01234567897"), 2024, 1);
    fx.Esegui(fx.idAzienda, "UPDATE LiqIvaDett SET ImportoDaVersare = 123456789012345");
    const QString file = NomeFile(QStringLiteral("01234567897"));
    {
        QFile precedente(file);
        ASSERT_TRUE(precedente.open(QIODevice::WriteOnly));
        precedente.write("precedente");
    }
    dialoghi->risposte = {1, 1, 2};  // the list, the warning, then "&no"
    run.Esegui(par);
    const QStringList t = dialoghi->testi();
    ASSERT_EQ(t.size(), 4) << t.join("\n").toStdString();
    EXPECT_EQ(t[1], "Il file " + file + ".incompleto contiene valori errati e non deve essere trasmesso.\r\n"
                    "Nella cartella c'è ancora il file " + file + " di un'elaborazione precedente: non è il file "
                    "di questa elaborazione e non deve essere trasmesso al suo posto.");
    EXPECT_EQ(Leggi(file), "precedente");
}

// Another file put at the provisional name just before the rename: the run
// says the file was not written, and names what now stands at either name as
// not this run's, never as this run's incomplete file. The file is made at
// its provisional name, as on a share.
TEST_F(ScrittoreTest, UnFileAltruiAlNomeProvvisorioNonVieneDatoPerQuestaCorsa) {
    ImpostaProvvisorioSempreConNome(true);
    const auto ripristina = qScopeGuard([] { ImpostaProvvisorioSempreConNome(false); });
    Comunicazione(fx.idAzienda, QStringLiteral("01234567897"), 2024, 1);
    const QString file = NomeFile(QStringLiteral("01234567897"));
    ImpostaPassoProva([&](const char* passo, const QString&) {
        if (std::strcmp(passo, "prima-del-nome-finale") != 0) return;
        QFile::rename(file + ".incompleto", cartella + "/spostato");
        QFile altrui(file + ".incompleto");
        if (altrui.open(QIODevice::WriteOnly)) altrui.write("altrui");
    });
    dialoghi->risposte = {1, 1, 1, 1};
    run.Esegui(par);
    ImpostaPassoProva({});
    const QString testi = dialoghi->testi().join("\n");
    EXPECT_TRUE(testi.contains("non è stato scritto")) << testi.toStdString();
    EXPECT_FALSE(testi.contains("è incompleto")) << testi.toStdString();
    EXPECT_FALSE(testi.contains("contiene valori errati")) << testi.toStdString();
    EXPECT_TRUE(testi.contains("Il file che ora si trova al nome " + file + ".incompleto non è di questa elaborazione"))
        << testi.toStdString();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(Leggi(file + ".incompleto"), "altrui");
}

// The name typed is not always a file's: a folder is refused at once with
// the file door's words, before anything is read or renamed, and the run
// never says it is done; a name without a folder goes into the output folder
// (the run's own, else the settings'), never the program's working folder,
// and the closing message names the file written by its whole path.
TEST_F(ScrittoreTest, UnaCartellaOUnNomeSenzaCartellaComeNomeDelFile) {
    Comunicazione(fx.idAzienda, QStringLiteral("01234567897"), 2024, 1);
    const QString archivio = cartella + QStringLiteral("/archivio");
    ASSERT_TRUE(QDir().mkpath(archivio));
    {
        QFile dentro(archivio + QStringLiteral("/fattura.pdf"));
        ASSERT_TRUE(dentro.open(QIODevice::WriteOnly));
        dentro.write("pdf");
    }
    const QString impostata = fx.Cartella() + QStringLiteral("/impostata");
    ASSERT_TRUE(QDir().mkpath(impostata));
    Ini(QStringLiteral("Base"), QStringLiteral("DirCaDi"), impostata + QStringLiteral("/"));
    // The program's working folder, empty, for this test alone.
    const QString lavoro = fx.Cartella() + QStringLiteral("/lavoro");
    ASSERT_TRUE(QDir().mkpath(lavoro));
    const QString primaCorrente = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(lavoro));
    const auto rimetti = qScopeGuard([&] { QDir::setCurrent(primaCorrente); });
    const QString nudo = QStringLiteral("IT§CodFisc§_LI_20244.xml");
    const QString scritto = QStringLiteral("IT01234567897_LI_20244.xml");
    const struct Caso {
        const char* nome;
        QString nomeFile, cartellaUscita;
        QString attesi;  // the one message; "" for the folder's refusal
    } casi[] = {
        {"a folder", archivio, {}, {}},
        {"a bare name, the run's output folder", nudo, cartella,
         QStringLiteral("Elaborazione terminata\r\nFile scritto: ") + cartella + QLatin1Char('/') + scritto},
        {"a bare name, the settings' output folder", nudo, {},
         QStringLiteral("Elaborazione terminata\r\nFile scritto: ") + impostata + QLatin1Char('/') + scritto},
        {"a bare name, an output folder that is no full path", nudo, QStringLiteral("uscite"),
         QStringLiteral("Il nome del file \"") + nudo +
             QStringLiteral("\" non indica la cartella, e la cartella delle uscite non è un percorso completo: "
                            "indicare il percorso completo del file.")},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        dialoghi->mostrati.clear();
        for (const QString& f : {cartella + QLatin1Char('/') + scritto, impostata + QLatin1Char('/') + scritto})
            QFile::remove(f);
        par.nomeFile = k.nomeFile;
        par.cartellaUscita = k.cartellaUscita;
        run.Esegui(par);
        const QStringList t = dialoghi->testi();
        ASSERT_EQ(t.size(), 1) << t.join("\n").toStdString();
        if (k.attesi.isEmpty()) {
            EXPECT_TRUE(t[0].contains(QStringLiteral("\"") + archivio + QStringLiteral("\" è una cartella")))
                << t[0].toStdString();
            EXPECT_EQ(QDir(archivio).entryList(QDir::Files), QStringList{"fattura.pdf"});
            EXPECT_EQ(QDir(cartella).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"archivio"});
        } else {
            EXPECT_EQ(t[0], k.attesi);
        }
        EXPECT_TRUE(QDir(lavoro).isEmpty());
    }
}

// A whole, valid file that cannot take its name (here the seam refuses the
// rename, as a share without the rename flags once did): told once, as it
// is, never as an incomplete file after an error box; and the run, which
// wrote no file, never says it is done.
TEST_F(ScrittoreTest, UnFileCompletoCheNonPrendeIlNomeLoDiceUnaVolta) {
    Comunicazione(fx.idAzienda, QStringLiteral("01234567897"), 2024, 1);
    const QString file = NomeFile(QStringLiteral("01234567897"));
    // The last step before the file takes its final name: its link there
    // where it has no name yet (a local disk), else its rename.
    ImpostaPassoProva([&](const char* passo, const QString& nome) {
        if ((std::strcmp(passo, "prima-del-nome-finale") == 0 || std::strcmp(passo, "prima-del-collegamento") == 0) &&
            nome == file)
            throw ErroreRun(75, QStringLiteral("rinomina rifiutata dal file system"), QStringLiteral("prova"));
    });
    dialoghi->risposte = {1, 1, 1};
    run.Esegui(par);
    ImpostaPassoProva({});
    EXPECT_EQ(dialoghi->testi(),
              (QStringList{"Il file " + file + " non è stato scritto: il file completo non ha potuto prendere quel nome "
                           "(rinomina rifiutata dal file system). Resta come " + file + ".incompleto e non deve essere "
                           "trasmesso con questo nome: rimuovere la causa e ripetere l'elaborazione.",
                           "Proseguire l'elaborazione", "Elaborazione non riuscita: nessun file è stato scritto."}));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(ErroriSchema(file + ".incompleto", QStringLiteral("ivp18")), "");
}

// On an office's share (a network-style mount, where the rename flags fail
// as on NFS, CIFS and sshfs): the XML and the text file are written under
// their names the first time and over the earlier file the second, the same
// bytes, valid, and nothing is left under a provisional name.
TEST_F(ScrittoreTest, SuUnaCondivisioneIlFileVieneScrittoLaPrimaELaSecondaVolta) {
    MontaggioRete m(fx.Cartella() + QStringLiteral("/ufficio"));
    SALTA_SENZA_RETE(m);
    Comunicazione(fx.idAzienda, QStringLiteral("01234567897"), 2024, 2);
    for (const bool testo : {false, true}) {
        SCOPED_TRACE(testo ? "text" : "XML");
        ParametriLiqIva p = ParametriSoloFile(m.Rete(), QStringLiteral("4"), QStringLiteral("001"));
        p.formatoTxt = testo;
        if (testo) p.nomeFile.replace(QStringLiteral(".xml"), QStringLiteral(".txt"));
        const QString file = m.Rete() + QStringLiteral("/IT01234567897_LI_20244") +
                             (testo ? QStringLiteral(".txt") : QStringLiteral(".xml"));
        QByteArray prima;
        for (int volta = 1; volta <= 2; ++volta) {
            SCOPED_TRACE(volta);
            dialoghi->mostrati.clear();
            run.Esegui(p);
            EXPECT_EQ(dialoghi->testi(), QStringList{"Elaborazione terminata\r\nFile scritto: " + file});
            const QByteArray scritto = Leggi(file);
            ASSERT_FALSE(scritto.isEmpty());
            if (!testo) EXPECT_EQ(ErroriSchema(file, QStringLiteral("ivp18")), "");
            if (volta == 2) EXPECT_EQ(scritto, prima);
            prima = scritto;
            EXPECT_TRUE(QDir(m.Disco()).entryList({QStringLiteral("*.incompleto")}, QDir::Files).isEmpty());
        }
    }
}

// While the file is written nothing of it stands at its final name, which
// keeps the earlier file: on a local disk the file has no name at all (no
// provisional name is seen), on a share it grows under the provisional one.
// A whole file takes the final name; one the user stops keeps the earlier
// file at the name untouched, and is given the provisional name.
TEST_F(ScrittoreTest, SuUnaCondivisioneESulDiscoIlFileNonHaNomeFinoAllaFine) {
    MontaggioRete m(fx.Cartella() + QStringLiteral("/ufficio"));
    Comunicazione(fx.idAzienda, QStringLiteral("01234567897"), 2024, 2);
    const struct Caso {
        const char* nome;
        bool rete, ferma;
    } casi[] = {{"local disk, whole", false, false},
                {"local disk, stopped while written", false, true},
                {"share, whole", true, false},
                {"share, stopped while written", true, true}};
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        if (k.rete) SALTA_SENZA_RETE(m);
        RegistroInstallato registro;
        dialoghi->mostrati.clear();
        const QString dir = k.rete ? m.Rete() : cartella;
        const QString nome = QStringLiteral("IT01234567897_LI_20244.xml");
        const QString file = dir + QLatin1Char('/') + nome;
        QFile::remove(file + ".incompleto");
        {
            QFile precedente(file);
            ASSERT_TRUE(precedente.open(QIODevice::WriteOnly | QIODevice::Truncate));
            precedente.write("precedente");
        }
        const auto altri = [&] {
            QStringList n = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            n.removeOne(nome);
            return n;
        };
        bool guardato = false;
        QByteArray alNome;
        QStringList accanto;
        run.ScrittoreCreato().PreparaStampa = [&, ferma = k.ferma](Stampa& st) {
            st.ImpRetro(std::make_unique<RetroCheFerma>(st, 2, RetroCheFerma::InizioPagina, [&] {
                guardato = true;
                alNome = Leggi(file);
                accanto = altri();
            }, ferma));
        };
        ParametriLiqIva p = ParametriSoloFile(dir, QStringLiteral("4"), QStringLiteral("001"));
        p.tipoElab = 0;
        run.Esegui(p);
        ASSERT_TRUE(guardato);
        EXPECT_EQ(alNome, "precedente");
        EXPECT_EQ(accanto, k.rete ? QStringList{nome + ".incompleto"} : QStringList{});
        const QString testi = dialoghi->testi().join("\n");
        EXPECT_FALSE(testi.contains("non è di questa elaborazione")) << testi.toStdString();
        if (k.ferma) {
            EXPECT_EQ(Leggi(file), "precedente");
            EXPECT_EQ(altri(), QStringList{nome + ".incompleto"});
            const QByteArray lasciato = Leggi(file + ".incompleto");
            EXPECT_EQ(lasciato.count("<iv:Modulo>"), 1);
            EXPECT_FALSE(lasciato.contains("</iv:Fornitura>"));
            EXPECT_EQ(run.Scrittore()->oiErrore, -1);
        } else {
            EXPECT_TRUE(Leggi(file).endsWith("</iv:Fornitura>\r\n"));
            EXPECT_EQ(ErroriSchema(file, QStringLiteral("ivp18")), "");
            EXPECT_EQ(altri(), QStringList{});
            EXPECT_FALSE(testi.contains("elaborazione precedente")) << testi.toStdString();
            EXPECT_EQ(run.Scrittore()->oiErrore, 0) << testi.toStdString();
        }
    }
}

TEST_P(ScrittoreMotori, FileCheLoSchemaRifiutaNonPrendeIlNome) {
    // A year the writer's own checks let through and the schema does not
    // (1800-2099): the file stays incomplete and the run ends in error.
    Comunicazione(fx.idAzienda, QStringLiteral("01234567897"), 2100, 1);
    par.anno = QStringLiteral("2100");
    dialoghi->risposte = {1, 1, 1};
    run.Esegui(par);
    const QString file = NomeFile(QStringLiteral("01234567897"));
    const QStringList t = dialoghi->testi();
    ASSERT_EQ(t.size(), 3) << t.join("\n").toStdString();
    EXPECT_EQ(t[0], "Il file " + file + ".incompleto non è conforme allo schema IVP 2018 (elemento <AnnoImposta> "
                    "non valido (valore \"2100\") alla riga 9) e non deve essere inviato.");
    EXPECT_EQ(t[1], "Proseguire l'elaborazione");
    EXPECT_EQ(t[2], "Elaborazione non riuscita: nessun file è stato scritto.");
    EXPECT_EQ(run.Scrittore()->oiErrore, 1);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(Leggi(file + ".incompleto").endsWith("</iv:Fornitura>\r\n"));
}

TEST_P(ScrittoreMotori, ComunicazioneRifiutataNonSembraFinita) {
    // Six modules: the file is refused before anything is written.
    Comunicazione(fx.idAzienda, QStringLiteral("01234567897"), 2024, 6);
    dialoghi->risposte = {1, 1};  // the refusal, then "&Sì"
    run.Esegui(par);
    const QStringList t = dialoghi->testi();
    ASSERT_EQ(t.size(), 3) << t.join("\n").toStdString();
    EXPECT_TRUE(t[0].endsWith("Il file non viene scritto.")) << t[0].toStdString();
    EXPECT_EQ(t[1], "Proseguire l'elaborazione");
    EXPECT_EQ(t[2], "Elaborazione non riuscita: nessun file è stato scritto.");
    EXPECT_TRUE(QDir(cartella).entryList(QDir::Files).isEmpty());
}

TEST_F(ScrittoreTest, PaginaSenzaImmagine) {
    RegistroInstallato registro;
    Comunicazione(fx.idAzienda, QStringLiteral("01234567897"), 2024, 2);
    Ini(QStringLiteral("LiqIva"), QStringLiteral("ImgDett"), QStringLiteral("\\"));
    par.tipoElab = 2;
    run.Esegui(par);
    EXPECT_TRUE(dialoghi->mostrati.isEmpty()) << dialoghi->testi().join("\n").toStdString();
    // Only the front page has its picture; the module pages are printed all the same.
    EXPECT_EQ(registro->DiTipo("StampaImmagine").size(), 1);
    EXPECT_EQ(registro->DiTipo("NuovaPagina").size(), 2);
    EXPECT_TRUE(QDir(cartella).entryList(QDir::Files).isEmpty());
}

TEST_F(ScrittoreTest, FileCheNonSiPuoCreare) {
    Comunicazione(fx.idAzienda, QStringLiteral("01234567897"), 2024, 1);
    par.nomeFile = cartella + QStringLiteral("/manca/liq.xml");
    dialoghi->risposte = {1, 2};  // the error box, then "&no"
    run.Esegui(par);
    // One error box and the question; no word of an incomplete file that is not there.
    const QStringList t = dialoghi->testi();
    ASSERT_EQ(t.size(), 3) << t.join("\n").toStdString();
    EXPECT_TRUE(t[0].contains("manca/liq.xml")) << t[0].toStdString();
    EXPECT_EQ(t[1], "Proseguire l'elaborazione");
    EXPECT_EQ(t[2], "Elaborazione non riuscita: nessun file è stato scritto.");
    EXPECT_EQ(run.Scrittore()->oiErrore, 1);
    EXPECT_FALSE(QFile::exists(par.nomeFile));
}

TEST_F(ScrittoreTest, ImmagineMancanteNonScriveNulla) {
    RegistroInstallato registro;
    Comunicazione(fx.idAzienda, QStringLiteral("01234567897"), 2024, 1);
    Ini(QStringLiteral("LiqIva"), QStringLiteral("ImgTest"), QStringLiteral("manca.png"));
    par.tipoElab = 0;
    dialoghi->risposte = {1, 2};
    run.Esegui(par);
    EXPECT_TRUE(dialoghi->testi().value(0).contains("manca.png")) << dialoghi->testi().join("\n").toStdString();
    EXPECT_EQ(run.Scrittore()->oiErrore, 1);
    EXPECT_TRUE(QDir(cartella).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(c->giStaAtt, 0);
}

// A background named as a companion of a database this process holds (by a
// link or a second name) is refused before it is read: reading and closing it
// would drop SQLite's locks on that database. Nothing is written.
TEST_F(ScrittoreTest, UnoSfondoNonVieneLettoDaUnDatabaseInUso) {
    RegistroInstallato registro;
    Comunicazione(fx.idAzienda, QStringLiteral("01234567897"), 2024, 1);
    const QString altra = fx.Cartella() + QStringLiteral("/altra");
    DbInUso db(altra);
    ASSERT_TRUE(QFile::link(db.File() + "-wal", fx.Cartella() + "/sfondo-log.png"));
    ASSERT_EQ(::link(QFile::encodeName(db.File() + "-shm"), QFile::encodeName(fx.Cartella() + "/sfondo-shm.png")), 0);
    for (const char* sfondo : {"sfondo-log.png", "sfondo-shm.png"}) {
        SCOPED_TRACE(sfondo);
        Ini(QStringLiteral("LiqIva"), QStringLiteral("ImgTest"), QString::fromLatin1(sfondo));
        par.tipoElab = 0;
        dialoghi->mostrati.clear();
        dialoghi->risposte = {1, 2};
        run.Esegui(par);
        EXPECT_TRUE(dialoghi->testi().value(0).contains("aperto dal programma")) << dialoghi->testi().join("\n").toStdString();
        EXPECT_EQ(run.Scrittore()->oiErrore, 1);
        EXPECT_TRUE(QDir(cartella).entryList(QDir::Files).isEmpty());
    }
    EXPECT_EQ(db.Righe(), 1);
    EXPECT_EQ(db.AltroProcessoScrive(), "");
}

TEST_F(ScrittoreTest, StopDellUtenteFileIncompletoEIntervalloFermo) {
    // The user stops on the first module's page of the first company: when
    // the page begins, or while it is drawn. Either way the file never takes
    // its final name and the range stops there.
    struct Caso {
        const char* nome;
        RetroCheFerma::Momento momento;
    };
    const QString file = NomeFile(QStringLiteral("01234567897"));
    const QString secondo = NomeFile(QStringLiteral("07654321096"));
    Comunicazione(fx.idAzienda, QStringLiteral("01234567897"), 2024, 3);
    AltraAzienda(QStringLiteral("002"), QStringLiteral("B2"), [this](const QString& idDb) {
        Comunicazione(idDb, QStringLiteral("07654321096"), 2024, 1);
    });
    par.aziendaA = QStringLiteral("002");
    par.tipoElab = 0;
    for (const Caso& k : {Caso{"page begins", RetroCheFerma::InizioPagina},
                          Caso{"page drawn", RetroCheFerma::DuranteLaPagina}}) {
        SCOPED_TRACE(k.nome);
        RegistroInstallato registro;
        dialoghi->mostrati.clear();
        QFile::remove(file + ".incompleto");
        // A complete file of an earlier run under the same name.
        {
            QFile precedente(file);
            ASSERT_TRUE(precedente.open(QIODevice::WriteOnly | QIODevice::Truncate));
            precedente.write("completo di prima");
        }
        const auto momento = k.momento;
        run.ScrittoreCreato().PreparaStampa = [momento](Stampa& st) {
            st.ImpRetro(std::make_unique<RetroCheFerma>(st, 2, momento));
        };
        run.Esegui(par);
        EXPECT_EQ(Leggi(file), "completo di prima");
        const QByteArray xml = Leggi(file + ".incompleto");
        EXPECT_EQ(xml.count("<iv:Modulo>"), 1);
        EXPECT_FALSE(xml.contains("</iv:Fornitura>"));
        EXPECT_EQ(dialoghi->testi(),
                  QStringList{"Elaborazione interrotta\r\nAzienda 001: file incompleto, da non trasmettere: " + file +
                              ".incompleto.\r\nAzienda 002: non elaborata."});
        EXPECT_EQ(run.Scrittore()->oiErrore, -1);
        EXPECT_EQ(run.Scrittore()->osIdAzienda, "001");
        EXPECT_FALSE(QFile::exists(secondo));
        EXPECT_FALSE(QFile::exists(secondo + ".incompleto"));
        EXPECT_EQ(c->giStaAtt, 0);
    }
}

TEST_F(ScrittoreTest, StopAllaPaginaDopoLaDittaFermaLIntervallo) {
    RegistroInstallato registro;
    Comunicazione(fx.idAzienda, QStringLiteral("01234567897"), 2024, 1);
    for (const char* id : {"002", "003"})
        AltraAzienda(QString::fromLatin1(id), QStringLiteral("B") + id, [this](const QString& idDb) {
            Comunicazione(idDb, QStringLiteral("07654321096"), 2024, 1);
        });
    par.aziendaA = QStringLiteral("003");
    par.tipoElab = 0;
    run.ogOpzSta->oiStaVid = OpzSta::Video;
    // Front page and module page of the first company, then the page where the
    // second begins in the same preview: the user stops there.
    run.ScrittoreCreato().PreparaStampa = [](Stampa& st) { st.ImpRetro(std::make_unique<RetroCheFerma>(st, 3)); };
    run.Esegui(par);
    EXPECT_EQ(run.Scrittore()->oiErrore, -1);
    EXPECT_EQ(run.Scrittore()->osIdAzienda, "002");
    // The first company's file is whole; the others were never written.
    EXPECT_EQ(ErroriSchema(NomeFile(QStringLiteral("01234567897")), QStringLiteral("ivp18")), "");
    EXPECT_FALSE(QFile::exists(NomeFile(QStringLiteral("07654321096"))));
    EXPECT_FALSE(QFile::exists(NomeFile(QStringLiteral("07654321096")) + ".incompleto"));
    // The stop is told, with the companies it kept from their turn.
    EXPECT_EQ(dialoghi->testi(), QStringList{"Elaborazione interrotta\r\nAzienda 001: file completo " +
                                             NomeFile(QStringLiteral("01234567897")) +
                                             ".\r\nAzienda 002: non elaborata.\r\nAzienda 003: non elaborata."});
    EXPECT_EQ(registro->DiTipo("AvviaDocumento").size(), 1);
    EXPECT_EQ(registro->DiTipo("FineStampa").size(), 1);
    EXPECT_EQ(c->giStaAtt, 0);
}

// A range to the preview is one document: the user pages through both
// companies' forms and back, without an empty page between them, and reads
// "Stampa Terminata" only at the end.
TEST_F(ScrittoreTest, IntervalloInUnaSolaAnteprima) {
    Comunicazione(fx.idAzienda, QStringLiteral("01234567897"), 2024, 1);
    AltraAzienda(QStringLiteral("002"), QStringLiteral("B2"), [this](const QString& idDb) {
        Comunicazione(idDb, QStringLiteral("07654321096"), 2024, 1);
    });
    par.aziendaA = QStringLiteral("002");
    par.tipoElab = 0;
    run.ogOpzSta->oiStaVid = OpzSta::Video;
    {
        AnteprimaScriptata utente;
        run.Esegui(par);
        EXPECT_EQ(utente.visti, (QStringList{"Pag.001 ", "Pag.002 ", "Pag.003 ", "Pag.004 Stampa Terminata",
                                             "Pag.001 Stampa Terminata"}));
        EXPECT_EQ(utente.forme(), 1);
        EXPECT_EQ(utente.vuote, 0);
        EXPECT_EQ(c->giStaAtt, 0);
        EXPECT_FALSE(FrmVStampa::EsisteIstanza());
    }
    // After the preview, the files of both companies are named.
    EXPECT_EQ(dialoghi->testi(), QStringList{"Elaborazione terminata\r\nFile scritti:\r\n" +
                                             NomeFile(QStringLiteral("01234567897")) + "\r\n" +
                                             NomeFile(QStringLiteral("07654321096"))});
    EXPECT_EQ(ErroriSchema(NomeFile(QStringLiteral("01234567897")), QStringLiteral("ivp18")), "");
    EXPECT_EQ(ErroriSchema(NomeFile(QStringLiteral("07654321096")), QStringLiteral("ivp18")), "");
}

// A stop through the run form, wherever it comes: one message says what each
// company of the range has, what was left incomplete and what was never done,
// and nothing says the run is done. A stop while the preview waits before a
// company's first page counts as one on any later page.
TEST_P(ScrittoreMotori, OgniStopDallaFormDiceCosaHaOgniAzienda) {
    Comunicazione(fx.idAzienda, QStringLiteral("01234567897"), 2024, 1);
    AltraAzienda(QStringLiteral("002"), QStringLiteral("B2"), [this](const QString& idDb) {
        Comunicazione(idDb, QStringLiteral("07654321096"), 2024, 1);
    });
    AltraAzienda(QStringLiteral("003"), QStringLiteral("C3"), [this](const QString& idDb) {
        Comunicazione(idDb, QStringLiteral("12345678903"), 2024, 1);
    });
    c->gtDataLavoro = QDate(2025, 1, 15);
    c->gsChiavePrg = QStringLiteral("PRG");
    const QString primo = NomeFile(QStringLiteral("01234567897"));
    const QString secondo = NomeFile(QStringLiteral("07654321096"));
    const QString terzo = NomeFile(QStringLiteral("12345678903"));
    // Each company has a front page and one module page; the preview waits
    // after every page, before the next one is drawn.
    struct Caso {
        const char* nome;
        const char* aziendaA;
        int attesa;      // the wait of the preview where "&Esci" is pressed; 0: the printer
        QStringList completi, incompleti;
        QString messaggio;
    };
    const Caso casi[] = {
        {.nome = "preview, before the second company's first page", .aziendaA = "003", .attesa = 2,
         .completi = {primo},
         .messaggio = "Elaborazione interrotta\r\nAzienda 001: file completo " + primo +
                      ".\r\nAzienda 002: non elaborata.\r\nAzienda 003: non elaborata."},
        {.nome = "preview, one page later", .aziendaA = "003", .attesa = 3, .completi = {primo},
         .incompleti = {secondo},
         .messaggio = "Elaborazione interrotta\r\nAzienda 001: file completo " + primo +
                      ".\r\nAzienda 002: file incompleto, da non trasmettere: " + secondo +
                      ".incompleto.\r\nAzienda 003: non elaborata."},
        {.nome = "preview, one company, on its first page", .aziendaA = "001", .attesa = 1, .incompleti = {primo},
         .messaggio = "Elaborazione interrotta\r\nAzienda 001: file incompleto, da non trasmettere: " + primo +
                      ".incompleto."},
        {.nome = "printer, one company, stopped as its first page begins", .aziendaA = "001", .attesa = 0,
         .messaggio = "Elaborazione interrotta\r\nAzienda 001: non elaborata."},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        for (const QString& f : {primo, secondo, terzo}) {
            QFile::remove(f);
            QFile::remove(f + ".incompleto");
        }
        QPointer<frmLiqIvaXml> form = FormFinoA(k.aziendaA);
        ASSERT_EQ(form->oiLoadOk, 1) << dialoghi->testi().join(" | ").toStdString();
        dialoghi->mostrati.clear();
        std::optional<RegistroInstallato> registro;
        {
            AnteprimaFermata utente(k.attesa);
            if (k.attesa > 0) {
                QTest::mouseClick(form->cmdStaVid, Qt::LeftButton);
            } else {
                // Pages go to the recording, in place of a printer the test machine lacks.
                registro.emplace();
                form->elab.ogOpzSta->oiStaVid = OpzSta::Stampante;
                form->elab.ScrittoreCreato().PreparaStampa = [](Stampa& st) {
                    st.ImpRetro(std::make_unique<RetroCheFerma>(st, 1));
                };
                QTest::mouseClick(form->ComStampa, Qt::LeftButton);
            }
        }
        EXPECT_EQ(dialoghi->testi(), QStringList{k.messaggio});
        for (const QString& f : k.completi) EXPECT_EQ(ErroriSchema(f, QStringLiteral("ivp18")), "") << f.toStdString();
        for (const QString& f : {primo, secondo, terzo}) {
            EXPECT_EQ(QFile::exists(f), k.completi.contains(f)) << f.toStdString();
            EXPECT_EQ(QFile::exists(f + ".incompleto"), k.incompleti.contains(f)) << f.toStdString();
        }
        EXPECT_EQ(c->giStaAtt, 0);
        form->elab.ScrittoreCreato().PreparaStampa = nullptr;
        EXPECT_TRUE(form->Scarica());
        delete form.data();
    }
}

// However a range to the preview ends before its last company reaches the
// writer, the preview of the companies before it still waits for the user;
// while it waits, "&Chiudi" of the run form is refused, and the form closes
// once the run has returned.
TEST_F(ScrittoreTest, LaFormNonSiChiudeMentreLAnteprimaAttende) {
    Comunicazione(fx.idAzienda, QStringLiteral("01234567897"), 2024, 1);
    // 002 has no settlement tables: its writer fails; 003 has no database.
    AltraAzienda(QStringLiteral("002"), QStringLiteral("B2"), [this](const QString& idDb) {
        fx.Esegui(idDb, "DROP TABLE LiqIvaDett");
    });
    Azienda(QStringLiteral("003"), QStringLiteral("C3"), QStringLiteral("Manca"), fx.Cartella() + "/manca.db");
    c->gtDataLavoro = QDate(2025, 1, 15);
    c->gsChiavePrg = QStringLiteral("PRG");
    const QString rifiuto = QStringLiteral("Stampa ancora attiva, non è possibile uscire dal programma");
    struct Caso {
        const char* nome;
        const char* aziendaA;
        QList<int> risposte;  // the refusals to close are answered too
        QString domanda;      // the question whose answer ends the range, or the stop's account
        int stop = 0;         // the wait of the preview where the user stops the print; 0: none
    };
    const Caso casi[] = {
        {.nome = "the last database does not open, \"&Ok\"", .aziendaA = "003", .risposte = {1, 1, 1, 1, 1},
         .domanda = "Proseguo l'elaborazione ?"},
        {.nome = "the last database does not open, \"&Annulla\"", .aziendaA = "003", .risposte = {1, 1, 1, 2, 1},
         .domanda = "Proseguo l'elaborazione ?"},
        {.nome = "\"&no\" to going on after a company's errors", .aziendaA = "003", .risposte = {1, 1, 2, 1},
         .domanda = "Proseguire l'elaborazione"},
        // The stop ends the preview with the print: no wait is left after it.
        {.nome = "a stop in the preview before the next company", .aziendaA = "003", .risposte = {1, 1},
         .domanda = "Elaborazione interrotta", .stop = 1},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        QPointer<frmLiqIvaXml> form = FormFinoA(k.aziendaA);
        ASSERT_EQ(form->oiLoadOk, 1) << dialoghi->testi().join(" | ").toStdString();
        dialoghi->mostrati.clear();
        dialoghi->risposte = k.risposte;
        const int rotta = form->elab.ogOpzSta->oiStaVid;
        int attese = 0, rifiuti = 0;
        bool chiusa = false;
        const auto chiudi = [&](FrmVStampa&) {
            ++attese;
            const int prima = dialoghi->testi().count(rifiuto);
            QTest::mouseClick(form->ComChiudi, Qt::LeftButton);
            rifiuti += dialoghi->testi().count(rifiuto) - prima;
            if (!form || !form->Caricata()) chiusa = true;
        };
        {
            std::optional<AnteprimaScriptata> utente;
            std::optional<AnteprimaFermata> chiFerma;
            if (k.stop > 0) chiFerma.emplace(k.stop, chiudi);
            else utente.emplace(chiudi);
            QTest::mouseClick(form->cmdStaVid, Qt::LeftButton);
            EXPECT_FALSE(chiusa);
            ASSERT_TRUE(form);
        }
        EXPECT_GE(attese, 1);
        EXPECT_EQ(rifiuti, attese);
        EXPECT_EQ(dialoghi->testi().filter(k.domanda).size(), 1) << dialoghi->testi().join(" | ").toStdString();
        EXPECT_TRUE(dialoghi->risposte.isEmpty()) << dialoghi->testi().join(" | ").toStdString();
        EXPECT_EQ(c->giStaAtt, 0);
        EXPECT_FALSE(FrmVStampa::EsisteIstanza());
        // The run has returned: the form closes, and the print options are back.
        EXPECT_EQ(form->elab.ogOpzSta->oiStaVid, rotta);
        EXPECT_TRUE(form->Scarica());
        delete form.data();
    }
}

INSTANTIATE_TEST_SUITE_P(Motori, ScrittoreMotori, ValoriMotori(), NomeMotore);

}  // namespace
