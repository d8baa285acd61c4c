/*
 * Combines up to three maps and a constant, value by value, into a new map. The form gives the
 * maps, multipliers and operators; execute looks the maps up, combine checks the grids and
 * computes, and the view receives the result through loadmap. The steps run strictly from left to
 * right on one running array, each through operation, which can refuse a division. Form slots open
 * the second and third rows only after the one before is chosen, and combine relies on that
 * enabled state to decide which maps take part.
 */
#include "maps/mapOps.h"

#include <QComboBox>
#include <QDebug>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

#include "commons/UsefullFunctions.h"
#include "maps/map3d.h"
#include "viewer/Viewer.h"

void Ui_mapOps::setupUi(QWidget* w) {
  w->setObjectName("mapOps");
  w->setWindowTitle("3D Map Operations");
  w->resize(400, 300);
  auto* g = new QGridLayout(w);
  g->addWidget(new QLabel("Op."), 0, 0);
  g->addWidget(new QLabel("Multiplier"), 0, 1);
  g->addWidget(new QLabel("Map"), 0, 5);
  QLineEdit** scal[3] = {&scal1_edit, &scal2_edit, &scal3_edit};
  QComboBox** maps[3] = {&map1_comboBox, &map2_comboBox, &map3_comboBox};
  // An operator sits on the row of the map it brings in, so maps 2 and 3 share rows 3 and 4 with
  // opCombo2 and opCombo3. Row 5 holds opCombo4 and the constant.
  const int rows[3] = {1, 3, 4};
  for (int k = 0; k < 3; ++k) {
    *scal[k] = new QLineEdit(w);
    (*scal[k])->setObjectName(QString("scal%1_edit").arg(k + 1));
    (*scal[k])->setToolTip(k == 0 ? "<html><head/><body><p>Multiplier for map values</p></body></html>"
                                  : "Multiplier for map values");
    (*scal[k])->setPlaceholderText("1");
    (*scal[k])->setMaximumWidth(50);
    g->addWidget(*scal[k], rows[k], 1);
    g->addWidget(new QLabel("*"), rows[k], 3);
    *maps[k] = new QComboBox(w);
    (*maps[k])->setObjectName(QString("map%1_comboBox").arg(k + 1));
    (*maps[k])->setMinimumWidth(210);
    (*maps[k])->addItem("None");
    g->addWidget(*maps[k], rows[k], 5);
  }
  QComboBox** ops[3] = {&opCombo2, &opCombo3, &opCombo4};
  const int opRows[3] = {3, 4, 5};
  for (int k = 0; k < 3; ++k) {
    *ops[k] = new QComboBox(w);
    (*ops[k])->setObjectName(QString("opCombo%1").arg(k + 2));
    (*ops[k])->addItems({"", "+", "-", "*", "/"});
    (*ops[k])->setFixedWidth(41);
    (*ops[k])->setToolTip(k < 2 ? "Operation to be applied between maps"
                                : "Operation to be applied to the resulting map");
    g->addWidget(*ops[k], opRows[k], 0);
  }
  scal4_edit = new QLineEdit(w);
  scal4_edit->setObjectName("scal4_edit");
  scal4_edit->setToolTip(
      "<html><head/><body><p>Constant to be applied to all values of the resulting map</p></body></html>");
  scal4_edit->setPlaceholderText("0");
  scal4_edit->setMaximumWidth(50);
  g->addWidget(scal4_edit, 5, 1);
  g->addWidget(new QLabel("Output map name:"), 6, 0, 1, 5);
  result_lineEdit = new QLineEdit(w);
  result_lineEdit->setObjectName("result_lineEdit");
  result_lineEdit->setToolTip("Name for the resulting map");
  result_lineEdit->setFixedWidth(210);
  g->addWidget(result_lineEdit, 6, 5, 1, 3);
  execute_Button = new QPushButton("Execute", w);
  execute_Button->setObjectName("execute_Button");
  g->addWidget(execute_Button, 7, 5);
}

