// How fast a camera moves for the speed it is sent, as the tools model it where they cannot see
// the camera: the simulator moves at these rates, and the bridge times a move for a camera without
// positions by them. Rates are degrees a second for pan and tilt, percent of the zoom range a
// second for zoom.
#ifndef VELANDRIX_COMMON_MOVE_RATES_H
#define VELANDRIX_COMMON_MOVE_RATES_H

#include <cstdint>
#include <optional>
#include <vector>

namespace velandrix::common {

// The nominal rates of speed parameters 1 to 5: 5, 10, 25, 50 and 100.
const std::vector<double>& NominalStepRates();

// The rate of speed parameter `step` in `rates` (entry i for parameter i + 1): above the table
// its last entry; 0 or below, or an empty table, stands still.
double StepRate(const std::vector<double>& rates, int32_t step);

// The speed bytes an axis takes: lowest to highest, and a turbo byte beyond them.
struct SpeedBytes {
    int32_t lowest = 0;
    int32_t highest = 0;
    std::optional<int32_t> turbo;
};

// The speed bytes of a range that has them as `lowest`, `highest` and an optional `turbo` (the
// core's speed range of an axis; this layer does not include the core).
template <class Range>
SpeedBytes SpeedBytesOf(const Range& range) {
    return {range.lowest, range.highest,
            range.turbo ? std::optional<int32_t>(*range.turbo) : std::nullopt};
}

// The rate of speed byte `speed` on an axis of `bytes` whose fastest rate is `fastest`: in
// proportion, fastest x speed / highest, a byte below the lowest as the lowest; the highest, the
// turbo byte and any byte above the highest at the fastest rate. Byte 0 of a range that starts at
// 0 is the slowest speed, not a stop (VISCA's zoom speed 0, which the velocity call sends for the
// smallest velocities): it moves at half the rate of byte 1, fastest x 0.5 / highest.
double SpeedByteRate(double fastest, const SpeedBytes& bytes, int32_t speed);

}  // namespace velandrix::common

#endif
