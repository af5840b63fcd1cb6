#!/usr/bin/env bash
# scripts/build against a stand-in cmake on PATH: it installs nothing (no
# apt-get, no dpkg-query, no sudo), hands its arguments to cmake, and when
# cmake is missing or configuring fails it says so and names
# scripts/install-deps. Then the real configure step with a package hidden:
# CMake's own message names the Debian package and scripts/install-deps.
set -uo pipefail
source_dir="$1"
script="$source_dir/scripts/build"
fakes=$(mktemp -d)
trap 'rm -rf "$fakes"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/expect.sh"

# cmake records its calls and fails to configure when FAKE_CONFIGURE_FAILS is set.
cat >"$fakes/cmake" <<'FAKE'
#!/usr/bin/env bash
echo "cmake $*" >>"$FAKE_LOG"
if [ "$1" = -S ] && [ -n "${FAKE_CONFIGURE_FAILS:-}" ]; then
  echo "CMake Error: something is missing" >&2
  exit 1
fi
exit 0
FAKE
for tool in apt-get dpkg-query sudo; do
  printf '#!/usr/bin/env bash\necho "%s $*" >>"$FAKE_LOG"\n' "$tool" >"$fakes/$tool"
done
chmod +x "$fakes"/*
# A PATH with only what the script needs before it looks for cmake.
mkdir "$fakes/no-cmake"
ln -s "$(command -v dirname)" "$fakes/no-cmake/dirname"

run() {  # PATH to use
  : >"$fakes/log"
  out=$(PATH="$1" FAKE_LOG="$fakes/log" "$BASH" "$script" -DTARN_WERROR=ON 2>&1 </dev/null)
  status=$?
  calls=$(cat "$fakes/log")
}

run "$fakes:$PATH"
expect "a build configures with the given options and builds, installing nothing" \
  '[ $status -eq 0 ] && grep -q "^cmake -S .* -DTARN_WERROR=ON" <<<"$calls" && grep -q "^cmake --build" <<<"$calls" && ! grep -qE "^(apt-get|dpkg-query|sudo)" <<<"$calls"'

FAKE_CONFIGURE_FAILS=1 run "$fakes:$PATH"
expect "a failing configure stops the build and names scripts/install-deps" \
  '[ $status -ne 0 ] && grep -q "bash scripts/install-deps" <<<"$out" && ! grep -q "^cmake --build" <<<"$calls" && ! grep -qE "^(apt-get|dpkg-query|sudo)" <<<"$calls"'

run "$fakes/no-cmake"
expect "without cmake the build says so and names scripts/install-deps" \
  '[ $status -ne 0 ] && grep -q "cmake is missing" <<<"$out" && grep -q "bash scripts/install-deps" <<<"$out"'

# The real configure step, GoogleTest hidden from it.
build_dir="$fakes/configure"
out=$(cmake -S "$source_dir" -B "$build_dir" -DTARN_BUILD_GUI=OFF -DTARN_BUILD_BENCHMARKS=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON 2>&1)
status=$?
calls=
expect "configuring without GoogleTest fails naming libgtest-dev and scripts/install-deps" \
  '[ $status -ne 0 ] && grep -q "libgtest-dev" <<<"$out" && grep -q "bash scripts/install-deps" <<<"$out"'

[ $failures -eq 0 ] && echo "build: all cases passed"
exit $((failures > 0))
