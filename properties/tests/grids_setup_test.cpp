// Grid set-ups driven by command-file answers: the plane dialogue (limits,
// stacks, symmetry codes of the points), the XPLOR box on the cell's own
// grid, the cube box, the cube around the selection, the extent of the
// covered atoms, and the answers that must be refused.
#include <cmath>
#include <cstdio>

#include "grid_fixture.h"

namespace vzerna::vztest {
namespace {

// A batch session on the two-residue peptide (P 1, a = 10, b = 11, c = 12)
// with the identity kept and a grid kind.
struct GridRun {
  Session s;
  explicit GridRun(const std::string& kind, const std::string& model = kPeptide) {
    load_model(s, model);
    keep_codes(s, "55501");
    s.st().calcul_option.grdmode = kind;
    s.st().calcul_option.calctyp = "D";
    s.st().calcul_option.cal_typ_prop = "M";
  }
  VZernaState& st() { return s.st(); }
  GridModule& g() { return s.st().gridmodule; }
  std::string run(const std::string& answers) {
    s.feed(answers);
    return s.fatal([&] { prepargrid(s.st()); });
  }
};

TEST(PlaneSetup, DefaultsAndLimits) {
  GridRun p("PL");
  ASSERT_EQ(p.run("XY\n1\n\n3\n\n2\n\n\n\n\n\n\n"), "");
  const GridModule& g = p.g();
  const std::array<double, 6> want{-3, -2, 0, 2, 3, 0};
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(g.uuvvww[static_cast<size_t>(i)], want[static_cast<size_t>(i)]);
  EXPECT_EQ(g.nnx, 101);
  EXPECT_EQ(g.nny, 101);
  EXPECT_EQ(g.nnz, 1);
  EXPECT_DOUBLE_EQ(g.dpuv, 0.05);
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(g.bx1[i], (Vec3{-6, -5, -3})[i]);
    EXPECT_DOUBLE_EQ(g.bx2[i], (Vec3{5, 6, 3})[i]);
  }
  EXPECT_EQ(g.gridvalue.size(), 101u * 101u);
  // The plane lists every atom of the model near the plane's box.
  EXPECT_GT(p.st().atom_contrib.natplan, 0);

  GridRun q("PL");
  ASSERT_EQ(q.run("xy\n1\n\n3\n\n2\n\n3 -1\n\n\n\n\n"), "");
  EXPECT_DOUBLE_EQ(q.g().uuvvww[1], -1.0);
  EXPECT_DOUBLE_EQ(q.g().uuvvww[4], 3.0);
  EXPECT_DOUBLE_EQ(q.g().uuvvww[0], -3.0);  // the Y defaults follow the X answer
  EXPECT_DOUBLE_EQ(q.g().uuvvww[3], 1.0);

