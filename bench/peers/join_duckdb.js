// The left join of `vorda_bench merge --job join --csv-for-peers`, in DuckDB:
// both tables loaded into memory first, then the join alone is timed
// (materialised into a table, best of three). Usage: node join_duckdb.js DIR SCALE
// with the duckdb npm package on NODE_PATH.
const duckdb = require('duckdb');
const [dir, scale] = process.argv.slice(2);
const tag = '_x' + scale;
const db = new duckdb.Database(':memory:');
const con = db.connect();
const run = (sql) => new Promise((ok, fail) => con.run(sql, (e) => (e ? fail(e) : ok())));
const all = (sql) => new Promise((ok, fail) => con.all(sql, (e, r) => (e ? fail(e) : ok(r))));
(async () => {
  await run(`PRAGMA threads=${process.env.DUCKDB_THREADS || 8}`);
  await run(`CREATE TABLE a AS SELECT * FROM read_csv('${dir}/join_left${tag}.csv', all_varchar=true, header=true)`);
  await run(`CREATE TABLE b AS SELECT * FROM read_csv('${dir}/join_right${tag}.csv', all_varchar=true, header=true)`);
  let best = Infinity;
  for (let i = 0; i < 3; i++) {
    await run('DROP TABLE IF EXISTS j');
    const t = process.hrtime.bigint();
    await run('CREATE TABLE j AS SELECT a.*, b.City, b.Score FROM a LEFT JOIN b ON a.Key = b.Key');
    best = Math.min(best, Number(process.hrtime.bigint() - t) / 1e9);
  }
  const [{ n }] = await all('SELECT count(*)::INTEGER AS n FROM j');
  console.log(`duckdb join in memory: ${best.toFixed(3)} s (best of 3), ${n} rows out`);
})();
