/*
 * Turns CSV text into rows of cells, and those rows into a table whose cells are found by column
 * name. The tokenizer walks the text once, building a cell, then a row, then the list of rows, and
 * checks the size limits as each of them grows. The table step takes the first row that is not
 * empty as the header and builds one index from it, which all data rows share. A lookup goes from
 * the name to its header positions, and from there to the last position the row is long enough to
 * have.
 */
#include "transfer/CsvReader.h"

#include <algorithm>

#include "text/Unicode.h"
#include "transfer/Trim.h"
#include "transfer/ImportError.h"
#include "transfer/ImportLimits.h"

namespace quenvar::Importer {
namespace {

// Blanks count as content: a row read from ",," is dropped, while one holding a single space is
// kept.
bool allEmpty(const CsvRowCells& row) {
    return std::all_of(row.begin(), row.end(), [](const std::string& c) { return c.empty(); });
}

bool isSpecial(char c) { return c == '"' || c == ',' || c == '\n' || c == '\r'; }

// Walks bytes: every character the tokenizer acts on is ASCII, and no byte of a multi-byte UTF-8
// sequence equals one, so a mark combining with a quote or comma cannot hide it.
class Tokenizer {
public:
    // Keeps a view, so the text must outlive the tokenizer. An object serves for one run, which
    // moves its rows out.
    explicit Tokenizer(std::string_view text) : text_(text) {}

    std::vector<CsvRowCells> run() {
        const std::size_t n = text_.size();
        std::size_t i = 0;
        while (i < n) {
            if (quoted_) {
                // Inside quotes only the next quote matters, so commas and line breaks before it
                // are copied along as part of the cell.
                const std::size_t q = text_.find('"', i);
                // A quote that is never closed takes the rest of the text into its cell; the row
                // is finished after the loop.
                if (q == std::string_view::npos) {
                    append(text_.substr(i));
                    break;
                }
                append(text_.substr(i, q - i));
                if (q + 1 < n && text_[q + 1] == '"') {
                    append("\"");
                    i = q + 2;
                } else {
                    quoted_ = false;
                    i = q + 1;
                }
                continue;
            }
            std::size_t s = i;
            while (s < n && !isSpecial(text_[s])) ++s;
            if (s == n) {
                append(text_.substr(i));
                break;
            }
            append(text_.substr(i, s - i));
            i = s + 1;
            switch (text_[s]) {
                // A quote may open in the middle of a cell: ab"c,d"e is read as the one cell
                // abc,de.
                case '"':
                    quoted_ = true;
                    break;
                case ',':
                    endCell();
                    break;
                case '\n':
                    endRow();
                    break;
                default:  // a CR outside quotes is dropped
                    break;
            }
        }
        // Finishes a last row that has no line break. The test of row_ matters for text ending in
        // a comma: "a," has an empty cell_ but still owes its second, empty cell.
        if (!cell_.empty() || !row_.empty()) endRow();
        return std::move(rows_);
    }

private:
    void append(std::string_view s) {
        if (s.empty()) return;
        // Tested before appending, so a cell never grows past the limit.
        if (cell_.size() + s.size() > kMaxCsvCellBytes) {
            throw ImportError::tooLarge("one of its values is longer than " + std::to_string(kMaxCsvCellBytes >> 20) +
                                        " MB");
        }
        cell_.append(s);
    }
    void endCell() {
        // Adds the row in progress to the rows already kept, so a single endless row also meets
        // the limit. Rows dropped as empty are not counted.
        if (keptCells_ + row_.size() >= kMaxCsvCells) {
            throw ImportError::tooLarge("it has more than " + std::to_string(kMaxCsvCells) + " values");
        }
        row_.push_back(std::move(cell_));
        // A moved-from string has an unspecified value, so it is cleared before the next cell is
        // built in it.
        cell_.clear();
    }
    void endRow() {
        endCell();
        if (!allEmpty(row_)) {
            if (rows_.size() >= kMaxCsvRows) {
                throw ImportError::tooLarge("it has more than " + std::to_string(kMaxCsvRows) + " rows");
            }
            // Taken before the move below empties row_; it also sizes the next row, which is
            // likely to be as wide.
            const std::size_t width = row_.size();
            keptCells_ += width;
            rows_.push_back(std::move(row_));
            row_ = CsvRowCells();
            row_.reserve(width);
        } else {
            row_.clear();
        }
    }