  // A section of zero width is refused at its answer (it used to go on with
  // a width of 1e-7 and fail later on the grid file).
  GridRun z("PL");
  const std::string m = z.run("XY\n1\n\n3\n\n2\n\n1 1\n\nS\n-1 1\n0.5\n");
  EXPECT_NE(m.find("INVALID ANSWER \"1 1\" IN line 8"), std::string::npos) << m;
  EXPECT_NE(m.find("two different limits"), std::string::npos) << m;
  GridRun r("PL");
  ASSERT_EQ(r.run("XY\n1\n\n3\n\n2\n\n1 3\n\nS\n-1 1\n0.5\n"), "");
  EXPECT_EQ(r.g().nnx, 5);
  EXPECT_EQ(r.g().nnz, 5);
  EXPECT_DOUBLE_EQ(r.g().uuvvww[1], 1.0);
  EXPECT_EQ(r.g().txnbplan, "S");
}

// An interval of 0 or below leaves no grid: in a command file the run ends
// at that line; an empty answer takes 0.05.
TEST(PlaneSetup, IntervalZeroAndNegativeEndTheRun) {
  for (const char* interval : {"0", "-0.1"}) {
    GridRun p("PL");
    const std::string m = p.run(std::string("XY\n1\n\n3\n\n2\n\n\n\n\n\n") + interval + "\n");
    EXPECT_NE(m.find(std::string("INVALID ANSWER \"") + interval + "\" IN line 12"), std::string::npos) << m;
    EXPECT_NE(m.find("Grid interval"), std::string::npos) << m;
  }
  GridRun p("PL");
  ASSERT_EQ(p.run("XY\n1\n\n3\n\n2\n\n\n\n\n\n\n"), "");
  EXPECT_DOUBLE_EQ(p.g().dpuv, 0.05);
}

TEST(PlaneSetup, SymmetryCodesOfThePoints) {
  struct Case {
    const char* code;
    Vec3 origin;
  };
  // The origin atom N of residue 1 is at (0.1, 0.1, 0.1).
  for (const Case& c : {Case{"55551", {-0.1, -0.1, -0.1}}, Case{"65501", {1.1, 0.1, 0.1}},
                        Case{"55501+I", {0.6, 0.6, 0.6}}}) {
    GridRun p("PL");
    ASSERT_EQ(p.run(std::string("XY\n1\n") + c.code + "\n3\n\n2\n\n\n\n\n\n\n"), "") << c.code;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p.st().planmodule.tvx[i], c.origin[i], 1e-12) << c.code;
  }
  // Operator 0 or one beyond the model's list names no operator.
  for (const char* code : {"55500", "55502"}) {
    GridRun p("PL");
    EXPECT_NE(p.run(std::string("XY\n1\n") + code + "\n3\n\n2\n\n\n\n\n\n\n").find("WRONG SYMMETRY OPERATOR"),
              std::string::npos)
        << code;
  }
}

TEST(PlaneSetup, PointNotFoundAtTheEndOfTheInputIsFatal) {
  GridRun p("PL");
  EXPECT_NE(p.run("XY\n1\n\n3\n\nNOATOM\n").find("Atom not found"), std::string::npos);
}

TEST(BoxSetup, StepDividesTheCellEdge) {
  GridRun p("XP");
  // All atoms, margin, frame A, the limits, the default point counts, the
  // margin of contributing atoms.
  ASSERT_EQ(p.run("Y\n\nA\n0.93 0.5 0.5 5.0 2.0 2.0\n\n\n"), "");
  const XpModule& xp = p.st().xpmodule;
  EXPECT_EQ(p.g().nnx, 42);
  EXPECT_EQ(xp.nbgridabc[0], 101);
  EXPECT_NEAR(xp.duxyz[0], 10.0 / 101.0, 1e-14);
  EXPECT_EQ(xp.origrid[0], 9);
  EXPECT_NEAR(p.g().uuvvww[0], 90.0 / 101.0, 1e-12);
  EXPECT_NEAR(p.g().uuvvww[3], 500.0 / 101.0, 1e-12);
  EXPECT_EQ(xp.iendgrid[0], 50);
  EXPECT_EQ(p.g().gridvalue.size(), static_cast<size_t>(p.g().nnx) * p.g().nny * p.g().nnz);
}

TEST(BoxSetup, WholeCell) {
  for (const char* dim : {"D", "C"}) {
    GridRun p("XP");
    p.st().symmmodule.kwdsym = "CELL";
    ASSERT_EQ(p.run(std::string(dim) + "\n50 50 50\n\n"), "") << dim;
    const XpModule& xp = p.st().xpmodule;
    if (std::string(dim) == "D") {
      EXPECT_NEAR(xp.duxyz[0], 10.0 / 50.0, 1e-14);
      EXPECT_EQ(xp.nbgridabc[0], 50);
      EXPECT_EQ(xp.origrid[0], 0);
      EXPECT_EQ(xp.iendgrid[0], 49);
      EXPECT_NEAR(p.g().uuvvww[3], 9.8, 1e-12);
    } else {
      EXPECT_NEAR(xp.duxyz[0], 10.0 / 49.0, 1e-14);
      EXPECT_NEAR(p.g().uuvvww[3], 10.0, 1e-12);
    }
  }
}

