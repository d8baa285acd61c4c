// An output file of the run written whole (Lib/whole_file.h), for writers
// that stream their text: begun when made (a fatal error naming the file and
// the reason when it cannot be), written as any std::ofstream, ended by
// close() (a fatal error when it could not be written whole). A fatal error
// before the end gives the file up: nothing is left under its name.
#pragma once

#include <fstream>
#include <string>

#include "Lib/whole_file.h"

namespace zerna {

struct ZernaState;

class OutputFile : public std::ofstream {
 public:
  // `what` heads the fatal error ("CANNOT WRITE REFINEMENT FILE : ").
  OutputFile(ZernaState& st, const std::string& path, std::ios::openmode mode = {},
             const std::string& what = "CANNOT WRITE THE FILE : ");
  // A file not closed is ended here; a failure is then the run's output
  // fault (the run ends non-zero naming it). Given up when unwinding.
  ~OutputFile() override;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void close();
  const std::string& path() const { return path_; }

 private:
  ZernaState& st_;
  std::string path_, what_;
  zlib::WholeFile whole_;
  bool ended_ = false;
};

}  // namespace zerna
