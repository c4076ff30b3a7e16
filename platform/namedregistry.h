#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace platform
{

// Process-wide name -> object table. An object lives while a handle to it is
// held; a name whose object has gone is free again.
template <typename T> class NamedRegistry
{
  public:
    template <typename Make>
    std::shared_ptr<T> Create(const std::string& name, bool* alreadyExisted, Make make)
    {
        if (alreadyExisted)
            *alreadyExisted = false;
        if (name.empty())
            return make();
        std::lock_guard lock(m_lock);
        if (auto existing = m_objects[name].lock())
        {
            if (alreadyExisted)
                *alreadyExisted = true;
            return existing;
        }
        std::shared_ptr<T> created = make();
        m_objects[name] = created;
        return created;
    }

    std::shared_ptr<T> Open(const std::string& name)
    {
        std::lock_guard lock(m_lock);
        auto it = m_objects.find(name);
        return it == m_objects.end() ? nullptr : it->second.lock();
    }

  private:
    std::mutex m_lock;
    std::map<std::string, std::weak_ptr<T>> m_objects;
};

} // namespace platform
