#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora (see README.md beside this file).

    fuzz/corpus/make_seeds.py [path/to/qel-sim]

The seeds are committed; this is how they were made, to be run again when a target's
input changes. The screen-file seeds are dumps of real qel-sim runs, so they are made
only when a qel-sim is given (build/qel-sim by default, if it is there).

The store and search targets split their input with libFuzzer's FuzzedDataProvider:
numbers are taken from the input's end, strings from its front. Input below packs a
recipe the same way, so each seed is the file, walk and moves it is named after.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

CHUNK = 8192  # the store's chunk buffer
READ_AHEAD = 128 * 1024


class Input:
    """Bytes a FuzzedDataProvider reads back as the values given, in the same order."""

    def __init__(self):
        self.front = bytearray()
        self.back = []  # in the order they are consumed: the last byte first

    def number(self, low, high, value):
        assert low <= value <= high, (low, high, value)
        span, offset, digits = high - low, 0, []
        width = 8 if span > 0xFFFFFFFF else 4 if span > 0xFFFF else 2 if span > 0xFF else 1
        while offset < width * 8 and (span >> offset) > 0:
            digits.append(0)
            offset += 8
        rest = value - low
        for i in range(len(digits) - 1, -1, -1):
            digits[i] = rest & 0xFF
            rest >>= 8
        self.back.extend(digits)

    def flag(self, value):
        self.back.append(1 if value else 0)

    def text(self, data):
        self.front += data

    def bytes(self, least=0):
        middle = max(0, least - len(self.front) - len(self.back))
        return bytes(self.front) + bytes(middle) + bytes(reversed(self.back))