mapOps::mapOps(Viewer* v, QWidget* parent) : QWidget(parent), viewer(v) {
  ui.setupUi(this);
  for (QLineEdit* e : {ui.scal1_edit, ui.scal2_edit, ui.scal3_edit, ui.scal4_edit})
    e->setValidator(new QDoubleValidator(e));
  // Matches what updateMap3 would set with no map chosen; the signals are connected only
  // afterwards.
  for (QWidget* w : std::initializer_list<QWidget*>{ui.map2_comboBox, ui.opCombo2, ui.scal2_edit, ui.map3_comboBox,
                                                    ui.opCombo3, ui.scal3_edit})
    w->setEnabled(false);
  connectAll();
}

void mapOps::connectAll() {
  connect(ui.execute_Button, &QPushButton::clicked, this, &mapOps::execute);
  // activated fires on a choice by the user, so the default multiplier and operator come with a
  // click. currentIndexChanged also fires when code changes the box, so the enabled state follows
  // updateMapList too.
  connect(ui.map1_comboBox, QOverload<int>::of(&QComboBox::activated), this, &mapOps::updateValues1);
  connect(ui.map2_comboBox, QOverload<int>::of(&QComboBox::activated), this, &mapOps::updateValues2);
  connect(ui.map1_comboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &mapOps::updateMap3);
  connect(ui.map2_comboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &mapOps::updateMap3);
}

void mapOps::report(const QString& message, const char* log) {
  popDialog("Critical", message, this, QMessageBox::Critical, 1, "OK");
  qCritical() << log;
}

void mapOps::updateValues1(int index) {
  if (index > 0 && ui.scal1_edit->text().isEmpty()) ui.scal1_edit->setText("1");
}

void mapOps::updateValues2(int index) {
  if (index <= 0) return;
  if (ui.scal2_edit->text().isEmpty()) ui.scal2_edit->setText("1");
  // Entry 0 is the empty operator, under which operation would leave the running values as they
  // are; entry 1 is "+".
  if (ui.opCombo2->currentText().isEmpty()) ui.opCombo2->setCurrentIndex(1);
}

void mapOps::updateMap3() {
  // Map 3 needs both earlier maps: setting map 1 back to "None" closes rows 2 and 3 at once,
  // whatever they still show.
  const bool one = ui.map1_comboBox->currentIndex() > 0, two = one && ui.map2_comboBox->currentIndex() > 0;
  ui.map2_comboBox->setEnabled(one);
  ui.scal2_edit->setEnabled(one);
  ui.opCombo2->setEnabled(one);
  ui.map3_comboBox->setEnabled(two);
  ui.opCombo3->setEnabled(two);
  ui.scal3_edit->setEnabled(two);
}

void mapOps::hideMapOps(bool visible) {
  qDebug() << " MapOps dock Visibility changed to " << (visible ? "true" : "false");
  if (!viewer) return;
  viewer->set_showMapOps(visible);
  viewer->update();
}

// For each box a choice that still exists wins, then a name containing the probe text, then
// "None". Several matching names propose the last one. Empty multipliers and operators get their
// defaults on a match, even when an earlier choice is restored.
void mapOps::updateMapList(QStringList names) {
  QComboBox* boxes[3] = {ui.map1_comboBox, ui.map2_comboBox, ui.map3_comboBox};
  QLineEdit* scal[3] = {ui.scal1_edit, ui.scal2_edit, ui.scal3_edit};
  QComboBox* ops[3] = {nullptr, ui.opCombo2, ui.opCombo3};
  const char* probe[3] = {"aeccar0", "aeccar2", "aeccar1"};
  for (int r = 0; r < 3; ++r) {
    QComboBox* b = boxes[r];
    // "None" is not remembered, so a box left on it can still receive a proposal when new maps
    // arrive.
    const QString kept = b->currentIndex() > 0 ? b->currentText() : QString();
    b->clear();
    b->addItem("None");
    int proposed = 0;
    for (const QString& n : names) {
      b->addItem(n);
      if (n.toLower().contains(probe[r])) {
        // The item was just appended, so its row is count() - 1; "None" at row 0 is already
        // included in the count.
        proposed = b->count() - 1;
        if (scal[r]->text().isEmpty()) scal[r]->setText("1");
        if (ops[r] && ops[r]->currentText().isEmpty()) ops[r]->setCurrentIndex(1);
      }
    }
    const int i = kept.isEmpty() ? -1 : b->findText(kept, Qt::MatchExactly | Qt::MatchCaseSensitive);
    b->setCurrentIndex(i >= 0 ? i : proposed);
  }
}

