// An interface handle of the C exports, closed at the end of its scope.
#ifndef VELANDRIX_TESTS_SUPPORT_C_HANDLE_H
#define VELANDRIX_TESTS_SUPPORT_C_HANDLE_H

#include <memory>

#include "velandrix.h"

namespace velandrix::test {

struct HandleCloser {
    void operator()(CPTZInterface* h) const { PTZCloseInterface(h); }
};
using Handle = std::unique_ptr<CPTZInterface, HandleCloser>;

inline Handle OpenHandle() {
    return Handle(PTZOpenInterface());
}

}  // namespace velandrix::test

#endif
