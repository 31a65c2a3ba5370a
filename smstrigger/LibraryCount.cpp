/*
 * Keeps one atomic count for the whole library, so threads change it without a lock.
 */
#include "smstrigger/LibraryCount.h"

#include <atomic>

namespace corv {
namespace {

std::atomic<LONG> count{0};

}  // namespace

void LibraryCount::Raise() { count.fetch_add(1); }

void LibraryCount::Lower() { count.fetch_sub(1); }

LONG LibraryCount::Current() { return count.load(); }

}  // namespace corv
