# Shell functions of the examples' run.sh scripts (sourced; $work is the
# folder of the run).

# Runs one program with its console in <step>.console; a failure shows it.
step() {
  local name=$1
  shift
  if ! "$@" < /dev/null > "$work/$name.console" 2>&1; then
    echo "step $name failed (exit status $?): see $work/$name.console" >&2
    tail -n 20 "$work/$name.console" >&2
    exit 1
  fi
}

# Number of points, minimum and maximum of the first section of a plane
# grid file of VZerna (title, number of atoms, the atoms, the point counts,
# then the values).
grid_range() {
  awk 'NR == 2 { na = $1 }
    /^--End of Section/ { exit }
    NR > 3 && NR > na + 3 { for (i = 1; i <= NF; ++i) { v = $i + 0; if (n++ == 0 || v < lo) lo = v; if (n == 1 || v > hi) hi = v } }
    END { printf "%d points, min %.3f e/A^3, max %.3f e/A^3\n", n, lo, hi }' "$1"
}
