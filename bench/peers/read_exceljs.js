// node read_exceljs.js FILE [REPEAT]: the exceljs streaming reader over every
// row; prints "rows seconds peakMiB" per read (the read alone, without start-up).
const ExcelJS = require('exceljs');
(async () => {
  const repeat = parseInt(process.argv[3] || '1', 10);
  for (let i = 0; i < repeat; i++) {
    const t = process.hrtime.bigint();
    const reader = new ExcelJS.stream.xlsx.WorkbookReader(process.argv[2],
        { sharedStrings: 'cache', styles: 'cache', worksheets: 'emit' });
    let rows = 0;
    for await (const ws of reader) for await (const row of ws) rows++;
    console.log(rows, Number(process.hrtime.bigint() - t) / 1e9, process.resourceUsage().maxRSS / 1024);
  }
})();
