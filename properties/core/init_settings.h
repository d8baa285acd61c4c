// The properties program's share of the per-user initialisation file
// "zerna.ini": the working directory (FILE DIR), the PostScript viewer, the
// atomic-table, wave-function and van der Waals files, with their defaults;
// the library menu of the INIT command and the writer that replaces one
// line of the file and keeps every other program's lines.
#pragma once

#include <string>

#include "properties/state/vzerna_state.h"

namespace vzerna {

// Normalises a directory: a pair of enclosing quotes removed, "." blank,
// "\" to "/", a final "/".
void dirfilast(std::string& dir);
// The first FILE DIR line of the initialisation file into dir.
void directory(VZernaState& st, std::string& dir);
// Reads every setting and supplies the defaults; creates a missing file.
void initvzerna(VZernaState& st);
void init_disp_file(VZernaState& st);
// Asks the working directory on the terminal and stores it.
void initdir(VZernaState& st);

// The INIT menu.
void librvzerna(VZernaState& st);
// Writes the line FILE key value (key "ALL " creates the missing file).
void initwrit(VZernaState& st, const std::string& key, const std::string& value);

// A setting's value held in double quotation marks, as the readers store it.
std::string quoted(const std::string& value);
// The value without its surrounding quotation marks.
std::string unquoted(const std::string& value);

}  // namespace vzerna
