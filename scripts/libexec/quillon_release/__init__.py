"""The release tooling's Python: a signed copy's envelope (envelope), its
signature's shape (shape), its chains and their revocation (chains,
revocation), the maker's pins (pins), build-info records (records), the
rebuild (rebuild), published releases (published) and the verdict that
puts them together (verdict). Run by Debian's own python3, on
python3-pefile, python3-asn1crypto and python3-debian."""
