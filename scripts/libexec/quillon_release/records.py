"""The build-info record of a Windows build: which source, on which Debian,
with exactly which installed packages, made which bytes. Written in the form
of Debian's own .buildinfo (deb822, deb-buildinfo(5)): Installed-Build-Depends
is every package the build's tools depend on, recursively, at the version
installed, that shapes the bytes (the toolchain, its headers and runtime,
the libraries the compiler computes with, CMake and make; not, say, the
libraries CMake downloads with); X-Source-Commit and X-Debian-Release say
what was built where.

Records are read with python3-debian (deb822.BuildInfo). The command
(libexec/build_record.py) writes one:

  build_record.py write PRESET EXE OUT [COMMIT]   the record of EXE, built here by PRESET
                                                  from COMMIT (default: this checkout's)
"""
import hashlib
import os
import re
import subprocess
import sys

from debian.deb822 import BuildInfo, PkgRelation

from quillon_release import RELEASES, REPO, checkout


# What each preset's build runs: the build system, and the compiler driver
# that brings the compiler, its runtime, the headers and binutils with it.
TOOLS = {
    "win32": ["cmake", "make", "g++-mingw-w64-i686-win32"],
    "win64": ["cmake", "make", "g++-mingw-w64-x86-64-posix"],
}
# Of what the tools depend on, what shapes the bytes: the cross toolchain,
# binutils' shared files, GCC's arithmetic (constant folding, loop
# optimisation) and the build system.
SHAPES_THE_BYTES = re.compile(r"^(.*mingw-w64.*|binutils-common|cmake|cmake-data|make|libgmp\d+|libmpfr\d+|libmpc\d+"
                              r"|libisl\d+)$")
# What the scripts fix for every build (scripts/lib/build.sh).
ENVIRONMENT = {"LC_ALL": "C.UTF-8", "TZ": "UTC"}


def native_architecture() -> str:
    return subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True, check=True).stdout.strip()


def installed(native: str):
    """Every installed package (named without this machine's architecture):
    name -> (version, its dependencies' names, as alternatives), and what
    provides each virtual name."""
    listed = subprocess.run(
        ["dpkg-query", "-W", "-f", "${db:Status-Abbrev}\t${binary:Package}\t${Version}\t${Pre-Depends}\t${Depends}"
         "\t${Provides}\n"], capture_output=True, text=True, check=True).stdout
    packages, providers = {}, {}
    for line in listed.splitlines():
        status, name, version, pre_depends, depends, provides = line.split("\t")
        if not status.startswith("ii"):
            continue
        name = name.removesuffix(f":{native}")
        wanted = [[choice["name"] for choice in clause] for clause in relations(pre_depends, depends)]
        packages[name] = (version, wanted)
        for clause in relations(provides):
            providers.setdefault(clause[0]["name"], []).append(name)
    return packages, providers


def relations(*fields: str) -> list:
    """The relations of FIELDS (Depends and the like), read by python3-debian:
    a list of alternatives each; an empty field has none."""
    joined = ", ".join(field for field in fields if field.strip())
    return PkgRelation.parse_relations(joined) if joined else []


def closure(roots, native: str):
    """The roots and everything they depend on, recursively, as installed."""
    packages, providers = installed(native)
    found, todo = {}, list(roots)
    while todo:
        name = todo.pop()
        candidates = [name] + sorted(providers.get(name, []))
        present = [c for c in candidates if c in packages]
        if not present or present[0] in found:
            continue
        chosen = present[0]
        version, wanted = packages[chosen]
        found[chosen] = version
        for choices in wanted:
            todo.append(next((c for c in choices if c in packages or c in providers), choices[0]))
    missing = [r for r in roots if r not in found]
    if missing:
        raise ValueError(f"not installed: {', '.join(missing)}")
    return found


def os_release() -> dict:
    """This machine's /etc/os-release, field by field."""
    fields = {}
    with open("/etc/os-release") as file:
        for line in file:
            key, _, value = line.strip().partition("=")
            fields[key] = value.strip('"')
    return fields


