#!/usr/bin/env python3
"""The truth of the tandem-repeat corpora: the readers of annotated flat files, the arrays and
units read from annotations, the planted arrays, the peers' coordinates and the harness's
coverage. A wrong offset in any of them would make every benchmark figure wrong while looking
fine. Exit status 0 when all pass (unittest)."""
import collections
import os
import random
import shutil
import sys
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "bench"))
import corpora  # noqa: E402
import corpus_sources as src  # noqa: E402
import peers  # noqa: E402
import planted  # noqa: E402
import tandem_bench  # noqa: E402
import tandem_combination  # noqa: E402
import tandem_pairs  # noqa: E402

# Old (FROM TO NOTE) and new (FROM..TO, /note=) layouts of Swiss-Prot feature lines.
SWISS = """ID   TEST_OLD   Reviewed;   60 AA.
DE   A protein.
FT   REPEAT       11     20       WD 1.
FT   REPEAT       23     32       WD 2.
FT   REPEAT       34     43       WD 3; approximate.
FT   DOMAIN        1      5       Tiny.
SQ   SEQUENCE   60 AA;
     MKVLAAGIVG LLLAAGCSSA KKEEVKPAEQ TTAPVKEEAA PAKEEKKEEA PAPAEEKKAA
//
ID   TEST_NEW   Reviewed;   30 AA.
FT   DOMAIN          2..12
FT                   /note="Kazal-like 1"
FT                   /evidence="ECO:0000255"
FT   DOMAIN          13..24
FT                   /note="Kazal-like 2"
FT   DOMAIN          25..30
FT                   /note="Kazal-like 3"
SQ   SEQUENCE   30 AA;
     MKVLAAGIVG LLLAAGCSSA KKEEVKPAEQ
//
"""

EMBL = """ID   X1; SV 1; linear; genomic DNA; STD; HUM; 40 BP.
AC   X1;
DE   A clone.
FT   repeat_region   3..10
FT                   /rpt_family="(CA)n"
FT   CDS             complement(join(12..17,
FT                   21..23))
FT                   /product="a long
FT                   name"
SQ   Sequence 40 BP;
     acacacacac ggatgccaaa catatgcata gcatgcatgc                              40
//
"""


class Readers(unittest.TestCase):
    def test_swissprot_features_in_both_layouts_are_zero_based(self):
        old, new = src.swissprot_entries(SWISS)
        self.assertEqual(len(old.sequence), 60)
        self.assertEqual([(f.key, f.spans[0]) for f in old.features],
                         [("REPEAT", (10, 20)), ("REPEAT", (22, 32)), ("REPEAT", (33, 43)), ("DOMAIN", (0, 5))])
        self.assertEqual(old.features[2].qualifiers["note"], "WD 3; approximate.")
        self.assertEqual([(f.spans[0], f.qualifiers["note"]) for f in new.features],
                         [((1, 12), "Kazal-like 1"), ((12, 24), "Kazal-like 2"), ((24, 30), "Kazal-like 3")])

    def test_embl_locations_and_qualifiers(self):
        (entry,) = src.embl_entries(EMBL)
        self.assertEqual(entry.sequence[:10], "ACACACACAC")
        repeat, cds = entry.features
        self.assertEqual((repeat.spans, repeat.qualifiers["rpt_family"]), ([(2, 10)], "(CA)n"))
        self.assertEqual((cds.spans, cds.strand, cds.qualifiers["product"]), ([(11, 17), (20, 23)], -1, "a long name"))
        # Exons 12..17 and 21..23 joined (GATGCC + CAT), then reverse-complemented.
        self.assertEqual(corpora.cds_sequences(entry), [("a long name", "ATGGGCATC")])
        self.assertEqual(corpora.cds_sequences(entry, repeats=[(15, 16)]), [])
        self.assertEqual(corpora.microsatellites(entry), [(2, 10, "CA")])

    def test_alignment_rows(self):
        nexus = "#NEXUS\nbegin data; matrix\n a ACG-T\n b AC-GT\n\n a TT\n b GG\n;\nend;"
        self.assertEqual(src.nexus_matrix(nexus), [("a", "ACG-TTT"), ("b", "AC-GTGG")])
        paml = "  2  6\n\nhuman\nACG TTA\ncow\n... .GC\n"
        self.assertEqual(src.paml_matrix(paml), [("human", "ACGTTA"), ("cow", "ACGTGC")])


