#!/usr/bin/python3
"""Counts the test cases of one CTest run: "passed failed skipped".

    count_cases.py JUNIT REPORTS TIMES

JUNIT is CTest's report of its entries (--output-junit); REPORTS the folder
where each entry that is a GoogleTest program left its own report of its
cases, as <entry>.xml. An entry with a report counts its cases; one without
counts as one case. An entry that CTest saw fail counts at least one failure
even when its report has none (a crash or a leak found after the last case),
so the counts always agree with CTest's verdict. An entry that CTest did
not run counts as CTest counts it: skipped where the test asked for it (its
SKIP_RETURN_CODE or SKIP_REGULAR_EXPRESSION), or disabled; failed where it
could not run (a required file missing, no executable). Each entry's name
and seconds are added to TIMES, for scripts/bench.
"""
import os
import sys
import xml.etree.ElementTree as ElementTree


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


def main(junit, reports, times):
    passed = failed = skipped = 0
    with open(times, "a", encoding="utf-8") as times_file:
        for entry in ElementTree.parse(junit).getroot().iter("testcase"):
            name, status = entry.get("name", ""), entry.get("status", "")
            print(name, entry.get("time", ""), file=times_file)
            report = os.path.join(reports, name + ".xml")
            if os.path.exists(report):
                p, f, s = count_report(report)
                if status == "fail" and f == 0:
                    f = 1
            elif status == "run":
                p, f, s = 1, 0, 0
            elif status == "disabled" or skipped_by_the_test(entry):
                p, f, s = 0, 0, 1
            else:
                p, f, s = 0, 1, 0
            passed, failed, skipped = passed + p, failed + f, skipped + s
    print(passed, failed, skipped)


if __name__ == "__main__":
    main(*sys.argv[1:4])
