// Map arithmetic and surface limiting on analytic maps: values against
// numpy, left-to-right order, the comment of the new map, refused steps and
// inputs; kept and removed triangles against the limiting field's closed
// form.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

#include <cmath>
#include <sstream>

#include "commons/UsefullFunctions.h"
#include "maps/mapMod.h"
#include "maps/mapOps.h"
#include "maps_fixture.h"
#include "viewer_test_support.h"

namespace {

// n is the end index along each axis, not a count. The maps made with the same n share their grid
// points, which combine() needs.
std::unique_ptr<map3d> small(const std::function<double(const arma::fvec3&)>& f, int n = 4) {
  return makeMap({4, 5, 6, 90, 100, 90}, {8, 8, 8}, {0, 0, 0}, {n, n, n}, f);
}

// Records the messages the tool shows.
struct Messages {
  QStringList texts;
  // The hook holds a pointer to this object, so the object must stay where it was built for as
  // long as the hook is set. Each request gets a default answer.
  Messages() {
    setDialogHook([this](const DialogRequest& r) {
      texts << r.text;
      return DialogAnswer();
    });
  }
  // Without this a dialog raised by a later test would write into a list that no longer exists.
  ~Messages() { setDialogHook({}); }
};

// The form under test, with three map names loaded and a result name set, since combine() refuses
// an empty one.
struct Form {
  mapOps ops{nullptr, nullptr};
  Form() {
    ops.updateMapList({"A_0", "B_0", "C_0"});
    ops.ui.result_lineEdit->setText("r");
  }
  // row counts from 0, but setScal() and setOp() count from 1, hence the + 1. Index 0 of a combo
  // box is "None", so index 1 is A_0. The first row has no operator and ignores op; row 4 of the
  // form, the closing constant, is set directly by the tests.
  void pick(int row, int index, const QString& scal, const QString& op = QString()) {
    QComboBox* maps[3] = {ops.ui.map1_comboBox, ops.ui.map2_comboBox, ops.ui.map3_comboBox};
    maps[row]->setCurrentIndex(index);
    ops.setScal(row + 1, scal);
    if (row > 0) ops.setOp(row + 1, op);
  }
};

// Nine significant digits bring a float back unchanged, so numpy starts from the very same
// single-precision values. Python accepts the trailing comma.
std::string list(const std::vector<float>& v) {
  std::ostringstream s;
  s.precision(9);
  for (float x : v) s << x << ",";
  return s.str();
}

}  // namespace

TEST(MapArithmetic, ValuesCommentsAndOrder) {
  auto a = small([](const arma::fvec3& p) { return p(0) + 0.3 * p(1) * p(2); });
  auto b = small([](const arma::fvec3& p) { return 2 + std::sin(p(0) * p(1)); });
  auto c = small([](const arma::fvec3& p) { return 0.5 + p(2); });
  Form f;
  f.pick(0, 1, "1");
  f.pick(1, 2, "1", "-");
  // Row 4 acts on the finished result, which is why the comment puts the map part in square
  // brackets. At the origin a is 0 and b is 2, giving (0 - 2) * 0.5 = -1.
  f.ops.setOp(4, "*");
  f.ops.setScal(4, "0.5");
  std::unique_ptr<map3d> r(f.ops.combine(a.get(), b.get(), nullptr));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->mapComment, "[(1*A_0)-(1*B_0)]*0.5");
  // numpy in single precision, and its statistics.
  const std::string out = runPython("import numpy as np\na=np.array([" + list(a->values) + "],dtype=np.float32)\n"
                                    "b=np.array([" + list(b->values) + "],dtype=np.float32)\n"
                                    "r=(a-b)*np.float32(0.5)\nprint(r.mean(dtype=np.float64), r.std(dtype=np.float64))\n"
                                    "for x in r: print(repr(float(x)))\n");
  std::istringstream in(out);
  double mean, sd;
  in >> mean >> sd;
  // The script prints mean and deviation first, then one value per grid point in storage order, so
  // both must be read before this loop.
  for (float v : r->values) {
    double x;
    in >> x;
    // Exact equality holds because both sides round in single precision, and repr() writes enough
    // digits to restore the double.
    EXPECT_EQ(double(v), x);
  }
  EXPECT_NEAR(r->valMean, mean, 1e-6);
  EXPECT_NEAR(r->valSigma, sd, 1e-5);
  EXPECT_EQ(r->valMax, *std::max_element(r->values.begin(), r->values.end()));

  // Left to right: A + B * C is (A + B) * C.
  f.pick(2, 3, "2", "*");
  // An empty constant switches the last step off, although its operator is still "*".
  f.ops.setScal(4, "");
  std::unique_ptr<map3d> s(f.ops.combine(a.get(), b.get(), c.get()));
  f.ops.setOp(2, "+");
  std::unique_ptr<map3d> t(f.ops.combine(a.get(), b.get(), c.get()));
  ASSERT_TRUE(t);
  // The multiplier scales map 3 before the maps are joined. With values 1, 2 and 1 the result is
  // (1 + 2) * 2 = 6, where usual precedence would give 5.
  for (std::size_t i = 0; i < a->values.size(); ++i)
    EXPECT_EQ(t->values[i], (a->values[i] + b->values[i]) * (c->values[i] * 2.f));
  EXPECT_EQ(t->mapComment, "(1*A_0)+(1*B_0)*(2*C_0)");

  // Map 2 back to "None": the row of map 3 drops out; an empty multiplier
  // reads 1; the constant 0 with "*" writes no brackets.
  f.ops.ui.map2_comboBox->setCurrentIndex(0);
  f.ops.setScal(1, "");
  f.ops.setOp(4, "*");
  f.ops.setScal(4, "0");
  std::unique_ptr<map3d> u(f.ops.combine(a.get(), nullptr, c.get()));
  ASSERT_TRUE(u);
  // The comment takes the multiplier as typed, so the empty one leaves nothing before the "*" even
  // though it counts as 1.
  EXPECT_EQ(u->mapComment, "(*A_0)");
  for (float v : u->values) EXPECT_EQ(v, 0.f);
}

