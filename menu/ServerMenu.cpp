/*
 * Serves the program that the menu launches. Avvia takes a file lock on the menu key, makes the
 * local socket and listens on it. Scegli either starts the program as a child process or sends a
 * command to the running one. NuovaConnessione accepts a single program link. Leggi splits its
 * data into JSON messages: answers to the menu's numbered commands are matched through
 * comandiInviati_, and every other message is a call answered by Rispondi. comandoEsci_ and esci_
 * tie Esci to the program's end. richiestaCredenziali_ holds back one answer until
 * RispondiCredenzialiSql comes. Each event comes out as one line through Uscita.
 */
#include "ServerMenu.h"

#include "components/core/ErroreRun.h"
#include "components/db/CartellaTenuta.h"
#include "components/menu/MenuClient.h"
#include "components/menu/ProtocolloMenu.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <cerrno>
#include <cstdio>
#include <unistd.h>
#include <utility>

using namespace ProtocolloMenu;

namespace {
// The entries Voci lists, in this order; their captions are looked up by lower-case name.
const QStringList NomiForms = {
    QStringLiteral("FrmLiqIvaPre"), QStringLiteral("frmLiqIvaTest"), QStringLiteral("FrmLiqIvaXML"),
    QStringLiteral("FrmDatiFatPre"), QStringLiteral("frmDatiFatXml"), QStringLiteral("frmDatiFatGest"),
};

// Compact JSON text of any JSON value, for the output lines.
QString Json(const QJsonValue& v) {
    if (v.isArray()) return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    if (v.isObject()) return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    // A single value: wrapped in an array and unwrapped again.
    const QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    // Strips the array's brackets: the number 5 gives "[5]" and then "5", and the text abc gives
    // "["abc"]" and then "abc" with its quotes.
    return QString::fromUtf8(a.mid(1, a.size() - 2));
}
}  // namespace

// Members are built in declaration order, so db_ exists before didascalie_ reads from it. The
// captions are read only here: a MenuDett changed later is not seen.
ServerMenu::ServerMenu(const ConfigMenu& cfg, QObject* parent)
    : QObject(parent), cfg_(cfg), valori_(cfg.valori, cfg.iniComune, cfg.iniTerminale, cfg.scrittori, cfg.fileMenu), db_(cfg.dbMenu),
      didascalie_(db_.Didascalie(cfg.chiavePrg)) {
    try {
        // On failure, avvisi_ keeps the notices the constructor found for the menu's own file, and
        // the loop below still prints them.
        valori_.RileggiFile();
    } catch (const ErroreRun& e) {
        // The menu still serves, on the values of its own file.
        std::fputs((e.descrizione() + QLatin1Char('\n')).toUtf8().constData(), stderr);
    }
    for (const QString& avviso : valori_.Avvisi()) std::fputs((avviso + QLatin1Char('\n')).toUtf8().constData(), stderr);
    connect(&server_, &QLocalServer::newConnection, this, &ServerMenu::NuovaConnessione);
    // The program's own output goes to the menu's error stream, so that the
    // menu's standard output carries only its documented lines.
    processo_.setProcessChannelMode(QProcess::MergedChannels);
    // Each chunk of output is flushed at once, so the program's lines appear as they come.
    connect(&processo_, &QProcess::readyReadStandardOutput, this, [this] {
        const QByteArray dati = processo_.readAllStandardOutput();
        std::fwrite(dati.constData(), 1, static_cast<size_t>(dati.size()), stderr);
        std::fflush(stderr);
    });
    // A crash reports -1 instead of the exit code. No form stays open once the program has gone.
    // FineMenu follows only if Esci asked for the end.
    connect(&processo_, &QProcess::finished, this, [this](int codice, QProcess::ExitStatus stato) {
        emit Uscita(QStringLiteral("programma terminato %1").arg(stato == QProcess::NormalExit ? codice : -1));
        chiaviAperte_.clear();
        emit ProgrammaTerminato();
        if (esci_) emit FineMenu();
    });
    connect(&processo_, &QProcess::started, this,
            [this] { emit Uscita(QStringLiteral("programma avviato %1").arg(processo_.processId())); });
    // Only FailedToStart is reported here, because finished does not come for a process that never
    // started; ProgrammaTerminato must then be emitted here.
    connect(&processo_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            emit Uscita(QStringLiteral("programma non avviato: ") + processo_.errorString());
            emit ProgrammaTerminato();
        }
    });
}

