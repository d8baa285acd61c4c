// The viewer's model of one structure: residues and atoms, bond graph, cell,
// symmetry operators and mates, local frames, constraint sets and the
// parameter-file header it must give back; with the readers and writers.
#pragma once

#include <armadillo>
#include <array>
#include <memory>
#include <vector>

#include <QList>
#include <QHash>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include "maps/armabox.h"
#include "molecule/AminoAcid.h"
#include "molecule/Atom.h"
#include "molecule/Symop.h"
#include "selection/ConstraintSet.h"

// Where one symmetry copy of the molecule lies: the ORTEP code producing it
// (operator code plus the cell shifts) and its centre, orthogonal Angstrom.
struct symMarks {
  int ortep = 0;
  arma::fvec3 center{arma::fill::zeros};
};

// One record of a parameter file as read: its keyword ("" for comments and
// lines the viewer does not know) and its lines, continuation lines
// included. The writer gives back every record it does not rebuild.
struct ParRecord {
  QString keyword;
  QStringList lines;
};

class Molecule {
 public:
  Molecule();
  ~Molecule();
  Molecule(const Molecule&) = delete;
  Molecule& operator=(const Molecule&) = delete;

  // ---- readers, finishing, writers
  static Molecule* readZerna(const char* path);
  static Molecule* readPDB(const char* path);
  static Molecule* readXYZ(const char* path);
  static Molecule* readLSQREF(const char* path);
  static Molecule* readPOSCAR(const char* path);
  static Molecule* readCube(const char* path);
  static Molecule* readCubeb(const char* path);
  static Molecule* readAECCAR(const char* path);
  static bool checkFile(const char* path, const QString& kind);
  void finalize(const QString& fileType);
  void setSymOps(const QStringList& cards);
  void setKappasets();
  void setKappaConstraints(const QList<int>& kappaSets);
  void setConstraints();
  int writeZerna(QString path);
  int writeZerna(QString path, bool mates);
  // -1 when the file cannot be written; else the number of atom names cut
  // to the four columns of a PDB name.
  int writePDB(QString path, bool mates = false);
  int writeXYZ(QString path, bool mates = false);

  // ---- identity and header
  QString getName() const { return name; }
  void setName(QString v) { name = v; }
  QString getFileType() const { return fileType; }
  QString getSpaceGroup() const { return spaceGroup; }
  void setSpaceGroup(QString v) { spaceGroup = v; }
  QString getLatmode() const { return latmode; }
  void setLatmode(QString v) { latmode = v; }
  bool getCentro() const { return centro; }
  void setCentro(bool v) { centro = v; }
  bool getIsProtein() const { return isProtein; }
  void setIsProtein(bool v) { isProtein = v; }
  float getLambda() const { return lambda; }
  void setLambda(float v) { lambda = v; }
  QList<float> getScale() const { return scale; }
  float getFmult() const { return fmult; }
  QList<float> getUover() const { return uover; }
  float getKSol() const { return kSol; }
  float getBSol() const { return bSol; }
  QString getExt() const { return ext; }
  QStringList getKappa() const { return kappaLines; }
  QStringList getAnhar() const { return anhar; }
  QString getEquiv() const { return equiv; }
  const QList<ParRecord>& getRecords() const { return records; }

  // ---- counters
  int getNbAtoms() const { return nbAtoms; }
  void setNbAtoms(int v) { nbAtoms = v; }
  int getNbDummyAtoms() const { return nbDummyAtoms; }
  int getInitNbDummyAtoms() const { return nbDummyAtoms; }
  int getInitnbaa() const { return initnbaa; }
  void setInitnbaa(int v) { initnbaa = v; }
  int getInitnbat() const { return initnbat; }
  void setInitnbat(int v) { initnbat = v; }
  int getNbAminoAcid() const { return aminos.size(); }
  int getNbAtomsInModel() const { return adjencyList.size(); }

  // ---- residues and atoms
  QList<AminoAcid*> getAminos() const { return aminos; }
  AminoAcid* getAminoAcid(int i) const { return aminos[i]; }
  void appendAmino(AminoAcid* a) { aminos.append(a); }
  int getAmino(QString name, int number, int ortep) const;
  int getDummyAANumber() const { return aminos.last()->getNumAmino(); }
  Atom* getAtom(int i) const { return adjencyList[i]->first(); }
  Atom* getAtom2(int number) const;
  int getAtom(QString name, int residueNumber) const;
  int getAtom(QString name, int residueNumber, int ortep) const;
  int getAtom(QString text) const;
  Atom* getAtomInstance(QString text) const;
  int getDummyAtom(QString name) const;

