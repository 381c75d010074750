"""scripts/test's last lines against CTest and GoogleTest reports written
here: the counts agree with what CTest saw, whatever order the attributes
come in, each entry in its part by its name; a set-up entry counts in none,
while what needed it and could not run counts as failed."""
import pathlib
import sys
import xml.etree.ElementTree as ElementTree

import pytest

LIBEXEC = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "libexec"
sys.path.insert(0, str(LIBEXEC))
import count_cases  # noqa: E402

JUNIT = """<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="x" tests="13">
	<testcase classname="a" time="1.5" status="fail" name="native.crashes_at_exit">
		<failure message="Failed"/>
	</testcase>
	<testcase status="run" time="0.5" name="scripts.plain" classname="plain"/>
	<testcase name="wine64.unreadable_report" classname="c" time="2" status="run"/>
	<testcase name="wine32.with_report" time="3" classname="d" status="run"/>
	<testcase name="release.missing_file" classname="e" time="0" status="notrun">
		<skipped message="Required Files Missing"/>
	</testcase>
	<testcase name="sanitized.no_executable" classname="f" time="0" status="notrun">
		<skipped message="Unable to find executable"/>
	</testcase>
	<testcase name="round_trip.debian12" classname="g" time="0.1" status="notrun">
		<skipped message="SKIP_RETURN_CODE=77"/>
		<system-out>skipped: no bare Debian here: / is no mount point</system-out>
	</testcase>
	<testcase name="round_trip.debian13" classname="g" time="90" status="run">
		<system-out>ok: the machine is as it was
packages installed into this bare Debian: 321</system-out>
	</testcase>
	<testcase name="release.verify_other_debian" classname="l" time="4" status="run">
		<system-out>the rebuild in a bare Debian 13 and the check: 4 s
packages installed into this bare Debian: 150</system-out>
	</testcase>
	<testcase name="wine64.switched_off" classname="h" time="0" status="disabled"/>
	<testcase name="setup.wine_template" classname="i" time="9" status="fail">
		<failure message="Failed"/>
	</testcase>
	<testcase name="wine64.needs_the_template" classname="j" time="0" status="notrun">
		<skipped message="Fixture dependency failed"/>
	</testcase>
	<testcase name="elsewhere.unknown" classname="k" time="1" status="run"/>
</testsuite>
"""
REPORTS = {
    # Every case passed, then the program failed on its way out.
    "native.crashes_at_exit": '<?xml version="1.0"?><testsuites failures="0" tests="2" name="AllTests"><testsuite name="S" tests="2"><testcase name="a" status="run" result="completed" classname="S"/><testcase classname="S" result="completed" status="run" name="b"/></testsuite></testsuites>',
    "wine64.unreadable_report": "<testsuites",
    # One passed, one skipped, one failed, one disabled.
    "wine32.with_report": '<?xml version="1.0"?><testsuites tests="4" name="AllTests"><testsuite name="S" tests="4"><testcase name="a" status="run" result="completed" classname="S"/><testcase name="b" status="run" result="skipped" classname="S"><skipped message="x"/></testcase><testcase classname="S" name="c" status="run" result="completed"><failure message="m"/></testcase><testcase name="DISABLED_d" status="notrun" result="suppressed" classname="S"/></testsuite></testsuites>',
}


@pytest.fixture
def run(tmp_path):
    """The lines for RELEASE, the reports split over two folders."""
    junit = tmp_path / "junit.xml"
    junit.write_text(JUNIT, encoding="utf-8")
    folders = [tmp_path / "one", tmp_path / "two"]
    for i, (name, text) in enumerate(REPORTS.items()):
        folders[i % 2].mkdir(exist_ok=True)
        (folders[i % 2] / f"{name}.xml").write_text(text, encoding="utf-8")

    def lines(release):
        entries = list(ElementTree.parse(junit).getroot().iter("testcase"))
        return count_cases.summary(entries, [str(f) for f in folders], release)
    return lines


# Worked out by hand from the entries above: CTest's verdict on those it did
# not run is failed for a missing file, no executable and a fixture that
# failed; skipped for the test's own skip and a disabled entry.
EXPECTED = [
    "native (logic, plain and sanitized; release image): 4 passed, 3 failed, 0 skipped; its entries took 6 s",
    "twin (64-bit): 0 passed, 2 failed, 1 skipped; its entries took 2 s",
    "release (32-bit, WoW64, native i386): 1 passed, 1 failed, 2 skipped; its entries took 3 s",
    "round trips (scripts/undo in a bare Debian 12 and 13): 1 passed, 0 failed, 1 skipped; its entries took 90 s",
    "elsewhere: 1 passed, 0 failed, 0 skipped; its entries took 1 s",
    "packages installed into bare Debians: 471",
    "skipped: round_trip.debian12: no bare Debian here: / is no mount point",
    "total: 7 passed, 6 failed, 4 skipped",
]


def test_each_part_counted_as_ctest_saw_it(run):
    assert run("32-bit, WoW64, native i386") == EXPECTED


def test_a_release_not_run_says_why(run):
    lines = run("not run: the kernel refuses 32-bit code")
    assert lines[2] == "release (32-bit, WoW64): not run: the kernel refuses 32-bit code"


def test_times_for_the_benchmarks(tmp_path, run, capsys):
    junit = tmp_path / "junit.xml"
    run("x")
    times = tmp_path / "times"
    count_cases.main(str(junit), str(times), "x")
    assert times.read_text().splitlines()[:2] == ["native.crashes_at_exit 1.5", "scripts.plain 0.5"]
    assert capsys.readouterr().out.splitlines()[-1] == "total: 6 passed, 4 failed, 2 skipped"
