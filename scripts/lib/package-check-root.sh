#!/bin/bash
# Run by scripts/check-package inside a clean Debian 12 root, as root, with the
# package's path as its argument. Prints "all checks passed" at the end when they did.
set -uo pipefail
deb="$1"
export DEBIAN_FRONTEND=noninteractive HOME=/root
failures=0
pass() { echo "  ok: $*"; }
fail() { echo "  FAILED: $*"; failures=$((failures + 1)); }
step() { echo "== $*"; }
quietly() { "$@" >/tmp/last.log 2>&1 || { tail -n 20 /tmp/last.log; return 1; }; }

step "apt-get install ./$(basename "$deb") in a root with nothing but apt"
quietly apt-get update || exit 1
before=$(dpkg-query -W -f='${Package}\n' | sort)
if quietly apt-get install -y --no-install-recommends "$deb"; then
    pass "installed; with it came: $(comm -13 <(echo "$before") <(dpkg-query -W -f='${Package}\n' | sort) | grep -vx orvane | tr '\n' ' ')"
else
    fail "apt-get install"
    exit 1
fi
dpkg -L orvane >/tmp/orvane.files
version=$(dpkg-query -W -f='${Version}' orvane)

step "Every plug-in and program finds every library it links"
while IFS= read -r binary; do
    missing=$(ldd "$binary" 2>&1 | grep "not found" || true)
    if [ -z "$missing" ]; then pass "$binary"; else fail "$binary: $missing"; fi
done < <(grep -E '\.so$|^/usr/bin/' /tmp/orvane.files | while IFS= read -r f; do [ -f "$f" ] && echo "$f"; done)

step "orvane-measure"
if [ "$(orvane-measure --version)" = "orvane-measure $version" ]; then
    pass "orvane-measure --version: $(orvane-measure --version)"
else
    fail "orvane-measure --version says '$(orvane-measure --version)', the package is $version"
fi
if orvane-measure --demo --json --png /tmp/window.png >/tmp/demo.json 2>/tmp/demo.err && [ -s /tmp/window.png ]; then
    pass "the demo measured and the window drawn: $(head -c 120 /tmp/demo.json)..."
else
    fail "orvane-measure --demo --png: $(cat /tmp/demo.err)"
fi
for page in /usr/share/man/man1/orvane-measure.1.gz /usr/share/man/man1/orvane.1.gz; do
    if zcat "$page" | grep -q '^\.SH NAME'; then pass "$page"; else fail "$page"; fi
done

step "Ardour and lilv, installed after Orvane"
quietly apt-get install -y --no-install-recommends ardour lilv-utils || fail "apt-get install ardour lilv-utils"
scanner=$(ls /usr/lib/ardour*/ardour-vst3-scanner | head -n 1)
for bundle in "/usr/lib/vst3/Orvane.vst3" "/usr/lib/vst3/Orvane Surround.vst3"; do
    info=$(LD_LIBRARY_PATH="$(dirname "$scanner")" "$scanner" -f -v "$bundle" 2>&1 | grep -o '<VST3Info [^>]*>' | head -n 1)
    if grep -q 'vendor="Brimwell"' <<<"$info"; then pass "Ardour's scanner reads $bundle: $info"; else fail "Ardour's scanner on $bundle"; fi
done
ardour7-lua /tmp/package-check.lua >/tmp/ardour.log 2>&1
while IFS= read -r line; do
    case "$line" in
        "Ardour found and inserted "*) pass "$line" ;;
        "Ardour does not find "*|"Ardour cannot insert "*) fail "$line" ;;
    esac
done </tmp/ardour.log
[ "$(grep -c '^Ardour found and inserted' /tmp/ardour.log)" = 6 ] || fail "Ardour's session (see its log below)" || tail -n 30 /tmp/ardour.log
uris=$(lv2ls 2>/dev/null | grep -c '^https://brimwell.audio/orvane')
if [ "$uris" = 4 ]; then pass "lv2ls lists the four LV2s"; else fail "lv2ls lists $uris of Orvane's four LV2s"; fi

step "apt-get remove orvane"
quietly apt-get remove -y orvane || fail "apt-get remove"
left=0
while IFS= read -r path; do
    if [ -f "$path" ] || [ -L "$path" ]; then
        fail "left behind: $path"; left=$((left + 1))
    elif [ -d "$path" ] && [ -z "$(ls -A "$path")" ] && ! dpkg -S "$path" >/dev/null 2>&1; then
        fail "left behind, empty and no other package's: $path/"; left=$((left + 1))
    fi
done </tmp/orvane.files
[ "$left" = 0 ] && pass "none of the package's $(wc -l </tmp/orvane.files) paths is left (folders other packages own stay)"
if ! status=$(dpkg-query -W -f='${db:Status-Status}' orvane 2>/dev/null); then
    pass "dpkg has no record of it (no configuration files to keep)"
elif [ "$status" = "not-installed" ]; then
    pass "dpkg says it is not installed"
else
    fail "dpkg says $status"
fi

if [ "$failures" = 0 ]; then echo "all checks passed"; else echo "$failures checks failed"; exit 1; fi
