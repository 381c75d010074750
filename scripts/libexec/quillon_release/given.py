"""What the user gives scripts/verify-release: the arguments, the files
they name, read before anything is built, and the copy, read once. Any of
them that cannot be used is wrong use, naming it."""
import hashlib
import os
import stat

from quillon_release import RELEASES, pins, published, revocation
from quillon_release.outcome import WrongUse
from quillon_release.records import Record

FILE_OPTIONS = ("--ca", "--tsa-ca", "--crl", "--record", "--published")


class Given:
    """The arguments (signed, the copy's path; ca and tsa_ca, the roots'
    files; record_file, published_file, crl_files, signers, here), then
    what read() reads of them."""

    def __init__(self, argv):
        self.signed = None
        files = {option: None for option in FILE_OPTIONS}
        self.crl_files, self.signers, self.here = [], [], False
        arguments = list(argv)
        while arguments:
            option = arguments.pop(0)
            if option in FILE_OPTIONS:
                value = arguments.pop(0) if arguments else ""
                if not value or not os.path.isfile(value):
                    raise WrongUse(f"{option} takes a file that is there, not '{value}'")
                if option == "--crl":
                    self.crl_files.append(value)
                else:
                    files[option] = value
            elif option == "--signer":
                value = arguments.pop(0) if arguments else ""
                try:
                    self.signers.append(pins.fingerprint(value))
                except pins.PinError as error:
                    raise WrongUse(f"--signer: {error}") from None
            elif option == "--here":
                self.here = True
            elif option.startswith("-") or self.signed is not None:
                raise WrongUse(f"'{option}' is no option or second file here")
            else:
                self.signed = option
        if self.signed is None or not os.path.exists(self.signed):
            raise WrongUse(f"the signed copy to check is not a file that is there: '{self.signed or ''}'")
        if not os.path.isfile(self.signed):
            raise WrongUse(f"the signed copy to check is not a regular file: '{self.signed}'")
        self.ca, self.tsa_ca = files["--ca"], files["--tsa-ca"]
        self.record_file, self.published_file = files["--record"], files["--published"]

    def read(self):
        """The files given, read: record, signers (the pins given, else the
        maker's), roots (by option), lists, published_signature."""
        self.record = None
        if self.record_file:
            try:
                self.record = Record(self.record_file)
                self.record.debian_release, self.record.sha256
            except (OSError, ValueError, KeyError) as error:
                raise WrongUse(f"--record: {error}") from None
        if not self.signers:
            try:
                self.signers = pins.read(os.path.join(RELEASES, "signer.sha256"))
            except pins.PinError as error:
                raise WrongUse(str(error)) from None
        self.roots = {}
        for option, path in (("--ca", self.ca), ("--tsa-ca", self.tsa_ca)):
            if path:
                try:
                    self.roots[option] = revocation.read_certificates(path)
                except ValueError as error:
                    raise WrongUse(f"{option}: {error}") from None
        try:
            self.lists = revocation.read_lists(self.crl_files)
        except ValueError as error:
            raise WrongUse(f"--crl: {error}") from None
        self.published_signature = None
        if self.published_file:
            try:
                self.published_signature = published.read_signature(self.published_file)
            except published.PublishedError as error:
                raise WrongUse(f"--published: {error}") from None

    def snapshot(self, folder: str) -> tuple:
        """The copy, read once into FOLDER (which only the check may write),
        so that every step, every tool and every hash judges these bytes,
        never the path given again: (the snapshot's path, its bytes, their
        SHA-256). A copy that is no regular file is wrong use."""
        try:
            descriptor = os.open(self.signed, os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY)
        except OSError as error:
            raise WrongUse(f"the signed copy cannot be read: '{self.signed}': {error.strerror}") from None
        with os.fdopen(descriptor, "rb") as file:
            if not stat.S_ISREG(os.fstat(file.fileno()).st_mode):
                raise WrongUse(f"the signed copy to check is not a regular file: '{self.signed}'")
            data = file.read()
        path = os.path.join(folder, "copy.exe")
        with os.fdopen(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o400), "wb") as file:
            file.write(data)
        return path, data, hashlib.sha256(data).hexdigest()
