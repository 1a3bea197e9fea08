/*
 * Sets up a print object and drives it through a job. InizStampa attaches it to the preview form,
 * the in-progress box and whichever optional services are present. IniParamStampa then registers
 * it as the current print, picks the printer and the automatic PDF and e-mail for its destination,
 * and loads the margins and factors from the settings, falling back to defaults when they are bad.
 * Font helpers fill named font slots and apply custom fonts from the settings; StampaTestataPag
 * and StampaTestoRighe draw the page header and semicolon-separated text. The rest decides how a
 * multi-part preview continues, which file a finished print left, and how a running print is
 * stopped.
 */
#include "print/lavoro/LavoroStampa.h"

#include "components/core/ErroreRun.h"
#include "components/menu/MenuClient.h"
#include "components/platform/ServizioDialoghi.h"
#include "print/anteprima/FrmVStampa.h"
#include "components/stampa/OpzSta.h"
#include "components/util/UtilGenerali.h"
#include "print/lavoro/AziendaInStampa.h"
#include "print/lavoro/FrmStampaInCorso.h"
#include "contesto/Contesto.h"
#include "contesto/ImpostazioniIni.h"

#include <QPrinterInfo>
#include <algorithm>
#include <cmath>

namespace {
// The shared settings section, consulted when a report's own section yields nothing; used by
// leggiDueSezioni and LeggiFontPers.
const QString OpzioniStampa = QStringLiteral("Opzioni Stampa");


// Gives an empty string when there is no menu client or the read throws ErroreRun; other
// exceptions pass through.
QString valoreMenu(const QString& nome) {
    try {
        return ctx().ggMenuClient ? ctx().ggMenuClient->LeggiValoreSess(nome).testo() : QString();
    } catch (const ErroreRun&) {
        return QString();
    }
}

// A company placeholder: the company the run prints, else the menu's value.
QString valoreAzienda(const QString& nome) { return valoreAziendaInStampa(nome).value_or(valoreMenu(nome)); }

// Falls back to the context's terminal name when there is no menu client or its call throws
// ErroreRun.
QString nomeTerminale() {
    try {
        if (ctx().ggMenuClient) return ctx().ggMenuClient->NomeTerminale();
    } catch (const ErroreRun&) {
    }
    return ctx().gsNomeTerminale;
}

// A settings value looked for in the report's section, then in "Opzioni Stampa".
QString leggiDueSezioni(const QString& sezione, const QString& chiave, const QString& predefinito) {
    QString valore;
    const QString conta = LeggiValIni(sezione, chiave, predefinito, valore);
    // LeggiValIni's returned text is read as an integer: zero, a negative number or non-numeric
    // text (toInt gives 0) repeats the lookup in "Opzioni Stampa", and that second read writes
    // over valore.
    if (conta.trimmed().toInt() <= 0) LeggiValIni(OpzioniStampa, chiave, predefinito, valore);
    return valore;
}

// Used only for fallback defaults so that they never throw. A numeric Valore passes unchanged;
// text is trimmed and parsed by leggiNumeroItaliano, and text it rejects gives 0.
double numeroSicuro(const Valore& v) {
    if (v.eNumero()) return v.numero();
    double d = 0;
    return leggiNumeroItaliano(v.testo().trimmed(), d) ? d : 0;
}
}  // namespace


// The print being set up or run. IniParamStampa stores it; NomePdfAutomatico and
// InterrompiStampaInCorso read it. Being a QPointer, it reads as null once that Stampa is
// destroyed.
QPointer<Stampa>& ggStampaCorr() {
    static QPointer<Stampa> s;
    return s;
}

// --- Set-up ---

void InizStampa(Stampa& st) {
    auto& serv = serviziLavoroStampa();
    // Both forms are singletons, so every print object shares the same preview and the same
    // in-progress box.
    st.ofrmVStampa = FrmVStampa::Istanza();
    st.ofrmStampaInCorso = frmStampaInCorso::Istanza();
    st.ImpFormZoom(serv.FormZoom ? serv.FormZoom() : nullptr);
    st.ogPrtStam = serv.StampanteCorrente ? serv.StampanteCorrente() : QString();
    st.ImpTitoloPrg(nomeTerminale());
    st.ImpCartellaTemp(ggUtil().CartellaTemp());
    st.ImpMostraMsg(true);
    st.ImpFontLab(QStringLiteral("CorpoLab"));
    st.ImpFontCampo(QStringLiteral("CorpoCampo"));
    st.ImpParametro(QStringLiteral("UltRigaGrigia"), 12, Valore(true));
    // Starts at -1 here; ImpFontTesta later sets it to 0, so this value holds only for prints that
    // never set up header fonts.
    st.ImpParametro(QStringLiteral("AttendiPdfNoStampa"), 12, Valore(-1));
    st.ImpParametro(QStringLiteral("DirImgEmail"), 12, Valore(ctx().gsDirImgEmail));
    if (serv.CaricaFontPers) serv.CaricaFontPers(st);
}

