#include "components/ini/FileIni.h"

#include "components/core/ErroreRun.h"
#include "components/db/AccessoFile.h"
#include "components/ini/BloccoFile.h"
#include "components/util/Percorsi.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

bool scriviTutto(int fd, const QByteArray& dati) {
    qsizetype fatto = 0;
    while (fatto < dati.size()) {
        const ssize_t n = ::write(fd, dati.constData() + fatto, static_cast<size_t>(dati.size() - fatto));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        fatto += n;
    }
    return true;
}

// Whether a folder is shared by a group: group-writable, with the
// set-group-id bit that gives new files the folder's group.
bool cartellaDiGruppo(const QString& cartella) {
    struct stat st {};
    return ::stat(QFile::encodeName(cartella).constData(), &st) == 0 && (st.st_mode & S_ISGID) &&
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

// The whole file written aside, in a file made new beside the name, and put
// at the name: all or nothing. The name is taken as it is: a link there is a
// name like any other, which the written file replaces; the file it leads to
// is never written. A file at the name that this user may not write (one
// made read-only) stays as it is and the write fails, as the platform's
// would. A file written Riservato is made with no rights but the owner's and
// given its own (dirittiRiservati) before a byte goes in; any other keeps the
// rights of the file it replaces, or takes the umask's. In a folder the user
// cannot write, the file itself is rewritten in place, through the
// descriptor checked first, once a Riservato one is read by nobody but those
// its rights allow.
bool salvaFile(const QString& percorso, const QByteArray& dati, FileIni::Accesso accesso, bool esisteva) {
    const QString origine = QStringLiteral("FileIni");
    const bool riservato = accesso == FileIni::Accesso::Riservato;
    const bool condivisa = cartellaDiGruppo(QFileInfo(percorso).absolutePath());
    try {
        // A database, or a companion's name beside one, is never a settings file.
        VerificaDestinazione(percorso, origine);
        // The file at the name, opened for writing: whether this user may
        // write it, its rights, and the descriptor of a rewrite in place. A
        // link there (EEXIST) is only a name.
        AccessoFile attuale;
        if (esisteva) {
            attuale = AccessoFile::Scrittura(percorso, ModoScrittura::Aggiungi, origine);
            if (!attuale.Aperto() && attuale.Errore() != EEXIST) return false;
        }
        struct stat prima {};
        const bool esiste = attuale.Aperto() && ::fstat(attuale.Descrittore(), &prima) == 0;
        const mode_t diritti =
            riservato ? dirittiRiservati(esiste ? prima.st_mode & 07777 : 0, condivisa) : (prima.st_mode & 07777);
        int errore = 0;
        for (int prova = 0; prova < 100; ++prova) {
            const QString temp =
                percorso + QStringLiteral(".%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
            PassoProva("file-provvisorio", temp);
            AccessoFile f = AccessoFile::Scrittura(temp, ModoScrittura::Nuovo, origine, riservato ? 0600 : 0666);
            if (!f.Aperto()) {
                errore = f.Errore();
                if (errore == EEXIST) continue;
                break;
            }
            const int fd = f.Descrittore();
            const bool scritto = ((!riservato && !esiste) || ::fchmod(fd, diritti) == 0) && scriviTutto(fd, dati) &&
                                 ::fsync(fd) == 0;
            int posto = -1;
            try {
                if (scritto) posto = PonInFinale(fd, temp, percorso, origine);
            } catch (const ErroreRun&) {
                // What stands at the name may not be replaced: the write fails below.
            }
            if (posto == 0) return ::close(f.Cedi()) == 0;
            RimuoviSeStesso(temp, fd);
            return false;
        }
        if (errore != EACCES || !esiste) return false;
        const int fd = attuale.Descrittore();
        struct stat st {};
        const mode_t limite = condivisa ? 0770 : 0700;
        const bool protetto = !riservato || (::fstat(fd, &st) == 0 && ((st.st_mode & 0777 & ~limite) == 0 ||
                                                                       ::fchmod(fd, st.st_mode & limite) == 0));
        // Aggiungi writes at the end: an emptied file starts at 0.
        return protetto && ::ftruncate(fd, 0) == 0 && scriviTutto(fd, dati) && ::fsync(fd) == 0 &&
               ::close(attuale.Cedi()) == 0;
    } catch (const ErroreRun&) {
        // The door refused the name: the settings file is not written.
        return false;
    }
}

enum class Esito { Letto, Assente, Illeggibile };

// The file as lines of bytes, read afresh on every call.
struct Documento {
    QByteArray bom;
    Codifica cod = Codifica::Utf8;
    QByteArray fineRiga = "\r\n";  // for new lines; a new file gets CR LF
    QList<Riga> righe;
    QList<QString> testi;
    QList<Analisi> analisi;
    bool esisteva = false;  // a file was at the name

    Esito carica(const QString& percorso) {
        // A database's file is no settings file, and opening it here would
        // drop this process's locks on it: judged on what was opened.
        AccessoFile letto;
        try {
            letto = AccessoFile::Lettura(percorso, QStringLiteral("FileIni"));
        } catch (const ErroreRun&) {
            return Esito::Illeggibile;
        }
        if (!letto.Aperto()) return letto.Errore() == ENOENT ? Esito::Assente : Esito::Illeggibile;
        QByteArray dati;
        if (!LeggiDaDescrittore(letto.Descrittore(), dati)) return Esito::Illeggibile;
        // Nor is any other database, whatever name leads to it.
        if (dati.startsWith(QByteArrayView("SQLite format 3", 16))) return Esito::Illeggibile;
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
        return Esito::Letto;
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
    bool inserisci(qsizetype pos, const QStringList& nuove) {
        QList<Riga> codificate;
        for (const QString& t : nuove) {
            const auto b = codifica(t, cod);
            if (!b) return false;
            codificate.append({*b, fineRiga});
        }
        if (pos > 0 && righe.at(pos - 1).fine.isEmpty()) righe[pos - 1].fine = fineRiga;
        for (const Riga& r : codificate) aggiungi(pos++, r);
        return true;
    }

    bool salva(const QString& percorso, FileIni::Accesso accesso) const {
        QByteArray dati = bom;
        for (const Riga& r : righe) dati += r.byte + r.fine;
        return salvaFile(percorso, dati, accesso, esisteva);
    }
};

// How long a write waits for another process writing the same file.
constexpr int kAttesaBloccoMs = 10000;

// Serialises the read-modify-write of one settings file between processes,
// for the whole write: a lock file beside it ("<file>.lock"), or, in a
// folder where no lock file can be made, a lock on the file itself, which
// stays the same file since it is then written in place. Either is taken on
// a descriptor the door opened and checked.
class Turno {
public:
    explicit Turno(const QString& percorso) {
        const QString origine = QStringLiteral("FileIni");
        try {
            blocco_ = BloccoFile::Prendi(percorso + QStringLiteral(".lock"), kAttesaBloccoMs, origine, 0666);
            if (blocco_.Preso() || !blocco_.CartellaChiusa()) return;
            file_ = AccessoFile::Scrittura(percorso, ModoScrittura::Aggiungi, origine);
        } catch (const ErroreRun&) {
            // Refused at the name: no turn, so no write.
            return;
        }
        preso_ = file_.Aperto() && AttendiTurno(file_.Descrittore(), kAttesaBloccoMs, percorso);
    }
    Turno(const Turno&) = delete;
    Turno& operator=(const Turno&) = delete;

    bool preso() const { return blocco_.Preso() || preso_; }

private:
    BloccoFile blocco_;
    AccessoFile file_;
    bool preso_ = false;
};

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

FileIni::FileIni(const QString& percorso, Accesso accesso) : percorso_(PercorsoLocale(percorso)), accesso_(accesso) {}

std::optional<QString> FileIni::leggi(const QString& sezione, const QString& chiave) const {
    Documento d;
    if (d.carica(percorso_) != Esito::Letto) return std::nullopt;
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

bool FileIni::scrivi(const QString& sezione, const QString& chiave, const QString& valore) {
    if (!scritturaSicura(sezione, chiave, valore)) return false;
    const Turno turno(percorso_);
    if (!turno.preso()) return false;
    Documento d;
    if (d.carica(percorso_) == Esito::Illeggibile) return false;
    const qsizetype s = d.sezione(sezione);
    if (s < 0) {
        if (!d.inserisci(d.righe.size(), {QLatin1Char('[') + sezione.trimmed() + QLatin1Char(']'),
                                          chiave.trimmed() + QLatin1Char('=') + valore}))
            return false;
        return d.salva(percorso_, accesso_);
    }
    const qsizetype k = d.chiave(s, chiave);
    if (k >= 0) {
        // Only the value changes: the key's spelling and the blanks before
        // the value stay as they are.
        const auto b = codifica(d.testi.at(k).left(d.analisi.at(k).inizioValore) + valore, d.cod);
        if (!b) return false;
        if (*b == d.righe.at(k).byte) return true;
        d.righe[k].byte = *b;
        return d.salva(percorso_, accesso_);
    }
    qsizetype pos = d.fineSezione(s);
    while (pos > s + 1 && d.testi.at(pos - 1).trimmed().isEmpty()) --pos;
    if (!d.inserisci(pos, {chiave.trimmed() + QLatin1Char('=') + valore})) return false;
    return d.salva(percorso_, accesso_);
}

bool FileIni::cancellaChiave(const QString& sezione, const QString& chiave) {
    if (!QFile::exists(percorso_)) return true;
    const Turno turno(percorso_);
    if (!turno.preso()) return false;
    Documento d;
    const Esito e = d.carica(percorso_);
    if (e != Esito::Letto) return e == Esito::Assente;
    const qsizetype s = d.sezione(sezione);
    if (s < 0) return true;
    // Every line of the key goes, so that a duplicate cannot show through.
    bool tolta = false;
    qsizetype k;
    while ((k = d.chiave(s, chiave)) >= 0) {
        d.togli(k, k + 1);
        tolta = true;
    }
    return !tolta || d.salva(percorso_, accesso_);
}

bool FileIni::cancellaSezione(const QString& sezione) {
    if (!QFile::exists(percorso_)) return true;
    const Turno turno(percorso_);
    if (!turno.preso()) return false;
    Documento d;
    const Esito e = d.carica(percorso_);
    if (e != Esito::Letto) return e == Esito::Assente;
    bool tolta = false;
    qsizetype s;
    while ((s = d.sezione(sezione)) >= 0) {
        d.togli(s, d.fineSezione(s));
        tolta = true;
    }
    return !tolta || d.salva(percorso_, accesso_);
}

bool ScriviIniProfilo(const QString& sezione, const std::optional<QString>& chiave,
                      const std::optional<QString>& valore, const QString& file) {
    FileIni f(file);
    if (!chiave) return f.cancellaSezione(sezione);
    if (!valore) return f.cancellaChiave(sezione, *chiave);
    return f.scrivi(sezione, *chiave, *valore);
}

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
