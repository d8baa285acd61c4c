// Output files of the export writers with their field checks.
#include "Lib/fortran_io.h"
#include "exports/export_file.h"

#include <cstring>
#include <exception>

#include "core/errors.h"
#include "core/run_inputs.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// A second export under one name in one run (WRIT FCAL before and after a
// refinement that left the version as it was) replaces the first: say so.
void note_rewrite(ZernaState& st, const std::string& path) {
  for (const std::string& w : st.inputs.written)
    if (same_file(w, path)) {
      warning(st, UNIT_LISTING, "OUTPUT WRITTEN AGAIN", "the file " + path + ", written earlier by this run, is replaced",
              "the earlier one is lost: name the file on one of the two lines, where its command takes a name, to keep both");
      st.io.to_console(" WARNING: " + path + ", written earlier by this run, is replaced");
      return;
    }
}

}  // namespace

ExportFile::ExportFile(ZernaState& st, const std::string& path, bool binary, bool append)
    : st_(st), path_(path) {
  // The list of written names is searched before this output is claimed, so a match can only come
  // from an earlier output. Appending replaces nothing and needs no notice.
  if (!append) note_rewrite(st, path);
  claim_output(st, path);
  if (!whole_.begin(out_, path, binary ? std::ios::binary : std::ios::openmode{}, append))
    errorw(st, 0, " File : " + path, " cannot be created: " + whole_.why(), " nothing was written under that name");
}

ExportFile::ExportFile(ZernaState& st, const std::string& path, const std::string& fail1,
                       const std::string& fail2, const std::string& fail3)
    : st_(st), path_(path) {
  note_rewrite(st, path);
  claim_output(st, path);
  if (!whole_.begin(out_, path)) {
    const std::string why = " " + whole_.why();
    // The reason for the failure takes the first empty place among the caller's texts: the second
    // line if fail2 is empty, else the third if fail3 is empty. When both are given, the caller's
    // three texts are shown unchanged.
    errorw(st, 0, fail1, fail2.empty() ? why : fail2, fail2.empty() ? fail3 : fail3.empty() ? why : fail3);
  }
}

ExportFile::~ExportFile() {
  // During the unwinding of an exception the output is incomplete, so it must not be committed
  // under its final name.
  if (std::uncaught_exceptions() > 0) {
    // A fatal error: the file is given up with its temporary.
    if (out_.is_open()) out_.close();
    whole_.discard();
    return;
  }
  // A destructor must not throw, so a failed commit is noted in the run state instead of raised.
  // The order of the tests matters: end() runs for every file still open, while the last test only
  // keeps the first fault from being overwritten.
  if (!closed_ && !end() && st_.run.output_fault.empty()) {
    st_.run.output_fault = path_;
    st_.run.output_fault_why = whole_.why();
  }
}

void ExportFile::line(std::string_view text) {
  out_ << text << '\n';
  // Fields are formatted before their line is written, so while a record is being built record_
  // still counts the earlier ones. This is why the warnings give record_ + 1.
  ++record_;
}

void ExportFile::lines(std::initializer_list<std::string_view> texts) {
  for (std::string_view t : texts) line(t);
}

void ExportFile::free(std::initializer_list<fio::Value> items) { line(fio::free_line(items)); }

namespace {

bool all_stars(const std::string& s) { return !s.empty() && s.find_first_not_of('*') == std::string::npos; }

std::string value_text(double v) { return fio::free_item(fio::Value(v)); }

}  // namespace

std::string ExportFile::check(std::string s, int w, const char* field, const std::string& value) {
  (void)w;
  // A number too wide for its field comes back as asterisks only. The text is returned unchanged,
  // so the record keeps its width and the writing goes on after the warning.
  if (all_stars(s)) overflow(field, value);
  return s;
}

void ExportFile::overflow(const char* field, const std::string& value) {
  // A field seen for the first time starts at 0 in the map. The count rises on each call but only
  // the first one warns: after five overflows of a field n is 5, and end() gives that total.
  int64_t& n = reported_[field];
  if (n++ > 0) return;
  warning(st_, UNIT_LISTING, "NUMBER TOO WIDE FOR ITS FIELD",
          "file " + path_ + ", field " + field + ", record " + std::to_string(record_ + 1) + ":",
          "value " + value + " written as asterisks");
}

