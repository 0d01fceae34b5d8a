#!/usr/bin/env python3
"""Writes the submission import fixtures into OUTDIR with writers that share no
code with the application: Pillow for images and an image PDF, python-docx for
Word documents, and plain byte writing for the odd PDFs.

Colours identify pages: the tests read each written page back and compare its
mean colour with the one listed here.
"""
import hashlib
import io
import random
import sys
import zipfile
from pathlib import Path

from PIL import Image, ImageDraw
import docx
from docx.shared import Inches

OUT = Path(sys.argv[1])
OUT.mkdir(parents=True, exist_ok=True)

PDF_COLOURS = [(200, 30, 30), (30, 160, 30), (30, 30, 200)]
TIFF_COLOURS = [(220, 40, 40), (40, 200, 40), (40, 40, 220), (200, 200, 40)]
PICTURE_COLOURS = [((i * 53) % 200 + 20, (i * 97) % 200 + 20, (i * 151) % 200 + 20) for i in range(14)]
# Paragraph k of the picture document holds picture DOCUMENT_ORDER[k] (python-docx
# names the pictures image1.png, image2.png, ... in the order they are added).
DOCUMENT_ORDER = [6, 0, 11, 3, 9, 1, 10, 4, 8, 2, 7, 5]


def solid(colour, size=(60, 40), mode="RGB"):
    return Image.new(mode, size, colour)


def three_page_pdf():
    # 300 x 400 pixels at 100 dpi: 3 x 4 inch pages, 600 x 800 at 200 dpi.
    pages = [solid(c, (300, 400)) for c in PDF_COLOURS]
    pages[0].save(OUT / "three_pages.pdf", save_all=True, append_images=pages[1:], resolution=100.0)


def multi_frame_tiff():
    frames = [solid(TIFF_COLOURS[0]), solid(TIFF_COLOURS[1]).convert("L"), solid(TIFF_COLOURS[2])]
    # The last frame is half transparent: its left half must come out white.
    rgba = Image.new("RGBA", (60, 40), TIFF_COLOURS[3] + (255,))
    ImageDraw.Draw(rgba).rectangle([0, 0, 29, 39], fill=(0, 0, 0, 0))
    frames.append(rgba)
    frames[0].save(OUT / "four_frames.tiff", save_all=True, append_images=frames[1:])


def animated_gif():
    # Frame 2 differs from frame 1 only in its centre, so writers store it as a
    # small patch drawn over frame 1; frame 1's left half is transparent.
    first = Image.new("RGBA", (60, 40), (220, 30, 30, 255))
    ImageDraw.Draw(first).rectangle([0, 0, 29, 39], fill=(0, 0, 0, 0))
    second = first.copy()
    ImageDraw.Draw(second).rectangle([40, 15, 49, 24], fill=(30, 30, 220, 255))
    third = Image.new("RGBA", (60, 40), (30, 200, 30, 255))
    first.save(OUT / "animated.gif", save_all=True, append_images=[second, third], duration=100, loop=0,
               disposal=1)


def transparent_png():
    image = Image.new("RGBA", (60, 40), (30, 30, 200, 255))
    ImageDraw.Draw(image).rectangle([0, 0, 29, 39], fill=(255, 0, 0, 0))
    image.save(OUT / "transparent.png")


def grey_and_deep_pngs():
    solid(90, mode="L").save(OUT / "grey.png")
    Image.new("I;16", (60, 40), 0x8080).save(OUT / "deep.png")


def other_formats():
    solid((70, 140, 210)).save(OUT / "picture.webp", lossless=True)
    solid((210, 140, 70)).save(OUT / "picture.bmp")


def rotated_jpeg():
    # Orientation 6 asks viewers to turn the picture; the page keeps the pixels as stored.
    exif = Image.Exif()
    exif[0x0112] = 6
    solid((120, 60, 30), (80, 20)).save(OUT / "rotated.jpg", exif=exif.tobytes(), quality=95)


