// node write_sheetjs.js ROWS OUT.xlsx — SheetJS from an array of rows, compressed.
const XLSX = require('xlsx');
const { makeTable } = require('./write_table.js');
const rows = parseInt(process.argv[2] || '100000', 10);
const { headers, data } = makeTable(rows);
const t0 = process.hrtime.bigint();
const ws = XLSX.utils.aoa_to_sheet([headers, ...data], { dense: true, cellDates: true });
const wb = XLSX.utils.book_new();
XLSX.utils.book_append_sheet(wb, ws, 'Data');
XLSX.writeFile(wb, process.argv[3] || '/tmp/sheetjs.xlsx', { compression: true });
const s = Number(process.hrtime.bigint() - t0) / 1e9;
console.log(`sheetjs  ${rows} rows  ${s.toFixed(3)} s  ${(rows / s).toFixed(0)} rows/s  ${(process.resourceUsage().maxRSS / 1024).toFixed(1)} MiB peak`);
