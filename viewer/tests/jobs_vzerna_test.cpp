// The properties-program dialogs driving VZerna on the "true" L-alanine
// model of examples/first-run: each answer script runs to its end without
// an error and its result loads (plane grids, critical points, moment
// glyphs, energy listings); a second VZerna job is refused while one runs.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>

#include "commons/ElectricMoment.h"
#include "interface/energy.h"
#include "jobs_support.h"
#include "maps/CpFile.h"
#include "maps/vz2d.h"
#include "maps/vzCP.h"
#include "maps/vzMom.h"
#include "molecule/Criticalpoint.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"
#include "window_support.h"

namespace {

// Members are built in this order and destroyed in reverse: the folder sets HOME and the
// configuration before the main window starts, and the window is gone before the folder is removed
// and HOME put back. Keep folder before viewer.
struct Session {
  JobFolder folder;
  RunningViewer viewer;
  Viewer* view;
  Session() {
    folder.copyExample("true.par");
    // Set once after the window's start and again after the model is loaded, so the jobs read this
    // folder's paths whatever either step left in the shared configuration.
    folder.configure();
    EXPECT_TRUE(viewer.window->loadZernaFile(folder.path("true.par"), false));
    folder.configure();
    view = viewer.window->getViewer();
  }
  // Read from the disk at each call, so call it only after the job has ended.
  QString listing() const { return readText(folder.path("vzerna.out")); }
  // The 2D map dialog on the first property, a 2 x 2 A plane.
  vz2d* static_map() {
    vz2d* d = viewer.window->getVZ2D();
    d->updatevz2d();
    d->ui.maplist->setCurrentIndex(0);
    // Called by hand, because setCurrentIndex sends no change signal when the index is already the
    // current one, as 0 may be here.
    d->changeproperty(0);
    d->ui.xmin_spin->setValue(-1);
    d->ui.xmax_spin->setValue(1);
    d->ui.ymin_spin->setValue(-1);
    d->ui.ymax_spin->setValue(1);
    return d;
  }
};

// All cases go through the same dialog, so settings carry over from one to the next; each case
// therefore sets property, point kind, ranges, step and plane anew.
TEST(MapDialog, ScriptsRunAndTheGridLoads) {
  struct Case {
    const char* what;
    int property;      // list index of maplist
    int cpKind;        // list index of cptypelist
    double ymin, ymax;
    const char* command;
  };
  // In the last case ymin and ymax are both 0.5, so the plane has no height and shrinks to a
  // single row, which must still run and load.
  const Case cases[] = {
      {"static deformation density", 0, 0, -1, 1, "STAT"},
      {"electrostatic potential", 1, 0, -1, 1, "ELEC"},
      {"Laplacian, all critical points", 3, 5, -1, 1, "LAPL"},
      {"one-row plane", 0, 0, 0.5, 0.5, "STAT"},
  };
  Session s;
  vz2d* d = s.viewer.window->getVZ2D();
  d->updatevz2d();
  for (const Case& c : cases) {
    QString grid;
    // The receiver writes to a variable of this pass of the loop, so the connection is kept and
    // cut after the job; otherwise the next job would write to a string that is gone.
    QMetaObject::Connection k = QObject::connect(d, &vz2d::sendgridtoload, [&](QString p) { grid = p; });
    d->ui.maplist->setCurrentIndex(c.property);
    d->changeproperty(c.property);
    d->ui.cptypelist->setCurrentIndex(c.cpKind);
    d->changecptype(c.cpKind);
    d->ui.xmin_spin->setValue(-1);
    d->ui.xmax_spin->setValue(1);
    d->ui.ymin_spin->setValue(c.ymin);
    d->ui.ymax_spin->setValue(c.ymax);
    d->ui.step_spin->setValue(0.1);
    d->setPlaneAtoms(0, 1, 2);
    ASSERT_TRUE(d->planeDefined()) << c.what;
    // Stands ready to answer a box with button 0, so that the run does not wait for a user.
    ScriptedAnswers answers({button(0)});
    d->runvzerna();
    ASSERT_TRUE(waitForEnd(d->job(), 300000)) << c.what;
    QObject::disconnect(k);
    EXPECT_FALSE(d->job()->hasFailed()) << c.what << " " << d->job()->failure().toStdString();
    // The path is filled only by the signal, so an empty one means the dialog never asked for the
    // grid to be loaded.
    EXPECT_FALSE(grid.isEmpty()) << c.what;
    EXPECT_TRUE(QFileInfo::exists(grid)) << c.what << grid.toStdString();
    EXPECT_TRUE(s.listing().contains(c.command)) << c.what;
    EXPECT_FALSE(s.listing().contains("ERROR")) << c.what;
  }
}

// Two jobs under the default grid and plot names: the second's files are
// numbered and the first's stay as written (they were written over).
TEST(MapDialog, ASecondJobUnderTheDefaultNamesKeepsTheFirstFiles) {
  Session s;
  vz2d* d = s.static_map();
  d->setPlaneAtoms(0, 1, 2);
  ASSERT_TRUE(d->planeDefined());
  EXPECT_EQ(d->ui.gridfiletext->text(), "grid");
  EXPECT_EQ(d->ui.psfiletext->text(), "plot1.ps");
  QStringList grids;
  QMetaObject::Connection k = QObject::connect(d, &vz2d::sendgridtoload, [&](QString p) { grids << p; });
  QString firstGrid, firstPlot;
  // Two different steps make two different grids; with equal ones the last comparison of the
  // contents could not tell the files apart.
  for (double step : {0.2, 0.1}) {
    SCOPED_TRACE(step);
    d->ui.step_spin->setValue(step);
    ScriptedAnswers answers({button(0)});
    d->runvzerna();
    ASSERT_TRUE(waitForEnd(d->job(), 300000));
    ASSERT_FALSE(d->job()->hasFailed()) << d->job()->failure().toStdString();
    // Still empty only in the first pass: its files are kept in memory, and the default names are
    // typed in again so that the second job asks for names already taken.
    if (firstGrid.isEmpty()) {
      firstGrid = readText(s.folder.path("grid"));
      firstPlot = readText(s.folder.path("plot1.ps"));
      ASSERT_FALSE(firstGrid.isEmpty());
      ASSERT_FALSE(firstPlot.isEmpty());
      d->ui.gridfiletext->setText("grid");
      d->ui.psfiletext->setText("plot1.ps");
    }
  }
  QObject::disconnect(k);
  // Both grids are sent for loading, the second under its new name. The number goes before the
  // extension: grid becomes grid_0, and plot1.ps becomes plot1_0.ps.
  EXPECT_EQ(grids.join(" | ").toStdString(), (s.folder.path("grid") + " | " + s.folder.path("grid_0")).toStdString());
  EXPECT_EQ(d->ui.gridfiletext->text().toStdString(), "grid_0");
  EXPECT_EQ(d->ui.psfiletext->text().toStdString(), "plot1_0.ps");
  // Compared inside EXPECT_TRUE, so a failure prints the short message and not two whole grid
  // files.
  EXPECT_TRUE(readText(s.folder.path("grid")) == firstGrid) << "the first grid was written over";
  EXPECT_TRUE(readText(s.folder.path("plot1.ps")) == firstPlot) << "the first plot was written over";
  EXPECT_FALSE(readText(s.folder.path("grid_0")) == firstGrid);
  EXPECT_TRUE(QFileInfo::exists(s.folder.path("plot1_0.ps")));
}

// The grid and the plot go to the working directory under their bare
// names: a name typed with a folder is refused before any job, rather than
// the folder dropped.
TEST(MapDialog, ANameWithAFolderIsRefused) {
  Session s;
  vz2d* d = s.static_map();
  d->ui.step_spin->setValue(0.2);
  d->setPlaneAtoms(0, 1, 2);
  ASSERT_TRUE(d->planeDefined());
  struct Case {
    const char* grid;
    const char* plot;
    const char* named;
  };
  // One case for each field and each kind of separator: a slash in the grid name and a backslash
  // in the plot name.
  for (const Case& c : {Case{"nodir/g", "plot1.ps", "nodir/g"}, Case{"grid", "nodir\\p.ps", "nodir\\p.ps"}}) {
    SCOPED_TRACE(c.named);
    d->ui.gridfiletext->setText(c.grid);
    d->ui.psfiletext->setText(c.plot);
    ScriptedAnswers answers({button(0)});
    d->runvzerna();
    // No wait is needed: the refusal has to come within runvzerna itself, before any job is
    // started.
    EXPECT_FALSE(d->job()->isBusy());
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(answers.asked[0].text.contains(c.named)) << answers.asked[0].text.toStdString();
    EXPECT_TRUE(answers.asked[0].text.contains("folder")) << answers.asked[0].text.toStdString();
    // The answer script must not have been written either. The session is new and has run no job,
    // so a file found here could only come from the refused call.
    EXPECT_FALSE(QFile::exists(s.folder.path("vzerna_zw.inp")));
  }
  EXPECT_FALSE(QFileInfo::exists(s.folder.path("nodir")));
}

TEST(MapDialog, PlaneOfThreeAtomsOnALineIsRefused) {
  Session s;
  vz2d* d = s.viewer.window->getVZ2D();
  d->updatevz2d();
  // The third atom is the first one again, so the three span a line and no plane. Its normal has
  // no direction, and scaling a zero vector to unit length would give corners that are not
  // numbers, which the loop below rules out.
  d->setPlaneAtoms(0, 1, 0);
  EXPECT_FALSE(d->planeDefined());
  EXPECT_FALSE(d->ui.planewarning->text().isEmpty());
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(d->corner(i)(k)));
  // Running without a plane must start nothing.
  d->runvzerna();
  EXPECT_FALSE(d->job()->isBusy());
  // A reset brings the elevation box back with the plane.
  d->ui.zoffset_spin->setValue(0.7);
  // Both the box and the value the dialog computes with are checked, since one could be reset
  // without the other.
  d->resetAll(false);
  EXPECT_EQ(d->ui.zoffset_spin->value(), 0.0);
  EXPECT_EQ(d->getzelev(), 0.0f);
}

