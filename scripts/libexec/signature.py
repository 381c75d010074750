#!/usr/bin/python3
"""What scripts/sign asks of a file it has just signed (quillon_release):

  signature.py SIGNED.exe OUT.p7s [--stamped] [--ca CA.pem] [--tsa-ca TSA-CA.pem]
      osslsigncode's own verdict on its signature and on its time-stamp
      must be ok, against the roots given (default: the system's), and with
      --stamped it must carry a time-stamp; its signature must be in the
      shape verify-release accepts. Then writes the signature, as a maker
      publishes it (PEM, "PKCS7"), to OUT.p7s. Exits 1 saying what is not
      so, writing nothing.
"""
import os
import sys

# Run isolated (python3 -I), which puts no script's folder on the path: the
# package beside this one is put there by its own path.
sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))

import argparse  # noqa: E402

from quillon_release import chain, command_line, envelope, published, second_opinion, shape


def main(argv):
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("signed")
    parser.add_argument("out")
    parser.add_argument("--stamped", action="store_true")
    parser.add_argument("--ca")
    parser.add_argument("--tsa-ca")
    options = parser.parse_args(argv[1:])
    verdict = second_opinion.verify(options.signed, options.ca, options.tsa_ca)
    if not verdict.signature:
        print(f"its signature does not verify{': ' + verdict.reason if verdict.reason else ''}", file=sys.stderr)
        return 1
    if not verdict.stamp:
        print("its time-stamp does not verify", file=sys.stderr)
        return 1
    with open(options.signed, "rb") as file:
        image = envelope.Image(file.read())
    problems, signature = envelope.envelope_problems(image)
    if problems:
        print("\n".join(problems), file=sys.stderr)
        return 1
    try:
        checked = shape.check(signature, image)
    except shape.ShapeError as error:
        print(f"its signature is not in the shape verify-release accepts: {error}", file=sys.stderr)
        return 1
    if options.stamped and checked.stamp is None:
        print("it carries no time-stamp, where one was asked for", file=sys.stderr)
        return 1
    with open(options.out, "wb") as file:
        file.write(published.armored(signature))
    return 0


command_line.run(main, OSError, ValueError, second_opinion.NoVerdict, chain.ToolFailed)
