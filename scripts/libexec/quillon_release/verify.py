"""scripts/verify-release: whether a signed Quillon.exe, the release or its
64-bit twin, is exactly this source and its maker.

It builds this checkout as scripts/test does, holds the copy's one
signature to the shape signing makes, byte for byte (shape), judges its
signer against the maker's pins (pins) and its chains' revocation
(revocation), lets osslsigncode verify it, attaches it to this checkout's
build as signing does and compares every byte: rebuilt in a bare Debian of
the release that made it where that is another (rebuild, records). A copy
equal to a published release (published) is named so.

It ends in one of four ways (outcome): identical 0, differs 1, wrong use 2,
unproven 3. Only a finding is "differs"; any other error, of any kind, is
"unproven" with its message, or wrong use where an argument or a file the
user gave cannot be used.
"""
import hashlib
import os
import signal
import subprocess
import sys
import tempfile

from quillon_release import RELEASES, REPO, envelope, pins, published, rebuild, records, revocation, shape
from quillon_release.outcome import IDENTICAL, UNPROVEN, Differs, Ending, Unproven, WrongUse
from quillon_release.records import Record, moved

SYSTEM_ROOTS = "/etc/ssl/certs/ca-certificates.crt"
# The bound on fetching every revocation list of a check, in seconds.
REVOCATION_SECONDS = 30


def usage() -> str:
    """The usage scripts/verify-release's header gives (its lines that start
    "#   "), as its --help says it."""
    with open(os.path.join(REPO, "scripts", "verify-release"), encoding="utf-8") as file:
        return "".join(line[4:] for line in file if line.startswith("#   ")).rstrip("\n")


class Options:
    def __init__(self, argv):
        self.signed = None
        self.ca = self.tsa_ca = self.record = self.published = None
        self.signers, self.crls, self.here = [], [], False
        arguments = list(argv)
        while arguments:
            option = arguments.pop(0)
            if option in ("--ca", "--tsa-ca", "--crl", "--record", "--published"):
                value = arguments.pop(0) if arguments else ""
                if not value or not os.path.isfile(value):
                    raise WrongUse(f"{option} takes a file that is there, not '{value}'")
                if option == "--crl":
                    self.crls.append(value)
                else:
                    setattr(self, option[2:].replace("-", "_"), value)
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
        if self.signed is None or not os.path.isfile(self.signed):
            raise WrongUse(f"the signed copy to check is not a file that is there: '{self.signed or ''}'")


