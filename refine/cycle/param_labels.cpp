// The fixed 8-character labels of the parameter slots.
#include "cycle/param_labels.h"

#include <array>

namespace zerna {

namespace {

// Looks up a parameter label by its slot number, from a constant table whose order is the
// numbering itself. Slot j sits at index j - 1: slot 47 is "32P  Y5 " and slot 48, the first
// Gram-Charlier term, is "111 ANH ". A missing entry would still compile, but would move the later
// labels down by one and leave the last string empty.
const std::array<std::string, 121> kLabels = {
    "    X   ", "    Y   ", "    Z   ", "OCCUP.  ", "U(1,1)  ", "U(2,2)  ",
    "U(3,3)  ", "U(1,2)  ", "U(1,3)  ", "U(2,3)  ", "MONOP_1 ", "MONOP_2 ",
    "DIPOLE X", "DIPOLE Y", "DIPOLE Z", "4P 3ZZ-1", "4P  XZ  ", "4P  YZ  ",
    "4P XX-YY", "4P  XY  ", "(5Z2-3)Z", "(5Z2-1)X", "(5Z2-1)Y", "Z(XX-YY)",
    "8P  2XYZ", " X3-3XYY", " Y3-3XXY", "16P   Z4", "16P  XZ3", "16P  YZ3",
    "Z2*X2-Y2", "16P XYZ2", "16P  X3Z", "16P  Y3Z", "16PX4+Y4", "16P  X3Y",
    "32P  Z5 ", "32P  XZ4", "32P  YZ4", "32P X2Z3", "32P XYZ3", "32P X3Z2",
    "32 X2YZ2", "32P X4Z4", "32P X3YZ", "32P  X5 ", "32P  Y5 ", "111 ANH ",
    "222 ANH ", "333 ANH ", "112 ANH ", "122 ANH ", "113 ANH ", "133 ANH ",
    "223 ANH ", "233 ANH ", "123 ANH ", "1111 ANH", "2222 ANH", "3333 ANH",
    "1112 ANH", "1113 ANH", "1122 ANH", "1123 ANH", "1133 ANH", "1222 ANH",
    "1223 ANH", "1233 ANH", "1333 ANH", "2223 ANH", "2233 ANH", "2333 ANH",
    "11111ANH", "22222ANH", "33333ANH", "11112ANH", "11113ANH", "11122ANH",
    "11123ANH", "11133ANH", "11222ANH", "11223ANH", "11233ANH", "11333ANH",
    "12222ANH", "12223ANH", "12233ANH", "12333ANH", "13333ANH", "22223ANH",
    "22233ANH", "22333ANH", "23333ANH", "111111AN", "222222AN", "333333AN",
    "111112AN", "111113AN", "111122AN", "111123AN", "111133AN", "111222AN",
    "111223AN", "111233AN", "111333AN", "112222AN", "112223AN", "112233AN",
    "112333AN", "113333AN", "122222AN", "122223AN", "122233AN", "122333AN",
    "123333AN", "133333AN", "222223AN", "222233AN", "222333AN", "223333AN",
    "233333AN",
};

}  // namespace

// The range is tested before 1 is subtracted, as j = 0 would otherwise wrap to a huge index. Both
// possible results have static storage, so the returned reference stays valid after the call.
const std::string& param_label(int j) {
  static const std::string blank(8, ' ');
  return j >= 1 && j <= 121 ? kLabels[static_cast<size_t>(j - 1)] : blank;
}

}  // namespace zerna
