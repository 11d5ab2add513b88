#pragma once
// PlatformDependentValue<T>: one value out of several, chosen by the device's category in one
// dimension (PlatformSettings.h).
//
//     Basalt::PlatformDependentValue<int> atlasSize(Basalt::PlatformCategory::Memory);
//     atlasSize.SetLowMemory(1024);
//     atlasSize.SetHighMemory(4096);
//     int size = atlasSize;                     // 4096 on a High device, 1024 on Medium and Low
//
// Fifteen slots, each empty until set: PC, Mac, iOS, Android, WebGL (OS dimension; PC doubles
// as Windows), Tablet, MiniTablet, Phone (and PC again: screen dimension), Mouse, Touch,
// LowMemory, MediumMemory, HighMemory, NormalScreenDensity, HighScreenDensity.
//
// When the device's own category has no value, the holder falls back along a fixed chain and
// takes the first slot that was set:
//   OS             Mac, iOS, Android, WebGL -> PC;  Windows -> PC
//   Screen         Phone -> Tablet -> PC;  MiniTablet -> Tablet -> PC;  Tablet -> PC;  PC
//                  (a phone never takes the MiniTablet value)
//   Memory         High -> Medium -> Low;  Medium -> Low;  Low
//   Input          Touch -> Mouse;  Mouse
//   ScreenDensity  High -> Normal;  Normal
// An exhausted chain logs "Could not find OS dependent value" (resp. screen, memory, input,
// screen density) on System at error level and yields T's default.
//
// The first answer is cached, failures included: setting a slot later, or a change of the
// device's categories, shows only after Reset(). Main thread only.
#include "framework/app/PlatformSettings.h"

#include <array>
#include <utility>

namespace Basalt {

namespace PlatformValueDetail {
// Writes the failure line for an exhausted chain (kept out of line: it needs the logger).
void ReportMissingValue(PlatformCategory dimension);
} // namespace PlatformValueDetail

// One slot: a value and whether it was ever set.
template <class T>
class PlatformSetting {
public:
    void Set(T value)
    {
        m_setting = std::move(value);
        m_wasSet = true;
    }
    // The stored value, set or not.
    const T& Get() const { return m_setting; }
    bool WasSet() const { return m_wasSet; }

private:
    T m_setting {};
    bool m_wasSet = false;
};

template <class T>
class PlatformDependentValue {
public:
    explicit PlatformDependentValue(PlatformCategory type)
        : m_type(type)
    {
    }

    PlatformCategory Type() const { return m_type; }

    const T& PC() const { return m_pcSetting.Get(); }
    void SetPC(T value) { m_pcSetting.Set(std::move(value)); }
    const T& Mac() const { return m_macSetting.Get(); }
    void SetMac(T value) { m_macSetting.Set(std::move(value)); }
    const T& iOS() const { return m_iOSSetting.Get(); }
    void SetiOS(T value) { m_iOSSetting.Set(std::move(value)); }
    const T& Android() const { return m_androidSetting.Get(); }
    void SetAndroid(T value) { m_androidSetting.Set(std::move(value)); }
    const T& WebGL() const { return m_webGLSetting.Get(); }
    void SetWebGL(T value) { m_webGLSetting.Set(std::move(value)); }
    const T& Tablet() const { return m_tabletSetting.Get(); }
    void SetTablet(T value) { m_tabletSetting.Set(std::move(value)); }
    const T& MiniTablet() const { return m_miniTabletSetting.Get(); }
    void SetMiniTablet(T value) { m_miniTabletSetting.Set(std::move(value)); }
    const T& Phone() const { return m_phoneSetting.Get(); }
    void SetPhone(T value) { m_phoneSetting.Set(std::move(value)); }
    const T& Mouse() const { return m_mouseSetting.Get(); }
    void SetMouse(T value) { m_mouseSetting.Set(std::move(value)); }
    const T& Touch() const { return m_touchSetting.Get(); }
    void SetTouch(T value) { m_touchSetting.Set(std::move(value)); }
    const T& LowMemory() const { return m_lowMemorySetting.Get(); }
    void SetLowMemory(T value) { m_lowMemorySetting.Set(std::move(value)); }
    const T& MediumMemory() const { return m_mediumMemorySetting.Get(); }
    void SetMediumMemory(T value) { m_mediumMemorySetting.Set(std::move(value)); }
    const T& HighMemory() const { return m_highMemorySetting.Get(); }
    void SetHighMemory(T value) { m_highMemorySetting.Set(std::move(value)); }
    const T& NormalScreenDensity() const { return m_normalScreenDensitySetting.Get(); }
    void SetNormalScreenDensity(T value) { m_normalScreenDensitySetting.Set(std::move(value)); }
    const T& HighScreenDensity() const { return m_highScreenDensitySetting.Get(); }
    void SetHighScreenDensity(T value) { m_highScreenDensitySetting.Set(std::move(value)); }