class Check:
    def __init__(self, options: Options, work: str):
        self.options = options
        self.work = work

    def say(self, line: str):
        print(line, flush=True)

    # What the user gave, read before anything is built.
    def read_given(self):
        options = self.options
        self.record = None
        if options.record:
            try:
                self.record = Record(options.record)
                self.record.debian_release
            except (OSError, ValueError, KeyError) as error:
                raise WrongUse(f"--record: {error}") from None
        if options.signers:
            self.signers = options.signers
        else:
            try:
                self.signers = pins.read(os.path.join(RELEASES, "signer.sha256"))
            except pins.PinError as error:
                raise WrongUse(str(error)) from None
        self.roots = {}
        for option, path in (("--ca", options.ca), ("--tsa-ca", options.tsa_ca)):
            if path:
                try:
                    self.roots[option] = revocation.read_certificates(path)
                except ValueError as error:
                    raise WrongUse(f"{option}: {error}") from None
        try:
            self.lists = revocation.read_lists(options.crls)
        except ValueError as error:
            raise WrongUse(f"--crl: {error}") from None
        self.published_given = None
        if options.published:
            try:
                self.published_given = published.read_signature(options.published)
            except published.PublishedError as error:
                raise WrongUse(f"--published: {error}") from None

    def run(self):
        self.read_given()
        with open(self.options.signed, "rb") as file:
            data = file.read()
        try:
            image = envelope.Image(data)
        except ValueError:
            raise Differs(f"{self.options.signed} is not a Windows program") from None
        presets = {"i386": "win32", "x86-64": "win64"}
        if image.machine not in presets:
            raise Differs(f"{self.options.signed} is neither the release nor its twin: machine={image.machine}")
        self.preset = presets[image.machine]
        try:
            local_build = rebuild.build_here(self.preset)
        except rebuild.BuildFailed as error:
            raise Unproven(f"this checkout could not be built here:\n{error}") from None

        problems, signature = envelope.envelope_problems(image)
        if problems:
            if len(problems) == 1:
                raise Differs(problems[0])
            raise Differs("its certificate table holds more than the one signature signing makes:",
                          *(f"  {p}" for p in problems))
        try:
            self.shape = shape.check(signature, image)
        except shape.ImageChanged as error:
            raise Differs("the image was changed after it was signed: its hash is not the one its signature "
                          f"covers ({error})") from None
        except shape.ShapeError as error:
            raise Differs(f"its signature is not in the shape signing makes: {error}") from None
        signer = self.shape.signer
        self.fingerprint = shape.fingerprint(signer)
        if self.signers and self.fingerprint not in self.signers:
            raise Differs(f"its signer is not the maker: {shape.subject_of(signer)}, sha256 {self.fingerprint}, is "
                          f"not among the allowed ({' '.join(self.signers)})")
        self.judge_revocation()
        self.verify_with_osslsigncode()
        reference, built_in = self.compare(data, signature, local_build)
        return self.report(data, signature, reference, built_in)

    def judge_revocation(self):
        stamp = self.shape.stamp
        # The roots each chain is to reach: those given, else the system's.
        wanted = ["--ca", "--tsa-ca"] if stamp else ["--ca"]
        roots = {option: self.roots[option] for option in wanted if option in self.roots}
        if len(roots) < len(wanted):
            system = revocation.read_certificates(SYSTEM_ROOTS)
            roots = {option: roots.get(option, system) for option in wanted}
        chains = [revocation.Chain(self.shape.chain, roots["--ca"], stamp.time if stamp else None)]
        if stamp:
            chains.append(revocation.Chain(stamp.chain, roots["--tsa-ca"], None))
        self.judgements = revocation.judge(chains, self.lists, REVOCATION_SECONDS)
        revoked = [j.line.removeprefix("revoked ") for j in self.judgements if j.kind == "revoked"]
        if revoked:
            raise Differs("a certificate of its chains is revoked:", *(f"  {line}" for line in revoked))

    def verify_with_osslsigncode(self):
        """osslsigncode's verdict for every signature, not its exit code: it
        exits 0 where any one verifies. It fetches no list itself:
        revocation is judged here, the same for every version."""
        options = self.options
        command = ["osslsigncode", "verify"]
        if options.ca:
            command += ["-CAfile", options.ca]
        if options.tsa_ca:
            command += ["-TSA-CAfile", options.tsa_ca]
        help_text = subprocess.run(["osslsigncode", "verify", "--help"], capture_output=True, text=True, timeout=60)
        if "-ignore-crl" in help_text.stdout + help_text.stderr:
            command.append("-ignore-crl")
        done = subprocess.run(command + ["-in", options.signed], capture_output=True, text=True, timeout=300)
        log = done.stdout + done.stderr
        lines = log.splitlines()
        verdicts = [line for line in lines if line.startswith("Signature verification: ")]
        # Its one verdict on the one signature the shape allows, or nothing
        # proven: a crash, or output it does not give, is no finding.
        if len(verdicts) != 1 or verdicts[0] not in ("Signature verification: ok", "Signature verification: failed"):
            said = "; ".join(lines[-3:]) or "nothing"
            raise Unproven(f"osslsigncode verify gave no verdict on its one signature (exit {done.returncode}, "
                           f"saying {said})")
        if verdicts[0].endswith("failed"):
            if "MISMATCH" in log:
                reason = "it was made for other bytes than these"
            else:
                errors = [line.strip().removeprefix("Error: ") for line in lines if line.strip().startswith("Error: ")]
                reason = errors[0] if errors else ""
            raise Differs(f"its signature does not verify{': ' + reason if reason else ''}")
        if any(line.startswith("Timestamp Server Signature verification: failed") for line in lines):
            raise Differs(f"its time-stamp does not verify{' against ' + options.tsa_ca if options.tsa_ca else ''}")

    def compare(self, data: bytes, signature: bytes, local_build: str):
        """The build the copy is, with its signature, byte for byte: this
        machine's, or a bare Debian's of the release that made it."""
        built_in = f"this machine (Debian {rebuild.this_debian()})"
        with open(local_build, "rb") as file:
            ours = file.read()
        expected = envelope.attach(ours, signature)
        if expected == data:
            return ours, built_in
        unsigned_path = os.path.join(self.work, "unsigned.exe")
        removed = subprocess.run(["osslsigncode", "remove-signature", "-in", self.options.signed, "-out",
                                  unsigned_path], capture_output=True, timeout=300)
        where = envelope.difference(expected, data)
        if removed.returncode != 0:
            raise Differs(f"this checkout's build with its signature gives other bytes: {where}")
        with open(unsigned_path, "rb") as file:
            unsigned = file.read()
        if unsigned == ours:
            raise Differs(f"this checkout's build with its signature gives other bytes: {where}")
        theirs_linker = envelope.Image(unsigned).linker
        ours_linker = envelope.Image(ours).linker
        digest = hashlib.sha256(unsigned).hexdigest()
        record = self.record or records.find(digest)
        release = record.debian_release if record else LINKERS.get(theirs_linker, "")
        here = rebuild.this_debian()
        if self.options.here or rebuild.codename_of(release) is None or release == here:
            lines = [f"its unsigned part (sha256 {digest}) is not this checkout's build: "
                     f"{envelope.difference(ours, unsigned)}"]
            listed = self.listed_in_readme(digest)
            if listed:
                lines.append(f"it is a release the README lists: {listed}")
            if theirs_linker != ours_linker:
                lines.append(f"it was linked by binutils {theirs_linker} ({toolchain_of(theirs_linker)}); this "
                             f"machine's is {ours_linker} ({toolchain_of(ours_linker)}): a rebuild needs the toolchain "
                             "the release came from" + (f" (without --here, verify-release rebuilds it in a bare Debian "
                                                        f"{release})" if release else ""))
            self.not_this_build(record, os.path.join(REPO, "out", self.preset, "Quillon.buildinfo"),
                                "this machine", lines)
        folder = rebuild.rebuilt_folder(release, self.preset)
        shown = rebuild.shown(folder)
        if rebuild.has_changes():
            raise Unproven(f"its toolchain is Debian {release}'s, and a rebuild in a bare Debian builds this "
                           "checkout's last commit alone, but its tree has changes not committed: commit them, or "
                           "check with --here")
        if rebuild.rebuild_is_current(release, self.preset):
            self.say(f"rebuild: kept from an earlier check: {shown}")
        else:
            recorded = f" (its record: {rebuild.shown(record.path)})" if record else ""
            self.say(f"rebuild: its toolchain is Debian {release}'s{recorded}; this is Debian {here}: building this "
                     f"checkout in a bare Debian {release} (scripts/bare-debian {release} --build {self.preset})")
            if os.geteuid() != 0:
                raise Unproven(f"a rebuild in a bare Debian {release} needs root (debootstrap, chroot, mounts); "
                               "--here skips it")
            try:
                rebuild.rebuild_in_debian(release, self.preset, os.path.join(self.work, "rebuild.log"), self.say)
            except rebuild.BuildFailed as error:
                raise Unproven(f"the rebuild in a bare Debian {release} failed:\n{error}") from None
        with open(os.path.join(folder, "Quillon.exe"), "rb") as file:
            reference = file.read()
        if unsigned != reference:
            self.not_this_build(record, os.path.join(folder, "Quillon.buildinfo"), f"Debian {release} now",
                                [f"its unsigned part (sha256 {digest}) is not this checkout's build in Debian "
                                 f"{release} either: {envelope.difference(reference, unsigned)}"])
        expected = envelope.attach(reference, signature)
        if expected != data:
            raise Differs(f"this checkout's build in Debian {release} with its signature gives other bytes: "
                          f"{envelope.difference(expected, data)}")
        return reference, f"a bare Debian {release} ({shown})"

    @staticmethod
    def listed_in_readme(digest: str) -> str:
        with open(os.path.join(REPO, "README.md"), encoding="utf-8") as file:
            return next((line.rstrip("\n") for line in file if digest in line), "")

    @staticmethod
    def not_this_build(record, built_record: str, where: str, lines: list):
        """The copy's unsigned part is not this checkout's build (LINES): it
        differs, unless the packages that made its bytes have moved since,
        when a rebuild with today's packages cannot show it wrong: unproven,
        naming each package and where the record's versions are."""
        changed = []
        if record and os.path.isfile(built_record):
            changed = moved(record, Record(built_record), "its record", where)
        if not changed:
            raise Differs(lines[0], *lines[1:])
        shown = rebuild.shown(record.path)
        raise Unproven("the packages that made its bytes have moved since, so this rebuild cannot show it wrong; "
                       + lines[0], *lines[1:],
                       f"the packages that made its bytes ({shown}) are not those of {where}:",
                       *(f"  {line}" for line in changed),
                       f"the record's versions are in Debian's snapshot archive: debootsnap --buildinfo={shown} "
                       "makes a chroot of them, where scripts/build can rebuild this checkout")

    def report(self, data: bytes, signature: bytes, reference: bytes, built_in: str):
        pinned = (f"pinned (sha256 {self.fingerprint})" if self.signers else
                  "not pinned: no maker's certificate is published in releases/signer.sha256 or given with --signer, "
                  "so any certificate that chains to the roots is taken")
        maker = "the maker" if self.signers else "a certificate under the roots given"
        publication, published_line = self.publication(data, signature, reference, maker)
        unchecked = [j.line.removeprefix("unchecked ") for j in self.judgements if j.kind == "unchecked"]
        # Every line is made before any is said: an error on the way leaves
        # no verdict said.
        if unchecked:
            lines = ["unproven: this signed exe is this source, but revocation could not be checked:",
                     *(f"  {line}" for line in unchecked)]
        elif publication:
            lines = [f"identical: {publication}"]
        else:
            lines = ["identical: this signed exe is this source"]
        stamp = self.shape.stamp
        lines.append(f"build: {'the release (32-bit)' if self.preset == 'win32' else 'its twin (64-bit)'}")
        source = rebuild.commit() + (" (with changes not committed)" if rebuild.has_changes() else "")
        lines.append(f"source: {source}")
        lines.append(f"signed by: {shape.subject_of(self.shape.signer)}")
        lines.append(f"signer: {pinned}")
        lines.append("time-stamped: " + (f"{stamp.time:%Y-%m-%d %H:%M:%S UTC}" if stamp else
                                         "no (the signature is judged now, and fails once its certificate expires)"))
        for judgement in self.judgements:
            lines.append(f"revocation: {judgement.line}")
        if not self.judgements:
            lines.append("revocation: nothing to judge: its chains hold only the roots given")
        lines.append(f"built in: {built_in}")
        lines.append("compared: every byte, the signature attached to this checkout's build")
        lines.append(f"published: {published_line}")
        if published_line.startswith("none"):
            for what in self.shape.malleable:
                lines.append(f"changeable without a key, as no publication pins it: {what}")
        for line in lines:
            self.say(line)
        return UNPROVEN if unchecked else IDENTICAL

    def publication(self, data: bytes, signature: bytes, reference: bytes, maker: str):
        """(the first line's words where a published release decides them, the
        published: line)."""
        path = self.options.published or published.for_build(hashlib.sha256(reference).hexdigest())
        if path is None:
            return None, "none for this build, so only the rules of its shape hold its unsigned bytes"
        shown = rebuild.shown(path)
        published_signature = self.published_given or published.read_signature(path)
        published_file = envelope.attach(reference, published_signature)
        if published_file == data:
            return f"this signed exe is the published release ({shown})", \
                f"this very file ({shown}, sha256 {hashlib.sha256(data).hexdigest()})"
        try:
            published_shape = shape.check(published_signature, envelope.Image(published_file))
        except shape.ShapeError as error:
            raise Unproven(f"the published signature {shown} is not in the shape signing makes: {error}") from None
        why = published.difference(self.shape, published_shape, signature, published_signature)
        return (f"this signed exe is this source, signed by {maker}, but not the published file: {why}",
                f"not this file: {shown} makes sha256 {hashlib.sha256(published_file).hexdigest()}")


