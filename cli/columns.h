// Aligned columns for listings that people read and scripts split at blanks.
#ifndef VELANDRIX_CLI_COLUMNS_H
#define VELANDRIX_CLI_COLUMNS_H

#include <iosfwd>
#include <string>
#include <vector>

namespace velandrix::cli {

using Row = std::vector<std::string>;

// Writes one line per row, two blanks between cells; a cell that is not the last of its row is
// padded to the widest such cell of its column. No cell may be empty or hold a blank.
void WriteColumns(std::ostream& out, const std::vector<Row>& rows);

}  // namespace velandrix::cli

#endif
