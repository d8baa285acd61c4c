// Helpers of the solver tests: reference results from numpy, test matrices.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace zerna::testing {

// Content of a file of refine/tests/data.
inline std::string data_file(const std::string& name) { return testsupport::test_data_text(name); }

// Runs the python interpreter of the build on `script`, which finds its
// inputs as whitespace-separated numbers in the files named by sys.argv[1:]
// (one file per input vector) and prints numbers; returns them.
inline std::vector<double> numpy_eval(const std::string& script, const std::vector<std::vector<double>>& inputs) {
  const testsupport::TempDir dir("zerna_np_");
  std::string args;
  for (size_t k = 0; k < inputs.size(); ++k) {
    const auto path = dir.path() / ("in" + std::to_string(k) + ".txt");
    std::ofstream f(path);
    f.precision(17);
    for (double v : inputs[k]) f << v << '\n';
    args += " " + path.string();
  }
  dir.write("script.py", "import sys\nimport numpy as np\n" + script + '\n');
  const std::string cmd = std::string(ZERNA_PYTHON) + " " + (dir.path() / "script.py").string() + args;
  std::vector<double> out;
  std::string text;
  int rc = 0;
  if (testsupport::capture(cmd, text, rc)) {
    EXPECT_EQ(rc, 0) << "python failed: " << cmd;
    std::istringstream in(text);
    double v;
    while (in >> v) out.push_back(v);
  } else {
    ADD_FAILURE() << "cannot run " << cmd;
  }
  return out;
}

// Q diag(values) Q^T for a random orthogonal Q.
inline std::vector<float> with_spectrum(const std::vector<double>& values, unsigned seed) {
  const int n = static_cast<int>(values.size());
  std::vector<float> a(static_cast<size_t>(n * n));
  std::mt19937 rng(seed);
  std::normal_distribution<double> nd;
  std::vector<double> q(static_cast<size_t>(n * n));
  for (double& x : q) x = nd(rng);
  for (int j = 0; j < n; ++j) {
    for (int k = 0; k < j; ++k) {
      double d = 0;
      for (int i = 0; i < n; ++i) d += q[static_cast<size_t>(i * n + j)] * q[static_cast<size_t>(i * n + k)];
      for (int i = 0; i < n; ++i) q[static_cast<size_t>(i * n + j)] -= d * q[static_cast<size_t>(i * n + k)];
    }
    double s = 0;
    for (int i = 0; i < n; ++i) s += q[static_cast<size_t>(i * n + j)] * q[static_cast<size_t>(i * n + j)];
    for (int i = 0; i < n; ++i) q[static_cast<size_t>(i * n + j)] /= std::sqrt(s);
  }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double s = 0;
      for (int k = 0; k < n; ++k)
        s += q[static_cast<size_t>(i * n + k)] * values[static_cast<size_t>(k)] * q[static_cast<size_t>(j * n + k)];
      a[static_cast<size_t>(i * n + j)] = static_cast<float>(s);
    }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j) a[static_cast<size_t>(j * n + i)] = a[static_cast<size_t>(i * n + j)];
  return a;
}

// Symmetric positive-definite matrix (row-major) with eigenvalues spread
// geometrically from 1 to `condition`, from a random orthogonal basis.
inline std::vector<float> spd_matrix(int n, double condition, unsigned seed) {
  std::vector<double> values(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k)
    values[static_cast<size_t>(k)] = n > 1 ? std::pow(condition, static_cast<double>(k) / (n - 1)) : 1.0;
  return with_spectrum(values, seed);
}

// Random symmetric matrix with normal entries.
inline std::vector<float> symmetric_matrix(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> nd;
  std::vector<float> a(static_cast<size_t>(n) * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) a[static_cast<size_t>(i * n + j)] = a[static_cast<size_t>(j * n + i)] = nd(rng);
  return a;
}

// Lower triangle column by column (the full storage order).
inline std::vector<float> packed_lower(const std::vector<float>& a, int n) {
  std::vector<float> p;
  for (int j = 0; j < n; ++j)
    for (int i = j; i < n; ++i) p.push_back(a[static_cast<size_t>(i * n + j)]);
  return p;
}

inline std::vector<double> as_double(const std::vector<float>& v) { return std::vector<double>(v.begin(), v.end()); }

// Number of occurrences of `what` in `text`.
inline int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
  return n;
}

}  // namespace zerna::testing
