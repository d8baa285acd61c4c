// Stand-in until the real clippingplane lands.
#pragma once

class clippingplane {
 public:
  virtual ~clippingplane() = default;
};
