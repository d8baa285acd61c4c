// Inputs and outputs of a properties run.
#include "properties/core/outputs.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "Lib/input_checks.h"
#include "Lib/whole_file.h"
#include "properties/core/errors.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"

namespace vzerna {

namespace fs = std::filesystem;

namespace {

// Two names that both exist are compared as files, by device and inode, so a hard link or a
// symbolic link to an input matches it. A name without a file, or a failed comparison, falls
// through to the comparison of paths.
bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec)) {
    const bool eq = fs::equivalent(a, b, ec);
    if (!ec) return eq;
  }
  // weakly_canonical resolves the part of the path that exists and tidies the rest, so
  // "out/./a.grd" and "out/a.grd" match before either file is made.
  const fs::path pa = fs::weakly_canonical(fs::absolute(a, ec), ec);
  const fs::path pb = fs::weakly_canonical(fs::absolute(b, ec), ec);
  return pa == pb;
}

// The place a name leads to, every link followed.
fs::path located(const std::string& path) {
  std::error_code ec;
  return fs::weakly_canonical(fs::absolute(path, ec), ec);
}

[[noreturn]] void refuse_over(VZernaState& st, const std::string& name, const std::string& in,
                              const std::string& advice) {
  errorw(st, 0, " AN OUTPUT FILE MAY NOT REPLACE A FILE THE RUN READS : " + vt::trim(name), " it is read as : " + in,
         advice);
}

// Keeps the first-noted order and drops blank names and exact repeats. Two spellings of one file
// both stay in the list, which does no harm since input_named_by compares files, not text.
void note(std::vector<std::string>& list, const std::string& path) {
  const std::string p = vt::trim(path);
  if (p.empty()) return;
  for (const std::string& q : list)
    if (q == p) return;
  list.push_back(p);
}

// The pointer leads into the vector st.files.outputs: a push_back or a forget makes it invalid, so
// callers take what they need from the entry first.
PendingOutput* pending(VZernaState& st, const std::string& name) {
  for (PendingOutput& o : st.files.outputs)
    if (o.name == name) return &o;
  return nullptr;
}

// Erasing an entry commits nothing. A caller that wants the file under its name must move the
// WholeFile out before this call.
void forget(VZernaState& st, const std::string& name) {
  auto& v = st.files.outputs;
  v.erase(std::remove_if(v.begin(), v.end(), [&](const PendingOutput& o) { return o.name == name; }), v.end());
}

// Starts an output that stays apart from its final name until publish or close_temp commits it. An
// input of the run ends the run here; a WholeFile that cannot begin gives false, with the reason
// left in st.files.refused. A non-null lasting marks an output that outlives its command, and that
// stream must live as long as the entry, since finish_outputs and drop_outputs close it through
// this pointer.
template <class FileStream>
bool open_temp(VZernaState& st, FileStream& f, const std::string& name_in, bool append, std::ofstream* lasting) {
  const std::string name = vt::trim(name_in);
  refuse_output_over_input(st, name);
  zlib::WholeFile whole;
  if (!whole.begin(f, name, {}, append)) {
    st.files.refused = whole.why();
    return false;
  }
  // The same name opened again takes over its entry, so the list holds one entry for a name and
  // the latest open decides whether it is lasting.
  if (PendingOutput* o = pending(st, name)) {
    o->lasting = lasting;
    o->whole = std::move(whole);
  } else {
    st.files.outputs.push_back(PendingOutput{name, lasting, std::move(whole)});
  }
  return true;
}

// lstat does not follow links, so a dangling link counts as a file already there.
bool file_there(const std::string& name) {
  struct stat s {};
  return ::lstat(name.c_str(), &s) == 0;
}

// `name` was just ended; remembered when no file held the name before the
// command (one it ended twice keeps its place in the list).
void note_made(VZernaState& st, const std::string& name, bool was_there) {
  struct stat s {};
  if (::lstat(name.c_str(), &s) != 0 || !S_ISREG(s.st_mode)) return;
  // Device and inode are kept with the name so that drop_outputs can tell this very file from
  // another that took the name later.
  const RunFiles::Made now{name, static_cast<unsigned long long>(s.st_dev), static_cast<unsigned long long>(s.st_ino)};
  for (RunFiles::Made& m : st.files.made)
    if (m.name == name) {
      // A name ended twice in one command finds its own first file there the second time, so
      // was_there is true although the command made it. The entry is refreshed with the new inode,
      // or drop_outputs would no longer recognise the file.
      m = now;
      return;
    }
  if (!was_there) st.files.made.push_back(now);
}

