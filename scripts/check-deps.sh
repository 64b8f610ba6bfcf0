#!/usr/bin/env bash
# Checks that every CMake package config a configured build uses comes from a Debian package
# that the install list brings in on a clean machine: a listed package or one of its hard
# dependencies (Depends, Pre-Depends; the first of alternatives, the only provider of a virtual
# package). A config that comes from a Recommends passes on a machine where that package
# happens to be installed and fails on a fresh one (apt-get --no-install-recommends), so
# whether the file is there decides nothing here.
#     scripts/check-deps.sh BUILD-DIR PACKAGE...
# Exits 1 naming the package to add to the list.
set -euo pipefail

build="$1"
shift
cache="$build/CMakeCache.txt"
if [ ! -f "$cache" ]; then
    echo "dependency check: $cache missing; configure first" >&2
    exit 1
fi

# The packages the list brings in: walk apt's dependency graph from the listed packages.
closure() {
    apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
        --no-replaces --no-enhances "$@" 2>/dev/null | awk -v roots="$*" '
        function bare(n) { sub(/:.*/, "", n); gsub(/[<>]/, "", n); return n }
        /^[^ ]/ { pkg = bare($0); inGroup = 0; cur = 0; next }
        /^ [ |](Pre)?Depends: / {
            alt = ($0 ~ /^ \|/)
            name = $2
            if (!inGroup) { ng[pkg]++; grp = ng[pkg]; nalt = 0 }
            nalt++
            if (nalt == 1) {   # apt installs the first alternative on a clean machine
                first[pkg, grp] = bare(name)
                virt[pkg, grp] = (name ~ /^</)
            }
            inGroup = alt
            cur = (nalt == 1) ? grp : 0
            next
        }
        /^    [^ ]/ {          # a provider of the virtual package just named
            if (cur) prov[pkg, cur] = prov[pkg, cur] " " bare($1)
            next
        }
        END {
            n = split(roots, q, " ")
            for (i = 1; i <= n; i++) { q[i] = bare(q[i]); seen[q[i]] = 1 }
            for (h = 1; h <= n; h++) {
                p = q[h]
                for (g = 1; g <= ng[p]; g++) {
                    d = first[p, g]
                    if (virt[p, g]) {
                        k = split(prov[p, g], pv, " ")
                        if (k != 1) continue   # no provider, or apt has to choose one
                        d = pv[1]
                    }
                    if (!(d in seen)) { seen[d] = 1; q[++n] = d }
                }
            }
            for (p in seen) print p
        }'
}

mapfile -t brought < <(closure "$@")
declare -A inList=()
for p in "${brought[@]}"; do inList[$p]=1; done
if [ ${#brought[@]} -lt $# ]; then
    echo "dependency check: apt-cache knows none of the listed packages (run apt-get update)" >&2
    exit 1
fi

# The package configs the configure step found (<Name>_DIR holding <Name>Config.cmake).
problems=0
declare -A configOf=()
while IFS= read -r line; do
    name="${line%%_DIR:*}"
    dir="${line#*=}"
    case "$name" in *_INCLUDE | *_LIBRARY | CMAKE_*) continue ;; esac
    if [[ "$dir" == *-NOTFOUND ]]; then
        [ "${TVEX_CONFIGURE_FAILED:-0}" = 1 ] || continue # an optional package, not there
        # Not on this machine, so dpkg cannot name its owner: guess among the Recommends.
        recommended="$(comm -13 <(printf '%s\n' "${brought[@]}" | sort) \
            <(apt-cache depends --recurse --no-suggests --no-conflicts --no-breaks \
                --no-replaces --no-enhances "$@" 2>/dev/null \
                | sed -n 's/^ *[|]*Recommends: //p' | sort -u) | grep -- "-dev$" || true)"
        hint=""
        for word in "$name" "${name#Qt6}"; do
            hint="$(grep -i -- "$word" <<<"$recommended" | head -n 3 | paste -sd ' ' || true)"
            [ -n "$hint" ] && break
        done
        echo "dependency check: CMake found no package config for $name;" \
            "add the Debian package that provides ${name}Config.cmake${hint:+ (likely: $hint)}" >&2
        problems=$((problems + 1))
        continue
    fi
    for f in "$dir/${name}Config.cmake" "$dir/$(echo "$name" | tr 'A-Z' 'a-z')-config.cmake"; do
        [ -f "$f" ] && configOf[$name]="$f" && break
    done
done < <(grep -E '^[A-Za-z0-9_]+_DIR:PATH=' "$cache")

# Their owners, in one query; a path dpkg does not know as found (merged /usr, a symlinked
# folder) is asked again under its other names.
declare -A ownerOf=()
owners() {
    dpkg-query -S "$@" 2>/dev/null | sed -n 's/^\([^ :,]*\)\(:[^ :,]*\)\{0,1\}: \(.*\)$/\1 \3/p' || true
}
if [ ${#configOf[@]} -gt 0 ]; then
    while read -r pkg path; do ownerOf[$path]=$pkg; done < <(owners "${configOf[@]}")
fi
for name in "${!configOf[@]}"; do
    config="${configOf[$name]}"
    owner="${ownerOf[$config]:-}"
    if [ -z "$owner" ]; then
        for f in "$(readlink -f "$config")" "/usr${config#/usr}" "${config#/usr}"; do
            owner="$(owners "$f" | awk '{ print $1; exit }')"
            [ -n "$owner" ] && break
        done
    fi
    if [ -z "$owner" ]; then
        echo "dependency check: $config ($name) belongs to no Debian package;" \
            "the build uses a config installed by hand" >&2
        problems=$((problems + 1))
    elif [ -z "${inList[$owner]:-}" ]; then
        echo "dependency check: $name comes from $owner, which the install list does not" \
            "bring in (at most as a Recommends): add $owner to TVEX_PACKAGES in scripts/deps.sh" >&2
        problems=$((problems + 1))
    fi
done

if [ "$problems" -gt 0 ]; then
    exit 1
fi
echo "dependency check: ${#configOf[@]} CMake package configs, all from the install list"
