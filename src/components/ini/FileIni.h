#pragma once
// Settings files with Windows profile semantics: "[Section]" lines followed by
// "key=value" lines. Section and key names are compared without regard to
// case; the first section and, inside it, the first key of a name count.
// Blanks around names and values are trimmed; values are never unescaped or
// split ("202,18" is one value), but a value between a pair of double or
// single quotes reads without them. Lines starting with ";" are comments.
//
// Every call reads the file afresh, so a write is seen at once by later
// reads. A write changes only the lines it must: order, comments, blank
// lines, line endings (CR LF or LF) and the byte encoding (UTF-8, or
// Windows-1252 for a file that is not valid UTF-8) of the rest stay as they
// were. The file is replaced atomically, so a failed write loses nothing;
// in a folder the user cannot write, a writable file is rewritten in place.
// A link at the name that the file door trusts (the user's own, the
// administrator's) is followed to the file it leads to, which is written
// there, and the link stays; another user's link is refused. A second hard
// name of the file keeps the earlier contents (the name is replaced, not
// written through). A file the user may not write (made read-only) is not
// written, as the platform refuses it. A file larger than 4 MB is neither
// read nor written. A database is never read or written as a settings file,
// whatever name leads to it.
// Writes of several processes to one file take turns (one user's saves a
// lock file in his private folder that no other user can hold; every
// writer a lock on the file itself that only a writer can take, and before
// it on a lock file beside it, "<file>.lock", where one can serve), so that
// none loses another's keys; a reader's lock never makes a write wait, and
// nothing another user puts at "<file>.lock" lets two saves of one user
// overlap. A write that cannot get
// its turn within ten seconds fails, naming whose save holds it, and
// changes nothing. On a share the file is read as the share holds it now,
// so a write keeps the keys other machines saved. A write that fails says
// why (motivo()).
//
// A file that may hold a password is written Riservato: whatever the umask,
// the file a write makes is readable by its owner only, or also by the group
// when its folder is shared by a group (group-writable, with the
// set-group-id bit that gives new files the folder's group); a rewrite keeps
// the file's rights less those of others. No one else can read the new
// contents at any moment, not even through a descriptor opened early on the
// file being written. A file rewritten in place (a folder the user cannot
// write) whose rights the user cannot narrow is not written.
#include <QString>
#include <memory>
#include <optional>

class CartellaTenuta;

class FileIni {
public:
    // Who may read what a write leaves in the file.
    enum class Accesso {
        Comune,     // a new file takes the umask's rights; a rewrite keeps the file's
        Riservato,  // never others (above)
    };

    // A path written the Windows way is mapped to the local one here.
    explicit FileIni(const QString& percorso, Accesso accesso = Accesso::Comune);
    // The file at a place the caller walked (by the rule of the save: only
    // this user's and the administrator's links, Collegamenti::SoloPropri)
    // and judged: every read and write acts on that held folder, never on a
    // name again. Null reads as a missing file that cannot be made. `nome`
    // names the file in messages where the walk did not reach its folder.
    explicit FileIni(std::shared_ptr<const CartellaTenuta> posto, Accesso accesso = Accesso::Comune,
                     const QString& nome = {});

    const QString& percorso() const { return percorso_; }

    // The key's value; nothing when the key (or the file) is absent. A key
    // written with nothing after "=" gives an empty text.
    std::optional<QString> leggi(const QString& sezione, const QString& chiave) const;

    // Replaces the value in place, or adds the key at the end of its section,
    // or adds the section at the end of the file (created when absent).
    // False, and the file untouched, when it cannot be read or written, when
    // a name or the value would break the file's lines (line breaks, "=" in
    // a key, "]" in a section name, empty names) or when the value cannot be
    // written in a Windows-1252 file.
    bool scrivi(const QString& sezione, const QString& chiave, const QString& valore);
    // Removes every line of the key in the section. True also when there was
    // nothing to remove.
    bool cancellaChiave(const QString& sezione, const QString& chiave);
    // Removes the section with all its lines (every section of that name).
    bool cancellaSezione(const QString& sezione);

    // Why the last write, deletion or removal failed, as the user reads it
    // (the file's name, and who made what stands in the way); empty after
    // one that succeeded.
    const QString& motivo() const { return motivo_; }

private:
    QString percorso_;
    Accesso accesso_;
    std::shared_ptr<const CartellaTenuta> posto_;
    QString motivo_;
};

// The platform's profile-writing call: no key removes the whole section, no
// value removes the key, otherwise the key is written. True on success.
bool ScriviIniProfilo(const QString& sezione, const std::optional<QString>& chiave,
                      const std::optional<QString>& valore, const QString& file);
// The whole settings file open on `fd` (named `nome` in messages), from its
// start: read only when it is no larger than a settings file can be (4 MB),
// judged before a byte is read. Raises ErroreRun 75 with the reason for a
// larger file or a read error.
QByteArray LeggiContenutoIni(int fd, const QString& nome);

// FileIni::motivo() of this thread's last ScriviIniProfilo that failed: for a
// caller that tells the user why after several writes.
QString MotivoUltimaScritturaIni();

// Reads a key from the main (terminal) settings file and then from the
// database (common) settings file, when given. The first file where the key
// has a non-empty value wins. valore receives that value; when no file gives
// one, "" if some file has the key with an empty value, else the default.
// Result: the number of characters of the value found, 0 when none.
int LeggiIni(const QString& sezione, const QString& chiave, const QString& predefinito,
             QString& valore, const QString& fileIni, const QString& fileIniDb);

// Reads a key from one file. valore receives the value, or the default when
// the key is absent. Result: the number of characters of the value, 0 when
// the key is absent or empty.
int LeggiIniFile(const QString& sezione, const QString& chiave, const QString& predefinito,
                 QString& valore, const QString& file);

// Whole number of a key: the default when the key is absent or empty, the
// leading digits (with an optional sign) otherwise, 0 when there are none.
int LeggiIniIntero(const QString& sezione, const QString& chiave, int predefinito,
                   const QString& file);
