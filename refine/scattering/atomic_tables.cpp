// Reader of the atomic table file and the scattering summary.
#include "scattering/atomic_tables.h"

#include <fstream>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "Lib/text.h"
#include "core/errors.h"
#include "core/run_inputs.h"
#include "core/input_checks.h"
#include "model/model_services.h"
#include "scattering/gaussian_scatterers.h"
#include "scattering/neutron_lengths.h"
#include "scattering/radial_functions.h"
#include "scattering/scat_util.h"
#include "scattering/wave_scattering.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

using scat::pad;
using scat::trim;

// Keyword order of the counters and of the checks.
enum Kw { kCORE, kANOM, kVALE, kMONO, kDIPO, kQUAD, kOCTA, kHEXA, k32PO, kNKW };
// Indexed by Kw, so the order must match the enum. The names are four capitals because
// get_scat_tab compares them with the first four characters of a line after raising it to upper
// case.
const char* const kKwName[kNKW] = {"CORE", "ANOM", "VALE", "MONO", "DIPO", "QUAD", "OCTA", "HEXA", "32PO"};

// What a table may hold: Slater powers and exponents of real radial
// functions, populations and scattering factors of real atoms, with room.
using zlib::kHighestSlaterPower;
using zlib::kLargestExponent;
using zlib::kLargestTablePopulation;
using zlib::kLargestFormFactor;

// Indexed by the 0-based row r of ScatTab, the same order as kSummaryHead and the columns of the
// nl/zeta listing.
const char* const kRowLabel[7] = {"PVAL monopole", "P00 monopole ", "dipole       ", "quadripole   ",
                                  "octupole     ", "hexadecapole ", "32-pole      "};

const char* const kSummaryHead[7] = {" monopole Pval :  ", " monopole P00  :  ", " dipoles       :  ",
                                     " quadrupoles   :  ", " octapoles     :  ", " hexadecapoles :  ",
                                     " 32-poles      :  "};

std::string clean_left(std::string s) {
  zlib::charemoveleft(s);
  return s;
}

// First 80 points of a table, eight per line.
void write80(ZernaState& st, const float* v) {
  // v must point to at least 80 floats. ScatTab rows hold 90 points, so the last ten are not
  // printed.
  std::vector<fio::Value> vals(v, v + 80);
  st.io.to_check(fio::fmt("(8F9.5)", vals));
}

// Fills f[0..79] from ten lines of eight numbers and leaves points 80 to 89 of a 90-point row
// untouched. They are zero only because the caller cleared the row beforehand. Each line read
// advances tf, so the caller's loop resumes after the table.
void get_scat_form(ZernaState& st, TableFile& tf, float* f, const std::string& name) {
  st.io.to_check(fio::free_line({" Entering get_scat_form: FORM_FACTOR of: " + name}));
  for (int m = 1; m <= 10; ++m) {
    std::string line;
    // Text beyond column 99 is cut off before the numbers are read.
    bool ok = tf.next(line, 99);
    if (ok) {
      line = clean_left(line);
      // One blank line is tolerated before each of the ten rows; a second one in succession is
      // taken as the row itself.
      if (zlib::is_blank_text(line)) {
        ok = tf.next(line, 99);
        if (ok) line = clean_left(line);
      }
    }
    if (ok) st.io.to_check(line);
    // Fresh zeros for each row, so no value of the row before can be carried over. A short or
    // missing row ends the run before v is used.
    float v[8] = {};
    if (!ok || !fio::read_list(line, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]))
      error_readtab(st, 1, "FORM FACTORS line " + fio::fmt_i(m, 2) + "/10  is: " + pad(line, 99),
                    " FORM :  expecting 10 lines of 8 scattering factors    for atom  [" + trim(name) + "]",
                    tf.name);
    for (int i = 0; i < 8; ++i) {
      check_number(st, v[i], -kLargestFormFactor, kLargestFormFactor, NumberSource{tf.name, tf.lineno(), line},
                   "FORM FACTOR of [" + trim(name) + "]");
      // Line m = 2, i = 3 lands in f[11], which is s = 0.55 with the 0.05 spacing of the tables.
      f[8 * (m - 1) + i] = v[i];
    }
  }
  st.io.to_check(fio::free_line({" Exit from get_scat_form " + name}));
}

