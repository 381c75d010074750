"""verify-release ends in one of four ways, and only a finding is "differs":
a table of faults injected into each step of the check, each with the
verdict and the exit status it must end with. Every step but the one a
case breaks is a stand-in that succeeds, so the case shows what that one
fault alone leads to."""
import pathlib
import subprocess
import sys

import pytest
from asn1crypto import pem, x509

LIBEXEC = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "libexec"
sys.path.insert(0, str(LIBEXEC))
from quillon_release import envelope, published, rebuild, revocation, shape, verify  # noqa: E402
from quillon_release.revocation import Judgement  # noqa: E402
from quillon_release.shape import ImageChanged, Shape, ShapeError  # noqa: E402


@pytest.fixture(scope="module")
def signer(tmp_path_factory):
    folder = tmp_path_factory.mktemp("signer")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                    "-keyout", str(folder / "key.pem"), "-out", str(folder / "signer.pem"), "-subj", "/CN=Maker",
                    "-days", "1"], check=True, capture_output=True, timeout=60)
    return x509.Certificate.load(pem.unarmor((folder / "signer.pem").read_bytes())[2])


class StandInImage:
    machine = "i386"

    def __init__(self, data):
        pass


def raises(error):
    def step(*_arguments, **_keywords):
        raise error
    return step


def returns(value):
    return lambda *_arguments, **_keywords: value


CHECKED = [Judgement("checked", "checked /CN=Maker: not revoked (given list.crl)")]


def good_steps(signer, tmp_path):
    """Each step of the check as it goes when all is well."""
    build = tmp_path / "Quillon.exe"
    build.write_bytes(b"the build")
    return {
        (envelope, "Image"): StandInImage,
        (rebuild, "build_here"): returns(str(build)),
        (envelope, "envelope_problems"): returns(([], b"the signature")),
        (shape, "check"): returns(Shape(shape.WRITERS[bytes.fromhex("030100")], [signer], None, [])),
        (revocation, "judge"): returns(CHECKED),
        (verify.Check, "verify_with_osslsigncode"): returns(None),
        (verify.Check, "compare"): returns((b"the build", "this machine (Debian 12)")),
        (published, "for_build"): returns(None),
        (rebuild, "commit"): returns("0123abc"),
        (rebuild, "has_changes"): returns(False),
    }


REVOKED = [Judgement("revoked", "revoked /CN=Maker (serial 7): key compromise, since 2026-01-01 00:00:00 UTC")]
UNCHECKED = [Judgement("unchecked", "unchecked /CN=Maker: its list could not be fetched: http://x/y.crl: refused")]

# the step broken | what it does instead | exit status | the verdict's first words
FAULTS = [
    ("nothing", None, None, 0, "identical: this signed exe is this source"),
    ("the copy is no PE file", (envelope, "Image"), raises(ValueError("not a PE file")), 1,
     "differs: copy.exe is not a Windows program"),
    ("the build fails", (rebuild, "build_here"), raises(rebuild.BuildFailed("make: *** Error 2")), 3,
     "unproven: this checkout could not be built here"),
    ("the build meets an error no step expects", (rebuild, "build_here"), raises(KeyError("PATH")), 3,
     "unproven: an error stopped the check: KeyError"),
    ("the envelope holds more", (envelope, "envelope_problems"), returns((["a", "b"], b"")), 1,
     "differs: its certificate table holds more than the one signature signing makes"),
    ("a field is not as signing writes it", (shape, "check"),
     raises(ShapeError("SignerInfo.sid: not the certificate's issuer")), 1,
     "differs: its signature is not in the shape signing makes: SignerInfo.sid"),
    ("the image changed after signing", (shape, "check"),
     raises(ImageChanged("SignedData.encapContentInfo.content.messageDigest.digest: not the hash of this image")), 1,
     "differs: the image was changed after it was signed"),
    ("the reader recurses too deep", (shape, "check"), raises(RecursionError("maximum recursion depth")), 3,
     "unproven: an error stopped the check: RecursionError"),
    ("a certificate is revoked", (revocation, "judge"), returns(REVOKED), 1,
     "differs: a certificate of its chains is revoked:"),
    ("a list cannot be had", (revocation, "judge"), returns(UNCHECKED), 3,
     "unproven: this signed exe is this source, but revocation could not be checked:"),
    ("the lists' deadline passes", (revocation, "judge"), raises(TimeoutError("the bound passed")), 3,
     "unproven: an error stopped the check: TimeoutError"),
    ("osslsigncode hangs", (verify.Check, "verify_with_osslsigncode"),
     raises(subprocess.TimeoutExpired("osslsigncode", 300)), 3, "unproven: an error stopped the check: TimeoutExpired"),
    ("the comparison runs out of memory", (verify.Check, "compare"), raises(MemoryError()), 3,
     "unproven: an error stopped the check: MemoryError"),
    ("the published rows cannot be read", (published, "for_build"), raises(OSError("Input/output error")), 3,
     "unproven: an error stopped the check: OSError"),
    ("git cannot say the commit", (rebuild, "commit"), raises(FileNotFoundError("git")), 3,
     "unproven: an error stopped the check: FileNotFoundError"),
]