    std::string_view text_;
    bool quoted_ = false;
    std::string cell_;
    CsvRowCells row_;
    std::vector<CsvRowCells> rows_;
    std::size_t keptCells_ = 0;  // the cells of rows_
};

}  // namespace

std::vector<CsvRowCells> parseCSV(std::string_view text) { return Tokenizer(text).run(); }

std::optional<std::size_t> CsvRow::indexOf(const Positions* positions) const {
    if (!positions) return std::nullopt;
    // Searches from the back for the last position inside the row. With positions 1 and 4, a row
    // of three cells gives 1 and a row of five gives 4, even if that cell is empty.
    for (auto p = positions->rbegin(); p != positions->rend(); ++p) {
        if (*p < cells_.size()) return *p;
    }
    return std::nullopt;
}

const std::string* CsvRow::find(const Positions* positions) const {
    const auto i = indexOf(positions);
    return i ? &cells_[*i] : nullptr;
}

const std::string* CsvRow::find(std::string_view name) const {
    // Every row needs an index that is not null; table() supplies one.
    auto it = columns_->find(name);
    return it == columns_->end() ? nullptr : find(&it->second);
}

std::string CsvRow::value(std::string_view name) const {
    const std::string* cell = find(name);
    return cell ? *cell : std::string();
}

std::string CsvRow::take(const Positions* positions) {
    const auto i = indexOf(positions);
    if (!i) return {};
    std::string out = std::move(cells_[*i]);
    // The cell is emptied but stays in place, so other positions do not shift and has() remains
    // true for the column.
    cells_[*i].clear();
    return out;
}

bool CsvTable::hasColumn(std::string_view name) const {
    return std::find(header.begin(), header.end(), name) != header.end();
}

const CsvRow::Positions* CsvTable::positions(std::string_view name) const {
    if (!columns) return nullptr;
    auto it = columns->find(name);
    return it == columns->end() ? nullptr : &it->second;
}

std::string headerName(std::string_view cell) { return trimSpaces(text::lowercased(cell)); }

CsvTable table(std::string_view text) {
    std::vector<CsvRowCells> rows = parseCSV(text);
    CsvTable out;
    // Here columns stays null, which is why positions() tests for it.
    if (rows.empty()) return out;
    auto columns = std::make_shared<CsvRow::ColumnIndex>();
    out.header.reserve(rows[0].size());
    for (std::size_t i = 0; i < rows[0].size(); ++i) {
        out.header.push_back(headerName(rows[0][i]));
        (*columns)[out.header.back()].push_back(i);
    }
    out.rows.reserve(rows.size() - 1);
    for (std::size_t r = 1; r < rows.size(); ++r) out.rows.emplace_back(columns, std::move(rows[r]));
    // Moved only now, because each row above took its own share of the index.
    out.columns = std::move(columns);
    return out;
}

std::map<std::string, std::string> dict(const std::vector<std::string>& header, const CsvRowCells& row) {
    std::map<std::string, std::string> out;
    for (std::size_t i = 0; i < header.size() && i < row.size(); ++i) out[header[i]] = row[i];
    return out;
}

std::vector<std::string> cleanTags(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without a further separator the end is the text's size, and start then passes it and
        // stops the loop. "Work/Mail;(none)" gives Work and Mail.
        const std::size_t end = std::min(text.find_first_of(",;/|", start), text.size());
        if (end > start) {
            std::string piece = trimSpaces(text.substr(start, end - start));
            if (!piece.empty() && piece != "(none)") out.push_back(std::move(piece));
        }
        start = end + 1;
    }
    return out;
}

}  // namespace quenvar::Importer