[[noreturn]] void cannot_write(VZernaState& st, const std::string& name, const std::string& why) {
  errorw(st, 0, " CANNOT WRITE THE FILE : " + name,
         " " + (why.empty() ? std::string("a write or the close failed: the disk may be full or the file too large")
                            : why),
         " nothing was written under that name");
}

// The output `name`, its stream closed already, takes its name.
void publish(VZernaState& st, const std::string& name) {
  PendingOutput* o = pending(st, name);
  if (!o) return;
  // The WholeFile leaves the list before the commit, so a commit that fails and ends the run
  // leaves no entry behind for drop_outputs.
  zlib::WholeFile whole = std::move(o->whole);
  forget(st, name);
  // Asked before the commit: afterwards the name exists in either case, and an older file could
  // not be told from a new one.
  const bool was_there = file_there(name);
  if (!whole.commit_closed()) cannot_write(st, name, whole.why());
  note_made(st, name, was_there);
}

template <class FileStream>
void close_temp(VZernaState& st, FileStream& f, const std::string& name_in) {
  const std::string name = vt::trim(name_in);
  PendingOutput* o = pending(st, name);
  if (!o) {
    // Not opened as an output (an earlier close ended it already).
    bool ok = !f.fail();
    // The failure flag is read before and after the close, since the last buffered bytes may fail
    // only when the close writes them. It is cleared afterwards so that the stream can be opened
    // again.
    if (f.is_open()) {
      f.close();
      ok = ok && !f.fail();
    }
    f.clear();
    if (!ok) cannot_write(st, name, "");
    return;
  }
  zlib::WholeFile whole = std::move(o->whole);
  forget(st, name);
  const bool was_there = file_there(name);
  if (!whole.commit(f)) cannot_write(st, name, whole.why());
  note_made(st, name, was_there);
}

}  // namespace

// Run inputs stay noted to the end of the run, while command inputs are cleared by settle_outputs;
// outputs are checked against both lists.
void note_run_input(VZernaState& st, const std::string& path) { note(st.files.run_inputs, path); }
void note_command_input(VZernaState& st, const std::string& path) { note(st.files.command_inputs, path); }

void refuse_special_input(VZernaState& st, const std::string& path, const std::string& what) {
  if (zlib::is_special_file(path))
    errorw(st, 0, " the " + what + " is not a file: " + path, " a named pipe or a device is not read",
           " give the name of a file");
}

// Gives the input as it was noted, for the message. An empty result means no match, which is
// unambiguous because note keeps no blank name.
std::string input_named_by(const VZernaState& st, const std::string& name) {
  for (const auto* list : {&st.files.run_inputs, &st.files.command_inputs})
    for (const std::string& in : *list)
      if (same_file(in, name)) return in;
  return std::string();
}

void refuse_output_over_input(VZernaState& st, const std::string& name, const std::string& advice) {
  const std::string in = input_named_by(st, name);
  if (!in.empty()) refuse_over(st, name, in, advice);
}

void refuse_input_named_as_own(VZernaState& st, const std::string& own, bool through_links) {
  const std::string advice =
      " vzerna.out, vzerna.check (and vzerna.inp of an interactive run) are written by the run:"
      " give the input another name";
  if (through_links) {
    refuse_output_over_input(st, own, advice);
    return;
  }
  // A link of that name is refused (the listing) or replaced alone (the
  // check file), and a hard link leaves its name: only an input reached by
  // that very name is emptied.
  std::error_code ec;
  if (fs::is_symlink(own, ec)) return;
  // Links of the inputs are followed here, so an input that is itself a link leading to the run's
  // own file is still refused.
  const fs::path at = located(own);
  for (const auto* list : {&st.files.run_inputs, &st.files.command_inputs})
    for (const std::string& in : *list)
      if (located(in) == at) refuse_over(st, own, in, advice);
}

// Meaningful right after open_output returned false: a later successful open does not clear the
// text.
const std::string& output_refusal(const VZernaState& st) { return st.files.refused; }

