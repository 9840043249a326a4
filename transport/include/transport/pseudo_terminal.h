// A pseudo-terminal whose master side is a Line, for a camera simulator: a controller opens
// SlavePath() as its serial port, and what it writes there is read here, and the other way.
//
// The slave side is held open (in raw mode) for as long as the line lives, so that a
// controller may open and close it as often as it likes without the master seeing a hang-up;
// what is written here while no controller has the slave open waits in the slave's input, and
// a controller that opens it through OpenSerialLine drops it. Since the slave's input holds
// about 4 KiB, writes with nobody reading end in kTimeout.
//
// Errors of OpenPseudoTerminal: "cannot open a pseudo-terminal: ..." (kSystem).
#ifndef VELANDRIX_TRANSPORT_PSEUDO_TERMINAL_H
#define VELANDRIX_TRANSPORT_PSEUDO_TERMINAL_H

#include <memory>
#include <string>

#include "transport/line.h"

namespace velandrix::transport {

class PseudoTerminal : public virtual Line {
  public:
    // The device for the controller side, such as /dev/pts/4. Also the line's Name().
    virtual std::string SlavePath() const = 0;
};

Result<std::unique_ptr<PseudoTerminal>> OpenPseudoTerminal();

}  // namespace velandrix::transport

#endif
