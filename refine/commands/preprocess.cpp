// Command-file expansion and the run loop.
#include "commands/preprocess.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <system_error>

#include "Lib/text.h"

#include "commands/cmd_text.h"
#include "commands/command_io.h"
#include "commands/dispatcher.h"
#include "commands/line_words.h"
#include "core/errors.h"
#include "core/run_inputs.h"
#include "core/input_checks.h"
#include "core/run_paths.h"
#include "commands/services.h"

namespace zerna {

using namespace cmdtext;

namespace {

constexpr size_t kNameWidth = 15;  // GOTO, ADDR and LOOP names

std::string keyword_of(const std::string& line) { return upper(head(line, 4)); }

// Text after column 5 (the command word and its separator).
std::string after_word(const std::string& line) { return line.size() > 5 ? line.substr(5) : std::string(); }

// The included file's name: the rest of the line after its first word,
// since only four letters of that word count (INCLUDE is INCL).
std::string include_name(const std::string& line) {
  const size_t end = line.find(' ');
  return end == std::string::npos ? std::string() : trim(line.substr(end));
}

// The name a WRIT line gives its file, as the writer of its keyword reads
// it; none when the keyword takes no name or the line gives none.
PlacedWord writ_name_of(const std::string& line) {
  const std::vector<PlacedWord> w = placed_words(line);
  if (w.size() < 3) return {};
  const std::string key = upper(head(w[1].text, 4));
  const std::string u = upper(line);
  // The rest of the line after the keyword (CIF up to its SYM option).
  auto rest = [&](size_t end) -> PlacedWord {
    const size_t b = w[2].start;
    const std::string name = trim(line.substr(b, end > b ? end - b : 0));
    return name.empty() ? PlacedWord{} : PlacedWord{name, b};
  };
  if (key == "PARA" || key == "HKL") return rest(line.size());
  if (key == "CIF" || key == "CIFM") {
    const size_t q = u.find(" SYM", w[1].start + 3);
    return rest(q == std::string::npos ? line.size() : q);
  }
  // Keywords whose writer takes the first word after them (after the
  // options its writer knows) as the name of its file.
  static const char* const kNamed[] = {"FOUR", "FCNS", "FCAL", "FDEF", "FPOT", "FCF",  "FCF3", "FCF4",
                                       "FCF6", "FCFW", "XYZ",  "PDB",  "SHEL", "VASP", "QUAN", "CRYS",
                                       "LIST", "BERN", "BANK", "PLMS", "MOLL"};
  if (std::find(std::begin(kNamed), std::end(kNamed), key) == std::end(kNamed)) return {};
  static const char* const kOptions[] = {"STAT", "DYNA", "DIS", "NOD", "MAIN", "ORD"};
  for (size_t k = 2; k < w.size(); ++k) {
    const std::string o = upper(w[k].text);
    if (o == "SYM" || o == "SYMM") break;
    if (std::find(std::begin(kOptions), std::end(kOptions), o) != std::end(kOptions) ||
        o.compare(0, 5, "CHARG") == 0)
      continue;
    return w[k];
  }
  return {};
}

// The file name a command line gives, empty when it gives none.
PlacedWord file_name_of(const std::string& line) {
  const std::string key = keyword_of(line);
  std::string name;
  if (key == "INCL") name = include_name(line);
  else if (key == "FILE") name = declared_name(line);
  else if (key == "WRIT") return writ_name_of(line);
  else if (key == "WPDB") {
    // The older word reads as WRIT PDB, four characters longer.
    PlacedWord n = writ_name_of("WRIT PDB" + line.substr(4));
    if (!n.text.empty()) n.start -= 4;
    return n;
  }
  return name.empty() ? PlacedWord{} : PlacedWord{name, line.size() - name.size()};
}

// The number of blank-like bytes (those the line cleaning blanks) that
// start a raw line.
size_t leading_blanks(const std::string& raw) {
  size_t i = 0;
  while (i < raw.size()) {
    if (static_cast<unsigned char>(raw[i]) == 0xC2 && i + 1 < raw.size() &&
        static_cast<unsigned char>(raw[i + 1]) == 0xA0) {
      i += 2;
    } else if (raw[i] != '!' && clean_line(std::string_view(raw).substr(i, 1)).empty()) {
      ++i;
    } else {
      break;
    }
  }
  return i;
}

// A raw line cut to the command width, its indentation not counted.
void cut_to_width(std::string& line) {
  if (line.size() <= static_cast<size_t>(kCommandWidth)) return;
  line.erase(0, leading_blanks(line));
  if (line.size() > static_cast<size_t>(kCommandWidth)) line.resize(kCommandWidth);
}

// Reads one raw line, cut to the command width; false at the end. A file
// name is refused rather than cut: the cut name would be another file's.
// Any other command that loses text to the cut is warned about, naming the
// line and what was lost, since the words lost would be missed silently;
// lines a GOTO skips (`warn` false) are never run.
bool read_raw(ZernaState& st, std::istream& in, std::string& line, const std::string& file, int& count,
              bool warn = true) {
  if (!std::getline(in, line)) return false;
  ++count;
  if (line.size() > static_cast<size_t>(kCommandWidth)) {
    const std::string whole = clean_line(line);
    const PlacedWord named = file_name_of(whole);
    const size_t kWidth = static_cast<size_t>(kCommandWidth);
    if (whole.size() > kWidth && !named.text.empty() && named.start + named.text.size() > kWidth)
      check_name_length(st, named.text, kWidth - std::min(named.start, kWidth),
                        "a command line is read to " + std::to_string(kCommandWidth) + " characters",
                        head(whole, 60) + " ...");
    cut_to_width(line);
    const std::string kept = clean_line(line);
    const std::string lost = whole.size() > kept.size() ? trim(whole.substr(kept.size())) : std::string();
    if (warn && !lost.empty())
      warning(st, UNIT_LISTING, "",
              zlib::place_text(zlib::NumberSource{file, count, head(kept, 60) + " ..."}),
              "command line longer than " + std::to_string(kCommandWidth) + " characters, not read: \"" +
                  head(lost, 60) + (lost.size() > 60 ? " ..." : "") + "\"");
  }
  return true;
}

// Control characters blanked and the text left-adjusted, but a "!" kept:
// the forward search of GOTO sees comments as part of the line.
std::string clean_keep_comment(const std::string& s) {
  std::string r = s;
  unsigned char before = 0;
  for (char& c : r) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u == '\t' || u == '\0' || u == '\r' || u == '\n' || zlib::is_lone_nbsp(u, before)) c = ' ';
    before = static_cast<unsigned char>(c);
  }
  return trim(r);
}

