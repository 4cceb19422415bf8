#!/usr/bin/env bash
# The developer entry point: ./do run | check [REGEX] | lint | test | bench | fuzz | soak | win | package | clean
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)
JOBS=${JOBS:-$(nproc)}

PACKAGES=(cmake ninja-build g++ clang clang-format libclang-rt-14-dev pkg-config git
          libjpeg-dev libgif-dev libpng-dev libgtest-dev libgmock-dev libbenchmark-dev
          nlohmann-json3-dev libsndfile1-dev
          libsdl2-dev libsdl2-mixer-dev libx11-dev libxss-dev timgm6mb-soundfont
          xvfb xdotool imagemagick x11-utils x11-xserver-utils openbox xautolock xscreensaver
          dbus-x11 xserver-xorg-core xserver-xorg-video-dummy
          libgtk-3-dev desktop-file-utils libxml2-utils libcpp-httplib-dev)
# The player's tests: libxss-dev reads the X idle time; dbus-x11 is what would
# start a session bus for a player that let it; Xorg's dummy driver gives two
# monitors through RandR, which the virtual frame buffer cannot. GTK is the
# settings dialog's; the desktop and XML checkers test what install writes.
# libsndfile converts the sound effects the players cannot play at pack time.

# What `./do bench` needs besides: the peer of its goal table.
BENCH_PACKAGES=(xscreensaver-data-extra)

# What `./do package` and the package test need besides.
PACKAGE_PACKAGES=(lintian dpkg-dev)

# The studio: the engine compiled to WebAssembly, and the browser its test drives.
WEB_PACKAGES=(emscripten chromium)

WIN_PACKAGES=(g++-mingw-w64-x86-64-posix nasm dpkg-dev wine wine64 xserver-xephyr zip unzip)