// The two integer arguments are ignored.
void InizStampa(Stampa& st, int, int) { InizStampa(st); }

// --- Page parameters, automatic PDF ---

QString PulisciNomeFile(const QString& valore) {
    QString r;
    r.reserve(valore.size());
    for (QChar c : valore) {
        if (c.unicode() < 32 || QStringLiteral("\\/:*?\"<>|").contains(c))
            r += QLatin1Char('_');
        else
            r += c;
    }
    return r;
}

QString NomePdfAutomatico(const QString& modello, Stampa& st) {
    // The Adesso service, when set, supplies the time, so tests can fix it.
    const QDateTime ora = serviziLavoroStampa().Adesso ? serviziLavoroStampa().Adesso() : QDateTime::currentDateTime();
    const QLocale it(QLocale::Italian, QLocale::Italy);
    // The options come from the registered current print when there is one, otherwise from st.
    Stampa* corr = ggStampaCorr() ? ggStampaCorr().data() : &st;
    const auto opz = corr->ogOpzSta;
    auto opzione = [&](const char* n) { return opz ? opz->LeggiOpzione(QString::fromLatin1(n)).testo() : QString(); };
    const QList<QPair<QString, QString>> tabella = {
        {QStringLiteral("Terminale"), nomeTerminale()},
        {QStringLiteral("Login"), valoreMenu(QStringLiteral("Login"))},
        {QStringLiteral("Gruppo"), valoreMenu(QStringLiteral("Gruppo"))},
        {QStringLiteral("DescAzie"), valoreAzienda(QStringLiteral("descazie"))},
        {QStringLiteral("CodiceAzie"), valoreAzienda(QStringLiteral("codiceazie"))},
        {QStringLiteral("IdAzienda"), valoreAzienda(QStringLiteral("idazienda"))},
        {QStringLiteral("DescPrg"), opzione("StampaDescPrg")},
        {QStringLiteral("Titolo"), opzione("StampaCaption")},
        {QStringLiteral("CodSta"), opz ? opz->Sezione : QString()},
        {QStringLiteral("Data"), ora.toString(QStringLiteral("ddMMyyyy"))},
        {QStringLiteral("DataRov"), ora.toString(QStringLiteral("yyyyMMdd"))},
        {QStringLiteral("DataLong"), it.toString(ora.date(), QStringLiteral("dd MMMM yyyy"))},
        {QStringLiteral("DataAbb"), it.toString(ora.date(), QStringLiteral("dd MMM yyyy"))},
        {QStringLiteral("Ora"), ora.toString(QStringLiteral("hhmm"))},
    };
    QString nome = modello;
    // Each placeholder is written between § signs and matched in any case; its value is cleaned
    // for file names first. For example the model "Rep_§terminale§" with terminal "PC/1" becomes
    // "Rep_PC_1". Placeholders not in the table stay as written.
    for (const auto& [segnaposto, valore] : tabella)
        nome = ggUtil().SostituisciTesto(1, nome, QStringLiteral("§") + segnaposto + QStringLiteral("§"),
                                         PulisciNomeFile(valore), Confronto::IgnoraMaiuscole);
    return nome;
}

// The options' printer becomes the program's current one for this job; the
// print object follows whatever is current afterwards.
static void ScegliStampante(Stampa& st, OpzSta& opz) {
    auto& serv = serviziLavoroStampa();
    if (serv.ImpostaPrinterOpz) serv.ImpostaPrinterOpz(opz, 0);
    // Read after ImpostaPrinterOpz so that st takes the printer the service has just made current;
    // without a StampanteCorrente service st keeps the printer it had.
    if (serv.StampanteCorrente) st.ogPrtStam = serv.StampanteCorrente();
}

