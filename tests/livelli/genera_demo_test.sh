#!/usr/bin/env bash
# The demo generator in a folder other users share: another user's link at
# the demo's name, or on its path, and another user's folder are refused with
# nothing removed where they lead; a folder it makes is new and private
# (0700, whatever the umask); a link of the user's own is followed.
#   genera_demo_test.sh <tools/genera_demo.sh>
set -euo pipefail
genera=$(realpath "$1")
altro=60002  # another member of the office
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
# The companies' tool is all the generator needs to get past its checks.
mkdir "$t/bin"
printf '#!/bin/sh\nexit 0\n' > "$t/bin/genera_contabilita"
chmod +x "$t/bin/genera_contabilita"

falliti=0
prepara() {  # a private folder with a company in it, and the office's folder
  rm -rf "$t/caso"
  mkdir -p "$t/caso/privata" "$t/caso/ufficio"
  chmod 0700 "$t/caso/privata"
  chmod 1777 "$t/caso/ufficio"
  echo azienda > "$t/caso/privata/ditta01.db"
}
intatta() { echo azienda | cmp -s - "$t/caso/privata/ditta01.db"; }
esito() {  # name, condition
  if eval "$2"; then echo "ok: $1"; else echo "FAIL: $1"; cat "$t/out"; falliti=$((falliti + 1)); fi
}

# name | how the demo's path is made | demo path | expected: refused? | text of the refusal
while IFS='|' read -r nome fai percorso rifiutato testo; do
  prepara
  (cd "$t/caso" && eval "$fai")
  if (umask 000; "$genera" "$t/caso/$percorso" "$t/bin/comiva") > "$t/out" 2>&1; then riuscito=1; else riuscito=0; fi
  if [ "$rifiutato" = si ]; then
    esito "$nome: refused" '[ $riuscito = 0 ] && grep -qF "$testo" "$t/out"'
    esito "$nome: the private company is left" intatta
  else
    esito "$nome: made" '[ $riuscito = 1 ] && [ -f "$t/caso/$percorso/menu.ini" ]'
  fi
done <<'CASI'
another user's link at the demo's name|ln -s ../privata ufficio/demo && chown -h 60002 ufficio/demo|ufficio/demo|si|è un collegamento di
another user's link on the demo's path|ln -s privata ufficio/sotto && chown -h 60002 ufficio/sotto|ufficio/sotto/.|si|è un collegamento di
another user's folder at the demo's name|mkdir ufficio/demo && echo x > ufficio/demo/ditta01.db && chown -R 60002 ufficio/demo|ufficio/demo|si|non è dell'utente
the user's own link|ln -s ../privata ufficio/demo|ufficio/demo|no|
a new folder|:|ufficio/nuova/demo|no|
CASI

# A folder the generator makes is its own and private.
prepara
(umask 000; "$genera" "$t/caso/ufficio/demo" "$t/bin/comiva") > "$t/out" 2>&1 || true
esito "a folder made is private" '[ "$(stat -c %a "$t/caso/ufficio/demo")" = 700 ]'

# An older demo in the user's own folder is made again: its databases go,
# a link among them is removed as a link and what it leads to stays.
prepara
mkdir -m 0700 "$t/caso/demo"
echo vecchia > "$t/caso/demo/versione-demo"
touch "$t/caso/demo/menu.ini"
ln -s ../privata/ditta01.db "$t/caso/demo/ditta09.db"
chown -h "$altro" "$t/caso/demo/ditta09.db"
"$genera" "$t/caso/demo" "$t/bin/comiva" > "$t/out" 2>&1 || true
esito "an older demo: a link among its databases removed as a link" '[ ! -L "$t/caso/demo/ditta09.db" ] && intatta'

# The demo's own folder in the office's folder, swapped for another user's
# link to the private folder while the generator walks the path: when it
# resolves the path (a "realpath" that swaps first), or at the n-th moment
# around its looks at the name (a "stat" that swaps just before its k-th
# look, n = 2k-1, or just after it, n = 2k): before the look that follows
# the name where it leads (3), after the last look before the step (6).
# The generator steps into nothing it did not judge: refused, the private
# company left. The swap is made by stand-ins for the two commands, first
# on the PATH.
mkdir -p "$t/scambio"
cat > "$t/scambio/scambia" <<'SH'
#!/bin/sh
# Once: the demo's folder goes aside, another user's link takes its name.
[ -e "$SCAMBIO/fatto" ] && exit 0
touch "$SCAMBIO/fatto"
mv "$SCAMBIO_CARTELLA/demo" "$SCAMBIO_CARTELLA/demo.vera"
ln -s ../privata "$SCAMBIO_CARTELLA/demo"
chown -h 60002 "$SCAMBIO_CARTELLA/demo"
SH
cat > "$t/scambio/realpath" <<'SH'
#!/bin/sh
"$SCAMBIO/scambia"
exec /usr/bin/realpath "$@"
SH
cat > "$t/scambio/stat" <<'SH'
#!/bin/sh
for a in "$@"; do last=$a; done
momento() {  # counts the moments around the looks at "demo"; swaps at the chosen one
  case $last in */demo|demo) ;; *) return 0 ;; esac
  n=$(($(cat "$SCAMBIO/momenti" 2>/dev/null || echo 0) + 1)); echo "$n" > "$SCAMBIO/momenti"
  [ "$n" != "$SCAMBIO_MOMENTO" ] || "$SCAMBIO/scambia"
}
momento
/usr/bin/stat "$@"; esito=$?
momento
exit $esito
SH
chmod +x "$t/scambio/scambia" "$t/scambio/realpath" "$t/scambio/stat"
for momento in 3 6; do
  prepara
  mkdir -m 0700 "$t/caso/ufficio/demo"
  rm -f "$t/scambio/fatto" "$t/scambio/momenti"
  if PATH="$t/scambio:$PATH" SCAMBIO="$t/scambio" SCAMBIO_CARTELLA="$t/caso/ufficio" SCAMBIO_MOMENTO=$momento \
    "$genera" "$t/caso/ufficio/demo" "$t/bin/comiva" > "$t/out" 2>&1; then riuscito=1; else riuscito=0; fi
  esito "the folder swapped for another user's link (moment $momento): refused" \
    '[ $riuscito = 0 ] && grep -qF "è cambiata durante la verifica" "$t/out"'
  esito "the folder swapped for another user's link (moment $momento): the private company is left" intatta
