#!/usr/bin/env bash
# The installed library as a user of it sees it: `cmake --install` into a
# temporary prefix, examples/library built against that copy alone (out of the
# source tree), and its conversions compared with tessik's on real pictures,
# both modes: the same bytes and the same success or failure; and its view
# conversions compared with tessik-view's on real views.
# Usage: tests/library_example.sh BUILD_FOLDER TESSIK_BINARY [CORPUS [TESSIK_VIEW_BINARY [VIEWS]]]
set -euo pipefail
build=$1 tessik=$2 corpus=${TESSIK_CORPUS:-${3:-}} tessik_view=${4:-} views=${TESSIK_VIEWS:-${5:-}}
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

# Views: every 16th real view (when given) and the views of g001 and g006, which are refused.
[ -n "$tessik_view" ] || exit 0
if [ -z "$views" ] || [ ! -d "$views" ]; then
  [ -z "${TESSIK_REQUIRE_CORPUS:-}" ] || { echo "real views not found at '$views' (TESSIK_VIEWS)" >&2; exit 1; }
  echo "real views not found at '$views' (TESSIK_VIEWS): views not compared" >&2
  exit 0
fi
mapfile -t real_views < <(find "$views" -name '*.agv' | sort | awk 'NR % 16 == 1 || /\/g00[16]\//')
view_example="$work/build/convert_view"
compared=0
for view in "${real_views[@]}"; do
  for mode in "" --early; do
    rm -f "$work/tessik.view" "$work/example.view"
    set +e
    "$tessik_view" $mode "$view" "$work/tessik.view" >/dev/null 2>&1 </dev/null; tessik_status=$?
    "$view_example" $mode "$view" "$work/example.view" 2>/dev/null; example_status=$?
    set -e
    tessik_wrote=no example_wrote=no
    [ -e "$work/tessik.view" ] && tessik_wrote=yes
    [ -e "$work/example.view" ] && example_wrote=yes
    if [ $tessik_status -ne $example_status ] || [ $tessik_wrote != $example_wrote ] ||
       { [ $tessik_wrote = yes ] && ! cmp -s "$work/tessik.view" "$work/example.view"; }; then
      echo "$view ${mode:-(late)}: tessik-view status $tessik_status, example $example_status, outputs differ" >&2
      exit 1
    fi
    compared=$((compared + 1))
  done
done
echo "$compared view conversions by the installed library equal tessik-view's"
