/*
 * Turns the 0/1 flags in KIREF01 into a text laid out by parameter kind and by atom, and writes it
 * to disk when it differs from the file there. The text is built whole in memory from the model
 * records, whose counts give each parameter's position in the vector. Two thin entry points supply
 * the file names and first check that the run does not read the target; the shared writer then
 * resolves the path, compares, claims and writes. The flags must already match the current model,
 * since positions are recomputed here.
 */
#include "model/refflags_writer.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <tuple>

#include "Lib/fortran_io.h"
#include "Lib/text.h"
#include "Lib/whole_file.h"
#include "core/errors.h"
#include "core/run_inputs.h"
#include "model/atom_lookup.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

std::string rtrim(std::string_view s) { return std::string(zlib::trim_right(s)); }

// Flags of positions first .. first+count-1 as digits.
struct Digits {
  // Held by reference, so the flag vector must outlive this object.
  const std::vector<int32_t>& flags;
  char at(int pos) const {
    // Positions are 1-based; one outside the vector reads as fixed, so a short or empty flag
    // vector still gives a full layout.
    if (pos < 1 || static_cast<size_t>(pos) > flags.size()) return '0';
    return flags[static_cast<size_t>(pos - 1)] != 0 ? '1' : '0';
  }
  std::string run(int first, int count) const {
    std::string s;
    // A count of zero or less yields an empty string, as for the scale line when NSCALE is 1.
    for (int k = 0; k < count; ++k) s += at(first + k);
    return s;
  }
};

// True when the file already holds exactly `text`: every step rewrites
// the flags, and truncating a file costs a journal flush on some file
// systems, as long as the rest of a cycle on many cores.
bool same_text(const std::string& path, const std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) return false;
  // One byte more than the text is requested, so a longer file that merely begins with it gives a
  // different gcount and counts as changed.
  std::string have(text.size() + 1, '\0');
  in.read(have.data(), static_cast<std::streamsize>(have.size()));
  return static_cast<size_t>(in.gcount()) == text.size() && have.compare(0, text.size(), text) == 0;
}

}  // namespace

std::string refinement_flag_text(const ZernaState& st) {
  const Params& p = st.params;
  const Digits d{st.refinement.KIREF01};
  std::string out;
  auto line = [&out](const std::string& s) { out += s + '\n'; };

  line("!! refinement file ");
  line("");
  line("SCALE");
  const int ns = p.NSCALE;
  line(d.run(1, ns - 1));
  // The global block is contiguous and ends at NGLOB = NSCALE + 15. With NSCALE 2: scale 1, FMULT
  // 2, UOVER 3-8, SOLVT 9-10, EXTIN 11-17.
  for (const auto& [name, first, count] :
       {std::tuple<const char*, int, int>{"FMULT", ns, 1}, {"UOVER", ns + 1, 6}, {"SOLVT", ns + 7, 2},
        {"EXTIN", ns + 9, 7}}) {
    line("");
    line(name);
    line(d.run(first, count));
  }
  line("");
  line("");

  line("KAPPA");
  std::string pending;
  int columns = 0;
  for (int k = 1; k <= p.NKAPPA; ++k) {
    const int b = p.NGLOB + (k - 1) * (6 + p.NKP2);
    const bool elliptical = static_cast<size_t>(k - 1) < p.KAPEL.size() && p.KAPEL[static_cast<size_t>(k - 1)] == 'E';
    // Both kinds of set occupy 6 + NKP2 positions, but a spherical one shows just its first kappa
    // and the kappa' flags. With b = 17 and NKP2 = 1 those are positions 18 and 24.
    std::string group = elliptical ? d.run(b + 1, 6 + p.NKP2) : d.run(b + 1, 1) + d.run(b + 7, p.NKP2);
    group += ' ';
    pending += group;
    columns += static_cast<int>(group.size());
    // Tested after appending, so a set is never split: spherical sets of three columns break after
    // the 24th, at 72.
    if (columns > 70) {
      line(pending);
      pending.clear();
      columns = 0;
    }
  }
  line(pending);
  line("");
  line("ATOMS ");
  line("!YZQ Uij   MonDip Quadr Octapol Hexadecap 32 ");

  // Sizes of the population groups; the first holds the valence population and P00, and together
  // they make 37.
  static const int kGroups[6] = {2, 3, 5, 7, 9, 11};
  const int natom = std::min<int>(p.NATOM, static_cast<int>(p.ATOME.size()));
  const int nparna = p.NGLOB + p.NKAPPAR;
  for (int i = 1; i <= natom; ++i) {
    const AtomRec& a = p.ATOME[static_cast<size_t>(i - 1)];
    // An atom takes 47 positions: 3 coordinates, occupancy, 6 displacements, 37 populations. With
    // NGLOB 17 and NKAPPAR 14, atom 2 starts at 79.
    const int pos = nparna + 47 * (i - 1) + 1;
    std::string s = d.run(pos, 3);
    // A fixed occupancy prints as a blank, not 0.
    s += d.at(pos + 3) != '0' ? '1' : ' ';
    // Both branches fill seven columns, which keeps the populations aligned.
    if (a.UTYPE == 2)
      s += d.run(pos + 4, 6) + " ";
    else
      s += d.run(pos + 4, 1) + "      ";
    std::string pop;
    const int level = std::clamp(a.MLEVEL, 0, 6);
    int q = pos + 10;
    // Groups above the atom's level are left out even if flagged; level 0 leaves the field blank.
    for (int g = 0; g < level; ++g) {
      if (g > 0) pop += ' ';
      pop += d.run(q, kGroups[g]);
      q += kGroups[g];
    }
    s += zlib::fit_width(pop, 44);
    char mark = ' ';
    const std::string name = zlib::fit_width(a.NAME, 5);
    // The first character is skipped, and the last lowercase a or b found wins.
    for (size_t c = 1; c < 5; ++c)
      if (name[c] == 'a' || name[c] == 'b') mark = name[c];
    s += "  " + std::string(1, mark) + " " + name + " " + zlib::fit_width(a.RESNAM, 3) + fio::fmt_i(a.NRES, 5);
    line(s);
  }

  const ParamAnh& h = st.param_anh;
  if (h.ANHSWITCH != 0 && h.NANH > 0) {
    line("");
    line("ANHARMONIC ATOMS ");
    static const int kOrder[4] = {10, 15, 21, 28};
    for (int k = 1; k <= h.NANH; ++k) {
      // Blocks are MAXANH apart and follow all atom blocks; with MAXO 4, 10 + 15 digits fill the
      // 25.
      int c = p.NGLOB + p.NKAPPAR + 47 * p.NATOM + (k - 1) * h.MAXANH + 1;
      std::string s;
      for (int o = 3; o <= std::min(h.MAXO, 6); ++o) {
        s += d.run(c, kOrder[o - 3]) + " ";
        c += kOrder[o - 3];
      }
      const int atom = static_cast<size_t>(k - 1) < h.NATNO.size() ? h.NATNO[static_cast<size_t>(k - 1)] : 0;
      line(s + "  !!  " + fullatom(st, atom));
    }
  }
  line("");
  line("STOP ");
  line("");
  return out;
}