TEST(MapArithmetic, RefusedInputsMakeNoMap) {
  auto a = small([](const arma::fvec3& p) { return 1 + p(0); });
  // The single zero at the origin point is enough to cancel the whole division.
  auto zeroAtOrigin = small([](const arma::fvec3& p) { return p(0) + p(1) + p(2); });
  auto other = small([](const arma::fvec3&) { return 1.0; }, 5);
  // The same counts, one step further along a: other points.
  auto shifted = makeMap({4, 5, 6, 90, 100, 90}, {8, 8, 8}, {1, 0, 0}, {5, 4, 4}, [](const arma::fvec3&) { return 1.0; });
  // The pointers only borrow the maps above, which outlive the table.
  const struct {
    const char* what;
    QString name;
    map3d *m1, *m2;
    QString op, constant, constOp;
    QString message;
  } cases[] = {
      {"no name", "", a.get(), nullptr, "", "", "", "Please enter a map name for the resulting map"},
      {"no map", "r", nullptr, nullptr, "", "", "", "Please select at least one map!"},
      {"counts differ", "r", a.get(), other.get(), "+", "", "", "do not share their grid points (5 x 5 x 5 points"},
      {"origins differ", "r", a.get(), shifted.get(), "+", "", "", "do not share their grid points (origins"},
      {"a zero divisor", "r", a.get(), zeroAtOrigin.get(), "/", "", "", "Division by 0! Current operation canceled"},
      {"divided by 0", "r", a.get(), nullptr, "", "0", "/", "Division by 0! Current operation canceled"},
  };
  for (const auto& c : cases) {
    Form f;
    f.ops.ui.result_lineEdit->setText(c.name);
    // A_0 is chosen in the form in every case, so "no map" is refused for its null pointer and not
    // for the form's selection.
    f.pick(0, 1, "1");
    f.pick(1, c.m2 ? 2 : 0, "1", c.op);
    f.ops.setScal(4, c.constant);
    f.ops.setOp(4, c.constOp);
    // Set up after the form is filled, so only messages from combine() are counted.
    Messages shown;
    std::unique_ptr<map3d> r(f.ops.combine(c.m1, c.m2, nullptr));
    EXPECT_FALSE(r) << c.what;
    // Stops the test here when nothing was shown, as the next line reads the first text.
    ASSERT_EQ(shown.texts.size(), 1) << c.what;
    EXPECT_TRUE(shown.texts[0].contains(c.message)) << c.what << ": " << shown.texts[0].toStdString();
  }
}

