"""scripts/verify-release: whether a signed Quillon.exe, the release or its
64-bit twin, is exactly this source and its maker.

It reads what it was given and the copy, once (given), builds this
checkout as scripts/test does, holds the copy's one signature to the shape
signing makes, byte for byte (shape), judges its signer against the maker's
pins (pins), builds and validates its chains once (chain) and judges their
revocation (revocation), takes osslsigncode's verdict on the same bytes as
a second opinion (second_opinion), attaches the signature to this
checkout's build as signing does and compares every byte: rebuilt in a
bare Debian of the release that made it where that is another (rebuild,
records). A copy of a published release's build (published) must be its
signer's, and one equal to it is named so.

It ends in one of four ways (outcome): identical 0, differs 1, wrong use 2,
unproven 3. Only a finding is "differs"; any other error, of any kind, is
"unproven" with its message, or wrong use where an argument or a file the
user gave cannot be used.
"""
import datetime
import hashlib
import os
import signal
import subprocess
import sys
import tempfile

from quillon_release import REPO, chain, checkout, debian_releases, envelope, published, rebuild, records, revocation, \
    second_opinion, shape
from quillon_release.outcome import IDENTICAL, UNPROVEN, Differs, Ending, Unproven, WrongUse
from quillon_release.given import Given
from quillon_release.records import Record, moved

SYSTEM_ROOTS = "/etc/ssl/certs/ca-certificates.crt"
# The builds a signed copy may be, by the machine its image is for.
PRESETS = {"i386": "win32", "x86-64": "win64"}
# How far a time-stamp may be ahead of this machine's clock and still be
# taken: what two clocks kept by a network's time may differ by.
CLOCK_ALLOWANCE = datetime.timedelta(minutes=5)
# The bound on fetching every revocation list of a check, in seconds.
REVOCATION_SECONDS = 30


def usage() -> str:
    """The usage scripts/verify-release's header gives, as its --help says it
    (lib/usage.sh)."""
    script, usage_sh = (os.path.join(REPO, "scripts", *path) for path in (["verify-release"], ["lib", "usage.sh"]))
    done = subprocess.run(["bash", "-c", 'source "$1" && usage', script, usage_sh], capture_output=True, text=True,
                          timeout=60)
    return done.stdout.rstrip("\n")


