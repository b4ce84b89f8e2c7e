#!/usr/bin/env bash
# Checks a Debian package of kvexchange: its list of files, its dependencies, the desktop entry,
# the manual pages, the completions and that kvx runs.
#   scripts/check_package.sh FILE.deb
#   scripts/check_package.sh --build BUILD_DIR    makes the package from a built tree first
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = "--build" ]; then
  out="$2/package-check"
  rm -rf "$out"
  mkdir -p "$out"
  cpack --config "$2/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log" >&2; exit 1; }
  deb=$(ls "$out"/kvexchange_*.deb)
else
  deb=$1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check_package: $*" >&2; exit 1; }

dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort >"$work/files"
diff -u "$root/packaging/deb-contents.txt" "$work/files" || fail "unexpected list of files"

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libsqlite3-0; do
  [[ ", $depends," == *", $lib "* || ", $depends," == *", $lib,"* ]] ||
    fail "Depends lacks $lib: $depends"
done

dpkg-deb -x "$deb" "$work/tree"
desktop-file-validate "$work/tree/usr/share/applications/kvexchange.desktop" ||
  fail "desktop entry not valid"
version=$("$work/tree/usr/bin/kvx" --version)
[[ $version == "kvx $(dpkg-deb -f "$deb" Version)"* ]] || fail "kvx --version says: $version"
for page in kvx kvexchange; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l \
    "$work/tree/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $page: $warnings"
done
bash -n "$work/tree/usr/share/bash-completion/completions/kvx" || fail "bash completion"
zsh -n "$work/tree/usr/share/zsh/vendor-completions/_kvx" || fail "zsh completion"
echo "$deb: ok"
