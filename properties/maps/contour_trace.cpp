// Tracing of one contour level through a plane grid: sign changes on the
// cell edges give crossing points, which are chained into lines and joined
// by cubic pieces whose tangents follow the level line of a local 5 x 5
// Lagrange interpolation; lines are drawn solid or dashed.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "properties/maps/contour.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

// Walks the grid cell by cell, turns a cell the level crosses into one or two segments between its
// edges, and buffers them in pending_. draw_pending links buffered segments that share an edge
// into chains, and draw_line turns a chain into cubic pieces and pen moves. Crossing points and
// tangents depend on the edge alone, so chains cut apart when the buffer is emptied still meet at
// the same point. Node numbers start at 1, node coordinates at 0.
constexpr size_t kPending = 100;

// An edge named by its two node numbers (1-based), smaller first.
struct Edge {
  int a = 0, b = 0;
  bool operator==(const Edge& o) const { return a == o.a && b == o.b; }
};

// Piece of the level line inside one cell, between two crossed edges; e1 and e2 have no direction,
// so chaining tests both.
struct Entry {
  Edge e1, e2;
};

struct Vec2 {
  double x = 0.0, y = 0.0;
};

// Lagrange basis of p nodes at 0..p-1 and its derivative at t.
void lagrange(int p, double t, std::array<double, 5>& l, std::array<double, 5>& dl) {
  for (int k = 0; k < p; ++k) {
    double v = 1.0, d = 0.0;
    for (int m = 0; m < p; ++m) {
      if (m == k) continue;
      const double den = k - m;
      // Product rule on the fly: d(v * (t - m)/den).
      d = d * (t - m) / den + v / den;
      // v changes only after d, which needs the product without this factor. For p = 3 and t = 1
      // the derivatives are -0.5, 0, 0.5.
      v *= (t - m) / den;
    }
    l[static_cast<size_t>(k)] = v;
    dl[static_cast<size_t>(k)] = d;
  }
}

class Tracer {
 public:
  Tracer(VZernaState& st, int style, double level, double ds, double h, const std::vector<double>& v, int nx, int ny,
         double dx, double dy)
      : st_(st), dashed_(std::abs(style) == 5), h_(h), v_(v), nx_(nx), ny_(ny), dx_(dx), dy_(dy) {
    // The relative shift, about 0.000123 of the level, keeps round grid values off it; the tiny
    // constant does so for level 0, where a relative shift vanishes.
    L_ = level + level * (3.14159265358979323846 / 180.0) / 141.4 + 1.0e-20;
    delta_ = 0.05 * std::min(std::fabs(dx), std::fabs(dy));
    // A dash spans at least four steps, so it ends close to length h. A step of zero or less would
    // never move the curve parameter forward, hence the fallback.
    step_ = dashed_ ? std::min(ds, h / 4.0) : ds;
    if (step_ <= 0.0) step_ = 0.1;
    pending_.reserve(kPending);
  }

  void run() {
    // Last row and last column start no cell: nx_ = 4, ny_ = 3 gives m = 1 to 7 without 4, six
    // cells.
    const int last = (ny_ - 1) * nx_ - 1;
    for (int m = 1; m <= last; ++m) {
      if (m % nx_ == 0) continue;
      scan_cell(m);
      // A cell adds at most two segments, so the buffer is emptied from 99 entries on.
      if (kPending - pending_.size() < 2) draw_pending();
    }
    draw_pending();
  }

 private:
  double val(int node) const { return v_[static_cast<size_t>(node - 1)]; }
  Vec2 node_xy(int node) const {  // node coordinates, 0-based
    return {static_cast<double>((node - 1) % nx_), static_cast<double>((node - 1) / nx_)};
  }

  void scan_cell(int m) {
    const int c[4] = {m, m + 1, m + nx_ + 1, m + nx_};
    double f[4];
    for (int k = 0; k < 4; ++k) f[k] = val(c[k]) - L_;
    Edge crossed[4];
    int n = 0;
    for (int k = 0; k < 4; ++k) {
      const int p = c[k], q = c[(k + 1) % 4];
      // The smaller node goes first so that both cells sharing an edge name it alike; with nx_ =
      // 10, cell 12 has (13,23) as its right edge and cell 13 as its left.
      if (f[k] * f[(k + 1) % 4] <= 0.0) crossed[n++] = Edge{std::min(p, q), std::max(p, q)};
    }
    // Three crossings need a product of exactly zero, as with a corner on the level; the first two
    // are then joined.
    if (n == 2 || n == 3) {
      pending_.push_back({crossed[0], crossed[1]});
    } else if (n == 4) {
      // bottom, right, top, left
      if (saddle_goes_left(m, crossed[0])) {
        pending_.push_back({crossed[0], crossed[3]});
        pending_.push_back({crossed[2], crossed[1]});
      } else {
        pending_.push_back({crossed[0], crossed[1]});
        pending_.push_back({crossed[2], crossed[3]});
      }
    }
  }

