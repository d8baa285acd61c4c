// The benchmarks' batch session on the L-alanine model of the example (or
// another model of the source tree): a program state in a directory of its
// own with the shipped tables, and the total density of the atoms under
// given kept operators.
#pragma once

#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "properties/density/density.h"
#include "properties/model/contrib.h"
#include "properties/model/library.h"
#include "properties/model/param_reader.h"
#include "properties/model/symmetry.h"
#include "properties/state/vzerna_state.h"

namespace zbench {

namespace fs = std::filesystem;
using vzerna::Vec3;

// A batch session in a directory of its own on the example's model.
struct BenchSession {
  fs::path dir;
  vzerna::VZernaState st;
  std::ostringstream console;
  // model: a parameter file of the source tree (the example's by default).
  explicit BenchSession(const std::string& tag, const std::string& model = "examples/first-run/true.par") {
    dir = fs::temp_directory_path() / ("vzerna_bench_" + tag);
    fs::create_directories(dir);
    st.io.listing.open(dir / "vzerna.out");
    st.io.check.open(dir / "vzerna.check");
    st.io.console = &console;
    st.run.pause = nullptr;
    st.filemodule.dirfile = dir.string() + "/";
    st.filemodule.inpexist = true;
    st.filemodule.iprt = vzerna::Stream::listing;
    st.filemodule.paramfil = "%" + std::string(ZERNA_SOURCE_DIR) + "/" + model;
    vzerna::readpar(st, false);
    st.filemodule.tablfil = std::string(ZERNA_DATA_DIR) + "/zerna.tab";
    st.filemodule.wavefil = std::string(ZERNA_DATA_DIR) + "/WAVEF";
    st.filemodule.paramread = true;
    vzerna::set_library(st);
  }
  ~BenchSession() {
    st.io.listing.close();
    st.io.check.close();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // The atoms under the kept operators, as contributing copies.
  void kept_copies(const std::string& codes, vzerna::ContribList& list, int& n) {
    vzerna::sym_to_keep_defined(st, codes);
    const vzerna::Molecule& m = st.params.dens_molecul;
    vzerna::symopatome2(st, st.symmmodule.keep, m, list, n, "CONTRIB", "SELE", m.natm * st.symmmodule.keep.nsym,
                        m.maskatom, vzerna::cartesian_frame(m));
  }
  // The total density of the atoms under the kept operators.
  void setup(const std::string& codes) {
    st.calcul_option.denstype = "TOT ";
    vzerna::ContribList list;
    int n = 0;
    kept_copies(codes, list, n);
    vzerna::density_setup(st, std::move(list), n);
  }
  // Points of a box around the molecule (in the unit cell for the crystal).
  std::vector<Vec3> points(int n) const {
    const vzerna::Molecule& m = st.params.dens_molecul;
    Vec3 lo{1e9, 1e9, 1e9}, hi{-1e9, -1e9, -1e9};
    for (const auto& a : m.atom) {
      const Vec3 p = vzerna::mat_vec(m.fract2orth, a.xyz);
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], p[k] - 2.0);
        hi[k] = std::max(hi[k], p[k] + 2.0);
      }
    }
    std::mt19937 g(17);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<Vec3> pts(static_cast<size_t>(n));
    for (Vec3& p : pts)
      for (int k = 0; k < 3; ++k) p[k] = lo[k] + u(g) * (hi[k] - lo[k]);
    return pts;
  }
};

}  // namespace zbench
