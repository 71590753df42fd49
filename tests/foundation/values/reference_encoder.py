#!/usr/bin/env python3
"""Reference encoder for value trees, written apart from the engine's writer.

Reads a JSON array of documents in the vtree tool's JSON form and prints, per
document, one line of lower-case hex: the bytes the engine's writer must make.
"""
import json
import math
import struct
import sys


class Writer:
    def __init__(self, dictionary):
        self.body = bytearray()
        self.pending = False
        self.use_dict = dictionary is not None
        self.entries = {}
        self.dict_bytes = bytearray()
        for text in dictionary or []:
            self.entry(text)

    def entry(self, text):
        if not self.use_dict or not 1 <= len(text) <= 255:
            return None
        if text not in self.entries:
            if not self.entries:
                self.dict_bytes.append(0)
            self.entries[text] = len(self.entries)
            self.dict_bytes += bytes([len(text)]) + text
        return self.entries[text]

    def item(self, t, s, field=0):
        code = (s << 4) | t
        if self.pending:
            self.body[-1] = 0x80 | code
            self.pending = False
        else:
            self.body.append(code)
        if s:
            n = 1 << (s - 1)
            self.body += (field & ((1 << (8 * n)) - 1)).to_bytes(n, "little")

    def close(self):
        self.body.append(0x80)
        self.pending = True

    def finish(self):
        out = bytearray()
        if self.entries:
            out += self.dict_bytes + b"\x00"
        return bytes(out + self.body)


def count_code(n):
    return 0 if n == 0 else 1 if n <= 0xFF else 2 if n <= 0xFFFF else 3


def write_int(w, v):
    if -(1 << 31) <= v < (1 << 31):
        s = 0 if v == 0 else 1 if -128 <= v <= 127 else 2 if -32768 <= v <= 32767 else 3
    else:
        s = 4
    w.item(4, s, v)


def float32(x):
    try:
        return struct.unpack("<f", struct.pack("<f", x))[0]
    except OverflowError:
        return None


def write_double(w, x):
    if math.isfinite(x) and x == math.trunc(x) and -(2 ** 63) <= x < 2 ** 63:
        write_int(w, int(x))
    elif math.isnan(x) or math.isinf(x) or float32(x) == x:
        w.item(6, 3, struct.unpack("<I", struct.pack("<f", x))[0])
    else:
        w.item(6, 4, struct.unpack("<Q", struct.pack("<d", x))[0])


def write_text(w, text):
    e = w.entry(text)
    if e is not None:
        w.item(11, count_code(e), e)
    else:
        w.item(7, count_code(len(text)), len(text))
        w.body += text


def real_of(v):
    if isinstance(v, str):
        return {"nan": math.nan, "inf": math.inf, "-inf": -math.inf}[v]
    return float(v[1])


def tag(w, name, v):
    widths = {"8": 1, "16": 2, "32": 3, "64": 4}
    if name[:2] in ("$i", "$u") and name[2:] in widths:
        w.item(4 if name[1] == "i" else 5, widths[name[2:]], int(v[1]))
    elif name == "$u":
        n = int(v[1])
        w.item(5, count_code(n) if n <= 0xFFFFFFFF else 4, n)
    elif name == "$f0":
        w.item(6, 0)
    elif name == "$f32":
        w.item(6, 3, struct.unpack("<I", struct.pack("<f", real_of(v)))[0])
    elif name == "$f64":
        w.item(6, 4, struct.unpack("<Q", struct.pack("<d", real_of(v)))[0])
    elif name in ("$str", "$strx", "$bin"):
        data = v.encode("cp932") if name == "$str" else bytes.fromhex(v)
        w.item(10 if name == "$bin" else 7, count_code(len(data)), len(data))
        w.body += data
    elif name == "$ref":
        n = int(v[1])
        w.item(11, count_code(n), n)
    else:
        raise ValueError(name)


class Obj(list):
    """A JSON object: its (name, value) pairs in order."""


class Arr(list):
    """A JSON array."""


def is_tag(v):
    return isinstance(v, Obj) and len(v) == 1 and v[0][0].startswith("$") and not v[0][0].startswith("$$")


def write_value(w, v):
    if v is None:
        w.item(1, 0)
    elif v is True or v is False:
        w.item(3 if v else 2, 0)
    elif isinstance(v, tuple) and v[0] == "int":
        write_int(w, int(v[1]))
    elif isinstance(v, tuple) and v[0] == "real":
        write_double(w, float(v[1]))
    elif isinstance(v, str):
        write_text(w, v.encode("cp932"))
    elif is_tag(v):
        tag(w, v[0][0], v[0][1])
    elif isinstance(v, Arr):
        w.item(8, 0)
        for e in v:
            write_value(w, e)
        w.close()
    else:
        w.item(9, 0)
        for k, e in v:
            write_text(w, (k[1:] if k.startswith("$$") else k).encode("cp932"))
            write_value(w, e)
        w.close()


def load(text):
    """Keeps number literals, member order, and arrays apart from objects."""
    def convert(v):
        if isinstance(v, Obj):
            return Obj((k, convert(e)) for k, e in v)
        if isinstance(v, list):
            return Arr(convert(e) for e in v)
        return v

    raw = json.loads(text, object_pairs_hook=Obj,
                     parse_int=lambda s: ("int", s), parse_float=lambda s: ("real", s))
    return list(convert(raw))


def encode(doc):
    dictionary = None
    if is_tag(doc) and doc[0][0] == "$vtree":
        body = dict(doc[0][1])
        if "dictionary" in body:
            dictionary = [e.encode("cp932") for e in body["dictionary"]]
        doc = body["root"]
    w = Writer(dictionary)
    write_value(w, doc)
    return w.finish()


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        docs = load(f.read())
    for doc in docs:
        print(encode(doc).hex())


if __name__ == "__main__":
    main()
