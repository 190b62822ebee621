// Loading one built-in program into the live settings. The preparation that
// follows a program change does the filter, delay-line and table rebuilds.
#include <initializer_list>

#include "engine/engine.h"

namespace {

// Only the design inputs change here. The coefficients still belong to the previous program until
// prepare runs designBiquad on the slot, which also clears its history.
void loadEqualiser(Biquad& filter, const EqualiserSettings& eq) {
    filter.type = eq.type;
    filter.flags = 0;  // the design sets the cascade flag again where the type has one
    filter.frequency = eq.frequency;
    filter.q = eq.q;
    filter.gainDb = eq.gainDb;
}

}  // namespace

// Needs engine.dsp to be allocated, and prepare to follow before the new filter, envelope and
// click settings are all in force. velocityCurve and onOffsetUs are not touched, so they carry
// over from one program to the next.
void loadProgram(OrganEngine& engine, const ToneProgram& program) {
    DspState& dsp = *engine.dsp;

    dsp.volume = program.volume;

    float sum = 0.0f;
    for (int d = 0; d < kDrawbarCount; ++d) {
        dsp.drawbars[d].raw = program.drawbars[d];
        sum = sum + program.drawbars[d];
    }
    // The effective levels add up to 1: two drawbars at 0.5 give 0.5 each, where normaliseDrawbars
    // would scale them to 0.25. With every drawbar at zero the sum is zero, and the test avoids
    // dividing by it.
    for (int d = 0; d < kDrawbarCount; ++d)
        dsp.drawbars[d].effective = sum != 0.0f ? dsp.drawbars[d].raw * (1.0f / sum) : 0.0f;

    dsp.percussion = program.percussion;
    dsp.waveType = program.waveType;
    dsp.waveParam0 = program.waveParam0;
    dsp.waveParam1 = program.waveParam1;
    dsp.sineMix = program.sineMix;
    dsp.subMix = program.subMix;
    dsp.dentDepth = program.dentDepth;

    // Must come after the wave fields above, which shape these tables. prepareWith has no step of
    // its own for them.
    rebuildGroupTables(dsp);

    // This frequency also reaches the phaser: prepare passes it to designPhaserSets, so the stages
    // below get only q and spread.
    dsp.highPass.frequency = program.highPassHz;
    dsp.lowPass.frequency = program.lowPassHz;
    dsp.sweepReader.rateHz = program.sweepRateHz;
    for (Biquad* stage : {&dsp.phaserStage1, &dsp.phaserStage2}) {
        stage->q = program.phaserQ;
        stage->sweepSpreadHz = program.phaserSpreadHz;
    }
    loadEqualiser(dsp.eqA, program.eqA);
    loadEqualiser(dsp.eqB, program.eqB);

    dsp.chorus.rateHz = program.chorusRateHz;
    dsp.chorus.delay = program.chorusDelayMs;
    dsp.chorus.depth = program.chorusDepthMs;
    dsp.chorus.mix = program.chorusMix;
    dsp.flanger.rateHz = program.flangerRateHz;
    dsp.flanger.delay = program.flangerDelay;
    dsp.flanger.depth = program.flangerDepth;
    dsp.flanger.feedback = program.flangerFeedback;
    dsp.tremoloReader.rateHz = program.tremoloRateHz;
    dsp.tremoloDepth = program.tremoloDepth;
    dsp.age.lengthMs = program.ageLengthMs;
    dsp.age.mix = program.ageMix;
    dsp.echo.level = program.echoLevel;
    dsp.echo.feedback = program.echoFeedback;

    // Every key returns to idle: sounding notes stop at once.
    for (KeyVoice& key : dsp.keys) {
        initEnvelopeSet(key, engine.sampleRate);
        // All keys take the same two definitions, because prepare builds the shared envelope
        // tables from key 0 alone.
        loadEnvelope(key, program.envelopes[0], 0);
        loadEnvelope(key, program.envelopes[1], 1);
    }

    dsp.clickWave = static_cast<int8_t>(program.clickWave);
    dsp.clickParam0 = static_cast<int8_t>(program.clickParam0);
    dsp.clickParam1 = program.clickParam1;
    dsp.clickLevel = program.clickLevel;
    dsp.clickMs = program.clickMs;
}
