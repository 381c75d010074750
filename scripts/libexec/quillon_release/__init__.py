"""The release tooling's Python: what the user gives a check (given), a
signed copy's envelope (envelope), its signature's shape (shape), the
maker's pins (pins), its chains built and validated (chain) and their
revocation (revocation; which of an issuer's lists speaks: issuer_lists),
osslsigncode's verdict (second_opinion),
build-info records (records), this checkout (checkout), the Debian
releases it builds on (debian_releases), the rebuild (rebuild), published
releases (published), the four endings of a check (outcome) and the check
that puts them together (verify). Run by Debian's own python3, on
python3-pefile, python3-asn1crypto and python3-debian."""
import os

# The checkout this package is part of, and its published releases.
REPO = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
RELEASES = os.path.join(REPO, "releases")
