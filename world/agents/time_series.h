#pragma once

#include <chrono>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/json_parser.h"
#include "core/serialization.h"

// Now as a file-time count: 100 ns units since 1601-01-01 UTC.
inline uint64_t FileTimeNow() {
  constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ticks = std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10000000>>>(since);
  return kUnixEpochAsFileTime + static_cast<uint64_t>(ticks.count());
}

// A named series of (time, value) points that thins itself: once it holds
// maxPoints it keeps every other point and records only every second call
// from then on (then every fourth ...), so it stays between maxPoints / 2
// and maxPoints points. T is a JsonPrimitive.
template <class T>
class TimeSeries : public ISerialization, public JSON {
 public:
  struct Point {
    uint64_t independent = 0;  // file time of recording
    T dependent;
  };

  std::string name;
  uint64_t step = 1;
  uint64_t counter = 0;
  uint64_t maxPoints = 1024;
  std::vector<Point> points;

  explicit TimeSeries(std::string name) : name(std::move(name)) {}

  void Add(T value) {
    if (points.size() >= maxPoints) {
      const uint64_t kept = maxPoints / 2;
      for (uint64_t i = 0; i < kept; ++i) points[i] = points[2 * i];
      points.resize(kept);
      step *= 2;
    }
    if (++counter == step) {
      points.push_back(Point{FileTimeNow(), value});
      counter = 0;
    }
  }

  // {"dependent":[...],"independent":[...],"name":"..."}
  JsonParser Export() const override {
    JsonParser json(JsonParser::kObject);
    JsonParser times(JsonParser::kArray);
    JsonParser values(JsonParser::kArray);
    for (const Point& point : points) {
      JsonParser time(JsonParser::kScalar);
      time.text = std::to_string(point.independent);
      times.elements.push_back(std::move(time));
      values.elements.push_back(point.dependent.Export());
    }
    json.SetString("name", name);
    json.members["independent"] = std::move(times);
    json.members["dependent"] = std::move(values);
    return json;
  }

  // Appends the points of the arrays (pairs by index, as many as both
  // have); keeps the points already present and the thinning state.
  void Import(const JsonParser& json) override {
    name = JsonParser::Unquote(json.Get("name").text);
    const std::vector<JsonParser> times = json.Get("independent").GetArray();
    const std::vector<JsonParser> values = json.Get("dependent").GetArray();
    const size_t count = times.size() < values.size() ? times.size() : values.size();
    for (size_t i = 0; i < count; ++i) {
      Point point{times[i].template Get<uint64_t>(), T{}};
      point.dependent.Import(values[i]);
      points.push_back(std::move(point));
    }
  }

  void Write(std::ostream& out) const override { Export().Write(out); }
  void Read(std::istream& in) override { Import(JsonParser(in)); }
};
