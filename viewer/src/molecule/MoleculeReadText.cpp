// Readers of PDB and XYZ coordinate files into a model.
#include <cmath>

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include "commons/UsefullFunctions.h"
#include "molecule/Molecule.h"

namespace {

// Columns from..to (from 1) of a fixed-column line; empty beyond its end.
QString cols(const QString& line, int from, int to) { return line.mid(from - 1, to - from + 1); }

// Trimming and lowercasing come first, so "CL", "cl" and " Cl" all give "Cl", the spelling looked
// up in Atom::properties. Blank text gives an empty string.
QString capitalised(const QString& s) {
  const QString t = s.trimmed().toLower();
  return t.isEmpty() ? t : t.left(1).toUpper() + t.mid(1);
}

}  // namespace

// Reads the file in one pass and returns a new model, or nullptr after a dialog and a log entry.
// Helix and sheet ranges are only collected in the loop and applied after it, when the residues
// they name exist.
Molecule* Molecule::readPDB(const char* path) {
  const QString file = QString::fromUtf8(path);
  QFile f(file);
  if (!QFileInfo::exists(file) || !f.open(QIODevice::ReadOnly | QIODevice::Text)) {
    popDialog("Problem with PDB file!", "The selected file " + QFileInfo(file).fileName() + " does not exist !",
              nullptr, QMessageBox::Critical, 1, "OK");
    qCritical() << "The selected file does not exist, or cannot be read!";
    return nullptr;
  }
  // The element table has to be filled before the loop, which tests species against it and
  // dereferences the record it finds.
  Atom::initProperties();
  auto* mol = new Molecule();
  // These values stand when the file has no COMPND or CRYST1 record; such a record replaces them
  // further down.
  mol->setName(file);
  mol->setSpaceGroup("P 1");
  mol->setDimensions(20, 20, 20);
  mol->setAngles(90, 90, 90);
  mol->setUnitCell();
  mol->setRecipeCell();
  // The limits start reversed, minimum high and maximum low, so that the first atom can set both.
  mol->min = {1000, 1000, 1000};
  mol->max = {-1000, -1000, -1000};
  QList<QPair<int, int>> helices, sheets;
  // Columns 23 to 26 can hold only -999 to 9999, so this start value differs from any residue
  // number and the first atom always opens a residue.
  int previous = -10000;
  QString resname, chain;
  int count = 0;
  Atom* last = nullptr;
  int lineNo = 0;
  QTextStream in(&f);
  while (!in.atEnd()) {
    const QString line = in.readLine();
    ++lineNo;
    const QString head = line.left(6);
    // "ENDMDL" contains "END" too, so of a file with several models only the first is read.
    if (head.contains("END")) break;
    if (head.contains("COMPND")) {
      mol->setName(cols(line, 11, 70).trimmed());
    } else if (head.contains("HELIX")) {
      helices << qMakePair(cols(line, 21, 25).trimmed().toInt(), cols(line, 33, 37).trimmed().toInt());
    } else if (head.contains("SHEET")) {
      sheets << qMakePair(cols(line, 23, 27).trimmed().toInt(), cols(line, 34, 38).trimmed().toInt());
    } else if (head.contains("CRYST1")) {
      mol->setDimensions(cols(line, 7, 15).trimmed().toFloat(), cols(line, 16, 24).trimmed().toFloat(),
                         cols(line, 25, 33).trimmed().toFloat());
      mol->setAngles(cols(line, 34, 40).trimmed().toFloat(), cols(line, 41, 47).trimmed().toFloat(),
                     cols(line, 48, 54).trimmed().toFloat());
      const QString sg = cols(line, 56, 66).trimmed();
      mol->setSpaceGroup(sg.isEmpty() ? QString("None") : sg);
      // The cell matrices depend on the lengths and angles, so they are rebuilt after both have
      // changed.
      mol->setUnitCell();
      mol->setRecipeCell();
    } else if (head.contains("ATOM") || head.contains("HETA")) {
      QString name = cols(line, 13, 16).trimmed();
      // The emptiness test guards line[16], which a line shorter than 17 characters does not have.
      // The flag is the lower-case letter, or 0 for a blank or a character above 255; an atom "CA"
      // with "B" here is named "CAb" below.
      const QChar alt = cols(line, 17, 17).isEmpty() ? QChar(' ') : line[16];
      const char flag = alt == ' ' || alt.unicode() > 255 ? 0 : alt.toLower().toLatin1();
      const float x = cols(line, 31, 38).trimmed().toFloat(), y = cols(line, 39, 46).trimmed().toFloat(),
                  z = cols(line, 47, 54).trimmed().toFloat();
      // toFloat turns blank or unreadable text into 0 but accepts "nan" and "inf", which this test
      // stops before they reach the extremes and the bonds.
      if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
        delete mol;
        const QString why = "Line " + QString::number(lineNo) + " of " + QFileInfo(file).fileName() +
                            " holds a coordinate that is not a finite number: it is not loaded.";
        qCritical().noquote() << why;
        popDialog("Problem with PDB file!", why, nullptr, QMessageBox::Critical, 1, "OK");
        return nullptr;
      }
      const float occ = cols(line, 55, 60).trimmed().toFloat(), b = cols(line, 61, 66).trimmed().toFloat();
      // The element comes from columns 77-78, else from the first letter of the atom name, else it
      // is "Unk". With those columns blank, "CA" is read as "C".
      QString species = capitalised(cols(line, 77, 78));
      if (!Atom::properties.contains(species)) {
        species = capitalised(name.left(1));
        if (!Atom::properties.contains(species)) {
          qWarning() << " Unknow element type : '" + species + "' !  Set to Unknown";
          species = "Unk";
        }
      }
      const int resnum = cols(line, 23, 26).trimmed().toInt();
      // A residue opens when its number differs from that of the atom before. Its name and chain
      // are read only here and carried over to its further atoms; a blank chain column keeps the
      // last chain seen.
      if (resnum != previous) {
        resname = cols(line, 18, 20).trimmed();
        if (resname.isEmpty()) resname = "Unknown";
        auto* r = new AminoAcid(resname, resnum);
        if (cols(line, 22, 22) != " " && !cols(line, 22, 22).isEmpty()) chain = cols(line, 22, 22);
        if (!chain.isEmpty()) r->setChain(chain);
        mol->aminoAcidMap.insert(resnum, r);
        mol->appendAmino(r);
        previous = resnum;
      }
      // The residue above has already taken the name in the file's own case; the atoms get it in
      // lower case, which the water test relies on.
      resname = resname.toLower();
      const bool water = resname == "hoh" || resname == "h2o" || resname == "wat";
      if (water && species != "H" && species != "O") species = "Water";
      if (flag) name += QChar(flag);
      // Atoms are numbered from 0 without gaps in file order. addSymmate uses these numbers to
      // find its copies, so no number may be skipped.
      auto* a = new Atom(name, resname, resnum, species, count++, flag, x, y, z, occ, water);
      a->setChem(species);
      a->setMult(1.0f);
      a->setChain(chain);
      const atomProperties* p = Atom::properties.value(species);
      a->setVdwRad(p->vdwRadius);
      a->setPval(static_cast<float>(p->valenceElectrons));
      a->setOrtep(55501);
      // B is divided down to a mean square displacement: a B of 15.79 gives u of about 0.2.
      const float u = static_cast<float>(b / 78.95683520922792);
      const arma::fmat33 U = arma::eye<arma::fmat>(3, 3) * u;
      // An isotropic tensor is u times the identity, so its axes are the unit vectors and its
      // three eigenvalues equal u; no decomposition is needed.
      const arma::fmat33 I(arma::fill::eye);
      const arma::fvec3 e = {u, u, u};
      a->setUij(&U);
      a->setUijEig(&I, &e);
      // A B the file gives is the atom's displacement in an export; a blank
      // field is none.
      if (!cols(line, 61, 66).trimmed().isEmpty()) a->setUvalues("UISO " + QString::number(u, 'f', 6));
      mol->updatesExtremes(a->getCoords());
      mol->addInAdjencyList(a, false);
      mol->aminos.last()->addAtom(a);
      last = a;
    } else if (head.contains("ANISOU")) {
      // The record is applied to the atom read last, without comparing serial numbers, so it has
      // to follow its own atom.
      if (!last) {
        qWarning() << " ANISOU record before any atom is left out: " << line;
        continue;
      }
      float v[6];
      // Six fields of seven columns, from 29-35 to 64-70, hold whole numbers in ten-thousandths:
      // 1234 becomes 0.1234. Their order is 11, 22, 33, 12, 13, 23, hence the indices in the
      // matrix below.
      for (int k = 0; k < 6; ++k) v[k] = cols(line, 29 + 7 * k, 35 + 7 * k).trimmed().toFloat() / 10000.0f;
      arma::fmat33 U = {{v[0], v[3], v[4]}, {v[3], v[1], v[5]}, {v[4], v[5], v[2]}};
      last->setUij(&U);
      // The eigenvalues stored with the ATOM line belong to the isotropic tensor and no longer fit
      // this one.
      last->resetUijEig();
      last->setUvalues("UANI");
    }
  }
  if (count == 0) {
    // Not a coordinate file (any bytes named .pdb): no empty model.
    delete mol;
    popDialog("Problem with PDB file!",
              "The file " + QFileInfo(file).fileName() + " holds no ATOM or HETATM record: it is not loaded.", nullptr,
              QMessageBox::Critical, 1, "OK");
    return nullptr;
  }
  // Both ends of a range are included, and numbers without a residue are skipped. Sheets are
  // applied after helices, so a residue in both ends up as a sheet.
  for (const auto& h : helices)
    for (int r = h.first; r <= h.second; ++r)
      if (AminoAcid* a = mol->aminoAcidMap.value(r, nullptr)) a->setSecondaryStructure(SEC_HELIX);
  for (const auto& s : sheets)
    for (int r = s.first; r <= s.second; ++r)
      if (AminoAcid* a = mol->aminoAcidMap.value(r, nullptr)) a->setSecondaryStructure(SEC_SHEET);
  mol->finalize("PDB");
  return mol;
}

