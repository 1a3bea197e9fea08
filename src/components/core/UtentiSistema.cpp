#include "components/core/UtentiSistema.h"

#include <algorithm>
#include <grp.h>
#include <pwd.h>
#include <vector>

QString NomeUtenteSistema(uid_t uid) {
    struct passwd pw {};
    struct passwd* trovato = nullptr;
    std::vector<char> buf(4096);
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &trovato) == 0 && trovato)
        return QString::fromLocal8Bit(pw.pw_name);
    return QStringLiteral("con numero %1").arg(uid);
}

QString NomeGruppoSistema(gid_t gid) {
    struct group gr {};
    struct group* trovato = nullptr;
    // A group lists its members here: an office's may be long.
    std::vector<char> buf(65536);
    if (::getgrgid_r(gid, &gr, buf.data(), buf.size(), &trovato) == 0 && trovato)
        return QString::fromLocal8Bit(gr.gr_name);
    return QStringLiteral("con numero %1").arg(gid);
}

std::vector<gid_t> GruppiUtente(uid_t uid) {
    struct passwd pw {};
    struct passwd* trovato = nullptr;
    std::vector<char> buf(4096);
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &trovato) != 0 || !trovato) return {};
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
