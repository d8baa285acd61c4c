// The suite's data files: the scripts under scripts/ reproduce the
// committed files, and the committed files hold what the programs rely on
// (electron counts, neutral reference populations, normalised orbitals,
// anomalous terms close to published values).
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"

namespace fs = std::filesystem;

namespace {

struct GaussEntry {
  const char* key;
  double c[12];  // a1..a6, b1..b6
};

const GaussEntry kGauss[] = {
#include "scattering/gaussian_table.inc"
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// "" when equal, otherwise the first line that differs (both versions).
std::string first_difference(const std::string& a, const std::string& b) {
  if (a == b) return "";
  const auto la = lines_of(a), lb = lines_of(b);
  for (size_t i = 0; i < std::max(la.size(), lb.size()); ++i) {
    const std::string x = i < la.size() ? la[i] : "<end of file>";
    const std::string y = i < lb.size() ? lb[i] : "<end of file>";
    if (x != y) return "line " + std::to_string(i + 1) + ":\n  made:      " + x + "\n  committed: " + y;
  }
  return "files differ in their line ends";
}

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> w;
  std::istringstream in(line);
  for (std::string t; in >> t;) w.push_back(t);
  return w;
}

double number(const std::string& text) {
  double v = 0.0;
  EXPECT_TRUE(fio::read_list(text, v)) << text;
  return v;
}

bool python_ready() {
  static const int ok = [] {
    const std::string cmd = std::string("\"") + ZERNA_PYTHON +
                            "\" -c \"import numpy, scipy, gemmi, xraylib\" > /dev/null 2>&1";
    return std::system(cmd.c_str()) == 0 ? 1 : 0;
  }();
  return ok == 1;
}

class DataScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "zerna_datafiles_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    tmp_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(tmp_, ec);
  }
  // Runs a script of scripts/ with the output folder and further arguments;
  // the paths are the build's own, quoted. Returns the exit status and
  // leaves the script's output in log_.
  int run(const std::string& script, const std::string& args) {
    const fs::path log = tmp_ / "log.txt";
    const std::string cmd = std::string("\"") + ZERNA_PYTHON + "\" \"" + ZERNA_SOURCE_DIR +
                            "/scripts/" + script + "\" \"" + tmp_.string() + "\" " + args +
                            " > \"" + log.string() + "\" 2>&1";
    const int rc = std::system(cmd.c_str());
    log_ = slurp(log);
    return rc;
  }
  static std::string quoted(const fs::path& p) { return "\"" + p.string() + "\""; }
  fs::path tmp_;
  std::string log_;
};

const fs::path kData = ZERNA_DATA_DIR;

// ---------------------------------------------------------------------------
// The generating scripts reproduce the committed files.

TEST_F(DataScripts, ReproduceWaveFunctionsTableAndAnomalousFile) {
  if (!python_ready()) GTEST_SKIP() << "python3 with numpy, scipy, gemmi and xraylib needed";
  const fs::path src = fs::path(ZERNA_SOURCE_DATA) / "wavefunctions";
  ASSERT_TRUE(fs::is_directory(src)) << src;
  ASSERT_EQ(run("make_wavefunctions.py", "--source " + quoted(src)), 0) << log_;
  EXPECT_EQ(first_difference(slurp(tmp_ / "WAVEF"), slurp(kData / "WAVEF")), "");
  ASSERT_EQ(run("make_atomic_table.py", "--wavef " + quoted(kData / "WAVEF")), 0) << log_;
  EXPECT_EQ(first_difference(slurp(tmp_ / "zerna.tab"), slurp(kData / "zerna.tab")), "");
  ASSERT_EQ(run("make_anomalous.py", ""), 0) << log_;
  EXPECT_EQ(first_difference(slurp(tmp_ / "asf_Kissel.dat"), slurp(kData / "asf_Kissel.dat")),
            "");
}

