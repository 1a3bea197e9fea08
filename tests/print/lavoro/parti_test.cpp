// The parts of a run (each company and kind a call of the writer) printed to
// a file: they go on in one document, so the file holds every part in
// order; a part whose options name another file ends the document first.
#include "FixtureLavoro.h"

#include "components/stampa/OpzSta.h"
#include "support/LettoreXlsx.h"

namespace {

class PartiTest : public LavoroTest {
protected:
    // One call of a writer, as the run's writers go through it: the earlier
    // part's document ended when the options name another place, set up
    // only when no part left one open, ended unless more calls follow.
    void Parte(const QString& titolo, bool ultima) {
        if (AltraDestinazione(st.get())) Fine();
        if (!ParteSuccessiva(st.get())) {
            st = preparata();
            FontSta fs;
            ImpFontTesta(*st, fs);
            ImpFontCorpo(*st, fs);
        }
        ASSERT_TRUE(AvviaParte(*st));
        for (const QString& testo : {titolo, titolo + QStringLiteral(" riga")}) {
            st->UsaFont(QStringLiteral("CorpoCampo"));
            st->StampaTesto(0, testo);
            st->NuovaRiga();
        }
        if (!TieniDocumento(*st, ultima)) Fine();
    }
    void Fine() {
        st->FineStampa();
        scritti << FileDellaStampa(*st);
        st.reset();
    }
    // The texts of a file written, in order.
    QString Testo(const QString& file) {
        if (opz->oiStaVid == OpzSta::File && opz->FileForm == OpzSta::FormatoExcel) {
            const LettoreXlsx x(file);
            QStringList celle;
            for (int riga = 1; x.celle.contains(QStringLiteral("A%1").arg(riga)); ++riga)
                celle << x.celle.value(QStringLiteral("A%1").arg(riga)).testo;
            return celle.join(QLatin1Char('|'));
        }
        return QString::fromLatin1(leggi(file)).remove(QLatin1Char('\r')).replace(QLatin1Char('\n'), QLatin1Char('|'));
    }

    std::unique_ptr<Stampa> st;
    QStringList scritti;
};

struct Rotta {
    const char* nome;
    int percorso;
    int formato;
    const char* file;
    const char* atteso;  // the two parts as the file holds them
};

const Rotta kRotte[] = {
    {.nome = "delimited text", .percorso = OpzSta::File, .formato = OpzSta::CompatibileExcel, .file = "run.csv",
     .atteso = "CLIENTI|CLIENTI riga|FORNITORI|FORNITORI riga|"},
    {.nome = "spreadsheet", .percorso = OpzSta::File, .formato = OpzSta::FormatoExcel, .file = "run.xlsx",
     .atteso = "CLIENTI|CLIENTI riga|FORNITORI|FORNITORI riga"},
    {.nome = "fixed width", .percorso = OpzSta::LarghezzaFissa, .formato = 0, .file = "run.txt",
     .atteso = "CLIENTI|CLIENTI riga|\fFORNITORI|FORNITORI riga|"},
};

void Imposta(OpzSta& o, const Rotta& r, const QString& nome) {
    o.oiStaVid = r.percorso;
    o.FileForm = r.formato;
    o.FisRighe = 0;
    (r.percorso == OpzSta::File ? o.FileName : o.FisFileName) = nome;
}

TEST_F(PartiTest, EveryPartOfARunReachesTheFileInOrder) {
    for (const Rotta& r : kRotte) {
        SCOPED_TRACE(r.nome);
        scritti.clear();
        const QString nome = dir.filePath(QString::fromLatin1(r.file));
        Imposta(*opz, r, nome);
        Parte(QStringLiteral("CLIENTI"), false);
        ASSERT_TRUE(st) << "the first part ended the document";
        Parte(QStringLiteral("FORNITORI"), true);
        EXPECT_FALSE(st);
        EXPECT_EQ(Testo(nome), QString::fromLatin1(r.atteso));
        EXPECT_EQ(scritti, QStringList{nome});
        EXPECT_EQ(c->giStaAtt, 0);
    }
}

// The next company of a range prints to its own file: the first company's
// file is ended whole before the second one's begins.
TEST_F(PartiTest, APartForAnotherFileEndsTheOpenDocumentFirst) {
    for (const Rotta& r : kRotte) {
        SCOPED_TRACE(r.nome);
        scritti.clear();
        const QString primo = dir.filePath(QStringLiteral("001_") + QString::fromLatin1(r.file));
        const QString secondo = dir.filePath(QStringLiteral("002_") + QString::fromLatin1(r.file));
        Imposta(*opz, r, primo);
        Parte(QStringLiteral("CLIENTI"), false);
        Parte(QStringLiteral("FORNITORI"), false);
        Imposta(*opz, r, secondo);
        EXPECT_TRUE(AltraDestinazione(st.get()));
        Parte(QStringLiteral("CLIENTI"), false);
        Parte(QStringLiteral("FORNITORI"), true);
        EXPECT_EQ(Testo(primo), QString::fromLatin1(r.atteso));
        EXPECT_EQ(Testo(secondo), QString::fromLatin1(r.atteso));
        EXPECT_EQ(scritti, (QStringList{primo, secondo}));
    }
}

// Only a print file is named as written: the fixed width handed to a
// printer, and the printer itself, leave none.
TEST_F(PartiTest, OnlyAPrintFileIsNamedAsWritten) {
    RegistroInstallato registro;  // the printer route draws nothing
    opz->oiStaVid = OpzSta::Stampante;
    Parte(QStringLiteral("CLIENTI"), false);
    EXPECT_FALSE(st) << "a printer's part is a job of its own";
    EXPECT_EQ(scritti, QStringList{QString()});
}

}  // namespace
