// Inputs and outputs of a properties run.
#include "properties/core/outputs.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "Lib/input_checks.h"
#include "Lib/whole_file.h"
#include "properties/core/errors.h"
#include "properties/core/vtext.h"

namespace vzerna {

namespace fs = std::filesystem;

namespace {

bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec)) {
    const bool eq = fs::equivalent(a, b, ec);
    if (!ec) return eq;
  }
  const fs::path pa = fs::weakly_canonical(fs::absolute(a, ec), ec);
  const fs::path pb = fs::weakly_canonical(fs::absolute(b, ec), ec);
  return pa == pb;
}

void note(std::vector<std::string>& list, const std::string& path) {
  const std::string p = vt::trim(path);
  if (p.empty()) return;
  for (const std::string& q : list)
    if (q == p) return;
  list.push_back(p);
}

PendingOutput* pending(VZernaState& st, const std::string& name) {
  for (PendingOutput& o : st.files.outputs)
    if (o.name == name) return &o;
  return nullptr;
}

void forget(VZernaState& st, const std::string& name) {
  auto& v = st.files.outputs;
  v.erase(std::remove_if(v.begin(), v.end(), [&](const PendingOutput& o) { return o.name == name; }), v.end());
}

void remove_temp(const std::string& name) {
  std::error_code ec;
  fs::remove(zlib::part_name(name), ec);
}

