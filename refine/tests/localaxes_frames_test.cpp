// Local frames from axes definitions: the frame of every axes type against
// an independent Cartesian construction in a small and a large triclinic
// cell, degenerate definitions (in both cells), the repair of dipole axes,
// symmetry images as axis atoms, and the structure factors of a multipolar model that is rotated as a
// whole (they must follow the rotation) or whose frame is the Cartesian one
// (it must match the loops' own Cartesian frame).
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "localaxes/local_frames.h"
#include "model/axes_view.h"
#include "model/cell.h"
#include "sfloops_fixture.h"
#include "test_support.h"

namespace zerna {
namespace {

using V3 = std::array<double, 3>;

V3 add(const V3& a, const V3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V3 sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 mul(const V3& a, double f) { return {a[0] * f, a[1] * f, a[2] * f}; }
double dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V3 cross(const V3& a, const V3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
V3 unit(const V3& a) { return mul(a, 1.0 / std::sqrt(dot(a, a))); }

// Orthogonalisation of a cell: Cartesian = O * fractional, x along a, y in
// the a,b plane.
struct Orth {
  double o[3][3]{}, inv[3][3]{};
  Orth(double a, double b, double c, double al, double be, double ga) {
    const double d = M_PI / 180.0, ca = std::cos(al * d), cb = std::cos(be * d), cg = std::cos(ga * d),
                 sg = std::sin(ga * d);
    const double v = std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
    const double m[3][3] = {{a, b * cg, c * cb}, {0, b * sg, c * (ca - cb * cg) / sg}, {0, 0, c * v / sg}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) o[i][j] = m[i][j];
    const double det = o[0][0] * o[1][1] * o[2][2];
    inv[0][0] = 1 / o[0][0];
    inv[1][1] = 1 / o[1][1];
    inv[2][2] = 1 / o[2][2];
    inv[0][1] = -o[0][1] / (o[0][0] * o[1][1]);
    inv[1][2] = -o[1][2] / (o[1][1] * o[2][2]);
    inv[0][2] = (o[0][1] * o[1][2] - o[0][2] * o[1][1]) / det;
  }
  V3 cart(const V3& f) const {
    V3 r{};
    for (int i = 0; i < 3; ++i) r[i] = o[i][0] * f[0] + o[i][1] * f[1] + o[i][2] * f[2];
    return r;
  }
  V3 frac(const V3& c) const {
    V3 r{};
    for (int i = 0; i < 3; ++i) r[i] = inv[i][0] * c[0] + inv[i][1] * c[1] + inv[i][2] * c[2];
    return r;
  }
};

const char* kCellLine = "CELL 6.5 7.2 8.9 84.0 97.0 103.0 0.71073";
const Orth kTric(6.5, 7.2, 8.9, 84.0, 97.0, 103.0);

// The same triclinic cell and one ten times as long (a volume of 3.9e5 A^3,
// a box a model computed for a molecule may come in).
struct CellCase {
  const char* line;
  const Orth* orth;
};
const Orth kBigTric(65.0, 72.0, 89.0, 84.0, 97.0, 103.0);
const CellCase kCells[] = {{kCellLine, &kTric}, {"CELL 65.0 72.0 89.0 84.0 97.0 103.0 0.71073", &kBigTric}};

struct Frame {
  V3 x, y, z;
};

// The frame of atom i of the table in Cartesian components.
Frame cart_frame(const ZernaState& st, const Orth& o, int i) {
  const auto& f = st.local_frames.frames.at(static_cast<size_t>(i - 1));
  return {o.cart({f[0], f[1], f[2]}), o.cart({f[3], f[4], f[5]}), o.cart({f[6], f[7], f[8]})};
}

// Atoms 1..n in the triclinic cell: atom 1 at `centre` with level `level`
// and the given axes; atoms 2.. at Cartesian offsets from it, at monopole
// level.
class FrameDir : public testsupport::StateDir {
 public:
  FrameDir() : StateDir("zerna_lax_") {}
  void build(const std::vector<V3>& offsets, const std::string& type, std::array<int, 3> axes, int level = 5,
             const CellCase& cell = kCells[0]) {
    ZernaState& s = st();
    readcell(s, cell.line);
    Params& p = s.params;
    p.NATOM = static_cast<int>(offsets.size()) + 1;
    p.ATOME.assign(static_cast<size_t>(p.NATOM), AtomRec{});
    const V3 centre = {0.21, 0.33, 0.41};
    for (int i = 1; i <= p.NATOM; ++i) {
      AtomRec& a = p.ATOME[static_cast<size_t>(i - 1)];
      a.NAME = "A" + std::to_string(i);
      a.RESNAM = "MOL";
      a.NRES = 1;
      a.NUMAT = i;
      a.AXTYPE = " ZX";
      a.AXAT = {1, 2, 0};
      a.MLEVEL = 1;
      const V3 x = i == 1 ? centre : add(centre, cell.orth->frac(offsets[static_cast<size_t>(i - 2)]));
      for (int k = 0; k < 3; ++k) a.XYZ[static_cast<size_t>(k)] = static_cast<float>(x[static_cast<size_t>(k)]);
    }
    AtomRec& c = p.ATOME[0];
    c.AXTYPE = type;
    c.AXAT = axes;
    c.MLEVEL = level;
  }
};

// Directions of the three axis atoms of the geometry cases (Cartesian),
// not orthogonal to each other and not in one plane.
const V3 kD1 = unit({0.2, 0.3, 0.93}), kD2 = unit({0.9, -0.2, -0.1}), kD3 = unit({-0.5, 0.8, -0.3});

// The frame each type is meant to give, built from the unit directions
// e1, e2, e3 in Cartesian space from the geometric description of the type.
Frame expected(const std::string& type, const V3& e1, const V3& e2, const V3& e3) {
  std::string t = type;
  for (char& ch : t) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  Frame f{};
  if (t == "3ZX") {
    f.z = unit(add(add(e1, e2), e3));
    f.x = unit(sub(e1, mul(f.z, dot(e1, f.z))));
    f.y = cross(f.z, f.x);
    return f;
  }
  if (t == "3ZB") {
    f.z = e1;
    const V3 w = add(e2, e3);
    f.x = unit(sub(w, mul(f.z, dot(w, f.z))));
    f.y = cross(f.z, f.x);
    return f;
  }
  if (t == "3BZ") {
    f.z = unit(cross(sub(e2, e1), sub(e3, e1)));
    f.x = unit(sub(e2, e1));
    f.y = cross(f.z, f.x);
    return f;
  }
  auto idx = [](char ch) { return ch == 'X' || ch == '1' ? 0 : ch == 'Y' || ch == '2' ? 1 : 2; };
  const int k1 = idx(t[1]), k2 = idx(t[2]), k3 = 3 - k1 - k2;
  const bool bis = t[0] == 'B' || t[0] == 'M' || t[0] == 'N';
  V3* ax[3] = {&f.x, &f.y, &f.z};
  *ax[k1] = bis ? unit(add(e1, e2)) : e1;
  *ax[k2] = bis ? unit(sub(e2, e1)) : unit(sub(e2, mul(e1, dot(e1, e2))));
  // Bisector types: third = first x second; plain types: right-handed.
  *ax[k3] = bis ? cross(*ax[k1], *ax[k2]) : cross(*ax[(k3 + 1) % 3], *ax[(k3 + 2) % 3]);
  if (t[0] == '-' || t[0] == 'I' || t[0] == 'N') *ax[k3] = mul(*ax[k3], -1.0);
  return f;
}

struct TypeCase {
  const char* type;
  std::array<int, 3> axes;
  int handedness;  // determinant of the frame
};

const TypeCase kTypes[] = {
    {" ZX", {2, 3, 0}, 1},  {" XZ", {2, 3, 0}, 1},  {" XY", {2, 3, 0}, 1},  {" YZ", {2, 3, 0}, 1},
    {" YX", {2, 3, 0}, 1},  {" ZY", {2, 3, 0}, 1},  {" zx", {2, 3, 0}, 1},  {" 31", {2, 3, 0}, 1},
    {"-ZX", {2, 3, 0}, -1}, {"iZX", {2, 3, 0}, -1}, {"bZX", {2, 3, 0}, 1},  {"mZX", {2, 3, 0}, 1},
    {"nZX", {2, 3, 0}, -1}, {"bXY", {2, 3, 0}, 1},  {"bXZ", {2, 3, 0}, -1}, {"3ZX", {2, 3, 4}, 1},
    {"3BZ", {2, 3, 4}, 1},  {"3ZB", {2, 3, 4}, 1},  {"3zx", {2, 3, 4}, 1},  {" ZX", {-2, 3, 0}, 1},
    {"bZX", {2, -3, 0}, 1},
};

TEST(LocalFrames, EveryTypeGivesItsFrameInATriclinicCell) {
  for (const CellCase& cell : kCells) {
    for (const TypeCase& c : kTypes) {
      SCOPED_TRACE(std::string(cell.line) + " type '" + c.type + "' axes " + std::to_string(c.axes[0]) + " " +
                   std::to_string(c.axes[1]));
      FrameDir d;
      d.build({mul(kD1, 1.0), mul(kD2, 1.4), mul(kD3, 1.2)}, c.type, c.axes, 5, cell);
      coordsys_zerna(d.st());
      EXPECT_EQ(d.st().warnmodule.listing, 0) << d.listing();
      const Frame got = cart_frame(d.st(), *cell.orth, 1);
      const V3 e[3] = {kD1, kD2, kD3};
      auto dir = [&](int k) { return c.axes[k] < 0 ? mul(e[k], -1.0) : e[k]; };
      const Frame want = expected(c.type, dir(0), dir(1), dir(2));
      const V3* g[3] = {&got.x, &got.y, &got.z};
      const V3* w[3] = {&want.x, &want.y, &want.z};
      for (int k = 0; k < 3; ++k) {
        for (int j = 0; j < 3; ++j) EXPECT_NEAR((*g[k])[j], (*w[k])[j], 2e-5) << "axis " << k << " comp " << j;
        for (int m = 0; m < 3; ++m) EXPECT_NEAR(dot(*g[k], *g[m]), k == m ? 1.0 : 0.0, 2e-5);
      }
      EXPECT_NEAR(dot(cross(got.x, got.y), got.z), c.handedness, 1e-4);
    }
  }
}

TEST(LocalFrames, PlainZXPointsZAtFirstAtomAndXTowardsSecond) {
  // Axis atoms at right angles: the frame is made of the two bond
  // directions themselves.
  FrameDir d;
  const V3 e1 = unit({0.3, -0.4, 0.5});
  const V3 e2 = unit(cross(e1, {1.0, 0.0, 0.0}));
  d.build({mul(e1, 0.97), mul(e2, 1.31)}, " ZX", {2, 3, 0});
  coordsys_zerna(d.st());
  const Frame f = cart_frame(d.st(), kTric, 1);
  for (int j = 0; j < 3; ++j) {
    EXPECT_NEAR(f.z[j], e1[j], 1e-5);
    EXPECT_NEAR(f.x[j], e2[j], 1e-5);
    EXPECT_NEAR(f.y[j], cross(e1, e2)[j], 1e-5);
  }
  // Each stored vector has length 1 A in the cell metric.
  const Mat3f& G = d.st().cellmodule.GDIRECT;
  const auto& t = d.st().local_frames.frames[0];
  for (int k = 0; k < 3; ++k) {
    double q = 0;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) q += t[static_cast<size_t>(3 * k + i)] * G[i][j] * t[static_cast<size_t>(3 * k + j)];
    EXPECT_NEAR(q, 1.0, 1e-5);
  }
}

TEST(LocalFrames, WaterOxygenBisector) {
  // H-O-H of 104.5 degrees: Z along the bisector, X in the plane towards H2,
  // Y normal to the molecular plane.
  FrameDir d;
  const double h = 104.5 * M_PI / 360.0;
  const V3 h1 = {0.9572 * std::sin(h), 0.0, 0.9572 * std::cos(h)}, h2 = {-0.9572 * std::sin(h), 0.0, 0.9572 * std::cos(h)};
  d.build({h1, h2}, "bZX", {2, 3, 0}, 3);
  coordsys_zerna(d.st());
  const Frame f = cart_frame(d.st(), kTric, 1);
  const V3 z = {0, 0, 1}, x = {-1, 0, 0}, y = {0, -1, 0};
  for (int j = 0; j < 3; ++j) {
    EXPECT_NEAR(f.z[j], z[j], 1e-5);
    EXPECT_NEAR(f.x[j], x[j], 1e-5);
    EXPECT_NEAR(f.y[j], y[j], 1e-5);
  }
}

struct Degenerate {
  const char* type;
  std::vector<V3> offsets;
  std::array<int, 3> axes;
  const char* warning;
};

TEST(LocalFrames, AlignedAxisAtomsAreReported) {
  const V3 e = unit({0.4, 0.1, -0.2});
  const double c120 = std::cos(2 * M_PI / 3), s120 = std::sin(2 * M_PI / 3);
  const V3 p = unit(cross(e, {0, 0, 1})), q = cross(e, p);
  const Degenerate cases[] = {
      // Same side: the in-plane direction is undefined.
      {" ZX", {mul(e, 1.0), mul(e, 2.1)}, {2, 3, 0}, "  2nd local axis is short even after normalization"},
      // Opposite sides with a bisector: the bisector vanishes.
      {"bZX", {mul(e, 1.0), mul(e, -1.0)}, {2, 3, 0}, "  1st"},
      // Three bonds at 120 degrees in one plane: their sum vanishes.
      {"3ZX",
       {mul(p, 1.1), mul(add(mul(p, c120), mul(q, s120)), 1.1), mul(add(mul(p, c120), mul(q, -s120)), 1.1)},
       {2, 3, 4},
       "2nd local axis is short even after normalization"},
  };
  for (const CellCase& cell : kCells) {
    for (const Degenerate& c : cases) {
      SCOPED_TRACE(std::string(cell.line) + " " + c.type);
      FrameDir d;
      d.build(c.offsets, c.type, c.axes, 5, cell);
      coordsys_zerna(d.st());
      EXPECT_GE(d.st().warnmodule.listing, 1);
      const std::string out = d.listing();
      EXPECT_NE(out.find(c.warning), std::string::npos) << out;
      EXPECT_NE(out.find("atoms used for axes definition may be aligned"), std::string::npos);
      for (float v : d.st().local_frames.frames[0]) EXPECT_TRUE(std::isfinite(v));
    }
  }
}

TEST(LocalFrames, ShortAndZeroDistancesStayFinite) {
  FrameDir d;
  // Axis atom 1 on top of the atom; third axis atom on top of it too.
  d.build({{0, 0, 0}, mul(kD2, 1.4), {0, 0, 0}}, "3ZB", {2, 3, 4});
  coordsys_zerna(d.st());
  const std::string out = d.listing();
  EXPECT_NE(out.find("short OX axis d<0.0001 for atom "), std::string::npos) << out;
  EXPECT_NE(out.find(" ATOM_X:"), std::string::npos);
  EXPECT_NE(out.find("!! short 3rd axis on atom "), std::string::npos);
  for (float v : d.st().local_frames.frames[0]) EXPECT_TRUE(std::isfinite(v));
}

TEST(LocalFrames, DipoleSecondAxisIsRepaired) {
  struct Case {
    int atom, first, second;
    const char* code;  // of the second axis atom
    int repaired;
    const char* code_after;
  };
  const Case cases[] = {
      {2, 1, 0, "", 3, ""},      {1, 2, 0, "", 3, ""},           {3, 1, 3, "", 2, ""},
      {3, 1, 1, "", 2, ""},      {1, 3, 4, "", 4, ""},           {2, 3, 2, "", 1, ""},
      {2, 1, 1, "55501", 3, ""},
      // The image of the first axis atom in the next cell is another atom.
      {2, 1, 1, "55601", 1, "55601"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.atom * 100 + c.first * 10 + c.second) + " " + c.code);
    FrameDir d;
    d.build({mul(kD1, 1.0), mul(kD2, 1.4), mul(kD3, 1.2)}, " ZX", {2, 3, 0}, 1);
    d.st().symmmodule.NSYM = 1;
    d.st().symmmodule.NLAT = 1;
    d.st().symmmodule.ROT_SYM[0] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    AtomRec& a = d.st().params.ATOME[static_cast<size_t>(c.atom - 1)];
    a.MLEVEL = 2;
    a.AXAT = {c.first, c.second, 0};
    a.AXSYM[1] = c.code;
    coordsys_zerna(d.st());
    EXPECT_EQ(a.AXAT[1], c.repaired);
    EXPECT_EQ(a.AXSYM[1], c.code_after);
    const auto& f = d.st().local_frames.frames[static_cast<size_t>(c.atom - 1)];
    double s = 0;
    for (float v : f) s += v * v;
    EXPECT_GT(s, 0.0);
  }
}

TEST(LocalFrames, LowLevelsKeepZerosAndTableFollowsTheAtomCount) {
  FrameDir d;
  d.build({mul(kD1, 1.0), mul(kD2, 1.4)}, " ZX", {2, 3, 0}, 1);
  d.st().local_frames.frames.assign(1, std::array<float, 9>{1, 1, 1, 1, 1, 1, 1, 1, 1});
  d.st().params.ATOME[1].MLEVEL = 0;
  coordsys_zerna(d.st());
  ASSERT_EQ(d.st().local_frames.frames.size(), 3u);
  for (const auto& f : d.st().local_frames.frames)
    for (float v : f) EXPECT_EQ(v, 0.0f);
  // A larger model later: every atom gets its entry.
  d.build({mul(kD1, 1.0), mul(kD2, 1.4), mul(kD3, 1.2), mul(kD3, -1.2)}, " ZX", {2, 3, 0}, 3);
  coordsys_zerna(d.st());
  EXPECT_EQ(d.st().local_frames.frames.size(), 5u);
}

TEST(LocalFrames, MissingOrUnknownAxisAtomsAreFatal) {
  struct Case {
    const char* type;
    std::array<int, 3> axes;
    int level;
    const char* message;
  };
  const Case cases[] = {
      {" ZX", {0, 3, 0}, 3, "atom does not exist"},
      {" ZX", {2, 0, 0}, 3, "atom does not exist"},
      {"3ZX", {2, 3, 0}, 3, "atom does not exist"},
      {" ZX", {2, 9, 0}, 3, "atom number too large"},
      {" ZX", {-9, 3, 0}, 2, "atom number too large"},
      {" ZZ", {2, 3, 0}, 3, "UNKNOWN LOCAL AXES TYPE"},
      {" ZQ", {2, 3, 0}, 3, "UNKNOWN LOCAL AXES TYPE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.message);
    FrameDir d;
    d.build({mul(kD1, 1.0), mul(kD2, 1.4), mul(kD3, 1.2)}, c.type, c.axes, c.level);
    const std::string msg = testsupport::fatal_message([&] { coordsys_zerna(d.st()); });
    EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
  }
}

// A dipole atom of a two-atom model (a hydroxyl hydrogen whose oxygen is
// bonded only to its own image) has no third atom for the repair of its
// second axis atom: a clear stop, not a missing atom 3; with the image of
// its partner one cell along, the frame is built.
TEST(LocalFrames, DipoleAtomOfATwoAtomModelNeedsAnImageAsSecondAxisAtom) {
  FrameDir d;
  d.build({mul(kD1, 1.0)}, " ZX", {2, 1, 0}, 2);
  const std::string msg = testsupport::fatal_message([&] { coordsys_zerna(d.st()); });
  EXPECT_NE(msg.find("NO SECOND AXIS ATOM FOR THE DIPOLE ATOM"), std::string::npos) << msg;
  EXPECT_EQ(msg.find("too large"), std::string::npos) << msg;

  FrameDir ok;
  ok.build({mul(kD1, 1.0)}, " ZX", {2, 2, 0}, 2);
  ok.st().symmmodule.NSYM = 1;
  ok.st().symmmodule.NLAT = 1;
  ok.st().symmmodule.ROT_SYM[0] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  ok.st().params.ATOME[0].AXSYM[1] = "55601";
  coordsys_zerna(ok.st());
  EXPECT_EQ(ok.st().params.ATOME[0].AXAT[1], 2);
  EXPECT_EQ(ok.st().warnmodule.listing, 0) << ok.listing();
}

TEST(LocalFrames, TableListedOncePerParameterFileAndOnListingForWritAxes) {
  FrameDir d;
  d.build({mul(kD1, 1.0), mul(kD2, 1.4), mul(kD3, 1.2)}, "3ZX", {2, 3, 4});
  ZernaState& st = d.st();
  coordsys_zerna(st);
  coordsys_zerna(st);
  auto count = [](const std::string& s, const std::string& w) {
    size_t n = 0;
    for (size_t k = s.find(w); k != std::string::npos; k = s.find(w, k + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(d.check(), "LOCAL AXES  : 3 VECTORS for local coordinate system"), 1u);
  EXPECT_EQ(count(d.check(), "COORDINATES AXES SYSTEM of ATOMS"), 2u);
  EXPECT_EQ(st.neighbours.printflag.axes, 3);
  // WRIT AXES: the table goes to the listing.
  st.neighbours.printflag.axes = 1;
  coordsys_zerna(st);
  const std::string out = d.listing();
  EXPECT_NE(out.find(" COORDINATES AXES SYSTEM of ATOMS"), std::string::npos);
  EXPECT_NE(out.find("3ZX"), std::string::npos) << out;
  // A parameter file read again clears the switch: listed once more.
  st.neighbours.printflag.axes = 0;
  coordsys_zerna(st);
  EXPECT_EQ(count(d.check(), "LOCAL AXES  : 3 VECTORS for local coordinate system"), 2u);
}

TEST(LocalFrames, AxisAtomReferencesAsWritten) {
  FrameDir d;
  d.build({mul(kD1, 1.0), mul(kD2, 1.4), mul(kD3, 1.2)}, " ZX", {2, 3, 0});
  ZernaState& st = d.st();
  std::vector<AtomRec> atoms = st.params.ATOME;
  atoms[2].NRES = 12;
  atoms.push_back(AtomRec{});
  atoms.back().NAME = "DU1";
  const int n = 4;
  ZernaAxesSink sink(st);
  EXPECT_EQ(naxyatom(sink, n, atoms, 1, 0), "0           ");
  EXPECT_EQ(naxyatom(sink, n, atoms, 1, 2), "A2          ");
  EXPECT_EQ(naxyatom(sink, n, atoms, 1, -2), "-A2         ");
  EXPECT_EQ(naxyatom(sink, n, atoms, 1, 3), "12_A3       ");
  EXPECT_EQ(naxyatom(sink, n, atoms, 1, 5), "0_DU1       ");
}

// ---- through the parameter file and the structure-factor loops

std::string num(double v) {
  std::ostringstream s;
  s << std::setprecision(10) << v;
  return s.str();
}

std::string atom_line(int n, const char* name, const V3& x, const char* chem) {
  return "ATOM " + std::to_string(n) + " " + name + " MOL 1 " + num(x[0]) + " " + num(x[1]) + " " + num(x[2]) +
         " 1.0 1 " + chem + "\n";
}

const char* kHexPops =
    "6.1 0.05 0.10 -0.12 0.15 0.08 -0.06 0.11 0.04 -0.09\n"
    "0.06 -0.04 0.08 0.03 -0.05 0.07 0.02 0.05 -0.03 0.04\n"
    "0.02 -0.06 0.03 0.01 0.04 -0.02\n";

// A water-like molecule, O1 up to the hexadecapoles with axes on H1 and H2.
std::string molecule(const std::string& cell_and_symm, const V3& o, const V3& h1, const V3& h2,
                     const std::string& axes = "ZX 2 3") {
  std::string t = "! local axes test\n" + cell_and_symm +
                  "SCALE 1 1.0\nFMULT 1.0\nBOVER 0.0 ISO\nKAPPA 2\n 0.98 1.05\n 1.10 1.20\nATOMS 3\n";
  t += atom_line(1, "O1", o, "O") + axes + " HEX K1 V0 M0 Q0\nUISO 0.012\n" + kHexPops;
  t += atom_line(2, "H1", h1, "H") + "ZX 1 3 MON K2 V0 M0 Q0\nUISO 0.03\n0.9 0.05\n";
  t += atom_line(3, "H2", h2, "H") + "ZX 1 2 MON K2 V0 M0 Q0\nUISO 0.03\n0.9 0.05\n";
  return t + "STOP\n";
}

double max_rel_diff(const std::vector<float>& a, const std::vector<float>& b) {
  double m = 0, big = 0;
  for (float v : a) big = std::max(big, std::fabs(static_cast<double>(v)));
  for (size_t i = 0; i < a.size(); ++i) m = std::max(m, std::fabs(static_cast<double>(a[i]) - b[i]) / big);
  return m;
}

TEST(LocalFramesLoops, RotatedModelGivesTheRotatedStructureFactors) {
  // The threefold rotation (x, y, z) -> (y, z, x) of a cubic cell takes
  // reflection (h3, h1, h2) of the model to (h1, h2, h3) of its image; with
  // the multipoles referred to local frames the observable must follow.
  const std::string cell = "CELL 9.0 9.0 9.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X, Y, Z\n";
  const V3 o = {0.31, 0.27, 0.22}, h1 = add(o, {0.07, 0.06, 0.05}), h2 = add(o, {-0.09, 0.04, 0.03});
  auto rot = [](const V3& x) { return V3{x[1], x[2], x[0]}; };
  std::vector<std::array<int, 3>> hkl, hkl_p;
  for (int h = -3; h <= 3; ++h)
    for (int k = -3; k <= 3; ++k)
      for (int l = 0; l <= 3; ++l)
        if (h || k || l) {
          hkl.push_back({h, k, l});
          hkl_p.push_back({l, h, k});
        }

  sftest::LoopDir a, b;
  ASSERT_EQ(a.model(molecule(cell, o, h1, h2)), "");
  ASSERT_EQ(b.model(molecule(cell, rot(o), rot(h1), rot(h2))), "");
  a.reflections(hkl_p);
  b.reflections(hkl);
  const std::vector<float> ya = a.ycalc([&] { l_loof(a.st()); });
  const std::vector<float> yb = b.ycalc([&] { l_loof(b.st()); });
  EXPECT_LT(max_rel_diff(ya, yb), 2e-5);

  // With the frames of the cell instead, the deformation does not follow
  // the molecule: the check above has something to catch.
  a.st().local_frames.frames.clear();
  b.st().local_frames.frames.clear();
  const std::vector<float> ca = a.ycalc([&] { l_loof(a.st()); });
  const std::vector<float> cb = b.ycalc([&] { l_loof(b.st()); });
  EXPECT_GT(max_rel_diff(ca, cb), 1e-3);
}

TEST(LocalFramesLoops, FrameAlongTheCellAxesMatchesTheLoopsCartesianFrame) {
  // Axis atoms placed so that the " ZX" frame is the Cartesian frame of a
  // monoclinic cell: the table's fractional components must be read by the
  // loops exactly as their own Cartesian frame.
  const Orth m(7.1, 8.3, 9.2, 90.0, 101.5, 90.0);
  const std::string cell = "CELL 7.10 8.30 9.20 90.0 101.5 90.0 0.71073\nSYMM 1 P\n X, Y, Z\n";
  const V3 o = {0.3, 0.3, 0.3};
  const V3 h1 = add(o, m.frac({0, 0, 0.95})), h2 = add(o, m.frac({0.97, 0, 0}));
  sftest::LoopDir d;
  ASSERT_EQ(d.model(molecule(cell, o, h1, h2)), "");
  const Frame f = cart_frame(d.st(), m, 1);
  EXPECT_NEAR(f.x[0], 1.0, 1e-5);
  EXPECT_NEAR(f.y[1], 1.0, 1e-5);
  EXPECT_NEAR(f.z[2], 1.0, 1e-5);
  d.reflection_sphere(4, 0.6f);
  const std::vector<float> local = d.ycalc([&] { l_loof(d.st()); });
  d.st().local_frames.frames.clear();
  const std::vector<float> cart = d.ycalc([&] { l_loof(d.st()); });
  EXPECT_LT(max_rel_diff(local, cart), 2e-5);
}

TEST(LocalFramesLoops, SymmetryImageAsAxisAtom) {
  // P 21/c: Z of O1 points at the image of H1 by -x, 1/2+y, 1/2-z moved one
  // cell along b (code 56502).
  const Orth m(7.1, 8.3, 9.2, 90.0, 101.5, 90.0);
  const std::string cell = "CELL 7.10 8.30 9.20 90.0 101.5 90.0 0.71073\nSYMM 2 P CENTRO\n X, Y, Z\n -X, 1/2+Y, 1/2-Z\n";
  const V3 o = {0.11, 0.23, 0.31}, h1 = {0.02, 0.61, 0.24}, h2 = add(o, {-0.09, 0.04, 0.03});
  sftest::LoopDir d;
  ASSERT_EQ(d.model(molecule(cell, o, h1, h2, "ZX 2_SYM56502 3")), "");
  ASSERT_EQ(d.st().params.ATOME[0].AXAT[0], 2);
  const V3 image = {-h1[0], 0.5 + h1[1] + 1.0, 0.5 - h1[2]};
  const V3 z = unit(m.cart(sub(image, o)));
  const Frame f = cart_frame(d.st(), m, 1);
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(f.z[j], z[j], 2e-5);
  EXPECT_NEAR(dot(f.x, f.z), 0.0, 2e-5);
  EXPECT_NEAR(dot(cross(f.z, f.x), f.y), 1.0, 2e-5);
}

// WRIT AXES through the program: the names fill their five columns, so the
// rows of short and of five-character names keep the header's columns.
TEST(LocalFrames, WritAxesRowsKeepColumnsForEveryNameLength) {
  testsupport::TempDir d;
  std::string par = "CELL 10.0 10.0 10.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X, Y, Z\nSCALE 1 1.0\nFMULT 1.0\nKAPPA 1\n"
                    " 1.0 1.0\nATOMS 4\n";
  par += atom_line(1, "C1", {0.50, 0.50, 0.50}, "C") + "XY O1 H10AB HEX K1\nUISO 0.02\n" + kHexPops;
  par += atom_line(2, "O1", {0.62, 0.50, 0.50}, "O") + "XY C1 H10AB HEX K1\nUISO 0.02\n" + kHexPops;
  par += atom_line(3, "H10AB", {0.45, 0.59, 0.50}, "H") + "ZX C1 O1 DIP K1\nUISO 0.03\n0.9 0.0 0.0 0.0 0.1\n";
  par += atom_line(4, "H2", {0.45, 0.41, 0.50}, "H") + "ZX C1 O1 DIP K1\nUISO 0.03\n0.9 0.0 0.0 0.0 0.1\n";
  d.write("f_01.par", par + "STOP\n");
  d.write("zerna.inp", "FILE PARA f_01.par\nWRIT AXES\nEXIT\n");
  const testsupport::RunResult r = testsupport::run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string lst = d.slurp("zerna.out");
  const size_t head = lst.rfind("ATOM   RES NRES     NA  AXIS ");
  ASSERT_NE(head, std::string::npos) << lst;
  std::istringstream in(lst.substr(head));
  std::string line;
  std::getline(in, line);
  const size_t res = line.find("RES");
  std::vector<size_t> type_at;
  for (const char* name : {"C1", "O1", "H10AB", "H2"}) {
    ASSERT_TRUE(static_cast<bool>(std::getline(in, line))) << lst;
    SCOPED_TRACE(line);
    EXPECT_EQ(line.rfind(name, 0), 0u);
    EXPECT_EQ(line.find("MOL"), res);
    type_at.push_back(line.find(name[0] == 'H' ? " ZX " : " XY "));
  }
  for (size_t at : type_at) EXPECT_EQ(at, type_at[0]);
}

}  // namespace
}  // namespace zerna
