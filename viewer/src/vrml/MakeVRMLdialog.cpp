/*
 * Exports the molecule or the displayed map surface as a VRML 2.0 text file, with the options of a
 * dialog. launchVRML runs makeVRML, which chooses the export from the radio buttons and reports
 * whether a file was written. Both exports settle the output name, check their input and only then
 * open the file. The molecule export copies the widgets into members through takeSnapshot before
 * its body is written; the surface export merges shared corners and writes points, indices,
 * colours and normals in one common order. The locked flag, tied to the physicalModel box, decides
 * whether the physical-model options count.
 */
#include "vrml/MakeVRMLdialog.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <iostream>

#include "commons/UsefullFunctions.h"
#include "maps/colorchart.h"
#include "maps/map3d.h"
#include "molecule/Atom.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"
#include "vrml/VrmlText.h"

// setupUi creates the widgets, so it comes before hiding the frame and connecting signals. The
// dialog starts locked, with the physical-model options hidden.
MakeVRMLdialog::MakeVRMLdialog(Viewer* v, QWidget* parent) : QDialog(parent), viewer(v) {
  ui.setupUi(this);
  locked = true;
  ui.SsFrame->hide();
  connectAll();
}

MakeVRMLdialog::~MakeVRMLdialog() = default;

void MakeVRMLdialog::connectAll() {
  connect(ui.browseoutput, &QPushButton::clicked, this, qOverload<>(&MakeVRMLdialog::getOutputFile));
  connect(ui.cancelButton, &QPushButton::clicked, this, &MakeVRMLdialog::closeDialog);
  connect(ui.saveButton, &QPushButton::clicked, this, &MakeVRMLdialog::launchVRML);
  connect(ui.bool_poles_orientation, &QCheckBox::clicked, ui.border_margin, &QWidget::setVisible);
  connect(ui.adjustButton, &QPushButton::clicked, this, &MakeVRMLdialog::adjustParameters);
  // toggled also fires when code changes the box, so showVRMLDialog and lock are entered a second
  // time through setPhysicalModel. Their isChecked tests end that loop, because the box then
  // already has the wanted state.
  connect(ui.physicalModel, &QCheckBox::toggled, this, &MakeVRMLdialog::setPhysicalModel);
}

void MakeVRMLdialog::launchVRML() {
  // Both buttons stay disabled during the export, so neither a second run nor closing can be
  // started from them. They are enabled again after success and failure alike.
  ui.saveButton->setEnabled(false);
  ui.cancelButton->setEnabled(false);
  QElapsedTimer timer;
  timer.start();
  // Only a written file is announced.
  if (makeVRML()) {
    std::cout << kInfoPrefix << " " << std::endl;
    std::cout << kInfoPrefix << " VRML file " << ui.imp_file_name->text().toStdString() << " has been written in "
              << timer.elapsed() << " mseconds" << std::endl;
    std::cout << kInfoPrefix << " " << std::endl;
  }
  ui.saveButton->setEnabled(true);
  ui.cancelButton->setEnabled(true);
}

void MakeVRMLdialog::showVRMLDialog() {
  locked = false;
  ui.SsFrame->show();
  if (!ui.physicalModel->isChecked()) ui.physicalModel->setChecked(true);
}

void MakeVRMLdialog::lock() {
  locked = true;
  ui.SsFrame->hide();
  if (ui.physicalModel->isChecked()) ui.physicalModel->setChecked(false);
}

void MakeVRMLdialog::setPhysicalModel(bool on) {
  if (on) showVRMLDialog();
  else lock();
}

// Locking first also unchecks physicalModel, so the dialog comes back with these options off when
// it is shown again.
void MakeVRMLdialog::closeDialog() {
  lock();
  ui.progressBar->setValue(0);
  close();
}

void MakeVRMLdialog::getOutputFile() {
  const QString answer = askSaveFileName(this, "Select output WRML parameter file name", workDir + "/" + ".wrl",
                                         "WRML files (*.wrl*);;All files (*)");
  // An empty answer means the file dialog was cancelled; name and folder then stay as they were.
  if (answer.isEmpty()) return;
  outputFile = answer;
  const QString folder = QFileInfo(answer).path();
  if (folder != workDir) workDir = folder;
  ui.imp_file_name->setText(outputFile);
}

