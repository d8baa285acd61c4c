// Sessions: a plain text file of one value per line that names the model and
// map files and keeps the colour mode, the symmetry mates, every atom's
// display state and the critical points whole. Reals carry six significant
// digits.
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <cstdlib>
#include <iostream>

#include "commons/UsefullFunctions.h"
#include "interface/Interface.h"
#include "maps/map3d.h"
#include "molecule/AminoAcid.h"
#include "molecule/Atom.h"
#include "molecule/Criticalpoint.h"
#include "molecule/Molecule.h"
#include "tree/Tree.h"
#include "viewer/Viewer.h"

namespace {

// The session's lines from a buffer read at once: a 10^5-atom session has
// 6.10^5 of them. Past the end every line is empty.
class SessionLines {
 public:
  // Takes over the buffer by value and keeps it for its own lifetime, because the lines handed out
  // by next() point straight into it.
  explicit SessionLines(QByteArray data) : data_(std::move(data)) {}
  // Hands out the next line as a view made with fromRawData, without copying its bytes, so a
  // result must be converted or copied before this object goes. For "a\r\nb" the first call finds
  // the line feed at 2, drops the carriage return and gives "a". The second finds no line feed,
  // takes the end of the buffer instead and gives "b".
  QByteArray next() {
    // A line feed closing the file leaves pos_ equal to the size, and that alone is not counted:
    // past_ rises only when a caller asks for one line more than there is.
    if (pos_ >= data_.size()) {
      ++past_;
      return QByteArray();
    }
    int end = data_.indexOf('\n', pos_);
    if (end < 0) end = data_.size();
    int len = end - pos_;
    if (len > 0 && data_.at(end - 1) == '\r') --len;
    QByteArray line = QByteArray::fromRawData(data_.constData() + pos_, len);
    pos_ = end + 1;
    return line;
  }
  // Decodes with the local 8-bit encoding because putText encodes with it. The two must change
  // together, or paths with accents would no longer match.
  QString text() { return QString::fromLocal8Bit(next()); }
  // Blanks simplified, 0 when not an integer.
  int simpleInt() { return next().simplified().toInt(); }
  // Blanks simplified, 0 when not a number.
  double real() { return next().simplified().toDouble(); }
  // The whole line, surrounding blanks ignored; -1 when not an integer.
  int wholeInt() {
    // The -1 matters to the callers: a flag tested with != 0 reads an unreadable line as set,
    // while a count of -1 makes a loop run no times.
    bool ok = false;
    const int v = next().trimmed().toInt(&ok, 10);
    return ok ? v : -1;
  }
  // An integer or nothing (blanks around ignored).
  bool strictInt(int* v) {
    // On failure *v is overwritten with 0, so a caller has to look at the result and not at the
    // value. An empty line, such as one past the end, fails here.
    bool ok = false;
    *v = next().trimmed().toInt(&ok, 10);
    return ok;
  }
  bool strictReal(float* v) {
    bool ok = false;
    *v = next().simplified().toFloat(&ok);
    return ok;
  }
  // Counts requests beyond the buffer. It stays 0 for a file that holds exactly the lines asked
  // for, which lets loadSession tell a session that is too short from a complete one.
  int pastEnd() const { return past_; }

 private:
  QByteArray data_;
  int pos_ = 0;
  // Number of lines asked for after the buffer ran out.
  int past_ = 0;
};

void putReal(QByteArray& out, double v) {
  out += QByteArray::number(v, 'g', 6);
  out += '\n';
}
void putInt(QByteArray& out, int v) {
  out += QByteArray::number(v);
  out += '\n';
}
void putText(QByteArray& out, const QString& s) {
  // A line feed inside a value would shift every line after it.
  QString one = s;
  // The text comes back with a blank where the line feed was, so such a value is not restored
  // exactly, but the line count of the record holds.
  one.replace('\n', ' ');
  out += one.toLocal8Bit();
  out += '\n';
}
void putColor(QByteArray& out, const QColor& c) {
  putInt(out, c.red());
  putInt(out, c.green());
  putInt(out, c.blue());
}
void putVector(QByteArray& out, const arma::fvec3& v) {
  for (int k = 0; k < 3; ++k) putReal(out, static_cast<double>(v(k)));
}

QString lastComponent(const QString& path) { return QFileInfo(path).fileName(); }

}  // namespace

