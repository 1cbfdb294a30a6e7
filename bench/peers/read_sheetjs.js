// node read_sheetjs.js FILE: SheetJS in dense mode; prints "rows seconds peakMiB".
const XLSX = require('xlsx');
const fs = require('fs');
const t = process.hrtime.bigint();
const wb = XLSX.read(fs.readFileSync(process.argv[2]), { dense: true, cellDates: true });
let rows = 0;
for (const n of wb.SheetNames) rows += XLSX.utils.sheet_to_json(wb.Sheets[n], { header: 1 }).length;
console.log(rows, Number(process.hrtime.bigint() - t) / 1e9, process.resourceUsage().maxRSS / 1024);
