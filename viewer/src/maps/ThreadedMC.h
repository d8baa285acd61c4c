// One marching-cubes worker: builds the triangles of one slab of a map's
// grid at one level, in its own thread, into its own buffer.
#pragma once

#include <armadillo>

#include <QThread>

#include <vector>

// The level and ranges must be set before start(), and the triangles read only after the thread
// has finished, as no lock guards them.
class ThreadedMC : public QThread {
  Q_OBJECT

 public:
  ThreadedMC(const std::vector<float>* values, const std::vector<float>* gradients, int rowStride,
             int sliceSize, arma::ivec3 gridIntervals, arma::fvec3 origin_orth,
             arma::fmat33 map_fract2orth);
  ~ThreadedMC() override;

  void Generate1c(int x, int y, int z);
  void orthogonalize_triangles();
  arma::fvec3 grid_to_orth(float gx, float gy, float gz) const;
  arma::fvec3 Interpolate(double level, int ax, int ay, int az, int bx, int by, int bz) const;
  arma::fvec3 Interpolategrad(double level, int ax, int ay, int az, int bx, int by, int bz) const;

  // Borrowed, like the gradients: both arrays must outlive the run and stay unchanged during it.
  const std::vector<float>* mapValues;
  // Three components per grid point; may be null.
  const std::vector<float>* mapGradients;
  // Six floats per vertex, position then normal, three vertices per triangle.
  std::vector<float> triangles;
  float isoLevel = 0.f;
  // Cells from start up to but not including end, so neighbouring slabs can share a bound without
  // repeating cells.
  int xStart = 0, xEnd = 0, yStart = 0, yEnd = 0, zStart = 0, zEnd = 0;
  int rowStride;
  int sliceSize;
  arma::ivec3 gridIntervals;
  arma::fvec3 origin_orth;
  arma::fmat33 map_fract2orth;

  static const int TableDesAretes[256];
  static const int TableDesTriangles[256][16];

 protected:
  void run() override;

 private:
  float value(int i, int j, int k) const;
  float gradient(int i, int j, int k, int c) const;
};
