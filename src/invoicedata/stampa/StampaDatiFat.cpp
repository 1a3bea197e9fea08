/*
 * Lays out and prints the invoice-data report on a Stampa. ImpColStampa fixes the column ids that
 * every other method prints into. StaIntest repeats the title and column headings on each new
 * page, through CtrRiga. StaRigaDett turns each query row into one VAT line, with the document's
 * columns only on the first line of a registration. In counterparty order, a change of
 * group-ledger-account prints the previous counterparty's subtotal and a new heading; the sums
 * ending in Anag hold that counterparty's amounts and those ending in Gen the whole report's.
 * ChiudiStampa prints the last subtotal and the grand total, so it must follow the last row.
 */
#include "invoicedata/stampa/StampaDatiFat.h"

#include "common/IdentitaParti.h"
#include "components/core/Valore.h"
#include "components/stampa/Stampa.h"
#include "components/util/UtilGenerali.h"
#include "contesto/Contesto.h"
#include "print/lavoro/LavoroStampa.h"

namespace {

// Blanks around the field's text and letter case are ignored, so " e" matches "E".
bool uguale(const QString& a, const char* b) { return a.trimmed().compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }
// The sum is tested after ggUtil().Arrotonda(d, -8), not as a raw double, since split and deferred
// totals are built by adding amounts of both signs.
bool nonZero(double d) { return ggUtil().Arrotonda(d, -8) != 0.0; }
// A run of n capital Ms, used as the sample text a column's width is defined from.
QString emme(int n) { return QString(n, QLatin1Char('M')); }

}  // namespace

StampaDatiFat::StampaDatiFat(Stampa& st, ParametriStampaDatiFat p) : st_(st), p_(std::move(p)) {}

bool StampaDatiFat::clienti() const { return uguale(p_.cosaEstr, "E"); }

QString StampaDatiFat::importo(double valore) const { return ggUtil().FormattaValore(Valore(valore), p_.mascImporto); }

// Must run before StaIntest and StaRigaDett, which print only into the ids stored here; an id left
// at 0 is a column that layout does not have.
void StampaDatiFat::ImpColStampa() {
    const bool perData = p_.ordin == 1;
    st_.AzzeraColonne();
    // Two blanks between columns on the page, so that a heading set right
    // and the next one set left never read as one.
    st_.ImpSpaziColonne(2);
    st_.UsaFont(QStringLiteral("Titolo"));
    // In counterparty order, each counterparty's heading line has its own three columns (code,
    // number and name, fiscal identifier), sized in the Titolo font they are printed in.
    if (!perData) {
        miColAnag = st_.DefColonna(QStringLiteral("Fornitore: MM-MM-MMMM M"), 21, QStringLiteral("P"));
        miColNome = st_.DefColonna(emme(30), 40, QString());
        miColIdFisc = st_.DefColonna(emme(14), 16, QString());
    }
    st_.UsaFont(QStringLiteral("CorpoCampo"));
    // A column of the body is as wide as the wider of its values and of its
    // heading, printed in the heading's font.
    const auto colonna = [&](const QString& valori, const char* intestazione, int caratteri,
                             const QString& segno = QString()) {
        // Values are measured in CorpoCampo and the heading in CorpoLab; if the heading is wider,
        // the column is defined on it with CorpoLab still active, otherwise CorpoCampo is restored
        // first and the sample value defines it.
        const QString titolo = QString::fromLatin1(intestazione);
        const double larghezzaValori = st_.LarghezzaTesto(valori);
        st_.UsaFont(QStringLiteral("CorpoLab"));
        const bool perTitolo = st_.LarghezzaTesto(titolo) > larghezzaValori;
        if (!perTitolo) st_.UsaFont(QStringLiteral("CorpoCampo"));
        const int id = st_.DefColonna(perTitolo ? titolo : valori, caratteri, segno);
        st_.UsaFont(QStringLiteral("CorpoCampo"));
        return id;
    };
    const char* controparte = clienti() ? "Cliente" : "Fornitore";
    if (perData) {
        // By date the counterparty goes into a body column on every document line, code plus
        // description, hence 46 characters.
        miColProgr = colonna(QStringLiteral("99.999"), "Progr.", 7, QStringLiteral("P"));
        miColAnag = colonna(emme(13), controparte, 46);
    } else {
        miColProgr = colonna(QStringLiteral("999.999"), "Progr.", 7, QStringLiteral("P"));
    }
    miColTD = colonna(QStringLiteral("TD099"), "TD", 4);
    miColDataDoc = colonna(QStringLiteral("99/99/99999"), "Data Doc.", 10);
    miColNumDoc = colonna(emme(10), "Num. Doc.", 20);
    // Clients have no registration-date column: the id stays 0 and every print of it is guarded by
    // !clienti().
    miColDataReg = clienti() ? 0 : colonna(QStringLiteral("99/99/99999"), "Data Reg.", 10);
    miColTotPag = colonna(QStringLiteral("999.999.999,99"), "Tot. da pagare", 15);
    miColImpon = colonna(QStringLiteral("999.999.999,99"), "Imponibile", 15);
    miColImposta = colonna(QStringLiteral("999.999.999,99"), "Imposta", 15);
    miColAliq = colonna(QStringLiteral("999,99"), "Aliq.", 6);
    miColNatura = colonna(perData ? QStringLiteral("N9xx") : QStringLiteral("N9xxxxxx"), "Natura", perData ? 3 : 6);
    miColEsig = colonna(perData ? QStringLiteral("Dxx") : QStringLiteral("Dxxxxxxx"), "Esigib.", perData ? 2 : 7);
}

