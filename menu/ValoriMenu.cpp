#include "ValoriMenu.h"

#include "ConfigMenu.h"

#include "components/core/ErroreRun.h"
#include "components/db/AccessoFile.h"
#include "components/db/ScrittoriPossibili.h"
#include "components/ini/FileIni.h"
#include "components/menu/VociPdfEmail.h"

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

// What a file others could write may give: what cannot harm the user.
// The recipients, the texts and the choices of layout are seen in what the
// print sends or shows; the PDF's name and the company's database are
// judged where they are used (the PDF is then readable by the user alone,
// the database must be one each writer could read and write himself).
// Everything else (the current company and its record, the sending values,
// the log, the forms' parameters) is passed over.
bool DaFileAltrui(const QString& n) {
    static const QStringList innocui = [] {
        QStringList l{QStringLiteral("emailoggetto"), QStringLiteral("emailtesto"), QStringLiteral("colbackgotfocus"),
                      QStringLiteral("colbacklostfocus"), QStringLiteral("nomedbazie")};
        for (const char* d : VociPdfEmail::NomiDestinatario) l << QString::fromLatin1(d).toLower();
        // Items 1-4 (the PDF), 13 (the notice asked for), 16 (which prints
        // go by e-mail), 17 and 18 (the text and subject chosen).
        for (const int voce : {1, 2, 3, 4, 13, 16, 17, 18}) {
            l << nome(voce).toLower();
            if (VociPdfEmail::PerConfigurazione(voce))
                for (int c = 1; c <= VociPdfEmail::NumConfigurazioni; ++c) l << nome(voce, c).toLower();
        }
        return l;
    }();
    return innocui.contains(n);
}

// The values of a file others could write (`scrittori`), less those such a
// file may not give; each passed over is noted, with the file and who could
// write it.
void SoloInnocui(QHash<QString, Valore>& valori, const QString& file, const QString& scrittori, QStringList& avvisi) {
    for (auto it = valori.begin(); it != valori.end();) {
        if (DaFileAltrui(it.key()) || it.key() == QLatin1String("menuprocid")) {
            ++it;
            continue;
        }
        avvisi << QStringLiteral("Il valore %1 del file \"%2\" non è usato: il file può essere scritto anche %3, e "
                                 "da un file così vengono solo destinatari, testi e scelte di stampa. Salvarlo nel file "
                                 "di questo terminale, o rendere il file modificabile solo dall'utente")
                      .arg(it.key(), file, NomiScrittoriDa(ScrittoriDaTesto(scrittori)));
        it = valori.erase(it);
    }
}

// The sending values of one configuration go together: method, server and
// its kind, port, SSL and its folder, login and password. The names of
// configuration `c` (1 to 3); the first's include those without digit,
// which hold it before numbered configurations.
QStringList NomiInvio(int c) {
    QStringList l;
    for (const int voce : {6, 10, 11, 14, 15, 19, 20, 21}) {
        l << nome(voce, c).toLower();
        if (c == 1) l << nome(voce).toLower();
    }
    return l;
}

// Each configuration's sending values from one file only: the last of
// `fonti` (in the order they win) that gives any of them. A login and
// password of one file never go to a server another file names.
void InvioDaUnFile(const std::vector<QHash<QString, Valore>*>& fonti) {
    for (int c = 1; c <= VociPdfEmail::NumConfigurazioni; ++c) {
        const QStringList nomi = NomiInvio(c);
        QHash<QString, Valore>* scelta = nullptr;
        for (auto* f : fonti)
            if (std::any_of(nomi.begin(), nomi.end(), [f](const QString& n) { return f->contains(n); })) scelta = f;
        for (auto* f : fonti)
            if (f != scelta)
                for (const QString& n : nomi) f->remove(n);
    }
}

// Who besides this user could have written the file open on `fd`, as text;
// empty when nobody.
QString scrittoriAltrui(int fd) {
    const auto d = DirittiDi(fd);
    if (!d) return ScrittoriInTesto({Scrittore{}});
    const auto chi = ScrittoriPossibili(*d);
    return SoloDi(chi, ::geteuid()) ? QString() : ScrittoriInTesto(chi);
}

}  // namespace

ValoriMenu::ValoriMenu(QHash<QString, Valore> propri, FileValori fileComune, FileValori fileTerminale,
                       QString scrittoriPropri, const QString& fileProprio)
    : propri_(std::move(propri)), fileComune_(std::move(fileComune)), fileTerminale_(std::move(fileTerminale)),
      scrittoriPropri_(std::move(scrittoriPropri)) {
    if (!scrittoriPropri_.isEmpty()) {
        SoloInnocui(propri_, fileProprio, scrittoriPropri_, avvisiPropri_);
        avvisi_ = avvisiPropri_;
        for (auto it = propri_.constBegin(); it != propri_.constEnd(); ++it) scrittori_.insert(it.key(), scrittoriPropri_);
    }
    valori_ = propri_;
}

QString ValoriMenu::Scrittori(const QString& n) const { return scrittori_.value(n.toLower()); }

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
    if (const QString chi = Scrittori(da); !chi.isEmpty()) scrittori_.insert(a.toLower(), chi);
    else scrittori_.remove(a.toLower());
    if (const auto chi = Proprietario(da)) proprietari_.insert(a.toLower(), *chi);
    else proprietari_.remove(a.toLower());
}

