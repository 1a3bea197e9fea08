#include "components/ini/FileIni.h"

#include "components/core/ErroreRun.h"
#include "components/core/UtentiSistema.h"
#include "components/db/AccessoFile.h"
#include "components/db/BloccoTerminale.h"
#include "components/db/CartellaTenuta.h"
#include "components/db/Fd.h"
#include "components/db/GenereFileSystem.h"
#include "components/db/ScrittoriPossibili.h"
#include "components/ini/BloccoFile.h"
#include "components/util/Percorsi.h"
#include "components/util/PostoPrivato.h"

#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(logIni, "comiva.ini")

namespace {

const QString kOrigine = QStringLiteral("FileIni");

// A line in the log once per thing (`chiave`), not at every save.
void segnalaUnaVolta(const QByteArray& chiave, const QString& riga) {
    if (PrimaVolta("ini:" + chiave)) qCInfo(logIni).noquote() << riga;
}

// The largest settings file read: the suite's files hold a few hundred keys,
// a few KB; anything larger is a wrong name (a database, a log, an image),
// and is never read into memory.
constexpr qint64 kDimensioneMassima = 4 * 1024 * 1024;

// A write that cannot be made, and why, as the user reads it.
[[noreturn]] void rifiuta(const QString& motivo) { throw ErroreRun(75, motivo, kOrigine); }


// Whose is what stands at the held name (not following a link), for a
// message: "di questo utente", "dell'utente <nome>".
QString diChi(const CartellaTenuta& posto) {
    struct stat st {};
    if (posto.Stat(st) != 0) return QStringLiteral("di un altro utente");
    return st.st_uid == UtenteFile() ? QStringLiteral("di questo utente")
                                     : QStringLiteral("dell'utente ") + NomeUtenteSistema(st.st_uid);
}

enum class Codifica { Utf8, Windows1252 };

// Bytes 0x80-0x9F of Windows-1252. The five bytes the code page leaves
// unassigned map to the control character of the same number, so that every
// byte of a file reads and writes back unchanged.
constexpr char16_t Alti1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

const QByteArray BomUtf8("\xEF\xBB\xBF");

QString decodifica(const QByteArray& b, Codifica c) {
    if (c == Codifica::Utf8) return QString::fromUtf8(b);
    QString s;
    s.reserve(b.size());
    for (char ch : b) {
        const auto u = static_cast<unsigned char>(ch);
        s += (u >= 0x80 && u < 0xA0) ? QChar(Alti1252[u - 0x80]) : QChar(u);
    }
    return s;
}

// Nothing when the text has a character the encoding cannot hold.
std::optional<QByteArray> codifica(const QString& s, Codifica c) {
    if (c == Codifica::Utf8) return s.toUtf8();
    QByteArray b;
    b.reserve(s.size());
    for (QChar ch : s) {
        const char16_t u = ch.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            b += static_cast<char>(u);
            continue;
        }
        int i = 0;
        while (i < 32 && Alti1252[i] != u) ++i;
        if (i == 32) return std::nullopt;
        b += static_cast<char>(0x80 + i);
    }
    return b;
}

bool eUtf8Valido(const QByteArray& b) {
    QStringDecoder d(QStringDecoder::Utf8);
    const QString s = d.decode(b);
    return !d.hasError() && s.toUtf8() == b;
}

struct Riga {
    QByteArray byte;  // without the line ending
    QByteArray fine;  // "\r\n", "\n", or "" on a last line without one
};

// One line as the profile rules see it.
struct Analisi {
    enum Tipo { Altro, Sezione, Chiave } tipo = Altro;
    QString nome;
    QString valore;
    qsizetype inizioValore = 0;  // where the value starts in the line's text
};

Analisi analizza(const QString& riga) {
    Analisi a;
    const QString t = riga.trimmed();
    if (t.startsWith(QLatin1Char('['))) {
        const qsizetype chiusa = t.indexOf(QLatin1Char(']'));
        a.tipo = Analisi::Sezione;
        a.nome = t.mid(1, chiusa < 0 ? -1 : chiusa - 1).trimmed();
        return a;
    }
    if (t.startsWith(QLatin1Char(';'))) return a;
    const qsizetype uguale = riga.indexOf(QLatin1Char('='));
    if (uguale < 0) return a;
    a.nome = riga.left(uguale).trimmed();
    if (a.nome.isEmpty()) return a;
    a.tipo = Analisi::Chiave;
    a.valore = riga.mid(uguale + 1).trimmed();
    a.inizioValore = uguale + 1;
    while (a.inizioValore < riga.size() && riga.at(a.inizioValore).isSpace()) ++a.inizioValore;
    return a;
}

