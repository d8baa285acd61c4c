// The orderly stop that ends every run.
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "Lib/inifile.h"
#include "Lib/whole_file.h"
#include "commands/cmd_text.h"
#include "commands/command_io.h"
#include "core/errors.h"
#include "core/run_inputs.h"
#include "core/run_paths.h"

namespace zerna {

using namespace cmdtext;

[[noreturn]] void checkstop(ZernaState&) { throw RunEnd(); }

namespace {

// Parameter number (1-based) of component k (1 x, 2 y, 3 z, 4 occupancy,
// 5..10 displacement) of atom i (1-based); 0 when the vector does not exist.
int atom_param(const ZernaState& st, int i, int k) {
  int base = (st.params.NKP2 + 6) * st.params.NKAPPA + st.params.NGLOB;
  return base + st.param_ref.NPARAT * (i - 1) + k;
}

bool refined(const ZernaState& st, int p) {
  const auto& f = st.refinement.KIREF01;
  return p >= 1 && static_cast<size_t>(p) <= f.size() && f[p - 1] != 0;
}

std::string fullatom_label(const AtomRec& a) {
  std::string nres = a.NRES < 9999 ? fio::fmt_i(a.NRES, 4) + " " : fio::fmt_i(a.NRES, 5);
  return nres + pad(a.RESNAM, 3) + " " + pad(a.NAME, 5);
}

void dely_table(ZernaState& st) {
  const auto& init = st.run.ATOME_INIT;
  lst(st, "");
  lst(st, "Parameter shifts upon PIEZO refinement");
  lst(st, "     ATOME      param      XYZ_init      XYZ_final      shift ");
  const int n = std::min<int>(st.params.NATOM, static_cast<int>(init.size()));
  static const char* xyz[3] = {"X   ", "Y   ", "Z   "};
  for (int i = 1; i <= n; ++i) {
    const AtomRec& a = st.params.ATOME[i - 1];
    for (int k = 0; k < 3; ++k) {
      float shift = a.XYZ[k] - init[i - 1].XYZ[k];
      if (refined(st, atom_param(st, i, k + 1)) || std::fabs(shift) >= 1.0e-7f)
        lst(st, fullatom_label(a) + "   " + xyz[k] + fio::fmt_f(init[i - 1].XYZ[k], 14, 6) +
                    fio::fmt_f(a.XYZ[k], 14, 6) + fio::fmt_f(shift, 14, 6));
    }
  }
  lst_free(st, {""});
  static const char* uij[6] = {"U11 ", "U22 ", "U33 ", "U12 ", "U13 ", "U23 "};
  for (int i = 1; i <= n; ++i) {
    const AtomRec& a = st.params.ATOME[i - 1];
    const int ncomp = a.UTYPE == 1 ? 1 : 6;
    for (int k = 0; k < ncomp; ++k) {
      float f = st.cellmodule.UIJFAC[k];
      if (f == 0.0f) f = 1.0f;
      float u0 = init[i - 1].UIJ[k] / f, u1 = a.UIJ[k] / f;
      float shift = u1 - u0;
      if (refined(st, atom_param(st, i, k + 5)) || std::fabs(shift) >= 1.0e-7f)
        lst(st, fullatom_label(a) + "   " + uij[k] + fio::fmt_f(u0, 14, 6) + fio::fmt_f(u1, 14, 6) +
                    fio::fmt_f(shift, 14, 6));
    }
  }
}

std::string end_of_job_line() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return "----------- End  of Zerna job :  " +
         fio::fmt("(I2.2,'/',I2.2,'/',I4.4,6X,I2.2,':',I2.2,':',I2.2)",
                  {tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec});
}

void take_date(ZernaState& st) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  st.temps.DATE = fio::fmt("(I4.4,I2.2,I2.2)", {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday});
  st.temps.TIME = fio::fmt("(3I2.2,'.000')", {tm.tm_hour, tm.tm_min, tm.tm_sec});
}

// Copies the listing as written so far into the numbered copy; false (with
// the reason) when the copy could not be written whole.
bool copy_listing(const std::string& from, const std::string& to, std::string& why) {
  std::ifstream in(from);
  zlib::WholeFile whole;
  std::ofstream out;
  if (!in) {
    why = "the listing cannot be read back";
    return false;
  }
  if (!whole.begin(out, to)) {
    why = whole.why();
    return false;
  }
  std::string l;
  while (std::getline(in, l)) {
    if (l.size() > 400) l.resize(400);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (l.size() > 399) l.resize(399);
    out << rtrim(l) << '\n';
  }
  if (in.bad()) {
    why = "the listing cannot be read back";
    return false;
  }
  if (whole.commit(out)) return true;
  why = whole.why();
  return false;
}

