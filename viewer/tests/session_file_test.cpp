// Sessions through the running viewer: a save, an unload and a restore give
// the same state and the same picture; damaged files stop where they are
// damaged; a target that cannot be written is reported and not recorded.
#include <gtest/gtest.h>

#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>

#include "molecule/AminoAcid.h"
#include "molecule/Criticalpoint.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"
#include "window_support.h"

namespace {

// Six significant digits is also the precision of the session text (1.23456789 becomes 1.23457,
// 3.1e-7 becomes 3.1e-07), so values compared before and after a restore do not differ by mere
// rounding.
QString g6(double v) { return QString::number(v, 'g', 6); }

// Everything a session keeps, reals at six significant digits.
QStringList sessionState(Interface* w) {
  QStringList s;
  Viewer* view = w->getViewer();
  Molecule* mol = w->getMolecule();
  // Without a molecule the list stays empty, so comparing its size with that of a filled state
  // fails.
  if (!mol) return s;
  s << "model " + view->getWorkfile() << "colour mode " + QString::number(view->getAtomColorMode());
  QStringList mates;
  for (int c : mol->getSymmates()) mates << QString::number(c);
  s << "mates " + mates.join(' ');
  // Atoms are walked residue by residue and the lists are later compared by index, so a restore
  // that changes the order of the atoms shows up as well as one that changes their values.
  for (int r = 0; r < mol->getNbAminoAcid(); ++r)
    for (int k = 0; k < mol->getAminoAcid(r)->getNbAtom(); ++k) {
      const Atom* a = mol->getAminoAcid(r)->getAtom(k);
      s << QString("atom %1 %2 %3 %4 %5 %6")
               .arg(a->getNumber())
               .arg(a->getIsVisible())
               .arg(a->getColor().name())
               .arg(a->getEllipsdrawn())
               .arg(a->getViewmode())
               .arg(a->getOrtep());
    }
  s << "ellipsoids " + QString::number(view->getEllipsoidAtoms().size());
  for (const Criticalpoint* cp : view->getCpLists()) {
    // The brackets keep leading, trailing and missing blanks visible in the texts, and let the
    // session test replace one whole label or source without touching other text.
    QStringList f{QString::number(cp->kind), "[" + cp->type + "]", "[" + cp->title + "]", "[" + cp->name + "]",
                  QString::number(cp->ortep1), QString::number(cp->ortep2)};
    for (double v : {cp->rho, cp->laplacian, cp->lambda1, cp->lambda2, cp->lambda3, cp->ellipticity}) f << g6(v);
    for (const arma::fvec3* v : {&cp->eigenvector1, &cp->eigenvector2, &cp->eigenvector3, &cp->position})
      for (int k = 0; k < 3; ++k) f << g6((*v)(k));
    for (const QList<arma::fvec3>* path : {&cp->path1, &cp->path2}) {
      // The length goes before the points, so an empty path differs from a missing one and a point
      // that moved from path1 to path2 cannot go unnoticed.
      f << QString::number(path->size());
      for (const arma::fvec3& p : *path)
        for (int k = 0; k < 3; ++k) f << g6(p(k));
    }
    f << QString::number(cp->atom1) << QString::number(cp->atom2) << QString::number(cp->shown)
      << QString::number(cp->pathShown) << cp->color.name() << cp->pathColor.name();
    s << "cp " + f.join(' ');
  }
  return s;
}

// A point whose values strain the text format: 1/3 has no finite decimal form, 2.5e-5 and 3.1e-7
// need exponents, and 1.23456789 has more digits than are kept. The object comes from new; the
// tests hand it to add_one_cp and do not delete it.
Criticalpoint* bondPoint(float x, const QString& label, const QString& source) {
  // Two points on one side and none on the other, so paths of unequal length, one of them empty,
  // go through the file.
  QList<arma::fvec3> side1{{x, 0.5f, 0.25f}, {x + 0.1f, 0.5f, 0.125f}}, side2;
  auto* cp = new Criticalpoint(0, source, label, {x, 1.0f / 3.0f, 2.5e-5f}, side1, side2,
                               " (3,-1) covalent bond ", 0, 1, true, false, QColor(10, 20, 30), QColor(200, 100, 50),
                               1.23456789, -12.3456789, -7.5, -6.25, 3.1e-7, 0.0625, {1, 0, 0}, {0, 1, 0},
                               {0, 0, 1}, 55502, false, false);
  return cp;
}

QImage picture(Interface* w) {
  Viewer* view = w->getViewer();
  // Fitting the camera first gives the pictures before and after the restore the same viewpoint,
  // which the session state above does not record.
  view->fitCameraToMol();
  view->update();
  // The update is only a request; several rounds of events let the paint happen before the frame
  // is grabbed.
  for (int i = 0; i < 5; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return view->grabFramebuffer();
}

// Share of pixels that differ, from 0 to 1. In an 800 x 600 picture 480 differing pixels give 480
// / 480000 = 0.001, just the limit the session test accepts.
double differentPixels(const QImage& a, const QImage& b) {
  // Pictures of different size, or null ones, count as wholly different. This also keeps the pixel
  // loops inside both images and the division below away from zero.
  if (a.size() != b.size() || a.isNull()) return 1.0;
  // One common format without alpha, so only the visible colours are compared; a single step in
  // one channel already counts the pixel.
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  long off = 0;
  for (int j = 0; j < x.height(); ++j)
    for (int i = 0; i < x.width(); ++i) off += x.pixel(i, j) != y.pixel(i, j);
  return static_cast<double>(off) / (x.width() * x.height());
}

void waitForGl(Interface* w) {
  w->show();
  // At most 40 rounds of up to 50 ms, about two seconds. Running out of rounds is not reported
  // here, so a caller cannot tell it from success.
  for (int i = 0; i < 40 && !w->getViewer()->isValid(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 50);
}

}  // namespace

// L-alanine with two mates (one deleted), colours, shown states, drawing
// styles, ellipsoids and critical points: saved, unloaded and restored.
TEST(Session, SaveUnloadRestoreGivesTheSameStateAndPicture) {
  QTemporaryDir dir;
  const QString model = dir.filePath("alanine.par");
  QFile::copy(sourceFile("examples/first-run/true.par"), model);
  forgetEverything();
  RunningViewer v({"ZernaViewer", model});
  Interface* w = v.window;
  waitForGl(w);
  Viewer* view = w->getViewer();
  Molecule* mol = w->getMolecule();
  ASSERT_NE(mol, nullptr);
  view->genSymmate(55502, true);
  view->genSymmate(55503, true);
  // A deleted mate is not forgotten: its code stays in the list with a minus sign, and the file
  // must hold -55503 beside 55502.
  ASSERT_TRUE(mol->delSymmate("55503"));
  view->setAtomColorMode_i(2);
  mol->getAtom(0)->setColor(QColor(1, 2, 3));
  mol->getAtom(1)->setVisibleState(false);
  mol->getAtom(2)->setViewmode(3);
  view->add_one_ellips(4);
  view->add_one_ellips(15);
  view->setEllipsDisplayLists();
  view->add_one_cp(bondPoint(0.5f, "  Cp   1 ", " BCP  one "));
  // An empty source tests that a blank text keeps its place and does not shift the values that
  // follow it.
  view->add_one_cp(bondPoint(1.5f, "Cp 2", ""));
  view->getCpLists()[1]->ortep2 = 55502;
  // Now the first point has an empty path2 and the second a path2 of one point, so both cases are
  // saved.
  view->getCpLists()[1]->path2 = {{1, 2, 3}};
  view->updateVisibleAtomColors(true);
  // The display lists are built after the last edit of the points, so the picture taken next shows
  // the state that is saved.
  view->setCpsDisplayList();
  view->setBpsDisplayList(0);
  const QStringList before = sessionState(w);
  const QImage shown = picture(w);

  const QString session = dir.filePath("alanine.znv");
  // If the save did not truncate the file, the rest of these 200000 letters would follow the
  // session and the check of its ending would fail.
  writeText(session, QString(200000, 'x'));  // a longer old file
  {
    ScriptedAnswers answers({file(session)});
    trigger(w, "Save Session");
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].title, "Select a save session file name");
    EXPECT_EQ(answers.asked[0].filter, "ZNV files (*.znv);;All files (*)");
  }
  const QString text = readText(session);
  // The head in order: version, model path, number of maps (0), colour mode (2), number of mates
  // (2), then one code per mate.
  EXPECT_TRUE(text.startsWith("VERSION= 10165\n" + model + "\n0\n2\n2\n55502\n-55503\n")) << text.left(200).toStdString();
  // The file ends with the path colour of the last critical point, QColor(200, 100, 50).
  EXPECT_TRUE(text.endsWith("\n200\n100\n50\n"));
  EXPECT_TRUE(text.contains("\n1.23457\n-12.3457\n-7.5\n-6.25\n3.1e-07\n"));  // six digits, exponents
  EXPECT_TRUE(text.contains("\n  Cp   1 \n BCP  one \n"));
  EXPECT_TRUE(v.log().contains(QRegularExpression("Session saved under file\\s+" +
                                                  QRegularExpression::escape(session))));
  EXPECT_EQ(view->getSessionfile(), session);
  EXPECT_EQ(w->getRecentFiles().value(0), session);

