#pragma once

// ZEV 5 files link a model to its parent and children by name, so two
// nodes of one name cannot both keep their place. For the life of this
// object each node whose name an earlier node of the scene holds goes by
// that name with the first count ("leg1", "leg2", ...) that no node holds;
// the names come back when it ends, leaving the scene as it was.

#include <string>
#include <utility>
#include <vector>

class ZevNode;
class ZevScene;

class Zev5UniqueNodeNames {
public:
    explicit Zev5UniqueNodeNames(ZevScene& scene);
    ~Zev5UniqueNodeNames();
    Zev5UniqueNodeNames(const Zev5UniqueNodeNames&) = delete;
    Zev5UniqueNodeNames& operator=(const Zev5UniqueNodeNames&) = delete;

private:
    std::vector<std::pair<ZevNode*, std::string>> mRenamed;
};
