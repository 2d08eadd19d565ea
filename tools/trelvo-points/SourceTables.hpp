#pragma once
// Readers for the open aerodrome data pilots download: OurAirports CSV tables (airports, runways,
// airport frequencies, navaids), the airports JSON export, and SeeYou ".cup" waypoint files.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelvo::points {

// One table: the header's column names and the rows as texts.
struct Table {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
    // Text of a column in a row; "" when the column is missing.
    std::string Get(const std::vector<std::string>& row, std::string_view column) const;
};

// RFC 4180 CSV: quoted fields with "" escapes and line breaks; the first record is the header.
Table ParseCsv(std::string_view text);

// A JSON array of flat objects (values given as strings or numbers) as a table; nullopt when the
// text is not such an array.
std::optional<Table> ParseJsonObjects(std::string_view text, std::string* error);

// SeeYou waypoint lines (after the header, up to the task section) as a table with the standard
// columns name, code, country, lat, lon, elev, style, rwdir, rwlen, freq, desc.
Table ParseCup(std::string_view text);

}  // namespace trelvo::points
