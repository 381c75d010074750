"""This checkout: which commit it is, and whether its working tree differs
from it, as a build's record and a check's verdict name it."""
import subprocess

from quillon_release import REPO


def git(*arguments) -> subprocess.CompletedProcess:
    return subprocess.run(["git", "-c", f"safe.directory={REPO}", "-C", REPO, *arguments], capture_output=True,
                          text=True, timeout=60)


def commit() -> str:
    """This checkout's commit; "unknown" outside git."""
    done = git("rev-parse", "HEAD")
    return done.stdout.strip() if done.returncode == 0 else "unknown"


def has_changes() -> bool:
    """Whether the files of the working tree differ from its commit (where
    git cannot say, they are taken to)."""
    return git("diff", "--quiet", "HEAD", "--").returncode != 0


def source() -> str:
    """The commit, marked where the working tree differs from it."""
    found = commit()
    return found + (" (with changes not committed)" if found != "unknown" and has_changes() else "")
