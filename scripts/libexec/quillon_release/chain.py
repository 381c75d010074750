"""The certificate chains of a check, built once and validated once.

A chain is built from the certificates a signature embeds, leaf first,
carried on through the roots and intermediates given until a root, each
issuer found by its subject's DER and proven by its key's signature. It is
then validated once, as a whole, by OpenSSL's own verifier (openssl verify
-x509_strict, at the time it is judged at, for its purpose), trusting the
chain's own root alone, which must be one given: signatures, validity,
cA and pathLenConstraint, keyCertSign, name constraints, certificate
policies and their constraints, unknown critical extensions, and the
purpose. OpenSSL 3.0 (Debian 12) knows no code-signing
purpose: the signer's rules (no CA; digitalSignature where it has a key
usage; an extended key usage that names codeSigning) are held here.

A tool that fails for any reason other than its verdict raises ToolFailed:
that proves nothing either way.
"""
import dataclasses
import datetime
import functools
import hashlib
import os
import subprocess
import tempfile

from asn1crypto import pem, x509


class ToolFailed(Exception):
    """No verdict could be had: openssl gave none of its own (it could not
    start, load, or read), or a signature is of an algorithm this check
    cannot verify. Nothing is proven."""


@dataclasses.dataclass(frozen=True, repr=False)
class Broken:
    """A rule of RFC 5280 the chain breaks: at which certificate, and what."""
    certificate: x509.Certificate
    rule: str

    def __str__(self):
        return f"{subject_of(self.certificate)}: {self.rule}"

    __repr__ = __str__


def fingerprint(certificate: x509.Certificate) -> str:
    return hashlib.sha256(certificate.dump()).hexdigest()


def subject_of(certificate: x509.Certificate) -> str:
    """The subject as openssl writes it on one line: /CN=.../O=..."""
    short = {"common_name": "CN", "organization_name": "O", "organizational_unit_name": "OU",
             "country_name": "C", "state_or_province_name": "ST", "locality_name": "L"}
    return "/" + "/".join(f"{short.get(k, k)}={v}" for k, v in certificate.subject.native.items())


def openssl(arguments: list, data: bytes = b"") -> subprocess.CompletedProcess:
    return subprocess.run(["openssl", *arguments], input=data, capture_output=True, timeout=60)


# The digests openssl dgst is asked for, by asn1crypto's name of the hash.
# SHA-1 too: many roots in the system's store sign themselves with it, and
# that proves only that they name themselves (openssl verify judges the
# digests of every signature that matters, by its security level).
DIGESTS = {"sha1": "-sha1", "sha256": "-sha256", "sha384": "-sha384", "sha512": "-sha512"}


def made_by(signed: bytes, algorithm, signature: bytes, key: x509.PublicKeyInfo) -> bool:
    """Whether KEY's signature SIGNATURE, by ALGORITHM (an asn1crypto
    SignedDigestAlgorithm), is over the bytes SIGNED: the signature alone,
    no rule of a chain. ToolFailed where openssl says neither."""
    digest = DIGESTS.get(algorithm.hash_algo)
    if digest is None or algorithm.signature_algo not in ("rsassa_pkcs1v15", "ecdsa"):
        raise ToolFailed(f"a signature by {algorithm['algorithm'].native}, which this check cannot verify")
    with tempfile.TemporaryDirectory() as work:
        key_path, signature_path = os.path.join(work, "key.pem"), os.path.join(work, "signature")
        with open(key_path, "wb") as file:
            file.write(pem.armor("PUBLIC KEY", key.dump()))
        with open(signature_path, "wb") as file:
            file.write(signature)
        done = openssl(["dgst", digest, "-verify", key_path, "-signature", signature_path], signed)
    if done.returncode == 0 and done.stdout == b"Verified OK\n":
        return True
    if done.returncode == 1 and done.stdout == b"Verification failure\n":
        return False
    raise ToolFailed(f"openssl dgst -verify gave no verdict (exit {done.returncode}): "
                     f"{last_words(done)}")


def last_words(done: subprocess.CompletedProcess) -> str:
    lines = (done.stdout + done.stderr).decode(errors="replace").strip().splitlines()
    return lines[-1] if lines else "nothing"


def issued(certificate: x509.Certificate, issuer: x509.Certificate) -> bool:
    """Whether ISSUER's key signed CERTIFICATE."""
    return _issued(certificate.dump(), issuer.dump())


# Building, validating and judging a chain ask of the same pairs again (a
# root names itself at each step): each pair is put to openssl once.
@functools.lru_cache(maxsize=256)
def _issued(certificate_der: bytes, issuer_der: bytes) -> bool:
    certificate = x509.Certificate.load(certificate_der)
    return made_by(certificate["tbs_certificate"].dump(), certificate["signature_algorithm"],
                   certificate["signature_value"].native, x509.Certificate.load(issuer_der).public_key)