void check_size(ZernaState& st, const std::vector<std::string>& list) {
  if (list.size() > static_cast<size_t>(st.run.max_command_lines))
    errorw(st, 0, "The number of command lines is too large", "", "");
}

bool read_int(const std::string& s, int& v) { return fio::read_list(s, v); }

// An input a command line names and the path the command will open.
struct NamedInput {
  std::string what;  // "parameter file", "reflection file", ...
  std::string path;
  std::string line;  // "" for the command file itself
};

// The command file read for the names it gives, before the run writes
// anything: the files of its FILE and SELE FILE lines as their readers
// will open them (the working directory of each FILE DIR followed), its
// INCL files, and the working directories. What the expansion refuses is
// passed over: it is reported there. Only regular files are read, so that
// a pipe is left whole to the expansion.
class NameScan {
 public:
  NameScan(const ZernaState& st, std::string dir) : st_(st), include_dir_(dir), dir_(std::move(dir)) {
    dirs.push_back(dir_);
  }

  // False at a stop word: no later line runs.
  bool file(const std::string& path, int level) {
    std::error_code ec;
    if (level > kMaxIncludeDepth || !std::filesystem::is_regular_file(path, ec)) return true;
    std::ifstream f(path);
    // Its lines as the expansion reads them.
    std::istringstream in(zlib::text_file_text(f));
    std::string raw;
    while (read(in, raw)) {
      const std::string line = clean_line(raw);
      if (line.empty()) continue;
      const std::string key = keyword_of(line);
      if (key == "INCL") {
        std::string name = include_name(line);
        if (last_slash(name) == std::string::npos) name = include_dir_ + name;
        inputs.push_back({"command file", name, line});
        if (!file(name, level + 1)) return false;
      } else if (key == "GOTO") {
        const std::vector<std::string> it = items(after_word(line));
        const std::string target = it.empty() ? std::string() : rtrim(head(it[0], kNameWidth));
        while (read(in, raw)) {
          const std::string c = clean_keep_comment(raw);
          if (keyword_of(c) == "ADDR" && rtrim(head(trim(after_word(c)), kNameWidth)) == target) break;
        }
      } else if (!command(split_command(line))) {
        return false;
      }
    }
    return true;
  }

