#pragma once

#include <functional>
#include <string>

#include "core/lock_set.h"

// A named piece of work with the component data it reads and writes. Run it
// with TaskManager::RunTask on the thread that wants it done.
class Task {
 public:
  Task(std::string name, LockSet locks, std::function<void()> fn);

  const std::string& GetName() const { return name; }
  const LockSet& GetLocks() const { return locks; }
  const std::function<void()>& GetFunction() const { return fn; }

 private:
  std::function<void()> fn;
  LockSet locks;
  std::string name;
};
