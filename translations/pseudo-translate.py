#!/usr/bin/env python3
"""Writes a pseudo-translation of a Qt Linguist template.

Every source text becomes its "translation" with the Latin letters swapped for accented look-alikes
and the whole wrapped in ⟦ ⟧, e.g. "Copy text" -> "⟦Ƈǿƥẏ ŧḗẋŧ⟧". Placeholders (%1, %L2, %n),
markup tags and entities stay as they are, so the application still fills and renders them. A text
on screen without the brackets, or with plain letters outside them, escaped translation.

    pseudo-translate.py TEMPLATE.ts OUTPUT.ts
"""
import re
import sys
import xml.etree.ElementTree as ET

LOWER = "ȧƀƈḓḗƒɠħīĵķŀḿƞǿƥɋřşŧŭṽẇẋẏẑ"
UPPER = "ȦƁƇḒḖƑƓĦĪĴĶĿḾȠǾƤɊŘŞŦŬṼẆẊẎẐ"
TABLE = str.maketrans("abcdefghijklmnopqrstuvwxyz" + "ABCDEFGHIJKLMNOPQRSTUVWXYZ", LOWER + UPPER)
# Left alone: Qt's placeholders, markup tags and entities.
KEEP = re.compile(r"%L?\d+|%L?n|%%|<[^>]*>|&[#\w]+;")


def pseudo(text: str) -> str:
    out, last = [], 0
    for match in KEEP.finditer(text):
        out.append(text[last:match.start()].translate(TABLE))
        out.append(match.group(0))
        last = match.end()
    out.append(text[last:].translate(TABLE))
    return "⟦" + "".join(out) + "⟧"


def main(template: str, output: str) -> None:
    tree = ET.parse(template)
    root = tree.getroot()
    root.set("language", "en_XA")
    for message in root.iter("message"):
        source = message.findtext("source") or ""
        translation = message.find("translation")
        if translation is None:
            translation = ET.SubElement(message, "translation")
        translation.attrib.pop("type", None)  # "unfinished" would keep it out of the .qm
        for child in list(translation):
            translation.remove(child)
        if message.get("numerus") == "yes":
            translation.text = None
            for _ in range(2):  # English: singular and plural
                ET.SubElement(translation, "numerusform").text = pseudo(source)
        else:
            translation.text = pseudo(source)
    tree.write(output, encoding="utf-8", xml_declaration=True)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
