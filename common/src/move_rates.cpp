/*
 * Turns speed parameters and speed bytes into rates, by table lookup or by proportion.
 */
#include "common/move_rates.h"

#include <algorithm>

namespace velandrix::common {

const std::vector<double>& NominalStepRates() {
    static const std::vector<double> kRates = {5, 10, 25, 50, 100};
    return kRates;
}

double StepRate(const std::vector<double>& rates, int32_t step) {
    if (step <= 0 || rates.empty()) {
        return 0;
    }
    return rates[std::min(static_cast<std::size_t>(step), rates.size()) - 1];
}

double SpeedByteRate(double fastest, const SpeedBytes& bytes, int32_t speed) {
    if (bytes.highest <= 0 || speed == bytes.turbo || speed >= bytes.highest) {
        return fastest;
    }
    const int32_t moved = std::max(speed, bytes.lowest);
    // With fastest 70 and bytes 0 to 7, speed 3 gives 70 x 3 / 7 = 30 and speed 0 gives 70 x 0.5 /
    // 7 = 5.
    return fastest * (moved > 0 ? moved : 0.5) / bytes.highest;
}

}  // namespace velandrix::common
