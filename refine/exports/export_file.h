// One output file of an export writer: created or the run stops, written
// line by line, every number put through a named fixed-width field so that
// a value too wide for its field (written as asterisks) and a text cut to
// its field are reported with the file, the field and the record. The file
// is written under its temporary (Lib/whole_file.h) and takes its name when
// closed whole; a fatal error before leaves nothing under that name.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Lib/fortran_io.h"
#include "Lib/whole_file.h"

namespace zerna {

struct ZernaState;

class ExportFile {
 public:
  // Begins the file (replacing an older one when closed); with `append` the
  // older file is continued. A file that cannot be begun ends the run
  // through errorw, naming the reason.
  ExportFile(ZernaState& st, const std::string& path, bool binary = false, bool append = false);
  // The same with the writer's own texts for a file that cannot be created.
  ExportFile(ZernaState& st, const std::string& path, const std::string& fail1, const std::string& fail2,
             const std::string& fail3);
  ~ExportFile();
  ExportFile(const ExportFile&) = delete;
  ExportFile& operator=(const ExportFile&) = delete;

  const std::string& path() const { return path_; }
  // Records written so far (the next line is record() + 1).
  int64_t record() const { return record_; }
  std::ofstream& stream() { return out_; }

  // One text line.
  void line(std::string_view text);
  // Several lines, or free-format lines (one blank, the items).
  void lines(std::initializer_list<std::string_view> texts);
  void free(std::initializer_list<fio::Value> items);

  // Single fields, checked: Iw, Fw.d, [k]PEw.d[Ee], Gw.d, and a text cut or
  // blank-padded on the right to w characters (a cut is reported).
  std::string I(long long v, int w, const char* field);
  std::string F(double v, int w, int d, const char* field);
  std::string E(double v, int w, int d, int e, int scale, const char* field);
  std::string A(std::string_view text, int w, const char* field);
  // A whole format with values; any field of asterisks in the result is
  // reported under `field`.
  std::string fmt(std::string_view format, std::initializer_list<fio::Value> values, const char* field);
  std::string fmt(std::string_view format, const std::vector<fio::Value>& values, const char* field);
  // A field the caller formatted itself (prt_num10 ...): checked for asterisks.
  std::string num(std::string text, const char* field, double v);
  // Reports a value that does not fit (for fields the caller builds itself).
  void overflow(const char* field, const std::string& value);
  // Reports a text or list that the writer cuts.
  void cut(const char* what, const std::string& detail);

  // Unformatted sequential record (4-byte length marker before and after).
  void record_bytes(const void* data, uint32_t n);

  // Ends the file: it takes its name, or the run stops naming it (a write,
  // the close or the sync failed). Reports the count of reported fields
  // beyond the first of each kind. The destructor ends a file not closed
  // before, recording a failure as the run's output fault; a fatal error
  // unwinding through it gives the file up.
  void close();

 private:
  std::string check(std::string s, int w, const char* field, const std::string& value);
  bool end();  // the file takes its name; false when it could not
  ZernaState& st_;
  std::string path_;
  std::ofstream out_;
  zlib::WholeFile whole_;
  int64_t record_ = 0;
  bool closed_ = false;
  std::map<std::string, int64_t> reported_;  // field -> reports beyond the first
};

// A record of unformatted values built in memory.
struct BinaryRecord {
  std::vector<char> bytes;
  BinaryRecord& i4(int32_t v);
  BinaryRecord& r4(float v);
};

}  // namespace zerna
