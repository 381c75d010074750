"""releases/signer.sha256 read in its one form, and every other line
refused by its file and line: never read as "no signer is pinned"."""
import pathlib
import subprocess
import sys

import pytest

LIBEXEC = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "libexec"
sys.path.insert(0, str(LIBEXEC))
from quillon_release import pins as signer_pins  # noqa: E402

HEX = "9f" * 32
COLONS = ":".join(["9F"] * 32)
OTHER = "0a" * 32


@pytest.mark.parametrize("what, text, pinned", [
    ("no line", "", []),
    ("comments and blank lines only", "# none yet\n\n   \n\t# indented\n", []),
    ("openssl's output", f"sha256 Fingerprint={COLONS}\n", [HEX]),
    ("openssl 1.1's output", f"SHA256 Fingerprint={COLONS}\n", [HEX]),
    ("bare hex", f"{HEX}\n", [HEX]),
    ("colons, lower case", f"{COLONS.lower()}\n", [HEX]),
    ("no final newline", HEX, [HEX]),
    ("CRLF", f"# maker\r\n{HEX}\r\n{OTHER}\r\n", [HEX, OTHER]),
    ("CRLF without a final one", f"{HEX}\r\n{OTHER}", [HEX, OTHER]),
    ("a trailing comment", f"{HEX}  # the 2027 key\n", [HEX]),
    ("a tab before the comment", f"{HEX}\t# the 2027 key\n", [HEX]),
    ("spaces around", f"  {HEX}  \n", [HEX]),
    ("two, in order", f"{OTHER}\n{HEX}\n", [OTHER, HEX]),
])
def test_the_one_form_is_read(what, text, pinned):
    assert signer_pins.pins(text, "signer.sha256") == pinned, what


@pytest.mark.parametrize("what, text, line", [
    ("one digit short", f"{HEX[:-1]}\n", 1),
    ("one digit over", f"{HEX}0\n", 1),
    ("not hex", f"{'zz' * 32}\n", 1),
    ("SHA-1's length", f"{'ab' * 20}\n", 1),
    ("a comment without a space", f"{HEX}#note\n", 1),
    ("another digest's name", f"SHA1 Fingerprint={COLONS}\n", 1),
    ("a bad line among good ones", f"{HEX}\n# fine\nnot a pin\n{OTHER}\n", 3),
    ("a bad line last, without a newline", f"{HEX}\nnot a pin", 2),
    ("a lone CR inside", f"{HEX}\rx\n", 1),
    ("two fingerprints on a line", f"{HEX} {OTHER}\n", 1),
])
def test_any_other_line_is_refused_by_its_line(what, text, line):
    with pytest.raises(signer_pins.PinError, match=rf"^signer\.sha256:{line}: "):
        signer_pins.pins(text, "signer.sha256")


@pytest.mark.parametrize("what, data, said", [
    ("a good file", f"# maker\r\n{HEX}".encode(), [HEX]),
    ("a bad line", f"{HEX}\nnot a pin\n".encode(), ":2: not a SHA-256 fingerprint"),
    ("not ASCII", f"# maker\n{HEX}\n".encode().replace(b"maker", b"m\xe4ker"), "not plain ASCII"),
    ("no file", None, "No such file"),
])
def test_a_file_is_read_whole_or_refused_naming_it(tmp_path, what, data, said):
    path = tmp_path / "signer.sha256"
    if data is not None:
        path.write_bytes(data)
    if isinstance(said, list):
        assert signer_pins.read(str(path)) == said, what
    else:
        with pytest.raises(signer_pins.PinError) as refused:
            signer_pins.read(str(path))
        assert said in str(refused.value) and str(path) in str(refused.value), (what, refused.value)


def test_verify_release_stops_as_wrong_use_on_an_unreadable_pin(tmp_path):
    """A copy of the scripts, whose releases/signer.sha256 has a bad line:
    verify-release ends as wrong use, naming it, before it builds."""
    repo = LIBEXEC.parents[1]
    subprocess.run(["cp", "-r", str(repo / "scripts"), str(repo / "releases"), str(tmp_path)], check=True)
    (tmp_path / "releases" / "signer.sha256").write_text(f"{HEX}\r\n{HEX} trailing words\r\n")
    (tmp_path / "copy.exe").write_bytes(b"MZ")
    run = subprocess.run(["bash", str(tmp_path / "scripts" / "verify-release"), str(tmp_path / "copy.exe")],
                         capture_output=True, text=True, timeout=300)
    assert run.returncode == 2, run.stdout + run.stderr
    assert "signer.sha256:2: not a SHA-256 fingerprint" in run.stderr, run.stderr
    assert not (tmp_path / "out").exists(), "it built before it read the pins"
