#pragma once
// AssetProgress — the progress of the load operations started between two points in time.
//
//     Basalt::AssetProgress progress;
//     progress.BeginCapture();
//     Basalt::AssetLoader::LoadLevel("levels.bundle", "Level1", false);
//     Basalt::AssetLoader::LoadAssetAsync("ui.bundle", "Hud", {}, {}, false);
//     progress.EndCapture();                  // true: two operations captured
//     ... each frame: bar = progress.progress(); if (progress.isDone()) ...
//
// progress is the mean of AssetLoader::CurrentProgress's figures over the captured operations
// (0 when none were captured); isDone is true when every captured operation is done and pumped out
// of the bundle manager's list (true when none were). Main thread only.
#include "framework/assets/LoadOperation.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Basalt {

class AssetProgress {
public:
    AssetProgress() = default;

    void BeginCapture();
    bool EndCapture();
    float progress() const;
    bool isDone() const;
    void Clear();

    const std::vector<std::shared_ptr<LoadOperation>>& operations() const { return m_operations; }

private:
    std::vector<std::shared_ptr<LoadOperation>> m_operations;
    int32_t m_captureStart = 0;
};

} // namespace Basalt
