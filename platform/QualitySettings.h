#pragma once
// Quality settings: the named presets and the level in force, multisampling, vertical sync and
// the target frame rate.
//
//     Platform::QualitySettings::Names();                  // "Low", "Medium", "High" unless set
//     Platform::QualitySettings::SetQualityLevel(1, true);  // costly changes applied too
//     Platform::QualitySettings::SetAntiAliasing(2);
//     Platform::QualitySettings::SetTargetFrameRate(30);    // the frame loop paces to it
//
// SetQualityLevel with an index outside the list changes nothing and prints the warning
// "QualitySettings.SetQualityLevel - {0} is not a quality level (0 to {1})." on the console.
// Every accepted call is recorded with its costly-changes flag (tests and the on-screen
// debugger read it). Vertical sync and the target frame rate are the application's
// (Application.h): Engine::Run paces to the target frame rate on the real clock, or, with a
// vertical-sync count n above 0, to every n-th refresh of a 60 Hz display. Shader levels of detail
// are Shader's (Shader.h). Main thread only.
#include <string>
#include <vector>

namespace Platform {

class QualitySettings {
public:
    static const std::vector<std::string>& Names();
    static void SetNames(std::vector<std::string> names);
    static int GetQualityLevel();
    static void SetQualityLevel(int index, bool applyExpensiveChanges = true);
    struct Change {
        int index;
        bool applyExpensiveChanges;
    };
    static const std::vector<Change>& Changes();

    static int AntiAliasing();           // multisample count: 0 (off), 2, 4 or 8
    static void SetAntiAliasing(int samples);
    static int VSyncCount();
    static void SetVSyncCount(int count);
    static int TargetFrameRate();
    static void SetTargetFrameRate(int fps);

    // Back to the defaults: three presets, level 0, no multisampling, nothing recorded (tests).
    static void ResetForTests();
};

} // namespace Platform
