"""verify-release ends in one of four ways, and only a finding is "differs":
a table of faults injected into each step of the check, each with the
verdict and the exit status it must end with. Every step but the one a
case breaks is a stand-in that succeeds, so the case shows what that one
fault alone leads to."""
import datetime
import hashlib
import os
import pathlib
import subprocess
import sys

import pytest
from asn1crypto import pem, x509

LIBEXEC = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "libexec"
sys.path.insert(0, str(LIBEXEC))
from quillon_release import chain, checkout, envelope, given, published, rebuild, revocation, second_opinion, shape, verify  # noqa: E402
from quillon_release.revocation import Judgement  # noqa: E402
from quillon_release.shape import ImageChanged, Shape, ShapeError, Stamp  # noqa: E402
from certificates import DAY, NOW  # noqa: E402
import pe_files  # noqa: E402


@pytest.fixture(scope="module")
def signer(tmp_path_factory):
    folder = tmp_path_factory.mktemp("signer")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                    "-keyout", str(folder / "key.pem"), "-out", str(folder / "signer.pem"), "-subj", "/CN=Maker",
                    "-days", "1"], check=True, capture_output=True, timeout=60)
    return x509.Certificate.load(pem.unarmor((folder / "signer.pem").read_bytes())[2])


class StandInImage:
    machine = "i386"
    linker = "2.40"
    signed = True

    def __init__(self, data):
        pass

    def other_kind(self):
        return None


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
        (chain, "carried_on"): lambda embedded, given: embedded,
        (chain, "validate"): returns([]),
        (revocation, "judge"): returns(CHECKED),
        (verify.Check, "second_opinion"): returns(None),
        (verify.Check, "compare"): returns((b"the build", "this machine (Debian 12)")),
        (published, "for_build"): returns(None),
        (checkout, "commit"): returns("0123abc"),
        (checkout, "has_changes"): returns(False),
    }


REVOKED = [Judgement("revoked", "revoked /CN=Maker (serial 7): key compromise, since 2026-01-01 00:00:00 UTC")]
UNCHECKED = [Judgement("unchecked", "unchecked /CN=Maker: its list could not be fetched: http://x/y.crl: refused")]

