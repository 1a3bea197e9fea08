/*
 * Builds and parses the messages exchanged with the menu process and names the local socket and
 * lock file they travel through. ValoreInJson and ValoreDaJson carry values both ways, tagging
 * decimals and dates as objects so that they are not read back as integers or texts. Riga frames
 * each message as one line and EstraiMessaggi splits the lines again, keeping an unfinished tail
 * in the caller's buffer for the next read.
 */
#include "components/menu/ProtocolloMenu.h"

#include "components/util/PostoPrivato.h"

#include <QJsonDocument>

namespace ProtocolloMenu {

// Without a private folder no name is made, and the folder's reason is passed on only when the
// caller asked for it.
QString NomeSocket(const QString& chiaveMenu, QString* errore) {
    QString motivo;
    const QString cartella = CartellaPrivata(motivo);
    if (cartella.isEmpty()) {
        if (errore) *errore = motivo;
        return {};
    }
    QString chiave = chiaveMenu.trimmed();
    // Non-ASCII letters are replaced as well, after trimming: "Menu ò.1" becomes "Menu___1".
    for (QChar& c : chiave)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') && c != QLatin1Char('_'))
            c = QLatin1Char('_');
    return cartella + QStringLiteral("/comiva-menu-") + chiave;
}

QString NomeBloccoMenu(const QString& chiaveMenu) {
    const QString socket = NomeSocket(chiaveMenu);
    // No socket name means no lock name, so callers test a single empty result.
    return socket.isEmpty() ? QString() : socket + QStringLiteral(".lock");
}

QJsonValue ValoreInJson(const Valore& v) {
    switch (v.tipo()) {
    // An empty value goes as {}, kept apart from JSON null, which stands for Null.
    case TipoValore::Vuoto: return QJsonObject();
    case TipoValore::Null: return QJsonValue(QJsonValue::Null);
    case TipoValore::Booleano: return v.booleano();
    case TipoValore::Intero: return static_cast<qint64>(v.intero());
    case TipoValore::Doppio: return QJsonObject{{QStringLiteral("doppio"), v.numero()}};
    case TipoValore::Data:
        return QJsonObject{{QStringLiteral("data"), v.data().toString(QStringLiteral("yyyy-MM-dd"))}};
    case TipoValore::Testo: return v.testo();
    case TipoValore::Lista: {
        QJsonArray a;
        for (const Valore& e : v.lista()) a.append(ValoreInJson(e));
        return a;
    }
    }
    return QJsonObject();
}

Valore ValoreDaJson(const QJsonValue& j) {
    switch (j.type()) {
    case QJsonValue::Null: return Valore::null();
    case QJsonValue::Bool: return j.toBool();
    case QJsonValue::String: return j.toString();
    case QJsonValue::Double: {
        // A plain number is whole when it can be: a script writes 2 for 2.
        const qint64 i = j.toInteger(0);
        // toInteger returns its argument when the number is not whole: 2.5 gives 0 and 1, which
        // differ, so it stays a double; 2 gives 2 both times.
        if (i == j.toInteger(1)) return static_cast<long long>(i);
        return j.toDouble();
    }
    case QJsonValue::Array: {
        ListaValori l;
        for (const QJsonValue& e : j.toArray()) l << ValoreDaJson(e);
        return l;
    }
    case QJsonValue::Object: {
        const QJsonObject o = j.toObject();
        // An object is read by its tag; one with neither "doppio" nor "data" falls back to the
        // empty value, as {} does.
        if (o.contains(QStringLiteral("doppio"))) return o.value(QStringLiteral("doppio")).toDouble();
        if (o.contains(QStringLiteral("data"))) {
            const QString t = o.value(QStringLiteral("data")).toString();
            // An empty date text gives a null date rather than an invalid parse.
            if (t.isEmpty()) return QDate();
            return QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
        }
        return Valore();
    }
    case QJsonValue::Undefined: return Valore();
    }
    return Valore();
}

QByteArray Riga(const QJsonObject& messaggio) {
    // Compact output holds no line break, so the added '\n' ends exactly one message.
    return QJsonDocument(messaggio).toJson(QJsonDocument::Compact) + '\n';
}

QList<QJsonObject> EstraiMessaggi(QByteArray& buffer) {
    QList<QJsonObject> messaggi;
    qsizetype inizio = 0;
    // Only text up to a '\n' is consumed; blank and unparsable lines are skipped but still
    // removed.
    for (qsizetype fine; (fine = buffer.indexOf('\n', inizio)) >= 0; inizio = fine + 1) {
        const QByteArray riga = buffer.mid(inizio, fine - inizio).trimmed();
        if (riga.isEmpty()) continue;
        QJsonParseError err;
        const QJsonDocument doc = QJsonDocument::fromJson(riga, &err);
        if (err.error == QJsonParseError::NoError && doc.isObject()) messaggi << doc.object();
    }
    // The tail after the last '\n' stays: "{...}\n{\"id" returns one object and leaves "{\"id" for
    // the next read.
    buffer.remove(0, inizio);
    return messaggi;
}

QJsonObject Richiesta(qint64 id, const QString& op, const QJsonArray& args) {
    return {{QStringLiteral("id"), id}, {QStringLiteral("op"), op}, {QStringLiteral("args"), args}};
}

QJsonObject Risposta(qint64 id, const Valore& val) {
    return {{QStringLiteral("id"), id}, {QStringLiteral("ok"), true}, {QStringLiteral("val"), ValoreInJson(val)}};
}

QJsonObject RispostaErrore(qint64 id, long num, const QString& desc) {
    return {{QStringLiteral("id"), id}, {QStringLiteral("ok"), false},
            {QStringLiteral("num"), static_cast<qint64>(num)}, {QStringLiteral("desc"), desc}};
}

QJsonObject Comando(qint64 n, const QString& idMenu, const QString& keySec, const QString& com,
                    const Valore& param) {
    return {{QStringLiteral("cmd"), n},
            {QStringLiteral("op"), QStringLiteral("EseguiComando")},
            {QStringLiteral("args"), QJsonArray{idMenu, keySec, com, ValoreInJson(param)}}};
}

QJsonObject RispostaComando(qint64 n, const Valore& val) {
    // A command's success carries no "ok" field; only its error form sets "ok" to false.
    return {{QStringLiteral("cmd"), n}, {QStringLiteral("val"), ValoreInJson(val)}};
}

QJsonObject RispostaComandoErrore(qint64 n, long num, const QString& desc) {
    return {{QStringLiteral("cmd"), n}, {QStringLiteral("ok"), false},
            {QStringLiteral("num"), static_cast<qint64>(num)}, {QStringLiteral("desc"), desc}};
}

}  // namespace ProtocolloMenu
