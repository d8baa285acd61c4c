// The run's input files and the refusal of an output that would replace one.
#include "core/run_inputs.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <istream>
#include <streambuf>
#include <string_view>
#include <system_error>

#include <sys/stat.h>

#include "core/errors.h"
#include "core/input_checks.h"
#include "core/run_paths.h"
#include "state/zerna_state.h"

namespace zerna {

namespace fs = std::filesystem;

namespace {

// Reads a text the run holds in place: every pass over a held input would
// otherwise copy it whole. The run keeps the text unchanged while a reader
// has it open.
class HeldTextBuf : public std::streambuf {
 public:
  explicit HeldTextBuf(const std::string& text) {
    char* b = const_cast<char*>(text.data());  // only ever read
    setg(b, b, b + text.size());
  }

 protected:
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
    if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
    const off_type base = dir == std::ios_base::beg ? 0 : dir == std::ios_base::cur ? gptr() - eback() : egptr() - eback();
    const off_type to = base + off;
    if (to < 0 || to > egptr() - eback()) return pos_type(off_type(-1));
    setg(eback(), eback() + to, egptr());
    return pos_type(to);
  }
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
    return seekoff(off_type(pos), std::ios_base::beg, which);
  }
};

class HeldTextStream : public std::istream {
 public:
  explicit HeldTextStream(const std::string& text) : std::istream(nullptr), buf_(text) { rdbuf(&buf_); }

 private:
  HeldTextBuf buf_;
};

std::string trimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// An absolute name with no empty, "." or ".." component: two such names
// name the same file only when they are equal.
bool plainly_absolute(const std::string& p) {
  if (p.empty() || p[0] != '/') return false;
  for (size_t b = 1; b <= p.size();) {
    const size_t e = std::min(p.find('/', b), p.size());
    const std::string_view c(p.data() + b, e - b);
    if (c.empty() ? e < p.size() : c == "." || c == "..") return false;
    b = e + 1;
  }
  return true;
}

// The path made absolute and lexically normal, for names of files that do
// not exist (yet).
std::string normal_path(const std::string& p) {
  std::error_code ec;
  fs::path a = fs::absolute(fs::path(p), ec);
  if (ec) return p;
  return a.lexically_normal().string();
}

// A trimmed name and its stat, taken when first needed and then once for
// the comparisons with many files.
struct Named {
  std::string name;
  explicit Named(const std::string& path) : name(trimmed(path)) {}
  bool exists() const {
    if (known_ < 0) known_ = ::stat(name.c_str(), &s_) == 0 ? 1 : 0;
    return known_ == 1;
  }
  const struct stat& id() const { return s_; }

 private:
  mutable int known_ = -1;
  mutable struct stat s_ {};
};

// same_file(a, b.name).
bool same_file_as(const std::string& a_in, const Named& b) {
  const std::string a = trimmed(a_in);
  if (a.empty() || b.name.empty()) return false;
  if (a == b.name) return true;
  // The file system's identity of the file: every output is compared with
  // every input, several times a constraint pass, its own stat taken once.
  struct stat sa {};
  const bool xa = ::stat(a.c_str(), &sa) == 0;
  const bool xb = b.exists();
  if (xa && xb) return sa.st_dev == b.id().st_dev && sa.st_ino == b.id().st_ino;
  if (xa != xb) return false;
  if (plainly_absolute(a) && plainly_absolute(b.name)) return false;  // unequal, checked above
  return normal_path(a) == normal_path(b.name);
}

const RunInputs::File* input_named_as(const ZernaState& st, const Named& path, const std::string& except) {
  for (const RunInputs::File& f : st.inputs.files)
    if (f.role != except && same_file_as(f.path, path)) return &f;
  return nullptr;
}

// The name a file is written under: its folder with links resolved, its
// own name as given (a writer replaces the name, never follows it).
std::string written_entry(const std::string& p) {
  std::error_code ec;
  const fs::path a = fs::absolute(fs::path(p), ec);
  if (ec) return p;
  const fs::path name = a.filename();
  if (name.empty() || name == "." || name == "..") {
    const fs::path c = fs::weakly_canonical(a, ec);
    return ec ? a.lexically_normal().string() : c.string();
  }
  const fs::path folder = fs::weakly_canonical(a.parent_path(), ec);
  return ec ? a.lexically_normal().string() : (folder / name).string();
}

// The name a reader of `p` ends on, its links followed.
std::string read_entry(const std::string& p) {
  std::error_code ec;
  const fs::path a = fs::absolute(fs::path(p), ec);
  if (ec) return p;
  const fs::path c = fs::weakly_canonical(a, ec);
  return ec ? a.lexically_normal().string() : c.string();
}

// The numbered copy of the listing that the end of the run may still make
// under the name `last`: zerna_NNN.out in the working directory, NNN the
// version of the last parameter file. Versions only climb: the copy of the
// current one is made when the run has changed the model, of any later one
// when it will; a copy of an earlier version is a file of the user's.
// The version of a listing copy's name zerna_NNN.out; 0 for any other name.
int listing_copy_version(const std::string& last) {
  if (last.size() != 13 || last.compare(0, 6, "zerna_") != 0 || last.compare(9, 4, ".out") != 0) return 0;
  if (last.find_first_not_of("0123456789", 6) != 9) return 0;
  return std::stoi(last.substr(6, 3));
}

