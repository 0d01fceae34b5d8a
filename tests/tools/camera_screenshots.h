// Extra states of the Capture & Grade page for the screenshot tool.
#pragma once

#include <functional>

#include "penrova/capture/camera.h"
#include "penrova/gui/design/page_context.h"
#include "penrova/queue/queue_manager.h"

namespace penrova::ui {

/// The camera devices for the screenshot window's services: the real device
/// until the "live" or "multi_page" state puts a page of paper under a still
/// document camera.
CaptureDeviceFactory screenshot_camera_devices();

/// What the window's queue lists draw: `live()`'s items (none while it gives
/// nothing) until the "live" state shows one row of every kind.
QueueItemsSource screenshot_queue_items(std::function<GradeQueueManager*()> live);

/// Registers "live" (a camera frame in the viewfinder, the queue holding
/// pending, grading, done and error rows) and "multi_page" (the multi-page
/// box with pages stacked) with register_screenshot_state.
void register_camera_screenshot_states();

}  // namespace penrova::ui
