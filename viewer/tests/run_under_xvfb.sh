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

# The server picks a free display itself and names it on a descriptor
# (-displayfd): choosing a number beforehand, as xvfb-run -a does, lets two
# tests started together take the same one, and the loser's program then
# knocks on the winner's server with the wrong cookie. The server takes
# every cookie in its file whatever display an entry names, so the cookie
# is written before the number is known and again under it for the client.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
export XAUTHORITY="$scratch/Xauthority"
: >"$XAUTHORITY"
xauth -q -f "$XAUTHORITY" add :0 . "$cookie"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -auth "$XAUTHORITY" \
  3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
test_pid=
trap '[ -n "$test_pid" ] && kill "$test_pid" 2>/dev/null; kill "$xvfb" 2>/dev/null; wait 2>/dev/null; rm -rf "$scratch"' EXIT
# A test stopped from outside (ctest's timeout) still stops its program and
# its server: the program runs in the background, as a shell waiting for a
# command in the foreground would take the signal only when it ends.
trap 'exit 143' TERM INT HUP
waited=0
while ! grep -q '^[0-9]' "$scratch/display" 2>/dev/null; do
  if ! kill -0 "$xvfb" 2>/dev/null || [ $waited -ge 300 ]; then
    echo "The virtual X server did not start:"
    cat "$scratch/xvfb.log"
    exit 1
  fi
  sleep 0.1
  waited=$((waited + 1))
done
export DISPLAY=":$(head -n 1 "$scratch/display")"
xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie"
timeout -k 10 "$watchdog" "$@" >"$scratch/out" 2>&1 &
test_pid=$!
wait "$test_pid"
status=$?
test_pid=
cat "$scratch/out"
[ $status -eq 124 ] && echo "watchdog: no end after $watchdog s"
exit $status
