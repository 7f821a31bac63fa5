#!/usr/bin/env bash
# Installs what is missing, builds the program and the host stand-in (only
# these two: tests, benchmarks and fuzz targets are scripts/test.sh's) and runs
# the program on its demo project.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" dovra etshost
build="${BUILD_DIR:-$root/build}"
if [ ! -x "$build/host/etshost" ]; then
  echo "Der Host-Ersatz ist noch nicht gebaut; es gibt noch nichts zu starten."
  exit 0
fi
project="${DOVRA_DEMO_PROJECT:-$root/demo/demo.etsdb}"
etshost=("$build/host/etshost" --project "$project")
mkdir -p "$(dirname "$project")"
[ -f "$project" ] || "${etshost[@]}" new-demo
"${etshost[@]}" devices
# With the program built, open the demo device for editing as the host does.
[ -x "$build/app/dovra" ] || exit 0
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
  echo "Kein Bildschirm gefunden (weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt):"
  echo "das Programm kann sein Fenster hier nicht zeigen. Auf einem virtuellen Bildschirm starten:"
  echo "  xvfb-run -a scripts/run.sh"
  exit 1
fi

# True when nobody can see the program's window: Qt draws it off screen, or
# the X display is a virtual one (Xvfb, as xvfb-run starts it).
unseen_display() {
  case "${QT_QPA_PLATFORM:-}" in offscreen* | minimal*) return 0 ;; esac
  [ -z "${WAYLAND_DISPLAY:-}" ] || return 1
  local number="${DISPLAY:-}" server=""
  case "$number" in :* | unix:*) ;; *) return 1 ;; esac
  number="${number#*:}"
  number="${number%%.*}"
  case "$number" in '' | *[!0-9]*) return 1 ;; esac
  read -r server <"/tmp/.X$number-lock" 2>/dev/null || return 1
  case "$server" in '' | *[!0-9]*) return 1 ;; esac
  [ "$(cat "/proc/$server/comm" 2>/dev/null)" = Xvfb ]
}

# A program still resident from an earlier run keeps the UI script, log and
# display it was started with, and an edit sent to it would use them (a used-up
# script, a display nobody sees: the edit would wait for ever). It is ended
# first, so that the edit starts one with this run's settings. A stop is
# refused while a request runs or an edit session is open, which ends only in
# its window: then this run starts no edit.
stop_said="$("${etshost[@]}" request stop 2>&1 >/dev/null)" || {
  printf '%s\n' "$stop_said" >&2
  exit 1
}
case "$stop_said" in
*"läuft weiter"*)
  printf '%s\n' "$stop_said" >&2
  echo "Das Demoprojekt ist noch in Arbeit: sein Plug-in-Programm bearbeitet eine andere Anfrage oder hat eine" >&2
  echo "Bearbeitungssitzung offen, die nur in ihrem Fenster endet („Zurück zur Ets“ oder „Verwerfen“; auf einem" >&2
  echo "Bildschirm, den niemand sieht, mit Strg+C in dem Lauf, der sie geöffnet hat). Danach scripts/run.sh erneut" >&2
  echo "starten." >&2
  exit 1
  ;;
esac

edit=("${etshost[@]}" --plugin "$build/app/dovra" request edit 1)
if ! unseen_display; then
  exec "${edit[@]}"
fi

# On a display nobody sees, only the program's end ends an edit session that
# its UI script does not end: Ctrl+C ends the program this edit started (known
# by the process id etshost records, and only while it still runs with that
# record), not only etshost. Its changes then are not stored; the next load of
# the device sets the project back.
if [ -z "${DOVRA_UI_SCRIPT:-}" ]; then
  again="scripts/run.sh"
  case "${QT_QPA_PLATFORM:-}" in offscreen* | minimal*) ;; *) again="xvfb-run -a scripts/run.sh" ;; esac
  echo "Das Fenster der Bearbeitung ist auf diesem Bildschirm für niemanden sichtbar, und kein UI-Skript"
  echo "(DOVRA_UI_SCRIPT) beendet die Sitzung: das Programm wartet jetzt auf einen Benutzer, den es nicht gibt."
  echo "Beenden mit Strg+C (die Änderungen der Sitzung werden verworfen), oder mit einem UI-Skript starten, z. B.:"
  echo "  printf 'action Zustand\naction ABeenden\n' > /tmp/script.txt"
  echo "  DOVRA_UI_SCRIPT=/tmp/script.txt DOVRA_UI_LOG=/tmp/ui.log $again"
fi
pid_file="${DOVRA_PLUGIN_PID_FILE:-}"
own_pid_file=0
if [ -z "$pid_file" ]; then
  pid_file="$(mktemp "${TMPDIR:-/tmp}/dovra-run.XXXXXX")"
  own_pid_file=1
  export DOVRA_PLUGIN_PID_FILE="$pid_file"
fi
recorded_before="$( (wc -l <"$pid_file") 2>/dev/null || echo 0)"

ours() { # pid: still the program started with this pid file
  [ -r "/proc/$1/environ" ] &&
    { tr '\0' '\n' <"/proc/$1/environ"; } 2>/dev/null | grep -Fqx "DOVRA_PLUGIN_PID_FILE=$pid_file"
}
end_started() {
  local pid i
  tail -n "+$((recorded_before + 1))" "$pid_file" 2>/dev/null | while read -r pid; do
    case "$pid" in '' | *[!0-9]*) continue ;; esac
    ours "$pid" || continue
    kill -TERM "$pid" 2>/dev/null || true
    i=0
    while [ $i -lt 50 ] && ours "$pid"; do
      sleep 0.1
      i=$((i + 1))
    done
    if ours "$pid"; then kill -KILL "$pid" 2>/dev/null || true; fi
  done
}
finish() {
  if [ "$own_pid_file" = 1 ]; then rm -f "$pid_file"; fi
}
# etshost runs in the background and is waited for: a shell runs no trap
# while a command it waits for in the foreground runs, so a kill of this run
# alone (not of its process group, as Ctrl+C sends it) would otherwise wait for
# an edit nobody ends.
edit_pid=""
end_run() {
  end_started
  if [ -n "$edit_pid" ]; then
    kill -TERM "$edit_pid" 2>/dev/null || true
    wait "$edit_pid" 2>/dev/null || true
  fi
  finish
}
trap 'end_run; exit 130' INT
trap 'end_run; exit 143' TERM
"${edit[@]}" <&0 &
edit_pid=$!
status=0
wait "$edit_pid" || status=$?
finish
exit "$status"
