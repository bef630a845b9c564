#!/usr/bin/env bash
# Installs the package into a fresh Debian 12 root with apt and tries it there:
#   tests/package/run.sh [build/tessavo_VERSION_ARCH.deb]
# The root comes from debootstrap --variant=minbase bookworm, made once and kept as a tarball in
# TESSAVO_ROOT_CACHE (default /var/cache/tessavo-debootstrap); each run unpacks a new copy, so
# every run starts fresh. The Debian mirror is the machine's own (/etc/apt/sources.list*).
# Needs root (chroot, mount). Checks, in the root:
#   - apt installs the package and what its Depends names, nothing more by hand
#   - tessavo factor 12; a headless game writing a screenshot; font import of DejaVu Sans;
#     man -w tessavo; the completion script registers and completes
#   - the program uses the system's libstdc++ and carries no FreeType of its own
#   - apt purge (and autoremove of what it pulled in) leaves no file behind
set -euo pipefail
cd "$(dirname "$0")/../.."

deb=${1:-$(ls -t build/tessavo_*.deb 2>/dev/null | head -n 1)}
if [ -z "$deb" ] || [ ! -f "$deb" ]; then
  echo "run.sh: no package given and none in build/; run scripts/package.sh first" >&2
  exit 2
fi
if [ "$(id -u)" != 0 ]; then
  echo "run.sh: installing into a Debian root needs root (chroot, mount)" >&2
  exit 1
fi
for tool in debootstrap chroot mount readelf; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (scripts/setup.sh package)" >&2; exit 1; }
done

# The machine's Debian mirrors as one-line sources: "deb URI SUITE main" for every entry whose
# address is a Debian archive (debian and debian-security), from deb822 and one-line files.
sources() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && awk '$1 == "deb" && $2 ~ /\/debian(-security)?\/?$/ && ($3 ~ /^bookworm/) {print "deb " $2 " " $3 " main"}' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && awk '
      function flush() {
        if (uris != "" && comps ~ /(^| )main( |$)/)
          for (i = 1; i <= nu; i++) if (u[i] ~ /\/debian(-security)?\/?$/)
            for (j = 1; j <= ns; j++) if (s[j] ~ /^bookworm/) print "deb " u[i] " " s[j] " main"
        uris = ""; comps = ""; nu = 0; ns = 0
      }
      /^[ \t]*$/ { flush(); next }
      $1 == "URIs:" { uris = $0; nu = 0; for (k = 2; k <= NF; k++) u[++nu] = $k }
      $1 == "Suites:" { ns = 0; for (k = 2; k <= NF; k++) s[++ns] = $k }
      $1 == "Components:" { comps = $0 }
      END { flush() }' "$f"
  done
}
mirrors=$(sources | sort -u)
mirror=$(printf '%s\n' "$mirrors" | awk '$3 == "bookworm" {print $2; exit}')
if [ -z "$mirror" ]; then
  echo "run.sh: no Debian 12 (bookworm) mirror in /etc/apt/sources.list*" >&2
  exit 1
fi

cache=${TESSAVO_ROOT_CACHE:-/var/cache/tessavo-debootstrap}
tarball="$cache/bookworm-minbase.tar"
mkdir -p "$cache"
if [ ! -f "$tarball" ]; then
  echo "run.sh: making a Debian 12 root with debootstrap from $mirror (once; kept in $tarball)"
  fresh=$(mktemp -d "$cache/root.XXXXXX")
  trap 'rm -rf "$fresh"' EXIT
  debootstrap --variant=minbase bookworm "$fresh" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
    { echo "run.sh: debootstrap failed; see $cache/debootstrap.log" >&2; exit 1; }
  tar -C "$fresh" -cf "$tarball.tmp" .
  mv "$tarball.tmp" "$tarball"
  rm -rf "$fresh"
  trap - EXIT
fi

root=$(mktemp -d /var/tmp/tessavo-root.XXXXXX)
before=$(mktemp /var/tmp/tessavo-files.XXXXXX)
cleanup() {
  local status=$?
  rm -f "$before"
  if mountpoint -q "$root/proc"; then umount "$root/proc" || umount -l "$root/proc"; fi
  # Only remove the root once nothing is mounted inside it.
  if ! grep -q " $root/" /proc/mounts; then rm -rf "$root"; fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
tar -C "$root" -xf "$tarball"
mount -t proc proc "$root/proc"
printf '%s\n' "$mirrors" >"$root/etc/apt/sources.list"
rm -f "$root/etc/apt/sources.list.d/"*
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/tessavo.deb"

in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin:/usr/games DEBIAN_FRONTEND=noninteractive \
    /bin/bash -c "$1"
}
step() { echo "run.sh: $*"; }
fail() { echo "run.sh: FAILED: $*" >&2; exit 1; }

