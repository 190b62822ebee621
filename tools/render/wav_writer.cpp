/*
 * Streams audio into a RIFF/WAVE file whose length is not known until the end. openWav writes a
 * header for zero frames, writeWavFrames appends interleaved little-endian samples and counts
 * them, and finishWav pads, rewrites the header from that count and closes. The header sizes
 * derive from the frame count, so it grows only after a complete write. A failed write sets a flag
 * that makes later writes refuse and finishWav report it; finishWav must still be called then, as
 * it closes the file.
 */
#include "tools/render/wav_writer.h"

#include <cmath>
#include <cstring>

namespace audio {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint64_t kRiffLimit = 0xFFFFFFFFull;  // RIFF sizes are 32-bit

void put16(uint8_t*& p, uint32_t v) {
    *p++ = static_cast<uint8_t>(v);
    *p++ = static_cast<uint8_t>(v >> 8);
}

// The low half goes first, and the low byte first within it: 44100 is 0xAC44 and is stored as 44
// AC 00 00.
void put32(uint8_t*& p, uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p, v >> 16);
}

void putTag(uint8_t*& p, const char* tag) {
    std::memcpy(p, tag, 4);
    p += 4;
}

bool isFloat(const WavWriter& w) { return w.format == SampleFormat::float32; }

// Float files carry the longer format chunk and a fact chunk (frame count),
// as readers expect for non-PCM data.
uint32_t headerBytes(const WavWriter& w) { return isFloat(w) ? 12 + 26 + 12 + 8 : 12 + 24 + 8; }

// Computed in 64 bits so that the limit check can see sizes beyond 4 GiB. The pad byte is not part
// of it.
uint64_t dataBytes(const WavWriter& w) {
    return w.frames * static_cast<uint64_t>(w.channels) * bytesPerSample(w.format);
}

bool writeHeader(WavWriter& w) {
    uint8_t header[64];
    uint8_t* p = header;
    uint64_t data = dataBytes(w);
    uint64_t pad = data & 1;
    int sampleBytes = bytesPerSample(w.format);
    putTag(p, "RIFF");
    // The RIFF size leaves out its own tag and size field (8 bytes) but counts the pad: 101 mono
    // 24-bit frames are 303 data bytes, so 44 - 8 + 303 + 1 = 340.
    put32(p, static_cast<uint32_t>(headerBytes(w) - 8 + data + pad));
    putTag(p, "WAVE");
    putTag(p, "fmt ");
    put32(p, isFloat(w) ? 18 : 16);
    put16(p, isFloat(w) ? kFormatFloat : kFormatPcm);
    put16(p, static_cast<uint32_t>(w.channels));
    put32(p, static_cast<uint32_t>(w.sampleRate));
    put32(p, static_cast<uint32_t>(w.sampleRate * w.channels * sampleBytes));
    put16(p, static_cast<uint32_t>(w.channels * sampleBytes));
    put16(p, static_cast<uint32_t>(sampleBytes * 8));
    if (isFloat(w)) {
        put16(p, 0);
        putTag(p, "fact");
        put32(p, 4);
        put32(p, static_cast<uint32_t>(w.frames));
    }
    putTag(p, "data");
    put32(p, static_cast<uint32_t>(data));
    size_t n = static_cast<size_t>(p - header);
    return std::fseek(w.file, 0, SEEK_SET) == 0 && std::fwrite(header, 1, n, w.file) == n;
}

}  // namespace

int bytesPerSample(SampleFormat format) {
    switch (format) {
    case SampleFormat::pcm16: return 2;
    case SampleFormat::pcm24: return 3;
    case SampleFormat::float32: return 4;
    }
    return 4;
}

// At 16 bits 0.5 becomes 16384, while 1.0 scales to 32768 and is held at 32767. The limits are
// applied before the conversion, which has no dependable result for a value out of range.
int32_t quantizeSample(float sample, int bits) {
    const double scale = static_cast<double>(int64_t(1) << (bits - 1));
    const double top = scale - 1.0;
    double scaled = static_cast<double>(sample) * scale;
    if (!(scaled > -scale)) return static_cast<int32_t>(-scale);  // also catches NaN
    if (scaled >= top) return static_cast<int32_t>(top);
    return static_cast<int32_t>(std::lrint(scaled));
}

bool openWav(WavWriter& w, const std::string& path, SampleFormat format, int channels,
             int sampleRate, std::string& error) {
    // The reset drops any handle w still holds, so an earlier file must be finished first.
    w = WavWriter{};
    w.format = format;
    w.channels = channels;
    w.sampleRate = sampleRate;
    w.file = std::fopen(path.c_str(), "wb");
    if (!w.file) {
        error = "cannot create " + path;
        return false;
    }
    // A provisional header; the sizes are filled in by finishWav.
    if (!writeHeader(w)) {
        error = "cannot write " + path;
        std::fclose(w.file);
        w.file = nullptr;
        return false;
    }
    return true;
}

bool writeWavFrames(WavWriter& w, const float* const* channel, int frames) {
    if (!w.file || w.failed) return false;
    const int sampleBytes = bytesPerSample(w.format);
    const uint64_t frameBytes = static_cast<uint64_t>(w.channels) * sampleBytes;
    // The + 1 keeps room for the pad byte. Testing before the first write means a block that would
    // not fit is refused whole.
    if (headerBytes(w) + dataBytes(w) + frameBytes * frames + 1 > kRiffLimit) {
        w.failed = true;  // a RIFF file cannot grow past 4 GiB
        return false;
    }
    uint8_t buffer[4096 * 3 * 2];
    // Whole frames only: the 24576 bytes hold 4096 stereo frames at 24 bits (6 bytes each) or 3072
    // in float (8 bytes each).
    const int perPass = static_cast<int>(sizeof buffer / frameBytes);
    for (int start = 0; start < frames; start += perPass) {
        int n = frames - start < perPass ? frames - start : perPass;
        uint8_t* p = buffer;
        for (int i = start; i < start + n; ++i) {
            for (int c = 0; c < w.channels; ++c) {
                float x = channel[c][i];
                if (w.format == SampleFormat::float32) {
                    uint32_t bits;
                    std::memcpy(&bits, &x, 4);
                    put32(p, bits);
                } else {
                    int width = sampleBytes * 8;
                    uint32_t v = static_cast<uint32_t>(quantizeSample(x, width));
                    for (int b = 0; b < sampleBytes; ++b) *p++ = static_cast<uint8_t>(v >> (8 * b));
                }
            }
        }
        size_t bytes = static_cast<size_t>(p - buffer);
        if (std::fwrite(buffer, 1, bytes, w.file) != bytes) {
            w.failed = true;
            return false;
        }
        w.frames += static_cast<uint64_t>(n);
    }
    return true;
}

bool finishWav(WavWriter& w, std::string& error) {
    if (!w.file) {
        error = "no file open";
        return false;
    }
    bool ok = !w.failed;
    // The pad must be written before writeHeader, which seeks back to the start. Only an odd byte
    // count needs it, such as mono 24-bit with an odd number of frames.
    if (ok && (dataBytes(w) & 1)) ok = std::fputc(0, w.file) != EOF;  // chunks are word-aligned
    ok = ok && writeHeader(w);
    // fclose stands on the left so that it runs even after a failure. It flushes what is still
    // buffered, so a full disk may first show up here.
    ok = (std::fclose(w.file) == 0) && ok;
    w.file = nullptr;
    if (!ok) error = "writing the WAV file failed (disk full, or larger than 4 GiB)";
    return ok;
}

}  // namespace audio
