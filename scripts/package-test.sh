#!/usr/bin/env bash
# Builds the Debian packages velmora and velmora-server, checks them (lintian, desktop-file-validate,
# appstreamcli), installs them into a fresh Debian 12 root (debootstrap minbase, chroot), runs the
# installed programs there, then removes them (only the service's settings and data may stay) and purges
# them (nothing may stay, not even the service's user).
#
#   scripts/package-test.sh
#
# Needs root (debootstrap, chroot, mount) and the Debian mirror apt uses. The pristine root is kept as a
# tarball in VELMORA_ROOT_CACHE (default /var/cache/velmora-ci), with the packages apt fetched into it, so
# a second run downloads little; without the cache the root is made anew. VELMORA_PACKAGE_DIR is passed
# on to scripts/setup.sh package.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache="${VELMORA_ROOT_CACHE:-/var/cache/velmora-ci}"
export VELMORA_PACKAGE_DIR="${VELMORA_PACKAGE_DIR:-$repo/build-package}"
suite=bookworm
passed=0
failed=0

check() {
    local what="$1"
    shift
    if "$@"; then
        echo "ok: $what"
        passed=$((passed + 1))
    else
        echo "FAILED: $what"
        failed=$((failed + 1))
    fi
}

echo "package test: Building the packages"
"$repo/scripts/setup.sh" package </dev/null
version="$(sed -n 's/^project(Velmora VERSION \([0-9][0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")"
arch="$(dpkg --print-architecture)"
game="$VELMORA_PACKAGE_DIR/velmora_${version}_${arch}.deb"
server="$VELMORA_PACKAGE_DIR/velmora-server_${version}_${arch}.deb"
for deb in "$game" "$server"; do
    echo "package test: $(basename "$deb")"
    dpkg-deb --field "$deb" Package Version Depends Recommends
    dpkg-deb --contents "$deb"
done

work="$(mktemp -d /tmp/velmora-package-test.XXXXXX)"
root="$work/root"
cleanup() {
    if mountpoint -q "$root/proc" 2>/dev/null; then umount "$root/proc"; fi
    # Never through a mount point: --one-file-system leaves whatever is still mounted alone.
    rm -rf --one-file-system "$work"
}
trap cleanup EXIT

echo "package test: lintian"
check "lintian finds no error" lintian --fail-on error --info "$game" "$server"

echo "package test: The menu entry and the metainfo"
dpkg-deb -x "$game" "$work/game"
check "desktop-file-validate" desktop-file-validate "$work/game/usr/share/applications/com.velmora.game.desktop"
# --no-net: the check reaches no address outside this machine.
check "appstreamcli validate" appstreamcli validate --no-net \
    "$work/game/usr/share/metainfo/com.velmora.game.metainfo.xml"

# The Debian mirror apt uses here: the URIs of the deb822 stanza naming the suite, or a sources.list line.
host_mirror() {
    local uri
    uri="$(awk -v suite="$suite" '
        /^URIs:/ { uris = $2 }
        /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite) { print uris; exit } }
    ' /etc/apt/sources.list.d/*.sources 2>/dev/null)"
    if [[ -z "$uri" && -f /etc/apt/sources.list ]]; then
        uri="$(awk -v suite="$suite" '$1 == "deb" && $3 == suite { print $2; exit }' /etc/apt/sources.list)"
    fi
    echo "${uri:-http://deb.debian.org/debian}"
}

echo "package test: A fresh Debian 12 root"
mirror="$(host_mirror)"
tarball="$cache/$suite-minbase-$arch.tar"
mkdir -p "$cache/archives" "$root"
if [[ -s "$tarball" ]]; then
    echo "from $tarball"
    tar -C "$root" -xf "$tarball"
else
    echo "debootstrap from $mirror"
    debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$work/debootstrap.log" 2>&1 || {
        tail -n 30 "$work/debootstrap.log"
        exit 1
    }
    tar -C "$root" -cf "$tarball.part" . && mv "$tarball.part" "$tarball"
fi
cat >"$root/etc/apt/sources.list" <<SOURCES
deb $mirror $suite main
deb $mirror $suite-updates main
SOURCES
security="$(awk '/^URIs:/ { uris = $2 } /^Suites:/ && /-security/ { print uris; exit }' \
    /etc/apt/sources.list.d/*.sources 2>/dev/null || true)"
if [[ -n "$security" ]]; then echo "deb $security $suite-security main" >>"$root/etc/apt/sources.list"; fi
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"

in_root() {
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin:/usr/games HOME=/root LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive "$@"
}

