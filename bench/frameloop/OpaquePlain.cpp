// The frame-loop baseline's objects, defined apart from the timed loop: that translation unit
// sees only the interface, so its calls stay real virtual calls through the table (no
// devirtualisation, no inlining), as the engine's calls into components are.
#include "OpaquePlain.h"

namespace {

struct Plain final : PlainBase {
    void Update() override { m_value += 1; }
    uint64_t Value() const override { return m_value; }
    uint64_t m_value = 0;
};

} // namespace

std::unique_ptr<PlainBase> MakePlain() { return std::make_unique<Plain>(); }