class Annotations(unittest.TestCase):
    def test_arrays_join_units_at_most_a_unit_apart(self):
        old, new = src.swissprot_entries(SWISS)
        # WD 1-3: starts 10, 22, 33 -> spacing 12 and 11, median 11.5 rounded; one array.
        self.assertEqual(corpora.protein_arrays(old), [(10, 43, 12, "REPEAT WD x3")])
        self.assertEqual(corpora.protein_arrays(new), [(1, 30, 12, "DOMAIN Kazal-like x3")])
        self.assertEqual(corpora.protein_arrays(old, min_units=4), [])

    def test_unit_from_annotated_letters(self):
        cases = [("CA" * 12, 2), ("TTAGGC" * 6, 6), ("GGAGGAGGTGGAGGA" * 2 + "GGA", 3)]
        for text, unit in cases:
            self.assertEqual(corpora.annotated_unit(text), unit, text)
        rng = random.Random(3)
        self.assertIsNone(corpora.annotated_unit("".join(rng.choice("ACGT") for _ in range(60))))

    def test_motif_class_is_one_for_rotations_and_reverse_complements(self):
        self.assertEqual({corpora.motif_class(u) for u in ("CA", "AC", "TG", "GT")}, {"AC"})
        self.assertEqual({corpora.motif_class(u) for u in ("GGA", "TCC", "AGG")}, {"AGG"})


class Planting(unittest.TestCase):
    def test_array_inserted_whole_into_its_holders(self):
        rng = random.Random(5)
        backgrounds = ["".join(rng.choice("ACGT") for _ in range(200)) for _ in range(4)]
        for substitution, indel in ((0.0, 0.0), (0.12, 0.03)):
            sequences, truth = planted.plant_arrays(backgrounds, "dna", 7, [0, 2], (4, 8), substitution, indel, seed=9)
            self.assertEqual([t is None for t in truth], [False, True, False, True])
            for background, sequence, t in zip(backgrounds, sequences, truth):
                if t is None:
                    self.assertEqual(sequence, background)
                    continue
                # The real letters all stay, in order, around the array.
                self.assertEqual(sequence[:t["start"]] + sequence[t["end"]:], background)
                self.assertTrue(4 <= t["copies"] <= 8)
                if indel == 0:
                    self.assertEqual(t["end"] - t["start"], 7 * t["copies"])
                if substitution == 0 and indel == 0:
                    self.assertEqual(sequence[t["start"]:t["end"]], t["unit"] * t["copies"])
            again = planted.plant_arrays(backgrounds, "dna", 7, [0, 2], (4, 8), substitution, indel, seed=9)
            self.assertEqual(again, (sequences, truth))

    def test_flipped_sequences_keep_their_letters_and_truth_in_written_coordinates(self):
        options = dict(width=6, copies="3-5", decoy_width=3, word_width=5, gap_prob=0.5, max_gap=2, n=7, seed=4)
        _, forward, plain = planted.generate(**options)
        self.assertNotIn("strand", plain["sequences"][0])  # --flip none keeps the old truth
        self.assertNotIn("flip", plain["parameters"])
        for flip, minus in (("every-other", [1, 3, 5]), ("half-random", None)):
            _, sequences, truth = planted.generate(flip=flip, **options)
            strands = [r["strand"] for r in truth["sequences"]]
            self.assertEqual(strands.count("-"), 3)
            if minus:
                self.assertEqual([j for j, x in enumerate(strands) if x == "-"], minus)
            for before, sequence, r in zip(forward, sequences, truth["sequences"]):
                minus_strand = r["strand"] == "-"
                self.assertEqual(sequence, planted.reverse_complement(before) if minus_strand else before)
                unit = planted.reverse_complement(truth["unit"]) if minus_strand else truth["unit"]
                self.assertEqual([sequence[c["start"]:c["end"]] for c in r["copies"]], [unit] * len(r["copies"]))
                self.assertEqual(r["segment"]["start"], r["copies"][0]["start"])
                self.assertEqual([b["start"] - a["end"] for a, b in zip(r["copies"], r["copies"][1:])],
                                 r["segment"]["gaps"])
                for d in r["decoys"]:
                    self.assertEqual(sequence[d["start"]:d["end"]], d["text"])
        with self.assertRaises(ValueError):
            planted.generate(alphabet="protein", width=5, flip="every-other")


@unittest.skipUnless(shutil.which("tantan") and shutil.which("trf"), "tantan and TRF not installed")
class Peers(unittest.TestCase):
    def test_both_peers_give_the_array_zero_based(self):
        rng = random.Random(11)
        left = "".join(rng.choice("ACGT") for _ in range(80))
        right = "".join(rng.choice("ACGT") for _ in range(80))
        sequence = left + "CAG" * 15 + right
        for found in (peers.tantan_repeats([sequence], False), peers.trf_repeats([sequence])):
            region = max(found[0], key=lambda r: r["end"] - r["start"])
            self.assertEqual(region["unit"], 3)
            self.assertLessEqual(abs(region["start"] - 80), 3)
            self.assertLessEqual(abs(region["end"] - 125), 3)
        self.assertEqual([bool(h) for h in peers.peer_hits([sequence, left + right], "dna")], [True, False])


