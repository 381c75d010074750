"""The certificates allowed to sign releases, by their SHA-256 fingerprints
(releases/signer.sha256). A line is one of:
  - empty, or only spaces and tabs;
  - a comment: "#" first, after any spaces;
  - a fingerprint, as `openssl x509 -noout -fingerprint -sha256` prints it
    ("sha256 Fingerprint=AB:CD:...", any case) or as its 64 hex digits,
    colons optional, then at most spaces and a "#" comment.
Lines end with LF or CRLF, the last one with or without. Any other line
is an error that names the file and the line: a pin is never dropped, so a
file that cannot be read never reads as "no signer is pinned".
"""
import re

_FINGERPRINT = re.compile(r"(?:sha256 fingerprint=)?((?:[0-9a-f]{2}:){31}[0-9a-f]{2}|[0-9a-f]{64})",
                          re.IGNORECASE)


class PinError(ValueError):
    pass


def fingerprint(text: str) -> str:
    """A fingerprint in lower-case hex, from the forms a line may give it
    in; PinError for anything else."""
    match = _FINGERPRINT.fullmatch(text)
    if not match:
        raise PinError(f"not a SHA-256 fingerprint: {text[:100]!r}")
    return match.group(1).replace(":", "").lower()


def pins(text: str, name: str) -> list:
    """The fingerprints a file's text holds, in order."""
    lines = text.split("\n")
    if lines[-1] == "":
        lines.pop()
    found = []
    for number, line in enumerate(lines, start=1):
        line = line[:-1] if line.endswith("\r") else line
        stripped = line.strip(" \t")
        if not stripped or stripped.startswith("#"):
            continue
        value, comment_mark, _ = stripped.partition("#")
        try:
            if comment_mark and not value.endswith((" ", "\t")):
                raise PinError("a comment after a fingerprint needs a space before its '#'")
            found.append(fingerprint(value.rstrip(" \t")))
        except PinError as error:
            raise PinError(f"{name}:{number}: {error}") from None
    return found


def read(path: str) -> list:
    """The fingerprints the file PATH holds; PinError naming the file, and
    the line, where any of it cannot be read."""
    try:
        with open(path, "rb") as file:
            data = file.read()
    except OSError as error:
        raise PinError(f"{path}: {error.strerror}") from None
    try:
        text = data.decode("ascii")
    except UnicodeDecodeError as error:
        raise PinError(f"{path}: not plain ASCII (byte {error.start})") from None
    return pins(text, path)
