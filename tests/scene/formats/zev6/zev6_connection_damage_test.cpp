// The converter's rock file written as ASCII ZEV 6, its connections then
// damaged: a parent no record holds, a loop, a second parent, a record
// whose name is no longer the connection's. Each is said with its line and
// no node is lost: a node no connection places stands under the root.

#include "tests/scene/formats/zev6/zev6_test_support.h"
#include "tests/scene/formats/zev_connection_damage.h"

#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Zev6ConnectionDamageTest = Zev6Test;

TEST_F(Zev6ConnectionDamageTest, ConnectionsThatCannotStandAreSaidAndTheirNodesKept)
{
    std::vector<std::string> said;
    std::string failure;
    ZevScene* rock =
        ZevReadWithNotes(*manager, std::string(TEST_SOURCE_DIR) + "/../../../data/converter/rock.zev", said, failure);
    ASSERT_NE(rock, nullptr) << failure;
    ASSERT_EQ(WriteFile(rock, "rock6.zev", "ZEV201000", 0), "");
    rock->Destroy();
    const std::string rockToScene = "Connect: \"OO\", \"Model::rock\", \"Model::Scene\"";
    const std::vector<ZevConnectionDamage> cases = {
        {"a parent no record holds",
         rockToScene,
         "Connect: \"OO\", \"Model::rock\", \"Model::Scena\"",
         {{"\"Model::Scena\"", "connection \"OO\" \"Model::rock\" to \"Model::Scena\": no object is named "
                               "\"Model::Scena\"; left out"},
          {"", "\"Model::rock\" stands under no node the connections name: kept under the root"}},
         "rock"},
        {"a loop",
         rockToScene,
         "Connect: \"OO\", \"Model::rock\", \"Model::quad\"",
         {{"Connect: \"OO\", \"Model::quad\", \"Model::level0\"",
           "connection \"OO\" \"Model::quad\" to \"Model::level0\": \"Model::level0\" stands below "
           "\"Model::quad\": the link would close a loop; left out"},
          {"", "\"Model::quad\" stands under no node the connections name: kept under the root"}},
         "quad"},
        {"a second parent",
         "Connect: \"OO\", \"Model::level0\", \"Model::rock\"",
         "Connect: \"OO\", \"Model::level0\", \"Model::rock\"\n\tConnect: \"OO\", \"Model::level0\", "
         "\"Model::collision\"",
         {{"\"Model::level0\", \"Model::collision\"",
           "connection \"OO\" \"Model::level0\" to \"Model::collision\": \"Model::level0\" stands under "
           "\"Model::rock\" already; left out"}},
         "rock"},
        {"a record no longer named a connection",
         rockToScene,
         "Conect: \"OO\", \"Model::rock\", \"Model::Scene\"",
         {{"Conect:", "\"Conect\" among the connections is no connection; left out"},
          {"", "\"Model::rock\" stands under no node the connections name: kept under the root"}},
         "rock"},
    };
    ExpectConnectionDamageRead(*manager, scratch.Path(), test_support::ReadFileBytes(Path("rock6.zev")), cases);
}

} // namespace
