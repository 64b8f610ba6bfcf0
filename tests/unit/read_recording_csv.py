#!/usr/bin/env python3
"""Reads recording CSV files back as an analyst would and compares them with what they should hold.

Usage: read_recording_csv.py EXPECTED.json
EXPECTED.json: a list of {"csv": path, "rows": [[time_s or null, m_value_px, e_left_px,
e_right_px, edges, m_value_um, m_value_mm], ...]}. Exit 0 when every file reads back to its rows.
"""
import csv
import json
import sys

COLUMNS = ["time_s", "m_value_px", "e_left_px", "e_right_px", "edges", "m_value_um", "m_value_mm"]


def read_rows(path):
    with open(path, newline="", encoding="utf-8") as f:
        lines = [line for line in f if not line.startswith("#")]
    reader = csv.DictReader(lines)
    if reader.fieldnames != COLUMNS:
        raise ValueError(f"{path}: columns {reader.fieldnames}")
    rows = []
    for r in reader:
        rows.append([float(r["time_s"]) if r["time_s"] else None]
                    + [int(r[c]) for c in COLUMNS[1:6]] + [float(r["m_value_mm"])])
    return rows


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        cases = json.load(f)
    failed = 0
    for case in cases:
        got = read_rows(case["csv"])
        if got != case["rows"]:
            print(f"{case['csv']}: read {got}, expected {case['rows']}")
            failed += 1
        try:  # where pandas is installed, it reads the same values
            import pandas as pd
        except ImportError:
            continue
        frame = pd.read_csv(case["csv"], comment="#")
        if list(frame.columns) != COLUMNS or len(frame) != len(case["rows"]):
            print(f"{case['csv']}: pandas read columns {list(frame.columns)}, {len(frame)} rows")
            failed += 1
            continue
        for i, want in enumerate(case["rows"]):
            if int(frame["m_value_px"][i]) != want[1] or float(frame["m_value_mm"][i]) != want[6]:
                print(f"{case['csv']}: pandas row {i} differs")
                failed += 1
    print(f"{len(cases)} files read, {failed} differ")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
