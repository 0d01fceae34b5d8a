#!/usr/bin/env python3
"""Reads a generated Word report back with python-docx, a reader independent
of ours, and compares what it finds with the expectations the test wrote.

usage: check_docx.py REPORT.docx EXPECTED.json
EXPECTED members (each optional): headings [[level, text], ...],
table_styles [name, ...], struck_red [text, ...], corrected_lines [text, ...],
corrected_red [text, ...], notes [text, ...] (paragraphs in grey italics),
written_lines [text, ...] (the double-spaced lines as transcribed). Prints every
mismatch; exits 1 when there is one.
"""
import json
import sys

import docx
from docx.shared import RGBColor

RED = RGBColor(0xC0, 0x00, 0x00)
GREY = RGBColor(0x60, 0x60, 0x60)


def main():
    document = docx.Document(sys.argv[1])
    with open(sys.argv[2], encoding="utf-8") as f:
        expected = json.load(f)
    found = {"headings": [], "table_styles": [], "struck_red": [], "corrected_lines": [], "corrected_red": [],
             "notes": [], "written_lines": []}
    problems = []

    for p in document.paragraphs:
        style = p.style.name
        if style.startswith("Heading "):
            found["headings"].append([int(style.split()[1]), p.text])
        runs = p.runs
        for r in runs:
            if r.font.strike:
                if r.font.color.rgb != RED:
                    problems.append("struck run %r is not red" % r.text)
                found["struck_red"].append(r.text)
        has_struck = any(r.font.strike for r in runs)
        if runs and all(r.italic and r.font.color.rgb == GREY for r in runs):
            found["notes"].append(p.text)
        if p.paragraph_format.line_spacing == 2.0:
            found["written_lines"].append(p.text)
        if has_struck and p.paragraph_format.line_spacing != 2.0:
            problems.append("written line %r is not double-spaced" % p.text)
        if runs and all(r.italic for r in runs) and p.paragraph_format.line_spacing == 1.0:
            found["corrected_lines"].append(p.text)
            found["corrected_red"].extend(r.text for r in runs if r.font.color.rgb == RED)
            if p.paragraph_format.space_before is None or p.paragraph_format.space_before.pt != 0:
                problems.append("corrected line %r has space before" % p.text)

    found["table_styles"] = [t.style.name if t.style is not None else None for t in document.tables]

    for key, want in expected.items():
        if found.get(key) != want:
            problems.append("%s: expected %s, found %s" % (key, json.dumps(want, ensure_ascii=False),
                                                            json.dumps(found.get(key), ensure_ascii=False)))
    for line in problems:
        print(line)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
