/*
 * Pads cells in two passes over the rows, the first to find the widest cell per column and the
 * second to write, so the rows must be complete beforehand.
 */
#include "columns.h"

#include <algorithm>
#include <ostream>

namespace velandrix::cli {

void WriteColumns(std::ostream& out, const std::vector<Row>& rows) {
    std::vector<std::size_t> widths;
    for (const Row& row : rows) {
        widths.resize(std::max(widths.size(), row.size()));
        // Written as i + 1 < size because size - 1 would wrap around for an empty row.
        for (std::size_t i = 0; i + 1 < row.size(); ++i) {
            widths[i] = std::max(widths[i], row[i].size());
        }
    }
    for (const Row& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) {
                line.append(widths[i] - row[i].size() + 2, ' ');
            }
        }
        out << line << '\n';
    }
}

}  // namespace velandrix::cli
