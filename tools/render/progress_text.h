// The time-left estimate of the renderer's progress bar.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace render {

// From the wall time so far and the frames done of the music: "12 s left",
// "3:05 left"; empty while the estimate means nothing yet (under a second
// of work, or nothing done).
inline std::string timeLeftText(double elapsedSeconds, int64_t done, int64_t music) {
    if (elapsedSeconds < 1.0 || done <= 0 || music <= done) return "";
    const double left = elapsedSeconds * double(music - done) / double(done);
    const long seconds = static_cast<long>(left + 0.5);
    char text[32];
    if (seconds < 60)
        std::snprintf(text, sizeof text, "%ld s left", seconds);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld left", seconds / 60, seconds % 60);
    return text;
}

}  // namespace render
