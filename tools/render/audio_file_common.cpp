/*
 * Picks an audio container from the ending of a path, ignoring letter case, and refuses an ending
 * it does not know.
 */
#include <cctype>

#include "tools/render/audio_file.h"

namespace audio {

bool containerForPath(const std::string& path, Container& container) {
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of("/\\");
    // A dot before the last slash belongs to a directory name, so "out.d/take" has no ending.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext;
    for (char ch : path.substr(dot + 1))
        ext += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (ext == "wav")
        container = Container::wav;
    else if (ext == "flac")
        container = Container::flac;
    else if (ext == "ogg")
        container = Container::ogg;
    else
        return false;
    return true;
}

}  // namespace audio