class Combination(unittest.TestCase):
    def test_count_p_is_the_share_of_rank_vectors_at_least_as_extreme(self):
        # Every vector of N ranks out of D, equally likely: the p of each is the share whose
        # statistic is at most its own (enumerated against the recursion).
        import itertools
        for n, draws in ((1, 6), (2, 5), (3, 4)):
            vectors = list(itertools.product(range(1, draws + 1), repeat=n))
            values = [tandem_combination.count_statistic(list(v), draws) for v in vectors]
            for v, value in zip(vectors, values):
                share = sum(1 for other in values if other <= value * (1 + 1e-12)) / len(vectors)
                self.assertAlmostEqual(tandem_combination.count_p(list(v), draws), share, places=12, msg=str(v))

    def test_simes_is_the_smallest_scaled_order_statistic(self):
        self.assertAlmostEqual(tandem_combination.simes([1, 1, 4, 9, 60, 75, 85, 89], 100), 0.04)
        self.assertAlmostEqual(tandem_combination.simes([100, 100], 100), 1.0)


class Harness(unittest.TestCase):
    def test_coverage_counts_letters_of_copies_inside_the_truth(self):
        case = {"type": "dna", "sequences": [
            {"holds": True, "regions": [{"start": 10, "end": 30, "unit": 5}]},
            {"holds": False, "regions": []}]}
        # Copies at 1-based 6-15 and 21-25 (0-based 5-14, 20-24: 5 + 5 of the 20 truth letters),
        # and one in the second sequence.
        run = {"copies": [{"sequence": 1, "start": 6, "end": 15}, {"sequence": 1, "start": 21, "end": 25},
                          {"sequence": 2, "start": 1, "end": 5}],
               "segments": [{"sequence": 1, "tandemP": 0.01}, {"sequence": 2, "tandemP": 0.5}],
               "parameters": {"PatterWidth": 5}, "significance": {"tandem": {"p": 0.02}}}
        score = tandem_bench.score_run(case, run)
        self.assertEqual([s["coverage"] for s in score["sequences"]], [0.5, None])
        self.assertEqual(score["width"], 5)
        self.assertEqual(tandem_bench.field(run, "significance.tandem.p"), 0.02)
        self.assertIsNone(tandem_bench.field(run, "significance.pFit"))
        self.assertTrue(tandem_bench.unit_ok(11, 10) and not tandem_bench.unit_ok(12, 10))

    def test_peer_coverage_and_unit(self):
        case = {"type": "dna", "sequences": [{"holds": True, "regions": [{"start": 0, "end": 40, "unit": 4}]}]}
        found = {"tantan": [[{"start": 10, "end": 50, "unit": 4}, {"start": 60, "end": 62, "unit": 1}]], "trf": [[]]}
        rows = tandem_bench.peer_scores(case, found)
        self.assertEqual((rows["tantan"][0]["coverage"], rows["tantan"][0]["unit"]), (0.75, 4))
        self.assertEqual((rows["trf"][0]["coverage"], rows["trf"][0]["any"]), (0.0, False))

    def test_time_ratio_pairs_only_the_cases_both_columns_ran(self):
        def run(seconds):
            return {"run": {"statistics": {"runtimeSeconds": seconds}}}
        cases = [{"name": n, "group": "g"} for n in ("a", "b", "c")]
        # b did not run under "one"; c's run under "both" lacks its time: the ratio is a's alone.
        results = collections.defaultdict(list, {("a", "one"): [run(10.0)], ("a", "both"): [run(15.0)],
                                                 ("b", "both"): [run(40.0)], ("c", "one"): [run(5.0)],
                                                 ("c", "both"): [{"run": {}}]})
        rows = tandem_bench.time_table(cases, results, ["one", "both"]).splitlines()[2:]
        self.assertEqual([r.split(" | ")[3:] for r in rows], [["15", "7.5", "1.00 |"], ["55", "27.5", "1.50 |"]])

    def test_strand_skew_is_zero_for_a_self_complementary_unit(self):
        # (AT)n and (GATC)n read the same on both strands; (CA)n is A+C against G+T; N is no letter.
        for sequence, skew in (("ATATATAT", 0.0), ("gatcGATC", 0.0), ("CACACACA", 1.0), ("CACANNTG", 2 / 6), ("NN", 0.0)):
            self.assertAlmostEqual(tandem_pairs.strand_skew(sequence), skew, msg=sequence)


if __name__ == "__main__":
    unittest.main()
