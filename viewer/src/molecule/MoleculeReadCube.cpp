// The structure part of text and binary cube files: the cell spanned by the
// grid and the atoms, in Angstrom.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include "commons/UsefullFunctions.h"
#include "molecule/Molecule.h"

namespace {

// Grid steps and atom positions of both cube formats pass through this factor, so the cell and the
// atoms share one scale.
constexpr double kBohr = 0.5291772108;

// The product is formed in double and narrowed last, so a finite value too large for a float comes
// out infinite.
float toAngstrom(double v) { return static_cast<float>(v * kBohr); }

// Accepts 0 to 111 and 119 to 124; everything else becomes 120. For example, 115 gives 120 while
// 119 is kept. position is one-based and serves the message only.
int checkedZ(int z, int position) {
  if (z < 0 || z > 124 || (z >= 112 && z <= 118)) {
    qDebug() << " Atom nb " << position << " has invalid Z number. " << " Setting as Unknown ";
    qWarning() << " Atom nb " << position << " has invalid Z number. " << " Setting as Unknown ";
    return 120;
  }
  return z;
}

// Reports only, in the log and in a dialog; the caller must still return nullptr itself.
void refuseCube(const QString& title, const QString& text) {
  qCritical().noquote() << text;
  popDialog(title, text, nullptr, QMessageBox::Critical, 1, "OK");
}

}  // namespace

// The cell from the three grid edges a_i = v_i (n_i - 1), the residue "CUB".
void Molecule::setCubeCell(const arma::fmat33& edges) {
  const arma::fvec3 a1 = edges.col(0), a2 = edges.col(1), a3 = edges.col(2);
  auto angle = [](const arma::fvec3& u, const arma::fvec3& v) {
    return static_cast<float>(std::acos(static_cast<double>(arma::dot(u, v) / (arma::norm(u) * arma::norm(v)))) *
                              180.0 / 3.1415926536);
  };
  setDimensions(arma::norm(a1), arma::norm(a2), arma::norm(a3));
  // Each angle lies between the two edges it is not named after: alpha between a2 and a3, beta
  // between a1 and a3, gamma between a1 and a2.
  setAngles(angle(a2, a3), angle(a1, a3), angle(a1, a2));
  setRecipeCell();
  Atom::initZProperties();
  Atom::initProperties();
  appendAmino(new AminoAcid("CUB", 1));
  // The extremes start inverted, minimum above maximum, so that the first atom can set both.
  min = {1000, 1000, 1000};
  max = {-1000, -1000, -1000};
}

// Takes a position in Angstrom and a z that must be a key of Atom::zproperties, because the
// looked-up pointer is dereferenced at once; callers pass z through checkedZ first.
void Molecule::addCubeAtom(int z, const arma::fvec3& p) {
  // Read before the insertion below, so it is the zero-based index of the new atom. The name uses
  // k + 1: a carbon added third is called "C3".
  const int k = adjencyList.size();
  const QString species = Atom::zproperties.value(z)->symbol;
  auto* a = new Atom(species + QString::number(k + 1), "CUB", 1, species, k, 0, p(0), p(1), p(2), 1.0f, false);
  a->setChem(species);
  const arma::fvec3 f = getOrthToFrac() * p;
  a->setFracCoords(f(0), f(1), f(2));
  a->setMult(1.0f);
  a->setOrtep(55501);
  a->setVdwRad(Atom::properties.value(species)->vdwRadius);
  updatesExtremes(p);
  addInAdjencyList(a, false);
  aminos.last()->addAtom(a);
}