// The published sources kept in the repository: every file is named in their
// README, and where the project's original copy lies beside the checkout the
// two agree byte for byte (a clone alone skips that comparison only).
TEST(DataSources, EveryFileNamedAndEqualToTheOriginalCopyWhereThereIsOne) {
  const fs::path src = ZERNA_SOURCE_DATA;
  const std::string readme = slurp(src / "README.md");
  ASSERT_FALSE(readme.empty());
  const fs::path original = fs::path(ZERNA_SOURCE_DIR) / ".." / "shared" / "data";
  const bool compare = fs::is_directory(original);
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(src)) {
    if (!e.is_regular_file() || e.path().filename() == "README.md") continue;
    ++files;
    const fs::path rel = fs::relative(e.path(), src);
    // A folder of many per-atom files is named as the folder.
    const std::string named = rel.parent_path().filename() == "neutral" ||
                                      rel.parent_path().filename() == "cation" ||
                                      rel.parent_path().filename() == "anion"
                                  ? rel.parent_path().string() + "/"
                                  : rel.string();
    EXPECT_NE(readme.find(named), std::string::npos) << rel << " is not named in the README";
    if (compare && fs::exists(original / rel)) {
      EXPECT_EQ(slurp(e.path()), slurp(original / rel)) << rel;
    }
  }
  ASSERT_GT(files, 0);
  for (const char* f : {"diffraction/urea/urea.cif", "diffraction/urea/urea.hkl", "diffraction/l-alanine/l-alanine.cif",
                        "diffraction/l-alanine/l-alanine.hkl", "diffraction/l-alanine/l-alanine.res",
                        "lebedev/lebedev-laikov.txt", "wavefunctions/neutral/c.slater"})
    EXPECT_TRUE(fs::is_regular_file(src / f)) << f;
}

TEST_F(DataScripts, ReproduceVanDerWaalsFiles) {
  ASSERT_EQ(run("make_vdw_data.py", ""), 0) << log_;
  for (const char* f : {"VDW_BU.dat", "VDW_LJ_ER.dat"})
    EXPECT_EQ(first_difference(slurp(tmp_ / f), slurp(kData / f)), "") << f;
}

// Largest |df| of each entry of a fit report (entries without a reference
// are left out).
std::map<std::string, double> report_max_df(const std::string& text) {
  std::map<std::string, double> out;
  for (const std::string& l : lines_of(text)) {
    const std::vector<std::string> w = words(l);
    if (w.size() < 5 || w[w.size() - 1] == "-" || w[0] == "key") continue;
    double mx = 0.0, rms = 0.0;
    if (fio::read_list(w[w.size() - 2], mx) && fio::read_list(w[w.size() - 1], rms)) out[w[0]] = mx;
  }
  return out;
}

double gauss_f(const double* c, double s) {
  double f = 0.0;
  for (int i = 0; i < 6; ++i) f += c[i] * std::exp(-c[6 + i] * s * s);
  return f;
}