class Check:
    def __init__(self, given: Given, work: str):
        self.given = given
        self.work = work

    def say(self, line: str):
        """A step on the way, said where errors go: the verdict is written
        once, at the end, alone on standard output."""
        print(printable(line), file=sys.stderr, flush=True)

    def run(self):
        """The check's status and the verdict's lines, which nothing has
        said yet. Every ending after the copy is read names the bytes it
        judged; a tool that gave no verdict of its own leaves it
        unproven."""
        self.digest = None
        try:
            try:
                return self.judge()
            except (chain.ToolFailed, second_opinion.NoVerdict) as error:
                raise Unproven(str(error)) from None
        except Ending as ending:
            if self.digest:
                ending.lines.append(f"judged: {self.digest}")
            raise

    def judge(self):
        self.given.read()
        self.copy, data, digest = self.given.snapshot(self.work)
        self.digest = f"the copy's bytes, sha256 {digest}"
        try:
            image = envelope.Image(data)
        except ValueError:
            raise Differs(f"{self.given.signed} is not a Windows program") from None
        # What the file is comes first, from its own headers: a file that
        # cannot be this program is told so before its signature is judged.
        other_kind = image.other_kind()
        if other_kind:
            raise Differs(f"{self.given.signed} is neither the release nor its twin: it is {other_kind}")
        self.preset = PRESETS[image.machine]
        if not image.signed:
            raise Differs("it carries no signature", published_as(digest))
        try:
            local_build = rebuild.build_here(self.preset)
        except rebuild.BuildFailed as error:
            raise Unproven("this checkout could not be built here:", *str(error).splitlines()) from None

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
        self.fingerprint = chain.fingerprint(signer)
        if self.given.signers and self.fingerprint not in self.given.signers:
            raise Differs(f"its signer is not the maker: {chain.subject_of(signer)}, sha256 {self.fingerprint}, is "
                          f"not among the allowed ({' '.join(self.given.signers)})")
        chains = self.validated_chains()
        self.judgements = revocation.judge(chains, self.given.lists, REVOCATION_SECONDS)
        revoked = [j.line.removeprefix("revoked ") for j in self.judgements if j.kind == "revoked"]
        if revoked:
            raise Differs("a certificate of its chains is revoked:", *(f"  {line}" for line in revoked))
        self.second_opinion()
        reference, built_in = self.compare(data, signature, local_build)
        return self.report(data, signature, reference, built_in)

    def stamped_at(self):
        """The time the signer's chain is judged at: its time-stamp's, or
        now where a stamp is a little ahead of this machine's clock; None
        without a stamp (judged now). A time-stamp later than now, beyond
        what two clocks may differ by, proves no time: the chain is never
        judged at a time to come. Which clock is wrong cannot be told here,
        so that proves nothing either way."""
        stamp, now = self.shape.stamp, datetime.datetime.now(datetime.timezone.utc)
        if not stamp:
            return None
        if stamp.time > now + CLOCK_ALLOWANCE:
            raise Unproven(f"its time-stamp is from the future: {stamp.time:%Y-%m-%d %H:%M:%S UTC}, where this "
                           f"machine's clock says {now:%Y-%m-%d %H:%M:%S UTC} (allowing "
                           f"{CLOCK_ALLOWANCE.seconds // 60} minutes between clocks); a time to come proves nothing, "
                           "so its signature cannot be judged at it")
        return min(stamp.time, now)

    def validated_chains(self) -> list:
        """The signer's chain and the time-stamp authority's, each built once
        to a root given (the system's where none is) and validated once, at
        the time each is judged at; revocation judges these very chains."""
        stamp, stamped_at = self.shape.stamp, self.stamped_at()
        wanted = ["--ca", "--tsa-ca"] if stamp else ["--ca"]
        roots = {option: self.given.roots[option] for option in wanted if option in self.given.roots}
        if len(roots) < len(wanted):
            system = revocation.read_certificates(SYSTEM_ROOTS)
            roots = {option: roots.get(option, system) for option in wanted}
        built = [("its signer's chain", "code signing",
                  revocation.Chain(chain.carried_on(self.shape.chain, roots["--ca"]), roots["--ca"],
                                   stamped_at))]
        if stamp:
            built.append(("its time-stamp authority's chain", "time-stamping",
                          revocation.Chain(chain.carried_on(stamp.chain, roots["--tsa-ca"]), roots["--tsa-ca"], None)))
        for whose, purpose, each in built:
            broken = chain.validate(each.certificates, each.roots, each.at, purpose)
            if broken:
                when = f"at {each.at:%Y-%m-%d %H:%M:%S UTC}" if each.at else "now"
                raise Differs(f"{whose} breaks the rules of a chain for {purpose}, judged {when}:",
                              *(f"  {rule}" for rule in broken))
        return [each for _, _, each in built]

    def second_opinion(self):
        """osslsigncode's verdict on the same bytes: a failed one is a finding."""
        verdict = second_opinion.verify(self.copy, self.given.ca, self.given.tsa_ca)
        if not verdict.signature:
            raise Differs(f"its signature does not verify{': ' + verdict.reason if verdict.reason else ''}")
        if not verdict.stamp:
            tsa_ca = self.given.tsa_ca
            raise Differs(f"its time-stamp does not verify{' against ' + tsa_ca if tsa_ca else ''}")

    def compare(self, data: bytes, signature: bytes, local_build: str):
        """The build the copy is, with its signature, byte for byte: this
        machine's, or a bare Debian's of the release that made it."""
        built_in = f"this machine (Debian {rebuild.this_debian()})"
        with open(local_build, "rb") as file:
            ours = file.read()
        expected = envelope.attach(ours, signature)
        unsigned = ours if expected == data else self.without_signature()
        digest = hashlib.sha256(unsigned).hexdigest()
        record = self.given.record
        if record and record.sha256 != digest:
            raise WrongUse(f"--record: {self.given.record_file} records the build with sha256 {record.sha256}, "
                           f"but the copy's unsigned part has sha256 {digest}")
        if expected == data:
            return ours, built_in
        if unsigned == ours:
            raise Differs(f"this checkout's build with its signature gives other bytes: "
                          f"{envelope.difference(expected, data)}")
        theirs_linker = envelope.Image(unsigned).linker
        ours_linker = envelope.Image(ours).linker
        record = record or records.find(digest)
        linked_by = debian_releases.linked_by(theirs_linker)
        release = record.debian_release if record else (linked_by.number if linked_by else "")
        here = rebuild.this_debian()
        if self.given.here or rebuild.codename_of(release) is None or release == here:
            lines = [f"its unsigned part (sha256 {digest}) is not this checkout's build: "
                     f"{envelope.difference(ours, unsigned)}"]
            listed = listed_in_readme(digest)
            if listed:
                lines.append(f"it is a release the README lists: {listed}")
            if theirs_linker != ours_linker:
                lines.append(f"it was linked by binutils {theirs_linker} ({toolchain_of(theirs_linker)}); this "
                             f"machine's is {ours_linker} ({toolchain_of(ours_linker)}): a rebuild needs the toolchain "
                             "the release came from" + (f" (without --here, verify-release rebuilds it in a bare Debian "
                                                        f"{release})" if release else ""))
            not_this_build(record, os.path.join(REPO, "out", self.preset, "Quillon.buildinfo"), "this machine", lines)
        folder = rebuild.rebuilt_folder(release, self.preset)
        shown = rebuild.shown(folder)
        if checkout.has_changes():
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
                raise Unproven(f"the rebuild in a bare Debian {release} failed:", *str(error).splitlines()) from None
        with open(os.path.join(folder, "Quillon.exe"), "rb") as file:
            reference = file.read()
        if unsigned != reference:
            not_this_build(record, os.path.join(folder, "Quillon.buildinfo"), f"Debian {release} now",
                           [f"its unsigned part (sha256 {digest}) is not this checkout's build in Debian "
                            f"{release} either: {envelope.difference(reference, unsigned)}"])
        expected = envelope.attach(reference, signature)
        if expected != data:
            raise Differs(f"this checkout's build in Debian {release} with its signature gives other bytes: "
                          f"{envelope.difference(expected, data)}")
        return reference, f"a bare Debian {release} ({shown})"

    def without_signature(self) -> bytes:
        """The copy's unsigned part, as osslsigncode takes its signature off."""
        unsigned_path = os.path.join(self.work, "unsigned.exe")
        removed = subprocess.run(["osslsigncode", "remove-signature", "-in", self.copy, "-out", unsigned_path],
                                 capture_output=True, text=True, timeout=300)
        if removed.returncode != 0:
            said = "; ".join((removed.stdout + removed.stderr).strip().splitlines()[-2:]) or "nothing"
            raise Unproven(f"osslsigncode remove-signature failed (exit {removed.returncode}, saying {said})")
        with open(unsigned_path, "rb") as file:
            return file.read()

    def report(self, data: bytes, signature: bytes, reference: bytes, built_in: str):
        pinned = (f"pinned (sha256 {self.fingerprint})" if self.given.signers else
                  "not pinned: no maker's certificate is published in releases/signer.sha256 or given with --signer, "
                  "so any certificate that chains to the roots is taken")
        maker = "the maker" if self.given.signers else "a certificate under the roots given"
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
        lines.append(f"source: {checkout.source()}")
        lines.append(f"signed by: {chain.subject_of(self.shape.signer)}")
        lines.append(f"signer: {pinned}")
        lines.append("time-stamped: " + (f"{stamp.time:%Y-%m-%d %H:%M:%S UTC}" if stamp else
                                         "no (the signature is judged now, and fails once its certificate expires)"))
        for judgement in self.judgements:
            lines.append(f"revocation: {judgement.line}")
        if not self.judgements:
            lines.append("revocation: nothing to judge: its chains hold only the roots given")
        lines.append(f"built in: {built_in}")
        lines.append("compared: every byte, the signature attached to this checkout's build")
        lines.append(f"judged: {self.digest}")
        lines.append(f"published: {published_line}")
        if published_line.startswith("none"):
            for what in self.shape.malleable:
                lines.append(f"changeable without a key, as no publication pins it: {what}")
        return UNPROVEN if unchecked else IDENTICAL, lines

    def publication(self, data: bytes, signature: bytes, reference: bytes, maker: str):
        """(the first line's words where a published release decides them, the
        published: line)."""
        path = self.given.published_file or published.for_build(hashlib.sha256(reference).hexdigest())
        if path is None:
            return None, "none for this build, so only the rules of its shape hold its unsigned bytes"
        shown = rebuild.shown(path)
        published_signature = self.given.published_signature or published.read_signature(path)
        published_file = envelope.attach(reference, published_signature)
        try:
            published_shape = shape.check(published_signature, envelope.Image(published_file))
        except shape.ShapeError as error:
            raise Unproven(f"the published signature {shown} is not in the shape signing makes: {error}") from None
        # A publication names its signer: a copy another certificate signed
        # is not the maker's, whatever the roots or pins allow.
        if published_shape.signer.dump() != self.shape.signer.dump():
            raise Differs(f"it is signed by another certificate than the published release ({shown}):",
                          f"  this copy's: {chain.subject_of(self.shape.signer)}, sha256 {self.fingerprint}",
                          f"  the published: {chain.subject_of(published_shape.signer)}, sha256 "
                          f"{chain.fingerprint(published_shape.signer)}")
        if published_file == data:
            return f"this signed exe is the published release ({shown})", \
                f"this very file ({shown}, sha256 {hashlib.sha256(data).hexdigest()})"
        why = published.difference(self.shape, published_shape, signature, published_signature)
        return (f"this signed exe is this source, signed by {maker}, but not the published file: {why}",
                f"not this file: {shown} makes sha256 {hashlib.sha256(published_file).hexdigest()}")


