// The NCI page: from a loaded density map, the reduced density gradient
// s = |grad rho| / (2 (3 pi^2)^(1/3) rho^(4/3)) below a density cut-off and
// the second Hessian eigenvalue that colours its iso-surfaces, both added
// to the view as new maps.
#pragma once

#include <QStringList>
#include <functional>
#include <QWidget>

#include <vector>

#include "ui_znvNCI.h"

class Viewer;
class map3d;

class znvNCI : public QWidget, public Ui::znvNCI {
  Q_OBJECT

 public:
  znvNCI(Viewer* viewer, QWidget* parent);

  void buildNciIndexMap(map3d* density);
  // The two value sets, one per grid point in the map's order; `tick` is
  // called with the percentage done.
  static void nciValues(const map3d& density, float cutOff, std::vector<float>& s, std::vector<float>& lambda2,
                        const std::function<void(int)>& tick = {});

 public slots:
  void updateMapList(QStringList names);
  void launchNciComputation();

 private:
  Viewer* viewer = nullptr;
};
