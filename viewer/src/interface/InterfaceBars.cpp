// The symmetry and parameter-file toolbars, drag and drop, the removal of
// map objects at unload and the summary of a loaded molecule.
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QRegularExpression>

#include <algorithm>
#include <iostream>

#include "commons/UsefullFunctions.h"
#include "interface/Interface.h"
#include "molecule/Molecule.h"
#include "molecule/Symop.h"
#include "maps/ContourPlotter.h"
#include "viewer/Viewer.h"
#include "maps/colorchart.h"
#include "maps/mapOps.h"

// Swaps two-decimal text for fractions, so "-y+0.50" becomes "-y+1/2". The two arrays are paired
// by index and must stay in step; text that matches no entry passes through unchanged.
QString Interface::fractionText(QString syline) {
  const char* const from[6] = {"0.50", "0.33", "0.25", "0.75", "0.67", "0.17"};
  const char* const to[6] = {"1/2", "1/3", "1/4", "3/4", "2/3", "1/6"};
  for (int i = 0; i < 6; ++i) syline.replace(from[i], to[i]);
  return syline;
}

// The list and the three shifts are reset before the molecule test, so with no molecule the bar
// ends up empty with zero shifts.
void Interface::updateSymBar2() {
  symCombo->clear();
  for (QSpinBox* s : {transA, transB, transC}) s->setValue(0);
  if (!mol) return;
  QStringList texts;
  // Row i of the combo is symmetry operator i. genSymmateFromLine uses the current row directly as
  // the operator index, so the rows must not be sorted, filtered or added to.
  for (int i = 0; i < mol->getNbSymops(); ++i)
    texts << fractionText(mol->getSylineFromOrtep(QString::number(mol->getSymop(i)->get_ortep())));
  symCombo->addItems(texts);
}

namespace {

// The last run of digits followed only by letters and points to the end.
const QRegularExpression kNumberRun("(\\d+)([A-Za-z.]*)$");

}  // namespace

// Puts a wildcard in place of the number: "mol12.par" gives "mol[0-9]*.par". A name without such a
// number comes back as it is and then matches as a plain file name.
QString Interface::zernaFamilyPattern(const QString& fileName) {
  const QRegularExpressionMatch m = kNumberRun.match(fileName);
  if (!m.hasMatch()) return fileName;
  return fileName.left(m.capturedStart(1)) + "[0-9]*" + m.captured(2);
}

QStringList Interface::zernaFamily(const QString& path) {
  const QFileInfo info(path);
  const QString pattern = zernaFamilyPattern(info.fileName());
  QDir dir(info.absolutePath());
  dir.setNameFilters({pattern});
  dir.setFilter(QDir::Files);
  dir.setSorting(QDir::Name | QDir::IgnoreCase);
  QStringList names;
  // In a file name wildcard, "[0-9]*" means one digit followed by anything, so "mol[0-9]*.par"
  // also lets "mol1_old.par" through. This second test keeps names whose last digits are followed
  // only by the letters of "par", in either case, and points.
  static const QRegularExpression kept("^.*\\d+[PARpar.]*$");
  for (const QString& n : dir.entryList())
    if (kept.match(n).hasMatch()) names << n;
  // Every name that passed the test above also matches kNumberRun, so there is always a number to
  // read.
  auto number = [](const QString& n) { return kNumberRun.match(n).captured(1).toLongLong(); };
  // Sorting by value puts "mol9.par" before "mol10.par", which name order would reverse. The sort
  // is stable, so names with equal numbers, such as "mol1.par" and "mol01.par", keep the
  // directory's name order.
  std::stable_sort(names.begin(), names.end(),
                   [&number](const QString& a, const QString& b) { return number(a) < number(b); });
  return names;
}

void Interface::updateZernaBar(QString path) {
  // An empty path stands for the viewer's current work file.
  if (path.isEmpty()) path = viewer->getWorkfile();
  zernaList.clear();
  qDebug().noquote() << " Creating zerna list from file name : " + zernaFamilyPattern(QFileInfo(path).fileName());
  zernaList = zernaFamily(path);
  zernaCombo->clear();
  zernaCombo->insertItems(0, zernaList);
  // indexOf gives -1 when the file is not in its own family list, as with a name that has no
  // number; the combo then shows no selection.
  zernaCombo->setCurrentIndex(zernaList.indexOf(QFileInfo(path).fileName()));
}

// Takes a ready-made operator code from the text field. Anything that is not a whole decimal
// number, empty text included, clears the field and generates nothing.
void Interface::genSymmate() {
  bool ok = false;
  const int code = ortepField->text().toInt(&ok, 10);
  if (!ok) {
    ortepField->clear();
    return;
  }
  viewer->genSymmate(code);
}