    // The value for the device's current category in this holder's dimension (cached).
    const T& Value() const
    {
        if (!m_resolved) {
            m_result = Resolve();
            m_resolved = true;
        }
        return m_result;
    }
    operator T() const { return Value(); }

    // Forgets the cached answer; the next Value() resolves against the current categories.
    void Reset() { m_resolved = false; }

private:
    using Slot = PlatformSetting<T> PlatformDependentValue::*;

    T Resolve() const
    {
        for (Slot slot : Chain()) {
            if (slot != nullptr && (this->*slot).WasSet())
                return (this->*slot).Get();
        }
        PlatformValueDetail::ReportMissingValue(m_type);
        return T {};
    }

    // Slots to try, in order; unused places are null.
    using SlotChain = std::array<Slot, 3>;
    SlotChain Chain() const
    {
        using V = PlatformDependentValue;
        switch (m_type) {
        case PlatformCategory::OS:
            switch (PlatformSettings::OS()) {
            case OSCategory::Windows: return SlotChain { &V::m_pcSetting };
            case OSCategory::Mac: return SlotChain { &V::m_macSetting, &V::m_pcSetting };
            case OSCategory::iOS: return SlotChain { &V::m_iOSSetting, &V::m_pcSetting };
            case OSCategory::Android: return SlotChain { &V::m_androidSetting, &V::m_pcSetting };
            case OSCategory::WebGL: return SlotChain { &V::m_webGLSetting, &V::m_pcSetting };
            }
            break;
        case PlatformCategory::Screen:
            switch (PlatformSettings::Screen()) {
            case ScreenCategory::Phone: return SlotChain { &V::m_phoneSetting, &V::m_tabletSetting, &V::m_pcSetting };
            case ScreenCategory::MiniTablet: return SlotChain { &V::m_miniTabletSetting, &V::m_tabletSetting, &V::m_pcSetting };
            case ScreenCategory::Tablet: return SlotChain { &V::m_tabletSetting, &V::m_pcSetting };
            case ScreenCategory::PC: return SlotChain { &V::m_pcSetting };
            }
            break;
        case PlatformCategory::Memory:
            switch (PlatformSettings::Memory()) {
            case MemoryCategory::High: return SlotChain { &V::m_highMemorySetting, &V::m_mediumMemorySetting, &V::m_lowMemorySetting };
            case MemoryCategory::Medium: return SlotChain { &V::m_mediumMemorySetting, &V::m_lowMemorySetting };
            case MemoryCategory::Low: return SlotChain { &V::m_lowMemorySetting };
            }
            break;
        case PlatformCategory::Input:
            switch (PlatformSettings::Input()) {
            case InputCategory::Touch: return SlotChain { &V::m_touchSetting, &V::m_mouseSetting };
            case InputCategory::Mouse: return SlotChain { &V::m_mouseSetting };
            }
            break;
        case PlatformCategory::ScreenDensity:
            switch (PlatformSettings::ScreenDensity()) {
            case ScreenDensityCategory::High: return SlotChain { &V::m_highScreenDensitySetting, &V::m_normalScreenDensitySetting };
            case ScreenDensityCategory::Normal: return SlotChain { &V::m_normalScreenDensitySetting };
            }
            break;
        }
        return SlotChain {};
    }

    PlatformSetting<T> m_pcSetting;
    PlatformSetting<T> m_macSetting;
    PlatformSetting<T> m_iOSSetting;
    PlatformSetting<T> m_androidSetting;
    PlatformSetting<T> m_webGLSetting;
    PlatformSetting<T> m_tabletSetting;
    PlatformSetting<T> m_miniTabletSetting;
    PlatformSetting<T> m_phoneSetting;
    PlatformSetting<T> m_mouseSetting;
    PlatformSetting<T> m_touchSetting;
    PlatformSetting<T> m_lowMemorySetting;
    PlatformSetting<T> m_mediumMemorySetting;
    PlatformSetting<T> m_highMemorySetting;
    PlatformSetting<T> m_normalScreenDensitySetting;
    PlatformSetting<T> m_highScreenDensitySetting;
    mutable bool m_resolved = false;
    mutable T m_result {};
    PlatformCategory m_type;
};

} // namespace Basalt
