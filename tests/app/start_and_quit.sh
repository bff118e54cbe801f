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
# The program is ready for the signal once its start-up has opened the
# socket later starts hand their files to (its signal handlers come first).
# A fixed pause is not enough on a loaded machine: a sanitizer build may not
# have reached main() yet, and the signal would kill it outright.
for _ in $(seq 1 200); do
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    echo "program ended early with status $?"
    exit 1
  fi
  [ -n "$(find "$scratch/run" -type s 2>/dev/null)" ] && break
  sleep 0.2
done
sleep 1
kill -TERM "$pid"
wait "$pid"
status=$?
[ "$status" -eq 0 ] || { echo "program exited with status $status"; exit 1; }
