# What the scripts share, loaded in one: each part is a file of its own
# beside this one. Sourced, not run; sets repo, the checkout's physical path
# (/proc holds mount points and processes' roots by their real paths).
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd -P)
for part in machine-record packages python build debian-releases bare-bases wine run-marks screens emulator usage process-group; do
  source "$repo/scripts/lib/$part.sh"
done
unset part
