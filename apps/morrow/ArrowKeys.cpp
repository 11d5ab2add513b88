/*
 * Separates the bytes of an input source into arrow sequences, which become injected key presses,
 * and everything else, which goes back to the caller. Read does both the parsing and the timed
 * releases, so it must keep being called while nothing is typed, or a held arrow stays down.
 */
#include "apps/morrow/ArrowKeys.h"

#include <chrono>

namespace Morrow {

namespace {
// Indexed by the sequence's final byte minus 'A', like m_releaseAt: 'C' gives 2, RightArrow.
constexpr Platform::KeyCode KEYS[4] = { Platform::KeyCode::UpArrow, Platform::KeyCode::DownArrow,
    Platform::KeyCode::RightArrow, Platform::KeyCode::LeftArrow };
}

ArrowKeys::ArrowKeys(InputSource& source, Clock clock)
    : m_source(source)
    , m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        };
}

std::string ArrowKeys::Read()
{
    const double now = m_clock();
    std::string bytes = m_pending + m_source.Read();
    m_pending.clear();
    std::string rest;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\x1b') {
            rest += bytes[i];
            continue;
        }
        if (i + 2 >= bytes.size()) {
            // Possibly the start of a sequence whose end comes with the next read.
            if (i + 1 >= bytes.size() || bytes[i + 1] == '[' || bytes[i + 1] == 'O') {
                m_pending = bytes.substr(i);
                break;
            }
            rest += bytes[i];
            continue;
        }
        const char introducer = bytes[i + 1], final = bytes[i + 2];
        if ((introducer == '[' || introducer == 'O') && final >= 'A' && final <= 'D') {
            const int k = final - 'A';
            // A negative time means the key is up, so a repeat only extends the hold without a
            // second KeyDown.
            if (m_releaseAt[static_cast<size_t>(k)] < 0)
                Platform::Input::Inject::KeyDown(KEYS[k]);
            m_releaseAt[static_cast<size_t>(k)] = now + HOLD_SECONDS;
            i += 2;
            continue;
        }
        rest += bytes[i];
    }
    // Runs after parsing, so a repeat in this read extends the hold before it can expire.
    for (size_t k = 0; k < m_releaseAt.size(); ++k)
        if (m_releaseAt[k] >= 0 && now >= m_releaseAt[k]) {
            m_releaseAt[k] = -1;
            Platform::Input::Inject::KeyUp(KEYS[k]);
        }
    return rest;
}

} // namespace Morrow
