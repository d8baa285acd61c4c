// Small value types of the 3D view: drawing styles, colour modes, labels,
// plane rectangles, cartoon frames and the records of basin drawing.
#pragma once

#include <armadillo>

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

#include <QGLViewer/frame.h>

#include "molecule/AminoAcid.h"
#include "molecule/Atom.h"
#include "molecule/AxisSystem.h"

// Drawing style of atoms and bonds (the view's and each atom's ViewMode).
enum ViewModeValue : int { LINES = 0, BALLS_AND_STICKS = 1, STICKS = 2 };

// Rule by which the atoms are coloured; files store an index of its own.
typedef int AtomColorMode;
enum AtomColorModeValue : int {
  CHEMICAL_SPECIES = 0,
  B_EQUIVALENT = 1,
  RESIDUE = 2,
  SYMMETRY_MATES = 3,
  PROTEIN_CHAIN = 4,
  CHARGE = 5,
  UNIQUE_COLOR = 6
};

// Which axes of an atom's local frame are meant.
constexpr AxisMode ORTHOGONAL_AXES = AXIS_ORTHOGONAL;
constexpr AxisMode DEFINITION_AXES = AXIS_DEFINITION;

// How one kind of constraint set is drawn.
enum constraint_view_mode : int { TWO_COLORS = 0, LINE_SPHERES = 1, RINGS = 2 };

// Pick names of the scene: what the view hands to its tools after decoding
// the GL hit (the GL names themselves are a kind and an index).
namespace pickname {
constexpr int kMarkerBase = 100000;  // + ORTEP code of a mate not generated
constexpr int kCpBase = 1000001;     // + index in the critical-point list
// GL name kinds pushed before the index.
enum Kind : unsigned { Atom = 0, Marker = 1, Cp = 2 };
}  // namespace pickname

// One text label of an atom (id = atom index) or critical point
// (id = 1000001 + index).
class label {
 public:
  label(int id, arma::fvec3 position, QString text, QFont font)
      : id(id), position(position), text(std::move(text)), font(std::move(font)) {}
  int id;
  arma::fvec3 position;
  QString text;
  QFont font;
};

// Four corners in order around a plane rectangle (B and D neighbours of A).
struct rectangle {
  arma::fvec3 A{arma::fill::zeros};
  arma::fvec3 B{arma::fill::zeros};
  arma::fvec3 C{arma::fill::zeros};
  arma::fvec3 D{arma::fill::zeros};
};

// A library frame carrying the secondary-structure kind of its residue.
class SsFrame : public qglviewer::Frame {
 public:
  SsFrame() = default;
  SsFrame(const qglviewer::Vec& position, const qglviewer::Quaternion& orientation, SEC_STRUCT kind)
      : qglviewer::Frame(position, orientation), ss(kind) {}
  SsFrame(const SsFrame& o) : qglviewer::Frame(o), ss(o.ss) {}
  SsFrame& operator=(const SsFrame& o) {
    qglviewer::Frame::operator=(o);
    ss = o.ss;
    return *this;
  }
  SEC_STRUCT ss = SEC_NONE;
};

// A vertex of the smooth radial-basin drawing.
struct trianglePt {
  arma::fvec3 pos{arma::fill::zeros};
  int index = 0;
};

// A point of a gradient-bundle line.
struct colored_fvec3 {
  arma::fvec3 pos{arma::fill::zeros};
  QColor color;
};
