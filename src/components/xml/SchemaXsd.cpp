/*
 * Validates transmission files against XSD schemas that are built into the program's resources,
 * using libxml2. The first call to schemaCompilato, under a mutex, initialises the resources and
 * the parser. It also registers an input handler that serves "qrc:" addresses from the Qt
 * resources, so that the schemas' imports resolve. Each schema is then parsed once into a
 * process-wide slot. ValidaSchema reads the file through a checked descriptor, parses the bytes
 * with network access off and validates them. Meanwhile suErrore copies the first error's line,
 * element and value into the EsitoSchema, which descrizione turns into one message.
 */
#include "components/xml/SchemaXsd.h"

#include "components/core/ErroreRun.h"
#include "components/db/AccessoFile.h"

#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlschemas.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

// Kept at global scope, where Q_INIT_RESOURCE has to be expanded; it runs once, from the first
// schemaCompilato, before any ":/xsd" resource is opened.
static void inizRisorseXsd() { Q_INIT_RESOURCE(schemi_xsd); }

namespace comiva {

namespace {

Q_LOGGING_CATEGORY(logSchema, "comiva.xsd")

constexpr const char* kPrefisso = "qrc:";

// libxml2 resolves the schemas' relative imports against the base address, so
// the resources are offered under "qrc:/..." through an input handler of our own.
int corrisponde(const char* uri) { return uri && std::strncmp(uri, kPrefisso, std::strlen(kPrefisso)) == 0; }

// Called only for addresses that corrisponde accepted. It turns "qrc:/xsd/a.xsd" into the resource
// path ":/xsd/a.xsd" by dropping the prefix and adding ":". A resource that will not open returns
// null, which libxml2 takes as a failed open.
void* apri(const char* uri) {
    auto* f = new QFile(QLatin1Char(':') + QString::fromUtf8(uri + std::strlen(kPrefisso)));
    if (!f->open(QIODevice::ReadOnly)) {
        delete f;
        return nullptr;
    }
    return f;
}

// Returns what QFile::read returns: the bytes read, 0 at the end, -1 on error; libxml2 keeps
// asking for chunks until it gets 0.
int leggi(void* contesto, char* buffer, int len) {
    return static_cast<int>(static_cast<QFile*>(contesto)->read(buffer, len));
}

// Frees the QFile that apri allocated; deleting it also closes it.
int chiudi(void* contesto) {
    delete static_cast<QFile*>(contesto);
    return 0;
}

// Main file of each schema; its relative imports resolve under the same qrc folder. An unlisted
// value gives "", which makes the parse fail.
const char* percorso(SchemaTrasmissione s) {
    switch (s) {
    case SchemaTrasmissione::DatiFattura20: return "qrc:/xsd/datifattura20/DatiFatturav2.0.xsd";
    case SchemaTrasmissione::DatiFattura21: return "qrc:/xsd/datifattura21/DatiFatturav2.1.xsd";
    case SchemaTrasmissione::Ivp2017: return "qrc:/xsd/ivp17/fornituraIvp_2017_v1.xsd";
    case SchemaTrasmissione::Ivp2018: return "qrc:/xsd/ivp18/fornituraIvp_2018_v1.xsd";
    }
    return "";
}

struct LiberaSchema {
    void operator()(xmlSchemaPtr s) const { xmlSchemaFree(s); }
};

QMutex mutexSchemi;

// Each schema is parsed once per process; a parsed schema is read-only and can
// serve any number of validations.
xmlSchemaPtr schemaCompilato(SchemaTrasmissione s, QString& errore) {
    // Indexed by the enum's value, one slot per kind in declaration order. A null slot means not
    // parsed yet or failed, so a failed parse is tried again on the next call.
    static std::array<std::unique_ptr<xmlSchema, LiberaSchema>, 4> schemi;
    static bool registrato = false;
    // One lock covers both the registration and the parse, so two threads neither register the
    // callbacks twice nor parse the same schema at once.
    QMutexLocker blocco(&mutexSchemi);
    if (!registrato) {
        inizRisorseXsd();
        xmlInitParser();
        xmlRegisterInputCallbacks(corrisponde, apri, leggi, chiudi);
        registrato = true;
    }
    auto& voce = schemi[static_cast<size_t>(s)];
    if (!voce) {
        xmlSchemaParserCtxtPtr pc = xmlSchemaNewParserCtxt(percorso(s));
        if (pc) {
            voce.reset(xmlSchemaParse(pc));
            xmlSchemaFreeParserCtxt(pc);
        }
        // errore is written only on failure; on success the caller's string is left as it was.
        if (!voce) errore = QStringLiteral("schema %1 non leggibile").arg(NomeSchema(s));
    }
    return voce.get();
}

// Handed to suErrore as libxml2's user data; primo turns false once the first error is stored.
struct Raccolta {
    EsitoSchema* esito;
    bool primo = true;
};

// Keeps the first fault only: later ones usually follow from it.
void suErrore(void* dati, xmlErrorPtr e) {
    auto* r = static_cast<Raccolta*>(dati);
    // Warnings are dropped. Every error is logged, but only the first fills the result.
    if (!e || e->level < XML_ERR_ERROR) return;
    QString testo = QString::fromUtf8(e->message ? e->message : "").trimmed();
    qCWarning(logSchema).noquote() << "riga" << e->line << testo;
    if (!r->primo) return;
    r->primo = false;
    r->esito->riga = e->line;
    r->esito->dettaglio = testo;
    if (auto* nodo = static_cast<xmlNodePtr>(e->node)) {
        r->esito->elemento = QString::fromUtf8(reinterpret_cast<const char*>(nodo->name));
        // A value is taken only from an element whose single child is text, such as
        // <Numero>12</Numero>. For an element with nested children, valore stays null and
        // descrizione leaves it out.
        if (nodo->type == XML_ELEMENT_NODE && nodo->children && !nodo->children->next &&
            nodo->children->type == XML_TEXT_NODE) {
            xmlChar* c = xmlNodeGetContent(nodo);
            r->esito->valore = QString::fromUtf8(reinterpret_cast<const char*>(c));
            xmlFree(c);
        }
    }
}

}  // namespace

QString NomeSchema(SchemaTrasmissione s) {
    switch (s) {
    case SchemaTrasmissione::DatiFattura20: return QStringLiteral("DatiFattura 2.0");
    case SchemaTrasmissione::DatiFattura21: return QStringLiteral("DatiFattura 2.1");
    case SchemaTrasmissione::Ivp2017: return QStringLiteral("IVP 2017");
    case SchemaTrasmissione::Ivp2018: return QStringLiteral("IVP 2018");
    }
    return {};
}

QString EsitoSchema::descrizione() const {
    if (valido) return {};
    if (elemento.isEmpty())
        return riga > 0 ? QStringLiteral("struttura non valida alla riga %1").arg(riga)
                        : QStringLiteral("file non leggibile come XML");
    QString d = QStringLiteral("elemento <%1> non valido").arg(elemento);
    if (!valore.isNull()) d += QStringLiteral(" (valore \"%1\")").arg(valore);
    if (riga > 0) d += QStringLiteral(" alla riga %1").arg(riga);
    return d;
}

EsitoSchema ValidaSchema(const QString& file, SchemaTrasmissione s) {
    // Read on a checked descriptor: whatever another user put at the name
    // since the file was written, no database this process holds is opened
    // (and closed, which would drop SQLite's locks on it).
    EsitoSchema esito;
    // Lettura may throw ErroreRun; its text becomes the detail and valido stays false.
    AccessoFile letto;
    try {
        letto = AccessoFile::Lettura(file, QStringLiteral("ValidaSchema"));
    } catch (const ErroreRun& e) {
        esito.dettaglio = e.descrizione();
        return esito;
    }
    QByteArray contenuto;
    if (!letto.Aperto() || !LeggiDaDescrittore(letto.Descrittore(), contenuto)) {
        // errno is read when the descriptor opened but the read failed; otherwise the error kept
        // by the open attempt is used.
        esito.dettaglio =
            QStringLiteral("file non leggibile: %1").arg(MotivoUscita(letto.Aperto() ? errno : letto.Errore()));
        return esito;
    }
    return ValidaSchema(contenuto, file, s);
}

EsitoSchema ValidaSchema(const QByteArray& contenuto, const QString& nome, SchemaTrasmissione s) {
    EsitoSchema esito;
    QString errore;
    xmlSchemaPtr schema = schemaCompilato(s, errore);
    if (!schema) {
        esito.dettaglio = errore;
        qCWarning(logSchema).noquote() << errore;
        return esito;
    }
    Raccolta raccolta{&esito};
    // XML_PARSE_NONET stops the document from loading anything over the network. The NOERROR and
    // NOWARNING flags keep parser messages off the console, since a parse failure is reported
    // through xmlGetLastError below.
    xmlDocPtr doc = xmlReadMemory(contenuto.constData(), static_cast<int>(contenuto.size()),
                                  QFile::encodeName(nome).constData(), nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) {
        const xmlError* e = xmlGetLastError();
        esito.riga = e ? e->line : 0;
        esito.dettaglio = QStringLiteral("file non leggibile come XML");
        // libxml2 keeps the last error; it is cleared so that a later parse does not report this
        // one.
        xmlResetLastError();
        return esito;
    }
    xmlSchemaValidCtxtPtr vc = xmlSchemaNewValidCtxt(schema);
    xmlSchemaSetValidStructuredErrors(vc, suErrore, &raccolta);
    // libxml2 answers 0 for a valid document, a positive code for an invalid one and -1 for an
    // internal failure.
    const int rc = xmlSchemaValidateDoc(vc, doc);
    xmlSchemaFreeValidCtxt(vc);
    xmlFreeDoc(doc);
    esito.valido = rc == 0;
    // A failure that reached no error through suErrore still gets a detail carrying the code.
    if (!esito.valido && esito.dettaglio.isEmpty()) esito.dettaglio = QStringLiteral("validazione non riuscita (%1)").arg(rc);
    return esito;
}

}  // namespace comiva
