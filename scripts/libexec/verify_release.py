#!/usr/bin/python3
"""scripts/verify-release's program (quillon_release.verify)."""
import os
import sys

# Run isolated (python3 -I), which puts no script's folder on the path: the
# package beside this one is put there by its own path.
sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))

from quillon_release import verify

sys.exit(verify.main(sys.argv))
