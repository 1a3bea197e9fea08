#pragma once
// What the menu stand-in knows, read from its own settings file:
//
//   [Menu]
//   Chiave=MENU01            menu key; names the local socket (default "m" + pid)
//   Programma=../comiva      the program to start (relative paths: from this file's folder)
//   ChiavePrg=COMIVA         the program's key in the menu (switch "P", first word)
//   FileIni=qorwin.ini       main settings file handed over by FileImpostazioni
//   SwitchI=                 when set, passed to the program as switch "I"
//   DbMenu=comune.db         shared database: entries' captions (MenuDett), GetParamDbMenu
//   DataLavoro=31/03/2018    working date (default today)
//   Terminale=TERM01         terminal name (default the host name)
//   Help=aiuto.chm           help file, switch "H" of the launch parameter
//   TipoForm=0               window state of the first form
//   IniComune=menu_comune.ini          settings file of the PDF and e-mail values common to all
//                                      terminals (default: that name beside this file)
//   IniTerminale=menu_TERM01.ini       this terminal's (default: "menu_" + Terminale + ".ini" beside this file)
//   [Valori]
//   NomeDBAzie=ditta01.db    named values, names without regard to case
//   [Personal.Tutti]
//   DataMinima=01/01/1900    personal parameters: "Personal.Tutti.§DataMinima"
#include "components/core/Valore.h"
#include "components/db/CartellaTenuta.h"
#include "components/db/GestoreDb.h"

#include <QDate>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>

// A settings file of the menu's values, its name walked once where the
// menu's file names it, by the rule of its saves (only this user's and the
// administrator's links followed; FileIni): whoever may have written the
// menu's file is judged on this place, and the values are read and written
// there (ValoriMenu), never by the name again.
struct FileValori {
    QString nome;  // as the menu's file names it: for messages only
    std::shared_ptr<const CartellaTenuta> posto;  // null where the walk was refused
    QString rifiuto;                              // why (another user's link on the way)
};
FileValori TieniFileValori(const QString& nome);

struct ConfigMenu {
    QString fileMenu;  // this file, for the messages that name it
    QString chiaveMenu;
    QString programma;
    QString chiavePrg = QStringLiteral("COMIVA");
    QString fileIni;
    QString switchI;
    // The shared database, its name walked once where this file names it:
    // judged on that place, and read there (DbMenu). None when not named.
    std::optional<DatabaseRaggiunto> dbMenu;
    QDate dataLavoro = QDate::currentDate();
    QString terminale;
    QString help;
    int tipoForm = 0;
    FileValori iniComune;
    FileValori iniTerminale;
    // Named values and personal parameters, keyed by lower-case name.
    QHash<QString, Valore> valori;
    // Who besides the menu's user could have written this file
    // (ScrittoriInTesto), empty when nobody. Then the program it names must
    // be a file only the user or the administrator could have written, on a
    // path nobody else can rename, and every file it names a place each of
    // them could reach himself; otherwise the file is refused.
    QString scrittori;

    // False with a message when the file cannot be read.
    static bool Leggi(const QString& file, ConfigMenu& cfg, QString& errore);

private:
    static bool DiChiPuoScriverlo(const ConfigMenu& cfg, QString& errore);
};

// The menu reads whole sections, which the settings-file engine does not
// give: "[Section]" and "key=value" lines, ";" comments, blanks trimmed, in
// file order.
using SezioniIni = QList<QPair<QString, QList<QPair<QString, QString>>>>;
SezioniIni LeggiSezioniIni(const QByteArray& dati);
