// Shared table for the writing peers: the same 12 mixed columns as `vorda_bench write`.
function makeTable(rows) {
  const headers = ['Nama', 'Kota', 'Kode', 'Jumlah', 'Harga', 'Diskon', 'Tanggal', 'Waktu', 'Aktif', 'Catatan', 'Nilai', 'Kosong'];
  const cities = ['Jakarta', 'Bandung', 'Surabaya', 'Medan', 'Makassar'];
  const start = Date.UTC(2024, 0, 1);
  const data = [];
  for (let i = 0; i < rows; ++i) {
    const day = start + (i % 3650) * 86400000;
    const time = start + (i % 365) * 86400000 + ((i % 24) * 3600 + (i % 60) * 60 + (i % 60)) * 1000 + (i % 1000);
    data.push(['Pelanggan ' + i, cities[i % 5], 'K-' + (100000 + i), i % 1000, i * 1.25 + 0.01, (i % 7) / 10,
               new Date(day), new Date(time), i % 2 === 0, i % 3 === 0 ? null : 'catatan baris ' + i, i * 7919, null]);
  }
  return { headers, data };
}
module.exports = { makeTable };
