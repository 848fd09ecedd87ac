#!/usr/bin/env python3
"""Regenerates zuv's Unicode mapping tables from the two references.

    scripts/gen_unicode_tables.py [--encoding-rs-ref BINARY] [--check]

Writes src/unicode/tables.cpp, src/unicode/README.md and
tests/unicode/reference_digests.h.  The `whatwg` profile comes from
encoding_rs through scripts/encoding_rs_ref (built here with the system's
cargo, offline, unless a binary is given); the `jis` profile comes from
Python's codecs through scripts/jis_ref.py.  The output depends on nothing
else, so a second run writes the same files.

With --check it writes nothing: it regenerates into a temporary directory
and exits 1 when the three files differ from that, showing the difference.
Where the references are not installed it says so and exits 0.
"""

import argparse
import codecs
import difflib
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import jis_ref  # noqa: E402

PROFILES = ("whatwg", "jis")
FORMS = ("shift_jis", "euc-jp", "iso-2022-jp")
CPP_FORM = {"shift_jis": "shift_jis", "euc-jp": "euc_jp", "iso-2022-jp": "iso2022_jp"}

# Encode entries: bits 15-14 plane (1 JIS X 0208, 2 supplementary: row in
# bits 13-7, cell in bits 6-0; 3 one byte: kind in bits 9-8, value in 7-0).
PLANE_0208, PLANE_SUPP, PLANE_BYTE = 1, 2, 3
BYTE_PLAIN, BYTE_ROMAN, BYTE_KANA = 0, 1, 2


def cell_entry(plane, row, cell):
    assert 0x21 <= row <= 0x7E and 0x21 <= cell <= 0x7E
    return plane << 14 | row << 7 | cell


def byte_entry(kind, value):
    return PLANE_BYTE << 14 | kind << 8 | value


def sjis_cell(lead, trail):
    """zuv's (plane, row, cell) of a Shift_JIS pair."""
    if trail >= 0x9F:
        row_add, cell = 1, trail - 0x7E
    else:
        row_add, cell = 0, trail - 0x1F if trail < 0x7F else trail - 0x20
    if lead >= 0xF0:
        return PLANE_SUPP, 2 * lead - 0x1BF + row_add, cell
    base = lead - 0x70 if lead < 0xA0 else lead - 0xB0
    return PLANE_0208, 2 * base - 1 + row_add, cell


