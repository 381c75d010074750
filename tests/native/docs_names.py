#!/usr/bin/env python3
"""The names the README and docs/ give that the checkout no longer has: a
command in scripts/, an option of one (as its --help shows it), a QUILLON_
variable, a CMake preset, a test, and a CTest filter that matches no test.
Prints a line for each and fails; prints nothing where every name is there.

  docs_names.py REPO DOC...
"""
import json
import os
import pathlib
import re
import subprocess
import sys

# Options of the other tools the docs show, which scripts/ does not answer for.
OTHER_TOOLS = ("ctest", "cmake", "git", "openssl", "osslsigncode", "apt-get", "sudo", "wine")


def code_spans(text: str):
    """The text of fenced code blocks, line by line (a line ending with a
    backslash joined to the next), and of `inline code`."""
    spans, fenced = [], False
    for line in text.splitlines():
        if line.startswith("```"):
            fenced = not fenced
        elif fenced:
            if spans and spans[-1].endswith("\\"):
                spans[-1] = spans[-1][:-1] + " " + line.strip()
            else:
                spans.append(line)
    for line in text.splitlines():
        spans += re.findall(r"`([^`\n]+)`", line)
    return [s.strip() for s in spans if s.strip()]


def help_of(repo: pathlib.Path, command: str) -> str:
    try:
        return subprocess.run([str(repo / "scripts" / command), "--help"], capture_output=True,
                              text=True, timeout=60).stdout
    except (OSError, subprocess.TimeoutExpired):
        return ""


def test_names(repo: pathlib.Path):
    """CTest's entries, by the CMake files that add them, and the test cases
    the test sources define (Suite.Case)."""
    entries, cases = set(), set()
    # The Windows suites are named by the width of the program they run.
    widths = ("wine64", "wine32")
    for cmake in [*repo.glob("tests/**/CMakeLists.txt"), repo / "tests" / "whole_run.cmake"]:
        text = cmake.read_text()
        for name in re.findall(r"add_test\((?:NAME )?([\w.${}]+)", text):
            names = [name.replace("${wine_prefix}", w) for w in widths] if "${wine_prefix}" in name else [name]
            entries |= {re.sub(r"\$\{[^}]*\}", "", n) for n in names}
        entries |= {f"{w}.{n}" for n in re.findall(r"quillon_wine_(?:suite|test)\((\w+)", text) for w in widths}
        if "gtest_discover_tests(" in text:
            for source in cmake.parent.glob("*_test.cpp"):
                entries |= {f"{prefix}.{s}.{c}" for s, c in
                            re.findall(r"^TEST(?:_F|_P)?\((\w+), (\w+)\)", source.read_text(), re.M)
                            for prefix in ("native", "sanitized")}
    for source in repo.glob("tests/**/*.cpp"):
        cases |= {f"{s}.{c}" for s, c in re.findall(r"^TEST(?:_F|_P)?\((\w+), (\w+)\)", source.read_text(), re.M)}
    return entries, cases


def sources(repo: pathlib.Path):
    """Every file of the checkout that could read a setting: all but the
    docs, pictures, this test's own files, git's data and the build tree
    (which other tests change while this one reads)."""
    for folder, folders, files in os.walk(repo):
        if pathlib.Path(folder) == repo:
            folders[:] = [f for f in folders if f not in ("out", ".git")]
        for name in files:
            path = pathlib.Path(folder, name)
            if path.suffix not in (".md", ".png") and name not in ("docs_names.py", "docs_commands_test.sh"):
                yield path


class Checkout:
    """What the checkout has, read once for every doc: presets, tests,
    the text that could read a setting, and each command's --help."""

    def __init__(self, repo: pathlib.Path):
        presets = json.loads((repo / "CMakePresets.json").read_text())
        self.presets = {p["name"] for kind in ("configurePresets", "buildPresets", "testPresets")
                        for p in presets.get(kind, [])}
        self.entries, self.cases = test_names(repo)
        self.source_text = "\n".join(path.read_text(errors="replace") for path in sources(repo))
        self.helps = {path.name: help_of(repo, path.name) for path in (repo / "scripts").iterdir()
                      if path.is_file() and os.access(path, os.X_OK)}


def stale_names(checkout: Checkout, doc: pathlib.Path):
    text = doc.read_text()
    problems = []
    preset_names, entries, cases, helps = checkout.presets, checkout.entries, checkout.cases, checkout.helps
    for command in sorted(set(re.findall(r"\bscripts/([a-z][a-z-]*)\b(?![./])", text))):
        if command not in helps:
            problems.append(f"scripts/{command}: no such command")
    all_helps = "\n".join(helps.values())
    for span in code_spans(text):
        words = span.split()
        at = next((i for i, w in enumerate(words) if re.fullmatch(r"(\S*/)?scripts/[a-z-]+", w)), None)
        if at is not None:
            command = words[at].rsplit("/", 1)[1]
            for option in re.findall(r"(?<![\w-])(--?[a-zA-Z][\w-]*)", " ".join(words[at + 1:])):
                if option in ("--help", "-h"):
                    continue
                if command in helps and not re.search(rf"(?<![\w-]){re.escape(option)}(?![\w-])", helps[command]):
                    problems.append(f"scripts/{command} {option}: no such option in its --help")
        elif words and words[0] not in OTHER_TOOLS:
            for option in re.findall(r"^(--[a-z][\w-]*)", span):
                if not re.search(rf"(?<![\w-]){re.escape(option)}(?![\w-])", all_helps):
                    problems.append(f"{option}: no command in scripts/ has this option")
        if words and words[0] == "ctest":
            line = " ".join(words)
            preset = re.search(r"--preset (\S+)", line)
            if preset and preset.group(1) not in preset_names:
                problems.append(f"{line}: no preset {preset.group(1)}")
            regex = re.search(r"-R (\S+)", line)
            if regex and not any(re.search(regex.group(1), e) for e in entries):
                problems.append(f"{line}: no test matches {regex.group(1)}")
        for preset in re.findall(r"--preset (\S+)", span):
            if preset not in preset_names:
                problems.append(f"--preset {preset}: no such preset")
        if re.fullmatch(r"(wine|native|scripts|release)\.\w[\w.]*", span) and span not in entries:
            problems.append(f"{span}: no such test")
        if re.fullmatch(r"[A-Z]\w+\.[A-Z]\w+", span) and span not in cases:
            problems.append(f"{span}: no such test case")
    for variable in sorted(set(re.findall(r"\bQUILLON_[A-Z0-9_]+", text))):
        if not re.search(rf"\b{variable}\b", checkout.source_text):
            problems.append(f"{variable}: nothing in the checkout reads it")
    return [f"{doc.name}: {p}" for p in dict.fromkeys(problems)]


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    checkout = Checkout(pathlib.Path(argv[1]))
    problems = [p for doc in argv[2:] for p in stale_names(checkout, pathlib.Path(doc))]
    if problems:
        print("\n".join(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