TEST(CriticalPointDialog, SearchLoadsVZernasPoints) {
  Session s;
  vzCP* d = s.viewer.window->getVZCP();
  d->popupFromToolbar();
  d->ui.cptypelist->setCurrentIndex(2);  // All
  d->changecptype(2);
  bool loaded = false;
  // The signal is the sign that the dialog has read the points; the end of the job alone does not
  // show that.
  QObject::connect(d, &vzCP::cpsLoaded, [&] { loaded = true; });
  d->runvzerna();
  ASSERT_TRUE(waitForEnd(d->job(), 300000));
  ASSERT_FALSE(d->job()->hasFailed()) << d->job()->failure().toStdString();
  EXPECT_TRUE(loaded);
  const QStringList script = readText(s.folder.path("vzerna_zw.inp")).split('\n');
  // The order counts, since VZerna takes the script's lines as its answers one after another. The
  // first line of the script is left out of the comparison.
  EXPECT_EQ(script.mid(1, 7), (QStringList{"CRIT", "STAT", "TOT", "55501", "cp.dat", "A", "ALL"}));
  // The view holds what the file holds, read on its own.
  std::unique_ptr<Molecule> mol(Molecule::readZerna(s.folder.path("true.par").toLatin1().constData()));
  // The reader works on a plain pointer to the molecule, so mol must outlive it. Its colour
  // function returns an invalid colour, which is why colours are compared below with the view's
  // own table and not with these points.
  CpFile reader(mol.get(), [](int) { return QColor(); }, false, false);
  QList<Criticalpoint*> ref;
  ASSERT_TRUE(reader.read(s.folder.path("cp.dat"), 1, &ref));
  const QList<Criticalpoint*>& got = s.view->getCpLists();
  // Both lists are indexed together below, so their sizes must agree first. The points must also
  // come in the same order.
  ASSERT_EQ(got.size(), ref.size());
  for (int i = 0; i < ref.size(); ++i) {
    EXPECT_EQ(got[i]->name, ref[i]->name);
    EXPECT_EQ(got[i]->kind, ref[i]->kind);
    EXPECT_EQ(got[i]->path1.size(), ref[i]->path1.size());
    EXPECT_EQ(got[i]->color, s.view->getCpBpColor(got[i]->kind));
  }
  // The reference points belong to the test; those in the view do not and must not be deleted
  // here.
  qDeleteAll(ref);
}