# The Debian release whose toolchain a binutils version (as a PE header
# records it) is, and that toolchain in words.
LINKERS = {"2.40": "12", "2.44": "13"}
TOOLCHAINS = {"12": "Debian 12's: MinGW-w64 GCC 12, binutils {}", "13": "Debian 13's: MinGW-w64 GCC 14, binutils {}"}


def toolchain_of(linker: str) -> str:
    return TOOLCHAINS.get(LINKERS.get(linker, ""), "a toolchain neither Debian 12 nor 13 has").format(linker)


def stop(signum, frame):
    raise KeyboardInterrupt(signum)


def main(argv) -> int:
    """The check's exit status. A verdict that cannot be written (standard
    output closed or full) was given to no one: unproven, said where errors
    go, never the status of the verdict that was lost."""
    try:
        status = judged(argv)
        sys.stdout.flush()
        return status
    except OSError as error:
        # What is left in the buffer goes nowhere, so that the interpreter's
        # own flush at exit cannot fail again and change the status.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        try:
            print(f"unproven: the verdict could not be written: {error}", file=sys.stderr, flush=True)
        except OSError:
            pass
        return UNPROVEN


def judged(argv) -> int:
    signal.signal(signal.SIGTERM, stop)
    try:
        options = Options(argv[1:])
        with tempfile.TemporaryDirectory() as work:
            return Check(options, work).run()
    except Ending as ending:
        first, *more = ending.lines
        # Wrong use is said where errors go, with the usage.
        if isinstance(ending, WrongUse):
            more.append(usage())
        out = sys.stderr if isinstance(ending, WrongUse) else sys.stdout
        for line in (f"{ending.word}: {first}", *more):
            print(line, file=out)
        out.flush()
        return ending.status
    except KeyboardInterrupt as interrupt:
        signum = interrupt.args[0] if interrupt.args else signal.SIGINT
        print("stopped: the check was ended before its verdict", file=sys.stderr)
        return 128 + int(signum)
    # Any other error, whatever it is, leaves the verdict unproven: it is
    # never "identical", nor "differs".
    except BaseException as error:  # noqa: BLE001
        print(f"unproven: an error stopped the check: {type(error).__name__}: {error}", flush=True)
        return UNPROVEN
