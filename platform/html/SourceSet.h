#pragma once

#include <string_view>
#include <vector>

namespace platform::html {

// One image candidate of a srcset attribute: its address as written and the
// descriptor beside it ("800w" a width, "2x" a pixel density; 0 when the
// candidate gives none).
struct SourceSetCandidate {
    std::string_view address;
    double width = 0;
    double density = 0;
};

// The candidates of a srcset value, in the order written, read as a browser
// reads them: addresses end at white space (so a comma inside one, as in a
// data: address, stays), a candidate's descriptors run to the next comma
// outside parentheses, and a candidate whose descriptors are not one valid
// width or density (or a height beside a width) is dropped.
std::vector<SourceSetCandidate> ParseSourceSet(std::string_view value);

}  // namespace platform::html