def published_as(digest: str) -> str:
    """What an unsigned copy's bytes are, in words: a build published in
    releases/ (which the README lists too), or none."""
    record = records.find(digest)
    listed = listed_in_readme(digest)
    if record:
        release = debian_releases.named(record.debian_release)
        toolchain = f"Debian {release.number}'s toolchain ({release.compiler}, binutils {release.binutils})" \
            if release else f"the toolchain of Debian {record.debian_release}"
        return (f"its bytes (sha256 {digest}) are the published unsigned build of version {record.version}, made by "
                f"{toolchain}: {rebuild.shown(record.path)}{'' if listed else ', though the README does not list it'}"
                "; a signed copy of it is what this check takes")
    if listed:
        return f"its bytes (sha256 {digest}) are a build the README lists, with no record in releases/: {listed}"
    return f"its bytes (sha256 {digest}) are no published build: neither releases/ nor the README lists them"


def listed_in_readme(digest: str) -> str:
    with open(os.path.join(REPO, "README.md"), encoding="utf-8") as file:
        return next((line.rstrip("\n") for line in file if digest in line), "")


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


def toolchain_of(linker: str) -> str:
    """The toolchain a binutils version (as a PE header records it) is, in words."""
    release = debian_releases.linked_by(linker)
    return release.toolchain() if release else "a toolchain of no Debian release the project builds on"