template <class FileStream>
bool open_temp(VZernaState& st, FileStream& f, const std::string& name_in, bool append, std::ofstream* lasting) {
  const std::string name = vt::trim(name_in);
  refuse_output_over_input(st, name);
  if (f.is_open()) f.close();
  f.clear();
  const std::string temp = zlib::part_name(name);
  std::error_code ec;
  if (append && fs::is_regular_file(name, ec)) {
    fs::copy_file(name, temp, fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
    f.open(temp, std::ios::out | std::ios::app);
  } else {
    f.open(temp, std::ios::out | std::ios::trunc);
  }
  if (!f.is_open()) return false;
  if (PendingOutput* o = pending(st, name))
    o->lasting = lasting;
  else
    st.files.outputs.push_back(PendingOutput{name, lasting});
  return true;
}

[[noreturn]] void cannot_write(VZernaState& st, const std::string& name) {
  errorw(st, 0, " CANNOT WRITE THE FILE : " + name,
         " a write or the close failed: the disk may be full or the file too large",
         " nothing was written under that name");
}

// The temporary of `name`, closed, takes its name unless it holds a number
// that is not finite.
void publish(VZernaState& st, const std::string& name, bool text) {
  const std::string temp = zlib::part_name(name);
  if (text) {
    std::ifstream in(temp, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    if (const size_t line = zlib::first_nonfinite_line(s.str())) {
      remove_temp(name);
      forget(st, name);
      errorw(st, 0, " NON-FINITE VALUE IN THE OUTPUT FILE : " + name, "   line " + std::to_string(line),
             " the file is not written: a value that is not finite is never output");
    }
  }
  std::error_code ec;
  fs::rename(temp, name, ec);
  forget(st, name);
  if (ec) {
    remove_temp(name);
    cannot_write(st, name);
  }
}

template <class FileStream>
void close_temp(VZernaState& st, FileStream& f, const std::string& name_in, bool text) {
  const std::string name = vt::trim(name_in);
  bool ok = !f.fail();
  if (f.is_open()) {
    f.flush();
    ok = !f.fail();
    f.close();
    ok = ok && !f.fail();
  }
  f.clear();
  if (!pending(st, name)) {
    // Not opened as an output (an earlier close ended it already).
    if (!ok) cannot_write(st, name);
    return;
  }
  if (!ok) {
    remove_temp(name);
    forget(st, name);
    cannot_write(st, name);
  }
  publish(st, name, text);
}

}  // namespace

void note_run_input(VZernaState& st, const std::string& path) { note(st.files.run_inputs, path); }
void note_command_input(VZernaState& st, const std::string& path) { note(st.files.command_inputs, path); }

std::string input_named_by(const VZernaState& st, const std::string& name) {
  for (const auto* list : {&st.files.run_inputs, &st.files.command_inputs})
    for (const std::string& in : *list)
      if (same_file(in, name)) return in;
  return std::string();
}

void refuse_output_over_input(VZernaState& st, const std::string& name) {
  const std::string in = input_named_by(st, name);
  if (!in.empty())
    errorw(st, 0, " AN OUTPUT FILE MAY NOT REPLACE A FILE THE RUN READS : " + vt::trim(name),
           " it is read as : " + in, " give the output another name");
}

bool open_output(VZernaState& st, std::fstream& f, const std::string& name, bool append) {
  return open_temp(st, f, name, append, nullptr);
}

bool open_output(VZernaState& st, std::ofstream& f, const std::string& name, bool append, bool lasting) {
  return open_temp(st, f, name, append, lasting ? &f : nullptr);
}

void close_output(VZernaState& st, std::fstream& f, const std::string& name, bool text) {
  close_temp(st, f, name, text);
}

void close_output(VZernaState& st, std::ofstream& f, const std::string& name, bool text) {
  close_temp(st, f, name, text);
}

void discard_output(VZernaState& st, std::fstream& f, const std::string& name_in) {
  const std::string name = vt::trim(name_in);
  if (f.is_open()) f.close();
  f.clear();
  remove_temp(name);
  forget(st, name);
}

void refuse_nonfinite_grid(VZernaState& st, const std::vector<double>& values, int nx, int ny, int nz,
                           const std::string& name, bool input) {
  const size_t n = std::min(values.size(), static_cast<size_t>(std::max(nx, 0)) * static_cast<size_t>(std::max(ny, 0)) *
                                               static_cast<size_t>(std::max(nz, 0)));
  for (size_t q = 0; q < n; ++q) {
    if (std::isfinite(values[q])) continue;
    const size_t i = q % static_cast<size_t>(nx), j = (q / static_cast<size_t>(nx)) % static_cast<size_t>(ny),
                 k = q / (static_cast<size_t>(nx) * static_cast<size_t>(ny));
    errorw(st, 0,
           " NON-FINITE VALUE " + zlib::number_text(values[q]) + (input ? " IN THE GRID FILE : " : " IN THE GRID OF : ") +
               vt::trim(name),
           " at the point i j k = " + std::to_string(i + 1) + " " + std::to_string(j + 1) + " " + std::to_string(k + 1),
           input ? " a grid holding a value that is not finite cannot be used"
                 : " the grid is not written: a value that is not finite is never output");
  }
}

void settle_outputs(VZernaState& st) {
  st.files.command_inputs.clear();
  std::vector<std::string> names;
  for (const PendingOutput& o : st.files.outputs)
    if (!o.lasting) names.push_back(o.name);
  for (const std::string& n : names) {
    std::error_code ec;
    if (fs::exists(zlib::part_name(n), ec))
      publish(st, n, true);
    else
      forget(st, n);
  }
}

void finish_outputs(VZernaState& st) {
  settle_outputs(st);
  std::vector<PendingOutput> lasting = st.files.outputs;
  for (const PendingOutput& o : lasting)
    if (o.lasting) close_output(st, *o.lasting, o.name);
}

void abandon_command_outputs(VZernaState& st) noexcept {
  auto& v = st.files.outputs;
  for (const PendingOutput& o : v)
    if (!o.lasting) remove_temp(o.name);
  v.erase(std::remove_if(v.begin(), v.end(), [](const PendingOutput& o) { return !o.lasting; }), v.end());
}

void drop_outputs(VZernaState& st) noexcept {
  for (const PendingOutput& o : st.files.outputs) {
    if (o.lasting && o.lasting->is_open()) o.lasting->close();
    remove_temp(o.name);
  }
  st.files.outputs.clear();
}

void finish_run(VZernaState& st) {
  finish_outputs(st);
  const std::string listing = vt::trim(st.filemodule.vzernaout);
  if (st.io.listing.is_open() && !listing.empty()) {
    st.io.listing.flush();
    std::ifstream in(listing, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    if (const size_t line = zlib::first_nonfinite_line(s.str()))
      errorw(st, 0, " NON-FINITE VALUE IN THE LISTING : " + listing, "   line " + std::to_string(line),
             " a value that is not finite is an error: check the inputs of that calculation");
  }
  close_run_file(st, st.io.listing, st.filemodule.vzernaout);
  close_run_file(st, st.io.check, st.filemodule.vzernacheck);
  close_run_file(st, st.run.recorded, st.filemodule.newinpfile);
  st.run.command.close();
}

void close_run_file(VZernaState& st, std::ofstream& f, const std::string& name) {
  if (!f.is_open()) return;
  f.flush();
  bool ok = !f.fail();
  f.close();
  ok = ok && !f.fail();
  if (!ok && std::find(st.files.unwritten.begin(), st.files.unwritten.end(), name) == st.files.unwritten.end())
    st.files.unwritten.push_back(name);
}

}  // namespace vzerna