  // ---- bond graph
  void addInAdjencyList(Atom* atom, bool clear);
  bool setAdjancencyAtoms(Atom* a, Atom* b);
  QList<QList<Atom*>*>* getAdjencyList() { return &adjencyList; }
  QList<Atom*>* getLinkedAtoms(Atom* atom) const { return adjencyList[atom->getNumber()]; }
  QList<Atom*>* getLinkedAtoms(int i) const { return adjencyList[i]; }

  // ---- cell
  void setDimensions(float a, float b, float c) { dimension = {a, b, c}; }
  void setAngles(float al, float be, float ga) { angles = {al, be, ga}; }
  float getADimension() const { return dimension(0); }
  float getBDimension() const { return dimension(1); }
  float getCDimension() const { return dimension(2); }
  float getAlphaAngle() const { return angles(0); }
  float getBetaAngle() const { return angles(1); }
  float getGammaAngle() const { return angles(2); }
  float getAlphaAngleRads() const;
  float getBetaAngleRads() const;
  float getGammaAngleRads() const;
  arma::fvec3 getCellLengths() const { return dimension; }
  arma::fvec6 getCell() const;
  float getCellVolume() const;
  void setRecipeCell();
  arma::fvec6 getRecipCell() const { return recipeCell; }
  arma::fmat33 getFracToOrth() const;
  arma::fmat33 getOrthToFrac() const;
  void setUnitCell();
  unitCellbox* getUnitCell() { return &unitCell; }
  arma::fmat33 getUijCart(Atom* a) const { return *a->getUij(); }
  arma::fmat33 getUijCryst(Atom* a) const;
  arma::fmat33 getUijCryst(int i) const { return getUijCryst(getAtom(i)); }
  // The atom (Cartesian point, symmetry code applied) one axis-atom text of
  // atom i designates, read as the refinement reads it; away: a leading
  // minus (the axis points away from it). False when it designates none.
  // target: its atom number (a dummy's at or above getNbAtoms()).
  bool axisReference(int i, const QString& text, arma::fvec3& point, bool& away, QString* rewrite = nullptr,
                     int* target = nullptr);
  arma::fvec3 getMax() const { return max; }
  arma::fvec3 getMin() const { return min; }
  arma::fvec3 getfMax() const { return fMax; }
  arma::fvec3 getfMin() const { return fMin; }
  void updatesExtremes(const arma::fvec3& p);
  void updatesExtremesf(const arma::fvec3& f);
  void updateMolSize();
  float getMolSize() const { return arma::norm(max - min); }
  void setCenter(float x, float y, float z) { center = {x, y, z}; }
  void setCenter() { center = (max + min) / 2.0f; }
  arma::fvec3 getCenter() const { return center; }

  // ---- symmetry
  QList<Symop*> getSymops() const { return symops; }
  int getNbSymops() const { return symops.size(); }
  Symop* getSymop(int i) const { return symops[i]; }
  QList<int> getSymmates() const { return symmates; }
  QList<symMarks> getSymmatescenters() const { return symmatescenters; }
  // Rebuilds the markers of the copies whose centre lies within the cut-off
  // (twice the longest cell edge times factor; 1.3 times it in small cells).
  void setSymmatescenters(float factor);
  static QString getOrtep(QString translation, int number);
  static arma::fmat33 getRotfromSymline(QString card);
  static arma::fvec3 getTransfromSymline(QString card);
  void addlatticesym();
  void addcentrosym();
  // True when the inverted half is numbered from 51 (two digits reach every
  // operator); otherwise every operator is numbered by its place in the
  // list, with three digits from 100 on.
  bool invertedFromFiftyOne() const;
  // An operator's code with the cell shifts put into its shift digits.
  static int shiftedOrtep(int code, int tx, int ty, int tz);
  static arma::fvec3 applySymop(arma::fvec3 x, arma::fmat33 m, arma::fvec3 t) { return m * x + t; }
  arma::fvec3 applySymop(arma::fvec3 x, int index, arma::fvec3 t) const;
  std::unique_ptr<arma::fmat> getSymopFromOrtep(QString code) const;
  QString getSylineFromOrtep(QString code) const;
  // The code, in this view's numbering, of a copy named as the properties
  // and refinement programs write it: operator number in their list order
  // (cards, inverted cards, then each centring block) and an optional
  // centring suffix ("55508+R2", "54551+C"). -1 when no operator of this
  // model is that copy.
  int codeOfCopy(const QString& code) const;
  // The operator (rotation, translation in fractions) of such a code; false
  // when no operator of this model is named by it.
  bool programsOperator(const QString& code, arma::fmat33& R, std::array<double, 3>& T) const;
  // The reverse: this view's code as those programs read it, a card or its
  // inverse with the centring suffix of its block ("55508+R2"); empty when
  // the code names no copy of this model.
  QString programsCode(int code) const;
  // A list of this view's codes, each as the programs read it; a word that
  // names no copy is kept and put in unknown.
  QString programsCodes(const QString& list, QStringList* unknown = nullptr) const;
  bool addSymmate(QString code);
  bool delSymmate(QString code);
  void invertSymmate(QString code);

