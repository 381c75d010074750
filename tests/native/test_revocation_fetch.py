"""Fetching revocation lists keeps one wall-clock deadline, whatever a
server does: a socket's timeout bounds each read alone, so a server that
sends a byte now and then could hold a check for as long as it liked."""
import http.server
import pathlib
import sys
import threading
import time

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "scripts" / "libexec"))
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
])
def test_one_deadline_for_the_whole_fetch(server, what, pause, seconds, expected):
    server.pause = pause
    url = f"http://127.0.0.1:{server.server_address[1]}/ca.crl"
    ends = time.monotonic() + seconds
    if expected is TimeoutError:
        with pytest.raises(TimeoutError, match="bound on fetching"):
            revocation.fetch(url, ends)
    else:
        assert revocation.fetch(url, ends) == expected, what