bool open_output(VZernaState& st, std::fstream& f, const std::string& name, bool append) {
  return open_temp(st, f, name, append, nullptr);
}

bool open_output(VZernaState& st, std::ofstream& f, const std::string& name, bool append, bool lasting) {
  return open_temp(st, f, name, append, lasting ? &f : nullptr);
}

void close_output(VZernaState& st, std::fstream& f, const std::string& name) { close_temp(st, f, name); }

void close_output(VZernaState& st, std::ofstream& f, const std::string& name) { close_temp(st, f, name); }

// Ends the output as close_temp does, then takes it off the list of made files, so a failure later
// in the same command does not delete it.
template <class FileStream>
void keep_temp(VZernaState& st, FileStream& f, const std::string& name_in) {
  const std::string name = vt::trim(name_in);
  close_temp(st, f, name);
  auto& v = st.files.made;
  v.erase(std::remove_if(v.begin(), v.end(), [&](const RunFiles::Made& m) { return m.name == name; }), v.end());
}

void keep_output(VZernaState& st, std::fstream& f, const std::string& name) { keep_temp(st, f, name); }

void keep_output(VZernaState& st, std::ofstream& f, const std::string& name) { keep_temp(st, f, name); }

// Nothing is committed, so a file already under that name stays as it was.
void discard_output(VZernaState& st, std::fstream& f, const std::string& name_in) {
  const std::string name = vt::trim(name_in);
  if (f.is_open()) f.close();
  f.clear();
  forget(st, name);
}

void refuse_nonfinite(VZernaState& st, std::initializer_list<double> values, const std::string& what,
                      const std::string& name) {
  for (double v : values) {
    if (std::isfinite(v)) continue;
    errorw(st, 0, " NON-FINITE VALUE " + zlib::number_text(v) + " OF " + what + (name.empty() ? "" : " FOR : " + name),
           " a value that is not finite is never printed nor written",
           " check the inputs of that calculation (model, tables, answers)");
  }
}

