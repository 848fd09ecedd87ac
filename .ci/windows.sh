#!/usr/bin/env bash
# The 32-bit Windows DLL, built with mingw-w64 and tested under Wine:
#   1. installs the cross compiler and Wine when they are missing (as root);
#   2. boots Wine once in a fresh prefix under a temporary directory;
#   3. builds zuv.dll, zuv.exe and the test programs into build-win32/;
#   4. checks the DLL's export table (names, ordinals, no decoration), that it
#      and zuv.exe import nothing but system DLLs (and zuv.dll), and that the
#      library code has no DllMain and no static initialisers;
#   5. runs dll_test.exe (LoadLibrary, lookups by name and ordinal, a table of
#      conversions) under Wine;
#   6. runs zuv.exe under Wine against the native zuv (tests/windows/
#      tool_test.sh), the native one built when build/ has none;
#   7. builds the GoogleTest suite with the same toolchain and runs every test
#      of build-win32 under Wine through ctest.
# Exits non-zero when any step fails.  WIN32_JOBS sets the build parallelism.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-win32"
triple=i686-w64-mingw32
jobs=${WIN32_JOBS:-$(nproc 2> /dev/null || echo 2)}

step() { printf '\n== %s\n' "$*"; }
ok() { printf 'ok: %s\n' "$*"; }
bad() {
    printf 'FAILED: %s\n' "$*"
    failed+=("$*")
}
failed=()

# --- 1. tools -----------------------------------------------------------------
step "cross compiler and Wine"
have_tools() {
    command -v "$triple-gcc-posix" > /dev/null && command -v "$triple-g++-posix" > /dev/null &&
        command -v "$triple-objdump" > /dev/null && command -v "$triple-nm" > /dev/null &&
        command -v wine > /dev/null && command -v wineboot > /dev/null &&
        command -v wineserver > /dev/null && dpkg -s wine32:i386 > /dev/null 2>&1
}
if ! have_tools; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "mingw-w64 (i686, -posix) or Wine (with wine32) is missing, and installing needs root"
        exit 1
    fi
    echo "installing g++-mingw-w64-i686, wine and wine32:i386"
    export DEBIAN_FRONTEND=noninteractive
    dpkg --add-architecture i386
    apt-get update
    apt-get install -y g++-mingw-w64-i686 wine wine32:i386
    have_tools || {
        echo "the cross compiler or Wine is still missing after installing"
        exit 1
    }
fi
ok "$("$triple-g++-posix" --version | head -n 1)"
ok "$(wine --version)"