void ValoriMenu::RileggiFile() {
    struct Fonte {
        QHash<QString, Valore> valori;
        bool altrui = false;
        uid_t proprietario = 0;
        QString scrittori;
    };
    std::vector<Fonte> fonti;
    QStringList avvisi = avvisiPropri_;
    for (const FileValori* tenuto : {&fileComune_, &fileTerminale_}) {
        const QString& file = tenuto->nome;
        if (file.isEmpty()) continue;
        if (!tenuto->posto)
            throw ErroreRun(ErroreAccessoFile, QStringLiteral("File dei parametri del menu non leggibile: ") + file +
                                                   QStringLiteral(" (") + tenuto->rifiuto + QLatin1Char(')'));
        struct stat presente {};
        if (tenuto->posto->Stat(presente) != 0) continue;
        // Read on a checked descriptor, in the folder walked and judged: a
        // name that is a database, or a file beside one, is refused rather
        // than opened.
        AccessoFile letto = AccessoFile::Lettura(*tenuto->posto, QStringLiteral("Menu"));
        if (!letto.Aperto())
            throw ErroreRun(ErroreAccessoFile, QStringLiteral("File dei parametri del menu non leggibile: ") + file +
                                                   QStringLiteral(" (") + MotivoUscita(letto.Errore()) + QLatin1Char(')'));
        struct stat st {};
        Fonte f;
        f.altrui = ::fstat(letto.Descrittore(), &st) == 0 && st.st_uid != ::geteuid();
        f.proprietario = st.st_uid;
        f.scrittori = scrittoriAltrui(letto.Descrittore());
        const FileIni ini(tenuto->posto);
        // Never larger than a settings file can be: nothing of a wrong name is read into memory.
        for (const auto& [sezione, chiavi] : LeggiSezioniIni(LeggiContenutoIni(letto.Descrittore(), file))) {
            if (sezione.compare(SezioneValori, Qt::CaseInsensitive) != 0) continue;
            for (const auto& coppia : chiavi)
                if (const auto v = ini.leggi(SezioneValori, coppia.first)) f.valori.insert(coppia.first.toLower(), *v);
        }
        if (!f.scrittori.isEmpty()) SoloInnocui(f.valori, file, f.scrittori, avvisi);
        fonti.push_back(std::move(f));
    }
    // The menu's own sending values count as one more file, the first.
    QHash<QString, Valore> propri = propri_;
    std::vector<QHash<QString, Valore>*> ordine{&propri};
    for (Fonte& f : fonti) ordine.push_back(&f.valori);
    InvioDaUnFile(ordine);
    QHash<QString, Valore> letti;
    QHash<QString, uid_t> daChi;
    QHash<QString, QString> scritti;
    for (const Fonte& f : fonti)
        for (auto it = f.valori.constBegin(); it != f.valori.constEnd(); ++it) {
            letti.insert(it.key(), it.value());
            if (f.altrui) daChi.insert(it.key(), f.proprietario);
            else daChi.remove(it.key());
            if (!f.scrittori.isEmpty()) scritti.insert(it.key(), f.scrittori);
            else scritti.remove(it.key());
        }
    // As at a start: the menu's own values, then the files'.
    for (const QString& n : NomiPdfEmail()) {
        Imposta(n, propri.contains(n) ? std::optional(propri.value(n)) : std::nullopt);
        if (propri.contains(n) && !scrittoriPropri_.isEmpty()) scrittori_.insert(n, scrittoriPropri_);
        else scrittori_.remove(n);
    }
    for (auto it = letti.constBegin(); it != letti.constEnd(); ++it) valori_.insert(it.key(), it.value());
    for (auto it = letti.constBegin(); it != letti.constEnd(); ++it) scrittori_.remove(it.key());
    scrittori_.insert(scritti);
    proprietari_ = daChi;
    avvisi_ = avvisi;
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
    scrittori_.remove(n.toLower());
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
    const FileValori& tenuto = selezione.front() == QLatin1Char('g') ? fileComune_ : fileTerminale_;
    const QString& file = tenuto.nome;
    const QStringList nomi = NomiSelezionati(selezione);
    // A file that holds a password, or is about to, is nobody else's to read.
    bool password = false;
    for (int c = 0; c <= VociPdfEmail::NumConfigurazioni && !password; ++c) {
        const QString n = nome(VociPdfEmail::VocePwd, c);
        password = !FileIni(tenuto.posto).leggi(SezioneValori, n).value_or(QString()).isEmpty() ||
                   (salva && nomi.contains(n, Qt::CaseInsensitive) && !Leggi(n).value_or(Valore(QString())).testo().isEmpty());
    }
    // Written at the place walked and judged, never by the name again.
    FileIni ini(tenuto.posto, password ? FileIni::Accesso::Riservato : FileIni::Accesso::Comune, file);
    QStringList mancate;
    QString motivo;
    for (const QString& n : nomi) {
        const bool fatto = salva ? ini.scrivi(SezioneValori, n, PerFile(Leggi(n).value_or(Valore(QString())).testo()))
                                 : ini.cancellaChiave(SezioneValori, n);
        if (fatto) continue;
        mancate << n;
        // A file whose walk was refused (another user's link) is not written.
        motivo = tenuto.posto ? ini.motivo() : tenuto.rifiuto;
    }
    if (!mancate.isEmpty())
        throw ErroreRun(ErroreAccessoFile,
                        (salva ? QStringLiteral("Non è stato possibile salvare nel file ")
                               : QStringLiteral("Non è stato possibile cancellare dal file ")) +
                            file + QStringLiteral("\nsezione [") + SezioneValori + QStringLiteral("]:\n") +
                            mancate.join(QStringLiteral(", ")) + QStringLiteral("\n\n") + motivo);
}
