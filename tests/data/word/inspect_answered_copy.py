#!/usr/bin/env python3
"""Reads an answered copy back with python-docx and zipfile, printing JSON:
the members whose bytes differ from the source test's (or are missing or
added), and every paragraph's runs with their effective bold, italic, colour
and size (body paragraphs first, then table cells).

Usage: inspect_answered_copy.py SOURCE.docx ANSWERED.docx
"""
import json
import sys
import zipfile

import docx


def changed_members(source, answered):
    with zipfile.ZipFile(source) as a, zipfile.ZipFile(answered) as b:
        names_a, names_b = a.namelist(), b.namelist()
        changed = sorted(set(names_a) ^ set(names_b))
        changed += [n for n in names_a if n in names_b and a.read(n) != b.read(n)]
        return changed, names_a == names_b


def run_info(run):
    color = run.font.color
    return {
        "text": run.text,
        "bold": run.bold,
        "italic": run.italic,
        "color": str(color.rgb) if color is not None and color.type is not None else None,
        "size": run.font.size.pt if run.font.size is not None else None,
    }


def paragraphs(document):
    for p in document.paragraphs:
        yield p
    for t in document.tables:
        for row in t.rows:
            for cell in row.cells:
                yield from cell.paragraphs


def main():
    source, answered = sys.argv[1], sys.argv[2]
    changed, same_order = changed_members(source, answered)
    document = docx.Document(answered)
    out = {
        "changed": changed,
        "same_order": same_order,
        "paragraphs": [{"text": p.text, "runs": [run_info(r) for r in p.runs]} for p in paragraphs(document)],
    }
    print(json.dumps(out))


if __name__ == "__main__":
    main()
