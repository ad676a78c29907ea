# Shared by scripts/build and scripts/test: installs what the build needs and configures the release build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
JOBS="$(nproc)"
export CCACHE_BASEDIR="$ROOT"

VANTIK_PACKAGES=(
    build-essential g++ cmake ninja-build pkg-config
    juce-modules-source juce-modules-source-data
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxrender-dev
    libfreetype-dev libfontconfig-dev libpng-dev libjpeg-dev zlib1g-dev libasound2-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    clang-14 libclang-rt-14-dev clang-format-14
    libxtst-dev
    locales xvfb xauth fonts-dejavu-core
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the packages once; a second run only checks that they are there.
install_dependencies() {
    local missing=()
    for pkg in "${VANTIK_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    fi
    # A locale with a decimal comma, so the tests can show that number text ignores the locale.
    if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
        as_root sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
        as_root locale-gen >/dev/null
    fi
}

# ccache, when the machine has it, lets several work trees share one compile of JUCE's modules.
compiler_launcher_flags() {
    if command -v ccache >/dev/null 2>&1; then
        echo "-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
    fi
}

configure_release() {
    # shellcheck disable=SC2046
    cmake -S "$ROOT" -B "$ROOT/build" -G Ninja -DCMAKE_BUILD_TYPE=Release $(compiler_launcher_flags) >/dev/null
}

bundle_path() {
    echo "$ROOT/build/Vantik2_artefacts/Release/VST3/VANTIK 2.vst3"
}