// The parameter file gone before the search: the log names the search,
// quotes VZerna's reason after its banner, and tells of no run after the
// error.
TEST(CriticalPointDialog, AFailedSearchSaysWhy) {
  Session s;
  vzCP* d = s.viewer.window->getVZCP();
  d->popupFromToolbar();
  // The model is already loaded in the viewer, so the dialog can still start the search; it is
  // VZerna that then finds no file to open.
  ASSERT_TRUE(QFile::remove(s.folder.path("true.par")));
  // Only the text logged from here on is examined, leaving out what start-up and loading wrote.
  const int from = s.viewer.log().size();
  {
    // Takes the failure's message box, which would otherwise wait for a user.
    ScriptedAnswers answers;
    d->runvzerna();
    ASSERT_TRUE(waitForEnd(d->job(), 300000));
  }
  ASSERT_TRUE(d->job()->hasFailed());
  const QString log = s.viewer.log().mid(from);
  EXPECT_TRUE(log.contains("VZerna critical points search started at")) << log.toStdString();
  EXPECT_FALSE(log.contains("3D computation")) << log.toStdString();
  const int banner = log.indexOf("ERROR DETECTED");
  // indexOf gives -1 when the banner is missing, and mid would then return the whole log, so the
  // test stops here.
  ASSERT_GE(banner, 0) << log.toStdString();
  const QString after = log.mid(banner);
  EXPECT_TRUE(after.contains("cannot open molecular parameters file: " + s.folder.path("true.par")))
      << log.toStdString();
  EXPECT_TRUE(d->job()->failure().contains("cannot open molecular parameters file")) << d->job()->failure().toStdString();
  // Looked for only behind the banner, as a line about the running program may rightly stand
  // before it.
  EXPECT_FALSE(after.contains("VZerna now running")) << log.toStdString();
  EXPECT_FALSE(after.contains("VZerna has finished")) << log.toStdString();
}

