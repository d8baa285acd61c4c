// Space-group table and Hall-symbol operators. The operator sets generated
// from every Hall symbol are compared with gemmi's (as sets of rotation and
// translation mod 1), for the 230 table entries and for all of gemmi's
// settings.
#include "Lib/spacegroups.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Lib/text.h"

namespace fs = std::filesystem;

namespace {

// Rotation (9 integers) and translation in 24ths, comparable as a set.
using OpKey = std::array<int, 12>;
using OpSet = std::set<OpKey>;

OpKey key_of(const zlib::SymOp& op) {
  OpKey k{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) k[i * 3 + j] = op.r[i][j];
  for (int i = 0; i < 3; ++i) k[9 + i] = (op.t[i] * (24 / zlib::kSymTransDen)) % 24;
  return k;
}

std::string describe(const OpKey& k) {
  std::ostringstream s;
  for (int v : k) s << v << ' ';
  return s.str();
}

struct GemmiReference {
  bool available = false;
  std::string why;
  std::map<int, OpSet> by_number;
  std::map<int, size_t> count_by_number;
  std::map<int, OpSet> origin1_by_number;  // origin choice 1 of the groups with two
  std::vector<std::pair<std::string, OpSet>> by_hall;
  struct Setting {
    int number;
    std::string hm, hall, found;  // found: gemmi's name of its operators
  };
  std::vector<Setting> settings;  // every setting, in gemmi's order
};

OpSet read_ops(std::istream& in, int count) {
  OpSet s;
  for (int i = 0; i < count; ++i) {
    OpKey k{};
    for (int& v : k) in >> v;
    s.insert(k);
  }
  return s;
}

GemmiReference load_reference() {
  GemmiReference ref;
  std::string tmpl = (fs::temp_directory_path() / "zsg_XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) {
    ref.why = "no scratch folder";
    return ref;
  }
  const fs::path out = fs::path(tmpl) / "ops.txt";
  const std::string cmd = std::string(ZERNA_PYTHON) + " '" + ZERNA_SOURCE_DIR +
                          "/Lib/tests/gemmi_spacegroups.py' '" + out.string() + "'";
  const int status = std::system(cmd.c_str());
  if (status != 0) {
    ref.why = (WIFEXITED(status) && WEXITSTATUS(status) == 3) ? "python3-gemmi is not installed"
                                                               : "gemmi reference script failed";
  } else {
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty()) continue;
      std::istringstream head(line);
      char tag;
      head >> tag;
      if (tag == 'G') {
        int n, count;
        head >> n >> count;
        ref.by_number[n] = read_ops(in, count);
        ref.count_by_number[n] = static_cast<size_t>(count);
      } else if (tag == 'O') {
        int n, count;
        head >> n >> count;
        ref.origin1_by_number[n] = read_ops(in, count);
      } else if (tag == 'H') {
        int count;
        head >> count;
        std::string hall;
        std::getline(head >> std::ws, hall);
        ref.by_hall.emplace_back(hall, read_ops(in, count));
      }
      if (tag == 'N') {
        GemmiReference::Setting g;
        head >> g.number;
        std::string rest;
        std::getline(head >> std::ws, rest);
        const size_t a = rest.find('|'), b = rest.find('|', a + 1);
        g.hm = rest.substr(0, a);
        g.hall = rest.substr(a + 1, b - a - 1);
        g.found = rest.substr(b + 1);
        ref.settings.push_back(g);
      }
      if (tag == 'G' || tag == 'O' || tag == 'H') std::getline(in, line);  // end of the last op line
    }
    ref.available = ref.by_number.size() == 230;
    if (!ref.available) ref.why = "incomplete gemmi reference";
  }
  std::error_code ec;
  fs::remove_all(tmpl, ec);
  return ref;
}

const GemmiReference& reference() {
  static const GemmiReference ref = load_reference();
  return ref;
}