// The program is terminated first, then killed if it has not ended after three seconds; the last
// wait lets the kill take effect.
ServerMenu::~ServerMenu() {
    // The link goes first, without its handlers: they use members gone by then.
    if (programma_) {
        programma_->disconnect(this);
        delete programma_;
    }
    // The program lives only under its menu.
    if (ProgrammaInCorso()) {
        processo_.terminate();
        if (!processo_.waitForFinished(3000)) processo_.kill();
        processo_.waitForFinished(1000);
    }
}

// Avvia's order matters: the name, then the lock, then the socket, then listening. The socket is
// touched only once this menu holds the lock.
bool ServerMenu::Avvia(QString& errore) {
    QString motivo;
    // An empty name means the key cannot give one; motivo says why.
    const QString nome = NomeSocket(cfg_.chiaveMenu, &motivo);
    if (nome.isEmpty()) {
        errore = QStringLiteral("Impossibile riservare la chiave \"%1\" del menu: %2.").arg(cfg_.chiaveMenu, motivo);
        return false;
    }
    // The lock says whether a live menu serves the key: only then may a socket
    // left by a menu that died be removed. Held until this menu ends; the
    // system lets it go with a menu that dies.
    const QString nomeBlocco = NomeBloccoMenu(cfg_.chiaveMenu);
    try {
        blocco_ = BloccoFile::Prendi(Raggiungi(nomeBlocco, QStringLiteral("Menu")), 0, QStringLiteral("Menu"), 0600);
    } catch (const ErroreRun& e) {
        errore = QStringLiteral("Impossibile riservare la chiave \"%1\" del menu (%2).")
                     .arg(cfg_.chiaveMenu, e.descrizione());
        return false;
    }
    // EWOULDBLOCK means another menu holds the lock. Any other failure reports the lock file and
    // its reason.
    if (!blocco_.Preso()) {
        errore = blocco_.Errore() == EWOULDBLOCK
                     ? QStringLiteral("Un altro menu è già in esecuzione con la chiave \"%1\".\n"
                                      "Chiuderlo oppure indicare un'altra chiave nella sezione [Menu] di %2.")
                           .arg(cfg_.chiaveMenu, cfg_.fileMenu)
                     : QStringLiteral("Impossibile riservare la chiave \"%1\" del menu (%2: %3).")
                           .arg(cfg_.chiaveMenu, nomeBlocco, blocco_.Motivo());
        // Left empty, so that this menu holds no lock after a failed start.
        blocco_ = BloccoFile();
        return false;
    }
    // Made in the private folder held, replacing only this program's own
    // socket left by a menu that died.
    const QFileInfo dove(nome);
    QString motivoSocket;
    socket_ = SocketLocale::InAscolto(dove.path(), dove.fileName(), motivoSocket);
    if (!socket_.Valido()) {
        errore = QStringLiteral("Impossibile attendere il programma su ") + nome + QStringLiteral(": ") + motivoSocket;
        return false;
    }
    // The listening descriptor is handed to QLocalServer. If listen refuses it, nobody owns it, so
    // it is closed here.
    const int ascolto = socket_.CediAscolto();
    if (!server_.listen(qintptr(ascolto))) {
        ::close(ascolto);
        errore = QStringLiteral("Impossibile attendere il programma su ") + nome + QStringLiteral(": ") +
                 server_.errorString();
        return false;
    }
    // The "pronto" line comes only once the server is listening.
    emit Uscita(QStringLiteral("pronto ") + cfg_.chiaveMenu);
    return true;
}

QList<QPair<QString, QString>> ServerMenu::Voci() const {
    QList<QPair<QString, QString>> voci;
    // Falls back to the form's own name when MenuDett gives no caption for it.
    for (const QString& f : NomiForms) voci.append({f, didascalie_.value(f.toLower(), f)});
    return voci;
}

// osParam_ is what InfoLancio hands the program. For example, form FrmLiqIvaPre with help "h"
// gives "/F FrmLiqIvaPre /H h".
void ServerMenu::ImpostaForm(const QString& nomeForm) {
    formCorrente_ = nomeForm;
    osParam_ = QStringLiteral("/F ") + nomeForm;
    if (!cfg_.help.isEmpty()) osParam_ += QStringLiteral(" /H ") + cfg_.help;
}