def stop(signum, frame):
    raise KeyboardInterrupt(signum)


def printable(text: str) -> str:
    """TEXT with what came in as bytes of no text (a file's name that is
    not valid in the system's encoding) shown escaped, as \\xe4, and so
    every character that does not print (a line break, a terminal's escape):
    names are bytes to this check, any the file system allows is said, and
    none can start a line of its own that reads as a verdict."""
    encoding = sys.getfilesystemencoding()
    text = text.encode(encoding, "surrogateescape").decode(encoding, "backslashreplace")
    return "".join(character if character.isprintable() else ascii(character)[1:-1] for character in text)


def write(lines: list, out):
    """The verdict, written once, whole, as the last thing the check does:
    each of LINES a line, whatever it holds."""
    out.write("".join(f"{printable(line)}\n" for line in lines))
    out.flush()


def main(argv) -> int:
    """The check's exit status. A verdict that cannot be written (standard
    output closed or full) was given to no one: unproven, said where errors
    go, never the status of the verdict that was lost."""
    for stream in (sys.stdout, sys.stderr):
        stream.reconfigure(errors="backslashreplace")
    try:
        status, lines, out = judged(argv)
        write(lines, out)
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


def judged(argv) -> tuple:
    """(the exit status, the verdict's lines, where they go), nothing of it
    said yet."""
    signal.signal(signal.SIGTERM, stop)
    try:
        given = Given(argv[1:])
        with tempfile.TemporaryDirectory() as work:
            status, lines = Check(given, work).run()
            return status, lines, sys.stdout
    except Ending as ending:
        first, *more = ending.lines
        # Wrong use is said where errors go, with the usage.
        if isinstance(ending, WrongUse):
            more.extend(usage().splitlines())
        out = sys.stderr if isinstance(ending, WrongUse) else sys.stdout
        return ending.status, [f"{ending.word}: {first}", *more], out
    except KeyboardInterrupt as interrupt:
        signum = interrupt.args[0] if interrupt.args else signal.SIGINT
        return 128 + int(signum), ["stopped: the check was ended before its verdict"], sys.stderr
    # Any other error, whatever it is, leaves the verdict unproven: it is
    # never "identical", nor "differs".
    except BaseException as error:  # noqa: BLE001
        return UNPROVEN, [f"unproven: an error stopped the check: {type(error).__name__}: {error}"], sys.stdout
