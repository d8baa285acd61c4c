// Automatic local axes of the L-alanine and urea models read by Zerna:
// every atom's axes type, site-symmetry label and axis atoms as worked out
// by hand; for each non-hydrogen atom of urea the site group python3-spglib
// finds in the crystal is a subgroup of the group the label names; a model
// written with the proposed axes, read again, compares equal to the
// proposals without a report.
#include <gtest/gtest.h>

#include <map>

#include "commands_fixture.h"
#include "localaxes/identification.h"
#include "localaxes/local_axes.h"
#include "localaxes/local_frames.h"
#include "model/axes_view.h"
#include "modelview/distances.h"

namespace zerna {
namespace {

using cmdtest::Session;

struct Axes {
  std::string type, label, a1, a2, a3;  // axis atoms as NAME or NAME@code
};

std::string entry_name(AxesContext& cx, int e) {
  if (e == 0) return "";
  const int a = unique_atom(cx, e);
  std::string n = cx.params.ATOME[static_cast<size_t>(a - 1)].NAME;
  const std::string code = ibcent_sym(cx, e);
  if (code.substr(0, 5) != "55501") n += "@" + code.substr(0, code.find(' '));
  return n;
}

std::map<std::string, Axes> proposals(ZernaState& st) {
  ZernaAxes ax(st);
  AxesContext& cx = ax.cx();
  std::map<std::string, Axes> out;
  for (int i = 1; i <= st.params.NATOM; ++i) {
    int a1 = 0, a2 = 0, a3 = 0;
    std::string type, label;
    local_axes_calc(cx, i, a1, a2, a3, type, label, kAxesTolDist, kAxesTolAngle, kAxesTolVol);
    out[st.params.ATOME[static_cast<size_t>(i - 1)].NAME] = {type, label, entry_name(cx, a1), entry_name(cx, a2),
                                                             entry_name(cx, a3)};
  }
  return out;
}

void load(Session& s, const std::string& data) {
  s.dir().write("model_01.par", testsupport::test_data_text(data));
  ASSERT_EQ(s.run({"FILE PARA model_01.par"}), "");
}

TEST(LocalAxesModels, UreaAsWorkedOutByHand) {
  Session s;
  load(s, "urea.par");
  const auto p = proposals(s.st());
  // C: the two nitrogens (one the mirror copy of the EQUIV line) alike:
  // bisector of N and N', planar. O: "O_C_NN" to depth 2. N: two hydrogens
  // and a carbon, planar: the carbon first, then the hydrogens by distance.
  const std::map<std::string, Axes> want = {
      {"C", {"bXY", "mymz    ", "N", "N@56503", ""}},
      {"O", {" XY", "mymz    ", "C", "N", ""}},
      {"N", {" XY", "mymz    ", "C", "H2", ""}},  // H2 is the nearer hydrogen
      {"H1", {" ZX", "1       ", "N", "C", ""}},
      {"H2", {" ZX", "1       ", "N", "C", ""}},
  };
  for (const auto& w : want) {
    SCOPED_TRACE(w.first);
    const Axes& g = p.at(w.first);
    EXPECT_EQ(g.type, w.second.type);
    EXPECT_EQ(g.label, w.second.label);
    EXPECT_EQ(g.a1, w.second.a1);
    EXPECT_EQ(g.a2, w.second.a2);
    EXPECT_EQ(g.a3, w.second.a3);
  }
}

void expect_axes(const std::map<std::string, Axes>& got, const std::map<std::string, Axes>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (const auto& w : want) {
    SCOPED_TRACE(w.first);
    const Axes& g = got.at(w.first);
    EXPECT_EQ(g.type, w.second.type);
    EXPECT_EQ(g.label, w.second.label);
    EXPECT_EQ(g.a1, w.second.a1);
    EXPECT_EQ(g.a2, w.second.a2);
    EXPECT_EQ(g.a3, w.second.a3);
  }
}

TEST(LocalAxesModels, AlanineAsWorkedOutByHand) {
  Session s;
  load(s, "l-alanine.par");
  // NH3 and CH3: three hydrogens, the heavy partner on the axis. The
  // carboxylate carbon: its oxygens alike, planar. The oxygens: "O_C_OC".
  // The alpha carbon ("211": N, two C, H): no plane, but the plane through
  // N1 and H4 nearly reflects C2 onto C3 ("m3", its hydrogen shortcut asks
  // only the N1 angles), so the bisector of C3 and C2 (C3 first, its
  // partners' key "080806" before "06010101"); being a stereocentre (four
  // different partners), it keeps that frame but no mirror.
  expect_axes(proposals(s.st()), {
                                     {"N1", {" ZX", "3m      ", "C1", "H2", ""}},
                                     {"C2", {" ZX", "3m      ", "C1", "H5", ""}},
                                     {"C3", {"bXY", "mymz    ", "O1", "O2", ""}},
                                     {"O1", {" XY", "mz      ", "C3", "O2", ""}},
                                     {"O2", {" XY", "mz      ", "C3", "O1", ""}},
                                     {"C1", {"bZX", "1       ", "C3", "C2", ""}},
                                     {"H1", {" ZX", "1       ", "N1", "C1", ""}},
                                     {"H2", {" ZX", "1       ", "N1", "C1", ""}},
                                     {"H3", {" ZX", "1       ", "N1", "C1", ""}},
                                     {"H4", {" ZX", "1       ", "C1", "N1", ""}},
                                     {"H5", {" ZX", "1       ", "C2", "C1", ""}},
                                     {"H6", {" ZX", "1       ", "C2", "C1", ""}},
                                     {"H7", {" ZX", "1       ", "C2", "C1", ""}},
                                 });
}

// Kinds of the operations that fix each atom of the urea crystal (spglib).
std::map<std::string, std::map<std::string, int>> spglib_urea_sites() {
  const std::string py = std::string(R"(import gemmi, spglib, numpy as np
doc = gemmi.cif.read(')") + ZERNA_SOURCE_DATA + R"(/diffraction/urea/urea.cif')
st = gemmi.make_small_structure_from_block(doc.sole_block())
lat = np.array(st.cell.orthogonalization_matrix.tolist()).T
pos, num, lab = [], [], []
for s in st.get_all_unit_cell_sites():
    pos.append([s.fract.x % 1, s.fract.y % 1, s.fract.z % 1]); num.append(s.element.atomic_number); lab.append(s.label)
ds = spglib.get_symmetry_dataset((lat, pos, num), symprec=1e-3)
def kind(r):
    d = int(round(np.linalg.det(r))); t = int(round(np.trace(r)))
    return {1: {3: '1', -1: '2', 0: '3', 1: '4', 2: '6'}, -1: {-3: '-1', 1: 'm', 0: '-3', -1: '-4', -2: '-6'}}[d][t]
done = set()
for i, l in enumerate(lab):
    if l in done: continue
    done.add(l)
    n = {}
    for r, t in zip(ds['rotations'], ds['translations']):
        x = r @ pos[i] + t - pos[i]
        if np.allclose(x - np.round(x), 0, atol=1e-4): n[kind(r)] = n.get(kind(r), 0) + 1
    print(l, ' '.join('%s:%d' % kv for kv in n.items()))
)";
  testsupport::TempDir dir("zerna_urea_spg_");
  std::istringstream in(testsupport::run_python(py, dir.path()));
  std::map<std::string, std::map<std::string, int>> out;
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    std::string label, kv;
    w >> label;
    while (w >> kv) out[label][kv.substr(0, kv.find(':'))] = std::stoi(kv.substr(kv.find(':') + 1));
  }
  return out;
}

TEST(LocalAxesModels, UreaSiteGroupsAreSubgroupsOfTheLabels) {
  Session s;
  load(s, "urea.par");
  const auto p = proposals(s.st());
  const auto sites = spglib_urea_sites();
  // Kinds of operation of the groups the labels name.
  const std::map<std::string, std::map<std::string, int>> groups = {
      {"mymz    ", {{"1", 1}, {"2", 1}, {"m", 2}}}, {"mxmy    ", {{"1", 1}, {"2", 1}, {"m", 2}}},
      {"mz      ", {{"1", 1}, {"m", 1}}}, {"1       ", {{"1", 1}}}};
  for (const char* atom : {"C", "O", "N"}) {
    SCOPED_TRACE(atom);
    ASSERT_TRUE(sites.count(atom));
    const auto& site = sites.at(atom);
    const auto& group = groups.at(p.at(atom).label);
    for (const auto& k : site) {
      ASSERT_TRUE(group.count(k.first)) << k.first;
      EXPECT_LE(k.second, group.at(k.first)) << k.first;
    }
  }
  // C and O sit on the two mirrors of the crystal, N on one.
  EXPECT_EQ(sites.at("C").at("m"), 2);
  EXPECT_EQ(sites.at("N").at("m"), 1);
}

TEST(LocalAxesModels, ModelWrittenFromTheProposalsComparesEqual) {
  for (const char* data : {"urea.par", "l-alanine.par"}) {
    SCOPED_TRACE(data);
    Session s;
    load(s, data);
    ZernaState& st = s.st();
    {
      ZernaAxes ax(st);
      AxesContext& cx = ax.cx();
      std::vector<AtomRec> atoms = st.params.ATOME;
      for (int i = 1; i <= st.params.NATOM; ++i) {
        int e[3] = {0, 0, 0};
        std::string type, label;
        local_axes_calc(cx, i, e[0], e[1], e[2], type, label, kAxesTolDist, kAxesTolAngle, kAxesTolVol);
        AtomRec& a = atoms[static_cast<size_t>(i - 1)];
        a.AXTYPE = type;
        a.SITESYM = label.substr(0, label.find_last_not_of(' ') + 1);
        for (int k = 0; k < 3; ++k) {
          const int u = unique_atom(cx, e[k]);
          const std::string code = ibcent_sym(cx, e[k]);
          a.AXAT[static_cast<size_t>(k)] = u;
          a.AXSYM[static_cast<size_t>(k)] = code.substr(0, 5) == "55501" ? "" : code.substr(0, code.find(' '));
          a.AXSPEC[static_cast<size_t>(k)] = e[k] == 0 ? "" : naxyatom(cx.sink, st.params.NATOM, st.params.ATOME, i, u);
        }
      }
      st.params.ATOME = atoms;
    }
    ASSERT_EQ(s.run({"WRIT PARA proposed.par"}), "");
    const std::string text = s.dir().slurp("proposed.par");
    ASSERT_FALSE(text.empty());
    // The proposals are in the file, the mirror copy of urea's N with its code.
    EXPECT_NE(text.find(std::string(data) == "urea.par" ? "bXY  N         N_SYM56503" : "bZX  C3        C2"), std::string::npos)
        << text;
    s.fresh();
    s.dir().write("again_01.par", text);
    ASSERT_EQ(s.run({"FILE PARA again_01.par"}), "");
    ZernaState& again = s.st();
    const int before = again.warnmodule.listing;
    ZernaAxes ax(again);
    for (int i = 1; i <= again.params.NATOM; ++i) {
      int e[3] = {0, 0, 0};
      std::string type, label;
      local_axes_calc(ax.cx(), i, e[0], e[1], e[2], type, label, kAxesTolDist, kAxesTolAngle, kAxesTolVol);
      int same = -1;
      local_axes_compare(ax.cx(), i, e[0], e[1], e[2], type, same, kAxesTolDist);
      EXPECT_EQ(same, 1) << again.params.ATOME[static_cast<size_t>(i - 1)].NAME;
    }
    EXPECT_EQ(again.warnmodule.listing, before);
    EXPECT_EQ(s.listing().find("are not standard/optimal"), std::string::npos);
  }
}

}  // namespace
}  // namespace zerna
