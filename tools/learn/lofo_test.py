#!/usr/bin/env python3
"""Checks of lofo.py's report parsing and row gathering (no training is run)."""

import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lofo  # noqa: E402

REPORT = """Training seed 1, held-out seed 2, sample scale 1.00.

| model | slot | prototypes x values | training vectors | held-out vectors | held-out, A | held-out, B | held-out, all | bar |
|---|---|---|---|---|---|---|---|---|
| pn_gray.lrn | 0 | 600 x 80 | 10000 | 4000 | 99.45 % | 99.50 % | 99.48 % | 97.00 % met |
| rf.lrn | 2 | 27 x 12 | 94644 | 6158 | - | - | 91.59 % | - |

Trained without the family Bangwool; held-out glyphs of the training faces (same faces) and of that family alone (left out). Misread: read wrong with a best / second distance ratio below the reader's cut-off.

| model | cut-off | same faces | misread | left out | vectors | misread |
|---|---|---|---|---|---|---|
| pn_gray.lrn | 0.75 | 99.48 % | 0.15 % | 99.80 % | 4000 | 0.05 % |
| rf.lrn slot 2 | - | 91.59 % | - | 88.10 % | 612 | - |
| rf.lrn slot 10 | - | 97.00 % | - | - | 0 | - |
"""


class ParseTest(unittest.TestCase):
    def test_left_out_table_only_with_layout_slots(self):
        rows = lofo.parse_report(REPORT)
        self.assertEqual(rows, [
            ("pn_gray.lrn", "0.75", "99.48 %", "0.15 %", "99.80 %", "4000", "0.05 %"),
            ("rf.lrn slot 2", "-", "91.59 %", "-", "88.10 %", "612", "-"),
            ("rf.lrn slot 10", "-", "97.00 %", "-", "-", "0", "-"),
        ])
        self.assertEqual(lofo.doc_rows("Bangwool", rows[:1]),
                         ["| Bangwool | pn_gray.lrn | 0.75 | 99.48 % | 0.15 % | 99.80 % | 4000 | 0.05 % |"])

    def test_report_without_left_out_table(self):
        self.assertEqual(lofo.parse_report(REPORT.split("Trained without")[0]), [])

    def test_model_sets(self):
        self.assertEqual(lofo.models_of(["digits", "pn0", "bh_gray.lrn"]),
                         ["pn_gray.lrn", "pn0.lrn", "dn_gray.lrn", "dn0.lrn", "bh_gray.lrn"])

    def test_gather_orders_families_as_given_and_models_as_the_document(self):
        with tempfile.TemporaryDirectory() as out:
            for family, model, text in [("B", "rf", REPORT), ("A", "pn_gray", REPORT.replace("pn_gray", "hl_gray")),
                                        ("A", "dn0", REPORT.replace("pn_gray", "dn0"))]:
                os.makedirs(os.path.join(out, family), exist_ok=True)
                with open(os.path.join(out, family, model + ".md"), "w") as f:
                    f.write(text)
            rows = [r.split(" | ")[:2] for r in lofo.gather(out, ["B"])]
            self.assertEqual(rows, [["| B", "pn_gray.lrn"], ["| B", "rf.lrn slot 2"], ["| B", "rf.lrn slot 10"],
                                    ["| A", "dn0.lrn"], ["| A", "hl_gray.lrn"], ["| A", "rf.lrn slot 2"],
                                    ["| A", "rf.lrn slot 10"]])


if __name__ == "__main__":
    unittest.main()