  std::vector<NamedInput> inputs;
  std::vector<std::string> dirs;

 private:
  static bool read(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    cut_to_width(line);
    return true;
  }

  // The name as it is if the reader finds it so, else in the working directory.
  std::string as_given_first(const std::string& name) const {
    return input_exists(st_, name) ? name : dir_ + name;
  }

  bool command(const CommandWords& cw) {
    if (cw.w1 == "EXIT" || cw.w1 == "STOP" || cw.w1 == "END " || cw.w1 == "FINI") return false;
    if (cw.w1 == "SELE") {
      const std::string rest = ltrim(after_word(cw.line));
      if (upper(head(rest, 4)) == "FILE") selection(trim(rest.substr(4)), cw.line);
      return true;
    }
    if (cw.w1 != "FILE" || cw.nwords < 3) return true;
    const std::string key = cw.w2 == "WAVF" ? std::string("WAVE") : cw.w2;
    const std::string name = rtrim(head(declared_name(cw.line), 299));
    const bool bare = last_slash(name) == std::string::npos;
    if (key == "DIR ") {
      dir_ = name;
      if (!dir_.empty() && dir_.back() != '/') dir_ += '/';
      dirs.push_back(dir_);
    } else if (key == "PARA" || key == "DATA") {
      inputs.push_back({key == "PARA" ? "parameter file" : "reflection file", bare ? dir_ + name : name, cw.line});
    } else if (key == "CONS" || key == "REST") {
      std::string path = name;
      if (!input_exists(st_, name) && (bare || input_exists(st_, dir_ + name))) path = dir_ + name;
      inputs.push_back({key == "CONS" ? "constraints file" : "restraints file", path, cw.line});
    } else if (key == "SELE") {
      selection(name, cw.line);
    } else {
      static const std::pair<const char*, const char*> kOthers[] = {
          {"SOLV", "solvent reflection file"}, {"WAVE", "wave-function file"}, {"ANOM", "anomalous scattering table"},
          {"TABL", "atomic table"},            {"BASE", "databank"}};
      for (const auto& [k, what] : kOthers)
        if (key == k) inputs.push_back({what, as_given_first(name), cw.line});
    }
    return true;
  }

  void selection(const std::string& name, const std::string& line) {
    if (!name.empty()) inputs.push_back({"selection file", as_given_first(name), line});
  }

  const ZernaState& st_;
  const std::string include_dir_;  // the expansion's: before any FILE DIR runs
  std::string dir_;
};

// The file a stream of the expansion reads and its last line read.
struct Source {
  std::string file;
  int line = 0;
};

