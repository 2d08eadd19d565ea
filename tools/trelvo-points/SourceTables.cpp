/*
 * Reads three source formats into one Table of column names plus rows of texts. CSV goes through
 * the CsvRecords splitter with the first record as the header; SeeYou files use the same splitter
 * but a fixed column list; JSON arrays are read by the Json class, which adds columns as keys
 * first appear. Callers then read values through Table::Get by column name, so they never depend
 * on column order.
 */
#include "platform/Text.hpp"
#include "SourceTables.hpp"

#include <cstdint>

namespace trelvo::points {

// Linear search for the first column with that name; a row shorter than the header also yields "".
std::string Table::Get(const std::vector<std::string>& row, std::string_view column) const {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] == column) return i < row.size() ? row[i] : std::string();
    }
    return {};
}

namespace {

// Splits text into records of fields. A quote opens a quoted field only as the field's first
// character and is literal anywhere else; inside quotes a doubled quote is one quote, and commas
// and line breaks are data. CR, LF or CRLF end a record, e.g. the line a,"b ""x""",c gives the
// fields a, b "x" and c.
std::vector<std::vector<std::string>> CsvRecords(std::string_view text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false;
    bool fieldStarted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field.push_back('"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field.push_back(c);
            }
            continue;
        }
        if (c == '"' && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
        } else if (c == ',') {
            record.push_back(std::move(field));
            field.clear();
            fieldStarted = false;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            record.push_back(std::move(field));
            field.clear();
            fieldStarted = false;
            // A blank line parses as one empty field and is dropped rather than kept as an empty
            // record.
            if (!(record.size() == 1 && record[0].empty())) records.push_back(std::move(record));
            record.clear();
        } else {
            field.push_back(c);
            fieldStarted = true;
        }
    }
    // Keeps a last record that has no line break after it.
    if (fieldStarted || !record.empty()) {
        record.push_back(std::move(field));
        records.push_back(std::move(record));
    }
    return records;
}

// A small JSON reader: enough for arrays of flat objects.
class Json {
public:
    explicit Json(std::string_view text) : s_(text) {}

