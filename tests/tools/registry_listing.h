#pragma once

// What the scene programs should say of their formats, read from the
// toolkit's own plug-in registry.

#include <string>
#include <vector>

#include "scene/core/zev_manager.h"
#include "scene/io/zev_io_plugin_registry.h"

namespace program_test {

struct RegistryFacts {
  // "readers:", "<id> <extension> <description>" per reader, "writers:",
  // the same per writer with " versions <name>..." when it has versions.
  std::vector<std::string> listing;
  // The listing's reader part alone: "readers:" and a line per reader.
  std::vector<std::string> readerListing;
  std::vector<std::string> readerExtensions;
  std::vector<std::string> writerExtensions;
};

inline RegistryFacts ReadRegistry() {
  ZevManager* manager = ZevManager::Create();
  const ZevIOPluginRegistry& registry = *manager->GetIOPluginRegistry();
  RegistryFacts facts;
  facts.listing.push_back("readers:");
  for (int id = 0; id < registry.GetReaderFormatCount(); ++id) {
    facts.readerExtensions.push_back(registry.GetReaderFormatExtension(id));
    facts.listing.push_back(std::to_string(id) + " " + registry.GetReaderFormatExtension(id) + " " +
                            registry.GetReaderFormatDescription(id));
  }
  facts.readerListing = facts.listing;
  facts.listing.push_back("writers:");
  for (int id = 0; id < registry.GetWriterFormatCount(); ++id) {
    facts.writerExtensions.push_back(registry.GetWriterFormatExtension(id));
    std::string line = std::to_string(id) + " " + registry.GetWriterFormatExtension(id) + " " +
                       registry.GetWriterFormatDescription(id);
    if (const char* const* versions = registry.GetWriterVersions(id)) {
      line += " versions";
      for (; *versions; ++versions) line += std::string(" ") + *versions;
    }
    facts.listing.push_back(line);
  }
  manager->Destroy();
  return facts;
}

}  // namespace program_test