@pytest.mark.parametrize("what, step, instead, status, words", FAULTS, ids=[fault[0] for fault in FAULTS])
def test_each_fault_ends_as_it_must(monkeypatch, capsys, tmp_path, signer, what, step, instead, status, words):
    steps = good_steps(signer, tmp_path)
    if step:
        steps[step] = instead
    for (owner, name), value in steps.items():
        monkeypatch.setattr(owner, name, value)
    copy = tmp_path / "copy.exe"
    copy.write_bytes(b"MZ")
    monkeypatch.chdir(tmp_path)
    ended = verify.main(["verify-release", "copy.exe", "--signer", shape.fingerprint(signer)])
    said = capsys.readouterr()
    assert ended == status, (what, said.out, said.err)
    first = (said.out or said.err).splitlines()[0]
    assert first.startswith(words), (what, first)


def test_a_signer_that_is_not_the_maker_differs(monkeypatch, capsys, tmp_path, signer):
    for (owner, name), value in good_steps(signer, tmp_path).items():
        monkeypatch.setattr(owner, name, value)
    (tmp_path / "copy.exe").write_bytes(b"MZ")
    ended = verify.main(["verify-release", str(tmp_path / "copy.exe"), "--signer", "ab" * 32])
    assert ended == 1 and capsys.readouterr().out.startswith("differs: its signer is not the maker: /CN=Maker")


def test_an_interrupted_check_has_no_verdict(monkeypatch, capsys, tmp_path, signer):
    for (owner, name), value in good_steps(signer, tmp_path).items():
        monkeypatch.setattr(owner, name, value)
    monkeypatch.setattr(rebuild, "build_here", raises(KeyboardInterrupt()))
    (tmp_path / "copy.exe").write_bytes(b"MZ")
    ended = verify.main(["verify-release", str(tmp_path / "copy.exe")])
    said = capsys.readouterr()
    assert ended == 130 and "stopped" in said.err and said.out == "", (ended, said)


# the arguments (COPY: a file that is there) | the words of the refusal
WRONG_USE = [
    ("no copy", [], "the signed copy to check is not a file that is there"),
    ("a copy that is not there", ["missing.exe"], "the signed copy to check is not a file that is there"),
    ("--ca without its file", ["COPY", "--ca"], "--ca takes a file that is there, not ''"),
    ("--tsa-ca naming no file", ["COPY", "--tsa-ca", "missing.pem"], "--tsa-ca takes a file that is there"),
    ("--ca naming a file of no certificate", ["COPY", "--ca", "COPY"], "--ca: "),
    ("--crl naming a file that is no list", ["COPY", "--crl", "COPY"], "--crl: "),
    ("--signer that is no fingerprint", ["COPY", "--signer", "abc"], "--signer: not a SHA-256 fingerprint"),
    ("--record without its Debian", ["COPY", "--record", "RECORD"], "--record: "),
    ("--published that is no signature", ["COPY", "--published", "COPY"], "--published: "),
    ("an option it does not know", ["COPY", "--fast"], "'--fast' is no option"),
    ("two copies", ["COPY", "COPY"], "'COPY' is no option or second file"),
]