  // ---- measures
  static float getDistance(arma::fvec3 p, arma::fvec3 q);
  static float getAngle(arma::fvec3 p1, arma::fvec3 p2, arma::fvec3 p3);
  static float getSignedTorsionangle(arma::fvec3 p1, arma::fvec3 p2, arma::fvec3 p3, arma::fvec3 p4);
  static float getTorsionangle(arma::fvec3 p1, arma::fvec3 p2, arma::fvec3 p3, arma::fvec3 p4);
  float getPhi(AminoAcid* r) const;
  float getPsi(AminoAcid* r) const;
  float getPhi(int i) const { return getPhi(aminos[i]); }
  float getPsi(int i) const { return getPsi(aminos[i]); }
  void checkSecondaryStructure(float helixMargin, float sheetMargin);
  // Detection windows of checkSecondaryStructure, set from the view.
  void setHelixPhiMin(int v) { helixPhiMin = v; }
  void setHelixPhiMax(int v) { helixPhiMax = v; }
  void setHelixPsiMin(int v) { helixPsiMin = v; }
  void setHelixPsiMax(int v) { helixPsiMax = v; }
  void setHelixMeanDist(float v) { helixDist = v; }
  void setHelixDistSd(float v) { helixDistSd = v; }
  void setSheetPhiMin(int v) { sheetPhiMin = v; }
  void setSheetPhiMax(int v) { sheetPhiMax = v; }
  void setSheetPsiMin(int v) { sheetPsiMin = v; }
  void setSheetPsiMax(int v) { sheetPsiMax = v; }
  void setSheetMeanDist(float v) { sheetDist = v; }
  void setSheetDistSd(float v) { sheetDistSd = v; }
  float getRigidBond(Atom* a, Atom* b) const;
  float getRigidBond(int a, int b) const { return getRigidBond(getAtom(a), getAtom(b)); }
  QStringList getConformations() const;

  // ---- local frames
  void SetAxisSystems();
  void SetAxisSystems(int index);
  // The axis-atom text that names atom `picked` for the frame of atom
  // `centre`, as the refinement reads it: residue number and name, and on a
  // symmetry copy "_SYM" with the programs' code of that copy (the name
  // alone in the centre's residue). Empty when that copy has no such code.
  QString axisReferenceText(const Atom* centre, const Atom* picked) const;
  QColor defColors[2] = {Qt::white, Qt::white};
  QColor orthColors[3] = {Qt::white, Qt::white, Qt::white};

  // ---- constraint sets (owned by the model)
  QList<ConstraintSet*>* getValSets() { return &valSets; }
  QList<ConstraintSet*>* getMulSets() { return &mulSets; }
  QList<ConstraintSet*>* getKapSets() { return &kapSets; }
  void addValSet(ConstraintSet* s) { if (!valSets.contains(s)) valSets.append(s); }
  void addMulSet(ConstraintSet* s) { if (!mulSets.contains(s)) mulSets.append(s); }
  void addKapSet(ConstraintSet* s) { if (!kapSets.contains(s)) kapSets.append(s); }

  // ---- picker lists and extremes
  QStringList getOrtepListString() const;
  QStringList getAtomListString() const;
  QStringList getElementList() const;
  QStringList getAminoAcidListString() const;
  QStringList getAminoAcidList() const;
  float getCharge() const;
  float getChargemax() const;
  float getChargemin() const;
  float getBmax() const;
  float getBmin() const;