Molecule* Molecule::readXYZ(const char* path) {
  const QString file = QString::fromUtf8(path);
  // Returns nullptr so that a failed check is a single return statement. The dialog text is the
  // same each time; the exact reason goes to the log.
  auto fail = [&](const char* ending) -> Molecule* {
    popDialog("Problem with XYZ file!",
              "The selected file " + QFileInfo(file).fileName() + " is probably not a valid XYZ file !", nullptr,
              QMessageBox::Critical, 1, "OK");
    qCritical() << " The selected file" << file << ending;
    return nullptr;
  };
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
    return fail(" is probably not a valid XYZ file as the atom number is missing on its first line!");
  QTextStream in(&f);
  bool ok = false;
  const int n = in.readLine().trimmed().toInt(&ok, 10);
  if (!ok) return fail(" is probably not a valid XYZ file as the atom number is missing on its first line!");
  // The second line is free text and is dropped, so atom i stands on line i + 3, the number used
  // in the message below.
  in.readLine();
  // Held by a smart pointer until the end, so each early return in the loop frees the partly built
  // model.
  auto mol = std::make_unique<Molecule>();
  mol->setDimensions(10, 10, 10);
  mol->setAngles(90, 90, 90);
  mol->setRecipeCell();
  Atom::initProperties();
  auto* res = new AminoAcid("XYZ", 1);
  mol->appendAmino(res);
  QString resname = "XYZ";
  int resnum = 1;
  mol->min = {10000, 10000, 10000};
  mol->max = {-10000, -10000, -10000};
  static const QRegularExpression kDigits("[0-9]");
  for (int i = 0; i < n; ++i) {
    if (in.atEnd()) return fail(" is probably not a valid XYZ file!");
    const QStringList w = in.readLine().split(' ', Qt::SkipEmptyParts);
    if (w.size() < 4) return fail(" is probably not a valid XYZ file!");
    bool okx = false, oky = false, okz = false;
    const float x = w[1].toFloat(&okx), y = w[2].toFloat(&oky), z = w[3].toFloat(&okz);
    if (!okx || !oky || !okz) return fail(" is probably not a valid XYZ file as a coordinate line is incorrect");
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
      const QString why = "Line " + QString::number(i + 3) + " of " + QFileInfo(file).fileName() +
                          " holds a coordinate that is not a finite number: it is not loaded.";
      qCritical().noquote() << why;
      popDialog("Problem with XYZ file!", why, nullptr, QMessageBox::Critical, 1, "OK");
      return nullptr;
    }
    // The fifth and sixth words are optional. A line without them keeps the values of the line
    // before; a sixth word that is not a whole number gives 1.
    if (w.size() >= 5) resname = w[4].trimmed();
    if (w.size() >= 6) {
      resnum = w[5].toInt(&ok, 10);
      if (!ok) resnum = 1;
    }
    QString label = w[0].simplified();
    // Digits are dropped from the label, so "C12" is looked up, and named, as "C". A label of
    // digits alone becomes empty and its species "Unk".
    label.remove(kDigits);
    const QString element = capitalised(label);
    const QString species = !element.isEmpty() && Atom::properties.contains(element) ? element : QString("Unk");
    auto* a = new Atom(label, resname, resnum, species, i, 0, x, y, z, 1.0f, false);
    a->setChem(species);
    a->setOrtep(55501);
    const atomProperties* p = Atom::properties.value(species);
    a->setPval(static_cast<float>(p->valenceElectrons));
    a->setVdwRad(p->vdwRadius);
    mol->updatesExtremes(a->getCoords());
    mol->addInAdjencyList(a, false);
    res->addAtom(a);
    // All atoms share one residue, which ends up with the name and number of the last line; each
    // atom keeps those it was built with.
    res->setName(resname);
    res->setNumAmino(resnum);
  }
  mol->finalize("XYZ");
  return mol.release();
}
