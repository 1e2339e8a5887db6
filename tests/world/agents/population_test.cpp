/*
 * Checks what a single Population::Step does: who enters the hall of fame, which pairs are bred
 * and how a small population is filled up. Recorder supplies the three callbacks; a test sets its
 * fitness values before the step and reads `created` and `bred` after it. Networks are told apart
 * by pointer, as their contents are empty.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "world/agents/population.h"

namespace {

using world::Population;
using NetPtr = Population::NetPtr;

// Records what the step asks for; the networks are empty markers.
struct Recorder {
  std::map<NetPtr, double> fitness;
  std::vector<NetPtr> created;
  std::vector<std::pair<NetPtr, NetPtr>> bred;

  Population::NewNetwork New() {
    // The new pointer is both recorded and returned, so tests can find it again in the population.
    // The callbacks hold `this`, so the recorder has to stay in place while the step runs.
    return [this] { return created.emplace_back(std::make_shared<NeuralNet>()); };
  }
  Population::Breed Breed() {
    return [this](const NetPtr& a, const NetPtr& b) {
      bred.emplace_back(a, b);
      return std::make_shared<NeuralNet>();
    };
  }
  Population::Fitness Score() {
    return [this](const NetPtr& net) {
      // A network without an entry, such as a newly bred one, scores 0, and asking for it adds no
      // entry.
      auto found = fitness.find(net);
      return found == fitness.end() ? 0.0 : found->second;
    };
  }
};

TEST(Population, BreedsTheFittestAndRefills) {
  Recorder recorder;
  Population population;
  std::vector<NetPtr> nets;
  // Ranked by fitness these are nets[1], nets[3], nets[0], nets[2], with 7, 5, 3 and 0.
  for (double f : {3.0, 7.0, 0.0, 5.0}) {
    nets.push_back(std::make_shared<NeuralNet>());
    recorder.fitness[nets.back()] = f;
    population.individuals.emplace_back(nets.back(), 0.0);
  }
  population.Step(recorder.New(), recorder.Breed(), recorder.Score());

  ASSERT_EQ(population.best.size(), 1u);
  EXPECT_EQ(population.best[0].first, nets[1]);
  EXPECT_EQ(population.best[0].second, 7.0);

  const auto& ind = population.individuals;
  ASSERT_EQ(ind.size(), 20u);
  EXPECT_EQ(ind[0].first, nets[1]);
  EXPECT_EQ(ind[1].first, nets[3]);
  EXPECT_EQ(ind[2].first, nets[0]);
  // (0,1) .. (0,5), (2,3), (2,4), (2,5), then the refill's copies of the best.
  const std::vector<std::pair<int, int>> pairs{{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {2, 3}, {2, 4}, {2, 5}};
  // Indices 4 and 5 are already children, since bred networks join the list while pairing goes on.
  // The 4 old and 8 bred make 12, and 8 more fill up to 20, half of them copies: 8 + 4 = 12 calls
  // to breed.
  ASSERT_EQ(recorder.bred.size(), pairs.size() + 4);
  for (size_t p = 0; p < pairs.size(); ++p) {
    EXPECT_EQ(recorder.bred[p].first, ind[pairs[p].first].first) << p;
    EXPECT_EQ(recorder.bred[p].second, ind[pairs[p].second].first) << p;
  }
  for (size_t p = pairs.size(); p < recorder.bred.size(); ++p) {
    // A copy is made by breeding the best with itself.
    EXPECT_EQ(recorder.bred[p], std::make_pair(nets[1], nets[1]));
  }
  EXPECT_EQ(recorder.created.size(), 4u);
  // The refill alternates: a copy of the best at even j, a new network at odd j.
  EXPECT_EQ(ind[13].first, recorder.created[0]);
  // The refill takes places 12 to 19, so new networks sit at 13, 15, 17 and 19.
  EXPECT_EQ(ind[19].first, recorder.created[3]);
  for (size_t k = 4; k < ind.size(); ++k) EXPECT_EQ(ind[k].second, 0.0);
}

TEST(Population, HallOfFameNeedsStrictlyMore) {
  // An equal score of 9.0 leaves the old holder in place; 9.5 replaces it.
  for (double f : {9.0, 9.5}) {
    Recorder recorder;
    Population population;
    const auto old = std::make_shared<NeuralNet>();
    population.best.emplace_back(old, 9.0);
    const auto net = std::make_shared<NeuralNet>();
    recorder.fitness[net] = f;
    population.individuals.emplace_back(net, 0.0);
    population.Step(recorder.New(), recorder.Breed(), recorder.Score());
    EXPECT_EQ(population.best[0].first, f > 9.0 ? net : old) << f;
  }
}

TEST(Population, EmptyStepMakesMinSizeNetworks) {
  Recorder recorder;
  Population population;
  population.Step(recorder.New(), recorder.Breed(), recorder.Score());
  EXPECT_EQ(population.individuals.size(), 20u);
  EXPECT_EQ(recorder.created.size(), 20u);
  EXPECT_TRUE(population.best.empty());

  Recorder withBest;
  Population seeded;
  seeded.best.emplace_back(std::make_shared<NeuralNet>(), 4.0);
  seeded.Step(withBest.New(), withBest.Breed(), withBest.Score());
  // With a best network known, the 20 places alternate between copies and new ones, ten each;
  // without one, as above, all 20 are new.
  EXPECT_EQ(withBest.created.size(), 10u);
  EXPECT_EQ(withBest.bred.size(), 10u);
}

TEST(Population, FullPopulationAddsNothing) {
  Recorder recorder;
  Population population;
  for (int k = 0; k < 50; ++k) {
    auto net = std::make_shared<NeuralNet>();
    // Scores run from 50 down to 1, so everyone is fit to breed and only the population's size
    // holds the step back.
    recorder.fitness[net] = 50.0 - k;
    population.individuals.emplace_back(net, 0.0);
  }
  population.Step(recorder.New(), recorder.Breed(), recorder.Score());
  EXPECT_EQ(population.individuals.size(), 50u);
  EXPECT_TRUE(recorder.bred.empty());
  EXPECT_TRUE(recorder.created.empty());
}

}  // namespace
