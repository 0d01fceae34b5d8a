#!/usr/bin/env python3
"""Writes the roster workbooks the roster-import tests read, with openpyxl
(an independent writer): python3 make_roster_fixtures.py OUTDIR"""
import datetime
import sys

import openpyxl

out = sys.argv[1]
NBSP, IDEO = "\u00a0", "\u3000"


def book(path, sheets):
    wb = openpyxl.Workbook()
    wb.remove(wb.active)
    for name, rows in sheets:
        ws = wb.create_sheet(name)
        for row in rows:
            ws.append(row)
    wb.save(f"{out}/{path}")


# Chinese, English and pinyin in three orders, names padded with U+3000 and NBSP,
# a date column and a student number column.
book("three_orders.xlsx", [
    ("Chinese first", [
        ["Student ID", "Chinese Name", "English Name", "Pinyin", "Birthday"],
        [1001, IDEO + "王小明" + IDEO, NBSP + "Tom" + NBSP, "Wang Xiaoming", datetime.date(2012, 3, 4)],
        [1002, "李华", "Li Hua", "li hua", datetime.date(2012, 5, 6)],
        [1003, "", "Amy", "", None],
    ]),
    ("Pinyin first", [
        ["拼音", "English", "中文名", "DOB"],
        ["Zhang San", "Sam", "张三", datetime.date(2011, 1, 2)],
        ["Chen Jie", "Jay", "陈杰", datetime.date(2011, 2, 3)],
        ["Zhao Lei", "Leo", "赵磊", datetime.date(2011, 4, 5)],
    ]),
])

# A header on row 4 below a title, a blank line and a term line.
book("header_row4.xlsx", [
    ("7B3", [
        ["Middle School Class List"],
        [],
        ["Term 1 2025"],
        ["No.", "English Name", "Chinese Name"],
        [1, "Ava", "艾娃"],
        [2, "Max", "马克"],
        [3, "Ivy", "艾薇"],
    ]),
])

# No header: a number column and names (the numbers never become names).
book("no_header.xlsx", [
    ("8A", [[20250001 + i, name] for i, name in enumerate(["Nina Park", "Owen Lee", "Pia Ruiz", "Quinn Fox"])]),
])

# A grade-wide sheet split by its homeroom column, a tab that repeats one of
# its classes, a class code seen once, and an empty tab.
grade = [["English Name", "Homeroom", "ID"]]
grade += [[n, "7B1", 1] for n in ["Ann", "Bob", "Cid", "Dee", "Eve"]]
grade += [[n, "7B2", 2] for n in ["Fay", "Gus", "Hal", "Ida"]]
grade += [["English Name", "Homeroom", "ID"]]  # a repeated header row
book("grade_wide.xlsx", [
    ("Grade 7", grade),
    ("7B1", [["Name"], ["Ann"], ["Bob"], ["Cid"], ["Dee"], ["Eve"]]),
    ("Solo", [["Name", "HR"], ["Kim", "7C1"], ["Lou", "7C1"], ["Mo", "7C1"]]),
    ("Notes", []),
])
