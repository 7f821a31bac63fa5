#!/usr/bin/env bash
# scripts/run.sh run in a row on a display nobody sees (QT_QPA_PLATFORM=offscreen
# exported, then an Xvfb display), as the README offers it:
#   1. with a UI script that logs the project window and ends the session,
#   2. the same with a new script, while the first run's program is resident,
#   3. without a script: it says that the window now waits, and Ctrl+C ends
#      the run and the program it started,
#   4. the same, ended by a kill of the run alone (TERM to run.sh, not to its
#      process group): the run and its program end all the same,
#   5. with a script again,
#   6. without a script under `xvfb-run -a` (when it is there), as in 3.
# Each run must end, and each run with a script must be served by a program
# that read that run's script. A run that does not end (its edit went to a
# resident program whose script was used up, and waits for ever) is ended by
# its time-out and fails the test.
#
# run.sh runs as a copy beside stand-ins of setup.sh and build.sh (this test
# installs and builds nothing), with BUILD_DIR naming a copy of this build's
# program and host stand-in, on a demo project of its own. The test ends only
# the programs etshost recorded in its pid file, by their ids.
#   test_run.sh SOURCE_DIR ETSHOST DOVRA
set -u
source_dir="$1" etshost="$2" dovra="$3"
tmp="$(mktemp -d "${TMPDIR:-/tmp}/test_run.XXXXXX")"
pid_dir="${DOVRA_TEST_PLUGIN_PIDS:-$tmp}"
mkdir -p "$pid_dir"
# Named by this test's process id first, as tests/end_plugins.sh expects.
pid_file="$pid_dir/$$-test_run.pids"
: >"$pid_file"
failures=0

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
# True while pid is a live program started with this test's pid file.
ours() {
  [ -r "/proc/$1/environ" ] &&
    { tr '\0' '\n' <"/proc/$1/environ"; } 2>/dev/null | grep -Fqx "DOVRA_PLUGIN_PID_FILE=$pid_file"
}
running() {
  local n=0 pid
  while read -r pid; do
    if ours "$pid"; then n=$((n + 1)); fi
  done <"$pid_file"
  echo "$n"
}
recorded() { wc -l <"$pid_file"; }
end_ours() {
  local pid i
  while read -r pid; do
    ours "$pid" || continue
    kill -TERM "$pid" 2>/dev/null
    i=0
    while [ $i -lt 50 ] && ours "$pid"; do
      sleep 0.1
      i=$((i + 1))
    done
    if ours "$pid"; then kill -KILL "$pid" 2>/dev/null; fi
  done <"$pid_file"
}
cleanup() {
  end_ours
  rm -f "$pid_file"
  rm -rf "$tmp"
}
trap cleanup EXIT
show() { # run number: what it wrote
  echo "--- run $1, standard output:" >&2
  cat "$tmp/out$1" >&2
  echo "--- run $1, standard error:" >&2
  cat "$tmp/err$1" >&2
  echo "--- program output so far:" >&2
  cat "$tmp/plugin.out" >&2 2>/dev/null
}

# The checkout as run.sh sees it: its scripts folder and a build folder.
root="$tmp/root" build="$tmp/build"
mkdir -p "$root/scripts" "$build/host" "$build/app/Dovra" "$tmp/documents"
cp "$source_dir/scripts/run.sh" "$root/scripts/run.sh"
for stand_in in setup.sh build.sh; do
  printf '#!/bin/sh\nexit 0\n' >"$root/scripts/$stand_in"
  chmod +x "$root/scripts/$stand_in"
done
cp "$etshost" "$build/host/etshost"
cp "$dovra" "$build/app/dovra"
for folder in CharacterSet DeviceLanguage Firmware Help PreviewImages; do
  shipped="$(dirname "$dovra")/Dovra/$folder"
  if [ -d "$shipped" ]; then cp -r "$shipped" "$build/app/Dovra/$folder"; fi
done

export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY DOVRA_UI_SCRIPT DOVRA_UI_LOG DOVRA_TIMEOUT_CLOSE_MS
export BUILD_DIR="$build" DOVRA_DEMO_PROJECT="$tmp/demo/demo.etsdb"
export DOVRA_PRODUCT_DATA="$(dirname "$etshost")/productdata.txt"
export DOVRA_PLUGIN_PID_FILE="$pid_file" DOVRA_PLUGIN_OUTPUT="$tmp/plugin.out"
export DOVRA_COMMON_DOCUMENTS="$tmp/documents" DOVRA_CONFIG_DIR="$tmp/config"
export DOVRA_MACHINE_REGISTRY="$tmp/machine.ini" DOVRA_TRACE_FILE="$tmp/trace.log" XDG_DATA_HOME="$tmp/xdg"

