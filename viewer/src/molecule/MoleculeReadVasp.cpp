// Readers of the structure of POSCAR and AECCAR files (lattice vectors,
// species, counts, Direct or Cartesian positions) into a model.
#include <cmath>

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include "commons/UsefullFunctions.h"
#include "molecule/Molecule.h"

namespace {

QStringList blankWords(const QString& l) { return l.split(' ', Qt::SkipEmptyParts); }

}  // namespace

// Both kinds: `aeccar` selects the header check and messages of charge
// files, whose grid after the positions is left unread.
Molecule* Molecule::readVasp(const char* path, bool aeccar) {
  const QString file = QString::fromUtf8(path);
  // Shows the dialog, logs the longer text and returns nullptr, so that each failed check below is
  // one return.
  auto refuse = [&](const QString& title, const QString& text, const QString& log) -> Molecule* {
    popDialog(title, text, nullptr, QMessageBox::Critical, aeccar ? 1 : 0, "OK");
    qCritical() << log;
    return nullptr;
  };
  QFile f(file);
  if (!QFileInfo::exists(file) || !f.open(QIODevice::ReadOnly | QIODevice::Text)) {
    const QString t = "The selected file " + QFileInfo(file).fileName() + " does not exist !";
    return refuse(aeccar ? "Problem with AECCAR file!" : "Error", t, "The selected file does not exist, or cannot be read!");
  }
  if (aeccar && !checkFile(path, "AECCAR"))
    return refuse("Problem with AECCAR file!",
                  "The selected file " + QFileInfo(file).fileName() + " is probably not a valid AECCAR file !",
                  " The selected file " + file + " is probably not a valid AECCAR file !");
  QTextStream in(&f);
  // The first line is a free title and is not kept.
  in.readLine();
  bool okScale = false;
  float s = in.readLine().trimmed().toFloat(&okScale);
  arma::fmat33 L(arma::fill::zeros);  // columns: the lattice vectors
  bool header = okScale;
  // Line k fills column k: a second vector "0 5 5" gives L(0,1) = 0, L(1,1) = 5 and L(2,1) = 5. A
  // short line only clears the flag and leaves zeros, so that the refusal happens once, after the
  // whole header is read.
  for (int k = 0; k < 3; ++k) {
    const QStringList w = blankWords(in.readLine());
    if (w.size() < 3) header = false;
    for (int c = 0; c < 3 && c < w.size(); ++c) L(c, k) = w[c].toFloat();
  }
  QStringList species = blankWords(in.readLine());
  const QStringList counts = blankWords(in.readLine());
  if (!header || in.atEnd())
    return refuse("Error", "The header of " + QFileInfo(file).fileName() + " (scale, lattice vectors) is incomplete",
                  "The header of " + file + " (scale, lattice vectors) is incomplete");
  // Species and counts are paired by position, as "Na Cl" with "4 4". Equal lengths are what allow
  // counts[i] to be indexed by species below.
  if (species.size() != counts.size())
    return refuse("Error", "Error in the number of atoms", "Error in the number of atoms");
  // A negative scale is the cell's volume in Å³; a zero one, a lattice that
  // spans no volume or a value that is not finite leave no cell to build on.
  const double V0 = spannedVolume(L);
  // This test comes before the two for zero because a NaN compares unequal to zero and would pass
  // both.
  if (!std::isfinite(s) || !L.is_finite())
    return refuse("Error", "The scale or a lattice vector of " + QFileInfo(file).fileName() + " is not a finite number",
                  "The scale or a lattice vector of " + file + " is not a finite number");
  if (s == 0.0f)
    return refuse("Error", "The scale factor of " + QFileInfo(file).fileName() + " is zero",
                  "The scale factor of " + file + " is zero");
  if (V0 == 0.0)
    return refuse("Error", "The lattice vectors of " + QFileInfo(file).fileName() + " span no volume",
                  "The lattice vectors of " + file + " span no volume");
  // From here on the scale is a plain factor on lengths: a vector of length 2 with a scale of 2.5
  // gives a cell edge of 5.
  s = vaspScale(s, V0);
  Atom::initProperties();
  auto mol = std::make_unique<Molecule>();
  mol->setName(file);
  const arma::fvec3 a1 = L.col(0), a2 = L.col(1), a3 = L.col(2);
  // Angle in degrees from the scalar product. The volume test above has ruled out vectors of zero
  // length, so the division is defined; the scale would cancel out and is left aside.
  auto angle = [](const arma::fvec3& u, const arma::fvec3& v) {
    return static_cast<float>(std::acos(static_cast<double>(arma::dot(u, v) / (arma::norm(u) * arma::norm(v)))) *
                              180.0 / 3.1415926536);
  };
  mol->setDimensions(s * arma::norm(a1), s * arma::norm(a2), s * arma::norm(a3));
  // Each angle lies between the two other axes: alpha between the second and third vectors, beta
  // between the first and third, gamma between the first and second.
  mol->setAngles(angle(a2, a3), angle(a1, a3), angle(a1, a2));
  mol->setRecipeCell();
  // Taken only once the cell is set. The model knows the cell by lengths and angles alone, so its
  // axes may point differently from the file's vectors; this is why every position goes through
  // fractions before it becomes orthogonal.
  const arma::fmat33 F = mol->getFracToOrth();
  auto* res = new AminoAcid("mol", 1);
  mol->appendAmino(res);
  mol->min = mol->fMin = {1000, 1000, 1000};
  mol->max = mol->fMax = {-1000, -1000, -1000};
  QString mode = in.readLine();
  int lineNo = 8;  // of the mode line; positions follow it
  if (mode.trimmed().startsWith('S', Qt::CaseInsensitive)) {
    mode = in.readLine();
    ++lineNo;
  }
  // The mode is its first letter, in any case: Direct, or Cartesian
  // ("C", "K"); Cartesian positions are taken to fractions through the
  // file's own lattice vectors, so they sit right in the rebuilt cell.
  const QChar m = mode.trimmed().isEmpty() ? QChar() : mode.trimmed()[0].toUpper();
  if (m != 'D' && m != 'C' && m != 'K')
    return refuse("Error", "Keyword expected : Direct or Cartesian", "Keyword expected : Direct or Cartesian");
  const bool cartesian = m != 'D';
  // The inverse exists because lattices without volume were refused above. With edges of 4 along
  // the axes, a Cartesian 2 becomes the fraction 0.5.
  const arma::fmat33 Linv = cartesian ? arma::fmat33(arma::inv(L)) : arma::fmat33(arma::fill::eye);
  int number = 0;
  for (int i = 0; i < species.size() && !in.atEnd(); ++i) {
    const int n = counts[i].toInt();
    if (!Atom::properties.contains(species[i])) {
      qWarning() << " Unknow element type : '" << species[i] << "' !";
      qWarning() << " Element " << species[i] << " set to 'Unk'";
      // The list entry itself is replaced, so the atom names, the species and the record lookup
      // below all use "Unk".
      species[i] = "Unk";
    }
    for (int k = 1; k <= n; ++k) {
      // Only the first three words are used; anything after them, such as movement flags, is
      // ignored.
      const QStringList w = blankWords(in.readLine());
      ++lineNo;
      if (w.size() < 3)
        return refuse("Error", "A position line of " + QFileInfo(file).fileName() + " is missing or short",
                      "A position line of " + file + " is missing or short");
      arma::fvec3 frac = {w[0].toFloat(), w[1].toFloat(), w[2].toFloat()};
      if (!frac.is_finite())
        return refuse("Error",
                      "Line " + QString::number(lineNo) + " of " + QFileInfo(file).fileName() +
                          " holds a position that is not a finite number",
                      "Line " + QString::number(lineNo) + " of " + file + " holds a position that is not a finite number");
      if (cartesian) frac = Linv * frac;  // the scale multiplies both sides
      const arma::fvec3 p = F * frac;
      // The name counts within the species entry, as Na1, Na2, then Cl1, while the atom number
      // runs on from 0 over all species.
      auto* a = new Atom(species[i] + QString::number(k), "mol", 1, species[i], number++, 0, p(0), p(1), p(2), 1.0f,
                         false);
      a->setChem(species[i]);
      a->setFracCoords(frac(0), frac(1), frac(2));
      a->setMult(1.0f);
      a->setOrtep(55501);
      const atomProperties* rec = Atom::properties.value(species[i]);
      a->setPval(static_cast<float>(rec->valenceElectrons));
      a->setVdwRad(rec->vdwRadius);
      mol->updatesExtremes(p);
      mol->updatesExtremesf(frac);
      mol->addInAdjencyList(a, false);
      res->addAtom(a);
    }
  }
  mol->setSpaceGroup("Unknown");
  // Lattice letter and centring flag must be set before setSymOps, which reads both to decide on
  // extra operators. With "P" and false, the identity stays the only one.
  mol->setLatmode("P");
  mol->setCentro(false);
  mol->setSymOps(QStringList{"X,Y,Z"});
  mol->setCenter();
  mol->setUnitCell();
  // Needs the operators and the centre set above, as it places the centre of every symmetry copy
  // from them.
  mol->setSymmatescenters(1.0f);
  // Records how many residues and bond lists belong to the file itself. addSymmate copies only the
  // first initnbaa residues, so this has to wait until all atoms are in.
  mol->initnbaa = mol->aminos.size();
  mol->initnbat = mol->adjencyList.size();
  mol->fileType = "POSCAR";
  return mol.release();
}

Molecule* Molecule::readPOSCAR(const char* path) { return readVasp(path, false); }

Molecule* Molecule::readAECCAR(const char* path) { return readVasp(path, true); }