bool PaginaSulFoglio(const Stampa& st) {
    const double sin = st.LeggiMrSin(), des = st.LeggiMrDes(), su = st.LeggiMrAlt(), giu = st.LeggiMrBas();
    const double dx = st.LeggiDx(), dy = st.LeggiDy();
    // The printable area of the sheet, wherever the page starts in it.
    const double larg = st.LeggiLargPag() + dx, alt = st.LeggiAltPag() + dy;
    const auto finito = [](double v) { return std::isfinite(v); };
    // Any NaN or infinite value fails here, before the comparisons below.
    if (!finito(sin) || !finito(des) || !finito(su) || !finito(giu) || !finito(dx) || !finito(dy) ||
        !finito(st.LeggiFatt()) || !finito(st.LeggiInterl()))
        return false;
    // Margins and offsets may be negative (a printer's correction takes a
    // margin below zero): what counts is that some of the page's body, from
    // the origin's offsets and margins to the far margins, lies in the
    // printable area. A display factor and a line spacing a page can hold.
    const double sinistra = std::max(dx + sin, 0.0), destra = std::min(larg - des, larg);
    const double alto = std::max(dy + su, 0.0), basso = std::min(alt - giu, alt);
    // The display factor must lie in (0, 10] and the line spacing, in absolute value, must be
    // smaller than the page height plus Dy.
    return destra > sinistra && basso > alto && st.LeggiFatt() > 0 && st.LeggiFatt() <= 10 &&
           std::abs(st.LeggiInterl()) < alt;
}

