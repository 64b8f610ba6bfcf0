#!/usr/bin/env bash
# The installed program, laid out by `cmake --install` into a temporary prefix (tree) or
# unpacked from the .deb package (deb): every file in its place, and the program starts from
# there and finds its own files in share/tvex-razud.
#     install_test.sh tree|deb BUILD-DIR CMAKE CPACK
set -euo pipefail
mode="$1" build="$2" cmake="$3" cpack="$4"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

case "$mode" in
tree)
    "$cmake" --install "$build" --prefix "$tmp/usr" >/dev/null
    ;;
deb)
    "$cpack" -G DEB -B "$tmp/pkg" --config "$build/CPackConfig.cmake" >/dev/null
    deb="$(ls "$tmp"/pkg/*.deb)"
    # what a clean machine must install for the program to run
    depends="$(dpkg-deb -f "$deb" Depends)"
    for p in libqt6widgets6 libqt6serialport6 libqcustomplot; do
        [[ "$depends" == *"$p"* ]] || fail "the package does not depend on $p: $depends"
    done
    # the panels are read without the form-builder library and the OpenGL ones it loads
    for p in libqt6uitools6 libqt6openglwidgets6; do
        [[ "$depends" != *"$p"* ]] || fail "the package depends on $p: $depends"
    done
    dpkg-deb -x "$deb" "$tmp"
    ;;
*) fail "mode $mode" ;;
esac
root="$tmp/usr"

for f in bin/tvex-razud bin/tvex-sensor-sim share/tvex-razud/T-VEX-MR-RazavI303.uir \
    share/tvex-razud/ov.bmp share/applications/tvex-razud.desktop \
    share/icons/hicolor/scalable/apps/tvex-razud.svg share/doc/tvex-razud/LICENSE; do
    [ -f "$root/$f" ] || fail "$f is not installed"
done
[ ! -e "$root/bin/T-VEX-MR-RazavI303.uir" ] || fail "the panel resource lies in bin/"
for s in 16 22 24 32 48 64 128 256; do
    png="$root/share/icons/hicolor/${s}x${s}/apps/tvex-razud.png"
    [ -f "$png" ] || fail "no ${s}x${s} icon"
    read -r w3 w4 h3 h4 < <(od -An -tu1 -j18 -N6 "$png" | awk '{ print $1, $2, $5, $6 }')
    [ $((w3 * 256 + w4)) -eq "$s" ] && [ $((h3 * 256 + h4)) -eq "$s" ] \
        || fail "the ${s}x${s} icon is $((w3 * 256 + w4))x$((h3 * 256 + h4))"
done

desktop="$root/share/applications/tvex-razud.desktop"
grep -qx "Exec=tvex-razud" "$desktop" || fail "the menu entry does not start tvex-razud"
grep -qx "Icon=tvex-razud" "$desktop" || fail "the menu entry does not name the icon"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate"
else
    echo "desktop-file-validate not installed; menu entry not validated"
fi

# -1 (255) here would mean the resource was not found beside or below the program
QT_QPA_PLATFORM=offscreen "$root/bin/tvex-razud" --demo --screenshot "$tmp/shot.png" \
    2>"$tmp/err" || fail "the installed program ended with $?: $(cat "$tmp/err")"
[ -s "$tmp/shot.png" ] || fail "no screenshot"
if grep -q '^tvex-razud:' "$tmp/err"; then fail "$(cat "$tmp/err")"; fi
"$root/bin/tvex-sensor-sim" --help >/dev/null || fail "the installed virtual sensor does not run"
echo "installed ($mode) and started from $root"
