#!/usr/bin/env bash
# Starts the program, lets it run its message loop for a moment, asks it to
# terminate and expects a clean exit with status 0. Its settings, data and
# session folders are a scratch folder of its own, so it never meets the
# user's settings or a running program.
set -u
program="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/run"
export HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"
export XDG_RUNTIME_DIR="$scratch/run"
"$program" &
pid=$!
sleep 2
if ! kill -0 "$pid" 2>/dev/null; then
  wait "$pid"
  echo "program ended early with status $?"
  exit 1
fi
kill -TERM "$pid"
wait "$pid"
status=$?
[ "$status" -eq 0 ] || { echo "program exited with status $status"; exit 1; }
