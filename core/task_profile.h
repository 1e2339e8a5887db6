#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

class JsonParser;

struct TaskRecord {
  uint32_t threadId = 0;
  int64_t start = 0;    // raw counter value when the function was called
  int64_t elapsed = 0;  // microseconds
  uint64_t readMask = 0;
  uint64_t writeMask = 0;
  std::string name;
};

// A thread's run or a lock acquisition's wait.
struct SpanRecord {
  uint32_t threadId = 0;
  int64_t start = 0;
  int64_t elapsed = 0;  // microseconds
  std::string name;     // empty for lock waits
};

// The three record lists of the task profile. Each list has its own mutex and
// keeps only the newest recordLimit entries so long runs stay bounded.
class TaskProfile {
 public:
  explicit TaskProfile(size_t recordLimit = 3000);

  void AddTask(TaskRecord record);
  void AddThread(SpanRecord record);
  void AddLockWait(SpanRecord record);

  // The document {"locks":[...],"tasks":[...],"threads":[...]}, oldest record
  // first. Each list is read under its own mutex.
  JsonParser ToJson() const;

  // (end - start) in microseconds, truncated, without overflowing for long runs.
  static int64_t ElapsedMicroseconds(int64_t start, int64_t end, int64_t frequency);

 private:
  template <class Record>
  void Append(std::deque<Record>& list, std::mutex& mutex, Record record);

  size_t recordLimit;
  mutable std::mutex taskRecordsMutex;
  mutable std::mutex threadRecordsMutex;
  mutable std::mutex lockRecordsMutex;
  std::deque<TaskRecord> taskRecords;
  std::deque<SpanRecord> threadRecords;
  std::deque<SpanRecord> lockRecords;
};