void ServerMenu::Scegli(const QString& nomeForm) {
    const QString form = nomeForm.trimmed();
    if (programma_) {
        // Keys are stored in lower case. A registered form becomes the current one and is
        // activated by key. For "passaa", the current form is left unchanged.
        if (chiaviAperte_.contains(form.toLower())) {
            ImpostaForm(form);
            InviaComando(QStringLiteral("attiva"), QString(), form);
        } else {
            InviaComando(QStringLiteral("passaa"), form, form);
        }
        return;
    }
    // The process exists but has not linked yet, so it is still starting and a second launch is
    // refused.
    if (ProgrammaInCorso()) {
        emit Uscita(QStringLiteral("errore avvia: programma in avvio"));
        return;
    }
    ImpostaForm(form);
    // For example, key K, program key P and form FrmDatiFatXml give /M K /P "P FrmDatiFatXml" /F
    // FrmDatiFatXml, followed by /I and its value when switchI is set.
    QStringList argomenti{QStringLiteral("/M"), cfg_.chiaveMenu, QStringLiteral("/P"),
                          cfg_.chiavePrg + QLatin1Char(' ') + form, QStringLiteral("/F"), form};
    if (!cfg_.switchI.isEmpty()) argomenti << QStringLiteral("/I") << cfg_.switchI;
    emit Uscita(QStringLiteral("avvio ") + Json(QJsonArray::fromStringList(QStringList{cfg_.programma} + argomenti)));
    processo_.start(cfg_.programma, argomenti);
}

void ServerMenu::InviaComando(const QString& com, const Valore& param, const QString& keySec) {
    if (!programma_) {
        emit Uscita(QStringLiteral("errore %1: programma non collegato").arg(com));
        return;
    }
    // Command numbers start at 1 and only grow, so a comandoEsci_ of 0 can stand for "none".
    const qint64 n = prossimoComando_++;
    // The name is kept so that the answer line can show it; the answer removes it.
    comandiInviati_.insert(n, com);
    programma_->write(Riga(Comando(n, cfg_.chiaveMenu, keySec, com, param)));
    programma_->flush();
}

void ServerMenu::Esci() {
    // Without a process there is nothing to wait for, so the menu ends at once.
    if (!ProgrammaInCorso()) {
        emit FineMenu();
        return;
    }
    // A "fine" is already waiting for its answer, so a second Esci does nothing.
    if (comandoEsci_) return;
    esci_ = true;
    if (!programma_) {  // still starting: it has nothing to lose yet
        // Because esci_ is set, the finished handler emits FineMenu once the process stops.
        processo_.terminate();
        return;
    }
    // Set before sending, to the number InviaComando is about to use, so that the answer is
    // recognised.
    comandoEsci_ = prossimoComando_;
    InviaComando(QStringLiteral("fine"), QString(), QString());
}

void ServerMenu::NuovaConnessione() {
    while (QLocalSocket* s = server_.nextPendingConnection()) {
        // Further connections are closed while a program is linked.
        if (programma_) {  // one program per menu
            s->disconnectFromServer();
            s->deleteLater();
            continue;
        }
        programma_ = s;
        // Leftover partial data from an earlier link must not join this link's messages.
        buffer_.clear();
        connect(s, &QLocalSocket::readyRead, this, &ServerMenu::Leggi);
        // The link's pending commands, the wait for "fine" and any waiting credential request are
        // forgotten. Deleting the socket later also clears the QPointer programma_.
        connect(s, &QLocalSocket::disconnected, this, [this, s] {
            emit Uscita(QStringLiteral("collegamento chiuso"));
            comandiInviati_.clear();
            comandoEsci_ = 0;
            richiestaCredenziali_ = 0;
            s->deleteLater();
        });
    }
}

