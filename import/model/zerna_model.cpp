// The imported model through the refinement program's reader, local-axes
// library and writer.
#include "model/zerna_model.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <utility>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "Lib/input_checks.h"
#include "Lib/ortep_code.h"
#include "Lib/whole_file.h"
#include "commands/dispatcher.h"
#include "constraints/site_local_symmetry.h"
#include "constraints/symplm_table.h"
#include "core/import_errors.h"
#include "core/run_inputs.h"
#include "core/text_tools.h"
#include "geometry/symmetry_search.h"
#include "localaxes/identification.h"
#include "localaxes/local_axes.h"
#include "localaxes/local_frames.h"
#include "model/text_lines.h"
#include "sitesymmetry/crystal_site.h"
#include "geometry/connectivity.h"
#include "geometry/geom_primitives.h"
#include "geometry/geom_state.h"
#include "model/axes_view.h"
#include "model/bond_list.h"
#include "databank/transfer.h"
#include "model/kappa_sets.h"
#include "model/modify_atoms.h"
#include "model/neighbour_services.h"
#include "model/kappa.h"
#include "model/param_writer.h"
#include "model/site_overlaps.h"
#include "model/symmetry_ops.h"
#include "modelview/connectivity.h"
#include "modelview/distances.h"
#include "modelview/symmetry_codes.h"
#include "state/import_state.h"
#include "state/zerna_state.h"

