// Message boxes on real widgets (answered by keys and the close button, not
// by the hook), the progress dialog, and the vector and colour helpers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <functional>

#include "commons/UsefullFunctions.h"
#include "viewer_test_support.h"

namespace {

// Runs `ask` with no hook: the box is shown for real, and `act` is done to
// it once it is the active modal widget.
int answerRealBox(const std::function<int()>& ask, const std::function<void(QWidget*)>& act) {
  // An empty hook lets the real box open; with one installed, the hook would answer instead.
  setDialogHook(DialogHook());
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    // ask() blocks in the box's own event loop, so the timer has to act from inside it. Ticks
    // before the box is up find no modal widget and wait for the next one. Stopping first keeps
    // act from running twice.
    if (QWidget* box = QApplication::activeModalWidget()) {
      timer->stop();
      act(box);
    }
  });
  timer->start(20);
  const int answer = ask();
  delete timer;
  // Later tests get a hook that answers at once, so none of their boxes waits for a user.
  setDialogHook([](const DialogRequest&) { return DialogAnswer{}; });
  return answer;
}

void pressEscape(QWidget* box) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(box, &press);
}

void closeWindow(QWidget* box) { box->close(); }

// The text must match exactly: with no match nothing is clicked, the timer has already stopped and
// ask() does not return.
void clickLabel(QWidget* box, const QString& label) {
  for (QPushButton* b : box->findChildren<QPushButton*>())
    if (b->text() == label) b->click();
}

}  // namespace

// The answer is the label's index from 0, so Cancel of three is 2. Empty labels do not count: of
// the five, Discard at 1 is last. A box without labels gives 0.
TEST(MessageBoxes, EscapeAndCloseGiveTheLastLabel) {
  const struct {
    const char* name;
    std::function<int()> ask;
    int last;
  } boxes[] = {
      {"no label", [] { return popDialog("t", "x", nullptr, QMessageBox::Information, 0); }, 0},
      {"one label", [] { return popDialog("t", "x", nullptr, QMessageBox::Information, 1, "OK"); }, 0},
      {"three labels",
       [] { return popDialog("t", "x", nullptr, QMessageBox::Warning, 3, "Yes", "No", "Cancel"); }, 2},
      {"two of five",
       [] { return popDialog5("t", "x", nullptr, QMessageBox::Warning, "Apply", "Discard", "", "", ""); }, 1},
  };
  for (const auto& b : boxes) {
    EXPECT_EQ(answerRealBox(b.ask, pressEscape), b.last) << b.name << " Escape";
    EXPECT_EQ(answerRealBox(b.ask, closeWindow), b.last) << b.name << " close button";
  }
  EXPECT_EQ(answerRealBox(boxes[2].ask, [](QWidget* w) { clickLabel(w, "No"); }), 1);
  EXPECT_EQ(answerRealBox(boxes[0].ask, [](QWidget* w) { clickLabel(w, "Close"); }), 0);
}

TEST(ProgressDialogs, ClampsAndStaysShown) {
  // Starts at 95 of 100: adding 10 stops at 100 and taking off 200 stops at 0.
  ProgressDialog p("t", "working", nullptr, 95, 100);
  p.increaseValue(10);
  EXPECT_EQ(p.getValue(), 100);
  p.decreaseValue(200);
  EXPECT_EQ(p.getValue(), 0);
  p.setValue(-5);
  EXPECT_EQ(p.getValue(), 0);
  p.setValue(10);
  // The number is added to the value, not set: 10 + 3 = 13.
  p.setTextAndValue("next", 3);
  EXPECT_EQ(p.getValue(), 13);
  EXPECT_EQ(p.getText(), "next");
  p.show();
  QApplication::processEvents();
  // Neither Escape nor close() may hide the dialog.
  pressEscape(&p);
  p.close();
  QApplication::processEvents();
  EXPECT_TRUE(p.isVisible());
}

TEST(VectorHelpers, ClosedForms) {
  const arma::fvec3 z = crossprod(newfvec3(1, 0, 0), newfvec3(0, 1, 0));
  EXPECT_EQ(z(2), 1.0f);
  EXPECT_EQ(crossprod(newfvec3(0, 1, 0), newfvec3(1, 0, 0))(2), -1.0f);
  // The length is 5, giving 3/5 and 4/5. A zero vector has no direction and yields NaN, which
  // callers must expect.
  const arma::fvec3 n = normalizedfvec3(3, 0, 4);
  EXPECT_FLOAT_EQ(n(0), 0.6f);
  EXPECT_FLOAT_EQ(n(2), 0.8f);
  EXPECT_TRUE(std::isnan(normalizedfvec3(0, 0, 0)(0)));
  EXPECT_EQ(vec2qstring(qglviewer::Vec(1.5, 0, -2.25)), "1.5  0  -2.25");
  // Six significant digits, with an exponent for very small or large numbers.
  EXPECT_EQ(vec2qstring(qglviewer::Vec(2.0 / 3.0, 0.0000002, 9876543)), "0.666667  2e-07  9.87654e+06");
  // The position comes before the ends of its range: 10 + 0.25 * (20 - 10) = 12.5.
  EXPECT_EQ(interpol_lineaire(10, 20, 0.25, 0, 1), 12.5);
  EXPECT_EQ(interpol_lineaire(10, 20, 0, 0, 1), 10);
  // The sign is the reverse of the usual comparison: 1 when the first value is smaller.
  EXPECT_EQ(perlLtComp(1, 2), 1);
  EXPECT_EQ(perlLtComp(2, 1), -1);
  EXPECT_EQ(perlLtComp(3, 3), 0);
  // Each channel becomes 255 minus itself, 128 giving 127, and the result is opaque whatever the
  // input's alpha.
  const QColor c = getComplementary(QColor(255, 0, 128, 50));
  EXPECT_EQ(c, QColor(0, 255, 127, 255));
  arma::Cube<float> cube(2, 3, 4);
  for (arma::uword i = 0; i < cube.n_elem; ++i) cube(i) = float(i);
  const std::vector<float> grid = cube2grid(&cube);
  ASSERT_EQ(grid.size(), 24u);
  // Armadillo's first index runs fastest: 1 + 2 * 2 + 6 * 3 = 23, the last of the 24 values.
  EXPECT_EQ(grid[23], cube(1, 2, 3));
}
