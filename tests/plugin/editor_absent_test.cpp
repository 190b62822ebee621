// Without a window backend (a Linux build without X11) the plug-in offers no editor,
// and the host's editor requests are answered safely.
#include "engine/param_id.h"
#include "tests/plugin/plugin_fixture.h"

#if !defined(_WIN32) && !defined(ZEL_X11_EDITOR)

namespace {

using EditorAbsent = PluginTest;

TEST_F(EditorAbsent, NoEditorIsAdvertised) {
    EXPECT_EQ(plugin.effect->flags & vst::effFlagsHasEditor, 0);
    EXPECT_EQ(plugin.effect->flags & 0x110, 0x110);  // still a synth that can replace
}

TEST_F(EditorAbsent, EditorRequestsAnswerZeroAndTouchNothing) {
    vst::ERect* rect = reinterpret_cast<vst::ERect*>(0x1);  // must stay as it was
    EXPECT_EQ(plugin.dispatch(vst::effEditGetRect, 0, 0, &rect), 0);
    EXPECT_EQ(rect, reinterpret_cast<vst::ERect*>(0x1));
    int parentWindow = 0;
    EXPECT_EQ(plugin.dispatch(vst::effEditOpen, 0, 0, &parentWindow), 0);
    EXPECT_EQ(plugin.dispatch(vst::effEditIdle), 0);
    EXPECT_EQ(plugin.dispatch(vst::effEditKeyDown, 65, 0), 0);
    EXPECT_EQ(plugin.dispatch(vst::effSetEditKnobMode, 0, 1), 0);
    EXPECT_EQ(plugin.dispatch(vst::effEditClose), 0);
    // Parameter and program changes with no editor to tell.
    plugin.setParameter(paramIndex(ParamId::Drawbar4), 0.5f);
    plugin.setProgram(2);
    EXPECT_EQ(plugin.program(), 2);
}

}  // namespace

#endif