// Returns a molecule the caller owns, or nullptr on failure. Until the final release() the
// unique_ptr holds it, so each early return frees the partly filled molecule.
Molecule* Molecule::readCube(const char* path) {
  qDebug() << " Entering ReadCUBE";
  QElapsedTimer timer;
  timer.start();
  const QString file = QString::fromUtf8(path);
  const QString base = QFileInfo(file).fileName();
  if (!QFileInfo::exists(file)) {
    popDialog("Problem with CUBE file!", "The selected file " + base + " does not exist !", nullptr,
              QMessageBox::Critical, 1, "OK");
    qCritical() << "The selected file does not exist, or cannot be read!";
    return nullptr;
  }
  if (!checkFile(path, "CUBE")) {
    popDialog("Problem with CUBE file!", "The selected file " + base + " is probably not a valid CUBE file !",
              nullptr, QMessageBox::Critical, 1, "OK");
    qCritical() << " The selected file" << file << " is probably not a valid CUBE file !";
    return nullptr;
  }
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return nullptr;
  QTextStream in(&f);
  auto mol = std::make_unique<Molecule>();
  mol->setName(file);
  // These two reads also move the stream past the two title lines. If the logging is removed, the
  // reads must stay, or the count would be taken from a title.
  qDebug() << in.readLine();
  qDebug() << in.readLine();
  // Cube files may carry a negative atom count as a flag for orbital data; only the magnitude
  // matters here, so -3 means three atom lines. A missing or unreadable count gives 0 and the atom
  // loop does not run.
  const long long declared = std::llabs(in.readLine().split(' ', Qt::SkipEmptyParts).value(0).toLongLong());
  // An atom line holds five numbers: ten characters at the least.
  if (declared > QFileInfo(file).size() / 10) {
    const QString text = "The CUBE file " + base + " declares " + QString::number(declared) +
                         " atoms: impossible, its " + QString::number(QFileInfo(file).size()) +
                         " bytes cannot hold as many atom lines";
    popDialog("Problem with CUBE file!", text, nullptr, QMessageBox::Critical, 1, "OK");
    qCritical().noquote() << text;
    return nullptr;
  }
  const int natoms = int(declared);
  arma::fmat33 edges, steps;
  for (int i = 0; i < 3; ++i) {
    const QStringList w = in.readLine().split(' ', Qt::SkipEmptyParts);
    bool ok[4] = {false, false, false, false};
    const int n = w.value(0).toInt(&ok[0]);
    for (int c = 0; c < 3; ++c) steps(c, i) = toAngstrom(w.value(c + 1).toDouble(&ok[c + 1]));
    // n points are separated by n - 1 steps. With n = 81 and a step of 0.2 bohr, or 0.10584
    // Angstrom, the edge is 80 steps, about 8.467 Angstrom.
    edges.col(i) = steps.col(i) * float(n - 1);
    // value() yields an empty string past the end of the list, which fails to parse, so a short
    // line is refused just like a malformed one.
    if (!(ok[0] && ok[1] && ok[2] && ok[3])) {
      qCritical() << " Something went wrong while loading CUBE file header ";
      return nullptr;
    }
  }
  // Step vectors that span no volume leave no cell for the atoms: the
  // grid reader refuses such a file too.
  if (spannedVolume(steps) == 0.0) {
    refuseCube("Problem with CUBE file!",
               "The axes of the CUBE file " + base + " (lines 4 to 6) span no volume: it is not loaded.");
    return nullptr;
  }
  mol->setCubeCell(edges);
  for (int k = 0; k < natoms; ++k) {
    // Whole lines: an atom line is not cut at 80 characters.
    const QStringList w = in.atEnd() ? QStringList() : in.readLine().split(' ', Qt::SkipEmptyParts);
    bool ok[5] = {false, false, false, false, false};
    int z = 0;
    arma::fvec3 p;
    if (w.size() >= 5) {
      z = w[0].toInt(&ok[0]);
      // The charge is parsed only to validate the line; its value is not kept.
      w[1].toDouble(&ok[1]);
      for (int c = 0; c < 3; ++c) p(c) = toAngstrom(w[c + 2].toDouble(&ok[c + 2]));
    }
    if (!(ok[0] && ok[1] && ok[2] && ok[3] && ok[4])) {
      qCritical() << " Something went wrong while loading CUBE file atoms ";
      return nullptr;
    }
    if (!p.is_finite()) {
      refuseCube("Problem with CUBE file!", "Line " + QString::number(k + 7) + " of " + base +
                                                " holds a position that is not a finite number: it is not loaded.");
      return nullptr;
    }
    mol->addCubeAtom(checkedZ(z, k + 1), p);
  }
  mol->finalize("CUBE");
  qDebug() << "Time elapsed CUBE loading = " << timer.elapsed() << " ms ";
  return mol.release();
}