@pytest.mark.parametrize("what, arguments, words", WRONG_USE, ids=[case[0] for case in WRONG_USE])
def test_wrong_use_is_named_and_nothing_is_built(monkeypatch, capsys, tmp_path, signer, what, arguments, words):
    for (owner, name), value in good_steps(signer, tmp_path).items():
        monkeypatch.setattr(owner, name, value)
    monkeypatch.setattr(rebuild, "build_here", raises(AssertionError("it built")))
    (tmp_path / "COPY").write_bytes(b"MZ")
    (tmp_path / "RECORD").write_text("Format: 1.0\nSource: quillon\n")
    monkeypatch.chdir(tmp_path)
    ended = verify.main(["verify-release", *arguments])
    said = capsys.readouterr()
    assert ended == 2, (what, said.out, said.err)
    assert said.err.startswith("wrong use: ") and words in said.err, (what, said.err)


# what osslsigncode verify says (its output, its exit status) | exit | words
OSSLSIGNCODE = [
    ("its verdict: ok", ("Signature verification: ok\n", 0), None, None),
    ("its verdict: failed, for other bytes", ("Calculated message digest : MISMATCH\nSignature verification: failed\n",
                                              1), 1, "differs: its signature does not verify: it was made for other"),
    ("its verdict: failed, with an error", ("Error: certificate has expired\nSignature verification: failed\n", 1), 1,
     "differs: its signature does not verify: certificate has expired"),
    ("the time-stamp's verdict: failed",
     ("Timestamp Server Signature verification: failed\nSignature verification: ok\n", 1), 1,
     "differs: its time-stamp does not verify"),
    ("a crash, saying nothing", ("", -11), 3, "unproven: osslsigncode verify gave no verdict"),
    ("two verdicts, where the shape allows one signature",
     ("Signature verification: ok\nSignature verification: ok\n", 0), 3, "unproven: osslsigncode verify gave no"),
    ("a verdict it does not give", ("Signature verification: maybe\n", 0), 3, "unproven: osslsigncode verify gave no"),
]


@pytest.mark.parametrize("what, said, status, words", OSSLSIGNCODE, ids=[case[0] for case in OSSLSIGNCODE])
def test_only_osslsigncodes_own_verdict_decides(monkeypatch, capsys, tmp_path, signer, what, said, status, words):
    steps = good_steps(signer, tmp_path)
    del steps[(verify.Check, "verify_with_osslsigncode")]
    for (owner, name), value in steps.items():
        monkeypatch.setattr(owner, name, value)
    output, code = said
    monkeypatch.setattr(verify.subprocess, "run",
                        lambda command, **_: subprocess.CompletedProcess(command, 0 if "--help" in command else code,
                                                                         "" if "--help" in command else output, ""))
    (tmp_path / "copy.exe").write_bytes(b"MZ")
    ended = verify.main(["verify-release", str(tmp_path / "copy.exe"), "--signer", shape.fingerprint(signer)])
    first = capsys.readouterr().out.splitlines()[0]
    assert ended == (status or 0), (what, first)
    assert first.startswith(words or "identical: this signed exe is this source"), (what, first)


# Where the verdict goes: a terminal or file that takes it, one that is
# full, a pipe no one reads. A copy that is no PE file is a finding made
# before anything is built.
OUTPUTS = [
    ("written", "file", 1, "differs: copy.exe is not a Windows program"),
    ("standard output full", "/dev/full", 3, "unproven: the verdict could not be written"),
    ("standard output closed", "closed pipe", 3, "unproven: the verdict could not be written"),
]


@pytest.mark.parametrize("what, output, status, words", OUTPUTS, ids=[case[0] for case in OUTPUTS])
def test_a_verdict_that_cannot_be_written_is_unproven(tmp_path, signer, what, output, status, words):
    (tmp_path / "copy.exe").write_bytes(b"MZ")
    command = [sys.executable, "-B", str(LIBEXEC / "verify_release.py"), "copy.exe",
               "--signer", shape.fingerprint(signer)]
    if output == "closed pipe":
        process = subprocess.Popen(command, cwd=tmp_path, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        process.stdout.close()
        errors = process.communicate(timeout=120)[1].decode()
        ended, said = process.returncode, errors
    else:
        with open(tmp_path / "verdict" if output == "file" else output, "wb") as out:
            done = subprocess.run(command, cwd=tmp_path, stdout=out, stderr=subprocess.PIPE, timeout=120)
        ended, said = done.returncode, done.stderr.decode()
        if output == "file":
            said = (tmp_path / "verdict").read_text()
    assert ended == status, (what, said)
    assert said.startswith(words), (what, said)
    assert "Traceback" not in said, (what, said)
