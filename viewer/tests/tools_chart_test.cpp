// The colour chart's look-ups and textures: texture coordinates against
// numpy's interpolation of the reference map, integer colours, the three
// gradient and two stripe layouts with the legend, saved charts, and the
// gradient editor's image and bars.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>

#include <cmath>
#include <sstream>

#include "maps/colorchart.h"
#include "maps/gradientFrame.h"
#include "maps_fixture.h"
#include "viewer_test_support.h"

namespace {

double field(const arma::fvec3& p) { return std::sin(p(0)) * std::cos(0.5 * p(1)) + 0.1 * p(2) * p(2); }

std::unique_ptr<map3d> reference() {
  return makeMap({5, 5, 5, 90, 90, 90}, {50, 50, 50}, {0, 0, 0}, {50, 50, 50}, field);
}

void setRange(colorchart& c, float mn, float mx) {
  c.gradientEditor->setMapmin(mn);
  c.gradientEditor->setMapmax(mx);
  c.gradientEditor->setExtend(mx - mn);
}

}  // namespace

TEST(ColourChart, TextureCoordinatesAgainstNumpy) {
  auto ref = reference();
  colorchart chart(nullptr, nullptr);
  setRange(chart, -0.8f, 1.5f);
  const float pts[][3] = {{1.23f, 2.71f, 0.55f}, {3.3f, 0.4f, 4.1f}, {0.05f, 4.9f, 2.2f}, {4.44f, 1.11f, 3.33f}};
  std::ostringstream py;
  py << "import numpy as np\nfrom scipy.ndimage import map_coordinates\n"
        "i=np.arange(51)*0.1\nX,Y,Z=np.meshgrid(i,i,i,indexing='ij')\n"
        "F=(np.sin(X)*np.cos(0.5*Y)+0.1*Z*Z).astype(np.float32).astype(np.float64)\n"
        "P=np.array([";
  for (const auto& p : pts) py << "[" << p[0] << "," << p[1] << "," << p[2] << "],";
  py << "]).T/0.1\nfor v in map_coordinates(F,P,order=1): print(repr(float(v)))\n";
  std::istringstream in(runPython(py.str()));
  for (const auto& p : pts) {
    double v;
    in >> v;
    EXPECT_NEAR(chart.coordOn(ref.get(), p[0], p[1], p[2]), (v + 0.8) / 2.3, 2e-6);
  }
  // Outside the reference map, or with none bound: the middle texel.
  EXPECT_EQ(chart.coordOn(ref.get(), 6.f, 1.f, 1.f), 0.5f);
  EXPECT_EQ(chart.coordOn(nullptr, 1.f, 1.f, 1.f), 0.5f);
  EXPECT_EQ(chart.getCoordFromGrad(1.f, 1.f, 1.f), 0.5f);
  // Values beyond the range are not clamped.
  setRange(chart, -0.8f, -0.7f);
  EXPECT_GT(chart.coordOn(ref.get(), 1.5f, 0.2f, 3.f), 1.f);
}

TEST(ColourChart, IntegerColours) {
  // A label grid: 2.7 in one half, 7 in the other.
  auto labels = makeMap({4, 4, 4, 90, 90, 90}, {8, 8, 8}, {0, 0, 0}, {8, 8, 8},
                        [](const arma::fvec3& p) { return p(0) < 2 ? 2.7 : 7.0; });
  labels->integerValues = {1, 2, 7};
  colorchart chart(nullptr, nullptr);
  const struct {
    float x;
    QColor expected;
  } cases[] = {{0.6f, chart.stripeColors[1]}, {3.1f, chart.stripeColors[2]}, {9.f, QColor(128, 128, 128, 255)}};
  for (const auto& c : cases) EXPECT_EQ(chart.colorOn_int(labels.get(), c.x, 1.f, 1.f), c.expected) << c.x;
  labels->integerValues = {1, 3};
  EXPECT_EQ(chart.colorOn_int(labels.get(), 0.6f, 1.f, 1.f), QColor(128, 128, 128, 255));
  EXPECT_EQ(chart.getColorFromGrad_int(0.6f, 1.f, 1.f), QColor(128, 128, 128, 255));
}

