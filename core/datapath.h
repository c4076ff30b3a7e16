#pragma once

#include <string>
#include <vector>

// File names that come from outside the program (remote commands) are
// confined to its data folders. A relative name is taken in `folder` (one
// of the data folders); an absolute one must already lie in one of them.
// True with the full path in `out` when the name stays inside a data
// folder after "." and ".." are resolved and symbolic links are followed;
// false for an empty name, a name that ends in a separator or names a
// folder, holds a NUL, or would leave the data folders.
bool ConfineToDataFolders(const std::string& name, const std::string& folder, std::string& out);
// The same against an explicit list of permitted folders (tests).
bool ConfineToFolders(const std::string& name, const std::string& folder,
                      const std::vector<std::string>& permitted, std::string& out);
// The application's data folders.
std::vector<std::string> DataFolders();
// The folder standing for drive D ("ORVIX_DRIVE_D", ending with "/"), when
// one is configured and exists; "" otherwise.
std::string DriveDFolder();
// The folders where removable media are mounted, in a fixed order: those
// "ORVIX_MEDIA" lists (separated by ":"), else the ones under /media/<user>
// and /run/media/<user>, by name.
std::vector<std::string> RemovableMediaRoots();
// The folder of the limit-line and ripple-limit files.
std::string LimitFolder();
// The folder of the segment-table files.
std::string SegmentFolder();
// The folder of the fixture simulator's networks and the Touchstone exports.
std::string FixtureSimFolder();
// The folder of the electronic-calibration characterisation files.
std::string EcalStdDataFolder();
