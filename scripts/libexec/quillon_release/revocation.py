"""Whether any certificate of a signature's chains is revoked, judged here
the same whatever osslsigncode is installed.

Each chain is the one the check built and validated (chain): the
certificates the copy embeds, leaf first, carried on to a root given.
Every certificate on it but a root given is judged against a complete
revocation list of its issuer: one given with --crl, or else the one its
CRL distribution point names, fetched over HTTP, every fetch of a check
within one wall-clock deadline. A list counts only where its issuer's key
signed it, its issuer may sign lists (cRLSign) and its chain holds every
rule at the list's time, and it is complete for that certificate: not a
delta, no critical extension this reader does not know, not scoped to other
certificates, other reasons or another distribution point, not indirect.
Of those, a revocation for good in any stands, and the current one of
those in force (issued, and not past its next update) decides the rest
(issuer_lists), whatever order they were given in.

A chain is judged at a time: a time-stamped signature's at the time-stamp's
time, any other now. A revocation counts from the earlier of its date and
the date its entry says the key was compromised (invalidityDate): at or
before that time it is revoked; after it, the revocation is named and the
signature stands. Read with Debian's python3-asn1crypto.
"""
import dataclasses
import datetime
import signal
import time
import urllib.request

from asn1crypto import crl, pem, x509

from quillon_release import issuer_lists
from quillon_release.chain import made_by, names_itself, subject_of, validate

REASONS = {
    "unspecified": "unspecified", "key_compromise": "key compromise", "ca_compromise": "CA compromise",
    "affiliation_changed": "affiliation changed", "superseded": "superseded",
    "cessation_of_operation": "cessation of operation", "certificate_hold": "certificate hold",
    "remove_from_crl": "removed from the list", "privilege_withdrawn": "privilege withdrawn",
    "aa_compromise": "attribute authority compromise",
}
LARGEST_LIST = 16 * 1024 * 1024
# The extensions a list, and an entry of it, may carry: any other that is
# critical makes the list one this reader cannot take as complete.
LIST_EXTENSIONS = {"authority_key_identifier", "issuer_alt_name", "crl_number", "issuing_distribution_point",
                   "freshest_crl", "authority_information_access"}
ENTRY_EXTENSIONS = {"crl_reason", "invalidity_date"}


@dataclasses.dataclass
class Judgement:
    kind: str  # "checked", "revoked" or "unchecked"
    line: str


@dataclasses.dataclass
class Chain:
    """A chain to judge: its certificates as built (chain.carried_on), leaf
    first; the roots given (read_certificates); and the time to judge it at
    (None: now)."""
    certificates: list
    roots: list
    at: datetime.datetime | None = None


def read_all(path: str, kind: str):
    """The DER of each KIND (CERTIFICATE, X509 CRL) in a PEM file, or the
    whole of a DER file."""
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


def distribution_points(certificate: x509.Certificate) -> list:
    """The URLs of the lists a certificate names."""
    points = certificate.crl_distribution_points_value
    return [u for point in (points.native if points else []) for u in (point["distribution_point"] or [])
            if isinstance(u, str)]


def is_ca(certificate: x509.Certificate) -> bool:
    constraints = certificate.basic_constraints_value
    return bool(constraints and constraints["ca"].native)


def out_of_force(revocations: crl.CertificateList, now) -> str | None:
    """Why REVOCATIONS is not in force at NOW; None where it is."""
    tbs = revocations["tbs_cert_list"]
    this_update, next_update = tbs["this_update"].native, tbs["next_update"].native
    if this_update > now:
        return f"issued in the future ({this_update:%Y-%m-%d %H:%M:%S UTC})"
    if next_update is None or next_update < now:
        return f"out of date (next update {next_update})"
    return None


