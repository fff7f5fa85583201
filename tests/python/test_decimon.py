"""tickdec's records read back with Python's own csv, json and fractions, and
the module decimon held to tickdec byte for byte.

Run by CTest with DECIMON_TICKDEC (tickdec), DECIMON_MAKE_LISTING (the
benchmark's listing generator) and DECIMON_EXAMPLES (examples/) set, and
the module on PYTHONPATH.
"""
import csv
import io
import json
import os
import re
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from decimal import Decimal
from fractions import Fraction

import decimon

TICKDEC = os.environ["DECIMON_TICKDEC"]
MAKE_LISTING = os.environ["DECIMON_MAKE_LISTING"]
EXAMPLES = os.environ["DECIMON_EXAMPLES"]

FIELDS = ["line", "label", "date", "iso_date", "volume", "high", "low", "close"]


def tickdec(args, text, threads=1):
    env = dict(os.environ, TICKDEC_THREADS=str(threads))
    done = subprocess.run([TICKDEC] + args, input=text, capture_output=True, env=env)
    if done.returncode != 0:
        raise AssertionError(done.stderr.decode())
    return done.stdout


_inputs = {}


def inputs():
    """The example listing and the benchmark's two listings, made small."""
    if not _inputs:
        with open(os.path.join(EXAMPLES, "quotes.txt"), "rb") as example:
            _inputs["quotes.txt"] = example.read()
        with tempfile.TemporaryDirectory() as folder:
            for kind in ("realistic", "quotes"):
                path = os.path.join(folder, kind)
                subprocess.run([MAKE_LISTING, kind, "1", path], check=True)
                with open(path, "rb") as listing:
                    _inputs[kind] = listing.read()
    return _inputs


# A price as the line writes it: a whole part and, after blanks, tabs or a
# hyphen, a fraction.
PRICE = re.compile(rb"(\d+)(?:[ \t]*-?[ \t]*(\d+)/(\d+)(?!/))?")
NUMBER = re.compile(rb"\d+")
DECIMAL_PRICE = re.compile(rb"(?<![\d.])\d+\.\d\d(?![\d.])")


def exact_prices(text_after_volume):
    """The values of the three prices at the start of the text."""
    prices = []
    for match in PRICE.finditer(text_after_volume):
        whole, numerator, denominator = match.groups()
        value = Fraction(int(whole))
        if numerator is not None:
            value += Fraction(int(numerator), int(denominator))
        prices.append(value)
        if len(prices) == 3:
            return prices
    raise AssertionError("no three prices in %r" % text_after_volume)


def ends_as_decimal(value):
    denominator = value.denominator
    for prime in (2, 5):
        while denominator % prime == 0:
            denominator //= prime
    return denominator == 1


def rounded(value, places):
    """Half away from zero, for values of no sign."""
    scale = 10 ** places
    return Fraction(int(value * scale + Fraction(1, 2)), scale)


def lines_of(text):
    return [line.rstrip(b"\r") for line in text.split(b"\n")]