// The whole fit takes about a minute; a few entries of each kind are
// refitted. A fit is a least-squares search whose end point moves with the
// CPU and maths library, so fitted rows are judged by the fit's own error
// budget, not digit by digit: the refit matches the Hartree-Fock f(s) as
// well as the committed row does (its report), and the two curves agree
// within the sum of their residuals. Rows taken over from tables are not
// fitted and must come out unchanged.
TEST_F(DataScripts, GaussianFitReproducesCommittedRows) {
  if (!python_ready()) GTEST_SKIP() << "python3 with numpy, scipy, gemmi and xraylib needed";
  ASSERT_EQ(run("fit_gaussians.py", "--wavef " + quoted(kData / "WAVEF") +
                                        " --only He,Na,Fe,Br,C,Q,Clit"),
            0)
      << log_;
  std::map<std::string, const GaussEntry*> committed;
  for (const auto& e : kGauss) committed[e.key] = &e;
  const std::map<std::string, double> budget = report_max_df(slurp(kData / "gaussian_fit_report.txt"));
  const std::map<std::string, double> refit = report_max_df(slurp(tmp_ / "gaussian_fit_report.txt"));
  const std::set<std::string> fitted = {"He", "Na", "Fe", "Br"};
  int rows = 0;
  for (std::string line : lines_of(slurp(tmp_ / "gaussian_table.inc"))) {
    if (line.rfind("{\"", 0) != 0) continue;
    for (char& ch : line)
      if (ch == '{' || ch == '}' || ch == '"') ch = ' ';
    fio::ListReader r(line);
    std::string key;
    double c[12];
    r >> key;
    for (double& v : c) r >> v;
    ASSERT_TRUE(r) << line;
    ASSERT_TRUE(committed.count(key)) << key;
    const double* old = committed[key]->c;
    ++rows;
    if (!fitted.count(key)) {
      for (int i = 0; i < 12; ++i) EXPECT_EQ(c[i], old[i]) << key << " " << i;
      continue;
    }
    ASSERT_TRUE(budget.count(key) && refit.count(key)) << key;
    const double mine = refit.at(key), theirs = budget.at(key);
    // 2e-4 e: the report's own rounding (four decimals) and a little room
    // for a neighbouring minimum of the fit.
    EXPECT_LE(mine, 1.5 * theirs + 2e-4) << key;
    double sum = 0.0, dmax = 0.0;
    for (int i = 0; i < 6; ++i) sum += c[i];
    for (int k = 0; k <= 200; ++k) dmax = std::max(dmax, std::fabs(gauss_f(c, 0.01 * k) - gauss_f(old, 0.01 * k)));
    EXPECT_NEAR(sum, zlib::zatomic(key), 1e-9) << key;
    EXPECT_LE(dmax, mine + theirs + 2e-4) << key;
  }
  EXPECT_EQ(rows, 7);
}

// ---------------------------------------------------------------------------
// The Gaussian table compiled into the program.

TEST(DataGaussianTable, EntriesInLookupOrderWithElectronCounts) {
  const std::vector<std::string> keys = {
      "C_it", "H_it", "Clit", "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",   "Ne",
      "Na",   "Mg",   "Al",   "Si", "P",  "S",  "Cl", "Ar", "K",  "Ca", "Sc", "Ti",  "V",
      "Cr",   "Mn",   "Fe",   "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As", "Se", "Br",  "Kr",
      "Rb",   "Sr",   "Y",    "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd",  "In",
      "Sn",   "Sb",   "Te",   "I",  "Xe", "Q",  "Cl-", "Ca2+", "Ca++"};
  ASSERT_EQ(std::size(kGauss), keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    const GaussEntry& e = kGauss[i];
    ASSERT_EQ(e.key, keys[i]);
    const std::string k = e.key;
    double sum = 0.0;
    for (int j = 0; j < 6; ++j) sum += e.c[j];
    // Electron count of the scatterer; International Tables rows include
    // their constant, which may be negative (Cl).
    int nel = zlib::zatomic(k);
    double tol = 0.01;
    if (k == "Q") nel = 1;
    if (k == "Cl-" || k == "Ca2+" || k == "Ca++") nel = 18, tol = 0.005;
    if (k.size() == 4 && k.substr(2) == "it") tol = 0.002;
    EXPECT_NEAR(sum, nel, tol) << k;
    for (int j = 0; j < 12; ++j) {
      if (k == "Clit" && j == 4) continue;
      EXPECT_GE(e.c[j], 0.0) << k << " " << j;
    }
  }
  // Aliases hold the same numbers.
  for (int j = 0; j < 12; ++j) {
    EXPECT_EQ(kGauss[3].c[j], kGauss[57].c[j]);   // H and Q
    EXPECT_EQ(kGauss[59].c[j], kGauss[60].c[j]);  // Ca2+ and Ca++
  }
}

// ---------------------------------------------------------------------------
// The wave-function file.

struct WaveType {
  std::map<std::string, int> config;  // shell label -> electrons
  std::set<char> shells;              // blocks present
};

