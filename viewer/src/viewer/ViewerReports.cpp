// Reports on the model to the log window: an atom's sheet, the selected
// critical points, the selection's charge and B statistics, and one map's
// values on another map's surface ("property.log").
#include <QApplication>
#include <QFileInfo>

#include <iomanip>
#include <iostream>
#include <sstream>

#include "commons/UsefullFunctions.h"
#include "maps/SurfaceProperty.h"
#include "molecule/Criticalpoint.h"
#include "molecule/Molecule.h"
#include "molecule/SelectionStats.h"
#include "viewer/Viewer.h"

namespace {

const char* const kHyphens = " --------------------------------------------------- ";

std::string text(const QString& s) { return s.toStdString(); }

// Puts ", " before every element but the first, so an empty list gives an empty string and no
// separator trails. Values print in the stream's default format, up to six significant digits.
template <typename T>
std::string joined(const QList<T>& values) {
  std::ostringstream o;
  for (int i = 0; i < values.size(); ++i) o << (i ? ", " : "") << values[i];
  return o.str();
}

}  // namespace

// Turns the selection's indices into atom pointers and drops those outside the model. With no
// molecule the list is empty, so the charge and B reports need no test of mol themselves.
QList<Atom*> Viewer::selectedAtoms() const {
  QList<Atom*> atoms;
  if (!mol) return atoms;
  for (int i : *selection->getAll())
    if (i >= 0 && i < mol->getNbAtomsInModel()) atoms << mol->getAtom(i);
  return atoms;
}

float Viewer::get_sel_charge() { return selectionCharge(selectedAtoms()); }

void Viewer::print_sel_charge() {
  const float q = get_sel_charge();
  std::cout << kInfoPrefix << " " << std::endl
            << kInfoPrefix << kHyphens << std::endl
            << kInfoPrefix << " <b> Selection charge = </b> " << q << std::endl
            << kInfoPrefix << kHyphens << std::endl
            << kInfoPrefix << " " << std::endl;
  displayMessage("Selection charge = " + QString::number(double(q), 'f', 2), 5000);
}

void Viewer::print_sel_bstats() {
  const QList<Atom*> atoms = selectedAtoms();
  // An empty selection gets neither a log entry nor a message. Indices dropped by selectedAtoms
  // count as not selected.
  if (atoms.isEmpty()) return;
  const BStatistics s = bStatistics(atoms);
  // " A" and the Latin-1 superscript two, as the log window reads it.
  const std::string A2 = " A\xb2";
  std::cout << kInfoPrefix << " " << std::endl
            << kInfoPrefix << "   <b> B factors statistics on selected atoms </b>   " << std::endl
            << kInfoPrefix << "   <b> Selection size =  </b>" << s.n << std::endl
            << kInfoPrefix << kHyphens << std::endl
            << kInfoPrefix << " <b> Average B factor = </b> " << s.mean << A2 << std::endl
            << kInfoPrefix << " <b> Standard deviation =  </b> " << s.deviation << A2 << std::endl
            << kInfoPrefix << " <b> Max B factor =  </b> " << s.max << A2 << " <b> for </b> " << text(s.maxName)
            << std::endl
            << kInfoPrefix << " <b> Min B factor =  </b> " << s.min << A2 << " <b> for </b> " << text(s.minName)
            << std::endl
            << kInfoPrefix << kHyphens << std::endl
            << kInfoPrefix << " " << std::endl;
  displayMessage("Selection average B factor = " + QString::number(double(s.mean), 'f', 3) + "(" +
                     QString::number(double(s.deviation), 'f', 3) + ") A" + QChar(0xb2),
                 5000);
}

