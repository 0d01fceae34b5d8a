#!/usr/bin/env bash
# Set-up, build, run and test entry point. Usage:
#   bash scripts/penrova.sh run       install what is missing, build, start the application
#   bash scripts/penrova.sh test      install what is missing, build, run every test headless
#   bash scripts/penrova.sh sanitize  the same tests in an AddressSanitizer and
#                                     UndefinedBehaviorSanitizer build (build-sanitize/)
#   bash scripts/penrova.sh package   a Release Debian package of the application alone
#                                     (build-package/penrova_*.deb; no tests built)
# PENROVA_JOBS limits the parallel build and test jobs (default: every core).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${PENROVA_BUILD_DIR:-$ROOT/build}"
JOBS="${PENROVA_JOBS:-$(nproc 2>/dev/null || echo 2)}"

# Debian 12 packages, one group per reason (README.md explains each).
PACKAGES=(
  # toolchain
  cmake g++ make pkg-config git
  # window toolkit
  qt6-base-dev libgl-dev
  # camera and image handling (videoio for the camera alone; imgcodecs as the tests' independent image reader)
  libopencv-core-dev libopencv-imgproc-dev libopencv-imgcodecs-dev libopencv-videoio-dev libgif-dev
  # reading and writing image files without OpenCV's codec and video stack
  libjpeg62-turbo-dev libpng-dev libwebp-dev
  # PDF reading (MuPDF is static on Debian, so its own libraries come too)
  libmupdf-dev libharfbuzz-dev libmujs-dev libgumbo-dev libopenjp2-7-dev libjbig2dec0-dev
  libjpeg-dev libfreetype-dev libpng-dev libbrotli-dev zlib1g-dev
  # HTTPS, JSON, Word and Excel files, hashing and randomness, Unicode text
  libcurl4-openssl-dev nlohmann-json3-dev libzip-dev libpugixml-dev libxlsxwriter-dev
  libssl-dev libicu-dev libpcre2-dev
  # the test and benchmark frameworks (the build compiles the tests too)
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  # a font with Chinese characters, for students' names (Windows has its own)
  fonts-wqy-microhei
  # a virtual display, for machines without a screen (see the run message)
  xvfb xauth
)
# Only the test command needs these.
TEST_PACKAGES=(
  # the format check, independent readers of our Word reports and of the PDFs we read
  clang-format python3 python3-docx libreoffice-writer-nogui poppler-utils
  # independent readers of our results spreadsheets
  python3-openpyxl libreoffice-calc-nogui
  # writers of the images and PDFs the submission import tests read, and the PDF renderer it is timed against
  python3-pil mupdf-tools
  # the package test: Debian's checks of the menu entry, the AppStream metadata and the package
  dpkg-dev desktop-file-utils appstream lintian
  # the screen reader test: a private D-Bus session, the AT-SPI accessibility bus, and a client reading the window
  dbus-daemon dbus-bin at-spi2-core python3-gi gir1.2-atspi-2.0
)

install_missing() {
  local missing=()
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  if ((${#missing[@]})); then
    echo "Installing missing packages: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

build() {
  local werror="$1"
  cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DPENROVA_WERROR="$werror" >/dev/null
  cmake --build "$BUILD_DIR" -j "$JOBS"
}

# A separate build with AddressSanitizer and UndefinedBehaviorSanitizer, so the
# ordinary build folder keeps its flags. Warnings are the ordinary build's job.
build_sanitized() {
  local dir="$1" flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPENROVA_WERROR=OFF -DPENROVA_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

check_format() {
  local files
  mapfile -t files < <(cd "$ROOT" && git ls-files '*.cpp' '*.h' 2>/dev/null || true)
  if ((${#files[@]})); then
    (cd "$ROOT" && clang-format --dry-run --Werror "${files[@]}")
  fi
}

case "${1:-}" in
  run)
    install_missing "${PACKAGES[@]}"
    build OFF
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      cat >&2 <<'MSG'
Ostrel GradeBook needs a display, and none was found (DISPLAY is not set).
On a machine without a screen, start it inside a virtual one:
    xvfb-run -a -s "-screen 0 1920x1080x24" bash scripts/penrova.sh run
MSG
      exit 1
    fi
    exec "$BUILD_DIR/penrova"
    ;;
  test)
    install_missing "${PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    check_format
    build ON
    cd "$BUILD_DIR"
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$JOBS" --timeout 600
    ;;
  sanitize)
    install_missing "${PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    SAN_DIR="${PENROVA_SANITIZE_DIR:-$ROOT/build-sanitize}"
    build_sanitized "$SAN_DIR"
    cd "$SAN_DIR"
    # Child processes the tests start inherit these, so they are checked too.
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
    export LSAN_OPTIONS="suppressions=$ROOT/scripts/sanitize.supp:print_suppressions=0"
    status=0
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$JOBS" --timeout 1800 -LE ui || status=1
    # The window tests open a camera through OpenCV. Where V4L2 finds none, the
    # default back end probes USB cameras through libgphoto2, whose USB module
    # leaks and is unloaded again: only the slow unwinder sees through it to
    # the frames the suppressions name. It costs several times the time, so
    # only these tests pay it.
    LSAN_OPTIONS="$LSAN_OPTIONS:fast_unwind_on_malloc=0" QT_QPA_PLATFORM=offscreen \
      ctest --output-on-failure -j "$JOBS" --timeout 1800 -L ui || status=1
    exit "$status"
    ;;
  package)
    # dpkg-shlibdeps (dpkg-dev) works out the package's Depends from the linked libraries
    # (libcurl, opened on the first request, is named in cmake/packaging.cmake).
    install_missing "${PACKAGES[@]}" dpkg-dev
    PKG_DIR="${PENROVA_PACKAGE_DIR:-$ROOT/build-package}"
    cmake -S "$ROOT" -B "$PKG_DIR" -DCMAKE_BUILD_TYPE=Release -DPENROVA_WERROR=OFF \
      -DPENROVA_BUILD_TESTS=OFF -DPENROVA_BUILD_BENCH=OFF >/dev/null
    cmake --build "$PKG_DIR" -j "$JOBS"
    rm -f "$PKG_DIR"/penrova_*.deb
    (cd "$PKG_DIR" && cpack -G DEB)
    deb="$(ls "$PKG_DIR"/penrova_*.deb)"
    echo "Built $deb"
    echo "Install it with: sudo apt-get install $deb"
    ;;
  *)
    echo "usage: bash scripts/penrova.sh run|test|sanitize|package" >&2
    exit 2
    ;;
esac
