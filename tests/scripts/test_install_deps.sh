#!/usr/bin/env bash
# scripts/install-deps against stand-ins for dpkg-query, apt-get, sudo and id
# on PATH: what it asks apt-get to do, what it says and how it exits, with
# every package present, with some missing as root, and as a user who
# cannot install.
set -uo pipefail
script="$1/scripts/install-deps"
fakes=$(mktemp -d)
trap 'rm -rf "$fakes"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/expect.sh"

# dpkg-query reports every package installed except those in FAKE_MISSING.
cat >"$fakes/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
for p in $FAKE_MISSING; do [ "$p" = "${!#}" ] && exit 1; done
printf 'install ok installed'
FAKE
# apt-get records its calls and fails when FAKE_APT_FAILS is set.
cat >"$fakes/apt-get" <<'FAKE'
#!/usr/bin/env bash
echo "apt-get $*" >>"$FAKE_LOG"
[ -z "${FAKE_APT_FAILS:-}" ]
FAKE
cat >"$fakes/id" <<'FAKE'
#!/usr/bin/env bash
echo "${FAKE_UID:-0}"
FAKE
chmod +x "$fakes"/*

# Runs install-deps with the stand-ins; sets status, out (stdout and stderr)
# and calls (what apt-get was asked).
run() {
  : >"$fakes/log"
  out=$(PATH="$fakes:$PATH" FAKE_LOG="$fakes/log" bash "$script" "$@" 2>&1 </dev/null)
  status=$?
  calls=$(cat "$fakes/log")
}

export FAKE_MISSING="" FAKE_UID=1000
run
expect "everything present: silent, exit 0, no apt-get" '[ $status -eq 0 ] && [ -z "$out" ] && [ -z "$calls" ]'
run all
expect "everything present with every group: no apt-get" '[ $status -eq 0 ] && [ -z "$calls" ]'

FAKE_MISSING="qt6-svg-dev debootstrap" FAKE_UID=0
run fresh-machine
expect "root installs just what is missing" \
  '[ $status -eq 0 ] && grep -q "install .*qt6-svg-dev debootstrap" <<<"$calls" && ! grep -q cmake <<<"$calls"'
run
expect "a group not asked for is not installed" '[ $status -eq 0 ] && ! grep -q debootstrap <<<"$calls"'

FAKE_APT_FAILS=1 run
expect "a failing apt-get is reported with the packages" \
  '[ $status -ne 0 ] && grep -q "missing: qt6-svg-dev" <<<"$out" && grep -q "apt-get install" <<<"$out"'

# A user without root and without sudo (sudo is hidden from PATH by a
# stand-in that refuses, as a user who may not use it sees).
printf '#!/usr/bin/env bash\nexit 1\n' >"$fakes/sudo"; chmod +x "$fakes/sudo"
FAKE_MISSING="libgtest-dev" FAKE_UID=1000
run
expect "a user who cannot install is told what and how, without apt-get" \
  '[ $status -eq 1 ] && grep -q "missing: libgtest-dev" <<<"$out" && grep -q "sudo apt-get install --no-install-recommends libgtest-dev" <<<"$out" && [ -z "$calls" ]'

run nonsense
expect "an unknown group is a usage error" '[ $status -eq 2 ] && grep -q "unknown group" <<<"$out"'

[ $failures -eq 0 ] && echo "install-deps: all cases passed"
exit $((failures > 0))
