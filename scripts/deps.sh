#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing.
set -euo pipefail

TVEX_PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-serialport-dev qt6-tools-dev libqcustomplot-dev
    libgtest-dev libgmock-dev
    xvfb libx11-dev libxtst-dev
    clang-format
    libqt6opengl6-dev # Qt6UiTools needs Qt6OpenGL, only a Recommends of qt6-base-dev
    qt6-svg-dev       # renders the program icon's PNG sizes from its SVG master
    dpkg-dev          # dpkg-shlibdeps: the runtime dependencies of the .deb package
    file              # CPack asks it which installed files are programs and libraries
    desktop-file-utils # desktop-file-validate checks the installed menu entry
    lintian           # the package test checks the .deb (and reads its manual pages with man)
    openbox           # the window manager of the real-input tests on laptop-sized screens
    python3           # reads the exported CSV back with its csv module in a test
)

tvex_install_deps() {
    local missing=()
    for p in "${TVEX_PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# tvex_configure DIR [CMAKE-OPTION...]
tvex_configure() {
    local dir="$1"; shift
    cmake -S "$TVEX_ROOT" -B "$dir" -G Ninja "$@"
}

# tvex_check_deps DIR: every CMake package config the build in DIR uses comes from a package
# the list above brings in, installed here or not. TVEX_CONFIGURE_FAILED=1 after a failed
# configure also names the configs CMake did not find.
tvex_check_deps() {
    bash "$TVEX_ROOT/scripts/check-deps.sh" "$1" "${TVEX_PACKAGES[@]}"
}

# tvex_build DIR [TARGET...]: builds those targets of a configured DIR (all without targets).
tvex_build() {
    local dir="$1"; shift
    cmake --build "$dir" --parallel "$(nproc)" ${1:+--target "$@"}
}