TEST(BoxSetup, OrthogonalFrameKeepsTheBoxInPlace) {
  // The atoms lie far from the cell origin: converting the limits through
  // the six axis points would stretch the box down to the origin. In a cell
  // with right angles both frames give the same box.
  std::string model = monoclinic_model();
  model.replace(model.find("100.0"), 5, "90.0");
  GridRun p("XP", model);
  ASSERT_EQ(p.run("Y\n\nO\n\n\n\n"), "");
  const Molecule& m = p.st().params.dens_molecul;
  const GridModule& g = p.g();
  for (int i = 0; i < 3; ++i) {
    double lo = 1e9, hi = -1e9;
    for (const AtomType& a : m.atom) {
      lo = std::min(lo, a.xyz[i] * m.cell_abc[i]);
      hi = std::max(hi, a.xyz[i] * m.cell_abc[i]);
    }
    EXPECT_NEAR(g.uuvvww[i], lo - 3.0, p.st().xpmodule.duxyz[i]) << i;
    EXPECT_NEAR(g.uuvvww[3 + i], hi + 3.0, p.st().xpmodule.duxyz[i]) << i;
  }
}

TEST(CubeSetup, DefaultsBohrAndFractions) {
  GridRun p("CU");
  ASSERT_EQ(p.run("\n\n\n\n\n\n\n\n"), "");
  const Molecule& m = p.st().params.dens_molecul;
  double xmin = 1e9;
  for (const AtomType& a : m.atom) xmin = std::min(xmin, a.xyz[0]);
  EXPECT_NEAR(p.g().uuvvww[0], xmin * 10.0 - 3.0, 1e-12);
  EXPECT_NEAR(p.st().xpmodule.begrid[0], p.g().uuvvww[0] * kGridBohrInv, 1e-12);
  EXPECT_NEAR(p.g().uuvvww[3], p.g().uuvvww[0] + (p.g().nnx - 1) * p.st().xpmodule.duxyz[0], 1e-12);

  GridRun b("CU");
  ASSERT_EQ(b.run("\n\nB\n1.0 1.0 1.0\n\n\n\n\n"), "");
  EXPECT_NEAR(b.g().uuvvww[0], kGridBohr, 1e-12);
  EXPECT_NEAR(b.st().xpmodule.begrid[0], 1.0, 1e-12);

  // Intervals of 0 are refused; those below 0.001 A become 0.001 A.
  GridRun z("CU");
  const std::string refused = z.run("\n\n\n\nI\n0\n3 3 3\n\n");
  EXPECT_NE(refused.find("INVALID ANSWER \"0\" IN line 6"), std::string::npos) << refused;
  GridRun i("CU");
  ASSERT_EQ(i.run("\n\n\n\nI\n0.0001\n3 3 3\n\n"), "");
  EXPECT_DOUBLE_EQ(i.st().xpmodule.duxyz[0], 0.001);
}

TEST(CubeSetup, CubeAroundTheSelection) {
  // Two atoms 10 A apart along b.
  const std::string model = "CELL 10 20 10 90 90 90 0.7\nSYMM 1 P\n X,Y,Z\nKAPPA 1\n 1 1\nATOMS 2\n" +
                            atom_block(1, "C1", 1, "0.5 0.25 0.5", "C", "ZX 2 2 MON K1") +
                            atom_block(2, "C2", 1, "0.5 0.75 0.5", "C", "ZX 1 1 MON K1");
  GridRun p("GR", model);
  ASSERT_EQ(p.run("\n"), "");
  EXPECT_NE(p.s.listing().find("  Grid cube dimension (Angstrom) ?  [ 18.00 ]"), std::string::npos);
  EXPECT_DOUBLE_EQ(p.g().dpuv, 18.0 / 64.0);
  EXPECT_DOUBLE_EQ(p.g().uuvvww[0], -9.0);
  EXPECT_DOUBLE_EQ(p.g().uuvvww[5], 9.0);
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(p.st().planmodule.tvx[i], (Vec3{0.5, 0.5, 0.5})[i]);
}

