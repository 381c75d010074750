"""Which of an issuer's revocation lists speaks for it, whatever order the
lists come in.

Every list here is one its issuer signed and could sign then (revocation
proves that first). Of those in force, the current one decides: the one of
the highest CRL number (RFC 5280 5.2.3, which numbers each list of an
issuer in the order it issued them). Lists that say different things in
that order (a higher number issued before a lower one, or one number for
two different lists) contradict each other, and which is current cannot be
told. Several lists of which one has no number cannot be put in order
either.

A revocation is for good (RFC 5280 5.3.1): only a hold is ever lifted. So a
revocation for any other reason in any list the issuer signed stands,
whatever a later list leaves out.
"""
import dataclasses
import datetime

from asn1crypto import crl

# The reasons that do not end a certificate: a hold may be lifted, and
# "removed" is how a delta list says it was.
NOT_FOR_GOOD = {"certificate_hold", "remove_from_crl"}


class Contradiction(Exception):
    """The lists of one issuer cannot be put in the order it issued them."""


@dataclasses.dataclass(frozen=True)
class Listed:
    """A list, WHERE it came from (for the lines said)."""
    where: str
    revocations: crl.CertificateList

    @property
    def number(self):
        value = self.revocations.crl_number_value
        return None if value is None else value.native

    @property
    def said(self) -> bytes:
        """What the list says, without its signature (which may differ
        for the same words, as ECDSA's does)."""
        return self.revocations["tbs_cert_list"].dump()

    @property
    def this_update(self) -> datetime.datetime:
        return self.revocations["tbs_cert_list"]["this_update"].native

    def entries_for(self, serial: int) -> list:
        return [entry for entry in self.revocations["tbs_cert_list"]["revoked_certificates"]
                if entry["user_certificate"].native == serial]


def in_order(lists: list) -> list:
    """LISTS (Listed, all of one issuer) in the order it issued them, by the
    content alone; Contradiction where that order cannot be told."""
    by_content = sorted(lists, key=lambda listed: listed.revocations.dump())
    if len(by_content) < 2:
        return by_content
    unnumbered = [listed.where for listed in by_content if listed.number is None]
    if unnumbered:
        raise Contradiction(f"{', '.join(sorted(unnumbered))} carries no CRL number, so which of its issuer's "
                            f"{len(by_content)} lists is current cannot be told")
    ordered = sorted(by_content, key=lambda listed: (listed.number, listed.this_update))
    for earlier, later in zip(ordered, ordered[1:]):
        if earlier.number == later.number and earlier.said != later.said:
            raise Contradiction(f"{earlier.where} and {later.where} are two different lists of one CRL number "
                                f"({later.number})")
        if earlier.this_update > later.this_update:
            raise Contradiction(f"{later.where} (CRL number {later.number}) was issued before {earlier.where} "
                                f"(CRL number {earlier.number}), against their numbers' order")
    return ordered


def current(in_force: list):
    """The list that speaks for its issuer now (Listed), or None where none
    is in force; Contradiction as in_order says."""
    ordered = in_order(in_force)
    return ordered[-1] if ordered else None


def reason(entry) -> str:
    """Why an entry of a list revokes its certificate, in asn1crypto's
    name; "unspecified" where it does not say."""
    return entry.crl_reason_value.native if entry.crl_reason_value else "unspecified"


def for_good(lists: list, serial: int) -> list:
    """(Listed, entry) of each revocation of SERIAL in LISTS for a reason
    that ends it for good, in the lists' content order."""
    return [(listed, entry) for listed in sorted(lists, key=lambda each: each.revocations.dump())
            for entry in listed.entries_for(serial)
            if reason(entry) not in NOT_FOR_GOOD]