TEST(MomentsDialog, GlyphsEqualVZernasFiles) {
  Session s;
  vzMom* d = s.viewer.window->findChild<vzMom*>();
  ASSERT_NE(d, nullptr);
  QList<ElectricMoment*> added;
  // The main window registers each glyph with the view and shows its panel.
  QObject::connect(d, &vzMom::add_one_moment, [&](ElectricMoment* m) { added << m; });
  d->popupFromToolbar();
  // List index 0 is the dipole and 3 the quadrupole; the order fixes which glyph is added[0] and
  // which is added[1].
  for (int kind : {0, 3}) {
    d->ui.type->setCurrentIndex(kind);
    d->runvzerna();
    ASSERT_TRUE(waitForEnd(d->job(), 300000));
    ASSERT_FALSE(d->job()->hasFailed()) << d->job()->failure().toStdString();
  }
  ASSERT_EQ(added.size(), 2);
  // The same pointers in the same order: the view holds the very glyphs the dialog sent out, not
  // copies.
  EXPECT_EQ(s.view->getMomentsList(), added);
  // The dipole: origin and tip as the file's records, magnitude the length
  // of the vector between them (three decimals a coordinate; the module
  // line holds two and agrees to its rounding).
  const QString dipole = readText(s.folder.dir.path() + "/" +
                                  QDir(s.folder.dir.path()).entryList({"dipole_*.pdb"}).value(0));
  const QStringList dl = dipole.split('\n');
  const float module = dl[13].mid(dl[13].lastIndexOf(':') + 1).toFloat();
  const QStringList from = dl[1].split(' ', Qt::SkipEmptyParts), tip = dl[14].split(' ', Qt::SkipEmptyParts);
  double length = 0;
  for (int k = 5; k < 8; ++k) length += std::pow(tip[k].toDouble() - from[k].toDouble(), 2);
  length = std::sqrt(length);
  EXPECT_EQ(added[0]->getType(), "dipo");
  EXPECT_NEAR(added[0]->getMagnitude(), length, 1e-5);
  // The module's two decimals allow 0.005. Each coordinate is off by at most 0.0005, so a
  // difference of two by 0.001, and the length by at most 0.001 times the root of 3, about 0.0017,
  // which the 0.002 covers.
  EXPECT_NEAR(added[0]->getMagnitude(), module, 0.005 + 2e-3);
  // The factor turns electron-angstroms into debyes: a length of 2.5 would read "2.50 eA; 12.01
  // D". The number after "dipole" goes on over all kinds, so the quadrupole that follows is 2.
  EXPECT_EQ(added[0]->getLabel(), "Total dipole 1 (" + QString::number(length, 'f', 2) + " eA; " +
                                      QString::number(length * 4.80320, 'f', 2) + " D)");
  EXPECT_NEAR(added[0]->getEnd(1).x, tip[5].toDouble(), 1e-6);
  EXPECT_NEAR(added[0]->getEnd(1).z, tip[7].toDouble(), 1e-6);
  // The quadrupole: three eigenvalues, traceless.
  EXPECT_EQ(added[1]->getType(), "quad");
  EXPECT_EQ(added[1]->getLabel(), "Quadripole 2");
  // The eigenvalues of a traceless tensor add up to zero; the margin leaves room for the rounding
  // of the values.
  EXPECT_NEAR(added[1]->getEv(0) + added[1]->getEv(1) + added[1]->getEv(2), 0.0, 0.02);
  // A short file is refused.
  writeText(s.folder.path("short.pdb"), dipole.section('\n', 0, 6));
  // The loop above left the list on the quadrupole, so it is set back to the dipole before a
  // dipole file is read.
  d->ui.type->setCurrentIndex(0);
  d->readMoMentFile(s.folder.path("short.pdb"));
  EXPECT_EQ(added.size(), 2);
  EXPECT_FALSE(vzMom::readMoment(s.folder.path("short.pdb"), 0).ok);
}