// Compares the generated operators with a reference set; reports the
// differences by triplet.
void expect_same_set(const std::string& what, const std::vector<zlib::SymOp>& ops,
                     const OpSet& want) {
  OpSet got;
  for (const auto& op : ops) got.insert(key_of(op));
  EXPECT_EQ(got.size(), ops.size()) << what << ": duplicate operators";
  if (got == want) return;
  std::ostringstream msg;
  for (const auto& op : ops)
    if (!want.count(key_of(op))) msg << "  extra " << zlib::symop_triplet(op) << '\n';
  for (const auto& k : want)
    if (!got.count(k)) msg << "  missing " << describe(k) << '\n';
  ADD_FAILURE() << what << " (" << got.size() << " operators, gemmi " << want.size() << ")\n"
                << msg.str();
}

TEST(SpaceGroupTable, HallSymbolsGenerateGemmiOperators) {
  const auto& ref = reference();
  if (!ref.available) GTEST_SKIP() << ref.why;
  for (int n = 1; n <= zlib::SpaceGroups::nspg; ++n) {
    const std::string hall(zlib::trim_right(zlib::spacegroups.spacegrp_hall[n]));
    const auto ops = zlib::hall_operators(hall);
    ASSERT_FALSE(ops.empty()) << n << " '" << hall << "' not understood";
    EXPECT_EQ(ops.size(), ref.count_by_number.at(n)) << n;
    expect_same_set("group " + std::to_string(n) + " '" + hall + "'", ops, ref.by_number.at(n));
  }
}

// Origin choice 1 of each of the 24 groups with two origin choices is
// gemmi's "<symbol>:1"; the other groups have none.
TEST(SpaceGroupTable, OriginChoice1HallSymbolsGenerateGemmiOperators) {
  const auto& ref = reference();
  if (!ref.available) GTEST_SKIP() << ref.why;
  EXPECT_EQ(ref.origin1_by_number.size(), 24u);
  for (int n = 0; n <= zlib::SpaceGroups::nspg; ++n) {
    const std::string_view entry = zlib::spacegroups.spacegrp_hall_origin1[n];
    EXPECT_EQ(entry.size(), 14u) << n;
    const bool two = n >= 1 && zlib::has_two_origins(n);
    EXPECT_EQ(ref.origin1_by_number.count(n), two ? 1u : 0u) << n;
    EXPECT_EQ(!zlib::is_blank_text(entry), two) << n;
    if (!two) continue;
    const std::string hall(zlib::trim_right(entry));
    expect_same_set("origin choice 1 of " + std::to_string(n) + " '" + hall + "'", zlib::hall_operators(hall),
                    ref.origin1_by_number.at(n));
  }
}

TEST(HallSymbols, EverySettingMatchesGemmi) {
  const auto& ref = reference();
  if (!ref.available) GTEST_SKIP() << ref.why;
  EXPECT_GT(ref.by_hall.size(), 500u);
  for (const auto& [hall, want] : ref.by_hall) {
    const auto ops = zlib::hall_operators(hall);
    ASSERT_FALSE(ops.empty()) << "'" << hall << "' not understood";
    expect_same_set("'" + hall + "'", ops, want);
  }
}

// ---- table content ---------------------------------------------------------------

TEST(SpaceGroupTable, KnownSymbolsAndFieldWidths) {
  const std::pair<int, const char*> hm[] = {
      {1, "P 1"},        {2, "P -1"},      {3, "P 2"},       {4, "P 21"},     {14, "P 21/c"},
      {19, "P 21 21 21"}, {39, "A e m 2"},  {41, "A e a 2"},  {62, "P n m a"},  {64, "C m c e"},
      {67, "C m m e"},   {68, "C c c e"},  {88, "I 41/a"},   {146, "R 3"},     {150, "P 3 2 1"},
      {167, "R -3 c"},   {194, "P 63/m m c"}, {225, "F m -3 m"}, {230, "I a -3 d"}};
  for (const auto& [n, s] : hm) EXPECT_TRUE(zlib::text_equal(zlib::spacegroups.spacegrp[n], s)) << n;
  const std::pair<int, const char*> hall[] = {
      {1, "P 1"},          {14, "-P 2ybc"},      {48, "-P 2ab 2bc"},    {68, "-C 2a 2ac"},
      {70, "-F 2uv 2vw"},  {85, "-P 4a"},        {88, "-I 4ad"},        {146, "R 3"},
      {150, "P 3 2\""},    {151, "P 31 2 (0 0 4)"}, {227, "-F 4vw 2vw 3"}, {228, "-F 4ud 2vw 3"},
      {230, "-I 4bd 2c 3"}};
  for (const auto& [n, s] : hall)
    EXPECT_TRUE(zlib::text_equal(zlib::spacegroups.spacegrp_hall[n], s)) << n;

  EXPECT_TRUE(zlib::is_blank_text(zlib::spacegroups.spacegrp[0]));
  EXPECT_TRUE(zlib::is_blank_text(zlib::spacegroups.spacegrp_hall[0]));
  for (int n = 0; n <= zlib::SpaceGroups::nspg; ++n) {
    EXPECT_EQ(zlib::spacegroups.spacegrp[n].size(), 10u) << n;
    EXPECT_EQ(zlib::spacegroups.spacegrp_hall[n].size(), 14u) << n;
  }
}

