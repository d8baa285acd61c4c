// A slice of VZerna's static total density grid of L-alanine through C3, O1
// and O2 against VZerna's own plane map of the same atoms: the two files'
// atoms fix the map between their (u, v) frames, and VZerna's plane values
// resampled by numpy at the slice's samples agree within the interpolation
// error away from the nuclei.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "maps/ClippingPlane.h"
#include "maps/ContourMap.h"
#include "maps/ContourPlotter.h"
#include "commons/UsefullFunctions.h"
#include "maps_fixture.h"
#include "molecule/Atom.h"
#include "molecule/Molecule.h"
#include "viewer_test_support.h"

using qglviewer::Vec;

namespace {

struct VZernaRun {
  QTemporaryDir dir;
  bool ok = false;
  std::string log;
  QString path(const QString& n) const { return dir.path() + "/" + n; }
  VZernaRun() {
    QDir().mkpath(path("home/.config/zerna"));
    writeText(path("home/.config/zerna/zerna.ini"), QString("FILE  TABL  ") + ZERNA_DATA_DIR + "/zerna.tab\nFILE  WAVE  " +
                                                        ZERNA_DATA_DIR + "/WAVEF\n");
    QFile::copy(sourceFile("examples/first-run/true.par"), path("alanine.par"));
    writeText(path("kb"),
              "alanine.par\nSTAT\nTOT\nXP\n55501\nY\n\nO\n\n\n\nbox.xplor\n\n"
              "CONT\nI\nM\n0.05\n-0.5\n0.5\n"
              "STAT\nTOT\nPL\n55501\nXY\nC3\n\nO1\n\nO2\n\n\n\n\n\n\ntot.grd\ntot.ps\nN\nEND\n");
    int status = 0;
    log = runIn(dir.path(), "HOME='" + path("home").toStdString() + "' '" + std::string(VZERNA_EXE) + "' < kb", &status);
    ok = status == 0 && QFile::exists(path("box.xplor")) && QFile::exists(path("tot.grd"));
  }
};

}  // namespace

TEST(SliceVZerna, PlaneOfTheCarboxylate) {
  VZernaRun r;
  ASSERT_TRUE(r.ok) << r.log.substr(r.log.size() > 3000 ? r.log.size() - 3000 : 0);
  std::unique_ptr<Molecule> mol(Molecule::readZerna(r.path("alanine.par").toLocal8Bit().constData()));
  ASSERT_TRUE(mol);
  map3d map("XPLOR", r.path("box.xplor"), "box.xplor_0", -1);
  int idx[3] = {-1, -1, -1};
  const char* names[3] = {"C3", "O1", "O2"};
  for (int i = 0; i < mol->getAdjencyList()->size(); ++i)
    for (int k = 0; k < 3; ++k)
      if (mol->getAtom(i)->getName().trimmed() == names[k] && idx[k] < 0) idx[k] = i;
  ASSERT_TRUE(idx[0] >= 0 && idx[1] >= 0 && idx[2] >= 0);
  Vec pts[3];
  for (int k = 0; k < 3; ++k) {
    Atom* a = mol->getAtom(idx[k]);
    pts[k] = Vec(a->getXorth(), a->getYorth(), a->getZorth());
  }
  clippingplane slice(1, "box.xplor_0_0", mol.get(), &map, pts, idx[0], idx[1], idx[2], r.dir.path(), Qt::red,
                      nullptr);
  slice.ui.interpolationbox->setCurrentIndex(1);
  slice.sendgrid();
  ASSERT_FALSE(slice.lastExport().isEmpty());

  // numpy: both files, the affine map between their frames from the three
  // atoms, VZerna's plane resampled (cubic) at each sample of the slice.
  const std::string py =
      "import numpy as np\nfrom scipy.ndimage import map_coordinates\n"
      "def read(p):\n"
      "  L=open(p).read().split('\\n')\n"
      "  n=int(L[1][:5]); dx,dy=float(L[1].split()[1]),float(L[1].split()[2])\n"
      "  at={}\n"
      "  for l in L[2:2+n]:\n"
      "    w=l.split(); at.setdefault(w[0],(float(w[1])*dx,float(w[2])*dy))\n"
      "  nx,ny=[int(x) for x in L[2+n].split()[:2]]\n"
      "  v=[]\n"
      "  for l in L[3+n:]:\n"
      "    if l.startswith('--'): break\n"
      "    v+= [float(x) for x in l.split()]\n"
      "  return at,dx,dy,nx,ny,np.array(v).reshape(ny,nx)\n"
      "sa,sdx,sdy,snx,sny,sv=read('" + slice.lastExport().toStdString() + "')\n"
      "va,vdx,vdy,vnx,vny,vv=read('" + r.path("tot.grd").toStdString() + "')\n"
      "S=np.array([list(sa[k])+[1] for k in ('C3','O1','O2')])\n"
      "V=np.array([va[k] for k in ('C3','O1','O2')])\n"
      "M=np.linalg.solve(S,V)\n"
      "# a rigid map: lengths agree between the frames\n"
      "print(abs(abs(np.linalg.det(M[:2]))-1))\n"
      "for j in range(sny):\n"
      "  for i in range(snx):\n"
      "    X,Y=i*sdx/(snx-1),j*sdy/(sny-1)\n"
      "    x,y=np.array([X,Y,1])@M\n"
      "    gx,gy=x/vdx*(vnx-1),y/vdy*(vny-1)\n"
      "    ok=0<=gx<=vnx-1 and 0<=gy<=vny-1\n"
      "    r=map_coordinates(vv,[[gy],[gx]],order=3)[0] if ok else 1e300\n"
      "    print(repr(float(sv[j,i])), repr(float(r)))\n";
  std::istringstream in(runPython(py));
  double rigid;
  in >> rigid;
  EXPECT_LT(rigid, 1e-3);
  int compared = 0;
  double worst = 0;
  for (int j = 0; j < slice.sampleCountY; ++j)
    for (int i = 0; i < slice.sampleCountX; ++i) {
      double mine, ref;
      in >> mine >> ref;
      const Vec p = slice.samplePoints[std::size_t(i)][std::size_t(j)];
      if (ref > 1e299 || !map.is_inMapVolume_fuzzy(vec2fvec3(p))) continue;
      double nearest = 1e9;
      for (int a = 0; a < mol->getAdjencyList()->size(); ++a) {
        Atom* at = mol->getAtom(a);
        nearest = std::min(nearest, (p - Vec(at->getXorth(), at->getYorth(), at->getZorth())).norm());
      }
      if (nearest < 0.3) continue;
      ++compared;
      // Tricubic on 0.1 A steps: 3 % in the bonds, up to a quarter next to
      // the density's cusps (0.3 to 0.45 A from a nucleus).
      const double tol = nearest >= 0.45 ? 0.03 * std::fabs(ref) + 0.01 : 0.25 * std::fabs(ref);
      worst = std::max(worst, std::fabs(mine - ref) / tol);
      EXPECT_NEAR(mine, ref, tol) << i << " " << j << " at " << nearest;
    }
  EXPECT_GT(compared, 1000);
  std::cout << " worst error in units of the tolerance: " << worst << std::endl;
  // The plotter reads the slice file.
  ContourPlotter plotter;
  ContourMap* read = plotter.addMap(slice.lastExport());
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->getStatus());
}