// Flushes and closes an output file of the run; records the first one that
// could not be written whole.
void close_output(ZernaState& st, std::ofstream& f, const std::string& name) {
  if (!f.is_open()) return;
  f.flush();
  const bool ok = f.good();
  f.close();
  if ((!ok || f.fail()) && st.run.output_fault.empty()) st.run.output_fault = name;
}

// The warning counts and their kinds, on the console and in the listing.
void warning_summary(ZernaState& st, const std::string& dir) {
  const WarnModule& w = st.warnmodule;
  if (w.listing > 0) {
    con_free(st, {" Check for " + std::to_string(w.listing) + " WARNINGs in '" + dir + "zerna.out'"});
    lst_free(st, {" Check for " + std::to_string(w.listing) + " WARNINGs in 'zerna.out'"});
  }
  if (w.restraints > 0) {
    std::string l = "  Check for" + fio::fmt_i(w.restraints, 6) + "  WARNINGs in \"RESTRAIN.log\"";
    con(st, l);
    lst(st, l);
  }
  if (w.constraints > 0) {
    std::string l = "  Check for" + fio::fmt_i(w.constraints, 6) + "  WARNINGs in \"CONSTRAIN.log\"";
    con(st, l);
    lst(st, l);
  }
  // What the counted warnings were, so that the console alone tells
  // whether any matters.
  constexpr size_t kShown = 20;
  for (size_t k = 0; k < w.kinds.size() && k < kShown; ++k) {
    // A label and "atom has" alone say nothing: the second text goes
    // with the first when every warning of the kind had the same.
    std::string text = w.kinds[k].first;
    const bool cut = text.size() >= 4 && text.compare(text.size() - 4, 4, " ...") == 0;
    if (!cut && k < w.kind_text2.size() && !w.kind_text2[k].empty() && !w.kind_text2_varies[k]) {
      text += " " + w.kind_text2[k];
      if (text.size() > 160) text = rtrim(text.substr(0, 160)) + " ...";
    }
    con(st, "   " + (w.kinds[k].second > 1 ? fio::fmt_i(w.kinds[k].second, 6) + " x  " : std::string("         ")) +
                text);
  }
  if (w.kinds.size() > kShown)
    con(st, "   ... and " + std::to_string(w.kinds.size() - kShown) + " more kinds of warning (see the listing)");
}

}  // namespace

std::string current_parameter_file(const ZernaState& st) {
  if (st.currentstatus.IWRITTEN != 0 && !st.filenames.PARNEXT.empty()) return st.filenames.PARNEXT;
  if (!st.runfiles.CURPARFILE.empty()) return st.runfiles.CURPARFILE;
  return st.filenames.PARFILE;
}

int parameter_file_version(const std::string& name, int* ndigits) {
  std::string s = trim(name);
  size_t n = s.size();
  if (n > 4 && lower(s.substr(n - 4)) == ".par") n -= 4;
  if (ndigits) *ndigits = 0;
  for (size_t w = 3; w >= 1 && n > 0; --w) {
    if (w > n) continue;
    long long v = 0;
    std::string field = s.substr(n - w, w);
    bool digits = field.find_first_not_of(" +-0123456789") == std::string::npos;
    if (digits && fio::read_int_field(field, v)) {
      if (ndigits) *ndigits = static_cast<int>(w);
      return static_cast<int>(v);
    }
  }
  return 0;
}