void IniParamStampa(const QString& sezione, Stampa& st, const QList<Valore>& predefiniti, int modo) {
    auto& serv = serviziLavoroStampa();
    st.ImpSezioneSta(sezione);
    // Registered before the PDF name is built below, because NomePdfAutomatico reads the options
    // of ggStampaCorr.
    ggStampaCorr() = &st;
    // Created when missing, so the opz reference below always has an object.
    if (!st.ogOpzSta) st.ogOpzSta = std::make_shared<OpzSta>();
    OpzSta& opz = *st.ogOpzSta;
    // Clears a flag left by an earlier run; it is set again only when PrepInvioEmail fails below.
    st.ImpEmailSospesa(false);

    const int percorso = opz.oiStaVid;
    // Mode 2 skips the printer choice and the automatic PDF on the printer path; the video path
    // picks the printer in every mode.
    if (percorso == OpzSta::Stampante && modo != 2) {
        ScegliStampante(st, opz);
        if (opz.LeggiOpzione(QStringLiteral("PdfAutomAbil")).booleano()) {
            auto par = [&](const char* n) {
                return serv.LeggiParEmail ? serv.LeggiParEmail(QString::fromLatin1(n)) : Valore(QString());
            };
            // Packs the two settings-file names and three e-mail parameters into one list option.
            opz.ImpOpzione(QStringLiteral("PdfAutomImpPar"), 12,
                           Valore(ListaValori{Valore(ctx().gsFileIni), Valore(ctx().gsFileIniDb), par("UsaPdfCreator"),
                                              par("CreatorAutosaveStart"), par("UsaPdf995")}));
            opz.ImpOpzione(QStringLiteral("PdfNomeFile"), 12, Valore(NomePdfAutomatico(par("PdfNomeFile").testo(), st)));
            opz.ImpOpzione(QStringLiteral("PdfNomeFileScrittori"), 12, par("ScrittoriValore§~PdfNomeFile"));
            Valore attivo;
            // The command returns in attivo whether the automatic PDF was switched on; e-mail is
            // prepared only when it was and "EmailInvia" is set.
            st.LanciaComandoSta(QStringLiteral("AttivaPdfAutom"), 12, attivo);
            if (attivo.booleano() && opz.LeggiOpzione(QStringLiteral("EmailInvia")).booleano() && serv.PrepInvioEmail) {
                QString testo;
                try {
                    serv.PrepInvioEmail(testo);
                } catch (const ErroreRun& e) {
                    // The PDF is still made; without the data this print is
                    // not sent, and the user knows why and where the data go.
                    // The options keep "Invia per Email": once the data are
                    // there the next print sends.
                    st.ImpEmailSospesa(true);
                    // Two sentences, each closed, a blank line between them.
                    QString motivo = e.descrizione().trimmed();
                    // Example: "Dati mancanti" becomes "Dati mancanti." before the second sentence
                    // is added.
                    if (!motivo.endsWith(QLatin1Char('.'))) motivo += QLatin1Char('.');
                    ctx().ggDialoghi->msgBox(
                        motivo +
                            QStringLiteral("\n\nIl file PDF di questa stampa viene creato ma non inviato per email. "
                                           "Per inviare le prossime stampe, nelle opzioni di stampa compilare i "
                                           "dati in \"Par ini Pdf/Email\"."),
                        StileMsg::SoloOk | StileMsg::Esclamativo, ctx().gsTitoloApp);
                }
            }
        }
    } else if (percorso == OpzSta::Video) {
        ScegliStampante(st, opz);
    }
    // Mode 1 stops once the destination is chosen and leaves the margins and factors as they were.
    if (modo == 1) return;

    // Defaults in the order MrSin, MrDes, MrAlt, MrBas, Fatt, Dx, Dy, ForzaVert, Interl.
    QStringList def = {"1", "1", "10", "10", "1", "1", "1", "0", "0"};
    // The caller's values replace the built-in ones by position; empty or null entries keep the
    // built-in text, and entries after the ninth are ignored.
    for (int i = 0; i < 9 && i < predefiniti.size(); ++i)
        if (!predefiniti[i].eVuotoONull()) def[i] = predefiniti[i].testo();

    // The fallback after any error below: all nine values are reset, including those that were
    // read without trouble.
    auto impostaPredefiniti = [&] {
        st.ImpMrSin(numeroSicuro(Valore(def[0])));
        st.ImpMrDes(numeroSicuro(Valore(def[1])));
        st.ImpMrAlt(numeroSicuro(Valore(def[2])));
        st.ImpMrBas(numeroSicuro(Valore(def[3])));
        st.ImpFatt(numeroSicuro(Valore(def[4])));
        st.ImpDx(numeroSicuro(Valore(def[5])));
        st.ImpDy(numeroSicuro(Valore(def[6])));
        st.ImpForzaVert(static_cast<int>(ggUtil().ValoreNumerico(Valore(def[7]))));
        st.ImpInterl(numeroSicuro(Valore(def[8])));
    };

    try {
        const UtilGenerali& u = ggUtil();
        // Each key is read from the report's section and then from "Opzioni Stampa", with the
        // default text as the fallback; any ErroreRun from a read or a conversion goes to the
        // catch below.
        auto leggi = [&](const char* chiave, int indice) {
            return u.NumeroDaStringa(leggiDueSezioni(sezione, QString::fromLatin1(chiave), def[indice]));
        };
        st.ImpMrSin(leggi("MrSin", 0));
        st.ImpMrDes(leggi("MrDes", 1));
        st.ImpMrAlt(leggi("MrAlt", 2));
        st.ImpMrBas(leggi("MrBas", 3));
        st.ImpFatt(leggi("Fatt", 4));
        st.ImpDx(leggi("Dx", 5));
        st.ImpDy(leggi("Dy", 6));
        st.ImpInterl(leggi("Interl", 8));
        // ForzaVert must fit a signed 16-bit integer after rounding; 40000 raises error 6 and
        // sends every value back to its default.
        const double forza = std::round(leggi("ForzaVert", 7));
        if (forza < -32768 || forza > 32767)
            throw ErroreRun(6, QStringLiteral("Overflow"), QStringLiteral("IniParamStampa"));
        st.ImpForzaVert(static_cast<int>(forza));
        // Geometry that leaves no page on the sheet is as bad as a value that is
        // no number, whether the report's or the printer's corrections make it.
        const auto sulFoglio = [&] {
            if (!PaginaSulFoglio(st))
                throw ErroreRun(6, QStringLiteral("Nessuna pagina stampabile sul foglio"),
                                QStringLiteral("IniParamStampa"));
        };
        // Checked before and after the printer's margin correction, because the correction alone
        // can push the page off the sheet.
        sulFoglio();
        if (serv.CorrMarginiStampante) serv.CorrMarginiStampante(st);
        sulFoglio();
    } catch (const ErroreRun&) {
        // The message appears only when the print shows messages and a dialog service exists; the
        // defaults are applied either way.
        if (st.LeggiMostraMsg() && ctx().ggDialoghi)
            ctx().ggDialoghi->msgBox(QStringLiteral("(IniParamStampa) Problemi nei parametri dei margini\r\n"
                                                    "nel file di inizializzazione. \r\nUso i valori di default"),
                                     StileMsg::SoloOk | StileMsg::Critico, QStringLiteral("Errore file ini"));
        impostaPredefiniti();
    }
    // Applied after the settings and after the defaults alike. Example: a factor of 1 with a scale
    // of 1.25 becomes 1.25; a scale of zero or less leaves the factor unchanged.
    if (ctx().gdRisVidStaVid > 0) st.ImpFatt(st.LeggiFatt() * ctx().gdRisVidStaVid);
}

// --- Fonts ---

std::shared_ptr<FontStd> NuovoFontArialCondiviso() {
    // A new object on each call: regular Arial at size 8.
    auto f = std::make_shared<FontStd>();
    f->Name = QStringLiteral("arial");
    f->Size = 8;
    f->Bold = false;
    return f;
}

