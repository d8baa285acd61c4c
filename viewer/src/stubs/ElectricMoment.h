// Stand-in until the real ElectricMoment lands: the view only draws it.
#pragma once

class ElectricMoment {
 public:
  virtual ~ElectricMoment() = default;
  virtual void draw() {}
};
