// The recall windows as the run windows call them: the recall setup, where
// the user names the recall data, and the recall run, which recalls the
// network and offers its outputs until the user closes it.
#pragma once

#include "core/net_setup.h"
#include "core/net_storage.h"
#include "core/patterns.h"

namespace tarn {

// RECALL_SETUP: true when the user confirmed a valid recall setup
// (recall_setup_ok); sets patterns.targets_present.
bool runRecallSetup(NET_SETUP& setup, PATTERN_SET& patterns);

// RECALL_RUN: recalls the loaded network and handles the window's commands
// until the user goes back to the main window or leaves the program; the
// storage is released on the way out.
void runRecallRun(NET_SETUP& setup, NET_STORAGE& storage, PATTERN_SET& patterns);

}  // namespace tarn
