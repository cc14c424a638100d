#!/usr/bin/env python3
"""Leave-one-family-out runs of tarvelo-learn and the rows of docs/plate-models.md.

Runs one training per (family, model) pair, each with --exclude-family, into scratch
folders build/lofo/<family>/ (tables in src/, report <model>.md, log <model>.log), a few at
a time under nice, then prints the rows of the document's leave-one-family-out table from
every report found. A pair whose report already exists is not run again (--force runs it
again), so an interrupted run resumes where it stopped. See tools/learn/README.md.
"""

import argparse
import os
import re
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

DIGIT_MODELS = ["pn_gray.lrn", "pn0.lrn", "dn_gray.lrn", "dn0.lrn"]
HANGUL_MODELS = ["rn_gray.lrn", "rn_bin.lrn", "hl_gray.lrn", "hs_gray.lrn", "hs_bin.lrn",
                 "gh_gray.lrn", "dh_gray.lrn", "rh_gray.lrn"]
ALL_GLYPH_MODELS = DIGIT_MODELS + HANGUL_MODELS + ["bh_gray.lrn", "ch_gray.lrn"]

LAYOUT_SETS = ["rf.lrn", "han.lrn"]
MODEL_SETS = {"digits": DIGIT_MODELS, "hangul": HANGUL_MODELS, "all": ALL_GLYPH_MODELS,
              "layouts": LAYOUT_SETS}

# The second table of a --exclude-family report:
# | model | cut-off | same faces | misread | left out | vectors | misread |
# (a layout slot: "rf.lrn slot 3" with "-" for the cut-off and both misread rates)
ROW = re.compile(r"^\|\s*([A-Za-z0-9_]+\.lrn(?: slot \d+)?)\s*\|\s*([0-9.]+|-)\s*\|\s*([^|]+?)\s*\|"
                 r"\s*([^|]+?)\s*\|\s*([^|]+?)\s*\|\s*(\d+)\s*\|\s*([^|]+?)\s*\|\s*$")


def parse_report(text):
    """Rows (model, cut-off, same faces, misread, left out, left-out glyphs, misread) of the
    left-out table of one report; the accuracy table before it has other columns and is
    skipped."""
    rows = []
    in_table = False
    for line in text.splitlines():
        if line.startswith("| model | cut-off | same faces |"):
            in_table = True
            continue
        if not in_table:
            continue
        if not line.startswith("|"):
            in_table = False
            continue
        m = ROW.match(line)
        if m:
            rows.append(m.groups())
    return rows


def doc_rows(family, rows):
    return ["| %s | %s |" % (family, " | ".join(r)) for r in rows]


def report_path(out, family, model):
    return os.path.join(out, family, model.replace(".lrn", "") + ".md")


def run_one(args, family, model):
    folder = os.path.join(args.out, family)
    os.makedirs(os.path.join(folder, "src"), exist_ok=True)
    report = report_path(args.out, family, model)
    log = os.path.join(folder, model.replace(".lrn", "") + ".log")
    cmd = ["nice", "-n", str(args.nice), args.learn, "--threads", str(args.threads),
           "--exclude-family", family, "--model", model,
           "--sources", os.path.join(folder, "src"), "--report", report + ".part"]
    if args.scale:
        cmd += ["--scale", args.scale]
    start = time.time()
    with open(log, "w") as f:
        rc = subprocess.call(cmd, stdout=f, stderr=subprocess.STDOUT)
    # Status 1 also means "below the accuracy bar"; the report is written all the same.
    if os.path.exists(report + ".part"):
        os.replace(report + ".part", report)
        status = "done"
    else:
        status = "FAILED (status %d, see %s)" % (rc, log)
    print("%-28s %-12s %s in %.0f s" % (family, model, status, time.time() - start), flush=True)
    return status == "done"


def models_of(names):
    out = []
    for n in names:
        for m in MODEL_SETS.get(n, [n if n.endswith(".lrn") else n + ".lrn"]):
            if m not in out:
                out.append(m)
    return out


def model_rank(name):
    """The document's order: digit, Hangul and region models, then layout slots by number."""
    order = ALL_GLYPH_MODELS + LAYOUT_SETS
    base, _, slot = name.partition(" slot ")
    return (order.index(base) if base in order else len(order), base, int(slot) if slot else -1)


def gather(out, families):
    """Rows of every report under out, families in the order given (then the others found),
    models in the document's order."""
    found = sorted(d for d in os.listdir(out) if os.path.isdir(os.path.join(out, d))) if os.path.isdir(out) else []
    order = [f for f in families if f in found] + [f for f in found if f not in families]
    lines = []
    for family in order:
        by_model = {}
        for name in os.listdir(os.path.join(out, family)):
            if name.endswith(".md"):
                with open(os.path.join(out, family, name)) as f:
                    for r in parse_report(f.read()):
                        by_model[r[0]] = r
        models = sorted(by_model, key=model_rank)
        lines += doc_rows(family, [by_model[m] for m in models])
    return lines


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--family", action="append", default=[], help="family to leave out (repeatable)")
    p.add_argument("--model", action="append", default=[],
                   help="model (pn_gray.lrn) or set (digits, hangul, all, layouts); repeatable; "
                        "default: digits")
    p.add_argument("--jobs", type=int, default=2, help="trainings at a time (default 2)")
    p.add_argument("--threads", type=int, default=2, help="threads per training (default 2)")
    p.add_argument("--nice", type=int, default=10)
    p.add_argument("--scale", help="sample scale passed to the trainer (trying the script only)")
    p.add_argument("--out", default="build/lofo")
    p.add_argument("--learn", default="build/release/tools/learn/tarvelo-learn")
    p.add_argument("--force", action="store_true", help="run pairs whose report exists again")
    p.add_argument("--gather", action="store_true", help="only print the rows of the reports found")
    args = p.parse_args(argv)

    ok = True
    if not args.gather:
        if not args.family:
            p.error("--family is needed (or --gather)")
        if not os.access(args.learn, os.X_OK):
            p.error("no trainer at %s (build the tarvelo-learn target)" % args.learn)
        models = models_of(args.model or ["digits"])
        pairs = [(f, m) for f in args.family for m in models
                 if args.force or not os.path.exists(report_path(args.out, f, m))]
        with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            ok = all(pool.map(lambda fm: run_one(args, *fm), pairs))
    print("\n".join(gather(args.out, args.family)))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
