// Writes the independent PPTX fixtures of the import tests with pptxgenjs.
// Run with pptxgenjs 3 installed outside the repository (npm install pptxgenjs@3):
//   NODE_PATH=<that folder>/node_modules node make_pptxgenjs_decks.js <output folder>
const path = require("path");
const PptxGenJS = require("pptxgenjs");

const out = process.argv[2] || ".";
const logo = "image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAIAAABLbSncAAAAEUlEQVR4nGMQqHHEihiGlgQA+qUzQZur6h4AAAAASUVORK5CYII=";
const paper = "image/png;base64,iVBORw0KGgoAAAANSUhEUgAAACgAAAA4CAIAAAAASi2hAAAANUlEQVR4nO3NsQkAAAgDsP7/seLgGYIEsic9dSJisVgsFovFYrFYLBaLxWKxWCwWi8XiT/ECbw6suArID1cAAAAASUVORK5CYII=";

async function wide() {
  const pptx = new PptxGenJS();
  pptx.layout = "LAYOUT_WIDE"; // 13.333 x 7.5 in
  const slide = pptx.addSlide();
  slide.background = { color: "0D47A1" };
  slide.addText("SERTIFIKAT KELULUSAN", {
    x: 1, y: 0.5, w: 11.333, h: 1, fontSize: 32, bold: true, color: "FFFFFF", align: "center", fontFace: "Century Gothic",
  });
  slide.addText("{{ Nama }}", { x: 1, y: 2, w: 11.333, h: 1.2, fontSize: 40, italic: true, color: "FFD700", fontFace: "Segoe Script", align: "center" });
  slide.addText("Diberikan kepada [Nama]", { x: 1, y: 3.5, w: 6, h: 0.6, fontSize: 14, color: "333333", align: "left", fontFace: "Garamond" });
  slide.addImage({ data: logo, x: 0.5, y: 5.5, w: 1, h: 1 });
  await pptx.writeFile({ fileName: path.join(out, "pptxgenjs_wide.pptx") });
}

async function a4Portrait() {
  const pptx = new PptxGenJS();
  pptx.defineLayout({ name: "A4P", width: 8.2677, height: 11.6929 });
  pptx.layout = "A4P";
  const slide = pptx.addSlide();
  slide.background = { data: paper };
  slide.addText("Nomor: [Nomor Sertifikat]", { x: 0.5, y: 1, w: 7.2, h: 0.5, fontSize: 11, color: "666666", align: "right" });
  await pptx.writeFile({ fileName: path.join(out, "pptxgenjs_a4_portrait.pptx") });
}

wide().then(a4Portrait).catch((e) => { console.error(e); process.exit(1); });
