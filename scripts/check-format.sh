#!/usr/bin/env bash
# Checks that the C++ lines changed on this branch follow .clang-format.
#   scripts/check-format.sh [BASE]
# BASE (or $TIDEWIRE_FORMAT_BASE): the commit to compare with. Default: where
# this branch left main; on main itself, the first parent of HEAD (what the
# latest commit or merge brought in). Uncommitted changes count too.
# Prints the needed changes and exits 1 when a changed line is not formatted;
# `git clang-format BASE` applies them.
set -euo pipefail
cd "$(dirname "$0")/.."

base=${1:-${TIDEWIRE_FORMAT_BASE:-}}
if [ -z "$base" ]; then
  main_ref=""
  for r in main origin/main; do
    if git rev-parse -q --verify "$r^{commit}" >/dev/null; then main_ref=$r; break; fi
  done
  if [ -n "$main_ref" ] && [ "$(git rev-parse HEAD)" != "$(git rev-parse "$main_ref")" ]; then
    base=$(git merge-base HEAD "$main_ref")
  elif git rev-parse -q --verify 'HEAD^1' >/dev/null; then
    base=HEAD^1
  else
    echo "format check: no base commit to compare with (shallow clone?); give one as an argument" >&2
    exit 2
  fi
fi

out=$(git clang-format-14 --binary clang-format-14 --diff --extensions cpp,h "$base" -- . 2>&1) || true
case $out in
  "no modified files to format"* | "clang-format did not modify any files"*)
    echo "format check: C++ lines changed since $(git rev-parse --short "$base") follow .clang-format"
    exit 0 ;;
esac
echo "$out"
echo "format check: the lines above differ from .clang-format; run: git clang-format-14 $(git rev-parse --short "$base")" >&2
exit 1