def write(target, name, data):
    folder = os.path.join(HERE, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def clear(target):
    # Seeds this script does not make (inputs a fuzzer found, seeds made by hand) are
    # kept: only what it writes is written again.
    pass


# ---- row_text_fuzz: a PC row, the charset's variables, characters read back ---------


def row_text_input(text, changes=(), variables=None, shown=()):
    """The row's 80 bytes (blanks after text), the columns where its attribute changes,
    QEL_CHARSET, LC_ALL, LC_CTYPE and LANG (None: unset, and every one after it), then the
    characters read back: (column, code point, kept) with kept False where the cell no
    longer holds '?'; a second one for the same column is a mark."""
    row = text[:80].ljust(80, b" ")
    bits = bytearray(10)
    for column in changes:
        bits[column // 8] |= 1 << (column % 8)
    data = bytearray(row + bytes(bits))
    variables = variables if variables is not None else []
    names = list(variables) + [None] * (4 - len(variables))
    if shown:
        names = [name if name is not None else "" for name in names]
    for name in names:
        if name is None:
            break
        data += name.encode() + b"\0"
    for column, code_point, kept in shown:
        data += bytes([column | (0 if kept else 0x80)]) + code_point.to_bytes(3, "big")
    return bytes(data)


def row_text_seeds():
    target = "row_text_fuzz"
    u = lambda text: text.encode("utf-8")
    write(target, "bidi_and_separators",
          row_text_input(u("abc\u202edef \u2066x\u2069 \u061c\u200e\u200f \u202a\u202b\u202c\u202d "
                           "1\u20282\u20293 \u200bz\u200c\u200d\ufeff\u2060\u2064 end"), variables=["utf-8"]))
    write(target, "marks_and_emoji",
          row_text_input(u("e\u0301t\u00e9 a" + "\u0301" * 6 + "b \U0001F680\u2764\ufe0f! \u4e2d\u0323 "
                           "\u0301\u0323x n\u0303"), changes=(12, 30), variables=["", "", "", "C.UTF-8"]))
    write(target, "unknown_characters",
          row_text_input(u("\u0378 \U0010ffff \ufffe \U000e0041\U000e0001 \u1160 \u00ad \ue000 \U0001F1E6"),
                         variables=["UTF8"]))
    write(target, "charset_from_lc_ctype",
          row_text_input(u("caf\u00e9 \u2014 r\u00e9sum\u00e9"), variables=["", "", "de_DE.UTF-8@euro", "C"]))
    write(target, "charset_cp437_asked", row_text_input(u("caf\u00e9 \u202e"), variables=["CP437", "", "", "C.UTF-8"]))
    write(target, "charset_refused", row_text_input(u("caf\u00e9"), variables=["latin1\x1b[2J"]))
    write(target, "charset_codeset_alone", row_text_input(u("caf\u00e9"), variables=["", "", "", "UTF-8"]))
    write(target, "readback_restore",
          row_text_input(b"? ?  ?? ? ? ? ? ? ?", changes=(6,),
                         variables=["utf-8"],
                         shown=[(0, 0x2014, True), (2, 0x4E2D, True), (5, 0x4E2D, True), (6, ord("e"), True),
                                (6, 0x0301, True), (6, 0x0323, True), (9, 0x202E, True), (11, 0x2028, True),
                                (13, 0x110000, True), (15, 0xD800, True), (17, 0x1F680, False),
                                (18, ord("x"), True), (18, 0x200B, True), (79, 0x1F680, True)]))


# ---- terminal_decoder_fuzz: bytes a terminal sends --------------------------------

def decoder_seeds():
    esc = b"\x1b"
    seeds = {
        "csi_long_parameter": esc + b"[99999999999~",
        "csi_many_parameters": esc + b"[1;2;3;4;5;6;7;8;9;10;11;12~",
        "csi_parameter_of_four_digits": esc + b"[9999~" + esc + b"[1;9999A",
        "csi_leading_zeros": esc + b"[0000000000000000015~",
        "cursor_keys": esc + b"[A" + esc + b"[B" + esc + b"[C" + esc + b"[D" + esc + b"[H" + esc + b"[F" + esc + b"[E",
        "cursor_keys_modified": b"".join(esc + b"[1;%d%s" % (m, k) for m in range(2, 9) for k in (b"A", b"D", b"H")),
        "ss3_keys": b"".join(esc + b"O" + bytes([k]) for k in b"ABCDHFEPQRSabcd"),
        "ss3_modified": esc + b"O5A" + esc + b"O2P" + esc + b"O1;3Q",
        "editing_keys": b"".join(esc + b"[%d~" % n for n in (1, 2, 3, 4, 5, 6, 7, 8)),
        "function_keys": b"".join(esc + b"[%d~" % n for n in (11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24)),
        "function_keys_modified": b"".join(esc + b"[%d;%d~" % (n, m) for n in (15, 24, 3) for m in (2, 3, 5, 7)),
        "linux_console_function_keys": esc + b"[[A" + esc + b"[[B" + esc + b"[[C" + esc + b"[[D" + esc + b"[[E",
        "rxvt_forms": esc + b"[a" + esc + b"[b" + esc + b"[2$" + esc + b"[3^" + esc + b"[5@" + esc + b"Oa" + esc + b"[11^",
        "shift_tab": esc + b"[Z",
        "alt_as_escape": esc + b"a" + esc + b"Z" + esc + b"1" + esc + b"\x1b[A" + esc + esc + b"OP",
        "alt_as_meta": bytes([0xE1, 0xF8, 0xB1]),
        "lone_escapes": esc + esc + esc,
        "cut_sequences": esc + b"[" + esc + b"[1;" + esc + b"O" + esc + b"[15",
        "control_letters": bytes(range(0, 0x20)) + b"\x7f",
        "printable": bytes(range(0x20, 0x7F)),
        "utf8_pc_characters": "çüé░▒▓│┤═║╔╗ß±÷°·√ⁿ²■ ".encode(),
        "utf8_cut_and_bad": b"\xc3" + b"\xe2\x94" + b"\xf0\x9f\x98" + b"\x80\xbf" + b"\xff\xfe" + b"\xed\xa0\x80",
        "utf8_outside_the_set": "€漢😀".encode(),
        "unknown_sequences": esc + b"[?25h" + esc + b"[>0c" + esc + b"]0;title\x07" + esc + b"[200~paste" + esc + b"[201~",
        "keypad_application": b"".join(esc + b"O" + bytes([k]) for k in b"pqrstuvwxyjklmnoM"),
        "colon_parameters": esc + b"[1:2:3A" + esc + b"[3;5:1~",
        "mouse_wheel": esc + b"[<64;10;5M" + esc + b"[<65;1;1M" + esc + b"[<85;300;99M" + esc + b"[<64;1;1m"
        + esc + esc + b"[<64;10;5M",
        "mouse_other_reports": esc + b"[<0;1;2M" + esc + b"[<0;1;2m" + esc + b"[<66;3;4M" + esc + b"[<35;9;9M"
        + esc + b"[<64;1M" + esc + b"[<64;;2M" + esc + b"[<64;1;2;3M" + esc + b"[<6400000000;1;2M" + esc + b"[<64;1",
        "mixed_run": esc + b"[A" + b"x" + esc + b"[1;5C" + b"\xc3\xa9" + esc + b"OP" + b"\r\t" + esc + b"[6~" + esc,
    }
    for name, data in seeds.items():
        write("terminal_decoder_fuzz", name, data)


# ---- key_script_fuzz: the simulator's key scripts ---------------------------------

def key_script_seeds():
    seeds = {
        "named_keys": "Esc Enter Space Tab Backspace Up Down Left Right Home End PgUp PgDn Ins Del",
        "function_keys": "F1 F2 F3 F4 F5 F6 F7 F8 F9 F10 F11 F12",
        "modified_keys": "Shift-F1 Ctrl-F5 Alt-F12 Alt-L Ctrl-C Alt-P Shift-Tab Ctrl-Left Alt-1",
        "keypad": "KP0 KP1 KP2 KP3 KP4 KP5 KP6 KP7 KP8 KP9",
        "wheel": "WheelUp WheelDown wheelup WHEELDOWN Wheel WheelLeft",
        "characters": "f F s S a q 1 ? / \\ ~",
        "quoted_text": "'two words' \"double quoted\" 'it''s' \"\" ''",
        "raw_codes": "key:3b00 key:011b key:0000 key:ffff KEY:1c0d key:4800",
        "snaps": "PgDn snap End snap snap",
        "viewer_search": "f 'hello world' Enter a a snap s 'Abc' Enter Home",
        "case_words": "esc ENTER pgdn alt-p ctrl-c",
        "separators": "Esc\tEnter\nUp\r\nDown  \t snap",
        "bad_code": "key:12 key:12345 key:zzzz",
        "bad_name": "Hyper-X Alt- Ctrl- F13 KP10",
        "unterminated": "Enter 'open quote",
        "untypable": "'\x01\x7f' \xe2\x82\xac",
        "utf8_characters": "'çüé' 'ß' ░",
        "long_text": "'" + "x" * 300 + "'",
        "pauses": "pause:5 F1 pause:0.3 PAUSE:1000000 pause:0.0001 pause:007.250 snap",
        "bad_pauses": "pause: pause:-1 pause:.5 pause:5. pause:1e3 pause:1000001",
        "ctrl_cursor_keys": "Ctrl-End Ctrl-Home Ctrl-PgUp Ctrl-PgDn Ctrl-Ins Ctrl-Del Ctrl-Up Ctrl-Down ctrl-right",
        "follow_steps": "Ctrl-End idle shell:'printf \"a b\\n\" >> log' idle snap shell:\"mv log 'log 1'\" Up",
        "bad_shell": "shell: shell:ls shell:'open idles SHELL:'ok'",
    }
    for name, text in seeds.items():
        write("key_script_fuzz", name, text.encode("utf-8", "surrogateescape"))


# ---- key_timeout_fuzz: QEL_TIMEOUT's value, a newline, then a command tail ---------

def key_timeout_seeds():
    seeds = {
        "seconds": b"5",
        "seconds_and_default": b"5:3\n*F",
        "fraction": b"0.3:12",
        "fraction_finer_than_a_millisecond": b"0.0001",
        "long_fraction": b"1." + b"0" * 60 + b"1",
        "longest_wait": b"1000000.000:255",
        "past_the_longest": b"1000000.001",
        "overflow": b"9" * 30 + b":" + b"9" * 30,
        "default_past_a_byte": b"5:256",
        "no_default_after_colon": b"5:",
        "no_seconds_before_colon": b":3",
        "negative": b"-1:-1",
        "signs_and_blanks": b"+5: 3 ",
        "point_alone": b".5 5. 1.2.3",
        "exponent_and_hex": b"1e3 0x10",
        "two_colons": b"5:3:1",
        "zero_byte": b"5\x00:3",
        "empty": b"",
        "menu_default_inside": b"5:3\n*5 2 10 3",
        "menu_default_past": b"5:4\n*5 2 10 3 2",
        "menu_one_item": b"1:2\n*0 0 80 1",
        "menu_malformed": b"1:9\n*5 2",
        "menu_default_zero": b"1:0\n*5 2 10 3",
        "view_tail": b"1:9\nnotes.txt",
    }
    for name, data in seeds.items():
        write("key_timeout_fuzz", name, data)


# ---- extras_fuzz: the words of QEL_EXTRAS -------------------------------------------

def extras_seeds():
    seeds = {
        "every_word": "keys,wheel,follow,stop,status",
        "all": "all",
        "blanks_and_tabs": "  keys\tstop  status ",
        "commas_doubled": ",,wheel,,,follow,",
        "case": "KEYS Status aLL",
        "empty": "",
        "unknown_word": "keys,mouse",
        "word_cut_short": "stat",
        "word_too_long": "statuses",
        "escape_in_word": "keys \x1b[2Jstop",
        "line_feed_inside": "stop\nstatus",
        "high_bytes": "k\xe9ys",
    }
    for name, text in seeds.items():
        write("extras_fuzz", name, text.encode("utf-8", "surrogateescape"))


# ---- menu_spec_fuzz: the tail a menu's script types after the asterisk -------------

def menu_seeds():
    seeds = {
        "four_numbers": b"10 5 20 4",
        "five_numbers": b"10 5 20 4 2",
        "corner": b"0 0 80 1",
        "bottom_row": b"0 24 1 1",
        "last_item_on_last_row": b"5 12 10 7 2",
        "one_past_the_bottom": b"5 12 10 7 3",
        "one_past_the_right": b"70 0 11 3",
        "most_items": b"0 0 10 25",
        "zeros": b"0 0 0 0 0",
        "two_digits_each": b"99 99 99 99 99",
        "three_digits": b"100 1 1 1",
        "leading_blanks": b"   3  4   5 6",
        "tabs": b"3\t4\t5\t6",
        "six_numbers": b"1 2 3 4 5 6",
        "three_numbers": b"1 2 3",
        "signs": b"-1 +2 3 4",
        "letters": b"a b c d",
        "return_inside": b"1 2\r3 4",
        "empty": b"",
        "trailing_text": b"1 2 3 4 x",
        "long_tail": b"1 " * 63,
    }
    for name, data in seeds.items():
        write("menu_spec_fuzz", name, data)


# ---- store_fuzz: a unit of file bytes repeated, then the moves over it -------------

def store_input(unit, repeats, moves, huge=False, disk=False):
    """moves: (operation, argument) pairs; see Session::run in store_fuzz.cpp. disk: the
    file is a real one, read through the DOS layer."""
    given = Input()
    given.number(0, 15, 0 if huge else 8 if disk else 1)
    if huge:
        given.number(1, 1 << 34, repeats)
    else:
        given.number(1, 4096, repeats)
    given.number(0, 48, len(moves))
    for operation, argument in moves:
        given.text(bytes([operation, argument]))
    given.text(unit)
    return given.bytes()


# Operations of the store's walk, and of its read-ahead.
DOWN, UP, WALK_DOWN, WALK_UP, PAGE_DOWN, PAGE_UP, END, RELOAD, MATCH, FAIL, SHORTEN, SEARCH = range(12)
AHEAD_AT, AHEAD_NEXT, SEARCH_AHEAD, SCAN = range(12, 16)


def ahead_at(where, k=0):
    """The read-ahead's offset: where the store ends, k 64ths of the file, k half blocks, or
    k bytes before the file's end."""
    return (AHEAD_AT, {"store": 0, "part": 1, "half_blocks": 2, "from_end": 3}[where] | k << 2)


def search_for(byte):
    return (SEARCH_AHEAD, byte << 1 | 1)


NO_SEARCH = (SEARCH_AHEAD, 0)

WANDER = [(PAGE_DOWN, 0), (WALK_DOWN, 0xFF), (PAGE_UP, 0), (WALK_UP, 0xFF), (END, 0), (UP, 0), (PAGE_UP, 0),
          (WALK_UP, 0x7F), (DOWN, 0), (MATCH, 3), (WALK_DOWN, 0x40), (SEARCH, 0), (RELOAD, 0), (PAGE_DOWN, 0)]


def line(length, fill=b"w"):
    return (fill * length)[:length]


def store_seeds():
    ends = {"lf": b"\n", "crlf": b"\r\n", "cr": b"\r", "lfcr": b"\n\r", "lfcrlf": b"\n\r\n", "crcrlf": b"\r\r\n",
            "lflf": b"\n\n", "crcr": b"\r\r"}
    for name, end in ends.items():
        write("store_fuzz", "ends_" + name, store_input(b"line of text" + end, 3000, WANDER))
    write("store_fuzz", "ends_mixed", store_input(b"a\nbb\r\ncc\rdd\n\re\n\r\nf\r\r\ng\n\n", 2000, WANDER))
    write("store_fuzz", "no_line_end", store_input(b"x", 4096, WANDER))
    for length in (252, 253, 254, 255, 300, 506, 507, 1000):
        write("store_fuzz", "long_line_%d" % length, store_input(line(length) + b"\n", 200, WANDER))
    write("store_fuzz", "long_line_crlf_cut", store_input(line(253) + b"\r\n", 300, WANDER))
    for column in range(244, 253, 2):
        write("store_fuzz", "tab_at_%d" % column, store_input(line(column) + b"\tz\n", 300, WANDER))
    write("store_fuzz", "tabs_only", store_input(b"\t" * 40 + b"\n", 500, WANDER))
    write("store_fuzz", "tabs_after_245", store_input(line(245) + b"\t\t\t\tend\r\n", 300, WANDER))
    # A unit of half a chunk with CR last and LF first: every chunk edge splits a pair.
    half = b"\n" + line(CHUNK // 2 - 2, b"ab cd ef\n") + b"\r"
    write("store_fuzz", "crlf_split_at_chunk_edge", store_input(half, 40, WANDER))
    write("store_fuzz", "lfcr_split_at_chunk_edge", store_input(b"\r" + half[1:-1] + b"\n", 40, WANDER))
    quarter = line(CHUNK // 4 - 1, b"0123456789\t") + b"\r"
    write("store_fuzz", "cr_before_chunk_edge", store_input(quarter, 80, WANDER))
    write("store_fuzz", "empty_lines", store_input(b"\n", 4096, WANDER))
    write("store_fuzz", "empty_crlf_lines", store_input(b"\r\n", 4096, WANDER))
    write("store_fuzz", "controls_and_high_bytes", store_input(bytes(range(256)), 300, WANDER))
    write("store_fuzz", "huge_file", store_input(b"past four gigabytes\r\n", (5 << 32) // 21, WANDER, huge=True))
    write("store_fuzz", "huge_file_long_lines", store_input(line(400) + b"\n", 1 << 24, WANDER, huge=True))
    write("store_fuzz", "failing_reads",
          store_input(b"some text\n", 3000, [(PAGE_DOWN, 0), (FAIL, 0), (WALK_DOWN, 0xFF), (END, 0), (FAIL, 0),
                                             (END, 0), (WALK_UP, 0xFF)]))
    write("store_fuzz", "file_shrinks",
          store_input(b"shrinking file\r\n", 3000, [(SHORTEN, 40), (END, 0), (WALK_UP, 0xFF), (SHORTEN, 0),
                                                    (RELOAD, 0), (WALK_DOWN, 0xFF), (SHORTEN, 200)]))
    write("store_fuzz", "matches_kept", store_input(b"find me\nnot here\n", 3000,
                                                   [(WALK_DOWN, 0x30), (MATCH, 1), (WALK_DOWN, 0xFF),
                                                    (WALK_UP, 0xFF), (MATCH, 9), (PAGE_UP, 0), (SEARCH, 0)]))
    write("store_fuzz", "tiny_file", store_input(b"one line", 1, WANDER))
    write("store_fuzz", "empty_file", store_input(b"", 1, WANDER))

    # The read-ahead: on files on disk, read on the DOS layer's reader threads, and on
    # files in memory, past 4 GiB among them.
    text = b"a line of text\r\nanother\tline\n\n" + line(300, b"long ") + b"\r"
    round_the_ring = [search_for(ord("x")), (SCAN, 7), (AHEAD_NEXT, 0), (AHEAD_NEXT, 0), (AHEAD_NEXT, 0),
                      (WALK_DOWN, 0xFF), (SCAN, 3), NO_SEARCH, ahead_at("half_blocks", 3), (AHEAD_NEXT, 0),
                      ahead_at("from_end", 9), (AHEAD_NEXT, 0), (END, 0), (SCAN, 1)]
    write("store_fuzz", "disk_read_ahead_round_the_ring", store_input(text + b"x", 700 * 1024 // 347, round_the_ring,
                                                                      disk=True))
    write("store_fuzz", "disk_wander", store_input(b"line of text\r\n", 3000, WANDER + [(SCAN, 2)], disk=True))
    write("store_fuzz", "disk_file_cut_under_reads",
          store_input(b"shrinking file\n" * 12, 3800, [ahead_at("part", 8), (SHORTEN, 20), (AHEAD_NEXT, 0),
                                                   (AHEAD_NEXT, 0), (SHORTEN, 200), ahead_at("part", 8),
                                                   (AHEAD_NEXT, 0), (SHORTEN, 100), (END, 0), (SCAN, 4),
                                                   (SHORTEN, 255), (WALK_UP, 0xFF), (SCAN, 5)], disk=True))
    write("store_fuzz", "disk_file_closed_under_reads",
          store_input(b"closed file\r\n" * 12, 4000, [search_for(ord("c")), ahead_at("store"), (FAIL, 0),
                                                   (AHEAD_NEXT, 0), (SCAN, 3), (PAGE_DOWN, 0), (FAIL, 0),
                                                   (SCAN, 6), (WALK_DOWN, 0xFF), (AHEAD_NEXT, 0), (RELOAD, 0)],
                      disk=True))
    # A unit of a sixteenth of a block with CR last and LF first: every block's edge
    # splits a pair.
    sixteenth = b"\n" + line(64 * 1024 // 16 - 2, b"cd ef\tgh\n") + b"\r"
    write("store_fuzz", "disk_crlf_split_at_block_edges",
          store_input(sixteenth, 160, [search_for(ord("\r")), (SCAN, 7), ahead_at("half_blocks", 1),
                                       (AHEAD_NEXT, 0), (AHEAD_NEXT, 0), (WALK_DOWN, 0x7F)], disk=True))
    write("store_fuzz", "disk_tiny_file", store_input(b"one line", 1, [(SCAN, 7), ahead_at("from_end", 3)] + WANDER,
                                                      disk=True))
    write("store_fuzz", "disk_empty_file", store_input(b"", 1, [(SCAN, 7), ahead_at("part", 5)], disk=True))
    write("store_fuzz", "huge_file_read_ahead",
          store_input(b"past four gigabytes\r\n", (5 << 32) // 21,
                      [ahead_at("part", 63), search_for(ord("g")), ahead_at("part", 50), (AHEAD_NEXT, 0),
                       (AHEAD_NEXT, 0), ahead_at("from_end", 60), (END, 0), (SCAN, 7), (SHORTEN, 100),
                       ahead_at("part", 60), (AHEAD_NEXT, 0)], huge=True))
    write("store_fuzz", "read_ahead_failing_reads",
          store_input(b"some text\n" * 8, 3000, [(SCAN, 2), (FAIL, 0), (AHEAD_NEXT, 0), ahead_at("store"), (FAIL, 0),
                                               (SCAN, 7), (AHEAD_NEXT, 0), (AHEAD_NEXT, 0)]))


# ---- search_pass_over_fuzz: a recipe for a file, a pattern and moves ---------------

ALPHABET = b"etaoin shrdlu ETAOIN cmfwyp 0123 .,:-_/= #@"
MOVES = ["PgDn", "Down", "End", "PgUp", "Up", "Home", "Right", "Left", "Alt-P", "A", "A", "again"]


def most_times(move):
    return 8 if move in ("PgDn", "PgUp") else 4 if move in ("Down", "Up") else 3


def search_input(seed=1, size=48 * 1024, lines=(0, 100), ends=(6, 3, 1, 1, 1), tabs=20, controls=5, high=5,
                 blanks=150, long_lines=2, exact253=1, tabbed=1, ends_with_end=True, find=False, pattern=b"ta on",
                 word_rate=0, plantings=(), from_end=0, before=(), after=(("again", 1), ("A", 2)), change=2,
                 shrink=50, change_after=False):
    """plantings: (form, kind, value); before and after: (move, times); change: 0 the
    letters before the search, 1 the file cut to shrink per cent, else maybe after."""
    given = Input()
    given.number(0, 0xFFFFFFFF, seed)
    if size <= 24 * 1024:
        given.number(0, 15, 0)
        given.number(0, 24 * 1024, size)
    elif size >= READ_AHEAD:
        given.number(0, 15, 1)
        given.number(READ_AHEAD, 640 * 1024, size)
    else:
        given.number(0, 15, 2)
        given.number(28 * 1024, 72 * 1024, size)
    given.number(0, 80, lines[0])
    given.number(0, 220, lines[1] - lines[0])
    for weight in ends:
        given.number(0, 7, weight)
    given.number(0, 120, tabs)
    given.number(0, 60, controls)
    given.number(0, 80, high)
    given.number(0, 300, blanks)
    given.number(0, 12, long_lines)
    given.number(0, 8, exact253)
    given.number(0, 8, tabbed)
    given.flag(ends_with_end)
    given.flag(find)
    given.number(1, 40, len(pattern))
    # The target maps each byte below 80h or from C0h up onto its alphabet; this is the
    # byte that maps onto each character wanted.
    given.text(bytes(b if 0x80 <= b < 0xC0 else ALPHABET.index(b) for b in pattern))
    given.number(0, 40, word_rate)
    given.number(0, 10, len(plantings))
    for form, kind, value in plantings:
        given.number(0, 255, form)
        given.number(0, 255, kind)
        given.number(0, 0xFFFFFFFF, value)
    given.number(0, 2, 0 if from_end else 1)
    if from_end:
        given.number(1, 20, from_end)
    given.number(0, 3, len(before))
    for move, times in before:
        given.number(0, 8, MOVES.index(move))
        given.number(1, most_times(move), times)
    given.number(0, 5, len(after))
    for move, times in after:
        given.number(0, 11, MOVES.index(move))
        given.number(1, most_times(move), times)
    given.number(0, 7, change)
    if change == 1:
        given.number(30, 95, shrink)
    elif change >= 2:
        given.flag(change_after)
    return given.bytes(least=320)


# Planting kinds: anywhere, by a chunk's edge, by half a chunk's, by the read-ahead's,
# near the end, near the start. Forms: own line, inside a line, other case, blanks as a
# tab, split at 253, longest run only, after a tab near 245, all but the last byte.
ANYWHERE, CHUNK_EDGE, HALF_CHUNK_EDGE, READ_AHEAD_EDGE, NEAR_END, NEAR_START = range(6)


def search_seeds():
    ends = {"lf": (7, 0, 0, 0, 0), "crlf": (0, 7, 0, 0, 0), "cr": (0, 0, 7, 0, 0), "lfcr": (0, 0, 0, 7, 0),
            "runs": (0, 0, 0, 0, 7), "mixed": (3, 3, 3, 3, 3)}
    for name, weights in ends.items():
        write("search_pass_over_fuzz", "ends_" + name,
              search_input(seed=len(name), ends=weights, plantings=[(0, ANYWHERE, 40000), (1, CHUNK_EDGE, 3)]))
    # Every form of planting at a chunk's edge, a pair split across it where the shift
    # lands on the line end.
    for form in range(8):
        write("search_pass_over_fuzz", "planted_form_%d_at_chunk_edge" % form,
              search_input(seed=100 + form, size=64 * 1024, pattern=b"etaoin shrdlu",
                           plantings=[(form, CHUNK_EDGE, 4 + 17 * form), (form, HALF_CHUNK_EDGE, 9 + 17 * form),
                                      (form, NEAR_END, 700)]))
    for shift in (7, 8, 9):  # the planting starts just before, at and after the edge
        write("search_pass_over_fuzz", "crlf_pair_across_chunk_edge_%d" % shift,
              search_input(seed=200 + shift, ends=(0, 7, 0, 0, 0), lines=(40, 60), pattern=b"ta",
                           plantings=[(0, CHUNK_EDGE, 17 * 5 + shift), (0, CHUNK_EDGE, 17 * 2 + shift)]))
    write("search_pass_over_fuzz", "long_lines", search_input(seed=300, long_lines=12, exact253=8, tabbed=8,
                                                              lines=(80, 250), plantings=[(4, CHUNK_EDGE, 5)]))
    write("search_pass_over_fuzz", "tabs_near_245", search_input(seed=301, tabbed=8, tabs=120, find=True,
                                                                 pattern=b"ss tt", plantings=[(6, ANYWHERE, 50000),
                                                                                              (3, CHUNK_EDGE, 2)]))
    write("search_pass_over_fuzz", "long_lines_thick_with_tabs",
          search_input(seed=312, size=400 * 1024, tabs=120, tabbed=8, long_lines=12, lines=(80, 300),
                       plantings=[(0, ANYWHERE, 300000), (4, CHUNK_EDGE, 7)]))
    write("search_pass_over_fuzz", "exact_253", search_input(seed=302, exact253=8, plantings=[(4, ANYWHERE, 33000)]))
    write("search_pass_over_fuzz", "find_other_case", search_input(seed=303, find=True, pattern=b"ETAOIN",
                                                                   plantings=[(2, ANYWHERE, 60000)]))
    write("search_pass_over_fuzz", "scan_high_bytes", search_input(seed=304, high=80, controls=60,
                                                                   pattern=b"\x80\x9f\xbf",
                                                                   plantings=[(1, CHUNK_EDGE, 1)]))
    write("search_pass_over_fuzz", "no_match", search_input(seed=305, pattern=b"#@#@#@", size=70 * 1024))
    write("search_pass_over_fuzz", "many_candidates", search_input(seed=306, pattern=b"ta to ti", word_rate=40,
                                                                   plantings=[(5, ANYWHERE, 50000)]))
    write("search_pass_over_fuzz", "small_file", search_input(seed=307, size=6000, plantings=[(0, NEAR_END, 10)]))
    write("search_pass_over_fuzz", "empty_file", search_input(seed=308, size=0))
    write("search_pass_over_fuzz", "past_read_ahead",
          search_input(seed=309, size=200 * 1024, pattern=b"needle",
                       plantings=[(0, READ_AHEAD_EDGE, 8), (1, READ_AHEAD_EDGE, 0), (0, NEAR_END, 3)]))
    write("search_pass_over_fuzz", "from_the_end",
          search_input(seed=310, from_end=12, before=[("Down", 3)], plantings=[(0, NEAR_START, 300),
                                                                               (0, ANYWHERE, 60000)],
                       after=[("again", 1), ("PgUp", 8), ("A", 3)]))
    write("search_pass_over_fuzz", "moves_before",
          search_input(seed=311, before=[("PgDn", 8), ("Right", 3), ("Alt-P", 1)],
                       after=[("A", 3), ("Up", 4), ("Home", 1), ("again", 2), ("End", 1)]))
    write("search_pass_over_fuzz", "letters_change_before", search_input(seed=312, change=0, find=False,
                                                                         pattern=b"ETA"))
    write("search_pass_over_fuzz", "file_cut", search_input(seed=313, change=1, shrink=40,
                                                            plantings=[(0, ANYWHERE, 50000)]))
    write("search_pass_over_fuzz", "letters_change_after", search_input(seed=314, change=3, change_after=True,
                                                                        plantings=[(0, CHUNK_EDGE, 3)]))
    write("search_pass_over_fuzz", "no_last_line_end", search_input(seed=315, ends_with_end=False,
                                                                    plantings=[(7, NEAR_END, 2)]))

# ---- host_answer_fuzz: the host's request, marker and answer ------------------------

def host_cell(code_point, foreground="d", background="d", flags="-"):
    return "%x/%s/%s/%s" % (code_point, foreground, background, flags)


def host_answer(model, cursor, area, cells):
    """cells(column, row): the text of a cell of the area."""
    columns, rows = area
    text = "qel-host 1 screen %d %d %d %d %d %d\n" % (model + cursor + area)
    for row in range(rows):
        text += " ".join(cells(column, row) for column in range(columns)) + "\n"
    return (text + "end\n").encode()


def host_answer_seeds():
    seeds = {
        "answer-three-by-two": b"qel-host 1 screen 80 25 3 4 3 2\n2500/196/#12abff/br 20/d/d/- 10ffff/15/0/k\n"
                               b"41/d/d/- 42/d/d/- 43/d/d/r\nend\n",
        "answer-two-cells": b"qel-host 1 screen 2 1 0 0 2 1\n41/d/d/- 42/1/#00ff00/bkr\nend\n",
        "output-with-markers": b"text\x1b[31m\x1b_qel-host;0123456789abcdef\x1b\\more\x1b_qel-host;01",
        "refusal": b"qel-host 1 refused not this terminal\n",
        "request": b"qel-host 1 read 0123456789abcdef\n",
        # The bytes the fuzzer first refused with: a backspace in the reason.
        "refusal-with-controls": b"qel-host 1 refused not this werm\x08nal\n",
        "refusal-with-escapes": b"qel-host 1 refused \x1b]0;title\x07\x1b[2J \xc2\x9b31m gone\r\n",
    }
    for name, data in seeds.items():
        write("host_answer_fuzz", name, data)

    # Whole pages, which qel takes: every kind of colour and flag, box drawing, the
    # cursor on the page and off it in a larger model.
    def colours(column, row):
        k = row * 80 + column
        foreground = ["d", str(k % 16), str(16 + k % 240), "#%02x%02x%02x" % (k % 256, row * 10, column * 3)][k % 4]
        background = ["d", str(row % 8), str(8 + row % 8), str(232 + row % 24), "#0000%02x" % column][column % 5]
        flags = ["-", "b", "k", "r", "bk", "br", "kr", "bkr"][(row + column) % 8]
        glyph = [0x41 + column % 26, 0x2500 + row, 0xe9, 0x20ac, 0x2591][row % 5]
        return host_cell(glyph, foreground, background, flags)

    write("host_answer_fuzz", "page-of-colours", host_answer((80, 25), (12, 7), (80, 25), colours))
    write("host_answer_fuzz", "page-of-a-larger-model",
          host_answer((132, 43), (100, 30), (80, 25), lambda c, r: host_cell(0x30 + (c + r) % 10)))
    # Cells the styled text would show otherwise: a wide character and its second cell,
    # a mark that combines.
    write("host_answer_fuzz", "page-with-wide-and-combining",
          host_answer((80, 25), (0, 24), (80, 25),
                      lambda c, r: host_cell(0x6f22 if c == 10 else 0x20 if c == 11 else 0x301 if c == 20 else 0x78)))
    # A control in one cell: the page is refused.
    write("host_answer_fuzz", "page-with-an-escape",
          host_answer((80, 25), (0, 0), (80, 25), lambda c, r: host_cell(0x1b if (c, r) == (5, 5) else 0x2e)))


# ---- readback_fuzz: what the terminal's layers give back --------------------------

# The first byte picks the parser and the pane (see readback_fuzz.cpp).
STYLED, HARDCOPY, CONSOLE, KITTY_REPLY, REPLIES = 0, 2, 3, 5, 6
PANES = {(80, 25): 0, (81, 26): 1, (132, 43): 2, (300, 100): 3, (80, 60): 4, (200, 25): 5, (79, 25): 6, (80, 24): 7}


def readback_input(kind, pane, reply):
    return bytes([kind | PANES[pane] << 3]) + reply


def styled_page(rows=25, columns=80, end=b"\n"):
    """A screen as tmux captures it: colours of each form, box drawing, a wide character,
    a mark that combines and characters the PC has not got."""
    sgr = [b"\x1b[0m", b"\x1b[1;31m", b"\x1b[5;44m", b"\x1b[7m", b"\x1b[38;5;208m", b"\x1b[48;5;17m",
           b"\x1b[38;2;10;200;30m", b"\x1b[38:2::10:200:30m", b"\x1b[48:5:244m", b"\x1b[22;25;27;39;49m",
           b"\x1b[97;100m", b"\x1b[38;2;300;0;0m", b"\x1b[m"]
    lines = []
    for row in range(rows):
        line = sgr[row % len(sgr)]
        if row % 5 == 0:
            text = "\u250c" + "\u2500" * (columns - 2) + "\u2510"
        elif row % 5 == 1:
            text = ("\u6f22\u5b57 wide " + "x" * columns)[:columns - 2]
        elif row % 5 == 2:
            text = ("e\u0301 combining, \u20ac euro, \u00e9 " + "y" * columns)[:columns]
        else:
            text = ("row %d " % row + "abcdefghij" * 10)[:columns]
        line += text.encode()
        lines.append(line)
    return end.join(lines) + end


def readback_seeds():
    seeds = {
        "tmux_page": readback_input(STYLED, (80, 25), styled_page()),
        "tmux_page_in_a_larger_pane": readback_input(STYLED, (132, 43), styled_page(43, 132)),
        "kitty_wrapped_lines": readback_input(STYLED, (81, 26), styled_page(end=b"\r")),
        "crlf_rows": readback_input(STYLED, (80, 25), styled_page(end=b"\r\n")),
        "wezterm_links_and_strings": readback_input(
            STYLED, (200, 25),
            b"\x1b]8;;http://example.org/\x1b\\link\x1b]8;;\x1b\\ \x1bP1$r0m\x1b\\\x1b_apc\x1b\\\x1b^pm\x1b\\"
            b"\x1b(B\x1b=\x1b[?2004h\x1b[>4;1m\x1b[4 q text\n" + styled_page(24, 200)),
        "plain_text": readback_input(STYLED, (80, 25), b"\n".join(b"line %02d " % n + b"." * 70 for n in range(25))),
        "too_many_rows": readback_input(STYLED, (80, 25), b"r\n" * 26),
        "row_too_wide": readback_input(STYLED, (80, 25), b"w" * 81 + b"\n"),
        "wide_character_at_the_edge": readback_input(STYLED, (80, 25), b"x" * 79 + "\u6f22".encode() + b"\n"),
        "escape_cut_short": readback_input(STYLED, (80, 25), b"text\x1b[38;5;"),
        "string_cut_short": readback_input(STYLED, (80, 25), b"text\x1b]0;title"),
        "controls_inside": readback_input(STYLED, (80, 25), b"nul\x00 bel\x07 c1\xc2\x9b"),
        "malformed_utf8": readback_input(STYLED, (80, 25), b"bad \xc3\x28 \xed\xa0\x80 \xf4\x90\x80\x80"),
        "pane_too_small": readback_input(STYLED, (79, 25), b"small\n"),
        "hardcopy_latin1": readback_input(HARDCOPY, (80, 25),
                                          b"\n".join(b"caf\xe9 \xa9 \xb0 \x01\x1b\x7f\x85 " + b"h" * 60
                                                     for _ in range(25))),
        "hardcopy_utf8": readback_input(HARDCOPY, (81, 26), re.sub(rb"\x1b\[[0-9;:]*m", b"", styled_page())),
        "hardcopy_too_many_rows": readback_input(HARDCOPY, (80, 25), b"\n" * 26),
        "hardcopy_short_pane": readback_input(HARDCOPY, (80, 24), b"short"),
    }

    def vcsa(rows, columns, cursor, cell=lambda k: (0x41 + k % 26, k % 256)):
        header = bytes([rows, columns, cursor[0], cursor[1]])
        return header + b"".join(bytes(cell(k)) for k in range(rows * columns))

    def vcsu(rows, columns, code_point):
        return b"".join(code_point(k).to_bytes(4, "little") for k in range(rows * columns))

    pc_glyphs = [0x41, 0x2500, 0x2591, 0xe9, 0x20ac, 0x6f22, 0x0]
    seeds.update({
        "console_dump": readback_input(CONSOLE, (80, 25), vcsa(25, 80, (10, 5))),
        "console_dump_with_code_points": readback_input(
            CONSOLE, (80, 25), vcsa(25, 80, (79, 24)) + vcsu(25, 80, lambda k: pc_glyphs[k % len(pc_glyphs)])),
        "console_dump_larger": readback_input(CONSOLE, (80, 25), vcsa(30, 100, (99, 29), lambda k: (0x2e, 0x1f))),
        "console_code_point_past_unicode": readback_input(
            CONSOLE, (80, 25), vcsa(25, 80, (0, 0)) + vcsu(25, 80, lambda k: 0x110000 if k == 100 else 0x20)),
        "console_surrogate": readback_input(
            CONSOLE, (80, 25), vcsa(25, 80, (0, 0)) + vcsu(25, 80, lambda k: 0xd800 if k == 7 else 0x20)),
        "console_cursor_outside": readback_input(CONSOLE, (80, 25), vcsa(25, 80, (80, 0))),
        "console_too_small": readback_input(CONSOLE, (80, 25), vcsa(24, 80, (0, 0))),
        "console_cut_short": readback_input(CONSOLE, (80, 25), vcsa(25, 80, (0, 0))[:-1]),
    })

    def json_string(data):
        out = b'"'
        for byte in data:
            if byte in b'"\\':
                out += b"\\" + bytes([byte])
            elif byte == 0x0a:
                out += b"\\n"
            elif byte == 0x0d:
                out += b"\\r"
            elif byte < 0x20:
                out += b"\\u%04x" % byte
            else:
                out += bytes([byte])
        return out + b'"'

    page = styled_page(end=b"\r\n")
    kitty_page = b'{"ok":true,"data":' + json_string(page) + b"}"
    seeds.update({
        "kitty_reply_page": readback_input(KITTY_REPLY, (80, 25), kitty_page),
        "kitty_reply_escapes": readback_input(
            KITTY_REPLY, (80, 25),
            b'{ "data" : "\\u2500\\u2502 \\ud83d\\ude00 \\/ \\" \\\\ \\b\\f\\t \\u00e9\\n", "ok" : true ,'
            b' "extra": [1, -2.5e3, {"a": null, "b": [true, false, "s"]}, []], "more": {} }'),
        "kitty_reply_refused": readback_input(KITTY_REPLY, (80, 25), b'{"ok":false,"error":"no remote control"}'),
        "kitty_reply_lone_surrogate": readback_input(KITTY_REPLY, (80, 25), b'{"ok":true,"data":"\\ud800x"}'),
        "kitty_reply_deep": readback_input(KITTY_REPLY, (80, 25),
                                           b'{"ok":true,"x":' + b"[" * 40 + b"]" * 40 + b',"data":"a"}'),
        "kitty_reply_nested": readback_input(KITTY_REPLY, (80, 25),
                                             b'{"x":' + b'{"y":[' * 15 + b"0" + b"]}" * 15 + b',"ok":true,"data":"a"}'),
        "kitty_reply_cut": readback_input(KITTY_REPLY, (80, 25), b'{"ok":true,"data":"abc'),
        "replies_kitty_then_attributes": readback_input(
            REPLIES, (80, 25), b"ab\x1bP@kitty-cmd" + kitty_page + b"\x1b\\cd\x1b[?62;22c\x1b[A"),
        "replies_attributes_first": readback_input(
            REPLIES, (80, 25), b"\x1b[?1;2c\x1bP@kitty-cmd" + kitty_page + b"\x1b\\x"),
        "replies_cut_short": readback_input(REPLIES, (80, 25), b"k\x1bP@kitty-cmd{\"ok\":true"),
        "replies_attributes_cut": readback_input(REPLIES, (80, 25), b"z\x1b[?62;2"),
        "replies_keys_only": readback_input(REPLIES, (80, 25), b"q\x1b[?25h\x1bOP\x1b[1;5A\x1bPx\x1b\\"),
        "replies_cursor_then_attributes": readback_input(REPLIES, (80, 25), b"a\x1b[8;1R\x1b[1;2R\x1b[?1;2c"),
        "replies_cursor_out_of_range": readback_input(REPLIES, (80, 25), b"\x1b[0;300R\x1b[1234567;1R\x1b[?62c"),
        "replies_cursor_cut": readback_input(REPLIES, (80, 25), b"\x1b[12;"),
        "replies_kitty_and_cursor": readback_input(
            REPLIES, (80, 25), b"\x1bP@kitty-cmd" + kitty_page + b"\x1b\\\x1b[25;80R\x1b[?62;22c"),
    })
    for name, data in seeds.items():
        write("readback_fuzz", name, data)


# ---- screen_file_fuzz: dumps of real qel-sim runs ---------------------------------

def screen_seeds(sim):
    work = tempfile.mkdtemp()
    try:
        text = os.path.join(work, "TEXT.TXT")
        with open(text, "wb") as out:
            for n in range(200):
                out.write(b"line %d\t tab\x01\x1a\xb0\xb1\xdb\xe1 " % n + b"w" * (n % 90) + b"\r\n")
        runs = {
            "viewer_first_page": ([text], "snap"),
            "viewer_searched": ([text], "f 'tab' Enter snap PgDn Right snap"),
            "viewer_end": ([text], "End snap"),
            "about": ([], ""),
            "no_match": ([os.path.join(work, "none*.x")], ""),
            "menu": (["--tail", " *10 5 20 4"], "Down snap"),
            "forty_columns": (["--mode", "1", text], "snap"),
        }
        for name, (arguments, keys) in runs.items():
            dump = os.path.join(work, name)
            command = [sim] + arguments + ["--dump", dump]
            if keys:
                command += ["--keys", keys]
            subprocess.run(command, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=20)
            if os.path.exists(dump):
                with open(dump, "rb") as source:
                    write("screen_file_fuzz", name, source.read())
    finally:
        shutil.rmtree(work)
    # Hand-made ones: the screen block alone, a characters block winning, short rows.
    write("screen_file_fuzz", "screen_block_only", ("screen\n" + "┌" + "─" * 78 + "┐\n" + "│ hello │\n").encode())
    write("screen_file_fuzz", "characters_block",
          b"screen\nab\nattributes\n1f1f\ncharacters\n" + b"00ff" * 80 + b"\n")
    write("screen_file_fuzz", "too_many_rows", b"screen\n" + b"x\n" * 26)
    write("screen_file_fuzz", "too_wide", b"screen\n" + b"y" * 81 + b"\n")
    write("screen_file_fuzz", "bad_utf8", b"screen\n\xc3\x28\xff\n")


# ---- host_model_fuzz: a command's output in pieces, for the host's model ----------


def host_model_seeds():
    def pieces(data):
        out = b""
        while data:
            piece, data = data[:200], data[200:]
            out += bytes([len(piece)]) + piece
        return out

    def seed(name, columns, rows, body, extra=b""):
        write("host_model_fuzz", name, bytes([columns - 1, rows - 1]) + pieces(body) + extra)

    seed("seventeen_parameters", 80, 25, b"\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;m\n" * 6)
    seed("repeat_with_nothing_before", 80, 25, b"\x1b[b")
    seed("repeat_after_nul_83x27", 83, 27, b"\x1b[\x00b\x00")
    seed("status_request_unknown", 80, 25, b"\x1bP$qj\x1b\\after")
    seed("repeat_after_text", 80, 25, b"ab\x1b[5b\xe2\x94\x80\x1b[300b\r\n")
    seed("strings_of_every_kind", 80, 25,
         b"\x1b]0;title\x07\x1b_apc text\x1b\\\x1b^pm\x1b\\\x1bXsos\x1b\\\x1bP1$r0m\x1b\\shown")
    seed("huge_numbers", 40, 10, b"\x1b[99999999999999999999999C\x1b[4294967296;2147483648H\x1b[38;2;999;999;999mx")
    seed("controls_inside_sequences", 80, 25, b"\x1b[1\n2\rH\x1b(\x080\x1b[?\x0b25l\x1bP\nq\x1b\\")
    seed("colours_at_the_bounds", 80, 5,
         b"\x1b[65535;0065535mx\x1b[65536m\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16m\x1b[1:2:3;4m\r\n" * 8)
    seed("colours_and_scrolling", 80, 5, b"".join(b"\x1b[3%dmline %d\x1b[m\r\n" % (i % 8, i) for i in range(40)))
    seed("split_sequences", 80, 25, b"",
         pieces(b"\x1b[3") + pieces(b"1;4") + pieces(b"mred\xe2") + pieces(b"\x94\x80\x1b") + pieces(b"[0m"))
    seed("resize_between", 80, 25, b"\x1b[25;80Hcorner",
         b"\xff\x20\x05" + pieces(b"\x1b[?1049h\x1b[2Jalt\x1b[?1049l"))
    seed("wide_and_combining", 20, 4, "e\u0301\u0301 \U0001F680\U0001F680 \u4e2d\u6587".encode() * 3 + b"\x1b[b")


# ---- script_line_fuzz: a script's first bytes, its "#!" line among them --------------


def script_line_seeds():
    target = "script_line_fuzz"
    write(target, "sh_alone", b"#!/bin/sh\necho hi\n")
    write(target, "env_and_argument", b"#! /usr/bin/env bash \t\nlist=(1 2)\n")
    write(target, "argument_of_blanks_inside", b"#!/bin/sh -e -x\n")
    write(target, "tab_between", b"#!/bin/bash\t-e\n")
    write(target, "no_line_end", b"#!/bin/sh")
    write(target, "crlf", b"#!/bin/sh\r\n")
    write(target, "no_interpreter_line", b"echo hi\n")
    write(target, "hash_bang_alone", b"#!\n")
    write(target, "blanks_alone", b"#!   \t \n")
    write(target, "nul_in_line", b"#!/bin/sh\x00x\n")
    write(target, "longest_line", b"#!/bin/sh " + b"a" * 244 + b"\n")
    write(target, "line_past_the_limit", b"#!/bin/sh " + b"a" * 300)


def main():
    sim = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "qel-sim")
    for target in ("terminal_decoder_fuzz", "key_script_fuzz", "key_timeout_fuzz", "extras_fuzz", "menu_spec_fuzz",
                   "store_fuzz",
                   "search_pass_over_fuzz", "host_answer_fuzz", "readback_fuzz"):
        clear(target)
    decoder_seeds()
    row_text_seeds()
    key_script_seeds()
    key_timeout_seeds()
    extras_seeds()
    menu_seeds()
    store_seeds()
    search_seeds()
    host_answer_seeds()
    readback_seeds()
    host_model_seeds()
    script_line_seeds()
    if os.access(sim, os.X_OK):
        clear("screen_file_fuzz")
        screen_seeds(sim)
    else:
        print("no qel-sim at %s: the screen-file seeds are left as they are" % sim, file=sys.stderr)


if __name__ == "__main__":
    main()
