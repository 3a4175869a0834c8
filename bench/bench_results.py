#!/usr/bin/env python3
"""Figures of scripts/bench.sh: medians of hyperfine's exports, and the results file.

  bench_results.py median FILE... [--command SUBSTRING]  median seconds of one command over
                                                          the runs of every FILE (hyperfine
                                                          --export-json), e.g. alternating rounds
  bench_results.py numbers VALUE...                       median of plain numbers
  bench_results.py add RESULTS NAME UNIT VALUE FLOOR FLOOR_NAME [TARGET] [NOTE]
                                                          one row: VALUE against FLOOR
  bench_results.py meta RESULTS KEY=VALUE...              facts about the run (machine, load)
  bench_results.py table RESULTS                          the rows as a table
  bench_results.py replay SQL_LOG DIR                     dbinstall's --sql-log as tsql scripts,
                                                          one per connection: DIR/N-LOGIN.sql
"""
import json
import os
import statistics
import sys


def times_of(files, command):
    times = []
    for name in files:
        with open(name, encoding="utf-8") as f:
            for result in json.load(f)["results"]:
                if command in result["command"]:
                    times.extend(result["times"])
    if not times:
        sys.exit(f"bench_results: no runs of '{command}' in {' '.join(files)}")
    return times


def load(path):
    if not os.path.exists(path):
        return {"rows": []}
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def replay(log, folder):
    """Each statement as it was sent, its ? markers given the logged inputs; failures logged
    after a statement are comments. A new connection starts a new script."""
    scripts = []
    with open(log, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if line.startswith("connect "):
                scripts.append((line[len("connect ") :], []))
            elif line.startswith("-- ") or not line.strip():
                continue
            else:
                statement, marker, inputs = line.partition(" -- inputs: ")
                if marker:
                    for value in inputs[1:-1].split("', '"):
                        statement = statement.replace("?", "N'" + value.replace("'", "''") + "'", 1)
                scripts[-1][1].append(statement)
    for number, (login, statements) in enumerate(scripts, 1):
        with open(os.path.join(folder, f"{number}-{login}.sql"), "w", encoding="utf-8") as f:
            for statement in statements:
                f.write(statement + "\ngo\n")
            f.write("exit\n")


def main(argv):
    what = argv[1] if len(argv) > 1 else ""
    if what == "median":
        args = argv[2:]
        command = ""
        if "--command" in args:
            i = args.index("--command")
            command = args[i + 1]
            del args[i : i + 2]
        print(f"{statistics.median(times_of(args, command)):.6f}")
    elif what == "numbers":
        print(f"{statistics.median(float(v) for v in argv[2:]):.6f}")
    elif what == "add":
        path, name, unit, value, floor, floor_name = argv[2:8]
        target = argv[8] if len(argv) > 8 else ""
        note = argv[9] if len(argv) > 9 else ""
        results = load(path)
        value, floor = float(value), float(floor)
        results["rows"].append(
            {
                "name": name,
                "unit": unit,
                "value": value,
                "floor": floor,
                "floor_name": floor_name,
                "ratio": value / floor if floor else None,
                "target": target,
                "note": note,
            }
        )
        with open(path, "w", encoding="utf-8") as f:
            json.dump(results, f, indent=2, ensure_ascii=False)
    elif what == "meta":
        results = load(argv[2])
        meta = results.setdefault("meta", {})
        for pair in argv[3:]:
            key, _, value = pair.partition("=")
            meta[key] = value
        with open(argv[2], "w", encoding="utf-8") as f:
            json.dump(results, f, indent=2, ensure_ascii=False)
    elif what == "replay":
        replay(argv[2], argv[3])
    elif what == "table":
        results = load(argv[2])
        header = ("what", "measured", "floor", "ratio", "target")
        rows = []
        for r in results["rows"]:
            ratio = "-"
            if r["ratio"] is not None:
                ratio = f"{r['ratio']:.2f}x" if r["ratio"] >= 0.1 else f"{r['ratio']:.3f}x"
            rows.append(
                (
                    r["name"],
                    f"{r['value']:.4g} {r['unit']}",
                    f"{r['floor']:.4g} {r['unit']} ({r['floor_name']})",
                    ratio,
                    r["target"],
                )
            )
        widths = [max(len(x[i]) for x in rows + [header]) for i in range(len(header))]
        line = lambda cells: "| " + " | ".join(c.ljust(w) for c, w in zip(cells, widths)) + " |"
        print(line(header))
        print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
        for row in rows:
            print(line(row))
        for r in results["rows"]:
            if r["note"]:
                print(f"  {r['name']}: {r['note']}")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
