"""How each program here ends: its main's status, or a line naming the
program and the error it was stopped by (status 1, unless the program's
statuses give 1 another meaning)."""
import os
import sys


def run(main, *errors, failure=1):
    """Exits with main(sys.argv), or with FAILURE after saying which of
    ERRORS stopped it."""
    try:
        sys.exit(main(sys.argv))
    except errors as error:
        print(f"{os.path.basename(sys.argv[0])}: {error}", file=sys.stderr)
        sys.exit(failure)
