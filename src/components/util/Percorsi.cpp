/*
 * Turns paths written on Windows into local ones. Backslashes become slashes, a drive letter
 * becomes a lowercase folder under RadiceUnita, and a \\server\share path goes under its unc
 * folder. Parts missing as written are matched without regard to case against what exists.
 * PercorsoLocale resolves every part, while PercorsoUscita resolves only the folders and keeps the
 * file name as written.
 */
#include "components/util/Percorsi.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

QString RadiceUnita() {
    const QString r = qEnvironmentVariable(VariabileRadiceUnita).trimmed();
    // A blank variable falls back to comiva in the home folder; in both cases cleanPath drops
    // doubled and trailing slashes.
    return QDir::cleanPath(r.isEmpty() ? QDir::homePath() + QStringLiteral("/comiva") : r);
}

// Looks each missing part up in its folder without regard to case; parts that
// match nothing are kept as written.
static QString RisolviMaiuscole(const QString& percorso) {
    // A path that exists as written returns at once, so folders are listed only when something is
    // missing.
    if (QFileInfo::exists(percorso)) return percorso;
    const bool assoluto = percorso.startsWith(QLatin1Char('/'));
    const QStringList parti = percorso.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString attuale = assoluto ? QStringLiteral("/") : QString();
    for (int i = 0; i < parti.size(); ++i) {
        const QString base = attuale.isEmpty() ? QStringLiteral(".") : attuale;
        QString parte = parti[i];
        if (!QFileInfo::exists(QDir(base).filePath(parte))) {
            const QStringList voci = QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                          QDir::NoDotAndDotDot);
            bool trovata = false;
            for (const QString& v : voci)
                if (v.compare(parte, Qt::CaseInsensitive) == 0) {
                    parte = v;
                    trovata = true;
                    break;
                }
            // For example, /data/Foo/bar, with /data/foo existing and no bar in it, gives
            // /data/foo/bar.
            if (!trovata) {
                // Nothing further can exist: keep the rest as written.
                QStringList resto = parti.mid(i);
                return attuale + resto.join(QLatin1Char('/'));
            }
        }
        attuale += parte;
        if (i + 1 < parti.size()) attuale += QLatin1Char('/');
    }
    return attuale;
}

namespace {
QString Locale(const QString& percorso, bool nomeComeScritto) {
    QString p = percorso.trimmed();
    if (p.isEmpty()) return {};
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Only an ASCII letter before a colon counts as a drive, and "C:x" gets its slash added:
    // <radice>/c/x.
    const bool unita = p.size() >= 2 && p[1] == QLatin1Char(':') && p[0].isLetter() && p[0].unicode() < 128;
    if (unita) {
        QString resto = p.mid(2);
        if (!resto.startsWith(QLatin1Char('/'))) resto.prepend(QLatin1Char('/'));
        p = RadiceUnita() + QLatin1Char('/') + p[0].toLower() + resto;
    } else if (p.startsWith(QStringLiteral("//"))) {
        p = RadiceUnita() + QStringLiteral("/unc/") + p.mid(2);
    }
    // A trailing slash is noted before cleanPath strips it and is then restored. Such a path names
    // a folder, so its last part is resolved too.
    const bool finale = p.endsWith(QLatin1Char('/')) && p.size() > 1;
    p = QDir::cleanPath(p);
    if (nomeComeScritto && !finale) {
        // The folders as Windows finds them; the file's own name as written.
        const qsizetype barra = p.lastIndexOf(QLatin1Char('/'));
        // barra > 0 leaves a bare name, or one directly under /, exactly as written.
        if (barra > 0) return RisolviMaiuscole(p.left(barra)) + p.mid(barra);
        return p;
    }
    p = RisolviMaiuscole(p);
    if (finale && !p.endsWith(QLatin1Char('/'))) p += QLatin1Char('/');
    return p;
}
}  // namespace

QString PercorsoLocale(const QString& percorso) { return Locale(percorso, false); }

QString PercorsoUscita(const QString& percorso) { return Locale(percorso, true); }
