#include "components/db/SessioniDb.h"

#include "components/core/MotivoUscita.h"
#include "components/core/UtentiSistema.h"
#include "components/db/AccessoFile.h"
#include "components/db/CartellaTenuta.h"
#include "components/db/Fd.h"
#include "components/db/Locazione.h"

#include <QLoggingCategory>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(logSessioni, "comiva.db")

constexpr char kCondivisa[] = "sessione-";
constexpr char kEsclusiva[] = "esclusiva-";
// A file removed, or its folder, between two steps of another terminal's:
// tried again, a few times.
constexpr int kGiri = 5;

// The names the entries' folder may stand at, in order: a thing of a user
// who may not write the company at one is passed over for the next, and
// every terminal reads them all.
constexpr int kCartelle = 3;
QByteArray nomeCartella(const QByteArray& ultimo, int i = 0) {
    return ultimo + "-sessioni" + (i == 0 ? QByteArray() : '-' + QByteArray::number(i + 1));
}

const QString kPassatoOltre = QStringLiteral("passato oltre");

// Names once in the log what stands at `nome` and is passed over.
void passatoOltre(const struct stat& st, const QByteArray& nome, const GiudiceVoci& g) {
    SegnalaNonConta(st, nome, g, kPassatoOltre);
}

// The folder of the entries, made where missing with the group and the
// modes of the company's folder, its sticky bit included: every user who
// may write the company may leave an entry there, and nobody but its maker
// may remove or replace one.
int apriCartella(int cartella, const QByteArray& nome, bool crea) {
    if (crea && ::mkdirat(cartella, nome.constData(), 0700) == 0) {
        const int fd = ::openat(cartella, nome.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0 && !ComeLaCartella(fd, cartella))
            qCInfo(logSessioni).noquote() << "modi della cartella delle sessioni" << nome
                                          << "non impostati:" << MotivoUscita(errno);
        return fd;
    }
    return ::openat(cartella, nome.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The first of the entries' folders beside the company (its folder
// `cartella`, its name `ultimo`) that is a folder of a writer's, made where
// missing; its name in `nome`. -1, errno set, when none can be had (EEXIST:
// every name holds a non-writer's thing).
int cartellaDelleVoci(int cartella, const QByteArray& ultimo, GiudiceVoci& g, QByteArray& nome) {
    for (int i = 0; i < kCartelle; ++i) {
        nome = nomeCartella(ultimo, i);
        const int dir = apriCartella(cartella, nome, true);
        struct stat st {};
        if (dir < 0) {
            if (errno != ENOTDIR && errno != ELOOP) return -1;
            // Not a folder: a file, a pipe, a link.
            const int e = errno;
            const int fd = ::openat(cartella, nome.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            const bool visto = fd >= 0 && ::fstat(fd, &st) == 0;
            if (fd >= 0) ::close(fd);
            // A writer's is told as before: he could keep the file from the others anyway.
            if (!visto || g.Conta(st.st_uid)) {
                errno = e;
                return -1;
            }
            passatoOltre(st, nome, g);
            continue;
        }
        if (::fstat(dir, &st) == 0 && !g.Conta(st.st_uid)) {
            // Its owner could take any writer's entry away.
            passatoOltre(st, nome, g);
            ::close(dir);
            continue;
        }
        return dir;
    }
    errno = EEXIST;
    return -1;
}

// Nobody removes another user's entry: one of his that no longer holds is
// only passed over.
void togliSeMia(int dir, const char* nome, const TitolareBlocco& t) {
    if (t.proprietario == UtenteFile()) ::unlinkat(dir, nome, 0);
}

}  // namespace

SessioneDb::SessioneDb(SessioneDb&& altra) noexcept
    : cartella_(altra.cartella_), ultimo_(std::move(altra.ultimo_)), nomeCartella_(std::move(altra.nomeCartella_)),
      voce_(std::move(altra.voce_)),
      mia_(std::move(altra.mia_)), locazione_(std::move(altra.locazione_)) {
    altra.cartella_ = -1;
}

SessioneDb& SessioneDb::operator=(SessioneDb&& altra) noexcept {
    if (this != &altra) {
        Chiudi();
        cartella_ = altra.cartella_;
        ultimo_ = std::move(altra.ultimo_);
        nomeCartella_ = std::move(altra.nomeCartella_);
        voce_ = std::move(altra.voce_);
        mia_ = std::move(altra.mia_);
        locazione_ = std::move(altra.locazione_);
        altra.cartella_ = -1;
    }
    return *this;
}

SessioneDb SessioneDb::Apri(const CartellaTenuta& posto, bool esclusiva, int* causa) {
    SessioneDb s;
    GiudiceVoci g(posto.Descrittore(), posto.Ultimo());
    QByteArray cartella;
    int errore = 0;
    for (int giro = 0; giro < kGiri; ++giro) {
        const int dir = cartellaDelleVoci(posto.Descrittore(), posto.Ultimo(), g, cartella);
        if (dir < 0) {
            errore = errno;
            // Removed by the last one leaving between the two steps, or not
            // yet given its modes by the one who made it.
            if (errore == ENOENT || errore == EACCES) continue;
            break;
        }
        const qint64 inizio = Locazione::Adesso();
        TitolareBlocco mia = TitolareBlocco::Questo();
        const QByteArray bozza = '.' + mia.gettone;
        const QByteArray voce = (esclusiva ? kEsclusiva : kCondivisa) + mia.gettone;
        const int fd = ::openat(dir, bozza.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        const bool scritta = fd >= 0 && ScriviTutto(fd, mia.Testo());
        errore = errno;
        if (scritta && ::renameat(dir, bozza.constData(), dir, voce.constData()) == 0) {
            PassoProva("sessione-annotata", posto.Mostrato());
            s.cartella_ = ::fcntl(posto.Descrittore(), F_DUPFD_CLOEXEC, 0);
            if (s.cartella_ < 0) {
                // Without its folder the entry could not be taken away at
                // the closing: taken away now, not left for ever.
                errore = errno;
                ::close(fd);
                ::unlinkat(dir, voce.constData(), 0);
                ::close(dir);
                ::unlinkat(posto.Descrittore(), cartella.constData(), AT_REMOVEDIR);
                break;
            }
            ::close(dir);
            s.ultimo_ = posto.Ultimo();
            s.nomeCartella_ = cartella;
            s.voce_ = voce;
            s.mia_ = mia;
            // Renewed while the file stays open: its lease tells every machine it lives.
            s.locazione_ = Locazione::Tieni(fd, s.cartella_, cartella + '/' + voce, mia.Testo(), inizio,
                                            mia.locazioneMs);
            return s;
        }
        if (scritta) errore = errno;
        if (fd >= 0) {
            ::close(fd);
            ::unlinkat(dir, bozza.constData(), 0);
        }
        ::close(dir);
        if (errore != ENOENT && errore != EACCES) break;
    }
    if (causa) *causa = errore ? errore : EIO;
    qCWarning(logSessioni).noquote() << "impossibile annotare la sessione accanto a" << posto.Mostrato() << ":"
                                     << MotivoUscita(errore);
    s.Chiudi();
    return {};
}

void SessioneDb::Chiudi() {
    if (cartella_ < 0) return;
    if (locazione_) locazione_->Lascia();
    const QByteArray& cartella = nomeCartella_;
    // Through the folder opened without following a link: whatever another
    // user put at its name, only an entry of that folder goes.
    const int dir = apriCartella(cartella_, cartella, false);
    if ((dir < 0 || ::unlinkat(dir, voce_.constData(), 0) != 0) && errno != ENOENT)
        qCWarning(logSessioni).noquote() << "impossibile togliere la sessione" << voce_ << ":" << MotivoUscita(errno);
    if (dir >= 0) ::close(dir);
    // Fails, and rightly, while another entry stands.
    ::unlinkat(cartella_, cartella.constData(), AT_REMOVEDIR);
    ::close(cartella_);
    cartella_ = -1;
    locazione_.reset();
}

bool SessioneDb::InLocazione() const { return !locazione_ || locazione_->InCorso(); }

QList<AltraSessione> SessioneDb::Altre(const CartellaTenuta& posto, const QByteArray& mia, bool soloEsclusive) {
    QList<AltraSessione> altre;
    GiudiceVoci g(posto.Descrittore(), posto.Ultimo());
    // An entry counts wherever it stands, by its own owner.
    for (int i = 0; i < kCartelle; ++i) {
        const int dir = apriCartella(posto.Descrittore(), nomeCartella(posto.Ultimo(), i), false);
        if (dir >= 0) altre << altreIn(dir, posto, mia, soloEsclusive, g);
    }
    return altre;
}

QList<AltraSessione> SessioneDb::altreIn(int dir, const CartellaTenuta& posto, const QByteArray& mia,
                                        bool soloEsclusive, GiudiceVoci& g) {
    QList<AltraSessione> altre;
    const int copia = ::dup(dir);
    DIR* d = copia >= 0 ? ::fdopendir(copia) : nullptr;
    if (!d) {
        if (copia >= 0) ::close(copia);
        ::close(dir);
        return altre;
    }
    QList<QByteArray> nomi;
    while (dirent* e = ::readdir(d)) nomi << QByteArray(e->d_name);
    ::closedir(d);
    // The share's clock, read once and before the entries' stamps: a
    // renewal that came back in time to its holder is seen.
    qint64 ora = -1;
    for (const QByteArray& nome : nomi) {
        AltraSessione s;
        QByteArray gettone;
        if (nome.startsWith(kCondivisa)) {
            if (soloEsclusive) continue;
            gettone = nome.mid(sizeof kCondivisa - 1);
        } else if (nome.startsWith(kEsclusiva)) {
            gettone = nome.mid(sizeof kEsclusiva - 1);
            s.esclusiva = true;
        } else if (nome.size() > 2 && nome.startsWith('.') && nome != "..") {
            // A draft whose writer was killed before its rename.
            const TitolareBlocco t = LeggiVoce(dir, nome, nome.mid(1), &g, kPassatoOltre);
            if (t.processo > 0 && !t.Vivo()) togliSeMia(dir, nome.constData(), t);
            continue;
        } else {
            continue;
        }
        if (gettone.isEmpty() || gettone == mia) continue;
        s.chi = LeggiVoce(dir, nome, gettone, &g, kPassatoOltre);
        if (!s.chi.Valido()) continue;  // gone meanwhile, or no writer's
        if (!s.chi.Vivo()) {
            const bool mia = s.chi.proprietario == UtenteFile();
            qCInfo(logSessioni).noquote() << "sessione di un processo terminato" << s.chi.Descrizione() << "(processo"
                                          << s.chi.processo << ") accanto a" << posto.Mostrato()
                                          << (mia ? ": tolta" : ": di un altro utente, lasciata");
            togliSeMia(dir, nome.constData(), s.chi);
            continue;
        }
        if (ora < 0) ora = OraDellaCondivisione(dir);
        if (LocazioneScaduta(s.chi.rinnovata, s.chi.locazioneMs, ora)) {
            qCInfo(logSessioni).noquote() << "sessione" << s.chi.Descrizione() << "(processo" << s.chi.processo
                                          << ") accanto a" << posto.Mostrato() << ":"
                                          << DaQuantoNonRinnovata(s.chi.rinnovata, ora) << ", non contata";
            continue;
        }
        altre << s;
    }
    ::close(dir);
    return altre;
}

QString MessaggioSessione(const QString& file, const AltraSessione& s) {
    return QStringLiteral("il database \"%1\" è %2 %3 (processo %4)")
        .arg(file, s.esclusiva ? QStringLiteral("in recupero") : QStringLiteral("aperto"), s.chi.Descrizione())
        .arg(s.chi.processo);
}