  // Unloading clears the points and the session name, so what is found after the restore must come
  // from the file.
  ASSERT_TRUE(w->unloadMol());
  EXPECT_EQ(view->getNbCp(), 0);
  EXPECT_TRUE(view->getSessionfile().isEmpty());
  w->openFile(session);  // the recent list and the command line go this way
  ASSERT_NE(w->getMolecule(), nullptr);
  QStringList after = sessionState(w);
  // Labels and sources come back with single blanks.
  ASSERT_EQ(after.size(), before.size());
  QStringList expected = before;
  expected.replaceInStrings("[  Cp   1 ]", "[Cp 1]").replaceInStrings("[ BCP  one ]", "[BCP one]");
  for (int i = 0; i < expected.size(); ++i) EXPECT_EQ(after[i], expected[i]) << i;
  EXPECT_TRUE(v.log().contains("Session alanine.znv ... loaded apparently successfully"));
  EXPECT_EQ(view->getSessionfile(), session);
  EXPECT_EQ(w->getRecentFiles().value(0), session);
  // The session stays ahead of its model in the recent list, although restoring it loads the model
  // too.
  EXPECT_EQ(w->getRecentFiles().value(1), model);
  const QImage restored = picture(w);
  const double off = differentPixels(shown, restored);
  EXPECT_LE(off, 0.001);
  if (off > 0.001) {
    shown.save(dir.filePath("before.png"));
    restored.save(dir.filePath("after.png"));
    // Without this the temporary directory would be removed at the end of the test, and the two
    // pictures with it.
    dir.setAutoRemove(false);
    ADD_FAILURE() << "pictures kept in " << dir.path().toStdString();
  }
  // A second save of the restored state writes the same file.
  const QString again = dir.filePath("again.znv");
  ASSERT_TRUE(w->writeSession(again));
  // The restored texts have single blanks while the first file has the original ones, so both
  // sides are brought to one form. The copy is needed because replace changes the string in place
  // and text is const.
  EXPECT_EQ(readText(again).replace("  Cp   1 ", "Cp 1").replace(" BCP  one ", "BCP one"),
            QString(text).replace("  Cp   1 ", "Cp 1").replace(" BCP  one ", "BCP one"));
}

