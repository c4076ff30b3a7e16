#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/crcfile.h"
#include "testfolder.h"

// Stores the first `bytes` of the data of the saved file `from` (what follows
// its header) as the file `to`, with a fresh header: a file cut short that
// its checksum still passes.
inline void StoreCutData(const std::string& from, const std::string& to, size_t bytes)
{
    const std::string whole = Slurp(from);
    CCrcFile f(true, to);
    ASSERT_TRUE(f.Open());
    f.WriteBytes(whole.data() + CCrcFile::kHeaderSize, int(bytes));
    ASSERT_TRUE(f.Flush());
    ASSERT_TRUE(f.Close());
}
