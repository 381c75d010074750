"""Revocation fails closed. Fetching the lists keeps one wall-clock
deadline, whatever a server does: a socket's timeout bounds each read
alone, so a server that sends a byte now and then could hold a check for as
long as it liked. Only a complete list in force, signed by the issuer,
decides; the chain judged is the one the check builds, through the
intermediates given; a stamped signature is judged at its time-stamp's
time. A file given that is no list is refused, never read as "revoked"."""
import datetime
import http.server
import pathlib
import sys
import threading
import time

import pytest
from asn1crypto import core, crl, pem, x509

LIBEXEC = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "libexec"
sys.path.insert(0, str(LIBEXEC))
from quillon_release import chain, revocation  # noqa: E402
from certificates import CA, DAY, NOW, certificate, signed_list  # noqa: E402

LIST = b"0" * 40


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, *arguments):
        super().__init__(*arguments)
        # Seconds between bytes of the body; 0 sends it whole.
        self.pause = 0.0
        self.stopping = threading.Event()


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Length", str(len(LIST)))
        self.end_headers()
        if not self.server.pause:
            self.wfile.write(LIST)
            return
        for byte in LIST:
            if self.server.stopping.wait(self.server.pause):
                return
            try:
                self.wfile.write(bytes([byte]))
                self.wfile.flush()
            except OSError:
                return

    def log_message(self, *_):
        pass


@pytest.fixture
def server():
    serving = Server(("127.0.0.1", 0), Handler)
    thread = threading.Thread(target=serving.serve_forever, daemon=True)
    thread.start()
    yield serving
    serving.stopping.set()
    serving.shutdown()
    serving.server_close()


# what the server does | seconds between bytes | deadline from now | the list, or the error
@pytest.mark.parametrize("what, pause, seconds, expected", [
    ("sends the list at once", 0.0, 30.0, LIST),
    # Each byte comes well within any read's timeout, and the whole takes
    # twelve seconds: only a deadline for the whole fetch ends it.
    ("sends a byte every 0.3 s", 0.3, 1.0, TimeoutError),
    ("is asked after the deadline", 0.0, -1.0, TimeoutError),
], ids=lambda value: value if isinstance(value, str) else "")
def test_one_deadline_for_the_whole_fetch(server, what, pause, seconds, expected):
    server.pause = pause
    url = f"http://127.0.0.1:{server.server_address[1]}/ca.crl"
    ends = time.monotonic() + seconds
    if expected is TimeoutError:
        with pytest.raises(TimeoutError, match="bound on fetching"):
            revocation.fetch(url, ends)
    else:
        assert revocation.fetch(url, ends) == expected, what


def nested(depth: int) -> bytes:
    """A DER SEQUENCE nested DEPTH deep, around a NULL."""
    inner = b"\x05\x00"
    for _ in range(depth):
        size = len(inner)
        length = bytes([size]) if size < 128 else bytes([0x82, size >> 8, size & 0xFF])
        inner = b"\x30" + length + inner
    return inner


def list_issued_by_a_deep_name(depth: int) -> bytes:
    """A revocation list, well formed but for its issuer's name: one
    attribute of a type no reader knows, its value nested DEPTH deep, which
    a reader follows down as far as it goes."""
    attribute = x509.NameTypeAndValue({"type": "1.3.6.1.4.1.99999.1", "value": core.Any.load(nested(depth))})
    name = x509.Name(name="", value=x509.RDNSequence([x509.RelativeDistinguishedName([attribute])]))
    now = x509.Time(name="utc_time", value=datetime.datetime.now(datetime.timezone.utc))
    tbs = crl.TbsCertList({"version": "v2", "signature": {"algorithm": "sha256_rsa"}, "issuer": name,
                           "this_update": now, "next_update": now})
    return crl.CertificateList({"tbs_cert_list": tbs, "signature_algorithm": {"algorithm": "sha256_rsa"},
                                "signature": b"\x00"}).dump()


