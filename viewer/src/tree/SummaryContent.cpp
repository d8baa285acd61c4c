/*
 * Gathers into one value what SummaryTree::rebuild shows, with each list in the viewer's own order
 * so that positions match.
 */
#include "molecule/Molecule.h"
#include "tree/SummaryTree.h"
#include "viewer/Viewer.h"

SummaryContent summaryContent(Viewer* viewer, Molecule* molecule) {
  SummaryContent c;
  if (molecule) c.fileType = molecule->getFileType();
  // Without a viewer only the file type can be filled in.
  if (!viewer) return c;
  c.sessionFile = viewer->getSessionfile();
  c.workFile = viewer->getWorkfile();
  for (const map3d* m : viewer->getMapList()) {
    c.mapNames << m->mapName;
    c.mapFiles << m->mapFile;
  }
  for (const clippingplane* p : viewer->getClipList()) c.clipMaps << p->getMapId();
  return c;
}