// `from` holds, for each line of `list`, the file and line it was read
// from (for a generated INFO LOOP line, its LOOP line), so that a command
// can be found again in an included file.
void expand(ZernaState& st, std::istream& in, int level, std::vector<std::string>& list, std::vector<Source>& from,
            int& omitcount, const std::string* loopname, Source& src) {
  if (level > kMaxIncludeDepth)
    errorw(st, 0, "", "The number of recursive file inclusions is too large",
           "This number should be smaller than 10");
  std::string raw;
  while (read_raw(st, in, raw, src.file, src.line)) {
    std::string line = clean_line(raw);
    if (line.empty()) continue;
    std::string key = keyword_of(line);

    if (key == "INCL") {
      lst(st, "");
      lst(st, "!!  " + line);
      std::string name = include_name(line);
      if (last_slash(name) == std::string::npos) name = rtrim(working_directory(st)) + name;
      // A file that includes itself, directly or through others, is named
      // with the line that went one level too deep.
      if (level + 1 > kMaxIncludeDepth)
        errorw(st, 0, zlib::place_text(zlib::NumberSource{src.file, src.line, line}),
               "The number of recursive file inclusions is too large", "This number should be smaller than 10");
      if (is_directory(name)) errorw(st, 0, line, " INCLUDE FILE IS A DIRECTORY, NOT A FILE: " + name, "");
      std::ifstream inc(name);
      if (!inc) errorw(st, 0, line, " INCLUDE FILE DOES NOT EXIST: " + name, "");
      note_input(st, "command file", name);
      std::vector<std::string> sub;
      std::vector<Source> sub_from;
      int subcount = 0;
      std::istringstream inc_text(zlib::text_file_text(inc));
      Source inc_src{name, 0};
      expand(st, inc_text, level + 1, sub, sub_from, subcount, nullptr, inc_src);
      inc.close();
      list.insert(list.end(), sub.begin(), sub.end());
      from.insert(from.end(), sub_from.begin(), sub_from.end());
      omitcount += subcount;
      lst(st, "!! END OF INCLUDED FILE " + rtrim(name));
      continue;
    }

    if (key == "GOTO") {
      lst(st, line);
      std::vector<std::string> it = items(after_word(line));
      std::string target = it.empty() ? std::string() : head(it[0], kNameWidth);
      if (target.empty())
        errorw(st, 0, target, line, "CANNOT READ GOTO  ADDRESS_name  EXPECTING :   GOTO  ADDRESS_name ");
      list.push_back(line);
      from.push_back(src);
      bool found = false;
      std::string s;
      while (read_raw(st, in, s, src.file, src.line, false)) {
        std::string c = clean_keep_comment(s);
        if (c.empty() || c[0] == '!') continue;
        if (keyword_of(c) == "ADDR") {
          std::string name = rtrim(head(trim(after_word(c)), kNameWidth));
          if (name == rtrim(target)) {
            lst(st, c);
            list.push_back(c);
            from.push_back(src);
            found = true;
            break;
          }
        }
        lst(st, "!!!! " + rtrim(c));
      }
      if (!found)
        errorw(st, 0, "END OF Zerna input FILE:", "  GOTO ADDRess:  " + target + "  NOT FOUND", "");
      continue;
    }

    if (key == "LOOP") {
      lst(st, "");
      lst(st, "!! " + line);
      if (nbwords(line) < 3) errw(st, 0, "expecting 3 words:  LOOP ADDress number_of_loops");
      std::vector<std::string> it = items(after_word(line));
      std::string name;
      int count = 0;
      bool ok = false;
      if (it.size() >= 2 && read_int(it[1], count)) {
        name = head(it[0], kNameWidth);
        ok = true;
      } else if (it.size() >= 2 && read_int(it[0], count)) {
        name = head(it[1], kNameWidth);
        ok = true;
      }
      if (!ok) errorw(st, 0, it.empty() ? std::string() : it[0], line,
                      "CANNOT READ LOOP  command line EXPECTING :   LOOP  address_name  number_of_loops");
      // Below zero the body is dropped as for zero, but that is likely a slip.
      if (count < 0)
        warning(st, UNIT_LISTING, "", "LOOP " + rtrim(name) + ": negative number of loops, its lines are not run",
                rtrim(line));
      lst(st, "");
      lst(st, "INFO LOOP " + pad(name, kNameWidth) + fio::fmt_i(1, 4) + " /" + fio::fmt_i(count, 4));
      lst(st, "");
      std::vector<std::string> body;
      std::vector<Source> body_from;
      const Source loop_src = src;
      int bodycount = 0;
      expand(st, in, level, body, body_from, bodycount, &name, src);
      // The size is known before the copies are made: a huge count must end
      // in the error, not in the expansion.
      const double expanded = static_cast<double>(list.size()) +
                              static_cast<double>(std::max(count, 0)) * static_cast<double>(body.size() + 1);
      if (expanded > st.run.max_command_lines)
        errorw(st, 0, "The number of command lines is too large", line,
               "LOOP " + name + " repeated" + fio::fmt_i(count, 11) + " times");
      if (expanded > static_cast<double>(list.capacity())) {
        list.reserve(std::max(static_cast<size_t>(expanded), 2 * list.capacity()));
        from.reserve(list.capacity());
      }
      const bool listing = st.io.listing.is_open();
      for (int i = 1; i <= count; ++i) {
        list.push_back(rtrim("INFO  LOOP  " + pad(name, kNameWidth) + fio::fmt_i(i, 5) + "  /  " +
                             fio::fmt_i(count, 5)));
        from.push_back(loop_src);
        list.insert(list.end(), body.begin(), body.end());
        from.insert(from.end(), body_from.begin(), body_from.end());
        omitcount += bodycount;
        if (i >= 2 && listing) {
          lst(st, "");
          lst(st, "INFO LOOP " + pad(name, kNameWidth) + fio::fmt_i(i, 5) + "   / " + fio::fmt_i(count, 5));
          lst(st, "");
          for (const auto& b : body) lst(st, rtrim(b));
        }
      }
      lst(st, "");
      lst(st, "!! ADDR " + name);
      lst(st, "");
      continue;
    }

    if (key == "ADDR") {
      std::vector<std::string> it = items(after_word(line));
      if (!loopname) {
        lst(st, line);
        continue;
      }
      if (it.empty())
        errorw(st, 0, rtrim(line), "CANNOT READ LOOP ADDRESS at the END LOOP command line ", "");
      if (head(it[0], kNameWidth) == *loopname) {
        check_size(st, list);
        return;
      }
      lst(st, line);
      continue;
    }

    if (key == "OMIT") ++omitcount;
    lst(st, line);
    list.push_back(line);
    from.push_back(src);
    if (key == "STOP") {
      if (loopname)
        errorw(st, 0, "Expecting end of LOOP " + *loopname + " before the command STOP",
               "check also for overlaps in LOOPs ", "");
      check_size(st, list);
      return;
    }
  }
}