// Returns the electrons of the core: the populations of its shells, or the
// tabulated f(0) of a FORM table.
double read_core(ZernaState& st, TableFile& tf, const std::string& text_in, ScatTab& rec,
                 const std::string& name) {
  st.io.to_check(fio::free_line({"entering read_core : " + name}));
  std::string text = text_in;
  // The trailing remark is cut first, so that a "FORM" or "WAVE" written after '!' cannot choose
  // the branch below.
  size_t bang = text.find('!');
  if (bang != std::string::npos) text = text.substr(0, bang);
  // The upper-case copy serves only for finding the keywords; gensca gets the text in its original
  // case.
  const std::string up = scat::upper(text);
  rec.core.fill(0.0f);
  // FORM is tested before WAVE, so a line with both words is read as a table.
  if (up.find("FORM") != std::string::npos) {
    st.io.to_listing(" [" + trim(name) + "] Core  FORM FACTORs");
    st.io.to_listing("  Reading spherical scattering function f(s)");
    get_scat_form(st, tf, rec.core.data(), name);
    // The first point of the table is s = 0, where the scattering factor of the core equals its
    // number of electrons.
    return rec.core[0];
  }
  // p + 4 steps over the word WAVE itself. The value gensca returns is passed on as the electrons
  // of the core, which get_scat_tab adds to Nval for its check against the atomic number.
  if (size_t p = up.find("WAVE"); p != std::string::npos)
    return gensca(st, text.substr(p + 4), 1, name, rec.core.data(), 1, 0.0f, "CORE", SourceLine{tf.name, tf.lineno()});
  error_readtab(st, 1, text, "Missing 'FORM' or 'WAVE' key for CORE", tf.name);
  return 0.0;
}

// n and z are references into rec.nl and rec.zeta of the row being read, so the result needs no
// further copying. A failed read or a value out of range ends the run.
void read_slat(ZernaState& st, TableFile& tf, const std::string& text, int& n, float& z,
               const std::string& keyword) {
  st.io.to_check(" read_slat :: " + trim(text));
  n = 0;
  z = 0.0f;
  if (!fio::read_list(text, n, z))
    error_readtab(st, 1, keyword + " SLAT " + text, "expecting: " + keyword + " SLAT   Nl  Zeta ", tf.name);
  const NumberSource src{tf.name, tf.lineno(), keyword + " SLAT " + text};
  // The lower bound 0 also keeps a Slater power apart from the negative codes -1, -3 and -9 that
  // nl uses for the other sources.
  check_number(st, n, 0, kHighestSlaterPower, src, keyword + " SLATER POWER n");
  // r^n exp(-zeta r) has a norm only for zeta > 0.
  check_positive(st, z, kLargestExponent, src, keyword + " SLATER EXPONENT zeta");
}

// Source of row k (1-based) of a VALE .. 32PO line.
void read_val_sub(ZernaState& st, TableFile& tf, int k, size_t pslat, size_t pwave, size_t pform,
                  const std::string& name, ScatTab& rec, const std::string& line, const std::string& keyword) {
  // k counts rows from 1 and r from 0: k = 3 (DIPO) writes nl[2], zeta[2] and fz from 180 on.
  const int r = k - 1;
  st.io.to_check(fio::free_line({"read_val_sub chem: " + name + " " + kRowLabel[r]}));
  // When several source words stand on one line, SLAT wins over WAVE and WAVE over FORM. A Slater
  // row stores only n and zeta here; its fz points are not written in this function.
  if (pslat != std::string::npos) {
    read_slat(st, tf, scat::from_col(line, pslat + 4), rec.nl[r], rec.zeta[r], keyword);
  } else if (pwave != std::string::npos) {
    // There is no exponent to read for this source, so zeta is set to a neutral 1 and nl carries
    // the code for wave functions.
    rec.zeta[r] = 1.0f;
    rec.nl[r] = -3;
    // Only the two monopole rows have a population of their own to hand over. read_val must
    // therefore have stored Nval or N00 before it calls this function.
    const float P = k == 1 ? rec.Nval : (k == 2 ? rec.N00 : 0.0f);
    // 8 - k is the number of rows from this one to the end of fz: k = 3 gives 5, that is rows 2 to
    // 6. The core call passes 1 because rec.core is a single row.
    gensca(st, scat::from_col(line, pwave + 4), k, name, rec.fz.data() + r * 90, 8 - k, P, keyword,
           SourceLine{tf.name, tf.lineno()});
  } else if (pform != std::string::npos) {
    // Tabulated row: the points go straight into fz, and nl = -1 marks them as given.
    rec.zeta[r] = 1.0f;
    rec.nl[r] = -1;
    get_scat_form(st, tf, rec.fz.data() + r * 90, name);
  }
  st.io.to_check(fio::free_line({"done read_val_sub chem: " + name + " " + kRowLabel[r]}));
}

