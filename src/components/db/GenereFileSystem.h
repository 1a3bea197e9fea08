#pragma once
// What kind of file system holds a folder, read once from statfs on the
// folder's descriptor (never by a path looked up again), and whether the
// locks taken there reach other machines.
//
// A local disk's locks are the kernel's own: every process that opens the
// file sees them. NFS, CIFS/SMB and FUSE file systems (bindfs, sshfs) are
// taken as shares whose locks may stay on the machine that took them (sshfs
// forwards none; NFS and CIFS only as far as the server and its options
// keep them), unless the office says that a share's locks are common to
// every machine (ImpostaCondivisioniConLockComuni).
#include <QStringList>
#include <functional>

enum class GenereFs {
    Locale,     // ext4, xfs, btrfs, tmpfs and any other kind not below
    Nfs,
    Cifs,       // SMB, CIFS, SMB2/3
    Fuse,       // bindfs, sshfs and every other FUSE file system
    AltraRete   // other network or cluster file systems (9p, AFS, Ceph, Coda, GFS2, OCFS2, Lustre)
};

// The kind of the file system the descriptor's file or folder is on;
// Locale when statfs fails (nothing is known to differ from the kernel's rule).
GenereFs GenereDi(int fd);

// Whether locks taken on the files of the folder open on `fd` are seen by
// processes of other machines: true on a local disk, and on a share the
// office has declared so; false on every other share.
bool LockVistiDaAltreMacchine(int fd);

// The folders (a share's mount point, or any folder on it) the office says
// keep their locks common to every machine: the device of each is compared
// with the folder's. Installed at start-up from the office's settings; none
// by default.
void ImpostaCondivisioniConLockComuni(std::function<QStringList()> elenco);