TEST(ColourChart, TextureLayoutsAndLegend) {
  auto ref = reference();
  colorchart chart(nullptr, nullptr);
  chart.coloredMap = ref.get();
  setRange(chart, -1.f, 3.f);
  auto texel = [&](int t, int c) { return int(chart.texels[4 * t + c]); };
  chart.ui.blacklinescheck_grad->setChecked(true);
  chart.createTexture();
  for (int b = 0; b < 32; ++b) {
    EXPECT_EQ(texel(8 * b + 7, 0) + texel(8 * b + 7, 1) + texel(8 * b + 7, 2), 0) << b;
    EXPECT_EQ(texel(8 * b + 7, 3), 255);
  }
  chart.ui.blacklinescheck_grad->setChecked(false);
  chart.ui.contourscheck_grad->setChecked(true);
  chart.createTexture();
  for (int b = 0; b < 32; ++b)
    for (int t = 1; t < 8; ++t)
      for (int c = 0; c < 4; ++c) EXPECT_EQ(texel(8 * b + t, c), texel(8 * b, c));
  // The legend: stops at the gradient's positions, values across the range.
  for (int k = 0; k < 5; ++k) {
    EXPECT_FLOAT_EQ(ref->legendTicks[2 * k + 1], 0.25f * k);
    EXPECT_FLOAT_EQ(ref->legendTicks[2 * k], -1.f + 4.f * 0.25f * k);
  }
  EXPECT_EQ(std::memcmp(ref->chartTexture, chart.texels, 1024), 0);

  // Stripes: equal neighbours share their last texel, stripe 16 has no
  // black end and its transparency is its own.
  chart.ui.typeradioButton_2->setChecked(true);
  chart.ui.blacklinescheck->setChecked(true);
  chart.stripeColors[3] = chart.stripeColors[2];
  chart.ui.transpcheck[15]->setChecked(true);
  chart.createTexture();
  EXPECT_EQ(QColor(texel(47, 0), texel(47, 1), texel(47, 2)).rgb(), chart.stripeColors[2].rgb());
  EXPECT_EQ(texel(63, 0) + texel(63, 1) + texel(63, 2), 0);
  EXPECT_EQ(QColor(texel(255, 0), texel(255, 1), texel(255, 2)).rgb(), chart.stripeColors[15].rgb());
  for (int t = 0; t < 256; ++t) EXPECT_EQ(texel(t, 3), t >= 240 ? 0 : 255) << t;
}

TEST(ColourChart, SavedChartsComeBack) {
  colorchart chart(nullptr, nullptr);
  chart.gradientEditor->setBoundMap("A_0");
  setRange(chart, 0.5f, 2.f);
  chart.gradientEditor->setColor(2, Qt::magenta);
  chart.gradientEditor->setGradPos(1, 0.1f);
  chart.stripeColors[4] = Qt::darkCyan;
  chart.ui.transpcheck[2]->setChecked(true);
  chart.ui.typeradioButton_2->setChecked(true);
  chart.saveChart();
  chart.saveChart();
  EXPECT_EQ(chart.savedCharts.size(), 1);
  chart.initChart();
  chart.saveChart();  // "None" is never saved
  EXPECT_EQ(chart.savedCharts.size(), 1);
  EXPECT_FALSE(chart.loadChart("B_0"));
  ASSERT_TRUE(chart.loadChart("A_0"));
  EXPECT_EQ(chart.gradientEditor->boundMap, "A_0");
  EXPECT_DOUBLE_EQ(chart.gradientEditor->mapmin, 0.5);
  EXPECT_DOUBLE_EQ(chart.gradientEditor->mapmax, 2.0);
  EXPECT_EQ(chart.gradientEditor->colors[2], QColor(Qt::magenta));
  EXPECT_FLOAT_EQ(float(chart.gradientEditor->gradPos[1]), 0.1f);
  EXPECT_EQ(chart.stripeColors[4], QColor(Qt::darkCyan));
  EXPECT_TRUE(chart.ui.transpcheck[2]->isChecked());
  EXPECT_TRUE(chart.ui.typeradioButton_2->isChecked());
  // The range texts follow the restored editor.
  EXPECT_EQ(chart.ui.minlabel->text(), "0.5");
  EXPECT_EQ(chart.ui.maxlabel->text(), "2");
  chart.ui.minlabel->setText("-1.5");
  chart.symmetrizevalues();
  EXPECT_EQ(chart.ui.maxlabel->text(), "1.5");
}

TEST(GradientEditor, ImageBeforePaintAndBars) {
  gradientFrame g(nullptr);
  g.InitGradient();
  // Hidden and never painted: the image exists and starts green.
  ASSERT_FALSE(g.gradientImage.isNull());
  EXPECT_EQ(g.gradientImage.size(), g.size());
  EXPECT_GT(g.sample(0).green(), 240);
  g.resize(300, 40);
  g.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(g.gradientImage.width(), 300);
  std::vector<std::pair<float, int>> moved;
  int changed = 0;
  QObject::connect(&g, &gradientFrame::valueChanged, [&](float f, int bar) { moved.push_back({f, bar}); });
  QObject::connect(&g, &gradientFrame::gradientChanged, [&] { ++changed; });
  auto mouse = [&](QEvent::Type t, int x) {
    QMouseEvent e(t, QPointF(x, 20), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&g, &e);
  };
  // Bar 2 sits at 150: a press 3 pixels off takes it, a drag onto bar 1's
  // column (75) is refused, a drag to 120 is taken.
  mouse(QEvent::MouseButtonPress, 153);
  EXPECT_EQ(g.selectedBar, 2);
  mouse(QEvent::MouseMove, 75);
  EXPECT_TRUE(moved.empty());
  mouse(QEvent::MouseMove, 120);
  mouse(QEvent::MouseButtonRelease, 120);
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_FLOAT_EQ(moved[0].first, 0.4f);
  EXPECT_EQ(moved[0].second, 2);
  EXPECT_EQ(changed, 1);
  // 4 pixels off selects nothing; the release still announces a change.
  mouse(QEvent::MouseButtonPress, 79);
  EXPECT_EQ(g.selectedBar, -1);
  mouse(QEvent::MouseButtonRelease, 79);
  EXPECT_EQ(changed, 2);
}
