#include "framework/config/Vars.h"

#include "framework/core/GeneralUtils.h"
#include "framework/config/ConfigFile.h"
#include "platform/Application.h"

#include <mutex>
#include <stdexcept>

namespace Basalt {

namespace {

std::mutex s_mutex;
std::shared_ptr<const VarsInternal> s_instance; // under s_mutex
// The web player's read in flight (main thread only).
std::unique_ptr<ConfigFile> s_pendingWebRead;

// Reading the file logs on Config, and a subscriber of the console (the error reporter) may read
// a setting while that happens on this thread: it gets the defaults instead of a second read.
thread_local bool t_reading = false;

const std::shared_ptr<const VarsInternal>& Empty()
{
    static const auto* s_empty
        = new std::shared_ptr<const VarsInternal>(std::make_shared<const VarsInternal>());
    return *s_empty;
}

void Publish(std::shared_ptr<const VarsInternal> instance, bool replace)
{
    std::lock_guard lock(s_mutex);
    if (replace || !s_instance)
        s_instance = std::move(instance);
}

} // namespace

// ---- VarKey ----------------------------------------------------------------------------------

VarKey::VarKey(std::string key)
    : m_key(std::move(key))
{ }

VarKey::VarKey(std::string_view key, std::string_view subKey)
{
    m_key.reserve(key.size() + subKey.size() + 1);
    m_key += key;
    m_key += '.';
    m_key += subKey;
}

std::string VarKey::GetStr(std::string_view defaultValue) const
{
    const auto vars = VarsInternal::Get();
    return vars->Contains(m_key) ? vars->Value(m_key) : std::string(defaultValue);
}

int32_t VarKey::GetInt(int32_t defaultValue) const
{
    const auto vars = VarsInternal::Get();
    return vars->Contains(m_key) ? GeneralUtils::ForceInt(vars->Value(m_key)) : defaultValue;
}

float VarKey::GetFloat(float defaultValue) const
{
    const auto vars = VarsInternal::Get();
    return vars->Contains(m_key) ? GeneralUtils::ForceFloat(vars->Value(m_key)) : defaultValue;
}

bool VarKey::GetBool(bool defaultValue) const
{
    const auto vars = VarsInternal::Get();
    return vars->Contains(m_key) ? GeneralUtils::ForceBool(vars->Value(m_key)) : defaultValue;
}

// ---- VarsInternal ----------------------------------------------------------------------------

std::shared_ptr<const VarsInternal> VarsInternal::Read()
{
    struct ReadingScope {
        ReadingScope() { t_reading = true; }
        ~ReadingScope() { t_reading = false; }
    } scope;

    auto toSettings = [](const ConfigFile& file) {
        auto settings = std::make_shared<VarsInternal>();
        for (const Line& line : file.GetLines())
            if (line.m_type == LineType::ENTRY)
                settings->m_vars.insert_or_assign(line.m_fullKey, line.m_value);
        return std::shared_ptr<const VarsInternal>(std::move(settings));
    };

    auto file = std::make_unique<ConfigFile>();
    const bool read = file->LightLoad(Vars::GetClientConfigPath(), [toSettings](ConfigFile& arrived) {
        if (s_pendingWebRead.get() == &arrived)
            Publish(toSettings(arrived), true);
    });
    if (read)
        return toSettings(*file);
    if (Platform::Application::IsWebPlayer())
        s_pendingWebRead = std::move(file);
    return Empty();
}

std::shared_ptr<const VarsInternal> VarsInternal::Get()
{
    {
        std::lock_guard lock(s_mutex);
        if (s_instance)
            return s_instance;
    }
    if (t_reading)
        return Empty();
    // Read outside the lock: reading logs, and logging may come back here on this thread.
    Publish(Read(), false);
    std::lock_guard lock(s_mutex);
    return s_instance;
}

void VarsInternal::RefreshVars()
{
    if (t_reading)
        return;
    Publish(Read(), true);
}

bool VarsInternal::Contains(std::string_view key) const
{
    return m_vars.find(key) != m_vars.end();
}

const std::string& VarsInternal::Value(std::string_view key) const
{
    const auto it = m_vars.find(key);
    if (it == m_vars.end())
        throw std::out_of_range("VarsInternal.Value() - no setting \"" + std::string(key) + "\"");
    return it->second;
}

} // namespace Basalt
