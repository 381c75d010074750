#!/usr/bin/python3
"""What scripts/sign asks of a file it has just signed (quillon_release):

  signature.py shape SIGNED.exe         whether its signature is in the shape
                                        verify-release accepts; exits 1 naming
                                        the first field that is not
  signature.py publish SIGNED.exe OUT   writes its signature, as a maker
                                        publishes it (PEM, "PKCS7"), to OUT
"""
import sys

from quillon_release import command_line, envelope, published, shape


def main(argv):
    if len(argv) not in (3, 4) or argv[1] not in ("shape", "publish") or (argv[1] == "publish") != (len(argv) == 4):
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[2], "rb") as file:
        image = envelope.Image(file.read())
    problems, signature = envelope.envelope_problems(image)
    if problems:
        print("\n".join(problems), file=sys.stderr)
        return 1
    if argv[1] == "shape":
        try:
            shape.check(signature, image)
        except shape.ShapeError as error:
            print(f"its signature is not in the shape verify-release accepts: {error}", file=sys.stderr)
            return 1
    else:
        with open(argv[3], "wb") as out:
            out.write(published.armored(signature))
    return 0


command_line.run(main, OSError, ValueError)
