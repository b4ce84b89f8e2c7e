#pragma once
// A front end for the sound runs: records the gauge.

#include <vector>

#include "run/quiet_front_end.h"

namespace kvx::test {

class GaugeFrontEnd : public QuietFrontEnd {
 public:
  void ProgressStart(int max) override { maximum = max; }
  void ProgressSet(int position) override { positions.push_back(position); }

  int maximum = -1;
  std::vector<int> positions;
};

}  // namespace kvx::test
