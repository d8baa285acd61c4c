"""Reference operators for the space-group tests, from gemmi.

Writes to the file named by the first argument, per group:
  G <number> <count>        the standard setting of that number (origin
                            choice 2 where there are two, hexagonal axes
                            for the rhombohedral groups)
  O <number> <count>        origin choice 1 of the groups with two
  H <count> <hall symbol>   every Hall symbol of gemmi's settings table,
                            and a few more that exercise rarer axes
followed by <count> lines "r11 r12 r13 r21 ... r33 t1 t2 t3" with the
rotation as integers and the translation in 24ths reduced to 0..23; then
  N <number> <name>|<hall>|<name found from its operators>
for every setting of gemmi's table, in its order.
Exits with status 3 when gemmi is not installed.
"""
import sys

try:
    import gemmi
except ImportError:
    sys.exit(3)

# Lattice S is left out: this gemmi's S centring vectors do not form a
# group ((1/3,1/3,2/3) with (2/3,1/3,2/3)).
EXTRA = ["P 3x", "P 3y", "P 6x", "P 6y", "P 4x", "P 4y", "P 2x 2x'", "P 4y 2y\"",
         "P 4x 2x'", "P 6 2'", "P 3 2'", "T 3x", "P 61 2 (1 2 3)",
         "P 4 2 -1n", "P 31x", "P 43y", "-P 3*"]


def op_lines(ops):
    den = gemmi.Op.DEN
    lines = []
    for op in ops:
        rot = [v // den for row in op.rot for v in row]
        tran = [(v * 24 // den) % 24 for v in op.tran]
        lines.append(" ".join(str(v) for v in rot + tran))
    return lines


def main():
    out = []
    table = list(gemmi.spacegroup_table())
    for n in range(1, 231):
        settings = [sg for sg in table if sg.number == n]
        pick = next((sg for sg in settings if sg.ext in ("2", "H")), settings[0])
        lines = op_lines(pick.operations())
        out.append("G %d %d" % (n, len(lines)))
        out.extend(lines)
        one = next((sg for sg in settings if sg.ext == "1"), None)
        if one:
            lines = op_lines(one.operations())
            out.append("O %d %d" % (n, len(lines)))
            out.extend(lines)
    halls = []
    for sg in table:
        if sg.hall not in halls:
            halls.append(sg.hall)
    for hall in halls + EXTRA:
        try:
            ops = gemmi.symops_from_hall(hall)
        except Exception:
            continue
        lines = op_lines(ops)
        out.append("H %d %s" % (len(lines), hall))
        out.extend(lines)
    # Every setting: number, name, Hall symbol and the name gemmi finds
    # from its operators.
    for sg in table:
        found = gemmi.find_spacegroup_by_ops(sg.operations())
        out.append("N %d %s|%s|%s" % (sg.number, sg.xhm(), sg.hall, found.xhm()))
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(out) + "\n")


main()