# --- 2. Wine --------------------------------------------------------------------
step "Wine prefix"
work=$(mktemp -d "${TMPDIR:-/tmp}/zuv-wine.XXXXXX")
export WINEPREFIX="$work/prefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
unset DISPLAY WAYLAND_DISPLAY
# shellcheck disable=SC2317 # run by the trap
cleanup() {
    wineserver -k < /dev/null > /dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$WINEPREFIX"
wineserver -p < /dev/null > /dev/null 2>&1
if ! wineboot -i < /dev/null > /dev/null 2>&1; then
    echo "wineboot failed in $WINEPREFIX"
    exit 1
fi
ok "booted a fresh 32-bit prefix in $WINEPREFIX"

# --- 3. build ---------------------------------------------------------------------
step "build zuv.dll, zuv.exe and dll_test.exe into build-win32/"
generator=()
command -v ninja > /dev/null && generator=(-G Ninja)
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" "${generator[@]}" \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --target zuv zuv_exe dll_test -j "$jobs"
dll="$build/src/zuv.dll"
tool_exe="$build/src/zuv.exe"
test_exe="$build/tests/windows/dll_test.exe"
ok "built $dll and $tool_exe"

# --- 4. the DLL as a file ---------------------------------------------------------------
step "export table of zuv.dll ($triple-objdump -p)"
dump=$("$triple-objdump" -p "$dll")

# "[i] +base[n] RVA" lines give the ordinal n of each address slot i; the
# name table lines "[i] name" give the slot of each name.
exports=$(printf '%s\n' "$dump" | awk '
    /^Export Address Table -- Ordinal Base/ { sect = "eat"; next }
    /^\[Ordinal\/Name Pointer\] Table/ { sect = "names"; next }
    /^$/ { sect = "" }
    sect == "eat" && /\+base\[/ {
        line = $0; gsub(/[][+]/, " ", line); split(line, f, " ")
        ordinal[f[1]] = f[3]
    }
    sect == "names" && /^\t\[/ {
        line = $0; gsub(/[][]/, " ", line); split(line, f, " ")
        name[f[1]] = f[2]
    }
    END { for (i in name) print name[i], (i in ordinal ? ordinal[i] : "?") }' | sort)
# The ordinals are the .def file's: @1-@4 never move, new exports take the next.
expected_exports=$(awk '$1 ~ /^ZUV_/ && $2 ~ /^@[0-9]+$/ { sub(/@/, "", $2); print $1, $2 }' \
    "$root/src/zuv.def" | sort)
case $(printf '%s\n' "$expected_exports" | sort -k2,2n | head -4 | tr '\n' ' ') in
"ZUV_filter 1 ZUV_check 2 ZUV_convert 3 ZUV_detect 4 ") ok "the .def file keeps ZUV_filter @1 .. ZUV_detect @4" ;;
*) bad "the .def file moved one of ZUV_filter @1, ZUV_check @2, ZUV_convert @3, ZUV_detect @4" ;;
esac
listed=$(printf '%s\n' "$expected_exports" | sort -k2,2n | awk '{ printf "%s%s @%s", sep, $1, $2; sep = ", " }')
printf '%s\n' "$exports" | sed 's/^/  export: /'
if [ "$exports" = "$expected_exports" ]; then
    ok "exactly the .def file's exports, undecorated: $listed"
else
    bad "export table differs from the .def file's: $listed"
fi
if grep -q '^Name[[:space:]].* zuv\.dll$' <<< "$dump"; then
    ok "export directory names the module zuv.dll"
else
    bad "export directory does not name the module zuv.dll"
fi

system_dlls='^(kernel32|msvcrt|ntdll|user32|advapi32|ws2_32|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$'
check_imports() { # file, what[, a pattern of a further DLL it may need, its name]
    local imports dll_name strays=() allowed=$system_dlls
    [ $# -gt 2 ] && allowed="$allowed|^$3\$"
    imports=$("$triple-objdump" -p "$1" | awk '/DLL Name:/ { print $3 }')
    while read -r dll_name; do
        [ -n "$dll_name" ] || continue
        printf '%s\n' "$dll_name" | tr '[:upper:]' '[:lower:]' | grep -Eq "$allowed" ||
            strays+=("$dll_name")
    done <<< "$imports"
    echo "  $2 imports: $(printf '%s' "$imports" | tr '\n' ' ')"
    if [ ${#strays[@]} -eq 0 ]; then
        ok "$2 needs only system DLLs${4:+ and $4}"
    else
        bad "$2 needs ${strays[*]}"
    fi
}
check_imports "$dll" "zuv.dll"
check_imports "$test_exe" "dll_test.exe"
check_imports "$tool_exe" "zuv.exe" 'zuv\.dll' zuv.dll
if grep -qi 'DLL Name: zuv\.dll' <<< "$("$triple-objdump" -p "$tool_exe")"; then
    ok "zuv.exe is linked against zuv.dll"
else
    bad "zuv.exe does not import zuv.dll"
fi
# (grep reads a string: leaving a pipe early would fail it under pipefail.)
if grep -qi 'DLL Name: zuv\.dll' <<< "$("$triple-objdump" -p "$test_exe")"; then
    bad "dll_test.exe is linked against zuv.dll instead of loading it"
else
    ok "dll_test.exe loads zuv.dll at run time (no import of it)"
fi

# Nothing of the library runs when the DLL is loaded or unloaded: no DllMain
# of its own and no static initialisers or destructors in its objects.
objects=$(find "$build/src/CMakeFiles/zuv_objects.dir" -name '*.obj' | sort)
if [ -z "$objects" ]; then
    bad "no object files of the library found"
else
    # shellcheck disable=SC2086
    hooks=$("$triple-nm" -C $objects | grep -E ' [TtDd] .*(DllMain|DllEntryPoint|_GLOBAL__sub_[ID]_)' || true)
    if [ -z "$hooks" ]; then
        ok "library objects define no DllMain and no static initialisers"
    else
        bad "library code runs at load or unload time:"
        printf '  %s\n' "$hooks"
    fi
fi

# --- 5. dll_test under Wine -----------------------------------------------------------
step "dll_test.exe under Wine"
if (cd "$(dirname "$test_exe")" && wine "$(basename "$test_exe")" < /dev/null); then
    ok "dll_test.exe passed"
else
    bad "dll_test.exe"
fi

# --- 6. zuv.exe under Wine -----------------------------------------------------------
step "zuv.exe under Wine against the native zuv"
native="$root/build/tools/zuv"
if [ ! -x "$native" ]; then
    native_build="$build/native"
    [ -f "$native_build/CMakeCache.txt" ] ||
        cmake -S "$root" -B "$native_build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
            -DZUV_BUILD_TESTS=OFF > /dev/null
    cmake --build "$native_build" --target zuv_tool -j "$jobs" > /dev/null
    native="$native_build/tools/zuv"
fi
if bash "$root/tests/windows/tool_test.sh" "$tool_exe" "$native" < /dev/null; then
    ok "zuv.exe agrees with $native"
else
    bad "zuv.exe under Wine"
fi

# --- 7. the whole suite under Wine ----------------------------------------------------
step "GoogleTest suite and the other tests, cross-built, under Wine (ctest)"
# Keep going past a test program that does not build, so that the others
# still run; ctest then lists the missing one as not built.
keep_going=(-- -k)
[ ${#generator[@]} -gt 0 ] && keep_going=(-- -k 0)
if cmake --build "$build" -j "$jobs" "${keep_going[@]}"; then
    ok "cross-built every target"
else
    bad "cross build of the test programs (see the compiler errors above)"
fi
# Wine itself now and then crashes a program as it starts (seen once, on a
# test that passes on every other run); a test that fails is run again, and
# only one that fails three times counts.
if ctest --test-dir "$build" --output-on-failure -j "$jobs" --repeat until-pass:3 < /dev/null; then
    ok "every test of build-win32 passed under Wine"
else
    bad "ctest under Wine"
fi

# --- summary ----------------------------------------------------------------------------
echo
if [ ${#failed[@]} -eq 0 ]; then
    echo "windows: all checks passed"
    exit 0
fi
echo "windows: ${#failed[@]} check(s) failed:"
printf '  - %s\n' "${failed[@]}"
exit 1
