#!/usr/bin/python3
"""The build-info records' command (quillon_release.records)."""
from quillon_release import command_line, records

command_line.run(records.main, OSError, ValueError, records.subprocess.CalledProcessError)
