/*
 * Keeps three bounded lists of timing records, for tasks, threads and lock waits, and turns them
 * into one JSON document. Records enter through Append, which drops the oldest beyond recordLimit.
 * Each list has its own mutex and ToJson locks them one after another, so the three arrays may
 * show slightly different moments.
 */
#include "core/task_profile.h"

#include <utility>

#include "core/json_parser.h"

namespace {

// Members every record has; the JSON value sorts them by name when written.
void SetSpanMembers(JsonParser& object, uint32_t threadId, int64_t start, int64_t elapsed) {
  object.Set("start", static_cast<uint64_t>(start));
  object.Set("elapsedMicroseconds", static_cast<uint64_t>(elapsed));
  object.Set("threadID", threadId);
}

JsonParser TaskObject(const TaskRecord& record) {
  JsonParser object;
  SetSpanMembers(object, record.threadId, record.start, record.elapsed);
  // Zero masks and empty names are left out, so a reader must take a missing member as none.
  if (record.readMask != 0) object.Set("readMask", record.readMask);
  if (record.writeMask != 0) object.Set("writeMask", record.writeMask);
  if (!record.name.empty()) object.SetString("details", record.name);
  return object;
}

JsonParser SpanObject(const SpanRecord& record) {
  JsonParser object;
  SetSpanMembers(object, record.threadId, record.start, record.elapsed);
  if (!record.name.empty()) object.SetString("details", record.name);
  return object;
}

template <class Record, class ToObject>
JsonParser ArrayOf(const std::deque<Record>& list, std::mutex& mutex, ToObject toObject) {
  JsonParser array(1);
  // Held for the whole conversion, so threads adding to this list wait until its array is built.
  std::lock_guard lock(mutex);
  for (const Record& record : list) array.Append(toObject(record));
  return array;
}

}  // namespace

TaskProfile::TaskProfile(size_t limit) : recordLimit(limit) {}

template <class Record>
void TaskProfile::Append(std::deque<Record>& list, std::mutex& mutex, Record record) {
  std::lock_guard lock(mutex);
  // Added first and trimmed after: with a limit of 3, a fourth record pushes out the first, and a
  // limit of 0 keeps nothing.
  list.push_back(std::move(record));
  while (list.size() > recordLimit) list.pop_front();
}

void TaskProfile::AddTask(TaskRecord record) { Append(taskRecords, taskRecordsMutex, std::move(record)); }

void TaskProfile::AddThread(SpanRecord record) { Append(threadRecords, threadRecordsMutex, std::move(record)); }

void TaskProfile::AddLockWait(SpanRecord record) {
  // Lock waits carry no name, so SpanObject writes no details for them.
  record.name.clear();
  Append(lockRecords, lockRecordsMutex, std::move(record));
}

JsonParser TaskProfile::ToJson() const {
  JsonParser document;
  document.Set("tasks", ArrayOf(taskRecords, taskRecordsMutex, TaskObject));
  document.Set("threads", ArrayOf(threadRecords, threadRecordsMutex, SpanObject));
  document.Set("locks", ArrayOf(lockRecords, lockRecordsMutex, SpanObject));
  return document;
}

int64_t TaskProfile::ElapsedMicroseconds(int64_t start, int64_t end, int64_t frequency) {
  if (frequency <= 0) return 0;
  const int64_t ticks = end - start;
  // Whole seconds and the remainder are scaled apart, because ticks * 1000000 could overflow for
  // long spans. With 25000000 ticks at a frequency of 10000000, the first part gives 2000000 and
  // the remainder of 5000000 ticks gives 500000, together 2500000.
  return ticks / frequency * 1000000 + ticks % frequency * 1000000 / frequency;
}
