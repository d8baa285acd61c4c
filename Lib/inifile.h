// Where the per-user initialisation file "zerna.ini" lives, which operating
// system the program runs on, path splitting into folder and file name, and
// the date-and-time text of the listings.
//
// Texts follow Lib/text.h: blank-padded fields held in std::string, compared
// with trailing blanks ignored.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace zlib {

// Value of an environment variable, empty when unset. Every routine here
// reads the environment through this function.
std::string env_value(const char* name);

// Operating-system word, exactly 5 characters: "win32", "linux", "macos" or
// "unkno". An OS variable beginning with "win" in any case means Windows;
// otherwise the kernel's own name decides (uname), provided TMPDIR is set:
// without TMPDIR the system is reported as "unkno".
std::string get_os();
void get_os(std::string& word);

// The word for a kernel name as uname reports it: "Linux" gives "linux",
// "Darwin" or "Mac..." give "macos", anything else "unkno".
std::string os_word_from_uname(std::string_view sysname);

// Full path of "zerna.ini" (file) and of its folder, both as texts of
// width n (longer values are kept whole, never cut). On Windows the folder
// is %APPDATA%\zerna; elsewhere $HOME/.config/zerna, where $HOME/.config is
// created when missing and an absent zerna.ini is created empty (or, when
// that fails, its folder is created and the caller's own open creates the
// file). On a Windows word under another system the names are built but
// nothing is touched on disk. Files and folders are made directly, never
// through a shell.
void fil_ini(int n, std::string& file, std::string& folder);

// Full path of "zerna.ini" as fil_ini names it, without creating anything.
std::string ini_file_name();

// Full path of a file of the suite's data folder (atomic table, wave
// functions, anomalous scattering), found from where the running program
// lies: data/ beside it, one or two levels up (the build tree keeps the
// programs in build/<program>/), or share/zerna/data of an installation.
// Empty when the program's location is unknown or no such file exists.
std::string suite_data_file(const std::string& name);

// Full path of one of the suite's programs ("Zerna", "VZerna",
// "Import2Zerna"), found from where the running program lies as
// suite_data_file finds data/: beside it (an installation's bin/), or in
// the build tree's folder of that program (build/refine, build/properties,
// build/import) next to the running program's own. Empty when none exists.
std::string suite_program_file(const std::string& name);

// Splits a path (a pair of enclosing quotes and one trailing "/" or "\"
// removed) at its last separator: folder receives everything up to and
// including it, path keeps the rest, left-justified in its own width.
// Without a separator the folder is left as it was. A blank path changes
// nothing.
void dirget(std::string& path, std::string& folder);
// dirget without the folder: the path keeps only its file name.
void diremove(std::string& path);

// A bare input name is read from FILE DIR of zerna.ini, which the viewer
// sets to the folder of the last model it loaded: a run started in another
// folder that holds a file of that name would read the other folder's.
// The warning lines saying so when `dir` (the working directory taken from
// FILE DIR) is not the current folder and the current folder holds `name`;
// none otherwise.
std::vector<std::string> other_folder_warning(const std::string& dir, const std::string& name);

// Position (1-based) of the last "/" or "\" in the text, 0 when none.
int slash_present(std::string_view text);

// Date and time in 23 characters: "dd/mm/yyyy   hh:mm:ss  ".
std::string printdatim();
void printdatim(std::string& text);
std::string printdatim(const std::tm& when);

}  // namespace zlib