void StampaDatiFat::StaIntest() {
    st_.ImpVert(st_.LeggiMrAlt());
    StampaTestataPag(st_, p_.titolo, 0, Valore(), false, QString(), QString(), p_.ragSoc, true, 0);
    QString sotto = clienti() ? QStringLiteral("CLIENTI - ") : QStringLiteral("FORNITORI - ");
    sotto += QStringLiteral("Anno: ") + QString::number(p_.anno) + QStringLiteral(" Num.Com.: ") +
             QString::number(p_.numCom);
    // The subtitle names the run: the send number when definitive, the identifier when
    // re-processing, nothing for a trial.
    if (p_.tipoSta == 1) sotto += QStringLiteral(" Identificativo: ") + QString::number(p_.numInvio);
    if (p_.tipoSta == 2) sotto += QStringLiteral(" Identificativo: ") + QString::number(p_.identif);
    StampaTestoRighe(st_, sotto);
    st_.ImpVert(st_.LeggiVert() + 2);
    st_.UsaFont(QStringLiteral("CorpoLab"));
    const auto intest = [&](int col, const char* testo, const char* allin) {
        st_.ImpAllineamento(QString::fromLatin1(allin));
        st_.StampaColonna(col, Valore(QString::fromLatin1(testo)), true, 0, QString(), QString());
    };
    intest(miColProgr, "Progr.", "S");
    if (p_.ordin == 1) intest(miColAnag, clienti() ? "Cliente" : "Fornitore", "S");
    intest(miColTD, "TD", "S");
    intest(miColDataDoc, "Data Doc.", "S");
    // Num. Doc. and the numeric columns are headed right-aligned ("D"), like the values
    // StaRigaDett prints under them; the rest are headed left ("S").
    intest(miColNumDoc, "Num. Doc.", "D");
    if (!clienti()) intest(miColDataReg, "Data Reg.", "S");
    intest(miColTotPag, "Tot. da pagare", "D");
    intest(miColImpon, "Imponibile", "D");
    intest(miColImposta, "Imposta", "D");
    intest(miColAliq, "Aliq.", "D");
    intest(miColNatura, "Natura", "S");
    intest(miColEsig, "Esigib.", "S");
    st_.ImpAllineamento(QStringLiteral("S"));
    st_.NuovaRiga();
    st_.FineIntestazione(2, 1, 2);
}

// When VerificaSpazio returns false nothing is done; otherwise a new page and its heading come
// first, unless the print was stopped before or during NuovaPagina.
void StampaDatiFat::CtrRiga(int piNumRig) {
    if (!st_.VerificaSpazio(piNumRig, QString(), 0)) return;
    if (st_.LeggiAnnullata()) return;
    st_.NuovaPagina();
    if (st_.LeggiAnnullata()) return;
    StaIntest();
}