void Viewer::printfInfo() {
  // lastPick is a stored index, so it is checked against the present atom count before it is used;
  // a negative value counts as no pick.
  if (!mol || lastPick < 0 || lastPick >= mol->getNbAtomsInModel()) {
    qWarning() << " No picked atom to describe ";
    return;
  }
  const int i = lastPick;
  Atom* a = mol->getAtom(i);
  QStringList bonded;
  const QList<Atom*>* entry = mol->getLinkedAtoms(i);
  for (int k = 1; k < entry->size(); ++k) bonded << (*entry)[k]->getName();
  const arma::fmat33 uc = mol->getUijCryst(i), ua = mol->getUijCart(a);
  // The tensors are symmetric, so six of the nine elements describe each one: the diagonal first,
  // then 12, 13 and 23. Both strings below follow this order.
  const int order[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
  std::ostringstream cryst, cart;
  cryst << std::fixed << std::setprecision(6);
  // The Cartesian values are scaled by 10000 and cut to whole numbers, not rounded: 0.01239 gives
  // 123.9 and prints as 123. The crystallographic ones keep six decimals.
  for (int k = 0; k < 6; ++k) {
    cryst << (k ? ", " : "") << uc(order[k][0], order[k][1]);
    cart << (k ? ", " : "") << static_cast<int>(ua(order[k][0], order[k][1]) * 10000.0f);
  }
  auto plm = [&](int from, int to) {
    QList<float> v;
    for (int k = from; k <= to; ++k) v << a->getPlm(k);
    return joined(v);
  };
  // The sheet goes through std::cout, whose format flags outlast a statement. The B factor is
  // printed fixed with two decimals, and defaultfloat with precision 6 is put back right after it;
  // without that the occupancy, the multipoles and later reports would lose digits too.
  std::ostream& o = std::cout;
  o << kInfoPrefix << "  <b>Atomic parameters</b><br>" << std::endl
    << "<b>Name</b> = \t" << text(a->getName()) << std::endl
    << "<b>Number</b> = \t" << a->getNumber() << std::endl
    << "<b>Index in atoms list</b> \t= " << a->getNumber() << std::endl
    << "<b>Residue</b> = \t" << text(a->getResname()) << std::endl
    << "<b>Residue Number</b> = \t" << a->getResnumber() << std::endl
    << "<b>Chemical species</b> = \t" << text(a->getChem()) << std::endl
    << "<b>Atom is covalently bound to</b> = \t" << text(bonded.join(", ")) << std::endl
    << "<b>Axis type</b> = \t" << text(a->getAxis_stype()) << std::endl
    << "<b>Axis first direction </b> = \t" << text(a->getAxis_first()) << std::endl
    << "<b>Axis second direction </b> = \t" << text(a->getAxis_second()) << std::endl
    << "<b>Multipoles level </b> = \t" << text(a->getMultexp()) << std::endl
    << "<b>Kappa Set number </b> = \t" << a->getKappaSetNb() << std::endl
    << "<b>Valence constrained to </b> = \t" << text(a->getConst_val()) << std::endl
    << "<b>Multipoles constrained to </b> = \t" << text(a->getConst_mul()) << std::endl
    << "<b>Occupancy constrained to </b> = \t" << text(a->getConst_occ()) << std::endl
    << "<b>Ortep symmetry code</b> = \t" << a->getOrtep() << std::endl
    << "<b>Orthogonal coordinates</b> = \t" << a->getXorth() << ", " << a->getYorth() << ", " << a->getZorth()
    << std::endl
    << "<b>Crystallographic thermal displacement parameters</b> = \t" << cryst.str() << std::endl
    << "<b>Cartesian thermal displacement parameters (*1E4)</b> = \t" << cart.str() << std::endl
    << "<b>Equivalent B factor</b> = \t" << std::fixed << std::setprecision(2) << a->getBFactor()
    << std::defaultfloat << std::setprecision(6) << std::endl
    << "<b>Occupancy</b> = \t" << a->getOccupancy() << std::endl
    << "<b>Multipoles parameters : </b>" << std::endl
    << "<b>\tPval </b> = \t" << a->getPval() << std::endl
    << "<b>\tP00 </b>=  \t" << a->getPlm(0) << std::endl;
  // Levels add up: level 2 prints the dipoles and the quadrupoles, level 0 nothing beyond the Pval
  // and P00 above. Order l has 2l + 1 terms, which gives the index ranges: 3 from 1, 5 from 4, 7
  // from 9 and 9 from 16.
  const int level = a->getLevel();
  if (level > 0) o << "<b>\tDipoles </b> = \t" << plm(1, 3) << std::endl;
  if (level > 1) o << "<b>\tQuadripoles </b> = \t" << plm(4, 8) << std::endl;
  if (level > 2) o << "<b>\tOctupoles </b> = \t" << plm(9, 15) << std::endl;
  if (level > 3) o << "<b>\tHexadecapoles </b> = \t" << plm(16, 24) << std::endl;
  o << " <br>" << std::endl;
  emit showAtomInfo(i);
}

// Prints an HTML table, one line per point, in a fixed-width font. Columns are filled with
// no-break spaces because HTML merges runs of plain spaces, which would destroy the alignment.
void Viewer::print_sel_Cpinfo() {
  const QChar P(0x00a0);
  auto pad = [&](int n) { return QString(n, P); };
  const QString font = "<font color=#0033CC face='Courier New' >";
  const QList<int>& names = *cpSelection->getAll();
  std::cout << "  " << std::endl
            << kInfoPrefix << " Data for the " << names.size() << " selected Critical Points" << std::endl
            << "  " << std::endl
            << "  " << std::endl;
  // The gaps follow the field widths of the rows below. "Atom 1" starts after 17 characters in
  // both: 4 + 5 + 4 + 4 here, 7 + 10 in a row. When a width changes in one place, the other must
  // follow.
  const QString header = font + "Name" + pad(5) + "Type" + pad(4) + "Atom 1" + pad(16) + "Atom 2" + pad(14) + "X" +
                         pad(8) + "Y" + pad(8) + "Z" + pad(8) + "<font face='Symbol'>r</font>" + pad(8) + "Lapl." +
                         pad(4) + "l1" + pad(7) + "l2" + pad(7) + "l3" + pad(7) + "<font face='Symbol'>e</font>" +
                         "</font>";
  std::cout << text(header) << std::endl << text(font + QString(136, '-') + "</font>") << std::endl;
  auto atomText = [&](int index, int ortep) -> QString {
    // A point linked to no atom says so.
    if (!mol || index < 0 || index >= mol->getNbAtomsInModel()) return "None";
    const Atom* a = mol->getAtom(index);
    return a->getName() + "_" + a->getResname() + "_" + QString::number(a->getResnumber()) + "  " +
           QString::number(ortep);
  };
  // Right-aligns in nine places with four decimals: 0.25 becomes "0.2500" after three fill
  // characters. A longer number widens its field instead of being cut.
  auto num = [&](double v) { return QString("%1").arg(v, 9, 'f', 4, P); };
  for (int name : names) {
    // Names of critical points start at 1000001, so 1000003 is cpList[2]. Names outside the list
    // are passed over, though the count printed above includes them.
    const int k = name - 1000001;
    if (k < 0 || k >= cpList.size()) continue;
    const Criticalpoint* cp = cpList[k];
    // Each arg fills the lowest-numbered marker left, so the order of the calls is the order of
    // the columns. A negative width aligns to the left. The type is cut to 7 characters in a field
    // of 10, which leaves a gap of at least three.
    const QString row = QString("%1%2%3%4%5%6%7%8%9%10%11%12%13")
                            .arg(cp->title, -7, P)
                            .arg(cp->type.left(7), -10, P)
                            // Each atom with its own copy, as the object tree names them.
                            .arg(atomText(cp->atom1, cp->ortep2), -20, P)
                            .arg(" - " + atomText(cp->atom2, cp->ortep1), -20, P)
                            .arg(num(double(cp->position(0))))
                            .arg(num(double(cp->position(1))))
                            .arg(num(double(cp->position(2))))
                            .arg(num(cp->rho))
                            .arg(num(cp->laplacian))
                            .arg(num(cp->lambda1))
                            .arg(num(cp->lambda2))
                            .arg(num(cp->lambda3))
                            .arg(num(cp->ellipticity));
    std::cout << text(font + row + "</font>") << std::endl;
  }
  std::cout << text(pad(150)) << std::endl << text(pad(150)) << std::endl;
}

void Viewer::print_MapSurface_Property(int n) {
  // Entry 0 of the panel's list is "None"; entry n the n-th other map.
  if (activeMap < 0 || activeMap >= mapList.size()) {
    qWarning() << " No active map: no surface to sample ";
    return;
  }
  map3d* surface = mapList[activeMap];
  // n counts through this filtered list, in mapList order. With maps A, B and C and B active, n =
  // 2 is C. Maps are told apart by name, so one that shares the active map's name is left out too.
  QList<map3d*> others;
  for (map3d* m : mapList)
    if (m->mapName != surface->mapName) others << m;
  if (n < 1 || n > others.size()) {
    qWarning() << " No property map chosen ";
    return;
  }
  printSurfaceProperty(surface, others[n - 1]);
}

void Viewer::printSurfaceProperty(map3d* surface, map3d* property) {
  if (!surface || !property || mapIndex(surface) < 0 || mapIndex(property) < 0) {
    qWarning() << " No property map chosen ";
    return;
  }
  const QString path = getWorkdir() + "/property.log";
  qDebug() << ("\"" + property->mapName + "\"");
  qDebug() << ("\"" + path + "\"");
  {
    // A file that cannot be written gets no report lines.
    QFile probe(path);
    // Opening with Truncate creates the file or empties the last report, whose name is the same
    // every time. The braces close the probe before the writer gets the same path.
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      qWarning() << " Cannot write " << path;
      return;
    }
  }
  std::cout << kInfoPrefix << "Writing in the file \"property.log\" " << std::endl
            << kInfoPrefix
            << (surface->colorInt ? " The selected map contains Integer " : " The selected map does not contain Integer ")
            << std::endl;
  // The callback lets Qt handle pending events when the writer calls it, so the window can repaint
  // during a long run. Both maps have to exist until the call returns. On failure the "completed"
  // line is not printed.
  if (!writeSurfaceProperty(*surface, *property, surface->colorInt, path, [] { QApplication::processEvents(); })) {
    qWarning() << " Cannot write " << path;
    return;
  }
  std::cout << kInfoPrefix << "Writing in the file \"property.log\" completed" << std::endl;
}
