#!/usr/bin/env bash
# Starts the program, lets it run its message loop for a moment, asks it to
# terminate and expects a clean exit with status 0.
set -u
program="$1"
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