// The whole command file expanded, with the origin of each line.
std::vector<std::string> expand_all(ZernaState& st, std::istream& in, std::vector<Source>& from) {
  std::vector<std::string> list;
  int omitcount = 0;
  std::istringstream text(zlib::text_file_text(in));
  Source src{rtrim(st.filenames.INPFILE), 0};
  expand(st, text, 0, list, from, omitcount, nullptr, src);
  st.hklsettings.NOMIT_FILE = omitcount;
  return list;
}

}  // namespace

void processunit(ZernaState& st, std::istream& in, int level, std::vector<std::string>& list,
                 int& omitcount, const std::string* loopname) {
  Source src{rtrim(st.filenames.INPFILE), 0};
  std::vector<Source> from;
  expand(st, in, level, list, from, omitcount, loopname, src);
}

void refuse_inputs_of_run_files(ZernaState& st, const std::string& command_file) {
  NameScan scan(st, rtrim(working_directory(st)));
  scan.inputs.push_back({"command file", command_file, ""});
  scan.file(command_file, 0);
  // The listing copies the run may make are numbered above the first
  // version it reads.
  int version = 0;
  for (const NamedInput& in : scan.inputs)
    if (in.what == "parameter file") {
      const int v = parameter_file_version(in.path);
      if (v > 0 && (version == 0 || v < version)) version = v;
    }
  for (const NamedInput& in : scan.inputs) {
    // A pipe given as the command file is read to its end; any other input
    // that is no file would hold the run waiting for a writer.
    if (!in.line.empty() && is_special_file(in.path))
      errorw(st, 0, "the " + in.what + " is not a file: " + in.path, "it is named by the line: " + in.line,
             "give the name of a file; a named pipe or a device is not read");
    for (const std::string& dir : scan.dirs) {
      std::vector<RunFile> files = run_files(st, dir);
      if (std::optional<RunFile> copy = listing_copy_read(in.path, dir, version)) files.push_back(*copy);
      for (const RunFile& r : files) {
        if (!lost_to(in.path, r.path)) continue;
        // A selection read from a flag file the user has: read, and not
        // written over; one the run writes first is its own.
        if (r.flags && in.what == "selection file") {
          std::error_code ec;
          if (std::filesystem::exists(in.path, ec)) st.inputs.kept.push_back({in.what, in.path});
          continue;
        }
        errorw(st, 0, "the " + in.what + " is an output of the run: " + in.path,
               "every run writes its " + r.what + " " + r.path + " over it" + (in.line.empty() ? "" : ": " + in.line),
               "give the " + in.what + " another name; no file was changed");
      }
    }
  }
}

std::vector<std::string> expand_command_file(ZernaState& st, std::istream& in) {
  std::vector<Source> from;
  return expand_all(st, in, from);
}