void writeref(ZernaState& st, const std::string& text) {
  st.io.to_check(fio::free_line({"Start Subroutine WRITEREF  "}));
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  std::string name;
  if (zlib::nbwords(text) > 1) {
    std::string w1, w2;
    fio::ListReader r(text);
    r >> w1 >> w2 >> name;
    zlib::charemoveleft(name);
    name = rtrim(name);
    if (name.empty()) name = st.filenames.REFCURRENT;
    st.io.to_listing(fio::free_line({"writing refinement file :  ", name}));
  } else {
    name = rtrim(text);
    zlib::charemoveleft(name);
    name = rtrim(name);
  }
  const std::string path = rtrim(st.filenames.DIR) + name;
  st.io.to_check(fio::free_line({"create refinement index 0/1 file: ", path}));
  const std::string flags = refinement_flag_text(st);
  // Compared before any claim, so an unchanged file is neither claimed nor rewritten.
  if (same_text(path, flags)) {
    st.io.to_check(fio::free_line({"Done  Subroutine  WRITEREF "}));
    return;
  }
  // Either flag file is this writer's own; any other file of the run is not.
  const std::optional<RunFile> own = run_file_written(st, path);
  if (own && own->flags)
    claim_run_file(st, path);
  else
    claim_output(st, path);
  std::string why;
  if (!zlib::write_whole(path, flags, &why)) errorw(st, 0, "CANNOT WRITE REFINEMENT FILE : ", path, why);
  st.io.to_check(fio::free_line({"Done  Subroutine  WRITEREF "}));
}

namespace {

// A flag file of the run that the user edited and the run reads as its
// selection is left as it is: the listing says so.
void write_run_flags(ZernaState& st, const std::string& name, const std::string& what) {
  const std::string path = rtrim(st.filenames.DIR) + rtrim(name);
  const RunInputs::File* read = input_named(st, path);
  // Kept files are searched only while no input has matched, so a direct match takes precedence.
  for (const RunInputs::File& f : st.inputs.kept)
    if (!read && same_file(f.path, path)) read = &f;
  if (read) {
    st.io.to_listing(fio::free_line({what + " not written, it is the " + read->role + " of this run: ", read->path}));
    return;
  }
  writeref(st, name);
}

}  // namespace

void writetemplate(ZernaState& st) { write_run_flags(st, st.filenames.REFTEMPLATE, "refinement-flag template"); }

void writecurrent(ZernaState& st) { write_run_flags(st, st.filenames.REFCURRENT, "refinement flags"); }

}  // namespace zerna
