#!/bin/sh
# Ends the plug-ins that the whole-program tests of one build folder started
# and left running (a failed, crashed or timed-out test), by the process ids
# etshost recorded in DIR/*.pids (see tests/platform/StartedPlugins.h). An id
# is ended only while its process was started with that very pid file, so
# another checkout's plug-ins and reused ids are never touched.
#   end_plugins.sh DIR
dir="$1"
[ -n "$dir" ] && [ -d "$dir" ] || exit 0

ours() {  # pid file
  [ -r "/proc/$1/environ" ] &&
    tr '\0' '\n' <"/proc/$1/environ" 2>/dev/null | grep -Fqx "DOVRA_PLUGIN_PID_FILE=$2"
}

for file in "$dir"/*.pids; do
  [ -f "$file" ] || continue
  # A file is named by its test's process id: a test that still runs (another
  # ctest in this build folder) ends its plug-ins itself.
  tester="$(basename "$file")"
  tester="${tester%%-*}"
  if [ -r "/proc/$tester/environ" ] &&
    tr '\0' '\n' <"/proc/$tester/environ" 2>/dev/null | grep -Fqx "DOVRA_TEST_PLUGIN_PIDS=$dir"; then
    continue
  fi
  while read -r pid; do
    case "$pid" in '' | *[!0-9]*) continue ;; esac
    ours "$pid" "$file" || continue
    echo "end_plugins: ending plug-in $pid left by $(basename "$file" .pids)"
    kill -TERM "$pid" 2>/dev/null
    i=0
    while [ $i -lt 50 ] && ours "$pid" "$file"; do
      sleep 0.1
      i=$((i + 1))
    done
    if ours "$pid" "$file"; then kill -KILL "$pid" 2>/dev/null; fi
  done <"$file"
  rm -f "$file"
done
exit 0