void ServerMenu::Leggi() {
    if (!programma_) return;
    buffer_ += programma_->readAll();
    // Each message EstraiMessaggi yields from buffer_ is handled in the order received.
    for (const QJsonObject& m : EstraiMessaggi(buffer_)) {
        if (m.contains(QStringLiteral("cmd"))) {
            const qint64 n = m.value(QStringLiteral("cmd")).toInteger();
            // take also drops the entry; an unknown number gives an empty name.
            const QString com = comandiInviati_.take(n);
            // The answer to Esci's "fine": either ok false or a non-empty val counts as a refusal.
            // Clearing esci_ then keeps a later exit of the program from ending the menu.
            if (n == comandoEsci_) {
                comandoEsci_ = 0;
                // Refused ("Maschera Modal", "No Chiudi"): the program stays, and so does the menu.
                if ((m.contains(QStringLiteral("ok")) && !m.value(QStringLiteral("ok")).toBool()) ||
                    !ValoreDaJson(m.value(QStringLiteral("val"))).testo().isEmpty())
                    esci_ = false;
            }
            // A failure prints "errore <com>: <num> <desc>". Anything else prints "risposta
            // <com>:" followed by the value as JSON.
            if (m.contains(QStringLiteral("ok")) && !m.value(QStringLiteral("ok")).toBool())
                emit Uscita(QStringLiteral("errore %1: %2 %3").arg(com).arg(m.value(QStringLiteral("num")).toInteger())
                              .arg(m.value(QStringLiteral("desc")).toString()));
            else
                emit Uscita(QStringLiteral("risposta %1: %2").arg(com, Json(m.value(QStringLiteral("val")))));
            continue;
        }
        // An empty answer means the reply is deferred, as for ChiediPwdSql.
        const QJsonObject r = Rispondi(m);
        // The link is checked again because it may be gone by now.
        if (programma_ && !r.isEmpty()) {
            programma_->write(Riga(r));
            programma_->flush();
        }
    }
}

// A single argument is printed alone: ("MsgBox", ["hi"]) gives MsgBox: "hi". Several arguments are
// printed as an array.
void ServerMenu::Annota(const QString& op, const QJsonArray& args) {
    if (args.isEmpty()) emit Uscita(op);
    else emit Uscita(op + QStringLiteral(": ") + Json(args.size() == 1 ? args.at(0) : QJsonValue(args)));
}