// Multiplies the values in place, so each click scales them again: with a factor of 2, 0.5 becomes
// 1 and then 2. A factor of 0 is refused, as it would wipe out the values for good.
void MakeVRMLdialog::adjustParameters() {
  const double s = ui.scale_fact->value();
  if (s == 0.0) return;
  for (QDoubleSpinBox* b : {ui.flat_HO, ui.flat_HN, ui.flat_OH, ui.flat_OC, ui.cylinder_depth, ui.cylinder_radius,
                            ui.shell_thickness, ui.cylinder_margin, ui.sphere_margin, ui.border_margin})
    b->setValue(b->value() * s);
}

// Copies the widget values into members, so it has to run before the molecule body is written.
void MakeVRMLdialog::takeSnapshot() {
  scale = float(ui.scale_fact->value());
  // At least one latitude is kept, and the longitudes follow as twice that number: 12 gives 24.
  latitudes = std::max(1, int(ui.p_latitude->value()));
  longitudes = 2 * latitudes;
  removeInterior = ui.bool_del_int->isChecked();
  lighterColors = ui.bool_light_color->isChecked();
  sphereMargin = 1.5f;
  // When locked, the physical-model switches are turned off and their measures are not read from
  // the widgets. sphereMargin keeps the 1.5 set above, which the unlocked path replaces with the
  // user's value.
  if (locked) {
    globalScale = 1.0f;
    smoothDelInt = false;
    oCylinderParameter = 0.0f;
    oTangentCylinder = polesOrientation = makeShell = onlyShell = flatH = flatN = flatO = carveCylinders = false;
    return;
  }
  flatH = ui.bool_flat_h->isChecked();
  flatN = ui.bool_flat_n->isChecked();
  flatO = ui.bool_flat_o->isChecked();
  carveCylinders = ui.bool_carv_cyl->isChecked();
  makeShell = ui.bool_make_shell->isChecked();
  onlyShell = ui.onlyShell->isChecked();
  polesOrientation = ui.bool_poles_orientation->isChecked();
  smoothDelInt = ui.smooth_del_int->isChecked();
  oTangentCylinder = ui.o_tangente_cylinder->isChecked();
  globalScale = float(ui.global_scale->value());
  // If the element table has no entry for H or N, a fixed radius stands in, so the divisions below
  // still have a divisor.
  const float rH = Atom::properties.contains("H") ? Atom::properties["H"]->vdwRadius : 1.09f;
  const float rN = Atom::properties.contains("N") ? Atom::properties["N"]->vdwRadius : 1.55f;
  // Turns a flattening depth into the share of the radius that remains: for N with radius 1.55, a
  // depth of 0.31 gives (1.55 - 0.31) / 1.55 = 0.8.
  flatHORatio = float((double(rH) - double(float(ui.flat_HO->value()))) / double(rH));
  flatHNRatio = float((double(rH) - double(float(ui.flat_HN->value()))) / double(rH));
  flatNRatio = float((double(rN) - double(float(ui.flat_N->value()))) / double(rN));
  flatOH = float(ui.flat_OH->value());
  flatOC = float(ui.flat_OC->value());
  cylinderDepth = float(ui.cylinder_depth->value());
  cylinderRadius = float(ui.cylinder_radius->value());
  shellThickness = float(ui.shell_thickness->value());
  cylinderMargin = float(ui.cylinder_margin->value());
  sphereMargin = float(ui.sphere_margin->value());
  borderMargin = float(ui.border_margin->value());
  oCylinderParameter = float(ui.o_cylinder_parameter->value());
}

// Returns false as well when none of the radio buttons is checked, so launchVRML announces
// nothing.
bool MakeVRMLdialog::makeVRML() {
  if (ui.saveMoleculeRadio->isChecked() || ui.saveSelection->isChecked()) return exportMolecule();
  if (ui.saveSurfaceRadio->isChecked()) return exportSurface();
  return false;
}

// The text field decides, so a name typed by hand replaces one chosen earlier in the file dialog.
// An empty field falls back to saveVRML.wrl in the viewer's folder, and workDir follows the file.
void MakeVRMLdialog::fixOutputName() {
  outputFile = ui.imp_file_name->text();
  if (outputFile.isEmpty()) outputFile = viewer->getWorkdir() + "/saveVRML.wrl";
  const QString folder = QFileInfo(outputFile).path();
  if (folder != workDir) workDir = folder;
}

// A file that cannot be created is said so; the export then stops.
bool MakeVRMLdialog::openOutput(QFile& file) {
  file.setFileName(outputFile);
  // Truncate empties an existing file on opening. The exports therefore check map, surface and
  // molecule before they come here, and a refused export leaves the old file intact.
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return true;
  qWarning() << "Cannot write the VRML file" << outputFile << ":" << file.errorString();
  popDialog("Warning", "Cannot write the VRML file " + outputFile + " !", this, QMessageBox::Warning, 1, "OK");
  return false;
}

