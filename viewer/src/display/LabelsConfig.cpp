/*
 * Edits the fonts, colours and composition of the labels and shows a sample text of each kind of
 * label as it would read. The state lives in two arrays of four, fonts and colours, and in the
 * combo boxes, whose indices written one after the other form a composition string of digits. Each
 * change by the user ends in applychanges(), which sends the whole state to the viewer. update()
 * reads it back from the viewer, and init() restores the defaults.
 */
#include "display/LabelsConfig.h"

#include <QSignalMapper>

#include "commons/UsefullFunctions.h"
#include "viewer/Viewer.h"

namespace {
// An entry outside the list (a composition digit the box cannot show)
// gives an empty part.
QString at(const QStringList& list, int i) { return i >= 0 && i < list.size() ? list[i] : QString(); }

QFont arial(int size, bool bold) {
  QFont f("Arial", size);
  f.setBold(bold);
  return f;
}
}  // namespace

LabelsConfig::LabelsConfig(Viewer* view, QWidget* parent) : QFrame(parent), view_(view) {
  setupUi(this);
  // The samples are picked by the index of the combo box entry, so their order must follow that of
  // the entries. They are filled before init(), which already builds the example texts from them.
  atomSamples_ = QStringList{"C4", "2", "1.45", "45", "MOL", "55501", " "};
  separators_ = QStringList{"_", "-", " "};
  cpSamples_ = QStringList{"Cp 14", "(3,-1) Bond", " "};
  init();
  connectAll();
}

LabelsConfig::~LabelsConfig() {
  // Both mappers are created without a parent and are released here.
  delete colourMapper_;
  delete fontMapper_;
}

void LabelsConfig::init() {
  // The index means the same in all methods: 0 atom labels, 1 critical point labels, 2 captions of
  // measures, 3 free texts. In colours_ entry 3 is the foreground colour.
  fonts_[0] = arial(8, true);
  fonts_[1] = arial(8, true);
  fonts_[2] = arial(8, false);
  fonts_[3] = arial(10, true);
  colours_[0] = QColor::fromRgbF(1, 1, 1);
  colours_[1] = QColor::fromRgbF(0.5, 0.5, 0.5);
  colours_[2] = QColor::fromRgbF(1, 1, 1);
  colours_[3] = QColor::fromRgbF(0.7, 0.7, 0.7);
  QPushButton* buttons[] = {color_1, color_2, color_3, color_4};
  for (int i = 0; i < 4; ++i) setButtonStyle(buttons[i], colours_[i]);
  // Digits alternate between sample and separator: "02626" gives "C4" followed by blanks, as
  // separator 2 and sample 6 are spaces, and "022" likewise gives "Cp 14" and blanks.
  const QString atoms = "02626", cps = "022";
  QComboBox* atomBoxes[] = {list_1_1, list_2_1, list_3_1, list_4_1, list_5_1};
  QComboBox* cpBoxes[] = {list_1_2, list_2_2, list_3_2};
  for (int i = 0; i < 5; ++i) atomBoxes[i]->setCurrentIndex(atoms[i].digitValue());
  for (int i = 0; i < 3; ++i) cpBoxes[i]->setCurrentIndex(cps[i].digitValue());
  example_1->setFont(arial(8, true));
  example_1->setText(getLabelExample());
  example_2->setFont(arial(8, true));
  example_2->setText(getCpsLabelExample());
  // Kept after the other settings: on a reset a change of this box runs applychanges(), which
  // reads all of them.
  showsels->setChecked(true);
  // A reset reaches the view at once, the labels already shown included.
  if (connected_) applychanges();
}

void LabelsConfig::update() {
  fonts_[0] = view_->getFontAtms();
  fonts_[1] = view_->getFontCps();
  fonts_[2] = view_->getFontMeas();
  fonts_[3] = view_->getFontTxts();
  colours_[0] = view_->getLabelcolor();
  colours_[1] = view_->getCpsLabelcolor();
  colours_[2] = view_->getCaptionTextscolor();
  colours_[3] = view_->getForegroundColor();
  QPushButton* buttons[] = {color_1, color_2, color_3, color_4};
  for (int i = 0; i < 4; ++i) setButtonStyle(buttons[i], colours_[i]);
  const QString atoms = view_->getAtmLabelsCompo(), cps = view_->getCpsLabelsCompo();
  QComboBox* atomBoxes[] = {list_1_1, list_2_1, list_3_1, list_4_1, list_5_1};
  QComboBox* cpBoxes[] = {list_1_2, list_2_2, list_3_2};
  // A missing position reads as code 0; a digit beyond the entries leaves
  // the box without a current entry.
  auto digit = [](const QString& s, int i) { return i < s.size() && s[i].isDigit() ? s[i].digitValue() : 0; };
  for (int i = 0; i < 5; ++i) {
    const int d = digit(atoms, i);
    // Without a current entry the example text leaves that part out, and atomCompo() writes it as
    // 9.
    atomBoxes[i]->setCurrentIndex(d < atomBoxes[i]->count() ? d : -1);
  }
  for (int i = 0; i < 3; ++i) {
    const int d = digit(cps, i);
    cpBoxes[i]->setCurrentIndex(d < cpBoxes[i]->count() ? d : -1);
  }
  example_1->setFont(fonts_[0]);
  example_1->setText(getLabelExample());
  example_2->setFont(fonts_[1]);
  example_2->setText(getCpsLabelExample());
  // toggled() is connected to applychanges(), so without the block, reading the viewer's state
  // would write the whole tab back to it.
  const bool blocked = showsels->blockSignals(true);
  showsels->setChecked(view_->getShowselection());
  showsels->blockSignals(blocked);
}

