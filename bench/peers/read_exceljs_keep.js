// node read_exceljs_keep.js FILE: the exceljs workbook reader, which keeps every
// cell in memory as our reader does; prints "rows seconds peakMiB" (the read
// alone, without start-up; rows include the header row, as the streaming peer's do).
const ExcelJS = require('exceljs');
(async () => {
  const t = process.hrtime.bigint();
  const wb = new ExcelJS.Workbook();
  await wb.xlsx.readFile(process.argv[2]);
  const s = Number(process.hrtime.bigint() - t) / 1e9;
  let rows = 0;
  wb.eachSheet((ws) => { rows += ws.actualRowCount; });
  console.log(rows, s, process.resourceUsage().maxRSS / 1024);
})();
