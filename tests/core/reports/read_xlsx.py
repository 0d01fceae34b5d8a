#!/usr/bin/env python3
"""Reads a workbook with openpyxl, a reader that shares no code with our
writer, and prints what it finds as one JSON object, for the test to compare.

usage: read_xlsx.py WORKBOOK.xlsx
Prints: sheets (names), freeze_panes, auto_filter (ref or null), widths
({column letter: width as stored}), and rows: for every cell of the used range
its value, data_type, solid fill colour (ARGB or null), number_format, bold,
font colour (ARGB or null), wrap_text and vertical alignment.
"""
import json
import sys

import openpyxl


def argb(color):
    return color.rgb if color is not None and color.type == "rgb" else None


def describe(cell):
    fill = cell.fill
    return {
        "value": cell.value,
        "type": cell.data_type,
        "fill": argb(fill.fgColor) if fill is not None and fill.fill_type == "solid" else None,
        "format": cell.number_format,
        "bold": bool(cell.font.b),
        "font_color": argb(cell.font.color),
        "wrap": bool(cell.alignment.wrap_text),
        "vertical": cell.alignment.vertical,
    }


def main():
    workbook = openpyxl.load_workbook(sys.argv[1])
    sheet = workbook.worksheets[0]
    found = {
        "sheets": workbook.sheetnames,
        "freeze_panes": sheet.freeze_panes,
        "auto_filter": sheet.auto_filter.ref,
        "widths": {letter: dim.width for letter, dim in sheet.column_dimensions.items() if dim.customWidth},
        "rows": [[describe(cell) for cell in row] for row in sheet.iter_rows()],
    }
    print(json.dumps(found, ensure_ascii=False))


if __name__ == "__main__":
    main()