def fnv1a64(text):
    h = 0xCBF29CE484222325
    for b in text.encode("ascii"):
        h = ((h ^ b) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def utf8_probe():
    """Byte strings exercising every class of UTF-8 error; the test builds the same."""
    tails = (0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xF4, 0xFF)
    out = bytearray()
    for lead in [0x41] + list(range(0x80, 0x100)):
        out += bytes([lead, 0x0A])
        for a in tails:
            out += bytes([lead, a, 0x0A])
            for b in tails:
                out += bytes([lead, a, b, 0x0A])
                for c in tails:
                    out += bytes([lead, a, b, c, 0x0A])
    return bytes(out)


# --- the references ----------------------------------------------------------

def encoding_rs_dumps(binary):
    if binary is None:
        crate = os.path.join(ROOT, "scripts", "encoding_rs_ref")
        target = os.path.join(tempfile.gettempdir(), "zuv-encoding_rs_ref")
        cargo = "/usr/bin/cargo" if os.path.exists("/usr/bin/cargo") else "cargo"
        subprocess.run([cargo, "build", "--release", "--offline", "--quiet",
                        "--target-dir", target], cwd=crate, check=True)
        binary = os.path.join(target, "release", "encoding_rs_ref")
    run = lambda mode: subprocess.run([binary, mode], check=True, capture_output=True,
                                      text=True).stdout
    utf8 = subprocess.run([binary, "decode", "utf-8"], input=utf8_probe(), check=True,
                          capture_output=True).stdout
    return run("dump-decode"), run("dump-encode"), utf8


def jis_dumps():
    dec, enc = [], []
    jis_ref.dump_decode(dec.append)
    jis_ref.dump_encode(enc.append)
    return "".join(dec), "".join(enc)


# --- tables ------------------------------------------------------------------

class Profile:
    def __init__(self, name, dec_text, enc_text):
        self.name = name
        self.dec_text, self.enc_text = dec_text, enc_text
        self.jis0208 = [0] * (94 * 94)
        self.jis0212 = [0] * (94 * 94)
        self.sjis_user = [0] * (26 * 94)
        self.encode = {f: {} for f in FORMS}
        self._decode(dec_text)
        self._encode(enc_text)

    def _decode(self, text):
        seen_0208 = {}
        for line in text.splitlines():
            form, hexb, cp = line.split()
            b = bytes.fromhex(hexb)
            cp = 0 if cp == "-" else int(cp, 16)
            assert cp <= 0xFFFF, line
            if len(b) == 1 or (form == "euc-jp" and len(b) == 2 and b[0] == 0x8E):
                assert cp == 0xFF61 + b[-1] - 0xA1, line
                continue
            if form == "euc-jp" and len(b) == 3:
                self.jis0212[(b[1] - 0xA1) * 94 + b[2] - 0xA1] = cp
                continue
            if form == "shift_jis":
                plane, row, cell = sjis_cell(b[0], b[1])
                if plane == PLANE_SUPP:
                    self.sjis_user[(row - 0x21) * 94 + cell - 0x21] = cp
                    continue
            else:
                row, cell = b[0] & 0x7F, b[1] & 0x7F
            i = (row - 0x21) * 94 + cell - 0x21
            # Every form reads a JIS X 0208 pair the same way.
            assert seen_0208.setdefault(i, cp) == cp, (self.name, line, seen_0208[i])
            self.jis0208[i] = cp
        if self.name == "jis":
            assert self.sjis_user == self.jis0212[:26 * 94]

    def _encode(self, text):
        for line in text.splitlines():
            form, cp, hexb = line.split()
            cp, b = int(cp, 16), bytes.fromhex(hexb)
            assert cp <= 0xFFFF, line
            self.encode[form][cp] = self._entry(form, b)

    @staticmethod
    def _entry(form, b):
        if form == "iso-2022-jp":
            if len(b) == 1:
                return byte_entry(BYTE_PLAIN, b[0])
            assert b.endswith(b"\x1b(B"), b
            b = b[:-3]
            if b[:4] == b"\x1b$(D" and len(b) == 6:
                return cell_entry(PLANE_SUPP, b[4], b[5])
            if b[:3] == b"\x1b$B" and len(b) == 5:
                return cell_entry(PLANE_0208, b[3], b[4])
            if b[:3] == b"\x1b(J" and len(b) == 4:
                return byte_entry(BYTE_ROMAN, b[3])
            if b[:3] == b"\x1b(I" and len(b) == 4:
                return byte_entry(BYTE_KANA, b[3])
            raise AssertionError(b)
        if len(b) == 1:
            if 0xA1 <= b[0] <= 0xDF and form == "shift_jis":
                return byte_entry(BYTE_KANA, b[0] - 0x80)
            return byte_entry(BYTE_PLAIN, b[0])
        if form == "shift_jis":
            assert len(b) == 2
            return cell_entry(*sjis_cell(b[0], b[1]))
        if len(b) == 2 and b[0] == 0x8E:
            return byte_entry(BYTE_KANA, b[1] - 0x80)
        if len(b) == 3 and b[0] == 0x8F:
            return cell_entry(PLANE_SUPP, b[1] & 0x7F, b[2] & 0x7F)
        assert len(b) == 2
        return cell_entry(PLANE_0208, b[0] & 0x7F, b[1] & 0x7F)


def build_pages(profiles):
    """One page index per encode table over a shared pool of distinct pages."""
    pool, where, indexes = [tuple([0] * 256)], {tuple([0] * 256): 0}, []
    for p in profiles:
        for form in FORMS:
            m = p.encode[form]
            index = []
            for hi in range(256):
                page = tuple(m.get(hi << 8 | lo, 0) for lo in range(256))
                if page not in where:
                    where[page] = len(pool)
                    pool.append(page)
                index.append(where[page])
            indexes.append(((p.name, CPP_FORM[form]), index))
    assert len(pool) <= 0xFFFF
    return pool, indexes


# The table each jis encode table follows: whatwg's of the same form, and for
# ISO-2022-JP its own EUC-JP table (they differ in two code points).
BUILT_FROM = {3: 0, 4: 1, 5: 4}


def built_pages(pool, indexes):
    """The pool's pages up to the first only the jis tables use, and a
    (base page, [(code point, entry)]) for each later page.  A later page's
    base is the page of the same high byte in the table its first user follows."""
    given = 1 + max(i for t in range(3) for i in indexes[t][1])
    built = {}
    for t in (3, 4, 5):
        for hi, pid in enumerate(indexes[t][1]):
            if pid < given or pid in built:
                continue
            base = indexes[BUILT_FROM[t]][1][hi]
            assert base < pid
            changes = [(hi << 8 | lo, e) for lo, (b, e) in enumerate(zip(pool[base], pool[pid]))
                       if b != e]
            built[pid] = (base, changes)
    assert sorted(built) == list(range(given, len(pool)))
    return given, [built[pid] for pid in range(given, len(pool))]


# --- output ------------------------------------------------------------------

def c_array(values, per_line, width):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append("    " + ", ".join(f"0x{v:0{width}X}" for v in values[i:i + per_line]) + ",")
    return "\n".join(lines)


def cell_changes(base, table):
    """(JIS code, code point) of the cells where TABLE differs from BASE, by code."""
    changes = [((i // 94 + 0x21) << 8 | (i % 94 + 0x21), cp)
               for i, (b, cp) in enumerate(zip(base, table)) if b != cp]
    rebuilt = list(base)
    for code, cp in changes:
        rebuilt[((code >> 8) - 0x21) * 94 + (code & 0xFF) - 0x21] = cp
    assert rebuilt == table
    return changes


def table_sizes(profiles, pool, indexes):
    """(name, bytes in the library) of every table, as the README lists them."""
    w, j = profiles
    n0208, n0212 = len(cell_changes(w.jis0208, j.jis0208)), len(cell_changes(w.jis0212, j.jis0212))
    given, built = built_pages(pool, indexes)
    n_entries = sum(len(changes) for _, changes in built)
    return [("whatwg_jis0208", 94 * 94 * 2), ("whatwg_jis0212", 94 * 94 * 2),
            ("whatwg_sjis_user", 26 * 94 * 2),
            (f"jis_jis0208 (whatwg_jis0208 and {n0208} changed cells)", 94 * 94 * 2),
            (f"jis_jis0212 (whatwg_jis0212 and {n0212} changed cell{'s' * (n0212 != 1)})",
             94 * 94 * 2),
            (f"encode_pages ({len(pool)} pages: {given} spelled out, {len(pool) - given} built "
             f"from {n_entries} changed entries)", len(pool) * 512),
            (f"encode_index ({len(indexes)} tables)", len(indexes) * 512)]


def write_tables(path, profiles, pool, indexes):
    w, j = profiles
    out = [
        "// Generated by scripts/gen_unicode_tables.py; do not edit.",
        "//",
        "// whatwg: encoding_rs (the WHATWG Encoding Standard's index jis0208 and",
        "//   index jis0212 with its Shift_JIS, EUC-JP and ISO-2022-JP decoders and",
        "//   encoders), asked for every sequence and every scalar value through",
        "//   scripts/encoding_rs_ref.",
        "// jis: Python's euc_jp codec (shift_jis agrees on JIS X 0208; iso2022_jp_1",
        "//   on both planes), through scripts/jis_ref.py.  Its cell tables are",
        "//   whatwg's with the changes listed here, made at compile time.",
        "",
        '#include "unicode/tables.h"',
        "",
        "// clang-format off",
        "namespace zuv::unicode::detail {",
        "",
    ]
    # constexpr: the jis tables are built from these at compile time.
    for name, table, size in (("jis0208", w.jis0208, "94 * 94"),
                              ("jis0212", w.jis0212, "94 * 94"),
                              ("sjis_user", w.sjis_user, "26 * 94")):
        qualifier = "const" if name == "sjis_user" else "constexpr"
        out.append(f"{qualifier} std::uint16_t whatwg_{name}[{size}] = {{")
        out.append(c_array(table, 12, 4))
        out.append("};")
        out.append("")
    # The jis profile's user-defined Shift_JIS leads are JIS X 0212: no table.
    counts = {}
    for name, base, table in (("jis0208", w.jis0208, j.jis0208),
                              ("jis0212", w.jis0212, j.jis0212)):
        changes = cell_changes(base, table)
        counts[name] = len(changes)
        out.append(f"// jis_{name}: whatwg_{name} with these cells, by JIS code (row << 8 | cell).")
        out.append(f"constexpr cell_change jis_{name}_changes[{len(changes)}] = {{")
        for i in range(0, len(changes), 6):
            out.append("    " + " ".join(f"{{0x{code:04X}, 0x{cp:04X}}},"
                                         for code, cp in changes[i:i + 6]))
        out.append("};")
        out.append(f"static_assert(sorted_cells(jis_{name}_changes));")
        out.append(f"constexpr cell_table jis_{name}_table = "
                   f"changed_cells(whatwg_{name}, jis_{name}_changes);")
        out.append("")
    given, built = built_pages(pool, indexes)
    n_changes = sum(len(changes) for _, changes in built)
    out.append("// The pages of the whatwg tables (page 0 too), spelled out.")
    out.append(f"constexpr encode_page whatwg_encode_pages[{given}] = {{")
    for page in pool[:given]:
        out.append("    {{")
        out.append(c_values(list(page), 16))
        out.append("    }},")
    out.append("};")
    out.append("")
    out.append(f"// Pages {given}-{len(pool) - 1}, which only the jis tables use: each a base page "
               "and changes.")
    out.append(f"constexpr built_page jis_encode_pages[{len(built)}] = {{")
    first, items = 0, []
    for base, changes in built:
        items.append(f"{{{base}, {first}}},")
        first += len(changes)
    for i in range(0, len(items), 12):
        out.append("    " + " ".join(items[i:i + 12]))
    out.append("};")
    out.append(f"constexpr entry_change jis_encode_changes[{n_changes}] = {{")
    for k, (base, changes) in enumerate(built):
        out.append(f"    // page {given + k}")
        for i in range(0, len(changes), 8):
            out.append("    " + " ".join(f"{{0x{cp:04X}, 0x{e:X}}}," for cp, e in changes[i:i + 8]))
    out.append("};")
    out.append(f"static_assert(sorted_pages({given}, jis_encode_pages, jis_encode_changes));")
    out.append("")
    out.append("consteval encode_page page(std::size_t id) {")
    out.append("    return pool_page(whatwg_encode_pages, jis_encode_pages, jis_encode_changes, "
               "id);")
    out.append("}")
    out.append("")
    out.append(f"const encode_page encode_pages[{len(pool)}] = {{")
    calls = [f"page({i})," for i in range(len(pool))]
    for i in range(0, len(calls), 16):
        out.append("    " + " ".join(calls[i:i + 16]))
    out.append("};")
    out.append("")
    out.append(f"const std::uint16_t encode_index[{len(indexes)}][256] = {{")
    for (prof, form), index in indexes:
        out.append(f"    // {prof}, {form}")
        out.append("    {")
        out.append(c_values(index, 16))
        out.append("    },")
    out.append("};")
    out.append("")
    total = sum(size for _, size in table_sizes(profiles, pool, indexes))
    out += [
        "static_assert(sizeof(whatwg_jis0208) == 94 * 94 * 2);",
        "static_assert(sizeof(whatwg_jis0212) == 94 * 94 * 2);",
        "static_assert(sizeof(whatwg_sjis_user) == 26 * 94 * 2);",
        f"static_assert(sizeof(jis_jis0208_changes) == {counts['jis0208']} * 4);",
        f"static_assert(sizeof(jis_jis0212_changes) == {counts['jis0212']} * 4);",
        "static_assert(sizeof(jis_jis0208_table) == 94 * 94 * 2);",
        "static_assert(sizeof(jis_jis0212_table) == 94 * 94 * 2);",
        f"static_assert(sizeof(whatwg_encode_pages) == {given} * 256 * 2);",
        f"static_assert(sizeof(jis_encode_pages) == {len(built)} * 4);",
        f"static_assert(sizeof(jis_encode_changes) == {n_changes} * 4);",
        f"static_assert(sizeof(encode_pages) == {len(pool)} * 256 * 2);",
        f"static_assert(sizeof(encode_index) == {len(indexes)} * 256 * 2);",
        "// In the library: the change lists and whatwg_encode_pages are used at compile",
        "// time only.",
        "static_assert(sizeof(whatwg_jis0208) + sizeof(whatwg_jis0212) + "
        "sizeof(whatwg_sjis_user) +",
        "              sizeof(jis_jis0208_table) + sizeof(jis_jis0212_table) + "
        "sizeof(encode_pages) +",
        f"              sizeof(encode_index) == {total});",
        f"static_assert({total} < 512 * 1024);",
        "",
        "} // namespace zuv::unicode::detail",
        "// clang-format on",
    ]
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def write_digests(path, profiles, utf8_ref):
    out = [
        "// Generated by scripts/gen_unicode_tables.py; do not edit.",
        "// FNV-1a (64 bits) of the references' dumps, for runs without them.",
        "#pragma once",
        "#include <cstdint>",
        "",
        "namespace zuv_test {",
    ]
    for p in profiles:
        out.append(f"inline constexpr std::uint64_t {p.name}_decode_digest = "
                   f"0x{fnv1a64(p.dec_text):016X}u;")
        out.append(f"inline constexpr std::uint64_t {p.name}_encode_digest = "
                   f"0x{fnv1a64(p.enc_text):016X}u;")
    probe_ref = utf8_ref.decode("utf-8").encode("utf-8")
    assert probe_ref == utf8_probe().decode("utf-8", "replace").encode("utf-8"), \
        "encoding_rs and Python disagree on UTF-8 errors"
    out.append("// The UTF-8 probe decoded with U+FFFD replacement, as hex.")
    out.append(f"inline constexpr std::uint64_t utf8_probe_digest = "
               f"0x{fnv1a64(probe_ref.hex().upper()):016X}u;")
    out.append("} // namespace zuv_test")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def kuten(i):
    return f"{i // 94 + 1:02d}-{i % 94 + 1:02d}"


def cell_name(plane, i):
    r, c = i // 94 + 0x21, i % 94 + 0x21
    euc = f"{r | 0x80:02X}{c | 0x80:02X}"
    if plane == "jis0212":
        return f"JIS X 0212 {kuten(i)} (8F{euc})"
    return f"{kuten(i)} ({euc})"


def any_cell_name(plane, i):
    if plane != "sjis_user":
        return cell_name(plane, i)
    row, cell = i // 94 + 0x21, i % 94 + 0x21
    lead = (row + 0x1BF) // 2
    trail = cell + (0x1F if cell < 0x60 else 0x20) if row % 2 else cell + 0x7E
    return f"Shift_JIS {lead:02X}{trail:02X}"


def decoded_groups(p, plane_tables):
    """Code points that more than one cell of the same source decodes to."""
    groups = {}
    for plane, table in plane_tables:
        for i, cp in enumerate(table):
            if cp:
                groups.setdefault(cp, []).append((plane, i))
    return {cp: cells for cp, cells in groups.items() if len(cells) > 1}


def write_readme(path, profiles, sizes):
    w, j = profiles
    L = []
    add = L.append
    add("# Unicode mapping tables")
    add("")
    add("Generated by `scripts/gen_unicode_tables.py` with `src/unicode/tables.cpp`; "
        "do not edit.")
    add("")
    add("Two profiles map zuv's cells to Unicode and back:")
    add("")
    add("- `whatwg` (default): the WHATWG Encoding Standard as encoding_rs implements it: "
        "index jis0208 with NEC row 13 and the IBM extensions, index jis0212, and the "
        "choices of its encoders (U+00A5 and U+203E as 0x5C and 0x7E, U+2212 as U+FF0D's "
        "cell, Shift_JIS without the NEC-selected IBM rows 89-92, EUC-JP and ISO-2022-JP "
        "with the first cell; neither encoder writes JIS X 0212). Shift_JIS leads F0-F9 "
        "decode to the Private Use Area U+E000-U+E757, leads FA-FC to the IBM extensions; "
        "zuv carries both as supplementary rows 0x21-0x3A. The standard encoder does not "
        "write the PUA code points back.")
    add("- `jis`: the plain JIS X 0208 and JIS X 0212 mapping of Python's `euc_jp` codec. "
        "Its supplementary plane is JIS X 0212 in every form, so Shift_JIS leads F0-FC are "
        "JIS X 0212 rows 0x21-0x3A.")
    add("")
    add("These tables are the standard encoders (ZUV_PROFILE_STRICT, the tool's "
        "`--strict-mapping`, Python's `strict_mapping=True`, and the functions without "
        "options). By default the encoders from Unicode also take, where the table has "
        "nothing (`unicode::lenient_cell`, off the tables' fast path): in either profile the "
        "other profile's code point of each JIS X 0208 cell of \"Where the profiles differ\" "
        "below, written as that cell (one way: decoding keeps the profile's own), as "
        "Python's `cp932` and iconv's `EUC-JP-MS` do; and in `whatwg`, JIS X 0212 as its "
        "decoder reads it, where JIS X 0208 lacks the character, into EUC-JP (8F), DEC Kanji "
        "and zuv's JIS forms and ISO-2022-JP-1 (ESC $ ( D), never into Shift_JIS nor under "
        "the names that write no JIS X 0212 (the table of names); and in `whatwg` the "
        "Private Use Area U+E000-U+E757 back into the Shift_JIS leads F0-F9 its decoder "
        "reads it from, as Python's `cp932` and iconv's `CP932` do. Into the JIS forms U+00A5 "
        "and U+203E are JIS X 0201 Roman after ESC ( J, as iconv and Python's `iso2022_jp` "
        "write them, where encoding_rs's encoder agrees but for where it puts ESC ( B.")
    add("")
    add("The interface is `unicode.h`. To regenerate the tables, this file and "
        "`tests/unicode/reference_digests.h`, run `scripts/gen_unicode_tables.py` with "
        "Debian's `cargo` and `librust-encoding-rs-dev` installed (the harness "
        "`scripts/encoding_rs_ref` is built offline against the packaged crate). The same "
        "harnesses, `scripts/encoding_rs_ref` and `scripts/jis_ref.py`, convert whole files "
        "(`decode NAME [strict]`, `encode NAME [strict]`) for tests and benchmarks.")
    add("")
    add("`scripts/gen_unicode_tables.py --check` writes nothing: it regenerates the three "
        "files into a temporary directory and fails, showing the difference, when the "
        "committed ones are not the same; where the references are not installed it says so "
        "and passes. CI runs it after the formatting check.")
    add("")
    add("Cells are written kuten (row-cell, 1-94) with their EUC-JP bytes.")
    add("")
    add("## Layout")
    add("")
    add("`tables.h` declares the tables and holds the compile-time builders (`changed_cells`, "
        "`pool_page`) and the checks of their input (`sorted_cells`, `sorted_pages`) that "
        "`tables.cpp` asserts; `tables.cpp` defines the tables.")
    add("")
    add("- Decoding reads one entry of a full table per cell, index "
        "`(row - 0x21) * 94 + (cell - 0x21)`, 0 where the profile maps nothing: "
        "`whatwg_jis0208`, `whatwg_jis0212`, `whatwg_sjis_user` (Shift_JIS leads F0-FC), "
        "`jis_jis0208` and `jis_jis0212`.")
    add("- `tables.cpp` spells out the `whatwg` tables only. For `jis` it lists the cells "
        "that differ, `jis_jis0208_changes` and `jis_jis0212_changes` (JIS code "
        "`row << 8 | cell` and code point, by rising code), and `changed_cells` builds "
        "`jis_jis0208_table` and `jis_jis0212_table` from them at compile time; "
        "`jis_jis0208` and `jis_jis0212` name their arrays.")
    add("- Encoding reads `encode_pages[encode_index[table][cp >> 8]].entries[cp & 0xFF]`, "
        "table = profile * 3 + (Shift_JIS, EUC-JP, ISO-2022-JP); the six tables share one "
        "pool of 256-entry pages, each distinct page stored once. An entry's bits are "
        "described in `tables.h`.")
    add("- The pool's first pages, those of the `whatwg` tables, are spelled out "
        "(`whatwg_encode_pages`). Each later page, used by `jis` tables only, is built at "
        "compile time (`pool_page`) from a base page and the entries that differ "
        "(`jis_encode_pages`, `jis_encode_changes`): the base is the page of the same high "
        "byte in the table it follows, `whatwg`'s of the same form, or for ISO-2022-JP "
        "`jis`'s EUC-JP table, which differs from it in two code points.")
    add("- The library holds the full tables only: the change lists, and "
        "`whatwg_encode_pages` (copied into `encode_pages`), serve the compiler alone.")
    add("")
    add("## Table sizes")
    add("")
    add("Bytes in the library:")
    add("")
    add("| table | bytes |")
    add("| --- | --- |")
    for name, size in sizes:
        add(f"| {name} | {size} |")
    add(f"| total | {sum(s for _, s in sizes)} |")
    add("")
    add("## Where the profiles differ")
    add("")
    for plane, a, b in (("jis0208", w.jis0208, j.jis0208), ("jis0212", w.jis0212, j.jis0212)):
        both = [i for i in range(94 * 94) if a[i] and b[i] and a[i] != b[i]]
        only_w = [i for i in range(94 * 94) if a[i] and not b[i]]
        only_j = [i for i in range(94 * 94) if b[i] and not a[i]]
        add(f"### {'JIS X 0208' if plane == 'jis0208' else 'JIS X 0212'}")
        add("")
        add(f"{len(both)} cells map to different code points, {len(only_w)} are mapped by "
            f"`whatwg` alone, {len(only_j)} by `jis` alone.")
        add("")
        if both:
            add("| cell | whatwg | jis |")
            add("| --- | --- | --- |")
            for i in both:
                add(f"| {cell_name(plane, i)} | U+{a[i]:04X} | U+{b[i]:04X} |")
            add("")
        for who, cells in (("whatwg", only_w), ("jis", only_j)):
            if cells:
                rows = sorted({i // 94 + 1 for i in cells})
                add(f"Mapped by `{who}` alone: {len(cells)} cells in rows "
                    f"{', '.join(str(r) for r in rows)}.")
                add("")
    add("### Shift_JIS leads F0-FC")
    add("")
    add("All 2444 cells differ in meaning: `whatwg` has the Private Use Area (F0-F9) and the "
        "IBM extensions (FA-FC, " + str(sum(1 for v in w.sjis_user[20 * 94:] if v)) +
        " cells mapped), `jis` has JIS X 0212 rows 0x21-0x3A (" +
        str(sum(1 for v in j.jis0212[:26 * 94] if v)) + " cells mapped).")
    add("")
    add("## Many-to-one mappings")
    add("")
    for p in profiles:
        add(f"### {p.name}")
        add("")
        tables = [("jis0208", p.jis0208), ("jis0212", p.jis0212)]
        if p.name == "whatwg":
            tables.append(("sjis_user", p.sjis_user))
        groups = decoded_groups(p, tables)
        if not groups:
            add("No two cells decode to the same code point.")
            add("")
        else:
            add(f"{len(groups)} code points are decoded from more than one cell; what each "
                "encoder writes for them:")
            add("")
            add("| code point | cells | Shift_JIS writes | EUC-JP writes | ISO-2022-JP writes |")
            add("| --- | --- | --- | --- | --- |")
            for cp in sorted(groups):
                names = ", ".join(any_cell_name(plane, i) for plane, i in groups[cp])
                writes = " | ".join(describe(p.encode[f][cp], f) if cp in p.encode[f]
                                    else "nothing" for f in FORMS)
                add(f"| U+{cp:04X} | {names} | {writes} |")
            add("")
        # Encode-only and decode-only pairs, per form.
        for form in FORMS:
            enc = p.encode[form]
            one_way = []
            for cp, e in sorted(enc.items()):
                back = decode_entry(p, form, e)
                if back != cp:
                    one_way.append(f"U+{cp:04X} → {describe(e, form)} (decodes to U+{back:04X})")
            add(f"{form} encoder, code points written as another's cell: "
                f"{len(one_way)}.")
            add("")
            for s in one_way:
                add(f"- {s}")
            if one_way:
                add("")
        dec_only = [i for i, cp in enumerate(p.jis0212) if cp and p.encode["euc-jp"].get(cp)
                    != cell_entry(PLANE_SUPP, i // 94 + 0x21, i % 94 + 0x21)]
        if p.name == "jis":
            add("JIS X 0212 cells decoded to a code point that EUC-JP writes elsewhere: " +
                ", ".join(f"{cell_name('jis0212', i)} → U+{p.jis0212[i]:04X}"
                          for i in dec_only) + ".")
        else:
            add(f"JIS X 0212: the encoders write none of its {len(dec_only)} cells.")
        add("")
    write_names(L)
    with open(path, "w") as f:
        f.write("\n".join(L).rstrip("\n") + "\n")


# What each of zuv's own names reads and writes, for the table of names:
# the form, and how it writes half-width kana.
OWN_FORMS = {
    "AUTO": ("detected (EUC-JP, Shift_JIS, DEC, the JIS forms, UTF-8)", None),
    "ASCII": ("ASCII (a byte above 7F is invalid)", None),
    "EUC": ("EUC-JP", "8E xx"),
    "SJIS": ("Shift_JIS (CP932)", "A1-DF"),
    "DEC": ("DEC Kanji", "full-width (DEC has no half-width kana)"),
    "JIS": ("7-bit JIS", "between SO and SI"),
    "JIS8": ("JIS with 8-bit kana", "A1-DF in the single-byte set"),
    "JISI": ("7-bit JIS", "after ESC ( I"),
    "UTF-8": ("UTF-8", "U+FF61-U+FF9F"),
    "UTF-16": ("UTF-16 with a byte order mark: read in its order (little-endian without "
               "one), written little-endian", "U+FF61-U+FF9F"),
    "UTF-16LE": ("UTF-16LE", "U+FF61-U+FF9F"),
    "UTF-16BE": ("UTF-16BE", "U+FF61-U+FF9F"),
}
# ASCII as output: every character above U+007F is one it cannot hold.
ASCII_OUT = ("ASCII: a character above U+007F cannot be written (`?` for the geta mark "
             "too, `&#N;`, dropped, or the stop)")
# Where iconv (glibc) reads a name otherwise than zuv's default profile, as
# measured cell by cell with this machine's iconv.
ICONV_CELLS = {
    "UJIS": "iconv's UJIS is its EUC-JP: the `jis` profile, but for 8FA2B7 (U+FF5E there)",
    "EUC-JP-MS": "iconv: the `whatwg` cells but 8FA2C3 (U+FFE4 for U+00A6), and it also "
                 "reads the user-defined rows F5-FE and 8F F5-FE (the Private Use Area) and "
                 "the IBM extensions in 8F F3-F4, which zuv does not",
    "SJIS-WIN": "iconv: CP932, the same cells",
    "IBM-943": "iconv's IBM943 differs from CP932 in 6 cells: 815C U+2014, 8160 U+301C, "
               "8161 U+2016, 817C U+2212, EEFA and FA55 U+00A6",
    "CP51932": "not in glibc's iconv; Windows' CP51932 has no JIS X 0212 (8F), which zuv "
               "reads",
}
ICONV_CELLS["EUCJP-MS"] = ICONV_CELLS["eucJP-win"] = ICONV_CELLS["eucJP-open"] = \
    ICONV_CELLS["EUC-JP-MS"]
ICONV_CELLS["SJIS-open"] = ICONV_CELLS["SJIS-WIN"]
ICONV_CELLS["IBM943"] = ICONV_CELLS["CP943C"] = ICONV_CELLS["IBM-943"]


def name_rows():
    """The rows of the names table in src/interface/names.cpp."""
    with open(os.path.join(ROOT, "src", "interface", "names.cpp")) as f:
        text = f.read()
    body = text[text.index("NAME_ROWS[] = {"):]
    body = body[:body.index("};")]
    row = re.compile(r'\{"([^"]+)", (nullptr|"[^"]*"), (nullptr|"[^"]*"), ([^,]+), '
                     r'(true|false), (true|false)(, true)?\}')
    for m in row.finditer(body):
        unq = [None if g == "nullptr" else g.strip('"') for g in m.groups()[1:3]]
        reads = "ASCII" if m.group(7) else unq[0]  # seven_bit: read as ASCII
        yield m.group(1), reads, unq[1], m.group(4) != "0", m.group(5) == "true"


def label_rules():
    """name -> (no JIS X 0212 from Unicode, kana full-width): LABEL_RULES of names.cpp."""
    with open(os.path.join(ROOT, "src", "interface", "names.cpp")) as f:
        text = f.read()
    body = text[text.index("LABEL_RULES[] = {"):]
    body = body[:body.index("};")]
    rule = re.compile(r'\{"([^"]+)", (true|false), (true|false)\}')
    return {m.group(1): (m.group(2) == "true", m.group(3) == "true")
            for m in rule.finditer(body)}


def write_names(L):
    """The table of encoding names: form, profile, kana rule, error rule."""
    add = L.append
    add("## Names")
    add("")
    add("Each name of the table in `src/interface/names.cpp` (either case), as the functions "
        "with options, the stream, the tool and Python take it. zuv's own names detect "
        "(SJIS, DEC, JIS8 and JISI only say where detection starts; EUC reads as AUTO); a "
        "label reads exactly the encoding it names. Profile: every name reads and writes "
        "Unicode by the options' profile, `whatwg` by default, `jis` on request; the last "
        "column says where iconv's table for the name differs. Errors: an invalid sequence "
        "of the form read, and a character the output cannot hold, are written as the "
        "error mode says (a replacement, dropped, or the text stops there); an output name "
        "may carry iconv's suffixes, `//TRANSLIT` (a replacement) and `//IGNORE` (dropped), "
        "which an input name takes and ignores.")
    add("")
    add("Under the labels of ISO-2022-JP itself (RFC 1468) and ISO-2022-JP-1, which have no "
        "half-width kana, and CP50220, kana are written full-width, one to one, as the "
        "WHATWG encoder writes them; with the strict mapping, from Unicode, they are "
        "characters the output cannot hold. Those labels but ISO-2022-JP-1, and the other "
        "Windows code pages, write no JIS X 0212 from Unicode.")
    add("")
    add("| name | reads | writes | half-width kana written | iconv |")
    add("| --- | --- | --- | --- | --- |")
    rules = label_rules()
    for name, reads, writes, exact, own in name_rows():
        def form_of(own_name):
            stem = own_name[:-2] if own_name.endswith("BB") and own_name != "JISBB" else \
                own_name
            if own_name in ("JISBB", "JIS8BB", "JISIBB"):
                return OWN_FORMS[own_name[:-2]], " (ESC $ B, ESC ( B)"
            return OWN_FORMS.get(stem, (f"as {own_name}", None)), ""
        if reads:
            (what, _), _ = form_of("UTF-8" if reads == "UTF-8" else reads)
            reads_text = ("exactly " if exact else "detects, from " if reads != "AUTO" and
                          reads != "EUC" else "") + what
        else:
            reads_text = "—"
        if writes:
            # ASCII is written from code points, as UTF-8 is.
            (what, kana), seq = ((ASCII_OUT, "cannot be written"), "") if writes == "ASCII" \
                else form_of(writes)
            no_x0212, wide = rules.get(name, (False, False))
            if wide:
                kana = "full-width (RFC 1468)"
            writes_text, kana_text = what + seq, kana or "—"
            if no_x0212:
                writes_text += ", no JIS X 0212 from Unicode"
        else:
            writes_text, kana_text = "—", "—"
        add(f"| {name} | {reads_text} | {writes_text} | {kana_text} | "
            f"{ICONV_CELLS.get(name, '')} |")
    add("")
    add("ISO-2022-JP-3 and the JIS X 0213 forms are not built: their names are refused.")
    add("")


def decode_entry(p, form, e):
    plane = e >> 14
    if plane == PLANE_BYTE:
        kind, v = (e >> 8) & 3, e & 0xFF
        if kind == BYTE_KANA:
            return 0xFF61 + v - 0x21
        if kind == BYTE_ROMAN:
            return {0x5C: 0xA5, 0x7E: 0x203E}.get(v, v)
        return v
    row, cell = (e >> 7) & 0x7F, e & 0x7F
    i = (row - 0x21) * 94 + cell - 0x21
    if plane == PLANE_0208:
        return p.jis0208[i]
    if form == "shift_jis" and p.name == "whatwg":
        return p.sjis_user[i]
    return p.jis0212[i]


def entry_bytes(e, form):
    """The bytes an encode entry stands for in FORM, as the references write them."""
    plane = e >> 14
    if plane == PLANE_BYTE:
        kind, v = (e >> 8) & 3, e & 0xFF
        if form == "iso-2022-jp" and kind != BYTE_PLAIN:
            return (b"\x1b(J" if kind == BYTE_ROMAN else b"\x1b(I") + bytes([v]) + b"\x1b(B"
        if kind == BYTE_KANA:
            return bytes([0x8E, v | 0x80]) if form == "euc-jp" else bytes([v | 0x80])
        return bytes([v])
    row, cell = (e >> 7) & 0x7F, e & 0x7F
    if form == "iso-2022-jp":
        esc = b"\x1b$B" if plane == PLANE_0208 else b"\x1b$(D"
        return esc + bytes([row, cell]) + b"\x1b(B"
    if form == "euc-jp":
        return (b"" if plane == PLANE_0208 else b"\x8f") + bytes([row | 0x80, cell | 0x80])
    if plane == PLANE_SUPP:
        lead = (row + 0x1BF) // 2
    else:
        lead = (row + 1) // 2 + (0x70 if row < 0x5F else 0xB0)
    trail = cell + (0x1F if cell < 0x60 else 0x20) if row % 2 else cell + 0x7E
    return bytes([lead, trail])


def describe(e, form):
    b = entry_bytes(e, form)
    if form == "iso-2022-jp":
        b = b[:-3]
        esc = b[:4] if b[:4] == b"\x1b$(D" else b[:3]
        if b[:1] == b"\x1b":
            return "ESC " + " ".join(chr(x) for x in esc[1:]) + " " + b[len(esc):].hex().upper()
    return b.hex().upper()


def c_values(values, per_line):
    """Hex values, zeros as 0, to keep the generated file small."""
    lines = []
    for i in range(0, len(values), per_line):
        lines.append("        " + ", ".join(f"0x{v:X}" if v else "0"
                                          for v in values[i:i + per_line]) + ",")
    return "\n".join(lines)


# What the generator writes, relative to the repository.
OUTPUTS = ("src/unicode/tables.cpp", "src/unicode/README.md", "tests/unicode/reference_digests.h")
# scripts/encoding_rs_ref/.cargo/config.toml takes its crates from here.
CARGO_REGISTRY = "/usr/share/cargo/registry"


def references_missing(binary):
    """Why the references cannot run on this machine, or None when they can."""
    for codec in ("euc_jp", "shift_jis", "iso2022_jp_1", "iso2022_jp_ext"):
        try:
            codecs.lookup(codec)
        except LookupError:
            return f"this Python has no {codec} codec"
    if binary is not None:
        return None  # asked for by name: its absence is an error, not a skip
    if not (os.path.exists("/usr/bin/cargo") or shutil.which("cargo")):
        return "no cargo (Debian's cargo package)"
    if not glob.glob(os.path.join(CARGO_REGISTRY, "encoding_rs-0.8.*")):
        return f"no encoding_rs crate in {CARGO_REGISTRY} (Debian's librust-encoding-rs-dev)"
    return None


def generate(root, binary):
    """Writes OUTPUTS under ROOT; returns a one-line summary."""
    w_dec, w_enc, utf8_ref = encoding_rs_dumps(binary)
    j_dec, j_enc = jis_dumps()
    profiles = [Profile("whatwg", w_dec, w_enc), Profile("jis", j_dec, j_enc)]
    pool, indexes = build_pages(profiles)
    tables, readme, digests = (os.path.join(root, *p.split("/")) for p in OUTPUTS)
    for p in (tables, readme, digests):
        os.makedirs(os.path.dirname(p), exist_ok=True)
    write_tables(tables, profiles, pool, indexes)
    sizes = table_sizes(profiles, pool, indexes)
    write_readme(readme, profiles, sizes)
    write_digests(digests, profiles, utf8_ref)
    return f"{len(pool)} encode pages; {sum(s for _, s in sizes)} bytes of tables"


def check(binary):
    """Regenerates into a temporary directory and compares with the repository's files."""
    missing = references_missing(binary)
    if missing:
        print(f"unicode tables: not checked, the references are missing here: {missing}")
        return 0
    with tempfile.TemporaryDirectory() as tmp:
        generate(tmp, binary)
        differ = []
        for rel in OUTPUTS:
            with open(os.path.join(tmp, *rel.split("/"))) as f:
                made = f.read().splitlines(keepends=True)
            path = os.path.join(ROOT, *rel.split("/"))
            committed = []
            if os.path.exists(path):
                with open(path) as f:
                    committed = f.read().splitlines(keepends=True)
            if made != committed:
                differ.append(rel)
                diff = list(difflib.unified_diff(committed, made, rel, rel + " (generated)"))
                sys.stdout.writelines(diff[:60])
                if len(diff) > 60:
                    print(f"... {len(diff) - 60} more lines of diff")
    if differ:
        print("unicode tables: not what scripts/gen_unicode_tables.py makes: " +
              ", ".join(differ))
        return 1
    print("unicode tables: " + ", ".join(OUTPUTS) + " are what the generator makes")
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--encoding-rs-ref", help="a built scripts/encoding_rs_ref binary")
    ap.add_argument("--check", action="store_true",
                    help="write nothing: compare the files with a fresh run, exit 1 if they "
                         "differ, 0 (after saying so) where the references are missing")
    args = ap.parse_args()
    if args.check:
        return check(args.encoding_rs_ref)
    print(generate(ROOT, args.encoding_rs_ref))
    return 0


if __name__ == "__main__":
    sys.exit(main())
