#include "ValoriMenu.h"

#include "ConfigMenu.h"

#include "components/core/ErroreRun.h"
#include "components/db/AccessoFile.h"
#include "components/ini/FileIni.h"
#include "components/menu/VociPdfEmail.h"

#include <QFile>
#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

const QString SezioneValori = QStringLiteral("Valori");
// The run-time error of a file that cannot be read or written.
constexpr long ErroreAccessoFile = 75;

QString nome(int voce, int configurazione = 0) {
    const QString base = QString::fromLatin1(VociPdfEmail::Nomi[voce]);
    return configurazione == 0 ? base : base + QString::number(configurazione);
}

// Every name of the PDF and e-mail values, by lower-case name.
QStringList NomiPdfEmail() {
    QStringList nomi;
    for (int voce = 1; voce <= VociPdfEmail::NumVoci; ++voce) {
        if (voce == 5) {
            for (const char* n : VociPdfEmail::NomiDestinatario) nomi << QString::fromLatin1(n).toLower();
            continue;
        }
        nomi << nome(voce).toLower();
        if (VociPdfEmail::PerConfigurazione(voce))
            for (int c = 1; c <= VociPdfEmail::NumConfigurazioni; ++c) nomi << nome(voce, c).toLower();
    }
    return nomi;
}

// The settings engine reads a value between a pair of quotes without them
// and trims blanks: such a value is written inside one more pair.
QString PerFile(const QString& valore) {
    const bool virgolette = valore.size() >= 2 && (valore.front() == QLatin1Char('"') || valore.front() == QLatin1Char('\'')) &&
                            valore.back() == valore.front();
    if (virgolette || valore != valore.trimmed()) return QLatin1Char('"') + valore + QLatin1Char('"');
    return valore;
}

}  // namespace

ValoriMenu::ValoriMenu(QHash<QString, Valore> propri, QString fileComune, QString fileTerminale)
    : propri_(std::move(propri)), valori_(propri_), fileComune_(std::move(fileComune)),
      fileTerminale_(std::move(fileTerminale)) {}

std::optional<uid_t> ValoriMenu::Proprietario(const QString& n) const {
    const auto it = proprietari_.constFind(n.toLower());
    if (it == proprietari_.constEnd()) return std::nullopt;
    return *it;
}

std::optional<Valore> ValoriMenu::Leggi(const QString& n) const {
    const auto it = valori_.constFind(n.toLower());
    if (it == valori_.constEnd()) return std::nullopt;
    return *it;
}

int ValoriMenu::ConfigurazioneAttiva() const {
    const auto it = valori_.constFind(QStringLiteral("emailtiponum"));
    if (it == valori_.constEnd()) return 0;
    // The panel offers three configurations and shows the third for a larger number.
    const double n = it->numero();
    return n < 1 ? 0 : std::min(VociPdfEmail::NumConfigurazioni, static_cast<int>(n));
}

void ValoriMenu::Imposta(const QString& n, const std::optional<Valore>& valore) {
    if (valore) valori_.insert(n.toLower(), *valore);
    else valori_.remove(n.toLower());
}

void ValoriMenu::MostraConfigurazione(int configurazione) {
    for (int voce : VociPdfEmail::VociConfigurazione) Copia(nome(voce, configurazione), nome(voce));
}

void ValoriMenu::Copia(const QString& da, const QString& a) {
    Imposta(a, Leggi(da));
    if (const auto chi = Proprietario(da)) proprietari_.insert(a.toLower(), *chi);
    else proprietari_.remove(a.toLower());
}

void ValoriMenu::RileggiFile() {
    QHash<QString, Valore> letti;
    QHash<QString, uid_t> daChi;
    for (const QString& file : {fileComune_, fileTerminale_}) {
        if (file.isEmpty() || !QFile::exists(file)) continue;
        // Read on a checked descriptor: a name that is a database, or a file
        // beside one, is refused rather than opened.
        AccessoFile letto = AccessoFile::Lettura(file, QStringLiteral("Menu"));
        if (!letto.Aperto())
            throw ErroreRun(ErroreAccessoFile, QStringLiteral("File dei parametri del menu non leggibile: ") + file +
                                                   QStringLiteral(" (") + MotivoUscita(letto.Errore()) + QLatin1Char(')'));
        struct stat st {};
        const bool altrui = ::fstat(letto.Descrittore(), &st) == 0 && st.st_uid != ::geteuid();
        const FileIni ini(file);
        // Never larger than a settings file can be: nothing of a wrong name is read into memory.
        for (const auto& [sezione, chiavi] : LeggiSezioniIni(LeggiContenutoIni(letto.Descrittore(), file))) {
            if (sezione.compare(SezioneValori, Qt::CaseInsensitive) != 0) continue;
            for (const auto& coppia : chiavi)
                if (const auto v = ini.leggi(SezioneValori, coppia.first)) {
                    letti.insert(coppia.first.toLower(), *v);
                    if (altrui) daChi.insert(coppia.first.toLower(), st.st_uid);
                    else daChi.remove(coppia.first.toLower());
                }
        }
    }
    // As at a start: the menu's own values, then the files'.
    for (const QString& n : NomiPdfEmail()) Imposta(n, propri_.contains(n) ? std::optional(propri_.value(n)) : std::nullopt);
    for (auto it = letti.constBegin(); it != letti.constEnd(); ++it) valori_.insert(it.key(), it.value());
    proprietari_ = daChi;
    if (const int attiva = ConfigurazioneAttiva()) {
        // Values kept without digit only (stored before numbered configurations
        // were in use) are the first configuration's.
        for (int voce : VociPdfEmail::VociConfigurazione)
            if (!valori_.contains(nome(voce, 1).toLower()) && valori_.contains(nome(voce).toLower()))
                Copia(nome(voce), nome(voce, 1));
        MostraConfigurazione(attiva);
    }
}

