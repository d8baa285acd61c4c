// Reading of the residue databank.
#include "databank/residue_databank.h"

#include <cctype>
#include <cstdlib>
#include <fstream>

#include "Lib/fortran_io.h"
#include "Lib/text.h"
#include "core/import_errors.h"
#include "core/text_tools.h"
#include "databank/residue_dictionary.h"
#include "readers/readers.h"
#include "run/dialogue.h"
#include "state/import_state.h"

namespace zimport {

namespace {

// Words separated by blanks or commas.
std::vector<std::string> items(const std::string& s) {
  std::string t = s;
  for (char& c : t)
    if (c == ',') c = ' ';
  return words(t);
}

// Up to n numbers of the words, assigned in order; false when fewer than
// n could be read (those read stay assigned).
bool free_numbers(const std::string& line, float* out, size_t n) {
  const auto w = items(line);
  for (size_t k = 0; k < n; ++k) {
    double v = 0.0;
    if (k >= w.size() || !plain_number(w[k], v)) return false;
    out[k] = static_cast<float>(v);
  }
  return true;
}

// n fields of six characters with three implied decimals.
bool fixed_numbers(const std::string& line, float* out, size_t n) {
  std::vector<float> v(n, 0.0f);
  for (size_t k = 0; k < n; ++k) {
    const std::string f = trim(cols(line, 6 * k + 1, 6 * k + 6));
    if (f.empty()) continue;
    double x = 0.0;
    if (!plain_number(f, x)) return false;
    v[k] = static_cast<float>(f.find('.') == std::string::npos && f.find_first_of("eE") == std::string::npos ? x / 1000.0 : x);
  }
  for (size_t k = 0; k < n; ++k) out[k] = v[k];
  return true;
}

std::string clean_db(const std::string& raw) {
  std::string t = head(raw, 99);
  zlib::charemovenoleft(t);
  return rtrim(t);
}

std::string strip(const std::string& s) {
  std::string t = s;
  zlib::charemoveleft(t);
  return rtrim(t);
}

}  // namespace

int getamino(const ResidueDictionary& d, const std::string& residue) {
  const std::string r = pad(residue, 3);
  for (size_t k = 0; k < d.entries.size() && k < 99; ++k)
    if (pad(d.entries[k].name, 3) == r) return static_cast<int>(k + 1);
  return 0;
}

int getatom(const ResidueDictionary& d, const std::string& residue, const std::string& name_in) {
  std::string name = strip(name_in);
  if (!name.empty() && name.back() >= 'a' && name.back() <= 'd') name.pop_back();
  name = rtrim(name);
  const int e = getamino(d, residue);
  if (e == 0) return 0;
  const DbResidue& r = d.entries[static_cast<size_t>(e - 1)];
  for (int k = 1; k <= r.natoms && static_cast<size_t>(k) < r.slots.size(); ++k) {
    std::string s = strip(r.slots[static_cast<size_t>(k)].name);
    if (!s.empty() && s.back() >= 'a' && s.back() <= 'd') s.pop_back();
    if (rtrim(s) == name && !name.empty()) return k;
  }
  return 0;
}

void open_databank(ImportState& st, InputFile& f) {
  OptionRecord& o = st.options;
  ResidueDictionary& d = st.dictionary;
  if (o.format == 'C') {
    for (const char* l : {"Database transfer is not possible with CIF files", "as residue names are not present in CIF file ",
                          "=> Transfer will not be performed ", "For Database Transfer, please use a PDB, SHELXL or Zerna file"})
      st.io.to_console(l);
    o.databank = 0;
    return;
  }
  st.io.prompt(" name of DATABANK ?  [" + st.files.dbname + "]");
  std::string a;
  read_answer(st, a);
  if (!is_blank(a)) st.files.dbname = trim(a);
  const std::string& name = st.files.dbname;
  st.io.to_console("opening databank: " + name);
  f = InputFile{};
  f.name = name;
  for (const std::string& path : {st.files.dir + name, name}) {
    if (!load_lines(path, f.lines)) continue;
    f.path = path;
    f.open = true;
    break;
  }
  if (!f.open) errorw(st, 0, "CANNOT OPEN DATABASE FILE", name, st.files.dir + name);
  if (f.lines.empty()) errorw(st, 0, "DATABASE FILE IS EMPTY", name, "");
  f.rewind();
  o.databank_answer = 'Y';
  st.io.prompt(" NEUTRALIZE ELECTRICALLY  EACH NON-CHARGED RESIDUE ?  Y/[N]  ");
  read_answer(st, a);
  a = trim(a);
  d.neutralise = !a.empty() && std::toupper(static_cast<unsigned char>(a[0])) == 'Y' ? 'Y' : 'N';
  st.io.to_console(std::string(1, d.neutralise));
  st.io.to_log("");
  st.io.to_log("NEUTRALIZE RESIDUES ? " + std::string(1, d.neutralise));
  if (d.neutralise == 'Y') st.io.to_console("neutralizing non-charged residues like ALA ASN GLN LEU ...");
  st.io.to_log(" A PROTEIN STRUCTURE SHOULD START BY N-TERMINUS  NT H1 H2 H3");
  st.io.to_log(" C-TERMINUS ATOMS SHOULD BE CALLED  CT OT1 OT2 ");
  st.io.prompt(" ATOM NUMBERING OF FIRST ATOM ?   [1] ");
  read_answer(st, a);
  int first = 0;
  o.first_offset = fio::read_list(trim(a), first) && first - 1 >= 1 ? first - 1 : 0;
  st.io.to_log("");
  st.io.to_log(" ATOM NUMBERING OF FIRST ATOM: " + fio::fmt_i(o.first_offset, 4));
}

void read_db(ImportState& st, InputFile& f, ResidueDictionary& d) {
  auto log = [&](const std::string& l) { st.io.to_log(l); };
  for (const char* l :
       {"", "READING NOW DATABASE", "", "RESIDUES  & ATOMS IN DATABASE:", "", "CYS = cystine    CYH = cysteine ",
        "CYH  SG_local_axis: CB & SG' ", "SSBR I J  in input shelxl file =>", " Indicates Disulfide Bridge SG_I - SG_J",
        "HIS = histidine  NE2-HE2  HIP = HIS protonated", "  HID = histidine  ND1-HD1 ", "",
        "ASH = ASP aspartic acid protonated", "GLH = GLU glutamic acid protonated", "", "WAT = WATER MOLECULE WITHOUT H",
        "HOH = WATER MOLECULE  WITH HYDROGENS  O H1 H2", "", "", "N terminus  NT H1 H2 H3   axes : ",
        "NT -x> CA    NT -y> H1 ", "", "H1 -x> NT    ", "", "", "C terminus  CT OT1 OT2    axes : ",
        "CT  -x> CA    CT -y> OT1 ", "OT1 -x> CT   OT1 -y> OT2 ", "OT2 -x> CT   OT2 -y> OT1 ", ""})
    log(l);
  d.entries.clear();
  int& warnings = st.options.warnings;
  auto warn = [&](const std::string& t1, const std::string& line) {
    ++warnings;
    log(t1);
    log("   " + rtrim(line));
  };
  f.rewind();
  std::string raw;
  bool more = true;
  while (more && f.next(raw)) {
    const std::string line = clean_db(raw);
    if (line.compare(0, 3, "RES") != 0) continue;
    d.entries.emplace_back();
    DbResidue& r = d.entries.back();
    log(fio::free_line({"RES#", static_cast<int>(d.entries.size()), "  read_db:  ", line}));
    {
      const auto w = items(from_col(line, 4));
      bool ok = false;
      if (!w.empty()) {
        r.name = head(w[0], 3);
        int n = 0;
        double c = 0.0;
        if (w.size() > 1 && int_number(w[1], 0, 100000, n)) {
          r.natoms = n;
          if (w.size() > 2 && plain_number(w[2], c)) {
            r.charge = static_cast<float>(c);
            if (w.size() > 3) {
              r.neutral = w[3][0];
              ok = true;
            }
          }
        }
      }
      if (!ok) warn("!!! WARNING cannot read RES line in Database:", line);
    }
    if (static_cast<size_t>(r.natoms) + 1 > r.slots.size()) r.slots.resize(static_cast<size_t>(r.natoms) + 1);
    for (int k = 1; k <= r.natoms; ++k) {
      DbAtom& s = r.slots[static_cast<size_t>(k)];
      std::string l;
      if (!f.next(raw)) {
        more = false;
        break;
      }
      l = clean_db(raw);
      const auto w = items(l);
      if (w.size() >= 4) {
        s.name = head(w[0], 5);
        s.xname = head(w[1], 5);
        s.extra = head(w[2], 5);
        s.yname = head(w[3], 5);
      } else if (w.size() == 3) {
        s.name = head(w[0], 5);
        s.xname = head(w[1], 5);
        s.yname = head(w[2], 5);
      } else {
        warn("!!! WARNING cannot read line  AXIS AT1 AT2   in Database:", l);
      }
      log(fio::free_line({r.name + "  " + s.name}));
      s.axtype = " XY";
      if (!f.next(raw)) {
        more = false;
        break;
      }
      l = clean_db(raw);
      float kv[3] = {s.kappa, s.kappa2, s.kset};
      if (!free_numbers(l, kv, 3)) warn("!!! WARNING cannot read line  K1 K2 Kn  in Database:", l);
      s.kappa = kv[0];
      s.kappa2 = kv[1];
      s.kset = kv[2];
      // Pval with P00 to the quadrupoles, the octupoles, the hexadecapoles.
      struct Group {
        size_t n;
        const char* text;
      };
      const Group groups[3] = {{10, "!!! WARNING cannot read   Pval Plm(1:9)  in databaseline:"},
                               {7, "!!! WARNING cannot read line  PLM(10:16) OCT in Database:"},
                               {9, "!!! WARNING cannot read line  PLM(17:25) in Database:"}};
      size_t at = 0;
      for (const Group& g : groups) {
        if (!f.next(raw)) {
          more = false;
          break;
        }
        l = clean_db(raw);
        float v[10] = {};
        for (size_t m = 0; m < g.n; ++m) v[m] = at + m == 0 ? s.pval : s.pop[at + m - 1];
        if (!free_numbers(l, v, g.n) && !fixed_numbers(l, v, g.n)) warn(g.text, l);
        for (size_t m = 0; m < g.n; ++m) {
          if (at + m == 0)
            s.pval = v[m];
          else
            s.pop[at + m - 1] = v[m];
        }
        at += g.n;
      }
      if (!more) break;
    }
    // The entry's atom names, thirteen to a line.
    std::string names = pad(r.name, 3) + " : ";
    for (int k = 1; k <= r.natoms; ++k) {
      names += pad(r.slots[static_cast<size_t>(k)].name, 5);
      if (k % 13 == 0 && k < r.natoms) {
        log(names);
        names = std::string(6, ' ');
      }
    }
    log(names);
  }
  log("");
  log("FINISHED READING DATABASE");
  log("");
  f.close();
}

}  // namespace zimport
