// The output parameter file under its temporary name.
#include "core/output_file.h"

#include <cstdio>
#include <filesystem>

#include "core/errors.h"
#include "state/import_state.h"

namespace zimport {

void open_output(ImportState& st, const std::string& path) {
  OutputFile& o = st.output;
  discard_output(st);
  o.path = path;
  o.temp_path = path + ".part";
  o.out.open(o.temp_path, std::ios::out | std::ios::trunc);
  o.open = o.out.is_open();
  if (!o.open)
    errorw(st, 0, "CANNOT CREATE OUTPUT FILE", "file " + path, "check that the working directory can be written");
}

void out_line(ImportState& st, const std::string& text) {
  if (st.output.open) st.output.out << text << '\n';
}

void finish_output(ImportState& st) {
  OutputFile& o = st.output;
  if (!o.open) return;
  o.out.flush();
  const bool good = static_cast<bool>(o.out);
  o.out.close();
  o.open = false;
  std::error_code ec;
  if (good) std::filesystem::rename(o.temp_path, o.path, ec);
  if (!good || ec) {
    std::filesystem::remove(o.temp_path, ec);
    errorw(st, 0, "ERROR WRITING OUTPUT FILE", "file " + o.path, "check the free space of the working directory");
  }
}

void discard_output(ImportState& st) {
  OutputFile& o = st.output;
  if (!o.open) return;
  o.out.close();
  o.open = false;
  std::error_code ec;
  std::filesystem::remove(o.temp_path, ec);
}

}  // namespace zimport
