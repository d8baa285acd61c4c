// Atom qualifiers and parameter-class words of SELE.
#include "solvers/sele_words.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "Lib/text.h"
#include "core/errors.h"
#include "model/atoms.h"
#include "model/kappa.h"
#include "solvers/sele_command.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

std::string padded(const std::string& s, size_t w) {
  std::string t = s.substr(0, std::min(w, s.size()));
  t.resize(w, ' ');
  return t;
}

std::string trimmed(const std::string& s) { return std::string(zlib::trim_right(s)); }

bool is_water(const AtomRec& a) {
  const std::string r = padded(a.RESNAM, 3);
  return r == "WAT" || r == "HOH";
}

}  // namespace

// ---- atom qualifiers ------------------------------------------------------

void decodeseleatom(ZernaState& st, const std::string& word_in, std::vector<int32_t>& mask) {
  const std::string word = padded(word_in, 6);
  st.io.to_check(fio::free_line({"SELE keyword: ", word}));
  const Params& pm = st.params;
  const int natom = std::min<int>(pm.NATOM, static_cast<int>(std::min(pm.ATOME.size(), mask.size())));
  auto atom = [&pm](int i) -> const AtomRec& { return pm.ATOME[static_cast<size_t>(i)]; };
  auto chem = [&](int i) { return padded(atom(i).CHEM, 4); };
  auto keep = [&](auto cond) {
    for (int i = 0; i < natom; ++i)
      if (!cond(i)) mask[static_cast<size_t>(i)] = 0;
  };
  auto drop = [&](auto cond) {
    for (int i = 0; i < natom; ++i)
      if (cond(i)) mask[static_cast<size_t>(i)] = 0;
  };
  auto say = [&st](std::initializer_list<fio::Value> v) { st.io.to_listing(fio::free_line(v)); };
  const std::string w3 = word.substr(0, 3), w2 = word.substr(0, 2);
  // Deuterium is hydrogen to every atom word (a partly deuterated site).
  auto hydrogen = [&](int i) { return zlib::is_hydrogen_isotope(chem(i)); };
  auto virtual_atom = [&](int i) { return chem(i)[0] == 'Q'; };

  // Displacement value of each atom, for B> and B<.
  std::vector<float> bval;
  if (word[0] == 'B') {
    bval.resize(static_cast<size_t>(natom));
    for (int i = 0; i < natom; ++i)
      bval[static_cast<size_t>(i)] = atom(i).UTYPE == 1 ? atom(i).UIJ[0] : bequiv(st, i + 1);
  }
  // Type named by a NO or ON word: characters 3 to 6, second one lower case.
  auto named_type = [&word]() {
    std::string t = word.substr(2, 4);
    std::string second = t.substr(1, 1);
    zlib::uc2lc(second);
    t[1] = second[0];
    return t;
  };

  if (w3 == "HYD") {
    say({"HYD: only hydrogen atoms are refined"});
    keep(hydrogen);
  } else if (w3 == "VIR") {
    say({"VIR: only virtual atoms Q are refined"});
    keep(virtual_atom);
  } else if (w3 == "HYV") {
    say({"HYV = HYD+VIR: ", " only virtual and hydrogen atoms (H & Q) are refined"});
    keep([&](int i) { return chem(i)[0] == 'Q' || chem(i)[0] == 'H' || zlib::is_hydrogen_isotope(chem(i)); });
  } else if (w3 == "NOH") {
    say({"NOH: hydrogen  atoms are not refined"});
    drop(hydrogen);
  } else if (w3 == "NOV") {
    say({"NOV: virtual  atoms Q are not refined"});
    drop(virtual_atom);
  } else if (w3 == "DIS") {
    say({"DIS: only disorder atoms are refined"});
    drop([&](int i) { return atom(i).OCC > 0.98f; });
  } else if (w3 == "NDI") {
    say({"NDI: disordered atoms are not refined"});
    drop([&](int i) { return atom(i).OCC <= 0.98f; });
  } else if (w3 == "NOD") {
    say({"NOD: disordered atoms are not refined"});
    drop([&](int i) { return atom(i).OCC <= 0.98f; });
  } else if (w3 == "NOW") {
    say({"NOW: water  atoms are not refined"});
    drop([&](int i) { return is_water(atom(i)); });
  } else if (w3 == "WAT") {
    say({"WAT: only water  atoms are refined"});
    keep([&](int i) { return is_water(atom(i)); });
  } else if (w3 == "HOH") {
    keep([&](int i) { return is_water(atom(i)); });
    say({"HOH: only water atoms are refined"});
  } else if (w2 == "NO") {
    const std::string t = named_type();
    say({word, " ==> ", t, " atoms are not refined"});
    drop([&](int i) { return chem(i) == t; });
  } else if (w2 == "ON") {
    const std::string t = named_type();
    keep([&](int i) { return chem(i) == t; });
    int n = 0;
    for (int32_t m : mask) n += m == 1 ? 1 : 0;
    say({"CHEM ", t, "   :  only ", t, " atoms are refined,  # =", n});
  } else if (w3 == "ANI") {
    say({"ANI: only anisotropic atoms refined"});
    keep([&](int i) { return atom(i).UTYPE == 2; });
  } else if (w3 == "ISO") {
    say({"ISO: only isotropic atoms are refined"});
    keep([&](int i) { return atom(i).UTYPE == 1; });
  } else if (w2 == "B>" || w2 == "B<") {
    float limit = 0.0f;
    const std::string field = word.substr(2, 4);
    fio::ListReader r(field);
    r >> limit;
    if (!r || r.ended_by_slash()) {
      if (w2 == "B>") errorw(st, 0, "CANNOT READ B-Factor after SELE:  " + word);
      errw(st, 0, "CANNOT READ B-Factor after SELE:  " + word);
    }
    st.io.to_listing(fio::fmt("(A,F7.3)", {w2 == "B>" ? " select only atoms with  B>" : " select only atoms with  B<", limit}));
    if (w2 == "B>")
      drop([&](int i) { return bval[static_cast<size_t>(i)] < limit; });
    else
      drop([&](int i) { return bval[static_cast<size_t>(i)] > limit; });
  }
}

