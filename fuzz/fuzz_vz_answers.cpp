// Fuzz target: answers read from a command file by the question layer of the
// properties program: word, number and file questions, the atom selection
// and the symmetry question, asked in turn on the example model until the
// answers end. The commands themselves are not run (a fuzzed command could
// start any job); folder separators are taken out of the answers, so that
// every file named stays in the working folder, which is emptied of what a
// run left after each input.
#include <array>
#include <filesystem>
#include <set>

#include "properties/core/questions.h"
#include "properties/core/run_io.h"
#include "properties/core/selection.h"
#include "properties/model/symmetry.h"
#include "vz_fuzz_support.h"

namespace {

const std::set<std::string> kKept = {"model.par", "in.dat", "answers.inp"};

void ask_round(vzerna::VZernaState& st) {
  using vzerna::Bounds;
  std::string word;
  vzerna::askanswer_char(st, word, 2, "PL", true, " format ? [PL] ", " format : ", 2, {"PL", "XP", "CU"});
  vzerna::askanswer_char(st, word, 20, "a title", false, " title ? ", " title : ");
  std::vector<double> v;
  const Bounds<double> positive{{{1.0e-6, 0.0}}, "MIN"};
  vzerna::askanswer_real(st, 1, v, "(F9.4)", {0.05}, " Grid interval ? ", " interval : ", &positive);
  vzerna::askanswer_real(st, 3, v, "(3F9.4)", {0.1, 0.1, 0.1}, " grid Interval ? ", " steps : ");
  vzerna::askanswer_real(st, 6, v, "(6F8.2)", {0, 0, 0, 1, 1, 1}, " box ? ", " box : ");
  const Bounds<double> unit{{{0.0, 1.0}, {0.0, 1.0}}, "MNX"};
  vzerna::askanswer_real(st, 2, v, "(2F9.4)", {0.2, 0.8}, " fractions ? ", " fractions : ", &unit);
  std::vector<int> n;
  const Bounds<int> two{{{2, 0}, {2, 0}, {2, 0}}, "MIN"};
  vzerna::askanswer_int(st, 3, n, "(3I5)", {11, 11, 11}, " points ? ", " points : ", &two);
  std::fstream f;
  std::string name = vzfuzz::work_dir() + "in.dat";
  vzerna::askopenfile(st, 30, f, name, " input ? ", "old", true);
  f.close();
  name = vzfuzz::work_dir() + "gridmap.cube";
  vzerna::askopenfile(st, 31, f, name, " output ? ", "new", true);
  f << "written\n";
  vzerna::close_output(st, f, name);
  vzerna::Molecule& m = st.params.dens_molecul;
  std::vector<int> atoms(static_cast<size_t>(m.natm), 0), dummies(static_cast<size_t>(m.ndum), 0);
  int nsel = 0, ndsel = 0;
  vzerna::selection(st, nsel, ndsel, atoms, dummies);
  vzerna::symtokeep(st);
  // The limits of a section, the steps of a box, the code of a point.
  const Bounds<double> differ{{{0.0, 0.0}, {0.0, 0.0}}, "DIF"};
  vzerna::askanswer_real(st, 2, v, "(2F11.7)", {-2.0, 3.0}, " Xmin  Xmax (A) ? ", " limits : ", &differ);
  const Bounds<double> above{{{0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}}, "ABV"};
  vzerna::askanswer_real(st, 3, v, "(3F7.3)", {0.1, 0.1, 0.1}, " Enter grid Intervals ", " steps : ", &above);
  std::array<int, 3> itr{};
  int isym = 0;
  std::string abci;
  vzerna::symortep(st, itr, isym, abci);
}

void empty_folder() {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(vzfuzz::work_dir(), ec))
    if (!kKept.count(e.path().filename().string())) std::filesystem::remove_all(e.path(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vzfuzz::put("model.par", vzfuzz::source("examples/first-run/alanine_01.par"));
  vzfuzz::put("in.dat", "data\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string answers(reinterpret_cast<const char*>(data), size);
  for (char& c : answers)
    if (c == '/' || c == '\\') c = '_';
  auto st = vzfuzz::fresh(answers);
  vzfuzz::guarded(*st, [&] {
    vzfuzz::adopt_model(*st, "model.par");
    for (int round = 0; round < 20 && !vzerna::dialogue_at_end(*st); ++round) ask_round(*st);
    vzerna::settle_outputs(*st);
  });
  empty_folder();
  return 0;
}
