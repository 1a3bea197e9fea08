#pragma once
// Who a user is for the system: his name and a group's, for messages that
// say who made a file ("con numero <n>" where the system knows no name), and
// the groups the system's lists put him in, for judging what he may reach.
#include <QString>
#include <optional>
#include <sys/types.h>
#include <vector>

QString NomeUtenteSistema(uid_t uid);
QString NomeGruppoSistema(gid_t gid);
// The user the system knows by `nome`; nothing for a name it does not know.
std::optional<uid_t> UtenteDiNome(const QString& nome);
// His own group first, then those he is a member of; none for a user the
// system does not know.
std::vector<gid_t> GruppiUtente(uid_t uid);
bool UtenteNelGruppo(uid_t uid, gid_t gid);
// The user the file system judges this thread as: the process's, or the one
// a thread took for its file work (setfsuid).
uid_t UtenteFile();
