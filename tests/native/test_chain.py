"""A chain is validated once, as a whole, by every rule of RFC 5280 at the
time it is judged at, for its purpose: a table of chains, each breaking
one rule (or none), with the words the verdict names it by. openssl that
gives no verdict of its own (here: a configuration that loads no
provider) proves nothing either way."""
import pathlib
import sys

import pytest

LIBEXEC = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "libexec"
sys.path.insert(0, str(LIBEXEC))
from quillon_release import chain  # noqa: E402
from certificates import CA, DAY, NOW, SIGNER, certificate  # noqa: E402

TSA = "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping\n"
UNKNOWN_CRITICAL = "1.3.6.1.4.1.99999.1=critical,ASN1:NULL\n"
NAMED = "nameConstraints=critical,permitted;dirName:permitted\n[permitted]\nO=Mirolet\n"

# the chain: (name, subject, issuer, extensions, valid) from its root down,
# its leaf last | its purpose | judged at (days from now) | the words of each
# rule broken, at which certificate ([] where none is)
CASES = [
    ("a signer's chain as signing makes it", [], "code signing", None, []),
    ("a time-stamp authority's", [("leaf", "/CN=Leaf", "intermediate", TSA)], "time-stamping", None, []),
    ("a root that signs itself with SHA-1, as many in the system's store do",
     [("root", "/CN=Root", None, CA, (NOW - 10 * DAY, NOW + 10 * DAY), "sha1")], "code signing", None, []),
    ("a signer judged at its time-stamp, since expired",
     [("leaf", "/CN=Leaf", "intermediate", SIGNER, (NOW - 9 * DAY, NOW - DAY))], "code signing", -5, []),
    ("a signer expired at the time judged", [("leaf", "/CN=Leaf", "intermediate", SIGNER, (NOW - 9 * DAY, NOW - DAY))],
     "code signing", None, ["/CN=Leaf: certificate has expired"]),
    ("a signer not yet valid then", [("leaf", "/CN=Leaf", "intermediate", SIGNER, (NOW + DAY, NOW + 9 * DAY))],
     "code signing", None, ["/CN=Leaf: certificate is not yet valid"]),
    ("an intermediate that is no CA",
     [("intermediate", "/CN=Intermediate", "root", "basicConstraints=critical,CA:FALSE\nkeyUsage=critical,keyCertSign\n")],
     "code signing", None, ["/CN=Intermediate: invalid CA certificate",
                            "/CN=Intermediate: Key usage keyCertSign invalid for non-CA cert"]),
    ("a CA without keyCertSign",
     [("intermediate", "/CN=Intermediate", "root", "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,cRLSign\n")],
     "code signing", None, ["/CN=Intermediate: invalid CA certificate",
                            "/CN=Intermediate: key usage does not include certificate signing"]),
    ("a path longer than its root allows",
     [("root", "/CN=Root", None, "basicConstraints=critical,CA:TRUE,pathlen:0\nkeyUsage=critical,keyCertSign,cRLSign\n")],
     "code signing", None, ["/CN=Root: path length constraint exceeded"]),
    ("an unknown critical extension", [("leaf", "/CN=Leaf", "intermediate", SIGNER + UNKNOWN_CRITICAL)],
     "code signing", None, ["/CN=Leaf: unhandled critical extension"]),
    ("a name outside its root's constraints",
     [("root", "/CN=Root", None, CA + NAMED), ("intermediate", "/O=Mirolet/CN=Intermediate", "root", CA),
      ("leaf", "/O=Other/CN=Leaf", "intermediate", SIGNER)],
     "code signing", None, ["/O=Other/CN=Leaf: permitted subtree violation"]),
    ("a name inside its root's constraints",
     [("root", "/CN=Root", None, CA + NAMED), ("intermediate", "/O=Mirolet/CN=Intermediate", "root", CA),
      ("leaf", "/O=Mirolet/CN=Leaf", "intermediate", SIGNER)], "code signing", None, []),
    ("a signer without digitalSignature",
     [("leaf", "/CN=Leaf", "intermediate", SIGNER.replace("digitalSignature", "keyEncipherment"))], "code signing", None,
     ["/CN=Leaf: its key usage lacks digitalSignature, so it may not sign"]),
    ("a CA used as the signer", [("leaf", "/CN=Leaf", "intermediate", CA + "extendedKeyUsage=codeSigning\n")],
     "code signing", None, ["/CN=Leaf: a CA certificate, used as the signer",
                            "/CN=Leaf: its key usage lacks digitalSignature, so it may not sign"]),
    ("a signer for servers alone",
     [("leaf", "/CN=Leaf", "intermediate", SIGNER.replace("codeSigning", "serverAuth"))], "code signing", None,
     ["/CN=Leaf: its extended key usage does not name codeSigning, so it may not sign code"]),
    ("a signer with no extended key usage",
     [("leaf", "/CN=Leaf", "intermediate", "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n")],
     "code signing", None, ["/CN=Leaf: its extended key usage does not name codeSigning, so it may not sign code"]),
    ("a code signer as time-stamp authority", [], "time-stamping", None, ["/CN=Leaf: unsuitable certificate purpose"]),
    ("an intermediate that requires an explicit policy, on a path of none",
     [("intermediate", "/CN=Intermediate", "root", CA + "policyConstraints=critical,requireExplicitPolicy:0\n")],
     "code signing", None, ["/CN=Leaf: no explicit policy"]),
    ("an intermediate that requires an explicit policy, on a path of one",
     [("intermediate", "/CN=Intermediate", "root",
       CA + "policyConstraints=critical,requireExplicitPolicy:0\ncertificatePolicies=1.3.6.1.4.1.99999.2\n"),
      ("leaf", "/CN=Leaf", "intermediate", SIGNER + "certificatePolicies=1.3.6.1.4.1.99999.2\n")],
     "code signing", None, []),
    ("a list signed by a CA without cRLSign",
     [("intermediate", "/CN=Intermediate", "root", "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign\n"),
      ("leaf", None, None, None)], "revocation lists", None, ["/CN=Intermediate: unsuitable certificate purpose"]),
]
GOOD = {"root": ("/CN=Root", None, CA), "intermediate": ("/CN=Intermediate", "root", CA),
        "leaf": ("/CN=Leaf", "intermediate", SIGNER)}