// Normalisation of r^(n-1) exp(-z r) over r^2 dr, and the overlap of two.
double sto_norm(int n, double z) {
  double f = 1.0;
  for (int k = 2; k <= 2 * n; ++k) f *= k;
  return std::sqrt(std::pow(2.0 * z, 2 * n + 1) / f);
}
double sto_overlap(int n1, double z1, int n2, double z2) {
  double f = 1.0;
  for (int k = 2; k <= n1 + n2; ++k) f *= k;
  return sto_norm(n1, z1) * sto_norm(n2, z2) * f / std::pow(z1 + z2, n1 + n2 + 1);
}

void read_wavef_checked(std::map<std::string, WaveType>& types) {
  const auto lines = lines_of(slurp(kData / "WAVEF"));
  EXPECT_GT(lines.size(), 1000u);
  // Lines fit the readers' 120 columns, and no comment carries the words
  // that mark the relativistic form.
  for (const auto& l : lines) {
    EXPECT_LE(l.size(), 120u) << l;
    if (l.find('!') != std::string::npos) {
      EXPECT_FALSE(l.find("Su") != std::string::npos && l.find("Coppens") != std::string::npos);
    }
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto w = words(lines[i]);
    if (w.size() >= 3 && w[0] == "!" && w[1] == "config") {
      for (size_t k = 3; k < w.size(); ++k)
        types[w[2]].config[w[k].substr(0, 2)] = static_cast<int>(number(w[k].substr(2)));
      continue;
    }
    if (w.empty() || w[0] != "ATOM") continue;
    EXPECT_EQ(w.size(), 3u) << lines[i];
    const std::string name = w[1];
    const char shell = w[2][0];
    EXPECT_TRUE(types.count(name)) << "no configuration before " << lines[i];
    types[name].shells.insert(shell);
    int l = -1, nsto = 0, nao = 0;
    ASSERT_TRUE(fio::read_list(lines[i + 1], l, nsto, nao)) << lines[i + 1];
    ASSERT_EQ(l, static_cast<int>(std::string("spdf").find(shell)));
    std::vector<int> n(nsto);
    std::vector<double> z(nsto);
    std::vector<std::vector<double>> c(nao, std::vector<double>(nsto));
    for (int k = 0; k < nsto; ++k) {
      fio::ListReader r(lines[i + 2 + k]);
      r >> n[k] >> z[k];
      for (int o = 0; o < nao; ++o) r >> c[o][k];
      ASSERT_TRUE(r) << lines[i + 2 + k];
      EXPECT_GE(n[k], l + 1);
    }
    // The integrals of the scattering code hold powers up to 15.
    EXPECT_LE(2 * *std::max_element(n.begin(), n.end()), 15) << name;
    for (int o = 0; o < nao; ++o) {
      double norm = 0.0;
      for (int a = 0; a < nsto; ++a)
        for (int b = 0; b < nsto; ++b) norm += c[o][a] * c[o][b] * sto_overlap(n[a], z[a], n[b], z[b]);
      EXPECT_NEAR(norm, 1.0, 2e-5) << name << " " << shell << " orbital " << o + 1;
    }
    i += 1 + nsto;
  }
}

int charge_of(const std::string& name) {
  if (name.find('-') != std::string::npos) return -1;
  if (name.find('+') != std::string::npos) return 1;
  return 0;
}

TEST(DataWaveFunctionFile, OrbitalsNormalisedAndElectronsCounted) {
  std::map<std::string, WaveType> types;
  read_wavef_checked(types);
  if (HasFatalFailure()) return;
  EXPECT_EQ(types.size(), 198u);  // 103 atoms, 53 cations, 42 anions
  for (const auto& [name, t] : types) {
    int nel = 0;
    for (const auto& [lab, e] : t.config) {
      nel += e;
      EXPECT_TRUE(t.shells.count(lab[1])) << name << " has no block for " << lab;
    }
    EXPECT_EQ(nel, zlib::zatomic(name) - charge_of(name)) << name;
  }
}

// ---------------------------------------------------------------------------
// The atomic table file.