// Damaged sessions: each stops at its fault with its message and leaves no
// current session; the harmless ones complete.
TEST(Session, DamagedFilesStopWhereTheyAreDamaged) {
  QTemporaryDir dir;
  const QString model = dir.filePath("alanine.par");
  QFile::copy(sourceFile("examples/first-run/true.par"), model);
  forgetEverything();
  RunningViewer v({"ZernaViewer", model});
  Interface* w = v.window;
  Viewer* view = w->getViewer();
  Molecule* mol = w->getMolecule();
  ASSERT_NE(mol, nullptr);
  view->genSymmate(55502, true);
  view->add_one_cp(bondPoint(0.5f, "Cp 1", "B1"));
  const int atoms = mol->getNbAtomsInModel();
  const QStringList good = QString(w->sessionText()).split('\n');
  // Six head lines (version, model, maps, colour mode, mate count, one mate code) and six lines
  // per atom, mates included. With 26 atoms the count would stand at index 6 + 156 = 162.
  const int cpLine = 6 + 6 * atoms;  // the critical-point count
  // Guards the layout assumed above: if it changed, the cases below would damage other lines than
  // the ones they name.
  ASSERT_EQ(good[cpLine], "1");

  struct Case {
    const char* what;
    int line;  // -1: the file cut after `cut` lines
    QString value;
    int cut;
    const char* message;
    bool completes;
  };
  // The message is a fragment looked for in the log, and completes tells whether the load reaches
  // its end despite the damage. The last case cuts the file three lines before the point count, in
  // the middle of the last atom.
  const Case cases[] = {
      {"older version", 0, "VERSION= 10164", 0, "This save file may not be compatible", true},
      {"no version number", 0, "VERSION= abc", 0, "This save file is probably not compatible", false},
      {"no version key", 0, "VERSIONS 10165", 0, "This save file is not compatible", false},
      {"empty file", -1, "", 0, "This save file is probably not compatible", false},
      {"missing model", 1, dir.filePath("none.par"), 0, "Something went wrong (1) when loading file \"", false},
      {"map count", 2, "two", 0, "Something went wrong (2) when loading Saved Session \"bad.znv\"", false},
      {"colour mode", 3, "-1", 0, "Something went wrong (3)", false},
      {"mate count", 4, "x", 0, "Something went wrong (4)", false},
      {"mate code", 5, "5550x", 0, "Something went wrong (5)", false},
      {"point position", cpLine + 24, "z?", 0, "Something went wrong (5)", false},
      {"no critical point", cpLine, "0", 0, "loaded apparently successfully", true},
      {"atoms cut short", -1, "", cpLine - 3, "holds fewer atoms than the molecule", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the undamaged lines, so faults do not add up.
    QStringList lines = good;
    if (c.line >= 0) lines[c.line] = c.value;
    if (c.line == -1) lines = lines.mid(0, c.cut);
    const QString bad = dir.filePath("bad.znv");
    // Cutting drops the empty last element that stood for the final newline, so the newline is put
    // back; the empty file gets none.
    writeText(bad, lines.isEmpty() ? QString() : lines.join('\n') + (c.cut ? "\n" : ""));
    // The log grows over all cases; only the part written by this load is checked.
    const int logBefore = v.log().size();
    w->loadSession(bad);
    const QString log = v.log().mid(logBefore);
    EXPECT_TRUE(log.contains(c.message)) << log.toStdString();
    EXPECT_EQ(log.contains("loaded apparently successfully"), c.completes) << log.toStdString();
    // The file name is the same in every case, so a failing load that follows a completed one must
    // also drop the session name left by its predecessor.
    EXPECT_EQ(view->getSessionfile() == bad, c.completes);
  }
  // The last good case restored no critical point.
  w->loadSession(dir.filePath("bad.znv"));
  // A file that does not exist changes nothing.
  ASSERT_NE(w->getMolecule(), nullptr);
  // The molecule is fetched anew because the loads above have replaced the one that mol pointed
  // to.
  const int before = w->getMolecule()->getNbAtomsInModel();
  w->loadSession(dir.filePath("absent.znv"));
  ASSERT_NE(w->getMolecule(), nullptr);
  EXPECT_EQ(w->getMolecule()->getNbAtomsInModel(), before);
}

// A target that cannot be created is reported; it neither becomes the
// current session nor enters the recent files. A cancelled dialog writes
// nothing; without a model the save refuses.
TEST(Session, UnwritableTargetIsReportedAndNotRecorded) {
  QTemporaryDir dir;
  writeText(dir.filePath("plain"), "a regular file");
  // A path below a regular file cannot be created by any user, so the failure does not depend on
  // access rights.
  const QString target = dir.filePath("plain/s.znv");
  forgetEverything();
  RunningViewer v({"ZernaViewer", sourceFile("examples/first-run/true.par")});
  Interface* w = v.window;
  ASSERT_NE(w->getMolecule(), nullptr);
  const QStringList recent = w->getRecentFiles();
  {
    ScriptedAnswers answers({file(target)});
    EXPECT_FALSE(w->saveSession());
    ASSERT_EQ(answers.asked.size(), 2u);
    EXPECT_EQ(answers.asked[1].title, "Session not saved");
    EXPECT_EQ(answers.asked[1].icon, QMessageBox::Critical);
  }
  EXPECT_FALSE(v.log().contains("Session saved under file"));
  EXPECT_TRUE(v.log().contains("could not be written to \"" + target + "\""));
  EXPECT_TRUE(w->getViewer()->getSessionfile().isEmpty());
  EXPECT_EQ(w->getRecentFiles(), recent);
  {
    // An empty path stands for a cancelled file dialog.
    ScriptedAnswers answers({file(QString())});
    EXPECT_FALSE(w->saveSession());
  }
  ASSERT_TRUE(w->unloadMol());
  {
    ScriptedAnswers answers;
    // The warning is the single thing asked: the save refuses before it opens a file dialog.
    EXPECT_FALSE(w->saveSession());
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].text, "Please load a molecule first !");
  }
}