def debian_release() -> str:
    fields = os_release()
    return f"{fields.get('VERSION_ID', '?')} ({fields.get('VERSION_CODENAME', '?')})"


def write(preset: str, exe: str, out: str, commit: str):
    with open(exe, "rb") as file:
        data = file.read()
    with open(os.path.join(REPO, "CMakeLists.txt")) as file:
        project_version = re.search(r"project\(\S+ VERSION ([0-9.]+)", file.read()).group(1)
    native = native_architecture()
    depends = {name: version for name, version in closure(TOOLS[preset], native).items()
               if SHAPES_THE_BYTES.match(name)}
    lines = [
        "Format: 1.0",
        "Source: quillon",
        f"Binary: {os.path.basename(exe)}",
        f"Architecture: {preset}",
        f"Version: {project_version}",
        f"X-Source-Commit: {commit}",
        f"X-Debian-Release: {debian_release()}",
        "Checksums-Sha256:",
        f" {hashlib.sha256(data).hexdigest()} {len(data)} {os.path.basename(exe)}",
        "Build-Origin: Debian",
        f"Build-Architecture: {native}",
        "Installed-Build-Depends:",
        ",\n".join(f" {name} (= {depends[name]})" for name in sorted(depends)),
        "Environment:",
        "\n".join(f' {key}="{value}"' for key, value in sorted(ENVIRONMENT.items())),
    ]
    with open(out, "w") as file:
        file.write("\n".join(lines) + "\n")


class Record:
    """A record as read with python3-debian (deb822.BuildInfo); ValueError,
    naming the file, for one that is not a record of a Windows build."""

    def __init__(self, path: str):
        self.path = path
        with open(path, encoding="utf-8") as file:
            self.fields = BuildInfo(file)
        if not self.fields:
            raise ValueError(f"{path} is no build-info record")

    def _needed(self, field: str) -> str:
        value = self.fields.get(field, "").strip()
        if not value:
            raise ValueError(f"{self.path} has no {field}")
        return value

    @property
    def sha256(self) -> str:
        """The SHA-256 of the program it records."""
        checksums = self.fields.get("Checksums-Sha256") or []
        if not checksums:
            raise ValueError(f"{self.path} has no Checksums-Sha256")
        return checksums[0]["sha256"]

    @property
    def debian_release(self) -> str:
        """The Debian release that built it: its number, or its code name."""
        return self._needed("X-Debian-Release").split()[0]

    @property
    def version(self) -> str:
        return self._needed("Version")

    @property
    def commit(self) -> str:
        return self.fields.get("X-Source-Commit", "")

    @property
    def depends(self) -> dict:
        """Installed-Build-Depends: package -> its version."""
        found = {}
        for alternatives in self.fields.relations["installed-build-depends"]:
            for relation in alternatives:
                if relation["version"] and relation["version"][0] == "=":
                    found[relation["name"]] = relation["version"][1]
        return found


def find(build_sha256: str, folder: str = RELEASES) -> Record | None:
    """The record in FOLDER of the build with that SHA-256, if any."""
    for name in sorted(os.listdir(folder)):
        if name.endswith(".buildinfo"):
            record = Record(os.path.join(folder, name))
            if record.sha256 == build_sha256:
                return record
    return None


def moved(ours: "Record", theirs: "Record", our_name: str, their_name: str) -> list:
    """The packages whose versions differ, a line each."""
    a, b = ours.depends, theirs.depends
    return [f"{name}: {a.get(name, 'not installed')} in {our_name}, {b.get(name, 'not installed')} in {their_name}"
            for name in sorted(set(a) | set(b)) if a.get(name) != b.get(name)]


def main(argv):
    if len(argv) in (5, 6) and argv[1] == "write" and argv[2] in TOOLS:
        write(*argv[2:5], argv[5] if len(argv) == 6 else checkout.source())
        return 0
    print(__doc__, file=sys.stderr)
    return 2