# What the root holds, less what apt, dpkg and the logs keep for themselves and the backups of the user
# files (passwd-, group-, ...).
snapshot() {
    (cd "$root" && find . -xdev \( -path ./proc -o -path ./dev -o -path ./sys -o -path ./run -o -path ./tmp \
        -o -path ./var/cache -o -path ./var/lib/apt -o -path ./var/lib/dpkg -o -path ./var/log \
        -o -path ./etc/ld.so.cache -o -path './etc/*-' \) -prune -o -print | sort)
    in_root getent passwd velmora || true
    in_root getent group velmora || true
}

echo "package test: The packages' dependencies, systemd for systemd-analyze and man-db for man"
cp "$cache/archives/"*.deb "$root/var/cache/apt/archives/" 2>/dev/null || true
mkdir -p "$root/tmp/debs"
cp "$game" "$server" "$root/tmp/debs/"
in_root apt-get update -q >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; exit 1; }
depends="$(dpkg-deb --field "$game" Depends), $(dpkg-deb --field "$server" Depends)"
in_root apt-get satisfy -y -q --no-install-recommends "$depends, systemd, man-db" >>"$work/apt.log" 2>&1 ||
    { tail -n 30 "$work/apt.log"; exit 1; }
cp "$root/var/cache/apt/archives/"*.deb "$cache/archives/"
before="$(snapshot)"

echo "package test: Installing"
check "both packages install" in_root dpkg -i /tmp/debs/"$(basename "$game")" /tmp/debs/"$(basename "$server")"
check "velmora --version" test "$(in_root velmora --version)" = "velmora $version"
check "velmora-server --version" test "$(in_root velmora-server --version)" = "velmora-server $version"

# A first start with an empty data folder, as a new player's: it must find the installed assets and
# store a profile.
in_root env HOME=/tmp/player velmora --headless --run-for 3 --log-level info >"$work/first.out" \
    2>"$work/first.err" && first=0 || first=$?
cat "$work/first.err"
check "the first headless start exits 0" test "$first" = 0
check "it uses the installed assets" grep -q "Assets from /usr/share/velmora$" "$work/first.err"
check "no asset is missing" bash -c "! grep -qi missing '$work/first.err'"
check "it stored a profile" test -n "$(ls -A "$root/tmp/player/.local/share/velmora" 2>/dev/null)"

in_root systemd-analyze verify /lib/systemd/system/velmora-server.service >"$work/verify.txt" 2>&1 &&
    verified=0 || verified=$?
cat "$work/verify.txt"
check "systemd-analyze verify passes, silently" test "$verified" = 0 -a ! -s "$work/verify.txt"
user="$(in_root getent passwd velmora || true)"
echo "the service's user: $user"
check "the service's user is a system user without a login" \
    test -n "$user" -a "$(cut -d: -f3 <<<"$user")" -lt 1000 -a "$(cut -d: -f7 <<<"$user")" = /usr/sbin/nologin
check "the secrets' file is readable by root alone" \
    test "$(stat -c '%a %U' "$root/etc/default/velmora-server")" = "600 root"
check "man velmora" bash -c "chroot '$root' man -P cat velmora 2>&1 | grep -q 'velmora - a bingo-style card game'"
check "man velmora-server" \
    bash -c "chroot '$root' man -P cat velmora-server 2>&1 | grep -q 'velmora-server - the Velmora room server'"

# The state the service would have made (systemd makes StateDirectory= at its first start).
in_root install -d -o velmora -g velmora -m 0750 /var/lib/velmora-server
in_root install -o velmora -g velmora -m 0640 /dev/null /var/lib/velmora-server/accounts.sqlite3

echo "package test: Removing: the settings, the service's enablement and the data stay"
check "both packages are removed" in_root dpkg -r velmora velmora-server
left="$(diff <(echo "$before") <(snapshot) || true)"
echo "$left"
# /etc/default itself may have been made for the settings' file. Whether the service is enabled is kept
# like a setting (deb-systemd-helper), for a later install.
check "only the settings, the enablement, the data and the user are left" test "$(grep '^[<>]' <<<"$left" |
    grep -v -e '^> ./etc/default$' -e '^> velmora:' -e '^> ./etc/systemd/system/multi-user.target.wants$' \
        -e '^> ./var/lib/systemd/deb-systemd-helper-enabled')" = "$(printf '%s\n' \
    '> ./etc/default/velmora-server' '> ./etc/systemd/system/multi-user.target.wants/velmora-server.service' \
    '> ./var/lib/velmora-server' '> ./var/lib/velmora-server/accounts.sqlite3')"

echo "package test: Purging: nothing stays"
check "both packages are purged" in_root dpkg -P velmora velmora-server
left="$(diff <(echo "$before") <(snapshot) || true)"
echo "$left"
check "the root is as it was before the install" test -z "$left"

echo "package test: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
