#!/usr/bin/env bash
# The names of the tests that passed only on their rerun, read from a ctest
# log: a test failed then passed is named, with a parametrised name whole;
# one that passed at once, one skipped and one failed twice are not.
set -euo pipefail
seconde="$1"
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
cat > "$t/log" <<'LOG'
    Start 1: Suite.Instabile
1/5 Test #1: Suite.Instabile ..................***Failed    0.12 sec
    Start 2: Suite.Sana
2/5 Test #2: Suite.Sana .......................   Passed    0.01 sec
    Start 1: Suite.Instabile
    Test #1: Suite.Instabile ..................   Passed    0.02 sec
3/5 Test #3: Suite.Saltata ....................***Skipped   0.02 sec
4/5 Test #4: Motori/Prova.Caso/Server  # GetParam() = 4-byte object <01-00 00-00> ...***Exception: SegFault  0.3 sec
    Test #4: Motori/Prova.Caso/Server  # GetParam() = 4-byte object <01-00 00-00> ...   Passed    0.2 sec
5/5 Test #5: Suite.Guasta .....................***Failed    0.01 sec
    Test #5: Suite.Guasta .....................***Failed    0.01 sec
LOG
atteso='passato solo alla seconda prova: Suite.Instabile
passato solo alla seconda prova: Motori/Prova.Caso/Server'
uscita=$("$seconde" "$t/log")
[ "$uscita" = "$atteso" ] || { printf 'FAIL: got\n%s\nexpected\n%s\n' "$uscita" "$atteso"; exit 1; }
echo "seconde-prove: 1 passed, 0 failed"
