#pragma once
// An error whose description already tells the user, in plain words, what is
// wrong and what to do: the standard error text shows it as it is, without
// the number and the source meant for the support. Caught as any ErroreRun,
// so the work it stops still ends as a failure.
#include "components/core/ErroreRun.h"

class ErroreSpiegato : public ErroreRun {
public:
    using ErroreRun::ErroreRun;
};
