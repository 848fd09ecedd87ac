#!/usr/bin/env bash
# zuv.exe under Wine against the native zuv: each case runs both on the same
# input and arguments, and their output bytes and exit statuses must agree.
# Then what only the Windows file handling does: the -o file replaced or
# left as it was with no temporary file behind, also on Ctrl-C, and 64-bit
# offsets on standard input.
#
#   tool_test.sh ZUV_EXE NATIVE_ZUV
#
# Wine's environment (WINEPREFIX and so on) comes from the caller.  Exits
# non-zero when any case fails.
set -uo pipefail

exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
native=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/zuv-exe.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2

failed=0
pass() { printf 'ok: %s\n' "$*"; }
fail() {
    printf 'FAILED: %s\n' "$*"
    failed=$((failed + 1))
}

# ---- fixtures -----------------------------------------------------------------
cp "$root/samples/sample.euc.txt" text.euc
"$native" -t SJIS text.euc > text.sjis
"$native" -t JIS text.euc > text.jis
# Several blocks, with CR LF and LF line ends, a lone CR and a Ctrl-Z, which
# a text mode would change or take as the end.
{
    cat text.euc
    printf 'CR LF\r\nCtrl-Z \032 lone CR\r'
} > blocks.euc
for _ in $(seq 12); do
    cat blocks.euc blocks.euc > twice
    mv twice blocks.euc
done
# A line longer than the stream gathers, in bytes that EUC-JP and Shift_JIS
# both read, decided by its last character: a file is read twice there.
{
    head -c 300000 /dev/zero | tr '\0' '\260'
    printf '\223\372\n'
} > long.txt
# (Not "nul.txt": that is the NUL device on Windows.)
printf 'before\000after\n' > ended.txt
printf 'plain ASCII\n' > ascii.txt

# ---- the same as the native command -----------------------------------------
# same NAME INPUT HOW ARGS...: HOW is "pipe" or "file" (standard input
# redirected from INPUT), or "none" for no standard input.
same() {
    local name=$1 input=$2 how=$3
    shift 3
    local n w
    case $how in
    pipe)
        # shellcheck disable=SC2002 # a pipe is the point
        cat "$input" | "$native" "$@" > n.out 2> n.err
        n=$?
        # shellcheck disable=SC2002
        cat "$input" | wine "$exe" "$@" > w.out 2> w.err
        w=$?
        ;;
    file)
        "$native" "$@" < "$input" > n.out 2> n.err
        n=$?
        wine "$exe" "$@" < "$input" > w.out 2> w.err
        w=$?
        ;;
    *)
        "$native" "$@" < /dev/null > n.out 2> n.err
        n=$?
        wine "$exe" "$@" < /dev/null > w.out 2> w.err
        w=$?
        ;;
    esac
    if [ "$n" != "$w" ]; then
        fail "$name: exit status $w, the native command's $n"
        sed 's/^/  /' w.err
    elif ! cmp -s n.out w.out; then
        fail "$name: output differs from the native command's ($(wc -c < w.out) and $(wc -c < n.out) bytes)"
    elif ! cmp -s n.err w.err; then
        fail "$name: messages differ from the native command's"
        diff n.err w.err | sed 's/^/  /'
    else
        pass "$name (exit $w, $(wc -c < w.out) bytes)"
    fi
}

same "EUC-JP to Shift_JIS" - none -t SJIS text.euc
same "Shift_JIS to EUC-JP" - none -t EUC text.sjis
same "EUC-JP to JIS" - none -t JIS text.euc
same "JIS to Shift_JIS" - none -t SJIS text.jis
same "pipe to standard output, binary" blocks.euc pipe -t SJIS
same "standard input from a file" blocks.euc file -t SJIS -v
same "a long line read twice" - none -t EUC -v long.txt
same "a text ending at a NUL" - none -t SJIS ended.txt
same "a NUL on a pipe" ended.txt pipe -t SJIS
same "--check" - none --check text.euc text.sjis text.jis ascii.txt long.txt
same "--check --quick-check" - none -c --quick-check text.euc text.sjis text.jis ascii.txt
same "a file that cannot be opened" - none -t SJIS no-such-file

# The bytes themselves, lest both commands be wrong the same way.
printf '\306\374\313\334\r\n' > nihon.euc
if [ "$(wine "$exe" -t SJIS nihon.euc | od -An -tx1 | tr -d ' \n')" = 93fa967b0d0a ]; then
    pass "EUC-JP C6FC CBDC CR LF is Shift_JIS 93FA 967B CR LF"