// Any ErroreRun raised while answering becomes an error reply carrying its number and description.
QJsonObject ServerMenu::Rispondi(const QJsonObject& m) {
    const qint64 id = m.value(QStringLiteral("id")).toInteger();
    const QString op = m.value(QStringLiteral("op")).toString();
    const QJsonArray a = m.value(QStringLiteral("args")).toArray();
    // With no arguments, at(0) is undefined and a0 is "".
    const QString a0 = a.at(0).toString();
    try {
        if (op == QLatin1String("LeggiValoreSess")) {
            // For example, "GetParamDbMenu§~SELECT a,b FROM t§~a,b" splits into three parts: the
            // query and its columns.
            const QStringList parti = a0.split(QStringLiteral("§~"));
            if (parti.size() == 3 && parti[0].compare(QLatin1String("GetParamDbMenu"), Qt::CaseInsensitive) == 0) {
                const auto riga = db_.PrimaRiga(parti[1], parti[2]);
                // A query with no row answers "".
                return riga ? Risposta(id, *riga) : Risposta(id, QString());
            }
            if (a0.compare(QLatin1String("ChiediPwdSql"), Qt::CaseInsensitive) == 0) {
                // Answered when the user has answered.
                richiestaCredenziali_ = id;
                Annota(a0, {});
                emit CredenzialiSqlRichieste();
                // Nothing is written back now; RispondiCredenzialiSql answers this id later.
                return {};
            }
            // Who gave a value: the owner of the settings file it came from,
            // when another user; "" otherwise.
            if (parti.size() == 2 && parti[0].compare(QLatin1String("ProprietarioValore"), Qt::CaseInsensitive) == 0) {
                const auto chi = valori_.Proprietario(parti[1]);
                // The owner's user id goes back as a number.
                return chi ? Risposta(id, static_cast<long long>(*chi)) : Risposta(id, QString());
            }
            // Who could have written the file that gave a value: "" when only
            // the user (ScrittoriInTesto otherwise).
            if (parti.size() == 2 && parti[0].compare(QLatin1String("ScrittoriValore"), Qt::CaseInsensitive) == 0)
                return Risposta(id, valori_.Scrittori(parti[1]));
            // The menu's own values come before the company's record.
            if (const auto v = valori_.Leggi(a0)) return Risposta(id, *v);
            // The current company's record gives the values its own file does not.
            if (a0.startsWith(QLatin1String("ditta."), Qt::CaseInsensitive)) {
                try {
                    // Without idazienda the company is "", and ValoreDitta then gives nothing.
                    const QString azienda = valori_.Leggi(QStringLiteral("idazienda")).value_or(Valore()).testo();
                    // mid(6) drops "ditta.", so "ditta.RagSoc" reads column RagSoc.
                    if (const auto v = db_.ValoreDitta(azienda, a0.mid(6))) return Risposta(id, *v);
                } catch (const ErroreRun& e) {
                    // The program reads an empty value, as for any value the menu lacks; the output says why.
                    Annota(a0, {e.descrizione()});
                }
                return Risposta(id, QString());
            }
            if (a0.startsWith(QLatin1String("Personal."), Qt::CaseInsensitive)) return Risposta(id, MarcatoreParPers);
            return Risposta(id, QString());
        }
        // Only osParam and osTipoForm carry anything; the fields about who launched the program
        // are always "".
        if (op == QLatin1String("InfoLancio"))
            return {{QStringLiteral("id"), id}, {QStringLiteral("ok"), true},
                    {QStringLiteral("val"), QJsonObject{{QStringLiteral("osParam"), osParam_},
                                                        {QStringLiteral("osChiLancia"), QString()},
                                                        {QStringLiteral("osKeySecLancia"), QString()},
                                                        {QStringLiteral("osParamLancia"), QString()},
                                                        {QStringLiteral("osTipoForm"), cfg_.tipoForm}}}};
        if (op == QLatin1String("FileImpostazioni")) return Risposta(id, cfg_.fileIni);
        if (op == QLatin1String("LeggiDataLavoro")) return Risposta(id, cfg_.dataLavoro);
        if (op == QLatin1String("NomeTerminale")) return Risposta(id, cfg_.terminale);
        if (op == QLatin1String("ScriviValoreSess")) {
            // Scrivi also carries the ScriviIniComuni and LeggiIniComuni commands; their ErroreRun
            // becomes the error reply below. Other names fall through and are logged with all
            // their arguments.
            valori_.Scrivi(a0, ValoreDaJson(a.at(1)));
            // A password goes to the menu's values only, never to its output.
            if (a0.contains(QLatin1String("pwd"), Qt::CaseInsensitive)) {
                Annota(op, {a0, QStringLiteral("***")});
                return Risposta(id, QString());
            }
        } else if (op == QLatin1String("RegistraForm")) {
            // The key of a registered form is its third argument, while FormChiusa names the key
            // in its first.
            chiaviAperte_.insert(a.at(2).toString().toLower());
        } else if (op == QLatin1String("FormChiusa")) {
            chiaviAperte_.remove(a0.toLower());
        } else if (op == QLatin1String("RegistraProgramma")) {
            chiaviAperte_.insert(a.at(2).toString().toLower());
        } else if (op == QLatin1String("AttivaProgramma")) {
            chiaviAperte_.insert(a0.toLower());
        } else if (op == QLatin1String("MostraMenu")) {
            emit MostraMenuRichiesto();
        } else if (op == QLatin1String("ComandoMenu")) {
            // "MsgBox" shows its text; no Ctrl key is taken ("TastiCtrl" answers "").
            Annota(a0, {a.at(2)});
            if (a0.compare(QLatin1String("MsgBox"), Qt::CaseInsensitive) == 0)
                emit MessaggioMenu(ValoreDaJson(a.at(2)).testo());
            return Risposta(id, QString());
        } else if (op != QLatin1String("RitornaAChiamante") && op != QLatin1String("ChiudiCollegamento")) {
            return RispostaErrore(id, NumErrore::OggettoInesistente, QStringLiteral("Operazione sconosciuta: ") + op);
        }
        Annota(op, a);
        return Risposta(id, QString());
    } catch (const ErroreRun& e) {
        return RispostaErrore(id, e.numero(), e.descrizione());
    }
}

// "" when the user has given no login.
QString ServerMenu::LoginSql() const { return valori_.Leggi(QStringLiteral("sqllogin")).value_or(Valore()).testo(); }

void ServerMenu::RispondiCredenzialiSql(const std::optional<CredenzialiSql>& credenziali) {
    // Clearing first means a second answer finds id 0 and sends nothing.
    const qint64 id = std::exchange(richiestaCredenziali_, 0);
    if (credenziali) {
        // Annulla leaves SqlLogin and SqlPwd as they were.
        valori_.Scrivi(QStringLiteral("SqlLogin"), credenziali->login);
        valori_.Scrivi(QStringLiteral("SqlPwd"), credenziali->password);
    }
    // Only the login appears in the output, never the password.
    emit Uscita(credenziali ? QStringLiteral("credenziali SQL: ") + Json(credenziali->login)
                            : QStringLiteral("credenziali SQL: annullato"));
    if (id == 0 || !programma_) return;  // the program is gone meanwhile
    programma_->write(Riga(Risposta(id, QString())));
    programma_->flush();
}
