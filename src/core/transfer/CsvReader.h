#pragma once
// CSV reading shared by every CSV-based importer: the tokenizer (comma separated, double-quote
// quoting, LF or CR LF row ends, blank rows dropped), the header table, the row-to-map step and
// the tag cleaner. Cells are never trimmed or converted.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenvar::Importer {

using CsvRowCells = std::vector<std::string>;

/// The rows of a CSV text, each a list of cells (rows may differ in length). Quotes open and close
/// anywhere and are never kept; "" inside quotes is one quote; a CR outside quotes is dropped; line
/// breaks inside quotes stay as written; rows whose cells are all empty are dropped. Throws
/// ImportError::tooLarge past kMaxCsvCellBytes, kMaxCsvRows or kMaxCsvCells.
std::vector<CsvRowCells> parseCSV(std::string_view text);

/// One data row of a table, read as a map from column name to cell: a name the header lacks, or a
/// column the row is too short for, is absent; of two columns with the same name the later one
/// present in the row wins; cells past the header are ignored.
class CsvRow {
public:
    /// The header positions of one column name, ascending (from CsvTable::positions).
    using Positions = std::vector<std::size_t>;
    /// name → its positions.
    using ColumnIndex = std::map<std::string, Positions, std::less<>>;

    CsvRow(std::shared_ptr<const ColumnIndex> columns, CsvRowCells cells)
        : columns_(std::move(columns)), cells_(std::move(cells)) {}

    /// The cell for the column name, or nullptr when absent.
    const std::string* find(std::string_view name) const;
    /// The same for a column looked up once (nullptr positions: absent).
    const std::string* find(const Positions* positions) const;
    /// True when the row has an entry for the name (an empty cell counts).
    bool has(std::string_view name) const { return find(name) != nullptr; }
    /// The cell for the column name; the empty text when absent.
    std::string value(std::string_view name) const;
    /// Moves the cell out of the row (which then holds an empty cell there); the empty text when absent.
    std::string take(const Positions* positions);
    /// The cells as read, header positions and beyond.
    const CsvRowCells& cells() const { return cells_; }

private:
    std::optional<std::size_t> indexOf(const Positions* positions) const;

    std::shared_ptr<const ColumnIndex> columns_;
    CsvRowCells cells_;
};

struct CsvTable {
    /// The first row, each cell lower-cased and then trimmed of white space (not line breaks).
    std::vector<std::string> header;
    /// Every further row, in file order.
    std::vector<CsvRow> rows;
    /// The header's column index, shared by the rows.
    std::shared_ptr<const CsvRow::ColumnIndex> columns;

    /// True when some header cell equals `name` exactly.
    bool hasColumn(std::string_view name) const;
    /// The positions of the column name, to look it up once for every row; nullptr when absent.
    const CsvRow::Positions* positions(std::string_view name) const;
};

/// The header table of a CSV text; no rows gives an empty header and no data rows. Throws as parseCSV.
CsvTable table(std::string_view text);

/// The map of one row under a header: for each header position the row has a cell for, in order,
/// map[name] = cell (so a later repeated name wins).
std::map<std::string, std::string> dict(const std::vector<std::string>& header, const CsvRowCells& row);

/// The tags in a folder path or tag list: split at ",", ";", "/" and "|", each piece trimmed of
/// white space (not line breaks), empty pieces and "(none)" dropped, repeats kept.
std::vector<std::string> cleanTags(std::string_view text);

/// A header cell as tables and detection compare it: lower-cased, then trimmed of white space.
std::string headerName(std::string_view cell);

}  // namespace quenvar::Importer
