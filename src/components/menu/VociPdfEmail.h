#pragma once
// The PDF and e-mail parameters that the program and its menu share: the
// menu's named value of each of the 22 items of the print options dialog's
// e-mail panel, and the items that exist once for each of the three sending
// configurations. With numbered configurations in use ("EmailTipoNum" 1 to
// 3) such an item of configuration c is named with the digit c + 1
// ("EmailLogin2"); the print always reads the names without digit, where the
// menu keeps the configuration that "EmailTipoNum" names.
//
// The panel asks the menu to store or remove items with the command value
// "ScriviIniComuni": "+" (store) or "-" (remove), the selection, "V". The
// selection is "g" (the settings file common to all terminals) or "p" (this
// terminal's), then one character per item 1 to 22 for each configuration:
// "S" selected, "N" not, "X" where the item has no place (in the second and
// third configuration every item that is not per configuration, and 22).
// "LeggiIniComuni" has the menu read its settings files again.
#include <algorithm>
#include <iterator>

namespace VociPdfEmail {

inline constexpr int NumVoci = 22;
inline constexpr int NumConfigurazioni = 3;

// Item 5 is the recipient: its named values are listed in NomiDestinatario.
inline constexpr const char* Nomi[NumVoci + 1] = {
    "",
    "UsaPdfCreator", "UsaPdf995", "PdfNomeFile", "CreatorAutosaveStart", "EmailTo",
    "EmailTipoInvio", "EmailFileLog", "EmailInd", "EmailCentro", "EmailSMTPtipo",
    "EmailServerSMTP", "EmailReplay", "EmailFlagNotifica", "EmailLogin", "EmailPwd",
    "StampeEmail", "EmailNumTesto", "EmailPersOggetto", "EmailNumPorta", "EmailUsaSSL",
    "EmailDirStunnel", "EmailTipoNum"};
inline constexpr const char* NomiDestinatario[5] = {"EmailTo1", "EmailTo2", "EmailTo3", "EmailToNum", "EmailTo"};

// The items of each sending configuration, in the panel's order.
inline constexpr int VociConfigurazione[13] = {6, 19, 17, 11, 10, 14, 15, 8, 12, 9, 18, 20, 21};

inline constexpr int VoceTipoNum = 22;
// The e-mail password (per configuration).
inline constexpr int VocePwd = 15;

constexpr bool PerConfigurazione(int voce) {
    return std::find(std::begin(VociConfigurazione), std::end(VociConfigurazione), voce) !=
           std::end(VociConfigurazione);
}

// Length of the selection: the file's letter and three blocks of items.
inline constexpr int LunghezzaSelezione = 1 + NumConfigurazioni * NumVoci;

}  // namespace VociPdfEmail
