#!/bin/sh
# Runs one viewer test executable under a virtual X server, with a scratch
# HOME (the viewer's settings and zerna.ini land there, never in the user's
# folders) and a watchdog. Arguments: the executable and its own arguments.
set -u
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zerna_viewer_test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/.config" "$scratch/run"
chmod 700 "$scratch/run"
export HOME="$scratch"
export XDG_CONFIG_HOME="$scratch/.config"
export XDG_RUNTIME_DIR="$scratch/run"
# Software rendering: the same pictures on every machine.
export LIBGL_ALWAYS_SOFTWARE=1
watchdog=${ZERNA_VIEWER_TEST_TIMEOUT:-600}
# Leak checks (sanitized builds) pass over what the X and GL libraries keep.
here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan.supp:print_suppressions=0"
# A test that renders unloads the GL driver before the leak check: the
# driver's blocks then have no module name for a suppression to match, so
# such a test runs without the leak check (other reports still fail it).
if [ -n "${ZERNA_VIEWER_GL_TEST:-}" ]; then
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
fi


# The screen's size: a topic may ask for a smaller one (ZERNA_XVFB_SCREEN).
screen=${ZERNA_XVFB_SCREEN:-1280x1024x24}

# Two servers started at the same moment may both pick the same free
# display number; the loser fails at once and tries again.
tries=0
while :; do
  timeout -k 10 "$watchdog" xvfb-run -a -s "-screen 0 $screen -nolisten tcp" "$@" \
    >"$scratch/out" 2>&1
  status=$?
  if [ $status -ne 0 ] && grep -q "Xvfb failed to start" "$scratch/out" && [ $tries -lt 5 ]; then
    tries=$((tries + 1))
    sleep "$(awk 'BEGIN { srand(); printf "%.2f", 0.2 + rand() }')"
    continue
  fi
  break
done
cat "$scratch/out"
[ $status -eq 124 ] && echo "watchdog: no end after $watchdog s"
exit $status