  // Crossing point of an edge, node coordinates.
  Vec2 crossing(const Edge& e) const {
    const double a = val(e.a), b = val(e.b);
    double f = 0.5;
    if (std::fabs(a - b) > 1.0e-30) {
      // Linear interpolation: values 2 and 6 with level 3 give f = 0.25. Flat edges and results
      // outside the edge take the midpoint.
      f = (a - L_) / (a - b);
      if (f < -0.01 || f > 1.01) f = 0.5;
    }
    // Keeps the point off the node, where edges meeting there would give coinciding points.
    if (f < 0.01) f = 0.001;
    if (f > 0.99) f = 0.999;
    Vec2 p = node_xy(e.a);
    if (e.b - e.a == 1)
      p.x += f;
    else
      p.y += f;
    return p;
  }

  // Gradient per node step at node coordinates (x, y).
  Vec2 gradient(double x, double y) const {
    auto stencil = [](double t, int n, int& s, int& p) {
      p = std::min(n, 5);
      if (p < 5) {
        s = 0;
        return;
      }
      // The centre is held two nodes from either border so the five nodes stay inside: for n = 20,
      // t = 19 gives c = 17 and nodes 15 to 19.
      const int c = std::clamp(static_cast<int>(std::lround(t)), 2, n - 3);
      s = c - 2;
    };
    int sx, px, sy, py;
    stencil(x, nx_, sx, px);
    stencil(y, ny_, sy, py);
    std::array<double, 5> lx{}, dlx{}, ly{}, dly{};
    lagrange(px, x - sx, lx, dlx);
    lagrange(py, y - sy, ly, dly);
    Vec2 g;
    for (int j = 0; j < py; ++j)
      for (int i = 0; i < px; ++i) {
        const double w = v_[static_cast<size_t>((sy + j) * nx_ + sx + i)];
        g.x += dlx[static_cast<size_t>(i)] * ly[static_cast<size_t>(j)] * w;
        g.y += lx[static_cast<size_t>(i)] * dly[static_cast<size_t>(j)] * w;
      }
    return g;
  }

  // Unit level-line direction on the page from a gradient per node step.
  Vec2 level_direction(Vec2 g) const {
    // The page gradient turned by a quarter, so higher values stay on the same side all along a
    // line; draw_line relies on this.
    const Vec2 d{-g.y / dy_, g.x / dx_};
    const double n = std::hypot(d.x, d.y);
    if (n == 0.0 || !std::isfinite(n)) return {0.0, 0.0};
    return {d.x / n, d.y / n};
  }

  Vec2 tangent_at(const Vec2& p, const Edge& e) const {
    Vec2 g = gradient(p.x, p.y);
    const double diff = val(e.b) - val(e.a);
    // Where the interpolation contradicts the rise between the edge's own nodes, the node
    // difference wins; otherwise the tangent could flip against its neighbours.
    if (e.b - e.a == 1) {
      if (g.x * diff < 0.0) g.x = diff;
    } else if (g.y * diff < 0.0) {
      g.y = diff;
    }
    return level_direction(g);
  }

  // From the bottom crossing, along the level line upwards: true when the
  // path leaves the cell on its left side.
  bool saddle_goes_left(int m, const Edge& bottom) const {
    Vec2 p = crossing(bottom);
    const double xl = static_cast<double>((m - 1) % nx_), xr = xl + 1.0;
    // For square cells a step is a tenth of the side; a path that reaches neither side in 50 steps
    // counts as going right.
    const double stepcm = 0.05 * (std::fabs(dx_) + std::fabs(dy_));
    for (int k = 0; k < 50; ++k) {
      Vec2 d = level_direction(gradient(p.x, p.y));
      if (d.y < 0.0) d = {-d.x, -d.y};
      p.x += stepcm * d.x / dx_;
      p.y += stepcm * d.y / dy_;
      if (p.x <= xl) return true;
      if (p.x >= xr) return false;
    }
    return false;
  }

  Vec2 page(const Vec2& p) const { return {p.x * dx_, p.y * dy_}; }

  void pen_to(const Vec2& q, bool down) { plot(st_, q.x, q.y, down ? 2 : 3); }