// Builds the whole session in memory, in exactly the order in which loadSession takes the lines
// back. The format carries no field names, so a line added, dropped or moved here needs the same
// change there. Without a model the result is empty.
QByteArray Interface::sessionText() const {
  QByteArray out;
  if (!mol) return out;
  // The reserve is only an estimate, as the array grows when needed. Twelve bytes is the least an
  // atom takes: six values of one digit, each with its line feed.
  out.reserve(64 + 12 * mol->getNbAtomsInModel() + 200 * viewer->getNbCp());
  // "VERSION= " is nine characters long, with its blank at offset 8. loadSession cuts the number
  // out by that position, so the spelling of this prefix is part of the format.
  out += "VERSION= " + QByteArray::number(currentVersion) + "\n";
  putText(out, viewer->getWorkfile());
  putInt(out, viewer->getNbMapsLoaded());
  for (int i = 0; i < viewer->getNbMapsLoaded(); ++i) putText(out, viewer->getMap3D(i)->mapFile);
  putInt(out, viewer->getAtomColorMode());
  // The codes are written with their sign: loadSession takes a negative one as a mate that was
  // generated and then deleted.
  const QList<int> mates = mol->getSymmates();
  putInt(out, mates.size());
  for (int code : mates) putInt(out, code);
  // An atom's record holds neither a name nor a number. It is matched on loading by its position
  // alone, so the walk over residues and then atoms must be the same on both sides.
  for (int r = 0; r < mol->getNbAminoAcid(); ++r) {
    const AminoAcid* res = mol->getAminoAcid(r);
    for (int k = 0; k < res->getNbAtom(); ++k) {
      const Atom* a = res->getAtom(k);
      putInt(out, a->getIsVisible() ? 1 : 0);
      putColor(out, a->getColor());
      putInt(out, a->getEllipsdrawn() ? 1 : 0);
      putInt(out, a->getViewmode());
    }
  }
  const QList<Criticalpoint*> cps = viewer->getCpLists();
  putInt(out, cps.size());
  for (const Criticalpoint* cp : cps) {
    putInt(out, cp->kind);
    putText(out, cp->type);
    putText(out, cp->title);
    putText(out, cp->name);
    // ortep2 goes out before ortep1, and the reader takes them in that order as mateCode and
    // partner.
    putInt(out, cp->ortep2);
    putInt(out, cp->ortep1);
    for (double v : {cp->rho, cp->laplacian, cp->lambda1, cp->lambda2, cp->lambda3}) putReal(out, v);
    putVector(out, cp->eigenvector1);
    putVector(out, cp->eigenvector2);
    putVector(out, cp->eigenvector3);
    putReal(out, cp->ellipticity);
    putVector(out, cp->position);
    // Each path is preceded by its number of points, three lines per point, since nothing else
    // marks where it ends.
    putInt(out, cp->path1.size());
    for (const arma::fvec3& p : cp->path1) putVector(out, p);
    putInt(out, cp->path2.size());
    for (const arma::fvec3& p : cp->path2) putVector(out, p);
    putInt(out, cp->atom1);
    putInt(out, cp->atom2);
    putInt(out, cp->shown ? 1 : 0);
    putInt(out, cp->pathShown ? 1 : 0);
    putColor(out, cp->color);
    putColor(out, cp->pathColor);
  }
  return out;
}

// Returns true only once the file is committed, and tells the user about a failure itself, so
// callers need no message of their own.
bool Interface::writeSession(const QString& path) {
  if (!mol) return false;
  const QByteArray text = sessionText();
  // The old session stays whole until the new one is complete on disk.
  QSaveFile f(path);
  // The tests run left to right and stop at the first failure, so commit(), which puts the new
  // file in place of the old one, is reached only after every byte was accepted.
  if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit()) {
    // The reason is taken before cancelWriting(), so that the message reports the failure that led
    // here.
    const QString why = f.errorString();
    f.cancelWriting();
    qCritical().noquote() << " The session could not be written to \"" + path + "\" : " + why;
    popDialog("Session not saved", "The session could not be written to\n" + path + "\n\n" + why, this,
              QMessageBox::Critical, 0);
    return false;
  }
  return true;
}

