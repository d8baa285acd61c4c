// The import dialog driving Import2Zerna on the public L-alanine and urea
// files: the parameter file it loads is the one Import2Zerna writes from the
// command line, also when the input is named like the output and when no
// working directory is set yet; unknown formats are refused before any run;
// a failed run shows its error text in the log before its box;
// the databank transfer runs Zerna's TRDB and loads the populations it wrote.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTextCodec>
#include <QTextEdit>

#include "jobs_support.h"
#include "molecule/Import.h"
#include "molecule/Molecule.h"
#include "molecule/transfert.h"
#include "viewer/Viewer.h"
#include "window_support.h"

namespace {

// The model lines of a parameter file (no dates, names of files or paths).
QStringList modelLines(const QString& path) {
  QStringList out;
  for (const QString& l : readText(path).split('\n'))
    if (l.startsWith("ATOM") || l.startsWith("CELL") || l.startsWith("SYMM") || l.startsWith("KEEP") ||
        l.startsWith("  ") || l.startsWith("DUM"))
      out << l;
  return out;
}

TEST(ImportDialog, LoadsWhatTheCommandLineWrites) {
  const QString data = QString(ZERNA_SOURCE_DATA) + "/diffraction/";
  const QStringList inputs = {data + "urea/urea.cif", data + "l-alanine/l-alanine.cif",
                              data + "l-alanine/l-alanine.res"};
  for (const QString& input : inputs) {
    JobFolder folder;
    RunningViewer viewer;
    folder.configure();
    Import* dialog = viewer.window->getImport();
    {
      ScriptedAnswers answers({file(input)});
      dialog->getInputFile();
    }
    const QString base = QFileInfo(input).fileName().section('.', 0, 0);
    EXPECT_EQ(dialog->ui.outputpath->text(), base + ".par001");
    dialog->makeImport();
    ASSERT_TRUE(waitForEnd(dialog->job(), 300000));
    ASSERT_FALSE(dialog->job()->hasFailed()) << input.toStdString() << dialog->job()->failure().toStdString();
    const QString written = folder.path(base + ".par001");
    ASSERT_TRUE(QFile::exists(written)) << input.toStdString();
    EXPECT_EQ(viewer.window->getViewer()->getWorkfile(), written);
    ASSERT_NE(viewer.window->getViewer()->getMol(), nullptr);

    // Import2Zerna from the command line, in a folder of its own.
    QTemporaryDir cli;
    QFile::copy(input, cli.path() + "/" + QFileInfo(input).fileName());
    int status = 0;
    const std::string console =
        runIn(cli.path(), "'" + std::string(IZERNA_EXE) + "' '" + (cli.path() + "/" + QFileInfo(input).fileName()).toStdString() +
                              "' " + Import::formatLetter(input).toStdString() + " cli.par NONE < /dev/null",
              &status);
    ASSERT_EQ(status, 0) << console;
    const QStringList expected = modelLines(cli.path() + "/cli.par");
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(modelLines(written), expected) << input.toStdString();
    EXPECT_EQ(viewer.window->getViewer()->getMol()->getInitnbat(),
              expected.filter(QRegularExpression("^ATOM ")).size());
  }
}

// Import2Zerna writes into FILE DIR of zerna.ini and drops a quote at
// either end of it: a working directory whose own name ends in one (or
// holds one) still gets the import, and the viewer reads the folder back.
TEST(ImportDialog, WorkingDirectoryNamedWithQuotes) {
  const QString cif = QString(ZERNA_SOURCE_DATA) + "/diffraction/urea/urea.cif";
  for (const char* name : {"it's'", "'tis", "say \"a\""}) {
    SCOPED_TRACE(name);
    JobFolder folder;
    RunningViewer viewer;
    folder.configure();
    const QString dir = folder.path(name);
    ASSERT_TRUE(QDir().mkpath(dir));
    Global_Config->workdir = dir;
    Import* dialog = viewer.window->getImport();
    {
      ScriptedAnswers answers({file(cif)});
      dialog->getInputFile();
    }
    dialog->makeImport();
    ASSERT_TRUE(waitForEnd(dialog->job(), 300000));
    EXPECT_FALSE(dialog->job()->hasFailed()) << dialog->job()->failure().toStdString();
    EXPECT_TRUE(QFile::exists(dir + "/urea.par001"));
    EXPECT_EQ(viewer.window->getViewer()->getWorkfile(), dir + "/urea.par001");
    EXPECT_EQ(Global_Config->getZernaIniLine(Configuration::zernaIniPath(), "DIR"), dir);
  }
}

// Runs the dialog on `input` and waits for the end of the job.
void importThrough(Import* dialog, const QString& input) {
  {
    ScriptedAnswers answers({file(input)});
    dialog->getInputFile();
  }
  dialog->makeImport();
  ASSERT_TRUE(waitForEnd(dialog->job(), 300000));
  ASSERT_FALSE(dialog->job()->hasFailed()) << input.toStdString() << " " << dialog->job()->failure().toStdString()
                                            << "\n" << dialog->ui.importlog->toPlainText().toStdString();
}

TEST(ImportDialog, AnInputNamedLikeTheOutputLoadsTheNewFile) {
  // "alanine.par001" asks for the output "alanine.par001": Import2Zerna
  // keeps its input and writes "alanine.par00101" instead.
  struct Case {
    const char* folder;  // of the input, under the working directory
    bool loadFirst;      // the input is the loaded model
  };
  const Case cases[] = {{"", true}, {"", false}, {"other", false}};
  for (const Case& c : cases) {
    JobFolder folder;
    const QString sub = QString(c.folder).isEmpty() ? QString() : QString(c.folder) + "/";
    QDir().mkpath(folder.path(sub));
    const QString input = folder.copyExample("alanine_01.par", sub + "alanine.par001");
    const QString before = readText(input);
    ASSERT_FALSE(before.isEmpty());
    RunningViewer viewer;
    folder.configure();
    if (c.loadFirst) {
      ASSERT_TRUE(viewer.window->loadZernaFile(input, false));
    }
    Import* dialog = viewer.window->getImport();
    importThrough(dialog, input);
    const QString written = folder.path("alanine.par00101");
    ASSERT_TRUE(QFile::exists(written)) << c.folder;
    EXPECT_EQ(viewer.window->getViewer()->getWorkfile().toStdString(), written.toStdString()) << c.loadFirst;
    EXPECT_EQ(readText(input), before);
    EXPECT_TRUE(dialog->ui.importlog->toPlainText().contains("alanine.par00101"));
    EXPECT_FALSE(viewer.log().contains("does not exist"));
  }
}

// A user's UTF-8 locale for the scope: the viewer hands names to the
// programs, and reads their output, in the local 8-bit encoding.
struct Utf8Locale {
  QTextCodec* old = QTextCodec::codecForLocale();
  Utf8Locale() { QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8")); }
  ~Utf8Locale() { QTextCodec::setCodecForLocale(old); }
};

// Names with accents and blanks: the output Import2Zerna reports is the
// file the viewer loads, and its lines read as written in the dialog's log
// (they were taken for Latin-1: the name came out garbled, and the viewer
// found no such file).
TEST(ImportDialog, AnOutputNamedInUtf8IsLoaded) {
  Utf8Locale utf8;
  JobFolder folder;
  const QString input = folder.path(QString::fromUtf8("ur\xc3\xa9" "e \xc3\xa9.cif"));
  ASSERT_TRUE(QFile::copy(QString(ZERNA_SOURCE_DATA) + "/diffraction/urea/urea.cif", input));
  RunningViewer viewer;
  folder.configure();
  Import* dialog = viewer.window->getImport();
  {
    ScriptedAnswers answers({file(input)});
    dialog->getInputFile();
  }
  const QString output = QString::fromUtf8("urea \xc3\xa9 2.par001");
  dialog->ui.outputpath->setText(output);
  dialog->makeImport();
  ASSERT_TRUE(waitForEnd(dialog->job(), 300000));
  ASSERT_FALSE(dialog->job()->hasFailed()) << dialog->job()->failure().toStdString();
  const QString written = folder.path(output);
  ASSERT_TRUE(QFile::exists(written)) << QDir(folder.dir.path()).entryList().join(" | ").toStdString();
  EXPECT_EQ(viewer.window->getViewer()->getWorkfile().toStdString(), written.toStdString());
  ASSERT_NE(viewer.window->getViewer()->getMol(), nullptr);
  EXPECT_EQ(viewer.window->getViewer()->getMol()->getInitnbat(),
            modelLines(written).filter(QRegularExpression("^ATOM ")).size());
  EXPECT_FALSE(viewer.log().contains("does not exist")) << viewer.log().toStdString();
  const QString log = dialog->ui.importlog->toPlainText();
  EXPECT_TRUE(log.contains(output)) << log.toStdString();
  EXPECT_FALSE(log.contains(QChar(0xc3))) << log.toStdString();
}

TEST(ImportDialog, WrittenNameWithoutAReport) {
  // The rule Import2Zerna follows, for a program that does not report the
  // name it wrote; and the report itself.
  QTemporaryDir d;
  writeText(d.path() + "/m.par001", "x");
  writeText(d.path() + "/xd.inp", "x");
  writeText(d.path() + "/xd.mas", "x");
  struct Name {
    QStringList args;
    QString dir;
    QString written;
  };
  const Name names[] = {
      {{"urea.cif", "C", "urea.par001", "NONE"}, d.path(), "urea.par001"},
      {{"m.par001", "M", "m.par001", "NONE"}, d.path(), "m.par00101"},
      {{"m.par001", "M", "m.par001", "NONE"}, "/elsewhere", "m.par00101"},
      {{"m.par001", "M", "m.par002", "NONE"}, d.path(), "m.par002"},
      {{"xd.mas", "D", "xd.inp", "xd.inp"}, d.path(), "xd.inp01"},
      {{"xd.inp", "D", "xd.par001", "xd.mas"}, d.path(), "xd.par001"},
  };
  for (const Name& n : names) {
    EXPECT_EQ(Import::writtenName(n.args, n.dir, d.path() + "/" + n.args[0]).toStdString(), n.written.toStdString())
        << n.args.join(' ').toStdString();
  }
  EXPECT_EQ(Import::reportedOutput(" output molecular file: NaCl salt.par00101  was written ").toStdString(),
            "NaCl salt.par00101");
  EXPECT_EQ(Import::reportedOutput(" OUTPUT FILE =   /w/NaCl salt.par001").toStdString(), "");
}

TEST(ImportDialog, WithoutWorkingDirectoryTheRunWorksBesideItsInput) {
  // Nothing loaded yet: neither the answers nor the output may go to the
  // root or to the process's folder.
  const bool rootHadAnswers = QFile::exists("/izerna.inp");
  JobFolder folder;
  const QString beside = folder.path("in dir");
  QDir().mkpath(beside);
  const QString input = beside + "/urea.cif";
  ASSERT_TRUE(QFile::copy(QString(ZERNA_SOURCE_DATA) + "/diffraction/urea/urea.cif", input));
  RunningViewer viewer;
  folder.configure();
  Global_Config->workdir.clear();
  Import* dialog = viewer.window->getImport();
  dialog->setWorkDir(QString());
  importThrough(dialog, input);
  EXPECT_EQ(QFile::exists("/izerna.inp"), rootHadAnswers);
  EXPECT_TRUE(QFile::exists(beside + "/izerna.inp"));
  EXPECT_EQ(dialog->getWorkDir().toStdString(), beside.toStdString());
  const QString written = beside + "/urea.par001";
  ASSERT_TRUE(QFile::exists(written));
  EXPECT_EQ(viewer.window->getViewer()->getWorkfile().toStdString(), written.toStdString());
  ASSERT_NE(viewer.window->getViewer()->getMol(), nullptr);
  EXPECT_FALSE(viewer.log().contains("does not exist"));
}

// A CIF Import2Zerna cannot read: by the time the failure box shows, the
// dialog's log holds the program's own error text, and the box names the
// log file the program wrote in the working directory.
TEST(ImportDialog, AFailedImportLogsItsErrorBeforeTheBox) {
  JobFolder folder;
  const QString input = folder.path("broken.cif");
  writeText(input, "data_x\n_cell_length_a 5.0\n_cell_length_b 5.0\n_cell_length_c abc\nloop_\n_atom_site_label\n"
                   "_atom_site_fract_x\nC1 0.1\n");
  RunningViewer viewer;
  folder.configure();
  Import* dialog = viewer.window->getImport();
  {
    ScriptedAnswers answers({file(input)});
    dialog->getInputFile();
  }
  QStringList logAtBox, boxTexts;
  setDialogHook([&](const DialogRequest& r) {
    logAtBox << dialog->ui.importlog->toPlainText();
    boxTexts << r.text;
    return DialogAnswer{};
  });
  dialog->makeImport();
  const bool ended = waitForEnd(dialog->job(), 300000);
  setDialogHook([](const DialogRequest&) { return DialogAnswer{}; });
  ASSERT_TRUE(ended);
  EXPECT_TRUE(dialog->job()->hasFailed());
  ASSERT_EQ(boxTexts.size(), 1) << boxTexts.join("\n").toStdString();
  EXPECT_TRUE(logAtBox[0].contains("CANNOT READ _cell_length_c")) << logAtBox[0].toStdString();
  EXPECT_TRUE(boxTexts[0].contains(folder.path("Import2Zerna.log"))) << boxTexts[0].toStdString();
  EXPECT_TRUE(readText(folder.path("Import2Zerna.log")).contains("CANNOT READ _cell_length_c"));
  EXPECT_EQ(viewer.window->getViewer()->getMol(), nullptr);
}

TEST(ImportDialog, ArgumentsByFormatAndRefusals) {
  QTemporaryDir d;
  writeText(d.path() + "/xd.inp", "x");
  writeText(d.path() + "/xd.mas", "x");
  QDir().mkpath(d.path() + "/alone");
  writeText(d.path() + "/alone/lone.inp", "x");
  struct Case {
    QString input;
    QStringList args;  // empty: refused
  };
  const Case cases[] = {
      {"/a/urea.cif", {"urea.cif", "C", "out.par", "NONE"}},
      {"/a/l-alanine.res", {"l-alanine.res", "S", "out.par", "NONE"}},
      {"/a/x.INS", {"x.INS", "S", "out.par", "NONE"}},
      {"/a/p.pdb", {"p.pdb", "P", "out.par", "NONE"}},
      {"/a/m.xyz", {"m.xyz", "X", "out.par", "NONE"}},
      {"/a/m.sdf", {"m.sdf", "F", "out.par", "NONE"}},
      {"/a/alanine_01.par", {"alanine_01.par", "M", "out.par", "NONE"}},
      {"/a/molly.par", {"molly.par", "L", "out.par", "NONE"}},
      {d.path() + "/xd.inp", {"xd.inp", "D", "out.par", "xd.mas"}},
      {d.path() + "/xd.mas", {"xd.mas", "D", "out.par", "xd.inp"}},
      {d.path() + "/alone/lone.inp", {}},
      {"/a/notes.txt", {}},
      {"/a/noextension", {}},
  };
  for (const Case& c : cases) {
    QString why;
    EXPECT_EQ(Import::importArguments(c.input, "out.par", &why), c.args) << c.input.toStdString();
    EXPECT_EQ(why.isEmpty(), !c.args.isEmpty()) << c.input.toStdString();
  }
  // A refused file starts nothing and leaves the dialog idle.
  JobFolder folder;
  RunningViewer viewer;
  folder.configure();
  writeText(folder.path("notes.txt"), "nothing to import\n");
  Import* dialog = viewer.window->getImport();
  {
    ScriptedAnswers answers({file(folder.path("notes.txt"))});
    dialog->getInputFile();
  }
  dialog->makeImport();
  EXPECT_FALSE(dialog->job()->isBusy());
  EXPECT_TRUE(dialog->ui.importButton->isEnabled());
  EXPECT_FALSE(dialog->ui.killbutton->isEnabled());
  EXPECT_FALSE(dialog->ui.kappacheck->isEnabled());
}

TEST(TransferDialog, CommandFileAndTheTransferredModelLoaded) {
  const QStringList plain = transfert::commandLines("/w/m.par", "/d/TORVA2.txt", true, false, {});
  EXPECT_TRUE(plain.contains("FILE PARA /w/m.par"));
  EXPECT_TRUE(plain.contains("FILE BASE /d/TORVA2.txt"));
  EXPECT_TRUE(plain.contains("TRDB"));
  EXPECT_FALSE(plain.contains("NEUT"));
  EXPECT_EQ(plain.mid(plain.size() - 2), (QStringList{"WRIT PARA", "EXIT"}));
  QList<QPair<QString, int>> many;
  for (int i = 0; i < 60; ++i) many << qMakePair(QString("C%1").arg(i), 1);
  const QStringList selected = transfert::commandLines("/w/m.par", "/d/T.txt", false, true, many);
  int named = 0;
  for (const QString& l : selected) {
    EXPECT_LE(l.size(), 199);
    if (l.startsWith("TRDB NOGEOM ATOMS")) named += l.split(' ').size() / 2 - 1;
  }
  EXPECT_EQ(named, 60);
  EXPECT_TRUE(selected.contains("NEUT"));

  JobFolder folder;
  folder.copyExample("alanine_01.par");
  RunningViewer viewer;
  folder.configure();
  ASSERT_TRUE(viewer.window->loadZernaFile(folder.path("alanine_01.par"), false));
  transfert* dialog = viewer.window->getTransfer();
  {
    ScriptedAnswers answers({file(QString(ZERNA_DATA_DIR) + "/TORVA2.txt")});
    dialog->getInputFile();
  }
  dialog->makeImport();
  ASSERT_TRUE(waitForEnd(dialog->job(), 300000));
  ASSERT_FALSE(dialog->job()->hasFailed()) << dialog->job()->failure().toStdString();
  const QString loaded = viewer.window->getViewer()->getWorkfile();
  // The file Zerna saved, as its listing names it.
  EXPECT_TRUE(QFileInfo(loaded).fileName().startsWith("alanine_")) << loaded.toStdString();
  EXPECT_NE(loaded, folder.path("alanine_01.par"));
  EXPECT_TRUE(readText(folder.path("zerna.out")).contains(loaded)) << loaded.toStdString();
  // The loaded file is Zerna's: TRDB gave the multipolar atoms populations.
  const QString text = readText(loaded);
  EXPECT_NE(text, readText(folder.path("alanine_01.par")));
  EXPECT_TRUE(readText(folder.path("zerna.out")).contains("TRDB"));
}

}  // namespace
