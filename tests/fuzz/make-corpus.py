#!/usr/bin/env python3
"""Writes the fuzzer's seed corpus: states as hosts store them (XML in JUCE's binary
wrapper), broken wrappers, and documents that push the parser and the repair."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
os.makedirs(here, exist_ok=True)


def wrap(xml: bytes, length=None) -> bytes:
    body = xml + b"\0"
    return struct.pack("<II", 0x21324356, len(body) - 1 if length is None else length) + body


def panel(type_, weight, **options):
    attrs = "".join(f' {k}="{v}"' for k, v in options.items())
    return f'<Panel type="{type_}" weight="{weight}"{attrs}/>'


def root(panels, **attrs):
    head = {"version": 1, "palette": 0, "rows": 0, "glow": 1, "resetOnPlay": 1, "w": 1280, "h": 260}
    head.update(attrs)
    a = "".join(f' {k}="{v}"' for k, v in head.items())
    return f"<Orvane{a}>{''.join(panels)}</Orvane>".encode()


default = root([panel(1, 0.55, a=0, b=0), panel(0, 1.15, a=0), panel(6, 2.0, a=1), panel(3, 2.3, a=0, b=1), panel(5, 1.0)])
every = root([panel(t, 1.0, a=1, b=1, c=1, d=1) for t in range(8)], palette=7, rows=2, w=1920, h=700)

seeds = {
    "default.state": wrap(default),
    "every-kind.state": wrap(every),
    "truncated.state": wrap(default)[:60],
    "length-beyond-the-data.state": wrap(default, 0x7FFFFFFF),
    "negative-length.state": wrap(default, 0xFFFFFFFF),
    "not-ours.state": wrap(b"<Something><Panel type='1'/></Something>"),
    "deeply-nested.state": wrap(b"<Orvane>" + b"<Panel>" * 3000 + b"</Panel>" * 3000 + b"</Orvane>"),
    "huge-attribute.state": wrap(root([panel(3, "9" * 100000)])),
    "many-panels.state": wrap(root([panel(i % 11 - 1, i * 0.37) for i in range(2000)])),
    "odd-values.state": wrap(root(
        [panel("1e309", "nan", a="-inf", b="0x10", c=" 2 ", d="&#x31;"), panel("2.9", "-0", a="true", e="1" * 40)],
        palette="yes", rows="-2147483649", glow="maybe", w="1e5", h="&lt;")),
    "entities-and-cdata.state": wrap(b'<?xml version="1.0"?><!DOCTYPE x [<!ENTITY e "3">]><Orvane palette="&e;"><![CDATA[<Panel/>]]><Panel type="0"/></Orvane>'),
    "plain-xml.txt": default,
    "empty.state": b"",
}

for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
