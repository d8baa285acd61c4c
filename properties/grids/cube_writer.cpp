// The Gaussian cube file as this suite writes it (bohr, in the model's own
// Cartesian frame: a along x, b in the xy plane) and the matrices of its
// frame, shared with the Integrity writer.
#include <cmath>
#include <ostream>

#include "Lib/fortran_io.h"
#include "properties/core/angles.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/grids/grids.h"
#include "properties/model/cell.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

constexpr double kDegToRad = 3.141592653589793 * 0.005555555555555556;

}  // namespace

// The tests run from top to bottom and the first match returns, so their order matters where flags
// narrow a kind. A kind that matches none of them still gets a title, with the unit given as not
// stated. The power in the result is the number of times writgridcube multiplies each value by
// kGridBohr, so it has to agree with the power of length in the unit text.
CubeValues cube_values(const std::string& kind, const std::string& variant, bool nuclear, bool potential) {
  const std::string k = vt::rtrim(kind);
  // Cut to three characters, so a longer variant that begins with ELE or FOU still matches in the
  // gradient branch. The density branch keeps the full text for its title.
  const std::string v = vt::trim(variant).substr(0, std::min<size_t>(3, vt::trim(variant).size()));
  auto make = [](std::string title, int power, const std::string& quantity, const std::string& unit) {
    return CubeValues{std::move(title), power, "[values: " + quantity + ", " + unit + "]"};
  };
  if (k == "W") {
    // The variant is the SVDW/MASK type: the grid holds lengths in A
    // (written unscaled), atomic numbers or the relative distance.
    const std::string title = "-- distance to Atoms / van der Waals radii";
    // Padding gives the two characters that are indexed and compared below. The variant is not
    // trimmed first, so the position of a letter counts: Z is accepted in either place and tested
    // first, while D, S and N must stand first with a blank after them.
    const std::string t = vt::pad(variant, 2);
    if (t[0] == 'Z' || t[1] == 'Z') return make(title, 0, "atomic number of the nearest atom", "no unit");
    if (t == "D " || t == "S ") return make(title, 0, "distance to the van der Waals surface", "A");
    if (t == "N ") return make(title, 0, "distance to the nearest nucleus", "A");
    return make(title, 0, "distance to the atoms over their van der Waals radii", "no unit");
  }
  if (k == "M") return make("-- Mask around van der Waals surface --", 0, "mask around the van der Waals surface", "no unit");
  if (k == "D")
    return make("-- Static Density  " + variant + "   (e/Bohr^3)", 3, "static electron density " + vt::trim(variant),
                "e/bohr^3");
  if (k == "G") {
    // The gradient norms are computed in units of 10 e/A^4 (10 e/A^2 for
    // the potential's).
    if (v == "ELE")
      return make("-- Gradient of Electrostatic Potential  (10e/Bohr^2) :", 2,
                  "gradient norm of the electrostatic potential", "10 e/bohr^2");
    // The nuclear case has to precede the plain FOU test, which would otherwise match as well and
    // label the values in electrons.
    if (v == "FOU" && nuclear)
      return make("-- Gradient of Fourier Nuclear Density  (10fm/Bohr^4) :", 4,
                  "gradient norm of the Fourier nuclear density", "10 fm/bohr^4");
    if (v == "FOU")
      return make("-- Gradient of Fourier Density  (10e/Bohr^4) :", 4, "gradient norm of the Fourier density",
                  "10 e/bohr^4");
    return make("-- Gradient of Total Electron Density  (10e/Bohr^4) :", 4, "gradient norm of the electron density",
                "10 e/bohr^4");
  }
  if (k == "L")
    return make("-- Laplacian of Total Electron Density  (e/Bohr^5) :", 5, "Laplacian of the electron density",
                "e/bohr^5");
  // The whole kind is compared, so the L test above does not catch these three.
  if (k == "LMAX" || k == "LMED" || k == "LMIN") {
    const std::string which = k == "LMAX" ? "largest" : k == "LMED" ? "middle" : "smallest";
    return make("-- Eigenvalue " + k + " of the Hessian of the Electron Density  (e/Bohr^5)", 5,
                which + " eigenvalue of the Hessian of the electron density", "e/bohr^5");
  }
  if (k == "NCI") return make("-- NCI Reduced Density Gradient", 0, "reduced density gradient", "no unit");
  if (k == "E")
    return make("-- Electrostatic Energy Density  (e^2/Bohr^4)", 4, "electrostatic energy density", "e^2/bohr^4");
  if (k == "V") return make("-- Electrostatic Potential  (e/Bohr)", 1, "electrostatic potential", "e/bohr");
  // With both flags set the nuclear title wins. The plain Fourier density is what remains when
  // neither is set.
  if (k == "F" && nuclear)
    return make("-- Fourier Nuclear Density (fm/Bohr^3) ", 3, "Fourier nuclear density", "fm/bohr^3");
  if (k == "F" && potential) return make("-- Electrostatic Potential  (e/Bohr)", 1, "electrostatic potential", "e/bohr");
  if (k == "F") return make("-- Fourier Density (e/Bohr^3) ", 3, "Fourier density", "e/bohr^3");
  if (k == "X") return make("  cube Map written by VZerna ---- ", 0, "grids combined by GRID", "unit as in the grids read");
  return make("  cube Map written by VZerna ---- ", 0, "as computed", "unit not stated");
}

