# python3 write_openpyxl.py ROWS OUT.xlsx — openpyxl write-only mode.
import datetime, resource, sys, time
from openpyxl import Workbook

rows = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
out = sys.argv[2] if len(sys.argv) > 2 else "/tmp/openpyxl.xlsx"
headers = ["Nama", "Kota", "Kode", "Jumlah", "Harga", "Diskon", "Tanggal", "Waktu", "Aktif", "Catatan", "Nilai", "Kosong"]
cities = ["Jakarta", "Bandung", "Surabaya", "Medan", "Makassar"]
start = datetime.datetime(2024, 1, 1)
data = []
for i in range(rows):
    data.append(["Pelanggan %d" % i, cities[i % 5], "K-%d" % (100000 + i), i % 1000, i * 1.25 + 0.01, (i % 7) / 10,
                 start + datetime.timedelta(days=i % 3650),
                 start + datetime.timedelta(days=i % 365, hours=i % 24, minutes=i % 60, seconds=i % 60, milliseconds=i % 1000),
                 i % 2 == 0, None if i % 3 == 0 else "catatan baris %d" % i, i * 7919, None])
t0 = time.perf_counter()
wb = Workbook(write_only=True)
ws = wb.create_sheet("Data")
ws.append(headers)
for row in data:
    ws.append(row)
wb.save(out)
s = time.perf_counter() - t0
print("openpyxl %d rows  %.3f s  %.0f rows/s  %.1f MiB peak" % (rows, s, rows / s, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024))
