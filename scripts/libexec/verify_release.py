#!/usr/bin/python3
"""scripts/verify-release's program (quillon_release.verify)."""
import sys

from quillon_release import verify

sys.exit(verify.main(sys.argv))
