#!/usr/bin/env bash
# Installs what is missing, builds the program and the host stand-in (only
# these two: tests, benchmarks and fuzz targets are scripts/test.sh's) and runs
# the program on its demo project.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" dovra etshost
build="${BUILD_DIR:-$root/build}"
if [ -x "$build/host/etshost" ]; then
  project="${DOVRA_DEMO_PROJECT:-$root/demo/demo.etsdb}"
  mkdir -p "$(dirname "$project")"
  [ -f "$project" ] || "$build/host/etshost" --project "$project" new-demo
  "$build/host/etshost" --project "$project" devices
  # With the program built, open the demo device for editing as the host does.
  if [ -x "$build/app/dovra" ]; then
    if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
      echo "Kein Bildschirm gefunden (weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt):"
      echo "das Programm kann sein Fenster hier nicht zeigen. Auf einem virtuellen Bildschirm starten:"
      echo "  xvfb-run -a scripts/run.sh"
      exit 1
    fi
    exec "$build/host/etshost" --project "$project" --plugin "$build/app/dovra" request edit 1
  fi
else
  echo "Der Host-Ersatz ist noch nicht gebaut; es gibt noch nichts zu starten."
fi
