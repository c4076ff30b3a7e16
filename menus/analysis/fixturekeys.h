#pragma once

// What the fixture simulator pages share: value rules read from the active
// channel's simulator, the refresh after a change, the way back to the
// Fixture Simulator menu and the choice of a user network file.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/keytablepage.h"

class CChannel;

class CFixtureSimulator;

// The active channel's fixture simulator, or null.
CFixtureSimulator* ActiveFixture();

template <class F> std::function<KeyText()> FixtureValue(F text)
{
    return [text]() -> KeyText
    {
        if (const CFixtureSimulator* f = ActiveFixture())
            return KeyText(text(*f));
        return std::nullopt;
    };
}

// "ON" / "OFF" of a section switch.
std::function<KeyText()> SwitchValue(bool (CFixtureSimulator::*on)() const);

// A setting changed: the channel's status and pane, the Fixture Simulator
// and Analysis menus and the page on show follow at once (the simulator
// uses it from the next point).
void FixtureChanged();
// The same after a change that may have changed the parameter the traces of
// the channel show (`shownBefore`, from ops::ShownParameters): a held
// channel is then measured once, as for a new trace parameter.
void FixtureChanged(CChannel& channel, const std::vector<std::string>& shownBefore);

// FormatSIValue text and the unit: "1p F", with unit " F"; "50Ω".
std::string UnitValueText(double value, const char* unit);

// The part of a stored path after its last separator; "-" for a part of 4
// characters or fewer.
std::string ShownFileName(const std::string& path);

// The "open" dialog for a 2-port Touchstone file in the "FixtureSim" folder
// (created first). Null on cancel; a chosen file that does not exist is
// told with "File not exist！", one outside the data folders (which the
// simulator does not read) with kOutsideDataFoldersText, and gives null too.
std::optional<std::string> ChooseS2pFile(CBaseDlg& page);
inline constexpr const char* kOutsideDataFoldersText =
    "The file is outside the data folders: copy it into the FixtureSim folder";

enum class PortChoice;

// Opens the port choice page for the port of mode, returning to key of page.
void OpenPortChoice(CBaseDlg& page, int key, PortChoice mode);

// The control id of entry `index` of a port list page: the ordered pairs
// 1-2, 1-3, 1-4, 2-1, ... 4-3 first, then the longer combinations.
int PortListKey(int index);