class RecordsReadBack(unittest.TestCase):
    def check_listing(self, name, text):
        rows = list(csv.DictReader(io.StringIO(
            tickdec(["--csv"], text).decode("utf-8", "surrogateescape"), newline="")))
        objects = [json.loads(line, parse_float=Fraction, parse_int=Fraction)
                   for line in tickdec(["--jsonl"], text).decode().splitlines()]
        self.assertEqual(len(rows), len(objects))
        self.assertGreater(len(rows), 0)
        source = lines_of(text)
        converted = lines_of(tickdec([], text))
        self.assertEqual(len(source), len(converted))
        per_line = {}
        for row, record in zip(rows, objects):
            self.assertEqual(list(row), FIELDS)
            self.assertEqual(list(record), FIELDS)
            number = int(row["line"])
            self.assertEqual(record["line"], number)
            for field in ("label", "date", "iso_date", "volume"):
                self.assertEqual(record[field], row[field])
            per_line[number] = per_line.get(number, 0) + 1
            line = source[number - 1]
            # The label, then the date, then the volume with its commas:
            # the prices follow.
            label = row["label"].encode("utf-8", "surrogateescape")
            at = line.index(label) + len(label)
            at = line.index(row["date"].encode(), at) + len(row["date"])
            volume = NUMBER.search(line, at)
            while volume.group().replace(b",", b"") != row["volume"][:len(volume.group())].encode():
                volume = NUMBER.search(line, volume.end())
            end = volume.end()
            while line[end:end + 1] == b"," and line[end + 1:end + 2].isdigit():
                end = NUMBER.match(line, end + 1).end()
            self.assertEqual(line[volume.start():end].replace(b",", b"").decode(), row["volume"])
            for field, value in zip(("high", "low", "close"), exact_prices(line[end:])):
                written = Fraction(row[field])
                self.assertEqual(record[field], written)
                if ends_as_decimal(value):
                    self.assertEqual(written, value, (name, number, field))
                else:
                    self.assertEqual(row[field].split(".")[1].__len__(), 6)
                    self.assertEqual(written, rounded(value, 6), (name, number, field))
        # One record for each quotation the text output converts: each
        # brings three decimal prices into its line.
        for number, (before, after) in enumerate(zip(source, converted), start=1):
            added = len(DECIMAL_PRICE.findall(after)) - len(DECIMAL_PRICE.findall(before))
            if before == after:
                added = 0
            self.assertEqual(per_line.get(number, 0) * 3, added, (name, number, before))

    def test_listings(self):
        for name, text in inputs().items():
            with self.subTest(name):
                self.check_listing(name, text)

    def test_two_decimals_are_the_text_outputs_figures(self):
        for name, text in inputs().items():
            with self.subTest(name):
                rows = list(csv.DictReader(io.StringIO(
                    tickdec(["--csv", "--decimals", "2"], text).decode(), newline="")))
                converted = lines_of(tickdec([], text))
                for row in rows:
                    figures = DECIMAL_PRICE.findall(converted[int(row["line"]) - 1])
                    triple = [row["high"].encode(), row["low"].encode(), row["close"].encode()]
                    self.assertTrue(any(figures[i:i + 3] == triple
                                        for i in range(len(figures) - 2)), row)

    def test_threads_give_the_same_bytes(self):
        text = inputs()["realistic"] * 3
        for args in (["--csv"], ["--jsonl", "--decimals", "3"]):
            with self.subTest(args):
                self.assertEqual(tickdec(args, text, threads=4), tickdec(args, text))