void orderly_stop(ZernaState& st, bool failed) {
  if (st.run.stopped) return;
  st.run.stopped = true;
  try {
    chk_free(st, {"Starting Subroutine CHECKSTOP"});
    if (st.runstatus.ISHIFTED != 0 && st.options.DELY != 0) dely_table(st);

    take_date(st);
    lst_free(st, {""});
    lst(st, std::string(61, '='));
    lst(st, end_of_job_line());

    float t = static_cast<float>(std::clock()) / CLOCKS_PER_SEC;
    chk_free(st, {"CPU TIME : ", t});
    float e = t - st.temps.CPUSTART;
    int minutes = static_cast<int>(e * 0.016666668f);
    float seconds = e - 60.0f * static_cast<float>(minutes);
    lst(st, "----------- Total CPU time needed :" + fio::fmt_i(minutes, 8) + " min " + fio::fmt_f(seconds, 9, 4) +
                " s");
    lst(st, "");
    // The check file says how the run ended, as the console does.
    chk_free(st, {failed ? "ZERNA   JOB STOPPED BY AN ERROR " : "ZERNA   JOB FINISHED "});
    chk(st, end_of_job_line());

    const std::string parname = rtrim(current_parameter_file(st));
    int ndig = 0;
    int version = parameter_file_version(parname, &ndig);
    const bool changed = st.currentstatus.IWRITTEN != 0 || st.runstatus.ISHIFTED != 0;
    if (changed) {
      chk_free(st, {"LAST molecular parameters file : "});
      chk(st, parname + "  version number: " + std::to_string(version));
    }
    const std::string dir = rtrim(working_directory(st));
    if (version <= 0) {
      lst(st, std::string(61, '='));
      // No numbered copy, but the warnings are told all the same.
      const WarnModule& w = st.warnmodule;
      if (w.listing > 0 || w.restraints > 0 || w.constraints > 0) {
        lst(st, "");
        lst(st, "");
        lst(st, "");
        warning_summary(st, dir);
      }
    } else {
      std::string digits = fio::fmt_i(version, ndig);
      digits = std::string(3 - ndig, ' ') + digits;
      for (char& c : digits)
        if (c == ' ') c = '0';
      // The copy of a run that wrote this version is the record of how it
      // was made: a run that only read it, or shifted it and could not
      // write it, takes the next free name.
      const bool wrote = st.currentstatus.IWRITTEN != 0;
      std::string copyname = "zerna_" + digits + ".out";
      for (int k = 2; !wrote && std::filesystem::exists(dir + copyname); ++k)
        copyname = "zerna_" + digits + "_" + std::to_string(k) + ".out";
      lst(st, "--- Writing new output file : " + copyname);
      if (changed) lst(st, "Last molecular file : " + parname);
      lst(st, std::string(61, '='));
      lst(st, "");
      lst(st, "");
      lst(st, "");
      warning_summary(st, dir);
      chk_free(st, {"rewriting zerna.out in file: " + copyname});
      if (st.io.listing.is_open()) st.io.listing.flush();
      // A listing already cut would only be copied cut.
      const bool listing_ok = !st.io.listing.is_open() || st.io.listing.good();
      if (input_named(st, dir + copyname)) {
        // Never replaced, even by the copy of the listing.
        con(st, " the numbered copy of the listing would replace an input of the run: " + dir + copyname);
        if (st.run.output_fault.empty()) st.run.output_fault = dir + copyname;
      } else if (std::string why; listing_ok && !copy_listing(st.filenames.OUTFILE, dir + copyname, why) &&
                                  st.run.output_fault.empty()) {
        st.run.output_fault = dir + copyname;
        st.run.output_fault_why = why;
      }
    }
    chk_free(st, {"Done     Subroutine CHECKSTOP"});
  } catch (const std::exception&) {
    // The stop must end the run whatever happens while it reports.
  }
  close_output(st, st.io.listing, st.filenames.OUTFILE);
  if (st.io.check.is_open()) {
    close_output(st, st.io.check, st.filenames.CHECKFILE);
    if (st.options.KEEPCHECK == 0 && !st.filenames.CHECKFILE.empty())
      std::remove(st.filenames.CHECKFILE.c_str());
  }
  close_output(st, st.logs.constraints, st.filenames.CONSLOG);
  close_output(st, st.logs.restraints, st.filenames.RESTLOG);
  st.io.to_console("");
  if (!st.run.output_fault.empty()) {
    st.io.to_console(" ERROR  Zerna: the file " + st.run.output_fault + " could not be written whole");
    if (st.run.output_fault_why.empty())
      st.io.to_console(" (disk full, file-size limit or protection): the run's output is incomplete");
    else
      st.io.to_console(" (" + st.run.output_fault_why + "): the run's output is incomplete");
  }
  // A caller that reads the console takes "job finished" for a run whose
  // results are there to read.
  if (failed || !st.run.output_fault.empty())
    st.io.to_console(" Zerna job stopped by an error  ");
  else
    st.io.to_console(" Zerna job finished  ");
}

}  // namespace zerna
