#!/usr/bin/python3
"""Whether any certificate of a signature's chains is revoked, judged here
the same whatever osslsigncode is installed. Each certificate but a root is
checked against its issuer's revocation list: one given with --crl where
its issuer made one, or else the one its CRL distribution point names,
fetched over HTTP, all fetches of a check within one wall-clock bound. A
list counts only where its issuer's key signed it (openssl crl -verify) and
it has not passed its next update.
Read with Debian's python3-asn1crypto.

  revocation.py --roots ROOTS.pem --seconds N [--crl FILE ...] CHAIN.pem ...

A CHAIN is a signer's certificates, its own first, each followed by its
issuer; an issuer the chain leaves out is looked for among ROOTS. Every
certificate but one of ROOTS is judged. Prints a line for each certificate:
  checked SUBJECT: not revoked (LIST)
  revoked SUBJECT (serial N): REASON, since TIME
  unchecked SUBJECT: WHY (a certificate that names no list among them)
and exits 1 where one is revoked, else 3 where one could not be checked,
else 0; 4, saying why, on any error: a file given that cannot be read as
what it should be, or anything else (so that no error reads as a
revocation).
"""
import datetime
import os
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

from asn1crypto import crl, pem, x509

import command_line
from signature_shape import subject_of

REASONS = {
    "unspecified": "unspecified", "key_compromise": "key compromise", "ca_compromise": "CA compromise",
    "affiliation_changed": "affiliation changed", "superseded": "superseded",
    "cessation_of_operation": "cessation of operation", "certificate_hold": "certificate hold",
    "remove_from_crl": "removed from the list", "privilege_withdrawn": "privilege withdrawn",
    "aa_compromise": "attribute authority compromise",
}
LARGEST_LIST = 16 * 1024 * 1024


def read_all(path: str, kind: str):
    with open(path, "rb") as file:
        data = file.read()
    if pem.detect(data):
        return [der for name, _, der in pem.unarmor(data, multiple=True) if name == kind]
    return [data]


def _out_of_time(signum, frame):
    raise TimeoutError("the bound on fetching the lists passed while it was fetched")


def fetch(url: str, ends: float) -> bytes:
    """The list at URL, fetched before ENDS (time.monotonic()), the one
    deadline every fetch of a check shares, however slowly a server sends:
    a socket's timeout bounds each read alone, so a timer interrupts
    whatever read would run past it (TimeoutError)."""
    if not url.startswith(("http://", "https://")):
        raise ValueError("not fetched: only HTTP lists are")
    remaining = ends - time.monotonic()
    if remaining <= 0:
        raise TimeoutError("the bound on fetching the lists had passed")
    previous = signal.signal(signal.SIGALRM, _out_of_time)
    signal.setitimer(signal.ITIMER_REAL, remaining)
    try:
        with urllib.request.urlopen(url, timeout=remaining) as answer:
            body = answer.read(LARGEST_LIST + 1)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
    if len(body) > LARGEST_LIST:
        raise ValueError("larger than any revocation list")
    return body


def signed_by(der: bytes, issuer: x509.Certificate, work: str) -> bool:
    list_path, issuer_path = os.path.join(work, "list.der"), os.path.join(work, "issuer.pem")
    with open(list_path, "wb") as file:
        file.write(der)
    with open(issuer_path, "wb") as file:
        file.write(pem.armor("CERTIFICATE", issuer.dump()))
    done = subprocess.run(["openssl", "crl", "-inform", "DER", "-in", list_path, "-noout", "-verify",
                           "-no-CApath", "-no-CAstore", "-CAfile", issuer_path],
                          capture_output=True, text=True, timeout=30)
    return done.returncode == 0 and "verify OK" in done.stdout + done.stderr


