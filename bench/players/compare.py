#!/usr/bin/env python3
"""The side-by-side harness against Audacious, and the ratios the issues ask for.

Runs ../shared/bench-players/measure.sh with this repository's adapter
(bench/players/ours.sh) for "audacious ours", then prints, from the medians
of the repetitions, each figure for both players, ours as a ratio of
Audacious's, and the goal. With --raw it only reads a raw.csv of an earlier run.

    python3 bench/players/compare.py --orvelin build/bench/bin/orvelin --reps 3
    python3 bench/players/compare.py --raw /tmp/bench-out/raw.csv
"""
import argparse
import csv
import os
import statistics
import subprocess
import sys
from collections import defaultdict

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))

# (label, phase, keys summed per repetition, goal as a ratio of Audacious's or None)
FIGURES = [
    ("exec -> main window mapped (ms)", "idle", ["map_ms"], 0.5),
    ("idle RSS, main process, 5 s after start (MiB)", "idle", ["rss_main_kb"], 0.6),
    ("plain: player CPU (%)", "plain", ["cpu_pct"], None),
    ("plain: sound server CPU (%)", "plain", ["pulse_cpu_pct"], None),
    ("plain: player + sound server CPU (%)", "plain", ["cpu_pct", "pulse_cpu_pct"], 0.5),
    ("fx: player CPU (%)", "fx", ["cpu_pct"], None),
    ("fx: X server CPU (%)", "fx", ["xvfb_cpu_pct"], None),
    ("fx: sound server CPU (%)", "fx", ["pulse_cpu_pct"], None),
    ("fx: player + X + sound server CPU (%)", "fx", ["cpu_pct", "xvfb_cpu_pct", "pulse_cpu_pct"], 0.5),
    ("10,000-entry M3U until the CPU is quiet (ms)", "m3u", ["load_ms"], 0.1),
]


def read(raw):
    per_rep = defaultdict(dict)  # (player, phase, rep) -> {key: value}
    with open(raw) as f:
        for r in csv.DictReader(f):
            try:
                per_rep[(r["player"], r["phase"], r["rep"])][r["key"]] = float(r["value"])
            except ValueError:
                pass
    return per_rep


def median(per_rep, player, phase, keys):
    values = []
    for (p, ph, _), rec in per_rep.items():
        if p == player and ph == phase and all(k in rec for k in keys):
            v = sum(rec[k] for k in keys)
            values.append(v / 1024.0 if keys[0].endswith("_kb") else v)
    return (statistics.median(values), len(values)) if values else (None, 0)


def report(raw, peer="audacious", ours="ours"):
    per_rep = read(raw)
    print(f"{'figure':48} {peer:>10} {ours:>10} {'ratio':>7} {'goal':>7}")
    met_all = True
    for label, phase, keys, goal in FIGURES:
        a, na = median(per_rep, peer, phase, keys)
        b, nb = median(per_rep, ours, phase, keys)
        if a is None or b is None:
            continue
        ratio = b / a if a > 0 else float("inf")
        mark = ""
        if goal is not None:
            ok = ratio <= goal
            met_all &= ok
            mark = "met" if ok else "NOT MET"
        n = f"  (n={min(na, nb)})"
        goal_text = f"<= {goal:g}" if goal is not None else ""
        print(f"{label:48} {a:10.2f} {b:10.2f} {ratio:6.2f}x {goal_text:>7} {mark}{n}")
    return met_all


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--orvelin", help="the built player (build/bench/bin/orvelin)")
    ap.add_argument("--harness", default=os.path.join(os.path.dirname(REPO), "shared", "bench-players"))
    ap.add_argument("--reps", type=int, default=3)
    ap.add_argument("--phases", default="idle plain fx m3u")
    ap.add_argument("--play-secs", type=int, default=30)
    ap.add_argument("--out", default="/tmp/bench-players-out")
    ap.add_argument("--work", help="the harness's scratch folder (its default if absent)")
    ap.add_argument("--display", help="the private X display, :N (the harness's default if absent)")
    ap.add_argument("--raw", help="only summarise this raw.csv")
    args = ap.parse_args()

    raw = args.raw
    if not raw:
        if not args.orvelin:
            ap.error("--orvelin or --raw is needed")
        measure = os.path.join(args.harness, "measure.sh")
        if not os.path.exists(measure):
            sys.exit(f"no harness at {measure} (--harness)")
        env = dict(os.environ, ORVELIN=os.path.abspath(args.orvelin))
        subprocess.run(["bash", measure, "--adapter", os.path.join(HERE, "ours.sh"), "--players", "audacious ours",
                        "--phases", args.phases, "--reps", str(args.reps), "--play-secs", str(args.play_secs),
                        "--out", args.out, "--no-shots"]
                       + (["--work", args.work] if args.work else [])
                       + (["--display", args.display] if args.display else []),
                       env=env, check=True, stdout=subprocess.DEVNULL)
        raw = os.path.join(args.out, "raw.csv")
    print(f"medians of the repetitions in {raw}")
    return 0 if report(raw) else 1


if __name__ == "__main__":
    sys.exit(main())
