#include "components/core/UtentiSistema.h"

#include <algorithm>
#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <vector>

namespace {

// The system's entry for `id` by the reentrant call `cerca` (getpwuid_r,
// getgrgid_r), its strings kept in `buf`. False when the system knows no
// such entry, or it does not fit.
template <typename Voce, typename Id>
bool voce(int (*cerca)(Id, Voce*, char*, size_t, Voce**), Id id, Voce& v, std::vector<char>& buf) {
    Voce* trovata = nullptr;
    return cerca(id, &v, buf.data(), buf.size(), &trovata) == 0 && trovata;
}

QString conNumero(unsigned long id) { return QStringLiteral("con numero %1").arg(id); }

}  // namespace

QString NomeUtenteSistema(uid_t uid) {
    struct passwd pw {};
    std::vector<char> buf(4096);
    return voce(::getpwuid_r, uid, pw, buf) ? QString::fromLocal8Bit(pw.pw_name) : conNumero(uid);
}

std::optional<uid_t> UtenteDiNome(const QString& nome) {
    const QByteArray n = nome.toLocal8Bit();
    struct passwd pw {};
    std::vector<char> buf(4096);
    passwd* trovata = nullptr;
    if (n.isEmpty() || ::getpwnam_r(n.constData(), &pw, buf.data(), buf.size(), &trovata) != 0 || !trovata)
        return std::nullopt;
    return pw.pw_uid;
}

QString NomeGruppoSistema(gid_t gid) {
    struct group gr {};
    // A group lists its members here: an office's may be long.
    std::vector<char> buf(65536);
    return voce(::getgrgid_r, gid, gr, buf) ? QString::fromLocal8Bit(gr.gr_name) : conNumero(gid);
}

std::vector<gid_t> GruppiUtente(uid_t uid) {
    struct passwd pw {};
    std::vector<char> buf(4096);
    if (!voce(::getpwuid_r, uid, pw, buf)) return {};
    int n = 64;
    std::vector<gid_t> gruppi(static_cast<size_t>(n));
    if (::getgrouplist(pw.pw_name, pw.pw_gid, gruppi.data(), &n) < 0) {
        gruppi.resize(static_cast<size_t>(n));
        if (::getgrouplist(pw.pw_name, pw.pw_gid, gruppi.data(), &n) < 0) return {pw.pw_gid};
    }
    gruppi.resize(static_cast<size_t>(n));
    // getgrouplist puts the group it was given among the others.
    std::erase(gruppi, pw.pw_gid);
    gruppi.insert(gruppi.begin(), pw.pw_gid);
    return gruppi;
}

bool UtenteNelGruppo(uid_t uid, gid_t gid) {
    const std::vector<gid_t> gruppi = GruppiUtente(uid);
    return std::find(gruppi.begin(), gruppi.end(), gid) != gruppi.end();
}

// setfsuid with an invalid value changes nothing and answers the current one.
uid_t UtenteFile() { return static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))); }
