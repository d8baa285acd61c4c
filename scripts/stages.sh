# Sourced by the CI scripts: `stage <name> <command...>` runs the command and
# appends its wall time and CPU time (user + system of everything it
# started; unlike the wall time it does not depend on what else the machine
# runs) to the file named by ZERNA_STAGE_LOG, if set. The command's status
# is returned.

# Sets _stage_now to "wall-clock seconds, user + system seconds of the
# finished children of this shell so far" (`times` must run in this shell,
# not in a command substitution's subshell).
_stage_clock() {
  local f
  f=$(mktemp)
  times > "$f"
  _stage_now=$(awk -v now="$(date +%s.%N)" 'NR == 2 {
    s = 0
    for (i = 1; i <= 2; ++i) { split($i, p, "m"); sub("s", "", p[2]); s += p[1] * 60 + p[2] }
    printf "%s %.2f", now, s }' "$f")
  rm -f "$f"
}

stage() {
  local name=$1 t0 status=0
  shift
  _stage_clock
  t0=$_stage_now
  "$@" || status=$?
  _stage_clock
  if [ -n "${ZERNA_STAGE_LOG:-}" ]; then
    echo "$t0 $_stage_now" | awk -v n="$name" -v s="$status" \
      '{ printf "%-26s %7.0f s wall %7.0f s cpu%s\n", n, $3 - $1, $4 - $2, (s == 0 ? "" : "   (failed)") }' \
      >> "$ZERNA_STAGE_LOG"
  fi
  return $status
}
