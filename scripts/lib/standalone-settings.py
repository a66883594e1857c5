#!/usr/bin/env python3
"""Writes the standalone app's settings file with a layout in it, as the app itself
would store it after that layout had been arranged: the plug-in state (the layout
document's XML behind JUCE's binary header), in JUCE's own base64 form.

    standalone-settings.py LAYOUT.xml SETTINGS-FILE
"""
import struct
import sys
from xml.sax.saxutils import quoteattr

# JUCE's MemoryBlock::toBase64Encoding: the byte count, a dot, then the bits taken
# six at a time from the lowest, in this alphabet.
ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64(data: bytes) -> str:
    bits = int.from_bytes(data, "little")
    count = (len(data) * 8 + 5) // 6
    return f"{len(data)}." + "".join(ALPHABET[(bits >> (6 * i)) & 63] for i in range(count))


def main() -> None:
    layout, settings = sys.argv[1], sys.argv[2]
    xml = " ".join(open(layout, encoding="utf-8").read().split()).encode("utf-8")
    # AudioProcessor::copyXmlToBinary: a magic number, the text's length, the text, a zero.
    state = struct.pack("<II", 0x21324356, len(xml)) + xml + b"\0"
    with open(settings, "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n')
        out.write(f'  <VALUE name="filterState" val={quoteattr(juce_base64(state))}/>\n')
        out.write("</PROPERTIES>\n")


if __name__ == "__main__":
    main()