namespace zimport {

namespace fs = std::filesystem;

namespace {

const char* kLevel[7] = {"COR", "MON", "DIP", "QUA", "OCT", "HEX", "32P"};

std::string num(double v, int w, int d) { return fio::fmt_f(v, w, d); }

// A private folder for the refinement program's listing and the first file;
// removed with everything in it when the run leaves.
class WorkDir {
 public:
  WorkDir() {
    std::error_code ec;
    const fs::path tmp = fs::temp_directory_path(ec);
    if (ec) {
      // Named by the first of these variables that is set, as the library
      // looks them up, else /tmp.
      root_ = "/tmp";
      for (const char* v : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"})
        if (const char* e = std::getenv(v)) {
          root_ = std::string(v) + "=" + e;
          break;
        }
      why_ = "no folder of that name: " + ec.message();
      return;
    }
    root_ = tmp.string();
    std::string t = (tmp / "import2zerna_XXXXXX").string();
    std::vector<char> b(t.begin(), t.end());
    b.push_back('\0');
    if (mkdtemp(b.data()))
      path_ = b.data();
    else
      why_ = std::strerror(errno);
  }
  ~WorkDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  bool ok() const { return !path_.empty(); }
  std::string file(const std::string& n) const { return (fs::path(path_) / n).string(); }
  std::string dir() const { return path_ + "/"; }
  // The folder it was made in (or the variable naming it) and why it could
  // not be made.
  const std::string& root() const { return root_; }
  const std::string& why() const { return why_; }

 private:
  std::string path_, root_, why_;
};

// A refinement-program state over the work folder, its console silenced.
struct ZernaRun {
  std::unique_ptr<zerna::ZernaState> st = std::make_unique<zerna::ZernaState>();
  std::ostringstream console;
  ZernaRun(const WorkDir& w) {
    st->io.listing.open(w.file("zerna.out"));
    st->io.check.open(w.file("zerna.check"));
    st->io.console = &console;
    st->filenames.DIR = w.dir();
  }
};

// Reads `text` as a parameter file; a refusal of Zerna's reader is the
// import's fatal error, with the reader's message.
std::unique_ptr<ZernaRun> load(ImportState& st, const WorkDir& w, const std::string& text) {
  if (std::string why; !zlib::write_whole(w.file("import_00.par"), text, &why))
    errorw(st, 0, "CANNOT WRITE THE WORK FILE", w.file("import_00.par"), why);
  auto run = std::make_unique<ZernaRun>(w);
  try {
    zerna::command(*run->st, "FILE PARA import_00.par");
  } catch (const zlib::FatalStop& e) {
    st.io.to_log(text);
    errorw(st, 0, "THE IMPORTED MODEL IS NOT A VALID PARAMETER FILE:", e.what(), "the model is written to the log");
  }
  // Zerna knows the parts by the letters a to d of the names: a group past
  // them, written without a letter, is kept apart in the bonds and axes
  // here by the reader's flag.
  zerna::ZernaState& zs = *run->st;
  if (st.options.format != 'M')
    for (size_t i = 0; i < st.model.atoms.size() && i < zs.disorder.DISOR.size() && i < zs.disorder.IDISOR.size(); ++i) {
      const int part = st.model.atoms[i].disorder;
      if (part > 4 && zs.disorder.DISOR[i] == ' ') {
        zs.disorder.DISOR[i] = static_cast<char>('a' + part - 1);
        zs.disorder.IDISOR[i] = part;
      }
    }
  return run;
}

void check_symmetry_codes(ImportState& st, const zerna::ZernaState& zs, const std::vector<std::string>& codes) {
  for (const std::string& c : codes) {
    zerna::Mat3f R{};
    std::array<float, 3> t{};
    zerna::SymCodeError err;
    if (zerna::decode_ortep(zs.symmmodule, zerna::clean_code(c), "", R, t, err)) continue;
    errorw(st, 0, "MOLECULAR SYMMETRY CODE '" + c + "' NAMES NO OPERATOR OF THE STRUCTURE",
           "given " + st.options.symcodes_from + " for file " + rtrim(st.files.input) + ": " + trim(err.t1) + " " +
               trim(err.t2),
           "expecting ORTEP codes of its " + std::to_string(zs.symmmodule.NSYM) +
               " symmetry cards, such as 55501 55502 65502+A (or NONE)");
  }
}

static std::vector<int> disorder_parts(const ImportState& st, const zerna::ZernaState& zs);

// Covalent radii and the metric of the model Zerna read, for the test of
// bonds across symmetry: two atoms are bonded within the covalent radii sum
// + 0.3 A, but not closer than 0.63 A. Atoms of one negative disorder part
// (`parts`, per atom) sit across a symmetry element and overlap their own
// images, to which they never bond.
struct BondTest {
  const zerna::ZernaState& zs;
  std::array<std::array<double, 3>, 3> M{};
  std::vector<float> radius;
  std::vector<int> parts;
  BondTest(const zerna::ZernaState& z, std::vector<int> p) : zs(z), parts(std::move(p)) {
    std::array<double, 6> cell{};
    for (size_t k = 0; k < 6; ++k) cell[k] = zs.cellmodule.CELLPAR[k];
    M = metric(cell);
    for (const zerna::AtomRec& a : zs.params.ATOME) {
      const int z = zlib::zatomic(pad(a.CHEM, 2));
      radius.push_back(z >= 0 && z <= zlib::MendelModule::nchem ? zlib::mendelmodule.coval_radii[static_cast<size_t>(z)]
                                                                 : 0.0f);
    }
  }
  size_t n() const { return radius.size(); }
  double dist2(const std::array<double, 3>& a, const std::array<double, 3>& b) const {
    double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    double s = 0.0;
    for (size_t r = 0; r < 3; ++r)
      for (size_t k = 0; k < 3; ++k) s += d[r] * M[r][k] * d[k];
    return s;
  }
  std::array<double, 3> xyz(size_t j) const {
    const auto& x = zs.params.ATOME[j].XYZ;
    return {x[0], x[1], x[2]};
  }
  template <class Rot, class Tr>
  std::vector<std::array<double, 3>> image(const Rot& R, const Tr& t) const {
    std::vector<std::array<double, 3>> out(n());
    for (size_t j = 0; j < n(); ++j) {
      const auto x = xyz(j);
      for (size_t r = 0; r < 3; ++r) {
        double v = t[r];
        for (size_t k = 0; k < 3; ++k) v += R[r][k] * x[k];
        out[j][r] = v;
      }
    }
    return out;
  }
  int part(size_t j) const { return j < parts.size() ? parts[j] : 0; }
  // Whether an image atom (under `code`) that is not where `placed` already
  // holds a copy of it is bonded to an atom of the asymmetric unit.
  bool bonds(const std::vector<std::array<double, 3>>& image,
             const std::vector<std::vector<std::array<double, 3>>>& placed, const std::string& code) const {
    // A cell translation gives another copy of a negative part, not its own image.
    const bool own_image = pad(code, 8).substr(3) != "01   ";
    for (size_t j = 0; j < n(); ++j) {
      bool met = false;
      for (const auto& q : placed[j]) met = met || dist2(q, image[j]) <= 0.01;
      if (met || radius[j] <= 0.0f) continue;
      for (size_t i = 0; i < n(); ++i) {
        if (radius[i] <= 0.0f) continue;
        if (own_image && part(j) < 0 && part(i) == part(j)) continue;
        // Two parts never bond, as in the bond list.
        if (part(i) != part(j) && part(i) != 0 && part(j) != 0) continue;
        const double s = dist2(image[j], xyz(i));
        const double lim = radius[i] + radius[j] + 0.3;
        if (s > 0.4 && s < lim * lim) return true;
      }
    }
    return false;
  }
  // Every atom at its own place.
  std::vector<std::vector<std::array<double, 3>>> identity() const {
    std::vector<std::vector<std::array<double, 3>>> placed(n());
    for (size_t j = 0; j < n(); ++j) placed[j].push_back(xyz(j));
    return placed;
  }
};

// An image under a symmetry code, with the operator that made it.
struct PlacedImage {
  std::array<std::array<double, 3>, 3> R{};
  std::array<double, 3> t{};
  std::vector<std::array<double, 3>> xyz;
};

static PlacedImage placed_image(const BondTest& b, const zerna::SymCode& c) {
  PlacedImage p;
  for (size_t r = 0; r < 3; ++r) {
    p.t[r] = c.t[r];
    for (size_t k = 0; k < 3; ++k) p.R[r][k] = c.R[r][k];
  }
  p.xyz = b.image(p.R, p.t);
  return p;
}

// Whether an atom of `image` that no earlier image holds is bonded to an
// atom of one of the images taken. Two images related by a pure translation
// are two copies of a negative part, which then may bond.
static bool bonds_to_images(const BondTest& b, const PlacedImage& image, const std::vector<PlacedImage>& taken,
                            const std::vector<std::vector<std::array<double, 3>>>& placed) {
  for (size_t j = 0; j < b.n(); ++j) {
    bool met = false;
    for (const auto& q : placed[j]) met = met || b.dist2(q, image.xyz[j]) <= 0.01;
    if (met || b.radius[j] <= 0.0f) continue;
    for (const PlacedImage& k : taken) {
      const bool across = k.R != image.R;
      for (size_t i = 0; i < b.n(); ++i) {
        if (b.radius[i] <= 0.0f) continue;
        if (across && b.part(j) < 0 && b.part(i) == b.part(j)) continue;
        const double s = b.dist2(image.xyz[j], k.xyz[i]);
        const double lim = b.radius[i] + b.radius[j] + 0.3;
        if (s > 0.4 && s < lim * lim) return true;
      }
    }
  }
  return false;
}

// A molecule on a site of order 4 or more may have images bonded only to
// other images (the product of the two 2-folds of a 222 site): the codes
// that reach them, to append to those bonded to the asymmetric unit. The
// molecule counts as finite when every product of two codes taken puts each
// atom where a code already did; a chain or network that runs out of the
// cells searched, or needs more codes than an EQUIV line holds, gets none.
static std::vector<std::string> images_of_images(const BondTest& b, const std::vector<zerna::SymCode>& codes,
                                                 std::vector<PlacedImage> taken, std::set<std::string> seen,
                                                 std::vector<std::vector<std::array<double, 3>>> placed) {
  constexpr size_t kMaxCodes = 12;
  std::vector<std::string> out;
  for (bool grew = true; grew;) {
    grew = false;
    for (const zerna::SymCode& c : codes) {
      if (seen.count(c.code)) continue;
      PlacedImage image = placed_image(b, c);
      if (!bonds_to_images(b, image, taken, placed)) continue;
      // `taken` holds the identity besides the codes.
      if (taken.size() >= kMaxCodes + 1) return {};
      seen.insert(c.code);
      out.push_back(c.code);
      for (size_t j = 0; j < b.n(); ++j) placed[j].push_back(image.xyz[j]);
      taken.push_back(std::move(image));
      grew = true;
    }
  }
  if (out.empty()) return out;
  for (const PlacedImage& g : taken)
    for (const PlacedImage& h : taken) {
      std::array<std::array<double, 3>, 3> R{};
      std::array<double, 3> t = g.t;
      for (size_t r = 0; r < 3; ++r)
        for (size_t k = 0; k < 3; ++k) {
          t[r] += g.R[r][k] * h.t[k];
          for (size_t l = 0; l < 3; ++l) R[r][k] += g.R[r][l] * h.R[l][k];
        }
      const auto xyz = b.image(R, t);
      for (size_t j = 0; j < b.n(); ++j) {
        bool met = false;
        for (const auto& q : placed[j]) met = met || b.dist2(q, xyz[j]) <= 0.01;
        if (!met) return {};
      }
    }
  return out;
}

// The symmetry codes that bring an atom of the asymmetric unit within
// bonding distance of another, found on the model Zerna read; one code for
// each such image. Then the codes of images bonded only to images, when
// they complete a finite molecule.
std::vector<std::string> bond_codes(ImportState& st, zerna::ZernaState& zs, const std::vector<int>& parts) {
  std::vector<std::string> out;
  const BondTest b(zs, parts);
  // The images of every atom under the identity and the codes kept.
  auto placed = b.identity();
  std::set<std::string> seen;
  // Files often keep a molecule whole across the cell edge, or away from
  // the cell: the shifts tried follow the atoms.
  std::vector<int> all;
  float reach = 0.0f;
  for (size_t j = 0; j < b.n(); ++j) {
    all.push_back(static_cast<int>(j) + 1);
    reach = std::max(reach, b.radius[j]);
  }
  std::vector<zerna::UnwritableImage> beyond;
  const std::vector<zerna::SymCode> codes =
      zerna::symmetry_codes_reaching(zs, all, all, 2.0f * reach + 0.3f, 1, false, &beyond);
  for (const zerna::UnwritableImage& u : beyond) {
    zerna::Vec3 t = u.t;
    for (size_t k = 0; k < 3; ++k) t[k] += static_cast<float>(u.shift[k]);
    if (!b.bonds(b.image(u.R, t), placed, u.op)) continue;
    const auto label = [&](int a) { return trim(zs.params.ATOME[static_cast<size_t>(a - 1)].NAME); };
    errorw(st, 0, "BONDED ATOMS LIE TOO MANY CELLS APART FOR AN ORTEP SYMMETRY CODE",
           "atom " + label(u.atom) + " of file " + rtrim(st.files.input) + " bonds to the image of " +
               label(u.partner) + " under " + u.op + " shifted by " + std::to_string(u.shift[0]) + " " +
               std::to_string(u.shift[1]) + " " + std::to_string(u.shift[2]) +
               " cells, and a code holds shifts -4 to +4 only",
           "move the atoms by whole cells nearer to the cell 0..1, or give the codes (or NONE) in the answers");
  }
  std::vector<PlacedImage> taken(1);
  for (size_t r = 0; r < 3; ++r) taken[0].R[r][r] = 1.0;
  taken[0].xyz = b.image(taken[0].R, taken[0].t);
  for (const zerna::SymCode& c : codes) {
    const auto image = b.image(c.R, c.t);
    // A code counts by the bonded atoms it puts where no earlier code did:
    // Zerna's bond search drops a copy within 0.1 A of one of the same atom,
    // and a repeated image adds nothing but length to the EQUIV line.
    if (b.bonds(image, placed, c.code) && seen.insert(c.code).second) {
      out.push_back(c.code);
      for (size_t j = 0; j < b.n(); ++j) placed[j].push_back(image[j]);
      taken.push_back(placed_image(b, c));
    }
  }
  if (out.empty()) return out;
  for (const std::string& c : images_of_images(b, codes, taken, seen, placed)) out.push_back(c);
  return out;
}

// A given code that names an operator but puts no atom within bonding
// distance of the asymmetric unit completes no bond, and the axes are then
// built without the partners the user meant: told, and the import goes on.
void notice_codes_without_bonds(ImportState& st, zerna::ZernaState& zs, const std::vector<std::string>& codes) {
  const std::vector<int> parts = disorder_parts(st, zs);
  const BondTest b(zs, parts);
  const auto placed = b.identity();
  std::vector<std::string> idle;
  for (const std::string& c : codes) {
    zerna::Mat3f R{};
    std::array<float, 3> t{};
    zerna::SymCodeError err;
    // The identity is no image.
    if (zerna::clean_code(c) == "55501") continue;
    if (!zerna::decode_ortep(zs.symmmodule, zerna::clean_code(c), "", R, t, err)) continue;
    if (!b.bonds(b.image(R, t), placed, zerna::clean_code(c))) idle.push_back(c);
  }
  if (idle.empty()) return;
  std::string found;
  for (const std::string& c : bond_codes(st, zs, parts)) found += " " + c;
  for (const std::string& c : idle) {
    const std::string text = "molecular symmetry code " + c + " (given " + st.options.symcodes_from +
                             ") joins no atom of the asymmetric unit to a bonded partner; codes that do:" +
                             (found.empty() ? std::string(" none") : found);
    st.io.to_log(" NOTICE: " + text);
    st.io.to_console(" NOTICE: " + text);
    ++st.options.notices;
  }
}

// Origin label of the input format.
std::string origin(char f) {
  switch (f) {
    case 'P': return "PDB";
    case 'C': return "CIF";
    case 'X': return "XYZ";
    case 'F': return "SDF";
    case 'M': return "Zerna";
    case 'D': return "XD";
    case 'L': return "MOLLY";
    default: return "SHELXL";
  }
}

std::string header_lines(const ImportState& st) {
  const std::time_t now = std::time(nullptr);
  char date[16] = "";
  std::strftime(date, sizeof date, "%d/%m/%Y", std::localtime(&now));
  std::string h = "! Parameters from " + origin(st.options.format) + "  file: " + rtrim(st.files.input) + "\n" +
                  "! Creation date: " + date + "\n";
  return h;
}

// The output under a temporary name beside it, renamed when whole: a run
// stopped on the way leaves neither a cut file nor a damaged older one.
void publish(ImportState& st, const std::string& text) {
  const std::string& path = st.files.outpath;
  // The answers keep the output name apart from the inputs; this holds
  // against any other way of naming the same file.
  for (const InputFile* in : {&st.input, &st.input2})
    if (!in->path.empty() && zerna::same_file(path, in->path))
      errorw(st, 0, "THE OUTPUT FILE IS AN INPUT FILE : " + path, "file " + in->path + " would be replaced",
             "give the output file a name of its own");
  std::string why;
  if (zlib::write_whole(path, text, &why)) return;
  errorw(st, 0, "ERROR WRITING OUTPUT FILE", "file " + path, why + "; nothing was written under that name");
}

// Disorder flag of atom i (0-based) of the model Zerna read: the reader's
// flag, or for a parameter file a final a..d of a partly occupied atom.
int disorder_flag(const ImportState& st, const zerna::AtomRec& a, size_t i) {
  if (st.options.format != 'M' && i < st.model.atoms.size()) return st.model.atoms[i].disorder;
  return zlib::disorder_part_of_name(a.NAME, a.CHEM, a.OCC);
}

// Displacements of the file that are not positive definite, checked as
// read (Zerna's reader already lifts a tensor with a negative diagonal
// term): a tensor, or an isotropic U (B) at or below zero. XYZ and SDF
// files give no displacements, so their zeros are no fault of the file.
static void warn_not_positive(ImportState& st, const zerna::ZernaState& zs) {
  const bool given = st.options.format != 'X' && st.options.format != 'F';
  std::string names, lifted;
  for (const ImpAtom& a : st.model.atoms) {
    if (a.utype == 1) {
      if (a.u[0] < 0.0 || (given && a.u[0] == 0.0)) names += " " + rtrim(a.name);
      continue;
    }
    if (a.utype != 2) continue;
    std::array<float, 6> held{};
    for (size_t k = 0; k < 6; ++k) held[k] = static_cast<float>(a.u[k]) * zs.cellmodule.UIJFAC[k];
    if (zerna::tensor_positive_definite(zs.cellmodule, held)) continue;
    names += " " + rtrim(a.name);
    if (a.u[0] < 0.0 || a.u[1] < 0.0 || a.u[2] < 0.0) lifted += " " + rtrim(a.name);
  }
  if (names.empty()) return;
  std::vector<std::string> lines = {" WARNING: displacement tensor not positive definite for atoms:" + names};
  if (!lifted.empty())
    lines.push_back("          written raised to the nearest positive-definite tensor (a negative U11, U22 or U33):" + lifted);
  for (const std::string& l : lines) {
    st.io.to_console(l);
    st.io.to_log(l);
  }
  ++st.options.warnings;
}

// Anisotropic tensors of atoms on special positions that the site's own
// operators do not leave alone (U12 on a 2-fold along b, U11 != U22 on a
// 4-fold): written as read, named so that the user sees why a constrained
// refinement starts elsewhere. 1e-4 A^2 spares the rounding of the file.
static void notice_off_site_tensors(ImportState& st, const zerna::ZernaState& zs) {
  if (!st.model.have_cell) return;
  std::vector<zerna::SpaceOp> ops;
  std::string names;
  for (const ImpAtom& a : st.model.atoms) {
    if (a.utype != 2) continue;
    if (ops.empty()) ops = zerna::space_group_ops(zs.symmmodule);
    const std::vector<zerna::SpaceOp> site = zerna::site_operators(ops, zs.cellmodule.GDIRECT, a.xyz);
    if (site.size() <= 1) continue;
    std::array<double, 6> beta{};
    for (size_t k = 0; k < 6; ++k) beta[k] = a.u[k] * zs.cellmodule.UIJFAC[k];
    if (zerna::tensor_off_site(site, beta, zs.cellmodule.UIJFAC)) names += " " + rtrim(a.name);
  }
  if (names.empty()) return;
  const std::string l = " NOTICE: displacement tensor off the symmetry of its site, written as read, for atoms:" + names;
  st.io.to_console(l);
  st.io.to_log(l);
  ++st.options.notices;
}

// Atoms on one another or on a symmetry image of one another.
static std::vector<int> disorder_parts(const ImportState& st, const zerna::ZernaState& zs) {
  std::vector<int> parts;
  for (int i = 0; i < zs.params.NATOM; ++i)
    parts.push_back(disorder_flag(st, zs.params.ATOME[static_cast<size_t>(i)], static_cast<size_t>(i)));
  return parts;
}

static void warn_overlaps(ImportState& st, zerna::ZernaState& zs) { warn_site_overlaps(st, zs, disorder_parts(st, zs)); }

// The import's own bonds over the expanded list Zerna built, listed in the
// log; atoms of fewer than two bonds get their extra neighbours.
ImportBonds list_bonds(ImportState& st, zerna::ZernaState& zs) {
  const zerna::Connectivity& c = zerna::molec(zs);
  BondInput in;
  const auto& at = zs.params.ATOME;
  for (int i = 0; i < zs.params.NATOM; ++i) {
    const zerna::AtomRec& a = at[static_cast<size_t>(i)];
    in.atoms.push_back(
        {pad(a.NAME, 5), pad(a.RESNAM, 3), a.CHEM, a.NRES, disorder_flag(st, a, static_cast<size_t>(i)), a.OCC});
  }
  in.entry_atom.assign(c.equiv.begin(), c.equiv.end());
  in.entry_code.assign(c.ibcent.begin(), c.ibcent.end());
  const zgeom::GeomModel gm = zerna::geom_model_ext(zs);
  in.dist = [gm](int i, int j) { return zgeom::dist_nowarn(gm, i, j); };
  in.log = [&st](const std::string& l) { st.io.to_log(l); };
  ImportBonds b = import_bonds(in);
  bondsprint(in, b);
  // A hydrogen bonded to two heavy atoms (donor and acceptor of a short
  // hydrogen bond) has no X-H bond of its own: say so before any rule is
  // written for it.
  for (int i = 1; i <= zs.params.NATOM && static_cast<size_t>(i) <= b.count.size(); ++i) {
    if (!zlib::is_hydrogen_isotope(upper(pad(in.atoms[static_cast<size_t>(i - 1)].chem, 2)))) continue;
    std::string partners;
    int heavy = 0;
    for (int k = 0; k < b.count[static_cast<size_t>(i - 1)] && k < kImportMaxPartners; ++k) {
      const int e = b.partner[static_cast<size_t>(i - 1)][static_cast<size_t>(k)];
      if (e < 1 || static_cast<size_t>(e) > in.entry_atom.size()) continue;
      const int a = in.entry_atom[static_cast<size_t>(e - 1)];
      if (a < 1 || zlib::is_hydrogen_isotope(upper(pad(in.atoms[static_cast<size_t>(a - 1)].chem, 2)))) continue;
      ++heavy;
      partners += (partners.empty() ? "" : " and ") + trim(in.atoms[static_cast<size_t>(a - 1)].name) + " at " +
                  trim(fio::fmt_f(in.dist(i, e), 6, 3)) + " A";
    }
    if (heavy < 2) continue;
    st.io.to_log(" NOTICE: hydrogen " + trim(in.atoms[static_cast<size_t>(i - 1)].name) + " is bonded to " + partners +
                 ": a hydrogen shared by two atoms (a short hydrogen bond); Zerna's PREP CONS and PREP REST give it "
                 "no X-H distance or angle rule, and a riding displacement on the nearer atom only");
    ++st.options.notices;
  }
  return b;
}

// The atoms whose new frame differs from the one their multipole
// populations were refined in lose those populations (valence and
// monopole, which no frame orients, stay); console and log say which.
void zero_moved_multipoles(ImportState& st, zerna::ZernaState& zs, const std::vector<std::array<float, 9>>& old_frames) {
  zerna::coordsys_zerna(zs);
  const auto& now = zs.local_frames.frames;
  int zeroed = 0;
  for (int i = 0; i < zs.params.NATOM; ++i) {
    zerna::AtomRec& a = zs.params.ATOME[static_cast<size_t>(i)];
    bool any = false;
    for (size_t k = 1; k < a.PLM.size(); ++k) any = any || a.PLM[k] != 0.0f;
    if (!any) continue;
    bool same = static_cast<size_t>(i) < old_frames.size() && static_cast<size_t>(i) < now.size();
    for (size_t k = 0; same && k < 9; ++k)
      same = std::fabs(old_frames[static_cast<size_t>(i)][k] - now[static_cast<size_t>(i)][k]) < 1e-4f;
    if (same) continue;
    for (size_t k = 1; k < a.PLM.size(); ++k) a.PLM[k] = 0.0f;
    ++zeroed;
    st.io.to_log(" atom " + rtrim(a.NAME) + ": new local axes, its multipole populations set to 0");
  }
  const std::string l = zeroed == 0 ? std::string(" new local axes: every frame is the file's, multipole populations kept")
                                    : " new local axes for " + std::to_string(zeroed) +
                                          " atoms: their multipole populations are set to 0";
  st.io.to_console(l);
  st.io.to_log(l);
}

// The atom that holds each atom's site (0: the atom holds its own).
std::vector<int> shared_site_holders(const ImportState& st, zerna::ZernaState& zs) {
  std::vector<int> parts;
  for (int i = 0; i < zs.params.NATOM; ++i)
    parts.push_back(disorder_flag(st, zs.params.ATOME[static_cast<size_t>(i)], static_cast<size_t>(i)));
  return site_holders(zs, parts);
}

// An entry whose atom shares a site it does not hold.
bool held_elsewhere(zerna::AxesContext& cx, const std::vector<int>& holders, int e) {
  const int a = zerna::unique_atom(cx, e);
  return a >= 1 && static_cast<size_t>(a) <= holders.size() && holders[static_cast<size_t>(a - 1)] != 0;
}

// A site shared by two atoms is one partner: the atom that holds it. Where
// Zerna's table leaves the holder out (magnesium beside iron), the site is
// no partner at all, as a site of magnesium alone would not be.
// Entries i and e of one negative disorder part (`parts`, per atom) in two
// copies of the asymmetric unit: the part overlaps its own image there,
// and the two are no bond, whatever their distance.
bool across_own_image(const zerna::Connectivity& t, const std::vector<int>& parts, int i, int e) {
  auto part = [&](int entry) {
    const int a = t.equiv[static_cast<size_t>(entry - 1)];
    return a >= 1 && static_cast<size_t>(a) <= parts.size() ? parts[static_cast<size_t>(a - 1)] : 0;
  };
  if (e < 1 || e > t.natoms_ext || part(i) >= 0 || part(i) != part(e)) return false;
  return pad(t.ibcent[static_cast<size_t>(i - 1)], 8).substr(3) != pad(t.ibcent[static_cast<size_t>(e - 1)], 8).substr(3);
}

void drop_held_partners(zerna::ZernaState& zs, zerna::AxesContext& cx, zerna::Connectivity& t,
                        const std::vector<int>& holders, const std::vector<int>& parts) {
  bool changed = false;
  for (int i = 1; i <= t.natoms_ext && static_cast<size_t>(i) <= t.bond.size(); ++i)
    changed = zerna::drop_partners(cx, t, i, [&](int e) {
                return held_elsewhere(cx, holders, e) || across_own_image(t, parts, i, e);
              }) > 0 ||
              changed;
  if (!changed) return;
  // The keys and the partners' order again, without the dropped atoms. The
  // edited table may hold no keys: they are made for the sort only.
  const size_t n = static_cast<size_t>(std::max(t.natoms_ext, 0));
  if (t.bond.size() < n || t.bondchemz.size() < n || t.nbonds.size() < n) return;
  std::vector<std::array<float, zerna::kMaxBonds>> dists(n);
  for (int i = 1; i <= t.natoms_ext; ++i)
    for (int k = 0; k < zerna::bond_count(t, i); ++k)
      dists[static_cast<size_t>(i - 1)][static_cast<size_t>(k)] =
          zerna::dist_nowarn(cx, i, t.bond[static_cast<size_t>(i - 1)][static_cast<size_t>(k)]);
  const size_t keys = t.envatom.size();
  if (keys < n) t.envatom.resize(n);
  zerna::bondsort(zs, t, dists);
  if (keys < n) t.envatom.resize(keys);
}

// Zerna's bond table lists an alkali or alkaline-earth metal from the
// metal's side only, so an atom whose every neighbour is such a metal (the
// anion of rock salt or periclase) has no partner there, and its frame
// would rest on contacts of the asymmetric unit alone. For the axes such an
// entry takes the entries that list it, in the order the table sorts
// partners: heavier first, then the greater environment key, then nearer.
// An ordered atom bonded to two disorder parts keeps one part's partners.
zerna::Connectivity axes_bond_table(zerna::ZernaState& zs, zerna::AxesContext& cx, const std::vector<int>& holders,
                                    const std::vector<int>& parts) {
  zerna::Connectivity held = cx.bonds();
  drop_held_partners(zs, cx, held, holders, parts);
  const zerna::Connectivity& molec = held;
  zerna::Connectivity t = molec;
  const int n = t.natoms_ext;
  auto chem = [&](int e) {
    const int a = t.equiv[static_cast<size_t>(e - 1)];
    return a >= 1 && a <= cx.params.NATOM ? pad(cx.params.ATOME[static_cast<size_t>(a - 1)].CHEM, 4) : std::string(4, ' ');
  };
  auto z = [&](int e) { return zlib::zatomic(chem(e).substr(0, 2)); };
  std::vector<std::vector<int>> listed_by(static_cast<size_t>(std::max(n, 0)));
  for (int j = 1; j <= n; ++j) {
    if (chem(j).find("_c") != std::string::npos) continue;  // a core part is nobody's partner
    if (held_elsewhere(cx, holders, j)) continue;
    for (int k = 1; k <= zerna::bond_count(molec, j); ++k) {
      const int p = zerna::bond_partner(molec, j, k);
      if (p < 1 || p > n || zerna::bond_count(molec, p) != 0) continue;
      std::vector<int>& l = listed_by[static_cast<size_t>(p - 1)];
      if (l.size() < static_cast<size_t>(zerna::kMaxBonds)) l.push_back(j);
    }
  }
  for (int i = 1; i <= n; ++i) {
    std::vector<int>& l = listed_by[static_cast<size_t>(i - 1)];
    if (l.empty()) continue;
    std::vector<float> d;
    for (int j : l) d.push_back(zerna::dist_nowarn(cx, i, j));
    std::vector<size_t> order(l.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
      const int zx = z(l[x]), zy = z(l[y]);
      if (zx != zy) return zx > zy;
      const std::string ex = zerna::env_key(molec, l[x]), ey = zerna::env_key(molec, l[y]);
      if (ex != ey) return ex > ey;
      return d[x] < d[y];
    });
    const size_t ii = static_cast<size_t>(i - 1);
    std::vector<int> zs;
    for (size_t k = 0; k < order.size(); ++k) {
      const int j = l[order[k]];
      t.bond[ii][k] = j;
      t.bondchemz[ii][k] = z(j);
      zs.push_back(z(j));
      const std::string el = chem(j).substr(0, 2);
      if (zlib::is_hydrogen_isotope(el)) ++t.nbond_h[ii];
      else if (el == "C ") ++t.nbond_c[ii];
      else if (el == "N ") ++t.nbond_n[ii];
      else if (el == "O ") ++t.nbond_o[ii];
    }
    t.nbonds[ii] = static_cast<int32_t>(l.size());
    std::string key;
    for (int v : zs) key += fio::fmt_i(v, 2, 2);  // already heaviest first
    t.envatom[ii] = key.substr(0, std::min<size_t>(20, key.size()));
  }
  zerna::keep_one_part_partners(cx, t);
  return t;
}

bool axis_pair(zerna::AxesContext& cx, int i, int a, int b) {
  if (a == 0 || b == 0 || a == b) return false;
  const float t = zerna::angle_nowarn(cx, a, i, b);
  return t >= zerna::kAxisLow && t <= zerna::kAxisHigh;
}

// Atoms a and b exactly in line with atom i (to the rounding of the
// coordinates): a frame on them has no X axis at all, where one merely
// outside the angle window is poor but defined.
bool collinear(zerna::AxesContext& cx, int i, int a, int b) {
  if (a == 0 || b == 0 || a == b) return a != 0 && a == b;
  const float t = zerna::angle_nowarn(cx, a, i, b);
  return t < 0.05f || t > 179.95f;
}

// Two axis atoms for atom i that are not in line with it: `first` when
// given, else the first candidate, then the next candidate inside the
// angle window, or the next one when none is. Candidates: the import's
// bonds and extra neighbours of i, then every other entry of the expanded
// list, nearer first, hydrogens last. One candidate alone: that one; none:
// an empty answer.
std::vector<int> frame_on_neighbours(zerna::AxesContext& cx, int i, int first,
                                     const std::array<int, kImportMaxPartners>& bp, const std::vector<int>& holders) {
  const int n = cx.bonds().natoms_ext;
  // Atoms of another disorder part than i's are alternatives, not neighbours.
  const int own_part = zerna::disorder_part(cx, i);
  auto other_part = [&](int e) {
    const int p = zerna::disorder_part(cx, e);
    return own_part != 0 && p != 0 && p != own_part;
  };
  std::vector<int> cand;
  for (int p : bp)
    if (p >= 1 && p <= n && p != i && !other_part(p)) cand.push_back(p);
  std::vector<int> rest;
  std::vector<float> d(static_cast<size_t>(std::max(n, 0)), 0.0f);
  for (int j = 1; j <= n; ++j) {
    if (j == i || other_part(j) || held_elsewhere(cx, holders, j)) continue;
    d[static_cast<size_t>(j - 1)] = zerna::dist_nowarn(cx, i, j);
    if (d[static_cast<size_t>(j - 1)] >= 0.1f) rest.push_back(j);
  }
  auto hydrogen = [&](int e) {
    const int a = zerna::unique_atom(cx, e);
    return a >= 1 && zlib::is_hydrogen_isotope(cx.params.ATOME[static_cast<size_t>(a - 1)].CHEM);
  };
  std::stable_sort(rest.begin(), rest.end(), [&](int x, int y) {
    if (hydrogen(x) != hydrogen(y)) return !hydrogen(x);
    return d[static_cast<size_t>(x - 1)] < d[static_cast<size_t>(y - 1)];
  });
  cand.insert(cand.end(), rest.begin(), rest.end());
  if (first == 0 && !cand.empty()) first = cand.front();
  for (int c : cand)
    if (axis_pair(cx, i, first, c)) return {first, c};
  // All in line (a linear molecule on its own): the nearest two stand.
  for (int c : cand)
    if (c != first) return {first, c};
  if (first != 0) return {first};
  return {};
}

// An axis atom outside the bond table: an atom of the asymmetric unit at
// an ORTEP code ("" the atom itself).
struct CodedAxisAtom {
  int atom = 0;
  std::string code;
};

// Atom i in line with every neighbour of its molecule (a linear molecule
// on its own, or on an axis of the crystal that holds the whole molecule):
// its X axis takes the nearest image, in the cells around, of an atom that
// is not in line with i and entry `first`, non-hydrogens before hydrogens;
// equal distances keep the codes' order. None found: atom 0.
CodedAxisAtom off_line_image(zerna::ZernaState& zs, zerna::AxesContext& cx, int i, int first,
                             const std::vector<int>& holders) {
  CodedAxisAtom best;
  zerna::Vec3f xi{}, xf{};
  if (!zerna::entry_position(cx, i, xi) || !zerna::entry_position(cx, first, xf)) return best;
  const zerna::Mat3f& G = cx.cell.GDIRECT;
  auto dot = [&](const std::array<double, 3>& u, const std::array<double, 3>& v) {
    double s = 0.0;
    for (size_t r = 0; r < 3; ++r)
      for (size_t c = 0; c < 3; ++c) s += u[r] * static_cast<double>(G[r][c]) * v[c];
    return s;
  };
  const std::array<double, 3> u = {xf[0] - static_cast<double>(xi[0]), xf[1] - static_cast<double>(xi[1]),
                                   xf[2] - static_cast<double>(xi[2])};
  const double uu = dot(u, u);
  if (!(uu > 0.0)) return best;
  const int own_part = zerna::disorder_part(cx, i);
  const double degree = std::acos(-1.0) / 180.0;
  const double lo = std::cos(static_cast<double>(zerna::kAxisLow) * degree),
               hi = std::cos(static_cast<double>(zerna::kAxisHigh) * degree);
  double best_d = 0.0;
  bool best_h = true;
  // Every atom has an image within half the cell's edge sum of any point.
  std::vector<int> all;
  for (int j = 1; j <= zs.params.NATOM; ++j) all.push_back(j);
  const auto& abc = zs.cellmodule.ABC;
  const float around = 0.5f * (abc[0] + abc[1] + abc[2]);
  for (const zerna::SymCode& c : zerna::symmetry_codes_reaching(zs, {i}, all, around, 1, true)) {
    for (int j = 1; j <= zs.params.NATOM; ++j) {
      const zerna::AtomRec& a = zs.params.ATOME[static_cast<size_t>(j - 1)];
      if (held_elsewhere(cx, holders, j)) continue;
      const int part = zerna::disorder_part(cx, j);
      if (own_part != 0 && part != 0 && part != own_part) continue;
      std::array<double, 3> v{};
      for (size_t r = 0; r < 3; ++r) {
        v[r] = c.t[r] - static_cast<double>(xi[r]);
        for (size_t k = 0; k < 3; ++k) v[r] += c.R[r][k] * static_cast<double>(a.XYZ[k]);
      }
      const double vv = dot(v, v);
      if (vv < 0.01) continue;  // the atom itself, or a copy on its site
      const double cosine = dot(u, v) / std::sqrt(uu * vv);
      if (cosine > lo || cosine < hi) continue;
      const double d = std::sqrt(vv);
      const bool h = zlib::is_hydrogen_isotope(a.CHEM);
      if (best.atom != 0 && (h && !best_h)) continue;
      if (best.atom != 0 && h == best_h && d >= best_d - 1.0e-4) continue;
      best.atom = j;
      best.code = zlib::is_identity_code(c.code) ? "" : c.code;
      best_d = d;
      best_h = h;
    }
  }
  return best;
}

}  // namespace

std::string draft_parameter_text(const ImportState& st, const std::vector<std::string>& equiv, const KappaSets& kappa) {
  const ImportModel& m = st.model;
  std::ostringstream o;
  o << "! Parameters from " << rtrim(st.files.input) << "\n";
  if (!m.sgsymbol.empty()) o << "! SPACE GROUP " << m.sgsymbol << "\n";
  if (m.temperature > 0.0) o << "! TEMPERATURE " << num(m.temperature, 9, 2) << " K\n";
  o << "CELL";
  for (size_t k = 0; k < 6; ++k) o << " " << num(m.cell[k], 9, k < 3 ? 5 : 4);
  o << " " << num(m.wavelength, 9, 5) << "\n";
  o << "ZERR";
  for (size_t k = 0; k < 6; ++k) o << " " << num(m.cellsig[k], 9, k < 3 ? 5 : 4);
  o << "\n";
  const SymmSection s = symm_section(m.ops);
  o << "SYMM " << s.cards.size() << " " << s.lattice << (s.centro ? " CENTRO" : "") << "\n";
  for (const std::string& c : s.cards) o << c << "\n";
  if (!equiv.empty()) {
    o << "EQUIV";
    for (const std::string& c : equiv) o << " " << c;
    o << "\n";
  }
  o << "SCALE 1 " << num(m.scale, 10, 6) << "\nFMULT 1.0\nUOVER 0.0 ISO\n";
  const size_t n = m.atoms.size();
  const KappaSets& ks = kappa;
  o << "KAPPA " << ks.values.size() << "\n";
  for (const auto& [k1, k2] : ks.values) o << " " << num(k1 > 0.0 ? k1 : 1.0, 9, 6) << " " << num(k2 > 0.0 ? k2 : 1.0, 9, 6) << "\n";
  o << "DUMMY 0\nATOMS " << n << "\n";
  for (size_t i = 0; i < n; ++i) {
    const ImpAtom& a = m.atoms[i];
    o << "ATOM " << i + 1 << " " << a.name << " " << pad(a.resname, 3) << " " << a.resnum;
    for (size_t k = 0; k < 3; ++k) o << " " << num(a.xyz[k], 10, 6);
    o << " " << num(a.occ, 7, 4) << " " << a.mult << " " << a.chem << "\n";
    // Placeholder axes: the automatic ones replace them.
    const size_t p1 = i == 0 ? 1 : 0, p2 = i <= 1 ? 2 : 1;
    // By atom number: names repeat from one residue to the next, and the
    // residue-qualified form cannot name an atom of a negative residue.
    auto number = [](size_t k) { return std::to_string(k + 1); };
    std::string n1 = number(p1 < n ? p1 : i), n2 = number(p2 < n ? p2 : i);
    // Fewer than three atoms leave no distinct pair to point at (a dipole
    // atom's second axis atom would be repaired to a missing atom 3): the
    // atom's own images one cell along a and b always are.
    if (n < 3) {
      n1 = number(i) + "_SYM65501";
      n2 = number(i) + "_SYM56501";
    }
    o << "ZX " << n1 << " " << n2 << " " << kLevel[a.level] << " K" << ks.set[i] << "\n";
    if (a.utype == 2) {
      o << "UANI";
      for (size_t k = 0; k < 6; ++k) o << " " << num(a.u[k], 10, 6);
    } else {
      o << "UISO " << num(a.u[0], 10, 6);
    }
    o << "\n" << num(a.pval, 8, 4) << " 0.0";
    const int first = a.level >= 3 ? 8 : a.level == 2 ? 3 : 0;
    for (int k = 0; k < first; ++k) o << " 0.0";
    o << "\n";
    const int more[3] = {7, 9, 11};
    for (int l = 4; l <= a.level; ++l) {
      for (int k = 0; k < more[l - 4]; ++k) o << (k ? " " : "") << "0.0";
      o << "\n";
    }
  }
  o << "STOP\n";
  return o.str();
}

// A coefficient in a nine-column field of the ANHAR section, with as many
// decimals as fit.
static std::string anh_field(double v) {
  for (int d = 6; d > 0; --d) {
    const std::string t = num(v, 9, d);
    if (t.find('*') == std::string::npos) return t;
  }
  return fio::fmt_e(v, 9, 2, 0, 1);
}

// The ANHAR section of the atoms with Gram-Charlier terms: one highest
// order for all (lower ones padded with zeros); each order from a new line,
// eight fields of nine columns per line.
static std::string anharmonic_section(const std::vector<ImpAtom>& atoms) {
  int nanh = 0, maxo = 0;
  for (const ImpAtom& a : atoms)
    if (a.anh_order >= 3) ++nanh, maxo = std::max(maxo, a.anh_order);
  if (nanh == 0) return "";
  std::ostringstream o;
  o << "ANHAR " << nanh << " " << maxo << "\n";
  const size_t counts[4] = {10, 15, 21, 28};
  for (size_t i = 0; i < atoms.size(); ++i) {
    const ImpAtom& a = atoms[i];
    if (a.anh_order < 3) continue;
    o << i + 1 << "  ! " << a.name << "\n";
    size_t at = 0;
    for (int order = 3; order <= maxo; ++order) {
      const size_t n = counts[order - 3];
      for (size_t k = 0; k < n; ++k) {
        o << anh_field(at + k < a.anh.size() ? a.anh[at + k] : 0.0);
        if (k % 8 == 7 || k + 1 == n) o << "\n";
      }
      at += n;
    }
  }
  return o.str();
}

// The first parameter file of a multipole model (XD, MOLLY): its own axes
// (on atom numbers; beyond the atoms, the dummy atoms), kappa sets,
// populations, scale factors and extinction. MOLLY files hold no cell: a
// cubic stand-in lets Zerna's reader and writer work on the atoms, whose
// written form does not depend on it.
static std::string multipole_draft_text(ImportState& st, const std::vector<std::string>& equiv) {
  const ImportModel& m = st.model;
  const int n = static_cast<int>(m.atoms.size());
  const int nd = static_cast<int>(m.dummies.size());
  std::ostringstream o;
  o << "! Parameters from " << rtrim(st.files.input) << "\n";
  if (!m.sgsymbol.empty()) o << "! SPACE GROUP " << m.sgsymbol << "\n";
  if (m.temperature > 0.0) o << "! TEMPERATURE " << num(m.temperature, 9, 2) << " K\n";
  if (m.have_cell) {
    o << "CELL";
    for (size_t k = 0; k < 6; ++k) o << " " << num(m.cell[k], 9, k < 3 ? 5 : 4);
    o << " " << num(m.wavelength, 9, 5) << "\n";
    o << "ZERR";
    for (size_t k = 0; k < 6; ++k) o << " " << num(m.cellsig[k], 9, k < 3 ? 5 : 4);
    o << "\n";
    const SymmSection s = symm_section(m.ops);
    o << "SYMM " << s.cards.size() << " " << s.lattice << (s.centro ? " CENTRO" : "") << "\n";
    for (const std::string& c : s.cards) o << c << "\n";
  } else {
    o << "CELL 10.0 10.0 10.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X, Y, Z\n";
  }
  if (!equiv.empty()) {
    o << "EQUIV";
    for (const std::string& c : equiv) o << " " << c;
    o << "\n";
  }
  o << "SCALE " << m.scales.size();
  for (double v : m.scales) o << " " << num(v, 12, 6);
  if (!m.scale_mode.empty()) o << " " << m.scale_mode;
  o << "\nFMULT 1.0\nUOVER 0.0 ISO\nEXTIN";
  if (m.extinctions.empty()) {
    o << " " << num(m.extinction, 12, 6) << "\n";
  } else {
    for (double e : m.extinctions) o << " " << num(e, 12, 6);
    o << " ANIS\n";
  }
  o << "DUMMY " << nd << "\n";
  for (int k = 0; k < nd; ++k) {
    const auto& x = m.dummies[static_cast<size_t>(k)];
    o << "DUMY " << num(x[0], 10, 6) << " " << num(x[1], 10, 6) << " " << num(x[2], 10, 6) << " D" << k + 1 << "\n";
  }
  const bool level = !m.kprime.empty();
  o << "KAPPA " << m.kappas.size() << (level ? " LEVEL" : "") << "\n";
  for (size_t k = 0; k < m.kappas.size(); ++k) {
    o << " " << num(m.kappas[k].first, 9, 6);
    if (level)
      for (double kp : m.kprime[k]) o << " " << num(kp, 9, 6);
    else
      o << " " << num(m.kappas[k].second, 9, 6);
    o << "\n";
  }
  auto ref = [&](int k, const std::string& code) {
    if (k > n) return "D" + std::to_string(k - n);
    const std::string t = std::to_string(m.atoms[static_cast<size_t>(k - 1)].resnum) + "_" + m.atoms[static_cast<size_t>(k - 1)].name;
    return code.empty() ? t : t + "_SYM" + code;
  };
  // An image of the atom itself (a frame along its site's axes) is another atom.
  auto image = [](const std::string& code) { return !zlib::is_identity_code(code); };
  o << "ATOMS " << n << "\n";
  for (int i = 1; i <= n; ++i) {
    const ImpAtom& a = m.atoms[static_cast<size_t>(i - 1)];
    for (int j : {0, 1}) {
      const int k = j == 0 ? a.ax1 : a.ax2;
      if (k < 1 || k > n + nd || (k == i && !image(a.axsym[static_cast<size_t>(j)])))
        errorw(st, 0, "AXIS ATOM " + std::to_string(k) + " OF ATOM " + a.name + " IS NOT ANOTHER ATOM OF THE FILE",
               "file " + rtrim(st.files.input) + "   line " + std::to_string(a.line),
               "atoms 1 to " + std::to_string(n) + (nd > 0 ? ", dummy atoms " + std::to_string(n + 1) + " to " + std::to_string(n + nd) : std::string()));
    }
    if (a.kapset < 1 || a.kapset > static_cast<int>(m.kappas.size()))
      errorw(st, 0, "KAPPA SET " + std::to_string(a.kapset) + " OF ATOM " + a.name + " IS NOT IN THE FILE",
             "file " + rtrim(st.files.input) + "   line " + std::to_string(a.line), "");
    o << "ATOM " << i << " " << a.name << " " << pad(a.resname, 3) << " " << a.resnum;
    for (size_t k = 0; k < 3; ++k) o << " " << num(a.xyz[k], 10, 6);
    o << " " << num(a.occ, 8, 5) << " " << a.mult << " " << (a.chem.empty() ? a.name.substr(0, 1) : a.chem) << "\n";
    o << trim(a.axtype) << " " << ref(a.ax1, a.axsym[0]) << " " << ref(a.ax2, a.axsym[1]) << " " << kLevel[a.level] << " K" << a.kapset;
    if (a.qlink != 0 && std::abs(a.qlink) <= n) {
      const ImpAtom& q = m.atoms[static_cast<size_t>(std::abs(a.qlink) - 1)];
      o << " Q" << (a.qlink < 0 ? "-" : "") << q.resnum << "_" << q.name;
    }
    o << "\n";
    if (a.utype == 2) {
      o << "UANI";
      for (size_t k = 0; k < 6; ++k) o << " " << num(a.u[k], 11, 7);
    } else {
      o << "UISO " << num(a.u[0], 11, 7);
    }
    o << "\n";
    // Values per line of the parameter file: valence and monopole, then
    // dipoles and quadrupoles on the same line, one line per higher order.
    if (a.level >= 1) {
      const int first = a.level >= 3 ? 8 : a.level == 2 ? 3 : 0;
      o << num(a.pval, 10, 6);
      for (int k = 1; k <= first + 1; ++k) o << " " << num(a.pop[static_cast<size_t>(k)], 10, 6);
      o << "\n";
      size_t at = 10;
      const int more[3] = {7, 9, 11};
      for (int l = 4; l <= a.level; ++l) {
        for (int k = 0; k < more[l - 4]; ++k) o << (k ? " " : "") << num(a.pop[at++], 10, 6);
        o << "\n";
      }
    }
  }
  o << anharmonic_section(m.atoms);
  o << "STOP\n";
  return o.str();
}

// A multipole model keeps its own axes: read through Zerna's reader and
// written by its writer, with the reader's head (XD comments, or MOLLY's
// placeholders for what the user completes).
static void write_multipole_model(ImportState& st, const WorkDir& w, const std::vector<std::string>& equiv = {}) {
  std::unique_ptr<ZernaRun> run = load(st, w, multipole_draft_text(st, equiv));
  zerna::ZernaState& zs = *run->st;
  // Whether a tensor is positive definite does not hang on the cell, so the
  // placeholder cell of a MOLLY file will do.
  warn_not_positive(st, zs);
  notice_off_site_tensors(st, zs);
  // A MOLLY file has no cell: its coordinates give no distances.
  if (st.model.have_cell) warn_overlaps(st, zs);
  st.io.to_log("!!! Input axes will be kept...");
  try {
    zerna::katomsub(zs);
    zerna::save_parameter_file(zs, w.file("written.par"), 60, zs.params.NATOM, zs.params.ATOME,
                               zs.cellmodule.CELLPAR, zs.cellmodule.CELLSIG);
  } catch (const zlib::FatalStop& e) {
    errorw(st, 0, "CANNOT WRITE THE PARAMETER FILE:", e.what(), "file " + st.files.outpath);
  }
  std::ifstream in(w.file("written.par"));
  std::string text, line, dummies;
  const bool molly = st.options.format == 'L';
  bool on = false;
  while (std::getline(in, line)) {
    // MOLLY: the head the reader made, its dummy atoms as Zerna wrote them,
    // then Zerna's atoms on.
    if (molly && (line.compare(0, 5, "DUMMY") == 0 || line.compare(0, 5, "DUMY ") == 0)) dummies += line + "\n";
    if (!on) on = molly ? line.compare(0, 5, "ATOMS") == 0 : !(line.empty() || line[0] == '!');
    if (on) text += line + "\n";
  }
  if (molly) {
    std::string head = st.model.head;
    const std::string none = "DUMMY   0     \n";
    const size_t at = head.find(none);
    if (!st.model.dummies.empty() && at != std::string::npos) head.replace(at, none.size(), dummies);
    publish(st, head + "\n" + text);
  } else
    publish(st, st.model.head + header_lines(st) + text);
  st.io.to_log("Finished  Import to ZERNA  Conversion ");
}

// The databank transfer on the model with its automatic axes: the bonds
// (entries of the expanded list brought back to their atoms), then the
// kappa sets of the transferred pairs. Axis atoms the transfer leaves
// unnamed, or naming no other atom, keep the automatic ones.
static void databank_transfer(ImportState& st, zerna::ZernaState& zs, const ImportBonds& ib) {
  std::vector<ImpAtom>& at = st.model.atoms;
  const int n = static_cast<int>(at.size());
  const zerna::Connectivity& c = zerna::molec(zs);
  auto atom_of = [&](int e) { return e >= 1 && static_cast<size_t>(e) <= c.equiv.size() ? static_cast<int>(c.equiv[static_cast<size_t>(e - 1)]) : 0; };
  std::vector<std::vector<int>> partners(static_cast<size_t>(n));
  std::vector<int> bonds(static_cast<size_t>(n), 0);
  std::vector<std::array<int, 2>> autoax(static_cast<size_t>(n));
  std::vector<std::string> autotype(static_cast<size_t>(n));
  std::vector<std::array<std::string, 2>> autosym(static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i) {
    const size_t k = static_cast<size_t>(i - 1);
    for (int p : ib.partner[k])
      if (p != 0 && atom_of(p) >= 1) partners[k].push_back(atom_of(p));
    bonds[k] = ib.count[k];
    const zerna::AtomRec& a = zs.params.ATOME[k];
    autoax[k] = {a.AXAT[0], a.AXAT[1]};
    autotype[k] = pad(a.AXTYPE, 3);
    // The automatic frame may take an image (across a symmetry element, or
    // the atom's own along its site's axes): its code goes with the atom.
    for (size_t j = 0; j < 2; ++j) {
      autosym[k][j] = zlib::copy_code(a.AXSYM[j]);
    }
    at[k].ax1 = a.AXAT[0];
    at[k].ax2 = a.AXAT[1];
    at[k].pop.fill(0.0);
    at[k].pop[0] = at[k].pval;
  }
  transfer(st, partners, bonds);
  for (int i = 1; i <= n; ++i) {
    ImpAtom& a = at[static_cast<size_t>(i - 1)];
    const size_t k = static_cast<size_t>(i - 1);
    auto bad = [&](int x) { return x < 1 || x > n || x == i; };
    if (bad(a.ax1) || bad(a.ax2) || a.ax1 == a.ax2) {
      a.ax1 = autoax[k][0];
      a.ax2 = autoax[k][1];
      a.axtype = autotype[k];
      a.axsym = autosym[k];
    } else {
      // An axis the transfer names anew is the atom of the file; one it
      // leaves on the automatic atom keeps that atom's image.
      a.axsym[0] = a.ax1 == autoax[k][0] ? autosym[k][0] : "";
      a.axsym[1] = a.ax2 == autoax[k][1] ? autosym[k][1] : "";
    }
  }
  const KappaSets ks = setkappa(st);
  st.model.kappas = ks.values;
  // A pair not above 0 (the empty atom of a missing terminal entry) is 1.
  for (auto& [k1, k2] : st.model.kappas) {
    if (!(k1 > 0.0)) k1 = 1.0;
    if (!(k2 > 0.0)) k2 = 1.0;
  }
  for (int i = 1; i <= n; ++i) at[static_cast<size_t>(i - 1)].kapset = ks.set[static_cast<size_t>(i - 1)];
  st.model.scales = {st.model.scale};
  st.model.extinction = 0.0;
  st.model.dummies.clear();
}

void write_zerna_model(ImportState& st) {
  WorkDir w;
  if (!w.ok()) errorw(st, 0, "CANNOT CREATE A WORK FOLDER", w.root(), w.why());
  if (st.model.multipole) {
    write_multipole_model(st, w);
    return;
  }
  std::unique_ptr<ZernaRun> run;
  const bool parfile = st.options.format == 'M';
  std::vector<std::string> equiv_used;
  if (parfile) {
    // A parameter file is read as Zerna reads it, its EQUIV codes with it.
    std::string text;
    for (const std::string& l : st.input.lines) {
      text += l + "\n";
      const std::vector<std::string> w = words(clean(l));
      if (!w.empty() && upper(w[0]) == "EQUIV") equiv_used.insert(equiv_used.end(), w.begin() + 1, w.end());
    }
    run = load(st, w, text);
    // Zerna's reader read the work copy: its short population lines are
    // told here by the user's file, line for line the same.
    for (const zerna::ShortPopulation& p : run->st->parinput.short_lines) {
      const zlib::ShortLine t = zlib::short_population_line(rtrim(st.input.name), p.line, p.atom, p.held, p.needed);
      for (const std::string& l : {" WARNING: " + t.what, " " + t.where}) {
        st.io.to_log(l);
        st.io.to_console(l);
      }
      ++st.options.warnings;
    }
  } else {
    st.io.to_log("Writing kappas ");
    const KappaSets ks = setkappa(st);
    st.io.to_log("");
    st.io.to_log("NB OF KAPPAs:" + fio::fmt_i(static_cast<long long>(ks.values.size()), 4));
    std::vector<std::string> equiv;
    std::unique_ptr<ZernaRun> first = load(st, w, draft_parameter_text(st, {}, ks));
    if (!is_blank(st.options.symcodes)) {
      equiv = words(st.options.symcodes);
      // Each code must name an operator of the structure read, or Zerna's
      // reader would refuse it in a work file the user never sees.
      check_symmetry_codes(st, *first->st, equiv);
      notice_codes_without_bonds(st, *first->st, equiv);
    } else {
      equiv = bond_codes(st, *first->st, disorder_parts(st, *first->st));
    }
    if (!equiv.empty()) {
      std::string l;
      for (const std::string& c : equiv) l += c + " ";
      st.io.to_log(" Symmetry codes of bonds across the asymmetric unit: " + l);
    }
    // Atoms on their own images (a wrong origin or group) are "bonded" to
    // many images, and so many codes overflow the EQUIV line; the reader's
    // stop that follows would hide the overlaps that explain it.
    size_t equiv_width = equiv.empty() ? 0 : 5;
    for (const std::string& c : equiv) equiv_width += 1 + c.size();
    if (equiv_width > static_cast<size_t>(zerna::kLineWidth)) warn_overlaps(st, *first->st);
    first.reset();
    run = load(st, w, draft_parameter_text(st, equiv, ks));
    equiv_used = equiv;
    warn_not_positive(st, *run->st);
    notice_off_site_tensors(st, *run->st);
  }
  zerna::ZernaState& zs = *run->st;
  const ImportBonds ib = list_bonds(st, zs);
  warn_overlaps(st, zs);
  // Multipole populations belong to the frames they were refined in: a
  // parameter file that has them keeps its axes unless new ones were asked
  // for, and then an atom whose frame changes loses them.
  bool multipoles = false;
  for (int i = 0; i < zs.params.NATOM; ++i)
    for (size_t k = 1; k < zs.params.ATOME[static_cast<size_t>(i)].PLM.size(); ++k)
      multipoles = multipoles || zs.params.ATOME[static_cast<size_t>(i)].PLM[k] != 0.0f;
  const bool keep = parfile && (st.options.keepaxes == 1 || (st.options.keepaxes == 0 && multipoles));
  const std::vector<std::array<float, 9>> old_frames = zs.local_frames.frames;

  st.io.to_log("# Computing  LOCAL AXES of atoms");
  st.symplm.clear();
  int differ = 0;
  try {
    zerna::ZernaAxes ax(zs);
    zerna::AxesContext& cx = ax.cx();
    const std::vector<int> holders = shared_site_holders(st, zs);
    const std::vector<int> parts = disorder_parts(st, zs);
    const zerna::Connectivity axes_table = axes_bond_table(zs, cx, holders, parts);
    // The chemical strings walk the edited table: the same sites held once.
    zerna::Connectivity edited_table = cx.edited_bonds();
    drop_held_partners(zs, cx, edited_table, holders, parts);
    cx.molec = &axes_table;
    cx.edited = &edited_table;
    std::vector<zerna::AtomRec> atoms = zs.params.ATOME;
    for (int i = 1; i <= zs.params.NATOM; ++i) {
      int e[3] = {0, 0, 0};
      std::string type, label;
      zerna::local_axes_calc(cx, i, e[0], e[1], e[2], type, label, zerna::kAxesTolDist, zerna::kAxesTolAngle,
                             zerna::kAxesTolVol);
      zerna::AtomRec& a = atoms[static_cast<size_t>(i - 1)];
      const int m = zerna::bond_count(axes_table, i);
      // A pair in line with the atom leaves its X axis undefined; only a
      // frame of no identified symmetry (contacts, or the first two of
      // more than six partners) is replaced, or one the driver could not
      // mend (two or fewer partners, all in line: a linear molecule).
      const bool in_line = e[0] != 0 && e[1] != 0 &&
                           ((rtrim(label) == "1" && !axis_pair(cx, i, e[0], e[1])) ||
                            (m <= 2 && e[2] == 0 && collinear(cx, i, e[0], e[1])));
      CodedAxisAtom x_image;
      // Partners that give no pair along the site's axes (four oxygens
      // about a 222 site), or no surroundings but its own images: axes on
      // those images along the site's axes.
      zerna::SiteAxesFrame on_axes;
      bool alone = false, single = false;
      std::vector<int> near;
      if (e[0] == 0 || e[1] == 0 || in_line) {
        // No partner nor contact to build a frame on, or two in line: two
        // neighbours not in line with it (the bond list's, else the
        // nearest entries), else the atom cannot carry one.
        near = frame_on_neighbours(cx, i, in_line && m > 0 ? e[0] : 0, ib.partner[static_cast<size_t>(i - 1)], holders);
        // Argon, or a metal whose bond window finds no bond: the frame its
        // site gives, as a bonded atom on that site gets.
        alone = near.size() < 2 && zerna::site_axes_frame(zs, cx, i, 0, 0, 0, "", "1", on_axes);
        // One neighbour only (the partner of a diatomic, or the atom's own
        // image on a site too low for a frame on its images): Z towards it,
        // X from a neighbouring molecule, as for a linear molecule.
        single = near.size() == 1 && !alone;
        if (single) x_image = off_line_image(zs, cx, i, near[0], holders);
        if (near.size() < 2 && !alone && x_image.atom == 0)
          errorw(st, 0, "NO NEIGHBOURS TO DEFINE THE LOCAL AXES OF ATOM " + rtrim(a.NAME),
                 "an atom needs two other atoms near it for its local frame",
                 "give the molecular symmetry codes that complete its surroundings");
      }
      if (alone) {
        type = on_axes.type;
        label = "1";
        e[0] = e[1] = e[2] = 0;
      } else if (e[0] == 0 || e[1] == 0 || in_line) {
        // Every entry in line with it: X from a neighbouring molecule.
        if (!single && collinear(cx, i, near[0], near[1])) x_image = off_line_image(zs, cx, i, near[0], holders);
        if (x_image.atom != 0) {
          st.io.to_log(" atom " + rtrim(a.NAME) +
                       (single ? ": one neighbour only: Z towards " : ": in line with every neighbour in its molecule: Z towards ") +
                       rtrim(zerna::naxyatom(cx.sink, zs.params.NATOM, zs.params.ATOME, i,
                                             zerna::unique_atom(cx, near[0]))) +
                       (single && !zlib::is_identity_code(zerna::ibcent_sym(cx, near[0]))
                            ? "_SYM" + zerna::clean_code(zerna::ibcent_sym(cx, near[0]))
                            : "") +
                       ", X towards " +
                       rtrim(zerna::naxyatom(cx.sink, zs.params.NATOM, zs.params.ATOME, i, x_image.atom)) +
                       (x_image.code.empty() ? "" : "_SYM" + x_image.code) + " of a neighbouring molecule");
        } else {
          st.io.to_log(" WARNING: atom " + rtrim(a.NAME) +
                       (m == 0 ? " has no bonded partners: axes on two neighbouring atoms"
                               : ": its axis atoms lie in line with it: axes on two neighbouring atoms"));
          ++st.options.warnings;
        }
        type = " ZX";
        // Z lies along the line then, and a cylinder about it is a symmetry
        // of the chemistry that any X leaves as it was. With X on the
        // molecule's own atoms (Z towards the driver's first axis atom, its
        // partner) so are the mirrors of a linear unit's centre; with X from
        // a neighbouring molecule the site's group stands for them.
        const std::string said = rtrim(label);
        if (x_image.atom != 0)
          label = said == "cy" ? "cy" : "1";
        else
          label = m > 0 && e[0] != 0 && near[0] == e[0] && (said == "cy" || said == "mmm") ? said : "1";
        e[0] = near[0];
        e[1] = single ? 0 : near[1];
        e[2] = 0;
      }
      // The chemistry's symmetry must hold the atom's crystallographic site:
      // on a site that exchanges two partners, axes on such a pair.
      const std::string first_code = zerna::clean_code(zerna::ibcent_sym(cx, e[0]));
      zerna::SiteLocalSymmetry site =
          alone ? on_axes.site
          : x_image.atom != 0
              ? zerna::site_local_symmetry_coded(zs, cx, i, {zerna::unique_atom(cx, e[0]), x_image.atom, 0},
                                                 {first_code, x_image.code, ""}, type, zerna::symplm_keyword(label))
              : zerna::site_local_symmetry(zs, cx, i, e[0], e[1], e[2], type, zerna::symplm_keyword(label));
      bool moved = !alone && !in_line && m > 0 && x_image.atom == 0 &&
                   zerna::site_exchanged_axes(zs, cx, i, e[0], e[1], e[2], type, zerna::symplm_keyword(label), site,
                                              zerna::kAxesTolDist, zerna::kAxesTolAngle, zerna::kAxesTolVol);
      // A frame on two neighbours lies along nothing of the site: a pair of
      // partners on its axes, when one gives a keyword that holds it.
      if (!alone && in_line && x_image.atom == 0 &&
          zerna::site_frame_on_partners(zs, cx, i, e[0], e[1], e[2], type, site)) {
        moved = true;
        st.io.to_log(" atom " + rtrim(a.NAME) + ": axes on two partners along the axes of its crystallographic site");
      }
      // On the images also where the keyword fixes multipoles that the site
      // and the chemistry allow (a 4mm site in a frame whose X lies in no
      // mirror), when a frame on the images frees them.
      const bool own_images =
          alone || (x_image.atom == 0 && (!site.expressible || site.lost > 0) &&
                    zerna::site_axes_frame(zs, cx, i, e[0], e[1], e[2], type, zerna::symplm_keyword(label), on_axes) &&
                    (!site.expressible || on_axes.site.lost == 0));
      if (alone) {
        st.io.to_log(" atom " + rtrim(a.NAME) + ": no neighbours but its own images: axes along the site's symmetry"
                     " axes, on its own images " + on_axes.codes[0] + " and " + on_axes.codes[1]);
      } else if (own_images) {
        type = on_axes.type;
        site = on_axes.site;
        st.io.to_log(" atom " + rtrim(a.NAME) + ": no frame on its partners holds its crystallographic site: axes along"
                     " the site's symmetry axes, on its own images " + on_axes.codes[0] + " and " + on_axes.codes[1]);
      }
      // Nor on its images (a counter-ion with no bonds on a two-fold axis):
      // axes on its nearest neighbours, their images included.
      zerna::SiteNeighbourFrame on_nb;
      const bool on_neighbours = !own_images && !site.expressible &&
                                 zerna::site_neighbour_frame(zs, cx, i, zerna::symplm_keyword(label), on_nb);
      if (on_neighbours) {
        type = on_nb.type;
        site = on_nb.site;
        x_image = CodedAxisAtom{};
        std::string names;
        for (size_t k = 0; k < 2; ++k)
          names += (k == 0 ? "" : " and ") +
                   rtrim(zerna::naxyatom(cx.sink, zs.params.NATOM, zs.params.ATOME, i, on_nb.atoms[k])) +
                   (on_nb.codes[k].empty() ? "" : "_SYM" + on_nb.codes[k]);
        st.io.to_log(" atom " + rtrim(a.NAME) + ": no frame on its partners holds its crystallographic site: axes on"
                     " its neighbours " + names);
      }
      if (parfile) {
        int same = 0;
        if (own_images || on_neighbours) {
          // Any frame of the input in which the keyword holds the site as it is.
          const zerna::SiteLocalSymmetry own = zerna::site_local_symmetry_own_axes(zs, cx, i, site.label);
          same = own.expressible && !own.changed ? 1 : 0;
        } else if (x_image.atom != 0) {
          const zerna::AtomRec& o = zs.params.ATOME[static_cast<size_t>(i - 1)];
          same = pad(o.AXTYPE, 3) == type && o.AXAT[0] == zerna::unique_atom(cx, e[0]) &&
                 zlib::copy_code(o.AXSYM[0]) == zlib::copy_code(first_code) && o.AXAT[1] == x_image.atom &&
                 zlib::copy_code(o.AXSYM[1]) == zlib::copy_code(x_image.code) && o.AXAT[2] == 0;
        } else {
          // A frame on two neighbours is the import's own, whatever the count.
          zerna::local_axes_compare_site(cx, i, e[0], e[1], e[2], type, moved || in_line, same, zerna::kAxesTolDist);
        }
        if (same == 0) {
          ++differ;
          st.io.to_log(" atom " + rtrim(a.NAME) + ": computed axes " + type + " differ from the input's " + a.AXTYPE);
        }
      }
      // A group the SYMPLM table lacks becomes its nearest keyword.
      const std::string keyword = zerna::symplm_keyword(label);
      if (keyword != rtrim(label)) {
        st.io.to_log(" atom " + rtrim(a.NAME) + ": local symmetry " + rtrim(label) + " written as " + keyword +
                     ", the nearest group of the SYMPLM keywords");
        label = keyword;
      }
      if (site.changed) {
        st.io.to_log(" atom " + rtrim(a.NAME) + ": local symmetry " + site.label + " instead of " + rtrim(label) +
                     ": it holds every operator of the atom's crystallographic site");
      } else if (!site.expressible) {
        st.io.to_log(" WARNING: atom " + rtrim(a.NAME) + ": no local-symmetry keyword holds its crystallographic site in its"
                     " local axes; the multipoles the site forbids must be fixed by hand");
        ++st.options.warnings;
      }
      if (!site.extra.empty()) {
        st.io.to_log(" atom " + rtrim(a.NAME) + ": local symmetry " + site.label + " with " + site.extra +
                     ", two SYMPLM lines: no one keyword frees what its crystallographic site allows");
      } else if (site.expressible && site.lost > 0) {
        st.io.to_log(" WARNING: atom " + rtrim(a.NAME) + ": local symmetry " + site.label +
                     " also fixes multipoles its crystallographic site allows (" + site.lost_names +
                     "): no local-symmetry keyword frees them alone in any frame of the atom");
        ++st.options.warnings;
      }
      if (site.stricter > 0) st.io.to_log(" atom " + rtrim(a.NAME) + ": " + zerna::stricter_notice(site));
      label = site.label;
      st.symplm.push_back((site.extra.empty() ? "" : site.extra + " ") + rtrim(label));
      if (keep) continue;
      a.AXTYPE = type;
      a.SITESYM = rtrim(label);
      if (own_images) {
        for (size_t k = 0; k < 3; ++k) {
          a.AXAT[k] = k < 2 ? i : 0;
          a.AXSYM[k] = k < 2 ? on_axes.codes[k] : "";
          a.AXSPEC[k] = k < 2 ? zerna::naxyatom(cx.sink, zs.params.NATOM, zs.params.ATOME, i, i) : "";
        }
        continue;
      }
      if (on_neighbours) {
        for (size_t k = 0; k < 3; ++k) {
          a.AXAT[k] = k < 2 ? on_nb.atoms[k] : 0;
          a.AXSYM[k] = k < 2 ? on_nb.codes[k] : "";
          a.AXSPEC[k] = k < 2 ? zerna::naxyatom(cx.sink, zs.params.NATOM, zs.params.ATOME, i, on_nb.atoms[k]) : "";
        }
        continue;
      }
      for (size_t k = 0; k < 3; ++k) {
        const int u = zerna::unique_atom(cx, e[k]);
        const std::string code = zerna::ibcent_sym(cx, e[k]);
        a.AXAT[k] = u;
        a.AXSYM[k] = rtrim(code.substr(0, 8)) == "55501" ? "" : code.substr(0, code.find(' '));
        a.AXSPEC[k] = e[k] == 0 ? "" : zerna::naxyatom(cx.sink, zs.params.NATOM, zs.params.ATOME, i, u);
      }
      if (x_image.atom != 0) {
        a.AXAT[1] = x_image.atom;
        a.AXSYM[1] = x_image.code;
        a.AXSPEC[1] = zerna::naxyatom(cx.sink, zs.params.NATOM, zs.params.ATOME, i, x_image.atom);
      }
    }
    // An atom sharing its holder's place takes the holder's frame and
    // site symmetry: one site, one frame.
    for (int i = 1; i <= zs.params.NATOM && !keep; ++i) {
      const int r = holders[static_cast<size_t>(i - 1)];
      if (r == 0 || zerna::dist_nowarn(cx, i, r) > kSharedSite) continue;
      zerna::AtomRec& a = atoms[static_cast<size_t>(i - 1)];
      const zerna::AtomRec& h = atoms[static_cast<size_t>(r - 1)];
      a.AXTYPE = h.AXTYPE;
      a.SITESYM = h.SITESYM;
      a.AXAT = h.AXAT;
      a.AXSYM = h.AXSYM;
      a.AXSPEC = h.AXSPEC;
      for (size_t k = 0; k < 3; ++k) {
        if (a.AXAT[k] != i) continue;  // the holder's frame on an image of this atom: the holder's image
        a.AXAT[k] = r;
        a.AXSPEC[k] = zerna::naxyatom(cx.sink, zs.params.NATOM, zs.params.ATOME, i, r);
      }
      st.symplm[static_cast<size_t>(i - 1)] = st.symplm[static_cast<size_t>(r - 1)];
      st.io.to_log(" atom " + rtrim(a.NAME) + ": on the site of " + rtrim(h.NAME) + ", the axes and local symmetry of " +
                   rtrim(h.NAME));
    }
    zs.params.ATOME = atoms;
    if (parfile && !keep && multipoles) zero_moved_multipoles(st, zs, old_frames);
  } catch (const ImportError&) {
    throw;  // reported already: one report, one wait for <return>
  } catch (const zlib::FatalStop& e) {
    errorw(st, 0, "AUTOMATIC LOCAL AXES FAILED:", e.what(), "");
  }
  if (parfile && keep) {
    const std::string why = st.options.keepaxes == 1 ? " local axes of the file kept"
                                                     : " multipole populations in the file: its local axes are kept with them";
    st.io.to_console(why);
    st.io.to_log(why);
  } else if (parfile && !multipoles) {
    st.io.to_console(" local axes recomputed (the file has no multipole populations)");
  }
  // The records past NATOM are spare ones of the model, not atoms.
  check_axis_frames(st, std::vector<zerna::AtomRec>(
                            zs.params.ATOME.begin(),
                            zs.params.ATOME.begin() + std::min<std::ptrdiff_t>(std::max(zs.params.NATOM, 0), static_cast<std::ptrdiff_t>(zs.params.ATOME.size()))));
  if (st.options.databank != 0 && st.options.format != 'L' && !st.dictionary.entries.empty()) {
    databank_transfer(st, zs, ib);
    write_multipole_model(st, w, equiv_used);
    return;
  }
  if (differ > 0) {
    st.io.to_log(" WARNING: computed and input local axes are different in " + std::to_string(differ) + " cases");
    st.options.warnings += differ;
  }
  st.io.to_log(keep ? "!!! Input axes will be kept..." : "!!! Calculated axes will be applied...");
  st.io.to_log("");
  st.io.to_log(" Optimal symmetries for the calculated axes:");
  for (size_t i = 0; i < st.symplm.size(); ++i) {
    const zerna::AtomRec& a = zs.params.ATOME[i];
    if (zlib::is_hydrogen_isotope(a.CHEM) && st.symplm[i] == "1") continue;
    // A second keyword, where one does not hold the site: a line of its own,
    // before the label's, as PREP CONS SYMP writes them.
    std::istringstream keys(st.symplm[i]);
    for (std::string k; keys >> k;)
      st.io.to_log(" SYMPLM  " + pad(k, 4) + "   " + rtrim(a.NAME) + fio::fmt_i(a.NRES, 5));
  }
  st.io.to_log("# Done Automatic LOCAL AXES of atoms");

  try {
    zerna::katomsub(zs);
    zerna::save_parameter_file(zs, w.file("written.par"), 60, zs.params.NATOM, zs.params.ATOME,
                               zs.cellmodule.CELLPAR, zs.cellmodule.CELLSIG);
  } catch (const zlib::FatalStop& e) {
    errorw(st, 0, "CANNOT WRITE THE PARAMETER FILE:", e.what(), "file " + st.files.outpath);
  }
  // The refinement program's comment head (work-file name, agreement
  // factors of no refinement) gives way to the import's own.
  std::ifstream in(w.file("written.par"));
  std::string text, line;
  bool head_done = false;
  while (std::getline(in, line)) {
    if (!head_done && (line.empty() || line[0] == '!')) continue;
    head_done = true;
    text += line + "\n";
  }
  publish(st, header_lines(st) + text);
  st.io.to_log("Finished  Import to ZERNA  Conversion ");
}

}  // namespace zimport