step "apt-get update and the tools the checks use (man-db, a DejaVu typeface)"
in_root 'apt-get update -q >/dev/null && apt-get install -y -q --no-install-recommends man-db fonts-dejavu-core >/dev/null'

# What the root holds before the package, for the purge check: every path outside the places
# apt, dpkg and the programs' caches and logs change by themselves.
listing() {
  in_root 'find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp -o -path /var/tmp \
      -o -path /var/cache -o -path /var/log -o -path /var/lib/apt -o -path /var/lib/dpkg -o -path /root \) -prune \
      -o -print | LC_ALL=C sort'
}
listing >"$before"

step "apt install ./tessavo.deb"
in_root 'apt-get install -y -q --no-install-recommends /tmp/tessavo.deb >/dev/null' || fail "apt could not install the package"

step "tessavo factor 12"
got=$(in_root 'cd /tmp && tessavo factor 12')
[ "$got" = "12: 2 2 3" ] || fail "tessavo factor 12 printed \"$got\""

step "a headless game of 600 frames with a screenshot"
in_root 'cd /tmp && tessavo play --headless --frames 600 --screenshot s.png >/dev/null'
[ "$(head -c 8 "$root/tmp/s.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "the screenshot is not a PNG"

step "tessavo font import of DejaVu Sans"
in_root 'cd /tmp && tessavo font import /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf dejavu.ift --size 14 &&
         tessavo font info dejavu.ift' >"$root/tmp/info.txt" || fail "font import failed"
grep -q 'DejaVu Sans' "$root/tmp/info.txt" || fail "the imported font does not name DejaVu Sans: $(cat "$root/tmp/info.txt")"

step "man -w tessavo"
page=$(in_root 'man -w tessavo')
[ "$page" = /usr/share/man/man6/tessavo.6.gz ] || fail "man -w tessavo gave \"$page\""
problems=$(in_root 'MANWIDTH=80 man --warnings -E UTF-8 -l /usr/share/man/man6/tessavo.6.gz 2>&1 >/dev/null')
[ -z "$problems" ] || fail "man reports problems with tessavo(6): $problems"

step "the completion script"
completion='source /usr/share/bash-completion/completions/tessavo && complete -p tessavo &&
  COMP_WORDS=(tessavo --renderer "") COMP_CWORD=2 && _tessavo && echo "${COMPREPLY[*]}"'
got=$(in_root "$completion")
printf '%s\n' "$got" | grep -q -- '-F _tessavo' || fail "the completion is not registered: $got"
printf '%s\n' "$got" | grep -q 'software opengl' || fail "the completion offers no renderers: $got"

step "shared libraries: the system's libstdc++, no FreeType inside the program"
libs=$(in_root 'ldd /usr/games/tessavo')
printf '%s\n' "$libs" | grep -Eq 'libstdc\+\+\.so\.6 => /(usr/)?lib/x86_64-linux-gnu/libstdc\+\+\.so\.6' ||
  fail "the program does not use the system's libstdc++: $libs"
if printf '%s\n' "$libs" | grep -q 'libfreetype'; then fail "the program loads FreeType at start-up: $libs"; fi
if readelf -W --syms "$root/usr/games/tessavo" | awk '$7 != "UND"' | grep -Eq ' FT_[A-Za-z_]+'; then
  fail "the program carries FreeType symbols of its own"
fi
readelf -W -d "$root/usr/lib/tessavo/libtessavo_typeface.so" | grep -q 'libfreetype.so.6' ||
  fail "the typeface module does not use the system's FreeType"

step "apt purge, autoremove: nothing left behind"
in_root 'apt-get purge -y -q tessavo >/dev/null && apt-get autoremove --purge -y -q >/dev/null'
rm -f "$root/tmp/tessavo.deb"
after=$(listing)
if ! diff <(cat "$before") <(printf '%s\n' "$after") >"$root/tmp/purge.diff"; then
  cat "$root/tmp/purge.diff" >&2
  fail "the root differs after apt purge"
fi
step "all checks passed"
