#!/usr/bin/env python3
"""Reads a Word file with python-docx (a reader that shares no code with our
writer) and prints its body in reading order as JSON: each paragraph with its
text, alignment, page breaks and runs (text, bold, size, colour), each table
with its style name and cell texts (a cell's paragraphs joined by line feeds).

usage: dump_docx.py FILE.docx
"""
import json
import sys

import docx
from docx.oxml.ns import qn
from docx.table import Table
from docx.text.paragraph import Paragraph


def paragraph(p):
    breaks = len([b for b in p._p.iter(qn("w:br")) if b.get(qn("w:type")) == "page"])
    return {
        "kind": "p",
        "text": p.text,
        "align": str(p.alignment) if p.alignment is not None else "",
        "page_breaks": breaks,
        "space_after": p.paragraph_format.space_after.pt if p.paragraph_format.space_after is not None else None,
        "runs": [{"text": r.text, "bold": bool(r.bold), "size": r.font.size.pt if r.font.size else None,
                  "color": str(r.font.color.rgb) if r.font.color is not None and r.font.color.rgb is not None else ""}
                 for r in p.runs],
    }


def main():
    document = docx.Document(sys.argv[1])
    body = []
    for child in document.element.body.iterchildren():
        if child.tag == qn("w:p"):
            body.append(paragraph(Paragraph(child, document)))
        elif child.tag == qn("w:tbl"):
            t = Table(child, document)
            body.append({
                "kind": "table",
                "style": t.style.name if t.style is not None else "",
                "rows": [["\n".join(p.text for p in c.paragraphs) for c in row.cells] for row in t.rows],
                "bold_rows": [all(r.bold for c in row.cells for p in c.paragraphs for r in p.runs) for row in t.rows],
                "right_aligned": [[str(p.alignment) for p in c.paragraphs] for row in t.rows for c in row.cells],
                "sizes": [[r.font.size.pt if r.font.size else None for p in c.paragraphs for r in p.runs]
                          for row in t.rows for c in row.cells],
            })
    json.dump(body, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
