/*
 * Pins down how networks, the hall of fame and the statistics are stored. Records go through Write
 * into a string and come back through Read, and the fixed byte counts make a change of the stored
 * size fail here. Input that ends early must leave the stream failed, and for the hall of fame
 * also the list empty. Time series are checked for thinning as they grow and for their JSON form
 * in both directions.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "world/agents/ai_state.h"
#include "world/agents/json_primitive.h"
#include "world/agents/neural_net_format.h"
#include "world/agents/time_series.h"
#include "world/ai_component.h"

namespace {

// Joins inputs 0 and 1 to outputs 2, 3 and 4 by six edges, each with its own pair of values, so
// that edges mixed up in storage do not go unnoticed.
std::shared_ptr<NeuralNet> FullyJoined() {
  auto net = std::make_shared<NeuralNet>(2, 3);
  for (uint32_t i = 0; i < 2; ++i) {
    for (uint32_t o = 2; o < 5; ++o) net->AddEdge(i, o, NeuralNetEdge(1.0 + i, 0.25 * o));
  }
  return net;
}

template <class T>
std::string Bytes(const T& record) {
  std::ostringstream out;
  record.Write(out);
  return out.str();
}

TEST(AiRecord, HoldsTheNetworkThenFoodEaten) {
  world::InstallNeuralNetFormat();
  world::AI ai(FullyJoined());
  ai.foodEaten = 3.0;
  const std::string bytes = Bytes(ai);
  ASSERT_EQ(bytes.size(), 296u);

  std::istringstream in(bytes);
  world::AI back;
  back.Read(in);
  ASSERT_TRUE(in);
  EXPECT_EQ(back.foodEaten, 3.0);
  ASSERT_TRUE(back.net);
  EXPECT_EQ(back.net->Evaluate({0.5, -2.0}), ai.net->Evaluate({0.5, -2.0}));

  std::istringstream shortIn(bytes.substr(0, 290));
  world::AI cut;
  cut.Read(shortIn);
  EXPECT_FALSE(shortIn);
}

TEST(AiState, StoresTheHallOfFame) {
  world::AiState empty;
  EXPECT_EQ(Bytes(empty).size(), 8u);

  world::AiState state;
  state.best.emplace_back(FullyJoined(), 7.5);
  const std::string bytes = Bytes(state);
  // The 8 bytes of an empty state plus 296 for the one entry.
  ASSERT_EQ(bytes.size(), 304u);

  world::AiState back;
  std::istringstream in(bytes);
  back.Read(in);
  ASSERT_TRUE(in);
  ASSERT_EQ(back.best.size(), 1u);
  EXPECT_EQ(back.best[0].second, 7.5);
  EXPECT_EQ(Bytes(*back.best[0].first), Bytes(*state.best[0].first));
}

TEST(AiState, DamagedRecordAddsNothing) {
  world::AiState state;
  state.best.emplace_back(FullyJoined(), 7.5);
  const std::string bytes = Bytes(state);
  // The first ends 4 bytes short of the full entry, the second keeps only the leading 8 bytes with
  // no entry after them, and the third is a huge count with nothing behind it.
  for (const std::string& damaged : {bytes.substr(0, 300), bytes.substr(0, 8), std::string("\xff\xff\xff\xff\xff\xff\xff\x7f", 8)}) {
    world::AiState back;
    std::istringstream in(damaged);
    back.Read(in);
    EXPECT_FALSE(in);
    EXPECT_TRUE(back.best.empty());
  }
}

TEST(TimeSeries, ThinsToHalfAndDoublesItsStep) {
  TimeSeries<JsonPrimitive<int>> series("population");
  for (int i = 0; i < 1024; ++i) series.Add(JsonPrimitive<int>(i));
  ASSERT_EQ(series.points.size(), 1024u);
  // This call finds 1024 points, keeps every second one (0, 2, up to 1022) and doubles the step;
  // its own value 1024 is skipped, while the next, 1025, is stored.
  series.Add(JsonPrimitive<int>(1024));
  ASSERT_EQ(series.points.size(), 512u);
  EXPECT_EQ(series.step, 2u);
  EXPECT_EQ(series.points[1].dependent.value, 2);
  EXPECT_EQ(series.points[511].dependent.value, 1022);
  series.Add(JsonPrimitive<int>(1025));
  ASSERT_EQ(series.points.size(), 513u);
  EXPECT_EQ(series.points[512].dependent.value, 1025);
  EXPECT_GT(series.points[512].independent, 116444736000000000ULL);
}

TEST(TimeSeries, ExportsItsPoints) {
  EXPECT_EQ(TimeSeries<JsonPrimitive<int>>("population").Export().ToString(),
            "{\"dependent\":[],\"independent\":[],\"name\":\"population\"}");
  TimeSeries<JsonPrimitive<double>> fitness("fitness");
  fitness.points.push_back({17, JsonPrimitive<double>(0.5)});
  fitness.points.push_back({18, JsonPrimitive<double>(1e6)});
  // Numbers are written with six significant digits, so a third comes back as 0.333333 below.
  fitness.points.push_back({19, JsonPrimitive<double>(1.0 / 3)});
  const std::string text = fitness.Export().ToString();
  EXPECT_EQ(text, "{\"dependent\":[0.5,1e+06,0.333333],\"independent\":[17,18,19],\"name\":\"fitness\"}");

  TimeSeries<JsonPrimitive<double>> back("other");
  std::istringstream in(text);
  back.Read(in);
  EXPECT_EQ(back.name, "fitness");
  ASSERT_EQ(back.points.size(), 3u);
  EXPECT_EQ(back.points[1].independent, 18u);
  EXPECT_EQ(back.points[2].dependent.value, 0.333333);
}

TEST(TimeSeries, ImportPairsOnlyWhatBothArraysHold) {
  TimeSeries<JsonPrimitive<int>> series("x");
  // Three values meet one independent entry, so only the first pair is kept and 2 and 3 are
  // dropped.
  series.Import(JsonParser("{\"dependent\":[1,2,3],\"independent\":[5],\"name\":\"p\"}"));
  ASSERT_EQ(series.points.size(), 1u);
  EXPECT_EQ(series.points[0].dependent.value, 1);
}

}  // namespace