void initopt(ZernaState& st) {
  chk_free(st, {"Starting Subroutine INITOPT"});
  Options& o = st.options;
  o.SIGCUT = 0.0f;
  o.SIGCUT_OLD = 0.0f;
  o.RESO[0] = 0.0f;
  o.RESO[1] = kSintMaxStart;
  o.NREFMODE = 1;
  o.NTHRD = 1;
  o.KEEPCHECK = 1;
  o.NSHELL = 10;
  o.EXTCUT = 0.8f;
  o.CORRCUT = 1.0f;
  o.SHIFTCUT = 0.0f;
  o.SHELLPOS = 0;
  o.SHIFTPOS = 0;
  o.METHOD = "  ";
  o.SOLVER = 0;
  o.REFCYCLE = 0;
  o.REFNCYCLES = 0;

  CurrentStatus& cs = st.currentstatus;
  cs.IPARREAD = 0;
  cs.NCELLREAD = 0;
  cs.NSYMMREAD = 0;
  cs.NTABREAD = 0;
  cs.NSOLVFILE = 0;
  RunStatus& rs = st.runstatus;
  rs.ISELE = 0;
  rs.IREFI = 0;
  rs.NDATAFILE = 0;
  rs.NCONSFILE = 0;
  rs.IRESO = rs.IRESO_OLD = 0;
  rs.ISIGCUT = rs.ISIGCUT_OLD = 0;
  rs.ENANTIO = 1;
  rs.LOOPMODE = 0;
  rs.IGENSW1 = rs.IGENSW2 = 0;

  st.hklsettings.FORMAT.clear();
  st.hklsettings.NOMIT_FILE = 0;
  st.hklsettings.RFACCOUNT = 0;
  st.refine_request.KAPCOUNT = 2;
  st.param_anh.MAXO = 3;
  st.pointsym_anh.NSYMANH = 0;
  st.runfiles.CURPARFILE.clear();
  st.neighbours.printflag.axes = 0;
  st.restr.bmin_kind.fill(0.0f);
  chk_free(st, {"Done Subroutine INITOPT"});
}

[[noreturn]] void readinp(ZernaState& st, std::istream& cmdfile) {
  chk_free(st, {"Start subroutine readinp :  reading zerna input file : " + st.filenames.INPFILE});
  call_optional_service(st, "hklpro");
  initopt(st);
  st.temps.CPUSTART = static_cast<float>(std::clock()) / CLOCKS_PER_SEC;
  st.hklsettings.NOMIT = 0;
  lst(st, "");
  lst(st, std::string(51, '='));
  lst(st, "List of commands in Zerna input file :  " + rtrim(st.filenames.INPFILE));
  lst(st, "");
  std::vector<Source> from;
  const std::vector<std::string> list = expand_all(st, cmdfile, from);
  lst(st, std::string(51, '='));
  lst(st, "");
  lst(st, "number of command lines :" + fio::fmt_i(static_cast<long long>(list.size()), 6));
  // A misspelt command word stops the run before any command has run, so
  // that nothing is half done when the typo is met.
  for (size_t i = 0; i < list.size(); ++i) {
    const CommandWords cw = split_command(list[i]);
    if (!is_command_word(cw.w1))
      errorw(st, 0,
             "UNKNOWN COMMAND WORD \"" + rtrim(cw.w1) + "\" IN Zerna input FILE " + from[i].file + ", line " +
                 std::to_string(from[i].line),
             rtrim(cw.line), "nearest known command word: " + nearest_command_word(cw.w1));
  }
  // Words that SELE or REFI would drop, and an HKLI letter that names no
  // quantity, are met here too: each line once, however often a LOOP runs it.
  std::set<std::pair<std::string, int>> looked_at;
  for (size_t i = 0; i < list.size(); ++i) {
    const CommandWords cw = split_command(list[i]);
    if (!looked_at.insert({from[i].file, from[i].line}).second) continue;
    const std::string where = zlib::place_text(zlib::NumberSource{from[i].file, from[i].line, cw.line});
    if (cw.w1 == "SELE" || cw.w1 == "REFI") warn_words_not_read(st, cw.line, where);
    const std::vector<std::string> it = items(cw.line);
    if ((cw.w1 == "HKLI" || cw.w1 == "FORM") && it.size() > 1) check_reflection_quantity(st, it[1], where);
  }
  for (const auto& line : list) command(st, line);
  checkstop(st);
}

}  // namespace zerna
