/*
 * Splits a srcset value into candidates in a single pass, with one index that only moves forward.
 * ParseSourceSet cuts out an address and its raw descriptors, and ReadDescriptors then turns these
 * into a width or density or rejects the candidate. A rejected candidate is skipped without ending
 * the scan. The addresses returned are views into the caller's text, which must outlive them.
 */
#include "platform/html/SourceSet.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "platform/html/HtmlChars.h"

namespace platform::html {

namespace {

// A descriptor's number: digits with an optional fraction, no sign.
std::optional<double> Number(std::string_view text) {
    // from_chars would take a leading minus, so signs are refused first. The checks below refuse
    // trailing characters as well as "inf" and "nan", which from_chars also reads.
    if (text.empty() || text.front() == '-' || text.front() == '+') {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Reads one candidate's descriptors; false when they make it invalid.
bool ReadDescriptors(const std::vector<std::string_view>& descriptors,
                     SourceSetCandidate& candidate) {
    // Set once a height is seen: it bars a second height and any density, while a width may come
    // before or after it. So "800w 600h" gives width 800, and "600h 2x" is refused.
    bool height = false;
    for (const std::string_view descriptor : descriptors) {
        // Descriptors are never empty, as ParseSourceSet stores only those with characters. A lone
        // "x" leaves no number and is refused.
        const char unit = descriptor.back();
        const std::optional<double> value = Number(descriptor.substr(0, descriptor.size() - 1));
        if (!value) {
            return false;
        }
        // A field still at 0 means not given yet, which is why a width must be at least 1 and a
        // density above 0. "1.5x" is accepted, "1.5w" is not.
        if (unit == 'w' && candidate.width == 0 && candidate.density == 0 && *value >= 1 &&
            std::floor(*value) == *value) {
            candidate.width = *value;
        } else if (unit == 'x' && candidate.width == 0 && candidate.density == 0 && !height &&
                   *value > 0) {
            candidate.density = *value;
        } else if (unit == 'h' && !height && candidate.density == 0 && *value >= 1 &&
                   std::floor(*value) == *value) {
            height = true;
        } else {
            return false;
        }
    }
    // A height alone says nothing of the width.
    return !height || candidate.width > 0;
}

}  // namespace

std::vector<SourceSetCandidate> ParseSourceSet(std::string_view value) {
    std::vector<SourceSetCandidate> candidates;
    size_t at = 0;
    const size_t size = value.size();
    while (true) {
        while (at < size && (IsSpace(value[at]) || value[at] == ',')) {
            ++at;
        }
        if (at >= size) {
            return candidates;
        }
        const size_t begin = at;
        while (at < size && !IsSpace(value[at])) {
            ++at;
        }
        std::string_view address = value.substr(begin, at - begin);
        std::vector<std::string_view> descriptors;
        // The scan began at a character that is neither white space nor a comma, so the address
        // has at least one character and stripping commas stops there.
        if (address.back() == ',') {
            // "a.jpg, b.jpg": the comma ends the candidate, which has no descriptor.
            while (!address.empty() && address.back() == ',') {
                address.remove_suffix(1);
            }
        } else {
            // Descriptors, separated by white space, up to a comma outside
            // parentheses.
            bool inParentheses = false;
            size_t descriptorBegin = at;
            const auto endDescriptor = [&] {
                if (at > descriptorBegin) {
                    descriptors.push_back(value.substr(descriptorBegin, at - descriptorBegin));
                }
                // Steps over the separator. In "a.jpg 1x, b.jpg 2x" the space at 5 moves the start
                // to 6, and the comma at 8 yields "1x".
                descriptorBegin = at + 1;
            };
            for (;; ++at) {
                // The end of the value closes the last descriptor even inside an open parenthesis.
                if (at >= size) {
                    endDescriptor();
                    break;
                }
                const char c = value[at];
                if (inParentheses) {
                    inParentheses = c != ')';
                } else if (c == '(') {
                    inParentheses = true;
                } else if (IsSpace(c) || c == ',') {
                    endDescriptor();
                    if (c == ',') {
                        ++at;
                        break;
                    }
                }
            }
        }
        if (address.empty()) {
            continue;
        }
        SourceSetCandidate candidate{address};
        if (ReadDescriptors(descriptors, candidate)) {
            candidates.push_back(candidate);
        }
    }
}

}  // namespace platform::html
