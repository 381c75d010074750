#!/usr/bin/env python3
"""The signing tests' own public-key infrastructure on the loopback address:
an RFC 3161 time-stamp authority (each POSTed query is answered by openssl
ts with the settings given; POSTed to /other-bytes, with a token for other
bytes than those asked for, as a broken or hostile authority would) and
the revocation lists in a folder (GET
/NAME serves the file NAME there). Prints the port it listens on, then
serves until it is ended (the test ends it), or for at most the seconds
given.

  pki_server.py TSA_CONFIG FOLDER SECONDS
"""
import http.server
import os
import subprocess
import sys
import tempfile
import threading


class Server(http.server.BaseHTTPRequestHandler):
    config = ""
    folder = ""

    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        with tempfile.TemporaryDirectory() as folder:
            with open(f"{folder}/query", "wb") as file:
                file.write(query)
            if self.path == "/other-bytes":
                with open(f"{folder}/other", "wb") as file:
                    file.write(b"other bytes")
                subprocess.run(["openssl", "ts", "-query", "-data", f"{folder}/other", "-sha256", "-cert", "-out",
                                f"{folder}/query"], capture_output=True, timeout=30, check=True)
            made = subprocess.run(["openssl", "ts", "-reply", "-config", self.config, "-queryfile",
                                   f"{folder}/query", "-out", f"{folder}/reply"],
                                  capture_output=True, timeout=30)
            if made.returncode != 0:
                sys.stderr.write(made.stderr.decode(errors="replace"))
                self.send_error(500)
                return
            with open(f"{folder}/reply", "rb") as file:
                self.answer(file.read(), "application/timestamp-reply")

    def do_GET(self):
        name = self.path.lstrip("/")
        path = os.path.join(self.folder, name)
        if "/" in name or not os.path.isfile(path):
            self.send_error(404)
            return
        with open(path, "rb") as file:
            self.answer(file.read(), "application/pkix-crl")

    def answer(self, body: bytes, kind: str):
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *_):
        pass


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    Server.config, Server.folder = argv[1], argv[2]
    server = http.server.HTTPServer(("127.0.0.1", 0), Server)
    limit = threading.Timer(float(argv[3]), server.shutdown)
    limit.daemon = True
    limit.start()
    print(server.server_address[1], flush=True)
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
