// The run form: proposals at load, the option checks, the file name, the
// company boxes, "Cambia", closing during a run, and a run through the form.
#include "AmbienteRun.h"
#include "common/form/FormComune.h"
#include "components/stampa/OpzSta.h"
#include "settlement/run/FrmLiqIvaXml.h"
#include "settlement/run/StLiqIva.h"
#include "startup/Ospite.h"
#include "components/lookup/DecodLista.h"
#include "components/lookup/FrmListaAiuto.h"

#include "common/DialoghiQt.h"
#include "support/AnteprimaScriptata.h"
#include "support/DbInUso.h"
#include "support/StileDescrizione.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QTimer>
#include <QPushButton>
#include <QTreeView>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <utility>

namespace {

class FrmLiqIvaXmlTest : public AmbienteRun {
protected:
    void SetUp() override {
        AmbienteRun::SetUp();
        c->gtDataLavoro = QDate(2025, 1, 15);
        c->gsChiavePrg = QStringLiteral("PRG");
        ASSERT_TRUE(FileIni(c->gsFileIni).scrivi("Base", "DirCaDi", fx.Cartella() + "/"));
        AltraAzienda(QStringLiteral("002"), QStringLiteral("B2"));
    }
    void TearDown() override {
        if (form) delete form.data();
        AmbienteRun::TearDown();
    }
    frmLiqIvaXml& Carica() {
        form = new frmLiqIvaXml;
        form->osKeySec = QStringLiteral("SEC");
        form->Carica();
        EXPECT_EQ(form->oiLoadOk, 1) << dialoghi->testi().join(" | ").toStdString();
        // The print options' own notices (no printer here) are not the form's concern.
        dialoghi->mostrati.clear();
        return *form;
    }
    // Types into a box as the user does: focus in, new text, focus out.
    void Scrivi(int indice, const QString& testo) {
        form->txt_GotFocus(indice);
        form->txt[indice]->setText(testo);
        form->txt_LostFocus(indice);
    }

    // The menu's company has a communication of 2024, number 4, of one
    // module, and the printed form its background pictures.
    void ModuloStampabile() {
        QImage sfondo(40, 56, QImage::Format_RGB32);
        sfondo.fill(Qt::white);
        ASSERT_TRUE(sfondo.save(fx.Cartella() + "/sfondo.png"));
        for (const auto& [chiave, valore] : {std::pair{"DirImg", fx.Cartella()}, std::pair{"ImgTest", QString("sfondo.png")},
                                             std::pair{"ImgDett", QString("sfondo.png")}})
            ASSERT_TRUE(FileIni(c->gsFileIni).scrivi("LiqIva", chiave, valore));
        fx.Inserisci(fx.idAzienda, "LiqIvaTest",
                     {{"Anno", 2024}, {"NumCom", 4}, {"CodiceFiscale", "01234567897"}, {"PartitaIva", "01234567897"},
                      {"FirmaDichiarazione", "S"}});
        fx.Inserisci(fx.idAzienda, "LiqIvaDett",
                     {{"Anno", 2024}, {"NumCom", 4}, {"Modulo", 1}, {"Trimestre", 4}, {"IvaEsigibile", 100.0}});
    }