void StampaDatiFat::StaRigaDett(const LettoreCampo& campo, const PosizioniDatiFat& posizioni) {
    const auto testo = [&](const char* c) { return campo(QString::fromLatin1(c)).testo(); };
    const auto numero = [&](const char* c) { return ggUtil().ValoreNumerico(campo(QString::fromLatin1(c))); };
    const auto data = [&](const char* c) {
        const QDate d = ggUtil().ValoreData(campo(QString::fromLatin1(c)));
        return (d.isValid() && d != UtilGenerali::DataVuota()) ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
    };
    const auto colonna = [&](int col, const QString& v) { st_.StampaColonna(col, Valore(v), true, 0, QString(), QString()); };

    if (p_.ordin != 1) {
        const QString g = testo("DatiFatTest.GruppoPartita"), m = testo("DatiFatTest.MastroPartita"),
                      c = testo("DatiFatTest.ContoPartita");
        // A counterparty is told apart by group, ledger and account, compared without case; an
        // empty msGruppoSta means no row has been printed yet.
        if (g.compare(msGruppoSta, Qt::CaseInsensitive) != 0 || m.compare(msMastroSta, Qt::CaseInsensitive) != 0 ||
            c.compare(msContoSta, Qt::CaseInsensitive) != 0 || msGruppoSta.isEmpty()) {
            // When a file is written, the writer supplies the counterparty's position, so this
            // counter moves only for a print on its own.
            if (!p_.estrFile) ++mlProgrAnag;
            // The previous counterparty's subtotal is printed before its sums are reset; the first
            // counterparty has none.
            if (!msGruppoSta.isEmpty()) {
                subtotale();
                mdTotPagAnag = mdImponAnag = mdImpostaAnag = mdSplitAnag = mdDiffAnag = 0;
            }
            msGruppoSta = g;
            msMastroSta = m;
            msContoSta = c;
            // Cleared so that the first line under a new heading always prints its document
            // columns, even if its registration matches the last one printed.
            miAnnoRegSta = 0;
            mlNumRegSta = 0;
            // Asks for room for the heading and the first detail line together.
            CtrRiga(2);
            st_.UsaFont(QStringLiteral("Titolo"));
            st_.ImpAllineamento(QStringLiteral("S"));
            colonna(miColAnag, g + QLatin1Char('-') + m + QLatin1Char('-') + c);

            const long progrAnag = p_.estrFile ? posizioni.progrAnag : mlProgrAnag;
            QString num = QStringLiteral("%1").arg(progrAnag, 4, 10, QLatin1Char('0'));
            // With several files, the first digit becomes the file's letter: progrAnag 27 in the
            // second file (contaFile 1) gives "0027", then "B027".
            if (p_.molteAnag) num = QChar(static_cast<char16_t>(u'A' + posizioni.contaFile)) + num.right(3);
            QString nome;
            const QString cognome = testo("PianoConti.Cognome"), nomeP = testo("PianoConti.Nome");
            // With both surname and first name set, the line prints "Cognome ** Nome"; otherwise
            // DividiNominativo splits the registry names, and the company name wins when it is not
            // blank.
            if (!ggUtil().EVuoto(Valore(cognome)) && !ggUtil().EVuoto(Valore(nomeP))) {
                nome = cognome + QStringLiteral(" ** ") + nomeP;
            } else {
                QString ragSoc, cog, nom;
                DividiNominativo(testo("PianoConti.RagSoc"), testo("PianoConti.RagSoc2"), testo("PianoConti.Descrizione"),
                                 testo("PianoConti.StatoGiurid"), testo("PianoConti.PartIva"), testo("PianoConti.CodFisc"),
                                 ragSoc, cog, nom, p_.pIvaGiurid);
                nome = ragSoc.trimmed().isEmpty() ? cog + QStringLiteral(" ** ") + nom : ragSoc;
            }
            colonna(miColNome, num + QLatin1Char(' ') + nome);

            const QString iso = IsoPaese(testo("Stati.Iso"));
            const QString partIva = testo("PianoConti.PartIva"), codFisc = testo("PianoConti.CodFisc");
            const bool italia = uguale(iso, "IT");
            const bool giurid = uguale(testo("PianoConti.StatoGiurid"), "G");
            QString ident;
            // The first case that holds decides. A customs bill in Italy comes first, then a VAT
            // number, prefixed with the ISO code only abroad. Suppliers without a VAT number get
            // "MANCANTE", as do foreign EU legal-person clients. Italian clients without a VAT
            // number, lacking a usable tax code or being legal persons with a non-numeric one,
            // also get "MANCANTE". Other foreign clients get ISO code and description, and the
            // rest get the tax code.
            if (uguale(campo(QStringLiteral("DatiFatTest.BollaDoganale")).testo(), "S") && italia)
                ident = QStringLiteral("Bolla Dogan - OO");
            else if (HaPartIva(partIva, codFisc, iso))
                ident = (italia ? QString() : iso) + PartIvaCompleta(partIva, codFisc);
            else if (!clienti() || (!italia && uguale(testo("Stati.Cee"), "S") && giurid))
                ident = QStringLiteral("MANCANTE");
            else if (italia && partIva.trimmed().isEmpty() &&
                     (CodFiscDaUsare(codFisc, partIva).isEmpty() ||
                      (giurid && !CodFiscNumerico(CodFiscDaUsare(codFisc, partIva)))))
                ident = QStringLiteral("MANCANTE");
            else if (!italia)
                ident = iso + QLatin1Char('-') + testo("PianoConti.Descrizione");
            else
                ident = CodFiscDaUsare(codFisc, partIva);
            colonna(miColIdFisc, ident);
            st_.NuovaRiga();
        }
    }

    // TD04 documents count negative: every amount of the row, printed and added, is multiplied by
    // this sign.
    const double segno = uguale(testo("DatiFatTest.TipoDocumento"), "TD04") ? -1.0 : 1.0;
    CtrRiga(1);
    st_.UsaFont(QStringLiteral("CorpoCampo"));
    const int annoReg = static_cast<int>(numero("DatiFatTest.AnnoReg"));
    const long numReg = static_cast<long>(numero("DatiFatTest.NumReg"));
    // Document columns and the total to pay appear once per registration (year and number); later
    // VAT lines of the same registration print only their own amounts, so the total is not added
    // twice.
    if (annoReg != miAnnoRegSta || numReg != mlNumRegSta) {
        miAnnoRegSta = annoReg;
        mlNumRegSta = numReg;
        st_.ImpAllineamento(QStringLiteral("S"));
        long progr = 0;
        // A trial numbers documents here, or uses the writer's position when a file is written. A
        // definitive run with a file uses the position just marked. Anything else reads the stored
        // DatiFatTest.Progr.
        if (p_.tipoSta == 0) {
            if (!p_.estrFile) ++mlProgrDoc;
            progr = p_.estrFile ? posizioni.progrDoc : mlProgrDoc;
        } else if (p_.tipoSta == 1 && p_.estrFile) {
            progr = posizioni.progrDoc;  // the position just marked
        } else {
            progr = static_cast<long>(numero("DatiFatTest.Progr"));
        }
        colonna(miColProgr, QString::number(progr));
        if (p_.ordin == 1)
            colonna(miColAnag, testo("DatiFatTest.GruppoPartita") + QLatin1Char('-') + testo("DatiFatTest.MastroPartita") +
                                   QLatin1Char('-') + testo("DatiFatTest.ContoPartita") + QLatin1Char(' ') +
                                   testo("PianoConti.Descrizione"));
        colonna(miColTD, testo("DatiFatTest.TipoDocumento"));
        colonna(miColDataDoc, data("DatiFatTest.DataDoc"));
        st_.ImpAllineamento(QStringLiteral("D"));
        colonna(miColNumDoc, testo("DatiFatTest.NumDoc"));
        if (!clienti()) {
            st_.ImpAllineamento(QStringLiteral("S"));
            colonna(miColDataReg, data("DatiFatTest.DataReg"));
        }
        st_.ImpAllineamento(QStringLiteral("D"));
        const double totale = numero("DatiFatTest.ImportoTotale") * segno;
        colonna(miColTotPag, importo(totale));
        mdTotPagAnag += totale;
        mdTotPagGen += totale;
    }
    const double impon = numero("DatiFatDett.ImponibileImporto") * segno;
    const double imposta = numero("DatiFatDett.Imposta") * segno;
    const QString esig = testo("DatiFatDett.EsigibilitaIva");
    st_.ImpAllineamento(QStringLiteral("D"));
    colonna(miColImpon, importo(impon));
    colonna(miColImposta, importo(imposta));
    colonna(miColAliq, ggUtil().CreaMaschera(campo(QStringLiteral("DatiFatDett.Aliquota")), 2, false,
                                             QStringLiteral("0"), QStringLiteral("^")));
    st_.ImpAllineamento(QStringLiteral("S"));
    colonna(miColNatura, testo("DatiFatDett.Natura"));
    colonna(miColEsig, esig);
    st_.NuovaRiga();

    mdImponAnag += impon;
    mdImponGen += impon;
    mdImpostaAnag += imposta;
    mdImpostaGen += imposta;
    // The tax of split-payment ("S") and deferred ("D") lines is also summed apart for the "di
    // cui" note; any other esigibility counts only in the totals.
    if (uguale(esig, "S")) {
        mdSplitAnag += imposta;
        mdSplitGen += imposta;
    } else if (uguale(esig, "D")) {
        mdDiffAnag += imposta;
        mdDiffGen += imposta;
    }
}

