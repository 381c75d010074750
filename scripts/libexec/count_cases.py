#!/usr/bin/python3
"""The last lines of scripts/test: its test cases counted, part by part.

    count_cases.py JUNIT TIMES RELEASE [REPORTS ...]

JUNIT is CTest's report of the run's entries (--output-junit); REPORTS the
folders where each entry that is a GoogleTest program left its own report
of its cases, as <entry>.xml. An entry with a report counts its cases; one
without counts as one case. An entry that CTest saw fail counts at least
one failure even when its report has none (a crash or a leak found after
the last case), so the counts always agree with CTest's verdict. An entry
that CTest did not run counts as CTest counts it: skipped where the test
asked for it (its SKIP_RETURN_CODE or SKIP_REGULAR_EXPRESSION), or
disabled; failed where it could not run (a required file missing, no
executable, a fixture it needs failed).

Each entry belongs to a part by its name's first word (PARTS); the set-up
entries (setup.*) count in none, as their failure shows in every entry that
needed them. RELEASE describes how the release ran ("32-bit, WoW64, native
i386"), or starts "not run: " with the reason. Prints a line a part, the
packages the round trips installed, each entry the test skipped with its
reason, and the total last. The packages installed into bare Debians are
added up from every entry that says how many it installed (the round trips,
the rebuild in the other Debian). Each entry's name and seconds are added to
TIMES, for scripts/bench.
"""
import os
import sys
import xml.etree.ElementTree as ElementTree

PARTS = {
    "native": "native", "sanitized": "native", "scripts": "native", "release": "native",
    "wine64": "twin", "wine32": "release", "round_trip": "round trips", "setup": None,
}
LABELS = {
    "native": "native (logic, plain and sanitized; release image)",
    "twin": "twin (64-bit)",
    "release": "release ({})",
    "round trips": "round trips (scripts/undo in a bare Debian 12 and 13)",
}
INSTALLED = "packages installed into this bare Debian: "


def count_report(path):
    """The passed, failed and skipped cases of a GoogleTest report; one
    failure for a report that cannot be read (its program died writing it)."""
    try:
        root = ElementTree.parse(path).getroot()
    except ElementTree.ParseError:
        return 0, 1, 0
    passed = failed = skipped = 0
    for case in root.iter("testcase"):
        if case.find("failure") is not None or case.find("error") is not None:
            failed += 1
        elif case.get("status") == "notrun" or case.get("result") in ("skipped", "suppressed"):
            skipped += 1
        else:
            passed += 1
    return passed, failed, skipped


def skipped_by_the_test(entry):
    """True for an entry CTest did not run because the test said to skip
    (CTest reports "SKIP_RETURN_CODE=77" or "SKIP_REGULAR_EXPRESSION_MATCHED");
    CTest counts any other entry it did not run as failed."""
    skipped = entry.find("skipped")
    return (entry.get("status") == "notrun" and skipped is not None
            and skipped.get("message", "").startswith("SKIP_"))


def output_of(entry):
    return entry.findtext("system-out") or ""


def entry_counts(entry, reports):
    """The passed, failed and skipped cases of one CTest entry."""
    name, status = entry.get("name", ""), entry.get("status", "")
    report = next((path for path in (os.path.join(folder, name + ".xml") for folder in reports)
                   if os.path.exists(path)), None)
    if report:
        passed, failed, skipped = count_report(report)
        if status == "fail" and failed == 0:
            failed = 1
        return passed, failed, skipped
    if status == "run":
        return 1, 0, 0
    if status == "disabled" or skipped_by_the_test(entry):
        return 0, 0, 1
    return 0, 1, 0


def said(counts):
    return "{} passed, {} failed, {} skipped".format(*counts)


def summary(entries, reports, release):
    """The last lines, from CTest's entries (junit testcase elements)."""
    totals = {part: [0, 0, 0, 0.0] for part in LABELS}
    packages, skipped_lines = None, []
    for entry in entries:
        name = entry.get("name", "")
        prefix = name.split(".", 1)[0]
        part = PARTS.get(prefix, prefix)
        if part is None:
            continue
        counts = totals.setdefault(part, [0, 0, 0, 0.0])
        for i, n in enumerate(entry_counts(entry, reports)):
            counts[i] += n
        counts[3] += float(entry.get("time") or 0)
        if skipped_by_the_test(entry):
            reason = (output_of(entry).strip().splitlines() or ["it gave no reason"])[-1]
            skipped_lines.append(f"skipped: {name}: {reason.removeprefix('skipped: ')}")
        counted = [int(line[len(INSTALLED):]) for line in output_of(entry).splitlines()
                   if line.startswith(INSTALLED) and line[len(INSTALLED):].isdigit()]
        if counted:
            packages = (packages or 0) + sum(counted)
    lines = []
    for part, (passed, failed, skipped, seconds) in totals.items():
        if part == "release" and release.startswith("not run: "):
            lines.append(f"release (32-bit, WoW64): {release}")
        else:
            label = LABELS.get(part, part).format(release)
            lines.append(f"{label}: {said((passed, failed, skipped))}; its entries took {seconds:.0f} s")
    if packages is not None:
        lines.append(f"packages installed into bare Debians: {packages}")
    lines += skipped_lines
    total = [sum(counts[i] for counts in totals.values()) for i in range(3)]
    lines.append("total: " + said(total).removesuffix(", 0 skipped"))
    return lines


def main(junit, times, release, *reports):
    entries = list(ElementTree.parse(junit).getroot().iter("testcase"))
    with open(times, "a", encoding="utf-8") as times_file:
        for entry in entries:
            print(entry.get("name", ""), entry.get("time", ""), file=times_file)
    print("\n".join(summary(entries, reports, release)))


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