  // One cubic piece from the last drawn point to q.
  void piece(const Vec2& p0, Vec2 t0, const Vec2& p1, Vec2 t1) {
    const double cx = p1.x - p0.x, cy = p1.y - p0.y, c = std::hypot(cx, cy);
    if (c == 0.0) return;
    if (t0.x == 0.0 && t0.y == 0.0) t0 = {cx / c, cy / c};
    if (t1.x == 0.0 && t1.y == 0.0) t1 = {cx / c, cy / c};
    // Coefficients of a cubic that starts at p0 and ends at p1 with end derivatives c * t0 and c *
    // t1.
    const Vec2 a1{c * t0.x, c * t0.y};
    const Vec2 a2{3.0 * cx - 2.0 * c * t0.x - c * t1.x, 3.0 * cy - 2.0 * c * t0.y - c * t1.y};
    const Vec2 a3{-2.0 * cx + c * t0.x + c * t1.x, -2.0 * cy + c * t0.y + c * t1.y};
    Vec2 prev = p0;
    double t = 0.0;
    for (int guard = 0; guard < 100000; ++guard) {
      const double dpx = a1.x + 2.0 * a2.x * t + 3.0 * a3.x * t * t;
      const double dpy = a1.y + 2.0 * a2.y * t + 3.0 * a3.y * t * t;
      // Dividing by the speed makes steps about step_ long on the page: a straight piece of length
      // 2 with step 0.5 advances t by 0.25. The floor avoids division by zero where the curve
      // nearly stops.
      const double speed = std::max(std::hypot(dpx, dpy), 1.0e-3 * c);
      t += step_ / speed;
      if (t >= 1.0) break;
      const Vec2 q{p0.x + a1.x * t + a2.x * t * t + a3.x * t * t * t, p0.y + a1.y * t + a2.y * t * t + a3.y * t * t * t};
      advance(prev, q);
      prev = q;
    }
    advance(prev, p1);
  }

  void advance(const Vec2& from, const Vec2& to) {
    if (!dashed_) {
      pen_to(to, true);
      return;
    }
    pen_to(to, down_);
    run_ += std::hypot(to.x - from.x, to.y - from.y);
    // The excess over h_ is dropped, so a dash or gap can be longer than h_ by up to one step.
    if (run_ >= h_) {
      run_ = 0.0;
      down_ = !down_;
    }
  }

  void draw_pending() {
    while (!pending_.empty()) {
      Entry first = pending_.front();
      pending_.erase(pending_.begin());
      std::vector<Vec2> pts;
      std::vector<Edge> edges;
      pts.push_back(crossing(first.e1));
      edges.push_back(first.e1);
      Edge cur = first.e2;
      // Grows from the e2 end only; segments beyond e1 stay buffered for a later chain. (A,B),
      // (C,B), (C,D) become A, B, C, D, and a closed line ends on its starting edge again.
      for (;;) {
        pts.push_back(crossing(cur));
        edges.push_back(cur);
        auto it = std::find_if(pending_.begin(), pending_.end(),
                               [&](const Entry& e) { return e.e1 == cur || e.e2 == cur; });
        if (it == pending_.end()) break;
        cur = it->e1 == cur ? it->e2 : it->e1;
        pending_.erase(it);
      }
      draw_line(pts, edges);
    }
  }

  void draw_line(const std::vector<Vec2>& pts, const std::vector<Edge>& edges) {
    run_ = 0.0;
    Vec2 p0 = page(pts[0]);
    pen_to(p0, false);
    Vec2 t0 = tangent_at(pts[0], edges[0]);
    double orient = 0.0;
    const size_t n = pts.size();
    for (size_t k = 1; k < n; ++k) {
      const Vec2 p1 = page(pts[k]);
      const double d = std::hypot(p1.x - p0.x, p1.y - p0.y);
      // Points too close to the last drawn one are skipped, as a tiny chord gives a poor piece;
      // the final point is kept so the line reaches its end.
      if (d < delta_ && k + 1 < n) continue;
      Vec2 t1 = tangent_at(pts[k], edges[k]);
      if (orient == 0.0) {
        const double dot = t0.x * (p1.x - p0.x) + t0.y * (p1.y - p0.y);
        // The sign is chosen once, from the first chord, and holds for the whole line because the
        // tangents already agree among themselves.
        orient = dot < 0.0 ? -1.0 : 1.0;
        t0 = {orient * t0.x, orient * t0.y};
      }
      t1 = {orient * t1.x, orient * t1.y};
      piece(p0, t0, p1, t1);
      p0 = p1;
      t0 = t1;
    }
  }

  VZernaState& st_;
  bool dashed_;
  double h_;
  const std::vector<double>& v_;
  int nx_, ny_;
  double dx_, dy_;
  double L_ = 0.0, delta_ = 0.0, step_ = 0.1;
  std::vector<Entry> pending_;
  double run_ = 0.0;
  bool down_ = false;  // pen state of the dashes, carried from line to line
};

}  // namespace

void isoval(VZernaState& st, int style, double level, double ds, double h, const std::vector<double>& values, int nx,
            int ny, double dx, double dy) {
  // Below two nodes a side there is no cell; also, with nx = 1 a vertical edge would differ by 1
  // and pass for a horizontal one.
  if (nx < 2 || ny < 2) return;
  Tracer(st, style, level, ds, h, values, nx, ny, dx, dy).run();
}

}  // namespace vzerna
