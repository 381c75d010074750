"""revocation.py fails closed. Fetching the lists keeps one wall-clock
deadline, whatever a server does: a socket's timeout bounds each read
alone, so a server that sends a byte now and then could hold a check for as
long as it liked. Any error ends with 4, never with 1, which says
"revoked"."""
import datetime
import http.server
import pathlib
import subprocess
import sys
import threading
import time

import pytest
from asn1crypto import core, crl, x509

LIBEXEC = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "libexec"
sys.path.insert(0, str(LIBEXEC))
import revocation  # noqa: E402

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
def test_any_error_ends_with_4(tmp_path, what, data):
    certificate = tmp_path / "certificate.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                    "-keyout", str(tmp_path / "key.pem"), "-out", str(certificate), "-subj", "/CN=Test",
                    "-days", "1"], check=True, capture_output=True, timeout=60)
    (tmp_path / "given.crl").write_bytes(data)
    run = subprocess.run(["/usr/bin/python3", "-B", str(LIBEXEC / "revocation.py"), "--roots", str(certificate),
                          "--seconds", "5", "--crl", str(tmp_path / "given.crl"), str(certificate)],
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 4, (what, run.returncode, run.stderr[-300:])
    assert "revoked" not in run.stdout and "given.crl is no revocation list" in run.stderr, (what, run.stderr[-300:])


def openssl(*arguments):
    subprocess.run(["openssl", *arguments], check=True, capture_output=True, timeout=60)


def certificate(folder, name, subject, issuer=None, extensions=""):
    """A certificate of its own EC key, SUBJECT, issued by ISSUER (a name
    made before) or by itself; EXTENSIONS in openssl's form."""
    key, request, made = (folder / f"{name}.{ending}" for ending in ("key", "csr", "pem"))
    openssl("req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", str(key),
            "-out", str(request), "-subj", subject)
    signer = ["-signkey", str(key)] if issuer is None else \
        ["-CA", str(folder / f"{issuer}.pem"), "-CAkey", str(folder / f"{issuer}.key"), "-set_serial", "7"]
    (folder / f"{name}.ext").write_text(extensions or "basicConstraints=CA:FALSE\n")
    openssl("x509", "-req", "-in", str(request), "-days", "2", "-out", str(made), "-extfile", str(folder / f"{name}.ext"),
            *signer)
    return made


# the chain given, below the root | exit | a line it must print
@pytest.mark.parametrize("what, chain, status, line", [
    ("a leaf that names no list", ["leaf"], 3,
     "unchecked /CN=Leaf: it names no revocation list, and none was given for its issuer"),
    ("the root alone", ["root"], 0, None),
    ("a certificate named as the root is, but of another key", ["impostor"], 3, "unchecked /CN=Root: "),
], ids=lambda value: value if isinstance(value, str) else "")
def test_every_certificate_but_a_root_given_is_judged(tmp_path, what, chain, status, line):
    certificate(tmp_path, "root", "/CN=Root", extensions="basicConstraints=critical,CA:TRUE\n")
    certificate(tmp_path, "leaf", "/CN=Leaf", issuer="root")
    certificate(tmp_path, "impostor", "/CN=Root", extensions="basicConstraints=critical,CA:TRUE\n")
    chain_file = tmp_path / "chain.pem"
    chain_file.write_bytes(b"".join((tmp_path / f"{name}.pem").read_bytes() for name in chain))
    run = subprocess.run(["/usr/bin/python3", "-B", str(LIBEXEC / "revocation.py"), "--roots",
                          str(tmp_path / "root.pem"), "--seconds", "5", str(chain_file)],
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == status, (what, run.stdout, run.stderr[-300:])
    if line is None:
        assert run.stdout == "", (what, run.stdout)
    else:
        assert line in run.stdout, (what, run.stdout)