FontSta NuovoFontArial() { return FontSta(NuovoFontArialCondiviso()); }

// Two digits below 100 and four from 100 up: 7 gives "FFPers-§-07" and 123 gives "FFPers-§-0123".
QString NomeFontPers(int progressivo) {
    return QStringLiteral("FFPers-§-") +
           QStringLiteral("%1").arg(progressivo, progressivo >= 100 ? 4 : 2, 10, QLatin1Char('0'));
}

namespace {
// Edits the current font held in fs and registers it under the slot. Fields not set here (italic,
// underline, strikethrough) keep whatever fs already held, so the slots of one call sequence share
// them.
void impostaSlot(Stampa& st, FontSta& fs, const char* slot, const char* nome, double dimensione, bool grassetto) {
    FontStd& f = fs.FontCorrente();
    f.Name = QString::fromLatin1(nome);
    f.Bold = grassetto;
    f.Size = dimensione;
    st.ImpFont(fs, QString::fromLatin1(slot));
}
}  // namespace

void ImpFontTesta(Stampa& st, FontSta& fs) {
    impostaSlot(st, fs, "TestaAzienda", "arial", 9, false);
    impostaSlot(st, fs, "Titolo", "arial", 9, true);
    impostaSlot(st, fs, "TestaData", "arial", 10, false);
    impostaSlot(st, fs, "TestaTitolo", "arial", 12, true);
    // Custom fonts are applied after the built-in slots so that they can override them.
    LeggiFontPers(st, QStringLiteral("FontPersTes"));
    st.ImpParametro(QStringLiteral("AttendiPdfNoStampa"), 12, Valore(0));
}

void ImpFontCorpo(Stampa& st, FontSta& fs) {
    impostaSlot(st, fs, "CorpoLab", "arial", 8, true);
    impostaSlot(st, fs, "CorpoLab2", "arial", 10, false);
    // CorpoCampo gets a newly installed Arial 8 object rather than the one the earlier slots
    // edited; the slots after it edit that new object.
    fs.ImpostaFont(NuovoFontArialCondiviso());
    st.ImpFont(fs, QStringLiteral("CorpoCampo"));
    impostaSlot(st, fs, "CorpoLabComp", "arial", 7, true);
    impostaSlot(st, fs, "CorpoCampoComp", "arial", 7, false);
    impostaSlot(st, fs, "LarghezzaFissa", "Courier New", 8, false);
    LeggiFontPers(st, QStringLiteral("FontPersCor"));
}

void LeggiFontPers(Stampa& st, const QString& chiaveConta) {
    const QString sezione = st.LeggiSezioneSta();
    QString valore;
    // The report's own count takes precedence; "Opzioni Stampa" is read only when that count is
    // below 1, so the two sections are never combined.
    LeggiValIni(sezione, chiaveConta, QStringLiteral("0"), valore);
    const long conta = static_cast<long>(ggUtil().ValoreNumerico(Valore(valore)));
    if (conta >= 1) {
        ApplicaFontPers(st, sezione, static_cast<int>(conta));
        return;
    }
    LeggiValIni(OpzioniStampa, chiaveConta, QStringLiteral("0"), valore);
    const long contaComune = static_cast<long>(ggUtil().ValoreNumerico(Valore(valore)));
    if (contaComune >= 1) ApplicaFontPers(st, OpzioniStampa, static_cast<int>(contaComune));
}