// Shell populations of a WAVE text: "2s2 2p6" -> {2s: 2, 2p: 6}.
// The shell populations of a WAVE text; a word [w] (the wave functions of
// type w) goes to `wtype`.
std::map<std::string, int> populations(const std::string& text, std::string* wtype = nullptr) {
  std::map<std::string, int> p;
  for (const auto& w : words(text)) {
    if (w.size() > 2 && w.front() == '[' && w.back() == ']') {
      if (wtype) *wtype = w.substr(1, w.size() - 2);
      continue;
    }
    EXPECT_EQ(p.count(w.substr(0, 2)), 0u) << text;
    p[w.substr(0, 2)] = static_cast<int>(number(w.substr(2)));
  }
  return p;
}

TEST(DataAtomicTable, EveryTypeCompleteNeutralAndBackedByWaveFunctions) {
  std::map<std::string, WaveType> wave;
  read_wavef_checked(wave);
  if (HasFatalFailure()) return;
  const auto lines = lines_of(slurp(kData / "zerna.tab"));
  std::vector<std::string> names;
  std::map<std::string, std::map<std::string, std::string>> blocks;  // type -> keyword -> rest
  std::map<std::string, std::map<std::string, int>> counts;
  std::string cur;
  int stops = 0;
  for (const auto& l : lines) {
    EXPECT_LE(l.size(), 72u) << l;
    if (l.empty() || l[0] == '!') continue;
    const std::string key = l.substr(0, 4);
    if (key == "STOP") {
      ++stops;
      EXPECT_EQ(&l, &lines.back()) << "STOP before the end hides the later types";
      continue;
    }
    if (key == "CHEM") {
      cur = words(l)[1];
      EXPECT_EQ(blocks.count(cur), 0u) << cur;
      names.push_back(cur);
      blocks[cur];
      continue;
    }
    ASSERT_FALSE(cur.empty()) << l;
    blocks[cur][key] = l.substr(4);
    ++counts[cur][key];
  }
  EXPECT_EQ(stops, 1);
  for (const char* need : {"H", "C", "N", "O", "F", "P", "S", "Cl", "Sc", "Ti", "V", "Cr", "Mn",
                           "Fe", "Co", "Ni", "Cu", "Zn", "Cl-", "Fe+", "Rb+", "Mo", "Ru", "Rh", "Pd",
                           "Ag", "Ag+", "Cd", "Sn", "Sb", "Te", "I", "I-", "Xe"})
    EXPECT_TRUE(blocks.count(need)) << need;

  for (const auto& name : names) {
    SCOPED_TRACE(name);
    auto& b = blocks[name];
    for (const char* k : {"CORE", "VALE", "MONO", "DIPO", "QUAD", "OCTA", "HEXA", "32PO"})
      EXPECT_EQ(counts[name][k], 1) << k;
    EXPECT_EQ(counts[name].count("ANOM"), 0u);

    // CORE WAVE shells and VALE Nval WAVE shells.
    const auto cw = words(b["CORE"]);
    ASSERT_EQ(cw[0], "WAVE");
    std::string wname = name, vname = name;
    const auto core = populations(b["CORE"].substr(b["CORE"].find("WAVE") + 4), &wname);
    double nval = -1.0, n00 = -1.0;
    ASSERT_TRUE(fio::read_list(b["VALE"], nval));
    ASSERT_TRUE(fio::read_list(b["MONO"], n00));
    const auto vpos = b["VALE"].find("WAVE");
    ASSERT_NE(vpos, std::string::npos);
    const auto val = populations(b["VALE"].substr(vpos + 4), &vname);
    EXPECT_EQ(wname, vname) << "core and valence of one atom";
    int ncore = 0, nv = 0;
    for (const auto& [lab, e] : core) ncore += e;
    for (const auto& [lab, e] : val) nv += e;
    EXPECT_EQ(nv, nval) << "Nval and the valence shells";
    // Neutral reference populations: core + Nval + N00 = Z - charge.
    EXPECT_EQ(ncore + nval + n00, zlib::zatomic(name) - charge_of(name));

    // Every occupied shell is the type's own configuration, once.
    ASSERT_TRUE(wave.count(wname)) << "no wave functions";
    std::map<std::string, int> all;
    for (const auto& m : {core, val})
      for (const auto& [lab, e] : m)
        if (e > 0) all[lab] += e;
    EXPECT_EQ(all, wave.at(wname).config);

    // Deformation functions: SLAT n zeta with n >= l and zeta > 0.
    int l = 0;
    for (const char* k : {"MONO", "DIPO", "QUAD", "OCTA", "HEXA", "32PO"}) {
      const std::string& rest = b[k];
      const auto p = rest.find("SLAT");
      ASSERT_NE(p, std::string::npos) << k;
      int n = -1;
      double zeta = 0.0;
      ASSERT_TRUE(fio::read_list(rest.substr(p + 4), n, zeta)) << k;
      EXPECT_GE(n, l) << k;
      EXPECT_GT(zeta, 0.5) << k;
      ++l;
    }
  }
  // The example carbon of the documentation.
  EXPECT_NE(blocks["C"]["DIPO"].find("SLAT 2 3.000"), std::string::npos);
}

