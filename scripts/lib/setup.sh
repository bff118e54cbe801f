# Shared set-up for scripts/run and scripts/test: installs the Debian packages
# the build needs (only those missing) and configures and builds a tree.
# Sourced, not run.

NV_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# Packages the build and the tests need on a clean Debian 12 machine.
NV_PACKAGES=(
  cmake ninja-build g++ ccache pkg-config
  clang lld libclang-rt-dev clang-format
  qt6-base-dev libgl-dev
  qt6-svg-dev adwaita-icon-theme  # tool bar icons: our own SVGs and the theme's
  qt6-multimedia-dev  # the About box's sound
  libgtest-dev libgmock-dev libbenchmark-dev
  libtiff-dev libtiff-tools
  lilypond-fonts  # the music font (Emmentaler)
  libfreetype-dev libfontconfig-dev fonts-liberation
  libfluidsynth-dev fluid-soundfont-gm librtmidi-dev libasound2-dev sox
  libxml2-utils  # xmllint: MusicXML exports are validated against their DTD
  midicsv  # an independent MIDI file reader for the golden tests
  libgs-dev  # PDF pages to TIFF
  poppler-utils  # pdfinfo: the score's PDF pages are checked by the tests
  libsane-dev  # scanners through SANE (libsane1 brings every backend, its test device too)
)

nv_install_missing() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# nv_jobs: parallel jobs, NV_JOBS when set (several builds sharing a machine), else every core.
nv_jobs() { echo "${NV_JOBS:-$(nproc 2>/dev/null || echo 2)}"; }

# nv_build <build dir> [cmake options...]
nv_build() {
  local dir="$1"; shift
  cmake -S "$NV_ROOT" -B "$NV_ROOT/$dir" -G Ninja "$@" >/dev/null
  cmake --build "$NV_ROOT/$dir" -j "$(nv_jobs)"
}
