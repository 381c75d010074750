#!/usr/bin/python3
"""What scripts/sign asks of a file it has just signed (quillon_release):

  signature.py SIGNED.exe OUT.p7s   holds its signature to the shape
                                    verify-release accepts, and writes it, as
                                    a maker publishes it (PEM, "PKCS7"), to
                                    OUT.p7s; exits 1 naming the first field
                                    that is not in that shape, writing nothing
"""
import sys

from quillon_release import command_line, envelope, published, shape


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], "rb") as file:
        image = envelope.Image(file.read())
    problems, signature = envelope.envelope_problems(image)
    if problems:
        print("\n".join(problems), file=sys.stderr)
        return 1
    try:
        shape.check(signature, image)
    except shape.ShapeError as error:
        print(f"its signature is not in the shape verify-release accepts: {error}", file=sys.stderr)
        return 1
    with open(argv[2], "wb") as out:
        out.write(published.armored(signature))
    return 0


command_line.run(main, OSError, ValueError)