// For each n from 1 to conta, "CodiceFontCorN" names a slot. A "_Progr" entry that points to an
// existing shared custom font copies its six attributes and skips the rest; otherwise "_Name",
// "_Size" and "_Bold" each change the font only when present. An empty slot name or an undefined
// font skips that n.
void ApplicaFontPers(Stampa& st, const QString& sezione, int conta) {
    auto leggi = [&](const QString& chiave) {
        QString v;
        LeggiValIni(sezione, chiave, QString(), v);
        return v;
    };
    for (int n = 1; n <= conta; ++n) {
        try {
            const QString slot = leggi(QStringLiteral("CodiceFontCor") + QString::number(n));
            if (slot.isEmpty()) continue;
            FontSta holder = st.LeggiFont(slot);
            if (!holder.FontDefinito()) continue;
            FontStd& f = holder.FontCorrente();
            const QString progr = leggi(slot + QStringLiteral("_Progr"));
            if (!progr.isEmpty()) {
                const int p = static_cast<int>(ggUtil().ValoreNumerico(Valore(progr)));
                const QString condiviso = NomeFontPers(p);
                if (st.EsisteFont(condiviso)) {
                    const FontStd& s = st.LeggiFont(condiviso).FontCorrente();
                    f.Name = s.Name;
                    f.Size = s.Size;
                    f.Bold = s.Bold;
                    f.Italic = s.Italic;
                    f.Strikethrough = s.Strikethrough;
                    f.Underline = s.Underline;
                    continue;
                }
            }
            const QString nome = leggi(slot + QStringLiteral("_Name"));
            if (!nome.isEmpty()) f.Name = nome;
            const QString dimensione = leggi(slot + QStringLiteral("_Size"));
            if (!dimensione.isEmpty()) {
                double d = 0;
                // The size must parse and be above zero; "0" or "abc" throws and abandons only
                // this entry.
                if (!leggiNumeroItaliano(dimensione.trimmed(), d) || d <= 0)
                    throw ErroreRun(NumErrore::TipoNonCorrispondente, QStringLiteral("Tipo non corrispondente"));
                f.Size = d;
            }
            const QString grassetto = leggi(slot + QStringLiteral("_Bold"));
            if (!grassetto.isEmpty()) {
                const QString g = grassetto.trimmed().toLower();
                // "s", "true" and "vero", in any case, mean bold; any other non-empty text, such
                // as "no", clears bold.
                f.Bold = g == QLatin1String("s") || g == QLatin1String("true") || g == QLatin1String("vero");
            }
        } catch (const ErroreRun&) {
            // A bad entry is passed over; what it set before the error stays.
        }
    }
}

// --- Page header and text lines ---

namespace {
// The characters of a fixed-width line: the configured columns, or the
// report's own columns when they are wider, so that the header and the
// wrapped texts span the report's lines.
int colonneFisse(const Stampa& st) {
    // Example: 80 configured columns and a report 96 columns wide give 96; a configured value of
    // zero or less is returned as is, without the report's width.
    const int colonne = st.ogOpzSta ? st.ogOpzSta->FisColonne : 0;
    return colonne > 0 ? std::max(colonne, st.LarghezzaColonneFis()) : colonne;
}
}  // namespace

bool VerStaFileForm(const Stampa& st) {
    return st.ogOpzSta && st.ogOpzSta->oiStaVid == OpzSta::File && st.ogOpzSta->FileForm == OpzSta::FormatoExcel;
}