# a list given with --crl | what it is
@pytest.mark.parametrize("what, data", [
    ("nested 3,000 deep", list_issued_by_a_deep_name(3000)),
    ("not DER at all", b"not a list"),
], ids=lambda value: value if isinstance(value, str) else "")
def test_a_given_file_that_is_no_list_is_refused(tmp_path, what, data):
    (tmp_path / "given.crl").write_bytes(data)
    with pytest.raises(ValueError, match="given.crl is no revocation list"):
        revocation.read_lists([str(tmp_path / "given.crl")])


URL = "http://127.0.0.1:9/leaf.crl"


@pytest.fixture(scope="module")
def pki(tmp_path_factory):
    """A root, an intermediate it issued, and a leaf the intermediate issued
    that names a list; a certificate named as the root is, of another key."""
    folder = tmp_path_factory.mktemp("pki")
    made = {
        "root": certificate(folder, "root", "/CN=Root", extensions=CA),
        "intermediate": certificate(folder, "intermediate", "/CN=Intermediate", "root", CA),
        "leaf": certificate(folder, "leaf", "/CN=Leaf", "intermediate",
                            f"basicConstraints=CA:FALSE\ncrlDistributionPoints=URI:{URL}\n"),
        "bare": certificate(folder, "bare", "/CN=Bare", "intermediate"),
        "impostor": certificate(folder, "impostor", "/CN=Root", extensions=CA),
        # A CA that may not sign lists, and one that expired five days ago,
        # each with a leaf of its own.
        "no-list-signer": certificate(folder, "no-list-signer", "/CN=No List Signer", "root",
                                      "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign\n"),
        "expired": certificate(folder, "expired", "/CN=Expired", "root", CA, valid=(NOW - 20 * DAY, NOW - 5 * DAY)),
    }
    made["leaf of no-list-signer"] = certificate(folder, "leaf-of-no-list-signer", "/CN=Leaf", "no-list-signer",
                                                 f"basicConstraints=CA:FALSE\ncrlDistributionPoints=URI:{URL}\n")
    made["leaf of expired"] = certificate(folder, "leaf-of-expired", "/CN=Leaf", "expired",
                                          f"basicConstraints=CA:FALSE\ncrlDistributionPoints=URI:{URL}\n",
                                          valid=(NOW - 20 * DAY, NOW - 6 * DAY))
    return folder, made


def judged(folder, made, names, lists, at=None, roots=("root", "intermediate")):
    """The judgements of the chain the check builds from NAMES with the roots' file holding ROOTS and
    the lists given, at AT."""
    roots_file = folder / "roots.pem"
    roots_file.write_bytes(b"".join(pem.armor("CERTIFICATE", made[name].dump()) for name in roots))
    paths = []
    for at_index, data in enumerate(lists):
        path = folder / f"given-{at_index}.crl"
        path.write_bytes(data)
        paths.append(str(path))
    given = revocation.read_certificates(str(roots_file))
    built = revocation.Chain(chain.carried_on([made[name] for name in names], given), given, at)
    return revocation.judge([built], revocation.read_lists(paths), 5)


LEAF_REVOKED = ((7, NOW - 2 * DAY, "superseded"),)
# the list of the leaf's issuer | the kind the leaf is judged | words of its line
LEAF_CASES = [
    ("a complete list that does not name it", {}, "checked", "checked /CN=Leaf: not revoked (given "),
    ("a complete list that names it", {"revoked": LEAF_REVOKED}, "revoked", "revoked /CN=Leaf (serial 7): superseded"),
    ("a delta list naming it", {"revoked": LEAF_REVOKED, "extensions": [("delta_crl_indicator", 1, True)]},
     "unchecked", "a delta list"),
    ("a list with an unknown critical extension", {"extensions": [("1.3.6.1.4.1.99999.7", core.ParsableOctetString(core.Null().dump()), True)]},
     "unchecked", "a critical extension this check does not know"),
    ("a list of CA certificates only",
     {"extensions": [("issuing_distribution_point", {"only_contains_ca_certs": True}, True)]},
     "unchecked", "it lists CA certificates only"),
    ("a list of some reasons only",
     {"extensions": [("issuing_distribution_point", {"only_some_reasons": {"key_compromise"}}, True)]},
     "unchecked", "it lists some reasons only"),
    ("a list of another distribution point",
     {"extensions": [("issuing_distribution_point",
                      {"distribution_point": {"full_name": [x509.GeneralName(name="uniform_resource_identifier", value="http://x/other.crl")]}},
                      True)]},
     "unchecked", "the list of another distribution point"),
    ("a list of its own distribution point",
     {"extensions": [("issuing_distribution_point",
                      {"distribution_point": {"full_name": [x509.GeneralName(name="uniform_resource_identifier", value=URL)]}}, True)]},
     "checked", "not revoked"),
    ("a list issued in the future", {"this_update": NOW + DAY / 2}, "unchecked", "issued in the future"),
    ("a list past its next update", {"next_update": NOW - DAY / 2}, "unchecked", "out of date"),
    ("a list signed by another key", {"revoked": LEAF_REVOKED, "signer": "leaf"}, "unchecked",
     "is not signed by its issuer"),
]


