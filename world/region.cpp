#include "world/region.h"

#include <errno.h>

#include <array>
#include <optional>
#include <set>
#include <unordered_set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "core/debug_log.h"
#include "core/file_error.h"
#include "world/region_journal.h"
#include "world/region_saver.h"
#include "world/stored_form.h"

namespace world {

namespace {

// Erases the records at the marked indices, keeping the others in order.
template <typename T>
void EraseMarked(std::vector<T>& records, const std::vector<bool>& marked) {
  size_t kept = 0;
  for (size_t k = 0; k < records.size(); ++k) {
    if (k < marked.size() && marked[k]) continue;
    if (kept != k) records[kept] = std::move(records[k]);
    ++kept;
  }
  records.resize(kept);
}

AnchoredFolder FolderWithin(const std::filesystem::path& folder) {
  const std::filesystem::path parent = folder.has_parent_path() ? folder.parent_path() : std::filesystem::path(".");
  return AnchoredFolder(parent).Child(folder.filename().string());
}

}  // namespace

Region::Region(const std::filesystem::path& regionFolder, ComponentTypeTable* table, RegionRectangle square,
               uint32_t regionId, uint32_t gridI, uint32_t gridJ)
    : Region(FolderWithin(regionFolder), table, square, regionId, gridI, gridJ) {}

Region::Region(AnchoredFolder regionFolder, ComponentTypeTable* table, RegionRectangle square, uint32_t regionId,
               uint32_t gridI, uint32_t gridJ)
    : id(regionId),
      i(gridI),
      j(gridJ),
      rectangle(square),
      folder(regionFolder.GetPath()),
      saveFolder(std::move(regionFolder)),
      typeTable(table) {
  ForEachType([&]<std::size_t I, typename T>() { bits[I] = typeTable->Bit<T>(); });
  int error = 0;
  const bool made = saveFolder.Create(&error);
  // A link where the folder belongs is damage, as stores that cannot be
  // read are; any other failure leaves no folder to save in.
  const bool taken = !made && error == ELOOP;
  if (!made && !taken) {
    throw std::filesystem::filesystem_error("create_directory", folder, std::error_code(error, std::generic_category()));
  }
  try {
    if (taken) throw std::runtime_error(DescribeFileError(error));
    RecoverStoreCommit(saveFolder);
    ForEachType([&]<std::size_t I, typename T>() { OpenStoreOrAfresh(typeTable->Bit<T>()); });
    DropRegionJournal(saveFolder);
  } catch (const std::exception& e) {
    // Saving over stores that cannot be read would lose what they hold; the
    // other regions still load and save.
    stores.clear();
    damage = e.what();
    ShowError("Region " + std::to_string(id) + " (" + folder.string() + ") is damaged and is left as it is: " +
              damage);
  }
}

Region::~Region() {
  if (saveOnRelease) SaveOnRelease(*this);
}

void Region::OpenStore(uint64_t bit) {
  if (stores.contains(bit)) return;
  const std::string name = std::to_string(bit);
  stores.try_emplace(bit, saveFolder, name + ".index", name + ".dat");
}

void Region::OpenStoreOrAfresh(uint64_t bit) {
  if (stores.contains(bit)) return;
  const std::string name = std::to_string(bit);
  std::string setAsideAs;
  stores.try_emplace(bit, ::OpenStoreOrAfresh(saveFolder, name + ".index", name + ".dat", &setAsideAs));
  if (setAsideAs.empty()) return;
  setAside.insert(bit);
  ShowError(setAsideAs + " The things it held in region " + std::to_string(i) + "," + std::to_string(j) + " are lost.");
}

void Region::CollectAllCaches(AllRegionCaches& out, const MaskFilter& filter) {
  out.Clear();
  ForEachType([&]<std::size_t I, typename T>() { CollectCaches<T>(out, filter); });
}

std::string Region::WhyNotHeld(uint64_t mask) const {
  if (IsDamaged()) return "its stores cannot be read (" + damage + ")";
  const auto unreadable = unreadableMasks.find(mask);
  return unreadable != unreadableMasks.end() ? unreadable->second : "";
}

bool Region::CanHold(uint64_t mask) {
  if (IsDamaged()) return false;
  return LoadMask(mask);
}

bool Region::ReadMask(uint64_t mask, AllRegionCaches::Tuple& loaded, size_t& count, MaskProblem& problem) {
  count = 0;
  // Without the AI code's network format no network reads: that says
  // nothing of the bytes.
  if ((mask & typeTable->Bit<AI>()) != 0 && !GetNeuralNetFormat()) {
    problem.text = "the creatures' networks cannot be read without the AI code's format";
    problem.readFailed = true;
    problem.file = std::to_string(typeTable->Bit<AI>()) + ".dat";
    return false;
  }
  std::array<size_t, kRegionComponentTypeCount> counts{};
  std::array<bool, kRegionComponentTypeCount> present{};
  std::string firstPath;
  ForEachType([&]<std::size_t I, typename T>() {
    const uint64_t bit = typeTable->Bit<T>();
    // Past a count that differs the others are read too: most of them
    // tell which file is odd.
    if ((mask & bit) == 0 || problem.readFailed) return;
    auto cache = std::make_shared<ComponentCache<T>>(mask, &Store(bit));
    const std::string path = "\"" + cache->store->GetDataPath().string() + "\"";
    if (!cache->Load()) {
      if (!problem.text.empty()) return;  // the count that differs is said
      problem.saidByStore = cache->store->IsCutShort(mask);
      problem.text = path + (problem.saidByStore ? " is cut short" : " cannot be read");
      problem.readFailed = true;
      problem.file = std::to_string(bit) + ".dat";
      return;
    }
    present[I] = true;
    counts[I] = cache->records.size();
    if (firstPath.empty()) {
      firstPath = path;
      count = cache->records.size();
    } else if (cache->records.size() != count && problem.text.empty()) {
      // Views read every type at the index found in the first one.
      problem.text = firstPath + " holds " + std::to_string(count) + " records but " + path + " holds " +
                     std::to_string(cache->records.size());
    }
    std::get<I>(loaded) = std::move(cache);
  });
  if (!problem.text.empty() && !problem.readFailed) {
    // The file that differs from most of the others (the last of a tie).
    size_t odd = kRegionComponentTypeCount;
    size_t fewestAlike = kRegionComponentTypeCount + 1;
    std::array<size_t, kRegionComponentTypeCount> alike{};
    for (size_t a = 0; a < kRegionComponentTypeCount; ++a) {
      if (!present[a]) continue;
      for (size_t b = 0; b < kRegionComponentTypeCount; ++b) alike[a] += present[b] && counts[b] == counts[a];
      if (alike[a] <= fewestAlike) {
        fewestAlike = alike[a];
        odd = a;
      }
    }
    problem.file = std::to_string(bits[odd]) + ".dat";
    for (size_t a = 0; a < kRegionComponentTypeCount; ++a)
      if (present[a] && alike[a] == fewestAlike) problem.tied.push_back(std::to_string(bits[a]) + ".dat");
  }
  return problem.text.empty();
}

bool Region::LoadMask(uint64_t mask) {
  if (IsDamaged()) return false;
  if (leftOutMasks.contains(mask)) return true;
  bool inMemory = false;
  ForEachType([&]<std::size_t I, typename T>() {
    if ((mask & typeTable->Bit<T>()) != 0 && Caches<T>().contains(mask)) inMemory = true;
  });
  if (inMemory) return true;

  AllRegionCaches::Tuple loaded;
  size_t count = 0;
  MaskProblem problem;
  if (!ReadMask(mask, loaded, count, problem)) {
    if (problem.saidByStore)
      unreadableMasks.insert_or_assign(mask, problem.text);
    else
      ReportUnreadable(mask, problem.text);
    return false;
  }
  unreadableMasks.erase(mask);
  if (count == 0) return true;
  // What the opening did not take stays out; the stores hold what they held
  // then, since no save writes a mask before it is loaded.
  if (const auto rejected = rejectedRecords.find(mask); rejected != rejectedRecords.end()) {
    if (rejected->second.size() != count) {
      ReportUnreadable(mask, "its stores changed since the world opened");
      return false;
    }
    ForEachType([&]<std::size_t I, typename T>() {
      if (auto& cache = std::get<I>(loaded)) EraseMarked(cache->records, rejected->second);
    });
    rejectedRecords.erase(rejected);
  }
  RestoreIds(mask, loaded);
  // Kept even when none is left: the next save then drops what the stores
  // still hold of the mask.
  DropLeftOut(mask, loaded);
  ForEachType([&]<std::size_t I, typename T>() {
    if (auto& cache = std::get<I>(loaded)) Caches<T>().emplace(mask, cache);
  });
  return true;
}

bool Region::TakeStoredEntities(uint64_t mask, const RecordCheck& check, std::vector<uint32_t>& ids) {
  ids.clear();
  if (IsDamaged()) return false;
  AllRegionCaches::Tuple loaded;
  size_t count = 0;
  MaskProblem problem;
  if (!ReadMask(mask, loaded, count, problem)) {
    if (problem.readFailed) return false;  // said when the mask loads
    if (problem.tied.size() > 1)
      undecidedBlame.push_back({mask, RecordFault::kDamaged, std::move(problem.tied)});
    else
      NoteRejection(mask, RecordFault::kDamaged, problem.file);
    LeaveOutMask(mask);
    return true;
  }
  if (count == 0) return true;
  const std::vector<uint32_t> named = EntitiesIn(loaded, mask);
  if (named.size() != count) {
    // No type of the mask says whose its records are.
    NoteRejection(mask, RecordFault::kOtherThing, std::to_string(mask & (~mask + 1)) + ".dat");
    LeaveOutMask(mask);
    return true;
  }
  std::vector<bool> marked(count);
  std::unordered_set<uint32_t> seen;
  bool anyMarked = false;
  for (size_t k = 0; k < count; ++k) {
    RecordFault fault = CheckEntity(mask, loaded, k, check);
    if (fault == RecordFault::kNone && !seen.insert(named[k]).second) {
      fault = RecordFault::kHeldTwice;
      NoteRejection(mask, fault, std::to_string(bits[NamingType(mask)]) + ".dat");
    }
    if (fault == RecordFault::kNone) {
      ids.push_back(named[k]);
      continue;
    }
    marked[k] = true;
    anyMarked = true;
  }
  if (anyMarked) rejectedRecords[mask] = std::move(marked);
  return true;
}

RecordFault Region::CheckEntity(uint64_t mask, const AllRegionCaches::Tuple& loaded, size_t k,
                                const RecordCheck& check) {
  // The ids its records give, by type: most of them say whose they are; a
  // record that says otherwise (another region's file, bytes gone wrong) is
  // blamed, and every one of a tie.
  std::map<uint32_t, size_t> votes;
  std::array<std::optional<uint32_t>, kRegionComponentTypeCount> ids;
  ForEachType([&]<std::size_t I, typename T>() {
    const auto& cache = std::get<I>(loaded);
    if (!kStoredFormHasId<T> || !cache || k >= cache->records.size()) return;
    ids[I] = cache->records[k].id;
    ++votes[cache->records[k].id];
  });
  size_t most = 0, mostOften = 0;
  uint32_t id = 0;
  for (const auto& [candidate, count] : votes) {
    if (count > most) {
      most = count;
      mostOften = 1;
      id = candidate;
    } else if (count == most) {
      ++mostOften;
    }
  }
  if (votes.size() > 1 || id == 0) {
    std::vector<std::string> blamed;
    for (size_t type = 0; type < kRegionComponentTypeCount; ++type) {
      if (ids[type] && (*ids[type] != id || mostOften > 1 || id == 0)) blamed.push_back(std::to_string(bits[type]) + ".dat");
    }
    // Which of two records that disagree is wrong, the region's other
    // masks may tell (SettleBlame).
    if (mostOften > 1 && blamed.size() > 1)
      undecidedBlame.push_back({mask, RecordFault::kOtherThing, std::move(blamed)});
    else
      for (const std::string& file : blamed) NoteRejection(mask, RecordFault::kOtherThing, file);
    return RecordFault::kOtherThing;
  }
  RecordFault fault = RecordFault::kNone;
  ForEachType([&]<std::size_t I, typename T>() {
    const auto& cache = std::get<I>(loaded);
    if (fault != RecordFault::kNone || !cache || k >= cache->records.size()) return;
    fault = CheckRecord(cache->records[k], check);
    if (fault != RecordFault::kNone) NoteRejection(mask, fault, std::to_string(bits[I]) + ".dat");
  });
  if (fault == RecordFault::kNone) {
    for (size_t type = 0; type < kRegionComponentTypeCount; ++type)
      if (ids[type]) soundFiles.insert(std::to_string(bits[type]) + ".dat");
  }
  return fault;
}

void Region::SettleBlame() {
  std::set<std::string> blamedElsewhere;
  // A store blamed for its index ("1.index") is blamed for its data too.
  for (const auto& [mask, noted] : rejections)
    for (const Rejection& rejection : noted)
      blamedElsewhere.insert(rejection.file.substr(0, rejection.file.find('.')) + ".dat");
  for (const UndecidedBlame& undecided : undecidedBlame) {
    const std::vector<std::string>& files = undecided.files;
    const auto any = [&files](const std::function<bool(const std::string&)>& holds) {
      return std::any_of(files.begin(), files.end(), holds);
    };
    const auto blamed = [&](const std::string& file) { return blamedElsewhere.contains(file); };
    // A file whose other records all passed is not the one gone wrong.
    const auto unvouched = [&](const std::string& file) { return !blamedElsewhere.contains(file) && !soundFiles.contains(file); };
    const bool anyBlamed = any(blamed), anyUnvouched = any(unvouched);
    for (const std::string& file : files) {
      if (anyBlamed ? blamed(file) : anyUnvouched ? unvouched(file) : true)
        NoteRejection(undecided.mask, undecided.fault, file);
    }
  }
  undecidedBlame.clear();
  soundFiles.clear();
}

void Region::NoteRejection(uint64_t mask, RecordFault fault, const std::string& file) {
  // A file is named once, with the worst of its faults.
  std::vector<Rejection>& noted = rejections[mask];
  for (Rejection& rejection : noted) {
    if (rejection.file != file) continue;
    rejection.fault = std::min(rejection.fault, fault);
    return;
  }
  noted.push_back({fault, file});
}

std::vector<Region::Rejection> Region::RejectionsOf(uint64_t mask) const {
  const auto found = rejections.find(mask);
  return found != rejections.end() ? found->second : std::vector<Rejection>{};
}

size_t Region::NamingType(uint64_t mask) const {
  size_t naming = kRegionComponentTypeCount;
  ForEachType([&]<std::size_t I, typename T>() {
    if (kStoredFormHasId<T> && naming == kRegionComponentTypeCount && (mask & bits[I]) != 0) naming = I;
  });
  return naming;
}

std::vector<uint32_t> Region::EntitiesIn(const CacheMaps& maps, uint64_t mask) const {
  return EntitiesOf(mask, [&]<std::size_t I, typename T>() -> const ComponentCache<T>* {
    const auto& map = std::get<I>(maps);
    const auto found = map.find(mask);
    return found != map.end() ? found->second.get() : nullptr;
  });
}

std::vector<uint32_t> Region::EntitiesIn(const AllRegionCaches::Tuple& loaded, uint64_t mask) const {
  return EntitiesOf(mask, [&]<std::size_t I, typename T>() -> const ComponentCache<T>* {
    return std::get<I>(loaded).get();
  });
}

std::set<uint64_t> Region::MasksIn(const CacheMaps& maps) {
  std::set<uint64_t> masks;
  ForEachType([&]<std::size_t I, typename T>() {
    for (const auto& entry : std::get<I>(maps)) masks.insert(entry.first);
  });
  return masks;
}

void Region::ReportUnreadable(uint64_t mask, const std::string& problem) {
  if (!unreadableMasks.insert_or_assign(mask, problem).second) return;
  ShowError("Region " + std::to_string(id) + " (" + folder.string() + "): the records of mask " +
            std::to_string(mask) + " are not read and are left as they are: " + problem);
}

// By the archetype invariant the k-th record of every cache of a mask
// belongs to the same entity, so types whose stored form leaves out the id
// take it from the mask's naming type.
void Region::RestoreIds(uint64_t mask, AllRegionCaches::Tuple& loaded) {
  const std::vector<uint32_t> ids = EntitiesIn(loaded, mask);
  ForEachType([&]<std::size_t I, typename T>() {
    if constexpr (!kStoredFormHasId<T>) {
      if (!std::get<I>(loaded)) return;
      auto& records = std::get<I>(loaded)->records;
      for (size_t k = 0; k < records.size() && k < ids.size(); ++k) records[k].id = ids[k];
    }
  });
}

void Region::MoveEntity(AllRegionCaches::Tuple& sources, const uint32_t& entityId, const uint64_t& oldMask,
                        const uint64_t& newMask) {
  ForEachType([&]<std::size_t I, typename T>() {
    // Held for the step: the source may be the cache that AddComponent grows.
    const std::shared_ptr<ComponentCache<T>> source = std::get<I>(sources);
    if (!source) return;
    const uint64_t bit = typeTable->Bit<T>();
    if ((oldMask & bit) == 0 && (newMask & bit) == 0) return;
    auto& records = source->records;
    const auto found =
        std::find_if(records.begin(), records.end(), [&](const T& record) { return record.id == entityId; });
    if (found == records.end()) return;
    const auto index = found - records.begin();
    if ((newMask & bit) != 0) AddComponent<T>(records[index], newMask);
    // By index: appending to the same cache may have moved the array.
    records.erase(records.begin() + index);
  });
}

void Region::KeepDeparting(AllRegionCaches::Tuple& sources, uint32_t entityId, uint64_t mask) {
  // Every type's record is found before any is kept: the copies of one
  // mask stay in archetype order.
  std::array<std::ptrdiff_t, kRegionComponentTypeCount> at;
  at.fill(-1);
  bool whole = true;
  ForEachType([&]<std::size_t I, typename T>() {
    const auto& source = std::get<I>(sources);
    if ((mask & typeTable->Bit<T>()) == 0) return;
    if (!source) {
      whole = false;
      return;
    }
    const auto& records = source->records;
    const auto found =
        std::find_if(records.begin(), records.end(), [&](const T& record) { return record.id == entityId; });
    if (found == records.end()) whole = false;
    at[I] = found - records.begin();
  });
  if (!whole) return;
  ForEachType([&]<std::size_t I, typename T>() {
    if (at[I] < 0) return;
    auto& kept = std::get<CacheMap<T>>(departed)[mask];
    if (!kept) kept = std::make_shared<ComponentCache<T>>(mask, &Store(typeTable->Bit<T>()));
    kept->records.push_back(std::get<I>(sources)->records[static_cast<size_t>(at[I])]);
  });
}

void Region::ForgetDeparted(uint32_t entityId) {
  for (const uint64_t mask : MasksIn(departed)) {
    const std::vector<uint32_t> ids = EntitiesIn(departed, mask);
    std::vector<bool> marked(ids.size());
    bool any = false;
    for (size_t k = 0; k < marked.size(); ++k) any = (marked[k] = ids[k] == entityId) || any;
    if (any) EraseDeparted(mask, marked);
  }
}

void Region::EraseDeparted(uint64_t mask, const std::vector<bool>& marked) {
  ForEachType([&]<std::size_t I, typename T>() {
    auto& map = std::get<CacheMap<T>>(departed);
    if (auto found = map.find(mask); found != map.end()) EraseMarked(found->second->records, marked);
  });
}

void Region::PruneDeparted(const std::unordered_set<uint32_t>& held) {
  for (const uint64_t mask : MasksIn(departed)) {
    const std::vector<uint32_t> ids = EntitiesIn(departed, mask);
    std::vector<bool> marked(ids.size());
    for (size_t k = 0; k < marked.size(); ++k)
      marked[k] = held.contains(ids[k]) || !ledger || !ledger->KeepsDeparted(ids[k], i, j);
    EraseDeparted(mask, marked);
  }
  ForEachType([&]<std::size_t I, typename T>() {
    std::erase_if(std::get<CacheMap<T>>(departed), [](const auto& entry) { return entry.second->records.empty(); });
  });
}

void Region::DropLeftOut(uint64_t mask, AllRegionCaches::Tuple& loaded) {
  const auto found = leftOut.find(mask);
  if (found == leftOut.end()) return;
  const std::vector<uint32_t> ids = EntitiesIn(loaded, mask);
  std::vector<bool> marked(ids.size());
  for (size_t k = 0; k < marked.size(); ++k) marked[k] = found->second.contains(ids[k]);
  ForEachType([&]<std::size_t I, typename T>() {
    if (auto& cache = std::get<I>(loaded)) EraseMarked(cache->records, marked);
  });
  // From now on the caches in memory say what the region holds.
  leftOut.erase(found);
}

bool Region::WriteCaches() {
  written = SavedRegionContent{};
  std::unordered_set<uint32_t> held;
  for (const uint64_t mask : MasksIn(caches))
    for (const uint32_t entity : EntitiesIn(caches, mask)) held.insert(entity);
  PruneDeparted(held);

  std::set<uint64_t> masks = MasksIn(caches);
  masks.merge(MasksIn(departed));
  // What the stores get of T under the mask: the records held, then the
  // departed ones kept; null when the region has neither.
  const auto recordsOf = [this]<typename T>(uint64_t mask, std::vector<T>& joined,
                                             ComponentStore*& store) -> const std::vector<T>* {
    const auto held = Caches<T>().find(mask);
    const auto& departedMap = std::get<CacheMap<T>>(departed);
    const auto kept = departedMap.find(mask);
    const bool hasHeld = held != Caches<T>().end();
    const bool hasKept = kept != departedMap.end() && !kept->second->records.empty();
    if (!hasHeld && !hasKept) return nullptr;
    store = hasHeld ? held->second->store : kept->second->store;
    if (!hasKept) return &held->second->records;
    if (!hasHeld) return &kept->second->records;
    joined = held->second->records;
    joined.insert(joined.end(), kept->second->records.begin(), kept->second->records.end());
    return &joined;
  };
  bool writtenAll = true;
  for (uint64_t mask : masks) {
    // Every serialised type of the mask is encoded before any store is
    // touched: a record that cannot be stored keeps the whole mask's old
    // content rather than leaving its types out of step.
    std::array<std::optional<std::string>, kRegionComponentTypeCount> encoded;
    try {
      ForEachType([&]<std::size_t I, typename T>() {
        if constexpr (!kStoredRaw<T>) {
          std::vector<T> joined;
          ComponentStore* store = nullptr;
          const std::vector<T>* records = recordsOf.template operator()<T>(mask, joined, store);
          if (records && !records->empty()) encoded[I] = EncodeStoredForm(*records);
        }
      });
    } catch (const std::exception& e) {
      ShowError("Region " + std::to_string(id) + " (" + folder.string() + "): the records of mask " +
                std::to_string(mask) + " were not saved and keep their stored content: " + e.what());
      continue;
    }
    ForEachType([&]<std::size_t I, typename T>() {
      std::vector<T> joined;
      ComponentStore* store = nullptr;
      const std::vector<T>* records = recordsOf.template operator()<T>(mask, joined, store);
      if (!records) return;
      bool stored = true;
      if constexpr (kStoredRaw<T>)
        stored = WriteStoredForm(*store, mask, *records);
      else if (encoded[I])
        stored = store->Write(mask, std::move(*encoded[I]), 1.0f);
      else
        store->Erase(mask);
      writtenAll = writtenAll && stored;
    });
    written.masks.insert(mask);
    for (const uint32_t entity : EntitiesIn(caches, mask)) written.held.emplace_back(mask, entity);
    for (const uint32_t entity : EntitiesIn(departed, mask)) written.kept.emplace_back(mask, entity);
  }
  return writtenAll;
}

}  // namespace world