bool stessoNome(const QString& a, const QString& b) {
    return a.compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// Whether the held folder is shared by a group: group-writable, with the
// set-group-id bit that gives new files the folder's group.
bool cartellaDiGruppo(const CartellaTenuta& posto) {
    struct stat st {};
    return posto.Raggiunta() && ::fstat(posto.Descrittore(), &st) == 0 && (st.st_mode & S_ISGID) &&
           (st.st_mode & S_IWGRP);
}

// The rights of a file written Riservato: its owner's only (0600), whatever
// the rights of the file it replaces (`prima`, 0 when none), which a user's
// umask may have left readable to a whole primary group; in a folder shared
// by a group, the group's too (a new file 0660, a rewrite keeps the file's
// less the others').
mode_t dirittiRiservati(mode_t prima, bool condivisa) {
    if (!condivisa) return 0600;
    return prima != 0 ? (prima & 0770) : 0660;
}

// The file's rights, as found at the name (not following a link): a file
// this user may not write (made read-only) is not replaced, as the
// platform's write would refuse it; a link put there since is only a name.
// False when no file stands there.
bool diritti(const CartellaTenuta& posto, struct stat& prima) {
    const int d = DescrittoreDiNome(posto);
    if (d < 0) return false;
    const bool file = ::fstat(d, &prima) == 0 && S_ISREG(prima.st_mode);
    const bool negato = file && ::faccessat(d, "", W_OK, AT_EMPTY_PATH | AT_EACCESS) != 0 &&
                        (errno == EACCES || errno == EPERM || errno == EROFS);
    ::close(d);
    if (negato) {
        const QString chi = diChi(posto);
        rifiuta(QStringLiteral("Il file \"%1\" è in sola lettura per questo utente (il file è %2): le impostazioni non "
                               "sono state salvate. Togliere al file la sola lettura, o chiedere a chi lo gestisce "
                               "di farlo.")
                    .arg(posto.Mostrato(), chi));
    }
    return file;
}

// The whole file written aside, in a file made new beside the name (with no
// name at all until whole, where the folder allows), and put at the name:
// all or nothing. `finale` is the file itself, held by the save's one walk
// (a link the user trusts was followed to it): the provisional file is
// made in that folder and the file put at that name, never walked again. A
// link standing there now is a name like any other, which the written file
// replaces. A file at the name that this user
// may not write stays as it is and the write fails, as the platform's would.
// A second name of the earlier file keeps the earlier contents: replacing
// this name changes nothing under the other. Where nothing stood, the file
// takes the name only while it is free: a file another program made there
// meanwhile stays, and the write fails. A file written Riservato is made
// with no rights but the owner's and given its own (dirittiRiservati) before
// a byte goes in; any other keeps the rights of the file it replaces, or
// takes the umask's. In a folder the user cannot write, the file itself is
// rewritten in place, through the descriptor the door checked (never a file
// of two names), once a Riservato one is read by nobody but those its rights
// allow. Raises, with the reason, when the file is not written.
void salvaFile(const CartellaTenuta& finale, const QByteArray& dati, FileIni::Accesso accesso, bool esisteva) {
    const QString percorso = finale.Mostrato();
    const bool riservato = accesso == FileIni::Accesso::Riservato;
    const bool condivisa = cartellaDiGruppo(finale);
    // A database, or a companion's name beside one, is never a settings file.
    VerificaDestinazione(finale, kOrigine);
    struct stat prima {};
    const bool esiste = esisteva && diritti(finale, prima);
    const mode_t modo =
        riservato ? dirittiRiservati(esiste ? prima.st_mode & 07777 : 0, condivisa) : (prima.st_mode & 07777);
    int errore = 0;
    for (int prova = 0; prova < 100; ++prova) {
        const CartellaTenuta temp = finale.Accanto(
            finale.Ultimo() +
            QStringLiteral(".%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')).toLatin1());
        PassoProva("file-provvisorio", temp.Mostrato());
        AccessoFile f = AccessoFile::Scrittura(temp, ModoScrittura::NuovoInvisibile, kOrigine, riservato ? 0600 : 0666);
        if (!f.Aperto()) {
            errore = f.Errore();
            if (errore == EEXIST) continue;
            break;
        }
        const int fd = f.Descrittore();
        // Held by this save for as long as it lives, so that a later save
        // can tell the provisional file of one that died (sgomberaProvvisori).
        bool tenuto = false;
        AttendiTurno(fd, ScadenzaTurno(0), temp.Mostrato(), tenuto);
        if (!(((!riservato && !esiste) || ::fchmod(fd, modo) == 0) && ScriviTutto(fd, dati) && ::fsync(fd) == 0)) {
            errore = errno;
            RimuoviSeStesso(temp, fd);
            rifiuta(QStringLiteral("Non è stato possibile scrivere il file \"%1\": %2.").arg(percorso, MotivoUscita(errore)));
        }
        PassoProva("provvisorio-scritto", temp.Mostrato());
        int posto = 0;
        try {
            posto = esisteva ? PonInFinale(fd, temp, finale, kOrigine) : SpostaSeStesso(fd, temp, finale);
        } catch (const ErroreRun&) {
            RimuoviSeStesso(temp, fd);
            throw;
        }
        if (posto != 0) {
            RimuoviSeStesso(temp, fd);
            if (posto == EEXIST && !esisteva)
                rifiuta(QStringLiteral("Il file \"%1\" è stato creato da un altro programma mentre veniva salvato: le "
                                       "impostazioni non sono state salvate. Ripetere il salvataggio.")
                            .arg(percorso));
            rifiuta(QStringLiteral("Il file \"%1\" non ha potuto prendere il suo nome: %2. Le impostazioni non sono "
                                   "state salvate.")
                        .arg(percorso, MotivoUscita(posto)));
        }
        if (::close(f.Cedi()) != 0)
            rifiuta(QStringLiteral("Non è stato possibile scrivere il file \"%1\": %2.").arg(percorso, MotivoUscita(errno)));
        return;
    }
    if (errore != EACCES || !esiste)
        rifiuta(QStringLiteral("Non è stato possibile scrivere accanto al file \"%1\": %2.")
                    .arg(percorso, MotivoUscita(errore)));
    // Aggiungi writes at the end: an emptied file starts at 0.
    AccessoFile attuale = AccessoFile::Scrittura(finale, ModoScrittura::Aggiungi, kOrigine);
    if (!attuale.Aperto())
        rifiuta(QStringLiteral("Non è stato possibile scrivere il file \"%1\": %2.")
                    .arg(percorso, MotivoUscita(attuale.Errore())));
    const int fd = attuale.Descrittore();
    struct stat st {};
    const mode_t limite = condivisa ? 0770 : 0700;
    const bool protetto = !riservato || (::fstat(fd, &st) == 0 && ((st.st_mode & 0777 & ~limite) == 0 ||
                                                                   ::fchmod(fd, st.st_mode & limite) == 0));
    if (!protetto)
        rifiuta(QStringLiteral("Il file \"%1\" contiene una password e altri utenti possono leggerlo, ma questo utente "
                               "non può restringerne i permessi: non viene scritto. Chiedere a chi gestisce il file "
                               "di renderlo leggibile dal solo proprietario.")
                    .arg(percorso));
    if (!(::ftruncate(fd, 0) == 0 && ScriviTutto(fd, dati) && ::fsync(fd) == 0 && ::close(attuale.Cedi()) == 0))
        rifiuta(QStringLiteral("Non è stato possibile scrivere il file \"%1\": %2.").arg(percorso, MotivoUscita(errno)));
}

// Whether the held folder is on a share (NFS, CIFS, FUSE...), where another
// machine may replace the file through its own mount meanwhile.
bool suCondivisione(const CartellaTenuta& posto) {
    return posto.Raggiunta() && GenereDi(posto.Descrittore()) != GenereFs::Locale;
}

// The file open on `fd` as the share holds it now, not as this machine's
// kernel kept it: pages and a size kept from before another machine
// replaced the file give its old bytes, or the new ones cut at the old size.
// So it is read straight from the share (O_DIRECT), its size asked of the
// share first. A share that cannot be read so is refused: a save merged
// into an old copy would drop what the other machine saved.
QByteArray leggiDallaCondivisione(int fd, const QString& nome) {
    const int flag = ::fcntl(fd, F_GETFL);
    int errore = 0;
    if (flag < 0 || ::fcntl(fd, F_SETFL, flag | O_DIRECT) != 0) errore = errno;
    struct statx sx {};
    if (errore == 0 && ::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &sx) != 0) errore = errno;
    QByteArray dati;
    if (errore == 0) {
        try {
            dati = LeggiContenutoIni(fd, nome);
        } catch (const ErroreRun&) {
            if (errno != EINVAL) throw;
            errore = EINVAL;
        }
    }
    if (errore != 0)
        rifiuta(QStringLiteral("Il file \"%1\" è in una cartella condivisa, che non permette di leggerlo com'è ora "
                               "sulla condivisione (%2): le impostazioni non sono state salvate, per non perdere "
                               "quelle che un altro terminale vi ha salvato. Chiedere all'amministratore di montare "
                               "la condivisione in modo che consenta la lettura diretta (O_DIRECT).")
                    .arg(nome, MotivoUscita(errore)));
    return dati;
}

// The file as lines of bytes, read afresh on every call.
struct Documento {
    QByteArray bom;
    Codifica cod = Codifica::Utf8;
    QByteArray fineRiga = "\r\n";  // for new lines; a new file gets CR LF
    QList<Riga> righe;
    QList<QString> testi;
    QList<Analisi> analisi;
    bool esisteva = false;  // a file was at the name

    // False when nothing stands at the name; raises, with the reason, for a
    // file that cannot be read or is no settings file.
    // `condiviso`: read as the share holds it now (leggiDallaCondivisione).
    bool carica(const CartellaTenuta& posto, bool condiviso = false) {
        const QString percorso = posto.Mostrato();
        // A database's file is no settings file, and opening it here would
        // drop this process's locks on it: judged on what was opened, in
        // the folder held.
        AccessoFile letto = AccessoFile::Lettura(posto, kOrigine);
        if (!letto.Aperto()) {
            if (letto.Errore() == ENOENT) return false;
            rifiuta(QStringLiteral("Il file \"%1\" non si può leggere: %2.").arg(percorso, MotivoUscita(letto.Errore())));
        }
        QByteArray dati = condiviso ? leggiDallaCondivisione(letto.Descrittore(), percorso)
                                    : LeggiContenutoIni(letto.Descrittore(), percorso);
        // Nor is any other database, whatever name leads to it.
        if (dati.startsWith(QByteArrayView("SQLite format 3", 16)))
            rifiuta(QStringLiteral("Il file \"%1\" è un database, non un file di impostazioni: non viene letto né "
                                   "scritto. Controllare il nome del file delle impostazioni.")
                        .arg(percorso));
        if (dati.startsWith(BomUtf8)) {
            bom = BomUtf8;
            dati.remove(0, BomUtf8.size());
        }
        cod = eUtf8Valido(dati) ? Codifica::Utf8 : Codifica::Windows1252;
        qsizetype inizio = 0;
        while (inizio < dati.size()) {
            qsizetype a = dati.indexOf('\n', inizio);
            Riga r;
            if (a < 0) {
                r.byte = dati.mid(inizio);
                inizio = dati.size();
            } else {
                const bool cr = a > inizio && dati.at(a - 1) == '\r';
                r.byte = dati.mid(inizio, a - inizio - (cr ? 1 : 0));
                r.fine = cr ? QByteArray("\r\n") : QByteArray("\n");
                inizio = a + 1;
            }
            aggiungi(righe.size(), r);
        }
        if (!righe.isEmpty() && !righe.first().fine.isEmpty()) fineRiga = righe.first().fine;
        esisteva = true;
        return true;
    }

    void aggiungi(qsizetype pos, const Riga& r) {
        righe.insert(pos, r);
        testi.insert(pos, decodifica(r.byte, cod));
        analisi.insert(pos, analizza(testi.at(pos)));
    }

    void togli(qsizetype da, qsizetype a) {
        righe.remove(da, a - da);
        testi.remove(da, a - da);
        analisi.remove(da, a - da);
    }

    // Index of the first header with that name, from `da` on; -1 when none.
    qsizetype sezione(const QString& nome, qsizetype da = 0) const {
        for (qsizetype i = da; i < analisi.size(); ++i)
            if (analisi.at(i).tipo == Analisi::Sezione && stessoNome(analisi.at(i).nome, nome)) return i;
        return -1;
    }

    // One past the last line of the section whose header is at `s`.
    qsizetype fineSezione(qsizetype s) const {
        qsizetype i = s + 1;
        while (i < analisi.size() && analisi.at(i).tipo != Analisi::Sezione) ++i;
        return i;
    }

    qsizetype chiave(qsizetype s, const QString& nome) const {
        const qsizetype fine = fineSezione(s);
        for (qsizetype i = s + 1; i < fine; ++i)
            if (analisi.at(i).tipo == Analisi::Chiave && stessoNome(analisi.at(i).nome, nome)) return i;
        return -1;
    }

    // Inserts new lines in the file's encoding and line ending.
    void inserisci(qsizetype pos, const QStringList& nuove) {
        QList<Riga> codificate;
        for (const QString& t : nuove) codificate.append({codificaRiga(t), fineRiga});
        if (pos > 0 && righe.at(pos - 1).fine.isEmpty()) righe[pos - 1].fine = fineRiga;
        for (const Riga& r : codificate) aggiungi(pos++, r);
    }

    // A line in the file's encoding; raises when the file cannot hold it.
    QByteArray codificaRiga(const QString& t) const {
        const auto b = codifica(t, cod);
        if (!b)
            rifiuta(QStringLiteral("Il testo \"%1\" contiene un carattere che il file (scritto con la codifica "
                                   "Windows-1252) non può contenere: non viene scritto.")
                        .arg(t));
        return *b;
    }

    QByteArray byte() const {
        QByteArray dati = bom;
        for (const Riga& r : righe) dati += r.byte + r.fine;
        return dati;
    }

    void salva(const CartellaTenuta& posto, FileIni::Accesso accesso) const {
        salvaFile(posto, byte(), accesso, esisteva);
    }
};

// How long a write waits for another process writing the same file.
constexpr int kAttesaBloccoMs = 10000;

// Whether what stands at the held name (not following a link) is something
// no lock file can be: a folder, a pipe, a socket, a device.
bool nonUnFile(const CartellaTenuta& posto) {
    struct stat st {};
    return posto.Stat(st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode);
}

// Says in the log, once, that what stands at the lock file's name `blocco`
// gives no turn and was passed over: the save's turn is the user's own and
// the lock on the settings file.
void segnalaPassatoOltre(const CartellaTenuta& blocco) {
    struct stat st {};
    if (blocco.Stat(st) != 0) return;
    segnalaUnaVolta(QFile::encodeName(blocco.Mostrato()) + ':' + QByteArray::number(quint64(st.st_ino)) + ':' +
                        QByteArray::number(st.st_uid),
                    QStringLiteral("Al nome \"%1\" c'è %2 %3 che non vale come file di blocco per il salvataggio "
                                   "delle impostazioni: non viene usato né atteso.")
                        .arg(blocco.Mostrato(), GenereDi(st), diChi(blocco)));
}

// Whoever may open a lock file may hold it: its possible writers, and those
// who may read it, since a descriptor for reading holds the lock as well.
std::vector<Scrittore> chiPuoTenerlo(Diritti d) {
    const auto apre = [](int& b) { b = (b & 2) | ((b & 4) ? 2 : 0); };
    apre(d.proprietario);
    apre(d.gruppoProprietario);
    apre(d.altri);
    apre(d.maschera);
    for (auto& u : d.utenti) apre(u.second);
    for (auto& g : d.gruppi) apre(g.second);
    return ScrittoriPossibili(d);
}

// Whether the lock file open on `fd` may give the turn of the settings file
// held at `posto`: only when everyone who could have made or could hold it
// could also write that file (or make it, when it is not there), judged
// along the way the save's walk went and only while it still ends in the
// folder held. A lock file anyone else could hold would let him stop every
// save of a file he has no right to write.
bool bloccoConta(int fd, const CartellaTenuta& posto) {
    const std::optional<Diritti> d = DirittiDi(fd);
    return d && ChiNonRaggiunge(chiPuoTenerlo(*d), posto, 2).isEmpty();
}

// Whether `nome` is a provisional file of the settings file `ultimo`
// (salvaFile: "<file>.<eight hex digits>").
bool provvisorioDi(const QByteArray& nome, const QByteArray& ultimo) {
    if (nome.size() != ultimo.size() + 9 || !nome.startsWith(ultimo + '.')) return false;
    const QByteArray cifre = nome.right(8);
    return std::all_of(cifre.begin(), cifre.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The provisional files a save that died (killed between writing and
// naming its file) left beside the settings file at `posto`: swept in the
// turn, only those no live save holds (a save holds its own until it is
// named) and that only the file's writers could have made.
void sgomberaProvvisori(const CartellaTenuta& posto) {
    const CartellaTenuta qui = posto.Accanto(".");
    const int fd = qui.Raggiunta() ? qui.Apri(O_RDONLY | O_DIRECTORY | O_NONBLOCK) : -1;
    if (fd < 0) return;
    DIR* cartella = ::fdopendir(fd);
    if (!cartella) {
        ::close(fd);
        return;
    }
    QList<QByteArray> trovati;
    while (const dirent* voce = ::readdir(cartella))
        if (provvisorioDi(QByteArray(voce->d_name), posto.Ultimo())) trovati << QByteArray(voce->d_name);
    ::closedir(cartella);
    for (const QByteArray& nome : trovati) {
        const CartellaTenuta lasciato = posto.Accanto(nome);
        const Fd f(lasciato.Apri(O_RDWR | O_NONBLOCK | O_NOCTTY));
        struct stat st {};
        if (f.get() < 0 || ::fstat(f.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const std::optional<Diritti> d = DirittiDi(f.get());
        if (!d || !ChiNonRaggiunge(ScrittoriPossibili(*d), posto, 2).isEmpty()) continue;
        bool libero = false;
        if (AttendiTurno(f.get(), ScadenzaTurno(0), lasciato.Mostrato(), libero) && libero)
            RimuoviSeStesso(lasciato, f.get());
    }
}

// Serialises the read-modify-write of one settings file between processes,
// for the whole write. A user's own saves first take a turn of his alone
// (prendiDellUtente). Every writer takes a lock on the settings file
// itself that only a writer can take (AttendiTurno: a reader's lock never
// makes it wait), checked after the lock to be still at the name (a writer that
// replaced the file gives its turn back on the file it replaced: the next
// one starts again on the new one); before it, the lock file beside it
// ("<file>.lock"), which also covers a file not made yet. A lock file that
// cannot serve (another user's that this user may not open, one that
// someone who may not write the settings file could have made or could
// hold, a second name of another file, a link, another user's too, a folder
// where none can be made) is no reason to refuse the write, nor to wait:
// the lock on the file alone gives the turn. A lock file this process makes
// is open only to those who may write the settings file: its owner, the
// file's group when it may write the file, others when they may. Either
// lock is taken on a descriptor the door opened and checked. Every name of
// the turn (the file, "<file>.lock", "<file>-terminale") is a name of the
// folder the save's walk holds (`posto`), never walked again. Raises, with
// the reason, when a lock is held by another all along, or when the door
// refuses what stands at the lock file's name (a held database's file).
class Turno {
public:
    explicit Turno(const CartellaTenuta& posto) : scadenza_(kAttesaBloccoMs) {
        const QString percorso = posto.Mostrato();
        const CartellaTenuta blocco = posto.Accanto(posto.Ultimo() + ".lock");
        prendiDellUtente(posto);
        prendiSullaCondivisione(posto);
        mode_t permessi = 0600;
        gid_t gruppo = static_cast<gid_t>(-1);
        // Read through the door, as the save reads the file: a link of
        // another user at the name is never taken for the file.
        std::optional<Diritti> d;
        try {
            const AccessoFile file = AccessoFile::Lettura(posto, kOrigine);
            if (file.Aperto()) d = DirittiDi(file.Descrittore());
        } catch (const ErroreRun&) {
            // The save itself tells what stands at the name.
        }
        if (d && S_ISREG(d->st.st_mode)) {
            if (d->altri & 2) {
                permessi = 0666;
            } else if ((d->gruppoProprietario & d->maschera) & 2) {
                permessi = 0660;
                gruppo = d->st.st_gid;
            }
        }
        try {
            // The lock judged is the lock taken: `conta` judges the very
            // descriptor the turn is then taken on.
            blocco_ = BloccoFile::Prendi(blocco, kAttesaBloccoMs, kOrigine, permessi, gruppo,
                                         [&](int fd) { return bloccoConta(fd, posto); });
        } catch (const ErroreRun&) {
            // A link at the lock file's name is never followed, and stops
            // nothing; nor does what no lock file can be (a folder, a pipe):
            // anyone who may write the folder can put one there, and the lock
            // on the settings file itself gives the turn. Anything else
            // refused there (a held database's file) is told.
            if (!nonUnFile(blocco)) throw;
            segnalaPassatoOltre(blocco);
        }
        if (!blocco_.Preso() &&
            (blocco_.Errore() == EPERM || blocco_.Errore() == ELOOP || blocco_.Errore() == EMLINK))
            segnalaPassatoOltre(blocco);
        if (!blocco_.Preso() && blocco_.Errore() == ELOOP) {
            // A link at the lock file's name serves no turn and is not taken.
            // One of this user's or the administrator's that leads to what
            // the door refuses (a held database, a folder) is a mistake the
            // user hears of: where it leads is only judged, by a reading
            // walk that opens nothing the door refuses; another user's stops
            // nothing.
            CartellaTenuta dove;
            try {
                dove = Raggiungi(blocco.Mostrato(), kOrigine, Collegamenti::SoloPropri, UsoCammino::Lettura);
            } catch (const ErroreRun&) {
            }
            if (dove.Raggiunta()) AccessoFile::Lettura(dove, kOrigine);
        }
        if (!blocco_.Preso() && blocco_.Errore() == EWOULDBLOCK && blocco_.Titolare().Valido())
            rifiuta(MessaggioInUso(QStringLiteral("il file \"%1\"").arg(percorso), blocco_.Titolare()) +
                    QStringLiteral(", che lo sta salvando: il suo file di blocco \"%1\" è tenuto da più di %2 "
                                   "secondi. Le impostazioni non sono state salvate: riprovare più tardi.")
                        .arg(blocco.Mostrato())
                        .arg(kAttesaBloccoMs / 1000));
        if (!blocco_.Preso() && blocco_.Errore() == EWOULDBLOCK)
            rifiuta(QStringLiteral("Il file \"%1\" è in aggiornamento da un altro programma: il suo file di blocco "
                                   "\"%2\" (%3) è tenuto da più di %4 secondi. Le impostazioni non sono state "
                                   "salvate: riprovare più tardi.")
                        .arg(percorso, blocco.Mostrato(), diChi(blocco))
                        .arg(kAttesaBloccoMs / 1000));
        prendiSulFile(posto);
    }
    Turno(const Turno&) = delete;
    Turno& operator=(const Turno&) = delete;

private:
    // The turn among this user's own saves of the file on this machine: a
    // lock file in his private folder (PostoPrivato), which no other user
    // can make, hold or remove, named after the settings file's folder
    // (device, inode) and name. So two saves of his never overlap, whatever
    // another user puts at "<file>.lock" and whatever read lock one holds
    // on the file (which keeps the lock on the file from any writer). Where
    // he has no private folder, the locks after it are all there is (said
    // in the log).
    void prendiDellUtente(const CartellaTenuta& posto) {
        struct stat cartella {};
        if (!posto.Raggiunta() || ::fstat(posto.Descrittore(), &cartella) != 0) return;
        QString errore;
        const QString privata = CartellaPrivata(errore);
        const QByteArray nome = "ini-" + QByteArray::number(quint64(cartella.st_dev), 16) + '-' +
                                QByteArray::number(quint64(cartella.st_ino), 16) + '-' +
                                QCryptographicHash::hash(posto.Ultimo(), QCryptographicHash::Sha256).toHex().left(16) +
                                ".lock";
        try {
            if (!privata.isEmpty())
                proprio_ = BloccoFile::Prendi(Raggiungi(privata + QLatin1Char('/') + QFile::decodeName(nome), kOrigine),
                                              scadenza_.Restante(), kOrigine, 0600);
        } catch (const ErroreRun& e) {
            errore = e.descrizione();
        }
        if (proprio_.Preso()) return;
        if (proprio_.Errore() == EWOULDBLOCK)
            rifiuta((proprio_.Titolare().Valido()
                         ? MessaggioInUso(QStringLiteral("il file \"%1\"").arg(posto.Mostrato()), proprio_.Titolare()) +
                               QStringLiteral(", che lo sta salvando")
                         : QStringLiteral("Il file \"%1\" è in aggiornamento da un altro programma di questo utente")
                               .arg(posto.Mostrato())) +
                    QStringLiteral(" da più di %1 secondi. Le impostazioni non sono state salvate: riprovare più tardi.")
                        .arg(kAttesaBloccoMs / 1000));
        if (errore.isEmpty()) errore = proprio_.Motivo();
        segnalaUnaVolta("privata:" + errore.toUtf8(),
                        QStringLiteral("I salvataggi delle impostazioni di questo utente si danno il turno solo con i "
                                       "blocchi accanto ai file: %1")
                            .arg(errore));
    }

    // In a folder whose locks other machines do not see (a share), the turn
    // is first the lock every machine sees, "<file>-terminale" beside the
    // file: a terminal of another machine waits for it as this one's
    // processes wait for the locks below.
    void prendiSullaCondivisione(const CartellaTenuta& cartella) {
        const QString percorso = cartella.Mostrato();
        if (!cartella.Raggiunta() || LockVistiDaAltreMacchine(cartella.Descrittore())) return;
        const QByteArray nome = cartella.Ultimo() + "-terminale";
        const QString mostrato = cartella.Accanto(nome).Mostrato();
        BloccoTerminale::Esito esito;
        TitolareBlocco chi;
        int causa = 0;
        condiviso_ = BloccoTerminale::Attendi(cartella.Descrittore(), nome, scadenza_.Restante(),
                                              QStringLiteral("il file \"%1\"").arg(percorso), esito, &chi, &causa);
        if (esito == BloccoTerminale::Esito::Preso) return;
        if (esito == BloccoTerminale::Esito::Occupato && chi.Valido())
            rifiuta(MessaggioInUso(QStringLiteral("il file \"%1\"").arg(percorso), chi) +
                    QStringLiteral(": le impostazioni non sono state salvate. Riprovare più tardi."));
        struct stat st {};
        if (esito == BloccoTerminale::Esito::Occupato || causa == ENOTDIR || causa == EEXIST)
            rifiuta(QStringLiteral("Il file \"%1\" non si può aggiornare: al nome \"%2\", dove i terminali si "
                                   "danno il turno per scriverlo, c'è %3 %4 che non è un blocco del programma. Le "
                                   "impostazioni non sono state salvate: farlo togliere a chi l'ha messo o "
                                   "all'amministratore.")
                        .arg(percorso, mostrato,
                             cartella.Accanto(nome).Stat(st) == 0 && S_ISDIR(st.st_mode) ? QStringLiteral("una cartella")
                                                                                         : QStringLiteral("un file"),
                             diChi(cartella.Accanto(nome))));
        // Where no lock can be made (a folder this user may not write),
        // nobody's save goes through this user anyway: the locks below give
        // this machine's turn.
    }

    // The lock on the settings file itself, which only a writer can take:
    // on the file opened for writing, the very file the reading judged.
    void prendiSulFile(const CartellaTenuta& posto) {
        const QString percorso = posto.Mostrato();
        for (;;) {
            AccessoFile f = AccessoFile::Lettura(posto, kOrigine);
            // Nothing there: a new file takes the name only while it is free.
            // A file this user cannot read is refused by the reading.
            if (!f.Aperto()) return;
            struct stat st {};
            if (::fstat(f.Descrittore(), &st) != 0) return;
            Fd scrittura(posto.Riapri(st, O_WRONLY));
            if (scrittura.get() < 0) {
                if (errno == ESTALE && !scadenza_.Scaduta()) continue;
                // One this user may not write is not written: the save says so.
                return;
            }
            bool preso = false;
            if (!AttendiTurno(scrittura.get(), scadenza_, percorso, preso)) {
                // A file system that keeps no locks (ENOLCK): the lock file, or
                // nothing, gives the turn.
                if (errno != EWOULDBLOCK) return;
                break;
            }
            // Judged on the descriptor for reading: a writer's would be
            // marked where names do not tell files apart (sshfs).
            if (AlSuoNome(posto, f.Descrittore())) {
                file_ = std::move(scrittura);
                return;
            }
            if (scadenza_.Scaduta()) break;
        }
        rifiuta(QStringLiteral("Il file \"%1\" è in aggiornamento da un altro programma da più di %2 secondi: le "
                               "impostazioni non sono state salvate. Riprovare più tardi.")
                    .arg(percorso)
                    .arg(kAttesaBloccoMs / 1000));
    }

    ScadenzaTurno scadenza_;
    BloccoFile proprio_;
    BloccoTerminale condiviso_;
    BloccoFile blocco_;
    Fd file_;
};

// What a save on a share left there, read back from the share within the
// turn: a share that shows this machine another file than the one just
// written (a cache the reading cannot get past) would let the next save
// merge into a stale copy, so the save is not told as done.
void verificaSullaCondivisione(const CartellaTenuta& posto, const QByteArray& scritti) {
    const QString percorso = posto.Mostrato();
    AccessoFile letto = AccessoFile::Lettura(posto, kOrigine);
    if (letto.Aperto() && leggiDallaCondivisione(letto.Descrittore(), percorso) == scritti) return;
    rifiuta(QStringLiteral("Il file \"%1\" è stato scritto, ma riletto dalla cartella condivisa non è quello scritto: "
                           "la condivisione non mostra a questo terminale il file com'è ora. Le impostazioni "
                           "potrebbero non essere state salvate: controllare il file e la condivisione.")
                .arg(percorso));
}

bool haInterruzioni(const QString& s) {
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
}

// Names and values that would turn into other lines of the file are refused.
bool scritturaSicura(const QString& sezione, const QString& chiave, const QString& valore) {
    const QString s = sezione.trimmed(), k = chiave.trimmed();
    if (s.isEmpty() || k.isEmpty()) return false;
    if (haInterruzioni(s) || haInterruzioni(k) || haInterruzioni(valore)) return false;
    if (s.contains(QLatin1Char(']')) || k.contains(QLatin1Char('='))) return false;
    return !k.startsWith(QLatin1Char('[')) && !k.startsWith(QLatin1Char(';'));
}

}  // namespace

QByteArray LeggiContenutoIni(int fd, const QString& nome) {
    // Judged by its size before a byte is read.
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        rifiuta(QStringLiteral("Il file \"%1\" non si può leggere: %2.").arg(nome, MotivoUscita(errno)));
    if (st.st_size > kDimensioneMassima)
        rifiuta(QStringLiteral("Il file \"%1\" misura %2 MB: un file di impostazioni non supera i %3 MB, e questo "
                               "non viene letto né scritto. Controllare il nome del file delle impostazioni.")
                    .arg(nome)
                    .arg(static_cast<double>(st.st_size) / (1024 * 1024), 0, 'f', 1)
                    .arg(kDimensioneMassima / (1024 * 1024)));
    QByteArray dati;
    if (!LeggiDaDescrittore(fd, dati))
        rifiuta(QStringLiteral("Il file \"%1\" non si può leggere: %2.").arg(nome, MotivoUscita(errno)));
    return dati;
}

FileIni::FileIni(const QString& percorso, Accesso accesso) : percorso_(PercorsoLocale(percorso)), accesso_(accesso) {}

FileIni::FileIni(std::shared_ptr<const CartellaTenuta> posto, Accesso accesso, const QString& nome)
    : percorso_(posto && posto->Raggiunta() ? posto->Mostrato() : nome), accesso_(accesso),
      posto_(posto ? std::move(posto) : std::make_shared<const CartellaTenuta>(CartellaTenuta::Fermata(ENOENT))) {}

std::optional<QString> FileIni::leggi(const QString& sezione, const QString& chiave) const {
    Documento d;
    try {
        CartellaTenuta camminata;
        if (!posto_) camminata = Raggiungi(percorso_, kOrigine, Collegamenti::AncheLUltimo, UsoCammino::Lettura);
        if (!d.carica(posto_ ? *posto_ : camminata)) return std::nullopt;
    } catch (const ErroreRun&) {
        return std::nullopt;  // no settings to read: the caller's default stands
    }
    const qsizetype s = d.sezione(sezione);
    if (s < 0) return std::nullopt;
    const qsizetype k = d.chiave(s, chiave);
    if (k < 0) return std::nullopt;
    // Like the platform's profile reads: a value between a pair of double or
    // single quotes is read without them (a quoted path keeps its blanks).
    const QString& v = d.analisi.at(k).valore;
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) && v.back() == v.front())
        return v.mid(1, v.size() - 2);
    return v;
}

namespace {

// One change of the file `percorso` (the settings file's name), or of the
// place `tenuto` when the caller holds it, in its turn: `cambia` changes the
// document read afresh, and answers whether anything changed. With
// `sePresente`, a missing file is left missing. False, with the reason in
// `motivo`, when the file is not written.
bool modifica(const QString& percorso, const CartellaTenuta* tenuto, FileIni::Accesso accesso, bool sePresente,
              const std::function<bool(Documento&)>& cambia, QString& motivo) {
    motivo.clear();
    try {
        // The name walked once: a link this user trusts is followed to the
        // file it leads to, which is written there (the link stays). The
        // turn's judgement, the reading, the provisional file and the final
        // name all act on the folder that walk holds, so a folder of the path
        // exchanged meanwhile changes nothing the save touches.
        CartellaTenuta camminata;
        const QString file = tenuto ? percorso : DoveConduce(percorso, kOrigine);
        if (!tenuto) camminata = Raggiungi(file, kOrigine);
        const CartellaTenuta& posto = tenuto ? *tenuto : camminata;
        struct stat st {};
        if (sePresente && posto.Stat(st) != 0) return true;
        // A folder that cannot be reached: nothing to read, nowhere to write.
        if (!posto.Raggiunta()) {
            const int e = posto.Errore() ? posto.Errore() : ENOENT;
            if (e == ENOENT)
                rifiuta(QStringLiteral("Non è stato possibile scrivere accanto al file \"%1\": %2.").arg(file, MotivoUscita(e)));
            rifiuta(QStringLiteral("Il file \"%1\" non si può leggere: %2.").arg(file, MotivoUscita(e)));
        }
        const Turno turno(posto);
        PassoProva("posto-giudicato", posto.Mostrato());
        // On a share the change is made on what the share holds now, in the
        // turn every machine takes: the keys another machine saved stay.
        const bool condiviso = suCondivisione(posto);
        sgomberaProvvisori(posto);
        Documento d;
        if (!d.carica(posto, condiviso) && sePresente) return true;
        if (!cambia(d)) return true;
        d.salva(posto, accesso);
        if (condiviso) verificaSullaCondivisione(posto, d.byte());
        return true;
    } catch (const ErroreRun& e) {
        motivo = e.descrizione();
        return false;
    }
}

}  // namespace

bool FileIni::scrivi(const QString& sezione, const QString& chiave, const QString& valore) {
    if (!scritturaSicura(sezione, chiave, valore)) {
        motivo_ = QStringLiteral("La sezione \"%1\", la chiave \"%2\" o il valore contiene un a capo, o un segno che "
                                 "ne farebbe un'altra riga del file (\"]\" nella sezione, \"=\" nella chiave): non "
                                 "viene scritto.")
                      .arg(sezione, chiave);
        return false;
    }
    return modifica(percorso_, posto_.get(), accesso_, false, [&](Documento& d) {
        const qsizetype s = d.sezione(sezione);
        if (s < 0) {
            d.inserisci(d.righe.size(), {QLatin1Char('[') + sezione.trimmed() + QLatin1Char(']'),
                                         chiave.trimmed() + QLatin1Char('=') + valore});
            return true;
        }
        const qsizetype k = d.chiave(s, chiave);
        if (k >= 0) {
            // Only the value changes: the key's spelling and the blanks before
            // the value stay as they are.
            const QByteArray b = d.codificaRiga(d.testi.at(k).left(d.analisi.at(k).inizioValore) + valore);
            if (b == d.righe.at(k).byte) return false;
            d.righe[k].byte = b;
            return true;
        }
        qsizetype pos = d.fineSezione(s);
        while (pos > s + 1 && d.testi.at(pos - 1).trimmed().isEmpty()) --pos;
        d.inserisci(pos, {chiave.trimmed() + QLatin1Char('=') + valore});
        return true;
    }, motivo_);
}

bool FileIni::cancellaChiave(const QString& sezione, const QString& chiave) {
    return modifica(percorso_, posto_.get(), accesso_, true, [&](Documento& d) {
        const qsizetype s = d.sezione(sezione);
        if (s < 0) return false;
        // Every line of the key goes, so that a duplicate cannot show through.
        bool tolta = false;
        qsizetype k;
        while ((k = d.chiave(s, chiave)) >= 0) {
            d.togli(k, k + 1);
            tolta = true;
        }
        return tolta;
    }, motivo_);
}

bool FileIni::cancellaSezione(const QString& sezione) {
    return modifica(percorso_, posto_.get(), accesso_, true, [&](Documento& d) {
        bool tolta = false;
        qsizetype s;
        while ((s = d.sezione(sezione)) >= 0) {
            d.togli(s, d.fineSezione(s));
            tolta = true;
        }
        return tolta;
    }, motivo_);
}

namespace {
thread_local QString motivoUltimaScrittura;
}  // namespace

bool ScriviIniProfilo(const QString& sezione, const std::optional<QString>& chiave,
                      const std::optional<QString>& valore, const QString& file) {
    FileIni f(file);
    const bool fatto = !chiave ? f.cancellaSezione(sezione) : !valore ? f.cancellaChiave(sezione, *chiave)
                                                                      : f.scrivi(sezione, *chiave, *valore);
    if (!fatto) motivoUltimaScrittura = f.motivo();
    return fatto;
}

QString MotivoUltimaScritturaIni() { return motivoUltimaScrittura; }

int LeggiIni(const QString& sezione, const QString& chiave, const QString& predefinito,
             QString& valore, const QString& fileIni, const QString& fileIniDb) {
    bool vuota = false;
    for (const QString& file : {fileIni, fileIniDb}) {
        if (file.isEmpty()) continue;
        const auto v = FileIni(file).leggi(sezione, chiave);
        if (!v) continue;
        if (!v->isEmpty()) {
            valore = *v;
            return static_cast<int>(valore.size());
        }
        vuota = true;
    }
    valore = vuota ? QString() : predefinito;
    return 0;
}

int LeggiIniFile(const QString& sezione, const QString& chiave, const QString& predefinito,
                 QString& valore, const QString& file) {
    const auto v = FileIni(file).leggi(sezione, chiave);
    valore = v.value_or(predefinito);
    return v ? static_cast<int>(v->size()) : 0;
}

int LeggiIniIntero(const QString& sezione, const QString& chiave, int predefinito,
                   const QString& file) {
    const auto v = FileIni(file).leggi(sezione, chiave);
    if (!v || v->isEmpty()) return predefinito;
    qsizetype fine = (v->startsWith(QLatin1Char('-')) || v->startsWith(QLatin1Char('+'))) ? 1 : 0;
    while (fine < v->size() && v->at(fine).isDigit()) ++fine;
    bool ok = false;
    const int n = v->left(fine).toInt(&ok);
    return ok ? n : 0;
}
