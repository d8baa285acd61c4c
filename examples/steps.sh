# Shared by the examples' run.sh scripts (sourced after $work is set).

# Runs one program with its console in $work/<step>.console; a failure
# shows it.
step() {
  local name=$1
  shift
  local status=0
  "$@" < /dev/null > "$work/$name.console" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "step $name failed (exit status $status): see $work/$name.console" >&2
    tail -n 20 "$work/$name.console" >&2
    exit 1
  fi
}

# The final agreement line of a Zerna listing.
agreement() {
  awk -v what="$1" '/^>>>/ { f = $0 }
    END {
      if (f == "") { print what ": no final agreement in the listing"; exit 1 }
      split(f, v, " ")
      printf "%-11s R1(F) = %s %%   wR2(F^2) = %s %%   GoF = %s   (%s reflections)\n", what, v[2], v[5], v[6], v[10]
    }' "$2"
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