else
    fail "EUC-JP C6FC CBDC CR LF does not give Shift_JIS 93FA 967B CR LF"
fi

# ---- -o ------------------------------------------------------------------------
# The temporary files here, of the -o file NAME or of any.
temps() {
    local n=0 f
    for f in ."${1:-}"*.zuv-*; do
        [ -e "$f" ] && n=$((n + 1))
    done
    echo "$n"
}
no_temp() { [ "$(temps)" = 0 ]; }

printf 'old\n' > out.txt
"$native" -t SJIS blocks.euc > expect
if wine "$exe" -t SJIS -o out.txt blocks.euc && cmp -s out.txt expect && no_temp; then
    pass "-o replaces an existing file, no temporary file left"
else
    fail "-o of an existing file"
fi
mkdir sub
if wine "$exe" -t SJIS -o sub/new.txt text.euc && cmp -s sub/new.txt text.sjis &&
    (cd sub && no_temp); then
    pass "-o creates a file in another folder"
else
    fail "-o of a new file in another folder"
fi
printf 'old\n' > out.txt
wine "$exe" -t SJIS -o out.txt text.euc no-such-file 2> err
st=$?
if [ "$st" = 2 ] && [ "$(cat out.txt)" = old ] && no_temp && grep -q "left as it was" err; then
    pass "-o is left as it was when a run fails (exit 2)"
else
    fail "-o after a failed run: exit $st, $(wc -c < out.txt) bytes, $(temps) temporary files"
fi
cp ended.txt cut.txt
wine "$exe" -t SJIS -o cut.txt cut.txt 2> err
st=$?
if [ "$st" = 1 ] && cmp -s cut.txt ended.txt && no_temp; then
    pass "-o is not replaced by an input of it that ended early"
else
    fail "-o of an input that ended early: exit $st"
fi
printf 'old\n' > linked.txt
ln linked.txt other-link.txt
wine "$exe" -t SJIS -o linked.txt text.euc 2> err
st=$?
if [ "$st" = 2 ] && [ "$(cat linked.txt)" = old ] && grep -q "hard links" err && no_temp; then
    pass "-o refuses a file with other hard links"
else
    fail "-o of a file with other hard links: exit $st"
fi

# ---- file names beyond the ANSI code page ------------------------------------
# Wine builds the command line from the Unix locale's characters and takes
# its ANSI code page from the language (1252 for C.UTF-8), which holds none
# of these names: they pass only by the wide command line and wide calls,
# with a character beyond the BMP (a surrogate pair) and a space as well.
# Off a console, messages and --check's lines name them in UTF-8, as the
# native command does.
utf8=$(locale -a 2> /dev/null | grep -Eix 'c\.utf-?8|en_US\.utf-?8' | head -n 1)
if [ -z "$utf8" ]; then
    echo "SKIPPED: file names beyond the ANSI code page (no UTF-8 locale to run Wine in)"
