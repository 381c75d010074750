"""The four ways a check of a signed copy ends, and their exit statuses.
Only a finding is "differs"; only every proof made is "identical"; an
argument or file the user gave that cannot be used is wrong use; and any
other error, of whatever kind, leaves the verdict unproven."""
IDENTICAL, DIFFERS, WRONG_USE, UNPROVEN = 0, 1, 2, 3


class Ending(Exception):
    """Ends the check with STATUS, saying the lines given."""
    status = UNPROVEN
    word = "unproven"

    def __init__(self, first: str, *more: str):
        super().__init__(first)
        self.lines = [first, *more]


class Differs(Ending):
    """A finding: the copy is not this source, its maker's, as signing made it."""
    status = DIFFERS
    word = "differs"


class Unproven(Ending):
    """The check could not be finished here."""


class WrongUse(Ending):
    """An argument, or a file the user gave, that cannot be used."""
    status = WRONG_USE
    word = "wrong use"