def incomplete(revocations: crl.CertificateList, certificate: x509.Certificate) -> str | None:
    """Why REVOCATIONS is not a complete list for CERTIFICATE; None where it
    is."""
    tbs = revocations["tbs_cert_list"]
    if revocations.delta_crl_indicator_value is not None:
        return "a delta list, which holds only the changes since a complete one"
    unknown = sorted(set(revocations.critical_extensions) - LIST_EXTENSIONS)
    if unknown:
        return f"it has a critical extension this check does not know ({', '.join(map(str, unknown))})"
    scope = revocations.issuing_distribution_point_value
    if scope is not None:
        if scope["only_contains_ca_certs"].native and not is_ca(certificate):
            return "it lists CA certificates only"
        if scope["only_contains_user_certs"].native and is_ca(certificate):
            return "it lists end-entity certificates only"
        if scope["only_contains_attribute_certs"].native:
            return "it lists attribute certificates only"
        if scope["only_some_reasons"].native is not None:
            return "it lists some reasons only"
        if scope["indirect_crl"].native:
            return "an indirect list"
        named = scope["distribution_point"].native
        if named is not None:
            urls = named if isinstance(named, list) else []
            if not set(u for u in urls if isinstance(u, str)) & set(distribution_points(certificate)):
                return "it is the list of another distribution point"
    for entry in tbs["revoked_certificates"]:
        unknown = sorted(set(entry.critical_extensions) - ENTRY_EXTENSIONS)
        if unknown or entry.certificate_issuer_value is not None:
            return "an entry of it has an extension this check does not know, or names another issuer"
    return None


class Checker:
    """Judges the certificates of one chain: ROOTS its roots given, GIVEN the
    lists given, ENDS the deadline of every fetch, FETCHED the lists fetched
    so far by URL (shared by the chains of a check)."""

    def __init__(self, roots: list, given: list, ends: float, fetched: dict):
        self.roots = roots
        self.root_ders = {root.dump() for root in roots}
        self.given = given
        self.ends = ends
        self.fetched = fetched

    def lists_for(self, certificate):
        """(where, DER) of the lists to judge it by, or a reason there are none."""
        given = [(f"given {path}", der) for path, der in self.given
                 if crl.CertificateList.load(der)["tbs_cert_list"]["issuer"].dump() == certificate.issuer.dump()]
        if given:
            return given, None
        urls = distribution_points(certificate)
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

    def judge(self, certificate, above: list, at) -> Judgement | None:
        """CERTIFICATE, whose issuer's chain is ABOVE (empty where the chain
        ends below a root), at AT (None: now)."""
        name = subject_of(certificate)
        if certificate.dump() in self.root_ders and names_itself(certificate):
            return None
        if not above:
            return Judgement("unchecked", f"unchecked {name}: its chain ends before a root given, so no list of its "
                                          "issuer can be proven")
        lists, failure = self.lists_for(certificate)
        if failure:
            return Judgement("unchecked", f"unchecked {name}: {failure}")
        if not lists:
            return Judgement("unchecked", f"unchecked {name}: it names no revocation list, and none was given for "
                                          "its issuer")
        now = datetime.datetime.now(datetime.timezone.utc)
        complete, in_force, reasons = [], [], []
        # In the lists' content order, so that the lines said, like the
        # verdict, never depend on the order the files were given in.
        for where, der in sorted(lists, key=lambda each: each[1]):
            try:
                revocations = crl.CertificateList.load(der, strict=True)
                revocations.native
            # Any parse error, a list nested too deep for the reader
            # (RecursionError) among them.
            except Exception:  # noqa: BLE001
                reasons.append(f"{where} is no revocation list")
                continue
            if revocations["tbs_cert_list"]["issuer"].dump() != certificate.issuer.dump() or \
                    not made_by(revocations["tbs_cert_list"].dump(), revocations["signature_algorithm"],
                                revocations["signature"].native, above[0].public_key):
                reasons.append(f"{where} is not signed by its issuer")
                continue
            broken = validate(above, self.roots, revocations["tbs_cert_list"]["this_update"].native,
                              "revocation lists")
            if broken:
                reasons.append(f"{where} is signed by an issuer that could not sign it then: "
                               + "; ".join(map(str, broken)))
                continue
            why = incomplete(revocations, certificate)
            if why:
                reasons.append(f"{where} is not a complete list: {why}")
                continue
            complete.append(issuer_lists.Listed(where, revocations))
            why = out_of_force(revocations, now)
            if why:
                reasons.append(f"{where} is not a list in force: {why}")
                continue
            in_force.append(complete[-1])
        return self.verdict(certificate, complete, in_force, reasons, at)

    @staticmethod
    def verdict(certificate, complete: list, in_force: list, reasons: list, at) -> Judgement:
        """CERTIFICATE judged at AT by its issuer's lists: the complete ones
        its issuer signed (COMPLETE; a revocation in any of them for good
        stands), of which IN_FORCE are in force (the current one decides
        the rest), REASONS why the others do not count."""
        name = subject_of(certificate)
        serial = certificate.serial_number
        try:
            speaking = issuer_lists.current(in_force)
            contradiction = None
        except issuer_lists.Contradiction as error:
            speaking, contradiction = None, str(error)
        listed = issuer_lists.for_good(complete, serial)
        if speaking:
            listed += [(speaking, entry) for entry in speaking.entries_for(serial)]
        found = sorted((revoked_since(entry) + (each.where,) for each, entry in listed), key=lambda r: r[0])
        if found and (at is None or found[0][0] <= at):
            return Judgement("revoked", f"revoked {name} (serial {serial:X}): {found[0][1]}")
        if contradiction:
            return Judgement("unchecked", f"unchecked {name}: its issuer's lists contradict each other: "
                                          f"{contradiction}")
        if found:
            since, said, where = found[0]
            return Judgement("checked", f"checked {name}: revoked after its time-stamp ({said}), so the "
                                        f"signature made before it stands ({where})")
        if speaking:
            return Judgement("checked", f"checked {name}: not revoked ({speaking.where})")
        return Judgement("unchecked", f"unchecked {name}: {'; '.join(reasons)}")


