#pragma once
// One way of writing per folder, chosen once for its file system: what the
// file system answers when asked (a hidden probe file made, linked, renamed
// with each flag and removed at once), learnt once per mount and held with
// the folder. Three ways come of it:
// - a local disk: a rename that replaces nothing, and an exchange, so a
//   name is never empty; new files invisible until whole (O_TMPFILE);
// - a network file system with hard links (NFS, CIFS with Unix extensions,
//   bindfs, sshfs): a hard link for a name that replaces nothing; over an
//   earlier file, the earlier one set aside under a name the door finds
//   again, then the link;
// - one without: the name seen free, then a plain rename.
// Identity is device and inode, except where the file system shows two
// names of one file as two inodes (sshfs numbers names, bindfs does not):
// there a file is told by a mark only its writer knows (AccessoFile), or by
// its size, time of writing, owner, mode and bytes.
// The verbs of the door and the repair's swap read it once and take the
// step it names; none tries a flag to see whether the file system has it.


struct StrategiaCartella {
    enum class Via {
        DiscoLocale,           // rename flags: one rename, one exchange
        ReteConCollegamenti,   // hard links, no exchange
        ReteSenzaCollegamenti  // neither: seen free, then a plain rename
    };
    bool esclusiva = true;       // renameat2 RENAME_NOREPLACE
    bool scambio = true;         // renameat2 RENAME_EXCHANGE
    bool collegamenti = true;    // linkat
    bool anonimi = true;         // open O_TMPFILE, then a link by /proc/self/fd
    bool identitaPerInode = true;  // two names of one file show one inode

    Via via() const {
        if (esclusiva && scambio) return Via::DiscoLocale;
        return collegamenti ? Via::ReteConCollegamenti : Via::ReteSenzaCollegamenti;
    }
};

// The way of writing of the folder open at `cartella` (O_PATH will do),
// learnt from it on the first ask for its mount (a folder this user may not
// write is not asked: the answer then names only the steps every file
// system has, and is not kept). For a held folder, StrategiaDi in
// CartellaTenuta.h.
StrategiaCartella StrategiaDi(int cartella);
// Its name, for the log and the messages.
const char* NomeVia(StrategiaCartella::Via via);
