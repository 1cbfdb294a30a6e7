// node join_duckdb_api.js DIR SCALE THREADS: the left join of `vorda_bench merge
// --job join --csv-for-peers` in DuckDB through @duckdb/node-api. Both tables
// are loaded first; only CREATE TABLE ... AS SELECT ... LEFT JOIN is timed.
// Prints "seconds rowsOut" (best of three).
const { DuckDBInstance } = require('@duckdb/node-api');
(async () => {
  const [dir, scale, threads] = process.argv.slice(2);
  const tag = '_x' + scale;
  const instance = await DuckDBInstance.create(':memory:', { threads: String(threads || 1) });
  const con = await instance.connect();
  await con.run(`CREATE TABLE a AS SELECT * FROM read_csv('${dir}/join_left${tag}.csv', all_varchar=true, header=true)`);
  await con.run(`CREATE TABLE b AS SELECT * FROM read_csv('${dir}/join_right${tag}.csv', all_varchar=true, header=true)`);
  const cols = (await (await con.runAndReadAll("SELECT column_name FROM information_schema.columns WHERE table_name = 'b'")).getRows())
      .map((r) => r[0]).filter((c) => c !== 'Key').map((c) => `b."${c}"`).join(', ');
  let best = Infinity;
  for (let i = 0; i < 3; i++) {
    await con.run('DROP TABLE IF EXISTS j');
    const t = process.hrtime.bigint();
    await con.run(`CREATE TABLE j AS SELECT a.*, ${cols} FROM a LEFT JOIN b ON a.Key = b.Key`);
    best = Math.min(best, Number(process.hrtime.bigint() - t) / 1e9);
  }
  const n = (await (await con.runAndReadAll('SELECT count(*)::INTEGER FROM j')).getRows())[0][0];
  console.log(best, n);
})();