@pytest.mark.parametrize("what, fields, kind, words", LEAF_CASES, ids=[case[0] for case in LEAF_CASES])
def test_only_a_complete_list_in_force_decides(pki, what, fields, kind, words):
    folder, made = pki
    lists = [signed_list(folder, made["intermediate"], **fields), signed_list(folder, made["root"])]
    judgements = judged(folder, made, ["leaf"], lists)
    leaf = [j for j in judgements if "/CN=Leaf" in j.line]
    assert [j.kind for j in leaf] == [kind] and words in leaf[0].line, (what, [j.line for j in judgements])


# when it is judged (the time-stamp's time, days from now) | kind | words
@pytest.mark.parametrize("what, stamped, kind, words", [
    ("stamped before the revocation", -3, "checked", "revoked after its time-stamp (superseded, since "),
    ("stamped after the revocation", -1, "revoked", "superseded"),
    ("stamped before the revocation, after its key's compromise", -3, "revoked",
     "key compromise, since 20"),
    ("not stamped: judged now", None, "revoked", "superseded"),
], ids=lambda value: value if isinstance(value, str) else "")
def test_a_stamped_signature_is_judged_at_its_time(pki, what, stamped, kind, words):
    folder, made = pki
    # The leaf listed two days ago; where its key was compromised, four.
    revoked = LEAF_REVOKED if "compromise" not in what else ((7, NOW - 2 * DAY, "key_compromise", NOW - 4 * DAY),)
    lists = [signed_list(folder, made["intermediate"], revoked=revoked), signed_list(folder, made["root"])]
    at = None if stamped is None else NOW + stamped * DAY
    leaf = [j for j in judged(folder, made, ["leaf"], lists, at) if "/CN=Leaf" in j.line]
    assert [j.kind for j in leaf] == [kind] and words in leaf[0].line, (what, leaf)


def test_the_chain_is_the_one_the_check_builds(pki):
    """The copy embeds the leaf alone; the intermediate comes from the roots'
    file, and its revocation by the root is found."""
    folder, made = pki
    lists = [signed_list(folder, made["intermediate"]),
             signed_list(folder, made["root"], revoked=((7, NOW - DAY, "ca_compromise"),))]
    judgements = judged(folder, made, ["leaf"], lists)
    assert [j.kind for j in judgements] == ["checked", "revoked"], [j.line for j in judgements]
    assert judgements[1].line.startswith("revoked /CN=Intermediate (serial 7): CA compromise")


# the chain | the roots' file | kinds judged | a line's words
@pytest.mark.parametrize("what, chain, roots, kinds, words", [
    ("a leaf that names no list", ["bare"], ("root", "intermediate"), ["unchecked", "checked"],
     "unchecked /CN=Bare: it names no revocation list, and none was given for its issuer"),
    ("the root alone", ["root"], ("root",), [], None),
    ("a certificate named as the root is, but of another key", ["impostor"], ("root",), ["unchecked"],
     "unchecked /CN=Root: "),
    ("a chain that reaches no root", ["leaf"], ("impostor",), ["unchecked"],
     "its chain ends before a root given"),
], ids=lambda value: value if isinstance(value, str) else "")
def test_every_certificate_but_a_root_given_is_judged(pki, what, chain, roots, kinds, words):
    folder, made = pki
    lists = [signed_list(folder, made["root"])]
    judgements = judged(folder, made, chain, lists, roots=roots)
    assert [j.kind for j in judgements] == kinds, (what, [j.line for j in judgements])
    if words:
        assert any(words in j.line for j in judgements), (what, [j.line for j in judgements])


