#!/usr/bin/env bash
# An installed copy works on its own. It is installed into a fresh prefix (`prefix`: cmake
# --install) or extracted from the Debian package (`deb`: cpack, lintian, dpkg-deb -x; the
# source archive is checked beside it), moved to another folder, and run in a mount namespace
# where an empty folder lies over the sources, the build tree and the web build's page, so that
# nothing of them can be reached. From there
# --version, a headless run, dialtone-pack build, exe and web each write what the build tree's
# copy writes, byte for byte; a part that is not there is refused with a message that says
# where it was looked for and how to get it; no program holds a path of the build machine;
# man -l renders both pages; bash completes the subcommands and the options.
#
# Usage: installed_copy_test.sh prefix|deb SOURCE_DIR BUILD_DIR WEB_PAGE_DIR
set -euo pipefail

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Every output the checks compare, written by the copy whose programs are DIALTONE and PACK.
run_copy() {
    local dialtone="$1" pack="$2" out="$3" show="$4"
    mkdir -p "$out"
    "$dialtone" --version >"$out/version.txt"
    "$pack" --version >"$out/pack-version.txt"
    "$dialtone" --headless --clock 12:00:00.00 --wav "$out/run.wav" >"$out/screen.txt" ||
        fail "$dialtone --headless: status $?"
    "$pack" build "$show" -o "$out/show.pack" >/dev/null || fail "$pack build: status $?"
    "$pack" exe "$out/show.pack" "$out/SHOW.EXE" >/dev/null || fail "$pack exe: status $?"
    local status=0
    "$pack" web "$out/show.pack" "$out/site" >/dev/null 2>"$out/web.err" || status=$?
    echo "$status" >"$out/web.status"
}

# Inside the namespace: hides the trees, proves they are hidden, runs the copy at ROOT.
inside() {
    local root="$1" tmp="$2"
    shift 2
    local hidden
    for hidden in "$@"; do
        # A tree inside one hidden already is gone with it.
        if [ -d "$hidden" ]; then mount -t tmpfs -o ro,mode=0755 tmpfs "$hidden"; fi
    done
    for hidden in "$@"; do
        [ -z "$(ls -A "$hidden" 2>/dev/null)" ] || fail "$hidden is still visible"
    done
    run_copy "$root/bin/dialtone" "$root/bin/dialtone-pack" "$tmp/got" "$tmp/show"

    # The environment's folder, when set, is the only place looked in.
    DIALTONE_DATA_DIR="$root/share/dialtone" "$root/bin/dialtone-pack" web "$tmp/got/show.pack" \
        "$tmp/got/site-from-variable" >/dev/null 2>&1 || echo "$?" >"$tmp/got/variable.status"
    local status=0
    DIALTONE_DATA_DIR="$tmp/nothing" "$root/bin/dialtone-pack" web "$tmp/got/show.pack" \
        "$tmp/got/site-without-page" >/dev/null 2>"$tmp/got/no-page.err" || status=$?
    echo "$status" >"$tmp/got/no-page.status"
    DIALTONE_DATA_DIR="$tmp/nothing" "$root/bin/dialtone-pack" --version >"$tmp/got/no-page.version"
    # A copy of the programs alone: no web page beside them, no dialtone-media.
    mkdir -p "$tmp/bare/bin"
    cp "$root/bin/dialtone" "$root/bin/dialtone-pack" "$tmp/bare/bin/"
    "$tmp/bare/bin/dialtone" --version >"$tmp/got/bare.version"
    status=0
    "$tmp/bare/bin/dialtone-pack" web "$tmp/got/show.pack" "$tmp/got/site-bare" \
        >/dev/null 2>"$tmp/got/bare-web.err" || status=$?
    echo "$status" >"$tmp/got/bare-web.status"
}

if [ "${1:-}" = --inside ]; then
    shift
    inside "$@"
    exit 0
fi

