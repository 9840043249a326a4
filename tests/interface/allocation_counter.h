// The number of heap allocations the process has made so far (allocation_counter.cpp replaces
// the global operator new to count them): a program that links it checks that a path allocates
// nothing by the count before and after.
#ifndef VELANDRIX_TESTS_INTERFACE_ALLOCATION_COUNTER_H
#define VELANDRIX_TESTS_INTERFACE_ALLOCATION_COUNTER_H

#include <cstddef>

namespace velandrix::test {

std::size_t Allocations();

}  // namespace velandrix::test

#endif
