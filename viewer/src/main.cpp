// ZernaViewer: starts the application; the main window comes with its own
// work, until then a bare window that loads the parameter file it is given.
#include <memory>

#include <QApplication>
#include <QLabel>
#include <QSurfaceFormat>

#include "molecule/Molecule.h"

int main(int argc, char** argv) {
  // Fixed-function drawing and picking need a compatibility context, set
  // before any view exists.
  QSurfaceFormat format;
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setDepthBufferSize(24);
  QSurfaceFormat::setDefaultFormat(format);
  QApplication app(argc, argv);
  Atom::initProperties();
  QLabel window("ZernaViewer");
  window.setWindowTitle("ZernaViewer");
  window.resize(800, 600);
  std::unique_ptr<Molecule> model;
  if (argc > 1) {
    model.reset(Molecule::readZerna(argv[1]));
    if (model)
      window.setText(QString("%1: %2 atoms, %3 residues")
                         .arg(model->getName())
                         .arg(model->getNbAtomsInModel())
                         .arg(model->getNbAminoAcid()));
  }
  window.show();
  return app.exec();
}
