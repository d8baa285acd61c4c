// Stand-in until the real MyCamera lands.
#pragma once

class MyCamera {
 public:
  virtual ~MyCamera() = default;
};