double cellvolume(VZernaState& st, const std::array<double, 6>& cell) {
  return get_cell_volume(st, {cell[0], cell[1], cell[2]}, {cell[3], cell[4], cell[5]});
}

void get_matrix_header(VZernaState& st, const std::array<double, 6>& cell, const Vec3& steps, Mat3& stepmat,
                       Mat3& cellmat) {
  stepmat = Mat3{};
  cellmat = Mat3{};
  const double ca = std::cos(cell[3] * kDegToRad), cb = std::cos(cell[4] * kDegToRad);
  const double cg = std::cos(cell[5] * kDegToRad), sg = std::sin(cell[5] * kDegToRad);
  // The volume of one grid step, divided below by the area of its base s1*s2*sg, gives the height,
  // which is the z component of the third step. With right angles and steps 0.2, 0.3 and 0.5 that
  // is 0.03 / 0.06 = 0.5. The steps a and b and the sine of gamma must therefore not be zero.
  const double vs = get_cell_volume(st, steps, {cell[3], cell[4], cell[5]});
  const double v = cellvolume(st, cell);
  // The frame of the viewer, AXYZ and the other Cartesian outputs: with b
  // along y instead, a cell whose gamma is not 90 degrees (every hexagonal
  // one) put the map turned about z against the model it was drawn with.
  const double s1 = steps[0], s2 = steps[1], s3 = steps[2];
  // Each row is one step vector, as the axis lines of the cube file need it.
  stepmat[0] = {s1, 0.0, 0.0};
  stepmat[1] = {s2 * cg, s2 * sg, 0.0};
  stepmat[2] = {s3 * cb, s3 * (ca - cb * cg) / sg, vs / (s1 * s2 * sg)};
  const double a = cell[0], b = cell[1], c = cell[2];
  // Here the cell vectors are the columns, the transpose of the layout of stepmat, so that the
  // matrix times a fractional position gives Cartesian coordinates in the unit of the cell edges.
  cellmat[0] = {a, b * cg, c * cb};
  cellmat[1] = {0.0, b * sg, c * (ca - cb * cg) / sg};
  cellmat[2] = {0.0, 0.0, v / (a * b * sg)};
}

void get_mol_mat(VZernaState& st, const std::array<double, 6>& cell, Mat3& inverse, Mat3& cellvec) {
  // Pi is shorter here than in kDegToRad, so these elements can differ from those of
  // get_matrix_header from about the eighth digit on. Compare the two with a tolerance.
  const double k = 3.1415927 * 0.005555555555555556;
  const double ca = std::cos(cell[3] * k), cb = std::cos(cell[4] * k), cg = std::cos(cell[5] * k);
  const double sg = std::sin(cell[5] * k);
  const double v = cellvolume(st, cell);
  const double a = cell[0], b = cell[1], c = cell[2];
  // The cell vectors are rows here, the transpose of cellmat in get_matrix_header. Code that takes
  // a matrix from one function cannot take it from the other without transposing.
  cellvec[0] = {a, 0.0, 0.0};
  cellvec[1] = {b * cg, b * sg, 0.0};
  cellvec[2] = {c * cb, c * (ca - cb * cg) / sg, v / (a * b * sg)};
  inverse_matrice3_3(st, cellvec, inverse);
  // Tiny elements are cleared after the inversion, so the inverse is computed from the full
  // values. A negative zero also becomes a plain zero.
  for (Mat3* m : {&inverse, &cellvec})
    for (auto& row : *m)
      for (double& x : row)
        if (std::fabs(x) < 1e-10) x = 0.0;
}