// A moment file VZerna finds taken when it writes (here by a file made as
// it starts) goes to the dated name it reports: the glyph is that file's.
TEST(MomentsDialog, ReadsTheFileVZernaWrote) {
  Session s;
  vzMom* d = s.viewer.window->findChild<vzMom*>();
  ASSERT_NE(d, nullptr);
  const QString squatter = s.folder.path("squat.sh");
  // Stands in for VZerna: it takes the last line but one of the answer script, which is the name
  // of the moment file, and fills that file before VZerna can. With exec the shell becomes VZerna,
  // so the runner sees the output and exit code of VZerna itself.
  writeText(squatter, QString("#!/bin/sh\nf=$(tail -n 2 \"$1\" | head -n 1)\necho stale > \"$f\"\nexec ") +
                          VZERNA_EXE + " \"$@\"\n");
  // A file just written has no right to be executed, and without it the job could not start.
  QFile::setPermissions(squatter, QFile::permissions(squatter) | QFile::ExeOwner);
  Global_Config->vzernaPath = squatter;
  QList<ElectricMoment*> added;
  QObject::connect(d, &vzMom::add_one_moment, [&](ElectricMoment* m) { added << m; });
  d->popupFromToolbar();
  d->ui.type->setCurrentIndex(0);
  d->runvzerna();
  ASSERT_TRUE(waitForEnd(d->job(), 300000));
  // Put back only after the job has ended, and before the checks, since the configuration is
  // shared by all tests of the program.
  Global_Config->vzernaPath = VZERNA_EXE;
  ASSERT_FALSE(d->job()->hasFailed()) << d->job()->failure().toStdString();
  const QStringList files = QDir(s.folder.dir.path()).entryList({"dipole_*.pdb"}, QDir::Files, QDir::Name);
  // Two files are needed for the test to mean anything: the one put in the way and the one VZerna
  // wrote beside it.
  ASSERT_EQ(files.size(), 2) << files.join(" ").toStdString();
  // dipole_<time>.pdb sorts before dipole_<time>_<date>_<time>.pdb.
  EXPECT_EQ(readText(s.folder.path(files[0])).toStdString(), "stale\n");
  ASSERT_EQ(added.size(), 1);
  const QStringList dl = readText(s.folder.path(files[1])).split('\n');
  // value gives an empty string for a missing line where an index would run past the end; the size
  // check below then reports it.
  const QStringList tip = dl.value(14).split(' ', Qt::SkipEmptyParts);
  ASSERT_GE(tip.size(), 8);
  EXPECT_NEAR(added[0]->getEnd(1).x, tip[5].toDouble(), 1e-6);
}