mode="$1"
source_dir="$(realpath "$2")"
build="$(realpath "$3")"
page="$(realpath -m "$4")"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
for tree in "$source_dir" "$build" "$page"; do
    case "$tmp/" in "$tree"/*) fail "the temporary folder $tmp lies inside $tree" ;; esac
done
cp -r "$source_dir/tests/fixtures/tiny-show" "$tmp/show"

# The build tree's copy: what the installed one must write.
run_copy "$build/src/app/dialtone" "$build/tools/pack/dialtone-pack" "$tmp/ref" "$tmp/show"

case "$mode" in
    prefix)
        cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
        cp -a "$tmp/prefix" "$tmp/moved"
        rm -rf "$tmp/prefix"
        root="$tmp/moved"
        ;;
    deb)
        cpack -G DEB -B "$tmp/package" --config "$build/CPackConfig.cmake" >/dev/null
        deb="$tmp/package/dialtone_${version}_amd64.deb"
        [ -f "$deb" ] || fail "cpack wrote no $(basename "$deb"): $(ls "$tmp/package")"
        depends="$(dpkg-deb -f "$deb" Depends)"
        grep -q "libc6" <<<"$depends" || fail "the package's dependencies were not computed: $depends"
        # Errors and warnings fail; lintian's overrides explain what is left.
        lintian_status=0
        lintian --fail-on error,warning "$deb" >"$tmp/lintian.txt" 2>&1 || lintian_status=$?
        grep -v "root privileges" "$tmp/lintian.txt" || true
        [ "$lintian_status" -eq 0 ] || fail "lintian refuses $deb (status $lintian_status)"
        # The source archive: the sources, without a build tree or the git history.
        cpack --config "$build/CPackSourceConfig.cmake" -B "$tmp/package" >/dev/null
        tar -tzf "$tmp/package/dialtone-$version.tar.gz" >"$tmp/sources.txt"
        for wanted in CMakeLists.txt src/install/data_files.cpp packaging/CMakeLists.txt; do
            grep -qx "dialtone-$version/$wanted" "$tmp/sources.txt" ||
                fail "the source archive has no $wanted"
        done
        unwanted="^dialtone-$version/(build[^/]*|\.git)/"
        if grep -qE "$unwanted" "$tmp/sources.txt"; then
            fail "the source archive holds a build tree or the git history:" \
                "$(grep -E "$unwanted" "$tmp/sources.txt" | sed 3q)"
        fi
        dpkg-deb -x "$deb" "$tmp/extracted"
        mv "$tmp/extracted/usr" "$tmp/moved"
        root="$tmp/moved"
        ;;
    *) fail "give prefix or deb, not $mode" ;;
esac

for program in dialtone dialtone-media dialtone-pack; do
    [ -x "$root/bin/$program" ] || fail "no bin/$program installed"
    for tree in "$source_dir" "$build" "$page"; do
        if strings -a "$root/bin/$program" | grep -qF "$tree"; then
            fail "bin/$program holds the build machine's path $tree"
        fi
    done
done
[ -f "$root/share/dialtone/nightowl.pack" ] || fail "no share/dialtone/nightowl.pack"
if grep -q "DOS executable (dialtone-pack exe): yes" "$tmp/ref/version.txt"; then
    cmp "$root/share/dialtone/NIGHTOWL.EXE" "$build/NIGHTOWL.EXE" || fail "NIGHTOWL.EXE differs"
fi
[ -f "$root/share/doc/dialtone/README.md" ] || fail "no README under share/doc/dialtone"

unshare --map-root-user --mount true ||
    fail "no mount namespace to hide the trees in (unshare needs user namespaces enabled)"
unshare --map-root-user --mount bash "$0" --inside "$root" "$tmp" "$source_dir" "$build" "$page" ||
    fail "the copy in $root did not run with the trees hidden"

for file in version.txt pack-version.txt screen.txt run.wav show.pack SHOW.EXE web.status; do
    cmp "$tmp/ref/$file" "$tmp/got/$file" || fail "the installed copy's $file differs"
done
if [ "$(cat "$tmp/ref/web.status")" -eq 0 ]; then
    diff -r "$tmp/ref/site" "$tmp/got/site" || fail "the installed copy's web folder differs"
    diff -r "$tmp/ref/site" "$tmp/got/site-from-variable" ||
        fail "DIALTONE_DATA_DIR's web page was not used"
else
    # The build made no page: both copies say so.
    grep -q "this copy has none" "$tmp/got/web.err" || fail "$(cat "$tmp/got/web.err")"
fi
[ "$(cat "$tmp/got/no-page.status")" -eq 2 ] || fail "a missing web page gave status $(cat "$tmp/got/no-page.status")"
for said in "$tmp/nothing/web" "scripts/build.sh" "--page DIR"; do
    grep -qF -- "$said" "$tmp/got/no-page.err" || fail "no \"$said\" in: $(cat "$tmp/got/no-page.err")"
done
[ ! -e "$tmp/got/site-without-page" ] || fail "a refused dialtone-pack web wrote its folder"
grep -q "web page (dialtone-pack web): no; build it" "$tmp/got/no-page.version" ||
    fail "--version without a page: $(cat "$tmp/got/no-page.version")"
grep -q "media front ends (window, terminal, --render): no; dialtone-media" \
    "$tmp/got/bare.version" || fail "--version without dialtone-media: $(cat "$tmp/got/bare.version")"
grep -qF "$tmp/bare/share/dialtone/web" "$tmp/got/bare-web.err" ||
    fail "the bare copy did not say where it looked: $(cat "$tmp/got/bare-web.err")"

# The manual pages render, each with its own options.
for page_and_word in "dialtone:--headless" "dialtone-pack:--single-file" "dialtone-media:--headless"; do
    name="${page_and_word%%:*}"
    word="${page_and_word#*:}"
    text="$(MANWIDTH=80 man -l "$root/share/man/man1/$name.1.gz" 2>&1)" || fail "man -l $name: $text"
    grep -qF -- "$word" <<<"$text" || fail "man -l $name has no $word"
    grep -q "^NAME" <<<"$text" || fail "man -l $name has no NAME section"
done

# bash completes from the installed scripts, with the installed programs on the PATH.
export PATH="$root/bin:$PATH"
bash "$(dirname "$0")/completion_check.sh" "$root/share/bash-completion/completions" ||
    fail "bash completion"
echo "the copy in $root ($mode) works with the build tree hidden"