void ExportFile::cut(const char* what, const std::string& detail) {
  // The prefix keeps the counts of cut texts apart from the overflow counts of a field with the
  // same name.
  int64_t& n = reported_[std::string("cut: ") + what];
  if (n++ > 0) return;
  warning(st_, UNIT_LISTING, "TEXT CUT TO ITS FIELD",
          "file " + path_ + ", " + what + ", record " + std::to_string(record_ + 1) + ":", detail);
}

std::string ExportFile::I(long long v, int w, const char* field) {
  return check(fio::fmt_i(v, w), w, field, std::to_string(v));
}

std::string ExportFile::F(double v, int w, int d, const char* field) {
  return check(fio::fmt_f(v, w, d), w, field, value_text(v));
}

std::string ExportFile::E(double v, int w, int d, int e, int scale, const char* field) {
  return check(fio::fmt_e(v, w, d, e, scale), w, field, value_text(v));
}

std::string ExportFile::num(std::string text, const char* field, double v) {
  // The text may hold more than the number itself, so two asterisks in a row anywhere in it are
  // taken as an overflow, unlike check, which wants the whole text to be asterisks.
  if (text.find("**") != std::string::npos) overflow(field, value_text(v));
  return text;
}

std::string ExportFile::A(std::string_view text, int w, const char* field) {
  std::string_view t = text;
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  // Trailing blanks are gone by now, so only lost characters are reported: "CA" followed by blanks
  // fits a width of 2 silently, while "GLUTAMATE" at width 3 becomes "GLU" with a warning.
  if (static_cast<int>(t.size()) > w)
    cut(field, "'" + std::string(t) + "' cut to '" + std::string(t.substr(0, static_cast<size_t>(w))) + "'");
  // A name variable of w characters: left-justified, blank-padded.
  std::string s(t.substr(0, static_cast<size_t>(std::max(w, 0))));
  s.resize(static_cast<size_t>(std::max(w, 0)), ' ');
  return s;
}

std::string ExportFile::fmt(std::string_view format, std::initializer_list<fio::Value> values, const char* field) {
  return fmt(format, std::vector<fio::Value>(values), field);
}

std::string ExportFile::fmt(std::string_view format, const std::vector<fio::Value>& values, const char* field) {
  std::string s = fio::fmt(format, values);
  // The string can hold several fields, so the one that overflowed is not known here; the warning
  // quotes the whole string instead.
  if (s.find("**") != std::string::npos) overflow(field, "in '" + s + "'");
  return s;
}

// Writes one Fortran unformatted sequential record: the byte count as a 4-byte integer, the data,
// then the same count again. A record of 12 data bytes takes 20 bytes in the file. The counts are
// in the machine's byte order, as are the numbers from BinaryRecord.
void ExportFile::record_bytes(const void* data, uint32_t n) {
  out_.write(reinterpret_cast<const char*>(&n), 4);
  out_.write(static_cast<const char*>(data), n);
  out_.write(reinterpret_cast<const char*>(&n), 4);
  ++record_;
}

bool ExportFile::end() {
  // Set before the commit, so that a failure that close() raises as an error does not make the
  // destructor commit a second time.
  closed_ = true;
  if (!whole_.commit(out_)) return false;
  for (const auto& [field, n] : reported_)
    if (n > 1)
      warning(st_, UNIT_LISTING, "", "file " + path_ + ": " + field + " reported once, " + std::to_string(n) +
                                         " records in all");
  return true;
}

// Calling this makes a failed commit a fatal error at once, whereas leaving it to the destructor
// only records the fault. A repeated call does nothing.
void ExportFile::close() {
  if (closed_) return;
  if (!end())
    errorw(st_, 0, " CANNOT WRITE THE FILE : " + path_, " " + whole_.why(),
           " nothing was written under that name; an older file of that name is left as it was");
}

// Appends the four bytes as they lie in memory and returns the record, so that calls can be
// chained in the order of the fields.
BinaryRecord& BinaryRecord::i4(int32_t v) {
  const char* p = reinterpret_cast<const char*>(&v);
  bytes.insert(bytes.end(), p, p + 4);
  return *this;
}

BinaryRecord& BinaryRecord::r4(float v) {
  const char* p = reinterpret_cast<const char*>(&v);
  bytes.insert(bytes.end(), p, p + 4);
  return *this;
}

}  // namespace zerna
