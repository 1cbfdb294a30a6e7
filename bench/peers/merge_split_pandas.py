#!/usr/bin/env python3
"""The benchmark jobs of `vorda_bench merge` and `vorda_bench split` done in
pandas (openpyxl to read, xlsxwriter to write), on the inputs the benchmark
program generated. Usage: merge_split_pandas.py DIR SCALE [append|join|split]..."""
import io, os, sys, time, zipfile
import pandas as pd

d, scale = sys.argv[1], sys.argv[2]
jobs = sys.argv[3:] or ["append", "join", "split"]
tag = "_x" + scale

def clock(label, t0, **parts):
    extra = ", ".join(f"{k} {v:.2f} s" for k, v in parts.items())
    print(f"pandas {label}: {extra}, whole job {time.perf_counter() - t0:.2f} s", flush=True)

if "append" in jobs:
    t0 = time.perf_counter()
    path = os.path.join(d, f"append_input{tag}.xlsx")
    sheets = pd.read_excel(path, sheet_name=None, engine="openpyxl")
    t1 = time.perf_counter()
    frames = []
    for name, df in sheets.items():
        df.insert(0, "Source_Sheet", name)
        df.insert(0, "Source_File", os.path.basename(path))
        frames.append(df)
    merged = pd.concat(frames, ignore_index=True).drop_duplicates(keep="first")
    t2 = time.perf_counter()
    merged.to_excel(os.path.join(d, f"pandas_append{tag}.xlsx"), sheet_name="Merged_Result", index=False, engine="xlsxwriter")
    clock(f"append ({len(merged)} rows out)", t0, read=t1 - t0, merge=t2 - t1, write=time.perf_counter() - t2)

if "join" in jobs:
    t0 = time.perf_counter()
    a = pd.read_excel(os.path.join(d, f"join_left{tag}.xlsx"), engine="openpyxl")
    b = pd.read_excel(os.path.join(d, f"join_right{tag}.xlsx"), engine="openpyxl")
    t1 = time.perf_counter()
    j = a.merge(b, how="left", on="Key")
    t2 = time.perf_counter()
    j.to_excel(os.path.join(d, f"pandas_join{tag}.xlsx"), sheet_name="Merged_Result", index=False, engine="xlsxwriter")
    clock(f"left join ({len(j)} rows out)", t0, read=t1 - t0, join=t2 - t1, write=time.perf_counter() - t2)

if "joinmem" in jobs:
    a = pd.read_csv(os.path.join(d, f"join_left{tag}.csv"), dtype=str)
    b = pd.read_csv(os.path.join(d, f"join_right{tag}.csv"), dtype=str)
    best = min((lambda t: (a.merge(b, how="left", on="Key"), time.perf_counter() - t)[1])(time.perf_counter()) for _ in range(3))
    print(f"pandas join in memory: {best:.3f} s (best of 3)", flush=True)

if "split" in jobs:
    path = os.path.join(d.replace("merge", "split"), f"split_input{tag}.xlsx")
    for mode in ("separateXlsx", "zipCsv"):
        t0 = time.perf_counter()
        df = pd.read_excel(path, sheet_name="Data", engine="openpyxl")
        t1 = time.perf_counter()
        out = os.path.join(os.path.dirname(path), f"pandas_{mode}{tag}")
        os.makedirs(out, exist_ok=True)
        groups = list(df.groupby("Category", sort=False))
        t2 = time.perf_counter()
        if mode == "separateXlsx":
            for key, g in groups:
                g.to_excel(os.path.join(out, f"{key}.xlsx"), sheet_name=str(key)[:31], index=False, engine="xlsxwriter")
        else:
            with zipfile.ZipFile(os.path.join(out, "Split_Output.zip"), "w", zipfile.ZIP_DEFLATED) as z:
                for key, g in groups:
                    z.writestr(f"{key}.csv", g.to_csv(index=False))
        clock(f"split into {mode} ({len(groups)} parts)", t0, read=t1 - t0, cut=t2 - t1, write=time.perf_counter() - t2)
