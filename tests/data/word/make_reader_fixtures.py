#!/usr/bin/env python3
"""Writes small Word documents, one per construct a worksheet is made of.

python-docx builds each package; the constructs it has no call for (content
controls, smart tags, tracked changes, fields, text boxes) are spliced in as
the WordprocessingML that Word itself writes.
Usage: make_reader_fixtures.py OUTPUT_FOLDER
"""
import pathlib
import sys

import docx
from docx.oxml import parse_xml

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
NS = (
    f'xmlns:w="{W}" '
    'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
    'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" '
    'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
    'xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape" '
    'xmlns:v="urn:schemas-microsoft-com:vml"'
)


def run(text):
    return f'<w:r><w:t xml:space="preserve">{text}</w:t></w:r>'


def para(inner):
    return f"<w:p {NS}>{inner}</w:p>"


def sdt(inner, tag="field"):
    return f'<w:sdt><w:sdtPr><w:tag w:val="{tag}"/></w:sdtPr><w:sdtContent>{inner}</w:sdtContent></w:sdt>'


def cell(inner):
    return f'<w:tc><w:tcPr><w:tcW w:w="2000" w:type="dxa"/></w:tcPr>{inner}</w:tc>'


def table(rows_xml, columns=2):
    grid = "".join('<w:gridCol w:w="2000"/>' for _ in range(columns))
    return (f'<w:tbl {NS}><w:tblPr><w:tblW w:w="0" w:type="auto"/></w:tblPr>'
            f"<w:tblGrid>{grid}</w:tblGrid>{rows_xml}</w:tbl>")


def plain_cell(text):
    return cell(f"<w:p>{run(text)}</w:p>")


def text_box(text):
    """A text box as Word 2010+ writes it: a drawing, with a VML copy as fallback."""
    content = f"<w:txbxContent><w:p>{run(text)}</w:p></w:txbxContent>"
    drawing = (
        '<w:drawing><wp:anchor distT="0" distB="0" distL="0" distR="0" simplePos="0" relativeHeight="1" '
        'behindDoc="0" locked="0" layoutInCell="1" allowOverlap="1"><wp:simplePos x="0" y="0"/>'
        '<wp:positionH relativeFrom="column"><wp:posOffset>0</wp:posOffset></wp:positionH>'
        '<wp:positionV relativeFrom="paragraph"><wp:posOffset>0</wp:posOffset></wp:positionV>'
        '<wp:extent cx="1800000" cy="400000"/><wp:effectExtent l="0" t="0" r="0" b="0"/><wp:wrapNone/>'
        '<wp:docPr id="1" name="Text Box 1"/><a:graphic><a:graphicData '
        'uri="http://schemas.microsoft.com/office/word/2010/wordprocessingShape"><wps:wsp><wps:cNvSpPr txBox="1"/>'
        '<wps:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="1800000" cy="400000"/></a:xfrm>'
        '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></wps:spPr>'
        f"<wps:txbx>{content}</wps:txbx><wps:bodyPr/></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing>"
    )
    vml = (f'<w:pict><v:shape id="tb1" style="width:140pt;height:30pt" type="#_x0000_t202">'
           f"<v:textbox>{content}</v:textbox></v:shape></w:pict>")
    return (f'<w:r><mc:AlternateContent><mc:Choice Requires="wps">{drawing}</mc:Choice>'
            f"<mc:Fallback>{vml}</mc:Fallback></mc:AlternateContent></w:r>")


TRACK = 'w:id="{id}" w:author="Teacher" w:date="2026-09-01T10:00:00Z"'

FIXTURES = {
    # Content controls wrapping a paragraph, a table row, a cell and runs, one inside another.
    "content_controls": [
        para(run("Worksheet 3")),
        f"<w:sdt {NS}><w:sdtPr/><w:sdtContent>{para(run('Name: ') + sdt(run('Anna Wang')))}</w:sdtContent></w:sdt>",
        table(sdt("<w:tr>" + plain_cell("Row control A") + plain_cell("Row control B") + "</w:tr>")
              + "<w:tr>" + sdt(plain_cell("Cell control")) + plain_cell("Plain cell") + "</w:tr>"),
        para(run("Answer: ") + sdt(run("the ") + sdt(run("water cycle"), "inner"))),
    ],
    "smart_tag": [
        para(run("We met in ") + f'<w:smartTag w:uri="urn:schemas-microsoft-com:office:smarttags" '
             f'w:element="City">{run("Shanghai")}</w:smartTag>' + run(" last week, on ")
             + f'<w:customXml w:element="date">{run("Monday")}</w:customXml>' + run(".")),
    ],
    "tracked_changes": [
        para(run("The river is ") + f'<w:del {TRACK.format(id=1)}><w:r><w:delText>very </w:delText></w:r></w:del>'
             + f'<w:ins {TRACK.format(id=2)}>{run("quite ")}</w:ins>' + run("long.")),
    ],
    "moved_text": [
        para(f'<w:moveFrom {TRACK.format(id=3)}>{run("Moved words. ")}</w:moveFrom>' + run("Staying words.")),
        para(run("Here: ") + f'<w:moveTo {TRACK.format(id=4)}>{run("Moved words.")}</w:moveTo>'),
    ],
    "text_box": [
        para(run("Before the box.") + text_box("Inside the box")),
        para(run("After the box.")),
    ],
    "nested_table": [
        para(run("Outer table follows.")),
        table("<w:tr>" + plain_cell("Outer A")
              + cell("<w:p>" + run("Outer B") + "</w:p>"
                     + table("<w:tr>" + plain_cell("Inner 1") + plain_cell("Inner 2") + "</w:tr>").replace(f" {NS}", "")
                     + "<w:p/>")
              + "</w:tr>"),
    ],
    "fields": [
        para(run("Page ") + '<w:fldSimple w:instr=" PAGE "><w:r><w:t>1</w:t></w:r></w:fldSimple>' + run(" of 3")),
        para(run("Total: ") + '<w:r><w:fldChar w:fldCharType="begin"/></w:r>'
             '<w:r><w:instrText xml:space="preserve"> =2+3 </w:instrText></w:r>'
             '<w:r><w:fldChar w:fldCharType="separate"/></w:r>' + run("5")
             + '<w:r><w:fldChar w:fldCharType="end"/></w:r>' + run(" points")),
        para('<w:hyperlink w:anchor="top">' + run("Back to the top") + "</w:hyperlink>"),
    ],
}


def build(name, blocks, folder):
    document = docx.Document()
    body = document.element.body
    section = body[-1]
    for block in blocks:
        section.addprevious(parse_xml(block))
    document.save(str(folder / f"{name}.docx"))


def main():
    folder = pathlib.Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    for name, blocks in FIXTURES.items():
        build(name, blocks, folder)


if __name__ == "__main__":
    main()
