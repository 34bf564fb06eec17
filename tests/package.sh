#!/bin/sh
# Checks the Debian package's control fields and file list, installs it with
# dpkg into an empty root and runs kestrane-cli from there.
#
#   package.sh VERSION PACKAGE.deb           checks that package (make deb)
#   package.sh VERSION --build BUILD CPACK   first makes the package of the build
#                                            folder BUILD with CPACK (ctest)
#
# With --build, it skips (status 77) where dpkg-dev or file, which CPack needs
# for the run-time dependencies, is missing.
set -eu

version=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# dpkg looks for ldconfig and start-stop-daemon, which an ordinary user's PATH may lack.
PATH=$PATH:/usr/sbin:/sbin

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

if [ "$2" = --build ]; then
    for tool in dpkg-shlibdeps file dpkg-deb; do
        if ! command -v "$tool" >/dev/null; then
            echo "skipped: making the package needs $tool (scripts/install-deps --deb installs it)"
            exit 77
        fi
    done
    "$4" -G DEB --config "$3/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 ||
        { cat "$work/cpack.log"; echo "FAIL: cpack could not make the package"; exit 1; }
    deb=$(ls "$work"/cpack/*.deb)
else
    deb=$2
fi
echo "package: $deb"

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kestrane ] || fail "Package is '$(field Package)', not kestrane"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
    fail "Architecture is '$(field Architecture)', not $(dpkg --print-architecture)"
[ "$(field Section)" = video ] || fail "Section is '$(field Section)', not video"
echo "$(field Maintainer)" | grep -q '^[^<]\+ <[^@>]\+@[^>]\+>$' || fail "Maintainer '$(field Maintainer)' is not 'Name <address>'"
[ "$(field Description | wc -l)" -gt 2 ] || fail "the Description has no long text"
depends=$(field Depends)
for library in libc6 'libqt[56]core' 'libqt[56]widgets' libuchardet0 libxml2; do
    echo "$depends" | grep -q "$library" || fail "Depends does not name $library: $depends"
done
dpkg-deb -I "$deb" md5sums >/dev/null 2>&1 || fail "the control archive holds no md5sums"

# The file list: these files and their folders, owned by root, with Debian's modes.
dpkg-deb -c "$deb" >"$work/contents"
awk '$1 !~ /^d/ { print $6 }' "$work/contents" | sort >"$work/files"
cat >"$work/expected" <<'EOF'
./usr/bin/kestrane
./usr/bin/kestrane-cli
./usr/share/applications/kestrane.desktop
./usr/share/bash-completion/completions/kestrane-cli
./usr/share/doc/kestrane/changelog.gz
./usr/share/doc/kestrane/copyright
./usr/share/icons/hicolor/scalable/apps/kestrane.svg
./usr/share/man/man1/kestrane-cli.1.gz
./usr/share/man/man1/kestrane.1.gz
./usr/share/metainfo/io.github.kestrane.kestrane.metainfo.xml
EOF
diff -u "$work/expected" "$work/files" >"$work/diff" || fail "the files are not the ones expected: $(cat "$work/diff")"
awk '$2 != "root/root" ||
     ($1 ~ /^d/ && $1 != "drwxr-xr-x") ||
     ($1 ~ /^-/ && $6 ~ /^\.\/usr\/bin\// && $1 != "-rwxr-xr-x") ||
     ($1 ~ /^-/ && $6 !~ /^\.\/usr\/bin\// && $1 != "-rw-r--r--")' "$work/contents" >"$work/modes"
[ ! -s "$work/modes" ] || fail "owner or mode is not as Debian wants: $(cat "$work/modes")"

# Installed into an empty root, as a package manager would, and run from there.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
# The root is empty, so its libraries come from this system: hence --force-depends.
if dpkg --root="$root" --log=/dev/null --force-depends --force-not-root -i "$deb" >"$work/dpkg.log" 2>&1; then
    status=$(dpkg-query --root="$root" -W -f='${Status} ${Version}' kestrane)
    [ "$status" = "install ok installed $version" ] || fail "dpkg says '$status'"
    shown=$("$root/usr/bin/kestrane-cli" --version 2>&1) || fail "the installed kestrane-cli --version failed: $shown"
    [ "$shown" = "kestrane-cli $version" ] || fail "the installed kestrane-cli --version shows '$shown'"
    share=$root/usr/share
    for page in kestrane kestrane-cli; do
        gzip -t "$share/man/man1/$page.1.gz" || fail "$page.1.gz is not a whole gzip file"
    done
    first=$(gzip -dc "$share/doc/kestrane/changelog.gz" | head -n 1)
    case $first in "kestrane ($version) "*) ;; *) fail "the changelog starts '$first', not with version $version" ;; esac
    grep -qx 'Exec=kestrane' "$share/applications/kestrane.desktop" || fail "the desktop entry does not run kestrane"
    grep -qx 'Icon=kestrane' "$share/applications/kestrane.desktop" || fail "the desktop entry does not name the icon kestrane"
    grep -q '<launchable type="desktop-id">kestrane.desktop</launchable>' "$share/metainfo/"*.metainfo.xml ||
        fail "the AppStream metadata does not launch kestrane.desktop"
else
    cat "$work/dpkg.log"
    fail "dpkg could not install the package"
fi

if [ "$failures" -ne 0 ]; then
    echo "package: $failures checks failed"
    exit 1
fi
echo "package: installs into an empty root and runs kestrane-cli $version"
