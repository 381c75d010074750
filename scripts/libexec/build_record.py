#!/usr/bin/python3
"""The build-info records' command (quillon_release.records)."""
import os
import sys

# Run isolated (python3 -I), which puts no script's folder on the path: the
# package beside this one is put there by its own path.
sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))

from quillon_release import command_line, records

command_line.run(records.main, OSError, ValueError, records.subprocess.CalledProcessError)
