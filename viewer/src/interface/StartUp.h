// The viewer's start-up after the application object exists: splash,
// element tables, configuration, log file, main window, the file named on
// the command line. Shared by the program and its tests.
#pragma once

#include <QStringList>

class Interface;

extern const char* const kZernaViewerVersion;
extern const int kZernaViewerVersionNumber;

// `args` are the process arguments, the program path first. The window is
// shown; it is never deleted by the start-up.
Interface* startZernaViewer(const QStringList& args);
