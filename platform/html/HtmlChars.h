#pragma once

namespace platform::html {

// The character classes of the HTML tokenizer, in bytes: its white space
// (no vertical tab) and the ASCII letters that may start a tag name.
constexpr bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

constexpr bool IsAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace platform::html
