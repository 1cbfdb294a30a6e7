#!/usr/bin/env python3
"""read_python.py openpyxl|pandas FILE: prints "rows seconds peakMiB" for one
read (openpyxl read-only with values only, or pandas.read_excel)."""
import resource, sys, time
kind, path = sys.argv[1], sys.argv[2]
t = time.time()
if kind == "openpyxl":
    import openpyxl
    wb = openpyxl.load_workbook(path, read_only=True, data_only=True)
    rows = sum(1 for ws in wb.worksheets for _ in ws.iter_rows(values_only=True))
else:
    import pandas
    rows = len(pandas.read_excel(path))
print(rows, time.time() - t, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024)