void refuse_nonfinite_grid(VZernaState& st, const std::vector<double>& values, int nx, int ny, int nz,
                           const std::string& name, bool input) {
  // Negative sizes count as 0, which makes n 0 and skips the loop; the divisions by nx and ny
  // below therefore never meet a zero. A vector shorter than the grid is checked as far as it
  // goes.
  const size_t n = std::min(values.size(), static_cast<size_t>(std::max(nx, 0)) * static_cast<size_t>(std::max(ny, 0)) *
                                               static_cast<size_t>(std::max(nz, 0)));
  for (size_t q = 0; q < n; ++q) {
    if (std::isfinite(values[q])) continue;
    // The first index runs fastest. With nx = 4 and ny = 3, q = 22 gives i = 2, j = 5 % 3 = 2 and
    // k = 22 / 12 = 1, shown counted from one as 3 3 2.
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

// Ends a command that succeeded. If one publish fails, the made list still holds the new files
// published before it, and drop_outputs removes them; once all have their names the list is
// cleared and a later failure leaves them alone.
void settle_outputs(VZernaState& st) {
  st.files.command_inputs.clear();
  std::vector<std::string> names;
  // The names are copied first because publish erases entries from the list being walked.
  for (const PendingOutput& o : st.files.outputs)
    if (!o.lasting) names.push_back(o.name);
  for (const std::string& n : names) publish(st, n);
  st.files.made.clear();
}

void finish_outputs(VZernaState& st) {
  settle_outputs(st);
  std::vector<std::pair<std::string, std::ofstream*>> lasting;
  for (const PendingOutput& o : st.files.outputs)
    if (o.lasting) lasting.emplace_back(o.name, o.lasting);
  // Each close adds a newly made file to the made list, so a failure on a later one still lets
  // drop_outputs remove those before it. The list is cleared after the last.
  for (const auto& [name, f] : lasting) close_output(st, *f, name);
  st.files.made.clear();
}

// Lasting outputs go on into the next command; the others lose their entries without taking their
// names.
void abandon_command_outputs(VZernaState& st) noexcept {
  auto& v = st.files.outputs;
  v.erase(std::remove_if(v.begin(), v.end(), [](const PendingOutput& o) { return !o.lasting; }), v.end());
}

void drop_outputs(VZernaState& st) noexcept {
  for (PendingOutput& o : st.files.outputs) {
    if (o.lasting && o.lasting->is_open()) o.lasting->close();
    o.whole.discard();
  }
  st.files.outputs.clear();
  // A recording that holds no answer yet leaves the older record.
  if (st.run.recorded_whole.active()) {
    if (st.run.recorded.is_open()) st.run.recorded.close();
    st.run.recorded.clear();
    st.run.recorded_whole.discard();
  }
  // The failed command's finished outputs go too; a file that replaced an
  // older one stays, since the older one is gone already.
  for (const RunFiles::Made& m : st.files.made) {
    struct stat s {};
    // A name that now leads to another file, or to a link, is left alone.
    if (::lstat(m.name.c_str(), &s) == 0 && S_ISREG(s.st_mode) && static_cast<unsigned long long>(s.st_dev) == m.dev &&
        static_cast<unsigned long long>(s.st_ino) == m.ino)
      ::unlink(m.name.c_str());
  }
  st.files.made.clear();
}

void begin_recording(VZernaState& st) {
  FileModule& fm = st.filemodule;
  fm.newinpfile = in_workdir(st, "vzerna.inp");
  refuse_input_named_as_own(st, fm.newinpfile, true);
  struct stat s {};
  // Compared by device and inode, so a link to the answers' file is recognised too. Returning here
  // leaves recorded_whole inactive, and commit_recording then does nothing.
  if (st.run.terminal_ino != 0 && ::stat(fm.newinpfile.c_str(), &s) == 0 &&
      static_cast<unsigned long long>(s.st_dev) == st.run.terminal_dev &&
      static_cast<unsigned long long>(s.st_ino) == st.run.terminal_ino) {
    con(st, " the answers are read from " + fm.newinpfile + ": the run is not recorded over it");
    return;
  }
  if (!st.run.recorded_whole.begin(st.run.recorded, fm.newinpfile))
    errorw(st, 0, "cannot open vzerna commands file:", fm.newinpfile, " " + st.run.recorded_whole.why());
}

void commit_recording(VZernaState& st) {
  const FileModule& fm = st.filemodule;
  zlib::WholeFile& whole = st.run.recorded_whole;
  if (!whole.active()) return;
  // An answer may have named the older record as an input (a parameter
  // file read as "vzerna.inp"): it is not replaced under the run.
  refuse_input_named_as_own(st, fm.newinpfile, true);
  // The commit hands back a descriptor of the committed file. With kept = 7 the stream reopens
  // "/proc/self/fd/7", which reaches that file even if the name has meanwhile been given to
  // another.
  int kept = -1;
  if (!whole.commit(st.run.recorded, &kept))
    errorw(st, 0, " CANNOT WRITE THE FILE : " + fm.newinpfile, " " + whole.why(), " the older record is left as it was");
  // The later answers go on in the very file that took the name.
  for (const std::string& name : {"/proc/self/fd/" + std::to_string(kept), "/dev/fd/" + std::to_string(kept)}) {
    // Append mode keeps the answers already recorded; truncating would empty the record just
    // committed.
    st.run.recorded.open(name, std::ios::out | std::ios::app);
    if (st.run.recorded.is_open()) break;
    st.run.recorded.clear();
  }
  ::close(kept);
  // Where neither descriptor path opens, the record is reopened by its name.
  if (!st.run.recorded.is_open()) st.run.recorded.open(fm.newinpfile, std::ios::out | std::ios::app);
  if (!st.run.recorded.is_open()) errorw(st, 0, "cannot open vzerna commands file:", fm.newinpfile);
  // From here on an output of the run may not replace the record.
  note_run_input(st, fm.newinpfile);
}

// Outputs and the recording come first, as their failures go through errorw while the listing and
// the check file are still open. Failures of the three closes below are gathered in
// st.files.unwritten, which vzerna_main reports on the console and turns into status 1.
void finish_run(VZernaState& st) {
  finish_outputs(st);
  commit_recording(st);
  close_run_file(st, st.io.listing, st.filemodule.vzernaout);
  close_run_file(st, st.io.check, st.filemodule.vzernacheck);
  close_run_file(st, st.run.recorded, st.filemodule.newinpfile);
  st.run.command_open = false;
}

// A stream that is not open is passed over, as when nothing was recorded. Errors are noted rather
// than raised, so the remaining files still get closed, and a name is listed once.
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
