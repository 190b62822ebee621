// The Linux plug-in advertises its editor when it is loaded, before any
// display is known; in a host without an X display (DISPLAY unset) the
// editor refuses to open, and the plug-in still plays.
#include "engine/param_id.h"
#include "tests/plugin/plugin_fixture.h"

#if defined(ZEL_X11_EDITOR)

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "tests/plugin/render_helpers.h"

namespace {

// DISPLAY unset for one test, as set again afterwards.
struct NoDisplay {
    std::string saved;
    bool had;
    NoDisplay() {
        const char* d = std::getenv("DISPLAY");
        had = d != nullptr;
        if (had) saved = d;
        unsetenv("DISPLAY");
    }
    ~NoDisplay() {
        if (had) setenv("DISPLAY", saved.c_str(), 1);
    }
};

struct EditorWithoutDisplay : ::testing::Test {
    NoDisplay noDisplay;  // before the plug-in: a host without X from the start
    host::Plugin plugin = loadBuiltPlugin();
};

TEST_F(EditorWithoutDisplay, TheEditorIsAdvertisedAndItsRectangleAnswered) {
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin.effect->flags & 0x111, 0x111);  // has editor, can replace, synth
    vst::ERect* rect = nullptr;
    EXPECT_EQ(plugin.dispatch(vst::effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right, 892);
    EXPECT_EQ(rect->bottom, 435);
}

TEST_F(EditorWithoutDisplay, OpenAnswersZeroAndTheRestIsHarmless) {
    ASSERT_TRUE(plugin);
    const intptr_t someWindowId = 0x200001;
    EXPECT_EQ(plugin.dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(someWindowId)), 0);
    EXPECT_EQ(plugin.dispatch(vst::effEditIdle), 0);
    plugin.setParameter(paramIndex(ParamId::Drawbar4), 0.5f);  // nothing open to repaint
    plugin.setProgram(2);
    EXPECT_EQ(plugin.dispatch(vst::effEditClose), 0);
    EXPECT_EQ(plugin.dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(someWindowId)), 0);
    EXPECT_EQ(plugin.program(), 2);
}

TEST_F(EditorWithoutDisplay, ThePlugInStillPlays) {
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin.dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(0x200001)), 0);
    plugin.setSampleRate(44100.0f);
    plugin.setBlockSize(512);
    plugin.resume();
    const StereoAudio audio = renderThrough(plugin, {{100, {0x90, 60, 100}}}, 8192, 512);
    EXPECT_GE(firstSound(audio), 100);
    EXPECT_GT(energy(audio.left, 0, 8192), 0.0);
}

bool libraryLoaded(const char* name) {
    void* handle = dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
    if (handle) dlclose(handle);  // a successful look-up counts as a load
    return handle != nullptr;
}

// This test program links neither: only the plug-in brings them in, and
// unloading it must not take their process-wide state away.
TEST(WindowLibraries, StayLoadedAfterThePlugInIsUnloaded) {
    {
        host::Plugin plugin = loadBuiltPlugin();
        ASSERT_TRUE(plugin);
        EXPECT_TRUE(libraryLoaded("libcairo.so.2"));
    }
    EXPECT_TRUE(libraryLoaded("libcairo.so.2"));
    EXPECT_TRUE(libraryLoaded("libX11.so.6"));
}

}  // namespace

#endif