QString mapOps::getOp(int k) const {
  if (k == 2) return ui.opCombo2->currentText();
  if (k == 3) return ui.opCombo3->currentText();
  if (k == 4) return ui.opCombo4->currentText();
  return QString();
}

QString mapOps::getScal(int k) const {
  QLineEdit* e[4] = {ui.scal1_edit, ui.scal2_edit, ui.scal3_edit, ui.scal4_edit};
  return k >= 1 && k <= 4 ? e[k - 1]->text() : QString();
}

void mapOps::setOp(int k, QString word) {
  QComboBox* box = k == 2 ? ui.opCombo2 : k == 3 ? ui.opCombo3 : k == 4 ? ui.opCombo4 : nullptr;
  if (!box) return;
  const QStringList words{"+", "-", "*", "/"};
  // The box has an empty entry before the four signs. "*" is word 2 and so entry 3; an unknown
  // word gives -1 + 1 = 0, the empty entry.
  box->setCurrentIndex(words.indexOf(word) + 1);
}

void mapOps::setScal(int k, QString text) {
  QLineEdit* e[4] = {ui.scal1_edit, ui.scal2_edit, ui.scal3_edit, ui.scal4_edit};
  if (k >= 1 && k <= 4) e[k - 1]->setText(text);
}

bool mapOps::operation(QString op, std::vector<float>* running, std::vector<float>* term) {
  std::vector<float>& r = *running;
  const std::vector<float>& t = *term;
  // The shorter length bounds the loops; any running values beyond it stay as they are.
  const std::size_t n = std::min(r.size(), t.size());
  if (op == "+") {
    for (std::size_t i = 0; i < n; ++i) r[i] = r[i] + t[i];
  } else if (op == "-") {
    for (std::size_t i = 0; i < n; ++i) r[i] = r[i] - t[i];
  } else if (op == "*") {
    for (std::size_t i = 0; i < n; ++i) r[i] = r[i] * t[i];
  } else if (op == "/") {
    // The whole divisor is searched before the first write. Dividing while searching would leave
    // the running values half changed when a zero turned up late.
    for (std::size_t i = 0; i < n; ++i)
      if (t[i] == 0.f) {
        report("Division by 0! Current operation canceled", "Division by 0,current operation canceled");
        return false;
      }
    for (std::size_t i = 0; i < n; ++i) r[i] = r[i] / t[i];
  }
  return true;
}

bool mapOps::constOperation(QString op, std::vector<float>* running, float c) {
  // The constant becomes an array as long as the running one, so operation can serve here too. Its
  // zero test comes first, which also refuses 0 when there are no values.
  std::vector<float> term(running->size(), c);
  if (op == "/" && c == 0.f) {
    report("Division by 0! Current operation canceled", "Division by 0,current operation canceled");
    return false;
  }
  return operation(op, running, &term);
}

namespace {
float multiplier(const QLineEdit* e) {
  const QString t = e->text();
  if (t.isEmpty() || t == "1") return 1.0f;
  return t.toFloat();  // text the validator let through but no number: 0
}

void fill(std::vector<float>& out, const map3d* m, float factor) {
  out.clear();
  out.reserve(std::size_t(m->getSize()));
  // x runs fastest, then y, then z. The arrays of all terms must share this order, since operation
  // pairs them by position alone.
  for (int k = 0; k <= m->maxIndex[2]; ++k)
    for (int j = 0; j <= m->maxIndex[1]; ++j)
      for (int i = 0; i <= m->maxIndex[0]; ++i) out.push_back(float(double(m->valueAt(i, j, k)) * double(factor)));
}
}  // namespace

