#!/usr/bin/env python3
"""Regenerates the journal fuzz target's starting corpus (fuzz/corpus/journal).

Journals of attempts at the fuzz target's test (four questions asked in order:
one choice "a" 10 / "b" 0 with 30 seconds of its own, several "a" 10 / "b" 5 /
"c" -5, an order of priorities 0, 1, 2, a typed "cat" 10): honest ones, and
the forgeries and damage that a journal must survive (each proving nothing).

Record: length (4 bytes, little-endian), CRC-32 of the body (4 bytes), the
body: a kind byte, the time written (8 bytes), the fields. A number is 8
bytes little-endian; a text is its length then its bytes; a moment is seven
numbers (year, month, day, hour, minute, second, millisecond); an answer as
left is the count and indexes of the answers in their order, the count and
places selected, and the typed text.

Usage: scripts/make_journal_corpus.py
"""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "corpus", "journal")
START, PLAN, ASKED, OUTCOME, TIME, JUDGED, BREAK = 1, 2, 3, 4, 5, 6, 7
ANSWERED, SKIPPED, TIMED_OUT = 1, 2, 4
QS_ANSWERED, QS_SKIPPED = 1, 2
WRITTEN = 1765600000
NOW = (2025, 12, 13, 9, 7, 30, 0)


def num(v):
    return struct.pack("<q", v)


def text(s):
    b = s.encode("cp1251") if isinstance(s, str) else s
    return num(len(b)) + b


def moment(t=NOW):
    return b"".join(num(v) for v in t)


def given(order=(), selected=(), typed=""):
    return (num(len(order)) + b"".join(num(i) for i in order) + num(len(selected)) +
            b"".join(num(i) for i in selected) + text(typed))


def record(kind, fields):
    body = bytes([kind]) + num(WRITTEN) + fields
    return struct.pack("<II", len(body), zlib.crc32(body)) + body


def start(test="/suite/tests/t.ts2", settings=(-1, 0, 0, 4, 1, 1, 0, -1), bonus=500):
    f = num(2) + text(test) + num(2048) + num(1765500000) + num(0x1234ABCD) + text("t")
    f += text("ФИО") + text("Петров") + text("Класс") + text("7") + num(17)
    f += b"".join(num(v) for v in settings) + num(bonus) + num(WRITTEN) + moment()
    return record(START, f)


def plan(order=(0, 1, 2, 3)):
    return record(PLAN, num(len(order)) + b"".join(num(q) for q in order) + num(0))


def asked(q):
    return record(ASKED, num(q) + num(0) + moment())


def judged(q, answer, elapsed, result=ANSWERED, claimed="", score="0x1p+0"):
    return record(JUDGED, num(result) + num(q) + answer + text(claimed) + text(score) +
                  num(elapsed) + moment())


def outcome(q, elapsed, result=ANSWERED, state=QS_ANSWERED, mark=500, total="0x1.f4p+8"):
    return record(OUTCOME, num(result) + num(q) + num(state) + num(mark) + text(total) +
                  num(elapsed) + moment())


def tick(elapsed, left=-1):
    return record(TIME, num(elapsed) + num(left))


def pause(seconds, counted=0):
    return record(BREAK, num(seconds) + num(counted) + moment())


def answered(q, answer, elapsed, **claims):
    return asked(q) + judged(q, answer, elapsed, **claims) + outcome(q, elapsed)


RIGHT = [given((0, 1), (0,)), given((0, 1, 2), (0, 1)), given((0, 1, 2)), given(typed="cat")]
WRONG = [given((0, 1), (1,)), given((0, 1, 2), (2,)), given((2, 1, 0)), given(typed="dog")]

HONEST = (start() + plan() + answered(0, RIGHT[0], 4) + tick(5) + answered(1, RIGHT[1], 9) +
          pause(42) + answered(2, WRONG[2], 14) + tick(15) + answered(3, RIGHT[3], 18))

CORPUS = {
    "honest-all-kinds": HONEST,
    "honest-skip-then-answer": (start() + plan() + asked(0) +
                                outcome(0, 3, SKIPPED, QS_SKIPPED, 0, "0x0p+0") +
                                answered(1, RIGHT[1], 6) + answered(2, RIGHT[2], 8) +
                                answered(3, RIGHT[3], 9) + answered(0, RIGHT[0], 12)),
    "killed-on-the-right-answer": (start() + plan() + asked(0) + judged(0, RIGHT[0], 4) +
                                   asked(1) + tick(5) + tick(10)),
    "killed-with-a-question-open": start() + plan() + answered(0, RIGHT[0], 4) + asked(1) +
                                   tick(5, 25),
    "timed-out-with-nothing-chosen": (start() + plan() + asked(0) +
                                      judged(0, given((0, 1)), 30, TIMED_OUT, "", "0x0p+0") +
                                      outcome(0, 30, TIMED_OUT, QS_ANSWERED, 0, "0x0p+0")),
    "torn-tail": HONEST[:-7],
    "forged-500-nobody-answered": (start() + plan() +
                                   b"".join(asked(q) + outcome(q, q * 3) for q in range(4))),
    "forged-missing-test": start("/nonexistent/gone.ts2") + plan((0,)) +
                           answered(0, RIGHT[0], 2),
    "forged-device-as-test": start("/dev/zero") + plan() + answered(0, RIGHT[0], 2),
    "forged-score-sum": (start() + plan() + asked(0) +
                         judged(0, WRONG[0], 4, claimed=" - [a]", score="0x0p+0") +
                         outcome(0, 4, mark=33667, total="33667")),
    "forged-slot-state": start() + plan() + asked(0) + judged(0, WRONG[0], 4) +
                         outcome(0, 4, state=7),
    "forged-settings-0-0": (start(settings=(0, 0, 0, 0, 0, 0, 0, 0), bonus=0) + plan() +
                            answered(0, RIGHT[0], 4)),
    "forged-wrong-answer-full-score": (start() + plan() +
                                       b"".join(answered(q, WRONG[q], 3 * q + 3, claimed=" - [a]")
                                                for q in range(4))),
    "forged-two-choices-of-one": start() + plan() + answered(0, given((0, 1), (0, 1)), 4),
    "forged-order-out-of-turn": start() + plan((3, 2, 1, 0)) + answered(3, RIGHT[3], 4),
    "forged-time-going-back": (start() + plan() + answered(0, RIGHT[0], 40) +
                               answered(1, RIGHT[1], 10)),
    "forged-second-start": start() + start() + plan(),
    "forged-another-layout": record(START, num(1) + text("/suite/tests/t.ts2")),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in CORPUS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
