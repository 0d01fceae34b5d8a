#!/usr/bin/env python3
"""Prints, as JSON, the paragraphs LibreOffice found in documents it saved as flat ODF.

For each .fodt file given: every paragraph and heading in reading order, tables
included, with the text of tracked deletions left out (LibreOffice keeps them
inline between change marks) and the paragraphs of a text box or shape placed
right after the paragraph that anchors it. Output: {"stem": ["paragraph", ...]}.
Usage: lo_paragraphs.py FILE.fodt...
"""
import json
import pathlib
import sys
import xml.etree.ElementTree as ET

TEXT = "urn:oasis:names:tc:opendocument:xmlns:text:1.0"
OFFICE = "urn:oasis:names:tc:opendocument:xmlns:office:1.0"
PARAGRAPHS = {f"{{{TEXT}}}p", f"{{{TEXT}}}h"}


def deletion_ids(root):
    ids = set()
    for region in root.iter(f"{{{TEXT}}}changed-region"):
        if region.find(f"{{{TEXT}}}deletion") is not None:
            ids.add(region.get(f"{{{TEXT}}}id"))
    return ids


class Reader:
    def __init__(self, deleted):
        self.deleted = deleted
        self.open_deletions = set()
        self.out = []

    def blocks(self, element):
        for child in element:
            if child.tag == f"{{{TEXT}}}tracked-changes":
                continue
            if child.tag in PARAGRAPHS:
                self.paragraph(child)
            else:
                self.blocks(child)

    def paragraph(self, element):
        pieces, anchored = [], []
        self.inline(element, pieces, anchored)
        self.out.append("".join(pieces))
        for shape in anchored:
            self.blocks(shape)

    def visible(self):
        return not self.open_deletions

    def add(self, pieces, text):
        if text and self.visible():
            pieces.append(text)

    def inline(self, element, pieces, anchored):
        self.add(pieces, element.text)
        for child in element:
            tag = child.tag
            if tag == f"{{{TEXT}}}change-start" and child.get(f"{{{TEXT}}}change-id") in self.deleted:
                self.open_deletions.add(child.get(f"{{{TEXT}}}change-id"))
            elif tag == f"{{{TEXT}}}change-end":
                self.open_deletions.discard(child.get(f"{{{TEXT}}}change-id"))
            elif tag == f"{{{TEXT}}}s":
                self.add(pieces, " " * int(child.get(f"{{{TEXT}}}c", "1")))
            elif tag == f"{{{TEXT}}}tab":
                self.add(pieces, "\t")
            elif tag == f"{{{TEXT}}}line-break":
                self.add(pieces, "\n")
            elif any(d.tag in PARAGRAPHS for d in child.iter()):
                anchored.append(child)  # a frame or shape holding its own paragraphs
            else:
                self.inline(child, pieces, anchored)
            self.add(pieces, child.tail)


def main():
    result = {}
    for name in sys.argv[1:]:
        root = ET.parse(name).getroot()
        reader = Reader(deletion_ids(root))
        reader.blocks(root.find(f"{{{OFFICE}}}body"))
        result[pathlib.Path(name).stem] = reader.out
    json.dump(result, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