void Interface::genSymmateFromLine() {
  // An empty combo has index -1, and the upper bound keeps getSymop within the operators of the
  // present molecule.
  if (!mol || symCombo->currentIndex() < 0 || symCombo->currentIndex() >= mol->getNbSymops()) return;
  // The operator's own code and the three cell shifts are merged into one code, so this route and
  // the typed one end in the same viewer call.
  const int code = Molecule::shiftedOrtep(mol->getSymop(symCombo->currentIndex())->get_ortep(), transA->value(),
                                          transB->value(), transC->value());
  std::cout << kInfoPrefix << symCombo->currentText().toStdString() << " + " << transA->value() << " "
            << transB->value() << " " << transC->value() << " : " << code << std::endl;
  viewer->genSymmate(code);
}

void Interface::dragEnterEvent(QDragEnterEvent* event) {
  qDebug() << " Catching drag enter event !!";
  // Qt delivers a drop only if the drag was accepted here, so drags without URLs never reach
  // dropEvent.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void Interface::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // Only the first of several dropped files is opened. toLocalFile gives an empty string for a URL
  // that is not a local file, and openFile receives that as it is.
  if (!urls.isEmpty()) openFile(urls.first().toLocalFile());
  event->setAccepted(false);
}

// The colour chart is reset even when no map is loaded; the dock and the map list of the
// operations tool are touched only if there were tabs. QTabWidget::clear takes the pages out
// without deleting the page widgets.
void Interface::removeAllMaps() {
  colorChart->initChart();
  if (mapSelector->count() > 0) {
    mapSelector->clear();
    mapDock->hide();
    mapOperations->updateMapList(QStringList());
  }
}

void Interface::removeAllContourMaps() {
  plotter->hide();
  plotter->clearAll();
}

void Interface::removeAllClippers() {
  if (sliceSelector->count() > 0) {
    sliceSelector->clear();
    sliceDock->hide();
  }
}

// Both return the tab index, or -1 when there are no tabs.
int Interface::getActiveMap() const { return mapSelector->currentIndex(); }
int Interface::getActiveClipper() const { return sliceSelector->currentIndex(); }

// Returns -1 for text that is not a decimal integer, so a caller cannot tell that case from the
// text "-1".
int Interface::getparam(QString text) {
  bool ok = false;
  const int v = text.toInt(&ok, 10);
  return ok ? v : -1;
}

// Writes the summary to standard output as lines with HTML tags, one flush per line. Without a
// molecule it prints nothing.
void Interface::dumpMoleculeInfo() {
  if (!mol) return;
  const char* const blue = "<font color=#0033FF>";
  auto line = [](const QString& s) { std::cout << s.toStdString() << std::endl; };
  auto f = [](double x, int d) { return QString::number(x, 'f', d); };
  // Upper case here lets the "ZERNA" tests below work whatever case the file type is stored in.
  const QString type = mol->getFileType().toUpper();
  line(" <br> ");
  line(QString(blue) + "File name : </font>" + viewer->getWorkfile());
  line(QString(blue) + "File type : </font>" + type);
  line(QString(blue) + "Total number of atoms : </font>" + QString::number(mol->getInitnbat()));
  if (mol->getIsProtein()) {
    line(QString(blue) + "Model detected as protein </font>");
    line(QString(blue) + "Total number of residues :  </font>" + QString::number(mol->getInitnbaa()));
  }
  if (type == "ZERNA") line(QString(blue) + "Number of dummy atoms : </font>" + QString::number(mol->getNbDummyAtoms()));
  line(QString(blue) + "Number of symetry operators : </font>" + QString::number(mol->getNbSymops()));
  line(QString(blue) + "Cell parameters : </font>" + f(mol->getADimension(), 3) + ",   " + f(mol->getBDimension(), 3) +
       ",   " + f(mol->getCDimension(), 3) + " A;      " + f(mol->getAlphaAngle(), 2) + ",   " +
       f(mol->getBetaAngle(), 2) + ",   " + f(mol->getGammaAngle(), 2) + " " + QChar(0x00B0) + " ");
  line(QString(blue) + "Symmetry operators : </font>");
  // Builds the operator text the same way as updateSymBar2, so the summary and the combo show
  // identical wording in the same order.
  for (int i = 0; i < mol->getNbSymops(); ++i)
    line("          " + fractionText(mol->getSylineFromOrtep(QString::number(mol->getSymop(i)->get_ortep()))));
  if (type == "ZERNA") {
    line(QString(blue) + "Number of multipolar constraints : </font>" + QString::number(mol->getMulSets()->size()));
    line(QString(blue) + "Number of valence constraints : </font>" + QString::number(mol->getValSets()->size()));
    line(QString(blue) + "Number of kappa constraints : </font>" + QString::number(mol->getKapSets()->size()));
    line(QString(blue) + "Number of kappa sets : </font>" + QString::number(mol->getKappa().size()));
  }
  line(QString(blue) + "Minimum B equivalent : </font>" + f(mol->getBmin(), 2) + " A" + QChar(0x00B2) + " ");
  line(QString(blue) + "Maximum B equivalent : </font>" + f(mol->getBmax(), 2) + " A" + QChar(0x00B2) + " ");
  line(QString(blue) + "Molecule charge (Nval - Pval) : </font>" + f(mol->getCharge(), 2) + " e ");
  line("<br>----------------------------------------------------------------------- <br>");
}