# Installs only what is missing, so a second run does not touch apt at all.
deps() {
  local missing=() p
  for p in "${PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# The optimised build with the host compiler: the tools, the demo scene, the benchmarks.
build_release() {
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELDRA_TESTS=OFF -DVELDRA_SDL=ON "$@" >/dev/null
  cmake --build build/release -j "$JOBS"
}

# The quick host build: the unit suites with the host compiler, no sanitizers,
# no players, no fuzzers, no Wine.
configure_check() {
  cmake -S . -B build/check -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELDRA_SDL=OFF "$@" >/dev/null
}
build_check() {
  configure_check "$@"
  cmake --build build/check -j "$JOBS"
}

# The names a test source declares: Suite.Name for each TEST, TEST_F and
# TEST_P, and Prefix/Suite. for each instantiation of a parameterised suite.
declared_tests() {
  local text
  text=$(tr '\n' ' ' <"$1")
  grep -oE '\b(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P) *\( *[A-Za-z0-9_]+ *, *[A-Za-z0-9_]+ *\)' <<<"$text" |
    sed -E 's/.*\( *([A-Za-z0-9_]+) *, *([A-Za-z0-9_]+) *\)/\1.\2/' || true
  grep -oE '\bINSTANTIATE_(TEST_SUITE|TYPED_TEST_SUITE)_P *\( *[A-Za-z0-9_]+ *, *[A-Za-z0-9_]+' <<<"$text" |
    sed -E 's/.*\( *([A-Za-z0-9_]+) *, *([A-Za-z0-9_]+)/\1\/\2./' || true
}

# The suites of the check tree that hold a test matching $1 by its name or by
# the suite's own (test_layering for "layering"), read from the sources the
# compile database names for each suite.
suites_matching() {
  local suite file
  sed -nE 's|.* -o tests/CMakeFiles/(test_[A-Za-z0-9_]+)\.dir/([^ ]+)\.o .*|\1 tests/\2|p' \
    build/check/compile_commands.json | sort -u |
    while read -r suite file; do
      if grep -qE -- "$1" <<<"$suite" || declared_tests "$file" | grep -qE -- "$1"; then echo "$suite"; fi
    done | sort -u
}

# Each test of the check tree as "number label name" (label "-" when it has
# none), as ctest numbers and labels them now. A suite not built yet shows as
# one placeholder, SUITE_NOT_BUILT, left out here.
list_check_tests() {
  local label
  ctest --test-dir build/check -N | sed -nE 's/^ *Test *#([0-9]+): (.*)$/\1 \2/p' | sort -k2,2 >build/check/all-tests
  for label in $(ctest --test-dir build/check --print-labels | sed -n 's/^  //p'); do
    ctest --test-dir build/check -N -L "^$label\$" | sed -nE "s/^ *Test *#[0-9]+: (.*)\$/\\1 $label/p"
  done | sort -k1,1 | join -1 2 -2 1 -a 1 -e - -o 1.1,2.2,1.2 build/check/all-tests - | awk '$3 !~ /_NOT_BUILT$/'
}

# `./do check REGEX`: the tests whose name, or whose suite's name, REGEX (an
# extended regular expression, as grep -E reads it) matches, after building
# only the suites that hold them: the whole tree when the sources name no
# matching test, since then only the built suites can tell.
check_matching() {
  local regex=$1 suites needed selected
  configure_check
  mapfile -t suites < <(suites_matching "$regex")
  if [ ${#suites[@]} -gt 0 ]; then
    cmake --build build/check -j "$JOBS" --target "${suites[@]}"
  elif ! list_check_tests | RE=$regex awk '$2 == "source" && $3 ~ ENVIRON["RE"]' | grep -q .; then
    cmake --build build/check -j "$JOBS"
  fi
  # A suite built earlier may hold a matching test its sources did not show
  # (a parameter's name), and a test with no label may need anything: build
  # what the matching tests need, so no stale program runs.
  mapfile -t needed < <(list_check_tests | RE=$regex awk '$3 ~ ENVIRON["RE"] || $2 ~ ENVIRON["RE"] {print $2}' | sort -u |
    grep -vxF -e source "${suites[@]/#/-e}" || true)
  if [[ " ${needed[*]} " == *" - "* ]]; then
    cmake --build build/check -j "$JOBS"
  elif [ ${#needed[@]} -gt 0 ]; then
    cmake --build build/check -j "$JOBS" --target "${needed[@]}"
  fi
  selected=$(list_check_tests | RE=$regex awk '$3 ~ ENVIRON["RE"] || $2 ~ ENVIRON["RE"] {print $1}' | sort -n | paste -sd, -)
  if [ -z "$selected" ]; then
    echo "no test of the check build matches $regex" >&2
    exit 1
  fi
  mkdir -p build/check/tmp
  cd build/check
  TMPDIR=$ROOT/build/check/tmp ctest -j "$JOBS" --output-on-failure -I "0,0,0,$selected"
}

# The test build: clang with AddressSanitizer, UndefinedBehaviorSanitizer and the fuzz entries.
build_test() {
  CC=clang CXX=clang++ cmake -S . -B build/test -G Ninja "${SANITIZER_FLAGS[@]}" \
    -DVELDRA_SANITIZE=ON -DVELDRA_FUZZ=ON -DVELDRA_FUZZ_SECONDS="${FUZZ_SECONDS:-20}" -DVELDRA_SDL=ON "$@" >/dev/null
  cmake --build build/test -j "$JOBS" ${TARGETS:+--target $TARGETS}
}
FUZZ_TARGETS=(fuzz_area_map fuzz_picture_decoder fuzz_wave_scene fuzz_package fuzz_ini_text fuzz_gif_decoder
              fuzz_file_loader fuzz_wave_file fuzz_png fuzz_midi_length fuzz_sound_converter)

# The Linux player built with ThreadSanitizer in a tree of its own, with the
# soak scene's generator; the soak runs from here (./do soak) and from the
# test build's ctest (./do test, the 60-second form).
TSAN_PLAYER=$ROOT/build/tsan-player/src/frontend/sdl/veldra-player
build_tsan_player() {
  CC=clang CXX=clang++ cmake -S . -B build/tsan-player -G Ninja "${SANITIZER_FLAGS[@]}" -DVELDRA_TSAN=ON \
    -DVELDRA_SDL=ON -DVELDRA_TSAN_PLAYER="$TSAN_PLAYER" -DVELDRA_SOAK_SECONDS="${SOAK_SECONDS:-600}" >/dev/null
  cmake --build build/tsan-player -j "$JOBS" --target veldra-player make_soak_scene
}

# The ThreadSanitizer build: only the suites whose code runs on several threads.
TSAN_SUITES=(test_core test_gif_animation test_objects test_saver test_config)
build_tsan() {
  CC=clang CXX=clang++ cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELDRA_TSAN=ON >/dev/null
  cmake --build build/tsan -j "$JOBS" --target "${TSAN_SUITES[@]}"
}

# The studio's engine module (build/web/src/frontend/web/veldra_web.{js,wasm})
# from the portable sources with Debian's Emscripten, against libjpeg, giflib,
# zlib and libpng built for WebAssembly from Debian's sources; and the page's
# bundler and the browser test's driver from npm (studio/package-lock.json).
WEB_BUILD=$ROOT/build/web
build_web() {
  cmake/build-deps.sh web build/web-deps
  local prefix=$ROOT/build/web-deps/prefix
  # Emscripten's optimiser runs on node and needs Debian's node modules.
  NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B build/web -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELDRA_TESTS=OFF \
    -DCMAKE_FIND_ROOT_PATH="$prefix" -DJPEG_INCLUDE_DIR="$prefix/include" -DJPEG_LIBRARY="$prefix/lib/libjpeg.a" \
    -DGIF_INCLUDE_DIR="$prefix/include" -DGIF_LIBRARY="$prefix/lib/libgif.a" -DPNG_PNG_INCLUDE_DIR="$prefix/include" \
    -DPNG_LIBRARY="$prefix/lib/libpng.a" -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a" >/dev/null
  NODE_PATH=/usr/share/nodejs cmake --build build/web -j "$JOBS" --target veldra_web
  command -v npm >/dev/null || deps nodejs npm
  [ -x studio/node_modules/.bin/esbuild ] && [ -d studio/node_modules/puppeteer-core ] ||
    (cd studio && npm ci --no-audit --no-fund --loglevel=error)
}

# The Windows build: libjpeg, giflib, zlib and libpng cross-built from Debian's
# sources, then with MinGW-w64 the screen saver build/win/VeldraPlayer.scr,
# the tool build/win/veldra.exe, the demo scene packed onto the saver as
# build/win/Lake.scr (by the host's tool, so after build_release), the release
# zip in build/win/dist (with the studio's page when the WebAssembly build is
# there), the Windows check program and the Wine tests' helper.
build_win() {
  cmake/build-deps.sh win build/win-deps
  local web=()
  [ -f "$WEB_BUILD/src/frontend/web/veldra_web.js" ] && web=(-DVELDRA_WEB_BUILD="$WEB_BUILD")
  cmake -S . -B build/win -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" -DVELDRA_WIN_DEPS="$ROOT/build/win-deps/prefix" \
    -DVELDRA_HOST_TOOL="$ROOT/build/release/tools/veldra" -DVELDRA_DEMO_DIR="$ROOT/build/release/demo" "${web[@]}" >/dev/null
  cmake --build build/win -j "$JOBS"
}
WINCHECK=$ROOT/build/win/tests/win/veldra-wincheck.exe

# The one Wine prefix the Windows programs run in, made once (its first start
# takes a while). Wine lays out windows itself instead of waiting on a window
# manager that Xvfb does not have, takes its monitors from Xinerama (how the
# two-monitor test lays them out), and installs no components we do not use.
# The marker names the settings, so changing them makes the prefix anew.
WINE_PREFIX=$ROOT/build/wineprefix
wine_prefix() {
  [ -f "$WINE_PREFIX/.veldra-ready-2" ] && return 0
  echo "Making the Wine prefix $WINE_PREFIX"
  rm -rf "$WINE_PREFIX"
  export WINEPREFIX=$WINE_PREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winepulse.drv=d"
  (unset DISPLAY; /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 &&
    /usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 &&
    /usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\X11 Driver' /v UseXRandR /d N /f >/dev/null 2>&1)
  /usr/lib/wine/wineserver -w
  unset WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
  touch "$WINE_PREFIX/.veldra-ready-2"
}

cmd=${1:-}
case "$cmd" in
  run)
    deps
    build_release
    scene=build/release/demo/Lake.scn
    echo "Demo scene: $ROOT/$scene"
    if [ -n "${DISPLAY:-}" ]; then
      echo "Playing it in a window; close the window to end."
      build/release/src/frontend/sdl/veldra-player "$scene"
    else
      build/release/tools/veldra info "$scene"
      # No display to open a window on: five seconds of the scene as the saver shows it, rendered.
      echo "No display (\$DISPLAY is not set): rendering the demo instead of playing it."
      build/release/tools/veldra render "$scene" --frames 156 --seed 1 \
        --out build/release/demo/Lake.png --gif build/release/demo/Lake.gif >/dev/null
      echo "Rendered the demo: $ROOT/build/release/demo/Lake.gif (animation), $ROOT/build/release/demo/Lake.png (last frame)"
    fi
    ;;
  check)
    # The quick loop while working: host unit suites and the format check
    # only; `./do check REGEX` only the tests REGEX matches.
    deps
    if [ -n "${2:-}" ]; then
      check_matching "$2"
      exit
    fi
    build_check
    mkdir -p build/check/tmp
    cd build/check
    TMPDIR=$ROOT/build/check/tmp ctest -j "$JOBS" --output-on-failure
    ;;
  lint)
    # What fails fastest, ahead of the long stages in CI: the format check
    # (no build), then the layering and source-size tests, built in the test
    # build's tree so that ./do test carries on from it instead of building
    # anything twice.
    deps "${WIN_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
    CLANG_FORMAT=$(command -v clang-format-14 || command -v clang-format) tests/style/check_format.sh "$ROOT"
    TARGETS="test_layering test_source_sizes" build_test
    build/test/tests/test_layering --gtest_brief=1
    build/test/tests/test_source_sizes --gtest_brief=1
    ;;
  test)
    deps "${WIN_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" "${WEB_PACKAGES[@]}"
    build_web
    build_release -DVELDRA_WEB_BUILD="$WEB_BUILD"
    build_win
    wine_prefix
    build_tsan
    for suite in "${TSAN_SUITES[@]}"; do
      TSAN_OPTIONS=halt_on_error=1 "build/tsan/tests/$suite" --gtest_brief=1
    done
    build_tsan_player
    build_test -DVELDRA_WEB_BUILD="$WEB_BUILD" -DVELDRA_WINCHECK_EXE="$WINCHECK" -DVELDRA_WIN_BUILD="$ROOT/build/win" -DVELDRA_WINEPREFIX="$WINE_PREFIX" \
      -DVELDRA_TSAN_PLAYER="$TSAN_PLAYER"
    mkdir -p build/test/tmp
    cd build/test
    TMPDIR=$ROOT/build/test/tmp ctest -j "$JOBS" --output-on-failure
    ;;
  bench)
    # The peer the goal table compares the player with: the water hack of
    # Debian's screen-saver collection.
    deps "${BENCH_PACKAGES[@]}" "${WEB_PACKAGES[@]}"
    build_web
    build_release -DVELDRA_BENCH=ON -DVELDRA_WEB_BUILD="$WEB_BUILD"
    for b in build/release/bench/bench_*; do
      [ -x "$b" ] && "$b" --benchmark_min_time=0.2 | tee "build/release/$(basename "$b").txt"
    done
    # The goal table: the whole player on the demo scene full screen at
    # 1920x1080 and 3840x2160 (12 s a run), the engine's goal rows, the peer.
    bench/bench_goals.sh build/release/src/frontend/sdl/veldra-player build/release/demo/Lake.scn \
      build/release/bench_engine.txt 12
    # The studio's rows, through Chromium: start to a live preview of a
    # 1920x1080 picture, and the previews' frame rates.
    node studio/bench/studio_bench.mjs build/release/tools/veldra build/release/demo/Lake.scn build/release/studio-bench 10
    ;;
  fuzz)
    # Every entry, or those named after `fuzz`, for FUZZ_SECONDS (default 300)
    # each, as many at a time as there are cores and each pinned to its own,
    # growing its corpus in build/test/fuzz-corpus; then a table of the rates.
    # Logs: build/test/fuzz-logs.
    deps
    shift
    targets=("$@")
    [ ${#targets[@]} -gt 0 ] || targets=("${FUZZ_TARGETS[@]}")
    for t in "${targets[@]}"; do
      [[ " ${FUZZ_TARGETS[*]} " == *" $t "* ]] || { echo "no fuzz entry named $t (${FUZZ_TARGETS[*]})" >&2; exit 2; }
    done
    TARGETS="make_fuzz_seeds ${targets[*]}" build_test
    build/test/fuzz/make_fuzz_seeds build/test/fuzz-seeds
    logs=build/test/fuzz-logs
    mkdir -p "$logs"
    cores=$(nproc)
    for ((core = 0; core < cores; ++core)); do
      (
        for ((i = core; i < ${#targets[@]}; i += cores)); do
          t=${targets[$i]}
          taskset -c "$core" fuzz/run_fuzzer.sh "build/test/fuzz/$t" "build/test/fuzz-corpus/$t" \
            "build/test/fuzz-seeds/$t" "fuzz/regressions/$t" "${FUZZ_SECONDS:-300}" "fuzz/dict/$t.dict" \
            >"$logs/$t.log" 2>&1 || true
        done
      ) &
    done
    wait
    rates=() failed=0
    for t in "${targets[@]}"; do
      grep -v '^RATE ' "$logs/$t.log" | tail -n 3
      rate=$(grep '^RATE ' "$logs/$t.log" || echo "RATE $t: no rate, the session did not end normally")
      [[ $rate == *"no crash"* ]] || failed=1
      rates+=("$rate")
    done
    echo "Fuzzing, ${FUZZ_SECONDS:-300} s per entry, one core each (load average now: $(cut -d' ' -f1-3 /proc/loadavg)):"
    printf '%s\n' "${rates[@]}"
    exit "$failed"
    ;;
  soak)
    # The threaded soak at full length: SOAK_SECONDS (default 600) of the
    # ThreadSanitizer player on 100 objects; then, as long, the Windows
    # saver's and settings dialog's GDI objects and private bytes under Wine,
    # from the test build that ./do test made. With --release instead: the
    # optimised player on the demo for SOAK_SECONDS (default 3600), nothing
    # allowed to grow after minute 5 (resident memory within 1%, open files,
    # threads).
    deps
    if [ "${2:-}" = "--release" ]; then
      build_release
      tests/soak/soak_release.sh build/release/src/frontend/sdl/veldra-player build/release/demo/Lake.scn \
        "${SOAK_SECONDS:-3600}"
      exit
    fi
    build_tsan_player
    (cd build/tsan-player && ctest -L soak -V)
    wine_tests=build/test/tests/wine/test_wine
    if [ -x "$wine_tests" ]; then
      mkdir -p build/test/tmp
      TMPDIR=$ROOT/build/test/tmp VELDRA_WINE_SOAK_SECONDS=${SOAK_SECONDS:-600} "$wine_tests" \
        --gtest_filter='TWineResourceTest.*'
    else
      echo "No Wine tests built (./do test builds them): the Windows resource soak is left out."
    fi
    ;;
  win)
    deps "${WIN_PACKAGES[@]}"
    build_release
    build_win
    wine_prefix
    WINEDEBUG=-all WINEPREFIX=$WINE_PREFIX /usr/lib/wine/wine64 "$WINCHECK"
    WINEPREFIX=$WINE_PREFIX /usr/lib/wine/wineserver -k 2>/dev/null || true
    echo "Windows screen saver: $ROOT/build/win/VeldraPlayer.scr; the demo scene as one: $ROOT/build/win/Lake.scr"
    echo "The tool: $ROOT/build/win/veldra.exe; the release: $(ls "$ROOT"/build/win/dist/veldra-*-win64.zip)"
    ;;
  package)
    # The Debian package of the optimised build, checked by lintian.
    deps "${PACKAGE_PACKAGES[@]}"
    build_release
    deb=$(packaging/build-deb.sh build/release)
    lintian --tag-display-limit 0 "$deb" 2>&1 | tee build/release/lintian.txt
    if grep -q '^E:' build/release/lintian.txt; then
      echo "lintian reports errors in $deb" >&2
      exit 1
    fi
    echo "Package: $deb"
    ;;
  clean)
    rm -rf build
    ;;
  *)
    echo "usage: ./do run | check [REGEX] | lint | test | bench | fuzz | soak | win | package | clean" >&2
    exit 2
    ;;
esac