// ---- parameter classes ----------------------------------------------------

bool kwcomb(int n, const std::vector<std::string>& list, const std::string& key) {
  for (int i = 0; i < n && static_cast<size_t>(i) < list.size(); ++i)
    if (zlib::text_equal(list[static_cast<size_t>(i)], key)) return true;
  return false;
}

void decodeseleparm(ZernaState& st, int n_words, const std::vector<std::string>& words, int n_positions,
                    std::vector<int32_t>& flags, const std::vector<int32_t>& given) {
  const Params& pm = st.params;
  const int natom = std::min<int>(pm.NATOM, static_cast<int>(std::min(pm.ATOME.size(), given.size())));
  if (static_cast<int>(flags.size()) < n_positions) flags.resize(static_cast<size_t>(std::max(n_positions, 0)), 0);
  auto has = [&](const char* key) { return kwcomb(n_words, words, key); };
  auto say = [&st](std::initializer_list<fio::Value> v) { st.io.to_listing(fio::free_line(v)); };
  auto set = [&](int pos, int32_t v) {
    if (pos >= 1 && pos <= n_positions) flags[static_cast<size_t>(pos - 1)] = v;
  };
  auto get = [&](int pos) { return (pos >= 1 && pos <= n_positions) ? flags[static_cast<size_t>(pos - 1)] : 0; };
  auto count_over = [&](const std::vector<int32_t>& table) {
    int n = 0;
    for (int32_t p : table) n += get(p) != 0 ? 1 : 0;
    return n;
  };
  auto atom = [&pm](int i) -> const AtomRec& { return pm.ATOME[static_cast<size_t>(i)]; };

  // Atoms of (nearly) zero occupancy take no part in the atom classes.
  std::vector<int32_t> wm(static_cast<size_t>(std::max(natom, 0)));
  for (int i = 0; i < natom; ++i)
    wm[static_cast<size_t>(i)] = std::fabs(atom(i).OCC) < 0.001f ? 0 : given[static_cast<size_t>(i)];
  int kp2_counter = 0;

  const int s = pm.NSCALE - 1;
  const int f = pm.NSCALE;
  const int m = pm.NKP2;
  const int L = st.param_ref.NPARAT > 0 ? st.param_ref.NPARAT : 47;
  auto B = [&](int i) { return f + 15 + pm.NKAPPAR + i * L; };  // i 0-based: position before atom i+1
  auto kset = [&](int k) { return f + 16 + k * (m + 6); };      // k 0-based: first position of set k+1
  auto first_atom = [&](int k) { return findkatom(st, k + 1); };
  auto axis_dipole = [&](int i) -> int {
    const std::string ax = padded(atom(i).AXTYPE, 3);
    switch (ax[1]) {
      case 'X': return 13;
      case 'Y': return 14;
      case 'Z': return 15;
      default: return 0;
    }
  };
  auto pop = [&](int i, int offset) { return atom(i).PLM[static_cast<size_t>(offset - 12)]; };  // offset >= 12
  auto is_h_chem = [&](int i) { return zlib::is_hydrogen_isotope(atom(i).CHEM); };
  auto is_h_name = [&](int i) { return !atom(i).NAME.empty() && atom(i).NAME[0] == 'H'; };
  // Dipole along the first axis and every non-zero dipole.
  auto bond_dipoles = [&](int i) {
    const int32_t v = wm[static_cast<size_t>(i)];
    if (const int a = axis_dipole(i)) set(B(i) + a, v);
    for (int o = 13; o <= 15; ++o)
      if (pop(i, o) != 0.0f) set(B(i) + o, v);
  };

  // 1. Scale factors.
  if (has("SCA")) {
    for (int p = 1; p <= s; ++p) set(p, 1);
    if (padded(pm.SCALEMODE, 4) == "EXP " && pm.SCALEF[2] == 0.0f) set(3, 0);
    say({"SCA: refining ", s, " scale factors"});
  } else {
    int valid = 0;
    std::set<std::string> invalid;
    for (int w = 0; w < n_words && static_cast<size_t>(w) < words.size(); ++w) {
      const std::string c = padded(words[static_cast<size_t>(w)], 3);
      if (c[0] != 'S' || c[1] != 'C' || c[2] < '1' || c[2] > '9') continue;
      const int n = c[2] - '0';
      if (n <= s) {
        set(n, 1);
        ++valid;
      } else {
        invalid.insert(c);
      }
    }
    if (valid > 0) {
      st.io.to_listing("");
      st.io.to_listing(fio::fmt("(A,I2,A)", {" SC: Refining ", valid, " scale factors"}));
    }
    if (!invalid.empty()) {
      std::string code;
      for (const std::string& w : invalid) code += w + " ";
      warning(st, UNIT_LISTING, code,
              "Invalid Scale Factor number. " + std::string(" There are only ") + fio::fmt_i(s, 2) + " scale factors");
    }
  }
  // 2-7. Global parameters.
  if (has("FMU")) {
    set(f, 1);
    // Its warning follows the selection: the line does not call it refined.
    if (fmult_left_out(st))
      say({"FMU: ETA (Flack,Acta Cryst A39,1983) not refined: nothing depends on it"});
    else
      say({"FMU: refining ETA (Flack,Acta Cryst A39,1983)"});
  }
  if (has("BOV") || has("UOV")) {
    if (pm.UOVERMODE == 1) {
      set(f + 1, 1);
      say({"UOV: refining ISOtropic temperature factor overall "});
    } else if (pm.UOVERMODE == 2) {
      for (int p = f + 1; p <= f + 6; ++p) set(p, 1);
      say({"UOV: refining ANIsotropic Uij overall "});
    }
  }
  if (has("SWA") || has("SOL")) {
    set(f + 7, 1);
    if (std::fabs(pm.KSOL) >= 0.001f) {
      set(f + 8, 1);
      say({"SWA", ": refining SOLVENT PARAMETERs Ksol Bsol"});
    } else {
      say({"SWA", ": refining SOLVENT PARAMETER Ksol (=0.)"});
    }
  }
  if (has("SW1")) {
    set(f + 7, 1);
    say({"SW1", ": refining  SOLVENT PARAMETER  Ksol"});
  }
  if (has("SW2")) {
    if (std::fabs(pm.KSOL) > 0.001f) {
      set(f + 8, 1);
      say({"SW2", ": refining  SOLVENT PARAMETER  Bsol "});
    } else {
      warning(st, UNIT_LISTING, "SW2", "cannot refine SOLVENT PARAMETER Bsol when Ksol=0.");
    }
  }
  if (has("EXT")) {
    set(f + 9, 1);
    say({"EXT: refining Extinction   "});
  }
  // 8-10. Kappa and kappa'.
  auto kappa_part = [&]() {
    for (int k = 0; k < pm.NKAPPA; ++k) {
      const int a = first_atom(k);
      if (a < 1 || a > natom) continue;
      const int32_t v = given[static_cast<size_t>(a - 1)];
      const bool ell = static_cast<size_t>(k) < pm.KAPEL.size() && pm.KAPEL[static_cast<size_t>(k)] == 'E';
      for (int c = 0; c < (ell ? 6 : 1); ++c) set(kset(k) + c, v);
    }
  };
  auto kappa_prime_part = [&]() {
    const bool k1k2 = padded(pm.KAPPA_MODE, 5) == "K1K2 ";
    for (int k = 0; k < pm.NKAPPA; ++k) {
      const int a = first_atom(k);
      if (a < 1 || a > natom) continue;
      const int32_t v = given[static_cast<size_t>(a - 1)];
      const AtomRec& at = atom(a - 1);
      const int q = kset(k) + 6;
      if (k1k2) {
        for (int j = 0; j < m; ++j) set(q + j, v);
        float sum = 0.0f;
        for (float p : at.PLM) sum += std::fabs(p);
        if (v != 0 && sum == 0.0f) {
          for (int j = 0; j < m; ++j) set(q + j, 0);
          ++kp2_counter;
        }
      } else {
        for (int l = 1; l <= std::min(at.MLEVEL, m); ++l) {
          set(q + l - 1, v);
          const int o = l - 1;  // populations of order l - 1
          bool zero = true;
          for (int t = o * o; t < (o + 1) * (o + 1) && t < 36; ++t) zero = zero && at.PLM[static_cast<size_t>(t)] == 0.0f;
          if (v != 0 && zero) {
            set(q + l - 1, 0);
            ++kp2_counter;
          }
        }
      }
    }
  };
  if (has("KAP")) {
    kappa_part();
    kappa_prime_part();
    say({"KAP: refining KAPPA1 & KAPPA2 "});
  }
  if (has("KP1")) {
    kappa_part();
    say({"KP1: refining KAPPA1 "});
  }
  if (has("KP2")) {
    kp2_counter = 0;
    kappa_prime_part();
    say({"KP2: refining KAPPA2 "});
  }
  // 11. Anharmonic coefficients.
  if (has("ANH")) {
    const ParamAnh& anh = st.param_anh;
    st.io.to_check(fio::free_line({"number of ANHarmonic atoms : ", anh.NANH}));
    if (anh.NANH == 0) say({"SELE ANH  ::: there are NO ANHarmonic atoms !!!"});
    for (int j = 0; j < anh.NANH && static_cast<size_t>(j) < anh.NATNO.size(); ++j) {
      const int a = anh.NATNO[static_cast<size_t>(j)];
      const int32_t v = (a >= 1 && a <= natom) ? given[static_cast<size_t>(a - 1)] : 0;
      for (int c = 1; c <= anh.MAXANH; ++c) set(st.param_ref.NPARAB + j * anh.MAXANH + c, v);
    }
  }
  // 12-19. Coordinates and displacements.
  auto per_atom = [&](const char* key, std::initializer_list<int> offsets, const char* text1, const char* text2) {
    if (!has(key)) return;
    int n = 0;
    for (int i = 0; i < natom; ++i)
      for (int o : offsets) {
        set(B(i) + o, wm[static_cast<size_t>(i)]);
        n += wm[static_cast<size_t>(i)];
      }
    say({text1, n, text2});
  };
  per_atom("XYZ", {1, 2, 3}, "XYZ: refining ", " positional parameters");
  per_atom("X", {1}, "X: refining ", " x coordinates ");
  per_atom("Y", {2}, "Y: refining ", " y coordinates ");
  per_atom("Z", {3}, "Z: refining ", " z coordinates ");
  per_atom("XY", {1, 2}, "XY: refining ", " x and y coordinates ");
  per_atom("XZ", {1, 3}, "XZ: refining ", " x and z coordinates ");
  per_atom("YZ", {2, 3}, "YZ: refining ", " y and z coordinates ");
  if (has("UIJ")) {
    int n = 0;
    for (int i = 0; i < natom; ++i) {
      const int32_t v = wm[static_cast<size_t>(i)];
      set(B(i) + 5, v);
      n += v;
      if (atom(i).UTYPE == 2)
        for (int o = 6; o <= 10; ++o) {
          set(B(i) + o, v);
          n += v;
        }
    }
    say({"UIJ: refining ", n, " thermal motion parameters"});
  }
  // 20. Occupancies (the given mask: a zero occupancy can be refined).
  if (has("OCC")) {
    // A tied occupancy is one variable, held by the set's reference: it is
    // refined when any atom of the set is selected, so that a set whose
    // reference is a hydrogen (the first atom of a disordered group) still
    // refines under NOH.
    std::vector<int32_t> held(given.begin(), given.begin() + natom);
    for (int j = 0; j < natom; ++j) {
      const int r = std::abs(atom(j).QLINK);
      if (r >= 1 && r <= natom && held[static_cast<size_t>(r - 1)] == 0) held[static_cast<size_t>(r - 1)] = given[static_cast<size_t>(j)];
    }
    int n = 0;
    for (int i = 0; i < natom; ++i) {
      const AtomRec& a = atom(i);
      if (a.QLINK != 0 || a.OCC == 1.0f || a.OCC * a.MULT == 1.0f) continue;
      set(B(i) + 4, held[static_cast<size_t>(i)]);
      n += held[static_cast<size_t>(i)];
    }
    say({"OCC: refining ", n, " occupancy parameters"});
  }
  // 21-22. Monopoles.
  if (has("VAL")) {
    int n = 0;
    for (int i = 0; i < natom; ++i) {
      if (atom(i).VLINK != 0 || atom(i).MLEVEL < 1) continue;
      set(B(i) + 11, wm[static_cast<size_t>(i)]);
      n += wm[static_cast<size_t>(i)];
    }
    say({"VAL: refining ", n, " valence populations parameters"});
  }
  if (has("P00")) {
    say({"Selecting atoms with Z>18 (K  Ca ...) or with P00/=0"});
    int n = 0;
    for (int i = 0; i < natom; ++i) {
      const AtomRec& a = atom(i);
      if (a.VLINK != 0 || a.MLEVEL < 1) continue;
      if (!(zlib::zatomic(padded(a.CHEM, 2)) > 18 || a.PLM[0] != 0.0f)) continue;
      set(B(i) + 12, wm[static_cast<size_t>(i)]);
      n += wm[static_cast<size_t>(i)];
    }
    say({"P00: refining ", n, " monopole P00 populations "});
  }
  // 23-31. Multipoles.
  const Indices& x = st.indices;
  auto range = [&](int i, int from, int to, int32_t v) {
    for (int o = from; o <= to; ++o) set(B(i) + o, v);
  };
  if (has("PLM")) {
    for (int i = 0; i < natom; ++i) {
      if (atom(i).MLINK != 0) continue;
      const int32_t v = wm[static_cast<size_t>(i)];
      switch (atom(i).MLEVEL) {
        case 1: range(i, 13, 47, 0); break;
        case 2:
          if (is_h_chem(i)) bond_dipoles(i);
          else range(i, 13, 15, v);
          break;
        case 3:
          if (is_h_chem(i)) {
            bond_dipoles(i);
            set(B(i) + 16, v);
            for (int o = 17; o <= 20; ++o)
              if (pop(i, o) != 0.0f) set(B(i) + o, v);
          } else {
            range(i, 13, 20, v);
          }
          break;
        case 4: range(i, 13, 27, v); break;
        case 5: range(i, 13, 36, v); break;
        case 6: range(i, 13, 47, v); break;
        default: break;
      }
    }
    say({"PLM: refining ", count_over(x.plm_nv), " Multipole Populations"});
  }
  if (has("MNZ")) {
    for (int i = 0; i < natom; ++i) {
      if (atom(i).MLINK != 0) continue;
      const int lev = atom(i).MLEVEL;
      const int32_t v = wm[static_cast<size_t>(i)];
      if (lev == 1) {
        range(i, 13, 47, 0);
      } else if (lev >= 2) {
        bond_dipoles(i);
        const int higher = lev >= 6 ? 32 : (lev == 5 ? 21 : (lev == 4 ? 12 : (lev == 3 ? 5 : 0)));
        for (int o = 16; o < 16 + higher; ++o)
          if (pop(i, o) != 0.0f) set(B(i) + o, v);
      }
    }
    say({"PLM: refining ", count_over(x.plm_nv), " non-zero Multipole Populations"});
  }
  if (has("DIP")) {
    for (int i = 0; i < natom; ++i) {
      if (atom(i).MLINK != 0 || atom(i).MLEVEL < 2) continue;
      if (is_h_name(i)) bond_dipoles(i);
      else range(i, 13, 15, wm[static_cast<size_t>(i)]);
    }
    say({"DIP: refining ", count_over(x.dip), " Dipole Populations"});
  }
  if (has("DPH")) {
    for (int i = 0; i < natom; ++i)
      if (is_h_name(i) && atom(i).MLEVEL >= 2 && atom(i).MLINK == 0) range(i, 13, 15, wm[static_cast<size_t>(i)]);
    say({"DPH: refining  all Dipoles X  for Hydrogen atoms"});
  }
  auto order_class = [&](const char* key, int from, int to, int level) {
    if (!has(key)) return false;
    for (int i = 0; i < natom; ++i)
      if (atom(i).MLINK == 0 && atom(i).MLEVEL >= level) range(i, from, to, wm[static_cast<size_t>(i)]);
    return true;
  };
  if (order_class("QUA", 16, 20, 3)) say({"QUA: refining ", count_over(x.qua), " QUAdripole Populations"});
  if (order_class("QZ2", 16, 16, 3)) say({"QZ2: refining QZ2 QUAdripole Populations"});
  if (order_class("OCT", 21, 27, 4)) say({"OCT: refining ", count_over(x.oct), " OCTApole Populations"});
  if (order_class("HEX", 28, 36, 5)) say({"HEX: refining ", count_over(x.hex), " HEXadecapole Populations"});
  if (order_class("32P", 37, 47, 6)) say({"32P: refining ", count_over(x.p32), " 32pole Populations"});

  // 32. A kappa set used by no atom is never refined; one used by a single
  // atom follows that atom's working mask.
  for (int k = 0; k < pm.NKAPPA && static_cast<size_t>(k) < pm.KATOMS.size(); ++k) {
    const int32_t users = pm.KATOMS[static_cast<size_t>(k)];
    if (users == 0) {
      for (int c = 0; c < 7; ++c) set(kset(k) + c, 0);
    } else if (users == 1) {
      const int a = first_atom(k);
      const int32_t v = (a >= 1 && a <= natom) ? wm[static_cast<size_t>(a - 1)] : 0;
      for (int c = 0; c < 7; ++c) set(kset(k) + c, get(kset(k) + c) * v);
    }
  }
  // 33. Nothing whose value is exactly zero.
  if (has("NOZ")) {
    const auto& parm = st.refinement.PARM;
    for (int p = 1; p <= n_positions && static_cast<size_t>(p) <= parm.size(); ++p)
      if (parm[static_cast<size_t>(p - 1)] == 0.0f) set(p, 0);
    say({"NOZ: do not refine variables with zero value"});
  }
  // 34. Kappa' of levels whose populations are all zero.
  if (kp2_counter > 0) {
    st.io.to_listing(fio::fmt("(I6,2A)", {kp2_counter, trimmed(" KP2 parameters related to atoms with zero multipoles"),
                                          trimmed("  are not refined")}));
    if (kp2_counter == pm.NKAPPA)
      st.io.to_listing(fio::fmt("(2A)", {"KP2 parameters cannot", " be refined as all atoms have zero multipoles"}));
  }
}

}  // namespace zerna
