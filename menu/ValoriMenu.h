#pragma once
// The menu's named values, names without regard to case: those of its own
// file, then those of its two settings files (the file common to all
// terminals, then this terminal's, which wins), then what the program writes.
//
// The PDF and e-mail values (components/menu/VociPdfEmail.h): with numbered
// sending configurations in use ("EmailTipoNum" 1 to 3) the configuration it
// names is kept under the names without digit, which the print reads, both
// ways: a write of either name sets the other. When numbered configurations
// come into use, the values without digit become those of the first.
// "ScriviIniComuni" stores or removes the selected values in a settings file
// (section [Valori]); "LeggiIniComuni" reads the settings files again, and
// the PDF and e-mail values that they no longer hold go back to those of the
// menu's own file, as at a start. A settings file that holds an e-mail
// password, or is about to, is written readable by nobody else
// (FileIni::Accesso::Riservato).
#include "ConfigMenu.h"

#include "components/core/Valore.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <sys/types.h>

class ValoriMenu {
public:
    // `propri`: the named values of the menu's own file, by lower-case name.
    // `scrittoriPropri`: who besides the menu's user could have written its
    // own file (ScrittoriInTesto), empty when nobody.
    // The two settings files are read and written at the places walked
    // (and judged) when the menu's file was read.
    // `fileProprio` names the menu's file in the notices.
    ValoriMenu(QHash<QString, Valore> propri, FileValori fileComune, FileValori fileTerminale,
               QString scrittoriPropri = {}, const QString& fileProprio = {});

    // Reads the settings files over the menu's own values. Raises ErroreRun
    // when a file is there but cannot be read; the values stay as they were.
    void RileggiFile();

    std::optional<Valore> Leggi(const QString& nome) const;
    // The owner of the settings file that gave the value of `nome`, when he
    // is another user than the menu's; nothing for a value of the menu's own
    // file, of a file of the menu's user, or written since by the program.
    // The program writes its e-mail log only where that user could himself.
    std::optional<uid_t> Proprietario(const QString& nome) const;
    // Everyone who could have written the file that gave the value of
    // `nome` (ScrittoriInTesto), when that is anyone besides the menu's user
    // and the administrator; empty otherwise. A value is trusted only as far
    // as they are.
    //
    // A file others could write gives only what cannot harm the user:
    // recipients, texts, choices of layout, the PDF's name and the
    // company's database (judged where they are used); every other value
    // of it is passed over. Each configuration's sending values (method,
    // server and its kind, port, SSL and its folder, login, password) come
    // together from one file, the last that gives any of them. What was
    // passed over is in Avvisi(), naming the file and who could write it.
    QString Scrittori(const QString& nome) const;
    const QStringList& Avvisi() const { return avvisi_; }
    // Raises ErroreRun for a selection that is not one, or when a settings
    // file cannot be written: the keys that could not are named.
    void Scrivi(const QString& nome, const Valore& valore);

    const QString& FileComune() const { return fileComune_.nome; }
    const QString& FileTerminale() const { return fileTerminale_.nome; }

private:
    int ConfigurazioneAttiva() const;
    void Imposta(const QString& nome, const std::optional<Valore>& valore);
    void MostraConfigurazione(int configurazione);
    // The value of `da`, and who gave it, also under `a`.
    void Copia(const QString& da, const QString& a);
    void SalvaCancella(const QString& comando);
    QStringList NomiSelezionati(const QString& selezione) const;

    QHash<QString, Valore> propri_;
    QHash<QString, Valore> valori_;
    QHash<QString, uid_t> proprietari_;  // by lower-case name: see Proprietario
    QHash<QString, QString> scrittori_;  // by lower-case name: see Scrittori
    QString scrittoriPropri_;
    QStringList avvisi_;
    QStringList avvisiPropri_;  // those of the menu's own file
    FileValori fileComune_;
    FileValori fileTerminale_;
};
