"""A build's record names every package that shapes its bytes: the closure
of the build's tools over what is installed, each dependency's first
alternative that is installed (or provided) taken, as apt would have met
it; and it names the architecture it was built for."""
import pathlib
import sys

import pytest

LIBEXEC = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "libexec"
sys.path.insert(0, str(LIBEXEC))
from quillon_release import records  # noqa: E402

# what is installed: name -> (version, Pre-Depends, Depends, Provides) | the roots | the closure's names
CLOSURES = [
    ("the first alternative installed",
     {"tool": ("1", "", "first | second", ""), "first": ("1", "", "", ""), "second": ("1", "", "", "")},
     ["tool"], ["first", "tool"]),
    ("a later alternative, the first not installed",
     {"tool": ("1", "", "first | second (>= 2)", ""), "second": ("2", "", "", "")}, ["tool"], ["second", "tool"]),
    ("a virtual package, by what provides it",
     {"tool": ("1", "", "virtual", ""), "real": ("1", "", "", "virtual (= 1)")}, ["tool"], ["real", "tool"]),
    ("Pre-Depends too, and versions and architectures aside",
     {"tool": ("1", "early:any", "late (>= 1) [amd64]", ""), "early": ("1", "", "", ""), "late": ("1", "", "", "")},
     ["tool"], ["early", "late", "tool"]),
    ("a dependency of a dependency, and a cycle",
     {"tool": ("1", "", "library", ""), "library": ("1", "", "base", ""), "base": ("1", "", "library", "")},
     ["tool"], ["base", "library", "tool"]),
]


@pytest.mark.parametrize("what, installed, roots, names", CLOSURES, ids=[case[0] for case in CLOSURES])
def test_the_closure_takes_what_is_installed(monkeypatch, what, installed, roots, names):
    listing = "".join(f"ii \t{name}:amd64\t{version}\t{pre}\t{depends}\t{provides}\n"
                      for name, (version, pre, depends, provides) in installed.items())
    monkeypatch.setattr(records.subprocess, "run",
                        lambda command, **_: records.subprocess.CompletedProcess(command, 0, listing, ""))
    assert sorted(records.closure(roots, "amd64")) == names, what


def test_a_root_not_installed_is_named(monkeypatch):
    monkeypatch.setattr(records.subprocess, "run",
                        lambda command, **_: records.subprocess.CompletedProcess(command, 0, "", ""))
    with pytest.raises(ValueError, match="not installed: cmake"):
        records.closure(["cmake"], "amd64")


@pytest.mark.parametrize("preset", ["win32", "win64"])
def test_the_record_names_its_build(monkeypatch, tmp_path, preset):
    monkeypatch.setattr(records, "closure", lambda roots, native: {"cmake": "3.25.1-1", "libc6": "2.36-9"})
    monkeypatch.setattr(records, "native_architecture", lambda: "amd64")
    (tmp_path / "Quillon.exe").write_bytes(b"MZ the build")
    records.write(preset, str(tmp_path / "Quillon.exe"), str(tmp_path / "Quillon.buildinfo"), "0123abc")
    record = records.Record(str(tmp_path / "Quillon.buildinfo"))
    assert record.fields["Architecture"] == preset
    assert record.commit == "0123abc"
    assert record.depends == {"cmake": "3.25.1-1"}
    assert record.sha256 == "5b9f2c99012b62a9ae7b06cb2b98dfce651ae37cd9d86f4d4a8aaef5def36894"
