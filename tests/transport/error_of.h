// The error of a transport result that a test expects to fail.
#ifndef VELANDRIX_TESTS_TRANSPORT_ERROR_OF_H
#define VELANDRIX_TESTS_TRANSPORT_ERROR_OF_H

#include <gtest/gtest.h>

#include "transport/line.h"

namespace velandrix::test {

// The error of a result that should have failed, or an error of no kind that fails the test.
template <typename T>
transport::Error ErrorOf(const transport::Result<T>& result) {
    if (result.Ok()) {
        ADD_FAILURE() << "the operation succeeded; an error was expected";
        return transport::Error{transport::ErrorKind::kSystem, "<none>"};
    }
    return result.GetError();
}

}  // namespace velandrix::test

#endif
