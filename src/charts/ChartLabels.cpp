/*
 * Decides whether a folder holds a usable chart for an aerodrome locator. ChartFolderListing keeps
 * the folder's regular file names sorted, filled by Load or SetNames. FirstExtension returns the
 * lower-cased last four characters of the first name matching a wildcard pattern, matching ASCII
 * case-insensitively. HasChart tries several patterns in order and accepts only .fmp or .map
 * results.
 */
#include "charts/ChartLabels.hpp"

#include <algorithm>
#include <system_error>

namespace trelvo {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// '*' any run, '?' one character, others equal ignoring ASCII case.
bool Matches(std::string_view pattern, std::string_view name) {
    // star holds the position of the last '*' seen, and mark holds how far in the name that star
    // has consumed. On a mismatch, the star takes one more character and matching resumes just
    // after it.
    size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

// Any non-empty length is accepted, but only ASCII letters and digits, so the locator can never
// bring wildcard characters into a pattern.
bool IsChartSearchLocator(std::string_view locator) {
    if (locator.empty()) return false;
    return std::all_of(locator.begin(), locator.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

void ChartFolderListing::Load(const std::filesystem::path& folder) {
    names_.clear();
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    // Errors opening or advancing the directory end the listing quietly. Entries whose type cannot
    // be read count as non-regular and are skipped.
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError)) names_.push_back(it->path().filename().string());
    }
    std::sort(names_.begin(), names_.end());
}

void ChartFolderListing::SetNames(std::vector<std::string> names) {
    names_ = std::move(names);
    std::sort(names_.begin(), names_.end());
}

std::string ChartFolderListing::FirstExtension(std::string_view pattern) const {
    for (const std::string& name : names_) {
        if (!Matches(pattern, name)) continue;
        // For a three-letter extension the four characters include the dot. Names shorter than
        // four characters are taken whole.
        std::string ext = name.size() >= 4 ? name.substr(name.size() - 4) : name;
        for (char& c : ext) c = Lower(c);
        return ext;
    }
    return {};
}

bool ChartFolderListing::HasChart(std::string_view locator) const {
    if (!IsChartSearchLocator(locator)) return false;
    const std::string l(locator);
    // An exact locator with any extension is tried first, then the locator as a prefix. If the
    // first hit is a .bmp, a prefixed .map is looked for instead. With "EDDF.bmp" and
    // "EDDF_1.map", '.' sorts before '_', so .bmp is found first, then .map, and the result is
    // true.
    std::string ext = FirstExtension(l + ".*");
    if (ext.empty()) ext = FirstExtension(l + "*.*");
    if (ext == ".bmp") ext = FirstExtension(l + "*.map");
    return ext == ".fmp" || ext == ".map";
}

}  // namespace trelvo