// Turns the keyword into the row number k, takes the population that VALE and MONO lines carry,
// and leaves the radial function to read_val_sub. The order matters, since a WAVE row uses the
// population just read.
void read_val(ZernaState& st, TableFile& tf, const std::string& line, ScatTab& rec, const std::string& name,
              const std::string& keyword) {
  const std::string up = scat::upper(line);
  // Positions found in the upper-case copy are used to cut the original line, which is why
  // read_val_sub receives both.
  const size_t pw = up.find("WAVE"), ps = up.find("SLAT"), pf = up.find("FORM");
  if (pw == std::string::npos && ps == std::string::npos && pf == std::string::npos)
    error_readtab(st, 1, line, " Missing 'WAVE' or 'SLAT' keyword in VALE line", tf.name);
  int k = 0;
  if (keyword == "VALE") {
    k = 1;
    // The number is expected right after the four letters of the keyword; the source word and its
    // arguments come after it.
    if (!fio::read_list(scat::from_col(line, 4), rec.Nval))
      error_readtab(st, 1, line, "expecting VALE Nval    (Nval = Neutral Valence population)", tf.name);
    check_number(st, rec.Nval, 0.0, kLargestTablePopulation, NumberSource{tf.name, tf.lineno(), line},
                 "VALE Nval of [" + trim(name) + "]");
    st.io.to_check(fio::free_line({"VALE   Nval = ", rec.Nval}));
  } else if (keyword == "MONO") {
    k = 2;
    if (!fio::read_list(scat::from_col(line, 4), rec.N00))
      error_readtab(st, 1, line, "expecting MONO N00     (N00 = monopole population)", tf.name);
    // Unlike Nval, which must not be negative, N00 may have either sign.
    check_number(st, rec.N00, -kLargestTablePopulation, kLargestTablePopulation,
                 NumberSource{tf.name, tf.lineno(), line}, "MONO N00 of [" + trim(name) + "]");
    st.io.to_check(fio::free_line({"MONO   N00  = ", rec.N00}));
  } else if (keyword == "DIPO") {
    k = 3;
  } else if (keyword == "QUAD") {
    k = 4;
  } else if (keyword == "OCTA") {
    k = 5;
  } else if (keyword == "HEXA") {
    k = 6;
  } else {
    // get_scat_tab calls with the names from VALE to 32PO only, so what is left here is 32PO.
    k = 7;
  }
  read_val_sub(st, tf, k, ps, pw, pf, name, rec, line, keyword);
}

// Runs after the whole block has been read and demands each keyword from CORE to HEXA exactly
// once. The loop stops before 32PO, which makes the 32-pole row optional. ANOM is the one required
// term that can be filled in when absent.
void check_scat(ZernaState& st, TableFile& tf, const int* counts, const std::string& name, ScatTab& rec) {
  st.io.to_check(fio::free_line({"entering check_scat: " + name}));
  for (int kw = kCORE; kw <= kHEXA; ++kw) {
    const int c = counts[kw];
    if (c == 1) continue;
    if (c == 0 && kw == kANOM) {
      // With no ANOM line the look-up starts at its default first = 0 and so covers every
      // wavelength.
      lookup_anom(st, name, rec.anom);
      continue;
    }
    // error_readtab does not return for a non-zero status, so the message about multiple
    // declaration below is reached only with c of 2 or more.
    if (c == 0)
      error_readtab(st, 1, std::string("missing keyword ") + kKwName[kw] + "  in 'zerna.tab' file",
                    "for atoms [" + trim(name) + "]", tf.name);
    error_readtab(st, c, std::string("multiple declaration of keyword ") + kKwName[kw] + "  in 'zerna.tab' file",
                  "for atoms [" + trim(name) + "]", tf.name);
  }
}

}  // namespace