 private:
  static Molecule* readVasp(const char* path, bool aeccar);
  void setCubeCell(const arma::fmat33& edges);
  void addCubeAtom(int z, const arma::fvec3& p);
  friend struct ZernaReader;
  friend struct ZernaWriter;
  bool resolveAxisRef(int i, const QString& text, bool second, arma::fvec3& point, QString& rewrite, int firstIndex);
  void buildNameIndex(QHash<QPair<int, QString>, int>& index) const;
  // Cell grid of the bond search: atom numbers per cell, in number order.
  void gridInsert(const Atom* atom);

  QString name{"DefaultMolecule"};
  QString fileType;
  int nbAtoms = 0;
  int nbDummyAtoms = 0;
  arma::fvec3 dimension{arma::fill::zeros};
  arma::fvec3 angles{arma::fill::zeros};
  arma::fvec3 max{arma::fill::zeros}, min{arma::fill::zeros};
  arma::fvec3 fMax{arma::fill::zeros}, fMin{arma::fill::zeros};
  arma::fvec3 center{arma::fill::zeros};
  unitCellbox unitCell;
  bool centro = false;
  QString latmode{"P"};
  int initnbaa = 0;
  int initnbat = 0;
  QMap<int, AminoAcid*> aminoAcidMap;
  QString spaceGroup{"None"};
  arma::fvec6 recipeCell{arma::fill::zeros};
  QList<AminoAcid*> aminos;
  QList<QList<Atom*>*> adjencyList;
  QList<Symop*> symops;
  QList<int> symmates;
  QList<symMarks> symmatescenters;
  QList<ConstraintSet*> valSets, mulSets, kapSets;
  bool isProtein = false;
  int helixPhiMin = -180, helixPhiMax = 0, helixPsiMin = -90, helixPsiMax = 60;
  int sheetPhiMin = -180, sheetPhiMax = -50, sheetPsiMin = 20, sheetPsiMax = 180;
  float helixDist = 5.5f, helixDistSd = 0.19f, sheetDist = 6.7f, sheetDistSd = 0.32f;
  float lambda = 0.0f;
  QList<float> scale;
  float fmult = 0.0f;
  QList<float> uover;
  float kSol = 0.0f, bSol = 0.0f;
  QString ext;
  QStringList kappaLines;
  QStringList anhar;
  QString equiv;
  QList<ParRecord> records;

  // Bond search state: remaining bond capacity and disorder links per atom
  // number, and a grid of cells (side kGridCell Angstrom) of atom numbers.
  std::vector<int> completedAtoms;
  std::vector<char> disorderLinks;
  QHash<qint64, std::vector<int>> grid;
  std::vector<float> covalent;   // covalent radius per atom number
  float largestCovalent = 0.0f;  // of the atoms in the grid
  std::vector<int> candidates;   // working list of one search
  // While the frames of all atoms are built: atom number by (residue
  // number, simplified name), the first in model order, as the walk finds.
  const QHash<QPair<int, QString>, int>* nameIndex = nullptr;
};

// The PDB records of one atom (ATOM, and ANISOU when anisotropic) and of the
// cell (CRYST1, SCALEn), shared by the model and selection writers.
// `chain` false: the residue number takes the chain's columns too; a name
// cut to the four columns of a PDB name adds one to `warnings`.
QString pdbAtomRecords(const Atom* a, int serial, bool chain, int& warnings);
QString pdbCellRecords(Molecule* mol);
// Pieces of the parameter-file writers shared by the model and selection
// writers: fixed decimals without "-0.000", the CELL line, the header values
// (SCALE to EXTIN, with their warning lines) and an atom's displacement and
// population lines.
QString parFixed(double v, int decimals);
QString parCellRecord(Molecule* mol);
// The DUMY line of dummy atom a, the j-th (from 0) of the model's dummies.
QString parDummyLine(Molecule* mol, const Atom* a, int j);
QString parHeaderValues(Molecule* mol, int& warnings);
// A mate's copy index in front of a residue number or a residue-qualified
// text, after its minus: copy 1 of residue -2 is -12, not 1-2.
QString parCopyPrefixed(int copy, const QString& text);
QString parDisplacementAndPopulations(Molecule* mol, Atom* a, QStringList& notes, int& warnings);
// A residue number for added dummy atoms: `wanted` (the number after the
// last residue's) when no residue of `used` has it, else one above them
// all; numbers may fall (-2 after -3).
int freeResidueNumber(int wanted, const QList<int>& used);
class QFile;
// Writes the text, flushes and closes; false when it did not all arrive.
bool finishFile(QFile& file, const QString& text);
