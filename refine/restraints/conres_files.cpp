// The constraints and restraints files as whole files: declaration, the
// count of a kind's lines, and the generated blocks of the PREP commands.
#include "restraints/conres_files.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Lib/fortran_io.h"
#include "Lib/whole_file.h"
#include "core/errors.h"
#include "core/input_checks.h"
#include "core/run_inputs.h"
#include "model/line_tools.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

using ptext::rtrim;


std::string bare(const std::string& name) {
  const size_t p = name.find_last_of("/\\");
  return p == std::string::npos ? name : name.substr(p + 1);
}

// First word of a line (blanks and commas separate), at most 30 characters.
std::string first_word(const std::string& line) {
  const size_t b = line.find_first_not_of(" \t,");
  if (b == std::string::npos) return std::string();
  const size_t e = line.find_first_of(" \t,", b);
  return line.substr(b, std::min<size_t>(30, (e == std::string::npos ? line.size() : e) - b));
}

// The constraints or restraints file is written by the PREP generators: it
// must be no other input of the run.
void refuse_other_input(ZernaState& st, const std::string& name, const std::string& role, const std::string& line) {
  if (const RunInputs::File* f = input_named(st, name, role))
    errorw(st, 0, "cannot take file : " + name + " as the " + role,
           "it is the " + f->role + " of this run: " + f->path, rtrim(line));
}

}  // namespace

const char* conres_role(bool constraints) { return constraints ? "constraints file" : "restraints file"; }

void openconres(ZernaState& st, const std::string& line, const std::string& kind, std::string& name) {
  name = rtrim(name);
  if (name.find("RESTRAIN.log") != std::string::npos)
    errorw(st, 0, "RESTRAIN.log is an output file, cannot be input", rtrim(line));
  if (name.find("CONSTRAIN.log") != std::string::npos)
    errorw(st, 0, "CONSTRAIN.log is an output file, cannot be input", rtrim(line));
  const std::string dir = rtrim(st.filenames.DIR);
  const std::string role = conres_role(kind == "CONS");
  // A folder opens for reading but holds no line: every pass would find
  // nothing and the run go on unconstrained.
  for (const std::string& n : {name, dir + name})
    if (is_directory(n)) errorw(st, 0, "cannot open file : " + name, "it is a directory, not a file: " + n, rtrim(line));
  bool exists = input_exists(st, name);
  if (!exists && input_exists(st, dir + name)) {
    name = (dir + name).substr(0, 299);
    exists = true;
  }
  const std::string label = kind == "CONS" ? "Constraints " : "Restraints  ";
  if (exists) {
    if (!st.inputs.texts.count(name) && !std::filesystem::is_regular_file(name))
      errorw(st, 0, "cannot open file : " + name, "the " + role + " must be a regular file", rtrim(line));
    refuse_other_input(st, name, role, line);
    note_input(st, role, name);
    st.io.to_listing(fio::free_line({"Opened " + label + " File: " + name}));
    return;
  }
  if (name.find_first_of("/\\") == std::string::npos) name = (dir + name).substr(0, 299);
  // Made empty now, the name of the model's next version would be an input
  // the refinement may not write: refused before any file is made.
  if (st.currentstatus.IPARREAD != 0 && same_file(name, st.filenames.PARNEXT))
    errorw(st, 0, "cannot take file : " + name + " as the " + role,
           "it is the next version of the parameter file, which this run writes: " + rtrim(st.filenames.PARNEXT),
           rtrim(line));
  std::ofstream f(name, std::ios::app);
  if (!f.is_open()) errorw(st, 0, "cannot open file : " + name, rtrim(line));
  note_input(st, role, name);
  st.io.to_listing(fio::free_line({"Opened NEW " + label + " file: " + name}));
}