TEST(AtomExtent, CopiesAreMadeFromTheOriginalAtoms) {
  // The second kept operator first: each copy must still be that operator
  // applied to the atoms themselves.
  Session s;
  load_model(s, monoclinic_model());
  keep_codes(s, "55502 55501");
  s.st().calcul_option.grdmode = "XP";
  s.st().calcul_option.cal_typ_prop = "C";
  Vec3 mx{}, mn{};
  const SymmModule& sm = s.st().symmmodule;
  atomorigxp(s.st(), mx, mn, sm.keep.nsym, "SELE", sm.keep.rot, sm.keep.trans);
  EXPECT_NEAR(mx[0], 0.62, 1e-12);    // identity copy of C2
  EXPECT_NEAR(mn[0], -0.62, 1e-12);   // twofold copy of C2
  EXPECT_NEAR(mx[1], 1.02, 1e-12);    // screw copy of O1
  EXPECT_EQ(s.st().planmodule.tvx, (Vec3{0, 0, 0}));

  Session e;
  load_model(e, monoclinic_model());
  keep_codes(e, "55501");
  for (auto& f : e.st().params.dens_molecul.maskatom) f = 0;
  e.st().calcul_option.cal_typ_prop = "C";
  const SymmModule& em = e.st().symmmodule;
  EXPECT_NE(e.fatal([&] { atomorigxp(e.st(), mx, mn, 1, "SELE", em.keep.rot, em.keep.trans); })
                .find("NO ATOM SELECTED"),
            std::string::npos);
}

// Three points that give no plane end a map run with the points and their
// angle named; a plane 2 degrees from that is drawn. Origin CA 1 and axis
// #1 N 1 lie 1 A apart along a, the point of axis #2 2 A from the origin at
// the angle of the case (the peptide's cell is orthogonal).
TEST(PlaneSetup, PointsThatGiveNoPlaneEndTheRun) {
  struct Case {
    const char* kind;
    double angle;       // degrees, at the origin
    double axis1_away;  // A from the origin along -a; 0: atom N 1
    const char* message;  // "" when the map is drawn
  };
  const Case cases[] = {
      {"XY", 179.99, 0, "angle N ALA 1 - CA ALA 1 - (0.40000 0.10003 0.10000) = 179.990 deg"},
      {"XY", 0.01, 0, "angle N ALA 1 - CA ALA 1 - (0.00000 0.10003 0.10000) = 0.010 deg"},
      {"bXY", 179.99, 0, "= 179.990 deg: the three points define no plane"},
      {"XY", 90.0, 0.005, "points CA ALA 1 and (0.19950 0.10000 0.10000) are 0.0050 A apart"},
      {"XY", 178.0, 0, ""},
      {"bXY", 2.0, 0, ""},
  };
  for (const Case& c : cases) {
    TempDir d;
    d.write("m.par", kPeptide);
    d.write("home/.config/zerna/zerna.ini", ini_with_tables());
    const double t = c.angle * std::acos(-1.0) / 180.0;
    char p2[80], p1[80];
    std::snprintf(p2, sizeof p2, "%.9f %.9f 0.1", 0.2 - 0.2 * std::cos(t), 0.1 + 2.0 * std::sin(t) / 11.0);
    std::snprintf(p1, sizeof p1, "%.9f 0.1 0.1", 0.2 - c.axis1_away / 10.0);
    d.write("run.inp", std::string("m.par\nSTAT\nTOT\nPL\n55501\n") + c.kind + "\nCA 1\n55501\n" +
                           (c.axis1_away > 0 ? p1 : "N 1") + "\n55501\n" + p2 +
                           "\n55501\n-1 1\n-1 1\n1\n0.0\n0.1\ngrid.grd\nplot.ps\nN\nEND\n");
    const ExeRun r = run_vzerna(d, d.file("run.inp"), "", true);
    const std::string what = std::string(c.kind) + " " + std::to_string(c.angle);
    if (*c.message) {
      EXPECT_NE(r.status, 0) << what << r.console;
      EXPECT_NE(r.console.find(c.message), std::string::npos) << what << r.console;
      EXPECT_NE(d.slurp("vzerna.out").find(c.message), std::string::npos) << what;
      EXPECT_FALSE(d.exists("grid.grd")) << what;
    } else {
      EXPECT_EQ(r.status, 0) << what << r.console;
      EXPECT_TRUE(d.exists("grid.grd")) << what;
      EXPECT_TRUE(d.exists("plot.ps")) << what;
    }
  }
}

}  // namespace
}  // namespace vzerna::vztest
