// Helpers of the display-tab tests: the view with its display-settings
// window on the true L-alanine model and VZerna's critical points for it,
// pixels at projected points, answers for the colour and font dialogs.
#pragma once

#include <QApplication>
#include <QImage>

#include <cmath>
#include <memory>

#include "display/Preferences.h"
#include "jobs_support.h"
#include "maps/CpFile.h"
#include "molecule/Atom.h"
#include "molecule/Criticalpoint.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"

inline void settle(Viewer& v) {
  v.update();
  for (int k = 0; k < 20; ++k) QApplication::processEvents();
}

// VZerna's critical points of examples/first-run's true model (one run for
// the whole executable).
inline const QString& critFile() {
  static JobFolder folder;
  static QString path;
  if (path.isEmpty()) {
    folder.copyExample("true.par");
    writeText(folder.path("crit.inp"), "true.par\nCRIT\nSTAT\nTOT\n55501\ncp.dat\nA\n\n\nEND\n");
    int status = 0;
    const std::string out = runIn(folder.dir.path(), "'" + std::string(VZERNA_EXE) + "' crit.inp", &status);
    EXPECT_EQ(status, 0) << out;
    path = folder.path("cp.dat");
    // The folder stays for the run; the tests' own home comes back now.
    qputenv("HOME", folder.oldHome);
  }
  return path;
}

// The view as the main window builds it: the display-settings window first,
// then the model and its critical points; an orthographic camera.
struct PanelScene {
  Viewer view{nullptr, nullptr};
  std::unique_ptr<Molecule> mol;
  std::unique_ptr<Preferences> prefs;
  explicit PanelScene(bool withCps = true, int size = 480) {
    view.resize(size, size);
    view.show();
    for (int i = 0; i < 20 && !view.isValid(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    prefs.reset(new Preferences(&view, nullptr));
    mol.reset(Molecule::readZerna(QString(ZERNA_SOURCE_DIR "/examples/first-run/true.par").toLocal8Bit().constData()));
    EXPECT_TRUE(mol);
    view.updateViewer(mol.get(), false);
    view.setCameraOrthographic();
    if (withCps) {
      CpFile reader(view.getMol(), [this](int e) { return view.getCpBpColor(e); }, false, false);
      QList<Criticalpoint*> cps;
      EXPECT_TRUE(reader.read(critFile(), 1, &cps));
      for (Criticalpoint* c : cps) view.add_one_cp(c);
      view.setCpsDisplayList();
      view.setBpsDisplayList();
    }
    settle(view);
  }
  ~PanelScene() {
    prefs.reset();
    view.unloadMol(false);
  }
  QImage grab() {
    settle(view);
    return view.grabFramebuffer();
  }
  int atom(const QString& name) const {
    for (int i = 0; i < mol->getNbAtoms(); ++i)
      if (mol->getAtom(i)->getName() == name) return i;
    ADD_FAILURE() << "no atom " << name.toStdString();
    return 0;
  }
  QPoint at(const arma::fvec3& p) {
    const qglviewer::Vec s = view.camera()->projectedCoordinatesOf(qglviewer::Vec(p(0), p(1), p(2)));
    return QPoint(int(std::lround(s.x)), int(std::lround(s.y)));
  }
  QPoint atAtom(const QString& name) { return at(mol->getAtom(atom(name))->getCoords()); }
  template <class T>
  T* widget(QWidget* panel, const char* name) {
    T* w = panel->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
};

// Answers every colour dialog with `colour` and every font dialog with
// `font`; an invalid colour or no font is "Cancel". Records the requests.
struct DialogAnswers {
  std::vector<DialogRequest> asked;
  QColor colour;
  QFont font;
  bool fontChosen = false;
  DialogAnswers() {
    setDialogHook([this](const DialogRequest& r) {
      asked.push_back(r);
      DialogAnswer a;
      a.colour = colour;
      a.font = font;
      a.fontChosen = fontChosen;
      return a;
    });
  }
  ~DialogAnswers() {
    setDialogHook([](const DialogRequest&) { return DialogAnswer{}; });
  }
};

// Distance from `c` to the nearest pixel, over 16 directions, where `inside`
// stops holding: the radius of a disc that other glyphs may only touch.
template <class F>
inline double discRadius(const QImage& img, QPoint c, F inside) {
  double best = 1e9;
  for (int k = 0; k < 16; ++k) {
    const double a = k * M_PI / 8;
    for (double d = 0.5; d < 400; d += 0.25) {
      const int x = int(std::lround(c.x() + d * std::cos(a))), y = int(std::lround(c.y() + d * std::sin(a)));
      if (!img.valid(x, y) || !inside(img.pixelColor(x, y))) {
        best = std::min(best, d);
        break;
      }
    }
  }
  return best;
}

inline bool redDominant(const QColor& c) { return c.red() > 40 && c.red() > c.green() + 25 && c.red() > c.blue() + 25; }
inline bool greenDominant(const QColor& c) {
  return c.green() > 40 && c.green() > c.red() + 25 && c.green() > c.blue() + 25;
}
inline int brightness(const QColor& c) { return std::max(c.red(), std::max(c.green(), c.blue())); }
