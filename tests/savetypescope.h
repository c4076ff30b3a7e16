#pragma once

#include "model/channel.h"

// Installs a save-type query for the channel records for the life of the
// object, then puts back the one it replaced (the main window's, where a
// window file is linked in).
class SaveTypeQueryScope
{
  public:
    explicit SaveTypeQueryScope(CChannel::SaveTypeQuery query) : m_saved(CChannel::SetSaveTypeQuery(query)) {}
    ~SaveTypeQueryScope() { CChannel::SetSaveTypeQuery(m_saved); }
    SaveTypeQueryScope(const SaveTypeQueryScope&) = delete;
    SaveTypeQueryScope& operator=(const SaveTypeQueryScope&) = delete;

  private:
    CChannel::SaveTypeQuery m_saved;
};