class Module(unittest.TestCase):
    def test_convert_is_tickdec(self):
        for name, text in inputs().items():
            with self.subTest(name):
                expected = tickdec([], text)
                self.assertEqual(decimon.convert(text), expected)
                self.assertEqual(decimon.convert(text.decode("utf-8", "surrogateescape")),
                                 expected.decode("utf-8", "surrogateescape"))
                self.assertEqual(decimon.convert(text, format="csv"), tickdec(["--csv"], text))
                self.assertEqual(decimon.convert(text, format="jsonl", decimals=2),
                                 tickdec(["--jsonl", "--decimals", "2"], text))

    def test_convert_line(self):
        text = inputs()["quotes.txt"]
        for line in text.splitlines(keepends=True):
            self.assertEqual(decimon.convert_line(line), tickdec([], line))
        self.assertEqual(decimon.convert_line("5/12/93  12,300  52 1/4  51 3/4  52"),
                         "5/12/93  12,300        52.25       51.75       52.00")
        with self.assertRaises(ValueError):
            decimon.convert_line("one\ntwo\n")

    def test_quotations_are_the_records(self):
        for name, text in inputs().items():
            with self.subTest(name):
                rows = list(csv.DictReader(io.StringIO(
                    tickdec(["--csv", "--century", "20"], text).decode("utf-8", "surrogateescape"),
                    newline="")))
                quotations = decimon.quotations(text, century=20)
                self.assertEqual(len(quotations), len(rows))
                for quotation, row in zip(quotations, rows):
                    self.assertEqual(quotation._fields, tuple(FIELDS))
                    self.assertEqual(quotation.line, int(row["line"]))
                    self.assertEqual((quotation.label, quotation.date, quotation.iso_date,
                                      quotation.volume),
                                     (row["label"], row["date"], row["iso_date"], row["volume"]))
                    for field in ("high", "low", "close"):
                        self.assertIsInstance(getattr(quotation, field), Decimal)
                        self.assertEqual(getattr(quotation, field), Decimal(row[field]))

    def test_convert_file_on_threads(self):
        text = inputs()["realistic"] * 3
        with tempfile.TemporaryDirectory() as folder:
            source = os.path.join(folder, "in.txt")
            with open(source, "wb") as written:
                written.write(text)
            for format, args in (("text", []), ("csv", ["--csv"])):
                with self.subTest(format):
                    dest = os.path.join(folder, "out." + format)
                    decimon.convert_file(source, dest, format=format, threads=4)
                    with open(dest, "rb") as result:
                        self.assertEqual(result.read(), tickdec(args, text))
            # A source that cannot be read leaves the destination as it was.
            dest = os.path.join(folder, "kept.txt")
            with open(dest, "wb") as kept:
                kept.write(b"old")
            with self.assertRaises(FileNotFoundError):
                decimon.convert_file(os.path.join(folder, "missing"), dest)
            with open(dest, "rb") as kept:
                self.assertEqual(kept.read(), b"old")
            self.assertEqual(sorted(os.listdir(folder)),
                             ["in.txt", "kept.txt", "out.csv", "out.text"])
            with self.assertRaises(ValueError):
                decimon.convert_file(source, dest, format="xml")

    def test_threads_of_python_convert_at_once(self):
        # The GIL is let go while converting: conversions on several Python
        # threads run side by side, each with its own engine storage.
        text = inputs()["realistic"]
        expected = tickdec([], text)
        results = [None] * 4

        def convert(index):
            results[index] = decimon.convert(text)

        workers = [threading.Thread(target=convert, args=(i,)) for i in range(4)]
        for worker in workers:
            worker.start()
        for worker in workers:
            worker.join()
        self.assertTrue(all(result == expected for result in results))

    def test_another_thread_runs_while_converting(self):
        # This thread holds the GIL from before a conversion is called until
        # after it returns, unless the module lets it go: only then does
        # another thread note a time in between. The long switch interval
        # keeps the other thread from taking the GIL by force; it lets the
        # GIL go itself as it waits between the times it notes.
        text = inputs()["realistic"] * 4
        times = []
        stop = threading.Event()

        def note_times():
            while not stop.wait(0.001):
                times.append(time.monotonic())

        interval = sys.getswitchinterval()
        sys.setswitchinterval(100)
        worker = threading.Thread(target=note_times)
        worker.start()
        try:
            for name, convert in (("convert", lambda: decimon.convert(text)),
                                  ("csv", lambda: decimon.convert(text, format="csv")),
                                  ("quotations", lambda: decimon.quotations(text))):
                with self.subTest(name):
                    start = time.monotonic()
                    convert()
                    end = time.monotonic()
                    self.assertTrue(any(start < noted < end for noted in times))
        finally:
            stop.set()
            worker.join()
            sys.setswitchinterval(interval)

    def test_bad_values(self):
        for call in (lambda: decimon.convert(b"", format="csv", decimals=31),
                     lambda: decimon.quotations(b"", decimals=-1),
                     lambda: decimon.quotations(b"", century=0)):
            with self.assertRaises(ValueError):
                call()
        with self.assertRaises(TypeError):
            decimon.convert(42)


class Pandas(unittest.TestCase):
    def test_read_csv_and_a_data_frame(self):
        try:
            import pandas
        except ImportError:
            self.skipTest("python3-pandas is not installed: pandas is not tried")
        text = inputs()["quotes.txt"]
        table = pandas.read_csv(io.BytesIO(tickdec(["--csv"], text)),
                                dtype={"label": str, "date": str, "iso_date": str,
                                       "volume": str},
                                keep_default_na=False)
        quotations = decimon.quotations(text)
        frame = pandas.DataFrame(quotations)
        self.assertEqual(list(table.columns), FIELDS)
        self.assertEqual(list(frame.columns), FIELDS)
        self.assertEqual(len(table), len(quotations))
        self.assertEqual(list(table["line"]), [q.line for q in quotations])
        self.assertEqual(list(table["date"]), list(frame["date"]))
        self.assertEqual(list(table["close"]), [float(q.close) for q in quotations])
        self.assertEqual(frame["close"].sum(), sum(q.close for q in quotations))


if __name__ == "__main__":
    unittest.main()
