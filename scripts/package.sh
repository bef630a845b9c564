#!/usr/bin/env bash
# Builds the Debian package build/tessavo_VERSION_ARCH.deb and checks it with lintian,
# desktop-file-validate and appstreamcli.
#   scripts/package.sh            build and check the package
#   scripts/package.sh --check    the same, then install it into a fresh Debian 12 root and try it
#                                 there (tests/package/run.sh; needs root and the Debian mirror)
# PKG_BUILD_DIR (default: build-pkg) is the build folder; extra CMake options go in CMAKE_ARGS.
# The packaging tools come with `scripts/setup.sh package`.
#
# The package holds the game in /usr/games, its window and typeface modules in /usr/lib/tessavo,
# the built-in font, the desktop entry, icons, AppStream data, the manual page and the bash
# completion; Depends is computed from the binaries by dpkg-shlibdeps.
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
case "${1:-}" in
  "") ;;
  --check) check=1 ;;
  -h|--help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

for tool in cmake ninja dpkg-buildflags dpkg-shlibdeps dpkg-gencontrol dpkg-deb lintian desktop-file-validate \
            appstreamcli; do
  if ! command -v "$tool" >/dev/null; then
    echo "package.sh: $tool is missing; run scripts/setup.sh package to install the packaging tools" >&2
    exit 1
  fi
done

build=${PKG_BUILD_DIR:-build-pkg}
arch=$(dpkg --print-architecture)
# The package's version is the changelog's; its upstream part must be the project's version.
version=$(sed -n '1s/^tessavo (\([^)]*\)).*/\1/p' packaging/changelog)
upstream=$(sed -n 's/^set(TESSAVO_VERSION \([^)]*\))/\1/p' cmake/install.cmake)
if [ "${version%-*}" != "$upstream" ]; then
  echo "package.sh: packaging/changelog is at $version but the project is at $upstream" >&2
  exit 1
fi

# Debian's build flags (hardening, optimisation, reproducible paths), as a Debian build uses them.
eval "$(dpkg-buildflags --export=sh)"
export CXXFLAGS="$CXXFLAGS $CPPFLAGS" CFLAGS="$CFLAGS $CPPFLAGS"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_INSTALL_BINDIR=games -DTESSAVO_MODULEDIR=lib/tessavo -DTESSAVO_TESTS=OFF -DTESSAVO_BENCH=OFF \
  -DTESSAVO_INSTALL_DESKTOP=ON ${CMAKE_ARGS:-}
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"

work="$build/deb"
root="$work/root"
rm -rf "$work"
mkdir -p "$root" "$work/debian"
DESTDIR="$PWD/$root" cmake --install "$build" --strip >/dev/null

# The libraries for other programs (headers, static archives, CMake and pkg-config files) are
# not part of the game's package.
rm -rf "$root/usr/include"
find "$root/usr/lib" \( -name '*.a' -o -name cmake -o -name pkgconfig \) -prune -exec rm -rf {} +
find "$root/usr/lib" -depth -type d -empty -delete

# Debian's documentation files, compressed manual pages.
doc="$root/usr/share/doc/tessavo"
mkdir -p "$doc"
cp packaging/copyright "$doc/copyright"
gzip -9n -c packaging/changelog >"$doc/changelog.Debian.gz"
find "$root/usr/share/man" -type f -name '*.[0-9]' -exec gzip -9n {} +

# Modes as Debian wants them: programs 755, modules and data 644.
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root/usr/games/tessavo"

# Depends from the binaries. The modules' references to the program's own functions resolve
# to the program when it loads them, so dpkg-shlibdeps is told not to look for them.
cp packaging/control "$work/debian/control"
cp packaging/changelog "$work/debian/changelog"
(
  cd "$work"
  mapfile -t binaries < <(find root -type f \( -path root/usr/games/tessavo -o -name '*.so' \) | LC_ALL=C sort)
  dpkg-shlibdeps --warnings=2 -Tdebian/substvars "${binaries[@]}"
  mkdir -p root/DEBIAN
  dpkg-gencontrol -ptessavo -Proot -Tdebian/substvars -fdebian/files
  (cd root && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | LC_ALL=C sort -z | xargs -0 md5sum) \
    >root/DEBIAN/md5sums
  chmod 0644 root/DEBIAN/control root/DEBIAN/md5sums
)
mkdir -p build
deb="build/tessavo_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "package.sh: built $deb"
dpkg-deb --field "$deb" Depends

# Checks: lintian errors fail the build (the warnings kept are listed in the README), and the
# desktop entry and AppStream data must validate.
lintian --fail-on error --display-info "$deb"
desktop-file-validate "$root/usr/share/applications/tessavo.desktop"
appstreamcli validate --no-net --explain "$root/usr/share/metainfo/tessavo.metainfo.xml" >/dev/null

if [ "$check" = 1 ]; then
  exec tests/package/run.sh "$deb"
fi