TEST(MapArithmetic, FormRowsAndMapLists) {
  Form f;
  EXPECT_FALSE(f.ops.ui.map2_comboBox->isEnabled());
  f.ops.ui.map1_comboBox->setCurrentIndex(1);
  EXPECT_TRUE(f.ops.ui.map2_comboBox->isEnabled());
  EXPECT_FALSE(f.ops.ui.map3_comboBox->isEnabled());
  f.ops.ui.map2_comboBox->setCurrentIndex(2);
  EXPECT_TRUE(f.ops.ui.map3_comboBox->isEnabled());
  // "x" comes last, right after "/" was set: an unknown symbol clears the operator and does not
  // leave the previous one.
  for (const char* w : {"+", "-", "*", "/", "x"}) {
    f.ops.setOp(3, w);
    EXPECT_EQ(f.ops.getOp(3), QString(w) == "x" ? QString() : QString(w));
  }
  // A refreshed list keeps the choices still loaded and proposes the VASP
  // charge files in their rows.
  mapOps g(nullptr, nullptr);
  g.updateMapList({"AECCAR0_0", "AECCAR2_0", "AECCAR1_0"});
  EXPECT_EQ(g.ui.map1_comboBox->currentText(), "AECCAR0_0");
  EXPECT_EQ(g.ui.map2_comboBox->currentText(), "AECCAR2_0");
  EXPECT_EQ(g.ui.map3_comboBox->currentText(), "AECCAR1_0");
  EXPECT_EQ(g.getOp(2), "+");
  EXPECT_EQ(g.getScal(3), "1");
  // Choices are kept by name, not by position: B_0 moves from index 2 to 1 and stays chosen, while
  // A_0 is gone and its row falls back to "None".
  f.ops.updateMapList({"B_0", "D_0"});
  EXPECT_EQ(f.ops.ui.map1_comboBox->currentText(), "None");
  EXPECT_EQ(f.ops.ui.map2_comboBox->currentText(), "B_0");
}

TEST(SurfaceLimiting, KeptAndRemovedTriangles) {
  // The surface |r - c|^2 = 1.2^2 inside a 5 A box; the limiting field is
  // x itself, exact under trilinear interpolation, 0 outside its grid.
  const arma::fvec6 cell{5, 5, 5, 90, 90, 90};
  auto sphere = makeMap(cell, {50, 50, 50}, {0, 0, 0}, {50, 50, 50}, [](const arma::fvec3& p) {
    return arma::accu(arma::square(p - arma::fvec3{2.5, 2.5, 2.5}));
  });
  auto xField = makeMap(cell, {50, 50, 50}, {0, 0, 0}, {50, 50, 50}, [](const arma::fvec3& p) { return p(0); });
  sphere->buildSurface(0, 1.44f);
  const std::vector<float>& all = sphere->surfaceTriangles[0];
  // Guards the loops below, which would pass without checking anything on an empty surface.
  ASSERT_GT(all.size(), 18u * 100);
  // A triangle takes 18 floats, six for each corner, and x is the first of each six. As the
  // limiting field is x, these are also the field values at the corners.
  auto cornerValues = [](const float* t) {
    return std::array<float, 3>{t[0], t[6], t[12]};
  };
  // The bounds are texts as typed: an empty one leaves its side open, and a lower bound above the
  // upper one keeps nothing. The sphere spans x from 1.3 to 3.7, so each single bound cuts it.
  const struct {
    QString lo, hi;
    std::function<bool(float)> inside;
  } cases[] = {
      {"2.03", "2.97", [](float v) { return v >= 2.03f && v <= 2.97f; }},
      {"2.52", "", [](float v) { return v >= 2.52f; }},
      {"", "2.21", [](float v) { return v <= 2.21f; }},
      {"", "", [](float) { return true; }},
      {"2.97", "2.03", [](float) { return false; }},
  };
  for (const auto& c : cases) {
    const std::vector<float> kept = mapMod::limited(all, *xField, c.lo, c.hi);
    // Triangles are matched by all 18 floats, which relies on limited() passing them on unaltered.
    std::set<std::vector<float>> keptSet;
    for (std::size_t a = 0; a + 18 <= kept.size(); a += 18) {
      keptSet.insert(std::vector<float>(kept.begin() + long(a), kept.begin() + long(a + 18)));
      for (float v : cornerValues(&kept[a])) EXPECT_TRUE(c.inside(v)) << c.lo.toStdString() << c.hi.toStdString();
    }
    std::size_t removed = 0;
    for (std::size_t a = 0; a + 18 <= all.size(); a += 18) {
      if (keptSet.count(std::vector<float>(all.begin() + long(a), all.begin() + long(a + 18)))) continue;
      ++removed;
      const auto v = cornerValues(&all[a]);
      // One corner outside is enough for removal: with a lower bound of 2.03, corners at 2.00,
      // 2.05 and 2.06 drop the triangle whole, without clipping it.
      EXPECT_FALSE(c.inside(v[0]) && c.inside(v[1]) && c.inside(v[2]));
    }
    // Kept and removed must add up to the full surface, which catches triangles that were altered,
    // invented or written twice.
    EXPECT_EQ(kept.size() / 18 + removed, all.size() / 18);
  }
  EXPECT_EQ(mapMod::limited(all, *xField, "", "").size(), all.size());
  EXPECT_TRUE(mapMod::limited(all, *xField, "3.0", "2.0").empty());
}