void writgridcube(VZernaState& st, std::ostream& out, const std::string& kind, const std::string& variant,
                  const std::string& title, const std::string& title2, const Vec3& steps, const Vec3& origin, int n1,
                  int n2, int n3, const std::vector<double>& values, const std::array<double, 6>& cell,
                  const std::vector<CubAtom>& atoms) {
  chk(st, "writegridcube");
  const Stream msg = st.filemodule.inpexist ? Stream::listing : Stream::console;
  const CubeValues cv = cube_values(kind, variant, st.datamodule.nuclear, st.datamodule.potential);
  const std::string& title1 = cv.title;
  double factor = 1.0;
  // Values per power of A become values per power of bohr. With about 0.529 A to the bohr, power 3
  // gives about 0.148, so 1 e/A^3 is written as 0.148 e/bohr^3. Power 0 leaves the factor at 1.
  for (int p = 0; p < cv.power; ++p) factor *= kGridBohr;
  // The second comment line says what the values are and their unit, for
  // the viewer and any other reader (cube readers pass the two lines over).
  std::string line2 = fio::fmt("(2A,F9.6,A)", {vt::trim(title), "      coordinates in Bohr=", kGridBohr, " A"});
  line2 = vt::trim(line2) + "  " + cv.stated;
  if (vt::rtrim(kind) == "F") line2 += "  &  " + vt::trim(title2);
  out << vt::rtrim(vt::head(vt::ltrim(title1), 80)) << '\n';
  out << vt::rtrim(vt::head(vt::ltrim(line2), 300)) << '\n';
  Mat3 S{}, F{};
  get_matrix_header(st, cell, steps, S, F);
  // The origin is given as lengths along the cell axes. Division by the edges makes fractions of
  // it, which F turns into Cartesian coordinates: half of each edge becomes 0.5, 0.5, 0.5, the
  // centre of the cell. The result keeps the unit in which origin came.
  const Vec3 w{origin[0] / cell[0], origin[1] / cell[1], origin[2] / cell[2]};
  const Vec3 o = mat_vec(F, w);
  // The count must equal the number of atom lines written below, because a reader uses it to find
  // where the values begin.
  out << fio::fmt("(I5,3F12.6)", {static_cast<int>(atoms.size()), o[0], o[1], o[2]}) << '\n';
  const int n[3] = {n1, n2, n3};
  for (int k = 0; k < 3; ++k)
    out << fio::fmt("(I5,3F12.6)", {n[k], S[k][0] * kGridBohrInv, S[k][1] * kGridBohrInv, S[k][2] * kGridBohrInv})
        << '\n';
  chk(st, fio::fmt("(A,F12.6)", {"Bohr = ", kGridBohr}));
  for (int k = 0; k < 3; ++k) chk(st, fio::fmt("(I5,3F12.6)", {n[k], S[k][0], S[k][1], S[k][2]}));
  chk(st, "f2ocube:");
  for (int i = 0; i < 3; ++i) chk(st, fio::fmt("(3F12.6)", {F[i][0], F[i][1], F[i][2]}));
  // For MAN the atom positions are written as they stand. For other variants they are taken as
  // fractions of the cell, turned by F and converted to bohr.
  const bool man = vt::trim(variant) == "MAN";
  for (const CubAtom& a : atoms) {
    Vec3 p = a.xyz;
    if (!man) {
      p = mat_vec(F, a.xyz);
      for (double& x : p) x *= kGridBohrInv;
    }
    // The same number goes out twice, as the integer atomic number and as the real nuclear charge
    // of the format.
    out << fio::fmt("(I5,4F12.6)", {a.nelec, static_cast<double>(a.nelec), p[0], p[1], p[2]}) << '\n';
  }
  stream_of(st, msg) << fio::free_line({"writing grid cube:  NX*NY*NZ=", n1, n2, n3}) << '\n';
  std::string buf;
  // Room for one column along the third axis: 13 characters a value and at most one line end for
  // each, so the buffer is reused without growing.
  buf.reserve(static_cast<size_t>(n3) * 14 + 16);
  const size_t s12 = static_cast<size_t>(n1) * static_cast<size_t>(n2);
  for (int i1 = 0; i1 < n1; ++i1)
    for (int i2 = 0; i2 < n2; ++i2) {
      buf.clear();
      // The grid is stored with the first index fastest, while the file wants the third fastest,
      // hence the jump of s12 between values. With n1=4 and n2=3, point (1,2,2) is at 1 + 4*2 +
      // 12*2 = 33.
      const size_t base = static_cast<size_t>(i1) + static_cast<size_t>(n1) * static_cast<size_t>(i2);
      for (int i3 = 0; i3 < n3; ++i3) {
        fio::append_e(buf, values[base + s12 * static_cast<size_t>(i3)] * factor, 13, 5);
        // Six values a line, and every column ends its own line. With n3=8 the breaks follow i3=5
        // and i3=7; with n3=6 both conditions meet at i3=5 and still give one break.
        if (i3 % 6 == 5 || i3 + 1 == n3) buf += '\n';
      }
      out << buf;
    }
  out << ' ' << '\n';
  out.flush();
  stream_of(st, msg) << "  Grid cube is written  " << '\n';
  chk(st, "end writegridcube");
}

}  // namespace vzerna
