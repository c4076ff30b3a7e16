// The directed port pairs in the order of the port-pair list.

#include "core/utils.h"

namespace
{

// Entries 2k and 2k + 1 hold the same two ports in both directions; GetPortPairHalfIndex relies on
// this: 6 and 7 both give 3.
constexpr int kPairs[12][2] = {{2, 1}, {1, 2}, {3, 1}, {1, 3}, {4, 1}, {1, 4},
                               {3, 2}, {2, 3}, {4, 2}, {2, 4}, {4, 3}, {3, 4}};

} // namespace

int GetPortPairIndex(int first, int second)
{
    for (int k = 0; k < 12; ++k)
        if (kPairs[k][0] == first && kPairs[k][1] == second)
            return k;
    return 0;
}

int GetPortPairHalfIndex(int first, int second)
{
    return GetPortPairIndex(first, second) / 2;
}

std::pair<int, int> GetPortPair(int index)
{
    // Port 0 occurs in no listed pair, so {0, 0} marks a bad index.
    if (index < 0 || index >= 12)
        return {0, 0};
    return {kPairs[index][0], kPairs[index][1]};
}
