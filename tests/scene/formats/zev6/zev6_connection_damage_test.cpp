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
    ExpectConnectionDamageRead(*manager, scratch.Path(), test_support::ReadFileBytes(Path("rock6.zev")),
                               ZevNamedConnectionDamages());
}

} // namespace