# the step broken | what it does instead | exit status | the verdict's first words
FAULTS = [
    ("nothing", None, None, 0, "identical: this signed exe is this source"),
    ("the copy is no PE file", (envelope, "Image"), raises(ValueError("not a PE file")), 1,
     "differs: copy.exe is not a Windows program"),
    ("a Windows program of another machine", (envelope, "Image"),
     type("Arm64", (StandInImage,), {"machine": "ARM64", "other_kind": lambda self: "a Windows program for ARM64"}),
     1, "differs: copy.exe is neither the release nor its twin: it is a Windows program for ARM64"),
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
    ("a chain breaks a rule", (chain, "validate"),
     lambda path, *_: [chain.Broken(path[0], "certificate has expired")], 1, "differs: its signer's chain breaks the rules of a chain for code signing"),
    ("openssl gives no verdict", (chain, "validate"), raises(chain.ToolFailed("openssl verify gave no verdict")), 3,
     "unproven: openssl verify gave no verdict"),
    ("a certificate is revoked", (revocation, "judge"), returns(REVOKED), 1,
     "differs: a certificate of its chains is revoked:"),
    ("a list cannot be had", (revocation, "judge"), returns(UNCHECKED), 3,
     "unproven: this signed exe is this source, but revocation could not be checked:"),
    ("the lists' deadline passes", (revocation, "judge"), raises(TimeoutError("the bound passed")), 3,
     "unproven: an error stopped the check: TimeoutError"),
    ("osslsigncode hangs", (verify.Check, "second_opinion"),
     raises(subprocess.TimeoutExpired("osslsigncode", 300)), 3, "unproven: an error stopped the check: TimeoutExpired"),
    ("the comparison runs out of memory", (verify.Check, "compare"), raises(MemoryError()), 3,
     "unproven: an error stopped the check: MemoryError"),
    ("the published rows cannot be read", (published, "for_build"), raises(OSError("Input/output error")), 3,
     "unproven: an error stopped the check: OSError"),
    ("git cannot say the commit", (checkout, "commit"), raises(FileNotFoundError("git")), 3,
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
    ended = verify.main(["verify-release", "copy.exe", "--signer", chain.fingerprint(signer)])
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
    ("a copy that is a folder", ["."], "the signed copy to check is not a regular file: '.'"),
    ("a copy that is a device", ["/dev/zero"], "the signed copy to check is not a regular file: '/dev/zero'"),
    ("a copy that is a FIFO", ["FIFO"], "the signed copy to check is not a regular file: 'FIFO'"),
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
    os.mkfifo(tmp_path / "FIFO")
    monkeypatch.chdir(tmp_path)
    ended = verify.main(["verify-release", *arguments])
    said = capsys.readouterr()
    assert ended == 2, (what, said.out, said.err)
    assert said.err.startswith("wrong use: ") and words in said.err, (what, said.err)
    # The usage follows, a line of it a line.
    assert "\n  --ca        the roots the signature must chain to" in said.err, (what, said.err)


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
    del steps[(verify.Check, "second_opinion")]
    for (owner, name), value in steps.items():
        monkeypatch.setattr(owner, name, value)
    output, code = said
    monkeypatch.setattr(second_opinion.subprocess, "run",
                        lambda command, **_: subprocess.CompletedProcess(command, 0 if "--help" in command else code,
                                                                         "" if "--help" in command else output, ""))
    (tmp_path / "copy.exe").write_bytes(b"MZ")
    ended = verify.main(["verify-release", str(tmp_path / "copy.exe"), "--signer", chain.fingerprint(signer)])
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
    command = [sys.executable, "-I", "-B", str(LIBEXEC / "verify_release.py"), "copy.exe",
               "--signer", chain.fingerprint(signer)]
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


def test_every_step_judges_the_copy_as_first_read(monkeypatch, capsys, tmp_path, signer):
    """The copy on disk is put back to other bytes while this checkout
    builds (between the check's read and the tools'): osslsigncode's verify
    and remove-signature still read the bytes first read, and the verdict
    names their hash."""
    steps = good_steps(signer, tmp_path)
    del steps[(verify.Check, "second_opinion")], steps[(verify.Check, "compare")]
    for (owner, name), value in steps.items():
        monkeypatch.setattr(owner, name, value)
    copy = tmp_path / "copy.exe"
    first, later = b"MZ the forged copy", b"MZ the genuine copy"
    copy.write_bytes(first)

    def build_and_swap(preset):
        copy.write_bytes(later)
        return str(tmp_path / "Quillon.exe")
    monkeypatch.setattr(rebuild, "build_here", build_and_swap)
    read_by_tools = []

    def tool(command, **_):
        if "--help" in command:
            return subprocess.CompletedProcess(command, 0, "", "")
        path = command[command.index("-in") + 1]
        read_by_tools.append((command[1], pathlib.Path(path).read_bytes()))
        if command[1] == "remove-signature":
            pathlib.Path(command[command.index("-out") + 1]).write_bytes(b"the build")
            return subprocess.CompletedProcess(command, 0, "Succeeded\n", "")
        return subprocess.CompletedProcess(command, 0, "Signature verification: ok\n", "")
    monkeypatch.setattr(subprocess, "run", tool)
    monkeypatch.setattr(envelope, "attach", returns(b"not the copy"))
    monkeypatch.setattr(envelope, "difference", returns("headers"))
    ended = verify.main(["verify-release", str(copy), "--signer", chain.fingerprint(signer)])
    said = capsys.readouterr().out
    assert read_by_tools == [("verify", first), ("remove-signature", first)], read_by_tools
    assert ended == 1 and said.startswith("differs: this checkout's build with its signature gives other bytes"), said
    assert f"judged: the copy's bytes, sha256 {hashlib.sha256(first).hexdigest()}" in said.splitlines(), said


# what osslsigncode remove-signature does | the record given (its build's hash) | exit | words
UNSIGNED = [
    ("it fails", ("", 1, None), None, 3, "unproven: osslsigncode remove-signature failed (exit 1"),
    ("a record of another build", ("the build of Debian 13", 0, None), "ab" * 32, 2,
     "wrong use: --record: RECORD records the build with sha256 " + "ab" * 32 + ", but the copy's unsigned part "
     "has sha256 " + hashlib.sha256(b"the build of Debian 13").hexdigest()),
    ("a record of another build, the copy this machine's", ("", 0, "the build"), "ab" * 32, 2,
     "wrong use: --record: RECORD records the build with sha256 " + "ab" * 32),
    ("the record of its build", ("the build of Debian 13", 0, None),
     hashlib.sha256(b"the build of Debian 13").hexdigest(), 1, "differs: its unsigned part (sha256 "),
]


@pytest.mark.parametrize("what, removal, recorded, status, words", UNSIGNED, ids=[case[0] for case in UNSIGNED])
def test_the_unsigned_part_is_the_records(monkeypatch, capsys, tmp_path, signer, what, removal, recorded, status,
                                           words):
    steps = good_steps(signer, tmp_path)
    del steps[(verify.Check, "compare")]
    for (owner, name), value in steps.items():
        monkeypatch.setattr(owner, name, value)
    unsigned, code, attached = removal
    monkeypatch.setattr(envelope, "attach", returns(b"MZ" if attached else b"not the copy"))
    monkeypatch.setattr(envelope, "Image", StandInImage)
    monkeypatch.setattr(envelope, "difference", returns("headers"))
    monkeypatch.setattr(verify, "listed_in_readme", returns(""))
    monkeypatch.setattr(verify, "moved", returns([]))

    run = subprocess.run

    def removes(command, **keywords):
        if command[0] != "osslsigncode":
            return run(command, **keywords)
        if code == 0:
            pathlib.Path(command[command.index("-out") + 1]).write_bytes(unsigned.encode())
        return subprocess.CompletedProcess(command, code, "", "Error: cannot read it\n" if code else "")
    monkeypatch.setattr(verify.subprocess, "run", removes)
    (tmp_path / "copy.exe").write_bytes(b"MZ")
    arguments = ["verify-release", "copy.exe", "--signer", chain.fingerprint(signer), "--here"]
    if recorded:
        (tmp_path / "RECORD").write_text(f"Format: 1.0\nSource: quillon\nChecksums-Sha256:\n {recorded} 9 Quillon.exe\n"
                                         "X-Debian-Release: 13\n")
        arguments += ["--record", "RECORD"]
    monkeypatch.chdir(tmp_path)
    ended = verify.main(arguments)
    said = capsys.readouterr()
    assert ended == status, (what, said)
    assert (said.out or said.err).startswith(words), (what, said)


def test_a_term_ends_the_check_without_a_verdict(tmp_path, signer):
    """TERM while this checkout builds: 143, "stopped", and no verdict."""
    (tmp_path / "copy.exe").write_bytes(b"MZ")
    script = f"""
import sys, time
sys.path.insert(0, {str(LIBEXEC)!r})
from quillon_release import envelope, rebuild, verify
class Image:
    machine = "i386"
    signed = True
    def __init__(self, data):
        pass
    def other_kind(self):
        return None
envelope.Image = Image
def build_here(preset):
    print("building", file=sys.stderr, flush=True)
    time.sleep(60)
rebuild.build_here = build_here
sys.exit(verify.main(["verify-release", "copy.exe", "--signer", {chain.fingerprint(signer)!r}]))
"""
    process = subprocess.Popen([sys.executable, "-B", "-c", script], cwd=tmp_path, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    assert process.stderr.readline() == "building\n"
    process.terminate()
    out, err = process.communicate(timeout=60)
    assert process.returncode == 143 and "stopped: the check was ended before its verdict" in err and out == "", \
        (process.returncode, out, err)


def test_a_copy_made_a_fifo_after_it_was_named_is_never_read(monkeypatch, capsys, tmp_path, signer):
    """The copy turned into a FIFO between the arguments' check and its one
    read: wrong use, at once (a read would wait for a writer for ever)."""
    for (owner, name), value in good_steps(signer, tmp_path).items():
        monkeypatch.setattr(owner, name, value)
    copy = tmp_path / "copy.exe"
    copy.write_bytes(b"MZ")
    read = given.Given.read

    def read_then_swap(self):
        read(self)
        copy.unlink()
        os.mkfifo(copy)
    monkeypatch.setattr(given.Given, "read", read_then_swap)
    ended = verify.main(["verify-release", str(copy), "--signer", chain.fingerprint(signer)])
    said = capsys.readouterr()
    assert ended == 2 and said.err.startswith(f"wrong use: the signed copy to check is not a regular file: '{copy}'"), \
        said


def test_a_tool_without_a_verdict_names_the_bytes_it_judged(monkeypatch, capsys, tmp_path, signer):
    for (owner, name), value in good_steps(signer, tmp_path).items():
        monkeypatch.setattr(owner, name, value)
    monkeypatch.setattr(chain, "validate", raises(chain.ToolFailed("openssl verify gave no verdict")))
    (tmp_path / "copy.exe").write_bytes(b"MZ")
    ended = verify.main(["verify-release", str(tmp_path / "copy.exe"), "--signer", chain.fingerprint(signer)])
    said = capsys.readouterr().out.splitlines()
    assert ended == 3 and said[0] == "unproven: openssl verify gave no verdict", said
    assert said[1:] == [f"judged: the copy's bytes, sha256 {hashlib.sha256(b'MZ').hexdigest()}"], said


# how far ahead of now the time-stamp is | exit | the verdict's first words
AHEAD = [
    ("two minutes, within the clocks' allowance", datetime.timedelta(minutes=2), 0, "identical: "),
    ("two days", 2 * DAY, 3, "unproven: its time-stamp is from the future: "),
]


@pytest.mark.parametrize("what, ahead, status, words", AHEAD, ids=[case[0] for case in AHEAD])
def test_no_chain_is_judged_at_a_time_to_come(monkeypatch, capsys, tmp_path, signer, what, ahead, status, words):
    steps = good_steps(signer, tmp_path)
    steps[(shape, "check")] = returns(Shape(shape.WRITERS[bytes.fromhex("030100")], [signer],
                                            Stamp(NOW + ahead, [signer], True, "ec", b""), []))
    judged_at = []
    steps[(chain, "validate")] = lambda path, roots, at, purpose: judged_at.append(at) or []
    for (owner, name), value in steps.items():
        monkeypatch.setattr(owner, name, value)
    (tmp_path / "copy.exe").write_bytes(b"MZ")
    (tmp_path / "roots.pem").write_bytes(pem.armor("CERTIFICATE", signer.dump()))
    ended = verify.main(["verify-release", str(tmp_path / "copy.exe"), "--signer", chain.fingerprint(signer),
                         "--ca", str(tmp_path / "roots.pem"), "--tsa-ca", str(tmp_path / "roots.pem")])
    said = capsys.readouterr().out
    assert ended == status and said.startswith(words), (what, said)
    now = datetime.datetime.now(datetime.timezone.utc)
    assert all(at is None or at <= now for at in judged_at), (what, judged_at)


def signed_junk(image: bytes) -> bytes:
    """IMAGE with a certificate table of junk, and bytes after it, as a
    signature no signing here makes."""
    return envelope.attach(image, b"\x30\x03\x02\x01\x00" + b"\0" * 11) + b"more"


# the copy (made-up PE files) | the verdict's first line
KINDS = [
    ("an x86-64 EFI application, signed otherwise",
     signed_junk(pe_files.pe(pe_files.X86_64, pe_files.EFI_APPLICATION)),
     "differs: copy.exe is neither the release nor its twin: it is an EFI application for x86-64"),
    ("a console program", pe_files.pe(subsystem=pe_files.CONSOLE),
     "differs: copy.exe is neither the release nor its twin: it is a console program for i386"),
    ("a driver", pe_files.pe(pe_files.X86_64, pe_files.NATIVE),
     "differs: copy.exe is neither the release nor its twin: it is a driver (native subsystem) for x86-64"),
    ("a DLL", signed_junk(pe_files.pe(dll=True)),
     "differs: copy.exe is neither the release nor its twin: it is a DLL for i386"),
    ("a .NET assembly", pe_files.pe(clr=True),
     "differs: copy.exe is neither the release nor its twin: it is a .NET assembly for i386"),
    ("a Windows program for ARM64", pe_files.pe(pe_files.ARM64),
     "differs: copy.exe is neither the release nor its twin: it is a Windows program for ARM64"),
    ("a Windows program for i386, unsigned", pe_files.pe(), "differs: it carries no signature"),
]


@pytest.mark.parametrize("what, copy, words", KINDS, ids=[case[0] for case in KINDS])
def test_what_the_file_is_comes_first(monkeypatch, capsys, tmp_path, signer, what, copy, words):
    """From the file's own headers, before anything is built or its
    signature judged: a finding, whatever its signature is."""
    monkeypatch.setattr(rebuild, "build_here", raises(AssertionError("it built")))
    (tmp_path / "copy.exe").write_bytes(copy)
    monkeypatch.chdir(tmp_path)
    ended = verify.main(["verify-release", "copy.exe", "--signer", chain.fingerprint(signer)])
    said = capsys.readouterr().out
    assert ended == 1 and said.splitlines()[0] == words, (what, said)


# the published builds (in records, in the README) | the second line's words
PUBLISHED = [
    ("a published build", True, True,
     "are the published unsigned build of version 1.0.0.2, made by Debian 12's toolchain (MinGW-w64 GCC 12, "
     "binutils 2.40): "),
    ("a build the README lists, with no record", False, True, "are a build the README lists, with no record in "
     "releases/: | 1.0.2 | Debian 12 |"),
    ("no published build", False, False, "are no published build: neither releases/ nor the README lists them"),
]


@pytest.mark.parametrize("what, recorded, listed, words", PUBLISHED, ids=[case[0] for case in PUBLISHED])
def test_an_unsigned_copy_is_named(monkeypatch, capsys, tmp_path, signer, what, recorded, listed, words):
    copy = pe_files.pe()
    digest = hashlib.sha256(copy).hexdigest()
    (tmp_path / "RECORD").write_text(f"Format: 1.0\nSource: quillon\nVersion: 1.0.0.2\nChecksums-Sha256:\n {digest} "
                                     f"{len(copy)} Quillon.exe\nX-Debian-Release: 12 (bookworm)\n")
    monkeypatch.setattr(rebuild, "build_here", raises(AssertionError("it built")))
    monkeypatch.setattr(verify.records, "find", lambda sha256: verify.records.Record("RECORD")
                        if recorded and sha256 == digest else None)
    monkeypatch.setattr(verify, "listed_in_readme", lambda sha256: f"| 1.0.2 | Debian 12 | `{sha256}` |"
                        if listed and sha256 == digest else "")
    (tmp_path / "copy.exe").write_bytes(copy)
    monkeypatch.chdir(tmp_path)
    ended = verify.main(["verify-release", "copy.exe", "--signer", chain.fingerprint(signer)])
    said = capsys.readouterr().out.splitlines()
    assert ended == 1 and said[0] == "differs: it carries no signature", (what, said)
    assert said[1].startswith(f"its bytes (sha256 {digest}) {words}"), (what, said)
    assert not recorded or said[1].endswith("RECORD; a signed copy of it is what this check takes"), (what, said)


WINE = pathlib.Path("/usr/lib/x86_64-linux-gnu/wine/x86_64-windows")
# a real program of Wine's, made by nobody here | the verdict's first line
WINES = [
    ("cmd.exe", "differs: cmd.exe is neither the release nor its twin: it is a console program for x86-64"),
    ("kernel32.dll", "differs: kernel32.dll is neither the release nor its twin: it is a DLL for x86-64"),
    ("fltmgr.sys", "differs: fltmgr.sys is neither the release nor its twin: it is a driver (native subsystem) for "
                   "x86-64"),
    ("notepad.exe", "differs: it carries no signature"),
]


@pytest.mark.skipif(not WINE.is_dir(), reason=f"no Wine here ({WINE})")
@pytest.mark.parametrize("name, words", WINES, ids=[case[0] for case in WINES])
def test_a_real_foreign_program_is_named_for_what_it_is(monkeypatch, capsys, tmp_path, signer, name, words):
    monkeypatch.setattr(rebuild, "build_here", raises(AssertionError("it built")))
    monkeypatch.chdir(WINE)
    ended = verify.main(["verify-release", name, "--signer", chain.fingerprint(signer)])
    said = capsys.readouterr().out.splitlines()
    assert ended == 1 and said[0] == words, (name, said)
    if name == "notepad.exe":
        assert said[1].endswith("are no published build: neither releases/ nor the README lists them"), said


# a copy's name, as bytes | how the verdict shows it
NAMES = [
    ("Latin-1, not UTF-8", b"copy-\xe4.exe", "copy-\\xe4.exe"),
    ("a line that reads as a verdict", b"copy\nidentical: this signed exe is this source.exe",
     "copy\\nidentical: this signed exe is this source.exe"),
    ("a terminal's escape", b"copy\x1b[2K.exe", "copy\\x1b[2K.exe"),
    ("Chinese", "跑跑.exe".encode(), "跑跑.exe"),
]


@pytest.mark.parametrize("what, name, shown", NAMES, ids=[case[0] for case in NAMES])
def test_a_name_is_said_escaped_in_the_one_verdict(tmp_path, signer, what, name, shown):
    """Under a UTF-8 locale: the copy's name shown escaped where it is no
    text or does not print, in one verdict, and no other error."""
    (tmp_path / os.fsdecode(name)).write_bytes(b"MZ")
    done = subprocess.run([b"/usr/bin/python3", b"-I", b"-B", os.fsencode(LIBEXEC / "verify_release.py"), name,
                           b"--signer", chain.fingerprint(signer).encode()], cwd=tmp_path, capture_output=True,
                          timeout=120, env={"LC_ALL": "C.UTF-8", "PATH": os.environ["PATH"]})
    said = done.stdout.decode("utf-8").splitlines()
    assert done.returncode == 1 and said[0] == f"differs: {shown} is not a Windows program", (what, done)
    assert [line for line in said if line.startswith(("differs", "identical", "unproven"))] == said[:1], said
