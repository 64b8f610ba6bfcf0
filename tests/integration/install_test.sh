#!/usr/bin/env bash
# The installed program, laid out by `cmake --install` into a temporary prefix (tree) or
# unpacked from the .deb package (deb): every file in its place, a manual page for every
# program, a valid menu entry, a package lintian finds no error in, and the program starts
# from there and finds its own files in share/tvex-razud.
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
    # Debian's own check of the package; its warnings are shown, its errors fail
    lintian --allow-root --fail-on error --display-level ">=warning" "$deb" >"$tmp/lintian" 2>&1 \
        || fail "lintian: $(cat "$tmp/lintian")"
    [ ! -s "$tmp/lintian" ] || cat "$tmp/lintian"
    dpkg-deb -x "$deb" "$tmp"
    # the newest changelog entry is the package's version
    version="$(dpkg-deb -f "$deb" Version)"
    entry="$(zcat "$tmp/usr/share/doc/tvex-razud/changelog.Debian.gz" | head -n 1)"
    [[ "$entry" == "tvex-razud ($version) "* ]] \
        || fail "the changelog's newest entry is not $version: $entry"
    ;;
*) fail "mode $mode" ;;
esac
root="$tmp/usr"

for f in bin/tvex-razud bin/tvex-sensor-sim share/tvex-razud/T-VEX-MR-RazavI303.uir \
    share/tvex-razud/ov.bmp share/applications/tvex-razud.desktop \
    share/icons/hicolor/scalable/apps/tvex-razud.svg share/doc/tvex-razud/LICENSE \
    share/doc/tvex-razud/copyright share/doc/tvex-razud/changelog.Debian.gz \
    share/doc/tvex-razud/README.md share/doc/tvex-razud/docs/architecture.md; do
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

# every program has its page, gzipped, that man reads without a warning
for prog in "$root"/bin/*; do
    name="$(basename "$prog")"
    page="$root/share/man/man1/$name.1.gz"
    [ -f "$page" ] || fail "no manual page for $name"
    gzip -t "$page" || fail "$page is not gzipped"
    zcat "$page" | grep -qF "$name \\- " || fail "$page has no NAME line for $name"
    warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
    [ -z "$warnings" ] || fail "man $page: $warnings"
    # the page's options (each one's .TP entry) are the ones the program's --help lists
    paged="$(zcat "$page" | awk 'prev ~ /^\.TP/ { print } { prev = $0 }' | sed 's/\\-/-/g' \
        | grep -o -- '--[a-z0-9-]*' | sort -u | paste -sd ' ')"
    helped="$(QT_QPA_PLATFORM=offscreen "$prog" --help 2>/dev/null | grep -E '^ {1,4}-' \
        | sed 's/^ *//; s/  .*//' | grep -o -- '--[a-z0-9-]*' | sort -u | paste -sd ' ')"
    [ "$paged" = "$helped" ] \
        || fail "the options of man $name and $name --help differ: [$paged] [$helped]"
done
[ "$(ls "$root/share/man/man1" | wc -l)" -eq "$(ls "$root/bin" | wc -l)" ] \
    || fail "manual pages without their program: $(ls "$root/share/man/man1")"

desktop="$root/share/applications/tvex-razud.desktop"
grep -qx "Exec=tvex-razud" "$desktop" || fail "the menu entry does not start tvex-razud"
grep -qx "Icon=tvex-razud" "$desktop" || fail "the menu entry does not name the icon"
grep -qx "Actions=demo;" "$desktop" && grep -qx "Exec=tvex-razud --demo" "$desktop" \
    && grep -qx "Name=Demo (virtual sensor)" "$desktop" \
    || fail "the menu entry has no demo action"
desktop-file-validate "$desktop" || fail "desktop-file-validate"

# -1 (255) here would mean the resource was not found beside or below the program
QT_QPA_PLATFORM=offscreen "$root/bin/tvex-razud" --demo --screenshot "$tmp/shot.png" \
    2>"$tmp/err" || fail "the installed program ended with $?: $(cat "$tmp/err")"
[ -s "$tmp/shot.png" ] || fail "no screenshot"
if grep -q '^tvex-razud:' "$tmp/err"; then fail "$(cat "$tmp/err")"; fi
"$root/bin/tvex-sensor-sim" --help >/dev/null || fail "the installed virtual sensor does not run"
echo "installed ($mode) and started from $root"