std::optional<RunFile> listing_copy_named(const ZernaState& st, const std::string& last) {
  const int copy = listing_copy_version(last);
  const int version = parameter_file_version(current_parameter_file(st));
  const bool changed = st.currentstatus.IWRITTEN != 0 || st.runstatus.ISHIFTED != 0;
  if (copy <= 0 || copy < version || (copy == version && !changed)) return std::nullopt;
  return RunFile{"numbered copy of the listing", trimmed(working_directory(st)) + last, false};
}

// The run's file named by the output `out`. The run's files have names of
// their own: most outputs differ from them in the last part alone.
std::optional<RunFile> run_file_named(const ZernaState& st, const std::string& out) {
  if (out.empty()) return std::nullopt;
  const fs::path last = fs::path(out).filename();
  std::string entry;
  std::vector<RunFile> files = run_files(st, st.filenames.DIR);
  if (std::optional<RunFile> copy = listing_copy_named(st, last.string())) files.push_back(*copy);
  for (const RunFile& r : files) {
    if (r.path.empty() || fs::path(r.path).filename() != last) continue;
    if (entry.empty()) entry = written_entry(out);
    if (written_entry(r.path) == entry) return r;
  }
  return std::nullopt;
}

void claim(ZernaState& st, const std::string& path_in, const std::string& except, bool run_file) {
  // The output is looked up once for all the files it is compared with.
  const Named out(path_in);
  const std::string& path = out.name;
  const std::string cmd = trimmed(st.inputs.command);
  const std::string writer = cmd.empty() ? std::string("the run") : "the command " + cmd;
  if (!run_file)
    if (const std::optional<RunFile> r = run_file_named(st, path))
      errorw(st, 0, "OUTPUT FILE IS A FILE OF THIS RUN : " + path,
             writer + " would write over the " + r->what + " of this run: " + r->path,
             "give the output a name of its own");
  const RunInputs::File* f = input_named_as(st, out, except);
  // A selection kept at the start is the user's even before it is read.
  for (const RunInputs::File& k : st.inputs.kept)
    if (!f && k.role != except && same_file_as(k.path, out)) f = &k;
  if (!f) {
    for (const std::string& w : st.inputs.written)
      if (same_file_as(w, out)) return;
    st.inputs.written.push_back(path);
    return;
  }
  errorw(st, 0, "OUTPUT FILE IS AN INPUT OF THIS RUN : " + path,
         writer + " would write over the " + f->role + " read by this run: " + f->path,
         "give the output a name of its own; the input is left unchanged");
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) { return same_file_as(a, Named(b)); }

std::unique_ptr<std::istream> open_input(const ZernaState& st, const std::string& path_in) {
  const std::string path = trimmed(path_in);
  auto it = st.inputs.texts.find(path);
  if (it != st.inputs.texts.end()) return std::make_unique<HeldTextStream>(it->second);
  auto f = std::make_unique<std::ifstream>();
  if (!is_directory(path)) f->open(path, std::ios::binary);
  if (!f->is_open()) f->setstate(std::ios::failbit);
  return f;
}

bool input_exists(const ZernaState& st, const std::string& path) {
  if (st.inputs.texts.count(trimmed(path)) > 0) return true;
  return static_cast<bool>(*open_input(st, path));
}

void note_input(ZernaState& st, const std::string& role, const std::string& path_in) {
  const Named in(path_in);
  if (in.name.empty()) return;
  for (const RunInputs::File& f : st.inputs.files)
    if (f.role == role && same_file_as(f.path, in)) return;
  for (const std::string& w : st.inputs.written)
    if (same_file_as(w, in)) return;
  st.inputs.files.push_back({role, in.name});
}

const RunInputs::File* input_named(const ZernaState& st, const std::string& path, const std::string& except) {
  return input_named_as(st, Named(path), except);
}

std::vector<RunFile> run_files(const ZernaState& st, const std::string& dir_in) {
  const FileNames& fn = st.filenames;
  const std::string dir = trimmed(dir_in);
  return {{"listing", trimmed(fn.OUTFILE), false},
          {"check file", trimmed(fn.CHECKFILE), false},
          {"constraints log", dir + trimmed(fn.CONSLOG_BARE), false},
          {"restraints log", dir + trimmed(fn.RESTLOG_BARE), false},
          {"refinement-flag template", dir + trimmed(fn.REFTEMPLATE), true},
          {"refinement flags", dir + trimmed(fn.REFCURRENT), true}};
}

std::optional<RunFile> listing_copy_read(const std::string& path, const std::string& dir, int version) {
  if (version <= 0 || trimmed(path).empty()) return std::nullopt;
  const std::string last = fs::path(read_entry(trimmed(path))).filename().string();
  if (listing_copy_version(last) <= version) return std::nullopt;
  RunFile copy{"numbered copy of the listing", trimmed(dir) + last, false};
  if (!lost_to(path, copy.path)) return std::nullopt;
  return copy;
}

std::optional<RunFile> run_file_written(const ZernaState& st, const std::string& path) {
  return run_file_named(st, trimmed(path));
}

bool lost_to(const std::string& path, const std::string& run_file) {
  const std::string a = trimmed(path), b = trimmed(run_file);
  if (a.empty() || b.empty()) return false;
  return read_entry(a) == written_entry(b);
}

void claim_output(ZernaState& st, const std::string& path, const std::string& except) {
  claim(st, path, except, false);
}

void claim_run_file(ZernaState& st, const std::string& path) { claim(st, path, "", true); }

}  // namespace zerna
