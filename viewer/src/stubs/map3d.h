// Stand-in until the real map3d lands.
#pragma once

class map3d {
 public:
  virtual ~map3d() = default;
};
