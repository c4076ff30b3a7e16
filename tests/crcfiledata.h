#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/crcfile.h"
#include "testfolder.h"

// Stores `data` as the file `to` behind a header that it passes: a file
// whose checksum and length hold, whatever its layout.
inline void StoreFramedData(const std::string& to, const std::string& data)
{
    CCrcFile f(true, to);
    ASSERT_TRUE(f.Open());
    f.WriteBytes(data.data(), int(data.size()));
    ASSERT_TRUE(f.Flush());
    ASSERT_TRUE(f.Close());
}

// Stores the first `bytes` of the data of the saved file `from` (what follows
// its header) as the file `to`, with a fresh header: a file cut short that
// its checksum still passes.
inline void StoreCutData(const std::string& from, const std::string& to, size_t bytes)
{
    StoreFramedData(to, Slurp(from).substr(CCrcFile::kHeaderSize, bytes));
}
