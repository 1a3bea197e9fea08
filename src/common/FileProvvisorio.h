#pragma once
// A communication file has no name at all while it is written, where the
// folder allows it (a local disk: O_TMPFILE), and gets its final name only
// once whole: nobody sees it, nor opens it, half written, and a crash leaves
// nothing behind. Where the folder does not allow it (a share) the file grows
// under a provisional name beside its final one ("<final>.incompleto") and
// takes the final name by a rename once whole. A file the run does not send
// (cut short, or with errors) is given the provisional name when the run
// gives it up (Lascia), so that the user can look at it.
// Another user of the folder, or a typo, decides what stands at either name;
// so:
// - the final name is checked before anything is written and again before
//   the rename: never a database, nor a file a database keeps beside itself,
//   whether named as it is, through a link or by a companion's name;
// - the provisional file is made anew, never found: a leftover of an earlier
//   run of this user is removed first, anything else at the name (a link,
//   another user's file, a database) refuses the writing; a file with no
//   name is given the provisional one only while it is free;
// - what was written is what is checked and what takes the final name: the
//   writer's descriptor is kept to the end.
#include "components/db/AccessoFile.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <memory>

// Raises ErroreRun 75 (source `origine`) when the held place `finale` is a
// database or one of its companions ("-wal", "-shm", "-journal"): the file at
// the name (see VerificaDestinazione), the file a link at the name leads to,
// and the database a companion's name stands beside, whether it exists or not.
void VerificaNomeFinale(const CartellaTenuta& finale, const QString& origine);

// The final name `finale` walked once (Raggiungi) and judged as above: the
// place judged, which the provisional file (Accanto) and the rename then take,
// so a folder of the path exchanged meanwhile changes nothing of where the
// file goes. Raises as VerificaNomeFinale, and ErroreRun 75 for a folder that
// cannot be reached.
CartellaTenuta PostoFinale(const QString& finale, const QString& origine);
// The provisional name of a final place: "<final>.incompleto" in its folder.
CartellaTenuta PostoProvvisorio(const CartellaTenuta& finale);

// The writer of a provisional file: what is written goes to the file in
// blocks of 256 KiB, sent when a block is full and at flush() and close().
// On a share every write is a round trip, and QFile alone sends 16 KiB at a
// time.
class ScritturaABlocchi : public QIODevice {
public:
    ~ScritturaABlocchi() override;
    // Opens for writing on `fd`, which it leaves open.
    bool Apri(int fd);
    bool flush();
    void close() override;
    QFileDevice::FileError error() const { return file_.error(); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* dati, qint64 n) override;

private:
    bool svuota();
    QFile file_;
    QByteArray blocco_;
};

// A provisional file, made now and open for writing through `scrittura`.
// Its descriptor outlives the writing: the schema check reads back through
// it, and the final name goes to that very file (RinominaInFinale), whatever
// another user of the folder has put at the provisional name meanwhile.
struct FileProvvisorio {
    QString nome;           // the provisional name as walked, for messages
    CartellaTenuta posto;   // the provisional name in the folder held
    AccessoFile descrittore;
    std::unique_ptr<ScritturaABlocchi> scrittura;  // on the same descriptor, which it leaves open
    bool fattoSenzaNome = false;       // made with no name (a local disk), and none given yet

    FileProvvisorio() = default;
    FileProvvisorio(const FileProvvisorio&) = delete;
    FileProvvisorio& operator=(const FileProvvisorio&) = delete;
    // A file still without a name gets the provisional one (Lascia) rather
    // than vanish: a run gives up a file it does not send on every path, an
    // error included, and the user is told it stays there.
    ~FileProvvisorio();

    int Descrittore() const { return descrittore.Descrittore(); }
    // Flushes and ends the writing; the descriptor stays. False, with the
    // system's words in `errore`, when the data could not be written out.
    bool ChiudiScrittura(QString& errore);
    // The whole file as written, read through the descriptor. False, with the
    // reason in `errore`, when it cannot be read.
    bool Contenuto(QByteArray& contenuto, QString& errore) const;
    // Whether the file has no name yet: made with none, and given none.
    bool SenzaNome() const;
    // A file the run does not send: one with no name yet gets the provisional
    // name `nome` now, only while that name is free (the writing is flushed
    // first). 0 when the file has a name (or has just been given it), else
    // the errno (EEXIST: another file stands at the provisional name, and
    // this one stays without a name, to vanish when it is closed).
    int Lascia();
};

// First, what a cut write left in the held folder of `provvisorio` is
// settled (RiprendiCartellaDi): an earlier output set aside goes back to its
// name. The provisional file at that place, made now (never a file found
// there) and open for writing: with no name at all where the folder allows it
// (ModoScrittura::NuovoInvisibile), else at its name. Raises ErroreRun 75
// when it cannot be made, naming `mostrato` (the name the user knows) and the
// reason.
std::unique_ptr<FileProvvisorio> CreaProvvisorio(const CartellaTenuta& provvisorio, const QString& mostrato,
                                                 const QString& origine);

// Test seam: every provisional file made at its name, as a share makes it,
// also where the folder could make it with none (the tests of what may come
// to the provisional name on a local disk); off by default.
void ImpostaProvvisorioSempreConNome(bool sempre);

// Gives the file open on `fd`, written at the held place `provvisorio` or with
// no name yet, the held place `finale`, replacing an earlier file of that
// name in one step, once that place has passed VerificaNomeFinale again
// (which raises its error): what is judged is what is named. Raises
// ErroreRun 75 when the provisional name no longer holds that file (a link, a
// database or another file put there meanwhile), whether the rename had
// begun or not: then the final name holds nothing of the program's. 0, or
// the errno of a rename that failed, for the caller's message.
int RinominaInFinale(int fd, const CartellaTenuta& provvisorio, const CartellaTenuta& finale, const QString& origine);

// For a file withheld under its provisional name: the line that tells that a
// file of the final name (from an earlier run, since this one did not take
// it) stands in the folder and must not be sent for this run; "" when
// nothing stands there.
QString AvvisoFilePrecedente(const CartellaTenuta& finale);

// The lines a run's closing message adds to name what it wrote, each file by
// its whole path ("" when none).
QString TestoFileScritti(const QStringList& file);
// The lines that name the print files a run wrote ("" when none).
QString TestoStampeScritte(const QStringList& file);
