// The messages print byte offsets with %zu, which needs mingw's own C99
// printf rather than the system's on Windows.
#if defined(_WIN32) && !defined(__USE_MINGW_ANSI_STDIO)
#define __USE_MINGW_ANSI_STDIO 1
#endif

#include "tools/render/midi_file.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace midi {
namespace {

// A read position inside [data, data + size); every read checks the rest.
struct ByteCursor {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

// Relies on pos never passing size; the unsigned difference would otherwise wrap to a huge count
// and defeat the length checks.
size_t remaining(const ByteCursor& c) { return c.size - c.pos; }

// When no byte is left, neither the cursor nor out changes.
bool readByte(ByteCursor& c, uint8_t& out) {
    if (remaining(c) < 1) return false;
    out = c.data[c.pos++];
    return true;
}

bool readBig16(ByteCursor& c, uint16_t& out) {
    if (remaining(c) < 2) return false;
    out = static_cast<uint16_t>((c.data[c.pos] << 8) | c.data[c.pos + 1]);
    c.pos += 2;
    return true;
}

bool readBig32(ByteCursor& c, uint32_t& out) {
    if (remaining(c) < 4) return false;
    const uint8_t* p = c.data + c.pos;
    // The upper bytes are widened before shifting, because a byte promoted to int could be shifted
    // into the sign bit.
    out = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    c.pos += 4;
    return true;
}

// The two failures stay apart so that parseTrack can report missing data as truncated and an
// overlong number as badTrack.
enum class VarLength { ok, truncated, tooLong };

// A variable-length quantity: at most four bytes, seven bits each.
VarLength readVarLength(ByteCursor& c, uint32_t& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t b;
        if (!readByte(c, b)) return VarLength::truncated;
        // Each byte adds seven low bits, highest group first: 0x81 0x48 gives (1 << 7) | 0x48 =
        // 200.
        out = (out << 7) | (b & 0x7F);
        if ((b & 0x80) == 0) return VarLength::ok;
    }
    // The fourth byte still had its top bit set, so the number goes on past the limit.
    return VarLength::tooLong;
}

MidiResult fail(MidiStatus status, const char* format, ...)
    __attribute__((format(gnu_printf, 2, 3)));

// Text beyond 255 characters is cut off, which can happen with a long path.
MidiResult fail(MidiStatus status, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return MidiResult{status, text};
}

// Data bytes that follow a channel status byte.
int dataBytesFor(uint8_t status) {
    // The low four bits are the channel and do not affect the length: 0xC5 becomes 0xC0, which
    // takes one data byte.
    uint8_t kind = status & 0xF0;
    return (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
}

// Reads one MTrk chunk body. base is the body's offset in the file, for
// messages that point at the damaged byte.
MidiResult parseTrack(ByteCursor c, size_t base, uint16_t track, MidiFile& file) {
    const int shown = track + 1;  // tracks are counted from 1 for people
    // Kept in 64 bits because deltas add up: seventeen of the largest, 0x0FFFFFFF each, would
    // already overflow 32 bits.
    uint64_t tick = 0;
    uint8_t running = 0;  // kept across meta and sysex events, as lenient readers do
    // Running out of bytes between two events ends the track normally, so a missing end-of-track
    // event is accepted.
    while (remaining(c) > 0) {
        size_t at = base + c.pos;
        uint32_t delta;
        VarLength v = readVarLength(c, delta);
        if (v == VarLength::tooLong)
            return fail(MidiStatus::badTrack,
                        "track %d, byte %zu: delta time longer than four bytes", shown, at);
        if (v == VarLength::truncated)
            return fail(MidiStatus::truncated, "track %d, byte %zu: ends inside a delta time",
                        shown, at);
        // Added before the event's kind is known, since skipped events also move time forward for
        // those after them.
        tick += delta;
        // From here on messages point at the event itself rather than at its delta time.
        at = base + c.pos;
        uint8_t lead;
        if (!readByte(c, lead))
            return fail(MidiStatus::truncated, "track %d, byte %zu: ends after a delta time", shown,
                        at);

        if (lead == 0xFF) {
            uint8_t type = 0;
            uint32_t length = 0;
            // A missing type byte counts as truncated too, and the length is then not read.
            VarLength v = readByte(c, type) ? readVarLength(c, length) : VarLength::truncated;
            if (v == VarLength::tooLong)
                return fail(MidiStatus::badTrack,
                            "track %d, byte %zu: meta event length longer than four bytes", shown,
                            at);
            // The length is compared with what remains before pos moves, which keeps pos within
            // size.
            if (v == VarLength::truncated || length > remaining(c))
                return fail(MidiStatus::truncated,
                            "track %d, byte %zu: meta event runs past the end of the track", shown,
                            at);
            const uint8_t* body = c.data + c.pos;
            c.pos += length;
            // Leaves the loop rather than the function, so endTick below still takes in this
            // event's delta, such as silence after the last note.
            if (type == 0x2F) break;  // end of track; anything after it is ignored
            // Three bytes, highest first: 07 A1 20 is 500000 microseconds a quarter note. A tempo
            // event of another length is passed over.
            if (type == 0x51 && length == 3) {
                uint32_t micros = (uint32_t(body[0]) << 16) | (uint32_t(body[1]) << 8) | body[2];
                // A zero tempo would stop time; such an event is left out.
                if (micros > 0) file.tempos.push_back(TempoChange{tick, micros});
            }
            continue;
        }
        if (lead == 0xF0 || lead == 0xF7) {
            uint32_t length = 0;
            VarLength v = readVarLength(c, length);
            if (v == VarLength::tooLong)
                return fail(MidiStatus::badTrack,
                            "track %d, byte %zu: system exclusive length longer than four bytes",
                            shown, at);
            if (v == VarLength::truncated || length > remaining(c))
                return fail(MidiStatus::truncated,
                            "track %d, byte %zu: system exclusive event runs past the end of the "
                            "track",
                            shown, at);
            c.pos += length;
            continue;
        }
        // 0xF0, 0xF7 and 0xFF were dealt with above, so a lead byte that gets past this test is a
        // channel status or a data byte.
        if (lead > 0xF0)
            return fail(MidiStatus::badTrack,
                        "track %d, byte %zu: status byte 0x%02X has no place "
                        "in a MIDI file",
                        shown, at, lead);

        ChannelEvent event{};
        event.tick = tick;
        event.track = track;
        int have = 0;
        if (lead & 0x80) {
            running = lead;
        } else {
            // Zero can mark "no status yet" because a real status byte is at least 0x80.
            if (running == 0)
                return fail(MidiStatus::badTrack,
                            "track %d, byte %zu: data byte 0x%02X with no status before it", shown,
                            at, lead);
            // With running status the lead byte is already the first data byte: after 90 3C 40, an
            // event of just 3E 40 becomes 90 3E 40.
            event.bytes[1] = lead;
            have = 1;
        }
        event.bytes[0] = running;
        int needed = dataBytesFor(running);
        // have starts at 1 under running status, so a message with a single data byte reads
        // nothing more here.
        for (; have < needed; ++have) {
            uint8_t b;
            if (!readByte(c, b))
                return fail(MidiStatus::truncated,
                            "track %d, byte %zu: channel message runs past the end of the track",
                            shown, at);
            // readByte has already stepped past the byte, hence the minus 1 in the reported
            // offset.
            if (b & 0x80)
                return fail(MidiStatus::badTrack, "track %d, byte %zu: data byte 0x%02X above 127",
                            shown, base + c.pos - 1, b);
            event.bytes[1 + have] = b;
        }
        event.size = static_cast<uint8_t>(1 + needed);
        file.events.push_back(event);
    }
    // Each track counts its ticks from zero, so the end of the piece is the largest total, not the
    // sum.
    file.endTick = std::max(file.endTick, tick);
    return MidiResult{};
}

}  // namespace

MidiResult parseMidiFile(const uint8_t* data, size_t size, MidiFile& file) {
    file = MidiFile{};
    // Tested before data is touched, since readMidiFile may pass a null pointer for an empty file.
    if (size == 0) return fail(MidiStatus::empty, "the file is empty");
    ByteCursor c{data, size, 0};
    if (size < 4 || std::memcmp(data, "MThd", 4) != 0)
        return fail(MidiStatus::badHeader, "not a Standard MIDI File (no MThd header)");
    c.pos = 4;
    uint32_t headerLength;
    uint16_t format, tracks, division;
    if (!readBig32(c, headerLength))
        return fail(MidiStatus::truncated, "the file ends inside its header");
    if (headerLength < 6)
        return fail(MidiStatus::badHeader, "header length %u is below 6", headerLength);
    if (headerLength > remaining(c))
        return fail(MidiStatus::truncated, "the file ends inside its header");
    size_t afterHeader = c.pos + headerLength;
    // These three results need no check: the header length is at least 6 and fits in the remaining
    // bytes.
    readBig16(c, format);
    readBig16(c, tracks);
    readBig16(c, division);
    c.pos = afterHeader;  // longer headers carry fields we do not know

    if (format > 2) return fail(MidiStatus::badHeader, "unknown file format %u", format);
    if (format == 2)
        return fail(MidiStatus::unsupported,
                    "format 2 (independent sequences) is not supported; use format 0 or 1");
    if (tracks == 0) return fail(MidiStatus::badHeader, "the header announces no tracks");
    if (division == 0) return fail(MidiStatus::badHeader, "the time division is 0");
    if (isSmpteDivision(division)) {
        // The high byte is a negative frame rate and the low byte the ticks per frame: 0xE728
        // gives -(-25) = 25 frames of 40 ticks.
        int fps = -static_cast<int8_t>(division >> 8);
        if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || (division & 0xFF) == 0)
            return fail(MidiStatus::badHeader, "impossible SMPTE time division 0x%04X", division);
    }
    file.format = format;
    file.division = division;