// "Load Session" with a model loaded: "Yes" saves and then asks for the
// session to restore, a cancelled save restores nothing, "Cancel" does
// nothing, "No" asks for the session to restore.
TEST(Session, LoadSessionQuestion) {
  QTemporaryDir dir;
  forgetEverything();
  RunningViewer v({"ZernaViewer", sourceFile("examples/first-run/true.par")});
  Interface* w = v.window;
  ASSERT_NE(w->getMolecule(), nullptr);
  const QString other = dir.filePath("other.znv");
  {
    ScriptedAnswers answers({file(other)});
    // Writes the session that the restoring cases open later.
    ASSERT_TRUE(w->saveSession());
  }
  struct Case {
    const char* what;
    // Used up in the order of the dialogs: first the button of the question (0 Yes, 1 No, 2
    // Cancel), then the file paths.
    std::deque<DialogAnswer> answers;
    QStringList titles;  // what is asked after the question
    QString saved;       // the file the save writes
    bool restores;
  };
  const QString yes = dir.filePath("yes.znv");
  const Case cases[] = {
      {"yes", {button(0), file(yes), file(other)}, {"Select a save session file name", "Open a saved session"}, yes,
       true},
      {"yes, save cancelled", {button(0), file(QString())}, {"Select a save session file name"}, {}, false},
      {"cancel", {button(2)}, {}, {}, false},
      {"no", {button(1), file(other)}, {"Open a saved session"}, {}, true},
  };
  for (const Case& c : cases) {
    // Clears the name left by the previous round; otherwise a case that restores nothing would
    // still show other as the current session.
    w->getViewer()->setSessionfile(QString());
    const int loadsBefore = v.log().count("Loading Session file");
    {
      ScriptedAnswers answers(c.answers);
      trigger(w, "Load Session");
      // With "Yes" this is 1 + 2 = 3 dialogs. A mismatch stops the test before the titles are read
      // by index.
      ASSERT_EQ(answers.asked.size(), 1u + c.titles.size()) << c.what;
      EXPECT_EQ(answers.asked[0].text, "Do you want to save this session before loading another one?");
      EXPECT_EQ(answers.asked[0].labels, QStringList({"Yes", "No", "Cancel"}));
      for (int k = 0; k < c.titles.size(); ++k) EXPECT_EQ(answers.asked[std::size_t(k) + 1].title, c.titles[k]) << c.what;
    }
    if (!c.saved.isEmpty()) {
      EXPECT_TRUE(QFileInfo::exists(c.saved)) << c.what;
    }
    // Counted as a difference because the log keeps the loads of earlier rounds.
    EXPECT_EQ(v.log().count("Loading Session file") - loadsBefore, c.restores ? 1 : 0) << c.what;
    // After "Yes" the restored session is current, not the one just saved to yes.znv.
    EXPECT_EQ(w->getViewer()->getSessionfile(), c.restores ? other : QString()) << c.what;
    ASSERT_NE(w->getMolecule(), nullptr) << c.what;
  }
}
