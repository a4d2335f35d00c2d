#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The closing lines of ./run: what every leg's tests gave and what failed.

usage: summary.py RESULTS_DIR

RESULTS_DIR holds a folder per leg (NN-NAME, in the order the legs ran). A leg's folder holds
CTest's JUnit files (ctest --output-junit), read in the order of their names: a case of a later
file replaces the case of the same name from an earlier one (the board's rerun as an ordinary
user of what skipped as root). A file "failed" in it holds, a line each, why the leg failed
outside its tests: a configure or build error, programs not built, a board that did not end.

Prints a line per failed test, per failure of a leg and per skipped test with its reason, then
"tests: N passed, N failed, N skipped", with the failed legs after it when there are any.
Exits 1 when anything failed, 0 otherwise.
"""
import os
import sys
import xml.etree.ElementTree as ET

# CTest's reasons for a test that did not run on purpose; any other one ("Unable to find
# executable", a failed fixture) is a failure.
SKIP_MESSAGES = ("SKIP_REGULAR_EXPRESSION_MATCHED", "SKIP_RETURN_CODE")


def skip_reason(output):
    """What the test said when it skipped: a GoogleTest case's GTEST_SKIP() message (the line
    after "file:line: Skipped"), otherwise a script's last line of output."""
    lines = [line.rstrip() for line in output.splitlines()]
    for at, line in enumerate(lines):
        if line.endswith(": Skipped"):
            for after in lines[at + 1:]:
                if after:
                    return after
    said = [l for l in lines if l and not l.startswith("[") and "exceeds the threshold" not in l]
    return said[-1] if said else "(no reason given)"


def outcome(case):
    """'passed', 'failed' or 'skipped', and the reason of a skip."""
    status = case.get("status")
    if status == "run":
        return "passed", ""
    if status == "disabled":
        return "skipped", "disabled"
    if status == "notrun":
        skipped = case.find("skipped")
        message = skipped.get("message", "") if skipped is not None else ""
        if message.startswith(SKIP_MESSAGES):
            return "skipped", skip_reason(case.findtext("system-out") or "")
    return "failed", ""


def read_leg(folder):
    """The leg's cases (name -> outcome) and its failures outside the tests."""
    cases, problems = {}, []
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if name == "failed":
            with open(path, encoding="utf-8", errors="replace") as text:
                problems += [line.rstrip("\n") for line in text if line.strip()]
        elif name.endswith(".xml"):
            try:
                root = ET.parse(path).getroot()
            except (ET.ParseError, OSError) as error:
                problems.append(f"unreadable test results {name}: {error}")
                continue
            for case in root.iter("testcase"):
                cases[case.get("name")] = outcome(case)
    return cases, problems


def main(argv):
    if len(argv) != 2 or not os.path.isdir(argv[1]):
        print("usage: summary.py RESULTS_DIR", file=sys.stderr)
        return 2
    results = argv[1]
    counts = {"passed": 0, "failed": 0, "skipped": 0}
    failed_lines, skipped_lines, failed_legs = [], [], []
    for entry in sorted(os.listdir(results)):
        folder = os.path.join(results, entry)
        if not os.path.isdir(folder):
            continue
        leg = entry.split("-", 1)[-1]
        cases, problems = read_leg(folder)
        for name, (result, reason) in sorted(cases.items()):
            counts[result] += 1
            if result == "failed":
                failed_lines.append(f"failed: {leg}: {name}")
            elif result == "skipped":
                skipped_lines.append(f"skipped: {leg}: {name}: {reason}")
        failed_lines += [f"failed: {leg}: {problem}" for problem in problems]
        if problems or any(result == "failed" for result, _ in cases.values()):
            failed_legs.append(leg)
    for line in failed_lines + skipped_lines:
        print(line)
    line = f"tests: {counts['passed']} passed, {counts['failed']} failed, {counts['skipped']} skipped"
    if failed_legs:
        line += "; failed legs: " + ", ".join(failed_legs)
    print(line)
    return 1 if failed_legs else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
