#pragma once

// The power-calibration files "PowerCal.data" (power-recoup set, name word
// "PowerRecoupFile") and "PowerAr.data" (second set, "ArRecoupFile") in the
// program folder: a 1024-byte header (version, name word, marks, MD5 of the
// data, identity of the instrument the data belong to, grid) and the data
// block, which is also the instrument's memory layout. Each set is loaded
// from its file when the file is intact and the connected instrument's, else
// read from the instrument, checked, loaded and written to the file.
//
// Every count of a header is checked against the tables' capacity and the
// data block's length before anything is read; a set that fails any check
// loads nothing.

#include <cstdint>
#include <string>

inline constexpr uint32_t kRecoupHeaderSize = 1024;

// The start-up loader: both sets, then the level averages.
void LoadPowerRecoupData();
// 1 loaded, 0 otherwise (nothing changed).
int LoadPowerRecoupFile(const std::string& path, const std::string& nameWord, uint32_t size);
int LoadArRecoupFile(const std::string& path, const std::string& nameWord, uint32_t size);
int FetchPowerRecoupFromInstrument(const std::string& path, const std::string& nameWord);
int FetchArRecoupFromInstrument(const std::string& path, const std::string& nameWord);
// The file's size (low 32 bits), 0 when it does not exist or cannot be read.
uint32_t GetExistingFileSize(const std::string& path);

// The two file paths in the program folder.
std::string PowerRecoupFilePath();
std::string ArRecoupFilePath();
