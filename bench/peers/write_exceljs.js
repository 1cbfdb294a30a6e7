// node write_exceljs.js ROWS OUT.xlsx — exceljs streaming writer, inline strings.
const ExcelJS = require('exceljs');
const { makeTable } = require('./write_table.js');
(async () => {
  const rows = parseInt(process.argv[2] || '100000', 10);
  const { headers, data } = makeTable(rows);
  const t0 = process.hrtime.bigint();
  const wb = new ExcelJS.stream.xlsx.WorkbookWriter({ filename: process.argv[3] || '/tmp/exceljs.xlsx', useStyles: true, useSharedStrings: false });
  const ws = wb.addWorksheet('Data');
  ws.addRow(headers).commit();
  for (const row of data) ws.addRow(row).commit();
  ws.commit();
  await wb.commit();
  const s = Number(process.hrtime.bigint() - t0) / 1e9;
  console.log(`exceljs  ${rows} rows  ${s.toFixed(3)} s  ${(rows / s).toFixed(0)} rows/s  ${(process.resourceUsage().maxRSS / 1024).toFixed(1)} MiB peak`);
})();