// "(di cui split: amount, diff.: amount)" in a text box, when either is not zero.
void StampaDatiFat::stampaNota(double split, double diff, double sin, double des) {
    // With split not zero and diff zero, this builds ", split: X"; mid(1) drops the leading comma,
    // giving "(di cui split: X)", with X formatted by importo.
    QString nota;
    if (nonZero(split)) nota += QStringLiteral(", split: ") + importo(split);
    if (nonZero(diff)) nota += QStringLiteral(", diff.: ") + importo(diff);
    if (nota.isEmpty()) return;
    nota = QStringLiteral("(di cui") + nota.mid(1) + QLatin1Char(')');
    st_.ImpSinistra(sin);
    st_.ImpDestra(des);
    st_.ImpAllineamento(QStringLiteral("S"));
    st_.StampaTesto(nota.size(), nota, true);
}

// Reads the sums and the group, ledger and account of the counterparty just ended, which is why
// StaRigaDett calls it before overwriting them.
void StampaDatiFat::subtotale() {
    CtrRiga(1);
    st_.UsaFont(QStringLiteral("Titolo"));
    stampaNota(mdSplitAnag, mdDiffAnag, st_.LeggiSinColonna(miColAliq), 0);
    st_.ImpAllineamento(QStringLiteral("D"));
    const auto colonna = [&](int col, const QString& v) { st_.StampaColonna(col, Valore(v), true, 0, QString(), QString()); };
    // The label goes into Num. Doc., right-aligned, ahead of the three amount columns.
    colonna(miColNumDoc, QStringLiteral("Tot. ") + msGruppoSta + QLatin1Char('-') + msMastroSta + QLatin1Char('-') + msContoSta);
    colonna(miColTotPag, importo(mdTotPagAnag));
    colonna(miColImpon, importo(mdImponAnag));
    colonna(miColImposta, importo(mdImpostaAnag));
    st_.NuovaRiga();
}

void StampaDatiFat::ChiudiStampa() {
    // Only counterparty order still has a subtotal open, and only if at least one row was printed.
    if (p_.ordin != 1 && !msGruppoSta.isEmpty()) subtotale();
    CtrRiga(1);
    st_.UsaFont(QStringLiteral("Titolo"));
    // By date, the note spans from Progr's left edge to Data Doc.'s right edge; otherwise it
    // starts at the rate column, as in subtotals.
    if (p_.ordin == 1)
        stampaNota(mdSplitGen, mdDiffGen, st_.LeggiSinColonna(miColProgr), st_.LeggiDesColonna(miColDataDoc));
    else
        stampaNota(mdSplitGen, mdDiffGen, st_.LeggiSinColonna(miColAliq), 0);
    st_.ImpAllineamento(QStringLiteral("D"));
    const auto colonna = [&](int col, const QString& v) { st_.StampaColonna(col, Valore(v), true, 0, QString(), QString()); };
    colonna(miColNumDoc, QStringLiteral("Totale"));
    colonna(miColTotPag, importo(mdTotPagGen));
    colonna(miColImpon, importo(mdImponGen));
    colonna(miColImposta, importo(mdImpostaGen));
    st_.NuovaRiga();
}