# One run with a script of its own: it must end, open the device and run
# that script (the project window logged), and return to the host.
run_with_script() {
  local n="$1" status=0
  printf 'action Zustand\naction ABeenden\n' >"$tmp/script$n.txt"
  DOVRA_UI_SCRIPT="$tmp/script$n.txt" DOVRA_UI_LOG="$tmp/ui$n.log" \
    timeout -k 10 120 "$root/scripts/run.sh" >"$tmp/out$n" 2>"$tmp/err$n" || status=$?
  if [ "$status" != 0 ]; then
    fail "run $n: exit status $status (124: it did not end)"
    show "$n"
    return
  fi
  grep -q '^result=1 finished=0$' "$tmp/out$n" || fail "run $n: the edit was not answered as opened"
  grep -q '^return=' "$tmp/out$n" || fail "run $n: the session did not return to the host"
  grep -q '^Projektierung|' "$tmp/ui$n.log" 2>/dev/null || fail "run $n: its UI script was not run"
  if [ "$failures" != 0 ]; then show "$n"; fi
}

run_with_script 1
[ "$(running)" = 1 ] || fail "after run 1 its program is not resident"
run_with_script 2
[ "$(recorded)" = 2 ] && [ "$(running)" = 1 ] || fail "run 2 was not served by a new program (recorded $(recorded), running $(running))"

# One run without a script, on the display its words name (offscreen, or
# under `xvfb-run -a`): it must say that the window waits and how the wait
# ends, and Ctrl+C (INT: an interrupt to its process group, as a terminal
# sends it) or a kill of the run alone (TERM) must end the run and the program
# it started.
run_interrupted() {
  local n="$1" how="$2" before job waited status expected
  shift 2
  before="$(recorded)"
  set -m
  "$@" "$root/scripts/run.sh" >"$tmp/out$n" 2>"$tmp/err$n" &
  job=$!
  set +m
  waited=0
  until grep -q 'wartet jetzt' "$tmp/out$n" 2>/dev/null && [ "$(recorded)" -gt "$before" ] && [ "$(running)" = 1 ]; do
    if [ $waited -ge 600 ] || ! kill -0 "$job" 2>/dev/null; then break; fi
    sleep 0.1
    waited=$((waited + 1))
  done
  grep -q 'wartet jetzt' "$tmp/out$n" || fail "run $n does not say that the window waits"
  grep -q 'Strg+C' "$tmp/out$n" || fail "run $n does not say how the wait ends"
  [ "$(recorded)" -gt "$before" ] || fail "run $n started no program"
  if [ "$how" = INT ]; then
    kill -INT -- "-$job" 2>/dev/null
    expected=130
  else
    kill -TERM "$job" 2>/dev/null
    expected=143
  fi
  waited=0
  while kill -0 "$job" 2>/dev/null && [ $waited -lt 600 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  if kill -0 "$job" 2>/dev/null; then
    fail "run $n did not end on $how"
    kill -KILL -- "-$job" 2>/dev/null
  fi
  status=0
  wait "$job" || status=$?
  [ "$status" = "$expected" ] || fail "run $n ended with exit status $status, not $expected"
  # The run ends its program and is gone before the program is (a build
  # with sanitizers checks for leaks as it exits): it is given time to end.
  waited=0
  while [ "$(running)" != 0 ] && [ $waited -lt 100 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  [ "$(running)" = 0 ] || fail "the program of run $n still runs after $how"
  if [ "$failures" != 0 ]; then show "$n"; fi
}

run_interrupted 3 INT
run_interrupted 4 TERM
run_with_script 5

# The last run's program is resident; the host's stop ends it.
"$build/host/etshost" --project "$DOVRA_DEMO_PROJECT" request stop >/dev/null 2>"$tmp/stop" ||
  fail "the stop failed: $(cat "$tmp/stop")"
# The stop is answered before the program has gone: it is given time to end.
waited=0
while [ "$(running)" != 0 ] && [ $waited -lt 100 ]; do
  sleep 0.1
  waited=$((waited + 1))
done
[ "$(running)" = 0 ] || fail "the stop did not end the last run's program"

# The same without a script on a virtual X display, where Qt draws on a
# display nobody sees as well.
if command -v xvfb-run >/dev/null 2>&1; then
  QT_QPA_PLATFORM= run_interrupted 6 INT xvfb-run -a
fi

if [ "$failures" != 0 ]; then
  exit 1
fi
echo "passed"