done

# The user's own demo folder where others may write: another member (a real
# second user, through setpriv) has put his links at the databases' names,
# leading to the user's private company. The generator refuses the folder
# and writes nothing through them; the same folder private is made.
membro() { setpriv --reuid="$altro" --regid=60010 --clear-groups "$@"; }
# name | how others may write the folder | refused?
while IFS='|' read -r nome apri rifiutato; do
  prepara
  mkdir -m 0700 "$t/caso/demo"
  chgrp 60010 "$t/caso/demo"
  chmod o+x "$t" "$t/caso"
  chmod 0755 "$t/caso/privata"
  (cd "$t/caso/demo" && eval "$apri")
  for n in ditta01.db ditta02.db comune.db; do
    membro ln -s ../privata/ditta01.db "$t/caso/demo/$n" 2>/dev/null || true
  done
  chmod 0700 "$t/caso/privata"
  if "$genera" "$t/caso/demo" "$t/bin/comiva" > "$t/out" 2>&1; then riuscito=1; else riuscito=0; fi
  if [ "$rifiutato" = si ]; then
    esito "$nome: refused" '[ $riuscito = 0 ] && grep -qF "possono scrivere altri utenti" "$t/out"'
    esito "$nome: the member's links are left, nothing written through them" \
      '[ -L "$t/caso/demo/ditta01.db" ] && [ ! -e "$t/caso/demo/menu.ini" ] && intatta'
  else
    esito "$nome: made, the private company left" '[ $riuscito = 1 ] && [ -f "$t/caso/demo/menu.ini" ] && intatta'
  fi
done <<'CASI'
a folder the office's group may write|chmod 2770 .|si
a folder anyone may write|chmod 1777 .|si
a folder an access list lets the member write|setfacl -m u:60002:rwx .|si
the user's own private folder|:|no
CASI

# The same folder, refused while others could write it, after the user took
# their rights away (chmod go-w): the member's links, planted before, still
# stand at the names the generator writes, leading to the user's private
# files (one of them to a name not there yet, and one to the private folder
# itself). The generator writes through none of them: it makes every file
# new, or refuses naming the maker of what it cannot take off.
impronte() { (cd "$t/caso/privata" && ls -A && sha256sum -- *); }
versione=$(sed -n 's/^VERSIONE_DEMO=\([0-9]*\).*/\1/p' "$genera")
nuovi() {
  local n
  for n in qorwin.ini qorwindb.ini menu.ini versione-demo immagini pdf; do
    [ ! -L "$t/caso/demo/$n" ] && [ -e "$t/caso/demo/$n" ] && [ -O "$t/caso/demo/$n" ] || return 1
  done
}
# name | what the member plants (as himself, in the demo's folder) | text of a refusal, empty: made
while IFS='|' read -r nome pianta testo; do
  prepara
  echo nota > "$t/caso/privata/nota"
  mkdir -m 0700 "$t/caso/demo"
  chgrp 60010 "$t/caso/demo"
  chmod 2770 "$t/caso/demo"
  chmod o+x "$t" "$t/caso"
  prima=$(impronte)
  membro sh -c "cd '$t/caso/demo' && $pianta"
  chmod 0700 "$t/caso/demo"
  if "$genera" "$t/caso/demo" "$t/bin/comiva" > "$t/out" 2>&1; then riuscito=1; else riuscito=0; fi
  esito "$nome: the user's private files keep their bytes" '[ "$(impronte)" = "$prima" ]'
  if [ -n "$testo" ]; then
    esito "$nome: refused naming the maker" '[ $riuscito = 0 ] && grep -qF "$testo" "$t/out"'
  else
    esito "$nome: made, every name a new file or folder of the user's" '[ $riuscito = 1 ] && nuovi'
  fi
done <<CASI
links at the files' names|ln -s ../privata/nota qorwin.ini && ln -s ../privata/ditta01.db qorwindb.ini && ln -s ../privata/ditta01.db menu.ini && ln -s ../privata/nuova versione-demo && ln -s ../privata/ditta01.db comune.db-journal && ln -s ../privata immagini && ln -s ../privata pdf|
the member's files telling a demo made|echo $versione > versione-demo && echo '[Menu]' > menu.ini && chmod 666 versione-demo menu.ini|
a folder of the member's at a file's name|mkdir qorwin.ini|c'è una cartella dell'utente $(id -un "$altro" 2>/dev/null || echo "con numero $altro")
CASI

[ "$falliti" = 0 ] || { echo "genera_demo: $falliti falliti"; exit 1; }
echo "genera_demo: tutti passati"