def damaged_images():
    png = io.BytesIO()
    solid((10, 20, 30), (200, 200)).save(png, "PNG")
    (OUT / "truncated.png").write_bytes(png.getvalue()[: len(png.getvalue()) // 2])
    jpeg = io.BytesIO()
    Image.effect_noise((200, 200), 60).convert("RGB").save(jpeg, "JPEG")
    (OUT / "truncated.jpg").write_bytes(jpeg.getvalue()[: len(jpeg.getvalue()) // 2])


def png_bytes(colour):
    data = io.BytesIO()
    solid(colour).save(data, "PNG")
    return data


def picture_document():
    document = docx.Document()
    paragraphs = [document.add_paragraph() for _ in DOCUMENT_ORDER]
    for picture in range(len(DOCUMENT_ORDER)):
        paragraphs[DOCUMENT_ORDER.index(picture)].add_run().add_picture(png_bytes(PICTURE_COLOURS[picture]),
                                                                         width=Inches(1))
    path = OUT / "twelve_pictures.docx"
    document.save(path)
    # Two pictures the document never shows, named so that plain character
    # order would put the second first.
    with zipfile.ZipFile(path, "a") as package:
        package.writestr("word/media/unused2.png", png_bytes(PICTURE_COLOURS[12]).getvalue())
        package.writestr("word/media/unused10.png", png_bytes(PICTURE_COLOURS[13]).getvalue())


def word_documents():
    essay = docx.Document()
    essay.add_paragraph("My summer holiday")
    essay.add_paragraph("In July my family went to the seaside. We swam every morning and ate fish in the evening.")
    essay.add_paragraph("The best day was when we climbed the hill behind the town and saw the whole bay.")
    essay.save(OUT / "essay.docx")

    short = docx.Document()
    short.add_paragraph("Answer B")
    short.save(OUT / "short.docx")

    short_with_picture = docx.Document()
    short_with_picture.add_paragraph("Answer B")
    short_with_picture.add_picture(png_bytes(PICTURE_COLOURS[0]), width=Inches(1))
    short_with_picture.save(OUT / "short_with_picture.docx")

    docx.Document().save(OUT / "empty.docx")
    (OUT / "not_a_zip.docx").write_bytes(b"This is plain text saved with the wrong name.\n")


def pdf_file(objects, trailer_extra=b""):
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R " % (len(objects) + 1) + trailer_extra + b">>\nstartxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) % 256
        s[i], s[j] = s[j], s[i]
    i = j = 0
    out = bytearray()
    for byte in data:
        i = (i + 1) % 256
        j = (j + s[i]) % 256
        s[i], s[j] = s[j], s[i]
        out.append(byte ^ s[(s[i] + s[j]) % 256])
    return bytes(out)


PAD = bytes.fromhex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A")


def encrypted_pdf():
    # The standard security handler, revision 2 (40-bit RC4), with a user
    # password, so the file cannot be opened without it.
    user, owner, file_id, permissions = b"secret", b"owner", hashlib.md5(b"fixture").digest(), -4
    owner_key = hashlib.md5((owner + PAD)[:32]).digest()[:5]
    o_value = rc4(owner_key, (user + PAD)[:32])
    key = hashlib.md5((user + PAD)[:32] + o_value + permissions.to_bytes(4, "little", signed=True) + file_id).digest()[:5]
    u_value = rc4(key, PAD)
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
               b"<< /Filter /Standard /V 1 /R 2 /O <" + o_value.hex().encode() + b"> /U <" + u_value.hex().encode() +
               b"> /P " + str(permissions).encode() + b" >>"]
    extra = b"/Encrypt 4 0 R /ID [<" + file_id.hex().encode() + b"> <" + file_id.hex().encode() + b">] "
    (OUT / "encrypted.pdf").write_bytes(pdf_file(objects, extra))


def odd_pdfs():
    (OUT / "no_pages.pdf").write_bytes(pdf_file([b"<< /Type /Catalog /Pages 2 0 R >>",
                                                 b"<< /Type /Pages /Kids [] /Count 0 >>"]))
    # 200 x 100 inches: at 200 dpi that would be 800 million pixels.
    (OUT / "poster.pdf").write_bytes(pdf_file([b"<< /Type /Catalog /Pages 2 0 R >>",
                                               b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 14400 7200] >>"]))
    (OUT / "empty.pdf").write_bytes(b"")  # MuPDF: "cannot tell in file"
    random.seed(7)
    (OUT / "damaged.pdf").write_bytes(bytes(random.randrange(256) for _ in range(2000)))


for make in (three_page_pdf, multi_frame_tiff, animated_gif, transparent_png, grey_and_deep_pngs, other_formats, rotated_jpeg,
             damaged_images, picture_document, word_documents, encrypted_pdf, odd_pdfs):
    make()
(OUT / "old.doc").write_bytes(b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + bytes(504))
(OUT / "notes.txt").write_text("Some notes\n")
