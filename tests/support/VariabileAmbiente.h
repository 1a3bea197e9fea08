#pragma once
// An environment variable set (or removed) for one test, and put back as it
// was when the object goes.
#include <QByteArray>
#include <QtGlobal>

class VariabileAmbiente {
public:
    // `valore` null: the variable is removed.
    VariabileAmbiente(const char* nome, const QByteArray& valore)
        : nome_(nome), prima_(qgetenv(nome)), cera_(qEnvironmentVariableIsSet(nome)) {
        if (valore.isNull())
            qunsetenv(nome);
        else
            qputenv(nome, valore);
    }
    ~VariabileAmbiente() {
        if (cera_)
            qputenv(nome_, prima_);
        else
            qunsetenv(nome_);
    }
    VariabileAmbiente(const VariabileAmbiente&) = delete;
    VariabileAmbiente& operator=(const VariabileAmbiente&) = delete;

private:
    const char* nome_;
    QByteArray prima_;
    bool cera_;
};