def names_itself(certificate: x509.Certificate) -> bool:
    """A root: its issuer is its subject, byte for byte, and its key signed it."""
    return certificate.issuer.dump() == certificate.subject.dump() and issued(certificate, certificate)


def carried_on(embedded: list, given: list) -> list:
    """EMBEDDED (leaf first) carried on, above its last certificate, through
    the certificates GIVEN, each found by its subject's DER and proven by its
    signature, until a root."""
    path = list(embedded)
    while not names_itself(path[-1]):
        seen = {c.dump() for c in path}
        above = [c for c in given if c.dump() not in seen and c.subject.dump() == path[-1].issuer.dump()
                 and issued(path[-1], c)]
        if not above:
            break
        path.append(above[0])
    return path


# The purposes openssl verify is asked to hold, by what a chain is for.
PURPOSES = {"code signing": "any", "time-stamping": "timestampsign", "revocation lists": "crlsign"}
ANY_POLICY = "2.5.29.32.0"
# openssl verify's errors that say the chain is judged, not that openssl
# failed: everything but an unspecified error, running out of memory, and
# an application's own.
NOT_A_VERDICT = {1, 17, 50}


def validate(path: list, roots: list, at: datetime.datetime | None, purpose: str) -> list:
    """What rules PATH (leaf first, to its root) breaks, judged at AT (None:
    now) for PURPOSE (a key of PURPOSES), its root being one of ROOTS: a
    list of Broken, empty where it breaks none. ToolFailed where openssl
    gives no verdict."""
    top = path[-1]
    if top.dump() not in {root.dump() for root in roots} or not names_itself(top):
        return [Broken(top, "its chain does not reach a root given")]
    broken = signer_rules(path[0]) if purpose == "code signing" else []
    with tempfile.TemporaryDirectory() as work:
        files = {}
        for name, certificates in (("root", [top]), ("untrusted", path[1:-1]), ("leaf", [path[0]])):
            files[name] = os.path.join(work, f"{name}.pem")
            with open(files[name], "wb") as file:
                file.write(b"".join(pem.armor("CERTIFICATE", c.dump()) for c in certificates))
        when = at or datetime.datetime.now(datetime.timezone.utc)
        # RFC 5280's policy processing (6.1.3, 6.1.5), so that a CA's
        # requireExplicitPolicy holds; a path that needs no policy still
        # passes without one. The initial policy set is anyPolicy, as the
        # RFC's default: OpenSSL 3.0 left without one fails every path
        # that requires an explicit policy, even one that has it.
        command = ["verify", "-x509_strict", "-policy_check", "-policy", ANY_POLICY, "-no-CApath", "-no-CAstore",
                   "-CAfile", files["root"],
                   "-purpose", PURPOSES[purpose], "-attime", str(int(when.timestamp()))]
        if len(path) > 2:
            command += ["-untrusted", files["untrusted"]]
        done = openssl(command + [files["leaf"]])
    if done.returncode == 0 and done.stdout.decode(errors="replace").strip().endswith(": OK"):
        return broken
    found = openssl_errors(done.stdout + done.stderr)
    if done.returncode == 0 or not found or any(code in NOT_A_VERDICT for code, _, _ in found):
        raise ToolFailed(f"openssl verify gave no verdict (exit {done.returncode}): {last_words(done)}")
    for _, depth, words in found:
        broken.append(Broken(path[min(depth, len(path) - 1)], words))
    return broken


def openssl_errors(output: bytes) -> list:
    """(code, depth, words) of each "error N at D depth lookup: WORDS" line."""
    found = []
    for line in output.decode(errors="replace").splitlines():
        head, _, words = line.partition(" depth lookup: ")
        parts = head.split()
        if words and len(parts) == 4 and parts[0] == "error" and parts[2] == "at" and \
                parts[1].isdigit() and parts[3].isdigit():
            found.append((int(parts[1]), int(parts[3]), words.strip()))
    return found


def signer_rules(signer: x509.Certificate) -> list:
    """The code signer's rules that OpenSSL 3.0 has no purpose for."""
    broken = []
    constraints = signer.basic_constraints_value
    if constraints is not None and constraints["ca"].native:
        broken.append(Broken(signer, "a CA certificate, used as the signer"))
    usage = signer.key_usage_value
    if usage is not None and "digital_signature" not in usage.native:
        broken.append(Broken(signer, "its key usage lacks digitalSignature, so it may not sign"))
    purposes = signer.extended_key_usage_value
    if purposes is None or "code_signing" not in purposes.native:
        broken.append(Broken(signer, "its extended key usage does not name codeSigning, so it may not sign code"))
    return broken