// Leaves name alone, because get_scat_tab has already matched it when it calls this, and keeps the
// length of anom, which is set by the number of wavelengths.
void ScatTab::clear_type() {
  for (auto& a : anom) a = {0.0f, 0.0f};
  core.fill(0.0f);
  fz.fill(0.0f);
  zeta.fill(0.0f);
  nl.fill(0);
  Nval = 0.0f;
  N00 = 0.0f;
}

// At the end of the file it returns false and leaves line as it was. pos moves past the line
// handed out, so lineno() gives its 1-based number: after the first call pos is 1.
bool TableFile::next(std::string& line, size_t width) {
  if (pos >= lines.size()) return false;
  line = lines[pos++];
  if (line.size() > width) line.resize(width);
  return true;
}

// Callers pass a literal 1 or a count and go on without a return of their own, relying on errorw
// to end the run.
void error_readtab(ZernaState& st, int status, const std::string& text1, const std::string& text2,
                   const std::string& table_file) {
  if (status == 0) return;
  errorw(st, 0, "Error while reading atomic TABLe FILE:  " + trim(table_file), trim(text1), trim(text2));
}

[[noreturn]] void get_scat_mul(ZernaState& st, const std::string& name) {
  errorw(st, 0, "scattering factor file 'zerna.tab' or 'WAVEF'  not found ",
         "check  'FILE WAVE'  &  'FILE TABL'  declarations ",
         "( default atom types not implemented yet ) chem " + trim(name));
}

// Finds the CHEM line of the type, reads its block up to the next CHEM, STOP or end of file, then
// checks the counts and completes what depends on several lines at once. Results go into rec,
// which the next type overwrites, and an alias goes into alias_of[t] for readtab to resolve later.
void get_scat_tab(ZernaState& st, TableFile& tf, int t, const std::string& name_in, ScatTab& rec,
                  std::vector<int>& alias_of) {
  const std::string name = pad(name_in, 4);
  st.io.to_check("");
  st.io.to_check(fio::free_line({"entering get_scat_tab for [" + trim(name) + "]"}));
  // Each type searches from the top, so the blocks may stand in any order in the file; the first
  // block with the name is taken.
  tf.pos = 0;

  std::string line;
  for (;;) {
    // Blanked on each pass, so a CHEM line whose name cannot be read never matches on the name of
    // an earlier one.
    rec.name = "    ";
    if (!tf.next(line))
      error_readtab(st, 1, "", "atom chemical type " + name + "  not found in TABLe FILE : " + trim(tf.name),
                    tf.name);
    line = clean_left(line);
    if (line.compare(0, 4, "CHEM") == 0) {
      std::string w;
      if (fio::read_list(scat::from_col(line, 4), w)) rec.name = pad(w, 4);
      // Both sides are padded to four characters, so "C" matches as "C   ".
      if (rec.name == name) break;
    } else if (line.compare(0, 4, "STOP") == 0) {
      error_readtab(st, 1, "Chemical not found before 'STOP' in TABLe file : " + trim(tf.name),
                    "[" + trim(name) + "]", tf.name);
    }
  }

  int counts[kNKW] = {};
  // Must come before the block is read, since an ANOM line writes to rec.anom[0]. There is at
  // least one pair even when no wavelength is set.
  rec.anom.assign(std::max(st.scafacts.nlambda, 1), AnomPair{0.0f, 0.0f});
  rec.clear_type();
  double core_electrons = 0.0;
  NumberSource vale_line{tf.name, 0, ""};
  bool anom_numbers = false;

  while (tf.next(line)) {
    line = clean_left(line);
    if (!line.empty() && line[0] == '!') continue;
    const std::string key = scat::upper(pad(line, 4));
    if (key == "CORE") {
      core_electrons = read_core(st, tf, scat::from_col(line, 4), rec, name);
      ++counts[kCORE];
    } else if (key == "ANOM") {
      // The return value has three cases: an index of 0 or more names the type to copy from, -1
      // means the numbers were stored in anom[0], and -2 leaves both alias_of[t] and anom_numbers
      // unset.
      const int a = read_anom(st, t, scat::from_col(line, 4), rec.anom[0], name, tf.name);
      if (a >= 0) alias_of[t] = a;
      anom_numbers = a == -1;
      ++counts[kANOM];
    } else if (key == "STOP" || key == "CHEM") {
      // The CHEM line of the following type has been consumed here, which does no harm because the
      // next call rewinds the file.
      break;
    } else {
      // A line whose keyword is not in the list falls through the loop and is passed over without
      // a message.
      for (int kw = kVALE; kw <= k32PO; ++kw) {
        if (key == kKwName[kw]) {
          // Noted before read_val, because a FORM table moves the read position on by its rows and
          // the message of the electron check should name the VALE line.
          if (kw == kVALE) vale_line = NumberSource{tf.name, tf.lineno(), line};
          read_val(st, tf, line, rec, name, key);
          ++counts[kw];
          break;
        }
      }
    }
  }

  check_scat(st, tf, counts, name, rec);
  // The numbers of an ANOM line hold at one wavelength: the data's further
  // ones take the table's terms, not none.
  if (counts[kANOM] == 1 && anom_numbers) lookup_anom(st, name, rec.anom, 1);
  // No element holds more electrons than its Z and an anion's few more.
  // (N00 is the monopole's reference population, not electrons of its own.)
  if (auto r = zlib::electrons_refusal(core_electrons + rec.Nval, zlib::type_atomic_number(trim(name)), vale_line,
                                       "CORE + VALE ELECTRONS OF [" + trim(name) + "]"))
    errorw(st, 0, r->what, r->where, r->expected);

  // Quadrupole and hexadecapole rows that ask for nothing but WAVE take the
  // orders 2 and 4 of the monopole's own wave-function density.
  if (rec.nl[1] <= -3) {
    // Rows 3 and 5 are quadrupole and hexadecapole. With MONO WAVE, QUAD WAVE and HEXA SLAT, row 3
    // turns from -3 to -9 and row 5 keeps its Slater power.
    for (int r : {3, 5}) {
      if (rec.nl[r] <= -3) {
        rec.zeta[r] = 1.0f;
        rec.nl[r] = -9;
      }
    }
  }
  // Called after the change to -9, since it is handed nl and must see the final source codes.
  mk_val_scat(st, name, rec.nl.data(), rec.zeta.data(), rec.fz.data());

  st.io.to_listing("");
  st.io.to_listing(" [" + trim(name) + "] Slater function (r^nl)exp(-zr) ");
  st.io.to_listing(std::string(12, ' ') + "Pval    P00    Dip    Qua    Oct    Hex    32P");
  std::string nline = "  nl   = ", zline = "  zeta = ";
  for (int r = 0; r < 7; ++r) {
    // Rows with a negative source code have no Slater power to show; seven blanks keep the later
    // columns under their headings.
    if (rec.nl[r] > 0) {
      nline += fio::fmt_i(rec.nl[r], 7);
      zline += fio::fmt_f(rec.zeta[r], 7, 3);
    } else {
      nline += std::string(7, ' ');
      zline += std::string(7, ' ');
    }
  }
  st.io.to_listing(nline);
  st.io.to_listing(zline);
}