// False stands for no model, a cancelled file dialog or a failed write alike. load_Session relies
// on this to keep the current session in all three cases.
bool Interface::saveSession() {
  if (!mol) {
    popDialog("Warning", "Please load a molecule first !", this, QMessageBox::Warning, 1, "OK");
    qWarning() << " Load a molecule first ";
    return false;
  }
  const QString path = askSaveFileName(this, "Select a save session file name", viewer->getWorkdir(),
                                       "ZNV files (*.znv);;All files (*)");
  if (path.isEmpty()) return false;
  if (!writeSession(path)) return false;
  const QString full = QFileInfo(path).absoluteFilePath();
  std::cout << kInfoPrefix << " Session saved under file \t " << full.toStdString() << std::endl;
  viewer->setSessionfile(full);
  refreshSummaryTree();
  add_to_recent(path);
  return true;
}

void Interface::load_Session() {
  if (mol) {
    const int answer = popDialog("ZernaViewer", "Do you want to save this session before loading another one?", this,
                                 QMessageBox::Warning, 3, "Yes", "No", "Cancel");
    // A save that was cancelled or failed keeps the current session.
    if (answer == 0 && !saveSession()) return;
    // popDialog answers with the index of the button: 0 for Yes, 1 for No. Cancel gives 2, and it
    // ends here with any other answer, so only an explicit No goes on without saving.
    if (answer != 0 && answer != 1) return;
  }
  loadSession(QString());
}

// Mode 0 reads the model from the cube and then its grid as a map. Any other mode adds just the
// map, and needs a model already loaded.
void Interface::loadSessionCube(const QString& path, int mode) {
  if (path.isEmpty()) return;
  if (mode == 0) {
    if (!loadMolecule(&Molecule::readCube, path, false)) return;
  } else if (!mol) {
    return;
  }
  viewer->loadmap(path, "CUBE");
}

