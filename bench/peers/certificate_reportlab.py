# python3 certificate_reportlab.py ROWS.csv BACKGROUND.png FONT.ttf BOLD.ttf OUT.pdf
# The first certificate preset drawn with reportlab (Debian python3-reportlab):
# the same font (subset), background picture, texts and a QR code per row.
import csv, os, resource, sys, time
from reportlab.pdfgen import canvas
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.lib.utils import simpleSplit
from reportlab.graphics.barcode.qr import QrCodeWidget
from reportlab.graphics.shapes import Drawing
from reportlab.graphics import renderPDF

rows_path, bg_path, font_path, bold_path, out_path = sys.argv[1:6]
mm = 72 / 25.4
W, H = 297 * mm, 210 * mm

def color(h):
    return tuple(int(h[i:i + 2], 16) / 255 for i in (0, 2, 4))

with open(rows_path, encoding='utf-8') as f:
    rows = list(csv.reader(f))[1:]

t0 = time.perf_counter()
pdfmetrics.registerFont(TTFont('LS', font_path))
pdfmetrics.registerFont(TTFont('LSB', bold_path))
c = canvas.Canvas(out_path, pagesize=(W, H))

def box(text, x, y, w, h, size, hexcolor, bold):
    font = 'LSB' if bold else 'LS'
    s = size
    if len(text) > 25 and size > 12:
        s = min(size, max(9, (25 / len(text) * 0.4 + 0.6) * size))
    lines = []
    for para in text.split('\n'):
        lines += simpleSplit(para, font, s, w * mm)
    lh = s * 1.15 + 1.2
    top = (y + h / 2) * mm - (len(lines) * lh - 1.2) / 2
    c.setFillColorRGB(*color(hexcolor))
    c.setFont(font, s)
    for line in lines:
        c.drawCentredString((x + w / 2) * mm, H - top - s * 0.9, line)
        top += lh

for nama, nomor, predikat, tanggal in rows:
    # By file name: reportlab then keys the picture by its name and stores it
    # once, where an ImageReader would have its pixels hashed on every page.
    c.drawImage(bg_path, 0, 0, W, H)
    box('SERTIFIKAT PENGHARGAAN', 20, 32, 257, 20, 26, '107C41', True)
    box('Nomor: CERT/2026/' + nomor, 20, 53, 257, 12, 11, '666666', False)
    box('Diberikan dengan bangga kepada:', 20, 68, 257, 12, 13, '333333', False)
    box(nama, 20, 82, 257, 26, 32, '1A1A1A', True)
    box('Atas partisipasi dan kelulusan luar biasa dalam kegiatan Pelatihan & Workshop Profesional dengan predikat '
        + predikat + '.', 35, 112, 227, 22, 12, '444444', False)
    box('Jakarta, ' + tanggal, 20, 136, 257, 12, 11, '666666', False)
    box('Dr. Yudha Lesmana, M.Kom\nDirektur Utama', 35, 156, 85, 24, 11, '222222', True)
    box('Dewi Kartika, S.T\nKetua Pelaksana', 177, 156, 85, 24, 11, '222222', True)
    q = QrCodeWidget('https://verifikasi.example.org/' + nomor, barLevel='L', barBorder=0)
    x0, y0, x1, y1 = q.getBounds()
    side = 26 * mm
    d = Drawing(side, side, transform=[side / (x1 - x0), 0, 0, side / (y1 - y0), 0, 0])
    d.add(q)
    renderPDF.draw(d, c, 135 * mm, H - 180 * mm)
    c.showPage()
c.save()
s = time.perf_counter() - t0
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
print('reportlab singlePdf       %5d rows  %7.3f s  %8.1f rows/s  %8.2f MB out  %7.1f MiB peak'
      % (len(rows), s, len(rows) / s, os.path.getsize(out_path) / 1e6, peak))