// ---------------------------------------------------------------------------
// The anomalous-scattering file, read and interpolated linearly in the
// photon energy, against the International Tables values for Mo K-alpha.

TEST(DataAnomalousFile, LayoutAndMoKalphaValues) {
  const auto lines = lines_of(slurp(kData / "asf_Kissel.dat"));
  std::map<std::string, std::vector<std::array<double, 5>>> table;
  std::string cur;
  for (const auto& l : lines) {
    if (l.find("#S") != std::string::npos) {
      ASSERT_GE(l.size(), 10u);
      cur = l.substr(7, 3);
      cur.erase(cur.find_last_not_of(' ') + 1);
      continue;
    }
    if (l.empty() || l[0] == '#') continue;
    ASSERT_FALSE(cur.empty()) << l;
    std::array<double, 5> v{};
    ASSERT_TRUE(fio::read_list(l, v[0], v[1], v[2], v[3], v[4])) << l;
    table[cur].push_back(v);
  }
  ASSERT_EQ(table.size(), 54u);  // H to Xe
  for (const auto& [sym, rows] : table) {
    const int z = zlib::zatomic(sym);
    EXPECT_LE(rows.front()[0], 2.0) << sym;
    EXPECT_GE(rows.back()[0], 120.0) << sym;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (i) {
        EXPECT_GT(rows[i][0], rows[i - 1][0]) << sym;
      }
      EXPECT_NEAR(rows[i][1], -rows[i][4], 1e-9) << sym;
      EXPECT_NEAR(rows[i][2], z + rows[i][3], 2e-5) << sym;
      EXPECT_GE(rows[i][4], 0.0) << sym;
    }
  }
  struct Ref {
    const char* sym;
    double fp, fpp;
  };
  const Ref mo[] = {{"C", 0.0033, 0.0016},  {"N", 0.0061, 0.0033},  {"O", 0.0106, 0.0060},
                    {"F", 0.0171, 0.0103},  {"Na", 0.0362, 0.0249}, {"P", 0.1023, 0.0942},
                    {"S", 0.1246, 0.1234},  {"Cl", 0.1484, 0.1585}, {"Br", -0.2901, 2.4595},
                    {"Ag", -0.8971, 1.1015}, {"I", -0.4742, 1.8119}};
  const double e = 12.3985 / 0.71073;
  for (const auto& r : mo) {
    const auto& rows = table.at(r.sym);
    size_t k = 1;
    while (rows[k][0] < e) ++k;
    const double t = (e - rows[k - 1][0]) / (rows[k][0] - rows[k - 1][0]);
    const double fp = rows[k - 1][3] + t * (rows[k][3] - rows[k - 1][3]);
    const double fpp = -(rows[k - 1][1] + t * (rows[k][1] - rows[k - 1][1]));
    EXPECT_NEAR(fp, r.fp, 0.005 + 0.03 * std::fabs(r.fp)) << r.sym;
    EXPECT_NEAR(fpp, r.fpp, 0.005 + 0.03 * std::fabs(r.fpp)) << r.sym;
  }
}

}  // namespace