    // Each object becomes a row. Columns grow in the order keys first appear, and a new key pads
    // all earlier rows and the current row with "", e.g. [{"a":1},{"b":2}] gives columns a, b and
    // rows ("1","") and ("","2"). A key repeated within one object keeps its last value; a nested
    // object or array fails as not being a scalar.
    bool ParseTable(Table& table, std::string* error) {
        Skip();
        if (!Eat('[')) return Fail(error, "expected '['");
        Skip();
        if (Eat(']')) return true;
        while (true) {
            Skip();
            if (!Eat('{')) return Fail(error, "expected '{'");
            std::vector<std::string> row(table.columns.size());
            Skip();
            if (!Eat('}')) {
                while (true) {
                    Skip();
                    std::string key;
                    std::string value;
                    if (!String(key)) return Fail(error, "expected a key");
                    Skip();
                    if (!Eat(':')) return Fail(error, "expected ':'");
                    Skip();
                    if (!Scalar(value)) return Fail(error, "expected a string, number or literal");
                    std::size_t column = 0;
                    while (column < table.columns.size() && table.columns[column] != key) ++column;
                    if (column == table.columns.size()) {
                        table.columns.push_back(key);
                        for (auto& other : table.rows) other.resize(table.columns.size());
                        row.resize(table.columns.size());
                    }
                    row[column] = std::move(value);
                    Skip();
                    if (Eat('}')) break;
                    if (!Eat(',')) return Fail(error, "expected ',' or '}'");
                }
            }
            row.resize(table.columns.size());
            table.rows.push_back(std::move(row));
            Skip();
            if (Eat(']')) return true;
            if (!Eat(',')) return Fail(error, "expected ',' or ']'");
        }
    }

private:
    // The error text names the offset where parsing stopped.
    bool Fail(std::string* error, const char* what) {
        if (error) *error = std::string(what) + " at offset " + std::to_string(pos_);
        return false;
    }
    void Skip() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
    }
    bool Eat(char c) {
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // Reads exactly four hex digits, either case, into value; a bad digit or fewer than four
    // characters left returns false.
    bool Hex4(std::uint32_t& value) {
        if (pos_ + 4 > s_.size()) return false;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = s_[pos_++];
            value <<= 4;
            if (c >= '0' && c <= '9') value |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') value |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') value |= static_cast<std::uint32_t>(c - 'A' + 10);
            else return false;
        }
        return true;
    }
    bool String(std::string& out) {
        if (!Eat('"')) return false;
        while (pos_ < s_.size()) {
            const char c = s_[pos_++];
            if (c == '"') return true;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (pos_ >= s_.size()) return false;
            const char e = s_[pos_++];
            switch (e) {
                case '"': out.push_back('"'); break;
                case '\\': out.push_back('\\'); break;
                case '/': out.push_back('/'); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 't': out.push_back('\t'); break;
                case 'u': {
                    std::uint32_t cp = 0;
                    if (!Hex4(cp)) return false;
                    if (cp >= 0xD800 && cp <= 0xDBFF && pos_ + 6 <= s_.size() && s_[pos_] == '\\' && s_[pos_ + 1] == 'u') {
                        pos_ += 2;
                        std::uint32_t low = 0;
                        if (!Hex4(low)) return false;
                        cp = (low >= 0xDC00 && low <= 0xDFFF) ? 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00) : 0xFFFD;
                    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
                        cp = 0xFFFD;
                    }
                    platform::AppendUtf8(out, static_cast<char32_t>(cp));
                    break;
                }
                default: return false;
            }
        }
        // Text that ends inside a string fails.
        return false;
    }
    // Unquoted values such as numbers, true and false are kept as their raw text without checking,
    // e.g. 12.50 stays "12.50"; null becomes "", and an empty unquoted value fails.
    bool Scalar(std::string& out) {
        if (pos_ < s_.size() && s_[pos_] == '"') return String(out);
        const std::size_t start = pos_;
        while (pos_ < s_.size() && s_[pos_] != ',' && s_[pos_] != '}' && s_[pos_] != ']' && s_[pos_] != ' ' &&
               s_[pos_] != '\n' && s_[pos_] != '\r' && s_[pos_] != '\t')
            ++pos_;
        out = std::string(s_.substr(start, pos_ - start));
        if (out == "null") out.clear();
        return !out.empty() || s_.substr(start, 4) == "null";
    }

    std::string_view s_;
    std::size_t pos_ = 0;
};

}  // namespace

// Empty text gives a table with no columns and no rows.
Table ParseCsv(std::string_view text) {
    // Drops a three-byte prefix when present, so it does not end up in the first column name.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    Table table;
    auto records = CsvRecords(text);
    if (records.empty()) return table;
    table.columns = std::move(records.front());
    table.rows.assign(std::make_move_iterator(records.begin() + 1), std::make_move_iterator(records.end()));
    return table;
}

std::optional<Table> ParseJsonObjects(std::string_view text, std::string* error) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    Table table;
    Json json(text);
    if (!json.ParseTable(table, error)) return std::nullopt;
    return table;
}

// Fields map onto the fixed columns by position, not by the file's own header line. Reading stops
// at the task section; lines whose first field is empty or starts with '*', header lines and
// records with fewer than five fields are skipped, and every kept record is padded or cut to the
// 11 columns.
Table ParseCup(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    Table table;
    table.columns = {"name", "code", "country", "lat", "lon", "elev", "style", "rwdir", "rwlen", "freq", "desc"};
    for (auto& record : CsvRecords(text)) {
        if (record.empty()) continue;
        const std::string& first = record[0];
        if (first.rfind("-----Related Tasks", 0) == 0) break;
        if (first.empty() || first[0] == '*') continue;  // comments
        if (first == "name" || first == "Name" || first == "Title") continue;  // header line
        if (record.size() < 5) continue;
        record.resize(table.columns.size());
        table.rows.push_back(std::move(record));
    }
    return table;
}

}  // namespace trelvo::points