# the leaf's issuer | when the leaf is judged (days from now) | words of the leaf's line
@pytest.mark.parametrize("what, issuer, stamped, words", [
    ("its issuer may not sign lists (no cRLSign)", "no-list-signer", None,
     "is signed by an issuer that could not sign it then: /CN=No List Signer: unsuitable certificate purpose"),
    ("its issuer had expired when the list was issued", "expired", -8,
     "is signed by an issuer that could not sign it then: /CN=Expired: certificate has expired"),
], ids=lambda value: value if isinstance(value, str) and " " in value else "")
def test_a_list_counts_only_from_an_issuer_that_may_sign_it_then(pki, what, issuer, stamped, words):
    """Each list names the leaf revoked: a list that counted would say so."""
    folder, made = pki
    lists = [signed_list(folder, made[issuer], revoked=LEAF_REVOKED), signed_list(folder, made["root"])]
    at = None if stamped is None else NOW + stamped * DAY
    judgements = judged(folder, made, [f"leaf of {issuer}"], lists, at, roots=("root", issuer))
    leaf = [j for j in judgements if "/CN=Leaf" in j.line]
    assert [j.kind for j in leaf] == ["unchecked"] and words in leaf[0].line, (what, [j.line for j in judgements])


def numbered(folder, made, number, revoked=(), days_ago=1):
    """A list of the leaf's issuer of CRL NUMBER, issued DAYS_AGO."""
    extensions = [] if number is None else [("crl_number", number, False)]
    return signed_list(folder, made["intermediate"], revoked=revoked, this_update=NOW - days_ago * DAY,
                       extensions=extensions)


def leaf_revoked(reason):
    return ((7, NOW - 3 * DAY, reason),)


# the issuer's lists given: (CRL number, the leaf's entry, issued days ago) each | kind | words
ISSUER_LISTS = [
    ("the current list revokes it, an older one does not", [(1, None, 2), (2, "key_compromise", 1)], "revoked",
     "revoked /CN=Leaf (serial 7): key compromise"),
    ("the current list does not revoke it, an older one did for good", [(1, "key_compromise", 2), (2, None, 1)],
     "revoked", "revoked /CN=Leaf (serial 7): key compromise"),
    ("an older list held it, the current one lifted the hold", [(1, "certificate_hold", 2), (2, None, 1)], "checked",
     "checked /CN=Leaf: not revoked (given "),
    ("the current list holds it", [(1, None, 2), (2, "certificate_hold", 1)], "revoked", "certificate hold"),
    ("the higher number was issued first", [(2, None, 2), (1, "certificate_hold", 1)], "unchecked",
     "its issuer's lists contradict each other: "),
    ("one number, two lists", [(1, None, 1), (1, "certificate_hold", 1)], "unchecked",
     "two different lists of one CRL number (1)"),
    ("a list without a number beside another", [(None, None, 1), (2, None, 1)], "unchecked",
     "carries no CRL number, so which of its issuer's 2 lists is current cannot be told"),
    ("the same list twice", [(1, None, 1), (1, None, 1)], "checked", "not revoked"),
]


@pytest.mark.parametrize("what, lists, kind, words", ISSUER_LISTS, ids=[case[0] for case in ISSUER_LISTS])
def test_the_issuers_current_list_decides_in_any_order(pki, what, lists, kind, words):
    """Each case in the order written and reversed: the same verdict, the
    same words."""
    folder, made = pki
    made_lists = [numbered(folder, made, number, leaf_revoked(reason) if reason else (), days_ago)
                  for number, reason, days_ago in lists]
    seen = []
    for order in (made_lists, made_lists[::-1]):
        leaf = [j for j in judged(folder, made, ["leaf"], [*order, signed_list(folder, made["root"])])
                if "/CN=Leaf" in j.line]
        assert [j.kind for j in leaf] == [kind] and words in leaf[0].line, (what, [j.line for j in leaf])
        seen.append(leaf[0].line.replace("given-0", "given-N").replace("given-1", "given-N"))
    assert seen[0] == seen[1], (what, seen)