namespace {

const char* const kHeadVrml = "#VRML V2.0 utf8 \n";
const char* const kNavigation =
    "NavigationInfo { \n"
    " headlight TRUE \n"
    " type \"EXAMINE\"\n"
    "}\n";
const char* const kBackground =
    "Background {\n"
    " skyAngle [ 1.2 1.57]\n"
    " skyColor [0 0 0, 0 0 0, 0 0 0] \n"
    " groundColor [0 0 0]\n"
    "}\n";

// Tells the user in a box and the log in its own words. The result is false in every case, so
// callers can return it directly.
bool fail(QWidget* parent, const char* box, const char* log) {
  popDialog("Warning", box, parent, QMessageBox::Warning, 1, "OK");
  qWarning() << log;
  return false;
}

}  // namespace

bool MakeVRMLdialog::exportMolecule() {
  ui.progressBar->setValue(0);
  fixOutputName();
  molecule = viewer->getMol();
  exportTimer_.start();
  if (!molecule) return fail(this, "Please load a molecule first !", "Please first load a molecule !");
  qDebug() << " about to create VRML file !!! ";
  QFile file;
  if (!openOutput(file)) return false;
  QByteArray pending;
  // The VRML header has to be the first line of the file, so it enters the buffer before anything
  // else.
  pending += kHeadVrml;
  pending += "DirectionalLight { \n";
  pending += "  direction -0.348155 -0.348155   -0.870 \n";
  pending += "}\n";
  pending += kNavigation;
  pending += kBackground;
  takeSnapshot();
  writeMoleculeBody(file, pending);
  // Writes what the buffer holds once the body is done; the error state is read after this and
  // before closing, so it covers this write.
  file.write(pending);
  const bool ok = file.error() == QFileDevice::NoError;
  file.close();
  ui.progressBar->setValue(100);
  if (!ok) qWarning() << "Writing the VRML file" << outputFile << "failed";
  return ok;
}

