// Plane grids as records: one section (`map2d`) or a stack of sections
// (`map_plans`) with their title and atoms, read and written in the plane
// grid file layout by one parser; their point-by-point arithmetic and
// statistics (the GRID command's PL format and the plane-map operations).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace vzerna {

struct VZernaState;

struct Map2d {
  std::string grdfil;              // 300
  std::string title;               // 128
  int nbatomgr = 0;
  int nx = 0, ny = 0, nz = 1;      // nz: sections held (1 for a plane grid)
  double du = 0.0, dv = 0.0, dw = 0.0;
  std::vector<std::string> labat;  // 5 characters
  std::vector<double> atomxyz;     // 3 x nbatomgr
  std::vector<double> grdval;      // nx x ny x nz, first index fastest
  bool created = false;
};
using MapPlans = Map2d;

// One section: counts, then the whole file.
void get_dimap2d(VZernaState& st, Map2d& g);
void create_map2d(VZernaState& st, Map2d& g);
void initialize_map2d(VZernaState& st, Map2d& g);
void read_map2d(VZernaState& st, Map2d& g);
void write_map2d(VZernaState& st, Map2d& g);
void destroy_map2d(VZernaState& st, Map2d& g);
// Stacks of sections: every section's values are kept.
void get_dimap_plans(VZernaState& st, MapPlans& g);
void create_map_plans(VZernaState& st, MapPlans& g);
void read_map_plans(VZernaState& st, MapPlans& g);
void write_map_plans(VZernaState& st, MapPlans& g);
void destroy_map_plans(VZernaState& st, MapPlans& g);

// GRID with the format PL.
void gridmaniplan(VZernaState& st, const std::string& oper, const std::string& name1, const std::string& name2,
                  const std::string& outname, double factor);
// The same on plane-map files (no command offers it).
void grid_manip_planes(VZernaState& st, const std::string& oper, const std::string& file1, const std::string& file2,
                       const std::string& fileout, double factor);
void statistic_plan(int nx, int ny, const std::vector<double>& a, const std::vector<double>& b, std::ostream& out);
void statistic_dim3(int nx, int ny, int nz, const std::vector<double>& a, const std::vector<double>& b,
                    std::ostream& out);

}  // namespace vzerna
