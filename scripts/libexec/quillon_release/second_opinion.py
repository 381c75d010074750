"""osslsigncode's own verdict on a signed file: what scripts/sign asks of
the file it has just signed, and verify-release's second opinion on the
copy it judges. Its verdict is read from what it says of the one
signature and of its time-stamp, never from its exit status: it exits 0
where any one signature verifies, and where a time-stamp fails. It
fetches no list itself (revocation is judged by the check), the same for
every version: 2.9 fetches them unless told -ignore-crl, 2.5 knows no
such option."""
import dataclasses
import subprocess


class NoVerdict(Exception):
    """osslsigncode said no verdict of its own: it crashed, or said what it
    does not say."""


@dataclasses.dataclass(frozen=True)
class Verdict:
    signature: bool
    stamp: bool
    reason: str


def fetches_lists() -> bool:
    done = subprocess.run(["osslsigncode", "verify", "--help"], capture_output=True, text=True, timeout=60)
    return "-ignore-crl" in done.stdout + done.stderr


def verify(path: str, ca: str | None = None, tsa_ca: str | None = None) -> Verdict:
    """Its verdict on the one signature of PATH, against the roots CA and
    TSA_CA (None: the system's)."""
    command = ["osslsigncode", "verify"]
    if ca:
        command += ["-CAfile", ca]
    if tsa_ca:
        command += ["-TSA-CAfile", tsa_ca]
    if fetches_lists():
        command.append("-ignore-crl")
    done = subprocess.run(command + ["-in", path], capture_output=True, text=True, timeout=300)
    return read(done.stdout + done.stderr, done.returncode)


def read(log: str, status: int) -> Verdict:
    lines = log.splitlines()
    verdicts = [line for line in lines if line.startswith("Signature verification: ")]
    if len(verdicts) != 1 or verdicts[0] not in ("Signature verification: ok", "Signature verification: failed"):
        said = "; ".join(lines[-3:]) or "nothing"
        raise NoVerdict(f"osslsigncode verify gave no verdict on its one signature (exit {status}, saying {said})")
    if "MISMATCH" in log:
        reason = "it was made for other bytes than these"
    else:
        errors = [line.strip().removeprefix("Error: ") for line in lines if line.strip().startswith("Error: ")]
        reason = errors[0] if errors else ""
    stamp_failed = any(line.startswith("Timestamp Server Signature verification: failed") for line in lines)
    return Verdict(verdicts[0].endswith(": ok"), not stamp_failed, reason)