namespace {

// The wave-function file and the anomalous scattering table are read once
// for the reading of the tables and let go after it.
struct HeldWaveText {
  ScaFacts::WaveText& text;
  ScaFacts::AnomText& anom;
  // Starts from empty texts, so nothing kept from an earlier reading is used, and sets held for as
  // long as this object lives.
  HeldWaveText(ScaFacts::WaveText& t, ScaFacts::AnomText& a) : text(t), anom(a) {
    text = ScaFacts::WaveText{};
    text.held = true;
    anom = ScaFacts::AnomText{};
    anom.held = true;
  }
  // Runs on every way out of readtab, including the early return for neutrons.
  ~HeldWaveText() {
    text = ScaFacts::WaveText{};
    anom = ScaFacts::AnomText{};
  }
  // A copy would empty the shared texts when it went out of scope, while the first object still
  // counts on them.
  HeldWaveText(const HeldWaveText&) = delete;
  HeldWaveText& operator=(const HeldWaveText&) = delete;
};

}  // namespace

// Neutron runs only list the scattering lengths and return. Otherwise unused types are blanked,
// the table file is loaded into memory, each type is read into one working record and copied into
// st.scafacts, and aliases are resolved last. The spherical factors, the summary and readparprt
// follow once those arrays are complete.
void readtab(ZernaState& st) {
  ScaFacts& sf = st.scafacts;
  // Has to stay a named local: its lifetime is what keeps the two texts available to every type
  // read below.
  const HeldWaveText held(sf.wave_text, sf.anom_text);
  ChemTypes& ct = st.chemtypes;
  st.io.to_check(fio::free_line({"entering readtab"}));
  st.currentstatus.NTABREAD = 1;
  // Bounded by the fixed capacity of the type list, as t indexes it directly.
  const int nt = std::min(ct.NCHEMTYP, static_cast<int32_t>(ChemTypes::kMaxChem));

  if (st.options.NEUTRON != 0) {
    st.io.to_listing("");
    st.io.to_listing("Neutron Scattering Lengths (femto-meters)");
    for (int t = 0; t < nt; ++t) {
      float b = 0.0f;
      get_scat_neutron(st, pad(ct.CHEMTYP[t], 4), b);
      st.io.to_listing("atom " + pad(ct.CHEMTYP[t], 4) + fio::fmt_f(b, 9, 3));
    }
    return;
  }

  const std::string file = st.runfiles.TABLFILE;
  st.io.to_listing("");
  st.io.to_listing(std::string(64, '='));
  st.io.to_listing("================== Scattering factors from file '" + trim(file) + "'");
  st.io.to_listing(std::string(64, '='));
  st.io.to_listing("");
  st.io.to_listing(fio::fmt("(A,I4,A,A)", {"---> List of", nt, "    atom types : ", "   Number of occurrences"}));

  // Types no atom carries are dropped from all further work.
  const int natom = std::min(st.params.NATOM, static_cast<int32_t>(st.params.ATOME.size()));
  std::string occ;
  for (int t = 0; t < nt; ++t) {
    int count = 0;
    for (int i = 0; i < natom; ++i)
      if (zlib::text_equal(st.params.ATOME[i].CHEM, ct.CHEMTYP[t])) ++count;
    if (count == 0) {
      // The name is blanked but its slot stays, so the indices of the other types do not shift.
      // The later loops skip blank names, and the arrays keep zeros for them.
      ct.CHEMTYP[t].clear();
      continue;
    }
    occ += " [" + trim(ct.CHEMTYP[t]) + "] " + std::to_string(count) + "  ";
  }
  st.io.to_listing(occ);
  st.io.to_listing(fio::free_line({"scattering factors f(s) are printed ", " in file zerna.check"}));

  // One record serves all types; get_scat_tab clears it at the start of each block.
  ScatTab rec;
  rec.name = "    ";
  rec.anom.assign(std::max(sf.nlambda, 1), AnomPair{0.0f, 0.0f});

  if (zlib::is_blank_text(file))
    errorw(st, 0, "", "atomic Table file was not declared, and the suite's data/zerna.tab is not beside the program",
           "example:  FILE TABL zerna.tab");

  TableFile tf;
  tf.name = file;
  bool opened = false;
  {
    // Tested before opening, because on some systems a directory opens as a stream without error
    // and only the reading fails.
    if (is_directory(file)) error_readtab(st, 1, "the atomic table file is a directory, not a file", "", file);
    const std::unique_ptr<std::istream> in = open_input(st, file);
    if (*in) {
      opened = true;
      note_input(st, "atomic table", file);
      std::string ln;
      while (std::getline(*in, ln)) tf.lines.push_back(ln);
    } else {
      warning(st, 0, "", "cannot open atomic Tables file:", trim(file));
    }
  }

  // One wavelength slot exists even when none is declared, matching the size given to rec.anom.
  const int nlam = std::max(sf.nlambda, 1);
  // ntab, nlam_tab and lambda_tab record the sizes and wavelengths the arrays below were built
  // for. The strides use nt and nlam, so these must change together with the arrays.
  sf.ntab = nt;
  sf.nlam_tab = nlam;
  sf.lambda_tab = sf.LAMBDA;
  sf.FXDIF.assign(static_cast<size_t>(nt) * ScaFacts::NPT, 0.0f);
  sf.fz.assign(static_cast<size_t>(nt) * ScaFacts::NROW * ScaFacts::NPT, 0.0f);
  sf.nxr.assign(static_cast<size_t>(nt) * ScaFacts::NROW, 0);
  sf.zeta.assign(static_cast<size_t>(nt) * ScaFacts::NROW, 0.0f);
  // Laid out by wavelength, then type, then f' and f''. With nt = 3, type t = 1 at k = 1 has f' at
  // (3 + 1) * 2 = 8 and f'' at 9.
  sf.fdifanom.assign(static_cast<size_t>(nlam) * nt * 2, 0.0f);

  if (opened) {
    st.currentstatus.NTABREAD = 1;
    std::vector<int> alias_of(nt, -1);
    // Only ever enlarged here, so entries already present keep their values until a type's own
    // populations replace them.
    if (static_cast<int>(st.param_ref.PARZ.size()) < nt) st.param_ref.PARZ.resize(nt, {0.0f, 0.0f});
    for (int t = 0; t < nt; ++t) {
      if (zlib::is_blank_text(ct.CHEMTYP[t])) continue;
      st.io.to_listing("");
      st.io.to_listing(std::string(58, '-'));
      st.io.to_listing(" Chemical type  [" + trim(ct.CHEMTYP[t]) + "]");
      st.io.to_listing(std::string(58, '-'));
      get_scat_tab(st, tf, t, ct.CHEMTYP[t], rec, alias_of);
      // Copied out at once, since the next type reuses rec.
      std::copy(rec.core.begin(), rec.core.end(), sf.FXDIF.begin() + static_cast<size_t>(t) * ScaFacts::NPT);
      std::copy(rec.fz.begin(), rec.fz.end(), sf.fz.begin() + static_cast<size_t>(t) * ScaFacts::NROW * ScaFacts::NPT);
      for (int r = 0; r < ScaFacts::NROW; ++r) {
        sf.nxr[t * ScaFacts::NROW + r] = rec.nl[r];
        sf.zeta[t * ScaFacts::NROW + r] = rec.zeta[r];
      }
      for (int k = 0; k < nlam; ++k) {
        sf.fdifanom[(static_cast<size_t>(k) * nt + t) * 2] = rec.anom[k][0];
        sf.fdifanom[(static_cast<size_t>(k) * nt + t) * 2 + 1] = rec.anom[k][1];
      }
      for (int i = 0; i < natom; ++i) {
        const AtomRec& a = st.params.ATOME[i];
        if (!zlib::text_equal(a.CHEM, ct.CHEMTYP[t])) continue;
        // CHEMNO is a 1-based index into PARZ; an atom without a valid number has no entry to
        // fill.
        if (a.CHEMNO < 1) continue;
        // CHEMNO may exceed the number of types, so the array grows to reach it.
        if (static_cast<int>(st.param_ref.PARZ.size()) < a.CHEMNO) st.param_ref.PARZ.resize(a.CHEMNO, {0.0f, 0.0f});
        st.param_ref.PARZ[a.CHEMNO - 1] = {rec.Nval, rec.N00};
      }
    }
    // "ANOM = type": the named type's terms at every wavelength, once every
    // type has been read (the named type may come later in the list).
    for (int t = 0; t < nt; ++t) {
      if (alias_of[t] < 0) continue;
      int target = alias_of[t];
      // Follows a chain to its end, so the result does not depend on the order in which types are
      // copied. With alias_of = {1, 2, -1}, type 0 goes to 1 and then to 2, where it stops. A ring
      // that returns to t stops at the second test, and the limit of nt steps ends a ring that
      // does not contain t.
      for (int step = 0; step < nt && alias_of[target] >= 0 && alias_of[target] != t; ++step)
        target = alias_of[target];
      for (int k = 0; k < nlam; ++k)
        for (int c = 0; c < 2; ++c)
          sf.fdifanom[(static_cast<size_t>(k) * nt + t) * 2 + c] = sf.fdifanom[(static_cast<size_t>(k) * nt + target) * 2 + c];
      // Index t * 2 is the entry of wavelength 0, so the listing shows the first wavelength
      // although all of them were copied.
      st.io.to_listing(" [" + trim(ct.CHEMTYP[t]) + "] Anomalous scattering amplitudes of [" +
                       trim(ct.CHEMTYP[target]) + "]  f' = " + fio::fmt_f(sf.fdifanom[t * 2], 6, 3) +
                       "(e)  f'' = " + fio::fmt_f(sf.fdifanom[t * 2 + 1], 6, 3) + "(e)");
    }
  } else {
    warning(st, 0, "cannot open atomic Tables file:", trim(file), "program takes default values");
    st.io.to_listing("");
    st.io.to_listing(" No 'zerna.tab' found. Using default values ");
    st.io.to_listing("");
    // The first type still in use ends the run here, so the code below is reached without a table
    // only if every name is blank.
    for (int t = 0; t < nt; ++t)
      if (!zlib::is_blank_text(ct.CHEMTYP[t])) get_scat_mul(st, ct.CHEMTYP[t]);
  }

  sf.fdifsph.assign(static_cast<size_t>(nt) * ScaFacts::NGAUSS, 0.0f);
  for (int t = 0; t < nt; ++t) {
    if (zlib::is_blank_text(ct.CHEMTYP[t])) continue;
    // The alias replaces the name for this look-up alone; CHEMTYP itself is not changed.
    std::string nm = zlib::is_blank_text(sf.chemalias[t]) ? ct.CHEMTYP[t] : sf.chemalias[t];
    nm = pad(nm, 4);
    get_scat_sph(st, nm, sf.fdifsph.data() + static_cast<size_t>(t) * ScaFacts::NGAUSS,
                 st.runstatus.GAUSSMISSING);
  }

  // Reads the arrays of st.scafacts, so it must follow the copying and the alias step.
  write_scattering_summary(st);

  st.io.to_listing("");
  readparprt(st, "NVAL");
  st.io.to_check(fio::free_line({"end of readtab "}));
}

