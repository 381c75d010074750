# Bytes each input file brings into an exe, from a GNU ld link map:
#   awk -f scripts/libexec/link-map-sizes.awk Quillon.map   ->  "bytes file" lines
# Counts code, data, read-only data, frame tables and import stubs; mawk
# has no strtonum, hence hex().
function hex(text,   i, value, digit) {
  value = 0
  text = tolower(substr(text, 3))
  for (i = 1; i <= length(text); i++) value = value * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
  return value
}
/^Linker script and memory map/ { on = 1; next }
!on { next }
/^ [.][^ ]+$/ { pending = $1; next }
{
  if (pending != "" && $1 ~ /^0x/) { section = pending; size = $2; file = $3 }
  else if ($1 ~ /^[.]/ && $2 ~ /^0x/ && NF >= 4) { section = $1; size = $3; file = $4 }
  else { pending = ""; next }
  pending = ""
  if (section !~ /^[.](text|rdata|data|eh_frame|CRT|tls|idata)/) next
  bytes = hex(size); if (bytes == 0) next
  sub(/.*\//, "", file)
  sub(/^objects[.]a[(]/, "", file)
  sub(/[.]cpp[.]obj[)]?$/, ".cpp", file)
  total[file] += bytes
}
END { for (f in total) printf "%d %s\n", total[f], f }
