/*
 * Locates and reads the text tables that accompany an atomic table file. Folder and file names are
 * derived from the path of that table, a list of atomic numbers is gathered from the selection or
 * the model, and that list decides which density blocks are loaded. Custom radii are read
 * separately and keyed by the first word of their line. The readers fill tables owned by the
 * caller and keep no state between calls.
 */
#include "maps/vz3dTables.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>

#include "molecule/Molecule.h"
#include "selection/advancedSelection.h"

// Keeps the final separator so that a file name can be appended directly. A path without a
// separator gives an empty folder, and the result is then a relative path.
QString atomicTableFolder(const QString& tablePath) {
  const int cut = tablePath.lastIndexOf(QDir::separator());
  return cut < 0 ? QString() : tablePath.left(cut + 1);
}

QString densityTablePath(const QString& tablePath) { return atomicTableFolder(tablePath) + "dens_sph_neu.tab"; }

QString defaultVdwRadiiPath(const QString& tablePath) {
  return atomicTableFolder(tablePath) + QObject::tr("vdwRadii.tab");
}

QList<int> densityTableAtomicNumbers(Molecule* molecule, advancedSelection* selection, bool useSelection) {
  QList<int> numbers;
  if (!molecule) return numbers;
  auto z = [](Atom* atom) {
    atomProperties* p = atom ? atom->getProperties() : nullptr;
    return p ? p->atomicNumber : 0;
  };
  // An empty selection falls back to the model. Repeated elements stay in the list, and an atom
  // without properties is entered as 0.
  if (useSelection && selection && selection->size() > 0) {
    for (int i = 0; i < selection->size(); ++i) {
      const int n = selection->at(i);
      if (n >= 0 && n < molecule->getNbAtomsInModel()) numbers.append(z(molecule->getAtom(n)));
    }
    return numbers;
  }
  // With 10 atoms and 3 list entries the count is 30; an empty list counts as one. The loop also
  // stops at the number of atoms in the model.
  const int count = molecule->getNbAtoms() * std::max(1, int(molecule->getOrtepListString().size()));
  for (int i = 0; i < count && i < molecule->getNbAtomsInModel(); ++i) numbers.append(z(molecule->getAtom(i)));
  return numbers;
}

namespace {
// The first number of a line, leading white space skipped; 0 when the line
// does not begin with one.
float leadingNumber(const QString& line) {
  static const QRegularExpression number(R"(^\s*([-+]?(\d+\.?\d*|\.\d+)([eEdD][-+]?\d+)?))");
  const QRegularExpressionMatch m = number.match(line);
  if (!m.hasMatch()) return 0.f;
  QString text = m.captured(1);
  // Fortran writes exponents with D, which toFloat does not accept: "1.5D-03" becomes "1.5e-03".
  text.replace('d', 'e').replace('D', 'e');
  return text.toFloat();
}
}  // namespace

bool readDensityTable(const QString& path, const QList<int>& atomicNumbers, QHash<int, QList<float> >* table) {
  // Creates an empty list for each requested element, so the keys exist even when the file cannot
  // be opened.
  for (int z : atomicNumbers) (*table)[z];
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    qCritical().noquote() << "Error in fast density calculation: cannot find file \" " << path << " \"";
    return false;
  }
  QSet<int> wanted(atomicNumbers.begin(), atomicNumbers.end());
  QSet<int> taken;
  while (taken.size() < wanted.size() && !file.atEnd()) {
    const QString line = QString::fromLatin1(file.readLine());
    if (!line.startsWith("ATOM ")) continue;
    const QStringList words = line.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    if (words.size() < 4) continue;
    bool okZ = false, okN = false;
    const int z = words.at(1).toInt(&okZ);
    // The fourth word is the number of value lines that follow: "ATOM 6 C 3" takes the next three
    // lines, one value from each. A file that ends early gives a shorter list.
    const int n = words.at(3).toInt(&okN);
    // A second block of an element already read is skipped like any other.
    if (!okZ || !okN || !wanted.contains(z) || taken.contains(z)) continue;
    QList<float> values;
    for (int k = 0; k < n && !file.atEnd(); ++k) values.append(leadingNumber(QString::fromLatin1(file.readLine())));
    (*table)[z] = values;
    taken.insert(z);
  }
  // A missing element only causes a warning; false is returned solely when the file cannot be
  // opened.
  for (int z : wanted)
    if (!taken.contains(z))
      qWarning().noquote() << "No spherical density of element" << z << "in" << path << ": it adds nothing";
  return true;
}

void readCustomVdwRadii(const QString& path, QHash<QString, float>* table) {
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QString line = in.readLine();
    if (line.isEmpty() || line.startsWith("!")) continue;
    const QStringList words = line.split(QChar(' '), Qt::SkipEmptyParts);
    if (words.size() < 3) continue;  // no radius on the line: nothing to enter
    bool ok = false;
    const float radius = words.at(2).toFloat(&ok);
    // A repeated name overwrites the earlier radius. An unreadable radius is stored as 0 and ends
    // the reading, with the entries above it kept.
    table->insert(words.at(0), ok ? radius : 0.f);
    if (!ok) return;
  }
}
