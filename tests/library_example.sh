#!/usr/bin/env bash
# The installed library as a user of it sees it: `cmake --install` into a
# temporary prefix, examples/library built against that copy alone (out of the
# source tree), and its conversions compared with tessik's on real pictures,
# both modes: the same bytes and the same success or failure.
# Usage: tests/library_example.sh BUILD_FOLDER TESSIK_BINARY [CORPUS]
set -euo pipefail
build=$1 tessik=$2 corpus=${TESSIK_CORPUS:-${3:-}}
source_folder="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/tessik-example-XXXXXX")"
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake -S "$source_folder/examples/library" -B "$work/build" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/build" >/dev/null
example="$work/build/convert_picture"

pictures=("$source_folder"/examples/*.agp)
if [ -n "$corpus" ] && [ -d "$corpus" ]; then
  # Every 16th real picture, and those that stop or are too large for an interpreter.
  mapfile -t real < <(find "$corpus" -name '*.agp' | sort | awk 'NR % 16 == 1')
  pictures+=("${real[@]}")
elif [ -n "${TESSIK_REQUIRE_CORPUS:-}" ]; then
  echo "real pictures not found at '$corpus' (TESSIK_CORPUS)" >&2
  exit 1
else
  echo "real pictures not found at '$corpus' (TESSIK_CORPUS): the examples' pictures alone" >&2
fi

compared=0
for picture in "${pictures[@]}"; do
  for mode in "" --exact; do
    set +e
    "$tessik" $mode "$picture" "$work/tessik.sci" >/dev/null 2>&1 </dev/null; tessik_status=$?
    "$example" $mode "$picture" "$work/example.sci" 2>/dev/null; example_status=$?
    set -e
    if [ $((tessik_status != 0)) -ne $((example_status != 0)) ] || ! cmp -s "$work/tessik.sci" "$work/example.sci"; then
      echo "$picture ${mode:-(default)}: tessik status $tessik_status, example $example_status, outputs differ or one fails" >&2
      exit 1
    fi
    compared=$((compared + 1))
  done
done
echo "$compared conversions by the installed library equal tessik's"
