// Built-in coherent neutron scattering lengths (fm) of the natural elements,
// Sears, Neutron News 3(3), 26 (1992), with every digit published (H
// -3.7390, Si 4.1491, V -0.3824, not rounded off); an ion without a key of
// its own takes its element's.
#include "scattering/neutron_lengths.h"

#include "core/errors.h"
#include "scattering/scat_util.h"

namespace zerna {

namespace {

// Finds the neutron scattering length of a species by name, first as written and then, for an ion,
// by its bare element. Names are cut or padded to four characters before any comparison, and the
// table is searched linearly with case respected. neutron_length reports failure through its
// result, while get_scat_neutron turns that failure into an error message. The output length is
// written only when a key matches.
struct NeutronKey {
  const char* key;
  float b;  // fm
};

constexpr NeutronKey kNeutron[] = {
    {"Q", 0.0f},       {"H", -3.739f},    {"D", 6.671f},     {"He", 3.26f},     {"Li", -1.9f},
    {"Li+", -1.9f},    {"Be", 7.79f},     {"Be2+", 7.79f},   {"B", 5.3f},       {"C", 6.646f},
    {"Cv", 6.646f},    {"N", 9.36f},      {"O", 5.803f},     {"O-", 5.803f},    {"F", 5.654f},
    {"F-", 5.654f},    {"Ne", 4.566f},    {"Na", 3.63f},     {"Na+", 3.63f},    {"Mg", 5.375f},
    {"Mg2+", 5.375f},  {"Al", 3.449f},    {"Al3+", 3.449f},  {"Si", 4.1491f},   {"Si0", 4.1491f},
    {"Si4+", 4.1491f}, {"P", 5.13f},      {"S", 2.847f},     {"Cl", 9.577f},    {"Cl-", 9.577f},
    {"Ar", 1.909f},    {"K", 3.67f},      {"K+", 3.67f},     {"Ca", 4.7f},      {"Ca2+", 4.7f},
    {"Sc", 12.29f},    {"Sc3+", 12.29f},  {"Ti", -3.438f},   {"Ti2+", -3.438f}, {"Ti3+", -3.438f},
    {"Ti4+", -3.438f}, {"V", -0.3824f},   {"V2+", -0.3824f}, {"V3+", -0.3824f}, {"V5+", -0.3824f},
    {"Cr", 3.635f},    {"Cr2+", 3.635f},  {"Cr3+", 3.635f},  {"Mn", -3.73f},    {"Mn2+", -3.73f},
    {"Mn3+", -3.73f},  {"Mn4+", -3.73f},  {"Fe", 9.45f},     {"Fe2+", 9.45f},   {"Fe3+", 9.45f},
    {"Co", 2.49f},     {"Co2+", 2.49f},   {"Co3+", 2.49f},    {"Ni", 10.3f},     {"Ni2+", 10.3f},
    {"Ni3+", 10.3f},   {"Cu", 7.718f},    {"Cu+", 7.718f},   {"Cu2+", 7.718f},  {"Zn", 5.68f},
    {"Zn2+", 5.68f},   {"Ga", 7.288f},    {"Ga3+", 7.288f},  {"Ge", 8.185f},    {"Ge4+", 8.185f},
    {"As", 6.58f},     {"Se", 7.97f},     {"Br", 6.795f},    {"Br-", 6.795f},   {"Kr", 7.81f},
    {"Rb", 7.09f},     {"Rb+", 7.09f},    {"Sr", 7.02f},     {"Sr2+", 7.02f},   {"Y", 7.75f},
    {"Y3+", 7.75f},    {"Zr", 7.16f},     {"Zr4+", 7.16f},   {"Nb", 7.054f},    {"Nb3+", 7.054f},
    {"Nb5+", 7.054f},  {"Mo", 6.715f},    {"Mo3+", 6.715f},  {"Mo6+", 6.715f},  {"Tc", 6.8f},
    {"Ru", 7.03f},     {"Ru3+", 7.03f},   {"Ru4+", 7.03f},   {"Rh", 5.88f},     {"Rh3+", 5.88f},
    {"Rh4+", 5.88f},   {"Pd", 5.91f},     {"Pd2+", 5.91f},   {"Pd4+", 5.91f},   {"Ag", 5.922f},
    {"Ag+", 5.922f},   {"Ag2+", 5.922f},  {"Cd", 4.87f},     {"Cd2+", 4.87f},   {"In", 4.065f},
    {"In3+", 4.065f},  {"Sn", 6.225f},    {"Sn2+", 6.225f},  {"Sn4+", 6.225f},  {"Sb", 5.57f},
    {"Sb3+", 5.57f},   {"Sb5+", 5.57f},   {"Te", 5.8f},      {"I", 5.28f},      {"I-", 5.28f},
    {"Xe", 4.92f},     {"Cs+", 5.42f},
};

// The array takes its size from the list above, so a new species needs this count raised with it.
static_assert(sizeof(kNeutron) / sizeof(kNeutron[0]) == 117, "neutron table size");

bool exact_length(const std::string& n4, float& b) {
  for (const auto& e : kNeutron) {
    if (n4 == scat::pad(e.key, 4)) {
      b = e.b;
      return true;
    }
  }
  return false;
}

// The element of an ion name (symbol, then charge digits and signs with at
// least one sign: Fe+, Fe2+, Fe+++, O2-); empty for any other name.
std::string ion_element(const std::string& n4) {
  // Position of the last non-blank character; the blank-name test must come first, since n4[0] is
  // read only after it.
  const size_t e = n4.find_last_not_of(' ');
  if (e == std::string::npos || n4[0] < 'A' || n4[0] > 'Z') return "";
  // A lower-case second letter belongs to the symbol: "Fe2+" gives 2 and "O2-" gives 1.
  const size_t sym = n4.size() > 1 && n4[1] >= 'a' && n4[1] <= 'z' ? 2 : 1;
  // Nothing follows the symbol, as in "Fe" (sym 2, e 1), so this is no ion, and the exact search
  // has already dealt with it.
  if (sym > e) return "";
  bool sign = false;
  for (size_t i = sym; i <= e; ++i) {
    const char c = n4[i];
    if (c == '+' || c == '-')
      sign = true;
    else if (c < '0' || c > '9')
      return "";
  }
  // Digits alone do not make an ion: "Fe2" yields an empty string, while "Fe2+" yields "Fe".
  return sign ? n4.substr(0, sym) : "";
}

}  // namespace

// The exact search goes first so that an ion with its own key takes that value. "Ni4+" has none,
// so it reduces to "Ni" and gives 10.3; "D+" likewise reaches the "D" entry, not hydrogen's. The
// fallback succeeds only if the bare symbol is itself a key.
bool neutron_length(const std::string& name, float& b) {
  const std::string n4 = scat::pad(name, 4);
  if (exact_length(n4, b)) return true;
  const std::string el = ion_element(n4);
  return !el.empty() && exact_length(scat::pad(el, 4), b);
}

// On failure b keeps the value it had on entry, and the message shows the name as cut to four
// characters, the form that was searched.
void get_scat_neutron(ZernaState& st, const std::string& name, float& b) {
  if (!neutron_length(name, b))
    errw(st, 0, "NO NEUTRON SCATTERING LENGTH AVAILABLE in Zerna for atom: " + scat::pad(name, 4));
}

}  // namespace zerna
