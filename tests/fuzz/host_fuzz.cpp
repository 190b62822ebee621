// Fuzzes the plug-in as an unruly host would drive it. Each input creates one
// plug-in through VSTPluginMain, plays a sequence of operations read from the
// input, and closes it: any dispatcher opcode with any index, value and
// option, parameter changes with any float, program, sample-rate and
// block-size changes with any value, event lists with any bytes and offsets
// (system exclusive too), and blocks of 0 to 8192 frames. After every
// processing call each output sample must have been written, be finite and
// lie within the output stage's bound.
//
// Pointers are what a host could really pass: null, or a zeroed 512-byte
// buffer, or for text inputs a terminated text, or a real event list. The
// editor-open opcode is left out (a host passes only a window there), and so
// is effClose, which ends every input.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/vst/aeffect.h"

extern "C" vst::AEffect* VSTPluginMain(vst::HostCallback host);

namespace {

constexpr int32_t kLargestBlock = 8192;
constexpr float kOutputBound = 1.004f;
constexpr size_t kBufferSize = 512;
constexpr int kMaxOperations = 48;
constexpr int kMaxEvents = 64;

intptr_t versionAnswer = 2400;

intptr_t hostCallback(vst::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == vst::audioMasterVersion ? versionAnswer : 0;
}

[[noreturn]] void fail(const char* what, int32_t frames, int32_t at, float value) {
    std::fprintf(stderr, "host fuzz: %s (block of %d, sample %d, value %g)\n", what, frames, at,
                 static_cast<double>(value));
    std::abort();
}

float anyFloat(FuzzedDataProvider& in) {
    const uint32_t bits = in.ConsumeIntegral<uint32_t>();
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// Opcodes whose value is a pointer for a real host: only null or our buffer.
bool valueIsPointer(int32_t opcode) {
    return opcode == vst::effSetSpeakerArrangement || opcode == vst::effGetSpeakerArrangement;
}

// Opcodes whose pointer is a text the plug-in reads.
bool takesText(int32_t opcode) {
    return opcode == vst::effCanDo || opcode == vst::effString2Parameter ||
           opcode == vst::effSetProgramName || opcode == 70 /* shell plug-in name */;
}

struct Session {
    vst::AEffect* effect = nullptr;
    alignas(16) unsigned char buffer[kBufferSize];
    std::vector<float> left = std::vector<float>(kLargestBlock + 1);
    std::vector<float> right = std::vector<float>(kLargestBlock + 1);
    std::vector<float> input = std::vector<float>(kLargestBlock + 1, 0.0f);
    // Event storage that stays alive for the plug-in (a host keeps its list
    // valid until the next processing call).
    std::vector<vst::VstMidiEvent> midi = std::vector<vst::VstMidiEvent>(kMaxEvents);
    std::vector<vst::VstMidiSysexEvent> sysex = std::vector<vst::VstMidiSysexEvent>(kMaxEvents);
    std::vector<std::vector<char>> dumps = std::vector<std::vector<char>>(kMaxEvents);
    std::vector<unsigned char> list;

    intptr_t dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
};

void dispatchAny(Session& s, FuzzedDataProvider& in) {
    int32_t opcode = in.ConsumeIntegralInRange<int32_t>(0, 80);
    if (opcode == vst::effClose || opcode == vst::effEditOpen) return;
    const int32_t index = in.ConsumeIntegral<int32_t>();
    intptr_t value = static_cast<intptr_t>(in.ConsumeIntegral<int64_t>());
    const float opt = anyFloat(in);
    const bool withBuffer = in.ConsumeBool();
    std::memset(s.buffer, 0, sizeof s.buffer);
    if (withBuffer && takesText(opcode)) {
        const std::string text = in.ConsumeRandomLengthString(kBufferSize - 1);
        std::memcpy(s.buffer, text.data(), text.size());
    }
    if (valueIsPointer(opcode)) value = in.ConsumeBool() ? reinterpret_cast<intptr_t>(s.buffer) : 0;
    // A chunk handed over is as long as the host says; ours holds 512 bytes.
    if (opcode == vst::effSetChunk && (value < 0 || value > static_cast<intptr_t>(kBufferSize)))
        value = static_cast<intptr_t>(kBufferSize);
    // The event list is built from the input below, never a raw buffer.
    if (opcode == vst::effProcessEvents) return;
    s.dispatch(opcode, index, value, withBuffer ? s.buffer : nullptr, opt);
}

int32_t parameterIndex(FuzzedDataProvider& in) {
    // Mostly real parameters, sometimes anything at all.
    return in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(0, 27) : in.ConsumeIntegral<int32_t>();
}

void sendEvents(Session& s, FuzzedDataProvider& in) {
    const int count = in.ConsumeIntegralInRange<int>(0, kMaxEvents);
    s.list.assign(sizeof(vst::VstEvents) + sizeof(vst::VstEvent*) * (count > 2 ? count : 2), 0);
    auto* list = reinterpret_cast<vst::VstEvents*>(s.list.data());
    list->numEvents = count;
    // The host allocates as many slots as it sends; two are declared.
    vst::VstEvent** slots = list->events;
    for (int i = 0; i < count; ++i) {
        const uint8_t kind = in.ConsumeIntegral<uint8_t>();
        if (kind < 16) {
            slots[i] = nullptr;  // a hole in the host's list
        } else if (kind < 48) {
            vst::VstMidiSysexEvent& e = s.sysex[i];
            std::memset(&e, 0, sizeof e);
            e.type = vst::kVstSysExType;
            e.byteSize = sizeof e;
            e.deltaFrames = in.ConsumeIntegral<int32_t>();
            s.dumps[i] = in.ConsumeBytes<char>(in.ConsumeIntegralInRange<size_t>(0, 64));
            e.dumpBytes = static_cast<int32_t>(s.dumps[i].size());
            e.sysexDump = s.dumps[i].empty() ? nullptr : s.dumps[i].data();
            slots[i] = reinterpret_cast<vst::VstEvent*>(&e);
        } else {
            vst::VstMidiEvent& e = s.midi[i];
            std::memset(&e, 0, sizeof e);
            // Mostly MIDI, now and then a type no host should send.
            e.type = kind < 240 ? vst::kVstMidiType : in.ConsumeIntegral<int32_t>();
            e.byteSize = sizeof e;
            e.deltaFrames = in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(0, 1024)
                                             : in.ConsumeIntegral<int32_t>();
            for (char& b : e.midiData) b = static_cast<char>(in.ConsumeIntegral<uint8_t>());
            slots[i] = reinterpret_cast<vst::VstEvent*>(&e);
        }
    }
    s.dispatch(vst::effProcessEvents, 0, 0, list, 0.0f);
}

void process(Session& s, FuzzedDataProvider& in) {
    const int32_t frames = in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(0, 512)
                                            : in.ConsumeIntegralInRange<int32_t>(-1, kLargestBlock);
    const float sentinel = std::nanf("");
    std::fill(s.left.begin(), s.left.end(), sentinel);
    std::fill(s.right.begin(), s.right.end(), sentinel);
    float* inputs[2] = {s.input.data(), s.input.data()};
    float* outputs[2] = {s.left.data(), s.right.data()};
    s.effect->processReplacing(s.effect, inputs, outputs, frames);
    for (int32_t i = 0; i < frames; ++i) {
        for (const float x : {s.left[i], s.right[i]}) {
            if (std::isnan(x)) fail("sample unwritten or not a number", frames, i, x);
            if (!std::isfinite(x)) fail("sample infinite", frames, i, x);
            if (std::fabs(x) > kOutputBound) fail("sample out of bounds", frames, i, x);
        }
    }
    // Nothing beyond the block is touched.
    if (frames >= 0 && !std::isnan(s.left[frames])) fail("wrote past the block", frames, frames, 0);
}

// Pointers a careless host passes where arrays belong.
void processWithHoles(Session& s, FuzzedDataProvider& in) {
    const int32_t frames = in.ConsumeIntegralInRange<int32_t>(0, 256);
    float* outputs[2] = {s.left.data(), s.right.data()};
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: s.effect->processReplacing(s.effect, nullptr, outputs, frames); break;
    case 1: s.effect->processReplacing(s.effect, nullptr, nullptr, frames); break;
    case 2: {
        float* half[2] = {s.left.data(), nullptr};
        s.effect->processReplacing(s.effect, nullptr, half, frames);
        break;
    }
    default: {
        float* half[2] = {nullptr, s.right.data()};
        s.effect->processReplacing(s.effect, nullptr, half, frames);
        break;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    static constexpr intptr_t kVersions[] = {2400, 2400, 2300, 2, 0};
    versionAnswer = kVersions[in.ConsumeIntegralInRange<size_t>(0, std::size(kVersions) - 1)];
    Session s;  // all of it freed with the input, so leak checks see a balance
    s.effect = VSTPluginMain(hostCallback);
    if (versionAnswer == 0) {
        if (s.effect) fail("created for a host that answered version 0", 0, 0, 0);
        return 0;
    }
    if (!s.effect || s.effect->magic != vst::kEffectMagic) fail("no plug-in created", 0, 0, 0);

    for (int op = 0; op < kMaxOperations && in.remaining_bytes() > 0; ++op) {
        switch (in.ConsumeIntegralInRange<int>(0, 10)) {
        case 0: dispatchAny(s, in); break;
        case 1: {
            const int32_t index = parameterIndex(in);
            s.effect->setParameter(s.effect, index, anyFloat(in));
            break;
        }
        case 2: {
            const float v = s.effect->getParameter(s.effect, parameterIndex(in));
            if (std::isnan(v)) fail("parameter value not a number", 0, 0, v);
            break;
        }
        case 3:
            s.dispatch(vst::effSetProgram, 0, static_cast<intptr_t>(in.ConsumeIntegral<int64_t>()),
                       nullptr, 0.0f);
            break;
        case 4: {
            // Mostly rates hosts use, sometimes any float at all.
            static constexpr float kRates[] = {8000, 22050, 44100, 48000, 96000, 192000};
            const float rate = in.ConsumeBool()
                                   ? kRates[in.ConsumeIntegralInRange<size_t>(0, std::size(kRates) - 1)]
                                   : anyFloat(in);
            s.dispatch(vst::effSetSampleRate, 0, 0, nullptr, rate);
            break;
        }
        case 5:
            s.dispatch(vst::effSetBlockSize, 0,
                       in.ConsumeBool() ? in.ConsumeIntegralInRange<intptr_t>(-2, 8192)
                                        : static_cast<intptr_t>(in.ConsumeIntegral<int64_t>()),
                       nullptr, 0.0f);
            break;
        case 6: s.dispatch(vst::effMainsChanged, 0, in.ConsumeBool() ? 1 : 0, nullptr, 0.0f); break;
        case 7: sendEvents(s, in); break;
        case 8: processWithHoles(s, in); break;
        default: process(s, in); break;
        }
    }
    s.dispatch(vst::effClose, 0, 0, nullptr, 0.0f);
    s.effect = nullptr;
    return 0;
}
