// A chiral molecule in P1 for the tests of a floating origin: spherical
// atoms of a chloropropanoic acid skeleton (Cl, C, O; hand-made), with the
// scale factor of the SCALE line given and the atoms moved off their places
// by multiples of `shift` (fractions of the cell).
#pragma once

#include <sstream>
#include <string>

namespace zerna::testsupport {

inline std::string p1_acid_model(double shift = 0.0, const std::string& scale = "1.0") {
  struct A {
    const char *name, *chem;
    double x, y, z;
    const char *ax1, *ax2;
    double pv;
  };
  const A atoms[] = {{"Cl1", "Cl", 0.824552, 0.464777, 0.414648, "C1", "C3", 7.0},
                     {"C1", "C", 0.522857, 0.464777, 0.414648, "C3", "C2", 4.0},
                     {"C2", "C", 0.449586, 0.692520, 0.414648, "C1", "C3", 4.0},
                     {"C3", "C", 0.481577, 0.381888, 0.596276, "O2", "O1", 4.0},
                     {"O1", "O", 0.325476, 0.445025, 0.668569, "C3", "O2", 6.0},
                     {"O2", "O", 0.615002, 0.242095, 0.674543, "C3", "O1", 6.0}};
  std::ostringstream s;
  s.setf(std::ios::fixed);
  s.precision(6);
  s << "! chloropropanoic acid skeleton in P1\nCELL 5.9 6.3 7.1 98.0 103.0 93.0 0.71073\nSYMM 1 P\n X, Y, Z\n"
       "SCALE 1 "
    << scale << "\nFMULT 1.0\nKAPPA 1\n 1.00 1.00\nATOMS 6\n";
  int n = 0;
  for (const A& a : atoms) {
    const double d = shift * ((n % 3) - 1);
    s << "ATOM " << ++n << " " << a.name << " MOL 1 " << a.x + d << " " << a.y - d << " " << a.z + 0.5 * d
      << " 1.0 1 " << a.chem << "\nZX " << a.ax1 << " " << a.ax2 << " MON K1\nUISO 0.02\n" << a.pv << " 0.0\n";
  }
  s << "STOP\n";
  return s.str();
}

}  // namespace zerna::testsupport