// One digit for each box, in reading order, so position i always belongs to box i: indices 0, 2,
// 6, 2, 6 give "02626". A box with no entry chosen gives 9, which update() turns back into no
// entry as long as the box has fewer than ten.
QString LabelsConfig::atomCompo() const {
  QString s;
  for (const QComboBox* b : {list_1_1, list_2_1, list_3_1, list_4_1, list_5_1})
    s += QString::number(b->currentIndex() < 0 ? 9 : b->currentIndex());
  return s;
}

QString LabelsConfig::cpsCompo() const {
  QString s;
  for (const QComboBox* b : {list_1_2, list_2_2, list_3_2})
    s += QString::number(b->currentIndex() < 0 ? 9 : b->currentIndex());
  return s;
}

// Sends everything whatever has changed, so arrays and boxes must be up to date before the call.
void LabelsConfig::applychanges() {
  view_->changeForegroundColor(colours_[3]);
  view_->changeLabelcolor(colours_[0]);
  view_->changeCpsLabelcolor(colours_[1]);
  view_->changeCaptionTextcolor(colours_[2]);
  view_->changeLabelsFont(fonts_[0]);
  view_->changeCpsLabelsFont(fonts_[1]);
  view_->changeCaptionFont(fonts_[2]);
  view_->changeTextsFont(fonts_[3]);
  view_->changeAtmLabelsCompo(atomCompo());
  view_->changeCpsLabelsCompo(cpsCompo());
  view_->changeshowselectioninfo(showsels->isChecked());
}

void LabelsConfig::changeLabelExample() {
  example_1->setFont(fonts_[0]);
  example_1->setText(getLabelExample());
  applychanges();
}

void LabelsConfig::changeCpsLabelExample() {
  example_2->setFont(fonts_[1]);
  example_2->setText(getCpsLabelExample());
  applychanges();
}

void LabelsConfig::changeColor(int index) {
  if (index < 0 || index > 3) return;
  const QColor c = askColor(colours_[index], this, QString());
  // A cancelled dialog returns an invalid colour, and the old one stays.
  if (!c.isValid()) return;
  colours_[index] = c;
  QPushButton* buttons[] = {color_1, color_2, color_3, color_4};
  setButtonStyle(buttons[index], c);
  applychanges();
}

void LabelsConfig::changeFont(int index) {
  if (index < 0 || index > 3) return;
  bool ok = false;
  const QFont f = askFont(&ok, fonts_[index], this, QString());
  if (!ok) return;
  fonts_[index] = f;
  // Fonts 0 and 1 have an example text that must be redrawn in the new font; 2 and 3 have none and
  // are just applied.
  if (index == 1) changeCpsLabelExample();
  if (index == 0) changeLabelExample();
  applychanges();
}

// Three samples joined by two separators: indices 0, 0, 1, 1, 2 give "C4_2-1.45".
QString LabelsConfig::getLabelExample() const {
  return at(atomSamples_, list_1_1->currentIndex()) + at(separators_, list_2_1->currentIndex()) +
         at(atomSamples_, list_3_1->currentIndex()) + at(separators_, list_4_1->currentIndex()) +
         at(atomSamples_, list_5_1->currentIndex());
}

QString LabelsConfig::getCpsLabelExample() const {
  // Indices 0, 1, 1 give "Cp 14-(3,-1) Bond".
  return at(cpSamples_, list_1_2->currentIndex()) + at(separators_, list_2_2->currentIndex()) +
         at(cpSamples_, list_3_2->currentIndex());
}

void LabelsConfig::connectAll() {
  colourMapper_ = new QSignalMapper;
  fontMapper_ = new QSignalMapper;
  QPushButton* colours[] = {color_1, color_2, color_3, color_4};
  QPushButton* fonts[] = {font_1, font_2, font_3, font_4};
  for (int i = 0; i < 4; ++i) {
    connect(colours[i], SIGNAL(clicked()), colourMapper_, SLOT(map()));
    colourMapper_->setMapping(colours[i], i);
  }
  for (int i = 0; i < 4; ++i) {
    connect(fonts[i], SIGNAL(clicked()), fontMapper_, SLOT(map()));
    fontMapper_->setMapping(fonts[i], i);
  }
  connect(colourMapper_, SIGNAL(mapped(int)), this, SLOT(changeColor(int)));
  connect(fontMapper_, SIGNAL(mapped(int)), this, SLOT(changeFont(int)));
  // activated() is emitted for a choice by the user and not for setCurrentIndex(), so init() and
  // update() can set the boxes without a call to these slots.
  for (QComboBox* b : {list_1_1, list_2_1, list_3_1, list_4_1, list_5_1})
    connect(b, SIGNAL(activated(int)), this, SLOT(changeLabelExample()));
  for (QComboBox* b : {list_1_2, list_2_2, list_3_2})
    connect(b, SIGNAL(activated(int)), this, SLOT(changeCpsLabelExample()));
  // Ticking the box applies at once.
  connect(showsels, SIGNAL(toggled(bool)), this, SLOT(applychanges()));
  // From here on init() also applies what it sets. The constructor calls it before this point, so
  // opening the tab does not overwrite the viewer's settings.
  connected_ = true;
}
