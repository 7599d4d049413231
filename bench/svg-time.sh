#!/usr/bin/env bash
# Median wall time per file of zorvi-render to SVG against LibreOffice's converter
# (soffice --headless --convert-to svg), one process per file for both, on the same files:
# the first N (default 50) metafiles of the corpora in name order, every 4th one.
#   bench/svg-time.sh [ZORVI_RENDER] [CORPORA] [N]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
render=${1:-$root/build/tools/zorvi-render}
corpora=${2:-$root/../shared/corpora}
n=${3:-50}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
profile="file://$out/profile"
mapfile -t files < <(find "$corpora/emf" "$corpora/wmf" -type f \( -iname '*.emf' -o -iname '*.wmf' \) \
  ! -path '*corrupted*' ! -path '*vuln-poc*' | LC_ALL=C sort | awk 'NR % 4 == 1' | head -n "$n")
# LibreOffice's first start sets up its profile: not counted.
soffice --headless "-env:UserInstallation=$profile" --convert-to svg --outdir "$out/lo" "${files[0]}" >/dev/null 2>&1 || true
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
z=() l=()
for f in "${files[@]}"; do
  s=$(date +%s.%N); "$render" "$f" "$out/z.svg" 2>/dev/null || true; e=$(date +%s.%N)
  z+=("$(echo "$e - $s" | bc)")
  s=$(date +%s.%N)
  soffice --headless "-env:UserInstallation=$profile" --convert-to svg --outdir "$out/lo" "$f" >/dev/null 2>&1 || true
  e=$(date +%s.%N)
  l+=("$(echo "$e - $s" | bc)")
done
zm=$(printf '%s\n' "${z[@]}" | median)
lm=$(printf '%s\n' "${l[@]}" | median)
echo "files: ${#files[@]}"
echo "zorvi-render median: $zm s"
echo "soffice median:      $lm s"
echo "ratio: $(echo "scale=1; $lm / $zm" | bc) x"