void ValoriMenu::Scrivi(const QString& n, const Valore& valore) {
    if (n.compare(QLatin1String("ScriviIniComuni"), Qt::CaseInsensitive) == 0) {
        SalvaCancella(valore.testo());
        return;
    }
    if (n.compare(QLatin1String("LeggiIniComuni"), Qt::CaseInsensitive) == 0) {
        RileggiFile();
        return;
    }
    const int prima = ConfigurazioneAttiva();
    Imposta(n, valore);
    // Written by the program: the user's own value now.
    proprietari_.remove(n.toLower());
    if (n.compare(QLatin1String("EmailTipoNum"), Qt::CaseInsensitive) == 0) {
        const int attiva = ConfigurazioneAttiva();
        if (attiva == 0) return;
        // Until now the panel wrote its only configuration without digit: the first.
        if (prima == 0)
            for (int voce : VociPdfEmail::VociConfigurazione) Copia(nome(voce), nome(voce, 1));
        MostraConfigurazione(attiva);
        return;
    }
    const int attiva = prima;
    if (attiva == 0) return;
    for (int voce : VociPdfEmail::VociConfigurazione) {
        if (n.compare(nome(voce, attiva), Qt::CaseInsensitive) == 0) Copia(n, nome(voce));
        else if (n.compare(nome(voce), Qt::CaseInsensitive) == 0) Copia(n, nome(voce, attiva));
    }
}

QStringList ValoriMenu::NomiSelezionati(const QString& s) const {
    using namespace VociPdfEmail;
    const int attiva = ConfigurazioneAttiva();
    QStringList nomi;
    for (int c = 0; c < NumConfigurazioni; ++c)
        for (int voce = 1; voce <= NumVoci; ++voce) {
            if (s.at(1 + c * NumVoci + voce - 1) != QLatin1Char('S')) continue;
            if (!PerConfigurazione(voce)) {
                if (c > 0) continue;  // no place there
                if (voce == 5)
                    for (const char* d : NomiDestinatario) nomi << QString::fromLatin1(d);
                else
                    nomi << nome(voce);
                continue;
            }
            // The configuration's own names, and those without digit where they
            // hold it: the first before numbered configurations, else the active one.
            if (attiva > 0 || c > 0) nomi << nome(voce, c + 1);
            if ((attiva == 0 && c == 0) || attiva == c + 1) nomi << nome(voce);
        }
    return nomi;
}

void ValoriMenu::SalvaCancella(const QString& comando) {
    // "+" or "-", the selection, "V" (the values: the only kind there is).
    const QString selezione = comando.mid(1, VociPdfEmail::LunghezzaSelezione);
    const bool forma = comando.size() == VociPdfEmail::LunghezzaSelezione + 2 &&
                       (comando.front() == QLatin1Char('+') || comando.front() == QLatin1Char('-')) &&
                       comando.back() == QLatin1Char('V') &&
                       (selezione.front() == QLatin1Char('g') || selezione.front() == QLatin1Char('p')) &&
                       QStringView(selezione).mid(1).toString().remove(QLatin1Char('S')).remove(QLatin1Char('N')).remove(QLatin1Char('X')).isEmpty();
    if (!forma)
        throw ErroreRun(NumErrore::TipoNonCorrispondente, QStringLiteral("Comando ScriviIniComuni non valido: ") + comando);
    const bool salva = comando.front() == QLatin1Char('+');
    const QString file = selezione.front() == QLatin1Char('g') ? fileComune_ : fileTerminale_;
    const QStringList nomi = NomiSelezionati(selezione);
    // A file that holds a password, or is about to, is nobody else's to read.
    bool password = false;
    for (int c = 0; c <= VociPdfEmail::NumConfigurazioni && !password; ++c) {
        const QString n = nome(VociPdfEmail::VocePwd, c);
        password = !FileIni(file).leggi(SezioneValori, n).value_or(QString()).isEmpty() ||
                   (salva && nomi.contains(n, Qt::CaseInsensitive) && !Leggi(n).value_or(Valore(QString())).testo().isEmpty());
    }
    FileIni ini(file, password ? FileIni::Accesso::Riservato : FileIni::Accesso::Comune);
    QStringList mancate;
    QString motivo;
    for (const QString& n : nomi) {
        const bool fatto = salva ? ini.scrivi(SezioneValori, n, PerFile(Leggi(n).value_or(Valore(QString())).testo()))
                                 : ini.cancellaChiave(SezioneValori, n);
        if (fatto) continue;
        mancate << n;
        motivo = ini.motivo();
    }
    if (!mancate.isEmpty())
        throw ErroreRun(ErroreAccessoFile,
                        (salva ? QStringLiteral("Non è stato possibile salvare nel file ")
                               : QStringLiteral("Non è stato possibile cancellare dal file ")) +
                            file + QStringLiteral("\nsezione [") + SezioneValori + QStringLiteral("]:\n") +
                            mancate.join(QStringLiteral(", ")) + QStringLiteral("\n\n") + motivo);
}