class Checker:
    def __init__(self, roots, given, seconds: float, work: str):
        self.roots = roots
        self.root_ders = {root.dump() for root in roots}
        self.given = given
        self.ends = time.monotonic() + seconds
        self.work = work
        self.fetched = {}

    def issuer_of(self, certificate, above):
        if above is not None:
            return above
        found = [r for r in self.roots if r.subject == certificate.issuer]
        return found[0] if found else None

    def lists_for(self, certificate):
        """(where, DER) of the lists to judge it by, or a reason there are none."""
        given = [(f"given {path}", der) for path, der in self.given
                 if crl.CertificateList.load(der).issuer == certificate.issuer]
        if given:
            return given, None
        urls = certificate.crl_distribution_points_value
        urls = [u for point in (urls.native if urls else []) for u in (point["distribution_point"] or [])
                if isinstance(u, str)]
        if not urls:
            return [], None
        failures = []
        for url in urls:
            if url not in self.fetched:
                try:
                    self.fetched[url] = fetch(url, self.ends)
                # Whatever a server answers (a status line that is not
                # HTTP's, say) leaves the list unfetched, named.
                except Exception as error:  # noqa: BLE001
                    failures.append(f"{url}: {getattr(error, 'reason', error)}")
                    continue
            return [(url, self.fetched[url])], None
        return [], "its list could not be fetched: " + "; ".join(failures)

    def judge(self, certificate, above):
        name = subject_of(certificate)
        # A root given is trusted as it is; any other certificate is judged,
        # one that names itself as its issuer among them.
        if certificate.dump() in self.root_ders:
            return None
        lists, failure = self.lists_for(certificate)
        if failure:
            return "unchecked", f"unchecked {name}: {failure}"
        if not lists:
            return "unchecked", f"unchecked {name}: it names no revocation list, and none was given for its issuer"
        issuer = self.issuer_of(certificate, above)
        if issuer is None:
            return "unchecked", f"unchecked {name}: its issuer is not among the roots, so its list cannot be checked"
        now = datetime.datetime.now(datetime.timezone.utc)
        for where, der in lists:
            try:
                revocations = crl.CertificateList.load(der, strict=True)
                revocations.native
            # Any parse error, a list nested too deep for the reader
            # (RecursionError) among them.
            except Exception:  # noqa: BLE001
                return "unchecked", f"unchecked {name}: {where} is no revocation list"
            if revocations.issuer != certificate.issuer or not signed_by(der, issuer, self.work):
                return "unchecked", f"unchecked {name}: {where} is not signed by its issuer"
            next_update = revocations["tbs_cert_list"]["next_update"].native
            if next_update is None or next_update < now:
                return "unchecked", f"unchecked {name}: {where} is out of date (next update {next_update})"
            for entry in revocations["tbs_cert_list"]["revoked_certificates"]:
                if entry["user_certificate"].native == certificate.serial_number:
                    reason = entry.crl_reason_value.native if entry.crl_reason_value else "unspecified"
                    since = entry["revocation_date"].native.strftime("%Y-%m-%d %H:%M:%S UTC")
                    return "revoked", (f"revoked {name} (serial {certificate.serial_number:X}): "
                                       f"{REASONS.get(reason, reason)}, since {since}")
        return "checked", f"checked {name}: not revoked ({', '.join(w for w, _ in lists)})"


def main(argv):
    roots, crls, chains, seconds = None, [], [], None
    arguments = argv[1:]
    while arguments:
        option = arguments.pop(0)
        if option in ("--roots", "--crl", "--seconds") and arguments:
            value = arguments.pop(0)
            if option == "--roots":
                roots = value
            elif option == "--crl":
                crls.append(value)
            else:
                seconds = float(value)
        elif not option.startswith("--"):
            chains.append(option)
        else:
            roots = None
            break
    if roots is None or seconds is None or not chains:
        print(__doc__, file=sys.stderr)
        return 2
    root_certificates = [x509.Certificate.load(der) for der in read_all(roots, "CERTIFICATE")]
    given = [(path, der) for path in crls for der in read_all(path, "X509 CRL")]
    for path, der in given:
        try:
            crl.CertificateList.load(der, strict=True).native
        except Exception as error:  # noqa: BLE001
            raise ValueError(f"{path} is no revocation list") from error
    verdicts = []
    with tempfile.TemporaryDirectory() as work:
        checker = Checker(root_certificates, given, seconds, work)
        for path in chains:
            certificates = [x509.Certificate.load(der) for der in read_all(path, "CERTIFICATE")]
            for at, certificate in enumerate(certificates):
                above = certificates[at + 1] if at + 1 < len(certificates) else None
                verdict = checker.judge(certificate, above)
                if verdict:
                    verdicts.append(verdict)
    for _, line in verdicts:
        print(line)
    kinds = {kind for kind, _ in verdicts}
    return 1 if "revoked" in kinds else 3 if "unchecked" in kinds else 0


if __name__ == "__main__":
    # Any error at all ends with 4: never with 1, which says "revoked".
    command_line.run(main, Exception, failure=4)
