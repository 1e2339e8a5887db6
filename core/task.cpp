/*
 * Moves the name, lock set and function into the task.
 */
#include "core/task.h"

#include <utility>

Task::Task(std::string name, LockSet locks, std::function<void()> fn)
    : fn(std::move(fn)), locks(std::move(locks)), name(std::move(name)) {}
