#!/usr/bin/env bash
# Installs what is missing, builds the Release tree in build/ and starts the chess program.
#   ./run.sh                 the chess program (Merovin)
#   ./run.sh tessel ARGS...  the kernel's command-line tool
#   ./run.sh kvtool ARGS...  the interface library's command-line tool
#   ./run.sh kvsim ARGS...   the device simulator
#   ./run.sh Probelo         the diagnostic program
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build >&2

prog="${1:-Merovin}"
case "$prog" in
  tessel|kvtool|kvsim|Probelo|Merovin) shift || true ;;
  *) echo "usage: ./run.sh [Merovin|Probelo|tessel|kvtool|kvsim] [ARGS...]" >&2; exit 2 ;;
esac
if [ ! -x "build/bin/$prog" ]; then
  echo "build/bin/$prog is not built yet." >&2
  if [ "$prog" = Merovin ] && [ -x build/bin/tessel ]; then
    echo "Try the kernel's tool: ./run.sh tessel help" >&2
    exec build/bin/tessel help
  fi
  exit 1
fi
exec "build/bin/$prog" "$@"