def made_chain(folder, changes):
    """Root, intermediate and leaf as CHANGES make them, leaf first; a
    change of the leaf to None leaves the chain at the intermediate."""
    plan = {name: (*value, (NOW - 10 * DAY, NOW + 10 * DAY)) for name, value in GOOD.items()}
    for name, *value in changes:
        plan[name] = (*value, *plan[name][len(value):]) if len(value) < 4 else tuple(value)
    made = []
    for name in ("root", "intermediate", "leaf"):
        subject, issuer, extensions, valid, *digest = plan[name]
        if subject is None:
            break
        made.insert(0, certificate(folder, name, subject, issuer, extensions, valid, digest=(digest or ["sha256"])[0]))
    return made


@pytest.mark.parametrize("what, changes, purpose, at, words", CASES, ids=[case[0] for case in CASES])
def test_each_rule_of_a_chain_is_held(tmp_path, what, changes, purpose, at, words):
    path = made_chain(tmp_path, changes)
    broken = chain.validate(path, [path[-1]], None if at is None else NOW + at * DAY, purpose)
    assert [str(rule) for rule in broken] == words, what


def test_a_chain_must_end_at_a_root_given(tmp_path):
    path = made_chain(tmp_path, [])
    other = certificate(tmp_path, "other", "/CN=Root", extensions=CA)
    assert [str(rule) for rule in chain.validate(path, [other], None, "code signing")] == \
        ["/CN=Root: its chain does not reach a root given"]
    assert chain.validate(path, [other, path[-1]], None, "code signing") == []


def test_openssl_without_a_verdict_proves_nothing(tmp_path, monkeypatch):
    path = made_chain(tmp_path, [])
    assert chain.validate(path, [path[-1]], None, "code signing") == []
    # It loads a provider that is not there, and so none.
    (tmp_path / "openssl.cnf").write_text("openssl_conf = start\n[start]\nproviders = providers\n"
                                          "[providers]\nnone = none\n[none]\nactivate = 1\n")
    monkeypatch.setenv("OPENSSL_CONF", str(tmp_path / "openssl.cnf"))
    # The pairs proven above are not asked again: forget them.
    chain._issued.cache_clear()
    with pytest.raises(chain.ToolFailed, match="openssl dgst -verify gave no verdict"):
        chain.validate(path, [path[-1]], None, "code signing")
    # The signatures taken as proven: openssl verify meets the same.
    monkeypatch.setattr(chain, "made_by", lambda *_: True)
    with pytest.raises(chain.ToolFailed, match="openssl verify gave no verdict"):
        chain.validate(path, [path[-1]], None, "code signing")


def test_a_signature_it_cannot_verify_proves_nothing(tmp_path):
    """A certificate signed by a digest this check has no verifier for
    (SHA-224): neither "signed" nor "not signed", but no verdict at all."""
    root = certificate(tmp_path, "root", "/CN=Root", extensions=CA)
    leaf = certificate(tmp_path, "leaf", "/CN=Leaf", "root", SIGNER, digest="sha224")
    assert chain.issued(certificate(tmp_path, "other", "/CN=Other", "root", SIGNER), root)
    with pytest.raises(chain.ToolFailed, match="a signature by sha224_ecdsa, which this check cannot verify"):
        chain.issued(leaf, root)