int opendfile(ZernaState& st, const std::string& name, const std::string& keyword, bool upper, bool restraints) {
  if (ptext::is_blank(name))
    errorw(st, restraints ? 54 : 72,
           ptext::pad(restraints ? "RESTRAINts" : "CONSTRAINts", 15) + "FILE HAS NO NAME DECLARED,  UNIT=");
  const std::string path = rtrim(name);
  const std::string role = conres_role(!restraints);
  if (is_directory(path)) errorw(st, 0, "Cannot open file : " + path, "it is a directory, not the " + role);
  // The generators write into this file: it must be no other input.
  claim_output(st, path, role);
  { std::ofstream create(path, std::ios::app); }
  std::ifstream f(path);
  st.io.to_check("Opening File : " + bare(path));
  if (!f.is_open()) errorw(st, 0, "Cannot open file : " + path);
  int count = 0;
  std::string l;
  while (std::getline(f, l)) {
    std::string w = first_word(l);
    if (upper) w = ptext::upper(w);
    if (!w.empty() && w.find(keyword) != std::string::npos) ++count;
  }
  return count;
}

void opendfile_kapval(ZernaState& st) {
  const std::string path = rtrim(st.filenames.RESTFILE);
  if (opendfile(st, path, "KAPVAL", true, true) > 0) return;
  claim_output(st, path, conres_role(false));
  zlib::WholeFile whole;
  std::ofstream f;
  const bool begun = whole.begin(f, path, {}, true);
  if (begun) f << "KAPVAL   C N O F S P   0.01\n";
  if (!begun || !whole.commit(f)) errorw(st, 0, "CANNOT WRITE THE FILE : " + path, whole.why(), "it is left as it was");
}

bool GeneratedBlock::open(ZernaState& st, const std::string& path, const std::vector<std::string>& keywords,
                          bool restraints) {
  path_ = rtrim(path);
  restraints_ = restraints;
  kind_count_ = 0;
  for (const std::string& k : keywords) kind_count_ += opendfile(st, path_, k, false, restraints);
  old_.clear();
  old_set_.clear();
  block_.clear();
  redundant_ = 0;
  std::ifstream f(path_, std::ios::binary);
  std::string l;
  while (std::getline(f, l)) {
    old_.push_back(l);
    std::string t = l;
    if (!t.empty() && t.back() == '\r') t.pop_back();
    old_set_.insert(rtrim(t));
  }
  // A file that cannot be read whole is left as it is.
  readable_ = f.is_open() && !f.bad();
  if (!readable_)
    warning(st, UNIT_LISTING, "", "cannot read the file " + path_, "it is left unchanged: no line is generated in it");
  return readable_;
}

void GeneratedBlock::begin(bool blank_line, const std::string& tag) {
  if (blank_line) block_.push_back("");
  block_.push_back(tag);
}

bool GeneratedBlock::add(const std::string& line) {
  if (kind_present() && old_set_.count(rtrim(line)) > 0) {
    ++redundant_;
    return false;
  }
  block_.push_back(line);
  return true;
}

void GeneratedBlock::add_note(const std::string& line) {
  if (old_set_.count(rtrim(line)) == 0) block_.push_back(line);
}

void GeneratedBlock::write(ZernaState& st, const std::vector<std::string>& comments) {
  if (!readable_) return;
  claim_output(st, path_, conres_role(!restraints_));
  // The generated lines are requested output: a file that cannot take them
  // whole stops the run, and the older file is left as it was.
  zlib::WholeFile whole;
  std::ofstream out;
  const bool begun = whole.begin(out, path_, std::ios::binary);
  if (begun) {
    for (const std::string& l : block_) out << rtrim(l) << '\n';
    for (const std::string& l : comments) out << rtrim(l) << '\n';
    for (const std::string& l : old_) out << l << '\n';
  }
  if (!begun || !whole.commit(out))
    errorw(st, 0, "CANNOT WRITE THE FILE : " + path_, whole.why(), "it is left unchanged");
}

}  // namespace zerna