TEST(SpaceGroupTable, LookupBySymbol) {
  for (int n = 1; n <= zlib::SpaceGroups::nspg; ++n)
    EXPECT_EQ(zlib::spacegroup_number(zlib::spacegroups.spacegrp[n]), n)
        << "symbol of " << n << " is not unique";
  const std::pair<const char*, int> cases[] = {
      {"P 21/c", 14}, {"P 21/c     ", 14}, {"p 21/c", 0}, {"P21/c", 0},
      {" P 21/c", 0}, {"P 21/C", 0},       {"", 0},       {"C m c a", 0}};
  for (const auto& [s, n] : cases) EXPECT_EQ(zlib::spacegroup_number(s), n) << "'" << s << "'";
}

// ---- Hall parser without the reference ---------------------------------------------

TEST(HallSymbols, GroupOrdersAndTriplets) {
  const std::pair<const char*, size_t> orders[] = {
      {"P 1", 1}, {"-P 1", 2}, {"-P 2ybc", 4}, {"-F 4 2 3", 192}, {"-I 4bd 2c 3", 96},
      {"R 3", 9}, {"-R 3 2\"c", 36}, {"P 6c 2c", 12}};
  for (const auto& [h, n] : orders) EXPECT_EQ(zlib::hall_operators(h).size(), n) << h;

  const auto ops = zlib::hall_operators("-P 2ybc");
  std::set<std::string> triplets;
  for (const auto& op : ops) triplets.insert(zlib::symop_triplet(op));
  EXPECT_EQ(triplets, (std::set<std::string>{"x,y,z", "-x,y+1/2,-z+1/2", "-x,-y,-z",
                                             "x,-y+1/2,z+1/2"}));
  EXPECT_EQ(zlib::symop_triplet(ops.front()), "x,y,z");

  // 31 screw with the origin moved by c/3.
  std::set<std::string> p3112;
  for (const auto& op : zlib::hall_operators("P 31 2 (0 0 4)")) p3112.insert(zlib::symop_triplet(op));
  EXPECT_TRUE(p3112.count("-y,x-y,z+1/3")) << *p3112.begin();
  EXPECT_TRUE(p3112.count("-y,-x,-z+2/3"));

  auto triplet_set = [](const char* hall) {
    std::set<std::string> out;
    for (const auto& op : zlib::hall_operators(hall)) out.insert(zlib::symop_triplet(op));
    return out;
  };
  EXPECT_EQ(triplet_set("S 1"),
            (std::set<std::string>{"x,y,z", "x+1/3,y+1/3,z+2/3", "x+2/3,y+2/3,z+1/3"}));
  // A face diagonal without its own axis letter refers to the preceding
  // symbol's axis: 2' after 2x lies along b-c.
  EXPECT_EQ(triplet_set("P 2x 2'"), (std::set<std::string>{"x,y,z", "x,-y,-z", "-x,-z,-y", "-x,z,y"}));
  EXPECT_EQ(triplet_set("P 2x 2'"), triplet_set("P 2x 2x'"));
}