    QPointer<frmLiqIvaXml> form;
};

TEST_F(FrmLiqIvaXmlTest, ProposteAlCaricamento) {
    frmLiqIvaXml& f = Carica();
    EXPECT_EQ(f.txt[10]->text(), "2024");
    EXPECT_EQ(f.txt[20]->text(), "4");
    EXPECT_EQ(f.txt[30]->text(), "001");
    EXPECT_EQ(f.Lab[30]->text(), "Prima S.r.l.");
    EXPECT_EQ(f.txt[40]->text(), "001");
    EXPECT_EQ(f.Lab[40]->text(), "Prima S.r.l.");
    EXPECT_TRUE(f.LabSelPiuAziende->isHidden());
    EXPECT_TRUE(f.optTipoFile[1]->isChecked());
    EXPECT_TRUE(f.optTipoElab[0]->isChecked());
    EXPECT_EQ(f.txt[60]->text(), fx.Cartella() + "/IT§CodFisc§_LI_20244.xml");
    ASSERT_TRUE(f.elab.ogOpzSta != nullptr);
    // The printed form goes to the printer or the preview: the options dialog
    // offers neither the delimited-text nor the fixed-width route.
    EXPECT_TRUE(f.elab.ogOpzSta->ModoEscluso(OpzSta::File));
    EXPECT_TRUE(f.elab.ogOpzSta->ModoEscluso(OpzSta::LarghezzaFissa));
    EXPECT_FALSE(f.elab.ogOpzSta->ModoEscluso(OpzSta::Video));

    f.PassaA();
    EXPECT_TRUE(menu->chiamate.contains("RegistraForm|Estrazione XML Liquidazione Periodica Iva|frmLiqIvaXml|SEC"));
}

TEST_F(FrmLiqIvaXmlTest, NomeProposto) {
    frmLiqIvaXml& f = Carica();
    f.txt[60]->setText("scelto.xml");
    // Changing only the companies keeps a typed name.
    Scrivi(40, "002");
    EXPECT_EQ(f.txt[60]->text(), "scelto.xml");
    Scrivi(10, "2025");
    EXPECT_EQ(f.txt[60]->text(), fx.Cartella() + "/IT§CodFisc§_LI_20254.xml");
    f.optTipoFile[0]->click();
    EXPECT_EQ(f.txt[60]->text(), fx.Cartella() + "/IT§CodFisc§_LI_20254.txt");
    // A year that is not a number is marked and proposes nothing.
    Scrivi(10, "20x5");
    EXPECT_EQ(BackColor(f.txt[10]), c->glColErrore);
    EXPECT_EQ(f.txt[60]->text(), fx.Cartella() + "/IT§CodFisc§_LI_20254.txt");
}

TEST_F(FrmLiqIvaXmlTest, PiuAziende) {
    frmLiqIvaXml& f = Carica();
    Scrivi(40, " 002 ");
    EXPECT_EQ(f.txt[40]->text(), "002");
    EXPECT_EQ(f.Lab[40]->text(), "Ditta 002");
    EXPECT_FALSE(f.LabSelPiuAziende->isHidden());
    Azienda("AB", "AB", "Lettere", "ab.db");
    Scrivi(30, "ab");
    Scrivi(40, "AB");
    EXPECT_TRUE(f.LabSelPiuAziende->isHidden());
}

// The descriptions of the two companies: blue, each in its single border.
TEST_F(FrmLiqIvaXmlTest, DescrizioniDelleAziendeBluEBordate) {
    frmLiqIvaXml& f = Carica();
    for (int i : {30, 40}) {
        SCOPED_TRACE(i);
        VerificaStileDescrizione(f.Lab[i]);
        EXPECT_EQ(f.Lab[i]->text(), "Prima S.r.l.");
    }
}

TEST_F(FrmLiqIvaXmlTest, ControlliPrimaDellaCorsa) {
    struct Caso { const char* da; const char* a; const char* anno; const char* numero; const char* nome; const char* messaggio; int fuoco; };
    const Caso casi[] = {
        {"", "001", "", "4", "x.xml", "Si prega di inserire entrambe le ditte da elaborare", 30},
        {"B", "A", "2024", "4", "x.xml", "Si prega di inserire le ditte da elaborare in ordine crescente", 30},
        {"9", "10", "2024", "4", "x.xml", "Si prega di inserire le ditte da elaborare in ordine crescente", 30},
        {"001", "002", "", "4", "x.xml", "Si prega di inserire l'anno", 10},
        {"001", "002", "2016", "4", "x.xml", "Anno non valido", 10},
        {"001", "002", "2050", "4", "x.xml", "Anno non valido", 10},
        {"001", "002", "2024", "", "x.xml", "Si prega di inserire il numero comunicazione", 20},
        {"001", "002", "2024", "4", " ", "Si prega di indicare il nome del file", 60},
        {"001", "002", "2017", "4", "x.xml", nullptr, 0},
        {"001", "002", "2049", "4", "x.xml", nullptr, 0},
    };
    frmLiqIvaXml& f = Carica();
    f.show();
    for (const Caso& k : casi) {
        dialoghi->mostrati.clear();
        f.txt[30]->setText(k.da);
        f.txt[40]->setText(k.a);
        f.txt[10]->setText(k.anno);
        f.txt[20]->setText(k.numero);
        f.txt[60]->setText(k.nome);
        const bool ok = f.ControllaDatiLiq();
        EXPECT_EQ(ok, k.messaggio == nullptr) << k.da << k.a << k.anno;
        if (!k.messaggio) continue;
        ASSERT_EQ(dialoghi->mostrati.size(), 1);
        EXPECT_EQ(dialoghi->mostrati[0].testo, k.messaggio);
        EXPECT_EQ(dialoghi->mostrati[0].titolo, "Estrazione XML Liquidazione Periodica Iva");
        EXPECT_EQ(f.focusWidget(), f.txt[k.fuoco]) << k.messaggio;
    }
    // A field marked in red stops the run first.
    dialoghi->mostrati.clear();
    ImpostaBackColor(f.txt[20], c->glColErrore);
    EXPECT_FALSE(f.ControllaDatiLiq());
    EXPECT_EQ(dialoghi->testi(), QStringList{"Ci sono dei dati non validi"});
}

TEST_F(FrmLiqIvaXmlTest, CambiaPrendeLaCartellaDelPercorso) {
    frmLiqIvaXml& f = Carica();
    const QString scelto = fx.Cartella() + "/liq.xml/invii/liq.xml";
    dialoghi->risposteTesto = {scelto};
    f.ComOpz_Click();
    EXPECT_EQ(f.txt[60]->text(), scelto);
    EXPECT_EQ(f.CartellaScelta(), fx.Cartella() + "/liq.xml/invii/");
    ASSERT_EQ(dialoghi->mostrati.size(), 1) << dialoghi->testi().join("|").toStdString();
    EXPECT_EQ(dialoghi->mostrati[0].titolo, "Nome del file");
    // A cancelled dialog leaves everything as it was.
    dialoghi->risposteTesto = {std::nullopt};
    f.ComOpz_Click();
    EXPECT_EQ(f.txt[60]->text(), scelto);
}

// "Cambia" on the real dialog: in Italian, on the filter of the format chosen
// on the form, listing that format's files in the output folder, its columns
// whole; the name chosen goes to the form, a cancel changes nothing.
TEST_F(FrmLiqIvaXmlTest, CambiaApreIlDialogoInItalianoSulFormatoScelto) {
    // A long name needs a wide name column, and the dialog wider than Qt makes it.
    const QString lungo = QStringLiteral("IT01234567897_LI_20244_comunicazione_def.xml");
    for (const QString& nome : {QStringLiteral("vecchio.xml"), QStringLiteral("vecchio.txt"), lungo}) {
        QFile file(fx.Cartella() + "/" + nome);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    const QLocale italiano(QLocale::Italian, QLocale::Italy);
    struct Caso {
        const char* nome;
        int formato;  // the option clicked on the form
        QString filtro, elencato, escluso, tipo;  // the file listed, the one left out, its kind
        bool accetta;
    } casi[] = {
        {"XML", 1, "XML (*.xml)", lungo, "vecchio.txt", "Documento XML", true},
        {"txt", 0, "Testo (*.txt)", "vecchio.txt", "vecchio.xml", "Documento in testo semplice", false},
    };
    frmLiqIvaXml& f = Carica();
    c->ggDialoghi = std::make_shared<DialoghiQt>();
    f.show();
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        // The other format first, so that the click really changes it.
        for (QRadioButton* o : {f.optTipoFile[1 - k.formato], f.optTipoFile[k.formato]})
            QTest::mouseClick(o, Qt::LeftButton, {}, QPoint(6, o->height() / 2));
        ASSERT_TRUE(f.optTipoFile[k.formato]->isChecked());
        const QString prima = f.txt[60]->text();
        bool aperto = false, elencato = false, colonneIntere = false;
        QString filtro, tipo, data, colonneTagliate;
        QStringList nomi, intestazioni, etichette, bottoni;
        QTimer::singleShot(0, [&] {
            QFileDialog* d = nullptr;
            const auto dialogo = [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* fd = qobject_cast<QFileDialog*>(w); fd && fd->isVisible()) return d = fd;
                return d = nullptr;
            };
            aperto = QTest::qWaitFor([&] { return dialogo() != nullptr; }, 10000);
            if (!aperto) return;
            filtro = d->selectedNameFilter();
            auto* vista = d->findChild<QTreeView*>(QStringLiteral("treeView"));
            QAbstractItemModel* modello = vista ? vista->model() : nullptr;
            const auto riga = [&](const QString& nome) {
                for (int r = 0; modello && r < modello->rowCount(vista->rootIndex()); ++r)
                    if (modello->index(r, 0, vista->rootIndex()).data().toString() == nome) return r;
                return -1;
            };
            elencato = modello && QTest::qWaitFor([&] { return riga(k.elencato) >= 0; }, 10000);
            if (elencato) {
                const int r = riga(k.elencato);
                for (int i = 0; i < modello->rowCount(vista->rootIndex()); ++i)
                    nomi << modello->index(i, 0, vista->rootIndex()).data().toString();
                for (int col = 0; col < 4; ++col) intestazioni << modello->headerData(col, Qt::Horizontal).toString();
                tipo = modello->index(r, 2, vista->rootIndex()).data().toString();
                data = modello->index(r, 3, vista->rootIndex()).data().toString();
                QHeaderView* testata = vista->header();
                const auto tagliate = [&] {
                    colonneTagliate.clear();
                    for (int col = 0; col < 4; ++col) {
                        const int serve = std::max(static_cast<QAbstractItemView*>(vista)->sizeHintForColumn(col), testata->sectionSizeHint(col));
                        if (testata->isSectionHidden(col) || testata->sectionSize(col) < serve)
                            colonneTagliate += QStringLiteral("%1: %2 < %3; ").arg(col).arg(testata->sectionSize(col)).arg(serve);
                    }
                    if (testata->length() > vista->viewport()->width())
                        colonneTagliate += QStringLiteral("%1 wide in %2").arg(testata->length()).arg(vista->viewport()->width());
                    return colonneTagliate.isEmpty();
                };
                colonneIntere = QTest::qWaitFor(tagliate, 10000);
            }
            for (const char* nome : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
                if (auto* l = d->findChild<QLabel*>(QString::fromLatin1(nome))) etichette << l->text();
            auto* scatola = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            for (QAbstractButton* b : scatola ? scatola->buttons() : QList<QAbstractButton*>()) bottoni << b->text();
            if (k.accetta) {
                auto* nome = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                if (nome) nome->setText(fx.Cartella() + "/nuovo.xml");
                QTest::keyClick(nome ? static_cast<QWidget*>(nome) : d, Qt::Key_Return);
            } else {
                QTest::keyClick(d, Qt::Key_Escape);
            }
            // Whatever went wrong, the dialog does not stay open.
            if (d->isVisible()) d->reject();
        });
        QTest::mouseClick(f.ComOpz, Qt::LeftButton);
        ASSERT_TRUE(aperto);
        EXPECT_EQ(filtro, k.filtro);
        ASSERT_TRUE(elencato) << nomi.join(" ").toStdString();
        EXPECT_FALSE(nomi.contains(k.escluso)) << nomi.join(" ").toStdString();
        EXPECT_EQ(intestazioni, (QStringList{"Nome", "Dimensione", "Tipo", "Data modifica"}));
        EXPECT_EQ(tipo, k.tipo);
        EXPECT_EQ(data, italiano.toString(QFileInfo(fx.Cartella() + "/" + k.elencato).lastModified(), QLocale::ShortFormat));
        EXPECT_EQ(etichette, (QStringList{"Cerca in:", "Nome file:", "Tipo file:"}));
        EXPECT_EQ(bottoni.size(), 2);
        EXPECT_TRUE(bottoni.contains("&Salva")) << bottoni.join(" ").toStdString();
        EXPECT_TRUE(bottoni.contains("&Annulla")) << bottoni.join(" ").toStdString();
        EXPECT_TRUE(colonneIntere) << colonneTagliate.toStdString();
        EXPECT_EQ(f.txt[60]->text(), k.accetta ? fx.Cartella() + "/nuovo.xml" : prima);
    }
}

// The real dialog of "Cambia" lists the output folder without opening its
// files: a database open there keeps this process's locks through it.
TEST_F(FrmLiqIvaXmlTest, CambiaTieneIBlocchiDiUnDatabaseNellaCartella) {
    DbInUso db(fx.Cartella());
    frmLiqIvaXml& f = Carica();
    c->ggDialoghi = std::make_shared<DialoghiQt>();
    f.show();
    const QString prima = f.txt[60]->text();
    ASSERT_TRUE(DbInUso::ElencataDalDialogo([&] { QTest::mouseClick(f.ComOpz, Qt::LeftButton); }));
    EXPECT_EQ(f.txt[60]->text(), prima);
    EXPECT_EQ(db.AltroProcessoScrive(), "");
}

// "Nome File" typed as another company's database (its file, or a link to
// it: another terminal may be working in it) is refused with the message
// that names it, before any company is read: the database stays byte for
// byte as it was, and the run never says it ended.
TEST_F(FrmLiqIvaXmlTest, UnDatabaseComeNomeFileERifiutatoPrimaDellaCorsa) {
    fx.Inserisci(fx.idAzienda, "LiqIvaTest",
                 {{"Anno", 2024}, {"NumCom", 4}, {"CodiceFiscale", "01234567897"}, {"PartitaIva", "01234567897"},
                  {"FirmaDichiarazione", "S"}});
    fx.Inserisci(fx.idAzienda, "LiqIvaDett",
                 {{"Anno", 2024}, {"NumCom", 4}, {"Modulo", 1}, {"Trimestre", 4}, {"IvaEsigibile", 100.0}});
    const QString altra = AltraAzienda(QStringLiteral("003"), QStringLiteral("C3"));
    const QString collegamento = fx.Cartella() + "/liquidazione.xml";
    ASSERT_TRUE(QFile::link(altra, collegamento));
    const auto impronta = [&] {
        QFile file(altra);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray prima = impronta();
    frmLiqIvaXml& f = Carica();
    f.show();
    // On the button's circle, as the user clicks it.
    QTest::mouseClick(f.optTipoElab[1], Qt::LeftButton, {}, QPoint(6, f.optTipoElab[1]->height() / 2));
    ASSERT_TRUE(f.optTipoElab[1]->isChecked());
    for (const QString& nome : {altra, collegamento}) {
        SCOPED_TRACE(nome.toStdString());
        dialoghi->mostrati.clear();
        Scrivi(60, nome);
        QTest::mouseClick(f.ComStampa, Qt::LeftButton);
        const QStringList t = dialoghi->testi();
        ASSERT_EQ(t.size(), 1) << t.join("|").toStdString();
        EXPECT_TRUE(t[0].contains(nome) && t[0].contains("è un database")) << t[0].toStdString();
        EXPECT_EQ(f.focusWidget(), f.txt[60]);
        EXPECT_EQ(impronta(), prima);
        EXPECT_FALSE(QFileInfo::exists(altra + ".incompleto"));
        EXPECT_FALSE(QFileInfo::exists(collegamento + ".incompleto"));
    }
    EXPECT_TRUE(QFileInfo(collegamento).isSymLink());
}

TEST_F(FrmLiqIvaXmlTest, CorsaDallaFormEChiusura) {
    fx.Inserisci(fx.idAzienda, "LiqIvaTest",
                 {{"Anno", 2024}, {"NumCom", 4}, {"CodiceFiscale", "01234567897"}, {"PartitaIva", "01234567897"},
                  {"FirmaDichiarazione", "S"}});
    fx.Inserisci(fx.idAzienda, "LiqIvaDett",
                 {{"Anno", 2024}, {"NumCom", 4}, {"Modulo", 1}, {"Trimestre", 4}, {"IvaEsigibile", 100.0}});
    frmLiqIvaXml& f = Carica();
    f.optTipoElab[1]->setChecked(true);
    const QString cartella = fx.Cartella() + "/scelta/";
    ASSERT_TRUE(QDir().mkpath(cartella));
    dialoghi->risposteTesto = {cartella + "IT§CodFisc§_LI_20244.xml"};
    f.ComOpz_Click();
    f.ComStampa_Click();
    EXPECT_EQ(ErroriSchema(cartella + "IT01234567897_LI_20244.xml", "ivp18"), "")
        << dialoghi->testi().join("|").toStdString();
    EXPECT_EQ(dialoghi->testi().last(),
              "Elaborazione terminata\r\nFile scritto: " + cartella + "IT01234567897_LI_20244.xml");
    EXPECT_EQ(FileIni(c->gsFileIni).leggi("Base", "DirCaDi").value_or(QString()), cartella);

    // While the writer runs the form does not close.
    dialoghi->mostrati.clear();
    f.elab.ScrittoreCreato().obStaAtt = true;
    EXPECT_FALSE(f.Scarica());
    EXPECT_EQ(dialoghi->testi(), QStringList{"Stampa ancora attiva, non è possibile uscire dal programma"});
    f.elab.ScrittoreCreato().obStaAtt = false;
    EXPECT_TRUE(f.Scarica());
}

// Boxes answered from the script, each first letting the user act on the form.
class DialoghiConMossa : public DialoghiScriptati {
public:
    std::function<void()> mossa;
    int msgCom(const RichiestaMsgCom& r) override {
        if (auto m = std::exchange(mossa, nullptr)) m();
        return DialoghiScriptati::msgCom(r);
    }
};

// A second click on "Elabora" while the form's own run shows a box, with no
// print under way, is refused: one run, one file, one end.
TEST_F(FrmLiqIvaXmlTest, UnaSecondaCorsaDuranteLaPropriaSenzaStampaERifiutata) {
    ModuloStampabile();
    auto conMossa = std::make_shared<DialoghiConMossa>();
    dialoghi = conMossa;
    c->ggDialoghi = conMossa;
    frmLiqIvaXml& f = Carica();
    f.show();
    // On its circle: the click on the empty part beyond the caption is no click.
    QTest::mouseClick(f.optTipoElab[1], Qt::LeftButton, {}, QPoint(6, f.optTipoElab[1]->height() / 2));
    ASSERT_TRUE(f.optTipoElab[1]->isChecked());
    bool attiva = false;
    int stampe = -1;
    conMossa->mossa = [&] {
        attiva = f.ElaborazioneAttiva();
        stampe = c->giStaAtt;
        QTest::mouseClick(f.ComStampa, Qt::LeftButton);
    };
    QTest::mouseClick(f.ComStampa, Qt::LeftButton);
    EXPECT_TRUE(attiva);
    EXPECT_EQ(stampe, 0);
    EXPECT_EQ(dialoghi->testi(), (QStringList{"Non è possibile lanciare più di una stampa alla volta",
                                              "Elaborazione terminata\r\nFile scritto: " + fx.Cartella() +
                                                  "/IT01234567897_LI_20244.xml"}));
    EXPECT_FALSE(f.ElaborazioneAttiva());
}

// A range to the preview whose last company does not open: the preview's last
// wait comes from the run's own end, after the writer's calls. At every wait
// the user clicks both run buttons, then "&Chiudi": each click is refused and
// leaves the running run alone, so the form stays until the run has returned,
// which then keeps the folder picked and puts the print options back.
TEST_F(FrmLiqIvaXmlTest, UnaCorsaChiestaDuranteLAnteprimaNonTrattieneQuellaInCorso) {
    ModuloStampabile();
    Azienda(QStringLiteral("003"), QStringLiteral("C3"), QStringLiteral("Manca"), fx.Cartella() + "/manca.db");
    frmLiqIvaXml& f = Carica();
    f.show();
    f.txt[40]->setText(QStringLiteral("003"));
    const QString cartella = fx.Cartella() + "/scelta/";
    ASSERT_TRUE(QDir().mkpath(cartella));
    dialoghi->risposteTesto = {cartella + "IT§CodFisc§_LI_20244.xml"};
    QTest::mouseClick(f.ComOpz, Qt::LeftButton);
    f.elab.ogOpzSta->oiStaVid = OpzSta::Stampante;
    f.elab.ogOpzSta->FileName = QStringLiteral("/out/liq.pdf");
    dialoghi->mostrati.clear();
    // "&Ok" to every box: going on past the company that does not open too.
    dialoghi->risposte = QList<int>(50, 1);
    const QString secondaCorsa = "Non è possibile lanciare più di una stampa alla volta";
    const QString inCorso = "Stampa ancora attiva, non è possibile uscire dal programma";
    int attese = 0;
    QStringList detti;  // what each wait's clicks were told
    bool chiusa = false;
    {
        AnteprimaScriptata utente([&](FrmVStampa&) {
            ++attese;
            const int prima = dialoghi->mostrati.size();
            for (QPushButton* b : {form->ComStampa, form->cmdStaVid, form->ComChiudi})
                QTest::mouseClick(b, Qt::LeftButton);
            detti << dialoghi->testi().mid(prima).join(" + ");
            if (!form || !form->Caricata()) chiusa = true;
        });
        QTest::mouseClick(f.cmdStaVid, Qt::LeftButton);
        EXPECT_FALSE(FrmVStampa::EsisteIstanza());
    }
    ASSERT_TRUE(form);
    EXPECT_FALSE(chiusa);
    EXPECT_EQ(attese, 2);
    EXPECT_EQ(detti, QStringList(attese, secondaCorsa + " + " + secondaCorsa + " + " + inCorso));
    EXPECT_EQ(dialoghi->testi().filter("Proseguo l'elaborazione ?").size(), 1) << dialoghi->testi().join(" | ").toStdString();
    EXPECT_EQ(c->giStaAtt, 0);
    EXPECT_EQ(FileIni(c->gsFileIni).leggi("Base", "DirCaDi").value_or(QString()), cartella);
    EXPECT_EQ(f.elab.ogOpzSta->oiStaVid, OpzSta::Stampante);
    EXPECT_EQ(f.elab.ogOpzSta->FileName, "/out/liq.pdf");
    EXPECT_EQ(ErroriSchema(cartella + "IT01234567897_LI_20244.xml", "ivp18"), "");
    EXPECT_TRUE(f.Scarica());
}

// The menu lost while the run's preview waits, the form opened by the menu:
// the run stops, and the program ends once the run has returned, as "fine"
// would, though the preview and its print box ask for the closing check as
// they close.
TEST_F(FrmLiqIvaXmlTest, IlMenuPersoDuranteLAnteprimaChiudeIlProgrammaDopoLaCorsa) {
    ModuloStampabile();
    auto ospite = std::make_shared<Ospite>();
    c->ggOspite = ospite;
    bool finito = false;
    ospite->AlTermine = [&] { finito = true; };
    ospite->ModaleAperta = [] { return false; };
    ospite->ImpostaFabbrica(QStringLiteral("FrmLiqIvaXML"), [] { return new frmLiqIvaXml; });
    menu->ImpostaGestoreComandi([&](const QString& id, const QString& k, const QString& com, const Valore& p,
                                    Valore& r) { ospite->EseguiComandoMenu(id, k, com, p, r); });
    menu->ImpostaGestorePerdita([&] { ospite->CollegamentoPerso(); });
    menu->InviaComando("passaa", QStringLiteral("FrmLiqIvaXML"), QStringLiteral("SEC"));
    form = qobject_cast<frmLiqIvaXml*>(ospite->Form(QStringLiteral("frmLiqIvaXml")));
    ASSERT_TRUE(form);
    int attese = 0;
    FrmVStampa::Istanza()->attesaScriptata = [&](FrmVStampa&) {
        if (++attese == 1) menu->PerdiCollegamento();
    };
    QTest::mouseClick(form->cmdStaVid, Qt::LeftButton);
    EXPECT_EQ(attese, 1);
    EXPECT_EQ(c->giStaAtt, 0);
    // The closing timer's ticks, as the event loop would run them.
    for (int i = 0; i < 5 && ospite->frmPrincipale()->timChiudi.isActive() && !finito; ++i) ospite->timChiudi_Timer();
    EXPECT_TRUE(finito) << dialoghi->testi().join(" | ").toStdString();
    EXPECT_FALSE(ospite->Form(QStringLiteral("frmLiqIvaXml")));
    c->ggOspite.reset();
}

TEST_F(FrmLiqIvaXmlTest, F2EF3NeiCampiAziendaApronoLaRicerca) {
    auto lista = std::make_shared<DecodListaSql>();
    QStringList correnti;  // the company each list opened on
    lista->mostraLista = [&](FrmListaAiuto& l) {
        correnti << (l.RigaCorrente() >= 0 ? l.dbgLista->item(l.RigaCorrente(), 2)->text() : QString());
        QTest::keyClick(l.txtRicerca, Qt::Key_Return);
        return l.result() == QDialog::Accepted;
    };
    c->ggDecodDitte = lista;
    frmLiqIvaXml& f = Carica();
    QApplication::setActiveWindow(&f);
    const struct Caso {
        const char* nome;
        int box;
        Qt::Key tasto;
        Qt::KeyboardModifiers mod;
        const char* testo;
        const char* aperta;  // "" when no list opens
        const char* scelta;
        const char* descrizione;
    } casi[] = {
        {.nome = "F3 by description", .box = 30, .tasto = Qt::Key_F3, .mod = Qt::NoModifier, .testo = "Ditta",
         .aperta = "002", .scelta = "002", .descrizione = "Ditta 002"},
        {.nome = "F2 by id", .box = 40, .tasto = Qt::Key_F2, .mod = Qt::NoModifier, .testo = "00", .aperta = "001",
         .scelta = "001", .descrizione = "Prima S.r.l."},
        {.nome = "Shift+F2 is no lookup", .box = 40, .tasto = Qt::Key_F2, .mod = Qt::ShiftModifier, .testo = "9",
         .aperta = "", .scelta = "9", .descrizione = ""},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        correnti.clear();
        f.Lab[k.box]->clear();
        f.txt[k.box]->setFocus();
        f.txt[k.box]->setText(QString::fromUtf8(k.testo));
        QTest::keyClick(f.txt[k.box], k.tasto, k.mod);
        EXPECT_EQ(correnti.join(","), QString::fromUtf8(k.aperta));
        EXPECT_EQ(f.txt[k.box]->text(), QString::fromUtf8(k.scelta));
        EXPECT_EQ(f.Lab[k.box]->text(), QString::fromUtf8(k.descrizione));
    }
}

}  // namespace
