#pragma once
// The frame-loop benchmark's baseline: objects with a per-frame virtual update whose type the
// timed loop cannot see (OpaquePlain.cpp), so every call is an indirect call.
#include <cstdint>
#include <memory>

struct PlainBase {
    virtual ~PlainBase() = default;
    virtual void Update() = 0;
    virtual uint64_t Value() const = 0;
};

std::unique_ptr<PlainBase> MakePlain();
