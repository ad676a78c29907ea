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

# The editor's typeface, Jost, at weights 400 and 500 with its licence (SIL Open Font License), from a pinned npm
# package. Like the framework it is a build input kept out of git: fetched into resources/fonts and checked against
# the sums in resources/fonts.sha256, which the configure step checks again.
JOST_PACKAGE="@expo-google-fonts/jost"
JOST_VERSION="0.4.2"
FONT_DIR="$ROOT/resources/fonts"
FONT_SUMS="$ROOT/resources/fonts.sha256"

fonts_verified() {
    [ -d "$FONT_DIR" ] && (cd "$FONT_DIR" && sha256sum --check --status "$FONT_SUMS") 2>/dev/null
}

# Runs in a subshell so that its temporary folder goes whatever happens.
fetch_fonts() (
    if fonts_verified; then
        exit 0
    fi
    # npm from Debian's package only when the machine has no npm at all (an npm from elsewhere serves as well).
    if ! command -v npm >/dev/null 2>&1; then
        echo "Installing: npm"
        as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends npm >/dev/null
    fi
    tmp="$(mktemp -d)"
    trap 'rm -rf "$tmp"' EXIT
    echo "Fetching $JOST_PACKAGE@$JOST_VERSION"
    (cd "$tmp" && npm pack --silent "$JOST_PACKAGE@$JOST_VERSION" >/dev/null)
    tar -xzf "$tmp/expo-google-fonts-jost-$JOST_VERSION.tgz" -C "$tmp" \
        package/400Regular/Jost_400Regular.ttf package/500Medium/Jost_500Medium.ttf package/LICENSE_FONT
    mkdir -p "$FONT_DIR"
    cp "$tmp/package/400Regular/Jost_400Regular.ttf" "$tmp/package/500Medium/Jost_500Medium.ttf" "$FONT_DIR/"
    cp "$tmp/package/LICENSE_FONT" "$FONT_DIR/Jost-OFL.txt"
    if ! fonts_verified; then
        (cd "$FONT_DIR" && sha256sum --check "$FONT_SUMS") >&2 || true
        echo "The files of $JOST_PACKAGE@$JOST_VERSION do not match $FONT_SUMS." >&2
        exit 1
    fi
)
