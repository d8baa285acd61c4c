// What is wrong with a file that cannot be read or written, said so that a
// message names the real cause: a file that exists but cannot be read is not
// "not found", and a folder that cannot be written is named as such.
#pragma once

#include <string>

namespace zlib {

// A clause saying what an errno value of a failed creation or write means
// for a file of `folder` ("" for the current folder): "the disk is full",
// "the folder /x cannot be written", "the folder /x does not exist" ...
std::string write_fault_text(int error, const std::string& folder);

// The same for a failed rename over, or removal of, an existing file of
// `folder`: when the folder can be written it is the file itself that
// refuses (immutable, or a sticky folder's file of another owner), said
// with the system's own reason.
std::string replace_fault_text(int error, const std::string& folder);

// Why `path` cannot be opened for reading: "" when it can, else "does not
// exist", "is a folder, not a file", "exists but cannot be read (permission
// denied)" ... (a clause that follows the file's name).
std::string read_fault_text(const std::string& path);

}  // namespace zlib
