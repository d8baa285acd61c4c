// The viewer's atom selection: an ordered active list of atom numbers and a
// saved list, the selection sphere of the distance criteria, and the
// Advanced Selection Tool dialog that fills them by criteria.
#pragma once

#include <armadillo>

#include <algorithm>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QTextEdit>

#include "molecule/Atom.h"
#include "molecule/Molecule.h"

enum SelectionMode { SEL_NONE = 0, SEL_ADD = 1, SEL_REMOVE = 2 };

// The tool's form, widgets in creation order.
class Ui_advancedSelection {
 public:
  QPushButton* ButtonApply = nullptr;
  QComboBox* ComboSelection = nullptr;
  QLabel* LabelSelection = nullptr;
  QComboBox* ComboAddition = nullptr;
  QLabel* LabelSelected = nullptr;
  QPushButton* ButtonClose = nullptr;
  QLabel* LabelChoice = nullptr;
  QLineEdit* EditFirst = nullptr;
  QLineEdit* EditSecond = nullptr;
  QLabel* LabelFirst = nullptr;
  QLabel* LabelSecond = nullptr;
  QTextEdit* TextSelected = nullptr;
  QPushButton* ButtonExport = nullptr;
  QPushButton* ButtonSelectAll = nullptr;
  QPushButton* ButtonUnselectAll = nullptr;
  QPushButton* ButtonInvert = nullptr;
  QPushButton* ButtonSave = nullptr;
  QLabel* LabelUnit = nullptr;
  QLabel* LabelAddition = nullptr;
  QPushButton* ButtonLoad = nullptr;
  QCheckBox* CheckTree = nullptr;
  QCheckBox* CheckManual = nullptr;
  QComboBox* ComboItem = nullptr;
  QCheckBox* CheckSphere = nullptr;

  void setupUi(QDialog* dialog);
  void retranslateUi(QDialog* dialog);
};

// How many times each number occurs: atom numbers index a plain array,
// anything else (negative or huge) a hash.
class IdCounts {
 public:
  int get(int n) const {
    if (n >= 0 && n < kDense) return n < int(dense_.size()) ? dense_[n] : 0;
    return other_.value(n, 0);
  }
  int& at(int n) {
    if (n >= 0 && n < kDense) {
      if (n >= int(dense_.size())) dense_.resize(std::max<size_t>(n + 1, 2 * dense_.size()), 0);
      return dense_[n];
    }
    return other_[n];
  }
  // Forgets the listed numbers (cheaper than clearing the whole array).
  void reset(const QList<int>& listed) {
    if (listed.size() > int(dense_.size()) / 8)
      std::fill(dense_.begin(), dense_.end(), 0);
    else
      for (int n : listed)
        if (n >= 0 && n < int(dense_.size())) dense_[n] = 0;
    other_.clear();
  }

 private:
  static constexpr int kDense = 1 << 24;
  std::vector<int> dense_;
  QHash<int, int> other_;
};

// An ordered list of numbers with a multiplicity table beside it, so that
// the presence test is O(1). The list may be changed from outside through
// its pointer: the table is then rebuilt before its next use.
class OrderedIds {
 public:
  QList<int>* list() {
    dirty_ = true;
    return &items_;
  }
  const QList<int>& items() const { return items_; }
  bool contains(int n) const {
    sync();
    return counts_.get(n) > 0;
  }
  void append(int n) {
    sync();
    items_.append(n);
    ++counts_.at(n);
    ++total_;
  }
  bool appendNew(int n) {
    if (contains(n)) return false;
    append(n);
    return true;
  }
  bool removeOne(int n);
  void clear() {
    if (dirty_ || total_ != items_.size())
      counts_ = IdCounts();
    else
      counts_.reset(items_);
    items_.clear();
    total_ = 0;
    dirty_ = false;
  }
  void assign(const QList<int>& l) {
    items_ = l;
    dirty_ = true;
  }
  // Removes one occurrence of each listed number, keeping the others' order.
  int removeEach(const QList<int>& numbers);

