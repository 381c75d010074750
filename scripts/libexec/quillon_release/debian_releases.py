"""The Debian releases the project builds on, as scripts/lib's
debian-releases.tsv lists them: each by its number, its code name, and the
toolchain that makes its bytes."""
import dataclasses
import functools
import os

from quillon_release import REPO


@dataclasses.dataclass(frozen=True)
class Release:
    number: str
    codename: str
    binutils: str
    compiler: str

    def toolchain(self) -> str:
        return f"Debian {self.number}'s: {self.compiler}, binutils {self.binutils}"


@functools.cache
def releases() -> tuple:
    with open(os.path.join(REPO, "scripts", "lib", "debian-releases.tsv"), encoding="utf-8") as file:
        return tuple(Release(*line.rstrip("\n").split("\t")) for line in file if line.strip() and line[0] != "#")


def named(release: str) -> Release | None:
    """The release by its number or its code name; None for any other."""
    return next((r for r in releases() if release in (r.number, r.codename)), None)


def linked_by(binutils: str) -> Release | None:
    """The release whose binutils a PE header's linker version is."""
    return next((r for r in releases() if r.binutils == binutils), None)
