// The evolution breeds networks that find food better: the AI's steering
// (sensing, network, outputs) scored on how well it turns an agent towards
// a ball and asks to eat it near one, an agent living the longer the
// better it does, and the population stepped once a simulated second as
// the AI system steps it (fitness = age, hall of fame kept between steps).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>
#include <vector>

#include "platform/random.h"
#include "world/agent.h"
#include "world/agent_input.h"
#include "world/agents/ai_system.h"
#include "world/agents/neural_net.h"
#include "world/agents/population.h"
#include "world/position.h"

namespace {

using world::AiSystem;
using world::Population;
using NetPtr = Population::NetPtr;

constexpr double kPi = 3.14159265358979;

// How well the network steers: for balls at several bearings and
// distances, the cosine of the heading error left after one turn (0 when
// it points away), and near a ball whether it asks to interact. 0 .. 1.
double FoodFinding(const NeuralNet& net) {
  double aim = 0, interact = 0;
  int aimed = 0, near = 0;
  for (const double bearing : {-0.9, -0.6, -0.3, -0.1, 0.1, 0.3, 0.6, 0.9}) {
    for (const double distance : {1.5, 8.0, 30.0}) {
      const world::Position self({0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1});
      const std::vector<platform::math::float2> ball{
          {static_cast<float>(distance * std::sin(bearing * kPi)), static_cast<float>(distance * std::cos(bearing * kPi))}};
      const auto inputs = AiSystem::Sense(ball, self, {0, 1}, {1, 0});
      world::Agent agent(AiSystem::kAllowedInputs);
      AiSystem::ApplyOutputs(agent, net.Evaluate({inputs[0], inputs[1]}));
      // The agent system turns the yaw by minus the delta.
      const double error = bearing * kPi + agent.lookDelta.x;
      aim += std::max(0.0, std::cos(error));
      ++aimed;
      if (distance < 2) {
        interact += (agent.inputs & world::AgentInput::Interact) != 0 ? 1 : 0;
        ++near;
      }
    }
  }
  return 0.8 * aim / aimed + 0.2 * interact / near;
}

struct Life {
  NetPtr net;
  double age = 0;
  double lifetime = 0;
};

// Networks as the AI system makes them.
NetPtr NewNetwork() {
  NeuralNet net(2, 3);
  for (uint32_t i = 0; i < 2; ++i) {
    for (uint32_t o = 2; o < 5; ++o) net.AddEdge(i, o, NeuralNetEdge(1.0, 0.0));
  }
  AiSystem::Mutate(net);
  return std::make_shared<NeuralNet>(net);
}

NetPtr Breed(const NetPtr& a, const NetPtr& b) {
  NeuralNet child = NeuralNet::Crossover(*a, *b);
  AiSystem::Mutate(child);
  return std::make_shared<NeuralNet>(child);
}

double MeanSkill(const std::vector<Life>& agents) {
  double sum = 0;
  for (const Life& agent : agents) sum += FoodFinding(*agent.net);
  return agents.empty() ? 0.0 : sum / static_cast<double>(agents.size());
}

TEST(Evolution, BreedsNetworksThatFindFoodBetter) {
  // One seed: the run is the same every time. Over other seeds the score
  // rises by 0.1 to 0.35; bred from the youngest instead, it stays put.
  platform::Srand(7);
  std::vector<Life> agents;
  std::vector<Population::Individual> hallOfFame;
  std::vector<double> skill;
  // Ten simulated minutes of one-second steps. An agent that steers well
  // eats and lives up to the 20 s age limit; one that does not starves
  // after 9 s.
  for (int second = 0; second < 600; ++second) {
    for (Life& agent : agents) agent.age += 1.0;
    std::erase_if(agents, [](const Life& agent) { return agent.age >= agent.lifetime; });

    Population population;
    std::map<NetPtr, double> ages;
    for (const Life& agent : agents) {
      population.individuals.emplace_back(agent.net, 0.0);
      ages[agent.net] = agent.age;
    }
    population.best = hallOfFame;
    const size_t alive = population.individuals.size();
    population.Step(NewNetwork, Breed, [&](const NetPtr& net) { return AiSystem::FitnessOf(ages, net); });
    hallOfFame = population.best;
    for (size_t k = alive; k < population.individuals.size(); ++k) {
      const NetPtr& net = population.individuals[k].first;
      agents.push_back({net, 0.0, 9.0 + 11.0 * FoodFinding(*net)});
    }
    skill.push_back(MeanSkill(agents));
  }
  const auto mean = [&](size_t from, size_t to) {
    return std::accumulate(skill.begin() + from, skill.begin() + to, 0.0) / static_cast<double>(to - from);
  };
  const double first = mean(0, 60), last = mean(540, 600);
  EXPECT_GT(last, first + 0.1) << "mean steering score over the first minute " << first << ", over the last " << last;
  ASSERT_EQ(hallOfFame.size(), 1u);
  EXPECT_GT(FoodFinding(*hallOfFame[0].first), first);
}

}  // namespace
