#include "editor/panel.h"

// The panel of the plug-in: display texts and values from the parameter layer.
void buildPanel(OrganEngine& engine) { buildPanelWith(engine, describeParameter); }
