#pragma once

#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <vector>

namespace crawl {

// A set of texts that tells, in one pass over a text, whether the text
// contains any of them (exact and case-sensitive, code unit by code unit).
// An Aho-Corasick automaton: a trie of the texts in which every node also
// knows the longest proper suffix of its path that is a path too.
class SubstringSet {
  public:
    SubstringSet();
    // Empty texts are left out: every text would contain them.
    explicit SubstringSet(QStringList texts);

    // Whether some text of the set occurs in `text`.
    bool FoundIn(QStringView text) const;

  private:
    struct Node {
        std::uint32_t firstEdge = 0;  // children: edges_[firstEdge, next node's firstEdge)
        std::uint32_t fallback = 0;   // node of the longest proper suffix that is a path
        bool endsText = false;        // a text ends here or at a suffix of this path
    };
    struct Edge {
        char16_t unit;
        std::uint32_t child;
    };

    // The child of `node` along `unit`, or 0 when there is none.
    std::uint32_t Child(std::uint32_t node, char16_t unit) const;
    std::uint32_t Step(std::uint32_t node, char16_t unit) const;

    // One more node than there are trie nodes, so that every node's edges end
    // where the next node's begin.
    std::vector<Node> nodes_;
    std::vector<Edge> edges_;  // per node, by increasing unit
};

}  // namespace crawl
