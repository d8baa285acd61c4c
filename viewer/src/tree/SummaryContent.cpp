#include "molecule/Molecule.h"
#include "stubs/Viewer.h"
#include "tree/SummaryTree.h"

SummaryContent summaryContent(Viewer* viewer, Molecule* molecule) {
  SummaryContent c;
  if (molecule) c.fileType = molecule->getFileType();
  if (viewer) c.workFile = viewer->getWorkfile();
  return c;
}
