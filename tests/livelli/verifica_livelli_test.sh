#!/usr/bin/env bash
# The include check on small trees: a clean one passes; an include upward,
# one beside, and a loop of units are each named with the file.
set -euo pipefail
verifica="$1"
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
mk() { mkdir -p "$(dirname "$t/$1")"; printf '%s\n' "${@:2}" > "$t/$1"; }

mk src/components/db/Db.h '#pragma once'
mk src/common/Uno.cpp '#include "components/db/Db.h"' '#include "common/Uno.h"'
mk src/common/Uno.h '#pragma once'
"$verifica" "$t" > "$t/out" || { cat "$t/out"; echo "FAIL: clean tree refused"; exit 1; }

mk src/components/db/Db.cpp '#include "contesto/Contesto.h"'
mk src/contesto/Contesto.h '#pragma once'
mk src/settlement/Liq.cpp '#include "invoicedata/Dat.h"'
mk src/invoicedata/Dat.h '#pragma once'
mk src/common/A.h '#include "common/B.h"'
mk src/common/B.cpp '#include "common/A.h"'
mk src/common/B.h '#pragma once'
if "$verifica" "$t" > "$t/out"; then cat "$t/out"; echo "FAIL: faults passed"; exit 1; fi
for atteso in 'components/db/Db.cpp:1: include "contesto/Contesto.h", che sta sopra' \
              'settlement/Liq.cpp:1: include "invoicedata/Dat.h", che sta accanto' \
              'ciclo di include: common/A -> common/B -> common/A'; do
  grep -qF "$atteso" "$t/out" || { cat "$t/out"; echo "FAIL: missing: $atteso"; exit 1; }
done

# Raw file calls: the door and the units of the list may make them; any
# other unit that does is named, and comments, texts and the names of other
# things' members do not count.
t2=$(mktemp -d)
trap 'rm -rf "$t" "$t2"' EXIT
mk2() { mkdir -p "$(dirname "$t2/$1")"; printf '%s\n' "${@:2}" > "$t2/$1"; }
mk2 src/components/db/AccessoFile.cpp 'int f(const char* p) { return ::unlink(p) + ::open(p, 0); }'
mk2 src/common/Testo.cpp '// rename() replaces the name' 'QString t = "open(";' 'void g(QString& s) { s.remove(0, 1); }' \
    'bool h(QFile& f, int fd) { return f.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle); }'
"$verifica" "$t2" > "$t2/out" || { cat "$t2/out"; echo "FAIL: the door or harmless code refused"; exit 1; }
mk2 src/common/Scrive.cpp 'void s(const char* p) {' '    ::unlink(p);' '}'
mk2 src/print/Salva.cpp 'bool s(QFile& f) { return f.open(QIODevice::WriteOnly); }' 'QSaveFile x;'
mk2 menu/Blocco.cpp 'bool b() { return QDir().mkpath("x"); }'
if "$verifica" "$t2" > "$t2/out"; then cat "$t2/out"; echo "FAIL: raw calls passed"; exit 1; fi
for atteso in 'common/Scrive.cpp:2: chiamata diretta "::unlink("' \
              'print/Salva.cpp:1: chiamata diretta ".open(QIODevice::WriteOnly"' \
              'print/Salva.cpp:2: chiamata diretta "QSaveFile"' \
              'menu/Blocco.cpp:1: chiamata diretta ".mkpath("'; do
  grep -qF "$atteso" "$t2/out" || { cat "$t2/out"; echo "FAIL: missing: $atteso"; exit 1; }
done
[ "$(grep -c 'chiamata diretta' "$t2/out")" = 4 ] || { cat "$t2/out"; echo "FAIL: more than the raw calls named"; exit 1; }
echo "verifica-livelli: 4 passed, 0 failed"
