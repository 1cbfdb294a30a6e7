// node certificate_pdflib.js ROWS.csv BACKGROUND.png FONT.ttf BOLD.ttf OUT.pdf
// The first certificate preset drawn with pdf-lib (+ @pdf-lib/fontkit, qrcode):
// the same font (subset), background picture, texts and a QR code per row.
// npm packages are installed outside the repository; set NODE_PATH to them.
const fs = require('fs');
const { PDFDocument, rgb } = require('pdf-lib');
const fontkit = require('@pdf-lib/fontkit');
const QRCode = require('qrcode');

const [csvPath, bgPath, fontPath, boldPath, outPath] = process.argv.slice(2);
const mm = 72 / 25.4;
const hex = (h) => rgb(parseInt(h.slice(0, 2), 16) / 255, parseInt(h.slice(2, 4), 16) / 255, parseInt(h.slice(4, 6), 16) / 255);

function wrap(text, font, size, width) {
  const lines = [];
  for (const para of text.split('\n')) {
    let line = '';
    for (const word of para.split(' ')) {
      const next = line ? line + ' ' + word : word;
      if (line && font.widthOfTextAtSize(next, size) > width) { lines.push(line); line = word; } else line = next;
    }
    lines.push(line);
  }
  return lines;
}

(async () => {
  const rows = fs.readFileSync(csvPath, 'utf8').trim().split('\n').slice(1).map((l) => l.split(','));
  const t0 = process.hrtime.bigint();
  const doc = await PDFDocument.create();
  doc.registerFontkit(fontkit);
  const regular = await doc.embedFont(fs.readFileSync(fontPath), { subset: true });
  const bold = await doc.embedFont(fs.readFileSync(boldPath), { subset: true });
  const bg = await doc.embedPng(fs.readFileSync(bgPath));
  const W = 297 * mm, H = 210 * mm;
  const box = (page, text, x, y, w, h, size, color, isBold) => {
    const font = isBold ? bold : regular;
    let s = size;
    if (text.length > 25 && size > 12) s = Math.min(size, Math.max(9, (25 / text.length * 0.4 + 0.6) * size));
    const lines = wrap(text, font, s, w * mm);
    const lh = font.heightAtSize(s) + 1.2;
    let top = (y + h / 2) * mm - (lines.length * lh - 1.2) / 2;
    for (const line of lines) {
      const tw = font.widthOfTextAtSize(line, s);
      page.drawText(line, { x: (x + w / 2) * mm - tw / 2, y: H - top - font.heightAtSize(s) * 0.8, size: s, font, color: hex(color) });
      top += lh;
    }
  };
  for (const [nama, nomor, predikat, tanggal] of rows) {
    const page = doc.addPage([W, H]);
    page.drawImage(bg, { x: 0, y: 0, width: W, height: H });
    box(page, 'SERTIFIKAT PENGHARGAAN', 20, 32, 257, 20, 26, '107C41', true);
    box(page, `Nomor: CERT/2026/${nomor}`, 20, 53, 257, 12, 11, '666666', false);
    box(page, 'Diberikan dengan bangga kepada:', 20, 68, 257, 12, 13, '333333', false);
    box(page, nama, 20, 82, 257, 26, 32, '1A1A1A', true);
    box(page, `Atas partisipasi dan kelulusan luar biasa dalam kegiatan Pelatihan & Workshop Profesional dengan predikat ${predikat}.`, 35, 112, 227, 22, 12, '444444', false);
    box(page, `Jakarta, ${tanggal}`, 20, 136, 257, 12, 11, '666666', false);
    box(page, 'Dr. Yudha Lesmana, M.Kom\nDirektur Utama', 35, 156, 85, 24, 11, '222222', true);
    box(page, 'Dewi Kartika, S.T\nKetua Pelaksana', 177, 156, 85, 24, 11, '222222', true);
    const qr = QRCode.create(`https://verifikasi.example.org/${nomor}`, { errorCorrectionLevel: 'L' });
    const n = qr.modules.size, m = (26 * mm) / n;
    let path = '';
    for (let r = 0; r < n; r++) for (let c = 0; c < n; c++) if (qr.modules.get(r, c)) path += `M${c * m} ${r * m}h${m}v${m}h${-m}z`;
    page.drawSvgPath(path, { x: 135 * mm, y: H - 154 * mm, color: hex('1A1A1A') });
  }
  fs.writeFileSync(outPath, await doc.save());
  const s = Number(process.hrtime.bigint() - t0) / 1e9;
  console.log(`pdf-lib singlePdf         ${String(rows.length).padStart(5)} rows  ${s.toFixed(3).padStart(7)} s  ${(rows.length / s).toFixed(1).padStart(8)} rows/s  ${(fs.statSync(outPath).size / 1e6).toFixed(2).padStart(8)} MB out  ${(process.resourceUsage().maxRSS / 1024).toFixed(1).padStart(7)} MiB peak`);
})();