// Restores a session in the order sessionText wrote it: version, model, maps, colour mode, mates,
// atoms, critical points. An empty path asks the user for a file. The order matters beyond the
// format, since maps, mates and atom records all need the model that precedes them.
void Interface::loadSession(QString path) {
  if (path.isEmpty()) {
    path = askOpenFileName(this, "Open a saved session", viewer->getWorkdir(), "ZNV files (*.znv);;All files (*)");
    if (path.isEmpty()) return;
  }
  if (!QFileInfo::exists(path)) return;
  QElapsedTimer clock;
  clock.start();
  unloadMol(false);

  QFile file(path);
  QByteArray data;
  if (file.open(QIODevice::ReadOnly)) data = file.readAll();
  file.close();
  SessionLines in(data);
  const QString name = QFileInfo(path).fileName();
  std::cout << kInfoPrefix << "Loading Session file \t " << name.toStdString() << std::endl;
  auto fail = [&](int n, const QString& extra = QString()) {
    if (n == 1)
      qCritical().noquote() << " Something went wrong (1) when loading file \"" + extra + "\" from Saved Session \"" +
                                   name + "\"";
    else
      qCritical().noquote() << QString(" Something went wrong (%1) when loading Saved Session \"").arg(n) + name + "\"";
  };

  // Version: the six characters from offset 8, the blank after "VERSION=".
  const QString head = in.text();
  bool ok = false;
  // From "VERSION= 12" the cut gives " 12", hence 12. The six characters include the blank, which
  // leaves room for five digits.
  const int version = head.mid(8, 6).trimmed().toInt(&ok, 10);
  if (!ok) {
    qCritical() << " This save file is probably not compatible with the current ZernaViewer version";
    return;
  }
  if (!head.contains("VERSION=")) {
    qCritical() << " This save file is not compatible with the current ZernaViewer version";
    return;
  }
  // Another version number gives only a warning, and the load goes on.
  if (version != currentVersion)
    qWarning() << " This save file may not be compatible with the current ZernaViewer version";
  std::cout << kInfoPrefix << "Current version / Save file version : " << currentVersion << "/" << version
            << std::endl;

  // The model, by what its name contains.
  const QString molPath = in.text();
  // Only the file name decides the type, so a folder called "old.pdb" does not make a parameter
  // file look like a PDB file.
  const QString molName = lastComponent(molPath);
  if (molName.contains(".pdb") || molName.contains(".PDB")) {
    std::cout << kInfoPrefix << "Assuming input file if PDB" << std::endl;
    loadMolecule(&Molecule::readPDB, molPath, false);
  } else if (molName.contains(".cube") || molName.contains(".CUBE")) {
    std::cout << kInfoPrefix << "Assuming input file if CUBE" << std::endl;
    loadSessionCube(molPath, 0);
  } else if (molName.contains(".xyz", Qt::CaseInsensitive)) {
    std::cout << kInfoPrefix << "Assuming input file if XYZ" << std::endl;
    loadMolecule(&Molecule::readXYZ, molPath, false);
  } else {
    std::cout << kInfoPrefix << "Assuming input file if ZERNA" << std::endl;
    loadZernaFile(molPath, false);
  }
  // The loaders are judged by whether a model now exists, not by what they return.
  if (!mol) {
    fail(1, molPath);
    return;
  }

  int maps = 0;
  // A failure from here on ends the load with the model still in place, and the path does not
  // become the viewer's session file or a recent one.
  if (!in.strictInt(&maps) || maps < 0) return fail(2);
  for (int i = 0; i < maps; ++i) {
    const QString mapPath = in.text();
    const QString mapName = lastComponent(mapPath);
    if (mapName.contains(".xplor") || mapName.contains(".XPLOR")) {
      std::cout << kInfoPrefix << "Assuming map file if XPLOR" << std::endl;
      // An XPLOR map goes straight to the viewer, while any other name is taken for a cube.
      viewer->loadmap(mapPath, "XPLOR");
    } else if (!(i == 0 && mapPath == molPath)) {
      // When the model came from a cube, loadSessionCube has already read its grid. With the maps
      // a.cube and b.cube for the model a.cube, the first entry is skipped and b.cube is loaded.
      std::cout << kInfoPrefix << "Assuming map file if CUBE" << std::endl;
      loadSessionCube(mapPath, 1);
    }
  }

  int colorMode = 0;
  if (!in.strictInt(&colorMode) || colorMode < 0) return fail(3);
  // The atoms are drawn once, at the end.
  static const AtomColorMode modes[] = {CHEMICAL_SPECIES, B_EQUIVALENT, RESIDUE, SYMMETRY_MATES, UNIQUE_COLOR};
  // A mode above 4 has no entry in the table and leaves the mode unchanged. The colours set here
  // are provisional, because each atom's saved colour is applied further down.
  if (colorMode <= 4) {
    viewer->setAtomColorMode(modes[colorMode]);
    viewer->changeAllAtomColorsMode(modes[colorMode], false);
  }

  int mates = 0;
  if (!in.strictInt(&mates) || mates < 0) return fail(4);
  QList<int> deleted;
  for (int i = 0; i < mates; ++i) {
    int code = 0;
    if (!in.strictInt(&code)) return fail(5);
    // Every mate is generated first, deleted ones too: the code -65501 generates 65501 and puts it
    // on the list for deletion after the size update.
    viewer->genSymmate(std::abs(code), false);
    if (code < 0) deleted << -code;
  }
  // The model keeps the extent it had with every mate shown, as when saved.
  if (mates > 0) mol->updateMolSize();
  for (int code : deleted) mol->delSymmate(QString::number(code));
  if (mates > 0) viewer->updateGenSym(true);

  // One record per atom of the model as it now stands. The view toggles an
  // atom's ellipsoid: only a differing state is passed on.
  const QList<int>& drawnList = viewer->getEllipsoidAtoms();
  // A copy taken before the loop, so the toggles below cannot change what an atom is compared
  // with.
  const QSet<int> drawn(drawnList.begin(), drawnList.end());
  bool anyEllipsoid = false;
  for (int r = 0; r < mol->getNbAminoAcid(); ++r) {
    AminoAcid* res = mol->getAminoAcid(r);
    for (int k = 0; k < res->getNbAtom(); ++k) {
      Atom* a = res->getAtom(k);
      a->setVisibleState(in.wholeInt() != 0);
      // The initialisers of one declaration run from left to right, so the three lines are read as
      // red, green, blue. Written as arguments of QColor the calls could run in any order.
      const int red = in.wholeInt(), green = in.wholeInt(), blue = in.wholeInt();
      a->setColor(QColor(red, green, blue, 255));
      const bool ellipsoid = in.wholeInt() != 0;
      a->setEllipsdrawn(ellipsoid);
      if (ellipsoid != drawn.contains(a->getNumber())) viewer->add_one_ellips(a->getNumber());
      anyEllipsoid = anyEllipsoid || ellipsoid;
      a->setViewmode(in.wholeInt());
    }
  }
  if (anyEllipsoid) viewer->setEllipsDisplayLists();
  if (in.pastEnd() > 0)
    qWarning().noquote() << " The session \"" + name + "\" holds fewer atoms than the molecule it names: the file " +
                                "changed since the session was saved";

  int count = 0;
  // No count, or a count of 0, skips the points and still finishes the session.
  if (in.strictInt(&count) && count >= 1) {
    for (int c = 0; c < count; ++c) {
      const int kind = in.simpleInt();
      const QString description = in.text();
      const QString label = in.text().simplified();
      const QString source = in.text().simplified();
      const int mateCode = in.simpleInt();
      const int partner = in.simpleInt();
      double values[5];
      for (double& v : values) v = in.real();
      arma::fvec3 vectors[3];
      for (arma::fvec3& v : vectors)
        for (int k = 0; k < 3; ++k) v(k) = static_cast<float>(in.real());
      const double ellipticity = in.real();
      // The first two coordinates read as 0 when unreadable, but the third must be a number. A
      // file that breaks off inside a point is therefore noticed at its last line.
      auto point = [&](arma::fvec3* p) {
        (*p)(0) = static_cast<float>(in.real());
        (*p)(1) = static_cast<float>(in.real());
        return in.strictReal(&(*p)(2));
      };
      arma::fvec3 position(arma::fill::zeros);
      if (!point(&position)) return fail(5);
      QList<arma::fvec3> path1, path2;
      for (QList<arma::fvec3>* side : {&path1, &path2}) {
        const int n = in.wholeInt();
        for (int k = 0; k < n; ++k) {
          arma::fvec3 p(arma::fill::zeros);
          if (!point(&p)) return fail(5);
          side->append(p);
        }
      }
      const int atom1 = in.wholeInt(), atom2 = in.wholeInt();
      const bool shown = in.wholeInt() != 0, pathShown = in.wholeInt() != 0;
      int rgb[6];
      for (int& v : rgb) v = in.wholeInt();
      // The three texts were read as type, title and name but are passed as name, title and, after
      // the paths, type, to suit the constructor.
      auto* cp = new Criticalpoint(kind, source, label, position, path1, path2, description, atom1, atom2, shown,
                                   pathShown, QColor(rgb[0], rgb[1], rgb[2]), QColor(rgb[3], rgb[4], rgb[5]),
                                   0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, vectors[0], vectors[1], vectors[2], partner,
                                   viewer->getEllipsoidCps(), viewer->getAxisCps());
      // The record keeps double precision where the point does.
      cp->rho = values[0];
      cp->laplacian = values[1];
      cp->lambda1 = values[2];
      cp->lambda2 = values[3];
      cp->lambda3 = values[4];
      cp->ellipticity = ellipticity;
      viewer->add_one_cp(cp);
      // Set after add_one_cp, so that the saved code is the one that stands whatever happens to
      // the field there.
      cp->ortep2 = mateCode;
    }
    tree->updateTree(mol);
    viewer->setCpsDisplayList();
    viewer->setBpsDisplayList(0);
  }

  // The drawing left out during the load is done here, after every colour, state and position is
  // final.
  viewer->updateVisibleAtomColors(false);
  viewer->fitCameraToMol();
  viewer->setAtomsDisplayList();
  std::cout << kInfoPrefix << "Session " << name.toStdString() << " ... loaded apparently successfully" << std::endl;
  viewer->setSessionfile(QFileInfo(path).absoluteFilePath());
  add_to_recent(path);
  refreshSummaryTree();
  qDebug() << " Session restored in " << clock.elapsed() << " ms";
}
