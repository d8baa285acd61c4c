// Local frames of the multipolar atoms from their axes definitions.
#include "localaxes/local_frames.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <new>
#include <string>

#include "Lib/fortran_io.h"
#include "Lib/matrix3.h"
#include "Lib/ortep_code.h"
#include "modelview/atom_labels.h"
#include "modelview/distances.h"
#include "modelview/model_view.h"

namespace zerna {

namespace {

using Vec = std::array<float, 3>;

constexpr float kShortAxis = 0.0001f;  // A: shorter axis-atom distances are taken as this

// Every vector built here comes from unit vectors, so one shorter than
// 1e-5 A comes from aligned axis atoms: its direction is rounding noise, and
// scaling it up would hide the degeneracy from the short-axis checks.
constexpr float kDegenerate2 = 1.0e-10f;

// Unit length in the metric g; a degenerate vector becomes zero.
void normalise(const Mat3f& g, Vec& u) {
  if (gdot(g, u, u) < kDegenerate2) {
    u = {0.0f, 0.0f, 0.0f};
    return;
  }
  float flat[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) flat[j * 3 + i] = g[i][j];
  zlib::normegvec(flat, u.data());
}

// The cell volume V = 1 / sqrt(det G*), which the cross product carries.
double cell_volume(const Mat3f& grecip) {
  const auto g = [&](int i, int j) { return static_cast<double>(grecip[i][j]); };
  const double det = g(0, 0) * (g(1, 1) * g(2, 2) - g(1, 2) * g(2, 1)) - g(0, 1) * (g(1, 0) * g(2, 2) - g(1, 2) * g(2, 0)) +
                     g(0, 2) * (g(1, 0) * g(2, 1) - g(1, 1) * g(2, 0));
  return det > 0.0 ? 1.0 / std::sqrt(det) : 1.0;
}

// Cross product of two fractional vectors, back in fractional components:
// V G* (u x v), the Cartesian cross product. Without the cell volume its
// length falls as 1/V, and in a large cell the degeneracy floor of
// normalise would zero well-defined axes.
Vec cross(const Mat3f& grecip, double volume, const Vec& u, const Vec& v) {
  const Vec w = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const auto g = [&](int i, int j) { return static_cast<double>(grecip[i][j]); };
  Vec r{};
  for (int i = 0; i < 3; ++i)
    r[i] = static_cast<float>(volume * (g(i, 0) * w[0] + g(i, 1) * w[1] + g(i, 2) * w[2]));
  return r;
}

Vec add(const Vec& a, const Vec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec scale(const Vec& a, float f) { return {a[0] * f, a[1] * f, a[2] * f}; }

int natoms_all(const Params& p) { return std::min<int>(p.NATOM + p.NDUM, static_cast<int>(p.ATOME.size())); }

const std::string& name_of(const Params& p, int n) {
  static const std::string none;
  if (n > p.NATOM && static_cast<size_t>(n - p.NATOM - 1) < p.DUMATO.size() &&
      !p.DUMATO[static_cast<size_t>(n - p.NATOM - 1)].empty())
    return p.DUMATO[static_cast<size_t>(n - p.NATOM - 1)];
  if (n >= 1 && static_cast<size_t>(n) <= p.ATOME.size()) return p.ATOME[static_cast<size_t>(n - 1)].NAME;
  return none;
}

// Distance from atom i to axis atom |ja| at its code; 0 when |ja| is not an atom.
float axis_dist(AxesContext& cx, int i, int ja, const std::string& code) {
  return dist_sym(cx, i, "", std::abs(ja), code);
}

// Angle (degrees) at atom i between axis atoms |ja| and |jb| at their codes.
float axis_angle(AxesContext& cx, int i, int ja, const std::string& ca, int jb, const std::string& cb) {
  return angle_sym(cx, std::abs(ja), ca, i, "", std::abs(jb), cb);
}

std::string code7(const std::string& code) { return code.substr(0, std::min<size_t>(7, code.size())); }

std::string axes_type(const AtomRec& a) {
  std::string t = a.AXTYPE.substr(0, std::min<size_t>(3, a.AXTYPE.size()));
  if (t.size() < 3) t.insert(0, 3 - t.size(), ' ');  // the type is right-adjusted
  return t;
}

// Repair of a dipole-level atom's second axis atom: one of atoms 1, 2, 3
// that is neither the atom itself nor its first axis atom. An axis atom is
// the same as another only with the same symmetry code: the image of the
// first axis atom in a neighbouring molecule is a valid second axis atom.
void repair_second_axis(AtomRec& a, int i) {
  int& j = a.AXAT[1];
  std::string& code = a.AXSYM[1];
  auto set = [&](int n) {
    j = n;
    code.clear();  // the replacement is the atom itself
  };
  const std::string first = zlib::copy_code(a.AXSYM[0]);
  auto is_first = [&] { return j == a.AXAT[0] && zlib::copy_code(code) == first; };
  auto is_self = [&] { return j == i && zlib::copy_code(code).empty(); };
  if (j == 0) set(1);
  if (is_self()) {
    set(1);
    if (is_self()) set(2);
  }
  if (is_first()) {
    set(1);
    if (is_first()) set(2);
    if (is_self()) set(3);
  }
}

void short_axis(AxesContext& cx, int i, int ja, float d, const char* which, const char* tag) {
  const Params& p = cx.params;
  const AtomRec& a = p.ATOME[static_cast<size_t>(i - 1)];
  cx.sink.warning("", "", std::string("short ") + which + " axis d<0.0001 for atom " + fullatom(p, i));
  cx.sink.listing(fio::fmt("(I7,3X,A5,A,F8.5)", {a.NRES, a.NAME, "    dist=", d}));
  const int n = std::abs(ja);
  const int nres = n <= p.NATOM ? p.ATOME[static_cast<size_t>(n - 1)].NRES : 0;
  cx.sink.listing(fio::fmt("(A,I7,3X,A,/)", {tag, nres, name_of(p, n)}));
}

// A name field without its blanks.
std::string trim(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Frame of one atom in axes X, Y, Z; returns the squared lengths of the
// three constructed vectors for the checks.
struct Built {
  Vec axis[3];  // X, Y, Z
  float q[3];
};

}  // namespace

void xtrvct(AxesContext& cx, int iat, int ja, const std::string& symcode, int axisno, std::array<float, 3>& v) {
  const int n = std::abs(ja);
  const float s = ja < 0 ? -1.0f : 1.0f;
  const int nall = natoms_all(cx.params);
  const std::string digit = std::to_string(axisno);
  if (iat > nall || iat < 1)
    axes_fatal(cx.sink, iat, "computing local axis system #" + digit, "atom number too large ");
  const std::string where = "while computing local axis #" + digit + " of atom " + fullatom(cx.params, iat);
  if (n > nall) axes_fatal(cx.sink, n, "atom number too large ", where);
  if (n == 0) {
    // The atom the axis names, as the parameter file gives it.
    std::string named;
    if (iat <= cx.params.NATOM && axisno >= 1 && axisno <= 3)
      named = trim(cx.params.ATOME[static_cast<size_t>(iat - 1)].AXSPEC[static_cast<size_t>(axisno - 1)]);
    axes_fatal(cx.sink, 0, named.empty() ? std::string("atom does not exist") : "atom does not exist: " + named, where);
  }
  Vec from{}, to{};
  atom_position(cx, iat, "", from);
  atom_position(cx, n, symcode, to);
  v = scale(sub(to, from), s);
}

int32_t decodax(char c) {
  switch (c) {
    case 'X': case 'x': case '1': return 1;
    case 'Y': case 'y': case '2': return 2;
    case 'Z': case 'z': case '3': return 3;
    default: return 0;
  }
}

std::string naxyatom(AxesSink& sink, int natoms, const std::vector<AtomRec>& atoms, int iat, int ja) {
  const int n = std::abs(ja);
  auto name = [&](int k) {
    return k >= 1 && static_cast<size_t>(k) <= atoms.size() ? trim(atoms[static_cast<size_t>(k - 1)].NAME)
                                                            : std::string();
  };
  std::string t;
  if (n == 0) {
    t = "0";
  } else {
    if (n > 99999) axes_fatal(sink, n, "axis : ATOM Number>99999 too large");
    if (n > natoms) {
      t = "0_" + name(n);
    } else {
      const int own = iat >= 1 && static_cast<size_t>(iat) <= atoms.size() ? atoms[static_cast<size_t>(iat - 1)].NRES : 0;
      const int res = static_cast<size_t>(n) <= atoms.size() ? atoms[static_cast<size_t>(n - 1)].NRES : 0;
      if (res == own)
        t = name(n);
      else
        t = (std::to_string(res) + "_" + name(n)).substr(0, 12);
    }
    if (ja < 0) t.insert(0, "-");
  }
  // No blanks inside, left-justified in 12 characters.
  std::string out;
  for (size_t k = 0; k < t.size(); ++k)
    if (k == 0 || t[k] != ' ') out += t[k];
  out = trim(out);
  out.resize(12, ' ');
  return out.substr(0, 12);
}

bool local_frame_axes(const Mat3f& G, const Mat3f& GR, const std::string& type_in, const std::array<float, 3>& u1,
                      const std::array<float, 3>& u2, const std::array<float, 3>& u3, std::array<std::array<float, 3>, 3>& xyz,
                      std::array<float, 3>& q) {
  std::string type = type_in.substr(0, std::min<size_t>(3, type_in.size()));
  if (type.size() < 3) type.insert(0, 3 - type.size(), ' ');
  const char c0 = static_cast<char>(std::tolower(static_cast<unsigned char>(type[0])));
  std::string utype = type;
  for (char& c : utype) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const bool three = utype == "3ZX" || utype == "3BZ" || utype == "3ZB";
  const bool bisector = c0 == 'b' || c0 == 'm' || c0 == 'n';
  const int k1 = decodax(type[1]), k2 = decodax(type[2]), k3 = 6 - k1 - k2;
  const float sign = (c0 == 'i' || c0 == '-' || c0 == 'n') ? -1.0f : 1.0f;
  const bool cyclic = (k1 == 1 && k2 == 2) || (k1 == 2 && k2 == 3) || (k1 == 3 && k2 == 1);
  const bool anticyclic = (k1 == 2 && k2 == 1) || (k1 == 3 && k2 == 2) || (k1 == 1 && k2 == 3);
  if (!three && !cyclic && !anticyclic) return false;
  const double volume = cell_volume(GR);
  Vec A{}, B{}, C{};
  Vec* X = nullptr;
  Vec* Y = nullptr;
  Vec* Z = nullptr;
  Vec* slot[3] = {nullptr, nullptr, nullptr};
  if (utype == "3ZX") {
    C = add(add(u1, u2), u3);
    B = cross(GR, volume, C, u1);
    normalise(G, B);
    A = cross(GR, volume, B, C);
    X = &A, Y = &B, Z = &C;
  } else if (utype == "3BZ") {
    A = sub(u2, u1);
    C = cross(GR, volume, sub(u2, u1), sub(u3, u1));
    normalise(G, C);
    B = cross(GR, volume, C, A);
    X = &A, Y = &B, Z = &C;
  } else if (utype == "3ZB") {
    A = u1;
    C = cross(GR, volume, u1, add(u2, u3));
    normalise(G, C);
    B = cross(GR, volume, C, u1);
    Z = &A, X = &B, Y = &C;
  } else {
    if (bisector) {
      // The third axis is A x B whatever the letters: "bYX", "bZY" and
      // "bXZ" frames come out left-handed. Stored models and their
      // multipoles rely on those frames, so they stay as they are.
      A = add(u1, u2);
      B = sub(u2, u1);
      C = cross(GR, volume, A, B);
    } else {
      A = u1;
      Vec Cp = cross(GR, volume, u1, u2);
      normalise(G, Cp);
      B = cross(GR, volume, Cp, u1);
      C = cyclic ? Cp : scale(Cp, -1.0f);
    }
    slot[k1 - 1] = &A;
    slot[k2 - 1] = &B;
    slot[k3 - 1] = &C;
    X = slot[0], Y = slot[1], Z = slot[2];
  }
  normalise(G, A);
  normalise(G, B);
  normalise(G, C);
  q = {gdot(G, A, A), gdot(G, B, B), gdot(G, C, C)};
  if (sign < 0.0f) C = scale(C, -1.0f);
  xyz = {*X, *Y, *Z};
  return true;
}

void coordsys_zerna(AxesContext& cx, LocalFrames& lf, int& print_switch) {
  cx.sink.check(fio::free_line({"Starting Subroutine COORDSYS_ZERNA"}));
  Params& p = cx.params;
  const int natom = std::max(0, std::min<int>(p.NATOM, static_cast<int>(p.ATOME.size())));
  // A freshly read parameter file clears the print switch.
  if (print_switch == 0) lf.listed = false;
  try {
    // Sized for the current atom list every time: atoms may have been added
    // since the last call.
    lf.frames.assign(static_cast<size_t>(natom), std::array<float, 9>{});
    lf.undefined.clear();
  } catch (const std::bad_alloc&) {
    axes_fatal_short(cx.sink, 0, "FAIL TO ALLOCATE MEMORY IN COODSYS1");
  }

  const bool to_listing = print_switch == 1;
  auto out = [&](const std::string& line) {
    if (to_listing)
      cx.sink.listing(line);
    else
      cx.sink.check(line);
  };
  out(fio::free_line({"COORDINATES AXES SYSTEM of ATOMS"}));
  out(std::string("ATOM   RES NRES     NA  AXIS ") + "Nax1 Nax2 Nax3" + "  Ax1   Ax1Sym   Ax2   Ax2Sym   Ax3   Ax3Sym" +
      "   Dx      Dy      Dz" + "      Ang(xy)  Ang(xz)  Ang(yz)");

  const Mat3f& G = cx.cell.GDIRECT;
  const Mat3f& GR = cx.cell.GRECIP;
  for (int i = 1; i <= natom; ++i) {
    AtomRec& a = p.ATOME[static_cast<size_t>(i - 1)];
    if (a.MLEVEL < 2) continue;
    if (a.MLEVEL == 2) repair_second_axis(a, i);
    const std::string type = axes_type(a);
    const std::string label = fullatom(p, i);
    // With fewer than three atoms the repair finds no other atom: the
    // second axis atom must then be a symmetry image, given by the user.
    if (a.MLEVEL == 2 && a.AXAT[1] > natoms_all(p))
      axes_fatal(cx.sink, i, "NO SECOND AXIS ATOM FOR THE DIPOLE ATOM", label,
                 " give one other than the atom and its first axis atom, e.g. a symmetry image O1_SYM55502 ");
    std::string utype = type;
    for (char& c : utype) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const bool three = utype == "3ZX" || utype == "3BZ" || utype == "3ZB";
    // Only right-handed (cyclic) or left-handed (anti-cyclic) letter pairs
    // name three distinct axes.
    const int k1 = decodax(type[1]), k2 = decodax(type[2]);
    const bool two_axes = k1 != 0 && k2 != 0 && k1 != k2;
    if (!three && !two_axes)
      axes_fatal(cx.sink, i, "UNKNOWN LOCAL AXES TYPE \"" + type + "\" ON ATOM", label,
             " axes letters must name two different axes among X Y Z ");

    float d1 = axis_dist(cx, i, a.AXAT[0], a.AXSYM[0]);
    float d2 = axis_dist(cx, i, a.AXAT[1], a.AXSYM[1]);
    if (a.AXAT[0] != 0 && d1 < kShortAxis) {
      short_axis(cx, i, a.AXAT[0], d1, "OX", " ATOM_X:");
      d1 = kShortAxis;
    }
    if (a.MLEVEL >= 3 && a.AXAT[1] != 0 && d2 < kShortAxis) {
      short_axis(cx, i, a.AXAT[1], d2, "OY", " ATOM_Y:");
      d2 = kShortAxis;
    }
    // A dipole atom's repaired second axis atom may sit on the atom: keep
    // its direction finite (it is then reported as an undefined axis).
    d2 = std::max(d2, 1.0e-30f);
    Vec u1{}, u2{}, u3{};
    xtrvct(cx, i, a.AXAT[0], a.AXSYM[0], 1, u1);
    u1 = scale(u1, 1.0f / std::max(d1, 1.0e-30f));
    xtrvct(cx, i, a.AXAT[1], a.AXSYM[1], 2, u2);
    u2 = scale(u2, 1.0f / d2);
    if (three) {
      xtrvct(cx, i, a.AXAT[2], a.AXSYM[2], 3, u3);
      float d3 = axis_dist(cx, i, a.AXAT[2], a.AXSYM[2]);
      if (d3 < kShortAxis) {
        cx.sink.warning("", "", "!! short 3rd axis on atom " + label);
        // A third axis atom on the atom has no direction; it then adds nothing.
        d3 = std::max(d3, 1.0e-30f);
      }
      u3 = scale(u3, 1.0f / d3);
    }

    std::array<Vec, 3> xyz{};
    std::array<float, 3> q{};
    local_frame_axes(G, GR, type, u1, u2, u3, xyz, q);
    const float q1 = q[0], q2 = q[1], q3 = q[2];
    if (q1 * q2 < 0.99f) {
      std::string code;
      if (q1 < 0.99f) code += "  1st";
      if (q2 < 0.99f) code += "  2nd";
      cx.sink.warning(code + " local axis is short even after normalization",
              " check local axes system for atom" + label, " atoms used for axes definition may be aligned ");
      lf.undefined.push_back(i);
    } else if (q3 < 0.99f) {
      cx.sink.warning("", " 3rd direction of local axes system cannot be not defined",
              " check local axes system for atom" + label);
      lf.undefined.push_back(i);
    }
    const Vec* X = &xyz[0];
    const Vec* Y = &xyz[1];
    const Vec* Z = &xyz[2];

    std::array<float, 9>& f = lf.frames[static_cast<size_t>(i - 1)];
    for (int k = 0; k < 3; ++k) {
      f[static_cast<size_t>(k)] = (*X)[k];
      f[static_cast<size_t>(3 + k)] = (*Y)[k];
      f[static_cast<size_t>(6 + k)] = (*Z)[k];
    }

    // Table line; the name fills its five columns so that the rows keep
    // the header's columns whatever the name's length.
    std::string name5 = a.NAME;
    if (name5.size() < 5) name5.append(5 - name5.size(), ' ');
    const int n1 = std::abs(a.AXAT[0]), n2 = std::abs(a.AXAT[1]), n3 = std::abs(a.AXAT[2]);
    if (a.MLEVEL == 2) {
      out(fio::fmt("(A,2X,A3,I5,I7,3X,A3,I5,12X,A5,1X,A7,30X,F8.4)",
                   {name5, a.RESNAM, a.NRES, a.NUMAT, type, a.AXAT[0], name_of(p, n1), code7(a.AXSYM[0]), q1}));
    } else if (a.AXAT[2] != 0) {
      out(fio::fmt("(A,2X,A3,I5,I7,3X,A3,3I5,2X,2(A5,1X,A7,2X),A5,1X,A7,3F8.4,3F9.1)",
                   {name5, a.RESNAM, a.NRES, a.NUMAT, type, a.AXAT[0], a.AXAT[1], a.AXAT[2], name_of(p, n1),
                    code7(a.AXSYM[0]), name_of(p, n2), code7(a.AXSYM[1]), name_of(p, n3), code7(a.AXSYM[2]), q1,
                    q2, q3, axis_angle(cx, i, a.AXAT[0], a.AXSYM[0], a.AXAT[1], a.AXSYM[1]),
                    axis_angle(cx, i, a.AXAT[0], a.AXSYM[0], a.AXAT[2], a.AXSYM[2]),
                    axis_angle(cx, i, a.AXAT[1], a.AXSYM[1], a.AXAT[2], a.AXSYM[2])}));
    } else {
      out(fio::fmt("(A,2X,A3,I5,I7,3X,A3,3I5,2X,2(A5,1X,A7,2X),A5,1X,A7,2F8.4,A8,F9.1)",
                   {name5, a.RESNAM, a.NRES, a.NUMAT, type, a.AXAT[0], a.AXAT[1], a.AXAT[2], name_of(p, n1),
                    code7(a.AXSYM[0]), name_of(p, n2), code7(a.AXSYM[1]), "     ", code7(a.AXSYM[2]), q1, q2,
                    "        ", axis_angle(cx, i, a.AXAT[0], a.AXSYM[0], a.AXAT[1], a.AXSYM[1])}));
    }
  }

  if (!lf.listed) {
    lf.listed = true;
    cx.sink.check("");
    cx.sink.check(std::string("LOCAL AXES  : 3 VECTORS for ") + "local coordinate system   ");
    cx.sink.check("axes are given in fractional abc unit cell vectors");
    cx.sink.check("axes are normalized, length = 1 Angstrom ");
    cx.sink.check(fio::fmt("(3(A,20X))", {"   vecX", "vecY", "vecZ"}));
    for (int i = 1; i <= natom; ++i) {
      const AtomRec& a = p.ATOME[static_cast<size_t>(i - 1)];
      if (a.MLEVEL <= 1) continue;
      const auto& f = lf.frames[static_cast<size_t>(i - 1)];
      const std::string type = axes_type(a);
      cx.sink.check(fio::fmt("(I4,3(3F7.3,1X),3A,1X,A)",
                              {i, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], type.substr(0, 1),
                               type.substr(1, 1), type.substr(2, 1), a.NAME}));
    }
  }
  print_switch = 3;
  cx.sink.check(fio::free_line({"Done     Subroutine COORDSYS_ZERNA"}));
}

}  // namespace zerna
