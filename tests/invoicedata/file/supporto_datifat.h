/*
 * Builds fixtures for invoice-data runs: column maps for accounts, registration headers and detail
 * lines are made from defaults plus overrides, then inserted into the company database through
 * AmbienteDatiFat. The environment's constructor must run before any insert, since it fills the
 * Stati rows, installs the context with scripted dialogs and menu, creates the output folder and
 * sets the writer's fields. Tests then read results back through Colonna, Messaggi and
 * FileInCartella, and check a written file with xmllint against the 2.0 or 2.1 schema.
 */
#pragma once
// A company database with the invoice-data tables, rows of a communication
// built from a few fields, the writer set for a run, and the check of a
// written file against both published invoice-data schemas.
#include "invoicedata/file/StDatiFat.h"

#include "components/db/GestoreDb.h"
#include "components/menu/MenuClientFinto.h"
#include "components/platform/DialoghiScriptati.h"
#include "contesto/Contesto.h"
#include "support/Fixture.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <sqlite3.h>
#include <gtest/gtest.h>

namespace datifat {

using Colonne = QMap<QString, Valore>;

// The base is taken by value, so overrides replace keys of the same name and add new ones; for
// example, a base with NumReg 1 merged with {NumReg: 2} gives NumReg 2 and leaves every other key
// as it was.
inline Colonne unisci(Colonne base, const Colonne& modifiche) {
    for (auto it = modifiche.begin(); it != modifiche.end(); ++it) base[it.key()] = it.value();
    return base;
}

// The pairs come out in QMap key order, which is alphabetical by column name, not the order the
// map was written in.
inline std::vector<std::pair<QString, Valore>> coppie(const Colonne& c) {
    std::vector<std::pair<QString, Valore>> v;
    for (auto it = c.begin(); it != c.end(); ++it) v.emplace_back(it.key(), it.value());
    return v;
}

inline void CreaTabelle(FixtureDb& db) {
    // Only inserts five Stati rows, including one whose Iso has three letters.
    db.Esegui(db.idAzienda, QStringLiteral(
        "INSERT INTO Stati (Stato, Descrizione, Iso, Cee) VALUES "
        "('ITA','Italia','IT','S'),('DEU','Germania','DE','S'),('GBR','Regno Unito','GB','N'),"
        "('USA','Stati Uniti','US','N'),('XXX','Codice errato','XYZ','N')"));
}

// An Italian legal person with a VAT number.
inline Colonne conto(const QString& c, const QString& descrizione = QStringLiteral("ROSSI SRL")) {
    return {{"Gruppo", "04"}, {"Mastro", "10"}, {"Conto", c}, {"Descrizione", descrizione},
            {"RagSoc", descrizione}, {"StatoGiurid", "G"}, {"PartIva", "01234567897"}, {"CodFisc", ""},
            {"Indirizzo", "Via Roma 1"}, {"CAP", "20100"}, {"Comune", "Milano"}, {"Pr", "MI"}, {"Stato", "ITA"}};
}

// A registration of 2017, communication 2, with its account.
inline Colonne testata(const QString& tipo, int numReg, const QString& c, const Colonne& modifiche = {}) {
    // The defaults use the same year and communication as the writer's fields (2017, 2). NumDoc
    // comes from numReg, so 7 gives "7/A". NumInv is 0 and NomeFile is null, the values the tests
    // read back as unmarked.
    return unisci({{"AnnoCom", 2017}, {"NumCom", 2}, {"AnnoReg", 2017}, {"NumReg", numReg}, {"NumCanc", 0},
                   {"Tipo", tipo}, {"Stato", "N"}, {"NumInv", 0}, {"Progr", 0}, {"GruppoPartita", "04"},
                   {"MastroPartita", "10"}, {"ContoPartita", c}, {"TipoDocumento", "TD01"},
                   {"DataDoc", QDate(2017, 3, 5)}, {"NumDoc", QStringLiteral("%1/A").arg(numReg)},
                   {"DataReg", QDate(2017, 3, 6)}, {"NomeFile", Valore::null()}, {"BollaDoganale", "N"}},
                  modifiche);
}

// By default a line has 22 percent on a taxable 100 with tax 22. Tests pass modifiche to push one
// value out of range, such as ImponibileImporto.
inline Colonne riga(const QString& tipo, int numReg, int numDet, const Colonne& modifiche = {}) {
    return unisci({{"AnnoCom", 2017}, {"NumCom", 2}, {"AnnoReg", 2017}, {"NumReg", numReg}, {"NumCanc", 0},
                   {"Tipo", tipo}, {"Stato", "N"}, {"NumDet", numDet}, {"Aliquota", 22.0}, {"Natura", ""},
                   {"ImponibileImporto", 100.0}, {"Imposta", 22.0}, {"EsigibilitaIva", "I"},
                   {"Detraibile", Valore::null()}, {"Deducibile", Valore::null()}},
                  modifiche);
}

// "" when xmllint finds the file valid against the schema; otherwise what it said.
inline QString esitoSchema(const QString& file, const QString& xsd) {
    QProcess p;
    // The schema path is CartellaXsd plus the relative xsd. --nonet stops network fetches, and
    // --noout keeps the document itself off stdout.
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--nonet"), QStringLiteral("--noout"), QStringLiteral("--schema"),
                                        CartellaXsd() + xsd, file});
    // After 120000 ms the result is a non-empty message, so a hung xmllint counts as a failure.
    if (!p.waitForFinished(120000)) return QStringLiteral("xmllint non terminato");
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return {};
    const QString e = QString::fromLocal8Bit(p.readAllStandardError());
    // A crash or a silent failure still gives a non-empty text: the exit code stands in when
    // stderr is empty.
    return e.isEmpty() ? QStringLiteral("xmllint: uscita %1").arg(p.exitCode()) : e;
}
inline QString esito20(const QString& f) { return esitoSchema(f, QStringLiteral("/datifattura20/DatiFatturav2.0.xsd")); }
inline QString esito21(const QString& f) { return esitoSchema(f, QStringLiteral("/datifattura21/DatiFatturav2.1.xsd")); }

