#!/usr/bin/env bash
# scripts/libexec/count_cases.py against CTest and GoogleTest reports written here:
# its counts must agree with what CTest saw, whatever order the attributes
# come in.
set -euo pipefail
counter=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/reports"
cat >"$work/junit.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="x" tests="8">
	<testcase classname="a" time="1.5" status="fail" name="crashes.at.exit">
		<failure message="Failed"/>
	</testcase>
	<testcase status="run" time="0.1" name="plain" classname="plain"/>
	<testcase name="unreadable.report" classname="c" time="0.2" status="run"/>
	<testcase name="with.report" time="3" classname="d" status="run"/>
	<testcase name="missing.file" classname="e" time="0" status="notrun">
		<skipped message="Required Files Missing"/>
	</testcase>
	<testcase name="no.executable" classname="f" time="0" status="notrun">
		<skipped message="Unable to find executable"/>
	</testcase>
	<testcase name="asked.to.skip" classname="g" time="0.1" status="notrun">
		<skipped message="SKIP_RETURN_CODE=77"/>
	</testcase>
	<testcase name="switched.off" classname="h" time="0" status="disabled"/>
</testsuite>
XML
# Every case passed, then the program failed on its way out.
cat >"$work/reports/crashes.at.exit.xml" <<'XML'
<?xml version="1.0"?><testsuites failures="0" tests="2" name="AllTests"><testsuite name="S" tests="2"><testcase name="a" status="run" result="completed" classname="S"/><testcase classname="S" result="completed" status="run" name="b"/></testsuite></testsuites>
XML
echo "<testsuites" >"$work/reports/unreadable.report.xml"
# One passed, one skipped, one failed, one disabled.
cat >"$work/reports/with.report.xml" <<'XML'
<?xml version="1.0"?><testsuites tests="4" name="AllTests"><testsuite name="S" tests="4"><testcase name="a" status="run" result="completed" classname="S"/><testcase name="b" status="run" result="skipped" classname="S"><skipped message="x"/></testcase><testcase classname="S" name="c" status="run" result="completed"><failure message="m"/></testcase><testcase name="DISABLED_d" status="notrun" result="suppressed" classname="S"/></testsuite></testsuites>
XML
counts=$(python3 "$counter" "$work/junit.xml" "$work/reports" "$work/times")
# CTest's own verdict on the four entries it did not run: two failed (a
# required file missing, no executable), two not (skipped, disabled).
expected="4 5 4"
echo "counted: $counts (passed failed skipped), expected: $expected"
[ "$counts" = "$expected" ]
[ "$(cut -d' ' -f1 "$work/times" | tr '\n' ' ')" = "crashes.at.exit plain unreadable.report with.report missing.file no.executable asked.to.skip switched.off " ]
