// A fresh refinement-program state in a temporary working directory, with
// listing and check file open, for the scattering-table tests; helpers to
// give it a small model of chemical types and to run a routine that may
// stop the run.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "commands/errors.h"
#include "state/zerna_state.h"

namespace zerna::scattest {

class ScatDir {
 public:
  ScatDir() {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() /
           ("zerna_scat_" + std::to_string(rd()) + "_" + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    st_ = std::make_unique<ZernaState>();
    st_->io.listing.open(dir_ / "zerna.out");
    st_->io.check.open(dir_ / "zerna.check");
    st_->io.console = &console_;
    st_->filenames.DIR = dir_.string() + "/";
  }
  ~ScatDir() {
    st_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  ScatDir(const ScatDir&) = delete;
  ScatDir& operator=(const ScatDir&) = delete;

  ZernaState& st() { return *st_; }
  const std::filesystem::path& dir() const { return dir_; }

  // Writes a file in the directory; returns its full path.
  std::string write(const std::string& name, const std::string& text) {
    std::ofstream f(dir_ / name, std::ios::binary);
    f << text;
    return (dir_ / name).string();
  }

  // A model with one atom per listed type (types in list order), one
  // wavelength.
  void model(const std::vector<std::string>& types, float lambda = 0.71073f) {
    ZernaState& s = *st_;
    s.params.NATOM = static_cast<int>(types.size());
    s.params.ATOME.assign(types.size(), AtomRec{});
    s.chemtypes.NCHEMTYP = 0;
    for (size_t i = 0; i < types.size(); ++i) {
      AtomRec& a = s.params.ATOME[i];
      a.NAME = "A" + std::to_string(i + 1);
      a.CHEM = types[i];
      a.OCC = 1.0f;
      a.MULT = 1.0f;
      a.UTYPE = 1;
      a.UIJ[0] = 1.0f;
      int t = -1;
      for (int j = 0; j < s.chemtypes.NCHEMTYP; ++j)
        if (s.chemtypes.CHEMTYP[j] == types[i]) t = j;
      if (t < 0) {
        t = s.chemtypes.NCHEMTYP++;
        s.chemtypes.CHEMTYP[t] = types[i];
      }
      a.CHEMNO = t + 1;
    }
    s.param_ref.PARZ.assign(s.chemtypes.NCHEMTYP, {0.0f, 0.0f});
    s.scafacts.nlambda = 1;
    s.scafacts.LAMBDA.assign(1, lambda);
    s.cellmodule.WAVELENGTH = lambda;
  }

  // Runs f; returns the message of a fatal stop, "" when the run went on.
  std::string fatal(const std::function<void()>& f) {
    try {
      f();
    } catch (const zlib::FatalStop& e) {
      return e.what();
    }
    return "";
  }

  std::string read_file(const std::string& name) {
    st_->io.listing.flush();
    st_->io.check.flush();
    std::ifstream f(dir_ / name);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  std::string listing() { return read_file("zerna.out"); }
  std::string check() { return read_file("zerna.check"); }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<ZernaState> st_;
  std::ostringstream console_;
};

// Runs the system python with a script; returns its standard output.
inline std::string run_python(const std::string& script, const std::filesystem::path& dir) {
  const auto path = dir / "ref.py";
  {
    std::ofstream f(path);
    f << script;
  }
  std::string cmd = std::string(ZERNA_PYTHON) + " " + path.string() + " 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Numbers of a whitespace-separated text.
inline std::vector<double> numbers(const std::string& text) {
  std::vector<double> v;
  std::istringstream is(text);
  double x;
  while (is >> x) v.push_back(x);
  return v;
}

}  // namespace zerna::scattest
