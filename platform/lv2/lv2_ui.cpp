// The panel as an LV2 X11 UI. The UI cannot reach the plug-in instance, so
// it holds a plug-in object of its own as the panel's value holder: values
// the host sends are set on it directly (drawn, never written back); the
// panel's own changes go through its setParameter, which here also writes
// the control port through the host.
#include <cstring>

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include "editor/zel_gui.h"
#include "platform/lv2/host_callback.h"
#include "platform/lv2/port_layout.h"
#include "platform/lv2/port_scales.h"
#include "platform/x11/editor_window_x11.h"
#include "shell/parameters.h"
#include "shell/zel_vst.h"

namespace {

class PanelValues : public zelVst {
public:
    PanelValues(LV2UI_Write_Function write, LV2UI_Controller controller)
        : zelVst(lv2HostCallback), write(write), controller(controller) {
        for (int32_t i = 0; i < kParamCount; ++i) portValues[i] = kPortRanges[i].initial;
    }

    // The panel's drags and clicks. A release repeats the press's value;
    // the port hears each value once.
    void setParameter(int32_t index, float value) override {
        zelVst::setParameter(index, value);
        if (index < 0 || index >= kParamCount) return;
        const float portValue = portValueOf(hostValueNow(index), kPortScales[index]);
        if (portValue == portValues[index]) return;
        portValues[index] = portValue;
        write(controller, kFirstControlPort + static_cast<uint32_t>(index), sizeof portValue, 0,
              &portValue);
    }

    // The host's values: shown, not sent back.
    void showPortValue(int32_t index, float portValue) {
        portValues[index] = portValue;
        zelVst::setParameter(index, hostValueOf(portValue, kPortScales[index]));
    }

private:
    float hostValueNow(int32_t index) {
        char text[kDescribeTextSize];
        return describeShown(index, text);
    }

    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    float portValues[kParamCount] = {};  // as last shown or written
};

struct Ui {
    PanelValues* values = nullptr;
    zelGui* gui = nullptr;
};

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char*, const char*,
                         LV2UI_Write_Function write, LV2UI_Controller controller,
                         LV2UI_Widget* widget, const LV2_Feature* const* features) {
    void* parent = nullptr;
    const LV2UI_Resize* resize = nullptr;
    for (int i = 0; features && features[i]; ++i) {
        if (!std::strcmp(features[i]->URI, LV2_UI__parent)) parent = features[i]->data;
        if (!std::strcmp(features[i]->URI, LV2_UI__resize))
            resize = static_cast<const LV2UI_Resize*>(features[i]->data);
    }
    if (!parent || !write) return nullptr;

    Ui* ui = new Ui;
    ui->values = new PanelValues(write, controller);
    ui->values->resume();  // the panel takes input once the object runs
    ui->gui = static_cast<zelGui*>(ui->values->getEditor());
    vst::ERect* rect = nullptr;
    if (!ui->gui || !ui->gui->getRect(&rect) || !ui->gui->open(parent)) {
        delete ui->values;  // deletes its editor
        delete ui;
        return nullptr;
    }
    if (resize)
        resize->ui_resize(resize->handle, rect->right - rect->left, rect->bottom - rect->top);
    *widget = reinterpret_cast<LV2UI_Widget>(editorWindowId(*ui->gui));
    return ui;
}

void cleanup(LV2UI_Handle handle) {
    Ui* ui = static_cast<Ui*>(handle);
    ui->gui->close();
    delete ui->values;
    delete ui;
}

void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format,
               const void* buffer) {
    Ui* ui = static_cast<Ui*>(handle);
    if (format != 0 || size != sizeof(float) || port < kFirstControlPort || port >= kPortCount)
        return;
    float v;
    std::memcpy(&v, buffer, sizeof v);
    ui->values->showPortValue(static_cast<int32_t>(port - kFirstControlPort), v);
}

int idle(LV2UI_Handle handle) {
    static_cast<Ui*>(handle)->gui->idle();
    return 0;
}

const void* extensionData(const char* uri) {
    static const LV2UI_Idle_Interface idleInterface = {idle};
    if (!std::strcmp(uri, LV2_UI__idleInterface)) return &idleInterface;
    return nullptr;
}

const LV2UI_Descriptor kDescriptor = {ZEL_LV2_UI_URI, instantiate, cleanup, portEvent,
                                      extensionData};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}