void StampaTestataPag(Stampa& st, const QString& titolo, int pagina, const Valore& data, bool nascondiVersione,
                      const QString& aggDitta, const QString& secondaColonna, const QString& ragSoc, bool rigaVuota,
                      int modo) {
    // The version follows the menu's "versione" value, which is empty without a menu.
    QString versione = QStringLiteral("Qorvane ") + valoreMenu(QStringLiteral("versione"));
    QString stampaVersione = QStringLiteral("S");
    try {
        stampaVersione =
            LeggiParPers(QStringLiteral("Stampe"), QStringLiteral("StampaVersione"), Valore(QStringLiteral("S"))).testo();
    } catch (const ErroreRun&) {
        // Without the menu the page still gets its header, version shown.
    }
    if (stampaVersione.compare(QLatin1String("N"), Qt::CaseInsensitive) == 0 || nascondiVersione)
        versione = QString(versione.size(), QLatin1Char(' '));
    const QString studio = valoreMenu(QStringLiteral("studio"));
    const QString testoStudio = studio.isEmpty() ? QString() : QStringLiteral("Studio: ") + studio + QLatin1Char(' ');
    QString ditta = testoStudio + QStringLiteral("Ditta: ") +
                    (ragSoc.isEmpty() ? valoreMenu(QStringLiteral("ditta.ragsoc")) : ragSoc);
    if (!aggDitta.isEmpty()) ditta += QLatin1Char(' ') + aggDitta;
    // An empty or null date prints the working date; a date value is formatted; any other value
    // prints its text as given.
    const QString testoData = data.eVuotoONull()
                                  ? ctx().gtDataLavoro.toString(QStringLiteral("dd/MM/yyyy"))
                                  : (data.eData() ? data.data().toString(QStringLiteral("dd/MM/yyyy")) : data.testo());
    // Fixed width: the header cuts no text (a longer one widens its line).
    const int C = colonneFisse(st);
    // Example: width 67 with a 70-character text gives 70.
    const auto almeno = [](qsizetype larghezza, const QString& testo) {
        return static_cast<double>(std::max(larghezza, testo.size()));
    };

    // Page 0 means the print object's own counter, printed without padding; an explicit page is
    // padded to three digits, so 7 gives "Pag. 007".
    const int numero = pagina == 0 ? st.LeggiNumPag() : pagina;
    const QString testoPagina =
        QStringLiteral("Pag. ") +
        (pagina == 0 ? QString::number(numero) : QStringLiteral("%1").arg(pagina, 3, 10, QLatin1Char('0')));
    // The in-progress box is updated before the early return below, so modes that print nothing
    // still show the page count.
    if (st.ofrmStampaInCorso) st.ofrmStampaInCorso->ImpPaginaInCorso(numero);

    const int percorso = st.ogOpzSta ? st.ogOpzSta->oiStaVid : OpzSta::Stampante;
    // Mode 1, or mode 2 with file output, prints no header.
    if (modo == 1 || (modo == 2 && percorso == OpzSta::File)) return;

    if (percorso == OpzSta::LarghezzaFissa) {
        st.ImpAllineamento(QStringLiteral("S"));
        st.StampaTesto(0, versione, true);
        st.ImpAllineamento(QStringLiteral("D"));
        // The company fills the columns left after the version and one separator: with C 80 and a
        // 12-character version, its width is at least 67.
        st.StampaTesto(C > 0 ? almeno(C - (versione.size() + 1), ditta) : 0, ditta, true);
        st.RigaFis(0, QString(), QString(), true);
        st.ImpAllineamento(QStringLiteral("S"));
        st.StampaTesto(0, testoData, true);
        int larghezzaTitolo = 0;
        if (C > 0) {
            // The title gets C minus the longer of the date and page texts, counted on both sides
            // with one separator each. Example: C 80, a 10-character date and "Pag. 007" (8) give
            // 80 − 22 = 58.
            if (testoData.size() > testoPagina.size()) {
                larghezzaTitolo = C - (testoData.size() + 1) * 2;
            } else {
                larghezzaTitolo = C - (testoPagina.size() + 1) * 2;
                // When the page text is more than one character longer than the date, RigaFis is
                // called with that difference after the date.
                if (testoPagina.size() - testoData.size() > 1)
                    st.RigaFis(testoPagina.size() - testoData.size(), QStringLiteral(" "), QStringLiteral(";"), true);
            }
        }
        st.ImpAllineamento(QStringLiteral("C"));
        st.StampaTesto(C > 0 ? almeno(larghezzaTitolo, titolo) : 0, titolo, true);
        st.ImpAllineamento(QStringLiteral("D"));
        // The page text takes the columns left after the current column, or its own length if that
        // is more.
        st.StampaTesto(C > 0 ? almeno(C - st.LeggiColonnaFis(), testoPagina) : 0, testoPagina, true);
        st.RigaFis(0, QString(), QString(), true);
        st.RigaFis(0, QString(), QString(), true);
        return;
    }

    // The proportional layout: version left and company right, then date left, title centred and
    // page right.
    st.ImpIndicatore(0);
    st.UsaFont(QStringLiteral("TestaAzienda"));
    st.ImpSinistra(0);
    st.ImpDestra(0);
    st.ImpAllineamento(QStringLiteral("S"));
    st.StampaTesto(0, versione, true);
    // Stops after the first text once the print is cancelled, leaving the rest of the header
    // undrawn.
    if (st.LeggiAnnullata()) return;
    st.ImpAllineamento(QStringLiteral("D"));
    // Only in Excel file output is the second column appended, after a fixed marker text.
    if (VerStaFileForm(st) && !secondaColonna.isEmpty())
        ditta += QStringLiteral("§ç^&£") + secondaColonna;
    st.StampaTesto(0, ditta, true);
    st.NuovaRiga();
    if (rigaVuota) st.NuovaRiga();
    st.ImpAllineamento(QStringLiteral("S"));
    st.UsaFont(QStringLiteral("TestaData"));
    st.StampaTesto(0, testoData, true);
    st.ImpAllineamento(QStringLiteral("C"));
    st.UsaFont(QStringLiteral("TestaTitolo"));
    st.StampaTesto(0, titolo, true);
    st.ImpAllineamento(QStringLiteral("D"));
    st.UsaFont(QStringLiteral("TestaData"));
    st.StampaTesto(0, testoPagina, true);
    st.NuovaRiga();
}

