#!/usr/bin/env python3
"""Writes the Word rubrics the offline rubric reader is tested on, with python-docx.

Usage: make_rubric_fixtures.py OUTPUT_FOLDER
"""
import pathlib
import sys

import docx


def table(document, rows):
    t = document.add_table(rows=len(rows), cols=len(rows[0]))
    for r, cells in enumerate(rows):
        for c, text in enumerate(cells):
            t.cell(r, c).text = text
    return t


def merged_header(folder):
    """Points spans the Max and Earned columns of the rows below it."""
    d = docx.Document()
    d.add_heading("Essay Rubric", level=1)
    t = table(d, [["Criterion", "Description", "Points", ""],
                  ["Thesis", "Clear claim", "10 pts", ""],
                  ["Evidence", "Two quotes, each explained", "15", "/15"]])
    t.cell(0, 2).merge(t.cell(0, 3))
    t.cell(0, 2).text = "Points"
    d.save(str(folder / "merged_header.docx"))


def no_points_column(folder):
    d = docx.Document()
    d.add_paragraph("Book Report")
    table(d, [["Criterion", "Description"], ["Thesis", "Clear claim"], ["Grammar (5)", "Few errors"]])
    d.save(str(folder / "no_points_column.docx"))


def colon_list(folder):
    d = docx.Document()
    d.add_heading("Persuasive Speech Rubric", level=1)
    d.add_paragraph("Score each part as below.")
    d.add_paragraph("Thesis clarity (10 points) - a clear, arguable thesis in the intro", style="List Number")
    d.add_paragraph("Organization \u2013 20 pts", style="List Bullet")
    d.add_paragraph("\u2022 Mechanics: spelling and punctuation")
    d.add_paragraph("Notes: " + "long remark " * 20)  # 200 characters or more: not a criterion
    d.add_paragraph("Delivery (5 pts): eye contact and pace")
    d.save(str(folder / "colon_list.docx"))


def chinese_full_width(folder):
    """Full-width digits and ideographic spaces, as a Chinese keyboard types them."""
    d = docx.Document()
    d.add_paragraph("议论文评分标准")
    d.add_paragraph("1. 内容完整 (\uff12\uff10 points): 观点清楚，论据充分")
    d.add_paragraph("2. 语言表达\u3000\u2013\u3000\uff11\uff15 pts")
    d.add_paragraph("书写: 字迹工整")
    d.save(str(folder / "chinese_full_width.docx"))


def main():
    folder = pathlib.Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    for make in (merged_header, no_points_column, colon_list, chinese_full_width):
        make(folder)


if __name__ == "__main__":
    main()
