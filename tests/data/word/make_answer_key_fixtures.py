#!/usr/bin/env python3
"""Writes the Word answer keys and the blank test the answer-key reader and
the answered-test export are tested on, with python-docx.

Usage: make_answer_key_fixtures.py OUTPUT_FOLDER
"""
import pathlib
import sys

import docx
from docx.shared import Pt, RGBColor

from make_rubric_fixtures import table


def points_table(folder):
    """A points column in brackets; blank number cells take the row's place."""
    d = docx.Document()
    d.add_heading("Unit 3 Quiz Key", level=1)
    table(d, [["Question", "Answer", "Points"],
              ["1", "B", "(2 pts)"],
              ["", "photosynthesis", "[3 points]"],
              ["3", "", "1"],
              ["", "the cat sat on the mat", ""]])
    d.save(str(folder / "points_table.docx"))


def numbered_lines(folder):
    """Numbered paragraphs among a grade scale and a Chinese one-character answer."""
    d = docx.Document()
    d.add_paragraph("Science Test Answers")
    for line in ["Grade scale:", "90-100: A", "80 - 89: B", "Below 60: F",
                 "1. B.", "Q2) photosynthesis (2 pts)", "3: Paris", "Q3: Paris",
                 "4 - the cat sat on the mat [3 points]", "5. 光", "6) 42"]:
        d.add_paragraph(line)
    d.save(str(folder / "numbered_lines.docx"))


def blank_test(folder):
    """A test with its own fonts, questions in paragraphs and in table cells."""
    d = docx.Document()
    d.add_paragraph("Geography Test")
    p = d.add_paragraph()
    run = p.add_run("1. What is the capital of France?")
    run.font.size = Pt(14)
    run.italic = True
    run.font.color.rgb = RGBColor(0x33, 0x33, 0x99)
    p = d.add_paragraph()
    p.add_run("2) Which colour is the sky? ").font.size = Pt(11)
    p.add_run("A red  B blue").font.size = Pt(16)
    d.add_paragraph("12 apples were bought.")
    d.add_paragraph("Q3b. Explain how plants make food.")
    d.add_paragraph("3. How many sides has a triangle?")
    t = table(d, [["5. Name a sea mammal.", "6) The opposite of hot:"]])
    t.cell(0, 0).paragraphs[0].runs[0].font.size = Pt(12)
    d.save(str(folder / "blank_test.docx"))


def main():
    folder = pathlib.Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    points_table(folder)
    numbered_lines(folder)
    blank_test(folder)


if __name__ == "__main__":
    main()
