/*
 * Reads the menu's own settings file into a ConfigMenu and, when anyone besides the current user
 * could have written that file, judges the paths it names before the menu uses them. Leggi reads
 * the file through an AccessoFile descriptor and splits it with LeggiSezioniIni. It then fills the
 * fields and the values table, and walks the two values files once each with TieniFileValori. Only
 * when cfg.scrittori is non-empty does it end by calling DiChiPuoScriverlo, so the checks see the
 * already-resolved paths and places.
 */
#include "ConfigMenu.h"

#include "components/core/ErroreRun.h"
#include "components/db/AccessoFile.h"
#include "components/db/ScrittoriPossibili.h"
#include "components/util/PostoPrivato.h"
#include "components/ini/FileIni.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostInfo>
#include <QRegularExpression>
#include <cerrno>
#include <unistd.h>

// Lines are trimmed before any test, so "  [ Menu ]  " opens section "Menu". A key line before the
// first section is dropped, and so is a line with no '=' or with '=' first. For example "=x" is
// skipped, while "a = b" gives key "a" and value "b". Repeated sections and keys are all kept, in
// file order.
SezioniIni LeggiSezioniIni(const QByteArray& dati) {
    SezioniIni sezioni;
    for (const QString& grezza : QString::fromUtf8(dati).split(QLatin1Char('\n'))) {
        const QString riga = grezza.trimmed();
        if (riga.isEmpty() || riga.startsWith(QLatin1Char(';'))) continue;
        if (riga.startsWith(QLatin1Char('[')) && riga.endsWith(QLatin1Char(']'))) {
            sezioni.append({riga.mid(1, riga.size() - 2).trimmed(), {}});
            continue;
        }
        const int uguale = riga.indexOf(QLatin1Char('='));
        if (uguale <= 0 || sezioni.isEmpty()) continue;
        sezioni.last().second.append({riga.left(uguale).trimmed(), riga.mid(uguale + 1).trimmed()});
    }
    return sezioni;
}

// An empty name returns with a null posto and an empty rifiuto, the same null posto a refused walk
// leaves; only rifiuto tells the two apart.
FileValori TieniFileValori(const QString& nome) {
    FileValori f{.nome = nome};
    if (nome.isEmpty()) return f;
    try {
        f.posto = std::make_shared<const CartellaTenuta>(Raggiungi(nome, QStringLiteral("Menu"), Collegamenti::SoloPropri));
    } catch (const ErroreRun& e) {
        f.rifiuto = e.descrizione();
    }
    return f;
}

bool ConfigMenu::Leggi(const QString& file, ConfigMenu& cfg, QString& errore) {
    // Read on a descriptor the door checked: a link of another user, or a
    // database this menu's process holds, is refused rather than opened.
    QByteArray dati;
    try {
        const AccessoFile letto = AccessoFile::Lettura(file, QStringLiteral("Menu"));
        if (!letto.Aperto()) {
            errore = QStringLiteral("File dei valori del menu non leggibile: ") + file + QStringLiteral(" (") +
                     MotivoUscita(letto.Errore()) + QLatin1Char(')');
            return false;
        }
        // Never larger than a settings file can be: nothing of a wrong name is read into memory.
        dati = LeggiContenutoIni(letto.Descrittore(), file);
        // When the descriptor's rights cannot be read, the list holds one default Scrittore rather
        // than being empty, and that list is what SoloDi judges.
        const auto diritti = DirittiDi(letto.Descrittore());
        const auto chi = diritti ? ScrittoriPossibili(*diritti) : std::vector<Scrittore>{Scrittore{}};
        if (!SoloDi(chi, ::geteuid())) cfg.scrittori = ScrittoriInTesto(chi);
    } catch (const ErroreRun& e) {
        errore = QStringLiteral("File dei valori del menu non leggibile: ") + file + QStringLiteral(" (") +
                 e.descrizione() + QLatin1Char(')');
        return false;
    }
    // Relative names are resolved from the menu file's folder and then cleaned. For example, with
    // /a/b/menu.ini, "../comiva" becomes /a/comiva. An empty value stays empty, so an unset key
    // stays unset.
    const QDir cartella = QFileInfo(file).absoluteDir();
    auto percorso = [&](const QString& p) { return p.isEmpty() ? p : QDir::cleanPath(cartella.absoluteFilePath(p)); };

    cfg.fileMenu = QFileInfo(file).absoluteFilePath();
    cfg.chiaveMenu = QStringLiteral("m%1").arg(QCoreApplication::applicationPid());
    cfg.terminale = QHostInfo::localHostName();
    QString iniComune, iniTerminale;
    // In [Valori] and Personal.* sections the first occurrence of a name wins, because of the
    // contains checks. In [Menu] a later key overwrites an earlier one.
    for (const auto& [sezione, chiavi] : LeggiSezioniIni(dati)) {
        const QString personal = QStringLiteral("personal.");
        for (const auto& [chiave, valore] : chiavi) {
            if (sezione.compare(QLatin1String("Valori"), Qt::CaseInsensitive) == 0) {
                if (!cfg.valori.contains(chiave.toLower())) cfg.valori.insert(chiave.toLower(), valore);
            } else if (sezione.startsWith(personal, Qt::CaseInsensitive)) {
                // Section "Personal.Tutti" with key "DataMinima" is stored as
                // "personal.tutti.§dataminima".
                const QString nome = (sezione + QStringLiteral(".§") + chiave).toLower();
                if (!cfg.valori.contains(nome)) cfg.valori.insert(nome, valore);
            } else if (sezione.compare(QLatin1String("Menu"), Qt::CaseInsensitive) == 0) {
                const QString k = chiave.toLower();
                if (k == QLatin1String("chiave")) cfg.chiaveMenu = valore;
                else if (k == QLatin1String("programma")) cfg.programma = percorso(valore);
                else if (k == QLatin1String("chiaveprg")) cfg.chiavePrg = valore;
                else if (k == QLatin1String("fileini")) cfg.fileIni = percorso(valore);
                else if (k == QLatin1String("switchi")) cfg.switchI = percorso(valore);
                else if (k == QLatin1String("dbmenu")) cfg.dbMenu = GestoreDb::Raggiungi(percorso(valore));
                else if (k == QLatin1String("datalavoro") && Valore(valore).data().isValid())
                    cfg.dataLavoro = Valore(valore).data();
                else if (k == QLatin1String("terminale")) cfg.terminale = valore;
                else if (k == QLatin1String("help")) cfg.help = percorso(valore);
                else if (k == QLatin1String("tipoform")) cfg.tipoForm = valore.toInt();
                else if (k == QLatin1String("inicomune")) iniComune = percorso(valore);
                else if (k == QLatin1String("initerminale")) iniTerminale = percorso(valore);
            }
        }
    }
    if (iniComune.isEmpty()) iniComune = percorso(QStringLiteral("menu_comune.ini"));
    // Characters outside letters, digits, '_' and '-' become '_'. For example, terminal "TERM
    // 01/a" gives menu_TERM_01_a.ini beside the menu's file.
    if (iniTerminale.isEmpty()) iniTerminale = percorso(QStringLiteral("menu_") +
                                                                   QString(cfg.terminale).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_")) +
                                                                   QStringLiteral(".ini"));
    cfg.iniComune = TieniFileValori(iniComune);
    cfg.iniTerminale = TieniFileValori(iniTerminale);
    // Inserted after the file's values, so it replaces any menuprocid the [Valori] section set.
    cfg.valori.insert(QStringLiteral("menuprocid"), static_cast<long long>(QCoreApplication::applicationPid()));
    // When nobody else could have written the file, no path is judged and reading succeeds.
    return cfg.scrittori.isEmpty() || DiChiPuoScriverlo(cfg, errore);
}