TEST(EnergyDialog, EnergyKindsRunToTheirEnd) {
  struct Case {
    int kind, method;
    const char* code;
  };
  // Each row is the energy kind, the method and a code that labels the failure messages.
  const Case cases[] = {{0, 0, "TOT"}, {6, 0, "ENE"}, {2, 1, "PEN"}, {4, 0, "PNT"}};
  Session s;
  energy* d = s.viewer.window->getEnergy();
  *s.view->getAdvancedSelection()->getAll() = {0, 1, 2};
  *s.view->getAdvancedSelection()->getAllSaved() = {5, 6};
  // The two groups were changed through plain pointers, which tells nobody, so the dialog has to
  // be made to read them again. They are {0, 1, 2} and {5, 6}, with no atom in common.
  d->changeSelection();
  for (const Case& c : cases) {
    d->ui.optionBox1->setCurrentIndex(c.kind);
    d->ui.optionBox2->setCurrentIndex(c.method);
    d->run();
    ASSERT_TRUE(waitForEnd(d->job(), 600000)) << c.code;
    EXPECT_FALSE(d->job()->hasFailed()) << c.code << " " << d->job()->failure().toStdString();
    // Text in red in the dialog's output area is the sign that the run's output was put there.
    EXPECT_TRUE(d->ui.textArea->toHtml().contains("color:#ff0000")) << c.code;
    // Empty parts are skipped, or the line break at the end of the file would make the last entry
    // an empty string.
    const QStringList script = readText(s.folder.path("vzerna_zw.inp")).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(script.last(), "EXIT") << c.code;
  }
  // Overlapping groups start nothing.
  *s.view->getAdvancedSelection()->getAllSaved() = {2, 6};
  // The groups are now {0, 1, 2} and {2, 6}, which share atom 2.
  d->changeSelection();
  d->run();
  EXPECT_FALSE(d->job()->isBusy());
  EXPECT_TRUE(d->ui.warningLabel->text().contains("in common"));
}

TEST(PropertiesJobs, ASecondVZernaJobIsRefusedNamingTheFirst) {
  Session s;
  vz2d* map = s.viewer.window->getVZ2D();
  // A sleep in the map dialog's own runner takes the one place for VZerna for long enough, without
  // depending on how long a real map takes.
  ASSERT_TRUE(map->job()->start("/bin/sleep", {"30"}, s.folder.dir.path()));
  vzCP* cp = s.viewer.window->getVZCP();
  cp->popupFromToolbar();
  ScriptedAnswers answers;
  cp->runvzerna();
  EXPECT_FALSE(cp->job()->isBusy());
  ASSERT_EQ(answers.asked.size(), 1u);
  // The box names the dialog that holds the place, so the user knows which job to wait for or
  // stop.
  EXPECT_TRUE(answers.asked[0].text.contains("2D contour map"));
  map->job()->kill();
  // The sleep has to be over before the session goes, as the runner belongs to a dialog of its
  // window.
  EXPECT_TRUE(waitForEnd(map->job(), 5000));
}

}  // namespace
