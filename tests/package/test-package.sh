#!/usr/bin/env bash
# The Debian package: made by cpack from the build folder, unpacked into a scratch root (never
# installed on this machine). Its three programs start there on the system's libraries, its
# units, manual pages and desktop entry pass their checkers where these are installed, its
# maintainer scripts set the site up in order, and lintian finds no error in it.
#   test-package.sh BUILD_FOLDER VERSION SITE_DATA_FOLDER
set -uo pipefail
build=$1 version=$2 site=$3

for tool in cpack dpkg-deb; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (packages cmake, dpkg)"
    exit 77
  fi
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
check() { # check WHAT COMMAND...: runs the command, its output shown only when it fails
  local what=$1
  shift
  if ! "$@" >"$scratch/check.log" 2>&1; then
    fail "$what"
    cat "$scratch/check.log"
  fi
}

# --- build -----------------------------------------------------------------------------------
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1
then
  cat "$scratch/cpack.log"
  echo "FAIL: cpack -G DEB"
  exit 1
fi
debs=("$scratch"/out/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "FAIL: cpack made no single .deb: ${debs[*]}"
  exit 1
fi
deb=${debs[0]}
echo "package: $(basename "$deb")"

# --- control fields and contents -------------------------------------------------------------
[ "$(dpkg-deb --field "$deb" Package)" = selvenor ] || fail "Package field"
[ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "Version field is not $version"
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
for dep in libqt6core6 libqt6widgets6 libqt6sql6 libqt6network6 libqt6serialport6 libsqlite3-0 \
  zlib1g libqt6sql6-sqlite libqt6sql6-mysql qt6-qpa-plugins fonts-liberation2 adduser; do
  grep -Eq "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep"
done

dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$scratch/contents"
for path in /usr/bin/selvenor /usr/bin/selvenor-cli /usr/bin/selvenor-sim \
  /usr/share/applications/selvenor.desktop /usr/share/icons/hicolor/scalable/apps/selvenor.svg \
  /usr/share/man/man1/selvenor.1.gz /usr/share/man/man1/selvenor-cli.1.gz \
  /usr/share/man/man1/selvenor-sim.1.gz /usr/bin/selvenor-site /usr/share/man/man1/selvenor-site.1.gz \
  /lib/systemd/system/selvenor-site.service /lib/systemd/system/selvenor-download.service \
  /lib/systemd/system/selvenor-download.timer /usr/share/selvenor/demo-state.json \
  /usr/share/doc/selvenor/copyright /usr/share/doc/selvenor/changelog.gz \
  /usr/share/doc/selvenor/README.md /usr/share/doc/selvenor/docs/administration.md \
  /usr/share/doc/selvenor/docs/screenshots/main-window.png; do
  grep -qxF "$path" "$scratch/contents" || fail "the package lacks $path"
done
if grep -Ev '^/(usr/(bin|share)|lib/systemd/system)(/|$)' "$scratch/contents" | grep -v '^/$' |
  grep -Ev '^/(usr|lib|lib/systemd)/$'; then
  fail "the package holds files outside /usr/bin, /usr/share and the units' folder (above)"
fi

root=$scratch/root
dpkg-deb --extract "$deb" "$root"
dpkg-deb --control "$deb" "$scratch/control"

# --- the programs, on the system's libraries -------------------------------------------------
for program in selvenor selvenor-cli selvenor-sim selvenor-site; do
  binary=$root/usr/bin/$program
  out=$("$binary" --version 2>&1)
  [ "$out" = "$program $version" ] || fail "$program --version printed '$out'"
  if ldd "$binary" | grep -E "not found|$build"; then
    fail "$program needs libraries from outside the system (above)"
  fi
  if readelf -d "$binary" | grep -E 'RPATH|RUNPATH'; then
    fail "$program carries a library path"
  fi
  if readelf -S "$binary" | grep -q '\.debug_info'; then
    fail "$program is not stripped"
  fi
  # Debian's hardening: full RELRO bound at start and the stack protector (lintian, below,
  # judges the fortified functions).
  readelf -d "$binary" | grep -Eq 'BIND_NOW|FLAGS_1.*NOW' || fail "$program is not linked with -z now"
  readelf --dyn-syms -W "$binary" | grep '__stack_chk_fail' >/dev/null ||
    fail "$program is built without the stack protector"
done
data=$scratch/data
mkdir "$data"
check "selvenor-cli init from the package" "$root/usr/bin/selvenor-cli" --data-dir "$data" init
for store in Data.mdb Log.mdb Settings.ini; do
  [ -f "$data/$store" ] || fail "init made no $store"
done
[ "$("$root/usr/bin/selvenor-cli" --data-dir "$data" terminals)" = "Kayıtlı terminal yok" ] ||
  fail "selvenor-cli terminals on the new stores"

# --- the schedule ----------------------------------------------------------------------------
service=$root/lib/systemd/system/selvenor-download.service
timer=$root/lib/systemd/system/selvenor-download.timer
grep -qxF "ExecStart=/usr/bin/selvenor-cli --data-dir $site download --all --wait \${SELVENOR_WAIT} \$SELVENOR_DOWNLOAD_OPTIONS" "$service" ||
  fail "the service does not run the downloads of $site"
grep -qxF "ReadWritePaths=$site" "$service" || fail "the service may not write $site"
grep -qxF "UMask=0007" "$service" || fail "the service's files are readable outside the group"
# A failed run stays failed until a later one succeeds (README): nothing restarts it.
grep -q "^Restart" "$service" && fail "the service restarts a failed run"
for device in ttyS ttyUSB ttyACM; do
  grep -qxF "DeviceAllow=char-$device rw" "$service" || fail "the service cannot reach $device"
done
grep -qxF "OnCalendar=*:0/15" "$timer" || fail "the timer does not run every 15 minutes"
site_unit=$root/lib/systemd/system/selvenor-site.service
grep -qxF "ExecStart=/usr/bin/selvenor-site --data-dir $site" "$site_unit" ||
  fail "the site service does not run on $site"
grep -qxF "Type=notify" "$site_unit" || fail "the site service does not tell systemd it is ready"
if command -v systemd-analyze >/dev/null; then
  # Copies of the units whose ExecStart names the unpacked program; their Documentation= page
  # is looked up among the package's manual pages.
  units=$scratch/units
  mkdir "$units"
  for unit in "$service" "$timer" "$site_unit"; do
    sed "s|/usr/bin/selvenor-|$root/usr/bin/selvenor-|" "$unit" >"$units/$(basename "$unit")"
  done
  check "systemd-analyze verify" env MANPATH="$root/usr/share/man" systemd-analyze verify \
    "$units/selvenor-download.service" "$units/selvenor-download.timer" \
    "$units/selvenor-site.service"
  if grep -v "^$" "$scratch/check.log"; then
    fail "systemd-analyze verify has remarks (above)"
  fi
  systemd-analyze calendar '*:0/15' >/dev/null 2>&1 ||
    fail "systemd-analyze calendar does not take *:0/15"
  # The sandbox: "OK" (2.5 or lower) at least.
  systemd-analyze security --offline=true --threshold=25 "$units/selvenor-download.service" \
    >"$scratch/security" 2>&1 || fail "systemd-analyze security rates the service above 2.5"
  grep "Overall exposure level" "$scratch/security"
else
  echo "systemd-analyze not installed: the units were not verified"
fi

# --- manual pages ----------------------------------------------------------------------------
if command -v man >/dev/null; then
  for page in selvenor selvenor-cli selvenor-sim selvenor-site; do
    file=$root/usr/share/man/man1/$page.1.gz
    if ! LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" >"$scratch/page" \
      2>"$scratch/page.err" || [ -s "$scratch/page.err" ]; then
      fail "man -l $page.1.gz"
      cat "$scratch/page.err"
    fi
    grep -q "^NAME" "$scratch/page" || fail "$page.1 renders no NAME section"
  done
  grep -qF -- '\-\-wait' <(zcat "$root/usr/share/man/man1/selvenor-cli.1.gz") ||
    fail "selvenor-cli.1 does not tell the download's wait"
else
  echo "man not installed: the manual pages were not rendered"
fi
gzip -t "$root"/usr/share/man/man1/*.gz "$root/usr/share/doc/selvenor/changelog.gz" ||
  fail "a gzip'd file is damaged"

# --- desktop entry ---------------------------------------------------------------------------
desktop=$root/usr/share/applications/selvenor.desktop
if command -v desktop-file-validate >/dev/null; then
  check "desktop-file-validate" desktop-file-validate "$desktop"
else
  echo "desktop-file-validate not installed (package desktop-file-utils): not validated"
fi
grep -qxF "Exec=selvenor" "$desktop" || fail "the desktop entry does not start selvenor"
grep -qxF "Icon=selvenor" "$desktop" || fail "the desktop entry has no icon"

# --- maintainer scripts ----------------------------------------------------------------------
for script in postinst prerm postrm; do
  [ -x "$scratch/control/$script" ] || fail "$script is missing or not executable"
  check "sh -n $script" sh -n "$scratch/control/$script"
done
# The scripts run on a scratch site folder (their folder is rewritten) of a machine without the
# user and the group: the system commands are replaced by recorders (this machine is never
# changed), except that `install -d` makes the folder and `runuser` runs the unpacked
# selvenor-cli, so the stores are real. The script's decisions are compared.
sitecopy=$scratch/site
for script in postinst postrm; do
  sed "s|^data_dir=.*|data_dir=$sitecopy|" "$scratch/control/$script" >"$scratch/$script"
done
stubs=$scratch/stubs
mkdir "$stubs"
for command in addgroup adduser deb-systemd-helper deb-systemd-invoke systemctl chown; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$command" "$scratch/calls" >"$stubs/$command"
done
printf '#!/bin/sh\necho "install $*" >>"%s"\nfor last; do :; done\nmkdir -p "$last"\n' \
  "$scratch/calls" >"$stubs/install"
printf '#!/bin/sh\necho "runuser $*" >>"%s"\nshift 3\nshift\nexec "%s" "$@"\n' \
  "$scratch/calls" "$root/usr/bin/selvenor-cli" >"$stubs/runuser"
printf '#!/bin/sh\nexit 2\n' >"$stubs/getent"
chmod +x "$stubs"/*
check "postinst configure" env PATH="$stubs:$PATH" sh -e "$scratch/postinst" configure
expected=(
  "addgroup --system --quiet selvenor"
  "adduser --system --quiet --ingroup selvenor --home $sitecopy --no-create-home --gecos Selvenor attendance downloads selvenor"
  "install -d -o selvenor -g selvenor -m 2770 $sitecopy"
  "runuser -u selvenor -- selvenor-cli --data-dir $sitecopy init"
  "deb-systemd-helper unmask selvenor-site.service"
  "deb-systemd-helper --quiet was-enabled selvenor-site.service"
  "deb-systemd-helper enable selvenor-site.service"
  "deb-systemd-helper update-state selvenor-download.timer"
)
# The 15-minute timer stays disabled: the site service collects every terminal.
if grep -qxF "deb-systemd-helper enable selvenor-download.timer" "$scratch/calls"; then
  fail "postinst enabled the 15-minute timer beside the site service"
fi
for call in "${expected[@]}"; do
  grep -qxF "$call" "$scratch/calls" || fail "postinst did not call: $call"
done
made=$(grep -n "^install -d" "$scratch/calls" | cut -d: -f1)
init=$(grep -n "^runuser" "$scratch/calls" | cut -d: -f1)
[ -n "$made" ] && [ -n "$init" ] && [ "$made" -lt "$init" ] ||
  fail "postinst did not make the folder before the stores"
grep -q "^chown root:selvenor $sitecopy/.selvenor-package" "$scratch/calls" ||
  fail "postinst did not give its list of stores to root"
[ "$(cut -c 67- "$sitecopy/.selvenor-package" | tr '\n' ' ')" = "Data.mdb Log.mdb Settings.ini " ] ||
  fail "postinst did not note the stores it made: $(cat "$sitecopy/.selvenor-package")"

# postrm purge: the stores postinst made go while they are as made; what the site wrote stays,
# and the purge says what it kept.
purge() {
  env PATH="$stubs:$PATH" sh -e "$scratch/postrm" purge 2>"$scratch/purge.err" ||
    fail "postrm purge failed: $(cat "$scratch/purge.err")"
}
purge
[ ! -e "$sitecopy" ] || fail "purge left the folder of an untouched site: $(ls -A "$sitecopy")"
[ -s "$scratch/purge.err" ] && fail "purge of an untouched site says: $(cat "$scratch/purge.err")"

check "postinst configure again" env PATH="$stubs:$PATH" sh -e "$scratch/postinst" configure
"$root/usr/bin/selvenor-cli" --data-dir "$sitecopy" add-terminal Kapı --number 1 --usb >/dev/null
echo "00001 05/03/2012 08:07:00 01 01" >"$sitecopy/veri.txt"
echo "kept" >"$scratch/outside"
rm "$sitecopy/Log.mdb"
ln -s "$scratch/outside" "$sitecopy/Log.mdb"
purge
for kept in Data.mdb veri.txt Log.mdb; do
  [ -e "$sitecopy/$kept" ] || [ -L "$sitecopy/$kept" ] || fail "purge removed $kept, the site's"
  grep -qxF "  $kept" "$scratch/purge.err" || fail "purge did not say it kept $kept"
done
[ -e "$sitecopy/Settings.ini" ] && fail "purge kept Settings.ini as postinst made it"
[ "$(cat "$scratch/outside")" = kept ] || fail "purge followed a link"
grep -q "is kept: it holds what the site wrote" "$scratch/purge.err" ||
  fail "purge did not say why it kept the folder: $(cat "$scratch/purge.err")"

# --- lintian ---------------------------------------------------------------------------------
if command -v lintian >/dev/null; then
  lintian --fail-on error --display-info --tag-display-limit 0 "$deb" >"$scratch/lintian" 2>&1
  status=$?
  sed 's/^/lintian: /' "$scratch/lintian"
  [ $status -eq 0 ] || fail "lintian reports errors"
  grep -E "hardening-no-(bindnow|fortify-functions|relro)" "$scratch/lintian" &&
    fail "lintian finds the programs without Debian's hardening"
else
  echo "lintian not installed: the package was not checked by it"
fi

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "the package passed every check"