bool ConfigMenu::DiChiPuoScriverlo(const ConfigMenu& cfg, QString& errore) {
    const std::vector<Scrittore> chi = ScrittoriDaTesto(cfg.scrittori);
    // Fills errore with the writers, the refused entry and the reason, and returns false so each
    // check can end the call with it.
    const auto rifiuta = [&](const QString& voce, const QString& perche) {
        errore = QStringLiteral("Il file dei valori del menu \"%1\" può essere scritto anche %2: il valore %3 non è "
                                "usato, perché %4. Rendere il file modificabile solo dall'utente (o "
                                "dall'amministratore), o indicare lì un percorso che ognuno di loro può raggiungere")
                     .arg(cfg.fileMenu, NomiScrittoriDa(chi), voce, perche);
        return false;
    };
    // The program runs as this user: it must be what only he or the
    // administrator could have put there.
    if (!cfg.programma.isEmpty()) {
        // A non-empty result is itself the reason for refusing.
        const QString sicuro = PercorsoSicuro(cfg.programma);
        if (!sicuro.isEmpty()) return rifiuta(QStringLiteral("Programma"), sicuro);
        // When the program's rights cannot be read, nothing is refused on their account.
        const auto d = DirittiDiNome(cfg.programma);
        if (d) {
            const auto suoi = ScrittoriPossibili(*d);
            if (!SoloDi(suoi, ::geteuid()))
                return rifiuta(QStringLiteral("Programma"),
                               QStringLiteral("tra chi può scrivere il programma \"%1\" c'è %2")
                                   .arg(cfg.programma, NomiScrittori(suoi)));
        }
    }
    // The settings files of the values are judged on the places the menu
    // reads and writes (a file whose walk was refused is neither). FileIni,
    // Help and SwitchI cross to the program as paths (FileImpostazioni over
    // the socket, the launch's switches "H" and "I"), which the program walks
    // itself: they are judged as paths. DbMenu is judged on the place its
    // reads open (a walk that stopped, or was refused, opens nothing there).
    const struct {
        // tenuto picks how the entry is judged: on the place its walk reached (posto), or on the
        // path the program will walk itself (percorso). bit is handed unchanged to
        // ChiNonRaggiunge.
        const char* voce;
        QString percorso;
        bool tenuto;
        const CartellaTenuta* posto;
        int bit;
    } kFile[] = {{"FileIni", cfg.fileIni, false, nullptr, 6},
                 {"DbMenu", {}, true, cfg.dbMenu ? cfg.dbMenu->Posto().get() : nullptr, 4},
                 {"IniComune", {}, true, cfg.iniComune.posto.get(), 6},
                 {"IniTerminale", {}, true, cfg.iniTerminale.posto.get(), 6},
                 {"Help", cfg.help, false, nullptr, 4},
                 {"SwitchI", cfg.switchI, false, nullptr, 4}};
    for (const auto& f : kFile) {
        // Entries that name nothing, and held entries whose walk was refused or stopped, are
        // skipped. The first entry that ChiNonRaggiunge gives a reason for refuses the whole file.
        if (f.tenuto ? !f.posto : f.percorso.isEmpty()) continue;
        if (const QString no = f.tenuto ? ChiNonRaggiunge(chi, *f.posto, f.bit) : ChiNonRaggiunge(chi, f.percorso, f.bit);
            !no.isEmpty())
            return rifiuta(QString::fromLatin1(f.voce), no);
    }
    return true;
}