// Prints from the stored arrays and not from the reader's record, so it shows the terms after
// aliases were resolved. Types blanked as unused still get a section, with a blank name.
void write_scattering_summary(ZernaState& st) {
  const ScaFacts& sf = st.scafacts;
  const ChemTypes& ct = st.chemtypes;
  st.io.to_check("");
  st.io.to_check("");
  st.io.to_check(std::string(57, '='));
  st.io.to_check("== Scattering factors summary  (Multipolar Atom)       ==");
  st.io.to_check(std::string(57, '='));
  st.io.to_check("");
  st.io.to_check(fio::free_line({"s= sinTheta/Lambda interval : 0.05 (Angstrom^-1)"}));
  const int nt = sf.ntab;
  for (int t = 0; t < nt; ++t) {
    const std::string name = pad(ct.CHEMTYP[t], 4);
    st.io.to_check("");
    st.io.to_check(std::string(39, '=') + std::string(39, '='));
    st.io.to_check(" ------> Chemical type : " + name);
    st.io.to_check("");
    st.io.to_check(" core : " + name);
    write80(st, sf.core_row(t));
    st.io.to_check(" lambda  f'     f''  : anomalous dispersion coefficients.");
    for (int k = 0; k < sf.nlam_tab; ++k) {
      // nlam_tab is at least 1 even when LAMBDA is empty; a missing wavelength is printed as 0.
      const float lam = k < static_cast<int>(sf.LAMBDA.size()) ? sf.LAMBDA[k] : 0.0f;
      st.io.to_check(fio::fmt("(3F7.4)", {lam, sf.fprime(t, k), sf.fsecond(t, k)}));
    }
    st.io.to_check("");
    st.io.to_check(std::string(" valence :     Pval     P00     DIP    ") + " QUA     OCT     HEX     32P ");
    std::string nrow = " n of r**n:", zrow = " zeta    : ";
    for (int r = 0; r < 7; ++r) {
      nrow += fio::fmt_i(sf.nxr[t * 7 + r], 8);
      zrow += fio::fmt_f(sf.zeta[t * 7 + r], 8, 3);
    }
    st.io.to_check(nrow);
    st.io.to_check(zrow);
    st.io.to_check("");
    st.io.to_check(std::string("Radial Scattering Factor Tables ") + "  intervals of s: 0.05 A^-1   ");
    // Without a 32PO line nxr stays 0 in row 6, and only the heading of the 32-poles is printed
    // after the six other tables.
    const int nord = sf.nxr[t * 7 + 6] != 0 ? 7 : 6;
    for (int r = 0; r < nord; ++r) {
      st.io.to_check(kSummaryHead[r] + name);
      write80(st, sf.fz_row(t, r));
      st.io.to_check("");
    }
    if (nord == 6) st.io.to_check(kSummaryHead[6]);
    // Flushed after each type, so the sections already written are on file if a later step ends
    // the run.
    if (st.io.listing.is_open()) st.io.listing.flush();
    if (st.io.check.is_open()) st.io.check.flush();
  }
}

}  // namespace zerna
