/*
 * Keeps the registered command groups and answers two lookups: prepared header nodes to a root,
 * and a command code to the group that runs it. Add refuses clashes and keeps the roots sorted by
 * rank, so FindRoot can stop at its first match. Only pointers are stored, so groups and their
 * root arrays must outlive the registry.
 */
#include "remote/core/scpiregistry.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace
{
bool RootMatches(const ScpiRoot& root, const ScpiNodeList& nodes)
{
    // front() on an empty list is undefined, so no nodes means no match.
    if (nodes.empty())
        return false;
    const std::string& first = nodes.front();
    switch (root.test)
    {
    case ScpiRootTest::SecondOfTwoContains:
        // The size test comes first, so nodes[1] exists when it is read.
        return nodes.size() == 2 && nodes[1].find(root.word) != std::string::npos;
    case ScpiRootTest::Equals:
        return first == root.word;
    case ScpiRootTest::Contains:
        return first.find(root.word) != std::string::npos;
    case ScpiRootTest::ContainsSingleNode:
        return nodes.size() == 1 && first.find(root.word) != std::string::npos;
    }
    return false;
}

bool Overlap(const ScpiCodeSpan& a, const ScpiCodeSpan& b)
{
    // Both ends count: 10-19 and 19-25 overlap, 10-19 and 20-25 do not.
    return a.first <= b.last && b.first <= a.last;
}
} // namespace

void ScpiRegistry::Add(const ScpiCommandGroup& group)
{
    for (const ScpiCommandGroup* other : m_groups)
        for (const ScpiCodeSpan& mine : group.codes)
            for (const ScpiCodeSpan& theirs : other->codes)
                if (Overlap(mine, theirs))
                    throw std::logic_error(std::string("SCPI codes of ") + group.name + " taken by " +
                                           other->name);
    for (const ScpiRoot& root : group.roots)
    {
        // Roots already pushed from this same group are searched too, so a rank repeated within it
        // also throws.
        const auto taken =
            std::find_if(m_roots.begin(), m_roots.end(),
                         [&root](const ScpiRootEntry& e) { return e.root->rank == root.rank; });
        if (taken != m_roots.end())
            throw std::logic_error(std::string("SCPI root rank of ") + root.word + " taken by " +
                                   taken->root->word);
        m_roots.push_back({&root, &group});
    }
    std::sort(m_roots.begin(), m_roots.end(),
              [](const ScpiRootEntry& a, const ScpiRootEntry& b) { return a.root->rank < b.root->rank; });
    m_groups.push_back(&group);
}

// The result points into m_roots; a later Add may invalidate it.
const ScpiRootEntry* ScpiRegistry::FindRoot(const ScpiNodeList& nodes) const
{
    for (const ScpiRootEntry& entry : m_roots)
        if (RootMatches(*entry.root, nodes))
            return &entry;
    return nullptr;
}

const ScpiCommandGroup* ScpiRegistry::GroupOfCode(std::uint32_t code) const
{
    // Add keeps spans of different groups disjoint, so at most one group matches.
    for (const ScpiCommandGroup* group : m_groups)
        for (const ScpiCodeSpan& span : group->codes)
            if (code >= span.first && code <= span.last)
                return group;
    return nullptr;
}

ScpiExecutor ScpiRegistry::ExecutorFor(std::uint32_t code) const
{
    const ScpiCommandGroup* group = GroupOfCode(code);
    return group ? group->execute : nullptr;
}