def revoked_since(entry) -> tuple:
    """(when, in words) an entry of a list revokes its certificate from: the
    earlier of its date and the time its key is known or suspected to have
    been compromised (invalidityDate), since what it signed after then
    proves nothing."""
    why = issuer_lists.reason(entry)
    since = entry["revocation_date"].native
    said = f"{REASONS.get(why, why)}, since {since:%Y-%m-%d %H:%M:%S UTC}"
    invalid = entry.invalidity_date_value.native if entry.invalidity_date_value else None
    if invalid is not None and invalid < since:
        since = invalid
        said += f", invalid since {since:%Y-%m-%d %H:%M:%S UTC}"
    return since, said


def read_certificates(path: str) -> list:
    """The certificates of a file given; ValueError naming it for anything
    else in it."""
    found = []
    for der in read_all(path, "CERTIFICATE"):
        try:
            found.append(x509.Certificate.load(der, strict=True))
            found[-1].native
        except Exception as error:  # noqa: BLE001
            raise ValueError(f"{path} holds something that is no certificate") from error
    if not found:
        raise ValueError(f"{path} holds no certificate")
    return found


def read_lists(paths: list) -> list:
    """(path, DER) of each revocation list of the files given; ValueError
    naming the file for anything else."""
    found = []
    for path in paths:
        for der in read_all(path, "X509 CRL"):
            try:
                crl.CertificateList.load(der, strict=True).native
            # Any parse error, a list nested too deep for the reader
            # (RecursionError) among them.
            except Exception as error:  # noqa: BLE001
                raise ValueError(f"{path} is no revocation list") from error
            found.append((path, der))
    return found


def judge(chains: list, given_lists: list, seconds: float) -> list:
    """The judgements of every certificate of CHAINS but a root given, by
    the lists given (read_lists) or fetched, every fetch within SECONDS."""
    ends, fetched = time.monotonic() + seconds, {}
    judgements = []
    for each in chains:
        checker = Checker(each.roots, given_lists, ends, fetched)
        path = each.certificates
        for at, certificate in enumerate(path):
            above = path[at + 1:] or ([certificate] if names_itself(certificate) else [])
            judgement = checker.judge(certificate, above, each.at)
            if judgement:
                judgements.append(judgement)
    return judgements