 private:
  void sync() const;
  QList<int> items_;
  mutable IdCounts counts_;
  mutable int total_ = 0;
  mutable bool dirty_ = false;
};

class advancedSelection : public QDialog {
  Q_OBJECT
 public:
  using Form = Ui_advancedSelection;

  advancedSelection(QWidget* parent, Molecule* molecule);
  ~advancedSelection() override;

  void initTool();
  void connectAll();
  void changeSelection(int which);

  // Criteria: the number of atom numbers added or removed.
  int addSelection(int code);
  int intersectSelection(int code);
  int excludeSelection(int code);
  bool checkAtom(Atom* atom, int code);
  static bool isMainChain(Atom* atom);
  static bool isPeptidUnit(Atom* atom);
  static bool isElement(Atom* atom, QString symbol);
  static bool isOrtep(Atom* atom, QString code);
  bool compareSel();

  QList<int>* getAll() { return active.list(); }
  QList<int>* getAllSaved() { return &saved; }
  int size() const { return active.items().size(); }
  int sizeSaved() const { return saved.size(); }
  int at(int i) const { return active.items().at(i); }
  int atSaved(int i) const { return saved.at(i); }
  bool contains(int n) const { return active.contains(n); }
  bool isEmpty() const { return active.items().isEmpty(); }
  bool isSavedEmpty() const { return saved.isEmpty(); }
  SelectionMode getMode() const { return mode; }
  void setMode(SelectionMode m) { mode = m; }
  void setMolecule(Molecule* m) { mol = m; }
  Form* getUi() { return form; }
  bool getSphereActive() const { return sphereActive; }
  void setSphereActive(bool on) { sphereActive = on; }
  float getSphereRadius() const { return sphereRadius; }
  arma::fvec3 getSphereCenter() const { return sphereCenter; }
  int getCenterAtom() const { return centerAtom; }

 public slots:
  void initSphere(bool on);
  void changeSphereCenter(int n);
  void add(int n);
  void add(QList<int> l);
  void addSingle(int n);
  bool add_quiet(int n);
  void add_quiet_fast(int n);
  void del(int n);
  void del(QList<int> l);
  bool del_quiet(int n);
  void clearAll();
  void clear();
  void clearSaved();
  QList<int> getOrtepListSelected();
  QList<int> getAllOrtepSel();
  QList<int> getAllOrtepSav();

  void selectMainChain();
  void selectSideChain();
  void selectHydrogenAtoms();
  void selectAllExceptHydrogenAtoms();
  void selectWater();
  void selectAllExceptWaterMolecules();
  void SelectCurrentamino();
  void selectAllAtoms();
  void unselectAllAtoms();
  void invertSelectedAtoms();
  void saveSelection();
  void addSavedSelection();
  void restoreSavedSelection();

  int writeCurrentSelection(QString path);
  int writeCurrentSelectionPDB(QString path);
  int writeCurrentSelectionXYZ(QString path);

  void updateEditedFields();
  void updateSelection(int code);
  void applySelection();
  void closeSelection();

 signals:
  void selSpherechanged();
  void selectionchanged();
  void saveSelChanged();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  // Intersect keeps the atoms that meet the criterion, exclude the others.
  int narrowSelection(int code, bool intersect);
  // Range rule of the bound criteria on the current bound fields.
  bool inRange(float v) const;
  bool distanceReady() const;
  bool nearCenter(const Atom* a) const;
  bool nearResidueAny(const Atom* a, const AminoAcid* ref) const;
  bool nearResidueAll(const Atom* a, const AminoAcid* ref) const;
  AminoAcid* referenceResidue() const;
  int removeNumbers(const QList<int>& numbers);
  template <class F>
  void forEachAtom(F f) const;

  Form* form = nullptr;
  SelectionMode mode = SEL_NONE;
  OrderedIds active;
  QList<int> saved;
  Molecule* mol = nullptr;
  bool sphereActive = false;
  float sphereRadius = 10.f;
  arma::fvec3 sphereCenter{arma::fill::zeros};
  int centerAtom = -1;
};
