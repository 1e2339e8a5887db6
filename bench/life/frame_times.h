#pragma once

// The times of a run of frames, for their median, high percentiles and
// maximum: a mean hides the one frame in thirty that stalls.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace bench_support {

class FrameTimes {
 public:
  void Add(double milliseconds) {
    times_.push_back(milliseconds);
    sorted_ = false;
  }
  void Append(const FrameTimes& other) {
    times_.insert(times_.end(), other.times_.begin(), other.times_.end());
    sorted_ = false;
  }
  std::size_t Count() const { return times_.size(); }
  bool Empty() const { return times_.empty(); }

  // The nearest-rank percentile (0 < p <= 100); 0 without frames.
  double Percentile(double p) {
    if (times_.empty()) return 0;
    Sort();
    const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(times_.size())));
    return times_[std::clamp<std::size_t>(rank, 1, times_.size()) - 1];
  }
  double Median() { return Percentile(50); }
  double Max() {
    if (times_.empty()) return 0;
    Sort();
    return times_.back();
  }

 private:
  void Sort() {
    if (!sorted_) std::sort(times_.begin(), times_.end());
    sorted_ = true;
  }

  std::vector<double> times_;
  bool sorted_ = true;
};

}  // namespace bench_support
