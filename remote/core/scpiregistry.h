#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpisplitter.h"

// The command groups of the SCPI tree. A group names the roots it answers
// (each with its header rows), the codes its executor runs and the
// executor; the registry finds the root of a prepared header and the group
// of a code, and holds the header of the command being decoded and
// executed. The registry is filled from outside: whoever makes the links
// adds the program's groups to it and hands it to them by reference; the
// common commands' group is this folder's own (ScpiCommonGroup).

// How a root's word is found in the prepared header.
enum class ScpiRootTest : std::uint8_t
{
    SecondOfTwoContains, // two nodes, the second contains the word
    Equals,              // node 1 equals the word
    Contains,            // node 1 contains the word
    ContainsSingleNode,  // one node, which contains the word
};

// The order in which the roots are tested: the first that matches decides.
// A node may hold more than one root word ("STATSENS"), so the order is
// part of what a header means.
enum class ScpiRootRank : std::uint8_t
{
    SingleSweep, // a second node holding SING, whatever the first
    Identify,
    OperationComplete,
    OperationCompleteQuery,
    StatusByte,
    ClearStatus,
    Wait,
    Reset,
    Abort,
    ServiceRequestEnable,
    EventStatusEnable,
    EventStatusRegister,
    Ready,
    RemoteHook,
    Status,
    Format,
    Calculate,
    Display,
    Initiate,
    Output,
    ReferenceOscillator,
    Memory,
    Sense,
    Service,
    Source,
    System,
    Trigger,
    Control,
};

struct ScpiRoot
{
    ScpiRootRank rank;
    ScpiRootTest test;
    const char* word;
    std::span<const ScpiHeaderRow> rows; // the root's header table
    // The root decodes from the header alone, so that the start-up gate
    // may decode it before any channel exists.
    bool decodesWhileStarting = false;
};

// The codes first to last, both included.
struct ScpiCodeSpan
{
    std::uint32_t first;
    std::uint32_t last;
};

struct ScpiCommandGroup
{
    const char* name;
    std::span<const ScpiRoot> roots;
    std::span<const ScpiCodeSpan> codes; // the codes its executor runs
    ScpiExecutor execute;
};

// A root found for a header, and the group that registered it.
struct ScpiRootEntry
{
    const ScpiRoot* root;
    const ScpiCommandGroup* group;
};

class ScpiRegistry
{
  public:
    ScpiRegistry() = default;
    ScpiRegistry(const ScpiRegistry&) = delete;
    ScpiRegistry& operator=(const ScpiRegistry&) = delete;

    // Adds a group; a root rank or a code that another group has already
    // taken is a programming error (std::logic_error).
    void Add(const ScpiCommandGroup& group);

    // The first root, by rank, that the prepared nodes match; null for none.
    const ScpiRootEntry* FindRoot(const ScpiNodeList& nodes) const;
    // The group whose executor runs the code; null for a code of none.
    const ScpiCommandGroup* GroupOfCode(std::uint32_t code) const;
    // The executor of the group that runs the code; null for a code of none.
    ScpiExecutor ExecutorFor(std::uint32_t code) const;
    std::span<const ScpiCommandGroup* const> Groups() const { return m_groups; }

  private:
    std::vector<ScpiRootEntry> m_roots; // by rank
    std::vector<const ScpiCommandGroup*> m_groups;
};