bool MakeVRMLdialog::exportSurface() {
  qDebug() << "Writing current surface as a VRML file";
  ui.progressBar->setValue(0);
  fixOutputName();
  if (viewer->getNbMapsLoaded() == 0)
    return fail(this, "Please load a surface first !", "Please load a surface first !");
  map3d* map = viewer->getMap3D(viewer->getActiveMap());
  int s = -1;
  // When both surfaces are displayed, number 1 is the one exported.
  if (map->showSurface[1]) s = 1;
  else if (map->showSurface[0]) s = 0;
  if (s < 0) return fail(this, "Please display a surface first !", "Please display a surface first !");
  molecule = viewer->getMol();
  if (!molecule) return fail(this, "Please load a molecule first !", "Please first load a molecule !");
  qDebug() << " about to create VRML file !!! ";
  const float sc = float(ui.scale_fact->value());
  VrmlText out;
  out << kHeadVrml << "Viewpoint { \n"
      << "  position 0 0 30 \n"
      << "  orientation 1 0 0 0 \n"
      << "  description \"Z view\" \n"
      << "  fieldOfView 0.565421 \n"
      << "}\n"
      << kNavigation << kBackground << "Shape {\n";
  const QColor c = map->surfaceColor[s];
  out << "\tappearance Appearance { material Material { diffuseColor ";
  out.g(c.redF()).g(c.greenF()).g(c.blueF());
  out << "} }\n"
      << "\tgeometry IndexedFaceSet {\n"
      << "ccw FALSE\n"
      << "\t\tcoord Coordinate{\n"
      << "\t\t point [\n";
  QFile file;
  if (!openOutput(file)) return false;
  out.flushTo(file);
  ui.progressBar->setValue(5);

  const std::vector<float>& tri = map->surfaceTriangles[s];
  // A triangle takes 18 floats, six for each corner, so 3600 floats make 200 triangles.
  qDebug() << " Number of triangles: " << int(tri.size() / 18);
  QElapsedTimer clock;
  clock.start();
  const VrmlMergedSurface m = vrmlMergeCorners(tri);
  qDebug() << "Time elapsed, remove redundancies : " << clock.elapsed() << " ms.";
  ui.progressBar->setValue(40);

  // Unit normals (a zero one stays zero); `contract` moves each point along
  // its normal, in angstrom; the scale factor gives centimetres.
  const float d = float(ui.contract->value());
  const std::size_t n = m.points.size();
  std::vector<arma::fvec3> pos(n), nor(n);
  for (std::size_t i = 0; i < n; ++i) {
    const arma::fvec3& v = m.normals[i];
    // A normal shorter than 1e-5 becomes zero instead of being divided by its length, and its
    // point does not move. Otherwise a point at z = 3 with normal (0, 0, 2) and d = 0.1 ends at z
    // = 3.1.
    const float len = std::sqrt(v(0) * v(0) + v(1) * v(1) + v(2) * v(2));
    const arma::fvec3 unit = len >= 1e-5f ? arma::fvec3(v / len) : arma::fvec3(arma::fill::zeros);
    nor[i] = unit;
    pos[i] = d != 0.0f ? arma::fvec3(m.points[i] + unit * d) : m.points[i];
  }
  if (d != 0.0f) qDebug() << "Time elapsed, change surface size : " << clock.elapsed() << " ms.";
  ui.progressBar->setValue(50);
  qDebug() << "Time elapsed, sort in QMap : " << clock.elapsed() << " ms.";
  ui.progressBar->setValue(60);

  for (int w : m.written) {
    // The scale is applied while writing and pos stays in angstrom, because the colour lookup
    // below needs the unscaled position.
    const arma::fvec3 p = pos[std::size_t(w)] * sc;
    out.f4(p(0)).f4(p(1)).f4s(p(2)) << " ,\n";
    out.flushIfFull(file);
  }
  qDebug() << "Time elapsed, write coord : " << clock.elapsed() << " ms.";
  ui.progressBar->setValue(70);
  out << "\t\t]\n\t\t}\ncoordIndex [\n";
  ui.progressBar->setValue(75);
  // In VRML -1 closes a face, as in "0 1 2 -1,". The indices go out unchanged, so cornerIndex must
  // count places in m.written, the order in which the points were written.
  for (std::size_t t = 0; t < m.triangles; ++t) {
    for (int k = 0; k < 3; ++k) out.i(m.cornerIndex[3 * t + std::size_t(k)]) << " ";
    out << "-1,\n";
    out.flushIfFull(file);
  }
  qDebug() << "Time elapsed, write index : " << clock.elapsed() << " ms.";
  out << "]\n";
  ui.progressBar->setValue(85);

  colorchart* chart = map->chartBound ? map->mapChart : nullptr;
  // Only surface 0 with a bound chart gets a colour for each vertex; otherwise the single diffuse
  // colour written above applies. The colours follow the order of m.written, since the file gives
  // no separate colour index.
  if (chart && s == 0) {
    out << "colorPerVertex TRUE\ncolor Color {\ncolor [\n";
    for (int w : m.written) {
      const arma::fvec3& q = pos[std::size_t(w)];
      float rgb[3];
      if (map->colorInt) {
        const QColor k = chart->getColorFromGrad_int(q(0), q(1), q(2));
        rgb[0] = float(k.redF());
        rgb[1] = float(k.greenF());
        rgb[2] = float(k.blueF());
      } else {
        // The chart coordinate is clamped to 0..1 and mapped to one of 256 texels of four bytes:
        // 0.5 gives texel 127, whose colour is read from bytes 508 to 510.
        const float u = std::min(1.0f, std::max(0.0f, chart->getCoordFromGrad(q(0), q(1), q(2))));
        const int texel = std::min(255, std::max(0, int(u * 255.0f)));
        for (int k = 0; k < 3; ++k) rgb[k] = float(map->chartTexture[4 * texel + k]) / 255.0f;
      }
      out.g(rgb[0]).g(rgb[1]).gs(rgb[2]) << ",\n";
      out.flushIfFull(file);
    }
    out << "]\n}\n";
  }
  out << "normalPerVertex TRUE\nnormal Normal {\nvector [\n";
  // Same order as the points, so that coordIndex serves the normals too. They are directions and
  // take no scale.
  for (int w : m.written) {
    const arma::fvec3& v = nor[std::size_t(w)];
    out.f4(v(0)).f4(v(1)).f4s(v(2)) << " ,\n";
    out.flushIfFull(file);
  }
  qDebug() << "Time elapsed, write normals : " << clock.elapsed() << " ms.";
  out << "]\n}\n";
  ui.progressBar->setValue(95);
  // solid FALSE asks the reader to draw both sides of the surface; the two braces close the face
  // set and the shape.
  out << "\t\nsolid FALSE\n}\n}\n";
  // The rest of the buffer must reach the file before its error state is read, or a failure in
  // this last part would go unnoticed.
  out.flushTo(file);
  const bool ok = file.error() == QFileDevice::NoError;
  file.close();
  ui.progressBar->setValue(100);
  if (!ok) qWarning() << "Writing the VRML file" << outputFile << "failed";
  return ok;
}
