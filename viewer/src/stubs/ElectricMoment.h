// Stand-in until the real ElectricMoment lands.
#pragma once

class ElectricMoment {
 public:
  virtual ~ElectricMoment() = default;
};