inline QByteArray leggi(const QString& percorso) {
    QFile f(percorso);
    // A missing or unreadable file gives an empty array, so content checks fail instead of
    // throwing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The lines of a file without their indentation.
inline QStringList righe(const QByteArray& contenuto) {
    QStringList r;
    // Decodes as Latin-1 and splits only on CRLF, dropping empty lines. Only leading tabs are
    // stripped, not spaces.
    for (QString l : QString::fromLatin1(contenuto).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        while (l.startsWith(QLatin1Char('\t'))) l.remove(0, 1);
        r << l;
    }
    return r;
}

// A company database with the tables, the context, a scripted dialog
// service and menu, and a writer set for a single-company trial run.
class AmbienteDatiFat {
public:
    // The Stati rows go in before the context is installed. The year, communication and send
    // number match the defaults of testata and riga, so the rows built there fall inside this run.
    explicit AmbienteDatiFat(Motore motore = Motore::File) : db(motore) {
        CreaTabelle(db);
        contesto = db.InstallaContesto();
        contesto->ggDialoghi = dialoghi;
        contesto->ggMenuClient = menu;
        cartella = db.Cartella() + QStringLiteral("/invio");
        // mkpath also creates any missing parent folders.
        QDir().mkpath(cartella);
        st.osIdDbase = db.idAzienda;
        st.osIdAzienda = QStringLiteral("01");
        st.osDescAzie = QStringLiteral("Ditta di prova");
        st.oiAnno = 2017;
        st.oiNumCom = 2;
        st.oiNumInvio = 1;
        st.osCosaEstr = QStringLiteral("E");
        st.oiTipoSta = 0;
        st.osDirInvio = cartella;
        st.osCodiceFiscaleDitta = QStringLiteral("01234567897");
        st.osPartitaIvaDitta = QStringLiteral("01234567897");
        st.osDittaRagSoc = QStringLiteral("Ditta di prova srl");
        st.osStatoGiurid = QStringLiteral("G");
        st.obEstrFile = true;
        st.obStampa = false;
        st.oiMaxClie = 1000;
    }

    void Conto(const Colonne& c) { db.Inserisci(db.idAzienda, QStringLiteral("PianoConti"), coppie(c)); }
    void Registrazione(const Colonne& t, const QList<Colonne>& righe) {
        db.Inserisci(db.idAzienda, QStringLiteral("DatiFatTest"), coppie(t));
        // The header row is written first, then each detail row in list order.
        for (const Colonne& r : righe) db.Inserisci(db.idAzienda, QStringLiteral("DatiFatDett"), coppie(r));
    }
    // A client or supplier registration of one line on its own account.
    void Semplice(const QString& tipo, int numReg, const QString& c) {
        Registrazione(testata(tipo, numReg, c), {riga(tipo, numReg, 1)});
    }
    // n client counterparties of one registration each, accounts 000001.. in
    // the order of their descriptions.
    void Clienti(int n) {
        for (int i = 1; i <= n; ++i) {
            // Zero-padded to width 6, so i = 7 gives "000007" and "CLIENTE 000007". Descriptions
            // then sort the same way as the account numbers.
            const QString c = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
            Conto(conto(c, QStringLiteral("CLIENTE %1").arg(c)));
            Semplice(QStringLiteral("E"), i, c);
        }
    }

    // What a column of a registration holds.
    Valore Colonna(int numReg, const QString& colonna, const QString& tipo = QStringLiteral("E")) {
        // Queries the SQLite handle directly and reads only the first matching row. The result is
        // null when no row matches or the value is SQL NULL; otherwise it is text, so an integer
        // comes back as "0".
        sqlite3* h = db.gestDb->DatabaseDaId(db.idAzienda)->Handle();
        sqlite3_stmt* s = nullptr;
        const QString sql = QStringLiteral("SELECT %1 FROM DatiFatTest WHERE NumReg = %2 AND Tipo = '%3'")
                                .arg(colonna).arg(numReg).arg(tipo);
        sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &s, nullptr);
        Valore v = Valore::null();
        if (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_type(s, 0) != SQLITE_NULL)
            v = Valore(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))));
        sqlite3_finalize(s);
        return v;
    }

    QStringList Messaggi() const { return dialoghi->testi(); }
    // Folders are listed too, so a directory placed at a file's name shows up. Entries are sorted
    // by name.
    QStringList FileInCartella() const { return QDir(cartella).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name); }
    QString Percorso(const QString& nome) const { return cartella + QLatin1Char('/') + nome; }

    FixtureDb db;
    std::shared_ptr<Contesto> contesto;
    // Member initializers run before the constructor body, so the dialogs and menu already exist
    // when the constructor hands them to the context.
    std::shared_ptr<DialoghiScriptati> dialoghi = std::make_shared<DialoghiScriptati>();
    std::shared_ptr<MenuClientFinto> menu = std::make_shared<MenuClientFinto>();
    QString cartella;
    stDatiFat st;
};

}  // namespace datifat
