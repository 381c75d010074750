"""Building this checkout, here (scripts/build) or in a bare Debian of
another release (scripts/bare-debian --build, which keeps the program and
its record in out/rebuilt/CODENAME/PRESET/)."""
import os
import signal
import subprocess
import time

from quillon_release import REPO, checkout, debian_releases
from quillon_release.records import Record, os_release


class BuildFailed(Exception):
    pass


def this_debian() -> str:
    return os_release().get("VERSION_ID", "")


def codename_of(release: str) -> str | None:
    """The code name of a Debian release the project builds on, by its number
    or its code name; None for any other."""
    named = debian_releases.named(release)
    return named.codename if named else None


def shown(path: str) -> str:
    """PATH as the check names it: from the checkout's top where it is inside."""
    relative = os.path.relpath(os.path.abspath(path), REPO)
    return path if relative.startswith("..") else relative


def build_here(preset: str) -> str:
    """Builds PRESET here as scripts/build does; the program's path.
    BuildFailed with the log's end. The build runs in a process group of its
    own, which ends whole (make, the compilers) if this ends first: by an
    exception here, Ctrl-C or TERM among them."""
    build = subprocess.Popen([os.path.join(REPO, "scripts", "build"), preset], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True, process_group=0)
    try:
        said, _ = build.communicate(timeout=3600)
    finally:
        if build.poll() is None:
            end_group(build)
    if build.returncode != 0:
        raise BuildFailed("\n".join(said.splitlines()[-5:]))
    return os.path.join(REPO, "out", preset, "Quillon.exe")


def end_group(process: subprocess.Popen, seconds: float = 30):
    """Ends PROCESS's whole group: a TERM, which lets the compilers remove
    their temporary files, then a KILL to what is left after SECONDS."""
    try:
        os.killpg(process.pid, signal.SIGTERM)
        process.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
    except ProcessLookupError:
        process.wait()


def rebuilt_folder(release: str, preset: str) -> str:
    return os.path.join(REPO, "out", "rebuilt", codename_of(release), preset)


def rebuild_is_current(release: str, preset: str) -> bool:
    """Whether out/rebuilt holds a rebuild of this very commit, the tree
    without changes."""
    folder = rebuilt_folder(release, preset)
    try:
        record = Record(os.path.join(folder, "Quillon.buildinfo"))
    except (OSError, ValueError):
        return False
    return os.path.isfile(os.path.join(folder, "Quillon.exe")) and not checkout.has_changes() and \
        record.commit == checkout.commit()


def rebuild_in_debian(release: str, preset: str, log: str, say) -> None:
    """Rebuilds PRESET in a bare Debian RELEASE, its whole log in LOG,
    saying each step as it starts with the seconds since the rebuild began.
    The rebuild ends, and cleans up as bare-debian does, if this ends: by an
    exception here, or killed outright (its parent-death signal).
    BuildFailed with the log's end."""
    command = os.environ.get("QUILLON_BARE_DEBIAN") or os.path.join(REPO, "scripts", "bare-debian")
    started, shown = time.monotonic(), 0
    with open(log, "w") as out:
        process = subprocess.Popen(["setpriv", "--pdeathsig", "TERM", "--", command, release, "--build", preset],
                                   stdout=out, stderr=subprocess.STDOUT)
    try:
        while True:
            ended = process.poll() is not None
            with open(log, errors="replace") as file:
                steps = [line[3:].rstrip("\n") for line in file if line.startswith("== ")]
            for step in steps[shown:]:
                say(f"rebuild: {time.monotonic() - started:5.0f} s  {step}")
            shown = len(steps)
            if ended:
                break
            time.sleep(1)
    finally:
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            process.wait()
    say(f"rebuild: {time.monotonic() - started:5.0f} s  ended with status {process.returncode}")
    if process.returncode != 0:
        with open(log, errors="replace") as file:
            lines = [line.rstrip("\n") for line in file if not line.startswith("== ")]
        raise BuildFailed("\n".join(lines[-5:]))