void StampaTestoRighe(Stampa& st, const QString& testo) {
    const int C = colonneFisse(st);
    // Texts of at most two characters print nothing, not even a line feed.
    if (testo.size() <= 2) return;
    const bool fisso = st.ogOpzSta && st.ogOpzSta->oiStaVid == OpzSta::LarghezzaFissa;
    // The usable width in proportional modes: page width minus both margins minus 2.
    const double utile = st.LeggiLargPag() - st.LeggiMrSin() - st.LeggiMrDes() - 2;
    st.ImpSinistra(0);
    st.ImpDestra(0);
    st.ImpAllineamento(QStringLiteral("C"));
    st.UsaFont(QStringLiteral("CorpoCampo"));
    QString resto = testo;
    if (resto.startsWith(QLatin1String("; "))) resto = resto.mid(2);
    QString riga;
    QString pezzo;
    // The text is cut after each ';', each piece keeping its semicolon, and the pieces are
    // gathered into a line until the next one would overflow. Example with C 4 in fixed mode and
    // "A;B;C": "A;B;" fits (4 is not over 4), adding "C" would make 5, so "A;B;" prints and "C"
    // starts the next line. The last, empty piece prints what remains and ends the loop.
    do {
        const int pv = resto.indexOf(QLatin1Char(';'));
        if (pv >= 0) {
            pezzo = resto.left(pv + 1);
            resto = resto.mid(pv + 1);
        } else {
            pezzo = resto;
            resto.clear();
        }
        const QString prova = riga + pezzo;
        // In fixed mode characters are counted against C, and C 0 never overflows; otherwise the
        // measured width is compared with the usable width.
        const bool troppoLunga = fisso ? (C != 0 && prova.size() > C) : st.LarghezzaTesto(prova) > utile;
        if (!pezzo.isEmpty() && !troppoLunga) {
            riga += pezzo;
        } else {
            st.StampaTesto(C, riga.trimmed(), true);
            st.NuovaRiga();
            riga = pezzo;
            // After each break a leading "; " in the rest is dropped, as it was at the start.
            if (resto.startsWith(QLatin1String("; "))) resto = resto.mid(2);
        }
    } while (!pezzo.isEmpty());
    st.NuovaRiga();
}

// --- Parts of one preview ---

bool ParteSuccessiva(const Stampa* st) { return st && st->DocumentoAperto(); }

// Within an open document a part starts on a new page; otherwise it starts the document. False
// when the print has been cancelled.
bool AvviaParte(Stampa& st) {
    if (ParteSuccessiva(&st))
        st.NuovaPagina();
    else
        st.AvviaDocumento();
    return !st.LeggiAnnullata();
}

bool AltraDestinazione(const Stampa* st) { return st && st->DestinazioneCambiata(); }

bool TieniDocumento(Stampa& st, bool ultima) {
    // The document stays open for another part only when this one is not the last, no cancellation
    // happened, the effective destination is still the configured one, and that destination is
    // video, file or fixed width; a printer document is never kept open.
    if (ultima || !st.DocumentoAperto() || !st.ogOpzSta || st.LeggiAnnullata()) return false;
    const int percorso = st.PercorsoEffettivo();
    return percorso == st.ogOpzSta->oiStaVid &&
           (percorso == OpzSta::Video || percorso == OpzSta::File || percorso == OpzSta::LarghezzaFissa);
}

QString FileDellaStampa(const Stampa& st) {
    // A file is reported only for a document that was started and has since been closed.
    if (!st.ogOpzSta || !st.DocumentoAvviato() || st.DocumentoAperto()) return QString();
    switch (st.PercorsoEffettivo()) {
    case OpzSta::File:
        return st.LeggiAccessoFile();
    case OpzSta::LarghezzaFissa:
        // Fixed-width output sent to a printer leaves no file.
        return st.ogOpzSta->FisStampante ? QString() : st.LeggiAccessoFile();
    default:
        return QString();
    }
}

void InterrompiStampaInCorso() {
    // Does nothing when no print is marked active.
    if (ctx().giStaAtt == 0) return;
    if (Stampa* st = ggStampaCorr()) st->ImpInterruzione(1);
    // EsisteIstanza is checked first because Istanza would create the preview form. Pressing exit
    // ends a preview that is waiting in Continua.
    if (FrmVStampa::EsisteIstanza() && FrmVStampa::Istanza()->InAttesa()) FrmVStampa::Istanza()->ComEsci_Click();
}

GuardiaStaAtt::~GuardiaStaAtt() {
    // Resets the active-print marker on the caller when there is one, otherwise in the context;
    // any exception is swallowed because a destructor that throws during stack unwinding
    // terminates the program.
    try {
        if (chiamante_)
            chiamante_->oiStaAtt(0);
        else
            ctx().giStaAtt = 0;
    } catch (...) {
    }
}