TEST(HallSymbols, UnreadableSymbolsGiveNoOperators) {
  for (const char* h : {"", "   ", "-", "Q 1", "P", "P5", "P 5", "P 2q", "P 2 (0 0", "P 2 (0 0 1) x",
                        "P 2 (a b c)", "P 1 2 3 4 6", "P 6 4x", "P 22", "P 2*", "P 4'",
                        "P 2x'y"})
    EXPECT_TRUE(zlib::hall_operators(h).empty()) << "'" << h << "'";
}

// ---- naming a group from its operators ---------------------------------------------

// Every standard setting is named back from its operators, whatever their
// order and with generators only; another origin or axis choice is not.
TEST(StandardSetting, NamedFromItsOperatorsOnly) {
  for (int n = 1; n <= zlib::SpaceGroups::nspg; ++n) {
    std::vector<zlib::SymOp> ops = zlib::ops_from_number(n);
    std::reverse(ops.begin(), ops.end());
    EXPECT_EQ(zlib::standard_number(ops), n) << n;
  }
  auto ops_of = [](const char* hall) { return zlib::hall_operators(hall); };
  const std::pair<const char*, const char*> named[] = {
      {"-P 2ybc", "P 21/c"}, {"-P 1", "P -1"}, {"P 1", "P 1"}, {"-R 3", "R -3"}, {"-F 2uv 2vw", "F d d d"}};
  for (const auto& [h, sym] : named) EXPECT_EQ(zlib::standard_symbol(ops_of(h)), sym) << h;
  // P 1 21/n 1, P 1 21/a 1, F d d d with origin choice 1, R -3 on
  // rhombohedral axes, P -1 with the origin moved by a/4.
  for (const char* h : {"-P 2yn", "-P 2yab", "F 2 2 -1d", "-P 3*", "-P 1 (3 0 0)"}) {
    EXPECT_FALSE(ops_of(h).empty()) << h;
    EXPECT_EQ(zlib::standard_number(ops_of(h)), 0) << h;
    EXPECT_EQ(zlib::standard_symbol(ops_of(h)), "") << h;
  }
  // The 21 screw of P 21/c with the inversion: generators are closed.
  const std::vector<zlib::SymOp> gens = {ops_of("P 2ybc")[1], ops_of("-P 1")[1]};
  EXPECT_EQ(zlib::standard_number(gens), 14);
  // An operator of infinite order generates no group.
  zlib::SymOp shear{{{{1, 1, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}};
  std::vector<zlib::SymOp> bad = {shear};
  EXPECT_FALSE(zlib::close_group(bad));
  EXPECT_EQ(bad.size(), 1u);
  EXPECT_EQ(zlib::standard_number({shear}), 0);
}

// The other settings are gemmi's less the table's 230, in gemmi's order and
// with gemmi's names; each is named back from its operators (in any order)
// as gemmi names them: the first setting of the same group, as four pairs
// of e-glide settings share their operators.
TEST(OtherSettings, AreGemmisAndNamedBackFromTheirOperators) {
  const auto& ref = reference();
  if (!ref.available) GTEST_SKIP() << ref.why;
  std::vector<GemmiReference::Setting> want;
  for (const auto& g : ref.settings)
    if (g.hall != std::string(zlib::trim_right(zlib::spacegroups.spacegrp_hall[static_cast<size_t>(g.number)])))
      want.push_back(g);
  EXPECT_EQ(want.size() + 230u, ref.settings.size());
  const auto& ours = zlib::other_settings();
  ASSERT_EQ(ours.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) {
    SCOPED_TRACE(want[k].hm);
    EXPECT_EQ(ours[k].number, want[k].number);
    EXPECT_EQ(ours[k].hm, want[k].hm);
    EXPECT_EQ(ours[k].hall, want[k].hall);
    std::vector<zlib::SymOp> ops = zlib::hall_operators(ours[k].hall);
    std::reverse(ops.begin(), ops.end());
    const zlib::SettingName s = zlib::setting_name(ops);
    EXPECT_EQ(s.number, want[k].number);
    EXPECT_FALSE(s.standard);
    EXPECT_EQ(s.hm, want[k].found);
    EXPECT_EQ(zlib::standard_number(ops), 0);
  }
}

// The table's own settings are named by the table's symbols; operators of
// no setting of the standard tables (an origin moved by a/4) by nothing.
TEST(OtherSettings, SettingNameOfKnownOperators) {
  for (int n = 1; n <= zlib::SpaceGroups::nspg; ++n) {
    const zlib::SettingName s = zlib::setting_name(zlib::ops_from_number(n));
    EXPECT_EQ(s.number, n);
    EXPECT_TRUE(s.standard) << n;
    EXPECT_EQ(s.hm, std::string(zlib::trim_right(zlib::spacegroups.spacegrp[static_cast<size_t>(n)])));
    EXPECT_EQ(s.hall, std::string(zlib::trim_right(zlib::spacegroups.spacegrp_hall[static_cast<size_t>(n)])));
  }
  struct Case {
    const char* hall;
    int number;
    const char* hm;
    bool standard;
  };
  const Case cases[] = {
      {"-P 2yn", 14, "P 1 21/n 1", false},  {"-P 2bc", 14, "P 1 1 21/b", false}, {"-I 2ya", 15, "I 1 2/a 1", false},
      {"-P 2c 2ab", 62, "P b n m", false},   {"F 2 2 -1d", 70, "F d d d:1", false}, {"-P 3* 2n", 167, "R -3 c:R", false},
      {"-P 2ybc", 14, "P 21/c", true},       {"-F 2uv 2vw", 70, "F d d d", true},   {"-P 1 (3 0 0)", 0, "", false},
      {"P 2yb (0 0 3)", 0, "", false},
  };
  for (const Case& c : cases) {
    const zlib::SettingName s = zlib::setting_name(zlib::hall_operators(c.hall));
    EXPECT_EQ(s.number, c.number) << c.hall;
    EXPECT_EQ(s.hm, c.hm) << c.hall;
    EXPECT_EQ(s.hall, c.number ? std::string(c.hall) : std::string()) << c.hall;
    EXPECT_EQ(s.standard, c.standard) << c.hall;
  }
  // An operator of infinite order names nothing.
  const zlib::SymOp shear{{{{1, 1, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}};
  EXPECT_EQ(zlib::setting_name({shear}).number, 0);
}

// ---- symmetry cards of a parameter file --------------------------------------------

// A setting's operators as a user writes them: the lattice letter of its
// centring translations, CENTRO when the inversion at the origin is among
// them, and one card for each operator left. Letter 0: a centring no SYMM
// line names.
struct CardSet {
  char lattice = 0;
  bool centro = false;
  std::vector<zlib::CardOp> cards;
};

CardSet cards_of(const OpSet& ops) {
  const auto is = [](const OpKey& k, const std::array<int, 9>& r) { return std::equal(r.begin(), r.end(), k.begin()); };
  const std::array<int, 9> one{1, 0, 0, 0, 1, 0, 0, 0, 1}, minus{-1, 0, 0, 0, -1, 0, 0, 0, -1};
  std::set<std::array<int, 3>> centring;
  CardSet c;
  for (const OpKey& k : ops) {
    if (is(k, one) && (k[9] || k[10] || k[11])) centring.insert({k[9], k[10], k[11]});
    if (is(k, minus) && !k[9] && !k[10] && !k[11]) c.centro = true;
  }
  const std::pair<char, std::set<std::array<int, 3>>> letters[] = {
      {'P', {}},
      {'A', {{0, 12, 12}}},
      {'B', {{12, 0, 12}}},
      {'C', {{12, 12, 0}}},
      {'I', {{12, 12, 12}}},
      {'R', {{16, 8, 8}, {8, 16, 16}}},
      {'F', {{0, 12, 12}, {12, 0, 12}, {12, 12, 0}}}};
  for (const auto& [letter, set] : letters)
    if (set == centring) c.lattice = letter;
  std::vector<std::array<int, 3>> lat{{0, 0, 0}};
  lat.insert(lat.end(), centring.begin(), centring.end());
  OpSet covered;
  for (const OpKey& k : ops) {
    if (covered.count(k)) continue;
    zlib::CardOp op{};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) op.r[static_cast<size_t>(i)][static_cast<size_t>(j)] = k[static_cast<size_t>(i * 3 + j)];
      op.t[static_cast<size_t>(i)] = k[static_cast<size_t>(9 + i)] / 24.0;
    }
    c.cards.push_back(op);
    for (int sign = 1; sign >= (c.centro ? -1 : 1); sign -= 2)
      for (const auto& l : lat) {
        OpKey e{};
        for (int i = 0; i < 9; ++i) e[static_cast<size_t>(i)] = sign * k[static_cast<size_t>(i)];
        for (int i = 0; i < 3; ++i)
          e[static_cast<size_t>(9 + i)] = ((sign * k[static_cast<size_t>(9 + i)] + l[static_cast<size_t>(i)]) % 24 + 24) % 24;
        covered.insert(e);
      }
  }
  return c;
}

OpSet op_set(const std::vector<zlib::SymOp>& ops) {
  OpSet s;
  for (const auto& op : ops) s.insert(key_of(op));
  return s;
}

// Every setting, written as cards with its lattice letter and CENTRO, is a
// group: the table's 230, the other settings and, with gemmi, every Hall
// symbol of its table (origin shifts, R on hexagonal and rhombohedral axes,
// centring with an inversion off the origin).
TEST(SymmetryCards, EverySettingIsAGroup) {
  std::vector<std::pair<std::string, OpSet>> settings;
  for (int n = 1; n <= zlib::SpaceGroups::nspg; ++n) {
    const std::string hall(zlib::trim_right(zlib::spacegroups.spacegrp_hall[static_cast<size_t>(n)]));
    settings.emplace_back(hall, op_set(zlib::hall_operators(hall)));
  }
  for (const auto& o : zlib::other_settings()) settings.emplace_back(o.hall, op_set(zlib::hall_operators(o.hall)));
  const auto& ref = reference();
  if (ref.available) settings.insert(settings.end(), ref.by_hall.begin(), ref.by_hall.end());
  size_t checked = 0, centro = 0, rhombohedral = 0;
  for (const auto& [hall, ops] : settings) {
    const CardSet c = cards_of(ops);
    if (!c.lattice) continue;
    ++checked;
    centro += c.centro;
    rhombohedral += c.lattice == 'R';
    const size_t per = c.centro ? 2 : 1;
    EXPECT_EQ(ops.size() % per, 0u) << hall;
    const zlib::CardFault f = zlib::card_set_fault(c.cards, c.lattice, c.centro);
    EXPECT_TRUE(f.why.empty()) << "'" << hall << "' " << c.lattice << (c.centro ? " CENTRO" : "") << ": card " << f.card
                               << ": " << f.why;
  }
  EXPECT_GT(checked, 500u);
  EXPECT_GT(centro, 100u);
  EXPECT_GT(rhombohedral, 5u);
}

// The faults, each naming its card; cards that are a group once centring or
// translations modulo 1 are taken into account pass.
TEST(SymmetryCards, FaultsOfACardSet) {
  const auto card = [](const char* triplet) {
    zlib::CardOp op{};
    std::istringstream in(triplet);
    for (auto& row : op.r)
      for (int& v : row) in >> v;
    for (double& t : op.t) in >> t;
    return op;
  };
  struct Case {
    std::vector<const char*> cards;  // rotation rows, then translation
    char lattice;
    bool centro;
    int card;          // 0: sound
    const char* why;
  };
  const char* E = "1 0 0  0 1 0  0 0 1  0 0 0";
  const Case cases[] = {
      // X-Z, Y, X-Z
      {{E, "1 0 -1  0 1 0  1 0 -1  0 0 0"}, 'P', false, 2, "determinant 0"},
      // P 21 21 21 with 1/3-X, -Y, 1/2+Z for its 2_1 along c
      {{E, "-1 0 0  0 -1 0  0 0 1  0.3333333 0 0.5", "1 0 0  0 -1 0  0 0 -1  0.5 0.5 0", "-1 0 0  0 1 0  0 0 -1  0 0.5 0.5"},
       'P', false, 2, "no group"},
      // and with Y, X, Z for it
      {{E, "0 1 0  1 0 0  0 0 1  0 0 0", "1 0 0  0 -1 0  0 0 -1  0.5 0.5 0", "-1 0 0  0 1 0  0 0 -1  0 0.5 0.5"},
       'P', false, 2, "no group"},
      // Y, X, Z alone with the identity is a group (the metric is a warning)
      {{E, "0 1 0  1 0 0  0 0 1  0 0 0"}, 'P', false, 0, ""},
      // the identity twice
      {{E, E}, 'P', false, 2, "given twice"},
      // -X,-Y,-Z as a card of a CENTRO line
      {{E, "-1 0 0  0 -1 0  0 0 -1  0 0 0"}, 'P', true, 2, "given twice"},
      // X+1/2, Y+1/2, Z on a C lattice
      {{E, "1 0 0  0 1 0  0 0 1  0.5 0.5 0"}, 'C', false, 2, "given twice"},
      // a 4_1 screw written as 1/4+Z, with the translations past 1
      {{E, "0 -1 0  1 0 0  0 0 1  0 0 0.25", "-1 0 0  0 -1 0  0 0 1  1 0 1.5", "0 1 0  -1 0 0  0 0 1  0 -1 -0.25"},
       'P', false, 0, ""},
      // 2-fold along b with the inversion off the origin: all four as cards
      {{E, "-1 0 0  0 1 0  0 0 -1  0 0.5 0", "-1 0 0  0 -1 0  0 0 -1  0.5 0.5 0.5", "1 0 0  0 -1 0  0 0 1  0.5 0 0.5"},
       'P', false, 0, ""},
      // the same with CENTRO: the inversion at the origin makes it no group
      {{E, "-1 0 0  0 1 0  0 0 -1  0 0.5 0", "-1 0 0  0 -1 0  0 0 -1  0.5 0.5 0.5"}, 'P', true, 2, "no group"},
      // R 3 on hexagonal axes
      {{E, "0 -1 0  1 -1 0  0 0 1  0 0 0", "-1 1 0  -1 0 0  0 0 1  0 0 0"}, 'R', false, 0, ""},
      // P 31 with its thirds written to four decimals, as older files give them
      {{E, "0 -1 0  1 -1 0  0 0 1  0 0 0.3333", "-1 1 0  -1 0 0  0 0 1  0 0 0.6667"}, 'P', false, 0, ""},
  };
  for (const Case& c : cases) {
    std::vector<zlib::CardOp> ops;
    for (const char* t : c.cards) ops.push_back(card(t));
    const zlib::CardFault f = zlib::card_set_fault(ops, c.lattice, c.centro);
    SCOPED_TRACE(c.cards.back());
    EXPECT_EQ(f.card, c.card) << f.why;
    if (c.card) EXPECT_NE(f.why.find(c.why), std::string::npos) << f.why;
    else EXPECT_EQ(f.why, "");
  }
}

// The metric deviation: Y, X, Z in a tetragonal cell refined off by 1.2e-3,
// in an orthorhombic cell, and a 3-fold on hexagonal axes.
TEST(SymmetryCards, MetricDeviation) {
  zlib::CardOp e{}, swap{}, three{};
  e.r = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  swap.r = {{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}};
  three.r = {{{0, -1, 0}, {1, -1, 0}, {0, 0, 1}}};
  const zlib::MetricDeviation off = zlib::card_metric_deviation({e, swap}, {10.0, 10.012, 7, 90, 90, 90});
  EXPECT_EQ(off.card, 2);
  EXPECT_NEAR(off.deviation, (10.012 * 10.012 - 100.0) / 100.0, 1e-9);
  EXPECT_LT(off.deviation, zlib::kCardMetricTolerance);
  const zlib::MetricDeviation ortho = zlib::card_metric_deviation({e, swap}, {10.0, 12.0, 7, 90, 90, 90});
  EXPECT_EQ(ortho.card, 2);
  EXPECT_GT(ortho.deviation, zlib::kCardMetricTolerance);
  EXPECT_LT(zlib::card_metric_deviation({e, three}, {5, 5, 7, 90, 90, 120}).deviation, 1e-12);
  EXPECT_GT(zlib::card_metric_deviation({e, three}, {5, 5, 7, 90, 90, 90}).deviation, zlib::kCardMetricTolerance);
}

}  // namespace