else
    jp='日本語 𠮷 é.txt'
    cp text.euc "$jp"
    LC_ALL=$utf8 same "a Japanese file name, converted and named by -v" - none -t SJIS -v "$jp"
    LC_ALL=$utf8 same "a Japanese file name in --check's lines" - none --check text.euc "$jp"
    LC_ALL=$utf8 same "a Japanese file name that cannot be opened" - none -t SJIS '無い.txt'

    # -o: a new file, then the same one replaced in a folder of such a name,
    # then left as it was, named in the message.
    mkdir 'フォルダ'
    rm -f .*.zuv-*
    out='出力 𠮷.txt'
    if LC_ALL=$utf8 wine "$exe" -t SJIS -o "$out" "$jp" && cmp -s "$out" text.sjis && no_temp; then
        pass "-o creates a file of a Japanese name"
    else
        fail "-o of a new file of a Japanese name"
    fi
    printf 'old\n' > "フォルダ/$out"
    if LC_ALL=$utf8 wine "$exe" -t SJIS -o "フォルダ/$out" "$jp" &&
        cmp -s "フォルダ/$out" text.sjis && (cd 'フォルダ' && no_temp); then
        pass "-o replaces a file of a Japanese name in a folder of one"
    else
        fail "-o of an existing file of a Japanese name in a folder of one"
    fi
    printf 'old\n' > "$out"
    LC_ALL=$utf8 wine "$exe" -t SJIS -o "$out" "$jp" '無い.txt' 2> err
    st=$?
    printf "zuv: cannot open '無い.txt': No such file or directory\nzuv: '%s' left as it was\n" \
        "$out" > expect
    if [ "$st" = 2 ] && [ "$(cat "$out")" = old ] && no_temp && cmp -s err expect; then
        pass "-o of a Japanese name left as it was, the messages naming it in UTF-8"
    else
        fail "-o of a Japanese name after a failed run: exit $st, $(temps) temporary files"
        diff expect err | sed 's/^/  /'
    fi

    # On a console (Wine makes one of a terminal) names are written in its
    # code page, 437 in this locale: é is in it, the kanji are not.  Standard
    # output to a file meanwhile takes UTF-8.  The screen is compared
    # without Wine's cursor sequences and blanks.
    if command -v script > /dev/null; then
        cp text.euc 'é 日本.txt'
        printf 'old\n' > 'é 出.txt'
        LC_ALL=$utf8 script -qec "wine '$exe' -c 'é 日本.txt';
            wine '$exe' -c 'é 日本.txt' 'é 無い.txt' > listed;
            wine '$exe' -t SJIS -o 'é 出.txt' 'é 日本.txt' 'é 無い.txt'" /dev/null \
            < /dev/null > tty.out 2>&1
        screen=$(sed 's/\x1b\[[?0-9;]*[A-Za-z]//g' tty.out | tr -d ' \r\n')
        expected=("é??.txt:EUC-JP" "zuv:cannotopen'é??.txt':Nosuchfileordirectory"
            "zuv:'é?.txt'leftasitwas")
        missing=()
        for e in "${expected[@]}"; do
            grep -qF "$e" <<< "$screen" || missing+=("$e")
        done
        if [ ${#missing[@]} = 0 ] && [ "$(cat listed)" = "é 日本.txt: EUC-JP" ]; then
            pass "on a console, names in its code page; standard output to a file in UTF-8"
        else
            fail "names on a console: ${missing[*]:-} not on the screen \"$screen\"; listed: $(cat listed)"
        fi
    else
        echo "SKIPPED: names on a console (no script(1) to give Wine a terminal)"
    fi
fi

# Ctrl-C (SIGINT, which Wine hands on as a console event) while the
# temporary file is open: it goes, and the -o file stays as it was.  The
# input is a FIFO held open, so that the run waits for more.
rm -f .*.zuv-*
printf 'old\n' > out.txt
mkfifo in.fifo
exec 8<> in.fifo
python3 -c 'import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); os.execvp(sys.argv[1], sys.argv[1:])' \
    wine "$exe" -t SJIS -o out.txt < in.fifo &
pid=$!
cat text.euc >&8
for _ in $(seq 100); do
    [ "$(temps out.txt)" != 0 ] && break
    sleep 0.1
done
had_temp=$(temps out.txt)
kill -INT "$pid"
ended=no
for _ in $(seq 100); do
    kill -0 "$pid" 2> /dev/null || {
        ended=yes
        break
    }
    sleep 0.1
done
[ $ended = yes ] || kill -KILL "$pid"
exec 8>&-
wait "$pid"
if [ $ended = yes ] && [ "$had_temp" = 1 ] && [ "$(cat out.txt)" = old ] && no_temp; then
    pass "Ctrl-C removes the temporary file and leaves -o as it was"
else
    fail "Ctrl-C: ended: $ended, $had_temp temporary file(s) during the run, $(temps) after, -o $(wc -c < out.txt) bytes"
fi

# ---- 64-bit offsets ---------------------------------------------------------------
# Standard input from a sparse file, its position put 5 GiB in by the
# program before: the text is read from there, and the position is left
# where it ended.
truncate -s 5G sparse
cat text.euc >> sparse
pos=$( (
    python3 -c 'import os; os.lseek(0, 5 << 30, 0)'
    wine "$exe" -t SJIS > big.out
    python3 -c 'import os; print(os.lseek(0, 0, 1) - (5 << 30))'
) < sparse)
if cmp -s big.out text.sjis && [ "$pos" = "$(wc -c < text.euc)" ]; then
    pass "standard input 5 GiB into a file: converted, its position left at the end"
else
    fail "standard input 5 GiB into a file: position $pos"
fi
rm -f sparse

echo
if [ "$failed" = 0 ]; then
    echo "zuv.exe: all cases passed"
    exit 0
fi
echo "zuv.exe: $failed case(s) failed"
exit 1