    // Only MTrk chunks raise the count, so a skipped chunk does not use up an announced track, and
    // bytes after the last announced track are not looked at.
    while (file.trackCount < tracks) {
        if (remaining(c) == 0)
            return fail(MidiStatus::truncated, "the file ends after %d of %u tracks",
                        file.trackCount, tracks);
        size_t at = c.pos;
        uint32_t length = 0;
        // Four bytes of kind and four of length; this check is why the readBig32 below can go
        // untested.
        if (remaining(c) < 8)
            return fail(MidiStatus::truncated, "byte %zu: the file ends inside a chunk header", at);
        bool isTrack = std::memcmp(c.data + c.pos, "MTrk", 4) == 0;
        c.pos += 4;
        readBig32(c, length);
        if (length > remaining(c)) {
            if (isTrack)
                return fail(MidiStatus::trackPastEnd,
                            "track %d (byte %zu) claims %u bytes but only %zu remain in the file",
                            file.trackCount + 1, at, length, remaining(c));
            return fail(MidiStatus::trackPastEnd,
                        "chunk at byte %zu claims %u bytes but only %zu remain in the file", at,
                        length, remaining(c));
        }
        // The track gets a cursor limited to its own chunk, so a damaged event cannot read into
        // the next one.
        ByteCursor body{c.data + c.pos, length, 0};
        size_t base = c.pos;
        // Moved by the claimed length, not by what parseTrack uses, because a track may end early
        // at its end-of-track event.
        c.pos += length;
        if (!isTrack) continue;  // unknown chunk kinds are skipped, as the format asks
        MidiResult r = parseTrack(body, base, static_cast<uint16_t>(file.trackCount), file);
        // The first bad track ends the parse, leaving the events gathered so far unsorted in file.
        if (r.status != MidiStatus::ok) return r;
        ++file.trackCount;
    }

    // Tracks were appended one after another, so a stable sort by tick gives
    // track order, then file order, at equal times.
    auto byTick = [](const auto& a, const auto& b) { return a.tick < b.tick; };
    std::stable_sort(file.events.begin(), file.events.end(), byTick);
    // Order matters at equal ticks here too: the scheduler gives the earlier tempo a span of zero
    // ticks, so the later one takes effect.
    std::stable_sort(file.tempos.begin(), file.tempos.end(), byTick);
    return MidiResult{};
}

MidiResult readMidiFile(const std::string& path, MidiFile& file) {
    file = MidiFile{};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return fail(MidiStatus::cannotOpen, "cannot open %s", path.c_str());
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    // fread returns 0 both at the end and on an error; ferror tells them apart and must be asked
    // before the stream is closed.
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return fail(MidiStatus::cannotOpen, "cannot read %s", path.c_str());
    return parseMidiFile(bytes.data(), bytes.size(), file);
}

}  // namespace midi
