#!/usr/bin/env python3
"""read_python.py openpyxl|pandas|csv FILE: prints "rows seconds peakMiB" for one
read (openpyxl read-only with values only, pandas.read_excel, or pandas.read_csv
keeping every field as its text, as our CSV reader does). The modules are
imported before the clock starts: their start-up is not the read."""
import resource, sys, time
kind, path = sys.argv[1], sys.argv[2]
if kind == "openpyxl":
    import openpyxl
    t = time.perf_counter()
    wb = openpyxl.load_workbook(path, read_only=True, data_only=True)
    rows = sum(1 for ws in wb.worksheets for _ in ws.iter_rows(values_only=True))
elif kind == "csv":
    import pandas
    t = time.perf_counter()
    rows = len(pandas.read_csv(path, dtype=str, keep_default_na=False))
else:
    import pandas
    t = time.perf_counter()
    rows = len(pandas.read_excel(path, engine="openpyxl"))
print(rows, time.perf_counter() - t, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024)
