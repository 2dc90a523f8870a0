#include "crawl/SubstringSet.h"

#include <algorithm>
#include <deque>
#include <string_view>

namespace crawl {

namespace {

// Orders texts by their UTF-16 code units, the units the trie is built of.
bool UnitsBefore(const QString& a, const QString& b) {
    return std::u16string_view(reinterpret_cast<const char16_t*>(a.constData()), a.size()) <
           std::u16string_view(reinterpret_cast<const char16_t*>(b.constData()), b.size());
}

qsizetype CommonPrefix(const QString& a, const QString& b) {
    const qsizetype length = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i < length && a[i] == b[i]) {
        ++i;
    }
    return i;
}

}  // namespace

SubstringSet::SubstringSet() : nodes_(2) {}

SubstringSet::SubstringSet(QStringList texts) {
    texts.removeAll(QString());
    std::sort(texts.begin(), texts.end(), UnitsBefore);

    // The trie, one node per distinct prefix. With the texts in order, a new
    // node always becomes the last child of its parent, so the children of
    // every node are created by increasing unit.
    std::vector<std::uint32_t> parent{0};
    std::vector<char16_t> unit{0};
    std::vector<bool> endsText{false};
    std::vector<std::uint32_t> path{0};  // path[d]: node of the previous text's prefix of length d
    const QString* previous = nullptr;
    for (const QString& text : texts) {
        const qsizetype shared = previous ? CommonPrefix(*previous, text) : 0;
        path.resize(std::size_t(shared) + 1);
        for (qsizetype i = shared; i < text.size(); ++i) {
            parent.push_back(path.back());
            unit.push_back(text[i].unicode());
            endsText.push_back(false);
            path.push_back(std::uint32_t(parent.size() - 1));
        }
        endsText[path.back()] = true;
        previous = &text;
    }

    const std::size_t count = parent.size();
    nodes_.assign(count + 1, Node{});
    for (std::size_t v = 1; v < count; ++v) {
        ++nodes_[parent[v] + 1].firstEdge;
    }
    for (std::size_t v = 1; v <= count; ++v) {
        nodes_[v].firstEdge += nodes_[v - 1].firstEdge;
    }
    edges_.resize(count - 1);
    std::vector<std::uint32_t> filled(count, 0);
    for (std::size_t v = 1; v < count; ++v) {
        const std::uint32_t u = parent[v];
        edges_[nodes_[u].firstEdge + filled[u]++] = {unit[v], std::uint32_t(v)};
    }

    // Fallbacks in breadth-first order: a node's fallback is shallower than
    // the node, so it is complete when the node's children need it.
    std::deque<std::uint32_t> queue;
    for (std::uint32_t e = nodes_[0].firstEdge; e < nodes_[1].firstEdge; ++e) {
        queue.push_back(edges_[e].child);
    }
    for (std::size_t v = 0; v < count; ++v) {
        nodes_[v].endsText = endsText[v];
    }
    while (!queue.empty()) {
        const std::uint32_t u = queue.front();
        queue.pop_front();
        for (std::uint32_t e = nodes_[u].firstEdge; e < nodes_[u + 1].firstEdge; ++e) {
            const Edge edge = edges_[e];
            Node& child = nodes_[edge.child];
            child.fallback = Step(nodes_[u].fallback, edge.unit);
            child.endsText = child.endsText || nodes_[child.fallback].endsText;
            queue.push_back(edge.child);
        }
    }
}

std::uint32_t SubstringSet::Child(std::uint32_t node, char16_t unit) const {
    const auto begin = edges_.begin() + nodes_[node].firstEdge;
    const auto end = edges_.begin() + nodes_[node + 1].firstEdge;
    const auto it = std::lower_bound(begin, end, unit,
                                     [](const Edge& edge, char16_t u) { return edge.unit < u; });
    return it != end && it->unit == unit ? it->child : 0;
}

std::uint32_t SubstringSet::Step(std::uint32_t node, char16_t unit) const {
    while (true) {
        if (const std::uint32_t child = Child(node, unit)) {
            return child;
        }
        if (node == 0) {
            return 0;
        }
        node = nodes_[node].fallback;
    }
}

bool SubstringSet::FoundIn(QStringView text) const {
    std::uint32_t node = 0;
    for (const QChar c : text) {
        node = Step(node, c.unicode());
        if (nodes_[node].endsText) {
            return true;
        }
    }
    return false;
}

}  // namespace crawl