// Same ownership rule as readCube. Values are read strictly in sequence, so each read must match
// the record layout byte for byte; any short read ends the load with nullptr.
Molecule* Molecule::readCubeb(const char* path) {
  qDebug() << "reading cube binary file";
  QElapsedTimer timer;
  timer.start();
  const QString file = QString::fromUtf8(path);
  if (!QFileInfo::exists(file)) {
    popDialog("Problem with CUBE binary file!",
              "The selected file " + QFileInfo(file).fileName() + " does not exist !", nullptr,
              QMessageBox::Critical, 1, "OK");
    qCritical() << "The selected file does not exist, or cannot be read!";
    return nullptr;
  }
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) {
    qDebug() << "problem opening file";
    return nullptr;
  }
  auto mol = std::make_unique<Molecule>();
  mol->setName(file);
  // Little-endian words: 4-byte record lengths, 8-byte integers (low half
  // used), 8-byte doubles.
  auto get = [&f](void* dst, qint64 n) { return f.read(static_cast<char*>(dst), n) == n; };
  auto i32 = [&](int& v) { return get(&v, 4); };
  auto i64 = [&](int& v) {
    qint64 w = 0;
    if (!get(&w, 8)) return false;
    // Keeping the low 32 bits preserves small negative numbers: -1 is stored as all ones and comes
    // back as -1, which checkedZ then turns into 120.
    v = static_cast<int>(static_cast<quint32>(w & 0xffffffff));
    return true;
  };
  auto dbl = [&](double& v) { return get(&v, 8); };
  int len = 0, count = 0;
  double origin[3];
  // Each record is framed by its length before and after the payload; both go into len, and here
  // they are read only to step over them.
  if (!i32(len) || !i64(count) || !dbl(origin[0]) || !dbl(origin[1]) || !dbl(origin[2]) || !i32(len)) return nullptr;
  for (int i = 0; i < 3; ++i) qDebug() << "origin[" << i << "] " << toAngstrom(origin[i]);
  arma::fmat33 edges, steps;
  for (int i = 0; i < 3; ++i) {
    int n = 0;
    double v[3];
    if (!i32(len) || !i64(n) || !dbl(v[0]) || !dbl(v[1]) || !dbl(v[2]) || !i32(len)) return nullptr;
    qDebug() << "dim[" << i << "] " << n;
    for (int c = 0; c < 3; ++c) steps(c, i) = toAngstrom(v[c]);
    edges.col(i) = steps.col(i) * float(n - 1);
  }
  const QString base = QFileInfo(file).fileName();
  // Step vectors that span no volume leave no cell for the atoms: the
  // grid reader refuses such a file too.
  if (spannedVolume(steps) == 0.0) {
    refuseCube("Problem with CUBE binary file!",
               "The axes of the CUBE binary file " + base + " span no volume: it is not loaded.");
    return nullptr;
  }
  mol->setCubeCell(edges);
  // No atom count bounds this loop; the record length does. An atom record holds one 8-byte
  // integer and four doubles, 8 + 32 = 40 bytes, and the first record of another length ends the
  // list. Some record must therefore follow the atoms: a file ending right after them fails at the
  // length read.
  for (int k = 0;; ++k) {
    if (!i32(len)) return nullptr;
    if (len != 40) break;
    int z = 0;
    double charge, x[3];
    if (!i64(z) || !dbl(charge) || !dbl(x[0]) || !dbl(x[1]) || !dbl(x[2]) || !i32(len)) return nullptr;
    if (!std::isfinite(x[0]) || !std::isfinite(x[1]) || !std::isfinite(x[2])) {
      refuseCube("Problem with CUBE binary file!", "Atom record " + QString::number(k + 1) + " of " + base +
                                                       " holds a position that is not a finite number: it is not loaded.");
      return nullptr;
    }
    mol->addCubeAtom(checkedZ(z, k + 1), {toAngstrom(x[0]), toAngstrom(x[1]), toAngstrom(x[2])});
  }
  mol->finalize("CUBE");
  f.close();
  qDebug() << "Time elapsed CUBEB loading = " << timer.elapsed() << " ms ";
  return mol.release();
}