void mapOps::execute() {
  auto lookup = [this](QComboBox* b) -> map3d* {
    // Entry 0 is "None" and gives no map. Without a viewer every lookup is null and combine
    // refuses, so the viewer can be used below once a map was made.
    return viewer && b->currentIndex() > 0 ? viewer->getMap3D(b->currentText()) : nullptr;
  };
  map3d* made = combine(lookup(ui.map1_comboBox), lookup(ui.map2_comboBox), lookup(ui.map3_comboBox));
  if (!made) return;
  viewer->loadmap(ui.result_lineEdit->text(), made->mapType, made);
  qDebug() << "Map operations executed";
}

map3d* mapOps::combine(map3d* m1, map3d* m2, map3d* m3) {
  if (ui.result_lineEdit->text().isEmpty()) {
    report("Please enter a map name for the resulting map", "Missing map name");
    return nullptr;
  }
  if (!m1) {
    report("Please select at least one map!", "No maps selected");
    return nullptr;
  }
  // Point by point only where the points coincide: the same counts, origin
  // and steps (a grid shifted by one step has the same counts).
  const bool use2 = m2 && ui.map2_comboBox->isEnabled(), use3 = m3 && ui.map3_comboBox->isEnabled();
  for (const map3d* other : {use2 ? m2 : nullptr, use3 ? m3 : nullptr}) {
    QString why;
    // The same map may be used in several rows, for instance to square it; it needs no comparison
    // with itself.
    if (other && other != m1 && !m1->sameGrid(*other, &why)) {
      report("The maps " + m1->mapName + " and " + other->mapName +
                 " do not share their grid points (" + why + "): they cannot be combined point by point.",
             "Grids must share their points");
      return nullptr;
    }
  }
  std::vector<float> running, term;
  fill(running, m1, multiplier(ui.scal1_edit));
  // A refused division makes no map: a map whose comment shows a division
  // that never happened would mislead.
  if (use2) {
    fill(term, m2, multiplier(ui.scal2_edit));
    if (!operation(ui.opCombo2->currentText(), &running, &term)) return nullptr;
  }
  term.clear();
  // There is no operator precedence: values 2, 3 and 4 with "+" and then "*" give (2 + 3) * 4 =
  // 20, not 14.
  if (use3) {
    fill(term, m3, multiplier(ui.scal3_edit));
    if (!operation(ui.opCombo3->currentText(), &running, &term)) return nullptr;
  }
  // The constant counts only when both its text and its operator are filled in; either one alone
  // is ignored.
  const bool useConst = !ui.scal4_edit->text().isEmpty() && !ui.opCombo4->currentText().isEmpty();
  if (useConst && !constOperation(ui.opCombo4->currentText(), &running, ui.scal4_edit->text().toFloat())) return nullptr;

  double mx = -1e10, mn = 1e10, sum = 0, sum2 = 0;
  for (float v : running) {
    mx = std::max(mx, double(v));
    mn = std::min(mn, double(v));
    sum += double(v);
    sum2 += double(v * v);
  }
  const double n = double(running.size());
  // sigma comes from the mean of the squares less the square of the mean. For nearly constant
  // values rounding can push that slightly below 0, and the max keeps the root from giving NaN.
  const double avg = sum / n, sigma = std::sqrt(std::max(0.0, sum2 / n - avg * avg));

  const bool closing = useConst && ui.scal4_edit->text() != "0";
  QString comment = closing ? "[" : "";
  // The comment takes names and multipliers from the form, not from m1, m2 and m3, so the boxes
  // must still show the maps that were passed in.
  comment += "(" + ui.scal1_edit->text() + "*" + ui.map1_comboBox->currentText() + ")";
  if (use2) comment += ui.opCombo2->currentText() + "(" + ui.scal2_edit->text() + "*" + ui.map2_comboBox->currentText() + ")";
  if (use3) comment += ui.opCombo3->currentText() + "(" + ui.scal3_edit->text() + "*" + ui.map3_comboBox->currentText() + ")";
  if (closing) comment += "]" + ui.opCombo4->currentText() + ui.scal4_edit->text();

  // The new map takes m1 as its model and the running array as its values; the fields that
  // describe the values are then replaced by those computed here.
  auto* made = new map3d(*m1, running);
  made->mapComment = comment;
  made->valMax = mx;
  made->valMin = mn;
  made->valMean = avg;
  made->valSigma = sigma;
  made->rewriteParams();
  return made;
}
