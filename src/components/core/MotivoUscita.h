#pragma once
// The reason of a system's refusal, as the user reads it: every unit that
// tells one, the file door and the swap of a recovered database among them,
// says it in the same words.
#include <QString>

// The reason of a system's refusal `errore` (errno) as the user reads it.
QString MotivoUscita(int errore);
