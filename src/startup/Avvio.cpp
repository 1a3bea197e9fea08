#include "startup/Avvio.h"

#include "common/DbAzienda.h"

#include "common/form/ScQorUtilPrg.h"
#include "common/form/UtilForm.h"

#include "common/FrmMsgCom.h"
#include "common/MsgErrori.h"
#include "components/core/ErroreRun.h"
#include "common/NomeDbAzienda.h"
#include "components/db/AccessoFile.h"
#include "components/db/BloccoTerminale.h"
#include "components/db/GenereFileSystem.h"
#include "components/db/GestRecordset.h"
#include "components/db/GestoreDb.h"
#include "components/db/Locazione.h"
#include "components/db/ScrittoriPossibili.h"
#include "components/ini/FileIni.h"
#include "components/menu/MenuClient.h"
#include "components/platform/Schermo.h"
#include "components/platform/ServizioDialoghi.h"
#include "components/util/Percorsi.h"
#include "components/util/RecuperoDb.h"
#include "components/util/UtilGenerali.h"
#include "contesto/Contesto.h"
#include "common/FrmConn.h"
#include "contesto/ImpostazioniIni.h"
#include "contesto/Isolamento.h"
#include "startup/Ospite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cmath>

namespace {

const QString TestoMenuAssente =
    QStringLiteral("Il menu principale non è in esecuzione\nQuesto programma non può essere eseguito autonomamente");

int MsgStd(const QString& testo, int stile) { return ctx().ggDialoghi->msgBox(testo, stile, ctx().gsTitoloApp); }

QString ValIni(const QString& sezione, const QString& chiave, const QString& predefinito) {
    QString v;
    LeggiValIni(sezione, chiave, predefinito, v);
    return v;
}

// A blank before a positive number, as the platform's conversion writes it.
QString NumeroConBlank(long n) { return n >= 0 ? QStringLiteral(" ") + QString::number(n) : QString::number(n); }

// A drive path, a network path or a local absolute path: no drive goes before it.
bool PercorsoAssoluto(const QString& p) {
    return p.mid(1, 1) == QLatin1String(":") || p.startsWith(QLatin1String("\\\\")) || p.startsWith(QLatin1Char('/'));
}

bool IdNonValido(const QString& id) {
    return id.trimmed().isEmpty() || id.left(4).compare(QLatin1String("Err:"), Qt::CaseInsensitive) == 0;
}

QString CercaFileIni(const QString& nomeFile, const QString& fileInstallazione, const QString& rigaComando) {
    const UtilGenerali& u = ggUtil();
    QStringList candidati;
    candidati << u.EstraiParametro(rigaComando, QStringLiteral("I")).trimmed();
    QString principale;
    LeggiIniFile(QStringLiteral("Setup"), QStringLiteral("IniPrincipale"), QString(), principale, fileInstallazione);
    candidati << principale.trimmed();
    const QString dirPrg = QCoreApplication::applicationDirPath();
    candidati << u.CartellaWindows() + QLatin1Char('/') + nomeFile << dirPrg + QStringLiteral("/main/") + nomeFile
              << QDir::currentPath() + QLatin1Char('/') + nomeFile << dirPrg + QLatin1Char('/') + nomeFile;
    for (const QString& c : candidati)
        if (!c.isEmpty() && u.EsisteFile(c)) return c;
    return {};
}

// "Scelta dell'INI": the database settings file; nullopt when there is none.
std::optional<QString> ScegliIniDb(const QString& precedente) {
    const QString ini = ctx().gsFileIni;
    const int n = LeggiIniIntero(QStringLiteral("Parametri Generali"), QStringLiteral("NumIni"), 0, ini);
    long scelta = 0;
    if (n > 0) {
        // The number keeps the blank of its sign after the text's own blank.
        QString domanda = QStringLiteral("Numero di ini scelto\n(da 0 a ") + NumeroConBlank(n) + QLatin1Char(')');
        for (int i = 1; i <= n; ++i) {
            QString v;
            LeggiIniFile(QStringLiteral("Lista File Ini"), QStringLiteral("OrdIniDBase") + QString::number(i),
                         QString(), v, ini);
            domanda += QLatin1Char('\n') + NumeroConBlank(i) + QStringLiteral(" -> ") + v;
        }
        const auto r = ctx().ggDialoghi->inputBox(domanda, QStringLiteral("Scelta dell'INI"), QStringLiteral("0"));
        scelta = static_cast<long>(ggUtil().ValoreNumerico(r.value_or(QString())));
    }
    if (scelta < 0) return precedente;
    if (scelta > 0) {
        QString v;
        if (LeggiIniFile(QStringLiteral("Lista File Ini"), QStringLiteral("OrdIniDBase") + QString::number(scelta),
                         QString(), v, ini) > 0)
            return v;
    }
    QString v;
    if (LeggiIniFile(QStringLiteral("Parametri Generali"), QStringLiteral("OrdIniDBase"), QString(), v, ini) > 0)
        return v;
    return std::nullopt;
}

// The trap of the two database openings: a damaged or unrecognised file may
// be recovered and opened again (true); anything else is reported (false).
// The database is the place the opening walked to and judged: the repair
// works on that very file.
bool RitentaApertura(const ErroreRun& e, const DatabaseRaggiunto& db) {
    const QString& nomeDb = db.Nome();
    const long n = ggUtil().NumeroErrore(e);
    if (n != NumErrore::FileNonDatabase) {
        // A lock another terminal holds is nothing to correct: its text names
        // the holder and says to try again later.
        MsgStd(QStringLiteral("Errore ") + NumeroConBlank(n) + QStringLiteral(" nell'apertura del database.\n") +
                   (n == NumErroreDb::DatabaseBloccato
                        ? e.descrizione()
                        : QStringLiteral("Correggere e riprovare. (") + e.descrizione() + QStringLiteral(") ")),
               StileMsg::Critico);
        return false;
    }
    // An empty file is no database to recover: the recovery would find
    // nothing to read, and the question would come back at every start.
    struct stat st {};
    if (db.Posto() && db.Posto()->Stat(st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
        MsgStd(QStringLiteral("Il database ") + nomeDb +
                   QStringLiteral(" è un file vuoto (0 byte): non contiene dati e non si può recuperare.\n"
                                  "Ripristinarlo da una copia di sicurezza, o indicare il file giusto nella "
                                  "configurazione, e avviare di nuovo il programma."),
               StileMsg::Critico);
        return false;
    }
    if (MsgStd(QStringLiteral("Errore nell'apertura del database ") + nomeDb +
                   QStringLiteral("\nVuoi tentare di recuperarlo"),
               StileMsg::Domanda | StileMsg::OkAnnulla) != RispostaMsg::Ok)
        return false;
    int esito;
    QString motivo;
    {
        // Reading a large damaged file row by row takes a while; its report box shows the arrow.
        const CursoreOccupato occupato;
        esito = ggUtil().RiparaDb(db, &motivo);
    }
    if (esito == 0) return true;
    if (esito == NumErroreDb::FileInUso) {
        // The lock tells that somebody holds the file, not who nor where: the
        // text names every holder it may be and what each asks of the user;
        // on a share, the session that stands in the way is named first.
        MsgStd(QStringLiteral("Errore ") + NumeroConBlank(esito) + QStringLiteral(": il database ") + nomeDb +
                   QStringLiteral(" è in uso e non può essere recuperato adesso") +
                   (motivo.isEmpty() ? QString() : QStringLiteral(": ") + motivo) +
                   QStringLiteral(". Può tenerlo aperto un'altra copia di "
                                  "questo programma, un altro programma della procedura o il menu, su questo terminale "
                                  "o su un altro.\nChiudere i programmi che lo usano, su questo e sugli altri "
                                  "terminali, poi scegliere di nuovo la voce dal menu; se a tenerlo aperto è il menu, "
                                  "uscire dal menu e riavviarlo.\nIl file non è stato modificato."),
               StileMsg::Critico);
        return false;
    }
    // The user asked for the recovery and waits for its outcome.
    MsgStd(QStringLiteral("Impossibile recuperare il database ") + nomeDb +
               (motivo.isEmpty() ? QString() : QStringLiteral(": ") + motivo) +
               (esito == kRecuperoLasciatoAMeta ? QString() : QStringLiteral("\nIl file non è stato modificato.")),
           StileMsg::Critico);
    return false;
}

// The company opened at start-up is the user's own choice: a value a file
// others could write gave leads only to a database each of them could read
// and write himself, and a connection string of such a file is not used.
// Empty, or why not, naming the value, the file's writers and the way out.
// Judged is the folder `db` holds, which is the one then opened.
QString RifiutoDelDbDiAvvio(MenuClient& menu, const DatabaseRaggiunto& db, const QString& connect) {
    const auto scrittori = [&](const char* voce) {
        return ScrittoriDaTesto(menu.LeggiValoreSess(QStringLiteral("ScrittoriValore§~") + QString::fromLatin1(voce)).testo());
    };
    const auto rifiuto = [](const char* voce, const std::vector<Scrittore>& chi, const QString& perche) {
        return QStringLiteral("Il valore %1 del menu viene da un file che può essere scritto anche %2: %3. Il "
                              "database non è stato aperto; indicare il database nel file dei valori di questo "
                              "terminale, o renderne il file modificabile solo dall'utente")
            .arg(QString::fromLatin1(voce), NomiScrittoriDa(chi), perche);
    };
    if (const auto chi = scrittori("ConnectDBAzie"); !connect.trimmed().isEmpty() && !chi.empty() &&
                                                      !SoloDi(chi, ::geteuid()))
        return rifiuto("ConnectDBAzie", chi, QStringLiteral("una connessione scelta da altri non viene usata"));
    const auto chi = scrittori("NomeDBAzie");
    // A folder the walk did not reach opens nothing: the opening says why.
    if (db.Nome().trimmed().isEmpty() || chi.empty() || SoloDi(chi, ::geteuid()) || IsConnOdbc(db.Nome()) ||
        db.SuServer() || !db.Posto())
        return {};
    if (const QString no = ChiNonRaggiunge(chi, *db.Posto(), 6); !no.isEmpty()) return rifiuto("NomeDBAzie", chi, no);
    PassoProva("posto-giudicato", db.Posto()->Mostrato());
    return {};
}

}  // namespace

void FineProgramma(int flag) {
    if (flag != 0 && OspiteCorrente()) OspiteCorrente()->RilasciaOggetti();
}

// ---- Company database ----

int ApriDbAzienda(const QString& nomeFile, GestoreDb& gestDb, QString& idDb, const QString& fileInstallazione,
                  const QString& rigaComando, const DatabaseRaggiunto& azienda) {
    Contesto& c = ctx();
    c.gsPwdDbDitta = LeggiValMenu(QStringLiteral("PwdDbAzie")).testo();
    c.gsSepDec = ggUtil().SepDecimali();
    if (ggUtil().EVuoto(c.gsFileIni)) {
        c.gsFileIni = CercaFileIni(nomeFile, fileInstallazione, rigaComando);
        if (c.gsFileIni.isEmpty()) {
            MsgStd(QStringLiteral("File ini non trovato\nSistemare e rieseguire"), StileMsg::Critico);
            FineProgramma(-1);
            return -1;
        }
    }
    for (;;) {
        const auto iniDb = ScegliIniDb(c.gsFileIniDb);
        if (!iniDb) {
            MsgStd(QStringLiteral("File di inizializzazione non trovato\no con informazioni non corrette.\n"
                                  "Correggere e rieseguire il programma."),
                   StileMsg::Critico);
            FineProgramma(-1);
            return -1;
        }
        c.gsFileIniDb = *iniDb;
        QString vis;
        LeggiIniFile(QStringLiteral("Parametri Generali"), QStringLiteral("VisParam"), QString(), vis, c.gsFileIni);
        vis = vis.trimmed();
        if (vis.compare(QLatin1String("TUTTO"), Qt::CaseInsensitive) == 0 ||
            vis.compare(QLatin1String("DB1"), Qt::CaseInsensitive) == 0) {
            const int r = MsgStd(QStringLiteral("Parametri letti:\nFile dei parametri: ") + c.gsFileIniDb +
                                     QStringLiteral("\nDatabase: ") + c.gsNomeDB +
                                     QStringLiteral("\nTipo Connessione: ") + c.gsConnect + QLatin1Char('\n'),
                                 StileMsg::Domanda | StileMsg::SiNoAnnulla);
            if (r == RispostaMsg::No) continue;
            if (r != RispostaMsg::Si) {
                FineProgramma(-1);
                return -1;
            }
        }
        break;
    }
    for (;;) {
        try {
            MostraFrmConn(QStringLiteral("Connessione primaria al database"));
            // The place judged at the start, also after a repair (which
            // puts the file back at its name in that folder).
            idDb = CredenzialiDb(gestDb, azienda, c.gsPwdDbDitta, true);
            break;
        } catch (const ErroreRun& e) {
            if (!RitentaApertura(e, azienda)) {
                FineProgramma(-1);
                return -1;
            }
        }
    }
    c.gsPwdDbMenu = LeggiValMenu(QStringLiteral("AccMenuPwd")).testo();
    return 0;
}

// ---- Shared database ----

int ApriDbComune() {
    Contesto& c = ctx();
    QString nome;
    if (LeggiValIni(QStringLiteral("Menu"), QStringLiteral("NomeDB"), QString(), nome) == QLatin1String("0")) {
        MsgStd(QStringLiteral("File di inizializzazioni: \n") + c.gsFileIni +
                   QStringLiteral(
                       "\n non trovato  o con informazioni non corrette.\nCorreggere e rieseguire il programma."),
               StileMsg::Critico);
        FineProgramma(-1);
        return -1;
    }
    c.gsNomeDbMenu = nome;
    c.gsDriveDbMenu.clear();
    if (!PercorsoAssoluto(nome)) {
        c.gsDriveDbMenu = ValIni(QStringLiteral("Menu"), QStringLiteral("DriveDB"), QString());
        c.gsNomeDbMenu = c.gsDriveDbMenu + nome;
    }
    c.gsConnectMenu = ValIni(QStringLiteral("Menu"), QStringLiteral("Connect"), QString());
    // Walked once: opened, and repaired if need be, at the place walked.
    const DatabaseRaggiunto comune = GestoreDb::Raggiungi(c.gsNomeDbMenu, c.gsConnectMenu);
    for (;;) {
        try {
            MostraFrmConn(QStringLiteral("Connessione database Comune"));
            c.gsIdDbMenu = CredenzialiDb(*c.ggGestDb, comune, c.gsPwdDbMenu, true);
            break;
        } catch (const ErroreRun& e) {
            if (!RitentaApertura(e, comune)) {
                FineProgramma(-1);
                return -1;
            }
        }
    }
    ScaricaFrmConn();
    return IdNonValido(c.gsIdDbMenu) ? -1 : 0;
}

QStringList DatabaseConosciuti() {
    Contesto& c = ctx();
    QStringList elenco;
    if (!c.gsNomeDbMenu.trimmed().isEmpty()) elenco << PercorsoLocale(c.gsNomeDbMenu.trimmed());
    if (!c.ggGestDb || IdNonValido(c.gsIdDbMenu)) return elenco;
    GestRecordset rs;
    QString chiave;
    try {
        chiave = rs.ApriRecordset(*c.ggGestDb, c.gsIdDbMenu, {}, QStringLiteral("SELECT Aziende.File FROM Aziende"));
        for (; !rs.FineRec(chiave); rs.RecSuccessivo(chiave)) {
            QString file = rs.LeggiCampo(chiave, QStringLiteral("File")).testo().trimmed();
            if (file.isEmpty()) continue;
            PreparaNomeDB(file);
            elenco << PercorsoLocale(file);
        }
    } catch (const ErroreRun&) {
        // The list is a second guard: a database is still known by its header.
    }
    if (!chiave.isEmpty()) {
        try {
            rs.ChiudiRecordset(chiave);
        } catch (const ErroreRun&) {
            // Closing a read-only set cannot lose anything; the list stands.
        }
    }
    return elenco;
}

// ---- Start-up sequence ----

// Automatic factor for the screen: the design is 800 x 600.
static double FattoreSchermo() {
    SchermoQt s;
    const QSize d = s.DimensioniPixel();
    if (d.width() <= 0 || d.height() <= 0) return 1.0;
    return ggUtil().Arrotonda(std::min(d.width() / 800.0, d.height() / 600.0), -2);
}

static void LeggiFattoriVideo(Contesto& c) {
    auto fattore = [](const QString& chiave, const QString& predefinito) {
        return ggUtil().ImportoDaTesto(ValIni(QStringLiteral("Risoluzione Video"), chiave, predefinito));
    };
    c.gdRisVidGen = fattore(QStringLiteral("Generale"), QStringLiteral("0"));
    c.gdRisVidBase = c.gdRisVidGen != -2 ? c.gdRisVidGen : fattore(QStringLiteral("PersBase"), QStringLiteral("0"));
    auto specifico = [&](const QString& chiave) {
        double v = fattore(chiave, QStringLiteral("-2"));
        if (v == -2) v = c.gdRisVidGen != -2 ? c.gdRisVidGen : c.gdRisVidBase;
        if (v == -2 || v == 0) v = FattoreSchermo();
        return v;
    };
    c.gdRisVidStaVid = specifico(QStringLiteral("StaVid"));
    c.gdRisVidHelp = specifico(QStringLiteral("Help"));
    c.gdRisVidMsg = specifico(QStringLiteral("MsgCom"));
}

bool InizProgramma(const QString& rigaComando, const FabbricaMenuClient& creaMenu) {
    Contesto& c = ctx();
    const UtilGenerali& u = ggUtil();
    c.gsTipoPrg = QStringLiteral("p");
    c.gsMotivoNoChiudi.clear();
    c.gsChiaveMenu = u.EstraiParametro(rigaComando, QStringLiteral("M")).trimmed();
    c.gsChiavePrg = u.EstraiParametro(rigaComando, QStringLiteral("P")).trimmed();
    const int blank = c.gsChiavePrg.indexOf(QLatin1Char(' '));
    c.gsParamAgg = blank >= 0 ? c.gsChiavePrg.mid(blank + 1) : QString();
    if (blank >= 0) c.gsChiavePrg = c.gsChiavePrg.left(blank);
    if (!OspiteCorrente()) c.ggOspite = std::make_shared<Ospite>();
    Ospite& ospite = *OspiteCorrente();
    struct GuardiaAvvio {
        Ospite& o;
        bool riuscito = false;
        explicit GuardiaAvvio(Ospite& ospite) : o(ospite) { o.InizioAvvio(); }
        ~GuardiaAvvio() { o.FineAvvio(riuscito); }
    } guardia(ospite);
    auto fallita = [&] {
        ScaricaFrmConn();
        c.giCodiceUscita = 1;
        ospite.ChiudiDaTimer();
        return false;
    };

    // The shares whose locks the office declares common to every machine
    // ([Parametri Generali] CondivisioniConLockComuni: folders separated by
    // ";"), read from the settings once they are chosen, at the first
    // opening of a database; on every other share a database is guarded by
    // the lock every machine sees.
    ImpostaCondivisioniConLockComuni([] {
        static const QStringList cartelle =
            ValIni(QStringLiteral("Parametri Generali"), QStringLiteral("CondivisioniConLockComuni"), QString())
                .split(QLatin1Char(';'), Qt::SkipEmptyParts);
        return cartelle;
    });
    // The lease time by which the terminals of a share tell a living
    // holder from a gone one ([Parametri Generali] DurataLocazione, seconds),
    // read at the first lease. Every terminal of an office must have the
    // same: the longer of a holder's and a taker's counts.
    ImpostaDurataLocazione([] {
        bool numero = false;
        const double secondi = ValIni(QStringLiteral("Parametri Generali"), QStringLiteral("DurataLocazione"),
                                      QStringLiteral("30"))
                                   .trimmed()
                                   .toDouble(&numero);
        return numero && secondi > 0 ? qint64(secondi * 1000) : qint64(30000);
    });
    ImpostaSegnaleAttesa([](bool inizio) { CursoreAttesa(inizio ? 1 : 0); });

    // Link with the menu.
    try {
        c.ggMenuClient = creaMenu();
        if (!c.ggMenuClient) throw ErroreRun(429, QStringLiteral("Menu assente"));
        c.ggMenuClient->ImpostaGestoreComandi(
            [&ospite](const QString& id, const QString& k, const QString& com, const Valore& p, Valore& r) {
                ospite.EseguiComandoMenu(id, k, com, p, r);
            });
        c.ggMenuClient->ImpostaGestorePerdita([&ospite] { ospite.CollegamentoPerso(); });
        c.ggMenuClient->RegistraProgramma(c.gsChiaveMenu, c.gsChiavePrg, c.gsParamAgg);
    } catch (const ErroreRun&) {
        frmMsgCom::msgCom(TestoMenuAssente);
        return fallita();
    }
    InfoLancio info;
    try {
        info = c.ggMenuClient->LeggiInfoLancio();
    } catch (const ErroreRun&) {
        frmMsgCom::msgCom(QStringLiteral(
            "Problemi col collegamento col menù\nForse questo programma non è stato lanciato correttamente"));
        return fallita();
    }
    c.gsFileHelp = u.EstraiParametro(info.osParam, QStringLiteral("H")).trimmed();
    try {
        c.gsFileIni = c.ggMenuClient->FileImpostazioni();
        MostraVersione(-1, -1);
        c.gsNomeDB = c.ggMenuClient->LeggiValoreSess(QStringLiteral("NomeDBAzie")).testo();
        c.gsConnect = c.ggMenuClient->LeggiValoreSess(QStringLiteral("ConnectDBAzie")).testo();
        // The company's name walked once: the place judged is the one opened.
        const DatabaseRaggiunto azienda = GestoreDb::Raggiungi(c.gsNomeDB, c.gsConnect);
        if (const QString no = RifiutoDelDbDiAvvio(*c.ggMenuClient, azienda, c.gsConnect); !no.isEmpty()) {
            MsgStd(no, StileMsg::Critico);
            return fallita();
        }
        if (!c.ggGestDb) c.ggGestDb = std::make_shared<GestoreDb>();
        const int apertura = ApriDbAzienda(QStringLiteral("qorwin.ini"), *c.ggGestDb, c.gsIdDbase, FileInstallazione,
                                           rigaComando, azienda);
        if (apertura != 0 || IdNonValido(c.gsIdDbase))
            return fallita();
        CaricaParAzienda(0);
        // Without the shared database nothing can run: stop here.
        if (ApriDbComune() != 0) return fallita();
        const QStringList conosciuti = DatabaseConosciuti();
        ImpostaDatabaseConosciuti([conosciuti] { return conosciuti; });
        CreaAiuti();
        LeggiFattoriVideo(c);
        QString dir;
        if (LeggiValIni(QStringLiteral("Base"), QStringLiteral("DirImgEmail"), QString(), dir) == QLatin1String("0"))
            LeggiValIni(QStringLiteral("Base"), QStringLiteral("DirImmagini"), QString(), dir);
        if (!PercorsoAssoluto(dir))
            dir =
                u.ComponiPercorso(QString(), ValIni(QStringLiteral("Base"), QStringLiteral("DriveDB"), QString()), dir);
        c.gsDirImgEmail = dir;
        c.gsFormDaAprire = u.EstraiParametro(rigaComando, QStringLiteral("F")).trimmed();
        c.gbLisSpostaCurs =
            ValIni(QStringLiteral("Config"), QStringLiteral("LisSpostaCurs"), QStringLiteral("N")).toUpper() ==
            QLatin1String("S");
        c.gsDataMinima =
            LeggiParPers(QStringLiteral("Tutti"), QStringLiteral("DataMinima"), Valore("01/01/1900")).testo();
        const InfoLancio lancio = c.ggMenuClient->LeggiInfoLancio();
        ospite.ApriFormRichiesta(c.gsFormDaAprire, -1, c.gsParamAgg, lancio.osChiLancia, lancio.osKeySecLancia,
                                 lancio.osParamLancia);
        guardia.riuscito = true;
        return true;
    } catch (const ErroreRun& e) {
        const long n = u.NumeroErrore(e);
        if (n == 5) MsgStd(TestoMenuAssente, StileMsg::Critico);
        else if (n == NumErrore::MemoriaEsaurita)
            MsgStd(QStringLiteral("Memoria esaurita\nChiudere qualche programma e riprovare"), StileMsg::Critico);
        else
            MsgStd(QStringLiteral("Errore (") + QString::number(n) + QStringLiteral("): ") + e.descrizione() +
                       QStringLiteral("\nProbabilmente il menù non è stato avviato correttamente"),
                   StileMsg::SoloOk);
        return fallita();
    }
}
