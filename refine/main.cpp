// Zerna: least-squares refinement of multipolar pseudo-atom models.
#include <iostream>

int main(int, char**) {
  std::cout << " Zerna\n";
  return 0;
}
