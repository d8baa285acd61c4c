// The VRML files of the export as the test reader (vrml_reader.py) parses
// them, and the dialog reached from the main window's "Save VRML".
#pragma once

#include <armadillo>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sstream>
#include <string>
#include <vector>

#include "viewer_test_support.h"
#include "vrml/MakeVRMLdialog.h"

// Turns a written VRML file into plain structs that tests can measure, by two separate routes.
// readVrml runs a Python script through a shell, parses the JSON it prints and fills one VrmlShape
// per shape entry, whose indices and binding counts expectWellFormed can then check. readWithVtk
// runs another script and picks counts and areas out of its text output. The area and centroid
// helpers index points without bounds checks, so expectWellFormed belongs before them when the
// indices are in doubt.
struct VrmlShape {
  arma::vec3 colour;
  std::vector<arma::vec3> points, normals, colours;
  std::vector<std::vector<int>> faces;
  bool unterminated = false, normalPerVertex = true, colorPerVertex = true, ccw = true, solid = true;

  // Sums the cross products of neighbouring corners, the last paired with the first, and halves
  // the length. The unit square (0,0,0), (1,0,0), (1,1,0), (0,1,0) gives z parts 0, 1, 1, 0, so
  // 0.5 * 2 = 1. This holds for flat polygons with any number of corners.
  double faceArea(std::size_t f) const {
    arma::vec3 n(arma::fill::zeros);
    const auto& l = faces[f];
    for (std::size_t i = 0; i < l.size(); ++i)
      n += arma::cross(points[std::size_t(l[i])], points[std::size_t(l[(i + 1) % l.size()])]);
    return 0.5 * arma::norm(n);
  }
  // Plain mean of the corners, not weighted by area. The face needs at least one corner, as the
  // sum is divided by their number.
  arma::vec3 faceCentroid(std::size_t f) const {
    arma::vec3 c(arma::fill::zeros);
    for (int i : faces[f]) c += points[std::size_t(i)];
    return c / double(faces[f].size());
  }
  double area() const {
    double a = 0;
    for (std::size_t f = 0; f < faces.size(); ++f) a += faceArea(f);
    return a;
  }
};

struct VrmlFile {
  std::string header;
  std::vector<std::string> nodes, comments;
  std::vector<VrmlShape> shapes;
  std::string error;
};

// A missing JSON key arrives here as an empty array and gives an empty vector, which is how a
// shape without colours is told apart. A number missing from a triple reads as 0.
inline std::vector<arma::vec3> triplesOf(const QJsonArray& a) {
  std::vector<arma::vec3> out;
  for (const QJsonValue& v : a) {
    const QJsonArray t = v.toArray();
    out.push_back({t[0].toDouble(), t[1].toDouble(), t[2].toDouble()});
  }
  return out;
}

// Parses a written file with the independent reader.
inline VrmlFile readVrml(const QString& path) {
  VrmlFile f;
  const std::string cmd = std::string(ZERNA_PYTHON) + " '" + sourceFile("viewer/tests/vrml_reader.py").toStdString() +
                          "' '" + path.toStdString() + "' 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // pclose waits for the script and returns its status, so it comes after the pipe is read to its
  // end. On failure out holds the error messages too, because of 2>&1, and only error is filled.
  if (pclose(p) != 0) {
    f.error = out;
    return f;
  }
  const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
  f.header = o["header"].toString().toStdString();
  for (const QJsonValue& v : o["nodes"].toArray()) f.nodes.push_back(v.toString().toStdString());
  for (const QJsonValue& v : o["comments"].toArray()) f.comments.push_back(v.toString().toStdString());
  for (const QJsonValue& v : o["shapes"].toArray()) {
    const QJsonObject s = v.toObject();
    VrmlShape sh;
    const QJsonArray c = s["diffuseColor"].toArray();
    sh.colour = {c[0].toDouble(), c[1].toDouble(), c[2].toDouble()};
    sh.points = triplesOf(s["points"].toArray());
    sh.normals = triplesOf(s["normals"].toArray());
    sh.colours = triplesOf(s["colors"].toArray());
    for (const QJsonValue& fv : s["faces"].toArray()) {
      std::vector<int> face;
      for (const QJsonValue& i : fv.toArray()) face.push_back(i.toInt());
      sh.faces.push_back(face);
    }
    // toBool gives false for an absent key, so the defaults of true in VrmlShape do not survive
    // here: the reader has to print each flag.
    sh.unterminated = s["unterminated"].toBool();
    sh.normalPerVertex = s["normalPerVertex"].toBool();
    sh.colorPerVertex = s["colorPerVertex"].toBool();
    sh.ccw = s["ccw"].toBool();
    sh.solid = s["solid"].toBool();
    f.shapes.push_back(sh);
  }
  return f;
}

// What any well-formed indexed face set of the export holds: indices below
// the point count, one normal (and colour) per point or per face as the
// binding says.
inline void expectWellFormed(const VrmlShape& s) {
  EXPECT_FALSE(s.unterminated);
  for (const auto& face : s.faces) {
    EXPECT_GE(face.size(), 3u);
    for (int i : face) {
      EXPECT_GE(i, 0);
      EXPECT_LT(i, int(s.points.size()));
    }
  }
  EXPECT_EQ(s.normals.size(), s.normalPerVertex ? s.points.size() : s.faces.size());
  if (!s.colours.empty()) {
    EXPECT_EQ(s.colours.size(), s.colorPerVertex ? s.points.size() : s.faces.size());
  }
}

// What VTK's own VRML importer finds in a file: per shape, its points,
// polygons and area.
struct VtkShape {
  int points = 0, polygons = 0;
  double area = 0;
};
// Sets sys.argv before run_path so that the script finds the path as its argument, and runs it
// under the name __main__. Words of the output are skipped until ACTOR; "ACTOR 8 6 24" then gives
// 8 points, 6 polygons and area 24.
inline std::vector<VtkShape> readWithVtk(const QString& path) {
  const std::string out = runPython("import runpy, sys\nsys.argv = ['x', '" + path.toStdString() +
                                    "']\nrunpy.run_path('" +
                                    sourceFile("viewer/tests/vrml_vtk_check.py").toStdString() +
                                    "', run_name='__main__')\n");
  std::vector<VtkShape> shapes;
  std::istringstream in(out);
  std::string word;
  while (in >> word)
    if (word == "ACTOR") {
      VtkShape s;
      in >> s.points >> s.polygons >> s.area;
      shapes.push_back(s);
    }
  return shapes;
}
